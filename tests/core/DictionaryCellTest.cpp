// A dictionary grid's number cell over the column kinds the dictionaries
// have: the text is stored as it says, or refused with why and nothing
// stored. The session's empty sql_mode would otherwise clip a number past
// its column to the column's largest value without a word.
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DefinicjeGrid.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

namespace {

class DictionaryCell : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
        S()->ExecQuery(QStringLiteral(
            "CREATE TABLE SL (SL_INDEX int NOT NULL AUTO_INCREMENT PRIMARY KEY, SL_CENA decimal(16,2) NOT "
            "NULL DEFAULT 0, SL_DNI int(11) NOT NULL DEFAULT 0, SL_FLAGA smallint(6) NOT NULL DEFAULT 0, "
            "SL_ILOSC decimal(10,4) NOT NULL DEFAULT 0) ENGINE=InnoDB"));
        S()->ExecQuery(
            QStringLiteral("insert into SL (SL_CENA, SL_DNI, SL_FLAGA, SL_ILOSC) values (79, 7, 1, 2)"));
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        DbTest::TearDown();
    }
};

} // namespace

TEST_F(DictionaryCell, NumberIsStoredAsTypedOrRefusedWithNothingStored)
{
    const struct
    {
        const char* column;
        const char* typed;
        const char* stored; // nullptr: refused, the column keeps what it had
    } cases[] = {
        {"SL_CENA", "1 234,5", "1234.50"},
        {"SL_CENA", "1\u00A0234,50", "1234.50"},
        {"SL_CENA", "-0", "0.00"},
        {"SL_CENA", "  79,90  ", "79.90"},
        {"SL_CENA", "79,90zł", "79.90"},
        {"SL_CENA", "+80,5", "80.50"},
        {"SL_CENA", ",50", nullptr},
        {"SL_CENA", "1e3", nullptr},
        {"SL_CENA", "\uFF18\uFF10", nullptr},
        {"SL_CENA", "99999999999999,99", "99999999999999.99"},
        {"SL_CENA", "100000000000000,00", nullptr}, // the column's largest value is not what was typed
        {"SL_DNI", "1 000", "1000"},
        {"SL_DNI", "2147483647", "2147483647"},
        {"SL_DNI", "99999999999", nullptr},
        {"SL_DNI", "3,5", nullptr},
        {"SL_FLAGA", "40000", nullptr},
        {"SL_ILOSC", "123456,1234", "123456.1234"},
        {"SL_ILOSC", "1234567,5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from SL"));
        TDictionaryModel model(q.get());
        model.SetColumns({{QString::fromLatin1(c.column), QStringLiteral("Wartość"), {}}});
        const QString select =
            QStringLiteral("select cast(%1 as char) from SL").arg(QString::fromLatin1(c.column));
        const QString before = S()->GetQueryValueAsString(select);
        TMD::ClearRecorded();
        const bool taken = model.setData(model.index(0, 0), QString::fromUtf8(c.typed));
        if (taken && q->State() != dsBrowse) q->Post();
        if (c.stored) {
            EXPECT_EQ(model.Refusal, QString());
            EXPECT_EQ(S()->GetQueryValueAsString(select), QString::fromLatin1(c.stored));
        } else {
            EXPECT_FALSE(taken);
            EXPECT_TRUE(
                model.Refusal.startsWith(QStringLiteral("Wartość: '%1'").arg(QString::fromUtf8(c.typed))))
                << model.Refusal.toStdString();
            EXPECT_EQ(S()->GetQueryValueAsString(select), before);
        }
        if (q->State() != dsBrowse) q->Cancel();
        // The next case starts from the same row.
        S()->ExecQuery(QStringLiteral("update SL set SL_CENA=79, SL_DNI=7, SL_FLAGA=1, SL_ILOSC=2"));
    }
}

// A dictionary's rule for a column: below its least value or above its
// largest refused naming the column, or clamped to the largest and the
// operator told; an emptied number cell is refused, never stored as 0.
TEST_F(DictionaryCell, RangesAndEmptiedCellsAreRefusedOrTold)
{
    const struct
    {
        const char* column;
        const char* typed;
        const char* stored; // nullptr: refused
        const char* said;   // the refusal or the note
    } cases[] = {
        {"SL_DNI", "-14", nullptr, "Wartość: '-14' nie może być mniejsze niż 0"},
        {"SL_DNI", "-7", nullptr, "Wartość: '-7' nie może być mniejsze niż 0"},
        {"SL_DNI", "4000", nullptr, "Wartość: '4000' nie może być większe niż 3650"},
        {"SL_DNI", "14", "14", ""},
        {"SL_DNI", "", nullptr, "Wartość: pole jest puste, a ma być liczbą"},
        {"SL_CENA", "", nullptr, "Wartość: pole jest puste, a ma być liczbą"},
        {"SL_CENA", "150", "99.99", "Wartość: '150' zapisano jako 99,99, największą wartość słownika"},
        {"SL_CENA", "99,99", "99.99", ""},
        // Whole numbers as they come typed or pasted: read as written or refused.
        {"SL_DNI", "07", "7", ""},
        {"SL_DNI", " 7 ", "7", ""},
        {"SL_DNI", "1e1", nullptr, "Wartość: '1e1' nie jest poprawną liczbą: „e” nie jest cyfrą"},
        {"SL_DNI", "0x10", nullptr, "Wartość: '0x10' nie jest poprawną liczbą: „x” nie jest cyfrą"},
        {"SL_DNI", "\u0667", nullptr, "Wartość: '\u0667' nie jest poprawną liczbą: „\u0667” nie jest cyfrą"},
        {"SL_DNI", "99999999999", nullptr,
         "Wartość: '99999999999' nie jest poprawną liczbą: liczba jest zbyt duża"},
        {"SL_DNI", "7,5", nullptr, "Wartość: '7,5' nie jest poprawną liczbą: liczba musi być całkowita"},
        {"SL_CENA", "99,995", nullptr,
         "Wartość: '99,995' nie jest poprawną kwotą: więcej niż 2 miejsca po przecinku"},
        {"SL_CENA", "+7", "7.00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from SL"));
        TDictionaryModel model(q.get());
        model.SetColumns({{QString::fromLatin1(c.column), QStringLiteral("Wartość"), {}}});
        model.Ranges[QStringLiteral("SL_DNI")] = {Amount4{}, Amount4::fromInt(3650), false};
        model.Ranges[QStringLiteral("SL_CENA")] = {Amount4{}, Amount4::fromRaw(999900), true};
        const QString select =
            QStringLiteral("select cast(%1 as char) from SL").arg(QString::fromLatin1(c.column));
        const QString before = S()->GetQueryValueAsString(select);
        TMD::ClearRecorded();
        const bool taken = model.setData(model.index(0, 0), QString::fromUtf8(c.typed));
        if (taken && q->State() != dsBrowse) q->Post();
        EXPECT_EQ(S()->GetQueryValueAsString(select), c.stored ? QString::fromLatin1(c.stored) : before);
        EXPECT_EQ(c.stored ? model.Note : model.Refusal, QString::fromUtf8(c.said));
        EXPECT_EQ(int(TMD::Recorded().size()), *c.said ? 1 : 0);
        if (q->State() != dsBrowse) q->Cancel();
        S()->ExecQuery(QStringLiteral("update SL set SL_CENA=79, SL_DNI=7, SL_FLAGA=1, SL_ILOSC=2"));
    }
}
