/*
 * Exercises the posting of bank statement rows (PlatnosciMasowe) into payments (Oplaty): how they
 * are settled against invoices, how they are numbered, and how they are undone, deleted or edited.
 * It also covers the refusals raised when another session changes the same rows meanwhile. The
 * PmPostingTest fixture inserts unposted rows and reads single columns back. Each test builds
 * subscribers and invoices through PmTest helpers, calls PostPmRow, PostAllPm, UnpostPmRow or a
 * delete or edit path, and then checks the tables directly with SQL. The concurrency tests open a
 * second session through TOtherWorkstation and commit its work from a thread after 300 ms, or from
 * the run's progress callback, so the code under test meets the change in the middle of an
 * operation.
 */
#include "payments/KsiegowaniePm.h"
#include "billing/AutoFv.h"
#include "billing/FvAutomatDane.h"
#include "billing/ListyAkcje.h"
#include "billing/OplatyDane.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/forms/OplatyDodaj.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/KsefTabele.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

// Adds to PmTest an inserter for unposted statement rows and four one-value readers keyed by
// PM_INDEX or FV_INDEX, so each test can state its expectations as plain values.
class PmPostingTest : public PmTest
{
protected:
    // A matched unposted bank row; returns PM_INDEX.
    int AddPmRow(int user, Amount4 amount, const QDate& bank, const QString& account = QString())
    {
        // The row goes in already matched to the given subscriber; the tests pass 0 for a row that
        // has none. The zero posting date is the unposted state, and CURDATE() as the import date
        // lets UnpostPmByImportDate(today) find every row added here.
        const TExecResult r = S()->ExecQuery(
            QStringLiteral(
                "insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, PM_DATAIMPORTU, "
                "PM_NUMERRACHUNKU, PM_DATAKSIEGOWANIA) values (:p1, :p2, :p3, CURDATE(), :p4, "
                "'0000-00-00')"),
            {user, amount, bank.toString(Qt::ISODate), account});
        // InsertId is the PM_INDEX that every other helper and check keys on.
        return int(r.InsertId);
    }
    // Checks compare this with today's ISO date once a row is posted, and with an empty QString
    // while it waits unposted.
    QString Posted(int pm)
    {
        return Text(QStringLiteral("select PM_DATAKSIEGOWANIA from PlatnosciMasowe where PM_INDEX=:p1"),
                    {pm});
    }
    // Stays 0 after unposting and after marking a row posted by hand.
    int PaymentOf(int pm)
    {
        return Int(QStringLiteral("select PM_INDEXOPLATA from PlatnosciMasowe where PM_INDEX=:p1"), {pm});
    }
    // Finds the payment through its back-link O_INDEX_PM rather than through the row's
    // PM_INDEXOPLATA, so every number check also proves the back-link.
    QString NumberText(int pm)
    {
        return Text(QStringLiteral("select O_NUMERTXT from Oplaty where O_INDEX_PM=:p1"), {pm});
    }
    // The amount of the invoice still waiting to be settled.
    Amount4 DocOpen(int fv)
    {
        return Money(QStringLiteral("select FV_KWOTADOROZLICZENIA from Fv where FV_INDEX=:p1"), {fv});
    }
};

} // namespace

// Rows of one subscriber go in newest first but are posted by bank date. The 100 zł row of 1 March
// becomes 1/3/2025 and settles the 100 zł invoice of 10 February. The 50 zł row of 5 March becomes
// 2/3/2025 and settles the 50 zł invoice. The row with user 0 is neither posted nor counted.
TEST_F(PmPostingTest, SubscribersRowsArePostedOldestFirstAgainstFreshArrears)
{
    const int u = AddUser(7, SubAccount(7));
    const int older = AddInvoice(u, Zl("100"), QDate(2025, 2, 10));
    const int newer = AddInvoice(u, Zl("50"), QDate(2025, 3, 10));
    // Inserted before the earlier-dated row, so PM_INDEX order disagrees with bank-date order.
    const int late = AddPmRow(u, Zl("50"), QDate(2025, 3, 5));
    const int early = AddPmRow(u, Zl("100"), QDate(2025, 3, 1));
    const int stranger = AddPmRow(0, Zl("10"), QDate(2025, 3, 1));
    // The run returns how many rows it posted: the two matched rows, not the stranger.
    EXPECT_EQ(PostAllPm(), 2);
    EXPECT_EQ(NumberText(early), QStringLiteral("1/3/2025")) << "the older bank date is posted first";
    EXPECT_EQ(NumberText(late), QStringLiteral("2/3/2025"));
    EXPECT_EQ(DocOpen(older), Zl("0"));
    EXPECT_EQ(DocOpen(newer), Zl("0"));
    // Each payment's single link names the invoice it paid: the older bank date paid the older
    // invoice.
    EXPECT_EQ(Int(QStringLiteral("select OR_INDEXDOC from OplatyRozliczenia where OR_INDEXOPLATY=:p1"),
                  {PaymentOf(early)}),
              older);
    EXPECT_EQ(Int(QStringLiteral("select OR_INDEXDOC from OplatyRozliczenia where OR_INDEXOPLATY=:p1"),
                  {PaymentOf(late)}),
              newer);
    EXPECT_EQ(Posted(stranger), QString()) << "an unmatched row is skipped (the empty date)";
    // The payment's remark is 'PM_automat: ' with the row id, its form is przelew, its date is the
    // bank date rather than the posting day, and its amount is the row's.
    EXPECT_EQ(
        Text(QStringLiteral("select concat(O_UWAGI, '|', O_FORMAPLATNOSCI, '|', O_DATAWPLATY, '|', O_KWOTA) "
                            "from Oplaty where O_INDEX_PM=:p1"),
             {early}),
        QStringLiteral("PM_automat: %1|przelew|2025-03-01|100.00").arg(early));
    // The row's posting date is the day the posting ran, not its bank date.
    EXPECT_EQ(Posted(early), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), Zl("0"))
        << "the balance is recomputed in the posting's transaction";
    // Posting an unmatched row on its own returns false instead of throwing.
    EXPECT_FALSE(PostPmRow(stranger));
}

// The number is sequence/month/year of the bank date, not of the posting day: a row dated 28
// February is the first payment of February, 1/2/2025.
TEST_F(PmPostingTest, PaymentIsNumberedInTheMonthOfItsBankDate)
{
    const int u = AddUser(7, SubAccount(7));
    const int pm = AddPmRow(u, Zl("20"), QDate(2025, 2, 28));
    ASSERT_TRUE(PostPmRow(pm));
    EXPECT_EQ(NumberText(pm), QStringLiteral("1/2/2025"));
    // A second call on the same row returns false, and the single payment in the table shows that
    // nothing more was written.
    EXPECT_FALSE(PostPmRow(pm)) << "a posted row is not posted twice";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 1);
}

// PM_NAAKTYWNEGO keeps, per row, whether the subscriber was active at posting time: 1 for the
// active one, 0 for the one added with the fourth AddUser argument false.
TEST_F(PmPostingTest, PostedRowRemembersWhetherItsSubscriberWasActive)
{
    const int active = AddUser(7, SubAccount(7));
    const int inactive = AddUser(8, SubAccount(8), QString(), false);
    const int a = AddPmRow(active, Zl("20"), QDate(2025, 2, 28));
    const int b = AddPmRow(inactive, Zl("20"), QDate(2025, 2, 28));
    ASSERT_TRUE(PostPmRow(a));
    ASSERT_TRUE(PostPmRow(b));
    const QString sql = QStringLiteral("select PM_NAAKTYWNEGO from PlatnosciMasowe where PM_INDEX=:p1");
    EXPECT_EQ(Int(sql, {a}), 1);
    EXPECT_EQ(Int(sql, {b}), 0);
}

