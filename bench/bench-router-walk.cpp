// The walk of network changes and failing sends (tests/network/MikrotikWalk.h)
// for any seeds and length: two loopback routers that run the office's
// scripts as RouterOS does and fail them as a real one may. Runs on the test
// database server (ORLIX_TEST_SOCKET ...) through the network tests' fixture.
// Options after the fixture's own: --seed N (first seed, default 1),
// --seeds N (how many seeds from it, default 1), --steps N (per seed,
// default 500). Prints a line per seed and, for the first seed that broke,
// the step and every operation before it; then "N passed, N failed".
#include "bench/common/BenchSupport.h"
#include "tests/network/MikrotikWalk.h"
#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct TWalkOptions
{
    std::uint32_t Seed = 1;
    int Seeds = 1;
    int Steps = 500;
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
        return ReadBenchArgs(args,
                             {{QStringLiteral("--seed"),
                               [&o](const QString& v) { o.Seed = std::uint32_t(BenchWhole(v, UINT32_MAX)); },
                               false, QStringLiteral("N"), QStringLiteral("the first seed (1)")},
                              BenchNumber("--seeds", o.Seeds, "seeds from it, each on a new database"),
                              BenchNumber("--steps", o.Steps, "steps a seed")},
                             [&o] { return o.Seeds > 0 && o.Steps > 0; });
    };
    return true;
}();

} // namespace

class RouterWalkBench : public MikrotikWalkTest
{
};

TEST_F(RouterWalkBench, Walk)
{
    const TWalkOptions o = options();
    int passed = 0, failed = 0;
    for (int i = 0; i < o.Seeds; ++i) {
        const std::uint32_t seed = o.Seed + std::uint32_t(i);
        // Every seed from a new database and new routers, so any seed repeats alone.
        if (i > 0) {
            TearDown();
            SetUp();
        }
        QElapsedTimer t;
        t.start();
        const std::string broke = Walk(seed, o.Steps);
        std::printf("seed %u: %d steps, %.1f s: %s\n", seed, o.Steps, t.elapsed() / 1000.0,
                    broke.empty() ? "held" : "BROKE");
        if (!broke.empty()) {
            std::printf("%s\n", broke.c_str());
            ++failed;
            break;
        }
        ++passed;
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    EXPECT_EQ(failed, 0);
}
