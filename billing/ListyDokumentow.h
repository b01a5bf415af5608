#pragma once
// What the lists of invoices, corrections and payment demands configure
// alike, read from the kind's row: the statement (view, key, number order),
// the filters of the list's check boxes and date bounds, the totals line and
// the red of an overdue row. No widgets here: each list reads its own check
// boxes into TDocumentListFilter.
#include "core/ListStatement.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

struct TDocumentKind;
class TQuery;

// The kind's list view, key, tie-break and number order; `search` are the
// columns the search box looks in, without the kind's prefix ("NUMERTXT").
TListConfig DocumentListConfig(const TDocumentKind& kind, std::initializer_list<const char*> search);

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
