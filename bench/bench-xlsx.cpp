// Spreadsheet output: ExportListToExcel against the same cells written by
// plain libxlsxwriter calls in a loop, side by side in one run.
//   bench-xlsx [--lines N] [--cells C] [--rounds R]
// Default: 70,000 lines of 20 cells, best of 3 rounds each. Prints xlsx_ms
// (lines to file through ExportListToExcel: splitting, the grid, the text
// format), bare_ms (the cells already split and in UTF-8, the same workbook
// options and format) and their ratio.
#include "bench/common/BenchSupport.h"
#include "platform/ExportListToExcel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

// The cells a wholesale order sheet holds: names, numbers with leading zeros, dates, amounts.
QString cellText(int line, int cell)
{
    switch (cell % 5) {
    case 0:
        return QStringLiteral("Kowalski Łukasz %1").arg(line);
    case 1:
        return QStringLiteral("%1").arg(line * 7 + cell, 8, 10, QLatin1Char('0'));
    case 2:
        return QStringLiteral("2025-%1-%2")
            .arg(1 + line % 12, 2, 10, QLatin1Char('0'))
            .arg(1 + cell, 2, 10, QLatin1Char('0'));
    case 3:
        return QStringLiteral("%1,%2").arg(line % 1000).arg(cell % 100, 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("ul. Piotrkowska %1/%2").arg(line % 300).arg(cell);
    }
}

qint64 bareWrite(const std::vector<std::vector<std::string>>& rows, const QString& file)
{
    QElapsedTimer t;
    t.start();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Arkusz_20250101120000_1");
    worksheet_set_column(sheet, 0, 99, LXW_DEF_COL_WIDTH, text);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].c_str(), text);
    workbook_close(book);
    return t.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int lineCount = 70000, cellCount = 20, rounds = 3;
    const std::vector<TBenchOption> table = {
        BenchNumber("--lines", lineCount, "lines of the list"),
        BenchNumber("--cells", cellCount, "cells a line"),
        BenchNumber("--rounds", rounds, "rounds each way, the best taken")};
    if (!ParseBenchArgs(app.arguments(), table,
                        [&] { return lineCount >= 1 && cellCount >= 1 && rounds >= 1; }))
        return 2;

    QStringList lines;
    std::vector<std::vector<std::string>> rows(static_cast<size_t>(lineCount));
    for (int l = 0; l < lineCount; ++l) {
        QStringList cells;
        for (int c = 0; c < cellCount; ++c) {
            cells << cellText(l, c);
            rows[size_t(l)].push_back(cells.last().toStdString());
        }
        lines << cells.join(QLatin1Char(';'));
    }
    // Past 65,536 lines ExportListToExcel writes a second workbook; so does the bare loop.
    const size_t perBook = 65536;
    std::vector<std::vector<std::string>> first(rows.begin(), rows.begin() + std::min(rows.size(), perBook));
    std::vector<std::vector<std::string>> rest(rows.begin() + std::min(rows.size(), perBook), rows.end());

    QTemporaryDir dir;
    qint64 best = -1, bestBare = -1;
    qint64 bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        if (!ExportListToExcel(lines, dir.filePath(QStringLiteral("lista.xlsx")))) {
            std::fprintf(stderr, "ExportListToExcel failed\n");
            return 1;
        }
        const qint64 ms = t.elapsed();
        best = best < 0 ? ms : std::min(best, ms);
        bytes = QFileInfo(dir.filePath(QStringLiteral("lista.xlsx"))).size() +
                QFileInfo(dir.filePath(QStringLiteral("lista2.xlsx"))).size();

        qint64 bare = bareWrite(first, dir.filePath(QStringLiteral("bare.xlsx")));
        if (!rest.empty()) bare += bareWrite(rest, dir.filePath(QStringLiteral("bare2.xlsx")));
        bestBare = bestBare < 0 ? bare : std::min(bestBare, bare);
    }
    std::printf("lines: %d\n", lineCount);
    std::printf("cells_per_line: %d\n", cellCount);
    std::printf("xlsx_ms: %lld\n", best);
    std::printf("bare_ms: %lld\n", bestBare);
    std::printf("ratio: %.2f\n", bestBare > 0 ? double(best) / double(bestBare) : 0.0);
    std::printf("xlsx_mb: %.1f\n", bytes / 1048576.0);
    return 0;
}
