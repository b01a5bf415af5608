// The router bars under the device grid, as the operator uses them on the
// main window: the MikroTik send from the picture with the rebuild setting,
// the lamps painted by the state poll, the logs with the router-state timer
// held still, the INTRUX send's skips, the hints and the menus.
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "mainwindow/forms/GlownyPaskiRouterow.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/Konfiguracja.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/IntruxStan.h"
#include "network/IntruxWysylka.h"
#include "network/MikrotikLogi.h"
#include "network/NetworkHooks.h"
#include "payments/forms/PokazLog.h"
#include "tests/support/HttpStub.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RouterStubs.h"
#include "tests/support/RowInsert.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

// The exact text the FTP stub's config.auto.log holds, with its leading spaces and CRLF. The logs
// test expects it back unchanged after the router's heading.
const QString kSuccessLog = QStringLiteral("  Script file loaded and executed successfully\r\n");

} // namespace

// The fixture saves the operator rights level and both poll timeouts in SetUp and restores them in
// TearDown, so a test that lowers the level or the timeouts does not leak into the next one.
class PaskiRouterow : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        InstallProgramHooks();
        MainWindowHooks().askForCompanyName = nullptr;
        m_level = OperatorRightsLevel;
        m_pollTimeout = MikrotikPollTimeoutMs;
        m_intruxTimeout = IntruxPollTimeoutMs;
        MikrotikPollTimeoutMs = 5000; // a busy test machine
        IntruxPollTimeoutMs = 5000;
        // Every test starts with Yes to questions and an empty record. A test that needs No calls
        // answer again.
        answer(mrYes);
        // No rebuilding sends unless a test asks for them.
        WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), 0);
    }
    void TearDown() override
    {
        // Any state poll a test started runs in the background, so it is awaited before the level
        // and timeouts are restored and the desk is torn down.
        WaitMikrotikStatusPoll();
        OperatorRightsLevel = m_level;
        MikrotikPollTimeoutMs = m_pollTimeout;
        IntruxPollTimeoutMs = m_intruxTimeout;
        // The hook is cleared because a test's hook may capture that test's locals, as the one at
        // 623 does; it must not answer message boxes after the test ends.
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
    // Questions get this answer, everything else OK; the texts are recorded.
    void answer(int reply)
    {
        TMD::SetTestHook([reply](const TMD::Shown& s) { return s.kind == mtConfirmation ? reply : mrOk; });
        // Clearing here makes Recorded().first() the first message shown after this call. The step
        // loop relies on that.
        TMD::ClearRecorded();
    }
    // The window with the bars of the switches given, its timers held still.
    TGlownyPaskiRouterow* bars(bool intrux, bool mikrotik, bool scripts)
    {
        // The three bar switches are per-operator settings. Each call rewrites all three, so no
        // test inherits another's bars.
        WriteIniBool(OperatorId, QStringLiteral("PokazPasekIntrux"), intrux);
        WriteIniBool(OperatorId, QStringLiteral("PokazPasekMT"), mikrotik);
        WriteIniBool(OperatorId, QStringLiteral("PokazPasekSkrypty"), scripts);
        TFormGlowny& f = form();
        // Every timer of the form is stopped, so router-state ticks happen only when a test calls
        // TimerSprawdzanieStanuRouterowTimer itself. The logs test restarts that one timer on
        // purpose.
        for (QTimer* t : f.findChildren<QTimer*>())
            t->stop();
        f.PageControl1->setCurrentWidget(f.TabInfrastruktura);
        TGlownyPaskiRouterow* b = MainRouterBars();
        // This is EXPECT, not ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value. A null is still returned to the caller.
        EXPECT_NE(b, nullptr);
        return b;
    }
    int mikrotikRouter(const QString& name, int port, int active = 1)
    {
        return InsertRow(S(), "MTRouter",
                         {{"MIKROTIK_NAZWA", name},
                          {"MIKROTIK_IP", "127.0.0.1"},
                          {"MIKROTIK_PORT", QString::number(port)},
                          {"MIKROTIK_LOGIN", "admin"},
                          {"MIKROTIK_HASLO", "tajne"},
                          {"MIKROTIK_CZYAKTYWNY", active},
                          {"MIKROTIK_KORPASMAUP", 100},
                          {"MIKROTIK_KORPASMADOWN", 100},
                          {"MIKROTIK_KORPASMANOCTERMINOWI", 100}});
    }
    static void reopen(TQuery* q)
    {
        // Close then Open, so the query sees rows inserted after it was first opened; the bars
        // read routers through these queries.
        if (q->Active()) q->Close();
        q->Open();
    }
    static QAction* menuItem(QMenu* menu, const char* caption)
    {
        // Captions are matched exactly, typos included, as with "Poakż wszystkie logi".
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(caption)) return a;
        // ADD_FAILURE does not stop the test. The null that follows makes a caller's ->trigger()
        // crash, so every caption used must exist.
        ADD_FAILURE() << "no item " << caption;
        return nullptr;
    }
    static void saveGrab(QWidget* w, const QString& name)
    {
        // The picture goes under the test output folder "drzewo", which is created if missing. A
        // failed save only marks the test failed.
        const QString dir = TestOutputDir(QStringLiteral("drzewo"));
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // Runs press; the modal window it opens is handed to inspect, then closed.
    static QString runModal(const std::function<void()>& press, const std::function<void(QWidget*)>& inspect)
    {
        QString shown;
        // The timer is queued before press and fires inside the modal window's own event loop. If
        // press opens nothing modal, shown stays empty.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            shown = QString::fromLatin1(w->metaObject()->className());
            if (inspect) inspect(w);
            // Only a QDialog is rejected here, which ends the modal loop so that press returns.
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        press();
        return shown;
    }
    // The values SetUp saved, put back in TearDown.
    int m_level = 0;
    int m_pollTimeout = 0;
    int m_intruxTimeout = 0;
};

