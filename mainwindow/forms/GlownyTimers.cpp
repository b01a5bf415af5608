// The main window's timers: the three one-shot steps that finish the start,
// the periodic refreshes, the portal posting, the update text, the idle
// refresh, the blinking counters, the keep-alive, the router state polls and
// the infrastructure ping. Every tick runs on the user-interface thread.
#include "mainwindow/forms/GlownyTimers.h"

#include "billing/DokumentSzkic.h"
#include "billing/SaldoBazy.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/StartupDatasets.h"
#include "core/WorkerThreads.h"
#include "core/forms/OperatorZmienHaslo.h"
#include "core/forms/UkladySiatek.h"
#include "ksef/KsefOperacje.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/MikrotikLogi.h"
#include "network/PingInfra.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <vector>

QDateTime GlownyNow()
{
    return MainWindowHooks().timers.now ? MainWindowHooks().timers.now() : QDateTime::currentDateTime();
}

int GlownyIdleSeconds()
{
    return MainWindowHooks().timers.idleSeconds ? MainWindowHooks().timers.idleSeconds() : GetIdleSeconds();
}

namespace {

const QString kDefaultVovePosting = QStringLiteral("2026-01-01 00:00:00");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QTimer* MakeTimer(QObject* parent, int interval, bool singleShot)
{
    auto* t = new QTimer(parent);
    t->setInterval(interval);
    t->setSingleShot(singleShot);
    return t;
}

bool InTransaction()
{
    return GlobalSession()->InTransaction();
}

// A tick's failure switches its timer off for the session; a lost connection
// is not hidden that way: it goes on to the program's handler, which ends it.
template <class F> void TickOrStop(QTimer* timer, F&& work)
{
    try {
        work();
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
        timer->stop();
    } catch (const std::exception&) {
        timer->stop();
    }
}

} // namespace

bool VovePostingDue(const QString& lastPosting, const QDateTime& now)
{
    const QDateTime last = QDateTime::fromString(lastPosting.left(19), kDateTimeFormat);
    if (!last.isValid()) return true;
    return last.addSecs(5 * 60) < now;
}

QString VoveLabelText()
{
    return QStringLiteral("vOVE ") +
           ReadIniString(0, QStringLiteral("RozliczenieWplatVove"), kDefaultVovePosting).left(16);
}

QString CompanyLimitText()
{
    TDedicatedSession* s = GlobalSession();
    const QString where =
        QStringLiteral(" from Podmioty where P_KWOTAKONTRAKTOW>=P_LIMITKWOTY and P_LIMITKWOTY>0");
    if (s->IsQueryEmpty(QStringLiteral("select (1)") + where)) return QString();
    QString text =
        QStringLiteral("Limit transkacji dla podmiotu ustawiony w konfiguracji został osiągnięty:\r\n\r\n");
    auto q = s->OpenQuery(QStringLiteral("select concat(P_NAZWA1, :p1, P_NAZWA2) as P_Nazwa, P_LIMITKWOTY") +
                              where,
                          {QStringLiteral(" ")});
    for (q->First(); !q->Eof(); q->Next())
        text += q->FieldByName(QStringLiteral("P_Nazwa"))->AsString() + QStringLiteral(" dla kwoty: ") +
                q->FieldByName(col::P_LIMITKWOTY)->AsString() + QStringLiteral(" PLN  ") +
                QStringLiteral("\r\n");
    return text;
}

