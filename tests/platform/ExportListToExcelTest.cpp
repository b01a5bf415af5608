// Workbooks written directly and read back by openpyxl; the files stay in
// build/test-output/xlsx/ for a look in a spreadsheet program.
#include "platform/ExportListToExcel.h"

#include "tests/support/TestDb.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/XlsxReadBack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Each test writes into its own folder, named after the running test, so workbooks from different
// tests never mix and a folder listing sees only what that test made.
class ExportListToExcel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_out =
            TestOutputDir(QStringLiteral("xlsx/") +
                          QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Files from an earlier run are removed first; otherwise the folder listings in the
        // replace and failure tests would see them.
        QDir(m_out).removeRecursively();
        QDir().mkpath(m_out);
    }
    // An empty result marks the test failed with the reader's error text, but the list is still
    // returned so the caller's ASSERT on the sheet count ends the test.
    QList<TXlsxSheet> readBack(const QString& file)
    {
        QString error;
        const QList<TXlsxSheet> sheets = ReadXlsxBack(file, &error);
        EXPECT_FALSE(sheets.isEmpty()) << error.toStdString();
        return sheets;
    }
    QString m_out;
};

} // namespace

TEST_F(ExportListToExcel, RowsAndCellsAsTextInTheTextFormat)
{
    const QString file = m_out + QStringLiteral("/lista.xlsx");
    // Each line is one row and each ';' starts the next cell: "a;b" fills A1 and B1, the empty
    // third line leaves row 3 blank, and ";;" leaves F4 blank so "po pustej" lands in G4. Values
    // that look like a number, a formula or a date must come back exactly as written.
    ASSERT_TRUE(::ExportListToExcel({QStringLiteral("a;b"), QStringLiteral("c"), QString(),
                                     QStringLiteral("007;=1+1;2024-05-01;12,50;Łódź ż;;po pustej")},
                                    file));
    const QList<TXlsxSheet> sheets = readBack(file);
    ASSERT_EQ(sheets.size(), 1);
    const TXlsxSheet& s = sheets[0];
    // The title is "Arkusz_", exactly 14 digits and "_1" for the first sheet.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Arkusz_\\d{14}_1$")).match(s.title).hasMatch())
        << s.title.toStdString();
    const QMap<QString, QString> expected{{"A1", "a"},     {"B1", "b"},      {"A2", "c"},
                                          {"A4", "007"},   {"B4", "=1+1"},   {"C4", "2024-05-01"},
                                          {"D4", "12,50"}, {"E4", "Łódź ż"}, {"G4", "po pustej"}};
    EXPECT_EQ(s.cells, expected); // row 3 and F4 are empty
    EXPECT_EQ(s.notText, 0);
    // The whole range of the grid's 100 columns is text, empty cells too.
    ASSERT_EQ(s.columns.size(), 1);
    EXPECT_EQ(s.columns[0].first, 1);
    EXPECT_EQ(s.columns[0].last, 100);
    // "@" is the spreadsheet number format for text.
    EXPECT_EQ(s.columns[0].numberFormat, QStringLiteral("@"));
}

// Writing to the same path twice must leave only the second content; the first call's B1 and A2
// must not survive.
TEST_F(ExportListToExcel, AnExistingFileIsReplaced)
{
    const QString file = m_out + QStringLiteral("/zamowienie.xlsx");
    ASSERT_TRUE(::ExportListToExcel({QStringLiteral("stary;wiersz"), QStringLiteral("drugi")}, file));
    ASSERT_TRUE(::ExportListToExcel({QStringLiteral("nowy")}, file));
    const QList<TXlsxSheet> sheets = readBack(file);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].cells, (QMap<QString, QString>{{"A1", "nowy"}}));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(m_out).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("zamowienie.xlsx")});
}

TEST_F(ExportListToExcel, MoreThan65536LinesGoOnInASecondWorkbook)
{
    // A dot in a folder's name must not take the second workbook elsewhere.
    const QString folder = m_out + QStringLiteral("/jan.kowalski/eksport");
    QStringList lines;
    // Every line has two cells, so each sheet holds twice its row count of values.
    for (int i = 1; i <= 70000; ++i)
        lines << QStringLiteral("wiersz %1;%2").arg(i).arg(i % 7);
    ASSERT_TRUE(::ExportListToExcel(lines, folder + QStringLiteral("/x.xlsx")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("x.xlsx"), QStringLiteral("x2.xlsx")}));
    const QList<TXlsxSheet> first = readBack(folder + QStringLiteral("/x.xlsx"));
    const QList<TXlsxSheet> second = readBack(folder + QStringLiteral("/x2.xlsx"));
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(first[0].maxRow, 65536);
    EXPECT_EQ(first[0].count, 2 * 65536);
    EXPECT_EQ(first[0].lastCell, QStringLiteral("B65536"));
    EXPECT_EQ(first[0].cells.value("A1"), QStringLiteral("wiersz 1"));
    EXPECT_EQ(second[0].cells.value("A1"), QStringLiteral("wiersz 65537"));
    EXPECT_EQ(second[0].cells.value("B1"), QString::number(65537 % 7));
    EXPECT_EQ(second[0].lastCell, QStringLiteral("B4464"));
    EXPECT_EQ(second[0].count, 2 * (70000 - 65536));
    EXPECT_EQ(first[0].notText + second[0].notText, 0);
    EXPECT_TRUE(first[0].title.endsWith(QStringLiteral("_1")));
    // Both workbooks carry the same title, each ending in "_1" because each has a single sheet.
    EXPECT_EQ(first[0].title, second[0].title);
}