// Worked: an invoice of 100 is settled fully by rows of 60 (1/3/2025) and 40 (2/3/2025). Unposting
// the 60 row deletes its payment and link, clears its date and payment id, and reopens 60 on the
// invoice. Posting it again issues 3/3/2025, not the freed 1/3/2025, and closes the invoice again,
// while the 40 row keeps 2/3/2025.
TEST_F(PmPostingTest, UnpostingReopensDocumentsAndPostingAgainTakesTheNextNumber)
{
    const int u = AddUser(7, SubAccount(7));
    const int fv = AddInvoice(u, Zl("100"), QDate(2025, 2, 10));
    const int a = AddPmRow(u, Zl("60"), QDate(2025, 3, 1));
    const int b = AddPmRow(u, Zl("40"), QDate(2025, 3, 2));
    ASSERT_EQ(PostAllPm(), 2);
    // Taken before unposting, because PaymentOf returns 0 afterwards and the deleted payment could
    // no longer be found.
    const int paymentA = PaymentOf(a);
    ASSERT_TRUE(UnpostPmRow(a));
    EXPECT_EQ(Posted(a), QString());
    EXPECT_EQ(PaymentOf(a), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX=:p1"), {paymentA}), 0);
    EXPECT_EQ(
        Int(QStringLiteral("select count(*) from OplatyRozliczenia where OR_INDEXOPLATY=:p1"), {paymentA}),
        0);
    EXPECT_EQ(DocOpen(fv), Zl("60"));
    ASSERT_TRUE(PostPmRow(a));
    EXPECT_EQ(NumberText(a), QStringLiteral("3/3/2025"));
    EXPECT_EQ(DocOpen(fv), Zl("0"));
    EXPECT_EQ(NumberText(b), QStringLiteral("2/3/2025"));
}

// The posting writes inside the caller's open transaction. Resetting the optional destroys the
// guard without a commit, and afterwards neither a payment nor a posted row remains, although
// PostAllPm had reported one.
TEST_F(PmPostingTest, NothingStaysPostedWithoutSaving)
{
    const int u = AddUser(7, SubAccount(7));
    AddPmRow(u, Zl("20"), QDate(2025, 3, 1));
    std::optional<TTransactionGuard> tx(std::in_place, S());
    EXPECT_EQ(PostAllPm(), 1);
    tx.reset();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    EXPECT_EQ(
        Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_DATAKSIEGOWANIA<>'0000-00-00'")),
        0);
}

// A subscriber invoiced per payment gets an automatic invoice in the posting's transaction. A
// failure to issue that invoice must take the whole posting back with it.
TEST_F(PmPostingTest, PaidInvoiceFollowsAndItsFailureUndoesTheRowsPosting)
{
    const int u = AddUser(7, SubAccount(7));
    // U_AUTOMATYCZNEFAKTURY=3 is the setting these tests give a subscriber invoiced per payment.
    S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"), {u});
    const int pm = AddPmRow(u, Zl("61.50"), QDate(2025, 3, 1));
    {
        // The other session takes the named lock under FvAutomatLockName with a one-second wait;
        // GET_LOCK answers 1 when the lock is granted.
        TOtherWorkstation run(QStringLiteral("ws2"), DatabaseName());
        ASSERT_EQ(run.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"),
                                                      {FvAutomatLockName()}),
                  1);
        // With the lock held elsewhere the invoice cannot be issued. The posting throws, and
        // neither the row's date nor a payment is left behind.
        EXPECT_THROW(PostPmRow(pm), EDatabaseError);
        EXPECT_EQ(Posted(pm), QString());
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    }
    // Once the other workstation's scope has ended, the same row posts and exactly one invoice
    // tagged 'PM_automat: <row id>' exists for the subscriber.
    ASSERT_TRUE(PostPmRow(pm));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_UWAGI=:p1 and FV_INDEXUSER=:p2"),
                  {QStringLiteral("PM_automat: %1").arg(pm), u}),
              1);
}

// DeletePmRow returns false on a posted row and keeps it. After UnpostPmRow the same call removes
// it.
TEST_F(PmPostingTest, PostedRowIsNotDeletedUntilUnposted)
{
    const int u = AddUser(7, SubAccount(7));
    const int pm = AddPmRow(u, Zl("20"), QDate(2025, 3, 1));
    ASSERT_TRUE(PostPmRow(pm));
    EXPECT_FALSE(DeletePmRow(pm));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 1);
    ASSERT_TRUE(UnpostPmRow(pm));
    EXPECT_TRUE(DeletePmRow(pm));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
}