void TFormGlowny::createTimers()
{
    TimerBudujOkna = MakeTimer(this, 10, true);
    TimerOtworzTabele = MakeTimer(this, 5, true);
    TimerPoStarcie = MakeTimer(this, 10, true);
    TimerRefresh = MakeTimer(this, 90000, false);
    TimerRefresh2 = MakeTimer(this, 112000, false);
    TimerCron = MakeTimer(this, 3000, false);
    TimerAktualizacja = MakeTimer(this, 90000, false);
    TimerSzukajUser = MakeTimer(this, 300, true);
    TimerIdle = MakeTimer(this, 1000, false);
    TimerMruganiePrzyciskow = MakeTimer(this, 600, false);
    TimerTrzymajPolaczenie = MakeTimer(this, 1200000, false);
    TimerSprawdzanieStanuRouterow = MakeTimer(this, 5000, false);
    TimerPingInfra = MakeTimer(this, 2000, false);
    TimerPingInfraSQL = MakeTimer(this, 2000, false);
    const std::pair<QTimer*, void (TFormGlowny::*)()> handlers[] = {
        {TimerBudujOkna, &TFormGlowny::TimerBudujOknaTimer},
        {TimerOtworzTabele, &TFormGlowny::TimerOtworzTabeleTimer},
        {TimerPoStarcie, &TFormGlowny::TimerPoStarcieTimer},
        {TimerRefresh, &TFormGlowny::TimerRefreshTimer},
        {TimerRefresh2, &TFormGlowny::TimerRefresh2Timer},
        {TimerCron, &TFormGlowny::TimerCronTimer},
        {TimerAktualizacja, &TFormGlowny::TimerAktualizacjaTimer},
        {TimerIdle, &TFormGlowny::TimerIdleTimer},
        {TimerMruganiePrzyciskow, &TFormGlowny::TimerMruganiePrzyciskowTimer},
        {TimerTrzymajPolaczenie, &TFormGlowny::TimerTrzymajPolaczenieTimer},
        {TimerSprawdzanieStanuRouterow, &TFormGlowny::TimerSprawdzanieStanuRouterowTimer},
        {TimerPingInfra, &TFormGlowny::TimerPingInfraTimer},
        {TimerPingInfraSQL, &TFormGlowny::TimerPingInfraSQLTimer},
    };
    for (const auto& [timer, handler] : handlers)
        connect(timer, &QTimer::timeout, this,
                [this, h = handler] { RunGuarded([this, h] { (this->*h)(); }); });
}

bool TFormGlowny::mainWindowInFront() const
{
    // A modal window's own loop still delivers the ticks: they must not touch
    // the datasets the modal window works on.
    return isActiveWindow() && !QApplication::activeModalWidget() && DBGrid1->isVisible() &&
           DBGrid1->isEnabled();
}

// ---------------------------------------------------------------- start steps

void TFormGlowny::TimerBudujOknaTimer()
{
    TimerBudujOkna->stop();
    StartStopwatch();
    // The windows are made on first use; only the stored files are fetched here.
    LogElapsedTime(QStringLiteral("Budowanie dodatkowych okien"));
    StartStopwatch();
    try {
        FetchFileBlob(0, QStringLiteral("mojelogo.jpg"));
        FetchFileBlob(0, QStringLiteral("mojbaner.jpg"));
        fetchStoreFiles(true);
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
    } catch (const std::exception&) {
    }
    LogElapsedTime(QStringLiteral("Czytanie blob"));
}

void TFormGlowny::TimerOtworzTabeleTimer()
{
    TimerOtworzTabele->stop();
    if (!Data) return;
    StartStopwatch();
    for (const char* name : StartTimerDatasetNames())
        if (TQuery* q = Data->DatasetByName(QLatin1String(name)); q && !q->Active()) q->Open();
    if (Data->QInfra && Data->QInfra->Active()) RefreshQuery(Data->QInfra.get(), col::INF_INDEX);
    for (TQuery* q : {Data->QOperatorLookup.get(), Data->QInfraLookup.get(), Data->QPodmioty.get()})
        if (q && !q->Active()) q->Open();
    LogElapsedTime(QStringLiteral("Otwieranie tabel"));
}

