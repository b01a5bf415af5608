// The main window's timers with the hooks the program installs (none of the
// test's own), on a pinned clock: each timer's work reaches its code and
// shows what the operator sees.
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyPaskiRouterow.h"
#include "mainwindow/forms/GlownyTimers.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/IntruxStan.h"
#include "network/MikrotikLogi.h"
#include "network/NetworkHooks.h"
#include "platform/CheckForUpdates.h"
#include "platform/HttpDownload.h"
#include "tests/support/HttpStub.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/ProgramHooksInstalled.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

// The pinned clock. The timers hook returns m_now, which starts here, and the ini timestamps in
// the tests are set relative to it.
const QDateTime kNoon(QDate(2026, 3, 10), QTime(12, 0, 0));

} // namespace

// Main-window fixture with the program's own hooks, a controllable clock, message boxes recorded
// without waiting, and subscriber 1 for the reminder and payment rows.
class TimerEffects : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // The program's hooks are installed right after the base SetUp and removed only after its
        // TearDown, so they cover the window's whole life. The optional is what allows that
        // ordering.
        m_hooks.emplace();
        MainWindowHooks().askForCompanyName = [] {};
        // Every timer reads the time through this hook, so a test moves the clock just by
        // assigning m_now.
        MainWindowHooks().timers.now = [this] { return m_now; };
        // A recorded box returns 0 at once, so a timer that shows a message never blocks the test.
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
        TMD::ClearRecorded();
        addUser(1, 101, QStringLiteral("Kowalski"));
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
        m_hooks.reset();
    }
    // Texts of every box recorded so far, in the order shown.
    QStringList shown() const
    {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts;
    }

    std::optional<ProgramHooksInstalled> m_hooks;
    QDateTime m_now = kNoon;
};

TEST_F(TimerEffects, TheStartShowsTodaysReminders)
{
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_TERMINARZDATA='2026-03-10', U_TERMINARZOPIS='Oddać router' "
                       "where U_INDEX=1"));
    quietForm();
    const QStringList texts = shown();
    // The reminder is searched for among all shown texts, because starting the window can show
    // other messages too.
    const auto reminder = std::find_if(texts.begin(), texts.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Lista użytkowników z terminarzem:"));
    });
    ASSERT_NE(reminder, texts.end()) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(reminder->contains(QStringLiteral("Kowalski"))) << reminder->toStdString();
    EXPECT_TRUE(reminder->contains(QStringLiteral("Oddać router"))) << reminder->toStdString();
}

TEST_F(TimerEffects, PortalPaymentsArePostedOnceFiveMinutesHavePassed)
{
    // The last posting is set to 11:56, four minutes before the pinned noon.
    WriteIniString(0, QStringLiteral("RozliczenieWplatVove"), QStringLiteral("2026-03-10 11:56:00"));
    WriteIniBool(OperatorId, QStringLiteral("vOVE_AutomatycznieKsiegujWplatyVove"), true);
    S()->ExecQuery(
        QStringLiteral("insert into OplatyVove (O_INDEXUSER, O_KWOTA, O_DATAWPLATY, O_DATADODANIA) "
                       "values (1, 10, '2026-03-10', '2026-03-10')"));
    TFormGlowny& f = quietForm();
    const QString posted = QStringLiteral("select count(*) from OplatyVove where O_CZYZAKSIEGOWANA<>0");
    // At 12:00 only four minutes have passed, so the tick posts nothing.
    f.TimerCronTimer();
    EXPECT_EQ(S()->GetQueryValueAsInteger(posted), 0) << "four minutes after the last posting";
    // At 12:02 six minutes have passed. The tick posts the payment, stores 12:02 as the new last
    // posting and shows it, to the minute, in Label3.
    m_now = kNoon.addSecs(2 * 60);
    f.TimerCronTimer();
    EXPECT_EQ(S()->GetQueryValueAsInteger(posted), 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("RozliczenieWplatVove"), QString()),
              QStringLiteral("2026-03-10 12:02:00"));
    EXPECT_EQ(f.Label3->text(), QStringLiteral("vOVE 2026-03-10 12:02"));
}

