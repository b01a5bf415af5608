// Editing documents and payments from the lists while another workstation
// commits money for the same subscriber: the editor holds no lock that the
// other workstation waits for, and what the other workstation committed meets
// the edited document or payment once it is saved. The editors come in as the
// callbacks the lists pass; each reads what it edits first, as a window does
// when it shows.
#include "billing/DokumentSzkic.h"
#include "billing/FvKorektaDane.h"
#include "billing/ListyAkcje.h"
#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QScopedValueRollback>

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

// An invoice of 60,00 with one line, as the list's zero correction finds it.
int addInvoiceWithLine(int user, const QString& number)
{
    TDedicatedSession* s = GlobalSession();
    s->ExecQuery(QStringLiteral("insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAWYSTAWIENIA, "
                                "FV_DATAPLATNOSCI, FV_PODMIOT) values (:p1, :p2, CURDATE(), CURDATE(), 1)"),
                 {user, number});
    const int fv = int(s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
    s->ExecQuery(QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                                "FVP_JEDNMIARY, FVP_SYMBOL, FVP_CENABRUTTO, FVP_RABAT, FVP_STAWKAVAT_TXT) "
                                "values (:p1, 'Internet', 1, 'szt.', '', 60, 0, '23%')"),
                 {fv});
    PrzeliczFVPDokumentu(fv);
    PrzeliczPolaFv(fv, false);
    return fv;
}

// What the auto-confirmed correction editor does before it saves.
void sumCorrection(int k)
{
    for (const QString& line : GlobalSession()->GetQueryValuesAsList(
             QStringLiteral("select FVKP_INDEX from FvkPozycje where FVKP_INDEXFAKTURA=:p1"), {k}))
        PrzeliczFVKP(line.toInt());
    PrzeliczPolaFvk(k);
}

// "Koryguj wszystkie na zero" over two invoices: while each editor (and a
// question it may ask) waits, no transaction is open, and the other
// workstation changes the invoices, recounts the subscriber's balance and
// takes the correction numbering, none of it waiting. Both editors were shown
// the same next number, as nothing was written yet; the corrections are
// written afterwards each with a number of its own.
TEST_F(EditsBesideAnotherWorkstation, ZeroCorrectionEditorsWaitHoldingNothingTheOtherDeskNeeds)
{
    const int a = addInvoiceWithLine(user, QStringLiteral("FV/1/2025"));
    const int b = addInvoiceWithLine(user, QStringLiteral("FV/2/2025"));
    RecalcUserSaldoAndCache(user);
    TDedicatedSession* other = desk->session.get();
    QStringList shownNumbers;
    const int done = ZeroCorrectInvoices({a, b}, [&](int k, int) {
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(TMD::MessageDlg(QStringLiteral("Pytanie"), mtConfirmation, mbYes | mbNo), mrYes);
        EXPECT_NO_THROW({
            other->ExecQuery(QStringLiteral("update Fv set FV_UWAGI='desk2' where FV_INDEX in (:p1, :p2)"),
                             {a, b});
            desk->RecountBalance(user);
            TNumberReservation number('K', QDate::currentDate(), 1, other);
        });
        // What the auto-confirmed editor does before it saves: the number text and the sums.
        S()->ExecQuery(QStringLiteral("update Fvk set FVK_NUMERTXT=:p1 where FVK_INDEX=:p2"),
                       {DocumentNumberText(
                            'K', Int(QStringLiteral("select FVK_NUMER from Fvk where FVK_INDEX=:p1"), {k}), 1,
                            QDate::currentDate()),
                        k});
        shownNumbers << S()->GetQueryValueAsString(
            QStringLiteral("select FVK_NUMERTXT from Fvk where FVK_INDEX=:p1"), {k});
        sumCorrection(k);
        return true;
    });
    ASSERT_EQ(done, 2);
    EXPECT_FALSE(S()->InTransaction());
    ASSERT_EQ(shownNumbers.size(), 2);
    EXPECT_EQ(shownNumbers.value(0), shownNumbers.value(1));
    EXPECT_EQ(Int(QStringLiteral("select count(distinct FVK_NUMERTXT) from Fvk")), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(distinct FVK_NUMER) from Fvk")), 2);
    for (const int fv : {a, b}) {
        const int k = Int(QStringLiteral("select FV_INDEXKOREKTA from Fv where FV_INDEX=:p1"), {fv});
        EXPECT_EQ(Int(QStringLiteral("select FVK_INDEXKORYGOWANEJ from Fvk where FVK_INDEX=:p1"), {k}), fv);
        EXPECT_EQ(DocOpen('F', fv), A("0"));
        EXPECT_EQ(DocOpen('K', k), A("0"));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from FvkPozycje where FVKP_INDEXFAKTURA=:p1"), {k}), 1);
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_UWAGI='desk2'")), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Wystawienie korekty (Auto) ID=%")}),
              2);
}

// Every editor cancelled: nothing is written, and the other workstation's
// own changes made meanwhile stay.
TEST_F(EditsBesideAnotherWorkstation, ZeroCorrectionWithEveryEditorCancelledWritesNothing)
{
    const int a = addInvoiceWithLine(user, QStringLiteral("FV/1/2025"));
    const int b = addInvoiceWithLine(user, QStringLiteral("FV/2/2025"));
    RecalcUserSaldoAndCache(user);
    int shown = 0;
    const int done = ZeroCorrectInvoices({a, b}, [&](int, int) {
        ++shown;
        EXPECT_NO_THROW(desk->session->ExecQuery(
            QStringLiteral("update Fv set FV_UWAGI='desk2' where FV_INDEX=:p1"), {shown == 1 ? a : b}));
        return false;
    });
    EXPECT_EQ(done, 0);
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvkPozycje")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEXKOREKTA<>0")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_UWAGI='desk2'")), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Wystawienie korekty%")}),
              0);
}

