// The settlement engine: payments spread over documents and documents paid
// from payments, withdrawals, corrections that lower an invoice, payouts.
#include "billing/Rozliczenia.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/Salda.h"
#include "core/Query.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/LedgerCheck.h"

namespace {

// Fixture giving each test a fresh subscriber u on top of the base billing fixture. The helpers
// read links, settled amounts and the stored balance straight from the tables, so the checks see
// what the settlement code wrote.
class RozliczeniaTest : public BillingTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before AddUser, so the subscriber is added in the state the base
        // fixture prepares.
        BillingTest::SetUp();
        u = AddUser();
    }
    // The links of a payment, oldest first: "kind doc amount lateness due settled".
    QStringList Links(int oplata)
    {
        // concat_ws joins the columns with single spaces and skips NULLs, so a NULL column would
        // shift the fields and no longer match a string built by L. Ordering by OR_INDEX gives the
        // links in the order they were written.
        return S()->GetQueryValuesAsList(
            QStringLiteral(
                "select concat_ws(' ', OR_RODZAJDOC, OR_INDEXDOC, OR_KWOTAROZLICZONA, OR_SPOZNIENIE, "
                "OR_DATAPLATNOSCIDOC, OR_DATAROZLICZENIA) from OplatyRozliczenia where OR_INDEXOPLATY=:p1 "
                "order by OR_INDEX"),
            {oplata});
    }
    // Builds the expected link text in Links' field order. The amount is passed as text such as
    // "60.00", the form in which the decimal column comes back from concat_ws; dates are ISO
    // strings.
    QString L(char kind, int doc, const char* amount, int late, const char* due, const char* settled)
    {
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(QLatin1Char(kind))
            .arg(doc)
            .arg(QString::fromLatin1(amount))
            .arg(late)
            .arg(QString::fromLatin1(due), QString::fromLatin1(settled));
    }
    // Reads the settled column of the document's own table, not the sum of its links.
    Amount4 Settled(char kind, int doc)
    {
        // 'F' maps to Fv and 'K' to Fvk; every other letter, 'P' included, maps to Pz. x is the
        // column prefix, so for 'K' the query reads FVK_KWOTAROZLICZONA from Fvk.
        const QString t = kind == 'F' ? "Fv" : kind == 'K' ? "Fvk" : "Pz";
        const QString x = kind == 'F' ? "FV" : kind == 'K' ? "FVK" : "PZ";
        return Money(QStringLiteral("select %2_KWOTAROZLICZONA from %1 where %2_INDEX=:p1").arg(t, x), {doc});
    }
    // Reads U_SALDO as stored, so a check on it relies on the operation before it having
    // recomputed the balance.
    Amount4 Saldo() { return Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u}); }
    int u = 0;
};

} // namespace

// Lateness counts the days from the due date to the settlement date, clamped at zero. 2025-01-10
// to 2025-02-15 is the 21 days left in January plus 15, giving 36. A settlement on or before the
// due date gives 0, never a negative count.
TEST(Lateness, WholeDaysAfterTheDueDateNeverNegative)
{
    EXPECT_EQ(SettlementLateness(QStringLiteral("2025-01-10"), QStringLiteral("2025-02-15")), 36);
    EXPECT_EQ(SettlementLateness(QStringLiteral("2025-02-10"), QStringLiteral("2025-02-15")), 5);
    EXPECT_EQ(SettlementLateness(QStringLiteral("2025-02-15"), QStringLiteral("2025-02-15")), 0);
    EXPECT_EQ(SettlementLateness(QStringLiteral("2025-03-01"), QStringLiteral("2025-02-15")), 0);
}

// On 2025-02-15 f1 is 36 days late and f2 is 5. The 100.00 therefore pays f1's 60.00 first, and
// the remaining 40.00 goes to f2, which keeps 20.00 open.
TEST_F(RozliczeniaTest, PaymentPaysTheMostOverdueFirst)
{
    const int f1 = AddDoc('F', u, A("60"), QDate(2025, 1, 10), QStringLiteral("FV/1/1/2025"));
    const int f2 = AddDoc('F', u, A("60"), QDate(2025, 2, 10), QStringLiteral("FV/9/1/2025"));
    const int o = AddOplata(u, A("100"), QDate(2025, 2, 15));
    ASSERT_TRUE(SettleOplata(o, u));
    EXPECT_EQ(Links(o), (QStringList{L('F', f1, "60.00", 36, "2025-01-10", "2025-02-15"),
                                     L('F', f2, "40.00", 5, "2025-02-10", "2025-02-15")}));
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(DocOpen('F', f1), A("0"));
    EXPECT_EQ(Settled('F', f1), A("60"));
    EXPECT_EQ(DocOpen('F', f2), A("20"));
    EXPECT_EQ(Settled('F', f2), A("40"));
    // The link keeps the document's number text as it was given to AddDoc.
    EXPECT_EQ(
        Text(QStringLiteral("select OR_NUMERDOCTXT from OplatyRozliczenia where OR_INDEXDOC=:p1"), {f1}),
        QStringLiteral("FV/1/1/2025"));
    // OR_DATADODANIA is the day the link was written (today). The settlement date shown in Links
    // is the payment's date.
    EXPECT_EQ(
        Text(QStringLiteral("select OR_DATADODANIA from OplatyRozliczenia where OR_INDEXDOC=:p1"), {f1}),
        QDate::currentDate().toString(Qt::ISODate));
    // -20 is the 100.00 paid less the 120.00 of the two invoices.
    EXPECT_EQ(Saldo(), A("-20")); // recomputed after settling
}

