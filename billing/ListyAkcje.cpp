#include "billing/ListyAkcje.h"

#include "billing/AutoFv.h"
#include "billing/DokumentSzkic.h"
#include "billing/FvKorektaDane.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DocumentKinds.h"
#include "core/ListStatement.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefTabele.h"

#include <memory>

namespace {

QString Kind(char kind)
{
    return QString(QLatin1Char(kind));
}

bool InvoiceCorrected(int fvIndex)
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select (1) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {fvIndex});
}

// What a zero correction is made from: the invoice's subscriber, number and
// date and every column of its lines, as text; empty when the invoice is gone.
// Its settled amounts, remarks and sending state are not part of it.
QString CorrectedInvoiceSource(int fvIndex)
{
    TDedicatedSession* s = GlobalSession();
    QStringList parts;
    for (const QString& sql :
         {QStringLiteral("select FV_INDEXUSER, FV_PODMIOT, FV_NUMERTXT, FV_DATAWYSTAWIENIA from Fv where "
                         "FV_INDEX=:p1"),
          QStringLiteral("select * from FvPozycje where FVP_INDEXFAKTURA=:p1 order by FVP_INDEX")}) {
        auto q = s->OpenQuery(sql, {fvIndex});
        if (parts.isEmpty() && q->IsEmpty()) return {};
        for (; !q->Eof(); q->Next()) {
            for (int i = 0; i < q->FieldCount(); ++i)
                parts << (q->Fields(i)->IsNull() ? QStringLiteral("\\N") : q->Fields(i)->AsString());
            parts << QStringLiteral("\\n");
        }
    }
    return parts.join(QChar(0x1f));
}

// A refused settlement ends the operation as an error does: the caller's guard
// takes back everything the operation wrote and the operator reads why.
void settledOrThrow(bool settled, const QString& refusal)
{
    if (!settled) throw EDatabaseError(refusal);
}

void RecalcAndSettleUser(int user)
{
    RecalcUserSaldoAndCache(user);
    SettleUserOplaty(user);
    RecalcUserSaldoAndCache(user);
}

// Subscriber number and amount of a payment, as its log lines name them.
struct TPaymentInfo
{
    int user = 0;
    QString customer, amount, bankRow;
};

TPaymentInfo ReadPayment(int oIndex)
{
    TPaymentInfo p;
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select O_INDEXUSER, U_NRKLIENTA, O_KWOTA, O_INDEX_PM from vOplatyLista where O_INDEX=:p1"),
        {oIndex});
    if (q->IsEmpty()) return p;
    p.user = q->Fields(0)->AsInteger();
    p.customer = q->Fields(1)->AsString();
    p.amount = q->Fields(2)->AsString();
    p.bankRow = q->Fields(3)->AsString();
    return p;
}

QString PaymentLogTail(int oIndex, const TPaymentInfo& p, const QString& amount)
{
    return QString::number(oIndex) + QStringLiteral(" dla użytkownika nr ") + p.customer +
           QStringLiteral(" na kwotę ") + amount;
}

} // namespace

namespace {

// A correction made after this one of the same invoice starts from what this
// one left: this one changed or gone, the later one would state amounts the
// invoice no longer has. Its number, empty when there is none.
QString laterCorrection(int key)
{
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select l.FVK_NUMERTXT from Fvk k join Fvk l on l.FVK_INDEXKORYGOWANEJ = "
                       "k.FVK_INDEXKORYGOWANEJ and l.FVK_INDEX > k.FVK_INDEX where k.FVK_INDEX=:p1 and "
                       "k.FVK_INDEXKORYGOWANEJ > 0 order by l.FVK_INDEX desc limit 1"),
        {key});
}

} // namespace

QString DocumentEditRefusal(char kind, int key)
{
    if (kind != 'P' && KsefDocumentSent(kind, key))
        return QStringLiteral("Nie można edytować faktury po wysłaniu jej do KSeF");
    if (kind == 'F' && InvoiceCorrected(key))
        return QStringLiteral("Nie można edytować faktury, gdyż wybrany dokument był korygowany");
    if (kind == 'K')
        if (const QString later = laterCorrection(key); !later.isEmpty())
            return QStringLiteral("Nie można edytować korekty, gdyż faktura ma późniejszą korektę %1")
                .arg(later);
    return QString();
}

