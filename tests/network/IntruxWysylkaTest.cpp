// The INTRUX send against routers on loopback: the files as the golden ones
// with the lock last, a router still locked, a refused login, one router
// failing after another, a build that fails, the program closing during the
// build, and the command from the main menu.
#include "network/IntruxWysylka.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/ProgramExit.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/IntruxPliki.h"
#include "tests/network/IntruxFixture.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RouterStubs.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

// Reads a reference file from the source tree by name; when it cannot be opened it returns a fixed
// non-empty text that no upload equals, so a comparison fails rather than passing against an empty
// upload.
QByteArray golden(const QString& name)
{
    QFile f(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/intrux/v15/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing golden file");
}

// Status lines and log texts are compared with this string exactly, so its timestamp is the same
// one the pass writes to the OstatniaWysylkaIntrux setting.
const QString kSent = QStringLiteral("Wysłano konfiguracje INTRUX: 2026-03-14 10:20:30");

} // namespace

// Each test records what the pass reports through the network hooks, in order of arrival: status
// texts in m_status and lamp changes as colour and hint pairs in m_lamp.
class IntruxWysylka : public IntruxDbTest
{
protected:
    void SetUp() override
    {
        IntruxDbTest::SetUp();
        if (HasFatalFailure()) return;
        // Level 1 holds for every test unless a test sets another for its pass and puts 1 back, as
        // the ordinary operator's test does.
        OperatorRightsLevel = 1;
        // The hooks take the place of the status bar and the lamp, so each report becomes one list
        // entry; a test with a clean send checks that m_lamp stayed empty.
        NetworkHooks().sendStatusText = [this](const QString& t) { m_status << t; };
        NetworkHooks().intruxLampShow = [this](const QColor& c, const QString& hint) {
            m_lamp << qMakePair(c, hint);
        };
    }
    void TearDown() override
    {
        // First wait up to 30 s for a pass still running, then stop the worker threads, then lower
        // the closing flag. This way a test that failed mid-send or raised ProgramClosing leaves
        // nothing running or raised for the next one, and the database goes only after no worker
        // uses it.
        TIntruxWysylka::Wait(30000);
        StopAndJoinWorkers();
        ProgramClosing = false;
        IntruxDbTest::TearDown();
    }
    // The router of the golden files, version 15, at the stub's port.
    int goldenRouter(const QString& name, int port, const QString& password = QStringLiteral("tajne"))
    {
        // Locks are switched on with 64 down and 32 up, and public IP, infrastructure and the
        // monitoring file are on. The login is "intrux" with the given password; the FTP routers
        // here accept "tajne", so passing "zle" makes the login fail.
        const int r = AddIntruxRouter(name, port,
                                      {{QStringLiteral("INTRUX_CZYBLOKADY"), 1},
                                       {QStringLiteral("INTRUX_BLOKOWANIDOWN"), 64},
                                       {QStringLiteral("INTRUX_BLOKOWANIUP"), 32},
                                       {QStringLiteral("INTRUX_CZYPUBIP"), 1},
                                       {QStringLiteral("INTRUX_CZYDOLACZINFRA"), 1},
                                       {QStringLiteral("INTRUX_CZYPLIKMONITORINGU"), 1}},
                                      QStringLiteral("intrux"), password);
        return r;
    }
    // One pass as the command starts it, waited for with its reports delivered.
    void send()
    {
        // Create must start the pass. The wait then polls IntruxSendRunning for up to 60 s, and
        // processEvents delivers any queued events so that m_status and m_lamp are complete before
        // the checks.
        ASSERT_TRUE(TIntruxWysylka::Create());
        ASSERT_TRUE(QTest::qWaitFor([] { return !IntruxSendRunning.load(); }, 60000));
        QCoreApplication::processEvents();
    }
    int logged(const QString& text)
    {
        // Both ends get %, so a Log row counts when the text appears anywhere in LOG_OPIS; a % or
        // _ inside the text also acts as a LIKE wildcard.
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {QStringLiteral("%") + text + QStringLiteral("%")});
    }
    bool built(const QString& stem)
    {
        return QFile::exists(PrivateFolder + stem + QStringLiteral(" (127.0.0.1).cfg"));
    }
    QStringList m_status;
    QList<QPair<QColor, QString>> m_lamp;
};