// Both documents are 10 days late, and the demand was added first with the lower index. The
// invoice still takes its 40.00 first and the demand gets the remaining 10.00, so the kind breaks
// the tie, not the insertion order.
TEST_F(RozliczeniaTest, EquallyOverdueKindsAreServedInvoiceFirst)
{
    const int pz = AddDoc('P', u, A("40"), QDate(2025, 1, 10));
    const int fv = AddDoc('F', u, A("40"), QDate(2025, 1, 10));
    const int o = AddOplata(u, A("50"), QDate(2025, 1, 20));
    ASSERT_TRUE(SettleOplata(o, u));
    EXPECT_EQ(Links(o), (QStringList{L('F', fv, "40.00", 10, "2025-01-10", "2025-01-20"),
                                     L('P', pz, "10.00", 10, "2025-01-10", "2025-01-20")}));
}

// Order follows the due date, not the kind or the insertion order. The demand due 2025-01-10 is
// paid in full before the invoice due 2025-02-10, and both links show lateness 0.
TEST_F(RozliczeniaTest, OlderDemandBeforeNewerInvoice)
{
    const int fv = AddDoc('F', u, A("40"), QDate(2025, 2, 10));
    const int pz = AddDoc('P', u, A("40"), QDate(2025, 1, 10));
    const int o = AddOplata(u, A("50"), QDate(2025, 1, 5)); // before both due dates
    ASSERT_TRUE(SettleOplata(o, u));
    EXPECT_EQ(Links(o), (QStringList{L('P', pz, "40.00", 0, "2025-01-10", "2025-01-05"),
                                     L('F', fv, "10.00", 0, "2025-02-10", "2025-01-05")}));
}

// An undated document is linked with today's date as its due date. The payment three days earlier
// then clamps to lateness 0.
TEST_F(RozliczeniaTest, DocumentWithoutDueDateIsLinkedWithToday)
{
    const int fv = AddDoc('F', u, A("40"), QDate());
    const QDate paid = QDate::currentDate().addDays(-3);
    const int o = AddOplata(u, A("40"), paid);
    ASSERT_TRUE(SettleOplata(o, u));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(Links(o), QStringList{L('F', fv, "40.00", 0, today.toLatin1().constData(),
                                      paid.toString(Qt::ISODate).toLatin1().constData())});
}

