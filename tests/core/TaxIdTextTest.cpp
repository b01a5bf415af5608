#include "core/TaxIdText.h"
#include "core/RachunkiBankowe.h"
#include "core/VatRates.h"
#include "tests/support/TypedIdentifiers.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <random>

namespace {

TEST(TaxIdText, EveryWrittenFormReadsAsItsIdentifier)
{
    const struct
    {
        const char* text;
        TTaxId::Kind kind;
        const char* code;
        const char* number;
        const char* written;
    } cases[] = {
        {"5261040828", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"526-104-08-28", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"PL 526-104-08-28", TTaxId::Nip, "", "5261040828", "5261040828"},
        // The word in front is no country code (NI is Nicaragua).
        {"NIP 526-104-08-28", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"NIP: 5261040828", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"nip:PL5261040828", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"DE123456789", TTaxId::VatUe, "DE", "123456789", "DE123456789"},
        {"de 123 456 789", TTaxId::VatUe, "DE", "123456789", "DE123456789"},
        {"ATU12345678", TTaxId::VatUe, "AT", "U12345678", "ATU12345678"},
        // The Swiss UID's letters are the number's own: CH, "CHE-...".
        {"CHE-123.456.789", TTaxId::ForeignId, "CH", "CHE-123.456.789", "CHE-123.456.789"},
        {"UA 1234567890", TTaxId::ForeignId, "UA", "1234567890", "UA1234567890"},
        // Greece's VAT prefix is EL; "GR" before the same number is that number,
        // which JPK_V7 would refuse as a country of the TIN.
        {"GR123456789", TTaxId::VatUe, "EL", "123456789", "EL123456789"},
        {"gr 123 456 789", TTaxId::VatUe, "EL", "123456789", "EL123456789"},
        {"XI123456789", TTaxId::VatUe, "XI", "123456789", "XI123456789"},
        {"pl5261040828", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"NIP PL 526 104 08 28", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"\u00A0PL5261040828\t", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"", TTaxId::NoId, "", "", ""},
        {"brak", TTaxId::NoId, "", "", ""},
        // Label words name the id; their letters are no country (NR Nauru,
        // NU Niue, VA Vatican, US, ID Indonesia).
        {"nr NIP 526-104-08-28", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"numer NIP 526-104-08-28", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"VAT UE PL5261040828", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"VAT PL 526-104-08-28", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"VATID PL5261040828", TTaxId::Nip, "", "5261040828", "5261040828"},
        {"Nr. VAT-UE: DE 123 456 789", TTaxId::VatUe, "DE", "123456789", "DE123456789"},
        {"USt-IdNr. DE123456789", TTaxId::VatUe, "DE", "123456789", "DE123456789"},
        {"UID ATU12345678", TTaxId::VatUe, "AT", "U12345678", "ATU12345678"},
        {"NL123456789B01", TTaxId::VatUe, "NL", "123456789B01", "NL123456789B01"},
        {"ESX1234567X", TTaxId::VatUe, "ES", "X1234567X", "ESX1234567X"},
        {"IE1234567WA", TTaxId::VatUe, "IE", "1234567WA", "IE1234567WA"},
        {"FR AB 123456789", TTaxId::VatUe, "FR", "AB123456789", "FRAB123456789"},
        {"XIGD001", TTaxId::VatUe, "XI", "GD001", "XIGD001"},
        // Outside the EU the code stays with the number in every writer.
        {"ua 1234567890", TTaxId::ForeignId, "UA", "1234567890", "UA1234567890"},
        {"NO 123456789MVA", TTaxId::ForeignId, "NO", "123456789MVA", "NO123456789MVA"},
        {"GB 123 4567 89", TTaxId::ForeignId, "GB", "123 4567 89", "GB123 4567 89"},
    };
    for (const auto& c : cases) {
        const TTaxId r = ReadTaxId(QString::fromUtf8(c.text));
        EXPECT_TRUE(r.Ok()) << c.text << ": " << r.Reason.toStdString();
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.code, QString::fromLatin1(c.code)) << c.text;
        EXPECT_EQ(r.number, QString::fromLatin1(c.number)) << c.text;
        EXPECT_EQ(r.Written(), QString::fromLatin1(c.written)) << c.text;
    }
}

