// The document-kind table names what the schema has: every table, view and
// column of every kind exists in a database as the program leaves it, and a
// letter of no kind is refused.
#include "core/DocumentKinds.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "tests/support/TestDb.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

class DocumentKinds : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
    }
    bool hasColumn(const QString& table, const QString& column)
    {
        return !S()->IsQueryEmpty(
            QStringLiteral("select (1) from information_schema.columns where table_schema=database() and "
                           "table_name=:p1 and column_name=:p2"),
            {table, column});
    }
};

TEST_F(DocumentKinds, EveryNameOfTheTableIsInTheSchema)
{
    ASSERT_GE(std::size(kDocumentKinds), 3u);
    for (const TDocumentKind& k : kDocumentKinds) {
        SCOPED_TRACE(std::string(1, k.Letter));
        const QString table = QString::fromLatin1(k.Table);
        for (const char* column : {"INDEX", "INDEXUSER", "NUMER", "NUMERTXT", "DATAWYSTAWIENIA"})
            EXPECT_TRUE(hasColumn(table, k.ViewCol(column))) << column;
        // Only sales documents belong to a company and carry items of their own.
        EXPECT_EQ(hasColumn(table, k.Col(doccol::PODMIOT)), k.SalesDocument);
        const QString lines = QString::fromLatin1(k.LinesTable);
        EXPECT_TRUE(hasColumn(lines, QString::fromLatin1(k.LinesKey)));
        EXPECT_EQ(hasColumn(lines, k.LineCol(doclinecol::NAZWAUSLUGI)), k.SalesDocument);
        EXPECT_TRUE(QString::fromLatin1(k.LinesKey).startsWith(QLatin1String(k.LinesPrefix)));
        for (const char* column : {"INDEX", "INDEXUSER", "NUMERTXT", "Year", "Month", "PoTerminie"})
            EXPECT_TRUE(hasColumn(QString::fromLatin1(k.ListView), k.ViewCol(column))) << column;
        if (k.GoesToKsef()) {
            for (const char* column : {"IDFAKTURY", "NRKSEF", "STATUS", "NRREFSESJI"})
                EXPECT_TRUE(hasColumn(QString::fromLatin1(k.KsefTable),
                                      QLatin1String(k.KsefPrefix) + QLatin1String(column)))
                    << column;
            EXPECT_NE(k.KsefFileStem, nullptr);
            EXPECT_NE(k.UpoStem, nullptr);
        }
        EXPECT_TRUE(QString::fromLatin1(k.PdfStem).startsWith(QLatin1Char(k.Letter)));
        EXPECT_FALSE(QString::fromUtf8(k.PrintTitle).trimmed().isEmpty());
        EXPECT_FALSE(QString::fromLatin1(k.BatchTitle).isEmpty());
        EXPECT_NE(k.NumberingLetter, 0);
    }
}

TEST_F(DocumentKinds, LettersAndFilesAreTheirKindsAlone)
{
    QSet<QChar> letters;
    QSet<QString> stems;
    for (const TDocumentKind& k : kDocumentKinds) {
        EXPECT_FALSE(letters.contains(QLatin1Char(k.Letter))) << k.Letter;
        letters << QLatin1Char(k.Letter);
        EXPECT_FALSE(stems.contains(QLatin1String(k.PdfStem))) << k.PdfStem;
        stems << QLatin1String(k.PdfStem);
        EXPECT_EQ(FindDocumentKind(k.Letter), &k);
        EXPECT_EQ(&DocumentKind(k.Letter), &k);
    }
    // The payments ('O') are numbered but are no sales document.
    EXPECT_EQ(FindDocumentKind('O'), nullptr);
    EXPECT_THROW(DocumentKind('O'), std::invalid_argument);
    EXPECT_THROW(DocumentKind('\0'), std::invalid_argument);
}

} // namespace
