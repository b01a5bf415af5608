#include "core/WholeNumberText.h"

namespace {

TWholeNumber read(const QString& field, const QString& text, qint64 min, qint64 max, const qint64* emptyAs)
{
    TWholeNumber r;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (emptyAs)
            r.Value = *emptyAs;
        else
            r.Reason = QStringLiteral("%1: pole jest puste, a ma być liczbą całkowitą").arg(field);
        return r;
    }
    qsizetype i = 0;
    const bool negative = t.at(0) == QLatin1Char('-');
    if (negative) i = 1;
    bool digits = i < t.size() && t.size() - i <= 18;
    for (; i < t.size() && digits; ++i)
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9')) digits = false;
    if (!digits) {
        r.Reason = QStringLiteral("%1: „%2” nie jest liczbą całkowitą").arg(field, t);
        return r;
    }
    const qint64 v = t.toLongLong();
    if (v < min || v > max) {
        r.Reason = QStringLiteral("%1: %2 jest poza zakresem %3..%4").arg(field).arg(v).arg(min).arg(max);
        return r;
    }
    r.Value = v;
    return r;
}

} // namespace

TWholeNumber ReadWholeNumber(const QString& field, const QString& text, qint64 min, qint64 max)
{
    return read(field, text, min, max, nullptr);
}

TWholeNumber ReadWholeNumber(const QString& field, const QString& text, qint64 min, qint64 max,
                             qint64 emptyAs)
{
    return read(field, text, min, max, &emptyAs);
}

bool NoDocumentNumber(const QString& text)
{
    const TWholeNumber n = ReadWholeNumber(QString(), text, -999999999999999999LL, 999999999999999999LL, 0);
    return n.Ok() && n.Value <= 0;
}

QString DocumentNumberSpelling(const QString& text)
{
    if (text.trimmed().isEmpty()) return text;
    const TWholeNumber n = ReadWholeNumber(QString(), text, -999999999999999999LL, 999999999999999999LL);
    return n.Ok() ? QString::number(n.Value) : text;
}
