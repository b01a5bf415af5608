/*
 * Tests the text, encoding, number, VAT-rate, tax-number, phone, colour, scaling and key-list
 * helpers from the core headers with GoogleTest. The string filters run as one parameterised
 * suite, each compared for exact equality with its expected output. The other tests loop over
 * local tables of cases and stream each case's rule into the failure message, so a failing row
 * names itself. The VatRates tests call SetVatRateTexts before ReadVatRateText, so the set of
 * known rates is in place first. The DPI test changes the global DpiScale and restores it before
 * it ends.
 */
#include "core/Funkcje.h"
#include "core/VatRates.h"

#include "core/forms/FormLogo.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>
#include <QStringList>

namespace {

// One row of the parameterised suite: fn is the filter under test, applied to in and compared with
// out, and rule names the row.
struct TextCase
{
    const char* rule;
    QString (*fn)(const QString&);
    QString in;
    QString out;
};

// GoogleTest prints a parameter with operator<<, so a failing row shows its rule instead of a byte
// dump of the struct.
std::ostream& operator<<(std::ostream& os, const TextCase& c)
{
    return os << c.rule;
}

class TextFilters : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TextFilters, GiveTheExactText)
{
    const TextCase& c = GetParam();
    // Exact equality, so a filter that also trims or alters anything beyond its rule fails here.
    EXPECT_EQ(c.fn(c.in), c.out) << c.rule;
}

// Points to note: RemoveAngleBrackets deletes only the brackets, so "<b>x</b>" leaves "bx/b".
// XmlEscape escapes an ampersand even when it already starts an entity. ToIdentifierText turns
// each of the fourteen marks, the blank included, into an underscore, drops € and é, and keeps
// "!".
INSTANTIATE_TEST_SUITE_P(
    Funkcje, TextFilters,
    ::testing::Values(
        TextCase{"quotes go", RemoveDoubleQuotes, QStringLiteral("a\"b\"\"c"), QStringLiteral("abc")},
        TextCase{"commas become points", CommasToPoints, QStringLiteral("1,5,0"), QStringLiteral("1.5.0")},
        TextCase{"decimal comma to point", DecimalCommaToPoint, QStringLiteral("12,50"),
                 QStringLiteral("12.50")},
        TextCase{"decimal point to comma", DecimalPointToComma, QStringLiteral("12.50"),
                 QStringLiteral("12,50")},
        TextCase{"line breaks go", RemoveLineBreaks, QStringLiteral("a\r\nb\nc\r"), QStringLiteral("abc")},
        TextCase{"angle brackets go", RemoveAngleBrackets, QStringLiteral("<b>x</b>"),
                 QStringLiteral("bx/b")},
        TextCase{"blanks go, tabs stay", RemoveSpaces, QStringLiteral(" 12 34\t5 "),
                 QStringLiteral("1234\t5")},
        TextCase{"digits only", DigitsOnly, QStringLiteral("PL 123-456-32-18"), QStringLiteral("1234563218")},
        TextCase{"file name: trimmed of controls, unsafe characters dropped", SafeFileNameText,
                 QStringLiteral("\t Faktura_1/2026 \"A&B\"? <x>'\\ \r\n"),
                 QStringLiteral("Faktura12026 AB x")},
        TextCase{"xml: trimmed, four entities, apostrophe stays", XmlEscape,
                 QStringLiteral("  Kowalski & \"Syn\" <sp. j.> 'x'  "),
                 QStringLiteral("Kowalski &amp; &quot;Syn&quot; &lt;sp. j.&gt; 'x'")},
        TextCase{"xml: an entity is escaped again", XmlEscape, QStringLiteral("&amp;"),
                 QStringLiteral("&amp;amp;")},
        TextCase{"xml: control characters XML does not allow are dropped, tab and breaks stay", XmlEscape,
                 QStringLiteral("Nowak\vSp\x01\x1f\tz\r\no.o.\x0c Kowalski"),
                 QStringLiteral("NowakSp\tz\r\no.o. Kowalski")},
        TextCase{"polish letters stripped, others stay", StripPolishLetters,
                 QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ äß"),
                 QStringLiteral("Zazolc gesla jazn ACELNOSZZ äß")},
        TextCase{"identifier from a town name", ToIdentifierText, QStringLiteral("Łódź Główna-1"),
                 QStringLiteral("Lodz_Glowna_1")},
        TextCase{"identifier: all 14 punctuation marks, non-ascii dropped", ToIdentifierText,
                 QStringLiteral(". )(,;'\"/&+-=:x€é!"), QStringLiteral("______________x!")},
        TextCase{"like: wildcards and the escape taken literally", EscapeLikeText, QStringLiteral("50%_a\\b"),
                 QStringLiteral("50\\%\\_a\\\\b")}));

