// The memory the check of a script from outside takes for one large
// statement, as a restore meets it in an archive's dump:
//   bench-script-check [--mb N ...]
// Default: 10 MB and 60 MB. For each size, one INSERT of literal rows in
// three layouts: the rows on one line, the rows one per line, and the rows
// one per line under the limit (10 MB only). Prints the peak resident memory
// the check added (VmHWM after resetting it, minus the resident size before),
// the bytes per byte of the statement and the time.
#include "bench/common/BenchSupport.h"
#include "core/SqlScriptCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A field of /proc/self/status in kB.
long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

void writeStatement(const QString& fileName, qint64 bytes, bool rowPerLine)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write("INSERT INTO `Log` VALUES ");
    QByteArray chunk;
    qint64 written = 0;
    for (qint64 row = 1; written < bytes; ++row) {
        chunk += (row > 1 ? (rowPerLine ? ",\n" : ",") : "") + QByteArray("(") + QByteArray::number(row) +
                 ",'2026-03-01 12:00:00','Wpłata O''Brien; --',NULL,-12.50)";
        if (chunk.size() > (1 << 20)) {
            written += f.write(chunk);
            chunk.clear();
        }
    }
    written += f.write(chunk);
    f.write(";\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<qint64> sizes;
    const std::vector<TBenchOption> table = {
        {QStringLiteral("--mb"),
         [&](const QString& v) { sizes.push_back(qint64(BenchWhole(v, 1u << 20)) << 20); }, false,
         QStringLiteral("N"), QStringLiteral("a statement of N MB; again for more sizes (10 and 60)")}};
    if (!ParseBenchArgs(BenchArgs(argc, argv), table, [&] {
            return std::all_of(sizes.begin(), sizes.end(), [](qint64 s) { return s > 0; });
        }))
        return 2;
    if (sizes.empty()) sizes = {qint64(10) << 20, qint64(60) << 20};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zrzut.sql"));
    std::printf("%-10s %-14s %12s %12s %10s  %s\n", "statement", "layout", "peak MB", "bytes/byte", "ms",
                "outcome");
    for (const qint64 size : sizes) {
        for (const bool rowPerLine : {false, true}) {
            writeStatement(file, size, rowPerLine);
            const qint64 actual = QFile(file).size();
            if (!resetPeak())
                std::fprintf(stderr, "peak memory cannot be reset: figures include earlier runs\n");
            const long before = statusKb("VmRSS");
            QElapsedTimer timer;
            timer.start();
            // 10.11.6: versioned comments as a current server reads them; no server needed.
            const QString why = CheckSqlScript(file, TSqlScriptPath::Restore, nullptr, 101106);
            const qint64 ms = timer.elapsed();
            const long peak = statusKb("VmHWM");
            const double added = double(peak - before) * 1024.0;
            std::printf("%6.1f MB  %-14s %12.1f %12.2f %10lld  %s\n", double(actual) / (1 << 20),
                        rowPerLine ? "row per line" : "one line", added / (1 << 20), added / double(actual),
                        static_cast<long long>(ms),
                        why.isEmpty() ? "accepted" : why.left(90).toUtf8().constData());
        }
    }
    return 0;
}
