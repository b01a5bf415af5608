/*
 * Sizes a table's visible columns to their content, and when they overflow the viewport, caps
 * every column at the largest width that still fits; the cap never cuts a column below its title
 * or widens it past its content.
 */
#include "core/forms/GridColumns.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <vector>

namespace {

struct Column
{
    int section;
    int content; // title and rows
    int title;   // the title alone
};

// The total width when each column is held to cap, but not below its title and not above its
// content.
int widthWithCap(const std::vector<Column>& columns, int cap)
{
    int total = 0;
    for (const Column& c : columns)
        total += std::min(c.content, std::max(cap, c.title));
    return total;
}

} // namespace

void FitColumnsToContents(QTableView* view)
{
    QHeaderView* header = view->horizontalHeader();
    const bool stretch = header->stretchLastSection();
    // Stretching is switched off so the last column does not absorb the spare width while contents
    // are measured; the old setting is restored at the end.
    header->setStretchLastSection(false);
    view->resizeColumnsToContents();
    std::vector<Column> columns;
    int total = 0;
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s)) continue;
        const int title = header->sectionSizeHint(s);
        const int content = std::max(header->sectionSize(s), title);
        columns.push_back({s, content, title});
        total += content;
    }
    const int room = view->viewport()->width();
    if (room > 0 && total > room && !columns.empty()) {
        // The largest cap on a column's width that lets the columns fit.
        int low = 0, high = 0;
        for (const Column& c : columns)
            high = std::max(high, c.content);
        // Binary search for the largest fitting cap. Example: contents 300 and 100, titles 50 and
        // 50, room 250: a cap of 150 gives 150 + 100 = 250 and fits, 151 gives 251, so low ends at
        // 150.
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (widthWithCap(columns, mid) <= room)
                low = mid;
            else
                high = mid - 1;
        }
        for (const Column& c : columns)
            header->resizeSection(c.section, std::min(c.content, std::max(low, c.title)));
    } else {
        for (const Column& c : columns)
            header->resizeSection(c.section, c.content);
    }
    header->setStretchLastSection(stretch);
}
