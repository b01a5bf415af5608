/*
 * Implements the main-window desk fixture. SetUp builds the database, desk folder, signed-in
 * session and global Data. The window is created lazily by form() and torn down in reverse order.
 * The global FormGlowny follows m_form, so code that reaches the main window through it finds the
 * test's window.
 */
#include "tests/support/MainWindowDesk.h"

#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/ProgramExit.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyTimers.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "tests/support/DeskSession.h"

#include <QTest>
#include <QTimer>

void MainWindowDesk::SetUp()
{
    DbTest::SetUp();
    // The schema is upgraded before the desk is prepared, because the window reads the upgraded
    // tables.
    LoadUpgradedSchema();
    ASSERT_TRUE(m_dir.isValid());
    PrepareDesk(m_dir.path());
    m_session.emplace(AdminSignedIn());
    // Settings of this workstation written before the window exists go where it reads them.
    HostId = GetHostId();
    Data = new TData();
}

void MainWindowDesk::TearDown()
{
    // The window goes first so none of its timers fires into a stopped worker or reset hook. Data
    // is deleted only after both, and the session is dropped just before the database teardown.
    closeForm();
    StopAndJoinWorkers();
    MainWindowHooks().timers = TGlownyTimerHooks();
    SetProgramTerminator(nullptr);
    delete Data;
    Data = nullptr;
    LeaveDesk();
    m_session.reset();
    DbTest::TearDown();
}

void ShowMainWindowStarted(TFormGlowny& f)
{
    f.show();
    // A short wait lets the shown window get going, then up to five seconds for both start timers
    // to go inactive.
    QTest::qWait(20);
    EXPECT_TRUE(QTest::qWaitFor(
        [&f] { return !f.TimerOtworzTabele->isActive() && !f.TimerPoStarcie->isActive(); }, 5000));
}

TFormGlowny& MainWindowDesk::form()
{
    if (!m_form) {
        m_form = new TFormGlowny();
        // Set before showing, so code the start timers run finds this window through the global.
        FormGlowny = m_form;
        ShowMainWindowStarted(*m_form);
    }
    return *m_form;
}

TFormGlowny& MainWindowDesk::quietForm()
{
    TFormGlowny& f = form();
    // Only after ShowMainWindowStarted has let the start timers finish, so each start step has
    // already run once.
    for (QTimer* t : f.findChildren<QTimer*>())
        t->stop();
    return f;
}

void MainWindowDesk::closeForm()
{
    delete m_form;
    m_form = nullptr;
    FormGlowny = nullptr;
}

void MainWindowDesk::bringToFront()
{
    form().activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([this] { return form().isActiveWindow(); }, 2000));
}

void MainWindowDesk::addUser(int id, int nrKlienta, const QString& nazwisko)
{
    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_DATAAKTYWACJI) values "
                       "(:p1, :p2, :p3, '2020-01-01')"),
        {id, nrKlienta, nazwisko});
}
