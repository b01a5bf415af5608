// An account number names one subscriber whichever of his two fields holds
// it: the bank import matches a transfer with either, so a number in the
// first field of one subscriber and the second of another sent the first
// one's transfers to the other. The database refuses it on every path,
// naming the holder; the editor's and the text import's look-ups see both
// fields; a copy of a subscriber gets neither of his accounts.
#include "core/ActivityLog.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/RachunkiKlientow.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "mainwindow/UserDodajRules.h"
#include "mainwindow/forms/GlownyCommands.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

QString field(int n)
{
    return QStringLiteral("U_NRRACHUNKU%1").arg(n);
}

// What the server said to a write, empty when it took it.
QString refusalOf(TDedicatedSession* s, const QString& sql, const TArgs& args)
{
    try {
        s->ExecQuery(sql, args);
    } catch (const EDatabaseError& e) {
        return e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
    }
    return QString();
}

} // namespace

TEST_F(PmTest, AnAccountNamesOneSubscriberWhicheverFieldHoldsIt)
{
    const QString x = SubAccount(5);
    const QString compact = QString(x).remove(QLatin1Char(' '));
    const struct
    {
        const char* rule;
        int held;      // the field of subscriber 1 holding x
        int typed;     // the field of subscriber 2 given the value
        QString value; // what subscriber 2 is given
        bool refused;
    } cases[] = {
        {"first held, second typed", 1, 2, x, true},    {"second held, first typed", 2, 1, x, true},
        {"second held, second typed", 2, 2, x, true},   {"first held, first typed", 1, 1, x, true},
        {"blanks apart", 1, 2, compact, true},          {"trailing blank", 2, 1, x + QLatin1Char(' '), true},
        {"another number", 1, 2, SubAccount(6), false}, {"blanks only", 1, 2, QStringLiteral("   "), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        const int holder = c.held == 1 ? AddUser(1, x) : AddUser(1, SubAccount(1), x);
        const int other = AddUser(2, QString());
        // The editor's and the text import's look-ups.
        const QString said = SubscriberIdentityClash(S(), c.value, QString(), other);
        EXPECT_EQ(!said.isEmpty(), c.refused) << said.toStdString();
        EXPECT_EQ(!TKnownIdentities(S()).Clash(c.value, QString()).isEmpty(), c.refused);
        // A new subscriber with the number is refused alike.
        EXPECT_EQ(
            !refusalOf(
                 S(),
                 QStringLiteral("insert into Userdb (U_NRKLIENTA, %1) values (3, :p1)").arg(field(c.typed)),
                 {c.value})
                 .isEmpty(),
            c.refused);
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_NRKLIENTA=3"));
        // Any other path: the database itself, naming the holder.
        const QString refusal =
            refusalOf(S(), QStringLiteral("update Userdb set %1=:p1 where U_INDEX=:p2").arg(field(c.typed)),
                      {c.value, other});
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("ma już klient nr 1 (Kowalski Jan).")))
                << refusal.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("ma już klient nr 1 (Kowalski Jan).")))
                << said.toStdString();
        }
        // His own number in both his fields is his.
        EXPECT_EQ(
            refusalOf(S(),
                      QStringLiteral("update Userdb set %1=:p1 where U_INDEX=:p2").arg(field(3 - c.held)),
                      {x, holder}),
            QString());
    }
    // A number its holder gave up, or a holder deleted, is free again.
    S()->ExecQuery(QStringLiteral("delete from Userdb"));
    const int first = AddUser(1, x);
    const int second = AddUser(2, QString());
    S()->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU1=:p1 where U_INDEX=:p2"),
                   {SubAccount(1), first});
    EXPECT_EQ(
        refusalOf(S(), QStringLiteral("update Userdb set U_NRRACHUNKU2=:p1 where U_INDEX=:p2"), {x, second}),
        QString());
    S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX=:p1"), {second});
    EXPECT_EQ(
        refusalOf(S(), QStringLiteral("update Userdb set U_NRRACHUNKU2=:p1 where U_INDEX=:p2"), {x, first}),
        QString());
    // A table emptied past the triggers (TRUNCATE) leaves key rows that name
    // nobody: the number goes to its next holder, and is his.
    S()->ExecQuery(QStringLiteral("truncate table Userdb"));
    const int next = AddUser(3, QString(), x);
    EXPECT_GT(next, 0);
    EXPECT_TRUE(
        refusalOf(S(), QStringLiteral("insert into Userdb (U_NRKLIENTA, U_NRRACHUNKU1) values (4, :p1)"), {x})
            .contains(QStringLiteral("ma już klient nr 3 (Kowalski Jan).")));
}

