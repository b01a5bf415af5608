#include "platform/ExportListToExcel.h"

#include "platform/ProgramyZewnetrzne.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

constexpr int kSheetColumns = 256;
constexpr int kSheetRows = 65536;
constexpr int kListColumns = 100;

// The i-th workbook's file: i before the first "." of the file's own name, so
// a dot in a folder ("/home/jan.kowalski/") does not move it elsewhere.
QString workbookFileName(const QString& fileName, int i)
{
    if (i == 1) return fileName;
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    const int dot = fileName.indexOf(QLatin1Char('.'), slash + 1);
    const QString number = QString::number(i);
    return dot < 0 ? fileName + number : fileName.left(dot) + number + fileName.mid(dot);
}

// Workbook i (from 1) of the grid into FileName, through a temporary file
// beside it so a failure leaves any earlier file as it was.
bool writeWorkbook(const TTextGrid& grid, int i, int sheets, const QString& sheetName,
                   const QString& fileName)
{
    const int columns = grid.columns;
    const int rows = int(grid.rows.size());
    const int width = qMin(columns, kSheetColumns);
    const int height = qMin(rows, kSheetRows);

    // A free name beside the file; the workbook then makes it with the
    // permissions any new file of the operator gets.
    QString tempName;
    {
        QTemporaryFile reserve(QFileInfo(fileName).absolutePath() + QStringLiteral("/.xlsx-XXXXXX"));
        if (!reserve.open()) return false;
        tempName = reserve.fileName();
    }
    const QByteArray tempPath = QFile::encodeName(tempName);

    lxw_workbook_options options = {};
    // Rows go out as they are written: a 65536-row sheet needs no memory of its own.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(tempPath.constData(), &options);
    if (!book) return false;
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");

    bool ok = true;
    for (int j = 1; ok && j <= sheets; ++j) {
        const QByteArray name = (sheetName + QString::number(j)).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
        if (!sheet) {
            ok = false;
            break;
        }
        // Empty cells of the range are text too, as typed into later.
        if (width > 0 &&
            worksheet_set_column(sheet, 0, lxw_col_t(width - 1), LXW_DEF_COL_WIDTH, text) != LXW_NO_ERROR)
            ok = false;
        const int firstColumn = kSheetColumns * (j - 1);
        const int firstRow = kSheetRows * (i - 1);
        for (int r = 0; ok && r < height && firstRow + r < rows; ++r) {
            const QStringList& line = grid.rows[firstRow + r];
            const int last = qMin(int(line.size()), qMin(columns, firstColumn + width));
            for (int m = firstColumn; m < last; ++m) {
                const QString& cell = line[m];
                if (cell.isEmpty()) continue;
                if (worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(m - firstColumn),
                                           cell.toUtf8().constData(), text) != LXW_NO_ERROR) {
                    ok = false;
                    break;
                }
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) ok = false;
    // rename() replaces an existing file in one step.
    if (ok && std::rename(tempPath.constData(), QFile::encodeName(fileName).constData()) == 0) return true;
    QFile::remove(tempName);
    return false;
}

} // namespace

QString RefToCell(int row, int col)
{
    QString letters;
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

bool SaveGridAsWorkbook(const TTextGrid& grid, const QString& sheetName, const QString& fileName,
                        bool showApplication)
{
    if (fileName.isEmpty()) return false;
    // An empty grid still gives one workbook with one empty sheet.
    const int books = qMax(1, int((grid.rows.size() + kSheetRows - 1) / kSheetRows));
    const int sheets = qMax(1, (grid.columns + kSheetColumns - 1) / kSheetColumns);
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
    QStringList saved;
    for (int i = 1; i <= books; ++i) {
        const QString name = workbookFileName(fileName, i);
        if (!writeWorkbook(grid, i, sheets, sheetName, name)) return false;
        saved << name;
    }
    if (showApplication)
        for (const QString& name : saved)
            ShellOpenFile(name);
    return true;
}

bool ExportRowsToExcel(const QList<QStringList>& rows, const QString& fileName)
{
    TTextGrid grid;
    grid.columns = kListColumns;
    grid.rows = rows;
    for (const QStringList& cells : rows)
        grid.columns = qMax(grid.columns, int(cells.size()));
    QFile::remove(fileName);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    return SaveGridAsWorkbook(grid, QStringLiteral("Arkusz_") + now + QStringLiteral("_"), fileName, false);
}

bool ExportListToExcel(const QStringList& lines, const QString& fileName)
{
    QList<QStringList> rows;
    rows.reserve(lines.size());
    // Split as SplitToStringList splits: every ";" separates, empty cells stay.
    for (const QString& line : lines)
        rows.append(line.isEmpty() ? QStringList() : line.split(QLatin1Char(';')));
    return ExportRowsToExcel(rows, fileName);
}
