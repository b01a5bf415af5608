#include "core/BandwidthKeyFilter.h"

#include <QKeyEvent>

bool IsDigitKey(const QString& t)
{
    return t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9');
}

bool IsTypedCharacter(const QKeyEvent* k)
{
    const QString t = k->text();
    return !t.isEmpty() && (t[0] >= QLatin1Char(' ') || t[0] == QLatin1Char('\b'));
}

bool BandwidthKeyRefused(const QKeyEvent* k)
{
    if (!IsTypedCharacter(k)) return false;
    const QString t = k->text();
    return !(IsDigitKey(t) || t == QLatin1String("k") || t == QLatin1String("M") || t == QLatin1String("G") ||
             t == QLatin1String(",") || t == QLatin1String(".") || t == QLatin1String("\b"));
}

bool TBandwidthKeyFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && BandwidthKeyRefused(static_cast<QKeyEvent*>(e))) return true;
    return QObject::eventFilter(watched, e);
}
