#pragma once
// The address-point list of the report window: the statement for its source
// view, filter and sort, the count line, the details text and the delete.
// The filter's words are bound values with their own wildcards escaped.
#include "core/DedicatedSession.h"

#include <QString>
#include <QStringList>

// The list's sources in the order of the source combo: "Własne", "Tauron", "Fiberhost", "Nexera".
QStringList PaListSources();
QString PaListView(int source);  // "vPaDodane", ...
QString PaListTable(int source); // "PaDodane", ...

// The filter's terms: a text starting with a double quote is one phrase (the
// rest of it), otherwise the words between blanks.
QStringList PaFilterTerms(const QString& filter);

enum class TPaSort
{
    None,
    Ascending,
    Descending
};

// The sort of the list, one for the program's whole run.
struct TPaListSort
{
    QString Field;
    TPaSort Order = TPaSort::None;
    // A click on a column title: the sorted column goes ascending, descending,
    // none, ascending again; another column starts ascending.
    void TitleClick(const QString& field);
    // The title mark of a field's column: "+", "-" or nothing.
    QString Mark(const QString& field) const;
};
TPaListSort& PaListSort();

struct TPaListStatement
{
    QString Sql;      // "select * from <view> WHERE ... order by ..."
    QString CountSql; // the number of points the filter selects
    TArgs Args;       // of both
};
TPaListStatement PaListStatement(int source, const QString& filter, const TPaListSort& sort);

// "Ilość PA na liście " + the number in groups of three digits.
QString PaCountText(qint64 count);
// The point's identifier, locality, street and number and remarks, one per line.
QString PaDetailsText(int source, int paIndex);
// Deletes the point from the table of the list's source.
void DeletePaPoint(int source, int paIndex);