void TFormGlowny::TimerPoStarcieTimer()
{
    TimerPoStarcie->stop();
    // Company 1 is made current afresh, whatever an earlier session left.
    CurrentPodmiotId = 0;
    try {
        SetCurrentPodmiot(1);
    } catch (const EDatabaseError& e) {
        // A setting company 1's row cannot take is told, to be mended in the
        // settings; the rest of the start goes on.
        TMD::MessageDlg(e.Message(), mtWarning, mbOK);
    }
    StatusPanels[5]->setText(QStringLiteral("Alias: ") + (Data ? Data->Alias : QString()));
    UpdateStatusBar();
    if (Data) Data->CheckTerytDatabase();
    m_timerState.blinkCount = 0;
    TimerMruganiePrzyciskow->setInterval(600);
    TimerMruganiePrzyciskow->start();
    TimerIdle->start();
    if (ReadIniBool(OperatorId, QStringLiteral("PowiadomienieTerminarz"), true) &&
        MainWindowHooks().timers.buildTerminarzList) {
        const QString reminders = MainWindowHooks().timers.buildTerminarzList(GlownyNow().date());
        if (!reminders.isEmpty()) TMD::MessageDlg(reminders, mtInformation, mbOK);
    }
    TimerSprawdzanieStanuRouterow->start();
    TimerTrzymajPolaczenie->start();
    // A login with the default password asks for a new one, once per login.
    if (DefaultPasswordInUse) {
        static TFormOperatorZmienHaslo* form = nullptr;
        if (!form) form = new TFormOperatorZmienHaslo();
        form->exec();
    }
    // A database restored without its indexes works, only slowly: the operator is told.
    if (CountTableIndexes(QStringLiteral("Userdb")) < 9) {
        const QString missing = QStringLiteral("W tabelach prawdopodobnie brakuje indexów!");
        LogEvent(missing);
        TMD::MessageDlg(missing + QStringLiteral("\r\nAplikacja może działać wolniej.\r\nNależy zdefiniować "
                                                 "brakujące indexy."),
                        mtWarning, mbOK);
    }
    const QString limits = CompanyLimitText();
    if (!limits.isEmpty()) TMD::MessageDlg(limits, mtInformation, mbOK);
    // The database's identifier, the prefix of its named locks, made once.
    LoadDatabaseUniqueId();
    // Rows of KSeF's test and demo environments go once a day.
    if (KsefClearTestDataDue(GlownyNow().date())) KsefClearTestData();
}

// ---------------------------------------------------------------- refreshes

void TFormGlowny::TimerRefreshTimer()
{
    if (Closing) return;
    TickOrStop(TimerRefresh, [this] {
        if (mainWindowInFront() && !InTransaction()) RefreshMainDatasets();
        // The next tick comes a full interval after this refresh.
        TimerRefresh->start();
    });
}

void TFormGlowny::SpeedButtonEx1Click()
{
    RefreshMainDatasets();
    if (TimerRefresh->isActive()) TimerRefresh->start();
    // Background work stopped by an earlier error goes on from here.
    Closing = false;
}

void TFormGlowny::TimerRefresh2Timer()
{
    if (Closing || InTransaction() || !mainWindowInFront()) return;
    // An operator deactivated or changed at another workstation is signed out or
    // gets the new level here.
    TickOrStop(TimerRefresh2, [this] {
        RecheckOperator();
        UpdateStatusBar();
        CheckListsAndDate();
    });
}

// The last change of the user groups, the device groups and the nodes, in
// the order of TGlownyTimerState::listStamps.
static QDateTime ListStamp(int list)
{
    const char* const sql[] = {"select max(GR_DATAMODYFIKACJI) from Grupy",
                               "select max(GRI_DATAMODYFIKACJI) from GrupyInf",
                               "select max(W_DATAMODYFIKACJI) from Wezly"};
    return QDateTime::fromString(GlobalSession()->GetQueryValueAsString(QLatin1String(sql[list])).left(19),
                                 kDateTimeFormat);
}

void TFormGlowny::stampLists()
{
    for (int i = 0; i < 3; ++i)
        m_timerState.listStamps[i] = ListStamp(i);
    m_timerState.dayStamp = GlownyNow().date();
}

void TFormGlowny::CheckListsAndDate()
{
    if (InTransaction()) return;
    auto* infra = qobject_cast<TGlownyInfraTab*>(TabInfrastruktura);
    struct List
    {
        QTreeWidget* view;
        std::function<void()> reload;
    };
    const List lists[] = {
        {GrupyUserListView, [this] { WczytajSortowanieUser(); }},
        {infra ? infra->GrupyInfraListView : nullptr, [infra] { infra->WczytajSortowanieInfra(); }},
        {infra ? infra->WezlyListView : nullptr, [infra] { infra->WczytajSortowanieWezly(); }},
    };
    for (int i = 0; i < 3; ++i) {
        if (!lists[i].view) continue;
        const QDateTime latest = ListStamp(i);
        if (!latest.isValid() || !(m_timerState.listStamps[i] < latest)) continue;
        SaveListViewChecks(lists[i].view);
        lists[i].reload();
        m_timerState.listStamps[i] = latest;
    }
    // The overdue balances count days: the first check of a new day recounts them.
    const QDate today = GlownyNow().date();
    if (today != m_timerState.dayStamp) {
        if (MainWindowHooks().timers.recountAllBalances)
            MainWindowHooks().timers.recountAllBalances();
        else
            TSaldoBazy::Create(0);
        WriteIniString(0, QStringLiteral("SaldoZalegleData"), today.toString(QStringLiteral("yyyy-MM-dd")));
        m_timerState.dayStamp = today;
    }
}

