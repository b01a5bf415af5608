/*
 * Checks the reading of a whole number from typed text in two forms and by a property test. In the
 * form with a field name and bounds, the text is trimmed, only ASCII digits with an optional
 * leading minus are accepted, and each refusal names the field. The count form takes a maximum,
 * accepts thousands grouped by a blank, forbids a sign, and leaves the field name to the caller.
 * The last test applies every one-character change to a few numbers and checks that anything
 * accepted equals the digits it holds, with its sign.
 */
#include "core/WholeNumberText.h"
#include "tests/support/TypedIdentifiers.h"

#include <gtest/gtest.h>

namespace {

// Leading zeros and surrounding blanks are accepted, but a plus sign, a comma or point, exponent
// or hex forms, and non-ASCII characters in place of a digit or the minus are refused. 99999999999
// fits in qint64 and is refused as out of range, while 20 nines no longer fit and are refused as
// not a whole number.
TEST(WholeNumberText, DigitsReadAndEverythingElseIsRefusedNamingTheField)
{
    const struct
    {
        const char* text;
        qint64 value;
        const char* reason; // "" read
    } cases[] = {
        {"14", 14, ""},
        {" 7 ", 7, ""},
        {"-7", -7, ""},
        {"7,5", 0, "Dni: „7,5” nie jest liczbą całkowitą"},
        {"7.5", 0, "Dni: „7.5” nie jest liczbą całkowitą"},
        {"1O", 0, "Dni: „1O” nie jest liczbą całkowitą"},
        {"abc", 0, "Dni: „abc” nie jest liczbą całkowitą"},
        {"1 000", 0, "Dni: „1 000” nie jest liczbą całkowitą"},
        {"-", 0, "Dni: „-” nie jest liczbą całkowitą"},
        {"1000", 0, "Dni: 1000 jest poza zakresem -999..999"},
        {"", 0, "Dni: pole jest puste, a ma być liczbą całkowitą"},
        {"07", 7, ""},
        {"+7", 0, "Dni: „+7” nie jest liczbą całkowitą"},
        {"\u0667", 0, "Dni: „\u0667” nie jest liczbą całkowitą"},
        {"\u22127", 0, "Dni: „\u22127” nie jest liczbą całkowitą"},
        {"1e1", 0, "Dni: „1e1” nie jest liczbą całkowitą"},
        {"0x10", 0, "Dni: „0x10” nie jest liczbą całkowitą"},
        {"99999999999", 0, "Dni: 99999999999 jest poza zakresem -999..999"},
        {"99999999999999999999", 0, "Dni: „99999999999999999999” nie jest liczbą całkowitą"},
    };
    for (const auto& c : cases) {
        // Bounds -999..999 are inclusive; 1000 is the first value outside them.
        const TWholeNumber r = ReadWholeNumber(QStringLiteral("Dni"), QString::fromUtf8(c.text), -999, 999);
        EXPECT_EQ(r.Reason, QString::fromUtf8(c.reason)) << c.text;
        if (!*c.reason) {
            EXPECT_EQ(r.Value, c.value) << c.text;
        }
    }
    // Only Value is checked: empty text with a fifth argument of 0 gives 0.
    EXPECT_EQ(ReadWholeNumber(QStringLiteral("Dni"), QString(), 0, 9, 0).Value, 0);
}

// A count of a file or a typed document number: thousands may be grouped by
// a blank, no sign; with no field named the reason is for the caller's line.
TEST(WholeNumberText, CountsGroupThousandsAndLeaveTheFieldToTheCaller)
{
    const struct
    {
        const char* text;
        qint64 value;
        const char* reason; // "" read
    } cases[] = {
        {"1 000", 1000, ""},
        {"1\u00a0000 000", 1000000, ""},
        {"1 00", 0, "'1 00' nie jest poprawną liczbą: tysiące nie są pogrupowane po trzy cyfry"},
        {"-7", 0, "'-7' nie jest poprawną liczbą: znak „-” jest tu niedozwolony"},
        {"1O", 0, "'1O' nie jest poprawną liczbą: „O” nie jest cyfrą"},
        {"7,5", 0, "'7,5' nie jest poprawną liczbą: liczba musi być całkowita"},
        {"2 000 001", 0, "'2 000 001' nie jest poprawną liczbą: najwyżej 2000000"},
        {"", 0, "'' nie jest poprawną liczbą: brak cyfr"},
    };
    for (const auto& c : cases) {
        // With no field name the reason starts with the quoted text instead, for the caller to
        // place.
        const TWholeNumber r = ReadWholeNumber(QString(), QString::fromUtf8(c.text), CountForm(2000000));
        EXPECT_EQ(r.Reason, QString::fromUtf8(c.reason)) << c.text;
        if (!*c.reason) {
            EXPECT_EQ(r.Value, c.value) << c.text;
        }
    }
}

// Every one-character change of a number reads as the digits it then holds
// or is refused: never a rounded or cut number.
TEST(WholeNumberText, EveryOneCharacterChangeReadsAsItsDigitsOrIsRefused)
{
    for (const char* base : {"14", "-7", "365", "0"}) {
        for (const QString& changed : typed::OneCharacterChanges(QString::fromLatin1(base))) {
            const TWholeNumber r = ReadWholeNumber(QStringLiteral("Dni"), changed, -99999, 99999);
            // Refused changes are skipped, since only what is accepted has to match its digits.
            if (!r.Ok()) continue;
            const QString t = changed.trimmed();
            // The expected value is built from the trimmed text's digits with the sign put back,
            // so an accepted change can never be a rounded or shortened number.
            const qint64 digits = typed::DigitsOf(t).toLongLong();
            EXPECT_EQ(r.Value, t.startsWith(QLatin1Char('-')) ? -digits : digits)
                << base << " -> " << changed.toStdString();
        }
    }
}

} // namespace
