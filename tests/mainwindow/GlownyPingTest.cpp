// The main window's ping lamp, its two modes, the "Raport" command and, in
// a network namespace of the test's own, the passes of the ping timer.
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/PingNamespace.h"
#include "tests/support/PingNamespaceFixture.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Fixture for the ping lamp: program hooks reinstalled, every box answered 0 and recorded, plus
// helpers that seed devices and ping rows and read the lamp colour.
class PingInfraMainWindow : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // The hooks as main sets them (an earlier desk may have emptied them).
        InstallProgramHooks();
        // No company name prompt runs when the window shows.
        MainWindowHooks().askForCompanyName = nullptr;
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    // The window with its ping timers held, so only the case's ticks run.
    TFormGlowny& desk()
    {
        TFormGlowny& f = form();
        // Both timers stop so only the ticks each case calls run: TimerPingInfra for the own ping,
        // TimerPingInfraSQL for the shared table.
        f.TimerPingInfra->stop();
        f.TimerPingInfraSQL->stop();
        return f;
    }
    // node fills INF_INDEXWEZLA and parent fills INF_MIEJSCEPODLACZENIA; both default to 0.
    void addDevice(int index, const QString& ip, const QString& name, int node = 0, int parent = 0)
    {
        S()->ExecQuery(
            QStringLiteral("insert into Infrastruktura (INF_INDEX, INF_IP, INF_NAZWA, INF_INDEXWEZLA, "
                           "INF_MIEJSCEPODLACZENIA, INF_CZYZAWIESZONE) values (:p1, :p2, :p3, :p4, :p5, 0)"),
            {index, ip, name, node, parent});
    }
    // One PingInfra row for a device: time in PI_CZAS, the status text as given and a zero
    // down-since date.
    void ping(int device, int time, const QString& status)
    {
        S()->ExecQuery(
            QStringLiteral("insert into PingInfra (PI_INDEXINFRA, PI_CZAS, PI_STATUS, PI_ODKIEDYDOWN) "
                           "values (:p1, :p2, :p3, '0000-00-00')"),
            {device, time, status});
    }
    static QString lampColour(const TFormGlowny& f)
    {
        // The colour is the first '#' and the six hex digits after it in the lamp's style sheet,
        // e.g. "#ff0000"; empty when the sheet has no '#'.
        const QString sheet = f.Shape2->styleSheet();
        const int at = sheet.indexOf(QLatin1Char('#'));
        return at < 0 ? QString() : sheet.mid(at, 7);
    }
};

TEST_F(PingInfraMainWindow, SharedResultsWithTwoDevicesDownTurnTheLampRed)
{
    // Node identifiers that the hint shows beside each down device.
    S()->ExecQuery(QStringLiteral(
        "insert into Wezly (W_INDEX, W_IDENTYFIKATOR) values (1, 'W-Północ'), (2, 'W-Rynek')"));
    addDevice(1, QStringLiteral("10.0.0.1"), QStringLiteral("sektor-A"), 2);
    addDevice(2, QStringLiteral("10.0.0.2"), QStringLiteral("most-B"), 1);
    addDevice(3, QStringLiteral("10.0.0.3"), QStringLiteral("rdzeń"), 1);
    // Devices 1 and 2 are Down, so the count is 2; "-" for device 0 and Up for 3 add nothing.
    ping(0, 1, QStringLiteral("-"));
    ping(1, -1, QStringLiteral("Down"));
    ping(2, -1, QStringLiteral("Down"));
    ping(3, 4, QStringLiteral("Up"));
    TFormGlowny& f = desk();
    // One shared-table pass: red lamp, the count in Label2, the same hint on the lamp and its
    // panel, and the timer started again at 30000 ms even though desk() stopped it.
    f.TimerPingInfraSQLTimer();

    const QString dashes(67, QLatin1Char('-'));
    const QString hint = QStringLiteral(" Ping Infrastruktura - niektóre urządzenia nie odpowaidają:  \r\n") +
                         dashes +
                         QStringLiteral("\r\n   most-B węzeł: W-Północ\r\n   sektor-A węzeł: W-Rynek\r\n") +
                         dashes + QStringLiteral("\r\n  Urządzeń \"Down\":  2\r\n") + dashes;
    EXPECT_EQ(lampColour(f), QStringLiteral("#ff0000"));
    EXPECT_EQ(f.Label2->text(), QStringLiteral("2"));
    EXPECT_EQ(f.Shape2->toolTip(), hint);
    EXPECT_EQ(f.ThemedPanel18->toolTip(), hint);
    EXPECT_EQ(f.TimerPingInfraSQL->interval(), 30000);
    EXPECT_TRUE(f.TimerPingInfraSQL->isActive());
    // The status bar picture goes to the test output folder.
    f.StatusBar1->grab().save(TestOutputDir(QStringLiteral("mainwindow")) +
                              QStringLiteral("/ping-lamp-red.png"));
}

