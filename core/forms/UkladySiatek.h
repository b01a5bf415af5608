#pragma once
// The operator's grid layouts and list-view checks, kept among the stored
// files (MagazynBlob) and in the settings store.
#include <QByteArray>
#include <QString>
#include <future>
#include <utility>
#include <vector>

class QTableView;
class QTreeWidget;
class QWidget;

// Grid layouts: one per operator, form, grid and workstation, stored raw.
// The layout holds the columns in their order: field, title, width, visibility.
QString GridLayoutName(const QWidget* form, const QTableView* grid);
QByteArray GridLayoutBytes(const QTableView* grid);
void ApplyGridLayout(QTableView* grid, const QByteArray& layout);
// Stores the grid's layout, then applies it again (errors of that ignored).
void SaveGridLayout(QWidget* form, QTableView* grid);
// Applies the stored layout when there is one; in any case drops the sort
// sign ("+" or "-") that a sorted column's title carries.
void LoadGridLayout(QWidget* form, QTableView* grid);
// Deletes this operator's three main layouts of this workstation.
bool ResetMainGridLayouts();
// Reads the grids' layouts on the calling thread and stores them from a thread
// of their own (logout and close); the future tells when it is done.
std::shared_future<void>
SaveMainGridLayoutsThread(const std::vector<std::pair<QWidget*, QTableView*>>& grids);

// Checked items of a list view (first column checkable, first sub-item in
// column 1), kept per operator in the settings store.
void SaveListViewChecks(QTreeWidget* listView);
void LoadListViewChecks(QTreeWidget* listView);