// SaveGridAsWorkbook takes a grid, a sheet title prefix, the target path and whether to open the
// result. Of 300 columns the first sheet holds 256, up to IV (I = 9, V = 22, 9 * 26 + 22 = 256),
// and the second the other 44, up to AR (1 * 26 + 18 = 44).
TEST_F(ExportListToExcel, AGridWiderThan256ColumnsGetsASecondSheet)
{
    TTextGrid grid;
    grid.columns = 300;
    for (int r = 0; r < 3; ++r) {
        QStringList row;
        for (int c = 0; c < 300; ++c)
            row << QStringLiteral("r%1k%2").arg(r).arg(c);
        grid.rows << row;
    }
    const QString file = m_out + QStringLiteral("/szeroki.xlsx");
    ASSERT_TRUE(SaveGridAsWorkbook(grid, QStringLiteral("Dane_"), file, false));
    const QList<TXlsxSheet> sheets = readBack(file);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].title, QStringLiteral("Dane_1"));
    EXPECT_EQ(sheets[1].title, QStringLiteral("Dane_2"));
    EXPECT_EQ(sheets[0].count, 3 * 256);
    EXPECT_EQ(sheets[0].lastCell, QStringLiteral("IV3"));
    // Zero-based column 255 is the 256th, the last one on the first sheet; the second sheet
    // restarts at column A with grid column 256.
    EXPECT_EQ(sheets[0].lastValue, QStringLiteral("r2k255"));
    EXPECT_EQ(sheets[1].count, 3 * 44);
    EXPECT_EQ(sheets[1].cells.value("A1"), QStringLiteral("r0k256"));
    EXPECT_EQ(sheets[1].lastCell, QStringLiteral("AR3"));
    EXPECT_EQ(sheets[0].notText + sheets[1].notText, 0);
}

// The recorder catches file URLs handed to the desktop; with the last argument true the saved
// workbook is passed once, and with false nothing more is recorded.
TEST_F(ExportListToExcel, ShownWorkbooksOpenWithTheDesktopsProgram)
{
    TUrlRecorder files({QStringLiteral("file")});
    TTextGrid grid;
    grid.columns = 2;
    grid.rows << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    const QString file = m_out + QStringLiteral("/pokaz.xlsx");
    ASSERT_TRUE(SaveGridAsWorkbook(grid, QStringLiteral("Arkusz_"), file, true));
    ASSERT_EQ(files.Urls.size(), 1);
    EXPECT_EQ(files.Urls[0].toLocalFile(), file);
    // Hidden, nothing is opened.
    ASSERT_TRUE(SaveGridAsWorkbook(grid, QStringLiteral("Arkusz_"), file, false));
    EXPECT_EQ(files.Urls.size(), 1);
}

// A save that fails must return false and leave the previous workbook as it was, with no extra
// file beside it.
TEST_F(ExportListToExcel, AFailedSaveGivesFalseAndKeepsTheOldFile)
{
    const QString file = m_out + QStringLiteral("/stary.xlsx");
    TTextGrid grid;
    grid.columns = 1;
    grid.rows << QStringList{QStringLiteral("dobry")};
    ASSERT_TRUE(SaveGridAsWorkbook(grid, QStringLiteral("Arkusz_"), file, false));
    // A sheet name the format does not allow fails the workbook.
    EXPECT_FALSE(SaveGridAsWorkbook(grid, QStringLiteral("Arkusz[nie]:"), file, false));
    const QList<TXlsxSheet> sheets = readBack(file);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].cells.value("A1"), QStringLiteral("dobry"));
    EXPECT_EQ(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("stary.xlsx")});
    // A folder that cannot be made.
    QFile blocker(m_out + QStringLiteral("/plik"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(
        SaveGridAsWorkbook(grid, QStringLiteral("Arkusz_"), m_out + QStringLiteral("/plik/a.xlsx"), false));
}

// RefToCell takes a 1-based row and column. Worked: 27 = 1 * 26 + 1 gives AA, 52 = 1 * 26 + 26
// gives AZ, 53 = 2 * 26 + 1 gives BA, 78 = 2 * 26 + 26 gives BZ and 702 = 26 * 26 + 26 gives ZZ,
// so a column that is an exact multiple of 26 ends in Z.
TEST(RefToCell, ColumnLettersAndRow)
{
    const struct
    {
        int row, col;
        const char* ref;
    } cases[] = {{1, 1, "A1"},   {7, 26, "Z7"},           {1, 27, "AA1"},   {2, 52, "AZ2"},
                 {3, 53, "BA3"}, {65536, 256, "IV65536"}, {10, 78, "BZ10"}, {1, 702, "ZZ1"}};
    for (const auto& c : cases)
        EXPECT_EQ(RefToCell(c.row, c.col), QString::fromLatin1(c.ref)) << c.col;
}