// A document without a due date is the most overdue of all (the balance
// counts it so): a payment reaches it before any dated one, of any kind.
TEST_F(RozliczeniaTest, DocumentWithoutDueDateIsPaidFirst)
{
    // Each case pairs an undated and a dated document of the kinds named, so the ordering rule is
    // checked across kinds, corrections included.
    struct Case
    {
        const char* name;
        char undatedKind;
        char datedKind;
    } cases[] = {{"undated invoice before an overdue invoice", 'F', 'F'},
                 {"undated demand before an overdue invoice", 'P', 'F'},
                 {"undated correction before an overdue demand", 'K', 'P'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh subscriber per case keeps the documents and payments of earlier cases out of the
        // settlement.
        const int user = AddUser();
        const int dated = AddDoc(c.datedKind, user, A("50"), QDate(2025, 1, 10));
        const int undated = AddDoc(c.undatedKind, user, A("50"), QDate());
        // The 50.00 payment covers exactly one 50.00 document, so the document left open shows
        // which one was served first.
        const int o = AddOplata(user, A("50"), QDate(2025, 2, 15));
        ASSERT_TRUE(SettleOplata(o, user));
        EXPECT_EQ(DocOpen(c.undatedKind, undated), A("0"));
        EXPECT_EQ(DocOpen(c.datedKind, dated), A("50"));
        EXPECT_EQ(OplataOpen(o), A("0"));
    }
}

// With nothing to pay, the payment gets no link, stays open in full, and the balance is its whole
// 100.00 credit.
TEST_F(RozliczeniaTest, PaymentWithoutOpenDocumentsStaysCredit)
{
    const int o = AddOplata(u, A("100"), QDate(2025, 2, 15));
    ASSERT_TRUE(SettleOplata(o, u));
    EXPECT_TRUE(Links(o).isEmpty());
    EXPECT_EQ(OplataOpen(o), A("100"));
    EXPECT_EQ(Saldo(), A("100"));
}

// o1's 70.00 pays the 60.00 invoice and keeps 10.00 open. o2 is added without being settled and
// stays open at 50.00.
TEST_F(RozliczeniaTest, OverpaymentPaysTheNextDocumentOldestPaymentFirst)
{
    AddDoc('F', u, A("60"), QDate(2025, 1, 10));
    const int o1 = AddOplata(u, A("70"), QDate(2025, 1, 12));
    ASSERT_TRUE(SettleOplata(o1, u));
    const int o2 = AddOplata(u, A("50"), QDate(2025, 1, 20));
    EXPECT_EQ(OplataOpen(o1), A("10"));
    const int f2 = AddDoc('F', u, A("30"), QDate(2025, 2, 10));
    // The new 30.00 invoice draws from the open payments oldest first: o1's last 10.00, then 20.00
    // of o2. Both links have lateness 0 because the payments precede the due date 2025-02-10.
    ASSERT_TRUE(SettleDocument(QStringLiteral("F"), f2));
    RecalcUserSaldo(u); // as the document's editor does after settling it
    EXPECT_EQ(Links(o1).last(), L('F', f2, "10.00", 0, "2025-02-10", "2025-01-12"));
    EXPECT_EQ(Links(o2), QStringList{L('F', f2, "20.00", 0, "2025-02-10", "2025-01-20")});
    EXPECT_EQ(OplataOpen(o1), A("0"));
    EXPECT_EQ(OplataOpen(o2), A("30"));
    EXPECT_EQ(DocOpen('F', f2), A("0"));
    EXPECT_EQ(Settled('F', f2), A("30"));
}

// An undated document settles successfully while no payment is open. Once one exists the call
// returns false and writes no link, and the payment stays fully open.
TEST_F(RozliczeniaTest, SettleDocumentNeedsADueDateOnlyWhenThereIsAPaymentToLink)
{
    const int fv = AddDoc('F', u, A("40"), QDate());
    EXPECT_TRUE(SettleDocument(QStringLiteral("F"), fv)); // nothing to link
    const int o = AddOplata(u, A("40"), QDate(2025, 1, 2));
    EXPECT_FALSE(SettleDocument(QStringLiteral("F"), fv));
    EXPECT_TRUE(Links(o).isEmpty());
    EXPECT_EQ(OplataOpen(o), A("40"));
}

TEST_F(RozliczeniaTest, LoweredPaymentGivesBackFromItsNewestLinks)
{
    const int f1 = AddDoc('F', u, A("50"), QDate(2025, 1, 10));
    const int f2 = AddDoc('F', u, A("30"), QDate(2025, 2, 10));
    const int o = AddOplata(u, A("100"), QDate(2025, 2, 15));
    ASSERT_TRUE(SettleOplata(o, u));
    EXPECT_EQ(OplataOpen(o), A("20"));
    // The payment dialog lowers it to 30.00: open = 30 - 80.
    S()->ExecQuery(QStringLiteral("update Oplaty set O_KWOTA=30, O_KWOTADOROZLICZENIA=-50 where O_INDEX=:p1"),
                   {o});
    // Re-settling the payment at -50.00 open gives money back from its newest links first. f2's
    // 30.00 link goes entirely and f1's is cut from 50.00 to 30.00, leaving 0.00 open.
    ASSERT_TRUE(SettleOplata(o, u));
    EXPECT_EQ(Links(o), QStringList{L('F', f1, "30.00", 36, "2025-01-10", "2025-02-15")});
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(DocOpen('F', f1), A("20"));
    EXPECT_EQ(Settled('F', f1), A("30"));
    EXPECT_EQ(DocOpen('F', f2), A("30"));
    EXPECT_EQ(Settled('F', f2), A("0"));
    // A link given back in full is deleted rather than kept with a zero amount.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia where OR_KWOTAROZLICZONA=0")), 0);
    // -50 is the 30.00 paid less the 80.00 of both invoices.
    EXPECT_EQ(Saldo(), A("-50"));
}

// Settling the 80.00 invoice takes 50.00 from o1 and 30.00 from o2, leaving o2 with 20.00 open.
// Unsettling must restore both payments to 50.00 and delete every link row.
TEST_F(RozliczeniaTest, UnsettleDocumentReturnsTheMoneyToItsPayments)
{
    const int fv = AddDoc('F', u, A("80"), QDate(2025, 1, 10));
    const int o1 = AddOplata(u, A("50"), QDate(2025, 1, 11));
    const int o2 = AddOplata(u, A("50"), QDate(2025, 1, 12));
    ASSERT_TRUE(SettleDocument(QStringLiteral("F"), fv));
    EXPECT_EQ(OplataOpen(o2), A("20"));
    ASSERT_TRUE(UnsettleDocument(QStringLiteral("F"), fv));
    EXPECT_EQ(DocOpen('F', fv), A("80"));
    EXPECT_EQ(Settled('F', fv), A("0"));
    EXPECT_EQ(OplataOpen(o1), A("50"));
    EXPECT_EQ(OplataOpen(o2), A("50"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), 0);
}

// The invoice is paid in full, so the -30.00 correction has no open amount to lower. It cuts the
// payment's link from 100.00 to 70.00 instead, which frees 30.00 on the payment as credit, and
// counts itself settled -30.00.
TEST_F(RozliczeniaTest, CorrectionLoweringAPaidInvoiceLeavesCredit)
{
    const int fv = AddDoc('F', u, A("100"), QDate(2025, 1, 10));
    const int o = AddOplata(u, A("100"), QDate(2025, 1, 15));
    ASSERT_TRUE(SettleOplata(o, u));
    const int k = AddDoc('K', u, A("-30"), QDate(2025, 2, 1));
    // fv binds :p1 (the corrected invoice) and k binds :p2 (the correction row).
    S()->ExecQuery(QStringLiteral("update Fvk set FVK_INDEXKORYGOWANEJ=:p1 where FVK_INDEX=:p2"), {fv, k});
    ASSERT_TRUE(SettleDocument(QStringLiteral("K"), k));
    EXPECT_EQ(Links(o), QStringList{L('F', fv, "70.00", 5, "2025-01-10", "2025-01-15")});
    EXPECT_EQ(DocOpen('F', fv), A("0"));
    EXPECT_EQ(DocOpen('K', k), A("0"));
    EXPECT_EQ(Settled('K', k), A("-30"));
    EXPECT_EQ(OplataOpen(o), A("30"));
    EXPECT_EQ(Saldo(), A("30"));
    // Withdrawing the correction's settlement gives the invoice its full amount back.
    ASSERT_TRUE(UnsettleDocument(QStringLiteral("K"), k));
    // The correction is open by its whole -30.00 again. The link returns to 100.00, so the freed
    // credit is spent once more.
    EXPECT_EQ(DocOpen('K', k), A("-30"));
    EXPECT_EQ(Settled('K', k), A("0"));
    EXPECT_EQ(Links(o), QStringList{L('F', fv, "100.00", 5, "2025-01-10", "2025-01-15")});
    EXPECT_EQ(DocOpen('F', fv), A("0"));
    EXPECT_EQ(OplataOpen(o), A("0"));
}

// What was paid on an invoice when it was issued is not open on it: a
// correction lowering it takes off the invoice only what is open there, and
// the rest stays open on the correction as the subscriber's credit. An
// invoice is never left open below zero.
TEST_F(RozliczeniaTest, CorrectionLoweringAnInvoicePaidAtIssueLeavesTheRestOnItself)
{
    // Case 2: the 40.00 paid at issue leaves 60.00 open. The -100.00 correction takes those 60.00
    // off the invoice and keeps -40.00 open on itself, giving a balance of 40. Case 3: the
    // payment's 60.00 link is given back instead, so the balance is 60 + 40 = 100. Case 4: -30.00
    // is less than the 60.00 open, so the invoice keeps 30.00 open.
    struct Case
    {
        const char* name;
        const char* paidAtIssue;
        const char* paidLater; // a payment settled against the invoice before the correction
        const char* correction;
        const char* invoiceOpen;
        const char* invoiceSettled;
        const char* correctionOpen;
        const char* correctionSettled;
        const char* saldo;
    } cases[] = {
        {"paid in full at issue, corrected to zero", "100", "0", "-100", "0", "0", "-100", "0", "100"},
        {"partly paid at issue, corrected to zero", "40", "0", "-100", "0", "60", "-40", "-60", "40"},
        {"partly at issue, the rest by a payment", "40", "60", "-100", "0", "60", "-40", "-60", "100"},
        {"partly at issue, lowered by less than is open", "40", "0", "-30", "30", "30", "0", "-30", "-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int user = AddUser();
        const int fv = AddDoc('F', user, A("100"), QDate(2025, 1, 10));
        // The paid amount is bound three times because each placeholder takes its own value. The
        // update keeps the chain consistent for gross 100: to pay and open both become 100 less
        // the paid amount.
        S()->ExecQuery(QStringLiteral("update Fv set FV_KWOTAWPLACONA=:p1, FV_KWOTADOZAPLATY=100-:p2, "
                                      "FV_KWOTADOROZLICZENIA=100-:p3 where FV_INDEX=:p4"),
                       {A(c.paidAtIssue), A(c.paidAtIssue), A(c.paidAtIssue), fv});
        // Only cases with a later payment add one and settle it before the correction.
        if (A(c.paidLater) > Amount4{}) {
            const int o = AddOplata(user, A(c.paidLater), QDate(2025, 1, 15));
            ASSERT_TRUE(SettleOplata(o, user));
        }
        const int k = AddDoc('K', user, A(c.correction), QDate(2025, 2, 1));
        S()->ExecQuery(QStringLiteral("update Fvk set FVK_INDEXKORYGOWANEJ=:p1 where FVK_INDEX=:p2"),
                       {fv, k});
        ASSERT_TRUE(SettleDocument(QStringLiteral("K"), k));
        EXPECT_EQ(DocOpen('F', fv), A(c.invoiceOpen));
        EXPECT_EQ(Settled('F', fv), A(c.invoiceSettled));
        EXPECT_EQ(DocOpen('K', k), A(c.correctionOpen));
        EXPECT_EQ(Settled('K', k), A(c.correctionSettled));
        EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {user}), A(c.saldo));
        // Withdrawn, the correction is open by all of it again and the balance stays.
        ASSERT_TRUE(UnsettleDocument(QStringLiteral("K"), k));
        EXPECT_EQ(DocOpen('K', k), A(c.correction));
        EXPECT_EQ(Settled('K', k), A("0"));
        // After the withdrawal, the invoice's open and settled amounts again add up to its to-pay
        // amount, 100 less what was paid at issue.
        EXPECT_EQ(DocOpen('F', fv) + Settled('F', fv), A("100") - A(c.paidAtIssue));
        // Unsettling the correction leaves the balance as the settlement left it.
        EXPECT_EQ(Money(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {user}), A(c.saldo));
    }
}