// The six configuration files go up in a fixed order with the empty lock last, so the router sees
// the lock only after every file has arrived. A clean send changes no lamp and logs each step
// once.
TEST_F(IntruxWysylka, FilesArriveAsTheGoldenOnesWithTheLockLast)
{
    TFtpRouterStub router(QStringLiteral("intrux/sent"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    const int r = goldenRouter(QStringLiteral("Główny"), router.Port());
    MakeIntruxOffice(r);
    send();
    const QStringList order{"client.cfg", "mserv_qv.cfg", "ipf.cfg",   "smokeping.in",
                            "climit.cfg", "monit.cfg",    "orlix.lock"};
    EXPECT_EQ(router.Uploads(), order);
    // Only the first six names have reference files; the lock is checked separately as present and
    // empty.
    for (const QString& name : order.mid(0, 6))
        EXPECT_EQ(router.File(name), golden(name)) << name.toStdString();
    EXPECT_TRUE(router.Has(QStringLiteral("orlix.lock")));
    EXPECT_TRUE(router.File(QStringLiteral("orlix.lock")).isEmpty());
    EXPECT_EQ(m_status, QStringList{kSent});
    EXPECT_TRUE(m_lamp.isEmpty());
    EXPECT_EQ(ReadIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), QString()),
              QStringLiteral("2026-03-14 10:20:30"));
    EXPECT_EQ(logged(QStringLiteral("Główny Sprawdzam czy Intrux pozwoli na wysłanie nowej konfiguracji")),
              1);
    EXPECT_EQ(logged(QStringLiteral("Główny Budowanie plików konfiguracyjnych")), 1);
    EXPECT_EQ(logged(QStringLiteral("Główny ") + kSent), 1);
    // The LogTemp row is named "IntruxWysylka " with a trailing space and holds the duration. The
    // pattern needs a comma, exactly two characters and " s", as in "1,25 s".
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from LogTemp where LT_NAZWA=:p1 and "
                                                   "LT_WARTOSC like :p2"),
                                    {QStringLiteral("IntruxWysylka "), QStringLiteral("%,__ s")}),
        1);
    EXPECT_FALSE(IntruxSendRunning);
}

// The send's time is the program's own record, not a setting: an operator of
// level 2 to 4 sends, and the status bar shows his send, not the one before.
TEST_F(IntruxWysylka, AnOrdinaryOperatorsSendIsTheLastSendShown)
{
    TFtpRouterStub router(QStringLiteral("intrux/level3"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    MakeIntruxOffice(goldenRouter(QStringLiteral("Główny"), router.Port()));
    // An older time is stored first, so the check proves that a level 3 pass overwrites it.
    WriteIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), QStringLiteral("2001-01-01 00:00:00"));
    OperatorRightsLevel = 3;
    send();
    OperatorRightsLevel = 1;
    EXPECT_EQ(m_status, QStringList{kSent});
    EXPECT_EQ(ReadIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), QString()),
              QStringLiteral("2026-03-14 10:20:30"));
}