// The transfer to a number goes to its one holder: the second subscriber
// could not take it into his additional field.
TEST_F(PmTest, ATransferReachesTheHolderOfItsNumberOnly)
{
    const int holder = AddUser(5, SubAccount(5));
    const int other = AddUser(6, SubAccount(6));
    EXPECT_NE(refusalOf(S(), QStringLiteral("update Userdb set U_NRRACHUNKU2=:p1 where U_INDEX=:p2"),
                        {SubAccount(5), other}),
              QString());
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("w.txt"),
                                 RawLine(QStringLiteral("20240531"), SubAccount(5), QStringLiteral("15000"),
                                         QStringLiteral("a"), QStringLiteral("b"))))
                    .ok);
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe")), holder);
}

// "Zapisz jako duplikat": the copy pays to an account of its own, never to
// one of the source's, or the source's transfers would go to the copy.
TEST_F(PmTest, ACopyOfASubscriberGetsNeitherOfHisAccounts)
{
    const int source = AddUser(5, SubAccount(5), SubAccount(50));
    int copy = 0;
    {
        TTransactionGuard tr(S());
        ASSERT_NO_THROW(copy = InsertDuplicateUser(S(), source));
        tr.commit();
    }
    ASSERT_GT(copy, 0);
    EXPECT_EQ(Text(QStringLiteral("select U_NRRACHUNKU2 from Userdb where U_INDEX=:p1"), {copy}), QString());
    EXPECT_NE(Text(QStringLiteral("select U_NRRACHUNKU1 from Userdb where U_INDEX=:p1"), {copy}),
              SubAccount(5));
    EXPECT_EQ(Text(QStringLiteral("select U_NRRACHUNKU2 from Userdb where U_INDEX=:p1"), {source}),
              SubAccount(50));
}

// Two desks give one number to two subscribers at once, one into each field:
// the second waits for the first and is refused naming its subscriber; when
// the first takes its save back, the second's stands.
TEST_F(PmTest, TwoDesksGivingOneNumberToTwoSubscribersOneInEachField)
{
    const QString x = SubAccount(7);
    for (const bool firstCommits : {true, false})
        for (const int deskAField : {1, 2}) {
            SCOPED_TRACE(firstCommits ? "the first desk commits" : "the first desk rolls back");
            SCOPED_TRACE(deskAField);
            S()->ExecQuery(QStringLiteral("delete from Userdb"));
            const int a = AddUser(1, QString());
            const int b = AddUser(2, QString());
            TOtherWorkstation deskA(QStringLiteral("deskA"), DatabaseName());
            TTransactionGuard held(deskA.session.get());
            deskA.session->ExecQuery(
                QStringLiteral("update Userdb set %1=:p1 where U_INDEX=:p2").arg(field(deskAField)), {x, a});
            TDedicatedSession* mine = S();
            auto deskB = std::async(std::launch::async, [&] {
                return refusalOf(
                    mine,
                    QStringLiteral("update Userdb set %1=:p1 where U_INDEX=:p2").arg(field(3 - deskAField)),
                    {x, b});
            });
            EXPECT_EQ(deskB.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout)
                << "the second desk waits for the first";
            if (firstCommits)
                held.commit();
            else
                held.rollback();
            const QString refusal = deskB.get();
            if (firstCommits) {
                EXPECT_TRUE(refusal.contains(QStringLiteral("ma już klient nr 1 (Kowalski Jan).")))
                    << refusal.toStdString();
            } else {
                EXPECT_EQ(refusal, QString());
            }
            EXPECT_EQ(Int(QStringLiteral(
                              "select count(*) from Userdb where U_NRRACHUNKU1=:p1 or U_NRRACHUNKU2=:p2"),
                          {x, x}),
                      1);
        }
}

// A database an older version let a shared number into: the upgrade names
// the subscribers and leaves them to the office; once they are sorted out,
// the next upgrade makes the key, and a second run changes nothing.
TEST_F(PmTest, TheUpgradeMakesTheAccountKeyOnceNoNumberIsShared)
{
    DropAccountKeyTriggers(S());
    AddUser(1, SubAccount(1));
    const int second = AddUser(2, SubAccount(2), SubAccount(1));
    UpgradeSchema(nullptr);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%powtarza się u kilku klientów%") +
                   QString(SubAccount(1)).remove(QLatin1Char(' ')) + QStringLiteral(": klienci nr 1, 2%")}),
              1);
    const int third = AddUser(3, QString(), SubAccount(2));
    EXPECT_GT(third, 0) << "no key yet: the office's work goes on";
    S()->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU2='' where U_INDEX in (:p1, :p2)"),
                   {second, third});
    UpgradeSchema(nullptr);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from UserRachunki")), 2);
    EXPECT_NE(refusalOf(S(), QStringLiteral("update Userdb set U_NRRACHUNKU2=:p1 where U_INDEX=:p2"),
                        {SubAccount(1), second}),
              QString());
    SchemaStatementLog().clear();
    UpgradeSchema(nullptr);
    EXPECT_FALSE(SchemaStatementLog().join(QLatin1Char('\n')).contains(kAccountKeyTable))
        << "a second run changes nothing";
}