// late is added before early and has the lower index, but settling all payments goes by payment
// date. early (2025-01-05) pays f1's 30.00 and 10.00 of the demand. late then pays the demand's
// last 20.00 with lateness 19 (2025-02-10 to 2025-03-01 in a 28-day February).
TEST_F(RozliczeniaTest, SettleUserOplatyOldestPaymentFirst)
{
    const int f1 = AddDoc('F', u, A("30"), QDate(2025, 1, 10));
    const int f2 = AddDoc('P', u, A("30"), QDate(2025, 2, 10));
    const int late = AddOplata(u, A("40"), QDate(2025, 3, 1));
    const int early = AddOplata(u, A("40"), QDate(2025, 1, 5));
    SettleUserOplaty(u);
    EXPECT_EQ(Links(early), (QStringList{L('F', f1, "30.00", 0, "2025-01-10", "2025-01-05"),
                                         L('P', f2, "10.00", 0, "2025-02-10", "2025-01-05")}));
    EXPECT_EQ(Links(late), QStringList{L('P', f2, "20.00", 19, "2025-02-10", "2025-03-01")});
    EXPECT_EQ(OplataOpen(late), A("20"));
    // 20 is the 80.00 paid less the 60.00 owed.
    EXPECT_EQ(Saldo(), A("20"));
}

