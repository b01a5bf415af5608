#include "core/CoordinateText.h"

#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TCoordinateRead ReadCoordinateText(const QString& text, int range)
{
    TCoordinateRead out;
    const QString t = text.trimmed();
    auto refuse = [&](const QString& why) {
        out.reason = QStringLiteral("„%1” nie jest współrzędną: %2").arg(t, why);
        return out;
    };
    if (t.isEmpty()) return refuse(QStringLiteral("brak liczby"));
    qsizetype i = t.at(0) == QLatin1Char('-') ? 1 : 0;
    const qsizetype wholeStart = i;
    while (i < t.size() && isDigit(t.at(i)))
        ++i;
    const qsizetype whole = i - wholeStart;
    if (whole == 0 || whole > 3) return refuse(QStringLiteral("przed separatorem ma być od 1 do 3 cyfr"));
    QString plain = t.left(i);
    if (i < t.size()) {
        if (t.at(i) != QLatin1Char('.') && t.at(i) != QLatin1Char(','))
            return refuse(QStringLiteral("„%1” nie jest cyfrą ani separatorem").arg(t.at(i)));
        const qsizetype fractionStart = ++i;
        while (i < t.size() && isDigit(t.at(i)))
            ++i;
        if (i < t.size()) return refuse(QStringLiteral("„%1” nie jest cyfrą").arg(t.at(i)));
        // A map writes up to about 17 decimals; more would be no place at all.
        if (i == fractionStart || i - fractionStart > 20)
            return refuse(QStringLiteral("po separatorze ma być od 1 do 20 cyfr"));
        plain += QLatin1Char('.') + t.mid(fractionStart);
    }
    // The range by the digits: "90.00000000000000000001" is past the pole,
    // though no double tells it from 90.
    const int wholeValue = t.mid(wholeStart, whole).toInt();
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const bool fractionZero =
        point < 0 || plain.mid(point + 1).count(QLatin1Char('0')) == plain.size() - point - 1;
    bool ok = false;
    const double v = plain.toDouble(&ok); // the grammar above admits nothing else
    if (!ok || wholeValue > range || (wholeValue == range && !fractionZero))
        return refuse(QStringLiteral("poza zakresem -%1..%1").arg(range));
    out.ok = true;
    out.value = v;
    return out;
}