// Worked: the invoice is 100; the rows are hand 5, a 30, b 20 and left 1, which is unmatched.
// Marking hand by hand stores no payment, so the run posts only a and b (2 rows) and leaves
// 100-30-20=50 open. Unposting by today's import date takes back 3 rows (hand, a, b), reopens the
// full 100 and deletes both payments. Clearing unposted rows then removes all 4, the unmatched one
// included.
TEST_F(PmPostingTest, ByHandMarkingBulkUnpostingAndClearingUnposted)
{
    const int u = AddUser(7, SubAccount(7));
    const int fv = AddInvoice(u, Zl("100"), QDate(2025, 2, 10));
    const int hand = AddPmRow(u, Zl("5"), QDate(2025, 3, 1));
    const int a = AddPmRow(u, Zl("30"), QDate(2025, 3, 1));
    const int b = AddPmRow(u, Zl("20"), QDate(2025, 3, 2));
    const int left = AddPmRow(0, Zl("1"), QDate(2025, 3, 2));
    MarkPmPostedByHand(hand);
    EXPECT_EQ(PaymentOf(hand), 0);
    EXPECT_EQ(PostAllPm(), 2);
    EXPECT_EQ(DocOpen(fv), Zl("50"));
    EXPECT_EQ(UnpostPmByImportDate(QDate::currentDate().toString(Qt::ISODate)), 3);
    EXPECT_EQ(DocOpen(fv), Zl("100"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0);
    (void)a;
    (void)b;
    (void)left;
    EXPECT_EQ(DeleteUnpostedPm(), 4);
}

TEST_F(PmPostingTest, MixedStatementEndsWithHandWorkedNumbersLinksAndBalances)
{
    // A pays one invoice exactly and the next in part; E is invoiced per payment;
    // B pays exactly in February; C overpays in February; one row has no subscriber.
    const int a = AddUser(1, SubAccount(1));
    // E's bank date of 3 March lies between A's two dates, yet E is numbered after both of A's
    // rows, because a subscriber's rows are numbered together.
    const int e = AddUser(5, SubAccount(5));
    const int b = AddUser(2, SubAccount(2));
    const int c = AddUser(3, SubAccount(3));
    // E becomes invoiced per payment, so its 61.50 issues its own invoice instead of settling an
    // existing one.
    S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"), {e});
    const int a1 = AddInvoice(a, Zl("100"), QDate(2025, 2, 10));
    const int a2 = AddInvoice(a, Zl("50"), QDate(2025, 3, 10));
    const int b1 = AddInvoice(b, Zl("80"), QDate(2025, 2, 15));
    const int c1 = AddInvoice(c, Zl("40"), QDate(2025, 2, 20));
    // The cache row of A shows the last payment after posting.
    S()->ExecQuery(QStringLiteral("insert UserdbAdd(UADD_INDEXUSER) values (:p1)"), {a});
    // February already holds payment number 5 of the company.
    S()->ExecQuery(QStringLiteral("insert Oplaty(O_INDEXUSER, O_NUMER, O_NUMERTXT, O_KWOTA, O_DATAWPLATY, "
                                  "O_PODMIOT) values (:p1, 5, '5/2/2025', 0, '2025-02-03', 1)"),
                   {b});
    const int aLate = AddPmRow(a, Zl("30"), QDate(2025, 3, 5));
    const int cOver = AddPmRow(c, Zl("55"), QDate(2025, 2, 28));
    // The account number and user 0 match nobody, so this row stays out of the count and is never
    // posted.
    const int unknown = AddPmRow(0, Zl("10"), QDate(2025, 3, 2), QStringLiteral("99999"));
    const int bExact = AddPmRow(b, Zl("80"), QDate(2025, 2, 27));
    const int eAuto = AddPmRow(e, Zl("61.50"), QDate(2025, 3, 3));
    const int aEarly = AddPmRow(a, Zl("100"), QDate(2025, 3, 1));

    // Six rows less the unknown one.
    EXPECT_EQ(PostAllPm(), 5);

    struct TPosted
    {
        int pm;
        const char* number; // a subscriber's rows together, oldest bank date first
        const char* left;   // what stays open on the payment
    };
    // February continues after the stored number 5, so B and C get 6 and 7. C's 55 against its 40
    // invoice leaves 15 on the payment. A nullptr skips the open-amount check for E's payment.
    const TPosted posted[] = {{aEarly, "1/3/2025", "0"},
                              {aLate, "2/3/2025", "0"},
                              {eAuto, "3/3/2025", nullptr},
                              {bExact, "6/2/2025", "0"},
                              {cOver, "7/2/2025", "15"}};
    for (const TPosted& p : posted) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(NumberText(p.pm), QString::fromLatin1(p.number));
        EXPECT_EQ(Posted(p.pm), QDate::currentDate().toString(Qt::ISODate));
        // The payment found through the row points back to that same row.
        EXPECT_EQ(Int(QStringLiteral("select O_INDEX_PM from Oplaty where O_INDEX=:p1"), {PaymentOf(p.pm)}),
                  p.pm);
        if (p.left) {
            EXPECT_EQ(Money(QStringLiteral("select O_KWOTADOROZLICZENIA from Oplaty where O_INDEX=:p1"),
                            {PaymentOf(p.pm)}),
                      Zl(p.left));
        }
    }
    // The unknown row keeps its zero date and has no payment.
    EXPECT_EQ(Posted(unknown), QString());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1"), {unknown}), 0);
    // E's posting issued exactly one automatic invoice tagged with its row.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_UWAGI=:p1 and FV_INDEXUSER=:p2"),
                  {QStringLiteral("PM_automat: %1").arg(eAuto), e}),
              1);

    // Every link: payment's row, document, amount, days late (bank date against due date).
    struct TLinkRow
    {
        int pm;
        int doc;
        const char* amount;
        int late;
    };
    // Days late are counted from the invoice date to the bank date. A's row of 1 March against a1
    // of 10 February gives 19 days. aLate of 5 March comes before a2's 10 March and gives 0, not a
    // negative number. B's 27 February against 15 February gives 12, and C's 28 February against
    // 20 February gives 8. aLate puts only 30 on a2.
    const TLinkRow links[] = {
        {aEarly, a1, "100", 19}, {aLate, a2, "30", 0}, {bExact, b1, "80", 12}, {cOver, c1, "40", 8}};
    for (const TLinkRow& l : links) {
        SCOPED_TRACE(l.pm);
        auto q =
            S()->OpenQuery(QStringLiteral("select OR_INDEXDOC, OR_KWOTAROZLICZONA, OR_SPOZNIENIE, "
                                          "OR_RODZAJDOC from OplatyRozliczenia where OR_INDEXOPLATY=:p1"),
                           {PaymentOf(l.pm)});
        // Each of these payments settled exactly one document.
        ASSERT_EQ(q->RecordCount(), 1);
        EXPECT_EQ(q->Fields(0)->AsInteger(), l.doc);
        EXPECT_EQ(q->Fields(1)->AsCurrency(), Zl(l.amount));
        EXPECT_EQ(q->Fields(2)->AsInteger(), l.late);
        // 'F' is the document kind for the Fv invoices these links point to; SettleDocument later
        // in this file takes 'K' for an Fvk correction.
        EXPECT_EQ(q->Fields(3)->AsString(), QStringLiteral("F"));
    }
    const struct
    {
        int fv;
        const char* open;
    } docs[] = {{a1, "0"}, {a2, "20"}, {b1, "0"}, {c1, "0"}};
    for (const auto& d : docs)
        EXPECT_EQ(DocOpen(d.fv), Zl(d.open)) << d.fv;

    const struct
    {
        int user;
        const char* saldo;
        const char* overdue;
    } balances[] = {{a, "-20", "20"}, {b, "0", "0"}, {c, "15", "0"}};
    for (const auto& u : balances) {
        SCOPED_TRACE(u.user);
        EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u.user}),
                  Zl(u.saldo));
        EXPECT_EQ(Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {u.user}),
                  Zl(u.overdue));
    }
    // A's longest arrears runs from a2's date of 10 March to today, so the expected value is
    // computed at run time.
    EXPECT_EQ(Int(QStringLiteral("select U_MAXZALEGLOSC from Userdb where U_INDEX=:p1"), {a}),
              int(QDate(2025, 3, 10).daysTo(QDate::currentDate())));
    // The cache row keeps the later bank date of A's two payments, 5 March, not the posting day.
    EXPECT_EQ(
        Text(QStringLiteral("select vU_DataOstatniejWplaty from UserdbAdd where UADD_INDEXUSER=:p1"), {a}),
        QStringLiteral("2025-03-05"));
}

// Invoice k (0..1099) falls due k days after 1 January 2022, so datediff(...)+1 equals k+1. The
// count therefore requires payment number n to have paid exactly 1 on the n-th invoice due.
// substring(O_UWAGI, 13) skips the 12 characters of 'PM_automat: ', leaving the row id to compare
// with O_INDEX_PM.
TEST_F(PmPostingTest, LongStatementPaysTheOldestInvoicesInRowOrderAcrossItsBatches)
{
    // More rows than one batch and one statement take: 1,100 payments of 1 zł
    // for 1,100 invoices of 1 zł, each falling due a day after the one before.
    const int rows = 1100;
    const int u = AddUser(7, SubAccount(7));
    const int other = AddUser(8, SubAccount(8));
    const int otherFv = AddInvoice(other, Zl("3"), QDate(2025, 1, 10));
    // seq_0_to_1099 and seq_1_to_1100 are tables of MariaDB's sequence engine; they yield
    // consecutive integers and produce 1,100 invoices and rows in one statement.
    S()->ExecQuery(
        QStringLiteral("insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAPLATNOSCI, FV_SUMABRUTTO, "
                       "FV_KWOTADOZAPLATY, FV_KWOTADOROZLICZENIA, FV_PODMIOT) select :p1, "
                       "concat('FV/', seq), '2022-01-01' + interval seq day, 1, 1, 1, 1 from "
                       "seq_0_to_1099"),
        {u});
    S()->ExecQuery(
        QStringLiteral("insert into PlatnosciMasowe (PM_INDEXUSER, PM_KWOTA, PM_DATABANK, "
                       "PM_DATAIMPORTU, PM_DATAKSIEGOWANIA) select :p1, 1, '2025-03-01', CURDATE(), "
                       "'0000-00-00' from seq_1_to_1100"),
        {u});
    // Added last, this row has the highest PM_INDEX in the table.
    AddPmRow(other, Zl("5"), QDate(2025, 3, 1));
    // 1,100 rows of u plus the other subscriber's one.
    EXPECT_EQ(PostAllPm(), rows + 1);
    // Payment n (numbered in row order) paid exactly the n-th invoice due.
    EXPECT_EQ(
        Int(QStringLiteral("select count(*) from Oplaty join OplatyRozliczenia on OR_INDEXOPLATY=O_INDEX "
                           "join Fv on FV_INDEX=OR_INDEXDOC where O_INDEXUSER=:p1 and O_NUMER=datediff("
                           "FV_DATAPLATNOSCI, '2022-01-01')+1 and OR_KWOTAROZLICZONA=1 and O_INDEX_PM="
                           "substring(O_UWAGI, 13)"),
            {u}),
        rows);
    // One link per payment: 1,100 for u plus the other subscriber's.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), rows + 1);
    // No invoice is left open or settled beyond its amount.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_KWOTADOROZLICZENIA<>0 or "
                                 "FV_KWOTAROZLICZONA<>FV_KWOTADOZAPLATY")),
              0);
    // Every row is posted today and linked both ways with its own payment.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe join Oplaty on O_INDEX=PM_INDEXOPLATA "
                                 "and O_INDEX_PM=PM_INDEX where PM_DATAKSIEGOWANIA=CURDATE()")),
              rows + 1);
    // The other subscriber's row, last by PM_INDEX, takes 1101/3/2025, after u's 1,100: the
    // company's March sequence runs across subscribers.
    EXPECT_EQ(NumberText(Int(QStringLiteral("select max(PM_INDEX) from PlatnosciMasowe"))),
              QStringLiteral("1101/3/2025"));
    // The other subscriber's 5 zł pays its 3 zł invoice, leaving 2 in credit on the balance.
    EXPECT_EQ(DocOpen(otherFv), Zl("0"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {other}), Zl("2"));
    EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}), Zl("0"));
}