TEST(TaxIdText, WhatIsNoTaxIdIsRefusedWithItsReason)
{
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"526104082", "ma 9 cyfr, a NIP ma ich 10"},
        {"52610408281", "ma 11 cyfr, a NIP ma ich 10"},
        {"5261040829", "ma błędną cyfrę kontrolną"},
        {"PL 526-104-08-29", "ma błędną cyfrę kontrolną"},
        {"NIP 526-104-08-29", "ma błędną cyfrę kontrolną"},
        {"526104O828", "nie jest numerem NIP (znak „O”)"},
        {"5261040828/1", "nie jest numerem NIP (znak „/”)"},
        {"QQ123456789", "które nie jest kodem kraju"},
        {"DE 123_456", "(znak „_”)"},
        // The check digit holds, but no office gives a NIP starting with 0 or
        // with 00 after its first digit: the tax files' schemas refuse it.
        {"0000000000", "nie jest numerem nadawanym jako NIP"},
        {"PL 100-000-00-06", "nie jest numerem nadawanym jako NIP"},
        {"0123456789", "nie jest numerem nadawanym jako NIP"},
        // NrVatUE holds at most 12 characters, NrID and P_5B at most 50.
        {"DE 1234567890123", "nie jest numerem VAT UE kraju DE"},
        // Each member state's number as VIES checks it: no letter dropped or added.
        {"AT12345678", "nie jest numerem VAT UE kraju AT"},
        {"NL123456789", "nie jest numerem VAT UE kraju NL"},
        {"ES1234567", "nie jest numerem VAT UE kraju ES"},
        {"DE12345678", "nie jest numerem VAT UE kraju DE"},
        {"ELX12345678", "nie jest numerem VAT UE kraju EL"},
        // Words whose first letters form a country code are no country.
        {"PESEL 85010112345", "„PESEL” nie jest kodem kraju"},
        {"REGON 123456785", "„REGON” nie jest kodem kraju"},
        {"KRS 0000123456", "„KRS” nie jest kodem kraju"},
        {"NIPPL5261040828", "„NIPPL” nie jest kodem kraju"},
        {"ID 123456789", "ma 9 cyfr, a NIP ma ich 10"},
        {"nr 526-104-08-29", "ma błędną cyfrę kontrolną"},
        {"CHX-123.456.789", "„CHX” nie jest kodem kraju"},
        // A number of another country starts with its digits: a word after
        // the code is a label run into a country ("NI NIP" is no Nicaraguan id).
        {"NI NIP 157-084-07-14", "po kodzie kraju „NI” nie ma cyfr numeru"},
        {"UA-NR 1234567890", "po kodzie kraju „UA” nie ma cyfr numeru"},
        {"US 123456789012345678901234567890123456789012345678901",
         "ma 51 znaków, a numer identyfikacji podatkowej ma ich najwyżej 50"},
        {"5261040828.", "nie jest numerem NIP (znak „.”)"},
        {"PL5261040828\u00A0x", "nie jest numerem NIP"},
        {"52610408 28\t1", "nie jest numerem NIP"},
    };
    for (const auto& c : cases) {
        const TTaxId r = ReadTaxId(QString::fromUtf8(c.text));
        EXPECT_FALSE(r.Ok()) << c.text;
        EXPECT_TRUE(r.Reason.contains(QString::fromUtf8(c.reason)))
            << c.text << ": " << r.Reason.toStdString();
        EXPECT_TRUE(r.Reason.contains(QString::fromUtf8(c.text).trimmed())) << c.text;
    }
}