TEST_F(IntruxWysylka, DevicesLeftOutAreToldToTheOperatorAndLogged)
{
    TFtpRouterStub router(QStringLiteral("intrux/sent-pominiete"), QStringLiteral("intrux"),
                          QStringLiteral("tajne"));
    const int r = goldenRouter(QStringLiteral("Główny"), router.Port());
    MakeIntruxOffice(r);
    // The device's login "pppoe 3" contains a space. The pass keeps it out of client.cfg, which
    // still equals the reference, then tells the operator once and logs it once.
    const int device =
        AddIntruxDevice(AddSubscriber(), r, QStringLiteral("10.0.9.9"), QStringLiteral("00:1A:2B:3C:4D:5E"),
                        {{QStringLiteral("M_LOGIN"), QStringLiteral("pppoe 3")}});
    QStringList told;
    // Every notice is answered with mrOk at once and its text collected, so the count shows the
    // operator is told once per router.
    NetworkHooks().sendOperatorTalk.message = [&told](const QString& text, unsigned char, TMsgDlgButtons) {
        told << text;
        return int(mrOk);
    };
    send();
    EXPECT_EQ(router.File(QStringLiteral("client.cfg")), golden(QStringLiteral("client.cfg")))
        << "the office's lines as ever, without the device";
    EXPECT_TRUE(router.Has(QStringLiteral("orlix.lock")));
    ASSERT_EQ(told.size(), 1);
    // The notice starts with the router's name and a heading that ends in CRLF, followed by a line
    // naming the device's id and its reason.
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Główny: urządzenia pominięte w konfiguracji INTRUX\r\n")));
    EXPECT_TRUE(told[0].contains(QStringLiteral("urządzenie %1: login ze spacją").arg(device)))
        << told[0].toStdString();
    EXPECT_EQ(logged(QStringLiteral("Główny INTRUX - pominięto: ")), 1);
}

TEST_F(IntruxWysylka, ALockedRouterIsOnlyAsked)
{
    // An empty orlix.lock already in the router's root marks the router as locked; the pass must
    // only check it and stop.
    TFtpRouterStub router(QStringLiteral("intrux/locked"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    QFile lock(router.Root() + QStringLiteral("/orlix.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    MakeIntruxOffice(goldenRouter(QStringLiteral("Główny"), router.Port()));
    send();
    EXPECT_TRUE(router.Uploads().isEmpty());
    EXPECT_FALSE(built(QStringLiteral("client_qv")));
    EXPECT_EQ(m_status,
              QStringList{QStringLiteral("Możliwość wysłania konfiguracji zablokowana przez router")});
    EXPECT_EQ(logged(QStringLiteral("Główny Upload zablokowany przez router")), 1);
    EXPECT_EQ(logged(QStringLiteral("Budowanie plików")), 0);
    EXPECT_TRUE(QFile::exists(PrivateFolder + QStringLiteral("orlix(127.0.0.1).lock")));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), QString()), QString());
}

TEST_F(IntruxWysylka, ARefusedLoginTurnsTheLampRedAndSendsNoLock)
{
    TFtpRouterStub router(QStringLiteral("intrux/refused"), QStringLiteral("intrux"),
                          QStringLiteral("tajne"));
    // With the wrong password the login is refused, yet the lock check counts as unlocked, so the
    // build still happens.
    MakeIntruxOffice(goldenRouter(QStringLiteral("Główny"), router.Port(), QStringLiteral("zle")));
    send();
    EXPECT_TRUE(router.Uploads().isEmpty());
    EXPECT_FALSE(router.Has(QStringLiteral("orlix.lock")));
    // The lock test counted as unlocked: the files were built.
    EXPECT_TRUE(built(QStringLiteral("client_qv")));
    // A refused login gives one error status carrying the time, one red lamp with its hint, and no
    // recorded send time.
    EXPECT_EQ(m_status,
              QStringList{QStringLiteral("# Błąd wysyłania konfiguracji! # - (2026-03-14 10:20:30)")});
    ASSERT_EQ(m_lamp.size(), 1);
    EXPECT_EQ(m_lamp[0].first, QColor(255, 0, 0));
    EXPECT_EQ(m_lamp[0].second, QStringLiteral("Błąd wysyłania konfiguracji!"));
    // The error entry carries the router's address between ": " and a space.
    EXPECT_EQ(logged(QStringLiteral(": 127.0.0.1 ")), 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("OstatniaWysylkaIntrux"), QString()), QString());
}