TEST_F(PmPostingTest, EachCompanyNumbersItsOwnPaymentsUnderItsShortName)
{
    // The upsert makes company 2 exist with the short name NET whether or not a row 2 was already
    // there.
    S()->ExecQuery(
        QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values (2, 'NET', 1) on "
                       "duplicate key update P_SKROT='NET'"));
    const int first = AddUser(1, SubAccount(1));
    // The fifth AddUser argument puts this subscriber in company 2.
    const int second = AddUser(2, SubAccount(2), QString(), true, 2);
    const int a = AddPmRow(first, Zl("10"), QDate(2025, 3, 1));
    const int b = AddPmRow(second, Zl("10"), QDate(2025, 3, 1));
    const int c = AddPmRow(second, Zl("10"), QDate(2025, 4, 1));
    // Each company has its own sequence per month: company 1 gives 1/3/2025, while company 2 gives
    // 1/NET/3/2025 and starts again at 1/NET/4/2025 in April.
    EXPECT_EQ(PostAllPm(), 3);
    EXPECT_EQ(NumberText(a), QStringLiteral("1/3/2025"));
    EXPECT_EQ(NumberText(b), QStringLiteral("1/NET/3/2025"));
    EXPECT_EQ(NumberText(c), QStringLiteral("1/NET/4/2025"));
    // The posted row records the company of its payment.
    EXPECT_EQ(Int(QStringLiteral("select PM_PODMIOT from PlatnosciMasowe where PM_INDEX=:p1"), {c}), 2);
}

// A row posted by its own command while the run is on its way (the run read
// the rows before) is not paid a second time: the run's batch is undone.
TEST_F(PmPostingTest, RowPostedDuringTheRunIsNotPaidTwice)
{
    // The 100 zł invoice would take both rows' money if both were posted.
    const int u = AddUser(7, SubAccount(7));
    AddInvoice(u, Zl("100"), QDate(2025, 2, 10));
    const int first = AddPmRow(u, Zl("60"), QDate(2025, 3, 1));
    // Another month: its number cannot collide with the run's.
    const int second = AddPmRow(u, Zl("40"), QDate(2025, 4, 2));
    // The callback runs repeatedly during the run; the flag makes it post the second row only
    // once.
    bool postedMeanwhile = false;
    // The run has already read both rows when the callback posts the second one. Reaching that
    // row, the run finds it taken and throws, rolling back the batch that held the first row's
    // payment.
    EXPECT_THROW(PostAllPm([&](int, int) {
                     if (!postedMeanwhile) postedMeanwhile = PostPmRow(second);
                 }),
                 EDatabaseError);
    ASSERT_TRUE(postedMeanwhile);
    // The second row has the one payment its own call made.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1"), {second}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1"), {first}), 0)
        << "the batch the row was in is undone whole";
    EXPECT_EQ(Posted(first), QString());
    // Only the second row's 40 is left settled against the invoice.
    EXPECT_EQ(Money(QStringLiteral("select sum(OR_KWOTAROZLICZONA) from OplatyRozliczenia")), Zl("40"));
}

namespace {

// What another workstation's posting of the line writes: its payment and the
// row marked posted with it.
void PostOnOtherWorkstation(TDedicatedSession* other, int pm)
{
    // Copies payer, bank date and amount from the row and leaves the whole amount to be settled.
    // It writes no link and no invoice change, which the final checks of the next test rely on.
    const TExecResult payment = other->ExecQuery(
        QStringLiteral("insert Oplaty(O_INDEXUSER, O_DATAWPLATY, O_KWOTA, O_KWOTADOROZLICZENIA, O_INDEX_PM, "
                       "O_FORMAPLATNOSCI) select PM_INDEXUSER, PM_DATABANK, PM_KWOTA, PM_KWOTA, PM_INDEX, "
                       "'przelew' from PlatnosciMasowe where PM_INDEX=:p1"),
        {pm});
    // Marks the row posted with today's date and the new payment id: the same two fields a posting
    // here would set.
    other->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_DATAKSIEGOWANIA=CURDATE(), "
                                    "PM_INDEXOPLATA=:p1 where PM_INDEX=:p2"),
                     {payment.InsertId, pm});
}

} // namespace

// The card's "Zaksięguj" and an open import window post the same bank line on
// two workstations: the second posting finds the line taken, writes nothing
// and names the line, so the line is paid once.
TEST_F(PmPostingTest, LinePostedOnAnotherWorkstationIsPaidOnce)
{
    const int u = AddUser(7, SubAccount(7));
    const int fv = AddInvoice(u, Zl("100"), QDate(2025, 2, 10));
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // The refusal must be an EDatabaseError naming the row as 'Pozycja płatności masowych ID=<id>
    // '; the trailing space keeps ID=1 from matching ID=12.
    auto expectRefusalNaming = [](int pm) {
        try {
            PostPmRow(pm);
            ADD_FAILURE() << "the line was posted a second time";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Pozycja płatności masowych ID=%1 ").arg(pm)))
                << e.Message().toStdString();
        }
    };

    // This workstation's import window read the line unposted; the other's card posts it meanwhile.
    const int seenByWindow = AddPmRow(u, Zl("60"), QDate(2025, 3, 1));
    {
        // The window's transaction reads the row as unposted before the other session writes, as
        // an open import window would.
        TTransactionGuard window(S());
        ASSERT_FALSE(PmRowPosted(seenByWindow));
        // The other session writes with no guard of its own around it.
        PostOnOtherWorkstation(other.session.get(), seenByWindow);
        // Refused even though this transaction had earlier seen the row unposted.
        expectRefusalNaming(seenByWindow);
        // Nothing was written here, so the commit only closes the window.
        window.commit();
    }

    // This workstation's card posts while the other's import window holds its posting uncommitted.
    const int heldByWindow = AddPmRow(u, Zl("30"), QDate(2025, 3, 2));
    {
        // This time the other session holds its posting uncommitted in its own guard.
        TTransactionGuard window(other.session.get());
        PostOnOtherWorkstation(other.session.get(), heldByWindow);
        // The commit comes 300 ms later, so PostPmRow must wait on the row, then see it taken and
        // refuse.
        std::thread save([&window] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            window.commit();
        });
        expectRefusalNaming(heldByWindow);
        // Joined inside the block, because the thread uses window, which is destroyed at the
        // closing brace.
        save.join();
    }

    // Each row ends with exactly one payment: the other session's.
    for (const int pm : {seenByWindow, heldByWindow})
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1"), {pm}), 1) << pm;
    // The only writes that succeeded were the other session's, which make no links.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), 0)
        << "the refused postings settled nothing";
    // No settlement reached the invoice, so its 100 stays open.
    EXPECT_EQ(DocOpen(fv), Zl("100"));
}

