/*
 * Turns a date typed by an operator or read from a file into a QDate, or into a Polish reason why
 * it was refused; a date is never moved to a neighbouring day. ReadDateText makes every decision.
 * ReadTypedDateText only reorders the dotted day-first form into year-first order before calling
 * it, and widens a format refusal so it names both accepted forms.
 */
#include "core/DateText.h"

#include <QLocale>

TDateText ReadDateText(const QString& text)
{
    const QString t = text.trimmed();
    TDateText r;
    const auto digits = [&t](int from, int count) {
        for (int i = from; i < from + count; ++i)
            if (!t.at(i).isDigit() || t.at(i).unicode() > '9') return false;
        return true;
    };
    if (t.size() != 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-') || !digits(0, 4) ||
        !digits(5, 2) || !digits(8, 2)) {
        r.Reason = QStringLiteral("„%1” nie jest datą w postaci rrrr-mm-dd").arg(text);
        return r;
    }
    const int year = t.left(4).toInt(), month = t.mid(5, 2).toInt(), day = t.mid(8, 2).toInt();
    if (year < 1900) {
        r.Reason = QStringLiteral("rok %1 jest poza zakresem dat programu").arg(year);
        return r;
    }
    if (month < 1 || month > 12) {
        r.Reason = QStringLiteral("miesiąc %1 nie istnieje").arg(month);
        return r;
    }
    // Here the month is 1..12 and the year is at least 1900, so the first of the month is always
    // valid. For day 30 in month 02 of a non-leap year, days is 28 and the reason names luty.
    const int days = QDate(year, month, 1).daysInMonth();
    if (day < 1 || day > days) {
        static const QLocale polish(QLocale::Polish, QLocale::Poland);
        r.Reason = QStringLiteral("dzień %1 nie istnieje: %2 %3 ma %4 dni")
                       .arg(day)
                       .arg(polish.standaloneMonthName(month).toLower())
                       .arg(year)
                       .arg(days);
        return r;
    }
    r.Date = QDate(year, month, day);
    return r;
}

TDateText ReadTypedDateText(const QString& text)
{
    const QString t = text.trimmed();
    // Only the two dot positions are checked here; "dd.mm.rrrr" is rebuilt as "rrrr-mm-dd", so
    // ReadDateText checks the other eight characters.
    const bool dotted = t.size() == 10 && t.at(2) == QLatin1Char('.') && t.at(5) == QLatin1Char('.');
    TDateText r = ReadDateText(
        dotted ? t.mid(6, 4) + QLatin1Char('-') + t.mid(3, 2) + QLatin1Char('-') + t.left(2) : t);
    // Range and day refusals are kept; only the format refusal, which quotes the rebuilt text, is
    // replaced by one quoting what was typed.
    if (!r.Ok() && r.Reason.contains(QLatin1String("rrrr-mm-dd")))
        r.Reason =
            QStringLiteral("„%1” nie jest datą w postaci rrrr-mm-dd ani dd.mm.rrrr").arg(text.trimmed());
    return r;
}
