#include "payments/OplatyVove.h"

#include "billing/FvAutomatDane.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "payments/KsiegowaniePm.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <chrono>
#include <thread>

namespace {

class OplatyVoveTest : public PmTest
{
protected:
    // A waiting portal payment; returns O_INDEX.
    int AddPortalPayment(int user, Amount4 amount, const QDate& paid, const QString& description = QString())
    {
        return int(
            S()->ExecQuery(QStringLiteral("insert into OplatyVove (O_INDEXUSER, O_KWOTA, O_DATAWPLATY, "
                                          "O_OPERATORID, O_DATADODANIA, O_CZYZAKSIEGOWANA, O_OPISPLATNOSCI) "
                                          "values (:p1, :p2, :p3, 0, CURDATE(), 0, :p4)"),
                           {user, amount, paid.toString(Qt::ISODate), description})
                .InsertId);
    }
    int Posted(int vove)
    {
        return Int(QStringLiteral("select O_CZYZAKSIEGOWANA from OplatyVove where O_INDEX=:p1"), {vove});
    }
    // The payment a portal row became (0: none).
    int PaymentOf(int vove)
    {
        return Int(QStringLiteral("select O_INDEXOPLATA from OplatyVove where O_INDEX=:p1"), {vove});
    }
    QString Payment(const char* column, int vove)
    {
        return Text(QStringLiteral("select %1 from Oplaty where O_INDEX=:p1").arg(QLatin1String(column)),
                    {PaymentOf(vove)});
    }
};

} // namespace

TEST_F(OplatyVoveTest, AllWaitingArePostedOldestFirstAndSettled)
{
    const int u = AddUser(7, SubAccount(7));
    const int fv = AddInvoice(u, Zl("100"), QDate(2025, 3, 10));
    const int late = AddPortalPayment(u, Zl("70"), QDate(2025, 3, 9), QStringLiteral("BLIK"));
    const int early = AddPortalPayment(u, Zl("50"), QDate(2025, 3, 2));
    const int stranger = AddPortalPayment(0, Zl("10"), QDate(2025, 3, 1));

    ASSERT_TRUE(PostVoveOplaty(0));
    EXPECT_EQ(LastVovePosting().Posted, 2);
    EXPECT_EQ(LastVovePosting().Failed, 1);
    EXPECT_EQ(Posted(early), 1);
    EXPECT_EQ(Posted(late), 1);
    EXPECT_EQ(Posted(stranger), 0) << "a payment without a subscriber waits";
    // Oldest payment date first: the earlier one took number 1 and paid first.
    EXPECT_EQ(Payment("O_NUMERTXT", early), QStringLiteral("1/3/2025"));
    EXPECT_EQ(Payment("O_NUMERTXT", late), QStringLiteral("2/3/2025"));
    EXPECT_EQ(Payment("O_INDEX_PM", late), QStringLiteral("-1"));
    EXPECT_EQ(Payment("O_FORMAPLATNOSCI", late), QStringLiteral("przelew"));
    EXPECT_EQ(Payment("O_UWAGI", late), QStringLiteral("VOVE_automat ID: %1\r\nBLIK").arg(late));
    EXPECT_EQ(Payment("O_KWOTADOROZLICZENIA", late), QStringLiteral("20"));
    EXPECT_EQ(Money(QStringLiteral("select FV_KWOTADOROZLICZENIA from Fv where FV_INDEX=:p1"), {fv}),
              Zl("0"));
    EXPECT_EQ(Text(QStringLiteral("select O_DATAKSIEGOWANIA from OplatyVove where O_INDEX=:p1"), {early}),
              QDate::currentDate().toString(Qt::ISODate));

    // A second run finds nothing: posted rows are never posted again.
    ASSERT_TRUE(PostVoveOplaty(0));
    EXPECT_EQ(LastVovePosting().Posted, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 2);
}

TEST_F(OplatyVoveTest, AnIndexPostsOnlyThatRow)
{
    const int u = AddUser(7, SubAccount(7));
    const int a = AddPortalPayment(u, Zl("10"), QDate(2025, 3, 1));
    const int b = AddPortalPayment(u, Zl("20"), QDate(2025, 3, 2));
    ASSERT_TRUE(PostVoveOplaty(b));
    EXPECT_EQ(Posted(a), 0);
    EXPECT_EQ(Posted(b), 1);
    // An index already posted: the run takes place and posts nothing.
    ASSERT_TRUE(PostVoveOplaty(b));
    EXPECT_EQ(LastVovePosting().Posted + LastVovePosting().Failed, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 1);
}

// The run refuses, posting nothing, while a bank import window is open
// elsewhere, another workstation posts portal payments, or a window of this
// one holds a transaction open.
TEST_F(OplatyVoveTest, HeldLocksAndOpenTransactionRefuse)
{
    const int u = AddUser(7, SubAccount(7));
    const int v = AddPortalPayment(u, Zl("10"), QDate(2025, 3, 1));
    TOtherWorkstation other(QStringLiteral("other"), DatabaseName());
    for (const QString& lock : {PmAutomatLockName(), VovePostingLockName()}) {
        ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock}),
                  1);
        EXPECT_FALSE(PostVoveOplaty(0)) << lock.toStdString();
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {lock});
    }
    {
        TTransactionGuard window(S());
        EXPECT_FALSE(PostVoveOplaty(0));
    }
    EXPECT_EQ(Posted(v), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    // Both locks are free again after a run.
    ASSERT_TRUE(PostVoveOplaty(0));
    EXPECT_EQ(Posted(v), 1);
    for (const QString& lock : {PmAutomatLockName(), VovePostingLockName()})
        EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"), {lock}),
                  1);
}

