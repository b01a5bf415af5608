// The readers of amounts, quantities, whole numbers and dates over every
// entry point, fed generated texts:
//   bench-readers [--seed N] [--values N]
// Default: seed 1, 200 values per entry point. Prints the texts tried, how
// many read and how many were refused, the rate, and every text read as
// another number than its reference reading (none expected).
#include "tests/support/ReaderCases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seed = 1;
    int values = 200;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = quint32(std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(argv[i], "--values") && i + 1 < argc)
            values = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench-readers [--seed N] [--values N]\n");
            return 2;
        }
    }
    QElapsedTimer t;
    t.start();
    const TGeneratorRun numbers = RunReaderGenerator(seed, values, 50);
    const qint64 numbersMs = t.restart();
    const TGeneratorRun dates = RunDateGenerator(seed, values * 10, 50);
    const qint64 datesMs = t.elapsed();
    std::printf("entry points: %zu, seed %u, %d values each\n", ReaderEntryPoints().size(), seed, values);
    std::printf("numbers: %lld texts, %lld read, %lld refused, %lld ms (%.0f texts/s), %lld read otherwise\n",
                numbers.texts, numbers.read, numbers.refused, numbersMs,
                numbersMs ? numbers.texts * 1000.0 / numbersMs : 0.0, qint64(numbers.faults.size()));
    std::printf("dates:   %lld texts, %lld read, %lld refused, %lld ms, %lld read otherwise\n", dates.texts,
                dates.read, dates.refused, datesMs, qint64(dates.faults.size()));
    for (const QString& f : numbers.faults + dates.faults)
        std::printf("  %s\n", f.toUtf8().constData());
    return numbers.faults.isEmpty() && dates.faults.isEmpty() ? 0 : 1;
}