// ---------------------------------------------------------------- lists

struct SplitCase
{
    const char* rule;
    QString sep;
    QString text;
    QStringList pieces;
};

// SplitIntoStrings appends to a list it is given. Each case therefore starts from {"was"} and
// expects that item to stay at the front, while SplitToStringList must return the same pieces on
// their own.
TEST(Funkcje, SplitIntoStringsKeepsEmptyPiecesAndAppends)
{
    const SplitCase cases[] = {
        {"empty pieces kept", QStringLiteral(","), QStringLiteral("a,,b"), {"a", "", "b"}},
        {"trailing separator gives a last empty piece", QStringLiteral(","), QStringLiteral("a,"), {"a", ""}},
        {"two-character separator", QStringLiteral("; "), QStringLiteral("a; b"), {"a", "b"}},
        {"case-sensitive separator", QStringLiteral("X"), QStringLiteral("axbXc"), {"axb", "c"}},
        {"empty text adds nothing", QStringLiteral(","), QString(), {}},
        {"empty separator adds the text whole", QString(), QStringLiteral("a,b"), {"a,b"}},
        {"no separator in the text", QStringLiteral(","), QStringLiteral("abc"), {"abc"}},
    };
    for (const SplitCase& c : cases) {
        QStringList list{QStringLiteral("was")};
        SplitIntoStrings(c.sep, c.text, list);
        EXPECT_EQ(list, QStringList{QStringLiteral("was")} + c.pieces) << c.rule;
        EXPECT_EQ(SplitToStringList(c.sep, c.text), c.pieces) << c.rule;
    }
}

// Empty items still get their separators ("a; ; b"), and an empty list joins to an empty string.
TEST(Funkcje, JoinStringList)
{
    EXPECT_EQ(JoinStringList(QStringLiteral("; "), {"a", "", "b"}), QStringLiteral("a; ; b"));
    EXPECT_EQ(JoinStringList(QStringLiteral(","), {}), QString());
}

// Only ASCII letters fold: "łódź" and "ŁÓDŹ" differ, yet "aŁb" matches "AŁB" because Ł is the same
// on both sides. A length difference alone also makes the texts unequal.
TEST(Funkcje, SameTextNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameTextNoCase(QStringLiteral("Userdb"), QStringLiteral("USERDB")));
    EXPECT_FALSE(SameTextNoCase(QStringLiteral("łódź"), QStringLiteral("ŁÓDŹ")));
    EXPECT_TRUE(SameTextNoCase(QStringLiteral("aŁb"), QStringLiteral("AŁB")));
    EXPECT_FALSE(SameTextNoCase(QStringLiteral("ab"), QStringLiteral("abc")));
}