// With the rebuild setting at 1 the picture sends the full configuration
// twice, and differences after that; the state poll then reads the router's
// success log and the lamp goes green.
TEST_F(PaskiRouterow, MikrotikPictureRebuildsTwiceThenSendsDifferencesAndTheLampGoesGreen)
{
    // The stub's folder name keeps it apart from other tests' stubs. Its login and password match
    // those mikrotikRouter writes.
    TFtpRouterStub router(QStringLiteral("paski"), QStringLiteral("admin"), QStringLiteral("tajne"));
    const int mt = mikrotikRouter(QStringLiteral("MT-Centrum"), router.Port());
    const int user = InsertRow(
        S(), "Userdb",
        {{"U_NAZWISKO", "Abonent"}, {"U_DATAAKTYWACJI", "2020-01-01"}, {"U_DATADEAKTYWACJI", "0000-00-00"}});
    const int ether2 = InsertRow(S(), "Interface", {{"INTERFACE_NAZWA", "ether2"}});
    const int dhcp = InsertRow(S(), "Autoryzacja", {{"AUT_NAZWA", "DHCP"}});
    // One MAC on ether2 with DHCP, assigned to this router and flagged for adding to it, gives the
    // scripts content. Its address is what the differential step changes.
    const int mac = InsertRow(S(), "Mac",
                              {{"M_INDEXUSER", user},
                               {"M_INDEXINTERFACE", ether2},
                               {"M_INDEXAUTORYZACJA", dhcp},
                               {"M_INDEXMT", mt},
                               {"M_IP", "10.0.0.20"},
                               {"M_MAC", "00:1A:2B:3C:4D:20"},
                               {"M_CZYDODACDOMT", 1},
                               {"M_DATAPODLACZENIA", "2020-01-01"}});
    // Overrides SetUp's 0, so the first send rebuilds.
    WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), 1);
    TGlownyPaskiRouterow* b = bars(false, true, false);
    // With only the MikroTik switch on, its panel shows and the INTRUX panel stays hidden.
    ASSERT_FALSE(b->ThemedPanel12->isHidden());
    EXPECT_TRUE(b->ThemedPanel2->isHidden());
    // Reopened so that the router inserted above is seen.
    reopen(Data->QMTRouter.get());

    // The setting goes 1 → 2 → 0. The first full send rebuilds and leaves 2, the second full send
    // does not rebuild and leaves 0, and at 0 the picture asks for a differential send.
    struct Step
    {
        const char* question;
        bool rebuild; // the script empties the router's tables first
        int settingAfter;
    } steps[] = {
        {"Czy chcesz wysłać pełną konfigurację MikroTik?", true, 2},
        {"Czy chcesz wysłać pełną konfigurację MikroTik?", false, 0},
        {"Czy chcesz wysłać różnicową konfigurację MikroTik?", false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.question);
        answer(mrYes);
        // The last script is removed so the read at 573 sees only this step's upload.
        QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
        // Only before the differential step, the MAC changes from ...:20 to ...:21 so there is a
        // difference to send; 578 checks that it was sent.
        if (s.settingAfter == 0 && QString::fromUtf8(s.question).contains(QStringLiteral("różnicową")))
            S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:21' where M_INDEX=:p1"),
                           {mac});
        QTest::mouseClick(b->Image2, Qt::LeftButton);
        ASSERT_FALSE(TMD::Recorded().isEmpty());
        EXPECT_EQ(TMD::Recorded().first().text, QString::fromUtf8(s.question));
        const QString script = QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")));
        EXPECT_FALSE(script.isEmpty());
        // The ARP wipe line, with its CRLF, marks a rebuilding script.
        EXPECT_EQ(script.contains(QStringLiteral("/ip arp remove [/ip arp find]\r\n")), s.rebuild);
        // The default of -1 makes a missing key fail instead of reading as 0.
        EXPECT_EQ(ReadIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), -1), s.settingAfter);
    }
    EXPECT_TRUE(QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))
                    .contains(QStringLiteral("00:1A:2B:3C:4D:21")));

    // The router answered the last script with its success log; the poll reads it.
    b->Shape1->Show(QColor(192, 192, 192), QString());
    // The slot is called directly because the timers are stopped. Its poll runs in the background,
    // hence the wait of up to 10 s for green.
    FormGlowny->TimerSprawdzanieStanuRouterowTimer();
    EXPECT_TRUE(QTest::qWaitFor([b] { return b->Shape1->Color() == QColor(0, 255, 0); }, 10000));
    EXPECT_EQ(b->Shape1->toolTip(), QStringLiteral("Konfiguracja OK"));
    saveGrab(b, QStringLiteral("paski-routerow"));
}