// A payout (refund) whose open amount equals its amount, as editing or
// re-settling leaves it: it must neither pay nor unpay a document.
TEST_F(RozliczeniaTest, PayoutsStayOutOfSettlement)
{
    // A -20.00 payout, open by its full amount, is offered to the document's, the subscriber's and
    // the payment's settling calls in turn. None of them links it or takes anything off the
    // invoice.
    const int fv = AddDoc('F', u, A("50"), QDate(2025, 1, 10));
    const int payout = AddOplata(u, A("-20"), QDate(2025, 1, 5));
    ASSERT_TRUE(SettleDocument(QStringLiteral("F"), fv));
    SettleUserOplaty(u);
    ASSERT_TRUE(SettleOplata(payout, u));
    EXPECT_TRUE(Links(payout).isEmpty());
    EXPECT_EQ(DocOpen('F', fv), A("50"));
    EXPECT_EQ(OplataOpen(payout), A("-20"));
}

// Monthly numbering counts per company. Number 5 belongs to company 1, so the new payment of
// company 2's subscriber u2 gets number 1. Its text is built from the number, company code, month
// and year.
TEST_F(RozliczeniaTest, PayDocumentWritesAPaymentOfTheSubscribersCompany)
{
    AddPodmiot(1, QStringLiteral("FIR"));
    AddPodmiot(2, QStringLiteral("ABC"));
    SetGlobal(QStringLiteral("NumeracjaMiesieczna"), QStringLiteral("1"));
    const int u2 = AddUser(2);
    // Company 1 has numbered payments this month already; company 2 has not.
    S()->ExecQuery(QStringLiteral("insert into Oplaty (O_INDEXUSER, O_NUMER, O_DATAWPLATY, O_PODMIOT) values "
                                  "(:p1, 5, '2025-03-02', 1)"),
                   {u});
    const int fv = AddDoc('F', u2, A("80"), QDate(2025, 3, 1), QStringLiteral("FV/3/ABC/2/2025"));
    ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("gotówka"), QStringLiteral("2025-03-04"),
                            A("50")));
    auto q = S()->OpenQuery(QStringLiteral("select * from Oplaty where O_INDEXUSER=:p1"), {u2});
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("O_PODMIOT")->AsInteger(), 2);
    EXPECT_EQ(q->FieldByName("O_NUMER")->AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("O_NUMERTXT")->AsString(), QStringLiteral("1/ABC/3/2025"));
    EXPECT_EQ(q->FieldByName("O_UWAGI")->AsString(),
              QStringLiteral("Rozliczenie wskazanego dokumentu FV/3/ABC/2/2025"));
    EXPECT_EQ(q->FieldByName("O_KWOTA")->AsCurrency(), A("50"));
    EXPECT_EQ(q->FieldByName("O_KWOTADOROZLICZENIA")->AsCurrency(), A("0"));
    EXPECT_EQ(q->FieldByName("O_FORMAPLATNOSCI")->AsString(), QStringLiteral("gotówka"));
    const int o = q->FieldByName("O_INDEX")->AsInteger();
    // Here OR_DATADODANIA is the payment date passed in, not today as in links written by
    // SettleOplata. The lateness is 3 days after the 2025-03-01 due date, and the payment is fully
    // linked at once, so its open amount is 0.
    EXPECT_EQ(Text(QStringLiteral("select concat_ws(' ', OR_RODZAJDOC, OR_KWOTAROZLICZONA, OR_SPOZNIENIE, "
                                  "OR_DATADODANIA) from OplatyRozliczenia where OR_INDEXOPLATY=:p1"),
                   {o}),
              QStringLiteral("F 50.00 3 2025-03-04"));
    EXPECT_EQ(DocOpen('F', fv), A("30"));
    EXPECT_EQ(Settled('F', fv), A("50"));
}

