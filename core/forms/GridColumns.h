#pragma once
// Column widths of a read-only grid from what it shows: each column as wide
// as its title and the rows read, and when that is wider than the grid, the
// widest columns give up width first (never below their titles), so names
// are not cut while other columns stand half empty.
class QTableView;

void FitColumnsToContents(QTableView* view);
