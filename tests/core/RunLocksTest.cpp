/*
 * Checks that each run lock claims a server-wide named lock, built from the database identifier
 * stored in the settings plus a fixed word per run. A second workstation holding that name keeps
 * the lock out. The fixture stores a per-process identifier. Each case first has the other
 * workstation take the name, then release it so this side can take it, watching IS_FREE_LOCK on
 * the server throughout.
 */
#include "core/RunLocks.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>

namespace {

// The names other workstations use for the same runs, spelled out: a lock
// taken under another name would not keep them apart.
struct TRunLockCase
{
    const char* rule;
    // Builds the lock on the given session, or with no argument for the shared-session form.
    std::function<std::shared_ptr<TNamedLock>(TDedicatedSession*)> make;
    QString word; // after the database's identifier
};

const TRunLockCase kCases[] = {
    {"InvoicingRunOnAGivenSession", [](TDedicatedSession* s) { return std::make_shared<TFvAutomatLock>(s); },
     QStringLiteral("fvautomat")},
    {"InvoicingRunOnTheSharedSession", [](TDedicatedSession*) { return std::make_shared<TFvAutomatLock>(); },
     QStringLiteral("fvautomat")},
    {"BankPosting", [](TDedicatedSession* s) { return std::make_shared<TPmPostingLock>(s); },
     QStringLiteral("pmautomat")},
};

} // namespace

class RunLocksTest : public DbTest, public ::testing::WithParamInterface<TRunLockCase>
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSchema();
        // Lock names are the server's, not the database's: another test process must not meet these.
        m_id = QStringLiteral("LID_run%1_").arg(QCoreApplication::applicationPid());
        WriteIniString(0, QStringLiteral("UnIdBazy"), m_id);
    }
    QString m_id;
};

TEST_P(RunLocksTest, KeepsOutWhileAnotherWorkstationHoldsItAndLetsGoWhenDone)
{
    const TRunLockCase& c = GetParam();
    const QString serverName = m_id + c.word;
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    auto freeOnServer = [&] {
        return other.session->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"),
                                                     {serverName}) == 1;
    };
    // GET_LOCK with timeout 0 returns 1 at once when the other session gets the name.
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {serverName}),
              1);
    {
        auto lock = c.make(S());
        EXPECT_FALSE(lock->Free());
        QElapsedTimer watch;
        watch.start();
        // Take(true) tries without waiting. Take() waits for the holder, so its time is checked to
        // lie between 0.9 and 5 seconds.
        EXPECT_FALSE(lock->Take(true));
        EXPECT_LT(watch.elapsed(), 900) << "asked first, it does not wait";
        watch.restart();
        EXPECT_FALSE(lock->Take());
        EXPECT_GE(watch.elapsed(), 900) << "it waits about a second for the holder";
        EXPECT_LT(watch.elapsed(), 5000);
    }
    // Destroying a lock that never got the name must not release the other session's hold.
    EXPECT_FALSE(freeOnServer()) << "a lock that was never taken lets go of nothing";

    other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {serverName});
    {
        auto lock = c.make(S());
        ASSERT_TRUE(lock->Take(true));
        EXPECT_FALSE(freeOnServer());
        // While this object holds the name, the other session's immediate GET_LOCK returns 0.
        EXPECT_EQ(
            other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {serverName}),
            0);
    }
    EXPECT_TRUE(freeOnServer()) << "the lock goes with the object";
}

INSTANTIATE_TEST_SUITE_P(Runs, RunLocksTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.rule); });