// ---------------------------------------------------------------- portal, updates, idle

void TFormGlowny::TimerCronTimer()
{
    if (TimerCron->interval() < 10000) TimerCron->setInterval(60000);
    TickOrStop(TimerCron, [this] {
        const QString last = ReadIniString(0, QStringLiteral("RozliczenieWplatVove"), kDefaultVovePosting);
        const QDateTime now = GlownyNow();
        // An open document editor's copies stand for the document tables on
        // this session: a payment posted now would be settled against them.
        if (!DocumentDraftOpen() && VovePostingDue(last, now) &&
            ReadIniBool(OperatorId, QStringLiteral("vOVE_AutomatycznieKsiegujWplatyVove"), false) &&
            MainWindowHooks().timers.postVoveOplaty && MainWindowHooks().timers.postVoveOplaty(0))
            WriteIniString(0, QStringLiteral("RozliczenieWplatVove"), now.toString(kDateTimeFormat));
        Label3->setText(VoveLabelText());
    });
}

void TFormGlowny::TimerAktualizacjaTimer()
{
    if (!mainWindowInFront() || InTransaction()) return;
    TimerAktualizacja->stop();
    // An update text stays in the caption for one interval, then goes.
    if (windowTitle().size() > 24) {
        setWindowTitle(QStringLiteral("Orlix6 KSeF (") + ProgramVersion + QStringLiteral(") "));
        return;
    }
    const std::function<QString()> check = MainWindowHooks().timers.checkForUpdates;
    std::shared_ptr<std::atomic<bool>> running = m_timerState.updateCheckRunning;
    if (running->exchange(true)) return;
    // The server may be slow or gone: the window never waits for it. The
    // answer comes back to this thread, when the window is still there.
    QPointer<TFormGlowny> window(this);
    StartWorker([check, running, window](const std::atomic<bool>&) {
        QString update;
        try {
            if (check) update = check();
        } catch (...) {
        }
        PostToMainThread([update, running, window] {
            *running = false;
            if (!window) return;
            window->setWindowTitle(window->windowTitle() + update);
            window->TimerAktualizacja->setInterval(180000);
            window->TimerAktualizacja->start();
        });
    });
}

void TFormGlowny::TimerIdleTimer()
{
    // Exactly the tenth second: one refresh per pause, not one every second.
    if (GlownyIdleSeconds() != 10) return;
    if (!Closing && mainWindowInFront() && !InTransaction()) RefreshMainDatasets();
    Closing = false;
}

void TFormGlowny::TimerMruganiePrzyciskowTimer()
{
    if (Closing) return;
    QPushButton* const buttons[2] = {SpeedButtonEx9, SpeedButtonEx29};
    const bool restore = m_timerState.blinkCount % 2 == 1;
    for (int i = 0; i < 2; ++i) {
        if (!buttons[i]->property("counterRed").toBool()) continue;
        if (restore) {
            buttons[i]->setText(m_timerState.blinkCaptions[i]);
        } else {
            m_timerState.blinkCaptions[i] = buttons[i]->text();
            buttons[i]->setText(QString());
        }
    }
    TimerMruganiePrzyciskow->setInterval(restore ? 600 : 400);
    if (++m_timerState.blinkCount > 15) TimerMruganiePrzyciskow->stop();
}

void TFormGlowny::TimerTrzymajPolaczenieTimer()
{
    TickOrStop(TimerTrzymajPolaczenie,
               [] { GlobalSession()->ExecQuery(QStringLiteral("select 1 from Userdb where 1=2")); });
}

