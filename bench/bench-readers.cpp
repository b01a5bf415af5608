// The readers of amounts, quantities, whole numbers and dates over every
// entry point, fed generated texts:
//   bench-readers [--seed N] [--values N] [--count N] [--layouts NAME[,NAME]] [--no-database]
//                 [--socket PATH] [--database NAME] [--regenerate]
// Default: seed 1, 200 values per entry point. The entry points that read
// through the database (dictionary cells, the imports' column checks) run on
// a small generated database of the test server (ORLIX_TEST_SOCKET or
// --socket), unless --no-database; so do the statement layouts through their
// real file path (the text in a record of the layout's sample, the bytes
// through its splitter and import, the row stored read back): at least
// --count texts (default 10000), a value per layout a round, layout by
// layout from one the seed picks; --layouts names the ones to walk (a name
// that is no layout, or a walk of none of them: --no-database or --count 0,
// stops the bench with its usage). The database is kept for the next run;
// one an older build made (a column of this one missing) is made anew, as
// with --regenerate. Prints the texts tried,
// how many read and how many were refused, the rate, and every text read as
// another number than its reference reading (none expected).
#include "bench/common/BenchSupport.h"
#include "core/MessageBox.h"
#include "tests/support/ReaderCases.h"
#include "tests/support/StatementFileCases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>

namespace {

void print(const char* what, const TGeneratorRun& run, qint64 ms)
{
    std::printf("%s %lld texts, %lld read, %lld refused, %lld ms (%.0f texts/s), %lld read otherwise\n", what,
                run.texts, run.read, run.refused, ms, ms ? run.texts * 1000.0 / ms : 0.0,
                qint64(run.faults.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seed = 1;
    int values = 200;
    qint64 count = 10000;
    bool database = true;
    QStringList layoutNames; // empty: every layout
    TGeneratedIspBench bench("readers", 20, 0);
    const std::vector<TBenchOption> own{
        {QStringLiteral("--seed"), [&](const QString& v) { seed = quint32(BenchWhole(v, UINT32_MAX)); },
         false, QStringLiteral("N"), QStringLiteral("the generator's seed (1)")},
        BenchNumber("--values", values, "values per entry point"),
        {QStringLiteral("--count"),
         [&](const QString& v) {
             count = qint64(BenchWhole(v, quint64(std::numeric_limits<qint64>::max())));
         },
         false, QStringLiteral("N"),
         QStringLiteral("generated amounts through every statement layout's file")},
        {QStringLiteral("--layouts"),
         [&](const QString& v) {
             QStringList known;
             for (const TStatementFileRow& row : StatementFileRows())
                 known << QString::fromUtf8(row.format);
             const QStringList names = v.split(QLatin1Char(','));
             for (const QString& name : names)
                 if (!known.contains(name))
                     throw EBenchValue{
                         QStringLiteral("\"%1\" names no statement layout (\"%2\" is none of: %3)")
                             .arg(v, name, known.join(QStringLiteral(", ")))};
             layoutNames = names;
         },
         false, QStringLiteral("NAME[,NAME]"), QStringLiteral("only these statement layouts (every one)")},
        {QStringLiteral("--no-database"), [&](const QString&) { database = false; }, true, QString(),
         QStringLiteral("only the entry points without the database")}};
    const auto valid = [&] {
        // Layouts named and none walked would print a run of nothing as a success.
        const char* walksNone = !database ? "--no-database" : count == 0 ? "--count 0" : nullptr;
        if (!layoutNames.isEmpty() && walksNone) {
            std::fprintf(stderr,
                         "bench-readers: --layouts walks the layouts' files through the database: "
                         "not with %s\n",
                         walksNone);
            return false;
        }
        return values > 0 && count >= 0;
    };
    if (!bench.Parse(app.arguments(), own, valid)) return 2;
    QElapsedTimer t;
    t.start();
    const TGeneratorRun numbers = RunReaderGenerator(seed, values, 50);
    const qint64 numbersMs = t.restart();
    const TGeneratorRun dates = RunDateGenerator(seed, values * 10, 50);
    const qint64 datesMs = t.restart();
    const TGeneratorRun rates = RunRateGenerator(50);
    const qint64 ratesMs = t.restart();
    TGeneratorRun stored, files;
    qint64 storedMs = 0, filesMs = 0;
    size_t storedEntries = 0, fileEntries = 0;
    if (database) {
        // A refused cell shows its message box: nobody is there to answer it.
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
        TDedicatedSession* s = bench.Open();
        if (!s) return 1;
        const std::vector<TReaderEntry> entries = DbReaderEntryPoints(s);
        storedEntries = entries.size();
        t.restart();
        stored = RunReaderGenerator(entries, seed, values, 50);
        storedMs = t.elapsed();
        QTemporaryDir dir;
        t.restart();
        try {
            const std::vector<TReaderEntry> layouts = StatementFileEntryPoints(s, dir.path(), layoutNames);
            fileEntries = layouts.size();
            // No layouts to walk: a fault, not a division by zero.
            if (layouts.empty() && count > 0)
                files.faults << QStringLiteral("statement files: no layouts found");
            // A value per layout a round, layout by layout (from one the seed
            // picks), until --count texts: a small count walks a few layouts.
            for (size_t step = 0; !layouts.empty() && files.texts < count; ++step) {
                const size_t layout = (seed + step) % layouts.size();
                const quint32 round = quint32(step / layouts.size());
                const TGeneratorRun r = RunReaderGenerator({layouts[layout]}, seed + round, 1, 50);
                files.texts += r.texts;
                files.read += r.read;
                files.refused += r.refused;
                files.faults += r.faults.mid(0, std::max<qsizetype>(0, 50 - files.faults.size()));
            }
        } catch (const std::exception& e) {
            // A file that stored rows neither a text's nor the sample's: the walk cannot go on.
            files.faults << QStringLiteral("statement files: %1").arg(QString::fromUtf8(e.what()));
        }
        filesMs = t.elapsed();
    }
    std::printf("entry points: %zu (%zu through the database, %zu statement layouts through their files), "
                "seed %u, %d values each\n",
                ReaderEntryPoints().size() + storedEntries + fileEntries, storedEntries, fileEntries, seed,
                values);
    print("numbers:", numbers, numbersMs);
    if (database) print("stored: ", stored, storedMs);
    if (database) print("files:  ", files, filesMs);
    print("dates:  ", dates, datesMs);
    print("rates:  ", rates, ratesMs);
    std::printf("total: %lld texts\n",
                numbers.texts + stored.texts + files.texts + dates.texts + rates.texts);
    for (const QString& f : numbers.faults + stored.faults + files.faults + dates.faults + rates.faults)
        std::printf("  %s\n", f.toUtf8().constData());
    return numbers.faults.isEmpty() && stored.faults.isEmpty() && files.faults.isEmpty() &&
                   dates.faults.isEmpty() && rates.faults.isEmpty()
               ? 0
               : 1;
}