TEST_F(TimerEffects, TheUpdateTextComesFromTheUpdateServer)
{
    QTemporaryDir www;
    ASSERT_TRUE(www.isValid());
    ASSERT_TRUE(QDir(www.path()).mkpath(QStringLiteral("orlix6")));
    QFile file(www.filePath(QStringLiteral("orlix6/v6.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line is the version the window's caption is expected to announce.
    file.write("99.1.001\r\n6\r\n");
    file.close();
    THttpStub web(www.path(), THttpStub::Tls);
    // The update address is pointed at the stub, and the old value is kept and put back after the
    // check.
    const QString saved = std::exchange(UpdateServerAddress(), web.Url() + QStringLiteral("/orlix6"));
    TFormGlowny& f = quietForm();
    bringToFront();
    // The answer arrives later from a worker. qWaitFor keeps processing events and polls the
    // caption for up to 15 s.
    f.TimerAktualizacjaTimer();
    // The answer comes back from the check's worker.
    EXPECT_TRUE(QTest::qWaitFor(
        [&f] { return f.windowTitle().endsWith(QStringLiteral("  Dostępna jest aktualizacja 99.1.001")); },
        15000))
        << f.windowTitle().toStdString();
    UpdateServerAddress() = saved;
    // The update timer is running again once the check is over.
    EXPECT_TRUE(f.TimerAktualizacja->isActive());
}

// An update server that trickles its bytes never holds the window: the check
// runs on a worker, the window's events keep flowing, and the transfer ends
// at the download's time cap with nothing added to the caption.
TEST_F(TimerEffects, DownloadHttpsOnlyUpdateCheckOnATricklingServerKeepsTheWindowResponsive)
{
    QTemporaryDir www;
    ASSERT_TRUE(www.isValid());
    ASSERT_TRUE(QDir(www.path()).mkpath(QStringLiteral("orlix6")));
    // Only a .trickle file is placed at the update path. This is what the stub is given to serve
    // its answer slowly.
    QFile trickle(www.filePath(QStringLiteral("orlix6/v6.txt.trickle")));
    ASSERT_TRUE(trickle.open(QIODevice::WriteOnly));
    trickle.close();
    THttpStub web(www.path(), THttpStub::Tls);
    const QString saved = std::exchange(UpdateServerAddress(), web.Url() + QStringLiteral("/orlix6"));
    // The download limits are reset to defaults with a 4000 ms total cap, so the cap ends the
    // transfer well inside the 15 s wait. The old limits are restored at the end.
    const TDownloadLimits limits = std::exchange(DownloadLimits(), TDownloadLimits{});
    DownloadLimits().totalMs = 4000;
    TFormGlowny& f = quietForm();
    bringToFront();
    const QString title = f.windowTitle();

    QElapsedTimer clock;
    clock.start();
    f.TimerAktualizacjaTimer();
    // The slot has to return within 500 ms, showing that it only starts the check.
    EXPECT_LT(clock.elapsed(), 500) << "the timer slot waited for the server";
    // A 20 ms timer of the window's thread keeps ticking while the bytes trickle.
    qint64 last = clock.elapsed(), longestGap = 0;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
        ++ticks;
    });
    // Over 2000 ms a 20 ms timer would tick about 100 times on a free event loop. More than 50
    // ticks, and no gap of 250 ms or more, means the window's thread was never held.
    tick.start(20);
    QTest::qWait(2000);
    tick.stop();
    EXPECT_GT(ticks, 50);
    EXPECT_LT(longestGap, 250);
    // The cap ends it; a failed check adds nothing.
    EXPECT_TRUE(QTest::qWaitFor([&f] { return f.TimerAktualizacja->isActive(); }, 15000));
    EXPECT_EQ(f.windowTitle(), title);
    DownloadLimits() = limits;
    UpdateServerAddress() = saved;
}

TEST_F(TimerEffects, OwnPingRunsItsThreadAndLightsTheLamp)
{
    WriteIniBool(OperatorId, QStringLiteral("PingBazaInfra"), true);
    S()->ExecQuery(
        QStringLiteral("insert into Infrastruktura (INF_INDEX, INF_IP, INF_NAZWA, INF_CZYZAWIESZONE) "
                       "values (1, '127.0.0.1', 'rdzeń', 0)"));
    TFormGlowny& f = quietForm();
    // The tooltip is emptied so that any later text can only come from this pass.
    f.Shape2->setToolTip(QString());
    f.TimerPingInfraTimer();
    // This is read right after the slot returns, while the ping pass is still going on its own
    // thread.
    EXPECT_TRUE(TFormGlowny::PingRunning) << "the pass runs on its own thread";
    EXPECT_TRUE(QTest::qWaitFor([] { return !TFormGlowny::PingRunning; }, 10000));
    // Whatever the machine allows (an answer, or the missing permission), the lamp says it.
    EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.Shape2->toolTip().isEmpty(); }, 2000));
}

