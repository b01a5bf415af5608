// The archives made to harm of the restore test, for any seed and as many
// rounds as asked, through the dump's grammar:
//   bench-dump-attacks [--seed N] [--rounds R]
// Each round places every harmful statement in every spelling at places and
// in letter cases of its own. A case must be refused at the line it names,
// or read with the statement as the text of a value and nothing else; the
// first case that is neither is printed with its seed, and the bench fails.
#include "bench/common/BenchSupport.h"
#include "core/DumpGrammar.h"
#include "tests/support/DumpAttacks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// The rows of the dump's one table; row 7's text.
class TValueSink : public TDumpSink
{
public:
    QByteArray row7;
    QString Table(const QString& name, const QStringList& columns, qint64, int) override
    {
        return name == QLatin1String("Userdb") && columns.size() == 3 ? QString()
                                                                      : QStringLiteral("obca tabela");
    }
    QString Rows(const TDumpRows& rows) override
    {
        for (size_t r = 0; r + 2 < rows.values.size(); r += size_t(rows.columns))
            if (rows.bytes(rows.values[r]) == QByteArrayView("7"))
                row7 = rows.bytes(rows.values[r + 2]).toByteArray();
        return QString();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint32 seed = 20261215;
    int rounds = 100;
    const std::vector<TBenchOption> table = {
        {QStringLiteral("--seed"), [&](const QString& v) { seed = quint32(BenchWhole(v, UINT32_MAX)); },
         false, QStringLiteral("N"), QStringLiteral("the first round's seed (%1)").arg(seed)},
        BenchNumber("--rounds", rounds, "rounds, each on the next seed")};
    if (!ParseBenchArgs(app.arguments(), table, [&] { return rounds > 0; })) return 2;
    const TDumpAttackPaths paths{"/var/lib/mysql-files/wyciek.txt", "/var/www/log.php", "/etc/passwd",
                                 "inna"};
    QElapsedTimer t;
    t.start();
    qint64 cases = 0, refused = 0;
    for (int round = 0; round < rounds; ++round) {
        const quint32 roundSeed = seed + quint32(round);
        for (const TDumpAttackCase& c : DumpAttackCases(paths, roundSeed)) {
            ++cases;
            TValueSink sink;
            const TDumpReadResult r = ReadDump(c.dump, sink);
            bool ok;
            if (c.refusedLine) {
                ++refused;
                ok = r.refusal.startsWith(QStringLiteral("w wierszu %1 ").arg(c.refusedLine));
            } else {
                ok = r.refusal.isEmpty() && sink.row7 == c.storedValue;
            }
            if (!ok) {
                std::printf("seed %u: %s\nrefusal: %s\n", roundSeed, qPrintable(c.name),
                            qPrintable(r.refusal));
                return 1;
            }
        }
    }
    std::printf("cases: %lld\nrefused: %lld\nkept_as_text_or_not_run: %lld\nseconds: %.3f\n", cases, refused,
                cases - refused, t.nsecsElapsed() / 1e9);
    return 0;
}
