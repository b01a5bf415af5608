// The main window's status bar, its two counting buttons and the refresh of
// the main datasets.
#include "core/Columns.h"
#include "mainwindow/forms/Glowny.h"

#include "billing/Pozycje.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MagazynBlob.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/GlownyInfraQuery.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

// These are defaults until UpdateStatusBar reads Powiadomienia and Blokady from the shared
// settings of owner 0.
int NotifyAfterDays = 7;
int BlockAfterDays = 14;

namespace {

// Looks only in PrivateFolder; a file already there is not fetched again.
void FetchWhenMissing(int owner, const QString& name)
{
    if (!QFile::exists(PrivateFolder + name)) FetchFileBlob(owner, name);
}

} // namespace

// The start step passes true, so the operator's own file is fetched again even when present. Each
// status-bar update passes false and fetches it only when missing.
void TFormGlowny::fetchStoreFiles(bool freshOwnFile)
{
    // The router tools come from the file store once per workstation.
    FetchWhenMissing(0, QStringLiteral("winbox.exe"));
    FetchWhenMissing(0, QStringLiteral("putty.exe"));
    // An empty or blank name means the operator has no file of their own.
    const QString any = ReadIniString(OperatorId, QStringLiteral("DowolnyPlikBlob"), QString()).trimmed();
    if (any.isEmpty()) return;
    if (freshOwnFile)
        FetchFileBlob(OperatorId, any);
    else
        FetchWhenMissing(OperatorId, any);
}

// Nothing is read before a successful login.
void TFormGlowny::UpdateStatusBar()
{
    if (!LoginSucceeded) return;
    TDedicatedSession* s = GlobalSession();
    const QString intrux = ReadIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), QString());
    const QString mikrotik = ReadIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QString());
    // Panel 3 shows each router's last send only when it is set. For example, with only the INTRUX
    // value set to X, it shows "Intrux: X    ".
    StatusPanels[3]->setText(
        (intrux.isEmpty() ? QString() : QStringLiteral("Intrux: ") + intrux + QStringLiteral("    ")) +
        (mikrotik.isEmpty() ? QString() : QStringLiteral("MT: ") + mikrotik + QStringLiteral(" ")));
    // Panel 2 shows the login with its rights level, such as "admin (5)".
    StatusPanels[2]->setText(OperatorLogin + QStringLiteral(" (") + QString::number(OperatorRightsLevel) +
                             QStringLiteral(")"));
    // The last posting time of portal payments is what stays beside the button.
    Label3->setText(VoveLabelText());
    updateTickCount();
    // The counters also make "Poczekalnia" bold while the waiting room is shown.
    UpdateButtonCounters();

    fetchStoreFiles(false);

    // Reread at each update, so a change made at another workstation takes effect here.
    NotifyAfterDays = ReadIniInteger(0, QStringLiteral("Powiadomienia"), 7);
    BlockAfterDays = ReadIniInteger(0, QStringLiteral("Blokady"), 14);

    // Statistics need both the operator's setting, which is on by default, and
    // OperatorStatsAllowed.
    const bool statsOn =
        ReadIniBool(OperatorId, QStringLiteral("StatystykiDolnegoPaska"), true) && OperatorStatsAllowed;
    // User figures also need right 1. MainUserWhere is appended unchanged after the table name,
    // and an empty one clears panels 0 and 4 instead.
    if (!RightDeniedEx(1, false) && statsOn && !MainUserWhere.isEmpty()) {
        const int n =
            s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb ") + MainUserWhere);
        StatusPanels[0]->setText(QStringLiteral("  Użytkownicy: ") + QString::number(n));
        auto q = s->OpenQuery(
            QStringLiteral("select sum(U_SALDO), sum(U_KWOTAABONAMENTU), sum(U_KOSZT) from Userdb ") +
            MainUserWhere);
        // Fields 0, 1 and 2 are the balance, subscription and cost sums, in the order of the
        // select.
        auto money = [&q](int i) { return MoneyText(q->Fields(i)->AsCurrency()); };
        StatusPanels[4]->setText(QStringLiteral("Saldo: ") + money(0) + QStringLiteral("  Abo: ") + money(1) +
                                 QStringLiteral("  Koszt: ") + money(2));
    } else {
        StatusPanels[0]->clear();
        StatusPanels[4]->clear();
    }
    // Device figures do not check right 1.
    if (statsOn && !MainInfraWhere.isEmpty()) {
        const int devices = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Infrastruktura ") +
                                                      MainInfraWhere);
        // Counts the distinct users with a MAC whose connection place is one of the filtered
        // devices.
        const int connected = s->GetQueryValueAsInteger(
            QStringLiteral(
                "select count(distinct M_INDEXUSER) from Mac where M_INDEXMIEJSCEPODLACZENIA in (select "
                "INF_INDEX from Infrastruktura ") +
            MainInfraWhere + QStringLiteral(")"));
        StatusPanels[1]->setText(QStringLiteral(" Infra: ") + QString::number(devices) +
                                 QStringLiteral("      Podł: ") + QString::number(connected));
    } else {
        StatusPanels[1]->clear();
    }

    // The lamp is brought up to date before the ping times are read.
    if (MainWindowHooks().timers.updatePingInfraLamp) MainWindowHooks().timers.updatePingInfraLamp();
    // With its own ping, the workstation shows PI_CZAS of row 0. Otherwise it shows the seconds
    // between PI_ODKIEDYDOWN of rows -1 and 0.
    const QString ping =
        ReadIniBool(OperatorId, QStringLiteral("PingBazaInfra"), false)
            ? s->GetQueryValueAsString(QStringLiteral("select PI_CZAS from PingInfra where PI_INDEXINFRA=0"))
            : s->GetQueryValueAsString(
                  QStringLiteral("select TIMESTAMPDIFF(SECOND,(select PI_ODKIEDYDOWN from PingInfra where "
                                 "PI_INDEXINFRA=-1 limit "
                                 "1),(select PI_ODKIEDYDOWN from PingInfra where PI_INDEXINFRA=0 limit 1))"));
    QString panel6;
    // An empty ping result drops the ping part, and only the Aptest time is shown.
    if (!ping.isEmpty())
        panel6 = QStringLiteral("Ping Infra ") +
                 s->GetQueryValueAsString(
                     QStringLiteral("select PI_MODYFIKACJA from PingInfra where PI_INDEXINFRA=0 limit 1")) +
                 QStringLiteral("  (") + ping + QStringLiteral(" s)") + QStringLiteral("      ");
    StatusPanels[6]->setText(panel6 + QStringLiteral("Aptest: ") +
                             ReadIniString(0, QStringLiteral("aptestmysql_time"), QString()));
    // Repaints at once instead of waiting for the event loop.
    StatusBar1->repaint();
}

