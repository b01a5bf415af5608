// The main window's timers on a pinned clock: the idle refresh, the portal
// posting, the database identifier, the company limits, the guards of the
// refreshes, the day change and the router state polls.
#include "mainwindow/forms/Glowny.h"

#include "billing/DokumentSzkic.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/GlownyTimers.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "tests/support/MainWindowDesk.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <optional>

namespace {

// Every test starts its clock at this moment. The cron test expects a posting to store exactly
// this value, formatted as yyyy-MM-dd HH:mm:ss.
const QDateTime kNoon(QDate(2026, 3, 10), QTime(12, 0, 0));

} // namespace

// Each test moves time and idleness by assigning m_now and m_idle, then calls a timer slot
// directly instead of waiting for the real timer.
class GlownyTimers : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // The lambdas capture this, so the hooks read the fields at every call. Changing m_now or
        // m_idle later takes effect without reinstalling a hook.
        MainWindowHooks().timers.now = [this] { return m_now; };
        MainWindowHooks().timers.idleSeconds = [this] { return m_idle; };
        addUser(1, 101, QStringLiteral("Kowalski"));
    }
    // Counts the opens of the subscriber grid's dataset from now on.
    void countUserOpens()
    {
        // The handler already in place is kept and called after the count. Counting therefore adds
        // to whatever the desk or form installed rather than replacing it.
        auto previous = Data->QUserdb->AfterOpen;
        Data->QUserdb->AfterOpen = [this, previous](TQuery& q) {
            ++m_opens;
            if (previous) previous(q);
        };
    }

    // Value returned by the clock hook; tests move it forward to cross midnight.
    QDateTime m_now = kNoon;
    // Seconds of idleness the idle hook reports to TimerIdleTimer.
    int m_idle = 0;
    // Opens of QUserdb seen since countUserOpens; stays 0 if that was never called.
    int m_opens = 0;
};

// Idle values 9, 10 and 11 are one pause: 9 is below the threshold, 10 refreshes, and 11 does not
// refresh again, giving 1 open. After the count falls back to 0, reaching 10 refreshes once more,
// giving 2.
TEST_F(GlownyTimers, IdleRefreshRunsOnceAtTheTenthSecond)
{
    TFormGlowny& f = quietForm();
    bringToFront();
    countUserOpens();
    for (int idle : {9, 10, 11}) {
        m_idle = idle;
        f.TimerIdleTimer();
    }
    EXPECT_EQ(m_opens, 1);
    // New input restarts the count: the next pause refreshes again.
    for (int idle : {0, 1, 10}) {
        m_idle = idle;
        f.TimerIdleTimer();
    }
    EXPECT_EQ(m_opens, 2);
}

TEST_F(GlownyTimers, PortalPaymentsArePostedFiveMinutesAfterTheLastPosting)
{
    struct Case
    {
        int minutesAgo;
        bool automatic;
        bool posts;
    };
    // Four minutes is still inside the five-minute wait. Six minutes is past it and posts. With
    // automatic posting off, nothing posts even past the wait.
    const Case cases[] = {{4, true, false}, {6, true, true}, {6, false, false}};
    TFormGlowny& f = quietForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutesAgo << " min ago, automatic " << c.automatic);
        const QString last =
            kNoon.addSecs(-60 * c.minutesAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The last posting time is kept as text under 0, while the automatic switch is kept under
        // OperatorId, so each case rewrites both.
        WriteIniString(0, QStringLiteral("RozliczenieWplatVove"), last);
        WriteIniBool(OperatorId, QStringLiteral("vOVE_AutomatycznieKsiegujWplatyVove"), c.automatic);
        int posted = 0;
        // Stands in for the real posting, which the timer must call with user index 0. It reports
        // success so the timer goes on to store the new time.
        MainWindowHooks().timers.postVoveOplaty = [&posted](int userIndex) {
            EXPECT_EQ(userIndex, 0);
            ++posted;
            return true;
        };
        f.TimerCronTimer();
        EXPECT_EQ(posted, c.posts ? 1 : 0);
        const QString stored = ReadIniString(0, QStringLiteral("RozliczenieWplatVove"), QString());
        // A posting stores the clock's current moment; with no posting the stored text stays
        // exactly as written.
        EXPECT_EQ(stored, c.posts ? QStringLiteral("2026-03-10 12:00:00") : last);
        // The label shows "vOVE " and the first 16 characters of the stored time, i.e. yyyy-MM-dd
        // HH:mm without the seconds.
        EXPECT_EQ(f.Label3->text(), QStringLiteral("vOVE ") + stored.left(16));
        // The cron timer stays at a one-minute interval in every case, whether it posted or not.
        EXPECT_EQ(f.TimerCron->interval(), 60000);
    }
    // A failed posting keeps the old time, so the next minute tries again.
    const QString last = QStringLiteral("2026-03-10 11:50:00");
    WriteIniString(0, QStringLiteral("RozliczenieWplatVove"), last);
    WriteIniBool(OperatorId, QStringLiteral("vOVE_AutomatycznieKsiegujWplatyVove"), true);
    // A posting that reports false must leave the stored time untouched.
    MainWindowHooks().timers.postVoveOplaty = [](int) { return false; };
    f.TimerCronTimer();
    EXPECT_EQ(ReadIniString(0, QStringLiteral("RozliczenieWplatVove"), QString()), last);
}