QString DocumentDeleteRefusal(char kind, int key)
{
    if (kind != 'P' && KsefDocumentSent(kind, key))
        return QStringLiteral("Nie można usunąć faktury po wysłaniu jej do KSeF");
    if (kind == 'F' && InvoiceCorrected(key))
        return QStringLiteral("Nie można usunąć faktury, gdyż wybrany dokument był korygowany");
    if (kind == 'K')
        if (const QString later = laterCorrection(key); !later.isEmpty())
            return QStringLiteral("Nie można usunąć korekty, gdyż faktura ma późniejszą korektę %1")
                .arg(later);
    // What a lowering correction took off an invoice that a period closing
    // removed lives on in the opening documents: deleted, the correction
    // would leave its subscriber that credit for nothing.
    if (kind == 'K' &&
        !GlobalSession()->IsQueryEmpty(
            QStringLiteral(
                "select (1) from Fvk where FVK_INDEX=:p1 and FVK_KWOTAROZLICZONA<>0 and "
                "FVK_SUMABRUTTO<0 and not exists (select 1 from Fv where FV_INDEX=FVK_INDEXKORYGOWANEJ)"),
            {key}))
        return QStringLiteral(
            "Nie można usunąć korekty, gdyż korygowana faktura została usunięta przy zamknięciu "
            "okresu");
    return QString();
}

bool EditListedDocument(char kind, int key, int user, const TEditorRun& editor, const QString& logText)
{
    const TDocumentKind* t = FindDocumentKind(kind);
    if (!t) return false;
    // The editor works on a draft of the document: no transaction is open
    // and no row of the shared tables is locked while the operator types.
    TDocumentDraft draft(*t, key);
    if (!editor()) return false; // the draft goes with the editor's changes
    draft.EndEditing();
    ReadCommittedNextTransaction();
    TTransactionGuard transaction(GlobalSession());
    // Another workstation may have started sending it while the editor was
    // open: KSeF then holds the document as it was. Asked again once the row
    // is locked, for a send that starts in between.
    const auto refuseSent = [&] {
        const QString sent = DocumentEditRefusal(kind, key);
        if (!sent.isEmpty()) throw EDatabaseError(sent);
    };
    refuseSent();
    // Refused too when another workstation changed or deleted it meanwhile.
    draft.Write(key);
    refuseSent();
    settledOrThrow(UnsettleDocument(Kind(kind), key),
                   QStringLiteral("Nie udało się wycofać rozliczenia dokumentu ID=%1. Dokument nie został "
                                  "zmieniony.")
                       .arg(key));
    RecalcUserSaldoAndCache(user);
    settledOrThrow(SettleDocument(Kind(kind), key),
                   QStringLiteral("Nie udało się rozliczyć dokumentu ID=%1. Zmiany dokumentu nie zostały "
                                  "zapisane.")
                       .arg(key));
    RecalcAndSettleUser(user);
    RefuseLostNoteLateness(user, QStringLiteral("Nie można zapisać zmian dokumentu"));
    LogEvent(logText + QString::number(key));
    transaction.commit();
    SettleUserAfterCommit(user);
    return true;
}

bool DeleteListedDocument(char kind, int key, int user, const QString& logText)
{
    TDedicatedSession* s = GlobalSession();
    const TDocumentKind* t = FindDocumentKind(kind);
    if (!t) return false;
    TTransactionGuard transaction(s);
    // Asked again here: the question before may be older than a send started elsewhere.
    const QString refusal = DocumentDeleteRefusal(kind, key);
    if (!refusal.isEmpty()) throw EDatabaseError(refusal);
    const int corrected =
        kind == 'K' ? s->GetQueryValueAsInteger(
                          QStringLiteral("select FVK_INDEXKORYGOWANEJ from Fvk where FVK_INDEX=:p1"), {key})
                    : 0;
    if (!UnsettleDocument(Kind(kind), key)) {
        transaction.rollback();
        return false;
    }
    LogEvent(logText + QString::number(key));
    s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1")
                     .arg(QLatin1String(t->LinesTable), QLatin1String(t->LinesKey)),
                 {key});
    s->ExecQuery(
        QStringLiteral("delete from %1 where %2=:p1").arg(QLatin1String(t->Table), t->Col(doccol::INDEX)),
        {key});
    if (kind == 'K' && corrected > 0) {
        // The invoice points to a correction still there, or to none.
        const int left = s->GetQueryValueAsInteger(
            QStringLiteral("select FVK_INDEX from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {corrected});
        s->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"),
                     {left, corrected});
    }
    RecalcAndSettleUser(user);
    RefuseLostNoteLateness(user, QStringLiteral("Nie można usunąć dokumentu"));
    transaction.commit();
    return true;
}

