#include "core/MapLinks.h"

#include "core/Funkcje.h"

const QString MapServiceBase = QStringLiteral("https://www.google.com");

QString AddressMapUrl(const QString& addressText)
{
    if (addressText.trimmed().isEmpty()) return QString();
    QString q = addressText;
    q.replace(QLatin1Char(' '), QLatin1Char('+'));
    return MapServiceBase + QStringLiteral("/maps?q=") + q;
}

QString CoordinatesMapUrl(const QString& latitude, const QString& longitude)
{
    const QString lat = DecimalCommaToPoint(latitude);
    const QString lon = DecimalCommaToPoint(longitude);
    return MapServiceBase + QStringLiteral("/maps/place/") + lat + QStringLiteral("N+") + lon +
           QStringLiteral("E/@") + lat + QLatin1Char(',') + lon;
}

bool ParseClipboardCoordinates(const QString& text, QString* latitude, QString* longitude)
{
    if (text.size() < 30 || text.size() > 45) return false;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 1) return false;
    // The text before the comma less its last character, and from the second
    // character after the comma on.
    *latitude = DecimalPointToComma(text.left(comma - 1));
    *longitude = DecimalPointToComma(text.mid(comma + 2));
    return true;
}
