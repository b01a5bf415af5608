/*
 * Reads and checks the text held by the document line and template item dialogs, formats amounts
 * back into edit fields and captions, and copies a catalogue service into the row being filled.
 * Every reader passes a copy of the column's rules to ReadAmountText, mostly with empty text
 * allowed as zero, and turns a refusal into the field's message. CheckLineInput chains the name
 * check, those readers and the range checks in the order the dialog reports them.
 */
#include "billing/Pozycje.h"

#include "core/AmountText.h"
#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/Query.h"

#include <cmath>

namespace {

const Amount4 kMaxDiscount = Amount4::fromRaw(999900); // 99.99

} // namespace

QString ReadLineNumbers(const TLineInput& input, TLineNumbers& out)
{
    // Each number as its column keeps it: "79,995" is refused, not stored as 80,00.
    const struct
    {
        const char* field;
        const QString& text;
        TAmountTextRules rules;
        Amount4& value;
    } numbers[] = {{"Ilość", input.quantity, QuantityTextRules(3), out.quantity},
                   {"Cena brutto", input.price, MoneyTextRules(), out.price},
                   {"Rabat", input.discount, MoneyTextRules(), out.discount}};
    for (const auto& n : numbers) {
        // n is const, so its rules are copied before empty text is allowed to read as 0.
        TAmountTextRules rules = n.rules;
        rules.emptyIsZero = true;
        const TAmountRead read = ReadAmountText(n.text, rules);
        if (!read.ok) return FieldRefusal(QString::fromUtf8(n.field), read);
        n.value = read.value;
    }
    return QString();
}

QString ReadTypedMoney(const QString& field, const QString& text, Amount4& out)
{
    TAmountTextRules rules = MoneyTextRules();
    rules.emptyIsZero = true;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) return FieldRefusal(field, read);
    out = read.value;
    return QString();
}

std::optional<Amount4> PreviewAmount(const QString& text)
{
    TAmountTextRules rules = MoneyTextRules();
    rules.emptyIsZero = true;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) return std::nullopt;
    return read.value;
}

QString ReadPaidText(const QString& text, Amount4& paid)
{
    // The column keeps two decimals: "79,995" is refused, never stored as 80,00.
    TAmountTextRules rules = MoneyTextRules();
    rules.emptyIsZero = true;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) return QStringLiteral("Kwota wpłacona: ") + read.reason;
    paid = read.value;
    return QString();
}