bool SettleListedDocument(char kind, int key, const QString& paymentForm, const QString& settleDate,
                          Amount4 amount, const QString& amountText, const QString& logText,
                          const QString& failLogText, const TRowsRead* opened)
{
    bool paid = false;
    {
        TTransactionGuard transaction(GlobalSession());
        if (opened) opened->Recheck(QStringLiteral("Dokument nie został rozliczony."));
        paid = PayDocument(Kind(kind), key, paymentForm, settleDate, amount);
        if (paid) {
            // A payment demand's line names no amount, as the office's log always had it.
            LogEvent(logText + QString::number(key) +
                     (kind == 'P' ? QString() : QStringLiteral(" kwotą ") + amountText));
            transaction.commit();
        }
    }
    // Written after the rollback, so the failure stays in the log.
    if (!paid) LogEvent(failLogText + QString::number(key));
    return paid;
}

int ZeroCorrectInvoices(const std::vector<int>& fvIndexes, const std::function<bool(int, int)>& runCorrection)
{
    TDedicatedSession* s = GlobalSession();
    // Each correction is made and edited in a draft of its own, so its editor
    // (and any question it asks) waits with no transaction open; the saved
    // ones are written together in one short transaction afterwards, all or
    // none. A cancelled editor leaves no row and no number behind.
    struct TSaved
    {
        int fv, user, draftKey;
        QString source; // the invoice as its correction was made from it
        std::unique_ptr<TDocumentDraft> draft;
    };
    std::vector<TSaved> saved;
    for (const int fv : fvIndexes) {
        if (InvoiceCorrected(fv)) continue;
        const QString source = CorrectedInvoiceSource(fv);
        auto draft = std::make_unique<TDocumentDraft>(DocumentKind('K'), 0, fv);
        const int n = CreateCorrectionFromFv(fv, true);
        if (n == 0) continue;
        const int user =
            s->GetQueryValueAsInteger(QStringLiteral("select FV_INDEXUSER from Fv where FV_INDEX=:p1"), {fv});
        if (!runCorrection(n, user)) continue;
        draft->EndEditing();
        saved.push_back({fv, user, n, source, std::move(draft)});
    }
    ReadCommittedNextTransaction();
    TTransactionGuard transaction(s);
    int done = 0;
    std::vector<int> users;
    for (TSaved& one : saved) {
        // Corrected on another workstation while the editors were open: skipped
        // as an invoice corrected before the run is.
        s->OpenQuery(QStringLiteral("select FV_INDEX from Fv where FV_INDEX=:p1 for update"), {one.fv});
        if (InvoiceCorrected(one.fv)) continue;
        // Changed or deleted there meanwhile: its correction would no longer
        // bring it to zero (or would correct nothing), and the run is all or none.
        if (CorrectedInvoiceSource(one.fv) != one.source)
            throw EDatabaseError(QStringLiteral("Faktura ID=%1 została w międzyczasie zmieniona lub usunięta "
                                                "na innym stanowisku. Żadna z korekt nie została zapisana.")
                                     .arg(one.fv));
        const int n = one.draft->Write(one.draftKey, QStringLiteral("Żadna z korekt nie została zapisana."));
        RecalcUserSaldo(one.user);
        settledOrThrow(
            SettleDocument(QStringLiteral("K"), n),
            QStringLiteral("Nie udało się rozliczyć korekty faktury ID=%1. Żadna z korekt nie została "
                           "zapisana.")
                .arg(one.fv));
        RecalcUserSaldo(one.user);
        s->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"), {n, one.fv});
        LogEvent(QStringLiteral("Wystawienie korekty (Auto) ID=") + QString::number(n));
        users.push_back(one.user);
        ++done;
    }
    for (const int user : users)
        RefuseLostNoteLateness(user, QStringLiteral("Nie można zapisać korekt"));
    transaction.commit();
    for (const int user : users)
        SettleUserAfterCommit(user);
    return done;
}

