#pragma once
// Spreadsheet output: the office's sheets (wholesale orders, address lists,
// accounting exports) as .xlsx workbooks written with libxlsxwriter. Every
// cell is text in the text format "@", so numbers, dates and leading zeros
// stay as written. A sheet holds at most 256 columns and 65536 rows; a larger
// grid becomes more sheets (columns) and more workbooks (rows).
#include <QList>
#include <QString>
#include <QStringList>

// Cells by column and row, both from 0; Columns may exceed the longest row
// (the missing cells are empty).
struct TTextGrid
{
    int columns = 0;
    QList<QStringList> rows;

    QString Cell(int column, int row) const
    {
        if (row < 0 || row >= rows.size()) return QString();
        const QStringList& r = rows[row];
        return column >= 0 && column < r.size() ? r[column] : QString();
    }
};

// "A1" style reference of Row and Col, both counted from 1: 27 is column
// "AA", 52 "AZ", 53 "BA", 256 "IV".
QString RefToCell(int row, int col);

// Writes Grid as workbooks: the rows in blocks of 65536, one workbook per
// block, FileName for the first and the i-th with i before the first "." of
// the file's name ("x.xlsx", "x2.xlsx"); the columns in blocks of 256, one
// sheet each, named SheetName + 1, 2, ... Missing folders are made, existing
// files replaced only once the new one is complete. With ShowApplication the
// saved workbooks are opened with the desktop's program. True when every
// workbook was saved; false without a message otherwise.
bool SaveGridAsWorkbook(const TTextGrid& grid, const QString& sheetName, const QString& fileName,
                        bool showApplication);

// Rows of cells as a grid of 100 columns (more when a row has more cells),
// written over FileName with sheets "Arkusz_" + the digits of now
// ("yyyyMMddhhmmss") + "_" + the sheet's number. A cell is written as it is,
// ";" and all. False when the workbook could not be written.
bool ExportRowsToExcel(const QList<QStringList>& rows, const QString& fileName);
// The same for lines of ";"-separated cells (empty cells kept, no quoting):
// only for lines whose values cannot hold a ";" (a value typed by the
// operator goes through ExportRowsToExcel).
bool ExportListToExcel(const QStringList& lines, const QString& fileName);