// Inserted text is not searched again, so "aaa" with a→aa ends as six a's rather than growing
// further. Matching is case-sensitive, and removing every match can leave an empty string.
TEST(Funkcje, ReplaceAllDoesNotRescanItsReplacements)
{
    EXPECT_EQ(ReplaceAll(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa")),
              QStringLiteral("aaaaaa"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("xAx"), QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("xAx"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("abab"), QStringLiteral("ab"), QString()), QString());
}

// ---------------------------------------------------------------- code page 1250

TEST(Funkcje, Cp1250RoundTripOfThePolishLetters)
{
    const QString polish = QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ");
    // The checks need one byte per character in the encoded form, and both decoders must give back
    // the original text exactly.
    const QByteArray cp = StringToCp1250(polish);
    EXPECT_EQ(cp.size(), polish.size()) << "one byte per letter";
    EXPECT_EQ(uchar(cp.at(2)), 0xBF) << "ż";
    EXPECT_EQ(uchar(cp.at(3)), 0xF3) << "ó";
    EXPECT_EQ(uchar(cp.at(4)), 0xB3) << "ł";
    EXPECT_EQ(Cp1250ToUtf8(cp), polish.toUtf8());
    EXPECT_EQ(Cp1250ToString(cp), polish);
}

// A byte with no character makes the whole result empty rather than partial. The 20000 bytes each
// decode to two UTF-8 bytes, so the 40000 expected shows that no size limit cuts the result.
TEST(Funkcje, Cp1250ToUtf8FailsOnAByteWithoutCharacterAndHasNoLengthBound)
{
    // 0x98 is undefined in code page 1250.
    EXPECT_EQ(Cp1250ToUtf8(QByteArray("ab\x98", 3)), QByteArray());
    // Whole files pass: an empty result would write an empty file.
    const QByteArray big(20000, '\xB9'); // ą
    EXPECT_EQ(Cp1250ToUtf8(big).size(), 40000);
}

TEST(Funkcje, Utf8ToCp1250DropsWhatTheCodePageCannotHold)
{
    // Characters the code page lacks (the arrow, the CJK sign) are dropped while € is kept. An
    // invalid UTF-8 byte is also skipped rather than failing the whole conversion.
    EXPECT_EQ(Cp1250ToString(Utf8ToCp1250(QStringLiteral("Łuk→€漢z").toUtf8())), QStringLiteral("Łuk€z"));
    EXPECT_EQ(Utf8ToCp1250(QByteArray("a\xFF"
                                      "b")),
              QByteArray("ab"))
        << "broken UTF-8 is dropped too";
}

// DecodeWebText decodes only the &#039; entity. It replaces runs of seven blanks with one in two
// passes: 49 blanks become 7 and then 1, while 343 become 49 and then 7 and stop there.
// Non-Polish, non-ASCII text is dropped, which leaves the two blanks around it.
TEST(Funkcje, DecodeWebText)
{
    const struct
    {
        const char* rule;
        QByteArray in;
        QString out;
    } cases[] = {
        {"apostrophe entity", QStringLiteral("O&#039;Neil").toUtf8(), QStringLiteral("O'Neil")},
        {"other entities stay", QByteArray("A &amp; B"), QStringLiteral("A &amp; B")},
        {"seven blanks become one", QByteArray("a       b"), QStringLiteral("a b")},
        {"two passes: 49 blanks become 7 then 1", QByteArray("a") + QByteArray(49, ' ') + "b",
         QStringLiteral("a b")},
        {"three passes would be needed: 343 blanks end as 7", QByteArray("a") + QByteArray(343, ' ') + "b",
         QStringLiteral("a       b")},
        {"six blanks stay", QByteArray("a      b"), QStringLiteral("a      b")},
        {"Polish kept, the rest dropped", QStringLiteral("Spółka 漢 z o.o.").toUtf8(),
         QStringLiteral("Spółka  z o.o.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeWebText(c.in), c.out) << c.rule;
}

// ---------------------------------------------------------------- numbers

TEST(Funkcje, VatRateFactor)
{
    const struct
    {
        // raw is the factor times 10000: "23%" gives 12300, which is 1.23, and "zw", "0%" and "NP"
        // all give 10000, a factor of one.
        QString rate;
        qint64 raw;
    } cases[] = {
        {QStringLiteral("23%"), 12300}, {QStringLiteral("8"), 10800},  {QStringLiteral("zw"), 10000},
        {QStringLiteral("5 %"), 10500}, {QStringLiteral("0%"), 10000}, {QStringLiteral("NP"), 10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VatRateFactor(c.rate).raw, c.raw) << c.rate.toStdString();
    // The largest int rate still converts because 10000 + rate × 100 is taken in 64 bits. One more
    // than that throws an EDatabaseError whose ClassName is EConvertError, and a twenty-digit rate
    // throws as well.
    EXPECT_EQ(VatRateFactor(QStringLiteral("2147483647")).raw, 10000 + 2147483647LL * 100);
    try {
        VatRateFactor(QStringLiteral("2147483648"));
        ADD_FAILURE() << "no conversion error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EConvertError"));
    }
    EXPECT_THROW(VatRateFactor(QStringLiteral("99999999999999999999%")), EDatabaseError);
    // No rate is no factor: a line is never totalled as if it had one.
    for (const char* rate : {"", "8,5%", "abc", "23%%", "-8%"})
        EXPECT_THROW(VatRateFactor(QString::fromLatin1(rate)), EDatabaseError) << rate;
}

TEST(VatRates, OneReaderOfRateTexts)
{
    // The rate set is installed from a date, so each case is read against that set.
    SetVatRateTexts(QDate(2026, 1, 1));
    const struct
    {
        const char *typed, *stored;
    } cases[] = {{"23%", "23%"}, {"23", "23%"}, {"23 %", "23%"}, {" ZW ", "zw"}, {"np", "np"}, {"0", "0%"},
                 {"8,5%", ""},   {"22%", ""},   {"", ""},        {"23%x", ""},   {"8.0%", ""}};
    // Blanks around or inside a rate are dropped, "%" is added to a bare number, and exemption
    // words are lowercased. A decimal rate, an unknown rate such as 22%, or trailing text gives an
    // empty Text.
    for (const auto& c : cases) {
        const TVatRateText r = ReadVatRateText(QString::fromUtf8(c.typed));
        EXPECT_EQ(r.Text, QString::fromUtf8(c.stored)) << c.typed;
        // Ok() must be true exactly when the stored text is non-empty. A refused text also leaves
        // a Reason that begins with "stawka VAT".
        EXPECT_EQ(r.Ok(), *c.stored != 0) << c.typed;
        if (!r.Ok()) {
            EXPECT_TRUE(r.Reason.startsWith(QStringLiteral("stawka VAT"))) << c.typed;
        }
    }
}

// Rate texts as spreadsheets and other programs write them: a non-breaking
// space, capitals, the abbreviation's full stop; a rate the program has no
// group for ("oo", reverse charge) is refused, never stored.
TEST(VatRates, RateTextsAsOtherProgramsWriteThem)
{
    // Each text this reader accepts must also be taken by VatRateFactor without throwing, which
    // ties the two readers together.
    SetVatRateTexts(QDate(2026, 1, 1));
    const struct
    {
        const char *typed, *stored;
    } cases[] = {{"23\u00A0%", "23%"}, {"ZW", "zw"},  {"np.", "np"},  {"zw.", "zw"},      {"NP.", "np"},
                 {"0%", "0%"},         {"5 %", "5%"}, {"\t8%", "8%"}, {"oo", ""},         {"np..", ""},
                 {"n.p.", ""},         {".", ""},     {"23%.", ""},   {"23\u00A0", "23%"}};
    for (const auto& c : cases) {
        const TVatRateText r = ReadVatRateText(QString::fromUtf8(c.typed));
        EXPECT_EQ(r.Text, QString::fromUtf8(c.stored)) << c.typed;
        EXPECT_EQ(r.Ok(), *c.stored != 0) << c.typed << " " << r.Reason.toStdString();
        if (r.Ok()) {
            EXPECT_NO_THROW(VatRateFactor(r.Text)) << c.typed;
        }
    }
}

// Besides the weighted-sum check, an empty number counts as valid, separators and a "PL" prefix
// are ignored, and exactly ten digits are required. For example, "0000000023" has 2 × 7 = 14,
// remainder 3, which matches its last digit 3.
TEST(Funkcje, IsValidNip)
{
    const struct
    {
        const char* rule;
        QString nip;
        bool valid;
    } cases[] = {
        {"empty is valid", QString(), true},
        {"a valid number", QStringLiteral("1234563218"), true},
        {"written with dashes", QStringLiteral("123-456-32-18"), true},
        {"with blanks and a country prefix", QStringLiteral("PL 123 456 32 18"), true},
        {"wrong check digit", QStringLiteral("1234563217"), false},
        {"nine digits", QStringLiteral("123456321"), false},
        {"eleven digits", QStringLiteral("12345632180"), false},
        // Weights 6 5 7 2 3 4 5 6 7: all ones sum to 45, remainder 1.
        {"all ones", QStringLiteral("1111111111"), true},
        {"remainder 3", QStringLiteral("0000000023"), true},
        {"remainder 5 against a check digit 0", QStringLiteral("0000001000"), false},
        // 3 x 7 = 21, remainder 10: no check digit can match it.
        {"remainder 10 is never valid", QStringLiteral("0030000000"), false},
        {"letters only", QStringLiteral("abc"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidNip(c.nip), c.valid) << c.rule;
}

TEST(Funkcje, IsValidNipRefusesRemainderTenWhateverTheLastDigit)
{
    // Remainder 10 cannot equal any single digit, so all ten endings of the same first nine digits
    // must be refused.
    for (int last = 0; last <= 9; ++last)
        EXPECT_FALSE(IsValidNip(QStringLiteral("003000000") + QString::number(last))) << last;
}

// The output has two digits, then groups of four separated by blanks: 26 digits give 32
// characters, and digits past the 26th are dropped. A short number pads its last group with
// blanks, and an empty one gives six blanks.
TEST(Funkcje, FormatNrb)
{
    EXPECT_EQ(FormatNrb(QStringLiteral("PL61 1090-1014 0000 0712 1981 2874")),
              QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    EXPECT_EQ(FormatNrb(QStringLiteral("61109010140000071219812874")).size(), 32);
    EXPECT_EQ(FormatNrb(QStringLiteral("6110901014000007121981287499")),
              QStringLiteral("61 1090 1014 0000 0712 1981 2874"))
        << "digits after the 26th are dropped";
    EXPECT_EQ(FormatNrb(QStringLiteral("6110901")), QStringLiteral("61 1090 1    "));
    EXPECT_EQ(FormatNrb(QString()), QStringLiteral("      ")) << "the six blanks stay";
}

// The result is the first of the two numbers that reads as a mobile, in +48 form, or empty when
// neither does. Prefixes "0048", "+48" and a single leading 0 are removed before nine digits are
// required. Area codes such as 22, 48 and 89 count as landlines, while 88 passes.
TEST(Funkcje, PickMobilePhone)
{
    const struct
    {
        const char* rule;
        QString a, b, out;
    } cases[] = {
        {"country prefix with zeros", QStringLiteral("0048 600 000 000"), QString(),
         QStringLiteral("+48600000000")},
        {"landline first, mobile second", QStringLiteral("22 000 00 00"), QStringLiteral("600000000"),
         QStringLiteral("+48600000000")},
        {"two landlines", QStringLiteral("22 000 00 00"), QStringLiteral("(58) 123-45-67"), QString()},
        {"first mobile wins", QStringLiteral("501 234 567"), QStringLiteral("602 345 678"),
         QStringLiteral("+48501234567")},
        {"+48 prefix", QStringLiteral("+48 501-234-567"), QString(), QStringLiteral("+48501234567")},
        {"both short", QStringLiteral("12345678"), QStringLiteral("1234"), QString()},
        {"one short one good", QStringLiteral("112"), QStringLiteral("790111222"),
         QStringLiteral("+48790111222")},
        {"ten digits do not qualify", QStringLiteral("5012345678"), QString(), QString()},
        {"11 digits not starting 48", QStringLiteral("49501234567"), QString(), QString()},
        {"leading zero removed", QStringLiteral("0501234567"), QString(), QStringLiteral("+48501234567")},
        {"area code 48 is a landline", QStringLiteral("48 123 45 67"), QString(), QString()},
        {"area code 89 is a landline", QStringLiteral("89 123 45 67"), QStringLiteral("88 123 45 67"),
         QStringLiteral("+48881234567")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickMobilePhone(c.a, c.b), c.out) << c.rule;
}

// Weights are scaled to sum to one: 3 and 1 give 0.75 and 0.25, so red is 200 × 0.75 = 150 and
// green is 100 × 0.25 = 25. Two non-positive weights split evenly, a single zero weight leaves the
// other colour whole, and halves round to the even integer.
TEST(Funkcje, BlendColors)
{
    const struct
    {
        const char* rule;
        QColor a, b;
        double wa, wb;
        QColor out;
    } cases[] = {
        {"white and black halves round to even", Qt::white, Qt::black, 1, 1, QColor(128, 128, 128)},
        {"negative and zero weights count half each", Qt::white, Qt::black, -1, 0, QColor(128, 128, 128)},
        {"weights are normalised", QColor(200, 0, 100), QColor(0, 100, 0), 3, 1, QColor(150, 25, 75)},
        {"one weight only", QColor(10, 20, 30), QColor(200, 200, 200), 0, 5, QColor(200, 200, 200)},
        // 1*0.5 + 2*0.5 = 1.5 -> 2 (even); 3*0.5 + 4*0.5 = 3.5 -> 4; 0.5 -> 0.
        {"halves to the even integer", QColor(1, 3, 0), QColor(2, 4, 1), 1, 1, QColor(2, 4, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendColors(c.a, c.b, c.wa, c.wb), c.out) << c.rule;
}

TEST(Funkcje, ScaleByDpiTruncatesTowardsZero)
{
    // DpiScale is global. EXPECT failures do not leave the test, so the restore at the end always
    // runs and later tests see the old scale.
    const double was = DpiScale;
    DpiScale = 1.5;
    // 7 × 1.5 = 10.5 gives 10 and −10.5 gives −10, so the result is truncated towards zero, not
    // rounded.
    EXPECT_EQ(ScaleByDpi(7), 10);
    EXPECT_EQ(ScaleByDpi(-7), -10);
    DpiScale = 1.25;
    EXPECT_EQ(ScaleByDpi(100), 125);
    DpiScale = was;
}

} // namespace

// The main grid's list of keys is the one text spliced into statements: the
// shapes it may have, and a list as long as a large ISP's grid, which a
// pattern match gave up on (so lists and registers selected nobody).
TEST(KeyLists, OnlyKeysPassWhateverTheirNumber)
{
    const struct
    {
        const char* text;
        // in is the expected result with the default second argument; inNegative is the result
        // when true is passed, which also accepts a negative key such as −1.
        bool in, inNegative;
    } cases[] = {
        {" in (1,2,3) ", true, true},
        {"IN ( 7 , 8 )", true, true},
        {" in (0)", true, true},
        {" in (-1,2)", false, true},
        {" in ()", false, false},
        {" in (1,)", false, false},
        {" in (1) or 1=1", false, false},
        {" in (1); drop", false, false},
        {"(1,2)", false, false},
        {" in (1,2", false, false},
        {"", false, false},
        {" in (1 2)", false, false},
    };
    // Only the " in (" list ")" shape passes, with blanks allowed around tokens and IN in either
    // case. An empty list, a trailing comma, text after the bracket, a missing bracket or a
    // missing comma is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsInKeyList(QString::fromLatin1(c.text)), c.in);
        EXPECT_EQ(IsInKeyList(QString::fromLatin1(c.text), true), c.inNegative);
    }
    // 30000 six-digit keys make a text of about 210000 characters, which must still pass both
    // checks.
    QStringList keys;
    for (int i = 0; i < 30000; ++i)
        keys << QString::number(100000 + i);
    EXPECT_TRUE(IsInKeyList(QStringLiteral(" in (") + keys.join(QLatin1Char(',')) + QStringLiteral(") ")));
    EXPECT_TRUE(IsCommaKeyList(keys.join(QLatin1Char(','))));
    // IsCommaKeyList takes a bare comma list with no blanks and no empty items, and a single key
    // alone also passes.
    for (const char* bad : {"", "1,", ",1", "1,,2", "1, 2", "1;2", "a"})
        EXPECT_FALSE(IsCommaKeyList(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(IsCommaKeyList(QStringLiteral("42")));
}