int ResettleCorrections(const std::vector<int>& fvkIndexes)
{
    TDedicatedSession* s = GlobalSession();
    int done = 0;
    for (const int k : fvkIndexes) {
        const int user = s->GetQueryValueAsInteger(
            QStringLiteral("select FVK_INDEXUSER from Fvk where FVK_INDEX=:p1"), {k});
        TTransactionGuard transaction(s);
        // Corrections settled before this one stay settled: each has its own transaction.
        const QString refusal =
            QStringLiteral("Nie udało się ponownie rozliczyć korekty ID=%1; jej rozliczenie pozostało bez "
                           "zmian. Ponownie rozliczono %2 wcześniejszych korekt.")
                .arg(k)
                .arg(done);
        settledOrThrow(UnsettleDocument(QStringLiteral("K"), k), refusal);
        RecalcUserSaldoAndCache(user);
        settledOrThrow(SettleDocument(QStringLiteral("K"), k), refusal);
        RecalcAndSettleUser(user);
        RefuseLostNoteLateness(user, QStringLiteral("Nie można ponownie rozliczyć korekty"));
        transaction.commit();
        ++done;
    }
    return done;
}

bool EditListedPayment(int oIndex, const TEditorRun& dialog)
{
    TDedicatedSession* s = GlobalSession();
    const TPaymentInfo before = ReadPayment(oIndex);
    // No transaction while the dialog waits for the operator: it would hold a
    // view of the documents older than what it settles against.
    const bool saved = dialog();
    if (saved) {
        TTransactionGuard transaction(s);
        // A payout pays nothing: what the payment paid goes back to its documents.
        if (s->OpenQuery(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {oIndex})
                ->Fields(0)
                ->AsCurrency() < Amount4{})
            UnsettleOplata(oIndex);
        // What the payment already settled; its open amount follows the edited amount.
        auto q = s->OpenQuery(
            QStringLiteral("select sum(OR_KWOTAROZLICZONA) from OplatyRozliczenia where OR_INDEXOPLATY=:p1"),
            {oIndex});
        const Amount4 settled = q->IsEmpty() ? Amount4{} : q->Fields(0)->AsCurrency();
        s->ExecQuery(QStringLiteral("update Oplaty set O_KWOTADOROZLICZENIA=O_KWOTA-:p1 where O_INDEX=:p2"),
                     {settled, oIndex});
        const TPaymentInfo after = ReadPayment(oIndex);
        LogEvent(QStringLiteral("Edycja wpłaty ID=") + PaymentLogTail(oIndex, after, after.amount));
        settledOrThrow(SettleOplata(oIndex, after.user),
                       QStringLiteral("Nie udało się rozliczyć zmienionej wpłaty. Zmiany wpłaty nie zostały "
                                      "zapisane."));
        RecalcUserSaldoAndCache(after.user);
        RefuseLostNoteLateness(after.user, QStringLiteral("Nie można zapisać zmian wpłaty"));
        transaction.commit();
        SettleUserAfterCommit(after.user);
    }
    if (!saved)
        LogEvent(QStringLiteral("Anulowana edycja wpłaty ID=") +
                 PaymentLogTail(oIndex, before, before.amount));
    return saved;
}

bool DeleteListedPayment(int oIndex)
{
    TDedicatedSession* s = GlobalSession();
    const TPaymentInfo p = ReadPayment(oIndex);
    TTransactionGuard transaction(s);
    // No paid invoice outlives its payment: it goes first, or nothing does.
    const QString withdrawn = WithdrawAutoFv(oIndex);
    if (!withdrawn.isEmpty()) LogEvent(AutoFvDeletedLogText(withdrawn, oIndex));
    // Its documents are open again by what it paid, a payout's too.
    UnsettleOplata(oIndex);
    if (p.bankRow != QStringLiteral("0"))
        LogEvent(QStringLiteral("Odksięgowanie rozliczenia powiązanej pozycji płatności masowych ID=") +
                 p.bankRow + QStringLiteral(" dla użytkownika nr ") + p.customer);
    s->ExecQuery(QStringLiteral("update PlatnosciMasowe set PM_INDEXOPLATA=null, PM_DATAKSIEGOWANIA=null "
                                "where PM_INDEXOPLATA=:p1"),
                 {oIndex});
    LogEvent(QStringLiteral("Usunięcie wpłaty ID=") + PaymentLogTail(oIndex, p, p.amount));
    s->ExecQuery(QStringLiteral("delete from Oplaty where O_INDEX=:p1"), {oIndex});
    RefuseLostNoteLateness(p.user, QStringLiteral("Nie można usunąć wpłaty"));
    transaction.commit();
    RecalcUserSaldoAndCache(p.user);
    return true;
}

QString SettleAmountText(Amount4 amount)
{
    return FormatListAmount(amount);
}
