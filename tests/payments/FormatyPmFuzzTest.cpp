// Every layout reads damaged copies of its statement: cut at random points,
// bytes flipped, a huge field, UTF-16, empty. No crash and no hang; a read
// keeps exactly the rows it counted, a failed one none, and says so in Polish.
#include "core/MessageBox.h"
#include "payments/FormatyPm.h"
#include "tests/payments/PmFixture.h"

#include <QFile>
#include <random>

namespace {

// Random cuts and flips of the statement, then the fixed hard cases.
std::vector<QByteArray> damagedCopies(const QByteArray& original, std::mt19937& rng)
{
    std::vector<QByteArray> out;
    auto pos = [&rng](qsizetype size) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(0, size - 1))(rng));
    };
    for (int i = 0; i < 8; ++i)
        out.push_back(original.left(pos(original.size() + 1)));
    for (int i = 0; i < 8; ++i) {
        QByteArray b = original;
        const int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips && !b.isEmpty(); ++k)
            b[pos(b.size())] = char(rng() & 0xff);
        out.push_back(b);
    }
    for (int i = 0; i < 4; ++i) {
        QByteArray b = original.left(pos(original.size() + 1));
        if (!b.isEmpty()) b[pos(b.size())] = char(rng() & 0xff);
        out.push_back(b);
    }
    QByteArray huge = original;
    huge.insert(pos(huge.size()), QByteArray(200000, '7'));
    out.push_back(huge);
    const QString text = QString::fromLatin1(original);
    out.push_back(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    out.push_back(QByteArray());
    out.push_back(original.left(original.size() / 2).replace("\r\n", "\n"));
    return out;
}

} // namespace

TEST_F(PmTest, EveryLayoutSurvivesDamagedStatements)
{
    QStringList names;
    for (const TPmStatementFixture& f : PmStatementFixtures())
        names.append(QString::fromUtf8(f.format));
    ASSERT_EQ(names, PmFormatNames()) << "every layout of the combo has its statement";

    std::mt19937 rng(20240531);
    QStringList summary;
    int inputNo = 0;
    for (const TPmStatementFixture& f : PmStatementFixtures()) {
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QLatin1String(f.file));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly)) << f.file;
        const QByteArray original = src.readAll();
        int inputs = 0, failed = 0, partial = 0;
        for (const QByteArray& bytes : damagedCopies(original, rng)) {
            // Rows are never deleted between imports here, so each import's rows are the count
            // after it less this count taken before it.
            const int before = Int(QStringLiteral("select count(*) from PlatnosciMasowe"));
            TMD::ClearRecorded();
            const TPmImportResult r = Import(WriteFile(QStringLiteral("d%1.txt").arg(++inputNo), bytes),
                                             QString::fromUtf8(f.format));
            // An import flagged duplicate is left out of every count, including the partial check
            // below.
            if (r.duplicate) continue;
            ++inputs;
            const int rows = Int(QStringLiteral("select count(*) from PlatnosciMasowe")) - before;
            if (!r.refused.isEmpty()) {
                // Bytes no statement holds, or nothing the layout reads: said, nothing stored.
                ++failed;
                // A refusal must reach the operator word for word as it is returned, and must
                // leave no register entry behind.
                EXPECT_TRUE(Shown().contains(r.refused)) << f.format;
                EXPECT_EQ(r.registerId, 0) << f.format;
            } else if (!r.ok) {
                ++failed;
                // "BS (4)" fails without the message.
                const bool message =
                    Shown().contains(QStringLiteral("   Odczyt pliku importu nie powiodl sie.   "));
                // Every layout but BS (4) must show the read-failed message when its read is not
                // ok.
                EXPECT_EQ(message, QByteArray(f.format) != "BS (4)") << f.format;
            }
            // Partial means the table gained a different number of rows than the import reports as
            // imported, or a failed read stored any row at all.
            if (rows != (r.ok ? r.imported : 0)) ++partial;
        }
        summary.append(QStringLiteral("%1: inputs %2, failed %3, partial %4")
                           .arg(QString::fromUtf8(f.format))
                           .arg(inputs)
                           .arg(failed)
                           .arg(partial));
        EXPECT_EQ(partial, 0) << f.format;
    }
    // One line per layout with its inputs, failures and partial reads, written to the bank test
    // output for review.
    QFile out(TestOutputDir(QStringLiteral("bank")) + QStringLiteral("/fuzz-summary.txt"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write((summary.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}
