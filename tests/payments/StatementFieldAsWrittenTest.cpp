// The amount of a statement reaches its reader as the bank wrote it: a
// quoted layout's splitter keeps a comma inside the quotes in its field, and
// a line-by-line MT940 layout hands the whole ":61:" amount, however long.
// Each row is the layout's own sample with its first amount changed, read
// through the layout's import and judged by the row it stores.
#include "core/Funkcje.h"
#include "core/Query.h"
#include "tests/payments/PmFixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct TAsWritten
{
    const char* rule;
    const char* format;
    const char* file;    // under tests/data/bank
    const char* from;    // the first stored amount as the sample writes it
    const char* written; // what replaces it
    const char* stored;  // PM_KWOTA, nullptr: the record is refused and its line named
};

const TAsWritten kRows[] = {
    {"two commas are no amount, not grosz", "ING", "ing.txt", "\"15000\"", "\"1,,5\"", nullptr},
    {"two commas are no amount, not grosz", "ING (3)", "ing_3.txt", "\"15000\"", "\"1,,5\"", nullptr},
    {"two commas are no amount, not grosz", "Bank Pocztowy", "bank_pocztowy.txt", "\"15000\"", "\"1,,5\"",
     nullptr},
    {"two commas are no amount, not grosz", "BS (8)", "bs_8.txt", "\"15000\"", "\"1,,5\"", nullptr},
    {"two commas are no amount, not grosz", "Millenium (S3)", "millenium_s3.txt", "\"15000\"", "\"1,,5\"",
     nullptr},
    {"two commas are no amount, not grosz", "Millenium (S4)", "millenium_s4.txt", "\"15000\"", "\"1,,5\"",
     nullptr},
    {"two commas before thousands are no amount", "ING", "ing.txt", "\"15000\"", "\"12,,345\"", nullptr},
    {"two commas before thousands are no amount", "BS (8)", "bs_8.txt", "\"15000\"", "\"12,,345\"", nullptr},
    {"two commas are no amount in a blanking layout", "Getin Bank", "getin_bank.txt", "\"15000\"", "\"1,,5\"",
     nullptr},
    {"a comma before the currency word is no amount", "BS (15)", "bs_15.txt", "\"150,00 PLN\"",
     "\"150, PLN\"", nullptr},
    {"a decimal comma inside quotes reads as written", "ING", "ing.txt", "\"15000\"", "\"150,5\"", "150.50"},
    {"a decimal comma inside quotes reads as written", "Millenium (S3)", "millenium_s3.txt", "\"15000\"",
     "\"150,05\"", "150.05"},
    {"a decimal comma inside quotes reads as written", "BS (15)", "bs_15.txt", "\"150,00 PLN\"",
     "\"150,05 PLN\"", "150.05"},
    {"a comma last in its quotes is no amount", "Bank Pocztowy", "bank_pocztowy.txt", "\"15000\"", "\"150,\"",
     nullptr},
    {"a long amount is read whole, not cut at twenty characters", "BS (9)", "bs_9.txt", "C000000015000,00",
     "C00000000000015000,05", "15000.05"},
    {"a long amount is read whole, not cut at twenty characters", "ING (2)", "ing_2.txt", "C000000000150,00",
     "C00000000000000150,05", "150.05"},
    {"a long amount is read whole, not cut at twenty characters", "Bank Pocztowy (2)", "bank_pocztowy_2.txt",
     "C000000000150,00", "C00000000000000150,05", "150.05"},
    {"a long amount with a third decimal is no amount", "ING (2)", "ing_2.txt", "C000000000150,00",
     "C000000000000000150,055", nullptr},
};

class StatementFieldAsWritten : public PmTest
{
protected:
    QStringList amounts()
    {
        QStringList out;
        auto q = S()->OpenQuery(QStringLiteral("select PM_KWOTA from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsCurrency().toSqlText();
        return out;
    }
    void clear()
    {
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
    }
};

} // namespace

TEST_F(StatementFieldAsWritten, TheAmountReachesTheReaderAsWrittenAndIsReadOrItsLineNamed)
{
    for (const TAsWritten& row : kRows) {
        SCOPED_TRACE(std::string(row.format) + ": " + row.rule + " " + row.written);
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QString::fromUtf8(row.file));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray clean = src.readAll();
        const qsizetype at = clean.indexOf(row.from);
        ASSERT_GE(at, 0);
        const qsizetype line = clean.left(at).count('\n') + 1;
        const QString format = QString::fromUtf8(row.format);
        clear();
        ASSERT_TRUE(Import(WriteFile(QStringLiteral("czysty.txt"), clean), format).ok);
        QStringList rest = amounts();
        ASSERT_FALSE(rest.isEmpty());
        rest.removeFirst(); // the sample's first stored row is the changed one

        QByteArray changed = clean;
        changed.replace(at, qsizetype(qstrlen(row.from)), row.written);
        clear();
        const TPmImportResult r = Import(WriteFile(QStringLiteral("wyciag.txt"), changed), format);
        const QStringList stored = amounts();
        if (row.stored) {
            EXPECT_TRUE(r.ok);
            Amount4 want;
            ASSERT_TRUE(Amount4::tryParse(QString::fromLatin1(row.stored), want));
            EXPECT_EQ(stored, QStringList{want.toSqlText()} + rest);
            continue;
        }
        EXPECT_EQ(stored, rest) << "no row holds an amount the statement does not";
        const QString said =
            Shown().join(u'\n') + r.refused +
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId});
        EXPECT_TRUE(r.skipped.contains(line) ||
                    (!r.ok && said.contains(QStringLiteral("linii %1").arg(line))))
            << "line " << line << ": " << said.right(400).toStdString();
    }
}
