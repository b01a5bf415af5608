#pragma once
// A date written by someone else (a typed field, a file's column): read as
// "rrrr-mm-dd" or refused with the reason, never turned into another day.
#include <QDate>
#include <QString>

struct TDateText
{
    QDate Date;     // invalid when refused
    QString Reason; // Polish, empty when read
    bool Ok() const { return Date.isValid(); }
};

// "2026-02-28" reads; "2026-02-30" is refused ("luty 2026 ma 28 dni"), as are
// "2026-2-3", "2026-13-01" and any text around the date.
TDateText ReadDateText(const QString& text);

// A date an operator typed into a date field: "rrrr-mm-dd" as above, or the
// Polish "dd.mm.rrrr" ("29.02.2024"); a day that does not exist is refused
// in either, never moved to the next month.
TDateText ReadTypedDateText(const QString& text);