// A line of a subscriber invoiced per payment, posted, then its payment taken
// back in each way the program has: no paid invoice is ever left without its
// payment. One still in the office's hands goes with it (a new posting issues
// a new one); one sent to KSeF or in a closed period stops the operation,
// named, with nothing changed, until a correction to zero has withdrawn it.
TEST_F(PmPostingTest, PaidInvoiceNeverOutlivesItsPayment)
{
    // One way of taking a payment back, run on the posted row's id. The lambdas assert success
    // themselves; the refused cases expect them to throw before that.
    struct Way
    {
        const char* name;
        std::function<void(int pm)> takeBack;
    };
    // 3 ways times the 5 invoice cases below make 15 subscribers, each with a fresh number.
    const Way ways[] = {
        {"unposted", [](int pm) { ASSERT_TRUE(UnpostPmRow(pm)); }},
        {"deleted on the card", [this](int pm) { ASSERT_TRUE(DeleteOplataRows(PaymentOf(pm))); }},
        {"deleted in the list", [this](int pm) { ASSERT_TRUE(DeleteListedPayment(PaymentOf(pm))); }},
    };
    enum Invoice
    {
        Unsent,
        SentToKsef,
        InClosedPeriod,
        CorrectedToZero,
        CorrectedToZeroAndSettled
    };
    const struct
    {
        const char* name;
        Invoice invoice;
        bool refused;
    } cases[] = {{"not sent: deleted with its payment", Unsent, false},
                 {"sent to KSeF: refused", SentToKsef, true},
                 {"in a closed period: refused", InClosedPeriod, true},
                 {"sent and corrected to zero: the payment goes", CorrectedToZero, false},
                 {"sent, corrected to zero and the correction settled as its editor does: the payment goes",
                  CorrectedToZeroAndSettled, false}};
    int customer = 10;
    for (const Way& way : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            // Cleared at the start of every case, because an InClosedPeriod case leaves the period
            // closed.
            WriteIniString(0, QStringLiteral("ZamkniecieOkresu"), QString());
            ++customer;
            const int u = AddUser(customer, SubAccount(customer));
            S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"),
                           {u});
            // One active 61.50 item makes the per-payment invoice come to exactly the paid amount,
            // as the check below asserts.
            S()->ExecQuery(
                QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_ILOSC, "
                               "UFV_JEDNMIARY, UFV_CENABRUTTO, UFV_STAWKAVAT_TXT, UFV_DATASTART, "
                               "UFV_DATAEND, UFV_CZYAKTYWNA) values (:p1, 'Internet', 1, 'szt.', 61.50, "
                               "'23%', '0000-00-00', '0000-00-00', 1)"),
                {u});
            const int pm = AddPmRow(u, Zl("61.50"), QDate(2025, 3, 1));
            const QString remark = QStringLiteral("PM_automat: %1").arg(pm);
            ASSERT_TRUE(PostPmRow(pm));
            const int payment = PaymentOf(pm);
            const int fv =
                Int(QStringLiteral("select FV_INDEX from Fv where FV_UWAGI=:p1 and FV_INDEXUSER=:p2"),
                    {remark, u});
            ASSERT_NE(fv, 0);
            // The invoice matches the payment, so a standing invoice means a paid one.
            ASSERT_EQ(Money(QStringLiteral("select FV_SUMABRUTTO from Fv where FV_INDEX=:p1"), {fv}),
                      Zl("61.50"));
            const QString number =
                Text(QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {fv});
            const bool corrected = c.invoice == CorrectedToZero || c.invoice == CorrectedToZeroAndSettled;
            // A FvKsef row with a KSeF number marks the invoice as sent. Both corrected cases are
            // sent ones too.
            if (c.invoice == SentToKsef || corrected)
                S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRKSEF) values "
                                              "(:p1, '9999999999-20250301-0123456789AB-CD')"),
                               {fv});
            if (corrected) {
                // Issued with its amounts in step; settled against the invoice where the case says so.
                S()->ExecQuery(
                    QStringLiteral(
                        "insert into Fvk (FVK_INDEXUSER, FVK_INDEXKORYGOWANEJ, "
                        "FVK_SUMABRUTTO, FVK_KWOTADOZAPLATY, FVK_KWOTADOROZLICZENIA, "
                        "FVK_DATAWYSTAWIENIA, FVK_DATAPLATNOSCI) values (:p1, :p2, -61.50, -61.50, "
                        "-61.50, CURDATE(), CURDATE())"),
                    {u, fv});
                if (c.invoice == CorrectedToZeroAndSettled) {
                    // Settles the correction (kind 'K') and recomputes the balance, the two steps
                    // its editor performs.
                    ASSERT_TRUE(SettleDocument(
                        QStringLiteral("K"),
                        Int(QStringLiteral("select FVK_INDEX from Fvk where FVK_INDEXKORYGOWANEJ=:p1"),
                            {fv})));
                    RecalcUserSaldo(u);
                }
            }
            // Closing the period at today puts the invoice issued today inside it.
            if (c.invoice == InClosedPeriod)
                WriteIniString(0, QStringLiteral("ZamkniecieOkresu"),
                               QDate::currentDate().toString(Qt::ISODate));

            // A refused case must throw EAutoFvKept naming the invoice number and leave the row,
            // the payment and the invoice as they were.
            if (c.refused) {
                try {
                    way.takeBack(pm);
                    // Reached only when the operation returned without throwing.
                    ADD_FAILURE() << "not refused";
                } catch (const EAutoFvKept& e) {
                    EXPECT_TRUE(e.Message().startsWith(
                        QStringLiteral("Do wpłaty wystawiono fakturę %1, która ").arg(number)))
                        << e.Message().toStdString();
                }
                EXPECT_EQ(PaymentOf(pm), payment) << "the row stays posted";
                EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX=:p1"), {payment}), 1);
                EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEX=:p1"), {fv}), 1);
                continue;
            }
            // The allowed cases: the payment goes, and the invoice goes or is left standing at
            // zero.
            way.takeBack(pm);
            EXPECT_EQ(Posted(pm), QString());
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX=:p1"), {payment}), 0);
            // What stands for money: the invoice less its corrections.
            const QString standing = QStringLiteral(
                "select count(*) from Fv where FV_UWAGI=:p1 and FV_SUMABRUTTO+coalesce((select "
                "sum(FVK_SUMABRUTTO) from Fvk where FVK_INDEXKORYGOWANEJ=FV_INDEX),0)<>0");
            // None stands for money: the unsent invoice is deleted, and the corrected ones net to
            // zero.
            EXPECT_EQ(Int(standing, {remark}), 0) << "no paid invoice without its payment";
            // The corrected invoices stay in the table; only the unsent one is deleted.
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEX=:p1"), {fv}),
                      corrected ? 1 : 0);
            // Deleting the unsent invoice logs its number together with the payment id.
            if (c.invoice == Unsent) {
                EXPECT_EQ(
                    Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                        {QStringLiteral("%Usunięcie faktury %1 wystawionej automatycznie do wpłaty ID=%2%")
                             .arg(number)
                             .arg(payment)}),
                    1);
            }
            // Posted again: a paid invoice for the new payment, one only.
            ASSERT_TRUE(PostPmRow(pm));
            // Exactly one invoice now stands, the new payment's; a corrected old one still nets to
            // zero beside it.
            EXPECT_EQ(Int(standing, {remark}), 1);
        }
    }
}