void TFormGlowny::UpdateButtonCounters()
{
    if (!LoginSucceeded) return;
    TDedicatedSession* s = GlobalSession();
    // An order counts as open while its end date is after today or is the zero date.
    const int n = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from ZleceniaSerwisowe where "
                                                           "ZS_DATAZAKONCZENIA>CURDATE() or "
                                                           "ZS_DATAZAKONCZENIA='0000-00-00'"));
    SpeedButtonEx29->setText(n > 0
                                 ? QStringLiteral("Lista zleceń (") + QString::number(n) + QStringLiteral(")")
                                 : QStringLiteral("Lista zleceń"));
    // Due means a schedule date of today or earlier, with the zero date, passed as a parameter,
    // left out.
    const bool due = !s->IsQueryEmpty(QStringLiteral("select (1) from ZleceniaSerwisowe where "
                                                     "ZS_TERMINARZDATA<=CURDATE() and ZS_TERMINARZDATA<>:p1"),
                                      {QStringLiteral("0000-00-00")});
    // The button is red while any order is open, and bold and underlined while any is due.
    QString style = n > 0 ? QStringLiteral("color: red;") : QString();
    if (due) style += QStringLiteral("font-weight: bold; text-decoration: underline;");
    SpeedButtonEx29->setStyleSheet(style);
    // The blinking timer looks for the red counters.
    SpeedButtonEx29->setProperty("counterRed", n > 0);
    const int m =
        s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb where U_POCZEKALNIA=1"));
    SpeedButtonEx9->setText(m > 0 ? QStringLiteral("Poczekalnia (") + QString::number(m) + QStringLiteral(")")
                                  : QStringLiteral("Poczekalnia"));
    QString style9 = m > 0 ? QStringLiteral("color: red;") : QString();
    if (RadioGroup1Index() == 3) style9 += QStringLiteral("font-weight: bold;");
    SpeedButtonEx9->setStyleSheet(style9);
    SpeedButtonEx9->setProperty("counterRed", m > 0);
}

void TFormGlowny::RefreshMainDatasets()
{
    if (!Data) return;
    // Each dataset is paired with the key column RefreshQuery uses. Null or closed datasets are
    // skipped, so a refresh never opens one.
    const std::pair<TQuery*, TDbColumn> sets[] = {
        {Data->QUserdb.get(), col::U_INDEX},        {Data->QInfra.get(), col::INF_INDEX},
        {Data->QInfraLookup.get(), col::INF_INDEX}, {Data->QOperatorLookup.get(), col::OP_INDEX},
        {Data->QWezly.get(), col::W_INDEX},         {Data->QGrupy.get(), col::GR_INDEX},
        {Data->QGrupyInf.get(), col::GRI_INDEX},
    };
    for (const auto& [q, key] : sets)
        if (q && q->Active()) RefreshQuery(q, key);
    // The vOVE label is refreshed along with the datasets.
    Label3->setText(VoveLabelText());
}