// Every written form of generated NIPs and every one-character change of
// each reads as that text says or is refused: never another number.
TEST(TaxIdText, GeneratedNipsAndEveryOneCharacterChange)
{
    std::mt19937 rng(20261215);
    int texts = 0;
    for (int n = 0; n < 25; ++n) {
        const QString nip = typed::RandomNip(rng);
        for (const QString& form : typed::NipForms(nip)) {
            const TTaxId exact = ReadTaxId(form);
            ASSERT_TRUE(exact.Ok() && exact.kind == TTaxId::Nip && exact.number == nip)
                << form.toStdString() << ": " << exact.Reason.toStdString();
            for (const QString& changed : typed::OneCharacterChanges(form)) {
                ++texts;
                const QString fault = typed::TaxIdReadingFault(changed, ReadTaxId(changed), nip);
                ASSERT_TRUE(fault.isEmpty())
                    << form.toStdString() << " -> " << changed.toStdString() << ": " << fault.toStdString();
            }
        }
    }
    EXPECT_GT(texts, 100000);
}

// Generated VAT numbers of every member state and numbers of countries
// outside the EU, each in every written form with and without labels: the
// form reads as its id, and every one-character change reads as the changed
// text says (the id it names, whole, with its country) or is refused.
TEST(TaxIdText, GeneratedEuAndForeignIdsAndEveryOneCharacterChange)
{
    std::mt19937 rng(20261216);
    int texts = 0;
    auto walk = [&](const QStringList& forms, TTaxId::Kind kind, const QString& code,
                    const QString& written) {
        for (const QString& form : forms) {
            const TTaxId exact = ReadTaxId(form);
            ASSERT_TRUE(exact.Ok() && exact.kind == kind && exact.code == code && exact.Written() == written)
                << form.toStdString() << ": " << exact.Reason.toStdString() << " "
                << exact.Written().toStdString();
            // The kept form reads again as the same id.
            const TTaxId again = ReadTaxId(exact.Written());
            ASSERT_TRUE(again.Ok() && again.Written() == written) << form.toStdString();
            for (const QString& changed : typed::OneCharacterChanges(form)) {
                ++texts;
                const QString fault = typed::TaxIdReadingFault(changed, ReadTaxId(changed), QString());
                ASSERT_TRUE(fault.isEmpty())
                    << form.toStdString() << " -> " << changed.toStdString() << ": " << fault.toStdString();
            }
        }
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& [code, shape] : typed::EuVatShapes()) {
            const QString number = typed::RandomOfShape(shape, rng);
            walk(typed::EuVatForms(code, number), TTaxId::VatUe, code, code + number);
        }
    for (const char* code : {"UA", "US", "NO", "BY", "CN", "TR"}) {
        const QString number = typed::RandomOfShape(QStringLiteral("dddddddddd"), rng);
        walk(typed::ForeignForms(QString::fromLatin1(code), number), TTaxId::ForeignId,
             QString::fromLatin1(code), QString::fromLatin1(code) + number);
    }
    walk({QStringLiteral("CHE-123.456.789"), QStringLiteral("UID: CHE-123.456.789")}, TTaxId::ForeignId,
         QStringLiteral("CH"), QStringLiteral("CHE-123.456.789"));
    walk({QStringLiteral("CHE-123.456.789 MWST")}, TTaxId::ForeignId, QStringLiteral("CH"),
         QStringLiteral("CHE-123.456.789 MWST"));
    EXPECT_GT(texts, 100000);
}

TEST(TaxIdText, CompanyNipIsPolishOrEmpty)
{
    EXPECT_TRUE(IsCompanyNipText(QString()));
    EXPECT_TRUE(IsCompanyNipText(QStringLiteral("PL 526-104-08-28")));
    EXPECT_FALSE(IsCompanyNipText(QStringLiteral("526-104-08-29")));
    EXPECT_FALSE(IsCompanyNipText(QStringLiteral("DE123456789")));
    EXPECT_FALSE(IsCompanyNipText(QStringLiteral("52610408O28")));
}