// An automatic invoice KSeF may hold, in each state a KSeF row can be in,
// committed by another workstation while this one already reads in its
// transaction: every way of taking the payment or the invoice back refuses
// it, naming it, and changes nothing. Only KSeF's refusal gives it back.
TEST_F(PmPostingTest, InvoiceKsefMayHoldIsNeverDeletedOrEdited)
{
    // The exact refusals of the invoice list's delete and edit paths; the payment paths give a
    // text naming the invoice instead.
    const QString sentDelete = QStringLiteral("Nie można usunąć faktury po wysłaniu jej do KSeF");
    const QString sentEdit = QStringLiteral("Nie można edytować faktury po wysłaniu jej do KSeF");
    struct Path
    {
        const char* name;
        // Runs the operation; the text of its refusal, or empty when it went through.
        std::function<QString(int pm, int payment, int fv, int user, const std::function<void()>& meanwhile)>
            run;
    };
    // Runs an operation and gives back the text of its EDatabaseError, or an empty string when it
    // went through.
    auto refusal = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QString();
    };
    // Each path calls meanwhile just before its operation. The edit path calls it from inside the
    // editor callback instead, so the KSeF row appears after the list's own check has already
    // passed.
    const Path paths[] = {
        {"unposted",
         [&](int pm, int, int, int, const std::function<void()>& meanwhile) {
             meanwhile();
             return refusal([&] { UnpostPmRow(pm); });
         }},
        {"deleted on the card",
         [&](int, int payment, int, int, const std::function<void()>& meanwhile) {
             meanwhile();
             return refusal([&] { DeleteOplataRows(payment); });
         }},
        {"deleted in the payment list",
         [&](int, int payment, int, int, const std::function<void()>& meanwhile) {
             meanwhile();
             return refusal([&] { DeleteListedPayment(payment); });
         }},
        {"deleted in the invoice list",
         [&](int, int, int fv, int user, const std::function<void()>& meanwhile) {
             // The list asked before the question (below); the send starts while it waits.
             meanwhile();
             return refusal(
                 [&] { DeleteListedDocument('F', fv, user, QStringLiteral("Usunięcie faktury ID=")); });
         }},
        {"edited in the invoice list",
         [&](int, int, int fv, int user, const std::function<void()>& meanwhile) {
             return refusal([&] {
                 EditListedDocument(
                     'F', fv, user,
                     [&] {
                         // The editor is open when the other workstation starts sending.
                         meanwhile();
                         return true;
                     },
                     QStringLiteral("Edycja faktury ID="));
             });
         }},
    };
    struct State
    {
        const char* name;
        QString number, status, session, reference;
        bool held;
    };
    const QString session = QStringLiteral("20260301-SO-2F1A2B3C4D-1E2F3A4B5C-6D");
    const QString reference = QStringLiteral("20260301-EE-3F1A2B3C4D-1E2F3A4B5C-7E");
    // Every state but the last holds the invoice for KSeF. Only a refusal by KSeF lets the
    // operation go through.
    const State states[] = {
        {"sending started", {}, KsefStatusSending, {}, {}, true},
        {"package sent", {}, KsefStatusInPackage, session, {}, true},
        {"accepted, status never read", {}, {}, session, reference, true},
        {"processing", {}, QStringLiteral("Trwa przetwarzanie"), session, reference, true},
        {"number read", QStringLiteral("9999999999-20260301-0123456789AB-CD"), QStringLiteral("Sukces"),
         session, reference, true},
        {"offline registered", {}, KsefStatusOffline, {}, {}, true},
        {"offline, then sent online", {}, {}, session, reference, true},
        {"refused by KSeF", {}, QStringLiteral("Duplikat faktury"), session, reference, false},
    };
    // One other session serves all 40 cases; each case removes its KSeF row at the end.
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    int customer = 100;
    for (const Path& path : paths) {
        for (const State& state : states) {
            SCOPED_TRACE(std::string(path.name) + ", " + state.name);
            ++customer;
            const int u = AddUser(customer, SubAccount(customer));
            S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"),
                           {u});
            S()->ExecQuery(
                QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_ILOSC, "
                               "UFV_JEDNMIARY, UFV_CENABRUTTO, UFV_STAWKAVAT_TXT, UFV_DATASTART, "
                               "UFV_DATAEND, UFV_CZYAKTYWNA) values (:p1, 'Internet', 1, 'szt.', 61.50, "
                               "'23%', '0000-00-00', '0000-00-00', 1)"),
                {u});
            const int pm = AddPmRow(u, Zl("61.50"), QDate(2025, 3, 1));
            ASSERT_TRUE(PostPmRow(pm));
            const int payment = PaymentOf(pm);
            const int fv =
                Int(QStringLiteral("select FV_INDEX from Fv where FV_UWAGI=:p1 and FV_INDEXUSER=:p2"),
                    {QStringLiteral("PM_automat: %1").arg(pm), u});
            ASSERT_NE(fv, 0);
            const QString number =
                Text(QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {fv});

            // The lists ask before they start; nothing is sent yet.
            EXPECT_TRUE(DocumentDeleteRefusal('F', fv).isEmpty());
            EXPECT_TRUE(DocumentEditRefusal('F', fv).isEmpty());
            // This workstation reads first, in its transaction; then the other commits the KSeF row.
            TTransactionGuard window(S());
            EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
                      0);
            // meanwhile writes the state's KSeF fields for this invoice through the other session.
            const QString refused = path.run(pm, payment, fv, u, [&] {
                other.session->ExecQuery(
                    QStringLiteral(
                        "insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRKSEF, FV_KSEF_STATUS, "
                        "FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY) values (:p1, :p2, :p3, :p4, :p5)"),
                    {fv, state.number, state.status, state.session, state.reference});
            });
            // For a held state, the window's work is rolled back before the checks, and the
            // invoice, the posted row and the payment must all still be there.
            if (state.held) {
                window.rollback();
                const QString name = QString::fromUtf8(path.name);
                // The invoice-list paths must give their exact messages. The payment paths must
                // name the invoice number and say it was sent to KSeF.
                if (name.contains(QLatin1String("invoice list")))
                    EXPECT_EQ(refused, name.startsWith(QLatin1String("edited")) ? sentEdit : sentDelete);
                else
                    EXPECT_TRUE(refused.startsWith(
                        QStringLiteral("Do wpłaty wystawiono fakturę %1, która została wysłana do KSeF")
                            .arg(number)))
                        << refused.toStdString();
                EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEX=:p1"), {fv}), 1);
                EXPECT_EQ(PaymentOf(pm), payment) << "the row stays posted";
                EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX=:p1"), {payment}), 1);
            } else {
                // A row refused by KSeF blocks nothing: the operation goes through and its
                // transaction is committed.
                EXPECT_EQ(refused, QString());
                window.commit();
            }
            // Removed through the session that wrote it, so the FvKsef table holds no row of this
            // case afterwards.
            other.session->ExecQuery(QStringLiteral("delete from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
        }
    }
}

