// The one reader of amounts from outside text: what the text says, or a
// refusal that says why; never a rounded, cut or digits-only amount.
#include "core/AmountText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The stock money rules: two decimal places, grouping allowed, a sign and a currency word
// accepted.
TAmountTextRules money()
{
    return MoneyTextRules();
}
// Default rules: the cases show that they refuse a minus sign and a currency word.
TAmountTextRules noSign()
{
    TAmountTextRules r;
    return r;
}
// A null decimal character lets either a point or a comma serve as the decimal separator, decided
// by each text. A single separator before three digits could be either, so it is refused as
// ambiguous.
TAmountTextRules eitherDecimal()
{
    TAmountTextRules r = MoneyTextRules();
    r.decimal = QChar();
    return r;
}
// Without grouping, a point before three digits can only be read as decimals, and is refused for
// having too many places.
TAmountTextRules noGrouping()
{
    TAmountTextRules r = MoneyTextRules();
    r.grouping = false;
    return r;
}
// With the point as the decimal separator, a lone comma before two digits is still read as
// decimals, as in 1234,56. Before three digits it is refused as ambiguous.
TAmountTextRules pointDecimal()
{
    TAmountTextRules r = MoneyTextRules();
    r.decimal = QLatin1Char('.');
    return r;
}

} // namespace

