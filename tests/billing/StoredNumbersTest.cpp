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

namespace {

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
    const int fv = AddDoc('F', u, A("10"), march, QStringLiteral("7/3/2024"), march);
    const int pz = AddDoc('P', u, A("10"), march, QStringLiteral("5/3/2024"), march);
    const int fvk = AddDoc('K', u, A("0"), march, QStringLiteral("3/3/2024"), march);
    const int receipt = AddOplata(u, A("10"), march);
    S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=7 where FV_INDEX=:p1"), {fv});
    S()->ExecQuery(QStringLiteral("update Pz set PZ_NUMER=5 where PZ_INDEX=:p1"), {pz});
    S()->ExecQuery(QStringLiteral("update Fvk set FVK_NUMER=3 where FVK_INDEX=:p1"), {fvk});
    S()->ExecQuery(QStringLiteral("update Oplaty set O_NUMER=4, O_NUMERTXT='4/3/2024' where O_INDEX=:p1"),
                   {receipt});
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
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        WriteIniString(0, QStringLiteral("NumeracjaMiesieczna"), QStringLiteral("1"));
        WriteIniString(0, QStringLiteral("MaskaFvPoczatek"), QString());
        WriteIniString(0, QStringLiteral("MaskaFvkPoczatek"), QString());
        WriteIniString(0, QStringLiteral("SkrotFirmyWNumeracji"), QStringLiteral("0"));
        WriteIniString(0, QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        for (const auto& d : documents) {
            SCOPED_TRACE(d.document);
            d.openAndSave();
            EXPECT_EQ(text(d.table, d.column, d.key, d.id), QString::fromLatin1(d.stored));
        }
    }
}

} // namespace