QString AmountEditText(Amount4 value, int places)
{
    QString t = value.roundedTo(places).toSqlText(); // "-12.3400"
    if (t.contains(QLatin1Char('.'))) {
        // Trailing zeros are dropped only when there is a decimal point, so "1200" keeps its
        // zeros. For example 1.5000 becomes "1.5", and 12.0000 becomes "12." and then "12".
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    // A text of "-0" is shown as plain "0".
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

QString MoneyEditText(Amount4 value)
{
    QString t = value.roundedTo(2).toSqlText();
    // After rounding to two places, the last two of the four decimals from toSqlText are zeros:
    // "1234.5000" loses them and becomes "1234,50".
    t.chop(2);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString MoneyText(Amount4 value)
{
    const Amount4 r = value.roundedTo(2);
    // This is the magnitude in grosze; the sign is put back in front of the grouped digits.
    const qint64 cents = (r.raw < 0 ? -r.raw : r.raw) / 100;
    QString whole = QString::number(cents / 100);
    // A space goes in after every three digits counted from the right: 1234567 becomes "1234 567",
    // then "1 234 567". Numbers with fewer than four digits get no space.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(' '));
    return QStringLiteral("%1%2,%3 zł")
        .arg(r.raw < 0 ? QStringLiteral("-") : QString(), whole)
        .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString CheckLineInput(const TLineInput& input)
{
    if (input.name.trimmed().isEmpty()) return QStringLiteral("Proszę uzupełnić pole z nazwą pozycji");
    TLineNumbers n;
    const QString unread = ReadLineNumbers(input, n);
    if (!unread.isEmpty()) return unread;
    // These are checked only after all three numbers have read: quantity must be positive, price
    // nonzero, and discount from 0 up to but not including 100.
    if (n.quantity <= Amount4{}) return QStringLiteral("Ilość musi być wieksza niż zero");
    if (n.price.isZero()) return QStringLiteral("Cena musi być różna od zera");
    if (n.discount < Amount4{} || n.discount >= Amount4::fromInt(100))
        return QStringLiteral("Nieprawidłowa wartość rabatu");
    return QString();
}

QString ClampDiscountText(const QString& discount)
{
    // What does not read stays as typed, for "Zapisz" to name.
    TAmountTextRules rules = MoneyTextRules();
    // Unlike the other readers, empty text is not turned into 0 here, and up to four decimals are
    // read, so "99,995" is clamped rather than left for "Zapisz". A negative discount reads and
    // stays as typed for CheckLineInput to refuse.
    rules.maxDecimals = 4;
    const TAmountRead d = ReadAmountText(discount, rules);
    if (d.ok && d.value > kMaxDiscount) return QStringLiteral("99,99");
    return discount;
}

Amount4 PriceAfterDiscount(Amount4 price, Amount4 discount)
{
    // Worked in long double and rounded once: a price of 100,00 with a discount of 15 gives 100 *
    // 0.85 = 85,00.
    return Amount4::fromLongDouble(price.toLongDouble() * (1.0L - discount.toLongDouble() / 100.0L));
}

bool TemplateItemSuspended(Amount4 price, Amount4 quantity)
{
    if (price.isZero()) return true;
    // Whole number, half to even: 0.4 and 0.5 both give 0.
    return std::nearbyint(quantity.toDouble()) == 0.0;
}

const QStringList& GtuCodeTexts()
{
    // Built once, on the first call, and kept afterwards; callers hold a reference to it.
    static const QStringList codes = [] {
        QStringList l;
        for (int i = 0; i <= 13; ++i)
            l << QString::number(i);
        return l;
    }();
    return codes;
}

const QStringList& ServiceGroupTexts()
{
    static const QStringList groups{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                    QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                    QStringLiteral("10")};
    return groups;
}

QColor OneOffServiceColor()
{
    return BlendColors(QColor(255, 128, 64), QColor(Qt::white), 1, 2);
}

void CopyServiceToRow(const TQuery& services, TQuery& target, char kind, int userIndex)
{
    // from and to look a column up by name on the current row of each query, and the helpers below
    // copy one column while keeping its type.
    auto from = [&](const TDbColumn& name) { return services.FieldByName(name); };
    auto to = [&](const TDbColumn& name) { return target.FieldByName(name); };
    auto text = [&](const TDbColumn& dst, const TDbColumn& src) {
        to(dst)->SetAsString(from(src)->AsString());
    };
    auto money = [&](const TDbColumn& dst, const TDbColumn& src) {
        to(dst)->SetAsCurrency(from(src)->AsCurrency());
    };
    auto integer = [&](const TDbColumn& dst, const TDbColumn& src) {
        to(dst)->SetAsInteger(from(src)->AsInteger());
    };
    switch (kind) {
    case 'F':
        text(col::FVP_NAZWAUSLUGI, col::USL_NAZWAUSLUGI);
        text(col::FVP_JEDNMIARY, col::USL_JEDNMIARY);
        text(col::FVP_SYMBOL, col::USL_SYMBOL);
        money(col::FVP_CENABRUTTO, col::USL_CENABRUTTO);
        text(col::FVP_STAWKAVAT_TXT, col::USL_STAWKAVAT_TXT);
        money(col::FVP_RABAT, col::USL_RABAT);
        integer(col::FVP_GTU, col::USL_GTU);
        break;
    // A payment demand line takes no VAT rate and no GTU code from the service.
    case 'P':
        text(col::PZP_NAZWAUSLUGI, col::USL_NAZWAUSLUGI);
        text(col::PZP_JEDNMIARY, col::USL_JEDNMIARY);
        text(col::PZP_SYMBOL, col::USL_SYMBOL);
        money(col::PZP_CENABRUTTO, col::USL_CENABRUTTO);
        money(col::PZP_RABAT, col::USL_RABAT);
        break;
    // Only a template item takes the subscriber, the one-off flag, the service group and the cost.
    case 'S':
        to(col::UFV_INDEXUSER)->SetAsInteger(userIndex);
        text(col::UFV_NAZWAUSLUGI, col::USL_NAZWAUSLUGI);
        text(col::UFV_JEDNMIARY, col::USL_JEDNMIARY);
        text(col::UFV_SYMBOL, col::USL_SYMBOL);
        money(col::UFV_CENABRUTTO, col::USL_CENABRUTTO);
        text(col::UFV_STAWKAVAT_TXT, col::USL_STAWKAVAT_TXT);
        money(col::UFV_RABAT, col::USL_RABAT);
        integer(col::UFV_CZYJEDNORAZOWA, col::USL_CZYJEDNORAZOWA);
        integer(col::UFV_GTU, col::USL_GTU);
        integer(col::UFV_GRUPAUSLUG, col::USL_GRUPAUSLUG);
        money(col::UFV_KOSZTBRUTTO, col::USL_KOSZTBRUTTO);
        break;
    default:
        // A correction line keeps its own after-values: the picker changes nothing there.
        break;
    }
}