// The timer's tick paints both lamps through the program's hooks; both log
// commands hold the timer still while they fetch, and a yellow INTRUX lamp
// says the router is busy instead of asking it.
TEST_F(PaskiRouterow, LogsHoldTheRouterTimerAndAYellowIntruxLampSaysWait)
{
    // The success log is written before the router is added, so the state poll and the log command
    // both read it from the stub.
    TFtpRouterStub router(QStringLiteral("paski-log"), QStringLiteral("admin"), QStringLiteral("tajne"));
    QFile log(router.Root() + QStringLiteral("/config.auto.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(kSuccessLog.toLatin1());
    log.close();
    mikrotikRouter(QStringLiteral("MT-Log"), router.Port());
    // The INTRUX router's agent says it is still applying the last configuration.
    QTemporaryDir web;
    // The HTTP stub serves this file from the temporary folder as the agent's state.
    QFile state(web.path() + QStringLiteral("/.orlix_daemon.log"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("1\n");
    state.close();
    THttpStub agent(web.path());
    const QString address = agent.Url().mid(int(qstrlen("http://")));
    InsertRow(S(), "IntruxRouter", {{"INTRUX_NAZWA", "INX-1"}, {"INTRUX_IP", address}});
    TGlownyPaskiRouterow* b = bars(true, true, false);
    reopen(Data->QMTRouter.get());
    reopen(Data->QIntruxRouter.get());

    // The router-state timer's tick polls both routers; the lamps show what they answered.
    FormGlowny->TimerSprawdzanieStanuRouterowTimer();
    // Yellow (255, 255, 0) with "Aplikowanie konfiguracji" comes from the agent's state, and green
    // on Shape1 from the MikroTik success log.
    EXPECT_TRUE(QTest::qWaitFor([b] { return b->Shape3->Color() == QColor(255, 255, 0); }, 10000));
    EXPECT_EQ(b->Shape3->toolTip(), QStringLiteral("Aplikowanie konfiguracji"));
    EXPECT_TRUE(QTest::qWaitFor([b] { return b->Shape1->Color() == QColor(0, 255, 0); }, 10000));
    // The log commands below must not overlap the poll's worker threads.
    EXPECT_TRUE(QTest::qWaitFor([] { return RunningWorkers() == 0; }, 10000));

    QTimer* routerTimer = FormGlowny->TimerSprawdzanieStanuRouterow;
    // The timer is started only now, to see whether each log command stops it.
    routerTimer->start();
    std::vector<bool> timerRunning;
    // This replaces answer's hook. Each message box is shown mid-command, so it stores whether the
    // timer was running at that moment.
    TMD::SetTestHook([&](const TMD::Shown&) {
        timerRunning.push_back(routerTimer->isActive());
        return mrOk;
    });
    menuItem(b->PopupMenuIntrux, "Pokaż logi")->trigger();
    menuItem(b->PopupMenuMikroTik, "Pokaż logi")->trigger();
    // One box per command: the INTRUX wait message and the MikroTik log.
    ASSERT_EQ(TMD::Recorded().size(), 2);
    // The yellow lamp makes the INTRUX command show this wait text under the router's name and
    // address instead of a fetched log.
    EXPECT_EQ(TMD::Recorded()[0].text,
              QStringLiteral("INX-1  (") + address +
                  QStringLiteral(")\r\n\r\nTrwa aplikowanie konfiguracji. Proszę spróbować za chwilę."));
    EXPECT_EQ(TMD::Recorded()[1].text, QStringLiteral("MT-Log  (127.0.0.1)\r\n\r\n") + kSuccessLog);
    // Both false: each command held the timer still while it worked.
    EXPECT_EQ(timerRunning, (std::vector<bool>{false, false}));
    EXPECT_TRUE(routerTimer->isActive()) << "running again afterwards";
}

TEST_F(PaskiRouterow, AllLogsGoToOneFileShownInTheLogWindow)
{
    TFtpRouterStub first(QStringLiteral("paski-a"), QStringLiteral("admin"), QStringLiteral("tajne"));
    TFtpRouterStub second(QStringLiteral("paski-b"), QStringLiteral("admin"), QStringLiteral("tajne"));
    // Each stub gets its own log text, so the combined file shows which router each part came
    // from.
    for (TFtpRouterStub* r : {&first, &second}) {
        QFile f(r->Root() + QStringLiteral("/config.auto.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r == &first ? "log A\r\n" : "log B\r\n");
    }
    TGlownyPaskiRouterow* b = bars(false, true, false);
    // The combined file is written to PrivateFolder, so it must be set; the folder is created if
    // missing.
    ASSERT_FALSE(PrivateFolder.isEmpty());
    QDir().mkpath(PrivateFolder);
    const QString file = PrivateFolder + QStringLiteral("logiMTall.txt");
    QString shown;
    // Reads the log window's text, or a marker if another window opened, so the wrong window shows
    // up in the message of the check that fails.
    const auto logWindow = [&shown](QWidget* w) {
        auto* f = qobject_cast<TFormPokazLog*>(w);
        shown = f ? f->Memo->toPlainText() : QStringLiteral("<another window>");
    };
    QAction* all = menuItem(b->PopupMenuMikroTik, "Poakż wszystkie logi");

    // No active router: an empty file, and the window shows it.
    mikrotikRouter(QStringLiteral("Wyłączony"), first.Port(), 0);
    // Removed first, so that the file existing afterwards proves the command wrote it.
    QFile::remove(file);
    EXPECT_EQ(runModal([all] { all->trigger(); }, logWindow), QStringLiteral("TFormPokazLog"));
    ASSERT_TRUE(QFile::exists(file));
    // With only an inactive router, the file is created empty and the window shows nothing.
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(TMD::Recorded().first().text,
              QStringLiteral("Czy chcesz zebrać logi z wszystkich aktywnych urządzeń MikroTik?"));

    // Two active routers: both under their headings, the inactive one left out.
    mikrotikRouter(QStringLiteral("Alfa"), first.Port());
    mikrotikRouter(QStringLiteral("Beta"), second.Port());
    runModal([all] { all->trigger(); }, logWindow);
    const QString expected =
        QStringLiteral("###########   Alfa  (127.0.0.1)  ###########\r\nlog A\r\n\r\n\r\n\r\n"
                       "###########   Beta  (127.0.0.1)  ###########\r\nlog B\r\n\r\n\r\n\r\n");
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is read back as CP1250, the encoding the command writes it in.
    EXPECT_EQ(Cp1250ToString(saved.readAll()), expected);
    EXPECT_TRUE(shown.contains(QStringLiteral("###########   Alfa  (127.0.0.1)  ###########")));
    EXPECT_TRUE(shown.contains(QStringLiteral("###########   Beta  (127.0.0.1)  ###########")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Wyłączony")));

    // No to the question keeps the logs collected last time and shows them.
    answer(mrNo);
    // With No, nothing is fetched, but the window still opens on the existing file.
    runModal([all] { all->trigger(); }, logWindow);
    EXPECT_TRUE(shown.contains(QStringLiteral("log B")));
    // expected is all ASCII, so its character count equals the CP1250 byte count, and an unchanged
    // size means the file was not rewritten.
    EXPECT_EQ(QFileInfo(file).size(), expected.size());
}

// The INTRUX picture asks nothing while a transaction is open or at a lower
// level; the buttons name the navigator's current router; "Konfiguruj" opens
// the settings on the router's page.
TEST_F(PaskiRouterow, IntruxSendSkipsHintsFollowTheNavigatorAndConfigureOpensItsPage)
{
    // Two routers give the navigator somewhere to move, for the hint checks.
    InsertRow(S(), "IntruxRouter", {{"INTRUX_NAZWA", "INX-A"}, {"INTRUX_IP", "10.1.1.1"}});
    InsertRow(S(), "IntruxRouter", {{"INTRUX_NAZWA", "INX-B"}, {"INTRUX_IP", "10.1.1.2"}});
    TGlownyPaskiRouterow* b = bars(true, true, true);
    reopen(Data->QIntruxRouter.get());
    EXPECT_EQ(b->Image4->toolTip(), QStringLiteral("Wyślij konfiguracje"));
    saveGrab(b, QStringLiteral("paski-wszystkie"));

    // No, so reaching the question never starts a send.
    answer(mrNo);
    {
        // The guard keeps a transaction open only inside this block. The click must show nothing
        // at all, not even a question.
        TTransactionGuard open(GlobalSession());
        QTest::mouseClick(b->Image4, Qt::LeftButton);
        EXPECT_TRUE(TMD::Recorded().isEmpty()) << "skipped while a transaction is open";
    }
    // Level 5 is refused with the message for level 4, and level 4 gets the question.
    OperatorRightsLevel = 5;
    QTest::mouseClick(b->Image4, Qt::LeftButton);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, RightDeniedMessage(4));
    OperatorRightsLevel = 4;
    TMD::ClearRecorded();
    QTest::mouseClick(b->Image4, Qt::LeftButton);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Czy chcesz wysłać konfigurację Intrux?"));
    // IntruxRunning staying false shows that answering No started no send.
    EXPECT_FALSE(TFormGlowny::IntruxRunning) << "No starts nothing";

    // The hint is refreshed on entering the button. sendEvent delivers the event at once, so
    // toolTip holds the new hint afterwards.
    const auto hintAfterEnter = [](QToolButton* button) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        return button->toolTip();
    };
    EXPECT_EQ(hintAfterEnter(b->SpeedButtonEx17), QStringLiteral("INX-A"));
    // Buttons[2] moves from INX-A to INX-B and is then disabled, and Buttons[0] brings INX-A back.
    // The hint follows each move.
    QTest::mouseClick(b->DBNavigator1->Buttons[2], Qt::LeftButton);
    EXPECT_EQ(hintAfterEnter(b->SpeedButtonEx17), QStringLiteral("INX-B"));
    EXPECT_FALSE(b->DBNavigator1->Buttons[2]->isEnabled()) << "on the last router";
    QTest::mouseClick(b->DBNavigator1->Buttons[0], Qt::LeftButton);
    EXPECT_EQ(hintAfterEnter(b->SpeedButtonEx17), QStringLiteral("INX-A"));
    // No stub listens on port 21; only the router's name matters for the hint, after the reopen.
    mikrotikRouter(QStringLiteral("MT-Hint"), 21);
    reopen(Data->QMTRouter.get());
    EXPECT_EQ(hintAfterEnter(b->SpeedButtonEx18), QStringLiteral("MT-Hint"));

    // The drop-down button shows its menu under itself.
    bringToFront();
    // The window is brought to front so the popup can become visible; the check waits up to 2 s
    // for it.
    QTest::mouseClick(b->SpeedButtonEx18, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([b] { return b->PopupMenuMikroTik->isVisible(); }, 2000));
    saveGrab(b->PopupMenuMikroTik, QStringLiteral("menu-mikrotik"));
    b->PopupMenuMikroTik->hide();

    // The settings page each bar's "Konfiguruj" must open: 3 for INTRUX, 7 for MikroTik.
    struct Case
    {
        QMenu* menu;
        int page;
    } cases[] = {{b->PopupMenuIntrux, 3}, {b->PopupMenuMikroTik, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Level 3 is refused with the message for level 2, and level 2 opens the settings.
        OperatorRightsLevel = 3;
        TMD::ClearRecorded();
        menuItem(c.menu, "Konfiguruj")->trigger();
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_EQ(TMD::Recorded()[0].text, RightDeniedMessage(2));
        OperatorRightsLevel = 2;
        int page = -1;
        // runModal returns the modal window's class name, and the inspector reads its StartPage
        // before it is rejected.
        EXPECT_EQ(runModal([&c] { menuItem(c.menu, "Konfiguruj")->trigger(); },
                           [&page](QWidget* w) {
                               if (auto* k = qobject_cast<TFormKonfiguracja*>(w)) page = k->StartPage;
                           }),
                  QStringLiteral("TFormKonfiguracja"));
        EXPECT_EQ(page, c.page);
    }
}

// The scripts bar follows its switch and the script window's "Pokaż pasek
// Skrypty"; its picture builds the scripts after the question.
TEST_F(PaskiRouterow, ScriptsBarFollowsItsSwitchAndBuildsAfterTheQuestion)
{
    // With all three switches off, the whole strip is hidden, not just its panels.
    TGlownyPaskiRouterow* b = bars(false, false, false);
    EXPECT_TRUE(b->isHidden()) << "no bar, no strip under the grid";
    // The call the script window's "Pokaż pasek Skrypty" makes. It shows the scripts panel and
    // with it the strip.
    NetworkHooks().showScriptsBar(true);
    EXPECT_FALSE(b->ThemedPanel21->isHidden());
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(b->Image3->toolTip(), QStringLiteral("Buduj skrypty"));
    answer(mrNo);
    // With No, only the question is recorded and no build runs.
    QTest::mouseClick(b->Image3, Qt::LeftButton);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Czy chcesz uruchomić Budowanie skryptów?"));
    // No inspector is needed here: only the window's class is checked, and runModal closes it.
    EXPECT_EQ(runModal([b] { menuItem(b->PopupMenuSkrypty, "Konfiguruj")->trigger(); }, nullptr),
              QStringLiteral("TFormSkrypty"));
    // Turning the scripts bar off again hides the whole strip, as the other two switches are off.
    NetworkHooks().showScriptsBar(false);
    EXPECT_TRUE(b->isHidden());
}
