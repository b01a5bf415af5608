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
