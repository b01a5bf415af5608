// The money walk for any seed, as the billing tests run a fixed one:
//   bench-money-walk [--seed N | --seeds A-B] [--steps N] [--users N] [--walk "STEP; STEP..."] [--trace]
// Default: seed 1, 1000 steps, 4 subscribers. Each seed runs on a database of
// its own on the test database server (ORLIX_TEST_SOCKET ...). For the first
// step that broke it prints the seed, the step's number, what the step did,
// what broke and the walk up to that step, which MoneyWalkSteps reads back as
// a table row; otherwise a summary line per seed and one for the run. --walk
// runs a printed walk instead of a drawn one, to cut a broken walk down;
// --trace prints what each step did.
#include "bench/common/BenchSupport.h"
#include "tests/support/MoneyWalk.h"
#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <limits>
#include <tuple>

namespace {

struct TWalkOptions
{
    quint64 first = 1, last = 1;
    int steps = 1000;
    int users = 4;
    QString walk; // a printed walk to run instead of drawing one
    bool trace = false;
};

TWalkOptions g_options;
const TWalkOptions& options()
{
    return g_options;
}

// The tests' main hands the bench its own options before any test runs.
[[maybe_unused]] const bool g_optionsRead = [] {
    TestMainOwnOptions() = [](const QStringList& args) {
        TWalkOptions& o = g_options;
        return ReadBenchArgs(
            args,
            {{QStringLiteral("--seed"),
              [&o](const QString& v) {
                  o.first = o.last = BenchWhole(v, std::numeric_limits<quint64>::max());
              },
              false, QStringLiteral("N"), QStringLiteral("the one seed walked (1)")},
             {QStringLiteral("--seeds"),
              [&o](const QString& v) {
                  std::tie(o.first, o.last) = BenchRange(v, std::numeric_limits<quint64>::max());
              },
              false, QStringLiteral("A-B"), QStringLiteral("the seeds walked, each on its own database")},
             BenchNumber("--steps", o.steps, "steps a seed"),
             BenchNumber("--users", o.users, "subscribers of the walk"),
             BenchText("--walk", o.walk, "\"STEP; STEP...\"", "run this printed walk instead of a drawn one"),
             BenchSwitch("--trace", o.trace, "print what each step did")},
            [&o] { return o.first <= o.last && o.last - o.first < 1000 && o.steps > 0 && o.users >= 1; });
    };
    return true;
}();

// One seed per test: each gets a fresh database from the fixture.
class MoneyWalkBench : public MoneyWalkTest, public ::testing::WithParamInterface<int>
{
protected:
    quint64 seed() const { return options().first + quint64(GetParam()); }
    void SetUp() override
    {
        // Past the range asked: no database made for nothing.
        if (seed() > options().last || (!options().walk.isEmpty() && GetParam() > 0)) GTEST_SKIP();
        MoneyWalkTest::SetUp();
    }
};

int g_broken = 0;
qint64 g_stepsRun = 0;

TEST_P(MoneyWalkBench, Seed)
{
    const quint64 seed = this->seed();
    std::vector<TMoneyStep> steps = DrawMoneyWalk(seed, options().steps, options().users);
    if (!options().walk.isEmpty()) {
        ASSERT_TRUE(MoneyWalkSteps(options().walk, steps)) << "--walk does not read";
    }
    QElapsedTimer timer;
    timer.start();
    if (options().trace) {
        TMoneyWalk walk(options().users, DatabaseName());
        for (const TMoneyStep& step : steps) {
            const QStringList faults = walk.Run(step);
            std::printf("%s: %s\n", qPrintable(MoneyStepText(step)), qPrintable(walk.Done()));
            if (!faults.isEmpty()) {
                std::printf("  %s\n", qPrintable(faults.join(QStringLiteral("\n  "))));
                break;
            }
        }
        std::fflush(stdout);
        return;
    }
    const TMoneyWalkOutcome o = RunMoneyWalk(steps, options().users, DatabaseName());
    const int ran = o.brokeAt < 0 ? int(steps.size()) : o.brokeAt + 1;
    g_stepsRun += ran;
    if (o.brokeAt < 0) {
        std::printf(
            "seed %llu: %d steps, nothing broke (%.1f s; %d interest notes, %d steps refused by one)\n", seed,
            ran, timer.elapsed() / 1000.0, o.notesMade, o.noteRefusals);
    } else {
        ++g_broken;
        std::printf("seed %llu broke at step %d of %d (--users %d): %s\n  did: %s\n  %s\n  walk: %s\n", seed,
                    o.brokeAt, int(steps.size()), options().users,
                    qPrintable(MoneyStepText(steps[size_t(o.brokeAt)])), qPrintable(o.done),
                    qPrintable(o.faults.join(QStringLiteral("\n  "))),
                    qPrintable(MoneyWalkText(std::vector<TMoneyStep>(steps.begin(), steps.begin() + ran))));
    }
    std::fflush(stdout);
}

// Enough instances for any range asked; those past its end skip.
INSTANTIATE_TEST_SUITE_P(Seeds, MoneyWalkBench, ::testing::Range(0, 1000));

class Summary : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::printf("money walk: seeds %llu-%llu x %d steps, %lld steps run, %d seeds broke\n",
                    options().first, options().last, options().steps, g_stepsRun, g_broken);
    }
};

[[maybe_unused]] ::testing::Environment* const g_summary = ::testing::AddGlobalTestEnvironment(new Summary);

} // namespace