// The settle-amount dialog's link carries its settlement date, which the
// interest note made from it prints under "Data rozliczenia".
TEST_F(RozliczeniaTest, PayDocumentLinkCarriesItsSettlementDateIntoTheInterestNote)
{
    // 2024-11-29 to 2025-02-10 is 1 + 31 + 31 + 10 = 73 days late.
    const int fv = AddDoc('F', u, A("1000"), QDate(2024, 11, 29), QStringLiteral("FV/11/2024"));
    ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("gotówka"), QStringLiteral("2025-02-10"),
                            A("1000")));
    EXPECT_EQ(Text(QStringLiteral("select concat_ws(' ', OR_DATAROZLICZENIA, OR_SPOZNIENIE) from "
                                  "OplatyRozliczenia where OR_INDEXDOC=:p1"),
                   {fv}),
              QStringLiteral("2025-02-10 73"));
    TNotyInput in;
    in.from = QDate(2025, 1, 1);
    in.to = QDate(2025, 2, 28);
    in.rateText = QStringLiteral("7,5");
    in.issueDate = QDate(2025, 3, 10);
    in.dueDate = QDate(2025, 3, 24);
    in.paymentForm = QStringLiteral("przelew");
    in.minimumText = QStringLiteral("5");
    in.userIndex = u;
    // The note line charges 1 000,00 × 7,5 % × 73/365 = 15,00. That is the link's whole lateness,
    // although the range starts on 2025-01-01, and the line carries the link's settlement date.
    ASSERT_EQ(GenerateInterestNotes(in).notes.size(), 1u);
    EXPECT_EQ(Text(QStringLiteral("select concat_ws(' ', NOP_DATAROZLICZENIA, NOP_KWOTAODSETEK) from "
                                  "NotaPozycje")),
              QStringLiteral("2025-02-10 15.00"));
}

// Each refusal is checked against empty Oplaty and OplatyRozliczenia tables, so a check must
// reject before anything is written. 80.01 is 0.01 above the open 80.00, 2025-02-30 is not a real
// date, and the undated document cannot be linked.
TEST_F(RozliczeniaTest, PayDocumentRefusesBeforeWritingAnything)
{
    const int fv = AddDoc('F', u, A("80"), QDate(2025, 3, 1));
    const int undated = AddDoc('F', u, A("80"), QDate());
    struct Case
    {
        const char* name;
        int doc;
        const char* date;
        const char* amount;
    } cases[] = {{"amount above the open amount", fv, "2025-03-04", "80.01"},
                 {"payment date not a date", fv, "2025-02-30", "10"},
                 {"document without a due date", undated, "2025-03-04", "10"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(PayDocument(QStringLiteral("F"), c.doc, QStringLiteral("przelew"),
                                 QString::fromLatin1(c.date), A(c.amount)))
            << c.name;
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Oplaty")), 0) << c.name;
        EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), 0) << c.name;
    }
    EXPECT_EQ(DocOpen('F', fv), A("80"));
}

