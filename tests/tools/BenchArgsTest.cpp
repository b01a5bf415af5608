// A bench's command line as its table reads it: a value that is no number of
// the option's kind stops the bench with its usage and exit code 2, never a
// run of 0 steps or seed 0 reported as a success.
#include "bench/common/BenchSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <utility>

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

// The generated database's size: "12x" or "0x10" must name itself, not end
// as 0 subscribers refused without a word, and "+2" is no month count.
TEST(BenchArgs, TheGeneratedDatabaseTakesOnlyWholeNumbers)
{
    struct TCase
    {
        QStringList args;
        int status;
        int subscribers;
        int months;
    };
    const TCase cases[] = {
        {{QStringLiteral("--subscribers"), QStringLiteral("abc")}, 2, 2000, 12},
        {{QStringLiteral("--subscribers"), QStringLiteral("12x")}, 2, 2000, 12},
        {{QStringLiteral("--subscribers"), QStringLiteral("0x10")}, 2, 2000, 12},
        {{QStringLiteral("--subscribers"), QStringLiteral("1e3")}, 2, 2000, 12},
        {{QStringLiteral("--months"), QStringLiteral("+2")}, 2, 2000, 12},
        {{QStringLiteral("--months"), QStringLiteral("-2")}, 2, 2000, 12},
        {{QStringLiteral("--months"), QStringLiteral("99999999999")}, 2, 2000, 12},
        {{QStringLiteral("--subscribers"), QStringLiteral("300"), QStringLiteral("--months"),
          QStringLiteral("3")},
         -1,
         300,
         3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        TBenchDatabaseOptions gen;
        gen.Months = 12;
        std::vector<TBenchOption> table;
        gen.AddOptions(table);
        testing::internal::CaptureStderr();
        const int status = ReadBenchArgs(QStringList{QStringLiteral("bench-test")} + c.args, table,
                                         [&gen] { return gen.Valid(); });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(gen.Subscribers, c.subscribers);
        EXPECT_EQ(gen.Months, c.months);
        if (c.status == 2) {
            EXPECT_NE(said.find("usage: bench-test"), std::string::npos) << said;
            EXPECT_NE(said.find('"' + c.args.last().toStdString() + '"'), std::string::npos) << said;
        }
    }
}

// A clock's scale: endless or never-ticking values stop the bench.
TEST(BenchArgs, AScaleIsAFiniteNumberInItsRange)
{
    for (const char* bad :
         {"inf", "-inf", "nan", "1e308", "1e-300", "0", "-1", "0.0009", "1000.5", "abc", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(BenchPositive(QString::fromUtf8(bad)), EBenchValue);
    }
    EXPECT_DOUBLE_EQ(BenchPositive(QStringLiteral("0.015")), 0.015);
    EXPECT_DOUBLE_EQ(BenchPositive(QStringLiteral("0.001")), 0.001);
    EXPECT_DOUBLE_EQ(BenchPositive(QStringLiteral("1000")), 1000);
}

// A seed range: two whole numbers, the first not after the second.
TEST(BenchArgs, ASeedRangeIsTwoWholeNumbers)
{
    for (const char* bad :
         {"abc", "12x", "-5", "1-2-3", "5-3", "", "3", "3-", "-", "0x1-0x2", "+1-2", "1 -2x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(BenchRange(QString::fromUtf8(bad), UINT64_MAX), EBenchValue);
    }
    EXPECT_EQ(BenchRange(QStringLiteral("3-7"), UINT64_MAX), std::make_pair(quint64(3), quint64(7)));
    EXPECT_EQ(BenchRange(QStringLiteral("0-0"), UINT64_MAX), std::make_pair(quint64(0), quint64(0)));
}

// The attack bench hands its values to another program: anything but a whole
// number stops it here, named, before that program reads a 0 or an octal.
TEST(BenchArgs, TheScriptAttackBenchRefusesWhatIsNoWholeNumber)
{
    const QString bench =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/bench-script-attacks");
    if (!QFileInfo::exists(bench)) GTEST_SKIP() << "bench-script-attacks not built";
    const QStringList cases[] = {
        {QStringLiteral("--seed"), QStringLiteral("abc")},
        {QStringLiteral("--seed"), QStringLiteral("4294967296")},
        {QStringLiteral("--seed"), QStringLiteral("-1")},
        {QStringLiteral("--steps"), QStringLiteral("0x10")},
        {QStringLiteral("--steps"), QStringLiteral("abc")},
        {QStringLiteral("--scripts"), QStringLiteral("abc")},
        {QStringLiteral("--scripts"), QStringLiteral("12x")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        p.start(bench, args);
        // A bench that took the value starts its walk: stopped, it fails the row.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the bench ran";
            continue;
        }
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(said.contains(QStringLiteral("usage: bench-script-attacks"))) << said.toStdString();
        EXPECT_TRUE(said.contains(args[0] + QStringLiteral(": \"") + args[1] + QLatin1Char('"')))
            << said.toStdString();
    }
}

// The readers' bench walks only the statement layouts it is given: a list
// that names no layout stops it, named, with its usage, and so does a list
// it would not walk (without the database, or with no texts to walk them
// with), instead of a walk of nothing reported as a success; a known layout
// runs on the test server.
TEST(BenchArgs, TheReadersBenchRefusesALayoutListThatNamesNoLayout)
{
    const QString bench = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/bench-readers");
    ASSERT_TRUE(QFileInfo::exists(bench)) << bench.toStdString();
    struct TCase
    {
        QString layouts;
        QStringList more; // the other options
        int status;
        QString said; // in the refusal
    };
    const QStringList noDatabase{QStringLiteral("--no-database")};
    const QStringList onServer{QStringLiteral("--database"), QStringLiteral("orlix6_bench_readers_args"),
                               QStringLiteral("--count"), QStringLiteral("2")};
    const auto named = [](const QString& layouts) {
        return QStringLiteral("--layouts: \"") + layouts + QLatin1Char('"');
    };
    const TCase cases[] = {
        {QStringLiteral("Bank Nikogo"), noDatabase, 2, named(QStringLiteral("Bank Nikogo"))},
        {QString(), noDatabase, 2, named(QString())},
        {QStringLiteral(","), noDatabase, 2, named(QStringLiteral(","))},
        {QStringLiteral("Alior Bank,Bank Nikogo"), noDatabase, 2,
         named(QStringLiteral("Alior Bank,Bank Nikogo"))},
        {QStringLiteral("alior bank"), noDatabase, 2, named(QStringLiteral("alior bank"))},
        {QStringLiteral("Alior Bank,BGŻ (2)"), noDatabase, 2, QStringLiteral("not with --no-database")},
        {QStringLiteral("Alior Bank"),
         {QStringLiteral("--count"), QStringLiteral("0")},
         2,
         QStringLiteral("not with --count 0")},
        {QStringLiteral("Alior Bank,BGŻ (2)"), onServer, 0, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.layouts + QLatin1Char(' ') + c.more.join(QLatin1Char(' '))).toStdString());
        QProcess p;
        p.start(bench, QStringList{QStringLiteral("--layouts"), c.layouts, QStringLiteral("--values"),
                                   QStringLiteral("1")} +
                           c.more);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.status) << said.toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(said.contains(QStringLiteral("usage: bench-readers"))) << said.toStdString();
            EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        } else {
            EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardOutput())
                            .contains(QStringLiteral("2 statement layouts through their files")));
        }
    }
}