// A line of a subscriber invoiced per payment, posted (invoice of 61,50,
// paid), then its payment edited in "Edycja wpłaty" on the card or "Edytuj"
// in the payments list. A changed amount or date takes the paid invoice with
// it as deleting the payment would: one still in the office's hands is made
// again for what was paid; one sent to KSeF or in a closed period refuses the
// edit, naming the invoice, with nothing changed. A title alone leaves it be.
TEST_F(PmPostingTest, PaidInvoiceFollowsAnEditedPayment)
{
    struct Way
    {
        const char* name;
        std::function<bool(int o)> edit;
    };
    // The list's Edytuj reaches the same editor through EditListedPayment's callback.
    const Way ways[] = {
        {"Edycja wpłaty on the card", [](int o) { return EditOplata(o); }},
        {"Edytuj in the payments list",
         [](int o) { return EditListedPayment(o, [o] { return EditOplata(o); }); }},
    };
    enum Invoice
    {
        Unsent,
        SentToKsef,
        InClosedPeriod
    };
    const struct
    {
        const char* name;
        const char* amount;
        QDate date;
        const char* title;
        Invoice invoice;
        const char* invoiced; // the standing paid invoice's amount afterwards
        bool refused;
    } cases[] = {
        {"amount lowered to 30,00", "30,00", QDate(2025, 3, 1), nullptr, Unsent, "30.00", false},
        {"date moved", "61,50", QDate(2025, 3, 3), nullptr, Unsent, "61.50", false},
        {"title only", "61,50", QDate(2025, 3, 1), "Abonament marzec", Unsent, "61.50", false},
        {"amount changed, invoice sent to KSeF", "30,00", QDate(2025, 3, 1), nullptr, SentToKsef, "61.50",
         true},
        {"amount changed, invoice in a closed period", "30,00", QDate(2025, 3, 1), nullptr, InClosedPeriod,
         "61.50", true},
    };
    // Parses the typed text the same way into an Amount4 and fails the test if it does not parse.
    const auto typed = [](const char* text) {
        Amount4 a;
        EXPECT_TRUE(Amount4::tryParse(QString::fromLatin1(text), a));
        return a;
    };
    OperatorRightsLevel = 0;
    WriteIniBool(OperatorId, QStringLiteral("AutomatycznyWydrukKP"), false);
    QStringList told;
    // Every message box is recorded and answered OK, so no box blocks the test and each refusal's
    // text can be checked.
    TMD::SetTestHook([&told](const TMD::Shown& s) {
        told << s.text;
        return mrOk;
    });
    int customer = 40;
    for (const Way& way : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            // Reset for each case: the closed period may have been set by the previous one, and
            // told must hold only this case's messages.
            WriteIniString(0, QStringLiteral("ZamkniecieOkresu"), QString());
            told.clear();
            ++customer;
            const int u = AddUser(customer, SubAccount(customer));
            S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"),
                           {u});
            S()->ExecQuery(
                QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_ILOSC, "
                               "UFV_JEDNMIARY, UFV_CENABRUTTO, UFV_STAWKAVAT_TXT, UFV_DATASTART, "
                               "UFV_DATAEND, UFV_CZYAKTYWNA) values (:p1, 'Internet', 1, 'szt.', 61.50, "
                               "'23%', '0000-00-00', '0000-00-00', 1)"),
                {u});
            const int pm = AddPmRow(u, Zl("61.50"), QDate(2025, 3, 1));
            const QString remark = QStringLiteral("PM_automat: %1").arg(pm);
            ASSERT_TRUE(PostPmRow(pm));
            const int payment = PaymentOf(pm);
            const int fv = Int(QStringLiteral("select FV_INDEX from Fv where FV_UWAGI=:p1"), {remark});
            ASSERT_NE(fv, 0);
            const QString number =
                Text(QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {fv});
            if (c.invoice == SentToKsef)
                S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRKSEF) values "
                                              "(:p1, '9999999999-20250301-0123456789AB-CD')"),
                               {fv});
            if (c.invoice == InClosedPeriod)
                WriteIniString(0, QStringLiteral("ZamkniecieOkresu"),
                               QDate::currentDate().toString(Qt::ISODate));

            TFormOplatyDodaj* dlg = FormOplatyDodaj();
            // A zero-delay timer fires once control reaches an event loop, which is while way.edit
            // has the dialog open. It types the case's values and clicks Zapisz; if a refusal
            // leaves the dialog shown, Anuluj closes it so edit can return.
            QTimer::singleShot(0, dlg, [dlg, &c] {
                dlg->Kwota->setText(QString::fromLatin1(c.amount));
                dlg->DataWplaty->SetDate(c.date);
                if (c.title) dlg->Uwagi->setPlainText(QString::fromUtf8(c.title));
                QTest::mouseClick(dlg->ZapiszBtn, Qt::LeftButton);
                if (dlg->isVisible()) QTest::mouseClick(dlg->AnulujBtn, Qt::LeftButton);
            });
            // Edit returns true when saved and false when refused, and it leaves no transaction
            // open either way.
            EXPECT_EQ(way.edit(payment), !c.refused);
            EXPECT_FALSE(S()->InTransaction());

            // Paid invoices of this line that still stand for money: one, for what the payment holds.
            const QString standing =
                QStringLiteral("select count(*) from Fv where FV_UWAGI=:p1 and FV_SUMABRUTTO<>0");
            // Exactly one paid invoice stands afterwards, refused or not, for the amount the
            // payment holds.
            EXPECT_EQ(Int(standing, {remark}), 1);
            EXPECT_EQ(Money(QStringLiteral("select FV_SUMABRUTTO from Fv where FV_UWAGI=:p1"), {remark}),
                      Zl(c.invoiced));
            EXPECT_EQ(Money(QStringLiteral("select FV_KWOTAWPLACONA from Fv where FV_UWAGI=:p1"), {remark}),
                      Zl(c.invoiced));
            // The payment's amount changes only when the edit was not refused.
            EXPECT_EQ(Money(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {payment}),
                      c.refused ? Zl("61.50") : typed(c.amount));
            // A changed amount or date that is not refused deletes the old invoice and issues a
            // new one. For example, lowering the amount to 30,00 leaves one standing invoice of
            // 30.00 under a new FV_INDEX. A title alone keeps the original invoice.
            const bool remade = !c.refused && c.title == nullptr;
            EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEX=:p1"), {fv}),
                      remade ? 0 : 1);
            if (c.refused) {
                // A refusal shows exactly one message: it names the invoice and ends by saying the
                // payment was not changed.
                ASSERT_EQ(told.size(), 1);
                EXPECT_TRUE(
                    told[0].startsWith(QStringLiteral("Do wpłaty wystawiono fakturę %1, która ").arg(number)))
                    << told[0].toStdString();
                EXPECT_TRUE(told[0].endsWith(QStringLiteral("Wpłata nie została zmieniona.")));
            } else {
                EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();
            }
            if (remade) {
                EXPECT_EQ(
                    Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                        {QStringLiteral("%Usunięcie faktury %1 wystawionej automatycznie do wpłaty ID=%2%")
                             .arg(number)
                             .arg(payment)}),
                    1);
            }
        }
    }
    // Restores the period setting and the message-box hook, so later tests start without them.
    WriteIniString(0, QStringLiteral("ZamkniecieOkresu"), QString());
    TMD::ClearTestHook();
}