// An invoice the other workstation corrected while the editors were open is
// not corrected a second time; the rest of the run is written.
TEST_F(EditsBesideAnotherWorkstation, ZeroCorrectionSkipsAnInvoiceCorrectedMeanwhileElsewhere)
{
    const int a = addInvoiceWithLine(user, QStringLiteral("FV/1/2025"));
    const int b = addInvoiceWithLine(user, QStringLiteral("FV/2/2025"));
    int theirs = 0;
    const int done = ZeroCorrectInvoices({a, b}, [&](int k, int) {
        if (theirs == 0) {
            TDedicatedSession* other = desk->session.get();
            TTransactionGuard guard(other);
            other->ExecQuery(QStringLiteral("insert into Fvk (FVK_INDEXUSER, FVK_INDEXKORYGOWANEJ, "
                                            "FVK_NUMERTXT, FVK_DATAWYSTAWIENIA, FVK_PODMIOT) "
                                            "values (:p1, :p2, 'FK/9/2025', CURDATE(), 1)"),
                             {user, b});
            theirs = int(other->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
            other->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"),
                             {theirs, b});
            guard.commit();
        }
        sumCorrection(k);
        return true;
    });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {b}), 1);
    EXPECT_EQ(Int(QStringLiteral("select FV_INDEXKOREKTA from Fv where FV_INDEX=:p1"), {b}), theirs);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {a}), 1);
}

// An invoice of the run changed or deleted on the other workstation while a
// later editor waits: its correction, made from what it was, would no longer
// bring it to zero (or would correct nothing). The run is refused as a whole
// with a message that says so, and nothing of it is written.
TEST_F(EditsBesideAnotherWorkstation, ZeroCorrectionRefusesARunWhoseInvoiceChangedMeanwhileElsewhere)
{
    const struct
    {
        const char* name;
        const char* sql;
        // Said naming the invoice by its number; otherwise by its key.
        const char* byNumber = nullptr;
    } cases[] = {
        {"a line changed", "update FvPozycje set FVP_NAZWAUSLUGI='Telewizja' where FVP_INDEXFAKTURA=:p1"},
        {"moved to another subscriber", "update Fv set FV_INDEXUSER=FV_INDEXUSER+1000 where FV_INDEX=:p1"},
        {"deleted",
         "delete Fv, FvPozycje from Fv join FvPozycje on FVP_INDEXFAKTURA=FV_INDEX where FV_INDEX=:p1"},
        {"the buyer's data changed", "update Fv set FV_NIP='5260250274' where FV_INDEX=:p1",
         "Faktura FV/1/2025 została w międzyczasie zmieniona na innym stanowisku. Żadna z korekt nie została "
         "zapisana."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : {"FvkPozycje", "Fvk", "FvPozycje", "Fv", "Log"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        const int a = addInvoiceWithLine(user, QStringLiteral("FV/1/2025"));
        const int b = addInvoiceWithLine(user, QStringLiteral("FV/2/2025"));
        RecalcUserSaldoAndCache(user);
        int shown = 0;
        QString refusal;
        try {
            ZeroCorrectInvoices({a, b}, [&](int k, int) {
                if (++shown == 2) {
                    EXPECT_NO_THROW(desk->session->ExecQuery(QLatin1String(c.sql), {a}));
                    desk->RecountBalance(user);
                }
                sumCorrection(k);
                return true;
            });
        } catch (const EDatabaseError& e) {
            refusal = e.Message();
        }
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(refusal, c.byNumber ? QString::fromUtf8(c.byNumber)
                                      : QStringLiteral("Faktura ID=%1 została w międzyczasie zmieniona lub "
                                                       "usunięta na innym stanowisku. Żadna z korekt nie "
                                                       "została zapisana.")
                                            .arg(a));
        EXPECT_FALSE(S()->InTransaction());
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Fvk")), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from FvkPozycje")), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Fv where FV_INDEXKOREKTA<>0")), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                      {QStringLiteral("%Wystawienie korekty%")}),
                  0);
        S()->ExecQuery(QStringLiteral("update Fv set FV_INDEXUSER=:p1"), {user});
        RecalcUserSaldoAndCache(user);
    }
}

// A new correction written in the batch's transaction is seen by another
// workstation numbering the period before the commit (the batch settles and
// writes the rest of the run first): it is given the next number, not the
// same one.
TEST_F(EditsBesideAnotherWorkstation, ANumberGivenAtTheWriteIsNotGivenElsewhereBeforeTheCommit)
{
    const int fv = addInvoiceWithLine(user, QStringLiteral("FV/1/2025"));
    RecalcUserSaldoAndCache(user);
    const QScopedValueRollback<int> wait(NumberingLockWaitSeconds, 1);
    TDocumentDraft draft(DocumentKind('K'), 0, fv);
    const int draftKey = CreateCorrectionFromFv(fv, true);
    ASSERT_GT(draftKey, 0);
    sumCorrection(draftKey);
    draft.EndEditing();
    TTransactionGuard transaction(S());
    const int k = draft.Write(draftKey);
    const int given = Int(QStringLiteral("select FVK_NUMER from Fvk where FVK_INDEX=:p1"), {k});
    ASSERT_GT(given, 0);
    int theirs = 0;
    EXPECT_NO_THROW(theirs = TNumberReservation('K', QDate::currentDate(), 1, desk->session.get()).Number());
    EXPECT_EQ(theirs, given + 1);
    transaction.rollback();
}

} // namespace
