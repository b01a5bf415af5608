#pragma once
// The one reading of a number typed or kept as text for a number column of
// the schema, so that no text reaches the server for it to convert (in the
// empty SQL mode it stores "7,5" in a count as 8, "1O" as 1, "abc" as 0).
#include <QString>

class TField;

// A number column's text as the program reads it: a count by ReadWholeNumber
// within the column's range (empty: 0), a decimal by ReadAmountText with the
// column's decimals (a point before three digits is ambiguous where thousands
// may be grouped). `sql` is the value for the column, else `reason` names the
// caption.
struct TColumnText
{
    QString sql;
    QString reason;
};
TColumnText ReadColumnText(const TField& f, const QString& caption, const QString& text);

// A number kept in a text column (a radio band in GHz): digits with a decimal
// comma or point, at most maxDecimals of them, no thousands; `sql` is written
// with a point and without trailing zeros ("5,280" is "5.28"), "" for an
// empty text.
TColumnText ReadDecimalText(const QString& caption, const QString& text, int maxDecimals);
