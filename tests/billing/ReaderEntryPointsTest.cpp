// Every entry point of amounts, quantities, whole numbers, rates and dates fed the
// forms of generated values and every one-character change of them, under a
// fixed seed (bench-readers runs any seed and count): a form reads exactly, a
// changed text reads as the reference says or is refused naming its place.
#include "core/MessageBox.h"
#include "tests/support/ReaderCases.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>
#include <set>

TEST(ReaderEntryPoints, EveryPlaceNamesItsReaderOnce)
{
    std::set<std::string> places;
    for (const TReaderEntry& e : ReaderEntryPoints()) {
        EXPECT_TRUE(places.insert(e.place).second) << e.place;
        EXPECT_NE(std::string(e.reader), "") << e.place;
    }
    EXPECT_GE(places.size(), 20u);
}

TEST(ReaderEntryPoints, ReferenceReadsTheGrammarAndNothingThatMeansTwoAmounts)
{
    TNumberForm money;
    money.sign = true;
    money.currency = true;
    const struct
    {
        const char* text;
        const char* value; // nullptr: refused
    } cases[] = {
        {"79,99", "79.99"},       {"79.99", "79.99"},   {"79.995", nullptr}, {"79,995", nullptr},
        {"1.500", nullptr},       {"1.500,00", "1500"}, {"1 500", "1500"},   {"1,500.25", "1500.25"},
        {"1O0,00", nullptr},      {"12 3,00", nullptr}, {"7,9,00", nullptr}, {"-12,50 zł", "-12.5"},
        {"1.234.567", "1234567"}, {",50", nullptr},     {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<Amount4> got = ReferenceReading(QString::fromUtf8(c.text), money);
        if (!c.value) {
            EXPECT_FALSE(got) << c.text;
            continue;
        }
        Amount4 want;
        ASSERT_TRUE(Amount4::tryParse(QString::fromLatin1(c.value), want));
        EXPECT_EQ(got, want) << c.text;
    }
}

TEST(ReaderEntryPoints, GeneratedTextsReadAsWrittenOrAreRefusedNeverAsAnotherNumber)
{
    const TGeneratorRun numbers = RunReaderGenerator(20261215u, 12);
    EXPECT_TRUE(numbers.faults.isEmpty()) << numbers.faults.join(u'\n').toStdString();
    EXPECT_GT(numbers.texts, 50000);
    EXPECT_GT(numbers.read, 0);
    EXPECT_GT(numbers.refused, 0);
    const TGeneratorRun rates = RunRateGenerator();
    EXPECT_TRUE(rates.faults.isEmpty()) << rates.faults.join(u'\n').toStdString();
    EXPECT_GT(rates.read, 0);
    EXPECT_GT(rates.refused, 0);
    const TGeneratorRun dates = RunDateGenerator(20261215u, 200);
    EXPECT_TRUE(dates.faults.isEmpty()) << dates.faults.join(u'\n').toStdString();
    EXPECT_GT(dates.texts, 50000);
}

namespace {

class DbReaderEntryPoints : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSchema();
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        DbTest::TearDown();
    }
};

} // namespace

// The entry points that read through the database (a dictionary cell, an
// import's column check) under the same generator and the same fixed seed.
TEST_F(DbReaderEntryPoints, GeneratedTextsReadAsWrittenOrAreRefusedNeverAsAnotherNumber)
{
    const std::vector<TReaderEntry> entries = ::DbReaderEntryPoints(S());
    EXPECT_GE(entries.size(), 5u);
    const TGeneratorRun run = RunReaderGenerator(entries, 20261215u, 12);
    EXPECT_TRUE(run.faults.isEmpty()) << run.faults.join(u'\n').toStdString();
    EXPECT_GT(run.texts, 15000);
    EXPECT_GT(run.read, 0);
    EXPECT_GT(run.refused, 0);
}