TEST_F(OplatyVoveTest, SubscriberInvoicedPerPaymentGetsAPaidInvoiceEach)
{
    const int u = AddUser(7, SubAccount(7));
    S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"), {u});
    S()->ExecQuery(
        QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_JEDNMIARY, "
                       "UFV_STAWKAVAT_TXT, UFV_CZYAKTYWNA, UFV_DATASTART, UFV_DATAEND) values (:p1, "
                       "'Internet', 'usł.', '23%', 1, '0000-00-00', '0000-00-00')"),
        {u});
    const int a = AddPortalPayment(u, Zl("30"), QDate(2025, 3, 1));
    const int b = AddPortalPayment(u, Zl("45"), QDate(2025, 3, 2));
    ASSERT_TRUE(PostVoveOplaty(0));
    EXPECT_EQ(LastVovePosting().Posted, 2);
    for (const auto& [vove, gross] : {std::pair{a, "30"}, std::pair{b, "45"}}) {
        auto fv = S()->OpenQuery(QStringLiteral("select FV_SUMABRUTTO, FV_KWOTADOROZLICZENIA from Fv where "
                                                "FV_INDEXUSER=:p1 and FV_UWAGI=:p2"),
                                 {u, QStringLiteral("VOVE_automat: %1").arg(vove)});
        ASSERT_FALSE(fv->IsEmpty()) << vove;
        EXPECT_EQ(fv->Fields(0)->AsString(), QLatin1String(gross));
        EXPECT_EQ(fv->Fields(1)->AsString(), QStringLiteral("0"));
    }
}

// The paid invoice cannot be issued (the invoicing run holds its lock
// elsewhere): that payment is undone and waits, the others are posted.
TEST_F(OplatyVoveTest, FailedInvoiceUndoesOnlyItsRow)
{
    const int perPayment = AddUser(7, SubAccount(7));
    S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"),
                   {perPayment});
    const int plain = AddUser(8, SubAccount(8));
    const int a = AddPortalPayment(perPayment, Zl("30"), QDate(2025, 3, 1));
    const int b = AddPortalPayment(plain, Zl("40"), QDate(2025, 3, 2));
    TOtherWorkstation other(QStringLiteral("other"), DatabaseName());
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                    {FvAutomatLockName()}),
              1);
    ASSERT_TRUE(PostVoveOplaty(0));
    EXPECT_EQ(LastVovePosting().Posted, 1);
    EXPECT_EQ(LastVovePosting().Failed, 1);
    EXPECT_EQ(Posted(a), 0);
    EXPECT_EQ(Posted(b), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {perPayment}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEXUSER=:p1"), {perPayment}), 0);
}

TEST_F(OplatyVoveTest, CompanyTwoNumbersUnderItsShortName)
{
    S()->ExecQuery(
        QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values (2, 'ABC', 1) on "
                       "duplicate key update P_SKROT='ABC'"));
    const int u = AddUser(2, SubAccount(2), QString(), true, 2);
    const int v = AddPortalPayment(u, Zl("10"), QDate(2025, 3, 1));
    ASSERT_TRUE(PostVoveOplaty(v));
    EXPECT_EQ(Payment("O_NUMERTXT", v), QStringLiteral("1/ABC/3/2025"));
    EXPECT_EQ(Int(QStringLiteral("select O_PODMIOT from OplatyVove where O_INDEX=:p1"), {v}), 2);
}

// Another workstation marks a row posted while this run works (its posting
// is not committed yet): when it commits the run does not pay the row again.
TEST_F(OplatyVoveTest, RowPostedElsewhereMeanwhileIsPaidOnce)
{
    const int u = AddUser(7, SubAccount(7));
    const int v = AddPortalPayment(u, Zl("10"), QDate(2025, 3, 1));
    TOtherWorkstation other(QStringLiteral("other"), DatabaseName());
    TTransactionGuard elsewhere(other.session.get());
    other.session->ExecQuery(
        QStringLiteral("update OplatyVove set O_CZYZAKSIEGOWANA=1, O_INDEXOPLATA=999 where O_INDEX=:p1"),
        {v});
    std::thread commit([&elsewhere] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        elsewhere.commit();
    });
    const bool ran = PostVoveOplaty(0);
    commit.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(LastVovePosting().Posted, 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    EXPECT_EQ(PaymentOf(v), 999);
}

// Another workstation deletes the subscriber while the run posts his portal
// payment (the run read him before the delete committed): the payment stays
// waiting, counted as failed with the reason logged, and no payment of a
// missing subscriber is stored; the run goes on with the others.
TEST_F(OplatyVoveTest, SubscriberDeletedDuringTheRunLeavesHisPaymentWaiting)
{
    const int gone = AddUser(7, SubAccount(7));
    const int stays = AddUser(8, SubAccount(8));
    const int v = AddPortalPayment(gone, Zl("10"), QDate(2025, 3, 1));
    const int w = AddPortalPayment(stays, Zl("20"), QDate(2025, 3, 2));
    TOtherWorkstation other(QStringLiteral("other"), DatabaseName());
    TTransactionGuard deleting(other.session.get());
    DeleteUserUncommitted(other.session.get(), gone);
    std::thread commit([&deleting] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        deleting.commit();
    });
    const bool ran = PostVoveOplaty(0);
    commit.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(LastVovePosting().Posted, 1);
    EXPECT_EQ(LastVovePosting().Failed, 1);
    EXPECT_EQ(Posted(v), 0);
    EXPECT_EQ(Posted(w), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {gone}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Wpłata ID=%1 z iBOKu nie zaksięgowana: jej użytkownik%").arg(v)}),
              1);
}
