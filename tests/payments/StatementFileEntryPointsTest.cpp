// The statement layouts as entry points of the readers' table, generated at
// the outer boundary: each text stands in a record of the layout's own
// sample, the bytes go through the layout's splitter and import, and what is
// judged is the row stored (or the line named). Fixed seed; the bench
// (bench-readers --count) runs the long walk.
#include "core/MessageBox.h"
#include "payments/FormatyPm.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/StatementFileCases.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <iterator>

// A layout added to the format combo without a row here fails: its amounts
// would reach the import untried.
TEST(StatementFileEntryPoints, EveryLayoutOfTheComboHasARow)
{
    QStringList rows;
    for (const TStatementFileRow& r : StatementFileRows())
        rows << QString::fromUtf8(r.format);
    QStringList names = PmFormatNames();
    rows.sort();
    names.sort();
    EXPECT_EQ(rows, names);
}

TEST_F(PmTest, GeneratedAmountsThroughEveryLayoutsFileAreStoredAsWrittenOrTheirLineNamed)
{
    // The layouts whose splitter or window stood before the reader, and one
    // of each other kind; the bench walks all of them.
    const QStringList tried{"ING",
                            "ING (3)",
                            "Bank Pocztowy",
                            "BS (8)",
                            "Millenium (S3)",
                            "Millenium (S4)",
                            "BS (15)",
                            "BS (9)",
                            "ING (2)",
                            "Bank Pocztowy (2)",
                            "RAW",
                            "BPS",
                            "BZWBK"};
    const std::vector<TReaderEntry> entries = StatementFileEntryPoints(S(), m_dir->path(), tried);
    ASSERT_EQ(entries.size(), size_t(tried.size()));
    const TGeneratorRun run = RunReaderGenerator(entries, 20261215, 1);
    EXPECT_EQ(run.faults, QStringList());
    EXPECT_GT(run.read, 0);
    EXPECT_GT(run.refused, 0);
    std::printf("statement files: %lld texts, %lld read, %lld refused\n", run.texts, run.read, run.refused);
}

// Texts an earlier harness read as a neighbour's amount (its rows taken in
// order, while one record's copies shared their details): each is its own
// record's amount, matched by that record's mark.
TEST_F(PmTest, BsTwelveAmountsAreMatchedToTheirOwnRecord)
{
    const std::vector<TReaderEntry> e =
        StatementFileEntryPoints(S(), m_dir->path(), {QStringLiteral("BS (12)")});
    ASSERT_EQ(e.size(), 1u);
    const struct
    {
        const char* text;
        const char* value;
    } cases[] = {{"910419362,4", "910419362.4000"},
                 {"0910419362,4", "910419362.4000"},
                 {"1910419362,4", "1910419362.4000"},
                 {"20,5", "20.5000"},
                 {"99,00", "99.0000"}};
    QStringList texts;
    for (const auto& c : cases)
        texts << QString::fromUtf8(c.text);
    const std::vector<TReadOutcome> out = e.front().readMany(texts);
    ASSERT_EQ(out.size(), std::size(cases));
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_TRUE(out[i].ok) << out[i].refusal.toStdString();
        EXPECT_EQ(out[i].value.toSqlText(), QString::fromUtf8(cases[i].value));
    }
}
