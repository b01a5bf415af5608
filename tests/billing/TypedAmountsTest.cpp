// The amount dialogs an operator types into, over the same texts: the desk
// payment, the settle-a-document amount, the transfer forms' free amount and
// a document's paid amount. Each reads the amount the text says, or refuses
// it with a reason; none stores another amount.
#include "billing/OplatyDane.h"
#include "billing/Pozycje.h"
#include "billing/forms/OplataDowolnaKwota.h"
#include "billing/forms/RozliczDokumentKwota.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

enum TReader
{
    Desk,     // ReadOplataAmount (a balance of 100 zł overpaid)
    Settle,   // CheckSettleAmount (open amount 2 000 zł)
    Transfer, // TransferFormAmount
    Paid,     // ReadPaidText
    ReaderCount
};

std::optional<Amount4> read(TReader reader, const QString& text)
{
    switch (reader) {
    case Desk: {
        Amount4 a;
        return ReadOplataAmount(text, Amount4::fromInt(100), a).isEmpty() ? std::optional(a) : std::nullopt;
    }
    case Settle: {
        bool told = false;
        const Amount4 a =
            CheckSettleAmount(text, Amount4::fromInt(2000), [&](const QString&) { told = true; });
        return told ? std::nullopt : std::optional(a);
    }
    case Transfer:
        return TransferFormAmount(text);
    case Paid: {
        Amount4 a;
        return ReadPaidText(text, a).isEmpty() ? std::optional(a) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

TEST(TypedAmounts, EachDialogReadsTheTextAsWrittenOrRefusesIt)
{
    const struct
    {
        const char* text;
        const char* expected[ReaderCount]; // nullptr: refused
    } cases[] = {
        {"  79,90  ", {"79.90", "79.90", "79.90", "79.90"}},
        {"79.90", {"79.90", "79.90", "79.90", "79.90"}},
        {"79,90zł", {"79.90", "79.90", nullptr, "79.90"}},
        {"79,90 PLN", {"79.90", "79.90", nullptr, "79.90"}},
        {"1 234,5", {"1234.50", "1234.50", nullptr, "1234.50"}},
        {"1\u00A0234,50", {"1234.50", "1234.50", nullptr, "1234.50"}},
        {"79,995", {nullptr, nullptr, nullptr, nullptr}},
        {"7,9,00", {nullptr, nullptr, nullptr, nullptr}},
        {",50", {nullptr, nullptr, nullptr, nullptr}},
        {"1e3", {nullptr, nullptr, nullptr, nullptr}},
        {"\uFF17\uFF19", {nullptr, nullptr, nullptr, nullptr}},
        {"-0", {nullptr, nullptr, nullptr, "0"}}, // the desk refuses a zero payment, a settlement any sign
        {"-10",
         {"-10", nullptr, nullptr, "-10"}}, // a payout of an overpayment; a settlement is never negative
        {"-1000", {nullptr, nullptr, nullptr, "-1000"}},
        {"99999999999999,99", {"99999999999999.99", nullptr, "99999999999999.99", "99999999999999.99"}},
        // Past the money columns: the server would store 99 999 999 999 999,99.
        {"100000000000000,00", {nullptr, nullptr, nullptr, nullptr}},
        {"000000000000079,90", {"79.90", "79.90", "79.90", "79.90"}},
    };
    for (const auto& c : cases) {
        for (int r = 0; r < ReaderCount; ++r) {
            SCOPED_TRACE(std::string(c.text) + " reader " + std::to_string(r));
            const std::optional<Amount4> got = read(TReader(r), QString::fromUtf8(c.text));
            if (!c.expected[r]) {
                EXPECT_FALSE(got.has_value()) << got->toSqlText().toStdString();
                continue;
            }
            Amount4 want;
            ASSERT_TRUE(Amount4::tryParse(QString::fromLatin1(c.expected[r]), want));
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, want);
        }
    }
}