TEST_F(PingInfraMainWindow, SharedResultsLampByTable)
{
    // With no rows the lamp is grey and undetermined; with "-", "Up" and "U?" and no Down it is
    // green.
    const struct
    {
        QStringList statuses;
        const char* colour;
        const char* hint;
    } cases[] = {
        {{}, "#c0c0c0", "Ping Infrastruktura - status jeszcze nieustalony"},
        {{"-", "Up", "U?"}, "#00ff00", "Ping Infrastruktura - OK"},
    };
    TFormGlowny& f = desk();
    // A stale count the update must clear in either case.
    f.Label2->setText(QStringLiteral("7"));
    for (const auto& c : cases) {
        // Each case starts from an empty table; its devices are numbered from 0.
        S()->ExecQuery(QStringLiteral("delete from PingInfra"));
        int device = 0;
        for (const QString& s : c.statuses)
            ping(device++, 0, s);
        f.UpdatePingInfraLamp();
        EXPECT_EQ(lampColour(f), QLatin1String(c.colour)) << c.hint;
        EXPECT_EQ(f.Shape2->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(f.ThemedPanel18->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_TRUE(f.Label2->text().isEmpty());
    }
}

TEST_F(PingInfraMainWindow, OwnPingHidesTheSharedTableAndLeavesTheLampToThePass)
{
    ping(1, -1, QStringLiteral("Down"));
    TFormGlowny& f = desk();
    f.Label2->setText(QStringLiteral("3"));
    // Switching to the own ping clears the count, greys the lamp without a hint, runs
    // TimerPingInfra and stops the shared timer.
    WriteIniBool(OperatorId, QStringLiteral("PingBazaInfra"), true);
    f.ResetPingInfra();
    EXPECT_TRUE(f.Label2->text().isEmpty());
    EXPECT_EQ(lampColour(f), QStringLiteral("#c0c0c0"));
    EXPECT_TRUE(f.Shape2->toolTip().isEmpty());
    EXPECT_TRUE(f.TimerPingInfra->isActive());
    EXPECT_FALSE(f.TimerPingInfraSQL->isActive());
    // This connection now reads its own, empty table.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from PingInfra")), 0);
    // The lamp stays grey on an empty table until a pass fills it.
    f.UpdatePingInfraLamp();
    EXPECT_EQ(lampColour(f), QStringLiteral("#c0c0c0"));

    // Back on the shared table, its timer runs again and the seeded Down row is visible.
    WriteIniBool(OperatorId, QStringLiteral("PingBazaInfra"), false);
    f.ResetPingInfra();
    EXPECT_FALSE(f.TimerPingInfra->isActive());
    EXPECT_TRUE(f.TimerPingInfraSQL->isActive());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from PingInfra")), 1);
}

TEST_F(PingInfraMainWindow, RaportShowsTheSlowestLinks)
{
    TFormGlowny& f = desk();
    // With no rows the report shows one information box saying there is no data.
    QAction* raport = f.MenuAction(QStringLiteral("B&aza infrastruktury/Raport"));
    ASSERT_TRUE(raport);
    raport->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text,
              QStringLiteral("RAPORT: Lista połączeń w sieci generujących opóźnienia :  "
                             "Brak danych do zbudowania raportu.     "));
    EXPECT_EQ(TMD::Recorded()[0].kind, mtInformation);

    addDevice(1, QStringLiteral("10.0.0.1"), QStringLiteral("rdzeń"));
    // "ap" hangs from "rdzeń"; their times 40 and 5 give that link a delay of 40 - 5 = 35.
    addDevice(2, QStringLiteral("10.0.0.2"), QStringLiteral("ap"), 0, 1);
    ping(1, 5, QStringLiteral("Up"));
    ping(2, 40, QStringLiteral("Up"));
    TMD::ClearRecorded();
    raport->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text,
              QStringLiteral(
                  "RAPORT: Lista 10 połączeń w sieci generujących największe opóźnienia           \r\n\r\n"
                  "       1.  rdzeń    ---(35)-->    ap     "));
}

// Runs these cases in a network namespace of their own.
class PingInfraMainWindowNamespace : public TPingNamespaceFixture<PingInfraMainWindow>
{
};

TEST_F(PingInfraMainWindowNamespace, TimerPassesShowUnsureThenDownAndTheCountAtTheNextTick)
{
    // Outside the namespace the case does nothing.
    if (RanOutside()) return;
    WriteIniBool(OperatorId, QStringLiteral("PingBazaInfra"), true);
    addDevice(1, QStringLiteral("127.0.0.1"), QStringLiteral("rdzeń"));
    addDevice(2, kSilentPingPrefix + QStringLiteral("0.1"), QStringLiteral("wieża"));
    TFormGlowny& f = desk();
    // A pass pings in the background: PingRunning is set when the tick returns, and the tick waits
    // up to 10 s for it to clear.
    const auto tick = [&f] {
        f.TimerPingInfraTimer();
        EXPECT_TRUE(TFormGlowny::PingRunning);
        EXPECT_TRUE(QTest::qWaitFor([] { return !TFormGlowny::PingRunning; }, 10000));
    };

    tick();
    // After the first pass the silent device is only unsure: dark green, the "did not answer"
    // hint, and the timer at 120000 ms.
    EXPECT_EQ(lampColour(f), QStringLiteral("#008000"));
    EXPECT_EQ(f.Shape2->toolTip(),
              QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowiedziały"));
    EXPECT_EQ(f.ThemedPanel18->toolTip(), f.Shape2->toolTip());
    EXPECT_EQ(f.TimerPingInfra->interval(), 120000);

    // A second miss turns the lamp red with the "not answering" hint, but no count yet.
    tick();
    EXPECT_EQ(lampColour(f), QStringLiteral("#ff0000"));
    EXPECT_EQ(f.Shape2->toolTip(),
              QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowaidają"));
    EXPECT_TRUE(f.Label2->text().isEmpty());

    // The next tick counts the down devices of the pass before.
    f.TimerPingInfraTimer();
    // Count 1 and the device's line in the hint; the final wait lets this pass end before the test
    // does.
    EXPECT_EQ(f.Label2->text(), QStringLiteral("1"));
    EXPECT_EQ(lampColour(f), QStringLiteral("#ff0000"));
    EXPECT_TRUE(f.Shape2->toolTip().contains(QStringLiteral("   wieża węzeł: ")));
    EXPECT_TRUE(QTest::qWaitFor([] { return !TFormGlowny::PingRunning; }, 10000));
}
