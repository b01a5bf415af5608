// A bench's command line as its table reads it: a value that is no number of
// the option's kind stops the bench with its usage and exit code 2, never a
// run of 0 steps or seed 0 reported as a success.
#include "bench/common/BenchSupport.h"

#include <gtest/gtest.h>

TEST(BenchArgs, AValueThatIsNoWholeNumberStopsTheBench)
{
    struct TCase
    {
        QStringList args;
        int status;
        int steps;
        quint32 seed;
    };
    const TCase cases[] = {
        {{QStringLiteral("--steps"), QStringLiteral("abc")}, 2, 20, 1},
        {{QStringLiteral("--seed"), QStringLiteral("12x")}, 2, 20, 1},
        {{QStringLiteral("--seed"), QStringLiteral("xyz")}, 2, 20, 1},
        {{QStringLiteral("--count"), QStringLiteral("-5")}, 2, 20, 1},
        {{QStringLiteral("--steps"), QString()}, 2, 20, 1},
        {{QStringLiteral("--steps"), QStringLiteral("1.5")}, 2, 20, 1},
        {{QStringLiteral("--steps"), QStringLiteral("99999999999")}, 2, 20, 1},
        {{QStringLiteral("--seed"), QStringLiteral("4294967296")}, 2, 20, 1},
        // What a bench must still take.
        {{QStringLiteral("--steps"), QStringLiteral("0")}, -1, 0, 1},
        {{QStringLiteral("--steps"), QStringLiteral("300"), QStringLiteral("--seed"),
          QStringLiteral("4294967295"), QStringLiteral("--count"), QStringLiteral("7")},
         -1,
         300,
         4294967295u},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        int steps = 20;
        qint64 count = 10;
        quint32 seed = 1;
        const std::vector<TBenchOption> table = {
            BenchNumber("--steps", steps, "steps"),
            BenchNumber("--count", count, "values"),
            {QStringLiteral("--seed"),
             [&seed](const QString& v) { seed = quint32(BenchWhole(v, UINT32_MAX)); }, false,
             QStringLiteral("N"), QStringLiteral("the seed")},
        };
        testing::internal::CaptureStderr();
        const int status = ReadBenchArgs(QStringList{QStringLiteral("bench-test")} + c.args, table);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(seed, c.seed);
        if (c.status == 2) {
            EXPECT_NE(said.find("usage: bench-test"), std::string::npos) << said;
            EXPECT_NE(said.find(c.args.first().toStdString()), std::string::npos) << said;
        }
    }
}
