// A document's printed number is its number in the register: opened and saved
// unchanged after the numbering period, a mask or the company in the number
// changed, an invoice, a correction, a payment demand and a receipt keep the
// number they were stored with.
#include "billing/FvKorektaDane.h"
#include "billing/FvWystawDane.h"
#include "billing/OplatyDane.h"
#include "billing/PzWystawDane.h"
#include "core/DbIni.h"
#include "tests/billing/BillingFixture.h"

#include <functional>
#include <vector>

namespace {

// Fixture that reads back one stored text column by table, column and key. All three names are
// spliced into the SQL.
class StoredNumbers : public BillingTest
{
protected:
    QString text(const char* table, const char* column, const char* key, int id) const
    {
        return Text(QStringLiteral("select %1 from %2 where %3=:p1")
                        .arg(QLatin1String(column), QLatin1String(table), QLatin1String(key)),
                    {id});
    }
};

TEST_F(StoredNumbers, OpenedAndSavedUnchangedAfterTheNumberingChangedKeepsItsNumber)
{
    const QDate march(2024, 3, 15);
    const int u = AddUser();
    // Each document is stored with its number text and issue date in March 2024. The counters set
    // just below match the leading number of that text.
    const int fv = AddDoc('F', u, A("10"), march, QStringLiteral("7/3/2024"), march);
    const int pz = AddDoc('P', u, A("10"), march, QStringLiteral("5/3/2024"), march);
    const int fvk = AddDoc('K', u, A("0"), march, QStringLiteral("3/3/2024"), march);
    const int receipt = AddOplata(u, A("10"), march);
    S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=7 where FV_INDEX=:p1"), {fv});
    S()->ExecQuery(QStringLiteral("update Pz set PZ_NUMER=5 where PZ_INDEX=:p1"), {pz});
    S()->ExecQuery(QStringLiteral("update Fvk set FVK_NUMER=3 where FVK_INDEX=:p1"), {fvk});
    S()->ExecQuery(QStringLiteral("update Oplaty set O_NUMER=4, O_NUMERTXT='4/3/2024' where O_INDEX=:p1"),
                   {receipt});
    // Each entry pairs a document with its stored number and an action that opens it in its editor
    // and saves it unchanged. A receipt is only moved to 20 March.
    const struct
    {
        const char* document;
        const char* table;
        const char* column;
        const char* key;
        int id;
        const char* stored;
        std::function<void()> openAndSave;
    } documents[] = {
        {"an invoice", "Fv", "FV_NUMERTXT", "FV_INDEX", fv, "7/3/2024",
         [&] {
             TFvWystawDane d;
             d.SelectDocument(fv);
             d.Show();
             EXPECT_TRUE(d.Save());
             d.Hide();
         }},
        {"a payment demand", "Pz", "PZ_NUMERTXT", "PZ_INDEX", pz, "5/3/2024",
         [&] {
             TPzWystawDane d;
             d.SelectDocument(pz);
             d.Show();
             EXPECT_TRUE(d.Save());
             d.Hide();
         }},
        {"a correction", "Fvk", "FVK_NUMERTXT", "FVK_INDEX", fvk, "3/3/2024",
         [&] {
             TFvKorektaDane d;
             d.SelectCorrection(fvk, u);
             d.Show();
             d.Save();
             d.Hide();
         }},
        {"a receipt moved to another day of its month", "Oplaty", "O_NUMERTXT", "O_INDEX", receipt,
         "4/3/2024",
         [&] {
             TOplataDane o;
             o.Load(receipt);
             o.SetDate(QDate(2024, 3, 20));
             o.Write();
         }},
    };
    const struct
    {
        const char* change;
        const char* key;
        const char* value;
    } changes[] = {{"yearly numbering", "NumeracjaMiesieczna", "0"},
                   {"an invoice mask", "MaskaFvPoczatek", "FV/"},
                   {"a correction mask", "MaskaFvkPoczatek", "KOR/"},
                   {"the company in the number", "SkrotFirmyWNumeracji", "1"}};
    // Each pass restores the four settings to monthly numbering, no masks and no company, then
    // changes one. So every pass differs from that baseline in one setting only.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        WriteIniString(0, QStringLiteral("NumeracjaMiesieczna"), QStringLiteral("1"));
        WriteIniString(0, QStringLiteral("MaskaFvPoczatek"), QString());
        WriteIniString(0, QStringLiteral("MaskaFvkPoczatek"), QString());
        WriteIniString(0, QStringLiteral("SkrotFirmyWNumeracji"), QStringLiteral("0"));
        WriteIniString(0, QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        for (const auto& d : documents) {
            SCOPED_TRACE(d.document);
            // The same documents are saved once per change. Each save must leave the text exactly
            // as first stored, not renumbered under the new setting.
            d.openAndSave();
            EXPECT_EQ(text(d.table, d.column, d.key, d.id), QString::fromLatin1(d.stored));
        }
    }
}

// The issue date moved while the document is open: back into its own period
// after a trip to another, or to another month of a yearly numbering's year,
// the document keeps the number it was stored with; no gap is left in the
// register and the printed paper still matches it.
TEST_F(StoredNumbers, AnIssueDateMovedWithinItsPeriodKeepsTheStoredNumber)
{
    // Every case issues on 15 March. The stored text follows the numbering form, with the month
    // for monthly and without it for yearly.
    const struct
    {
        const char* numbering;
        const char* monthly;
        const char* stored;
        QDate issued;
        std::vector<QDate> moves;
    } cases[] = {
        {"monthly, to April and back",
         "1",
         "7/3/2024",
         QDate(2024, 3, 15),
         {QDate(2024, 4, 2), QDate(2024, 3, 20)}},
        {"monthly, within March", "1", "7/3/2024", QDate(2024, 3, 15), {QDate(2024, 3, 28)}},
        {"yearly, to April", "0", "7/2024", QDate(2024, 3, 15), {QDate(2024, 4, 2)}},
        {"yearly, to 2024 and back",
         "0",
         "7/2023",
         QDate(2023, 3, 15),
         {QDate(2024, 1, 2), QDate(2023, 6, 1)}},
    };
    const int u = AddUser();
    for (const auto& c : cases) {
        const QDate march = c.issued;
        SCOPED_TRACE(c.numbering);
        WriteIniString(0, QStringLiteral("NumeracjaMiesieczna"), QString::fromLatin1(c.monthly));
        const QString stored = QString::fromLatin1(c.stored);
        // Another document of the period numbered after it.
        const int fv = AddDoc('F', u, A("10"), march, stored, march);
        // The stored text with its leading 7 made 6 (for example 6/3/2024), with counter 6, gives
        // the period an earlier document beside the one being edited.
        const int fv2 =
            AddDoc('F', u, A("10"), march, QString(stored).replace(0, 1, QLatin1Char('6')), march);
        const int pz = AddDoc('P', u, A("10"), march, stored, march);
        const int fvk = AddDoc('K', u, A("0"), march, stored, march);
        S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=7 where FV_INDEX=:p1"), {fv});
        S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=6 where FV_INDEX=:p1"), {fv2});
        S()->ExecQuery(QStringLiteral("update Pz set PZ_NUMER=7 where PZ_INDEX=:p1"), {pz});
        S()->ExecQuery(QStringLiteral("update Fvk set FVK_NUMER=7 where FVK_INDEX=:p1"), {fvk});
        {
            SCOPED_TRACE("an invoice");
            TFvWystawDane d;
            d.SelectDocument(fv);
            d.Show();
            // All moves are applied before a single save, so only the final date reaches the
            // register.
            for (const QDate& m : c.moves)
                d.SetIssueDate(m);
            EXPECT_TRUE(d.Save());
            d.Hide();
            EXPECT_EQ(text("Fv", "FV_NUMERTXT", "FV_INDEX", fv), stored);
        }
        {
            SCOPED_TRACE("a payment demand");
            TPzWystawDane d;
            d.SelectDocument(pz);
            d.Show();
            for (const QDate& m : c.moves)
                d.SetIssueDate(m);
            EXPECT_TRUE(d.Save());
            d.Hide();
            EXPECT_EQ(text("Pz", "PZ_NUMERTXT", "PZ_INDEX", pz), stored);
        }
        {
            SCOPED_TRACE("a correction");
            TFvKorektaDane d;
            d.SelectCorrection(fvk, u);
            d.Show();
            for (const QDate& m : c.moves)
                d.SetIssueDate(m);
            d.Save();
            d.Hide();
            EXPECT_EQ(text("Fvk", "FVK_NUMERTXT", "FVK_INDEX", fvk), stored);
        }
    }
}

// A receipt dated out of its month and back, written at each move or only at
// the end, keeps the number it was stored with.
TEST_F(StoredNumbers, AReceiptDatedOutOfItsMonthAndBackKeepsItsNumber)
{
    const QDate march(2024, 3, 15);
    const int u = AddUser();
    WriteIniString(0, QStringLiteral("NumeracjaMiesieczna"), QStringLiteral("1"));
    // With writeNow true the receipt is also written while dated in April. With false only the
    // final March date is written.
    for (const bool writeNow : {true, false}) {
        SCOPED_TRACE(writeNow);
        const int receipt = AddOplata(u, A("10"), march);
        // A second March receipt holds number 5, so the period's next free number is taken.
        const int later = AddOplata(u, A("10"), march);
        S()->ExecQuery(QStringLiteral("update Oplaty set O_NUMER=4, O_NUMERTXT='4/3/2024' where O_INDEX=:p1"),
                       {receipt});
        S()->ExecQuery(QStringLiteral("update Oplaty set O_NUMER=5, O_NUMERTXT='5/3/2024' where O_INDEX=:p1"),
                       {later});
        TOplataDane o;
        o.Load(receipt);
        o.SetDate(QDate(2024, 4, 2));
        if (writeNow) o.Write();
        o.SetDate(QDate(2024, 3, 20));
        o.Write();
        EXPECT_EQ(text("Oplaty", "O_NUMERTXT", "O_INDEX", receipt), QStringLiteral("4/3/2024"));
        // Clears both receipts' numbers so the next pass's new receipts start without this pass's
        // 4/3/2024 and 5/3/2024 in March.
        S()->ExecQuery(
            QStringLiteral("update Oplaty set O_NUMER=0, O_NUMERTXT='' where O_INDEX in (:p1, :p2)"),
            {receipt, later});
    }
}

} // namespace
