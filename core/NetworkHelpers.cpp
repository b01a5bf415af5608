#include "core/NetworkHelpers.h"

#include "core/DbError.h"
#include "core/Funkcje.h"

#include <QStringList>

namespace {

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

QString hexDigits(const QString& text)
{
    QString out;
    for (QChar c : text.toUpper())
        if (isHex(c)) out.append(c);
    return out;
}

// A whole number of digits only, within 0..max.
bool wholeNumber(const QString& s, int max)
{
    if (s.isEmpty() || s.size() > 9) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return s.toInt() <= max;
}

// The standard integer conversion: digits that fit a signed 32-bit number.
qint32 toInt32(const QString& digits)
{
    bool ok = false;
    const qint32 v = digits.toInt(&ok);
    if (!ok) throw ConvertError(digits);
    return v;
}

} // namespace

void SplitIpOctets(const QString& text, int& a, int& b, int& c, int& d)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    int* out[] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
        *out[i] = 0;
        if (i >= parts.size()) continue;
        bool ok = false;
        const qint64 v = DigitsOnly(parts[i]).toLongLong(&ok);
        if (ok && v <= 255) *out[i] = int(v);
    }
}

const TBandwidthField BandwidthFields[4] = {{"PASMODOWNLOADDZIEN", "Pasmo Download Dzień"},
                                            {"PASMOUPLOADDZIEN", "Pasmo Upload Dzień"},
                                            {"PASMODOWNLOADNOC", "Pasmo Download Noc"},
                                            {"PASMOUPLOADNOC", "Pasmo Upload Noc"}};

bool BandwidthTextValue(const QString& text, qint64& bits)
{
    bits = 0;
    const QString t = text.trimmed();
    if (t.isEmpty()) return true;
    qsizetype i = 0;
    qint64 mantissa = 0, scale = 1;
    int whole = 0, fraction = 0;
    auto digit = [&](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (; i < t.size() && digit(t[i]); ++i, ++whole) {
        if (whole >= 10) return false;
        mantissa = mantissa * 10 + (t[i].unicode() - u'0');
    }
    if (whole == 0) return false;
    if (i < t.size() && (t[i] == QLatin1Char(',') || t[i] == QLatin1Char('.'))) {
        for (++i; i < t.size() && digit(t[i]); ++i, ++fraction) {
            if (fraction >= 6) return false;
            mantissa = mantissa * 10 + (t[i].unicode() - u'0');
            scale *= 10;
        }
        if (fraction == 0) return false;
    }
    while (i < t.size() && t[i] == QLatin1Char(' '))
        ++i;
    qint64 factor = 1;
    if (i < t.size()) {
        switch (t[i].unicode()) {
        case u'k':
            factor = 1024;
            break;
        case u'M':
            factor = kBandwidthMega;
            break;
        case u'G':
            factor = kBandwidthMega * 1024;
            break;
        default:
            return false;
        }
        ++i;
    }
    // Bits are whole: a decimal part needs a letter to scale it.
    if (i != t.size() || (fraction > 0 && factor == 1)) return false;
    // Sixteen digits times 2^30 fit 128 bits; rounded half up.
    const __int128 value = (__int128(mantissa) * factor * 2 + scale) / (__int128(scale) * 2);
    if (value > kBandwidthMax) return false;
    bits = qint64(value);
    return true;
}

QString BandwidthTextToNumber(const QString& text)
{
    if (text.trimmed().isEmpty()) return QString();
    qint64 bits = 0;
    if (!BandwidthTextValue(text, bits))
        throw EDatabaseError(BandwidthRefusal(text, QString()), QStringLiteral("EConvertError"));
    return QString::number(bits);
}

QString BandwidthFieldsRefusal(const std::function<QString(const QString& textColumn)>& textOf,
                               QString* failed)
{
    for (const TBandwidthField& band : BandwidthFields) {
        const QString column = QLatin1String(band.Column) + QStringLiteral("TXT");
        const QString text = textOf(column);
        qint64 bits = 0;
        if (BandwidthTextValue(text, bits)) continue;
        if (failed) *failed = column;
        return BandwidthRefusal(text, QString::fromUtf8(band.Caption));
    }
    return QString();
}

QString BandwidthRefusal(const QString& text, const QString& field)
{
    return QStringLiteral("Nieprawidłowa wartość pasma \"%1\"").arg(text) +
           (field.isEmpty() ? QString() : QStringLiteral(" w opcji \"%1\"").arg(field)) +
           QStringLiteral(". Proszę wpisać liczbę, a po niej k lub M (np. 512k, 20M).");
}

int CidrMaskBits(const QString& text)
{
    QStringView t = QStringView(text).trimmed();
    if (t.startsWith(QLatin1Char('/'))) t = t.mid(1);
    if (t.isEmpty() || t.size() > 2) return -1;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    const int bits = t.toInt();
    return bits <= 32 ? bits : -1;
}

QString CidrMaskRefusal(const QString& text, const QString& field)
{
    return QStringLiteral("Nieprawidłowa maska sieci \"%1\" w opcji \"%2\". Proszę wpisać liczbę od 0 do 32 "
                          "(np. 24).")
        .arg(text, field);
}

QString BandwidthNumberToText(const QString& text)
{
    if (text.isEmpty()) return QString();
    const qint32 n = toInt32(DigitsOnly(text));
    if (n / 1048576 > 0) return QString::number(n / 1048576) + QLatin1Char('M');
    if (n / 1024 > 0) return QString::number(n / 1024) + QLatin1Char('k');
    return QString::number(n);
}

QString FormatMacAddress(const QString& text, const QString& separator, int letters)
{
    QString hex = hexDigits(text);
    if (hex.size() != 12 || separator.size() >= 2) return text;
    if (letters == 0) hex = hex.toLower();
    QStringList groups;
    const int width = separator == QLatin1String(".") ? 4 : 2;
    for (int i = 0; i < 12; i += width)
        groups << hex.mid(i, width);
    return groups.join(separator);
}

bool IsValidIpAddress(const QString& text)
{
    if (text == QLatin1String("0.0.0.0") || text.size() < 7 || !text.contains(QLatin1Char('.'))) return false;
    // Three parts end at a dot; the fourth at the first colon after them (the port is not examined).
    QStringList parts;
    qsizetype from = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'), from);
        if (dot < 0) return false;
        parts << text.mid(from, dot - from);
        from = dot + 1;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'), from);
    parts << (colon < 0 ? text.mid(from) : text.mid(from, colon - from));
    for (const QString& p : parts)
        if (!wholeNumber(p, 255)) return false;
    return true;
}

bool IsValidMacAddress(const QString& text)
{
    return text.isEmpty() || hexDigits(text).size() == 12;
}
