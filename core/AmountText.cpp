#include "core/AmountText.h"

#include "core/WholeNumberText.h"

#include <QStringList>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

QString digitWord(int n)
{
    if (n == 1) return QStringLiteral("1 miejsce");
    if (n >= 2 && n <= 4) return QStringLiteral("%1 miejsca").arg(n);
    return QStringLiteral("%1 miejsc").arg(n);
}

} // namespace

TAmountTextRules MoneyTextRules()
{
    TAmountTextRules r;
    r.sign = true;
    r.currency = true;
    r.maxWholeDigits = 14;
    return r;
}

TAmountTextRules WholeNumberRules()
{
    TAmountTextRules r;
    r.maxDecimals = 0;
    r.sign = false;
    r.numberWord = true;
    return r;
}

TAmountTextRules QuantityTextRules(int decimals)
{
    TAmountTextRules r = MoneyTextRules();
    r.currency = false;
    r.maxDecimals = decimals;
    // The quantity columns are decimal(16, decimals): a longer whole part
    // would be stored as the column's largest value without a word.
    r.maxWholeDigits = 16 - decimals;
    r.numberWord = true;
    return r;
}

TSpeedRead ReadSpeedPairText(const QString& text)
{
    TSpeedRead out;
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2) {
        out.reason = QStringLiteral("'%1' nie jest prędkością w postaci pobieranie/wysyłanie").arg(text);
        return out;
    }
    const TWholeNumber down = ReadWholeNumber(QString(), parts[0], CountForm());
    const TWholeNumber up = ReadWholeNumber(QString(), parts[1], CountForm());
    if (!down.Ok() || !up.Ok()) {
        out.reason = down.Ok() ? up.Reason : down.Reason;
        return out;
    }
    out.ok = true;
    out.down = down.Value;
    out.up = up.Value;
    return out;
}

QString FieldRefusal(const QString& field, const TAmountRead& read)
{
    return field + QStringLiteral(": ") + read.reason;
}

TAmountTextRules Mt940AmountRules()
{
    TAmountTextRules r;
    r.grouping = false;
    r.otherDecimal = false;
    r.separatorRequired = true;
    r.emptyDecimals = true;
    return r;
}

