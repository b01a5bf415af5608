#include "core/FormatyLiczb.h"

namespace {

QString groupThousands(const QString& digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(' ');
        out += digits[i];
    }
    return out;
}

// Value rounded half away from zero to Places decimals, as text with a comma
// and grouped thousands; trailing zeros kept down to MinPlaces.
QString formatFixed(Amount4 value, int places, int minPlaces)
{
    qint64 raw = value.raw;
    const bool neg = raw < 0;
    if (neg) raw = -raw;
    qint64 div = 1;
    for (int i = places; i < 4; ++i)
        div *= 10;
    qint64 scaled = (raw + div / 2) / div; // value * 10^places
    qint64 pow = 1;
    for (int i = 0; i < places; ++i)
        pow *= 10;
    const qint64 whole = scaled / pow;
    QString frac =
        places > 0 ? QStringLiteral("%1").arg(scaled % pow, places, 10, QLatin1Char('0')) : QString();
    while (frac.size() > minPlaces && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString text = groupThousands(QString::number(whole));
    if (!frac.isEmpty()) text += QLatin1Char(',') + frac;
    if (neg && scaled != 0) text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace

QString FormatMoney(Amount4 value)
{
    return formatFixed(value, 2, 2);
}

QString FormatGeneral(Amount4 value)
{
    QString t = formatFixed(value, 4, 0);
    return t.remove(QLatin1Char(' '));
}

QString FormatQuantity(Amount4 value)
{
    return formatFixed(value, 3, 0);
}

QString FormatPercent(Amount4 value)
{
    return formatFixed(value, 2, 2) + QLatin1Char('%');
}