TEST_F(IntruxWysylka, AFailingRouterLeavesTheOthersFilesInPlace)
{
    TFtpRouterStub first(QStringLiteral("intrux/first"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    TFtpRouterStub second(QStringLiteral("intrux/second"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    const int a = goldenRouter(QStringLiteral("A router"), first.Port());
    goldenRouter(QStringLiteral("B router"), second.Port(), QStringLiteral("zle"));
    // An inactive router and one without a password are left alone.
    AddIntruxRouter(QStringLiteral("C wyłączony"), first.Port(), {{QStringLiteral("INTRUX_CZYAKTYWNY"), 0}});
    // C and D share first's port, so first's count of exactly 7 uploads proves that neither the
    // inactive router nor the one without a password was sent to.
    AddIntruxRouter(QStringLiteral("D bez hasła"), first.Port(), {}, QStringLiteral("intrux"), QString());
    MakeIntruxOffice(a);
    send();
    EXPECT_EQ(first.File(QStringLiteral("client.cfg")), golden(QStringLiteral("client.cfg")));
    EXPECT_TRUE(first.Has(QStringLiteral("orlix.lock")));
    EXPECT_EQ(first.Uploads().size(), 7);
    EXPECT_TRUE(second.Uploads().isEmpty());
    // Reports follow router order, A's success before B's refused login, and only the failure
    // changes the lamp.
    EXPECT_EQ(
        m_status,
        (QStringList{kSent, QStringLiteral("# Błąd wysyłania konfiguracji! # - (2026-03-14 10:20:30)")}));
    EXPECT_EQ(m_lamp.size(), 1);
}

TEST_F(IntruxWysylka, ARouterWhoseFilesCannotBeBuiltIsReportedAndTheNextIsSent)
{
    TFtpRouterStub first(QStringLiteral("intrux/unbuilt"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    TFtpRouterStub second(QStringLiteral("intrux/afterunbuilt"), QStringLiteral("intrux"),
                          QStringLiteral("tajne"));
    // The emergency limit is switched on with the upload bandwidth "k", which is not a number, so
    // A's files cannot be built and nothing reaches its router, while B still gets all seven
    // uploads.
    const int a = AddIntruxRouter(QStringLiteral("A zły"), first.Port(),
                                  {{QStringLiteral("INTRUX_CZYOGRANICZAWARYJ"), 1},
                                   {QStringLiteral("INTRUX_PASMOAWARIAUP"), QStringLiteral("k")}});
    AddIntruxDevice(AddSubscriber(), a, QStringLiteral("10.0.0.2"), QString());
    goldenRouter(QStringLiteral("B dobry"), second.Port());
    send();
    EXPECT_TRUE(first.Uploads().isEmpty());
    EXPECT_EQ(second.Uploads().size(), 7);
    // A's build error names the router after the time, then B reports success. The lamp turns red
    // once and the running flag drops after both.
    ASSERT_EQ(m_status.size(), 2);
    EXPECT_TRUE(m_status[0].startsWith(
        QStringLiteral("# Błąd budowania plików konfiguracyjnych! # - (2026-03-14 10:20:30) A zły: ")))
        << m_status[0].toStdString();
    EXPECT_EQ(m_status[1], kSent);
    ASSERT_EQ(m_lamp.size(), 1);
    EXPECT_EQ(m_lamp[0].first, QColor(255, 0, 0));
    EXPECT_EQ(logged(QStringLiteral("A zły Błąd budowania plików konfiguracyjnych: ")), 1);
    EXPECT_FALSE(IntruxSendRunning);
}

TEST_F(IntruxWysylka, ClosingTheProgramDuringTheBuildSendsNothing)
{
    TFtpRouterStub router(QStringLiteral("intrux/closing"), QStringLiteral("intrux"),
                          QStringLiteral("tajne"));
    MakeIntruxOffice(goldenRouter(QStringLiteral("Główny"), router.Port()));
    TFtpRouterStub other(QStringLiteral("intrux/closing2"), QStringLiteral("intrux"),
                         QStringLiteral("tajne"));
    goldenRouter(QStringLiteral("Zapasowy"), other.Port());
    // The flag is raised before the pass starts, so neither router gets a build or an upload and
    // one aborted status is shown; TearDown lowers the flag again.
    ProgramClosing = true;
    send();
    EXPECT_TRUE(router.Uploads().isEmpty());
    EXPECT_TRUE(other.Uploads().isEmpty());
    EXPECT_FALSE(built(QStringLiteral("client_qv")));
    EXPECT_EQ(m_status, QStringList{QStringLiteral("# Przerwano # - (2026-03-14 10:20:30)")});
    EXPECT_FALSE(IntruxSendRunning);
}

TEST_F(IntruxWysylka, TheStartAsksAndKeepsToItsConditions)
{
    TFtpRouterStub router(QStringLiteral("intrux/start"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    goldenRouter(QStringLiteral("Główny"), router.Port());
    // The real message box callbacks route the question through TMD's hook, which records it and
    // answers with whatever answer holds at that moment.
    NetworkHooks().sendOperatorTalk = MessageBoxCallbacks();
    int answer = mrNo;
    TMD::SetTestHook([&answer](const TMD::Shown&) { return answer; });
    const QString question = QStringLiteral("Czy chcesz wysłać konfigurację Intrux?");

    TMD::ClearRecorded();
    // Answering No shows the question once and starts no pass.
    StartIntruxSend();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded().first().text, question);
    EXPECT_FALSE(IntruxSendRunning);
    {
        // An open transaction of the operator's: not even the question.
        TTransactionGuard open(S());
        TMD::ClearRecorded();
        answer = mrYes;
        StartIntruxSend();
        EXPECT_TRUE(TMD::Recorded().isEmpty());
    }
    // With a pass marked as running the start asks nothing; the flag is lowered by hand because no
    // pass was started.
    IntruxSendRunning = true;
    StartIntruxSend();
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    IntruxSendRunning = false;

    // Here the answer is Yes and no condition blocks, so the lock arriving on the router proves
    // that the pass ran to its end.
    StartIntruxSend();
    ASSERT_TRUE(QTest::qWaitFor([] { return !IntruxSendRunning.load(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(router.Has(QStringLiteral("orlix.lock")));
}

// The main menu's command, with the program's hooks installed as main installs them.
class IntruxMenu : public MainWindowDesk
{
};

TEST_F(IntruxMenu, TheMainMenuCommandSendsAndReportsInTheStatusBar)
{
    TFtpRouterStub router(QStringLiteral("intrux/menu"), QStringLiteral("intrux"), QStringLiteral("tajne"));
    InstallProgramHooks();
    MainWindowHooks().askForCompanyName = nullptr;
    // The router is inserted directly with version 11 and no other settings, and its expected
    // uploads have no monit.cfg, with the lock still last.
    S()->ExecQuery(
        QStringLiteral("insert into IntruxRouter (INTRUX_NAZWA, INTRUX_IP, INTRUX_PORT, INTRUX_LOGIN, "
                       "INTRUX_HASLO, INTRUX_WERSJA, INTRUX_CZYAKTYWNY) values ('Menu', '127.0.0.1', :p1, "
                       "'intrux', 'tajne', 11, 1)"),
        {QString::number(router.Port())});
    TFormGlowny& f = form();
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    TMD::ClearRecorded();
    // The path names the menu and item text as shown, including the & accelerator of "Opcje".
    QAction* a = f.MenuAction(QStringLiteral("&Opcje/INTRUX - wyślij konfigurację"));
    ASSERT_NE(a, nullptr);
    a->trigger();
    ASSERT_FALSE(TMD::Recorded().isEmpty());
    EXPECT_EQ(TMD::Recorded().first().text, QStringLiteral("Czy chcesz wysłać konfigurację Intrux?"));
    // The menu command is waited on through the form's own IntruxRunning flag.
    ASSERT_TRUE(QTest::qWaitFor([] { return !TFormGlowny::IntruxRunning.load(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(router.Uploads(), (QStringList{"client.cfg", "mserv_qv.cfg", "ipf.cfg", "smokeping.in",
                                             "climit.cfg", "orlix.lock"}));
    // Panel 3 of the status bar must exist and show the sent text, proving that the installed
    // hooks route the report to the window.
    ASSERT_NE(f.StatusPanels[3], nullptr);
    EXPECT_TRUE(f.StatusPanels[3]->text().startsWith(QStringLiteral("Wysłano konfiguracje INTRUX: ")));
    // The hook is cleared so later tests see real message boxes again.
    TMD::ClearTestHook();
}