TEST(AccountText, WrittenFormsReadAndEveryOneCharacterChangeIsRefusedOrTheSame)
{
    std::mt19937 rng(4242);
    for (int n = 0; n < 6; ++n) {
        const QString d = typed::RandomNrb(rng);
        const QString grouped = typed::GroupedNrb(d);
        for (const QString& form : typed::NrbForms(d)) {
            const TAccountText exact = ReadAccountNumber(form);
            ASSERT_TRUE(exact.Ok()) << form.toStdString() << ": " << exact.Reason.toStdString();
            ASSERT_EQ(exact.Text, grouped) << form.toStdString();
            for (const QString& changed : typed::OneCharacterChanges(form)) {
                const TAccountText r = ReadAccountNumber(changed);
                ASSERT_TRUE(!r.Ok() || r.Text == grouped)
                    << changed.toStdString() << " read as " << r.Text.toStdString();
                if (!r.Ok()) {
                    ASSERT_FALSE(r.Reason.isEmpty());
                }
            }
        }
    }
}

TEST(AccountText, WrongCheckDigitsAndStrayCharactersAreRefusedNamingTheNumber)
{
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"61 1090 1014 0000 0712 1981 2875", "ma błędne cyfry kontrolne"},
        {"61 1090 1014 0000 0712 1981 287", "ma 25 cyfr, a ma ich 26"},
        {"61 1090 1014 0000 0712 1981 287O", "ma znak „O”"},
    };
    for (const auto& c : cases) {
        const TAccountText r = ReadAccountNumber(QString::fromUtf8(c.text));
        EXPECT_FALSE(r.Ok()) << c.text;
        EXPECT_TRUE(r.Reason.contains(QString::fromUtf8(c.reason)))
            << c.text << ": " << r.Reason.toStdString();
    }
    EXPECT_TRUE(ReadAccountNumber(QStringLiteral("61 1090 1014 0000 0712 1981 2874")).Ok());
    EXPECT_TRUE(IsAccountNumberText(QString()));
}

// Rates as typed: the program's rates read, any other rate is refused naming
// it; a one-character change never reads as another rate.
TEST(VatRateText, WrittenFormsAndOneCharacterChanges)
{
    SetVatRateTexts(QDate(2026, 1, 1));
    const struct
    {
        const char* typed;
        const char* stored; // "" refused
    } cases[] = {
        {"23", "23%"},
        {"23%", "23%"},
        {"23 %", "23%"},
        {"zw", "zw"},
        {"ZW", "zw"},
        {"np", "np"},
        {"8", "8%"},
        {"0%", "0%"},
        {"22%", ""},
        {"8,5%", ""},
        {"0.085", ""},
        {"0.5", ""},
        {"7%", ""},
        {"abc", ""},
        {"", ""},
        // A blank inside the digits or the word is two texts, not one rate.
        {"2 3", ""},
        {"2 3%", ""},
        {"z w", ""},
        {"n p", ""},
        {" 23 ", "23%"},
        {"23,0", ""},
        {"23.0", ""},
        {"5%", "5%"},
        {"0", "0%"},
        {"oo", ""},
        {"zw.", "zw"},
        {"np.", "np"},
    };
    for (const auto& c : cases) {
        const TVatRateText r = ReadVatRateText(QString::fromUtf8(c.typed));
        EXPECT_EQ(r.Text, QString::fromUtf8(c.stored)) << c.typed;
        if (!*c.stored) {
            EXPECT_TRUE(r.Reason.contains(QString::fromUtf8(c.typed))) << c.typed;
        }
        if (!*c.stored || !*c.typed) continue;
        for (const QString& changed : typed::OneCharacterChanges(QString::fromUtf8(c.typed))) {
            const TVatRateText v = ReadVatRateText(changed);
            if (!v.Ok()) continue;
            // Read only when the digits or the word stay as typed.
            const QString word = changed.toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('.'));
            EXPECT_TRUE(typed::DigitsOf(v.Text) == typed::DigitsOf(changed) &&
                        (typed::DigitsOf(v.Text).size() || word == v.Text))
                << c.typed << " -> " << changed.toStdString() << " read as " << v.Text.toStdString();
        }
    }
}

} // namespace