// ---------------------------------------------------------------- routers and ping

void TFormGlowny::TimerSprawdzanieStanuRouterowTimer()
{
    if (Closing) return;
    const TGlownyTimerHooks& h = MainWindowHooks().timers;
    std::vector<std::function<void(TDedicatedSession&)>> polls;
    if (m_timerState.showIntruxBar && h.intruxStatePoll) {
        // The shared router dataset belongs to this thread: the worker gets the address only.
        const QString ip = CurrentIntruxRouter().Address;
        polls.push_back([poll = h.intruxStatePoll, ip](TDedicatedSession& s) { poll(s, ip); });
    }
    if (m_timerState.showMikrotikBar && m_timerState.mikrotikStatusSkip == 0 && h.mikrotikStatePoll)
        polls.push_back([poll = h.mikrotikStatePoll, router = CurrentMikrotikRouter()](TDedicatedSession& s) {
            poll(s, router);
        });
    if (polls.empty()) return;
    // A router slower than the interval must not pile up threads: one poll at a
    // time, on a connection of its own, never the window's shared session.
    std::shared_ptr<std::atomic<bool>> running = m_timerState.routerPollRunning;
    if (running->exchange(true)) return;
    StartWorker([running, polls](const std::atomic<bool>& stop) {
        struct Done
        {
            std::atomic<bool>& flag;
            ~Done() { flag = false; }
        } done{*running};
        try {
            auto session = TDedicatedSession::OpenConnection(QStringLiteral("routerstate"));
            for (const auto& poll : polls) {
                if (stop) break;
                poll(*session);
            }
        } catch (...) {
            // A router or connection that cannot be read now is asked again at the next tick.
        }
    });
}

void TFormGlowny::ResetPingInfra()
{
    Label2->clear();
    ShowPingLamp(PingLamp("silver", QString()));
    TimerPingInfra->stop();
    TimerPingInfraSQL->stop();
    const bool own = ReadIniBool(OperatorId, QStringLiteral("PingBazaInfra"), false);
    QTimer* t = own ? TimerPingInfra : TimerPingInfraSQL;
    t->setInterval(2000);
    t->start();
    // The temporary table hides the permanent one of the shared results on this connection only.
    try {
        GlobalSession()->ExecQuery(own ? PingInfraCreateSql() : PingInfraDropSql());
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
    }
}

void TFormGlowny::TimerPingInfraTimer()
{
    TDedicatedSession* s = GlobalSession();
    if (InTransaction() || !PingableDeviceExists(*s) ||
        !ReadIniBool(OperatorId, QStringLiteral("PingBazaInfra"), false))
        return;
    try {
        TimerPingInfra->setInterval(120000);
        if (Closing) return;
        if (!PingRunning) {
            Label2->clear();
            if (s->IsQueryEmpty(QStringLiteral("select (1) from Infrastruktura where Length(INF_IP)>6 and "
                                               "INF_CZYZAWIESZONE<>1 and INF_IP<>:p1"),
                                {QStringLiteral("0.0.0.0")}))
                return;
            if (MainWindowHooks().timers.startPingInfra) MainWindowHooks().timers.startPingInfra();
        }
        // The "Down" rows of the previous pass, as the shared results show them.
        const int down = DownDeviceCount(*s);
        if (down == 0) return;
        TPingLamp lamp = PingLamp("red", DownDevicesHint(*s, down));
        lamp.label = QString::number(down);
        lamp.flash = true;
        ShowPingLamp(lamp);
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
        TimerPingInfra->setInterval(300000);
    } catch (const std::exception&) {
        TimerPingInfra->setInterval(300000);
    }
}

void TFormGlowny::TimerPingInfraSQLTimer()
{
    if (Closing || InTransaction()) return;
    TimerPingInfraSQL->stop();
    int next = 30000;
    try {
        if (MainWindowHooks().timers.updatePingInfraLamp) MainWindowHooks().timers.updatePingInfraLamp();
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) {
            TimerPingInfraSQL->start();
            throw;
        }
        next = 300000;
    } catch (const std::exception&) {
        next = 300000;
    }
    TimerPingInfraSQL->setInterval(next);
    TimerPingInfraSQL->start();
}