// The range is fourteen whole digits: leading zeros do not count, and a fifteenth digit is refused
// whether grouped or not. Statement amounts need the comma, which may also end the text.
TEST(AmountText, ReadsWhatTheTextSaysOrRefusesWithTheReason)
{
    // The rules are given as a factory, so each case builds fresh rules; WholeNumberRules and
    // Mt940AmountRules are passed as functions directly.
    struct Case
    {
        const char* rule;
        std::function<TAmountTextRules()> rules;
        const char* text;
        const char* amount; // nullptr: refused
        const char* reason; // part of the refusal
    } cases[] = {
        {"a decimal comma", money, "80,5", "80.5", ""},
        {"a decimal point with one or two digits", money, "80.50", "80.5", ""},
        {"digits alone", money, "150", "150", ""},
        {"thousands grouped by a blank", money, "1 234,50", "1234.5", ""},
        {"thousands grouped by a no-break blank", money, "1\u00a0234,50", "1234.5", ""},
        {"thousands grouped by points before a comma", money, "-1.234,50", "-1234.5", ""},
        {"one point and three digits where the comma is decimal", money, "1.500", nullptr, "tysiące albo"},
        {"a point before three decimals of a price", money, "79.995", nullptr, "tysiące albo"},
        {"a point before three decimals of a quantity", [] { return QuantityTextRules(3); }, "0.250", nullptr,
         "tysiące albo"},
        {"a comma before three decimals of a quantity", [] { return QuantityTextRules(3); }, "0,250", "0.25",
         ""},
        {"one point and three digits without grouping", noGrouping, "1.500", nullptr, "więcej niż 2"},
        {"three groups by points", money, "1.234.567", "1234567", ""},
        {"commas grouping before a decimal point", money, "1,234.56", "1234.56", ""},
        {"a currency word", money, "59,90 zł", "59.9", ""},
        {"a currency code", money, "-12,50 PLN", "-12.5", ""},
        {"a leading plus", money, "+7,00", "7", ""},
        {"more than two decimals are refused, not rounded", money, "79,995", nullptr, "więcej niż 2 miejsca"},
        {"three decimals are not thousands where the comma is decimal", money, "12,345", nullptr,
         "więcej niż 2 miejsca"},
        {"two decimal commas", money, "7,9,00", nullptr, "więcej niż jeden separator dziesiętny"},
        {"a letter O for a zero", money, "1O9,00", nullptr, "„O” nie jest cyfrą"},
        {"a letter in a count", WholeNumberRules, "3O", nullptr, "„O” nie jest cyfrą"},
        {"a count with decimals", WholeNumberRules, "3,5", nullptr, "liczba musi być całkowita"},
        {"a count", WholeNumberRules, "14", "14", ""},
        {"groups not of three", money, "12 34,00", nullptr, "po trzy cyfry"},
        {"two kinds of grouping", money, "1 234.567,00", nullptr, "różne separatory"},
        {"a sign where none is allowed", noSign, "-150,00", nullptr, "znak „-” jest tu niedozwolony"},
        {"a currency where none is allowed", noSign, "150,00 zł", nullptr, "nie jest cyfrą"},
        {"a sign inside", money, "15-0", nullptr, "tylko przed liczbą"},
        {"nothing", money, "", nullptr, "brak cyfr"},
        {"a comma alone", money, ",", nullptr, "nie zaczyna się cyfrą"},
        {"a comma first", money, ",50", nullptr, "nie zaczyna się cyfrą"},
        {"a comma last", money, "150,", nullptr, "brak cyfr po separatorze"},
        {"past the range", money, "9999999999999999", nullptr, "zbyt duża"},
        {"fourteen whole digits grouped and signed", money, "-12 345 678 901 234,99", "-12345678901234.99",
         ""},
        {"fifteen whole digits grouped", money, "123 456 789 012 345,00", nullptr, "zbyt duża"},
        {"fifteen whole digits grouped by points", money, "123.456.789.012.345,00", nullptr, "zbyt duża"},
        {"fourteen whole digits after leading zeros", money, "0012345678901234", "12345678901234", ""},
        {"a minus zero", money, "-0,00", "0", ""},
        {"a no-break blank after the amount", money, "150,00\u00a0", "150", ""},
        {"thousands grouped by a narrow no-break blank", money, "1\u202f234,50", "1234.5", ""},
        {"a trailing group separator", money, "1.234.", nullptr, "po trzy cyfry"},
        {"a blank between the sign and the digits", money, "- 5,00", nullptr, "nie zaczyna się cyfrą"},
        {"the point decimal: a comma before three digits", pointDecimal, "1,500", nullptr, "tysiące albo"},
        {"the point decimal: three decimals are refused", pointDecimal, "1.500", nullptr, "więcej niż 2"},
        {"the point decimal: a lone comma with two digits", pointDecimal, "1234,56", "1234.56", ""},
        {"either separator: a point", eitherDecimal, "150.00", "150", ""},
        {"either separator: a comma", eitherDecimal, "1234,56", "1234.56", ""},
        {"either separator: a point before three digits", eitherDecimal, "1.500", nullptr, "tysiące albo"},
        {"either separator: a comma before three digits", eitherDecimal, "12,345", nullptr, "tysiące albo"},
        {"either separator: both", eitherDecimal, "1.234,50", "1234.5", ""},
        {"either separator: grouping points", eitherDecimal, "1.234.567", "1234567", ""},
        {"a statement amount: the comma alone", Mt940AmountRules, "150,", "150", ""},
        {"a statement amount: one decimal", Mt940AmountRules, "150,5", "150.5", ""},
        {"a statement amount: one grosz", Mt940AmountRules, "0,01", "0.01", ""},
        {"a statement amount: leading zeros", Mt940AmountRules, "000000015000,00", "15000", ""},
        {"a statement amount: millions", Mt940AmountRules, "1234567,89", "1234567.89", ""},
        {"a statement amount without its comma", Mt940AmountRules, "15000", nullptr, "brak przecinka"},
        {"a statement amount grouped", Mt940AmountRules, "1 500,00", nullptr, "separator tysięcy"},
        {"a statement amount with a point", Mt940AmountRules, "24.4", nullptr,
         "separatorem dziesiętnym jest"},
        {"a statement amount with both separators", Mt940AmountRules, "1,500.00", nullptr,
         "separatorem dziesiętnym jest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The texts are decoded from UTF-8, so the no-break and narrow no-break blanks reach the
        // reader intact.
        const TAmountRead r = ReadAmountText(QString::fromUtf8(c.text), c.rules());
        if (c.amount) {
            ASSERT_TRUE(r.ok) << r.reason.toStdString();
            // The expected amount is parsed from a point-decimal string and compared by raw value,
            // so "80.5" matches a reading of "80,50" exactly.
            Amount4 want;
            ASSERT_TRUE(Amount4::tryParse(QString::fromLatin1(c.amount), want));
            EXPECT_EQ(r.value.raw, want.raw) << c.text;
        } else {
            // On a wrong acceptance the message shows what the text was read as.
            EXPECT_FALSE(r.ok) << c.text << " read as " << r.value.toSqlText().toStdString();
            // Every refusal starts by quoting the rejected text, followed by its reason, which
            // must contain the case's fragment.
            EXPECT_TRUE(
                r.reason.startsWith(QStringLiteral("'%1' nie jest poprawną").arg(QString::fromUtf8(c.text))))
                << r.reason.toStdString();
            EXPECT_TRUE(r.reason.contains(QString::fromUtf8(c.reason))) << r.reason.toStdString();
        }
    }
}
