// Editing documents and payments from the lists while another workstation
// commits money for the same subscriber: the editor holds no lock that the
// other workstation waits for, and what the other workstation committed meets
// the edited document or payment once it is saved. The editors come in as the
// callbacks the lists pass; each reads what it edits first, as a window does
// when it shows.
#include "billing/ListyAkcje.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

namespace {

class EditsBesideAnotherWorkstation : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
        user = AddUser(1, 4);
        desk = std::make_unique<TOtherWorkstation>(QStringLiteral("desk2"), DatabaseName());
        desk->WaitForLocksAtMost(2);
    }
    void TearDown() override
    {
        desk.reset();
        TMD::ClearTestHook();
        BillingTest::TearDown();
    }
    // The editor showing: it reads the subscriber's documents and payments.
    void editorShows()
    {
        S()->OpenQuery(QStringLiteral("select count(*) from Oplaty where O_INDEXUSER=:p1"), {user});
        S()->OpenQuery(QStringLiteral("select count(*) from Fv where FV_INDEXUSER=:p1"), {user});
    }
    Amount4 arrears() const
    {
        return Money(QStringLiteral("select U_SALDOZALEGLE from Userdb where U_INDEX=:p1"), {user});
    }

    int user = 0;
    std::unique_ptr<TOtherWorkstation> desk;
};

// An invoice, a payment demand and a raising correction of 60,00, each
// edited from its list (withdrawn, shown, saved) while the other workstation
// commits a payment of 100,00: the other workstation does not wait, and the
// saved document is paid from that payment, 40,00 left on it.
TEST_F(EditsBesideAnotherWorkstation, AListedDocumentSavedMeetsAPaymentCommittedWhileItWasOpen)
{
    const QDate due = QDate::currentDate().addDays(-20);
    for (const char kind : {'F', 'P', 'K'}) {
        SCOPED_TRACE(kind);
        for (const char* t : {"OplatyRozliczenia", "Oplaty", "Fv", "Fvk", "Pz"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        const int doc = AddDoc(kind, user, A("60"), due);
        RecalcUserSaldoAndCache(user);
        int payment = 0;
        ASSERT_TRUE(EditListedDocument(
            kind, doc, user,
            [&] {
                editorShows();
                EXPECT_NO_THROW(payment = desk->CommitPayment(user, A("100")));
                return true;
            },
            QStringLiteral("Edycja dokumentu ID=")));
        EXPECT_FALSE(S()->InTransaction());
        ASSERT_GT(payment, 0);
        EXPECT_EQ(DocOpen(kind, doc), A("0"));
        EXPECT_EQ(OplataOpen(payment), A("40"));
        EXPECT_EQ(arrears(), A("0"));
    }
}

// A payment edited down to 59,00 in the list while the other workstation
// commits an invoice of 59,00: the invoice is paid by it.
TEST_F(EditsBesideAnotherWorkstation, AListedPaymentSavedMeetsAnInvoiceCommittedWhileItWasOpen)
{
    const int o = AddOplata(user, A("100"), QDate::currentDate());
    const int old = AddDoc('F', user, A("100"), QDate::currentDate().addDays(-5));
    ASSERT_TRUE(SettleOplata(o, user));
    ASSERT_EQ(OplataOpen(o), A("0"));
    int fv = 0;
    ASSERT_TRUE(EditListedPayment(o, [&] {
        editorShows();
        EXPECT_NO_THROW(fv = desk->CommitInvoice(user, A("59")));
        // Raised to 159,00: 100 stays on the old invoice, 59 is free for the new one.
        S()->ExecQuery(QStringLiteral("update Oplaty set O_KWOTA=159 where O_INDEX=:p1"), {o});
        return true;
    }));
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(DocOpen('F', old), A("0"));
    EXPECT_EQ(DocOpen('F', fv), A("0"));
    EXPECT_EQ(OplataOpen(o), A("0"));
    EXPECT_EQ(arrears(), A("0"));
}

// "Koryguj wszystkie na zero": the corrections free the payment of their
// invoice while the other workstation commits a new invoice; the freed money
// pays the new invoice once the corrections are committed.
TEST_F(EditsBesideAnotherWorkstation, ZeroCorrectionsFreeMoneyForAnInvoiceCommittedMeanwhile)
{
    const int fv = AddDoc('F', user, A("60"), QDate::currentDate().addDays(-30));
    S()->ExecQuery(QStringLiteral("update Fv set FV_NUMERTXT='FV/1/2025', FV_NUMER=1 where FV_INDEX=:p1"),
                   {fv});
    S()->ExecQuery(QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                                  "FVP_JEDNMIARY, FVP_SYMBOL, FVP_CENABRUTTO, FVP_RABAT, FVP_STAWKAVAT_TXT) "
                                  "values (:p1, 'Internet', 1, 'szt.', '', 60, 0, '23%')"),
                   {fv});
    PrzeliczFVPDokumentu(fv);
    PrzeliczPolaFv(fv, false);
    ASSERT_EQ(DocOpen('F', fv), A("60"));
    const int o = AddOplata(user, A("60"), QDate::currentDate().addDays(-25));
    ASSERT_TRUE(SettleOplata(o, user));
    ASSERT_EQ(DocOpen('F', fv), A("0"));
    int other = 0;
    const int done = ZeroCorrectInvoices({fv}, [&](int k, int) {
        editorShows();
        EXPECT_NO_THROW(other = desk->CommitInvoice(user, A("60")));
        // What the auto-confirmed editor does before it saves: the sums of the lines.
        for (const QString& line : S()->GetQueryValuesAsList(
                 QStringLiteral("select FVKP_INDEX from FvkPozycje where FVKP_INDEXFAKTURA=:p1"), {k}))
            PrzeliczFVKP(line.toInt());
        PrzeliczPolaFvk(k);
        return true;
    });
    ASSERT_EQ(done, 1);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(DocOpen('F', other), A("0"));
    EXPECT_EQ(OplataOpen(o), A("0"));
}

} // namespace
