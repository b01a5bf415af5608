/*
 * Replaces the four date tokens in an operator's text with parts of the given date, taking the
 * Polish month name from the table below.
 */
#include "core/DateVariables.h"

QString ExpandDateVariables(const QString& text, const QDate& date)
{
    if (!date.isValid()) return text;
    static const char* const months[12] = {"styczeń",  "luty",        "marzec",   "kwiecień",
                                           "maj",      "czerwiec",    "lipiec",   "sierpień",
                                           "wrzesień", "październik", "listopad", "grudzień"};
    QString t = text;
    // Zero-padded to four digits, so year 987 gives 0987; <#M> likewise gives 03 for month 3,
    // while <#D> gives 3 for day 3.
    t.replace(QLatin1String("<#Y>"), QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
    t.replace(QLatin1String("<#M>"), QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
    t.replace(QLatin1String("<#m>"), QString::fromUtf8(months[date.month() - 1]));
    t.replace(QLatin1String("<#D>"), QString::number(date.day()));
    return t;
}
