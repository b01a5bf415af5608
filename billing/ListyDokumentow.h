#pragma once
// What the lists of invoices, corrections and payment demands configure
// alike, read from the kind's row: the statement (view, key, number order),
// the filters of the list's check boxes and date bounds, the totals line and
// the red of an overdue row. No widgets here: each list reads its own check
// boxes into TDocumentListFilter.
#include "core/Column.h"
#include "core/GridColumnRows.h"
#include "core/ListStatement.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

struct TDocumentKind;
class TQuery;

// A column the search box looks in, named without the kind's prefix: one of
// the document's table, of its KSeF row, or of the list view ("User").
class TDocumentSearchColumn
{
public:
    TDocumentSearchColumn(TDocColumn column) : m_column(column) {}
    TDocumentSearchColumn(TInvoiceColumn column) : m_column(column) {}
    TDocumentSearchColumn(TKsefColumn column) : m_column(column) {}
    TDocumentSearchColumn(const char* viewColumn) : m_column(viewColumn) {}
    // The column under the kind's prefix.
    QString Of(const TDocumentKind& kind) const;

private:
    std::variant<TDocColumn, TInvoiceColumn, TKsefColumn, const char*> m_column;
};

// The kind's list view, key, tie-break and number order; `search` are the
// columns the search box looks in.
TListConfig DocumentListConfig(const TDocumentKind& kind,
                               std::initializer_list<TDocumentSearchColumn> search);

// The columns the invoice, correction and demand lists show, in their order:
// the KSeF status only for the kinds that go to KSeF.
std::vector<TGridColumn> DocumentListColumns(const TDocumentKind& kind);

// The filters a list has ticked; a list without a check box leaves its
// filter off.
struct TDocumentListFilter
{
    bool overdue = false;             // "Tylko po terminie"
    std::optional<QDate> from, to;    // the issue date's bounds
    std::optional<QString> mainUsers; // "Filtrowanie wg tableli głównej": the main grid's list
    bool cashOnly = false;            // "gotówkowe"
    bool offline = false;             // "OFFLINE": the KSeF status OFFLINE
};
void AddDocumentListFilters(TListCondition& c, const TDocumentKind& kind, const TDocumentListFilter& f);

// The totals line: the count, what is left to settle and the gross sum.
std::function<QString(const TQuery&)> DocumentListTotals(const TDocumentKind& kind);
// Red text for a row whose due date has passed with something left to settle.
std::function<QColor(const TQuery&, int row)> DocumentListOverdueColor(const TDocumentKind& kind);
