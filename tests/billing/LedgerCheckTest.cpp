// The ledger check's balance rule: which stored balances it holds to the
// subscriber's documents and payments. Every subscriber's, but one whose
// money the test planted and the program has not recomputed since.
#include "tests/support/LedgerCheck.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/RowInsert.h"

#include <functional>

namespace {

class LedgerCheckTest : public BillingTest
{
protected:
    // The balance lines of the check, read as the end of a test reads them:
    // on a connection of its own.
    QStringList balanceFaults()
    {
        SecondConnection check(DatabaseName(), QStringLiteral("ledger"));
        QStringList out;
        for (const QString& f : LedgerFaults(check.session.get()))
            if (f.startsWith(QLatin1String("Userdb "))) out << f;
        return out;
    }
    // What a faulty path does: money written behind the balance's back,
    // with no mark, as the program writes it.
    void storeBalance(int user, const char* saldo)
    {
        S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=:p1 where U_INDEX=:p2"), {A(saldo), user});
    }
    void payUnnoticed(int user, const char* amount)
    {
        S()->ExecQuery(QStringLiteral("insert into Oplaty (O_INDEXUSER, O_KWOTA, O_KWOTADOROZLICZENIA, "
                                      "O_DATAWPLATY, O_DATADODANIA) values (:p1, :p2, :p3, '2025-01-02', "
                                      "'2025-01-02')"),
                       {user, A(amount), A(amount)});
    }
};

struct TCase
{
    const char* what;
    std::function<void(int user)> steps;
    bool reported; // the check names the subscriber's balance
};

TEST_F(LedgerCheckTest, HoldsEveryBalanceButOnesTheTestPlantedAndNoRecomputeTookOver)
{
    const TCase cases[] = {
        {"a subscriber with no money at all", [](int) {}, false},
        {"a stored balance no row explains, nobody marked it", [this](int u) { storeBalance(u, "-40.00"); },
         true},
        {"the same balance marked as planted",
         [this](int u) {
             storeBalance(u, "-40.00");
             PlantedMoneyOf(u);
         },
         false},
        {"a payment written behind the balance's back", [this](int u) { payUnnoticed(u, "50.00"); }, true},
        {"a fixture's invoice and payment, never recomputed",
         [this](int u) {
             AddDoc('F', u, A("123.00"), QDate(2025, 1, 15));
             AddOplata(u, A("50.00"), QDate(2025, 1, 2));
         },
         false},
        {"planted rows settled by the engine, whose caller recomputes",
         [this](int u) {
             AddDoc('F', u, A("123.00"), QDate(2025, 1, 15));
             EXPECT_TRUE(SettleOplata(AddOplata(u, A("123.00"), QDate(2025, 1, 2)), u));
         },
         false},
        {"planted, recomputed for him, then a payment behind its back",
         [this](int u) {
             AddDoc('F', u, A("123.00"), QDate(2025, 1, 15));
             RecalcUserSaldo(u);
             payUnnoticed(u, "10.00");
         },
         true},
        {"planted, everyone recomputed, then a wrong balance stored",
         [this](int u) {
             storeBalance(u, "-40.00");
             PlantedMoneyOf(u);
             RecalcUserSaldo(0);
             storeBalance(u, "-41.00");
         },
         true},
        {"recomputed, then planted again",
         [this](int u) {
             RecalcUserSaldo(u);
             storeBalance(u, "-40.00");
             PlantedMoneyOf(u);
         },
         false},
        {"someone else recomputed: his planted balance stays his fixture's",
         [this](int u) {
             storeBalance(u, "-40.00");
             PlantedMoneyOf(u);
             RecalcUserSaldo(AddUser());
         },
         false},
        {"the check's own recompute takes over nothing",
         [this](int u) {
             storeBalance(u, "-40.00");
             PlantedMoneyOf(u);
             EXPECT_TRUE(balanceFaults().isEmpty());
         },
         false},
        {"after a check, the watch still sees the program recompute",
         [this](int u) {
             AddOplata(u, A("50.00"), QDate(2025, 1, 2));
             EXPECT_TRUE(balanceFaults().isEmpty());
             RecalcUserSaldo(u);
             payUnnoticed(u, "10.00");
         },
         true},
        {"a payment put in by InsertRow is planted",
         [this](int u) {
             InsertRow(S(), "Oplaty",
                       {{"O_INDEXUSER", u}, {"O_KWOTA", A("50.00")}, {"O_KWOTADOROZLICZENIA", A("50.00")}});
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartLedgerWatch();
        const int u = AddUser();
        c.steps(u);
        const QStringList faults = balanceFaults();
        const QString text = faults.join(QLatin1Char('\n'));
        if (c.reported) {
            ASSERT_EQ(faults.size(), 1) << text.toStdString();
            EXPECT_TRUE(text.startsWith(QStringLiteral("Userdb %1:").arg(u))) << text.toStdString();
        } else {
            EXPECT_TRUE(faults.isEmpty()) << text.toStdString();
        }
        // The next row, and the check at the test's end, start from balances that hold.
        RecalcUserSaldo(0);
    }
}

// A subscriber InsertRow writes with a stored balance is the fixture's; one
// it writes without is held to his rows like any other.
TEST_F(LedgerCheckTest, InsertRowPlantsASubscriberOnlyWithAStoredBalance)
{
    InsertRow(S(), "Userdb", {{"U_NAZWISKO", QStringLiteral("Nowak")}, {"U_SALDO", A("-45.50")}});
    const int plain = InsertRow(S(), "Userdb", {{"U_NAZWISKO", QStringLiteral("Zielińska")}});
    storeBalance(plain, "12.00");
    const QStringList faults = balanceFaults();
    ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults[0].startsWith(QStringLiteral("Userdb %1:").arg(plain))) << faults[0].toStdString();
    RecalcUserSaldo(0);
}

} // namespace