// A document editor open behind the tick holds its copies of the document
// tables on this session: the posting waits for it and keeps the old time,
// so the first tick after the editor closes posts.
TEST_F(GlownyTimers, PortalPaymentsWaitForAnOpenDocumentEditor)
{
    const QString last = QStringLiteral("2026-03-10 11:50:00");
    WriteIniString(0, QStringLiteral("RozliczenieWplatVove"), last);
    WriteIniBool(OperatorId, QStringLiteral("vOVE_AutomatycznieKsiegujWplatyVove"), true);
    int posted = 0;
    MainWindowHooks().timers.postVoveOplaty = [&posted](int) {
        ++posted;
        return true;
    };
    TFormGlowny& f = quietForm();
    {
        // The draft lives only inside this block. Its end at the closing brace is what lets the
        // following tick post.
        TDocumentDraft draft(DocumentKind('F'), 0);
        f.TimerCronTimer();
        EXPECT_EQ(posted, 0);
        EXPECT_EQ(ReadIniString(0, QStringLiteral("RozliczenieWplatVove"), QString()), last);
    }
    f.TimerCronTimer();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("RozliczenieWplatVove"), QString()),
              QStringLiteral("2026-03-10 12:00:00"));
}

// An empty stored UnIdBazy and an empty global force the form to make a new identifier. The value
// appears without a direct call, so the test polls for it for up to 5 s.
TEST_F(GlownyTimers, DatabaseIdentifierIsMadeOnceAndKeptAcrossRestarts)
{
    WriteIniString(0, QStringLiteral("UnIdBazy"), QString());
    DatabaseUniqueId.clear();
    form();
    ASSERT_TRUE(QTest::qWaitFor([] { return !DatabaseUniqueId.isEmpty(); }, 5000));
    const QString id = DatabaseUniqueId;
    // The identifier is LID_, then one to nine digits, then a closing underscore, and it is saved
    // under UnIdBazy.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^LID_[0-9]{1,9}_$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(ReadIniString(0, QStringLiteral("UnIdBazy"), QString()), id);

    // A second start finds the saved value and must reuse it instead of making a new one.
    closeForm();
    DatabaseUniqueId.clear();
    form();
    ASSERT_TRUE(QTest::qWaitFor([] { return !DatabaseUniqueId.isEmpty(); }, 5000));
    EXPECT_EQ(DatabaseUniqueId, id);
}

// The second company has contracts worth 1200 against a limit of 1000, so the start must report
// it. The report is found among the recorded message texts by its heading.
TEST_F(GlownyTimers, ReachedCompanyLimitIsShownAfterTheStart)
{
    // A second company: the first one's row is rewritten from the settings at the start.
    S()->ExecQuery(QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_NAZWA1, P_NAZWA2, P_LIMITKWOTY, "
                                  "P_KWOTAKONTRAKTOW) values (2, 'Net', 'Net', 'Sp. z o.o.', 1000, 1200)"));
    form();
    const QString head =
        QStringLiteral("Limit transkacji dla podmiotu ustawiony w konfiguracji został osiągnięty:\r\n\r\n");
    // Returns the first recorded text that begins with the heading, or an empty string if there is
    // none yet.
    auto shown = [&head] {
        for (const TMD::Shown& s : TMD::Recorded())
            if (s.text.startsWith(head)) return s.text;
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&shown] { return !shown().isEmpty(); }, 5000));
    EXPECT_TRUE(shown().startsWith(head + QStringLiteral("Net Sp. z o.o. dla kwoty: 1")))
        << shown().toStdString();
    EXPECT_TRUE(shown().endsWith(QStringLiteral(" PLN  \r\n")));

    // Below the limit nothing is said.
    S()->ExecQuery(QStringLiteral("update Podmioty set P_KWOTAKONTRAKTOW=999 where P_INDEX=2"));
    EXPECT_TRUE(CompanyLimitText().isEmpty());
}

// While this session holds an open transaction, neither refresh timer nor the idle refresh may
// reopen the grid or reread the operator.
TEST_F(GlownyTimers, OpenTransactionStopsBothRefreshes)
{
    TFormGlowny& f = quietForm();
    bringToFront();
    ASSERT_TRUE(f.isActiveWindow());
    countUserOpens();
    // The rights change is made on another connection, so only a reread of the operator can pick
    // up the value 3.
    SecondConnection other(DatabaseName());
    other.session->ExecQuery(QStringLiteral("update Operator set OP_POZIOMUPRAWNIEN=3 where OP_INDEX=1"));

    // std::optional lets the guard end partway through the test through reset(), so the second
    // half runs with no transaction.
    std::optional<TTransactionGuard> tx(std::in_place, S());
    f.TimerRefreshTimer();
    f.TimerRefresh2Timer();
    m_idle = 10;
    f.TimerIdleTimer();
    EXPECT_EQ(m_opens, 0);
    EXPECT_EQ(OperatorRightsLevel, 1) << "the operator is not re-read either";
    tx.reset();

    // Once the transaction has ended, the first refresh timer reopens the grid once and the second
    // one rereads the operator.
    f.TimerRefreshTimer();
    EXPECT_EQ(m_opens, 1);
    f.TimerRefresh2Timer();
    EXPECT_EQ(OperatorRightsLevel, 3);
}