TAmountRead ReadAmountText(const QString& text, const TAmountTextRules& rules)
{
    TAmountRead out;
    auto refuse = [&](const QString& why) {
        out.ok = false;
        out.reason =
            QStringLiteral("'%1' nie jest poprawną %2: %3")
                .arg(text, rules.numberWord ? QStringLiteral("liczbą") : QStringLiteral("kwotą"), why);
        return out;
    };
    QString t = text.trimmed();
    if (rules.currency) {
        for (const char* word : {"zł", "PLN"}) {
            const QString w = QString::fromUtf8(word);
            if (t.endsWith(w, Qt::CaseInsensitive)) {
                t.chop(w.size());
                t = t.trimmed();
                break;
            }
        }
    }
    if (t.isEmpty()) {
        if (rules.emptyIsZero && text.trimmed().isEmpty()) {
            out.ok = true;
            return out;
        }
        return refuse(QStringLiteral("brak cyfr"));
    }
    qsizetype i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+') || t[0] == QChar(0x2212)) {
        if (!rules.sign) return refuse(QStringLiteral("znak „%1” jest tu niedozwolony").arg(t[0]));
        out.negative = t[0] != QLatin1Char('+');
        i = 1;
    }
    const QStringView body = QStringView(t).sliced(i);
    if (body.isEmpty()) return refuse(QStringLiteral("brak cyfr"));
    int commas = 0, points = 0, blanks = 0;
    for (const QChar c : body) {
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == QLatin1Char(','))
            ++commas;
        else if (c == QLatin1Char('.'))
            ++points;
        else if (isBlank(c))
            ++blanks;
        else if (c == QLatin1Char('-') || c == QLatin1Char('+'))
            return refuse(QStringLiteral("znak „%1” może stać tylko przed liczbą").arg(c));
        else
            return refuse(QStringLiteral("„%1” nie jest cyfrą").arg(c));
    }
    if (!body.front().isDigit()) return refuse(QStringLiteral("liczba nie zaczyna się cyfrą"));
    // Which character is the decimal separator, if any.
    const QChar primary = rules.decimal;
    const QChar other = primary == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    qsizetype decimalAt = -1;
    auto countOf = [&](QChar c) { return c == QLatin1Char(',') ? commas : points; };
    if (primary.isNull() && commas + points == 1) {
        const qsizetype at = std::max(body.indexOf(QLatin1Char(',')), body.indexOf(QLatin1Char('.')));
        if (body.size() - at - 1 == 3)
            return refuse(QStringLiteral("„%1” przed trzema cyframi może oddzielać tysiące albo część "
                                         "dziesiętną")
                              .arg(body[at]));
        decimalAt = at;
    } else if (primary.isNull() && !(commas && points)) {
        // Several of one kind: thousands ("1.234.567").
    } else if (commas && points) {
        // Both: the last one is the decimal separator, the other groups thousands.
        const qsizetype lastComma = body.lastIndexOf(QLatin1Char(','));
        const qsizetype lastPoint = body.lastIndexOf(QLatin1Char('.'));
        decimalAt = std::max(lastComma, lastPoint);
        if (!primary.isNull() && body[decimalAt] != primary && !rules.otherDecimal)
            return refuse(QStringLiteral("separatorem dziesiętnym jest „%1”").arg(primary));
        if (countOf(body[decimalAt]) > 1)
            return refuse(QStringLiteral("więcej niż jeden separator dziesiętny „%1”").arg(body[decimalAt]));
    } else if (countOf(primary) > 1) {
        return refuse(QStringLiteral("więcej niż jeden separator dziesiętny „%1”").arg(primary));
    } else if (countOf(primary) == 1) {
        decimalAt = body.indexOf(primary);
    } else if (countOf(other) == 1 && !rules.otherDecimal) {
        if (!rules.grouping) return refuse(QStringLiteral("separatorem dziesiętnym jest „%1”").arg(primary));
    } else if (countOf(other) == 1) {
        // The other separator alone stands for the decimal one ("79.99"), so
        // before exactly three digits it may as well group thousands:
        // "79.995" is 79,995 or 79 995, and neither is taken for the other.
        const qsizetype at = body.indexOf(other);
        if (rules.grouping && body.size() - at - 1 == 3)
            return refuse(QStringLiteral("„%1” przed trzema cyframi może oddzielać tysiące albo część "
                                         "dziesiętną")
                              .arg(other));
        decimalAt = at;
    }
    QStringView whole = decimalAt < 0 ? body : body.first(decimalAt);
    const QStringView frac = decimalAt < 0 ? QStringView() : body.sliced(decimalAt + 1);
    for (const QChar c : frac)
        if (!c.isDigit()) return refuse(QStringLiteral("po separatorze dziesiętnym stoi „%1”").arg(c));
    if (decimalAt >= 0 && frac.isEmpty() && !rules.emptyDecimals)
        return refuse(QStringLiteral("brak cyfr po separatorze dziesiętnym"));
    if (decimalAt < 0 && rules.separatorRequired)
        return refuse(QStringLiteral("brak przecinka dziesiętnego"));
    if (frac.size() > rules.maxDecimals) {
        if (rules.maxDecimals == 0) return refuse(QStringLiteral("liczba musi być całkowita"));
        return refuse(QStringLiteral("więcej niż %1 po przecinku").arg(digitWord(rules.maxDecimals)));
    }
    // The whole part: digits, or groups of three after a first group of one to three.
    QString digits;
    digits.reserve(whole.size());
    QChar groupSep;
    qsizetype groupLen = 0;
    bool grouped = false;
    for (qsizetype k = 0; k < whole.size(); ++k) {
        const QChar c = whole[k];
        if (c.isDigit()) {
            digits += c;
            ++groupLen;
            continue;
        }
        const QChar kind = isBlank(c) ? QLatin1Char(' ') : c;
        if (!rules.grouping) return refuse(QStringLiteral("niedozwolony separator tysięcy „%1”").arg(c));
        if (grouped && kind != groupSep) return refuse(QStringLiteral("różne separatory tysięcy"));
        if ((!grouped && (groupLen < 1 || groupLen > 3)) || (grouped && groupLen != 3))
            return refuse(QStringLiteral("tysiące nie są pogrupowane po trzy cyfry"));
        grouped = true;
        groupSep = kind;
        groupLen = 0;
    }
    if (grouped && groupLen != 3) return refuse(QStringLiteral("tysiące nie są pogrupowane po trzy cyfry"));
    out.separated = grouped || decimalAt >= 0;
    if (rules.maxWholeDigits > 0) {
        qsizetype significant = digits.size();
        for (qsizetype k = 0; k < digits.size() - 1 && digits.at(k) == QLatin1Char('0'); ++k)
            --significant;
        if (significant > rules.maxWholeDigits) return refuse(QStringLiteral("liczba jest zbyt duża"));
    }
    qint64 w = 0;
    for (const QChar c : digits)
        if (__builtin_mul_overflow(w, 10, &w) || __builtin_add_overflow(w, c.digitValue(), &w))
            return refuse(QStringLiteral("liczba jest zbyt duża"));
    qint64 f = 0;
    for (qsizetype k = 0; k < 4; ++k)
        f = f * 10 + (k < frac.size() ? frac[k].digitValue() : 0);
    qint64 raw = 0;
    if (__builtin_mul_overflow(w, Amount4::Scale, &raw) || __builtin_add_overflow(raw, f, &raw))
        return refuse(QStringLiteral("liczba jest zbyt duża"));
    out.value = Amount4::fromRaw(out.negative ? -raw : raw);
    out.wholeDigits = digits;
    out.fractionDigits = frac.toString();
    out.ok = true;
    return out;
}
