#include "core/ColumnText.h"

#include "core/AmountText.h"
#include "core/Query.h"
#include "core/WholeNumberText.h"

TColumnText ReadColumnText(const TField& f, const QString& caption, const QString& text)
{
    TColumnText out;
    qint64 min = 0, max = 0;
    switch (f.DataType) {
    case ftSmallint:
        min = -32768, max = 32767;
        break;
    case ftWord:
        max = 65535;
        break;
    case ftInteger:
    case ftAutoInc:
        min = -2147483648LL, max = 2147483647LL;
        break;
    case ftLargeint:
        min = -999999999999999999LL, max = 999999999999999999LL;
        break;
    default:
        break;
    }
    if (max != 0) {
        // An emptied count is 0, as the column's default.
        const TWholeNumber n = ReadWholeNumber(caption, text, min, max, 0);
        out.reason = n.Reason;
        if (n.Ok()) out.sql = QString::number(n.Value);
        return out;
    }
    // A decimal column: money and quantities take their own decimals, as
    // their readers everywhere; past a coordinate's seven, zeros change
    // nothing ("52,229700000" pasted from a map).
    const int places = f.DataType == ftBCD ? f.Decimals : 15;
    TAmountTextRules rules = MoneyTextRules();
    rules.maxDecimals = places <= 3 ? places : 64;
    rules.currency = places == 2;
    rules.numberWord = places != 2;
    rules.emptyIsZero = true;
    rules.emptyDecimals = true; // "12," is 12
    // A coordinate is never written with thousands grouped: its point is decimal.
    rules.grouping = places <= 3;
    // decimal(M,D) is shown M + 2 wide (sign and point): M - D whole digits.
    rules.maxWholeDigits = f.DataType == ftBCD && f.Size - places - 2 > 0 ? f.Size - places - 2 : 14;
    TAmountRead read = ReadAmountText(text, rules);
    QString fraction = read.fractionDigits;
    while (fraction.size() > places && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (read.ok && fraction.size() > places) {
        read.ok = false;
        read.reason = QStringLiteral("'%1' nie jest poprawną %2: więcej niż %3 po przecinku")
                          .arg(text, rules.numberWord ? QStringLiteral("liczbą") : QStringLiteral("kwotą"),
                               places == 1                  ? QStringLiteral("1 miejsce")
                               : places >= 2 && places <= 4 ? QStringLiteral("%1 miejsca").arg(places)
                                                            : QStringLiteral("%1 miejsc").arg(places));
    }
    if (!read.ok) {
        out.reason = FieldRefusal(caption, read);
        return out;
    }
    QString whole = read.wholeDigits;
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // The digits as typed, not through Amount4: a coordinate keeps all seven.
    out.sql = (read.negative && (whole != QLatin1String("0") || !fraction.isEmpty()) ? QStringLiteral("-")
                                                                                     : QString()) +
              whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
    return out;
}

TColumnText ReadDecimalText(const QString& caption, const QString& text, int maxDecimals)
{
    TColumnText out;
    if (text.trimmed().isEmpty()) return out;
    TAmountTextRules rules = MoneyTextRules();
    rules.maxDecimals = maxDecimals;
    rules.currency = false;
    rules.sign = false; // no band is below zero
    rules.numberWord = true;
    // "5.280" is five and a bit, never 5280: such a number is not grouped.
    rules.grouping = false;
    rules.maxWholeDigits = 6;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) {
        out.reason = FieldRefusal(caption, read);
        return out;
    }
    QString whole = read.wholeDigits, fraction = read.fractionDigits;
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    out.sql = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    return out;
}