TEST_F(TimerEffects, SharedPingResultsLightTheLamp)
{
    // Two stored ping rows. This timer reads them from the database instead of pinging, and the
    // expected lamp tooltip is OK.
    S()->ExecQuery(QStringLiteral("insert into PingInfra (PI_INDEXINFRA, PI_CZAS, PI_STATUS, PI_ODKIEDYDOWN) "
                                  "values (0, 1, '-', '0000-00-00'), (1, 3, 'Up', '0000-00-00')"));
    TFormGlowny& f = quietForm();
    f.Shape2->setToolTip(QString());
    f.TimerPingInfraSQLTimer();
    EXPECT_EQ(f.Shape2->toolTip(), QStringLiteral("Ping Infrastruktura - OK"));
}

TEST_F(TimerEffects, RouterStatePollsReachTheRouters)
{
    // The INTRUX router answers its state file: "2", the configuration is applied.
    QTemporaryDir www;
    ASSERT_TRUE(www.isValid());
    QFile state(www.filePath(QStringLiteral(".orlix_daemon.log")));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("2\n");
    state.close();
    THttpStub web(www.path());
    // The router row stores the stub's host and port without the scheme.
    const QString address = web.Url().mid(QStringLiteral("http://").size());
    S()->ExecQuery(QStringLiteral("insert into IntruxRouter (INTRUX_NAZWA, INTRUX_IP) values ('R', :p1)"),
                   {address});
    S()->ExecQuery(QStringLiteral("insert into MTRouter (MIKROTIK_NAZWA, MIKROTIK_IP, MIKROTIK_PORT) values "
                                  "('M', '127.0.0.1', '1')"));
    WriteIniBool(OperatorId, QStringLiteral("PokazPasekIntrux"), true);
    WriteIniBool(OperatorId, QStringLiteral("PokazPasekMT"), true);
    // The INTRUX poll timeout is set to 5 s for this test; the previous value is restored once the
    // lamps are painted.
    const int savedTimeout = IntruxPollTimeoutMs.exchange(5000);

    TFormGlowny& f = quietForm();
    TGlownyPaskiRouterow* bars = MainRouterBars();
    ASSERT_NE(bars, nullptr);
    // The router queries are reopened so they include the two rows inserted before the window
    // opened.
    for (TQuery* q : {Data->QIntruxRouter.get(), Data->QMTRouter.get()}) {
        if (q->Active()) q->Close();
        q->Open();
    }
    bars->Shape3->setToolTip(QString());
    bars->Shape1->setToolTip(QString());
    f.TimerSprawdzanieStanuRouterowTimer();
    // The polls run on worker threads; this waits until none are left running.
    EXPECT_TRUE(QTest::qWaitFor([] { return RunningWorkers() == 0; }, 10000));
    // The lamps are painted by queued calls once the polls are over.
    EXPECT_TRUE(QTest::qWaitFor(
        [bars] { return !bars->Shape3->toolTip().isEmpty() && !bars->Shape1->toolTip().isEmpty(); }, 5000));
    IntruxPollTimeoutMs = savedTimeout;
    // INTRUX answered "2"; nothing listens on the MikroTik's FTP port.
    EXPECT_EQ(bars->Shape3->toolTip(), IntruxStateLook(TIntruxState::Ok).Hint);
    EXPECT_EQ(bars->Shape3->Color(), IntruxStateLook(TIntruxState::Ok).Color);
    EXPECT_EQ(bars->Shape1->toolTip(), MikrotikIndicatorLook(TMikrotikLogState::Error).Hint);
    EXPECT_EQ(bars->Shape1->Color(), MikrotikIndicatorLook(TMikrotikLogState::Error).Color);
}