// A statement failing halfway through an operation (after the links were
// written) raises and leaves nothing of the operation behind.
TEST_F(RozliczeniaTest, FailingStatementRaisesAndLeavesNoHalfAppliedAmounts)
{
    // The trigger makes every update of Oplaty raise SQLSTATE 45000. An operation that has already
    // written its links is therefore stopped when it writes the payment row.
    const int o = AddOplata(u, A("100"), QDate(2025, 2, 15));
    const int fv = AddDoc('F', u, A("60"), QDate(2025, 1, 10));
    S()->ExecQueryNoParamCheck(
        QStringLiteral("CREATE TRIGGER oplaty_fail BEFORE UPDATE ON Oplaty FOR EACH ROW "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    EXPECT_THROW((void)SettleOplata(o, u), EDatabaseError);
    EXPECT_THROW((void)SettleDocument(QStringLiteral("F"), fv), EDatabaseError);
    // After both errors no transaction is left open, and neither the links nor the open amounts
    // keep any part of either operation.
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from OplatyRozliczenia")), 0);
    EXPECT_EQ(OplataOpen(o), A("100"));
    EXPECT_EQ(DocOpen('F', fv), A("60"));

    // Inside a caller's transaction the caller's own writes stay until its guard decides.
    S()->ExecQuery(QStringLiteral("DROP TRIGGER oplaty_fail"));
    // With the links table gone, SettleOplata raises inside the caller's transaction instead.
    S()->ExecQuery(QStringLiteral("drop table OplatyRozliczenia"));
    {
        TTransactionGuard caller(S());
        S()->ExecQuery(QStringLiteral("update Userdb set U_UWAGI='x' where U_INDEX=:p1"), {u});
        EXPECT_THROW((void)SettleOplata(o, u), EDatabaseError);
        // The settlement does not end the caller's transaction: it stays open and the caller's
        // U_UWAGI write is still visible.
        EXPECT_TRUE(S()->InTransaction());
        EXPECT_EQ(Text(QStringLiteral("select U_UWAGI from Userdb where U_INDEX=:p1"), {u}),
                  QStringLiteral("x"));
    }
    // After the guard leaves scope, the payment's open amount is still its whole 100.00.
    EXPECT_EQ(OplataOpen(o), A("100"));
}

// SettleUserOplaty spreads all open payments over one picture of the open
// documents; the result must be what settling them one by one gives.
TEST_F(RozliczeniaTest, SettlingAllPaymentsAtOnceEqualsOneByOne)
{
    // The documents mix kinds, shared due dates, an undated invoice and a negative correction. The
    // payments include a -15.00 payout, so ordering and skipping rules are compared together.
    struct Doc
    {
        char kind;
        const char* amount;
        QDate due;
    } docs[] = {{'F', "59.99", QDate(2025, 1, 14)},
                {'P', "30", QDate(2025, 1, 14)},
                {'F', "59.99", QDate(2025, 2, 14)},
                {'K', "12.30", QDate(2025, 2, 1)},
                {'F', "80", QDate(2025, 3, 14)},
                {'P', "30", QDate(2025, 3, 20)},
                {'F', "61", QDate()},
                {'K', "-10", QDate(2025, 3, 1)}};
    struct Pay
    {
        const char* amount;
        QDate paid;
    } pays[] = {{"20", QDate(2025, 1, 2)},   {"100", QDate(2025, 1, 20)}, {"45.55", QDate(2025, 2, 3)},
                {"-15", QDate(2025, 2, 5)},  {"80", QDate(2025, 3, 1)},   {"150", QDate(2025, 3, 30)},
                {"19.99", QDate(2025, 4, 1)}};
    // Adds the same documents and payments for a subscriber and returns the payment indexes in
    // insertion order, which here is also payment-date order.
    auto build = [&](int user) {
        std::vector<int> order;
        for (const Doc& d : docs)
            AddDoc(d.kind, user, A(d.amount), d.due);
        for (const Pay& p : pays)
            order.push_back(AddOplata(user, A(p.amount), p.paid));
        return order;
    };
    const int one = AddUser();
    const int all = AddUser();
    // One subscriber is settled payment by payment; the other gets a single SettleUserOplaty call
    // over identical data.
    for (int o : build(one))
        ASSERT_TRUE(SettleOplata(o, one));
    build(all);
    SettleUserOplaty(all);
    // The same links in the same order, naming documents by their place in the subscriber's list.
    const QString links = QStringLiteral(
        "select group_concat(concat_ws(' ', OR_RODZAJDOC, OR_INDEXDOC - case OR_RODZAJDOC when 'F' then "
        "(select "
        "min(FV_INDEX) from Fv where FV_INDEXUSER=:p1) when 'K' then (select min(FVK_INDEX) from Fvk where "
        "FVK_INDEXUSER=:p2) else (select min(PZ_INDEX) from Pz where PZ_INDEXUSER=:p3) end, OR_INDEXOPLATY - "
        "(select "
        "min(O_INDEX) from Oplaty where O_INDEXUSER=:p4), OR_KWOTAROZLICZONA, OR_SPOZNIENIE) order by "
        "OR_INDEX "
        "separator '; ') from OplatyRozliczenia join Oplaty on O_INDEX=OR_INDEXOPLATY where O_INDEXUSER=:p5");
    // The query names the subscriber five times, each placeholder bound separately. Indexes are
    // shifted by the subscriber's lowest document and payment index, so the two subscribers' links
    // compare by position.
    EXPECT_EQ(Text(links, {all, all, all, all, all}), Text(links, {one, one, one, one, one}));
    // Guards against both sides being empty, which would also compare equal.
    EXPECT_FALSE(Text(links, {all, all, all, all, all}).isEmpty());
    // Compares the stored balance and every open amount of the payments, invoices and demands,
    // each in index order.
    const QString state = QStringLiteral(
        "select concat_ws(' ', U_SALDO, (select group_concat(O_KWOTADOROZLICZENIA order by O_INDEX) from "
        "Oplaty where "
        "O_INDEXUSER=U_INDEX), (select group_concat(FV_KWOTADOROZLICZENIA order by FV_INDEX) from Fv where "
        "FV_INDEXUSER=U_INDEX), (select group_concat(PZ_KWOTADOROZLICZENIA order by PZ_INDEX) from Pz where "
        "PZ_INDEXUSER=U_INDEX)) from Userdb where U_INDEX=:p1");
    EXPECT_EQ(Text(state, {all}), Text(state, {one}));
}

// Payments get an explicit open amount. The third is 40.00 open at -5.00, and the fourth is dated
// before all the others.
TEST_F(RozliczeniaTest, SettlingManyDocumentsAtOnceEqualsOneByOne)
{
    // Two documents of one subscriber share its payments: the second one
    // gets what the first left. A payment open below zero is followed too.
    PlantedLedger("P", "a payment lowered below what it settled, before anything gives the rest back");
    struct Doc
    {
        char kind;
        const char* amount;
        QDate due;
    } docs[] = {{'F', "59.99", QDate(2025, 1, 14)},
                {'F', "80", QDate(2025, 2, 14)},
                {'P', "30", QDate(2025, 1, 20)},
                {'F', "0.01", QDate(2025, 3, 14)}};
    struct Pay
    {
        const char* amount;
        const char* open;
        QDate paid;
    } pays[] = {{"20", "20", QDate(2025, 1, 2)},
                {"100", "100", QDate(2025, 1, 20)},
                {"40", "-5", QDate(2025, 1, 25)},
                {"7.50", "7.50", QDate(2024, 12, 1)}};
    // Returns the invoice and demand indexes separately, since SettleDocuments takes one kind per
    // call.
    auto build = [&](int user) {
        std::vector<int> fv, pz;
        for (const Doc& d : docs)
            (d.kind == 'F' ? fv : pz).push_back(AddDoc(d.kind, user, A(d.amount), d.due));
        for (const Pay& p : pays)
            AddOplata(user, A(p.amount), p.paid, A(p.open));
        return std::pair{fv, pz};
    };
    const int one = AddUser();
    const int all = AddUser();
    const auto [fvOne, pzOne] = build(one);
    // One subscriber settles each document alone, invoices before demands. The other settles each
    // kind in a single SettleDocuments call, in the same kind order.
    for (int d : fvOne)
        ASSERT_TRUE(SettleDocument(QStringLiteral("F"), d));
    for (int d : pzOne)
        ASSERT_TRUE(SettleDocument(QStringLiteral("P"), d));
    const auto [fvAll, pzAll] = build(all);
    ASSERT_TRUE(SettleDocuments(QStringLiteral("F"), fvAll));
    ASSERT_TRUE(SettleDocuments(QStringLiteral("P"), pzAll));

    // Besides the fields compared in the all-payments test, this also compares each link's due
    // date and whether its document number text was filled.
    const QString links = QStringLiteral(
        "select group_concat(concat_ws(' ', OR_RODZAJDOC, OR_INDEXDOC - if(OR_RODZAJDOC='F', (select "
        "min(FV_INDEX) from Fv where FV_INDEXUSER=:p1), (select min(PZ_INDEX) from Pz where "
        "PZ_INDEXUSER=:p2)), OR_INDEXOPLATY - (select min(O_INDEX) from Oplaty where O_INDEXUSER=:p3), "
        "OR_KWOTAROZLICZONA, OR_SPOZNIENIE, OR_DATAPLATNOSCIDOC, OR_NUMERDOCTXT <> '') order by OR_INDEX "
        "separator '; ') from OplatyRozliczenia join Oplaty on O_INDEX=OR_INDEXOPLATY where O_INDEXUSER=:p4");
    EXPECT_EQ(Text(links, {all, all, all, all}), Text(links, {one, one, one, one}));
    EXPECT_FALSE(Text(links, {all, all, all, all}).isEmpty());
    // Each document's open and settled amounts are compared as a pair.
    const QString state = QStringLiteral(
        "select concat_ws(' ', (select group_concat(O_KWOTADOROZLICZENIA order by O_INDEX) from Oplaty where "
        "O_INDEXUSER=U_INDEX), (select group_concat(concat(FV_KWOTADOROZLICZENIA, '/', FV_KWOTAROZLICZONA) "
        "order by FV_INDEX) from Fv where FV_INDEXUSER=U_INDEX), (select group_concat(concat("
        "PZ_KWOTADOROZLICZENIA, '/', PZ_KWOTAROZLICZONA) order by PZ_INDEX) from Pz where "
        "PZ_INDEXUSER=U_INDEX)) from Userdb where U_INDEX=:p1");
    EXPECT_EQ(Text(state, {all}), Text(state, {one}));
}

// One undated invoice makes the whole batch refuse. The dated invoice stays open at 50.00, and the
// payment keeps its 100.00 with no link.
TEST_F(RozliczeniaTest, SettlingManyDocumentsRefusesWholeWithoutADueDate)
{
    const int dated = AddDoc('F', u, A("50"), QDate(2025, 1, 14));
    const int undated = AddDoc('F', u, A("50"), QDate());
    const int oplata = AddOplata(u, A("100"), QDate(2025, 1, 2));
    EXPECT_FALSE(SettleDocuments(QStringLiteral("F"), {dated, undated}));
    EXPECT_TRUE(Links(oplata).isEmpty());
    EXPECT_EQ(OplataOpen(oplata), A("100"));
    EXPECT_EQ(DocOpen('F', dated), A("50"));
}
