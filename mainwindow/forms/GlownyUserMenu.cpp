// The subscriber grid's context menu PopupMenu1 and the "Dodaj grupę" item of
// the subscriber group list: the grid's commands, the exclusion from blocking,
// marking, the calendar entry and the messages to the subscriber.
#include "core/Columns.h"
#include "mainwindow/forms/Glowny.h"

#include "billing/Salda.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Korespondencja.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/Definicje.h"
#include "mainwindow/forms/Terminarz.h"
#include "registers/forms/UmowaDodaj.h"
#include "registers/forms/ZlecenieDodaj.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTreeWidget>

namespace {

// A column of the subscriber's row or an alias of the list's view.
QString UserField(const QString& name)
{
    return Data->QUserdb->FieldByName(name)->AsString();
}

// One subscriber's row written by key; false when another workstation
// deleted him meanwhile.
bool WriteUser(const QString& sql, const TArgs& args)
{
    return GlobalSession()->ExecQuery(sql, args).RowsAffected > 0;
}

// The blocking rule skips the subscriber up to that day; his flags are
// counted again at once so the grid shows him unblocked.
bool ExcludeFromBlocking(int userIndex, int days)
{
    if (!WriteUser(QStringLiteral("update Userdb set U_DATAWYKLUCZENIAZBLOKAD=:p1, "
                                  "U_ODKIEDYWYKLUCZONYZBLOKAD=CURDATE() where U_INDEX=:p2"),
                   {QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd")), userIndex}))
        return false;
    RecalcUserSaldoAndCache(userIndex);
    return true;
}

} // namespace

void TFormGlowny::buildPopupMenu1()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(at)); });

    const auto item = [this](const QString& caption, std::function<void()> act) {
        QAction* a = PopupMenu1->addAction(caption);
        connect(a, &QAction::triggered, this, [this, act] { RunGuarded(act); });
        return a;
    };
    // A command on the current subscriber does nothing without one.
    const auto onUser = [this](int level, std::function<void(int)> act) {
        return [this, level, act] {
            const int id = CurrentUserIndex();
            if (id == 0 || (level >= 0 && RightDenied(level))) return;
            act(id);
        };
    };
    // The main menu's command of the same action, with its rights check.
    const auto menuCommand = [this](const char* caption) {
        return [this, caption] {
            if (QAction* a = MenuAction(QStringLiteral("&Baza użytkowników/") + QString::fromUtf8(caption)))
                a->trigger();
        };
    };
    const auto search = [this] { Edit1->setFocus(); };

    item(QStringLiteral("Szukaj (niewidoczne)"), search)->setVisible(false);
    item(QStringLiteral("Szukaj użytkownika"), search);
    PopupMenu1->addSeparator();
    item(QStringLiteral("Zaznacz widocznych"), [this] { tickVisible(0); });
    item(QStringLiteral("Odznacz widocznych"), [this] { tickVisible(1); });
    item(QStringLiteral("Usuń zaznaczenie wszystkich"), [this] { tickVisible(2); });
    PopupMenu1->addSeparator();
    item(QStringLiteral("Dodaj użytkownika"), menuCommand("Dodaj"));
    item(QStringLiteral("Edytuj"), menuCommand("Edytuj"));
    item(QStringLiteral("Zapisz jako duplikat"), menuCommand("Zapisz jako duplikat"));
    PopupMenu1->addSeparator();
    item(QStringLiteral("Dodaj umowę"), [this] { AddUmowa(CurrentUserIndex()); });
    item(QStringLiteral("Wystaw fakturę"), [this] { issueInvoice(false); });
    item(QStringLiteral("Otwórz zlecenie"), [this] { AddZlecenie(CurrentUserIndex()); });
    item(QStringLiteral("Wystaw PZ"), [this] { SpeedButtonEx23Click(); });
    item(QStringLiteral("Dodaj wpłatę"), [this] { addPayment(); });
    item(QStringLiteral("Pokaz faktury"), [this] { ShowUserInvoices(); });
    item(QStringLiteral("Pokaż PZ"), [this] { ShowUserDemands(); });
    PopupMenu1->addSeparator();
    // The grid is read again either way; a subscriber gone meanwhile is said so.
    const auto thenRefresh = [this](bool written) {
        RefreshUsers();
        if (!written) throw EDatabaseError(ERowChangedMessage);
    };
    for (const int days : {3, 7, 10, 14})
        item(QStringLiteral("Wyklucz z blokad na %1 dni").arg(days),
             onUser(4, [thenRefresh, days](int id) { thenRefresh(ExcludeFromBlocking(id, days)); }));
    PopupMenu1->addSeparator();
    for (const int marked : {1, 0})
        item(marked ? QStringLiteral("Zaznacz") : QStringLiteral("Odznacz"),
             onUser(4, [thenRefresh, marked](int id) {
                 thenRefresh(WriteUser(QStringLiteral("update Userdb set U_ZAZNACZ=:p1 where U_INDEX=:p2"),
                                       {marked, id}));
             }));
    PopupMenu1->addSeparator();
    item(QStringLiteral("Terminarz"), onUser(-1, [this](int id) {
             ShowTerminarz(id);
             WaitProcessingMessages(10);
             RefreshUsers();
         }));
    PopupMenu1->addSeparator();
    item(QStringLiteral("Wyślij SMS do użytkownika"), onUser(-1, [](int id) {
             TSmsRequest sms;
             sms.RecipientKind = QStringLiteral("U");
             sms.UserIndex = id;
             sms.Phone1 = UserField(col::U_TEL1);
             sms.Phone2 = UserField(col::U_TEL2);
             ShowSms(sms);
         }));
    item(QStringLiteral("Wyślij SMS do serwisanta"), onUser(-1, [](int id) {
             TSmsRequest sms;
             sms.RecipientKind = QStringLiteral("S");
             sms.UserIndex = id;
             ShowSms(sms);
         }));
    item(QStringLiteral("Wyślij email do użytkownika"), onUser(-1, [](int id) {
             TEmailRequest mail;
             mail.EmailAddress = UserField(col::U_EMAIL);
             mail.RecipientName = UserField("vU_NazwiskoImie");
             mail.UserIndex = id;
             ComposeEmail(mail);
         }));

    // The group list's menu: the dictionaries on their first page.
    auto* addGroup = new QAction(QStringLiteral("Dodaj grupę"), GrupyUserListView);
    connect(addGroup, &QAction::triggered, this, [this] { RunGuarded([] { ShowDefinicje(0); }); });
    GrupyUserListView->addAction(addGroup);
}