// Another workstation deletes the subscriber of a matched line while this one
// posts it (the delete commits while the posting runs, or came before the
// read): no payment of a missing subscriber is stored, the line stays
// unposted and the refusal (or the run's list of lines left) names it.
TEST_F(PmPostingTest, SubscriberDeletedBeforeThePostingLeavesTheLineUnposted)
{
    struct Case
    {
        const char* rule;
        bool wholeRun;           // "Zaksięguj wszytkie" rather than the row's "Zaksieguj"
        bool invoicedPerPayment; // such a subscriber's rows go one by one in a run
        bool deletedDuring;      // else gone before the read, his line still naming him
    };
    const Case cases[] = {
        {"row posted alone", false, false, true},
        {"row of a run's batch", true, false, true},
        {"row of a run, invoiced per payment", true, true, true},
        {"row posted alone, subscriber gone before", false, false, false},
        {"run, subscriber gone before", true, false, false},
    };
    int customer = 20;
    // Each case gets a fresh subscriber and a fresh second session, so the deletions of earlier
    // cases do not interfere.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ++customer;
        const int u = AddUser(customer, SubAccount(customer));
        if (c.invoicedPerPayment)
            S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"),
                           {u});
        const int pm = AddPmRow(u, Zl("25"), QDate(2025, 3, 1));
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        // Optional, because only the cases that delete during the posting start a thread.
        std::optional<std::thread> commit;
        {
            TTransactionGuard deleting(other.session.get());
            // The subscriber is deleted inside the other session's open transaction, which holds
            // its rows until the commit.
            DeleteUserUncommitted(other.session.get(), u);
            // The deletion commits before the posting reads anything, and the line is pointed back
            // at the deleted subscriber.
            if (!c.deletedDuring) {
                // Gone by a path that left his line pointing at him.
                other.session->ExecQuery(
                    QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=:p1 where PM_INDEX=:p2"),
                    {u, pm});
                deleting.commit();
            } else {
                // The commit comes 300 ms after the posting starts, while the posting waits on
                // rows the deletion holds.
                commit.emplace([&deleting] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    deleting.commit();
                });
            }
            // A whole run must not throw. It posts nothing and lists the line among those left.
            if (c.wholeRun) {
                std::vector<int> gone;
                int posted = -1;
                EXPECT_NO_THROW(posted = PostAllPm({}, &gone));
                EXPECT_EQ(posted, 0);
                // An earlier case's line of nobody is named as well.
                EXPECT_NE(std::find(gone.begin(), gone.end(), pm), gone.end())
                    << "the line left is named for the operator";
            } else {
                try {
                    PostPmRow(pm);
                    ADD_FAILURE() << "a payment was stored for a subscriber being deleted";
                } catch (const EPmSubscriberGone& e) {
                    EXPECT_TRUE(
                        e.Message().contains(QStringLiteral("ID=%1 nie została zaksięgowana").arg(pm)))
                        << e.Message().toStdString();
                }
            }
            // Joined before the block ends, because the thread refers to deleting, which is
            // destroyed there.
            if (commit) commit->join();
        }
        // No payment of the deleted subscriber, the line still unposted, the subscriber gone, and
        // no transaction left open.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {u}), 0);
        EXPECT_EQ(Posted(pm), QString()) << "the line waits unposted";
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Userdb where U_INDEX=:p1"), {u}), 0);
        EXPECT_FALSE(S()->InTransaction());
    }
}

// A subscriber deleted on another workstation while "Zaksięguj wszytkie"
// runs (after the run read the lines): his line stays unposted and is named,
// and the other subscribers' lines, before and after it, batch or one by one,
// are posted all the same; the count says what was posted.
TEST_F(PmPostingTest, SubscriberDeletedDuringTheRunLeavesOnlyHisLineUnposted)
{
    struct Case
    {
        const char* rule;
        bool invoicedPerPayment; // the deleted subscriber's rows go one by one
    };
    const Case cases[] = {
        {"his line in the run's batch", false},
        {"his line posted on its own", true},
    };
    int customer = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Gives each call a new subscriber number that runs on across cases.
        const auto add = [&customer, this] {
            ++customer;
            return AddUser(customer, SubAccount(customer));
        };
        const int first = add();
        const int alone = add();
        // The second subscriber is always invoiced per payment, so the run also handles one line
        // on its own.
        S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"),
                       {alone});
        const int gone = add();
        const int last = add();
        if (c.invoicedPerPayment)
            S()->ExecQuery(QStringLiteral("update Userdb set U_AUTOMATYCZNEFAKTURY=3 where U_INDEX=:p1"),
                           {gone});
        // Only the first subscriber has an invoice: 30, against which its 25 will be settled.
        const int fv = AddInvoice(first, Zl("30"), QDate(2025, 2, 10));
        std::vector<int> lines;
        for (const int u : {first, alone, gone, last})
            lines.push_back(AddPmRow(u, Zl("25"), QDate(2025, 3, 1)));
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        bool deleted = false;
        std::vector<int> named;
        int posted = -1;
        // On its first call the callback deletes the third subscriber and commits at once, so the
        // run meets the deletion after it has read the lines.
        EXPECT_NO_THROW(posted = PostAllPm(
                            [&](int, int) {
                                if (deleted) return;
                                deleted = true;
                                TTransactionGuard deleting(other.session.get());
                                DeleteUserUncommitted(other.session.get(), gone);
                                deleting.commit();
                            },
                            &named));
        ASSERT_TRUE(deleted);
        // Three of the four lines are posted, and the count says so.
        EXPECT_EQ(posted, 3);
        // Exactly the deleted subscriber's line is named.
        EXPECT_EQ(named, std::vector<int>{lines[2]}) << "his line is named for the operator";
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(Posted(lines[i]).isEmpty(), i == 2) << "line " << i;
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {gone}), 0);
        // Worked: 30 less the single 25 leaves 5, so the first line was not paid twice when the
        // run recovered.
        EXPECT_EQ(DocOpen(fv), Zl("5")) << "the first subscriber's invoice is paid once";
        EXPECT_FALSE(S()->InTransaction());
        // The leftover line is deleted so that the next case's named list holds only its own line.
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe where PM_INDEX=:p1"), {lines[2]});
    }
}

// Another workstation moves the bank line to another subscriber while this
// one is posting it (the posting read the line, then waits for the first
// subscriber's row, held by that workstation): nothing is posted for the
// subscriber the line no longer names, and the refusal tells why.
TEST_F(PmPostingTest, LineMovedToAnotherSubscriberWhilePostedIsNotPaidToTheFirst)
{
    struct Case
    {
        const char* rule;
        bool wholeRun;
    };
    const Case cases[] = {{"row posted alone", false}, {"row of a run's batch", true}};
    int customer = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Two fresh subscribers per case: 41 and 42, then 43 and 44.
        customer += 2;
        const int from = AddUser(customer - 1, SubAccount(customer - 1));
        const int to = AddUser(customer, SubAccount(customer));
        const int pm = AddPmRow(from, Zl("25"), QDate(2025, 3, 1));
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        {
            TTransactionGuard moving(other.session.get());
            // Updating the first subscriber's row makes the other session hold it, so the posting
            // waits on that row until the commit.
            other.session->ExecQuery(QStringLiteral("update Userdb set U_UWAGI='x' where U_INDEX=:p1"),
                                     {from});
            // In the same uncommitted transaction, the line is moved to the second subscriber.
            other.session->ExecQuery(
                QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=:p1 where PM_INDEX=:p2"), {to, pm});
            // Commits 300 ms later, while the posting is waiting on the first subscriber's row.
            std::jthread commit([&moving] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                moving.commit();
            });
            try {
                (void)(c.wholeRun ? PostAllPm() : int(PostPmRow(pm)));
                ADD_FAILURE() << "the line was posted for the subscriber it no longer names";
            } catch (const EDatabaseError& e) {
                // The refusal says the line is now assigned to another user.
                EXPECT_TRUE(e.Message().contains(QStringLiteral("przypisana innemu użytkownikowi")))
                    << e.Message().toStdString();
            }
            // Joined before the moving guard ends, since the thread uses it.
            commit.join();
        }
        // Nothing was paid, the line is unposted, and it names the second subscriber.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty where O_INDEX_PM=:p1"), {pm}), 0);
        EXPECT_EQ(Posted(pm), QString()) << "the line waits unposted for its new subscriber";
        EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {pm}),
                  to);
        EXPECT_FALSE(S()->InTransaction());
        // Posted again, the payment goes to the subscriber the line now names.
        EXPECT_TRUE(PostPmRow(pm)) << "posted afterwards, it goes to the subscriber it names";
        EXPECT_EQ(Int(QStringLiteral("select O_INDEXUSER from Oplaty where O_INDEX_PM=:p1"), {pm}), to);
    }
}