// A recount runs when the clock's day differs from the stored day of the last recount. On the
// starting day there is nothing to do.
TEST_F(GlownyTimers, NewDayRecountsBalancesOnce)
{
    int recounts = 0;
    MainWindowHooks().timers.recountAllBalances = [&recounts] { ++recounts; };
    TFormGlowny& f = quietForm();
    f.CheckListsAndDate();
    EXPECT_EQ(recounts, 0) << "the day of the show is already counted";

    // Noon plus 13 hours is 01:00 on the next day. Two checks give one recount, because the first
    // check stores the new day under SaldoZalegleData.
    m_now = kNoon.addSecs(13 * 3600); // past midnight
    f.CheckListsAndDate();
    f.CheckListsAndDate();
    EXPECT_EQ(recounts, 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("SaldoZalegleData"), QString()), QStringLiteral("2026-03-11"));
}

TEST_F(GlownyTimers, GroupChangedElsewhereReloadsTheListKeepingChecks)
{
    S()->ExecQuery(
        QStringLiteral("insert into Grupy (GR_INDEX, GR_NAZWA, GR_DATAMODYFIKACJI) values (1, 'Bloki', "
                       "'2026-03-01 10:00:00')"));
    TFormGlowny& f = quietForm();
    ASSERT_EQ(f.GrupyUserListView->topLevelItemCount(), 1);
    // This first check records the current state of the groups, so the insert made next counts as
    // a change.
    f.CheckListsAndDate();
    SecondConnection other(DatabaseName());
    // The new group has a later modification time and comes from another connection, which is what
    // the check has to notice.
    other.session->ExecQuery(
        QStringLiteral("insert into Grupy (GR_INDEX, GR_NAZWA, GR_DATAMODYFIKACJI) values (2, "
                       "'Domy', '2026-03-10 11:00:00')"));
    f.CheckListsAndDate();
    EXPECT_EQ(f.GrupyUserListView->topLevelItemCount(), 2);
}

TEST_F(GlownyTimers, RouterStatePollRunsOneAtATimeOnItsOwnConnection)
{
    // The poll is expected to run with this per-operator setting switched on.
    WriteIniBool(OperatorId, QStringLiteral("PokazPasekIntrux"), true);
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::atomic<bool> ownConnection{true};
    // The poll's session is compared with this shared one to show that the poll gets a separate
    // connection.
    TDedicatedSession* shared = GlobalSession();
    S()->ExecQuery(
        QStringLiteral("insert into IntruxRouter (INTRUX_NAZWA, INTRUX_IP) values ('R', '10.9.8.7')"));
    std::optional<QString> address;
    // The hook runs off the window's thread. It records the first address, counts starts, notes
    // whether it received the shared session, runs a query on its session and then blocks until
    // release is set, keeping the poll busy.
    MainWindowHooks().timers.intruxStatePoll = [&](TDedicatedSession& session, const QString& ip) {
        // The current router's address, read by the timer on the window's thread.
        if (!address) address = ip;
        ++started;
        if (&session == shared) ownConnection = false;
        session.GetQueryValueAsInteger(QStringLiteral("select 1"));
        while (!release)
            QThread::msleep(5);
    };
    TFormGlowny& f = quietForm();
    // Reopening the router dataset makes the inserted router visible to the timer.
    if (Data->QIntruxRouter->Active()) Data->QIntruxRouter->Close();
    Data->QIntruxRouter->Open();
    // Three ticks while the first poll is still blocked must start only one poll.
    for (int i = 0; i < 3; ++i)
        f.TimerSprawdzanieStanuRouterowTimer();
    EXPECT_TRUE(QTest::qWaitFor([&started] { return started > 0; }, 5000));
    // The 50 ms wait gives any wrongly started second poll time to show before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(started, 1);
    // Only after the blocked poll ends and no worker runs may a new tick start a second poll.
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([] { return RunningWorkers() == 0; }, 5000));
    f.TimerSprawdzanieStanuRouterowTimer();
    EXPECT_TRUE(QTest::qWaitFor([&started] { return started > 1; }, 5000));
    // The poll reads this test's locals: it must be over before they go.
    EXPECT_TRUE(QTest::qWaitFor([] { return RunningWorkers() == 0; }, 5000));
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(ownConnection);
    EXPECT_EQ(address, QStringLiteral("10.9.8.7"));
}
