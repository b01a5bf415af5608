/*
 * Drives a seeded random walk of billing, payment, bank-statement and interest-note operations
 * through the program's own functions against a test database. A TMoneyModel is kept beside the
 * walk, and after each step the stored balances, documents, correction chains and bank links are
 * checked against it. DrawMoneyWalk turns a seed into steps, and MoneyWalkText and MoneyWalkSteps
 * print and parse them so a failing walk can be replayed. RunMoneyWalk feeds the steps one at a
 * time to TMoneyWalk::Run, which records balances and the expected note outcome, dispatches
 * through run() to runBesideDeskB or runBankWindow for two-desk steps, and then joins check() with
 * noteFaults(). A model subscriber index maps through m_users to his database key. The model
 * changes only once the program's functions report success, except for money another desk
 * committed, which it records either way.
 */
#include "tests/support/MoneyWalk.h"

#include "billing/DokumentSzkic.h"
#include "billing/FvKorektaDane.h"
#include "billing/ListyAkcje.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/Numeracja.h"
#include "billing/OplatyDane.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "billing/ZamkniecieOkresu.h"
#include "billing/forms/FvKorektaWystaw.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DocumentKinds.h"
#include "core/FolderyProgramu.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/SessionExchange.h"
#include "core/VatRates.h"
#include "mainwindow/forms/GlownyCommands.h"
#include "payments/ImportPm.h"
#include "payments/KsiegowaniePm.h"
#include "payments/NarzedziaPm.h"
#include "payments/forms/ImportPlatnosciMasowych.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/StatementLines.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <set>

namespace {

// Day 0 of every walk, so each step's date is fixed by its day. Bank postings, desk B's payments
// and zero corrections take the calendar's date instead.
const QDate kFirstDay(2024, 1, 1);

// Ties each operation to the name its step text uses and to whether it must leave every stored
// balance as it was. check() reports any balance that moves under a flagged operation.
struct TOpName
{
    TMoneyOp op;
    const char* name;
    bool movesNoMoney;
};

// Forty operations, each named once, seven of them flagged as moving no money. MoneyWalkSteps
// looks names up here, and opName gives Invoice's entry for an operation missing from the table.
const TOpName kOps[] = {
    {TMoneyOp::Invoice, "Invoice", false},
    {TMoneyOp::Demand, "Demand", false},
    {TMoneyOp::Pay, "Pay", false},
    {TMoneyOp::EditUp, "EditUp", false},
    {TMoneyOp::EditDown, "EditDown", false},
    {TMoneyOp::EditSame, "EditSame", true},
    {TMoneyOp::Correct, "Correct", false},
    {TMoneyOp::CorrectZero, "CorrectZero", false},
    {TMoneyOp::DeleteDoc, "DeleteDoc", false},
    {TMoneyOp::DeletePayment, "DeletePayment", false},
    {TMoneyOp::EditPayment, "EditPayment", false},
    {TMoneyOp::ResettleAll, "ResettleAll", true},
    {TMoneyOp::ResettleCorrection, "ResettleCorrection", true},
    {TMoneyOp::Close, "Close", true},
    {TMoneyOp::PayWhileEditing, "PayWhileEditing", false},
    {TMoneyOp::InterestNotes, "InterestNotes", true},
    {TMoneyOp::BankPost, "BankPost", false},
    {TMoneyOp::BankUnpost, "BankUnpost", false},
    {TMoneyOp::BankRepost, "BankRepost", false},
    {TMoneyOp::CorrectWhilePaying, "CorrectWhilePaying", false},
    {TMoneyOp::DeleteWhileEditing, "DeleteWhileEditing", false},
    {TMoneyOp::EditWhileEditing, "EditWhileEditing", false},
    {TMoneyOp::DeleteOtherWhileEditing, "DeleteOtherWhileEditing", false},
    {TMoneyOp::CloseWhileEditing, "CloseWhileEditing", false},
    {TMoneyOp::DeleteWhileCorrecting, "DeleteWhileCorrecting", false},
    {TMoneyOp::EditWhileCorrecting, "EditWhileCorrecting", false},
    {TMoneyOp::CorrectWhileCorrecting, "CorrectWhileCorrecting", false},
    {TMoneyOp::DeletePaymentWhileEditing, "DeletePaymentWhileEditing", false},
    {TMoneyOp::EditPaymentWhileEditing, "EditPaymentWhileEditing", false},
    {TMoneyOp::DeleteUserWhileIssuing, "DeleteUserWhileIssuing", false},
    {TMoneyOp::DeleteNote, "DeleteNote", true},
    {TMoneyOp::NotesWhilePaymentEditing, "NotesWhilePaymentEditing", false},
    {TMoneyOp::DeleteNoteWhilePaymentEditing, "DeleteNoteWhilePaymentEditing", false},
    {TMoneyOp::BankUnpostImport, "BankUnpostImport", false},
    {TMoneyOp::BankImportAgain, "BankImportAgain", true},
    {TMoneyOp::BankCorrect, "BankCorrect", false},
    {TMoneyOp::BankCorrectWhilePosted, "BankCorrectWhilePosted", false},
    {TMoneyOp::BankPostWhilePosted, "BankPostWhilePosted", false},
    {TMoneyOp::BankDeleteWhilePosted, "BankDeleteWhilePosted", false},
    {TMoneyOp::BankUnpostWhileUnposted, "BankUnpostWhileUnposted", false},
};

// A linear search. An operation missing from kOps would print as Invoice and could not be told
// apart when read back.
const TOpName& opName(TMoneyOp op)
{
    for (const TOpName& o : kOps)
        if (o.op == op) return o;
    return kOps[0];
}

// SplitMix64: the same numbers from a seed on every machine and library.
struct TDraw
{
    // The whole generator state, starting at the seed. Each next() advances it by a fixed step, so
    // the sequence depends only on the seed.
    quint64 state;
    quint64 next()
    {
        quint64 z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n-1 by taking the draw modulo n. n must be positive, so a walk needs at least one
    // subscriber.
    int below(int n) { return int(next() % quint64(n)); }
};

// Scales grosze by 100 into Amount4's raw units: 150 grosze become raw 15000.
Amount4 money(qint64 grosze)
{
    return Amount4::fromRaw(grosze * 100);
}

// Back to grosze by truncating division, so fractions of a grosz are dropped toward zero: raw
// 12399 gives 123, raw -12399 gives -123.
qint64 grosze(const Amount4& a)
{
    return a.raw / 100;
}

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// Any kind but 'F' and 'K' maps to Pz. storedDocFault and check() upper-case the same name to get
// the column prefix.
const char* table(char kind)
{
    return kind == 'F' ? "Fv" : kind == 'K' ? "Fvk" : "Pz";
}

} // namespace

// Prints a step in the form MoneyWalkSteps reads, for example "Pay u1 p3 c5037 d2". user and pick
// are printed as stored, before run() reduces them modulo the counts.
QString MoneyStepText(const TMoneyStep& s)
{
    return QStringLiteral("%1 u%2 p%3 c%4 d%5")
        .arg(QLatin1String(opName(s.op).name))
        .arg(s.user)
        .arg(s.pick)
        .arg(s.cents)
        .arg(s.day);
}

// Steps are joined with "; " so a whole walk fits on one line of a test message and can be pasted
// back into MoneyWalkSteps.
QString MoneyWalkText(const std::vector<TMoneyStep>& steps)
{
    QStringList parts;
    for (const TMoneyStep& s : steps)
        parts << MoneyStepText(s);
    return parts.join(QStringLiteral("; "));
}

// Empty parts between semicolons are skipped, so an empty text gives true and no steps. A part
// that misses the pattern or names no operation in kOps makes the result false, and steps then
// holds what was read before it.
bool MoneyWalkSteps(const QString& text, std::vector<TMoneyStep>& steps)
{
    // Built once. user, pick and day take digits only, while cents may carry a minus sign, which
    // DrawMoneyWalk never produces.
    static const QRegularExpression step(
        QStringLiteral("^\\s*([A-Za-z]+) u(\\d+) p(\\d+) c(-?\\d+) d(\\d+)\\s*$"));
    steps.clear();
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = step.match(part);
        if (!m.hasMatch()) return false;
        const TOpName* found = nullptr;
        for (const TOpName& o : kOps)
            if (m.captured(1) == QLatin1String(o.name)) found = &o;
        if (!found) return false;
        steps.push_back({found->op, m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                         m.captured(5).toInt()});
    }
    return true;
}

// Each step consumes its draws in a fixed order: the operation, whether the day advances, the
// user, the pick, then the amount draws. Adding or reordering a draw changes every later step of a
// seed.
std::vector<TMoneyStep> DrawMoneyWalk(quint64 seed, int count, int users)
{
    // How often each operation comes, roughly as an office does them: much
    // billing and paying, some editing and correcting, a closing now and then.
    struct TWeight
    {
        TMoneyOp op;
        int weight;
    };
    static const TWeight weights[] = {
        {TMoneyOp::Invoice, 14},
        {TMoneyOp::Demand, 5},
        {TMoneyOp::Pay, 16},
        {TMoneyOp::EditUp, 5},
        {TMoneyOp::EditDown, 5},
        {TMoneyOp::EditSame, 4},
        {TMoneyOp::Correct, 7},
        {TMoneyOp::CorrectZero, 2},
        {TMoneyOp::DeleteDoc, 3},
        {TMoneyOp::DeletePayment, 3},
        {TMoneyOp::EditPayment, 4},
        {TMoneyOp::ResettleAll, 4},
        {TMoneyOp::ResettleCorrection, 3},
        {TMoneyOp::Close, 1},
        {TMoneyOp::PayWhileEditing, 3},
        // A step that would take away lateness a living note charged is
        // refused until the note is deleted.
        {TMoneyOp::InterestNotes, 4},
        {TMoneyOp::BankPost, 6},
        {TMoneyOp::BankUnpost, 2},
        {TMoneyOp::BankRepost, 2},
        {TMoneyOp::CorrectWhilePaying, 2},
        {TMoneyOp::DeleteWhileEditing, 1},
        {TMoneyOp::EditWhileEditing, 2},
        {TMoneyOp::DeleteOtherWhileEditing, 1},
        {TMoneyOp::CloseWhileEditing, 1},
        {TMoneyOp::DeleteWhileCorrecting, 1},
        {TMoneyOp::EditWhileCorrecting, 1},
        {TMoneyOp::CorrectWhileCorrecting, 2},
        {TMoneyOp::DeletePaymentWhileEditing, 1},
        {TMoneyOp::EditPaymentWhileEditing, 2},
        {TMoneyOp::DeleteUserWhileIssuing, 1},
        {TMoneyOp::NotesWhilePaymentEditing, 1},
        {TMoneyOp::DeleteNoteWhilePaymentEditing, 1},
        {TMoneyOp::BankUnpostImport, 1},
        {TMoneyOp::DeleteNote, 1},
        // The import window's row tools, most of them beside desk B's card.
        {TMoneyOp::BankImportAgain, 1},
        {TMoneyOp::BankCorrect, 2},
        {TMoneyOp::BankCorrectWhilePosted, 2},
        {TMoneyOp::BankPostWhilePosted, 1},
        {TMoneyOp::BankDeleteWhilePosted, 1},
        {TMoneyOp::BankUnpostWhileUnposted, 1},
    };
    // The weights add up to 120, so Pay comes about 16 times in 120 steps and Close about once.
    int total = 0;
    for (const TWeight& w : weights)
        total += w.weight;
    TDraw draw{seed};
    std::vector<TMoneyStep> out;
    int day = 0;
    for (int i = 0; i < count; ++i) {
        // The draw is reduced by weights until it falls inside one. r = 20 passes Invoice (14)
        // leaving 6, then Demand (5) leaving 1, which is below Pay's 16, so the step is Pay.
        int r = draw.below(total);
        // Only a starting value: r is always below the total, so the loop always breaks on some
        // operation.
        TMoneyOp op = weights[0].op;
        for (const TWeight& w : weights) {
            if (r < w.weight) {
                op = w.op;
                break;
            }
            r -= w.weight;
        }
        // About one step in three moves to the next day, before the step is built, so days never
        // go back during a walk.
        if (draw.below(3) == 0) ++day;
        TMoneyStep s;
        s.op = op;
        s.user = draw.below(users);
        // Always 0 to 7. Each case reduces it modulo the count of whatever it chooses among:
        // documents, payments, notes or free bank rows.
        s.pick = draw.below(8);
        // Whole złote most of the time, as prices are; grosze now and then.
        s.cents = 100 * (1 + draw.below(150)) + (draw.below(4) == 0 ? draw.below(100) : 0);
        // Amounts run from 100 to 15099 grosze: draws 49 and 37 give 5037. A closing overwrites
        // cents with 1 to 20 days back, after all its amount draws were made, so the draw sequence
        // is the same whatever the operation.
        if (op == TMoneyOp::Close) s.cents = 1 + draw.below(20);
        s.day = day;
        out.push_back(s);
    }
    return out;
}

// Inserts one Userdb row per model subscriber, client numbers from 1000 up, and keeps each new key
// in m_users at his model index. Each subscriber gets the account SubAccount makes from his key,
// which importLine's statements carry so the import matches them to him.
TMoneyWalk::TMoneyWalk(int users, const QString& database) : m_model(users), m_database(database)
{
    TDedicatedSession* s = GlobalSession();
    for (int i = 0; i < users; ++i) {
        s->ExecQuery(QStringLiteral("insert into Userdb (U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_PODMIOT, "
                                    "U_DATAWYKLUCZENIAZBLOKAD, U_MAXZALEGLOSC) values (:p1, :p2, 'Jan', 1, "
                                    "'0000-00-00', NULL)"),
                     {1000 + i, QStringLiteral("Abonent %1").arg(i)});
        m_users.push_back(s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
        // The account his bank lines come to, as the import matches them:
        // one of his own, also beside another walk's subscribers.
        s->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU1=:p1 where U_INDEX=:p2"),
                     {SubAccount(m_users.back()), m_users.back()});
    }
    // Called once, after every subscriber row exists and before any step reads U_SALDO.
    RecalcUserSaldoAndCache(0);
    // The walk's statement files are written here and stay until the walk is destroyed, for
    // BankImportAgain to reuse.
    m_statementDir = std::make_unique<QTemporaryDir>();
}

TMoneyWalk::~TMoneyWalk() = default;

// Returns U_SALDO in model order, with a missing row read as 0, so it indexes the same way as
// m_users and TMoneyModel::Balance.
std::vector<qint64> TMoneyWalk::storedBalances() const
{
    std::vector<qint64> out;
    for (const int u : m_users) {
        auto q =
            GlobalSession()->OpenQuery(QStringLiteral("select U_SALDO from Userdb where U_INDEX=:p1"), {u});
        out.push_back(q->IsEmpty() ? 0 : grosze(q->Fields(0)->AsCurrency()));
    }
    return out;
}

namespace {

// A new document of one line, as its editor's "Zapisz" leaves it: numbered,
// its sums computed, settled against the subscriber's open payments in one
// transaction, then settled once more in a fresh view.
int issueDocument(char kind, int user, qint64 price, const QDate& issued)
{
    // Example: an invoice priced 5000 becomes one Fv row and one FvPozycje line at 5000 gross with
    // the 23% rate text, numbered on its issue date and due 14 days later.
    TDedicatedSession* s = GlobalSession();
    int key = 0;
    {
        // Everything up to commit() runs in one transaction. A throw leaves the block before
        // commit(), and the settling below runs only for a committed document.
        TTransactionGuard t(s);
        // Reserved for the kind and the issue date. Release() comes only after the row holding the
        // number is inserted.
        TNumberReservation nr(kind, issued, 1, s);
        const QString p = kind == 'F' ? QStringLiteral("FV") : QStringLiteral("PZ");
        s->ExecQuery(QStringLiteral("insert into %1 (%2_INDEXUSER, %2_NUMER, %2_NUMERTXT, %2_PODMIOT, "
                                    "%2_DATAWYSTAWIENIA, %2_DATAPLATNOSCI, %2_FORMAPLATNOSCI) values (:p1, "
                                    ":p2, :p3, 1, :p4, :p5, 'przelew')")
                         .arg(QLatin1String(table(kind)), p),
                     {user, nr.Number(), DocumentNumberText(kind, nr.Number(), 1, issued), iso(issued),
                      iso(issued.addDays(14))});
        // The header's key, used for the line, the recalculation and the settling.
        key = s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()"));
        nr.Release();
        if (kind == 'F') {
            s->ExecQuery(
                QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                               "FVP_JEDNMIARY, FVP_CENABRUTTO, FVP_RABAT, FVP_STAWKAVAT_TXT) values "
                               "(:p1, 'Internet', 1, 'szt.', :p2, 0, '23%')"),
                {key, money(price)});
            PrzeliczFVPDokumentu(key);
            PrzeliczPolaFv(key, true);
        } else {
            s->ExecQuery(QStringLiteral("insert into PzPozycje (PZP_INDEXPZ, PZP_NAZWAUSLUGI, PZP_ILOSC, "
                                        "PZP_JEDNMIARY, PZP_CENABRUTTO, PZP_RABAT) values (:p1, 'Internet', "
                                        "1, 'szt.', :p2, 0)"),
                         {key, money(price)});
            // A demand's line is recalculated by the line's own key, read right after its insert,
            // whereas an invoice's lines are recalculated by the invoice's key.
            PrzeliczPZP(s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
            PrzeliczPolaPz(key, true);
        }
        // The new document must settle against the subscriber's open payments. The saldo is
        // recalculated inside the same transaction so the commit stores a balance that matches.
        if (!SettleDocument(QString(QLatin1Char(kind)), key))
            throw EDatabaseError(QStringLiteral("the new document was not settled"));
        RecalcUserSaldo(user);
        t.commit();
    }
    SettleUserAfterCommit(user);
    return key;
}

// The one line of a document as its line dialog retypes it, in the editor's draft.
void retypeLine(char kind, int key, qint64 price)
{
    // Writes the price of the single line and recalculates. Nothing is settled or committed here:
    // the save of the editor around it does that.
    TDedicatedSession* s = GlobalSession();
    if (kind == 'F') {
        s->ExecQuery(QStringLiteral("update FvPozycje set FVP_CENABRUTTO=:p1 where FVP_INDEXFAKTURA=:p2"),
                     {money(price), key});
        PrzeliczFVPDokumentu(key);
        PrzeliczPolaFv(key, false);
    } else if (kind == 'P') {
        s->ExecQuery(QStringLiteral("update PzPozycje set PZP_CENABRUTTO=:p1 where PZP_INDEXPZ=:p2"),
                     {money(price), key});
        PrzeliczPZP(s->GetQueryValueAsInteger(
            QStringLiteral("select PZP_INDEX from PzPozycje where PZP_INDEXPZ=:p1"), {key}));
        PrzeliczPolaPz(key, false);
    } else {
        // A correction's after-quantity is set to 1, so its after-value is the typed price.
        s->ExecQuery(
            QStringLiteral(
                "update FvkPozycje set FVKP_CENABRUTTO_PO=:p1, FVKP_ILOSC_PO=1 where FVKP_INDEXFAKTURA=:p2"),
            {money(price), key});
        PrzeliczFVKP(s->GetQueryValueAsInteger(
            QStringLiteral("select FVKP_INDEX from FvkPozycje where FVKP_INDEXFAKTURA=:p1"), {key}));
        PrzeliczPolaFvk(key);
    }
}

// "Koryguj" of an invoice: the correction made in the editor's draft from
// the invoice as its latest correction left it, its one line retyped to
// `after`, then written and settled at "Zapisz" as the correction editor does.
int correctInvoice(int fv, int user, qint64 after, const QDate& issued,
                   const std::function<void()>& whileOpen = {})
{
    TDedicatedSession* s = GlobalSession();
    // The draft spans making the correction and the callback. Its Write after EndEditing is where
    // a change made meanwhile surfaces as ERowsChanged, which runBesideDeskB catches.
    TDocumentDraft draft(DocumentKind('K'), 0, fv);
    // Makes the correction as a draft with key n, copied from the invoice as its latest correction
    // left it. 0 means nothing was made.
    const int n = CreateCorrectionFromFv(fv, false);
    if (n == 0) throw EDatabaseError(QStringLiteral("no correction was made"));
    // Dated on the step's day, with the same 14-day term as new documents.
    s->ExecQuery(
        QStringLiteral("update Fvk set FVK_DATAWYSTAWIENIA=:p1, FVK_DATAPLATNOSCI=:p2 where FVK_INDEX=:p3"),
        {iso(issued), iso(issued.addDays(14)), n});
    retypeLine('K', n, after);
    // Runs while the editor is still open, where desk B's work or another workstation's payment
    // takes place.
    if (whileOpen) whileOpen();
    draft.EndEditing();
    ReadCommittedNextTransaction();
    int k = 0;
    {
        TTransactionGuard t(s);
        // Write turns draft n into the stored correction's key k. The saldo is recalculated both
        // before and after the correction is settled.
        k = draft.Write(n);
        RecalcUserSaldo(user);
        if (!SettleDocument(QStringLiteral("K"), k))
            throw EDatabaseError(QStringLiteral("the correction was not settled"));
        RecalcUserSaldo(user);
        // Points the invoice at its newest correction.
        s->ExecQuery(QStringLiteral("update Fv set FV_INDEXKOREKTA=:p1 where FV_INDEX=:p2"), {k, fv});
        // May refuse the save when the subscriber's notes would lose late money they charge. The
        // throw leaves before commit(), and the caller judges it with noteRefused.
        RefuseLostNoteLateness(user, QStringLiteral("Nie można zapisać korekty"));
        t.commit();
    }
    SettleUserAfterCommit(user);
    return k;
}

} // namespace

namespace {

// The subscriber's living documents (of the kinds asked) and payments, in the model's order.
std::vector<int> livingDocs(const TMoneyModel& model, int mu, const char* kinds)
{
    // Keeps the model's order, so run() and expectNotes(), which both take st.pick modulo this
    // list's size, arrive at the same document.
    std::vector<int> out;
    for (size_t i = 0; i < model.Docs().size(); ++i) {
        const TModelDoc& d = model.Docs()[i];
        if (d.alive && d.user == mu && std::strchr(kinds, d.kind)) out.push_back(int(i));
    }
    return out;
}

// Living payments of the model subscriber in model order: the list that run(), runBesideDeskB and
// expectNotes all pick from.
std::vector<int> livingPayments(const TMoneyModel& model, int mu)
{
    std::vector<int> out;
    for (size_t i = 0; i < model.Payments().size(); ++i)
        if (model.Payments()[i].alive && model.Payments()[i].user == mu) out.push_back(int(i));
    return out;
}

} // namespace

void TMoneyWalk::run(const TMoneyStep& st)
{
    TDedicatedSession* s = GlobalSession();
    const QDate today = kFirstDay.addDays(st.day);
    // A step may carry any user number: it is reduced modulo the subscriber count. u is his
    // current database key, which replaceDeletedUser may replace.
    const int mu = st.user % m_model.Users();
    const int u = m_users[size_t(mu)];
    const auto docsOf = [&](const char* kinds) { return livingDocs(m_model, mu, kinds); };
    // Every case checks that its candidate list is not empty before picking, since the modulo
    // needs a nonzero size.
    const auto pick = [&](const std::vector<int>& from) { return from[size_t(st.pick) % from.size()]; };
    // Stays as set when a case breaks early for lack of anything to act on.
    m_done = QStringLiteral("skipped: nothing to act on");

    switch (st.op) {
    case TMoneyOp::Invoice:
    case TMoneyOp::Demand: {
        const char kind = st.op == TMoneyOp::Invoice ? 'F' : 'P';
        // Issued on the step's day. The model gets the same gross and the row's key, with no
        // correction link.
        const int key = issueDocument(kind, u, st.cents, today);
        m_model.AddDoc({mu, kind, st.cents, 0, -1, today, true, false, key});
        m_done = QStringLiteral("%1 %2 issued").arg(QLatin1String(table(kind))).arg(key);
        break;
    }
    case TMoneyOp::Pay: {
        TOplataDane o;
        // A cash payment as the payment form proposes it, then with its amount and both dates set
        // to the step's.
        o.ProposeNew(u, QStringLiteral("gotówka"), today);
        o.Kwota = money(st.cents);
        o.DataWplaty = today;
        o.DataDodania = today;
        const TNewOplataSaved saved = StoreNewOplata(o);
        if (!saved.Stored) throw EDatabaseError(QStringLiteral("payment not stored: ") + saved.Refusal);
        // StoreNewOplata has stored the payment; the subscriber is then settled again outside its
        // transaction.
        SettleUserAfterCommit(u);
        // The subscriber's newest payment key is taken as this payment's key.
        const int key = s->GetQueryValueAsInteger(
            QStringLiteral("select max(O_INDEX) from Oplaty where O_INDEXUSER=:p1"), {u});
        // bankRow 0 marks a payment entered by hand, so the bank steps and bankLinkFaults pass it
        // by.
        m_model.AddPayment({mu, st.cents, today, true, false, key, 0, QDate(), 0});
        m_done = QStringLiteral("Oplaty %1 paid").arg(key);
        break;
    }
    case TMoneyOp::EditUp:
    case TMoneyOp::EditDown:
    case TMoneyOp::EditSame:
    case TMoneyOp::PayWhileEditing: {
        // PayWhileEditing leaves the line as it is, like EditSame, while desk B pays. Only EditUp
        // and EditDown change the price.
        const std::vector<int> docs = docsOf("FKP");
        if (docs.empty()) break;
        const int i = pick(docs);
        TModelDoc& d = m_model.Doc(i);
        // Asked first, as the document list asks. A refused document stays untouched and the step
        // only records the refusal.
        const QString refusal = DocumentEditRefusal(d.kind, d.key);
        if (!refusal.isEmpty()) {
            m_done = QStringLiteral("refused as the list refuses: ") + refusal;
            break;
        }
        // A correction's line is its invoice after it; other documents' line is their gross.
        const qint64 line = d.kind == 'K' ? d.before + d.gross : d.gross;
        qint64 to = line;
        if (st.op == TMoneyOp::EditUp) to = line + st.cents;
        if (st.op == TMoneyOp::EditDown) to = std::max<qint64>(d.kind == 'K' ? 0 : 100, line - st.cents);
        int otherPayment = 0;
        // Raised after a closing removed its invoice above what it took off
        // it, a correction is refused: nothing is left to carry the difference.
        const bool mayBeRefused = d.kind == 'K' && m_model.Doc(d.corrects).closed && to > line;
        bool saved = false;
        try {
            // The callback runs while the document is open for editing, and its true asks for the
            // save. An edit that leaves the price equal retypes nothing.
            saved = EditListedDocument(
                d.kind, d.key, u,
                [&] {
                    if (st.op == TMoneyOp::PayWhileEditing) {
                        // The editor waits; another workstation takes a payment of the subscriber.
                        TOtherWorkstation other(QStringLiteral("walk-desk-b"), m_database);
                        other.WaitForLocksAtMost(5);
                        otherPayment = other.CommitPayment(u, money(st.cents));
                    }
                    if (to != line) retypeLine(d.kind, d.key, to);
                    return true;
                },
                QStringLiteral("Edycja dokumentu ID="));
        } catch (const EDatabaseError& e) {
            // Only two refusals pass: a raised correction of an invoice a closing removed, and a
            // note keeping its late money (noteRefused also records the words). Any other error
            // fails the step.
            if (!mayBeRefused && !noteRefused(e)) throw;
            // Desk B's payment was committed before desk A's save failed, so the model keeps it
            // either way, dated by the calendar.
            if (otherPayment)
                m_model.AddPayment(
                    {mu, st.cents, QDate::currentDate(), true, false, otherPayment, 0, QDate()});
            m_done = QStringLiteral("refused: ") + e.Message();
            break;
        }
        if (otherPayment)
            m_model.AddPayment(
                {mu, st.cents, QDate::currentDate(), true, false, otherPayment, 0, QDate(), 0});
        // The callback always asks for the save, so false without an exception fails the step.
        if (!saved) throw EDatabaseError(QStringLiteral("the edit was not saved"));
        // A correction's gross is a difference. A correction from 10000 to 8000 holds -2000;
        // raised to 8500 it becomes -1500, and before + gross gives the new line.
        d.gross += to - line;
        m_done = QStringLiteral("%1 %2 edited %3 -> %4")
                     .arg(QLatin1String(table(d.kind)))
                     .arg(d.key)
                     .arg(GroszeText(line), GroszeText(to));
        if (otherPayment) m_done += QStringLiteral(", desk B paid Oplaty %1").arg(otherPayment);
        break;
    }
    case TMoneyOp::Correct:
    case TMoneyOp::CorrectWhilePaying:
    case TMoneyOp::CorrectZero: {
        std::vector<int> invoices = docsOf("F");
        if (st.op == TMoneyOp::CorrectZero)
            std::erase_if(invoices, [&](int i) { return !m_model.Corrections(i).empty(); });
        if (invoices.empty()) break;
        const int fv = pick(invoices);
        // The new correction starts from the invoice as its latest living correction leaves it.
        const qint64 before = m_model.CurrentGross(fv);
        const int fvKey = m_model.Doc(fv).key;
        int k = 0;
        qint64 after = st.cents;
        if (st.op == TMoneyOp::CorrectZero) {
            after = 0;
            // The list's "Koryguj wszystkie na 0": the correction editor confirms itself.
            const int made = ZeroCorrectInvoices({fvKey}, [](int n, int user) {
                TFormFvKorektaWystaw* form = FormFvKorektaWystaw();
                form->Dane().SelectCorrection(n, user);
                form->setWindowTitle(QStringLiteral("Wystawianie nowej korekty"));
                form->Dane().EditHeader();
                form->AutoConfirm->start();
                return form->exec() == QDialog::Accepted;
            });
            // Exactly one invoice was asked for, so anything other than one correction made fails
            // the step.
            if (made != 1) throw EDatabaseError(QStringLiteral("no zero correction was made"));
            // The invoice's highest correction key is the one just made.
            k = s->GetQueryValueAsInteger(
                QStringLiteral("select max(FVK_INDEX) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {fvKey});
        } else if (st.op == TMoneyOp::CorrectWhilePaying) {
            // The editor waits; another workstation takes a payment of the subscriber.
            int otherPayment = 0;
            try {
                k = correctInvoice(fvKey, u, after, today, [&] {
                    TOtherWorkstation other(QStringLiteral("walk-desk-b"), m_database);
                    other.WaitForLocksAtMost(5);
                    otherPayment = other.CommitPayment(u, money(st.cents));
                });
            } catch (const EDatabaseError& e) {
                // The other desk's payment stands whatever became of the correction.
                if (otherPayment)
                    m_model.AddPayment(
                        {mu, st.cents, QDate::currentDate(), true, false, otherPayment, 0, QDate(), 0});
                if (!noteRefused(e)) throw;
                m_done = QStringLiteral("refused: ") + e.Message();
                break;
            }
            // Reached only when the correction was saved, after the callback ran and desk B's
            // payment was committed.
            m_model.AddPayment(
                {mu, st.cents, QDate::currentDate(), true, false, otherPayment, 0, QDate(), 0});
        } else {
            k = correctInvoice(fvKey, u, after, today);
        }
        // A zero correction is dated by the program: today's date, after every step's day.
        const QDate issued = st.op == TMoneyOp::CorrectZero ? QDate::currentDate() : today;
        // A correction's model gross is after minus before: 12000 corrected to 5000 gives -7000,
        // and before keeps 12000, so the line can be rebuilt as before + gross.
        m_model.AddDoc({mu, 'K', after - before, before, fv, issued, true, false, k});
        m_done = QStringLiteral("Fvk %1 corrects Fv %2: %3 -> %4")
                     .arg(k)
                     .arg(fvKey)
                     .arg(GroszeText(before), GroszeText(after));
        break;
    }
    case TMoneyOp::DeleteDoc: {
        const std::vector<int> docs = docsOf("FKP");
        if (docs.empty()) break;
        const int i = pick(docs);
        TModelDoc& d = m_model.Doc(i);
        // The list's refusal is asked first, as in the edit steps. A refused document stays alive
        // in the model.
        const QString refusal = DocumentDeleteRefusal(d.kind, d.key);
        if (!refusal.isEmpty()) {
            m_done = QStringLiteral("refused as the list refuses: ") + refusal;
            break;
        }
        // A delete the list allowed must go through; false fails the step.
        if (!DeleteListedDocument(d.kind, d.key, u, QStringLiteral("Usunięcie dokumentu ID=")))
            throw EDatabaseError(QStringLiteral("the document was not deleted"));
        d.alive = false;
        m_done = QStringLiteral("%1 %2 deleted").arg(QLatin1String(table(d.kind))).arg(d.key);
        break;
    }
    case TMoneyOp::DeletePayment:
    case TMoneyOp::EditPayment: {
        const std::vector<int> payments = livingPayments(m_model, mu);
        if (payments.empty()) break;
        // One living payment of the subscriber, picked the same way expectNotes picks it.
        TModelPayment& p = m_model.Payment(pick(payments));
        if (st.op == TMoneyOp::DeletePayment) {
            DeleteListedPayment(p.key);
            p.alive = false;
            // Its bank row is free to be posted again.
            if (p.bankRow > 0) m_unposted.push_back({mu, p.bankRow, p.bankAmount, p.bankDay});
            m_done = QStringLiteral("Oplaty %1 deleted").arg(p.key);
            break;
        }
        // The callback loads the stored payment, sets the step's amount and date, and saves
        // against the copy it loaded. A refused save returns false and fails the step.
        const bool saved = EditListedPayment(p.key, [&] {
            TOplataDane before;
            before.Load(p.key);
            TOplataDane o = before;
            o.Kwota = money(st.cents);
            o.SetDate(today);
            if (!SaveEditedOplata(o, before)) return false;
            SettleUserAfterCommit(u);
            return true;
        });
        if (!saved) throw EDatabaseError(QStringLiteral("the payment edit was not saved"));
        // Built before the model changes, so the text shows old -> new.
        m_done = QStringLiteral("Oplaty %1 edited %2 -> %3")
                     .arg(p.key)
                     .arg(GroszeText(p.amount), GroszeText(st.cents));
        p.amount = st.cents;
        break;
    }
    case TMoneyOp::ResettleAll:
        // The saldo is recalculated before the resettling and after it. ResettleAll is flagged as
        // moving no money, so check() compares every balance with the one before the step.
        RecalcUserSaldo(u);
        if (!ResettleUserOplaty(u)) throw EDatabaseError(QStringLiteral("settling again refused"));
        RecalcUserSaldo(u);
        m_done = QStringLiteral("subscriber %1 settled again").arg(u);
        break;
    case TMoneyOp::ResettleCorrection: {
        const std::vector<int> corrections = docsOf("K");
        if (corrections.empty()) break;
        const int k = m_model.Doc(pick(corrections)).key;
        // Exactly one correction was asked to be settled again.
        if (ResettleCorrections({k}) != 1) throw EDatabaseError(QStringLiteral("not settled again"));
        m_done = QStringLiteral("Fvk %1 settled again").arg(k);
        break;
    }
    case TMoneyOp::BankPost:
    case TMoneyOp::BankRepost: {
        // Holds subscriber, bank row key, amount and day. For a fresh post the key is filled in by
        // the import below.
        TBankRow row{mu, 0, st.cents, today};
        if (st.op == TMoneyOp::BankRepost) {
            std::vector<size_t> mine;
            for (size_t i = 0; i < m_unposted.size(); ++i)
                if (m_unposted[i].user == mu) mine.push_back(i);
            if (mine.empty()) break;
            const size_t i = mine[size_t(st.pick) % mine.size()];
            // A reposted row keeps its bank amount and day, whatever its payment had been edited
            // to before it was deleted or unposted.
            row = m_unposted[i];
            m_unposted.erase(m_unposted.begin() + std::ptrdiff_t(i));
        } else {
            // A statement of his line read by "Importuj", matched by his account.
            row.pm = importLine(accountOf(mu), st.cents, today);
            const int matched = s->GetQueryValueAsInteger(
                QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {row.pm});
            // The import must have matched the line to this subscriber by his account.
            if (matched != u)
                throw EDatabaseError(QStringLiteral("PlatnosciMasowe %1 was matched to U_INDEX %2, not %3")
                                         .arg(row.pm)
                                         .arg(matched)
                                         .arg(u));
        }
        // The import window's "Zaksięguj", the window open on this desk.
        TPmRowsPosting posting;
        // Posting runs under the import window's lock. If the lock cannot be taken, the step
        // fails.
        if (!RunUnderPmLock([&] { posting = PostPmRows({row.pm}); }))
            throw EDatabaseError(QStringLiteral("the import window could not be opened"));
        if (posting.posted != 1)
            throw EDatabaseError(QStringLiteral("the bank row was not posted: ") +
                                 PmRowsPostingText(posting));
        // The payment made from the row is found by its bank row key.
        const int key = s->GetQueryValueAsInteger(
            QStringLiteral("select O_INDEX from Oplaty where O_INDEX_PM=:p1"), {row.pm});
        // Posted today: the payment is added on the calendar's day, not the walk's.
        m_model.AddPayment(
            {mu, row.amount, QDate::currentDate(), true, false, key, row.pm, row.day, row.amount});
        m_done = QStringLiteral("PlatnosciMasowe %1 posted as Oplaty %2").arg(row.pm).arg(key);
        break;
    }
    case TMoneyOp::BankUnpost: {
        std::vector<int> posted;
        for (size_t i = 0; i < m_model.Payments().size(); ++i) {
            const TModelPayment& p = m_model.Payments()[i];
            if (p.alive && p.user == mu && p.bankRow > 0) posted.push_back(int(i));
        }
        if (posted.empty()) break;
        TModelPayment& p = m_model.Payment(pick(posted));
        // Any unposting the program refuses fails the step, and the model keeps the payment.
        if (!UnpostPmRow(p.bankRow)) throw EDatabaseError(QStringLiteral("the posting was not taken back"));
        p.alive = false;
        // The row joins the free rows that BankRepost draws from, with its bank amount and day.
        m_unposted.push_back({mu, p.bankRow, p.bankAmount, p.bankDay});
        m_done = QStringLiteral("PlatnosciMasowe %1 unposted, Oplaty %2 gone").arg(p.bankRow).arg(p.key);
        break;
    }
    case TMoneyOp::BankUnpostImport: {
        // The walk's statements are all imported today. A row whose posting a
        // note keeps stays posted with its payment; the others go.
        const int count = UnpostPmByImportDate(iso(QDate::currentDate()));
        int gone = 0;
        for (size_t i = 0; i < m_model.Payments().size(); ++i) {
            TModelPayment& p = m_model.Payment(int(i));
            // A living bank payment whose row is no longer posted is one this unposting took. Rows
            // a note keeps stay posted, and their payments stay alive.
            if (!p.alive || p.bankRow <= 0 || PmRowPosted(p.bankRow)) continue;
            p.alive = false;
            m_unposted.push_back({p.user, p.bankRow, p.bankAmount, p.bankDay});
            ++gone;
        }
        // The model's count of payments gone must equal the program's count of rows unposted.
        if (gone != count)
            throw EDatabaseError(
                QStringLiteral("%1 rows unposted, the model's payments show %2").arg(count).arg(gone));
        m_done = QStringLiteral("%1 bank rows unposted").arg(count);
        break;
    }
    case TMoneyOp::InterestNotes:
        m_done = makeNotes(mu);
        break;
    case TMoneyOp::DeleteNote:
        deleteNote(st);
        break;
    case TMoneyOp::Close: {
        // cents holds days back here: step day 30 with cents 7 closes up to the walk's day 23.
        const QDate date = today.addDays(-st.cents);
        // A date before the first day, or one not after the last closing, is skipped. expectNotes
        // makes the same test and calls the step Free.
        if (date < kFirstDay || (m_closedUpTo.isValid() && date <= m_closedUpTo)) {
            m_done = QStringLiteral("skipped: closed up to %1 already").arg(iso(m_closedUpTo));
            break;
        }
        if (const QString refusal = closeUpTo(date); !refusal.isEmpty()) {
            m_done = QStringLiteral("refused: ") + refusal;
            break;
        }
        m_done = QStringLiteral("closed up to %1").arg(iso(date));
        break;
    }
    case TMoneyOp::DeleteWhileEditing:
    case TMoneyOp::EditWhileEditing:
    case TMoneyOp::DeleteOtherWhileEditing:
    case TMoneyOp::CloseWhileEditing:
    case TMoneyOp::DeleteWhileCorrecting:
    case TMoneyOp::EditWhileCorrecting:
    case TMoneyOp::CorrectWhileCorrecting:
    case TMoneyOp::DeletePaymentWhileEditing:
    case TMoneyOp::EditPaymentWhileEditing:
    case TMoneyOp::DeleteUserWhileIssuing:
    case TMoneyOp::NotesWhilePaymentEditing:
    case TMoneyOp::DeleteNoteWhilePaymentEditing:
        runBesideDeskB(st);
        break;
    case TMoneyOp::BankImportAgain:
    case TMoneyOp::BankCorrect:
    case TMoneyOp::BankCorrectWhilePosted:
    case TMoneyOp::BankPostWhilePosted:
    case TMoneyOp::BankDeleteWhilePosted:
    case TMoneyOp::BankUnpostWhileUnposted:
        runBankWindow(st);
        break;
    }
}

namespace {

// Desk B: another workstation's connection stands for the shared session
// while it does its part, so the program's own functions run on it, while
// desk A's waiting window keeps its drafts on its own connection. A lock
// desk A held while waiting would stop desk B within seconds.
void onDeskB(const QString& database, const std::function<void()>& work)
{
    TOtherWorkstation other(QStringLiteral("walk-desk-b"), database);
    other.WaitForLocksAtMost(5);
    // From here the global session is desk B's connection, and the program's functions called from
    // work run on it.
    TDedicatedSession* deskA = ExchangeGlobalSession(other.session.get());
    try {
        work();
    } catch (...) {
        // Restored on the exception path as well, and in both paths before other goes out of
        // scope, so desk A's session is back before desk B's workstation object is destroyed.
        ExchangeGlobalSession(deskA);
        throw;
    }
    ExchangeGlobalSession(deskA);
}

// Desk A's "Edycja wpłaty" of the payment, as `change` makes it, saved after
// desk B's work; refused, with its words in `why`, when the save rule saw a change.
bool editPaymentBesideDeskB(const QString& database, int key, int user, const std::function<void()>& deskB,
                            bool& refused, QString& why, const std::function<void(TOplataDane&)>& change)
{
    // The callback builds desk A's edit from the stored row first, so `was` is what desk A's
    // window showed. Desk B then works, and desk A saves against `was`.
    return EditListedPayment(key, [&] {
        TOplataDane was;
        was.Load(key);
        TOplataDane o = was;
        change(o);
        onDeskB(database, deskB);
        try {
            if (!SaveEditedOplata(o, was)) return false;
        } catch (const ERowsChanged& e) {
            refused = true;
            why = e.Message();
            return false;
        }
        SettleUserAfterCommit(user);
        return true;
    });
}

// A new invoice of one line as its editor leaves it in the draft: the header
// numbered from the shared tables, the line, its sums. Returns its draft key.
int draftInvoice(int user, qint64 price, const QDate& issued)
{
    TDedicatedSession* s = GlobalSession();
    // Reserved without the session that issueDocument passes, and released once the header holding
    // the number is stored.
    TNumberReservation nr('F', issued, 1);
    s->ExecQuery(QStringLiteral("insert into Fv (FV_INDEXUSER, FV_NUMER, FV_NUMERTXT, FV_PODMIOT, "
                                "FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, FV_FORMAPLATNOSCI) values (:p1, :p2, "
                                ":p3, 1, :p4, :p5, 'przelew')"),
                 {user, nr.Number(), DocumentNumberText('F', nr.Number(), 1, issued), iso(issued),
                  iso(issued.addDays(14))});
    const int key = s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()"));
    nr.Release();
    s->ExecQuery(QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                                "FVP_JEDNMIARY, FVP_CENABRUTTO, FVP_RABAT, FVP_STAWKAVAT_TXT) values (:p1, "
                                "'Internet', 1, 'szt.', :p2, 0, '23%')"),
                 {key, money(price)});
    PrzeliczFVPDokumentu(key);
    PrzeliczPolaFv(key, true);
    // Nothing is settled or committed here: the caller's draft Write, settling and transaction do
    // that.
    return key;
}

} // namespace

QString TMoneyWalk::storedDocFault(int doc) const
{
    TDedicatedSession* s = GlobalSession();
    const TModelDoc& d = m_model.Doc(doc);
    const QString t = QLatin1String(table(d.kind));
    const QString p = t.toUpper();
    // Whether a row with the document's key is still stored.
    const bool there =
        !s->IsQueryEmpty(QStringLiteral("select 1 from %1 where %2_INDEX=:p1").arg(t, p), {d.key});
    // A document the model deleted must be gone. One a closing removed is not judged, whichever
    // way the table shows it.
    if (!d.alive) {
        return there && !d.closed ? QStringLiteral("%1 %2 is there, though deleted").arg(t).arg(d.key)
                                  : QString();
    }
    if (!there) return QStringLiteral("%1 %2 is gone, the model has it").arg(t).arg(d.key);
    // A correction's line is the invoice after it; other documents' is their gross.
    const qint64 line =
        d.kind == 'K'
            ? grosze(s->OpenQuery(
                          QStringLiteral("select coalesce(sum(FVKP_WARTOSCBRUTTO_PO), 0) from FvkPozycje "
                                         "where FVKP_INDEXFAKTURA=:p1"),
                          {d.key})
                         ->Fields(0)
                         ->AsCurrency())
            : grosze(s->OpenQuery(QStringLiteral("select %2_SUMABRUTTO from %1 where %2_INDEX=:p1").arg(t, p),
                                  {d.key})
                         ->Fields(0)
                         ->AsCurrency());
    // A correction is judged by its after-value, the sum of its lines' after-gross: before 10000
    // and gross -2000 must read 8000.
    const qint64 expected = d.kind == 'K' ? d.before + d.gross : d.gross;
    if (line != expected)
        return QStringLiteral("%1 %2 says %3, the model %4")
            .arg(t)
            .arg(d.key)
            .arg(GroszeText(line), GroszeText(expected));
    return QString();
}

bool TMoneyWalk::closingRefusedAsExpected(const QDate& date, const QString& error) const
{
    // Only a closing refusal that names corrections is judged here. Any other words give false,
    // and closeUpTo then fails the step.
    if (!error.startsWith(QStringLiteral("Nie można zamknąć okresu")) ||
        !error.contains(QStringLiteral(" korekty ")))
        return false;
    // The refusal is expected when the model has a living correction issued up to the date whose
    // living invoice was issued after it. The closing would take such a correction but leave its
    // invoice.
    for (const TModelDoc& k : m_model.Docs())
        if (k.alive && k.kind == 'K' && k.issued <= date && k.corrects >= 0 &&
            m_model.Docs()[size_t(k.corrects)].alive && m_model.Docs()[size_t(k.corrects)].issued > date)
            return true;
    // A correction refusal the model cannot account for fails the step.
    throw EDatabaseError(QStringLiteral("closing refused, no correction of the model dated before its "
                                        "invoice: ") +
                         error);
}

QString TMoneyWalk::closeUpTo(const QDate& date)
{
    TClosePeriodCallbacks cb;
    // Every question the closing asks is answered yes.
    cb.ask = [](const QString&, bool) { return true; };
    QString error;
    // The closing's error text is kept so the refusal can be judged.
    cb.error = [&](const QString& t) { error = t; };
    if (!ClosePeriod(date, cb)) {
        // Refused by a note it would leave charging a payment it removes: judged as the notes say.
        if (error.startsWith(QStringLiteral("Nie można zamknąć okresu")) &&
            error.contains(QStringLiteral(" odsetkow")))
            throw ENoteKept(error);
        // A correction refusal returns its words. The model and m_closedUpTo stay as they were.
        if (closingRefusedAsExpected(date, error)) return error;
        throw EDatabaseError(QStringLiteral("closing failed: ") + error);
    }
    // Only after the program's closing went through does the model remove the same documents and
    // payments and carry their money.
    m_model.Close(date);
    m_closedUpTo = date;
    // The closing removes bank rows up to its date, posted or not.
    std::erase_if(m_unposted, [&](const TBankRow& r) { return r.day <= date; });
    // And the register's entries imported up to it: the walk's statements are
    // all read on the calendar's day, so a closing past it (a walk longer than
    // the days since its first) forgets them and they may be read again.
    if (date > QDate::currentDate()) m_statements.clear();
    // Payments posted from rows the closing removed stay alive in the model but no longer point at
    // a row. bankLinkFaults, BankUnpost and BankUnpostImport therefore pass them by.
    for (size_t i = 0; i < m_model.Payments().size(); ++i)
        if (m_model.Payments()[i].bankDay.isValid() && m_model.Payments()[i].bankDay <= date)
            m_model.Payment(int(i)).bankRow = 0;
    return QString();
}

// Keeps model index mu in use after desk B deleted his row. A new Userdb row takes his place in
// m_users, with the next client number and his own account. The model's records of mu are not
// touched.
void TMoneyWalk::replaceDeletedUser(int mu)
{
    // He had nothing: nothing may be left of him, in the tables or the model.
    if (m_model.Balance(mu) != 0)
        throw EDatabaseError(QStringLiteral("subscriber u%1 was deleted with a balance of %2 in the model")
                                 .arg(mu)
                                 .arg(GroszeText(m_model.Balance(mu))));
    // His free bank rows are dropped, so BankRepost cannot post them to the new row.
    std::erase_if(m_unposted, [&](const TBankRow& r) { return r.user == mu; });
    TDedicatedSession* s = GlobalSession();
    // The client number is computed inside the insert, as one more than the table's largest.
    s->ExecQuery(
        QStringLiteral("insert into Userdb (U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_PODMIOT, "
                       "U_DATAWYKLUCZENIAZBLOKAD, U_MAXZALEGLOSC) values ((select max(U_NRKLIENTA) + 1 "
                       "from Userdb u), :p1, 'Jan', 1, '0000-00-00', NULL)"),
        {QStringLiteral("Abonent %1").arg(mu)});
    m_users[size_t(mu)] = s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()"));
    s->ExecQuery(QStringLiteral("update Userdb set U_NRRACHUNKU1=:p1 where U_INDEX=:p2"),
                 {SubAccount(m_users[size_t(mu)]), m_users[size_t(mu)]});
    // The new subscriber's saldo is computed before any step reads it.
    RecalcUserSaldoAndCache(m_users[size_t(mu)]);
}

// Read from the table each time, so it follows the new row replaceDeletedUser makes.
QString TMoneyWalk::accountOf(int mu) const
{
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select U_NRRACHUNKU1 from Userdb where U_INDEX=:p1"), {m_users[size_t(mu)]});
}

int TMoneyWalk::importLine(const QString& account, qint64 cents, const QDate& day)
{
    // Each statement its own: a title no other line has.
    ++m_lines;
    // One RAW line dated yyyyMMdd, with the amount as its grosze digits. The counter also names
    // the file, so no file is overwritten.
    const QByteArray bytes =
        RawLine(day.toString(QStringLiteral("yyyyMMdd")), account, QString::number(cents),
                QStringLiteral("Wpłacający"), QStringLiteral("Abonament %1").arg(m_lines));
    const QString path = m_statementDir->filePath(QStringLiteral("wyciag%1.txt").arg(m_lines));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw EDatabaseError(QStringLiteral("the statement could not be written"));
    }
    // A fresh statement must pass the same check that BankImportAgain expects to refuse. It is
    // then read by the import with the message-box callbacks.
    if (const QString refusal = PmImportRefusal(path, QStringLiteral("RAW")); !refusal.isEmpty())
        throw EDatabaseError(QStringLiteral("a new statement was refused: ") + refusal);
    TPmImportRequest rq;
    rq.path = path;
    rq.format = QStringLiteral("RAW");
    rq.operatorTalk = MessageBoxCallbacks();
    const TPmImportResult r = ImportStatementFile(rq);
    // Exactly one row must be imported; the message reports rows imported, rows read and the
    // refusal text.
    if (!r.ok || r.imported != 1)
        throw EDatabaseError(QStringLiteral("the statement was not read (%1 of %2 rows): %3")
                                 .arg(r.imported)
                                 .arg(r.read)
                                 .arg(r.refused));
    // Kept as written, so BankImportAgain can save it again in another form.
    m_statements.push_back(bytes);
    // The newest bank row is taken as this line's.
    return GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select max(PM_INDEX) from PlatnosciMasowe"));
}

// The import window open on desk A (its lock held) while desk B works at the
// subscriber's card, which takes no lock of the window. Desk A's list was
// read before desk B's change: its tool acts on the line as the list showed it.
void TMoneyWalk::runBankWindow(const TMoneyStep& st)
{
    TDedicatedSession* s = GlobalSession();
    const QDate today = kFirstDay.addDays(st.day);
    const int mu = st.user % m_model.Users();
    // Desk A's tools run only inside RunUnderPmLock, the window's lock. Failing to take it fails
    // the step.
    const auto deskA = [](const std::function<void()>& work) {
        if (!RunUnderPmLock(work))
            throw EDatabaseError(QStringLiteral("the import window could not be opened"));
    };
    // Desk B's "Zaksięguj" of the line on the subscriber's card.
    const auto cardPosts = [&](int pm) {
        // Desk B posts from the card on its own connection while desk A holds the window's lock,
        // and must post exactly one row.
        onDeskB(m_database, [&] {
            const TPmRowsPosting card = PostPmRows({pm});
            if (card.posted != 1)
                throw EDatabaseError(QStringLiteral("desk B's card did not post the line: ") +
                                     PmRowsPostingText(card));
        });
    };
    // A payment the model gains for the line posted.
    const auto posted = [&](int pm, int owner, qint64 cents) {
        // Dated by the calendar but keeping the step's day as its bank day, which a later closing
        // compares against its date.
        const int key = s->GetQueryValueAsInteger(
            QStringLiteral("select O_INDEX from Oplaty where O_INDEX_PM=:p1"), {pm});
        m_model.AddPayment({owner, cents, QDate::currentDate(), true, false, key, pm, today, cents});
        return key;
    };
    switch (st.op) {
    case TMoneyOp::BankImportAgain: {
        // There is nothing to read again before any statement was imported, or after a closing
        // past today cleared them.
        if (m_statements.empty()) return;
        // Saved again by an editor: its lines say what they said.
        QByteArray again = m_statements[size_t(st.pick) % m_statements.size()];
        const char* how[] = {"a BOM", "blanks at line ends", "a tab at line ends", "LF line ends"};
        // The amount chooses the way of saving: cents 5037 gives 50 % 4 = 2, a tab before each
        // line end.
        const int way = (st.cents / 100) % 4;
        if (way == 0) again.prepend("\xEF\xBB\xBF");
        if (way == 1) again.replace("\r\n", "  \r\n");
        if (way == 2) again.replace("\r\n", "\t\r\n");
        if (way == 3) again.replace("\r\n", "\n");
        ++m_lines;
        const QString path = m_statementDir->filePath(QStringLiteral("zapisany%1.txt").arg(m_lines));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(again) != again.size())
                throw EDatabaseError(QStringLiteral("the statement could not be written"));
        }
        // Asked before the import. The row count is read between the two so the import that
        // follows can be shown to add nothing.
        const QString refusal = PmImportRefusal(path, QStringLiteral("RAW"));
        TPmImportRequest rq;
        rq.path = path;
        rq.format = QStringLiteral("RAW");
        rq.operatorTalk = MessageBoxCallbacks();
        const int rows = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from PlatnosciMasowe"));
        const TPmImportResult r = ImportStatementFile(rq);
        // Passes only when the check names the file as imported before, the import reports a
        // duplicate, and PlatnosciMasowe holds as many rows as before.
        if (!refusal.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")) ||
            !r.duplicate ||
            s->GetQueryValueAsInteger(QStringLiteral("select count(*) from PlatnosciMasowe")) != rows)
            throw EDatabaseError(
                QStringLiteral("a statement read before, saved again with %1, was read again")
                    .arg(QLatin1String(how[way])));
        m_done = QStringLiteral("a statement saved again with %1 refused").arg(QLatin1String(how[way]));
        return;
    }
    case TMoneyOp::BankCorrect: {
        // An account no subscriber has: the line stays unmatched until "Koryguj".
        // An odd pick: the payer wrote the next subscriber's account, the line
        // is matched to him and "Koryguj" must move it, unposted, to this one.
        const int wrong = st.pick % 2 == 0 ? -1 : (mu + 1) % m_model.Users();
        const int pm =
            importLine(wrong < 0 ? SubAccount(900000 + m_lines) : accountOf(wrong), st.cents, today);
        // An unknown account must leave the row unmatched (user 0), and the other subscriber's
        // account must match him.
        if (s->GetQueryValueAsInteger(
                QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {pm}) !=
            (wrong < 0 ? 0 : m_users[size_t(wrong)]))
            throw EDatabaseError(
                wrong < 0 ? QStringLiteral("a line of an unknown account was matched")
                          : QStringLiteral("a line of u%1's account was not matched to him").arg(wrong));
        TPmRowsPosting posting;
        // Under the window's lock the account is corrected to this subscriber and the row posted.
        // Exactly one posted row is required.
        deskA([&] {
            CorrectPmAccount(pm, accountOf(mu));
            posting = PostPmRows({pm});
        });
        if (posting.posted != 1)
            throw EDatabaseError(QStringLiteral("the corrected line was not posted: ") +
                                 PmRowsPostingText(posting));
        m_done = QStringLiteral("PlatnosciMasowe %1 corrected to u%2, posted as Oplaty %3")
                     .arg(pm)
                     .arg(mu)
                     .arg(posted(pm, mu, st.cents));
        return;
    }
    case TMoneyOp::BankCorrectWhilePosted:
    case TMoneyOp::BankPostWhilePosted:
    case TMoneyOp::BankDeleteWhilePosted: {
        // A fresh, unposted line of this subscriber. Desk B posts it from his card while desk A's
        // window is open on it.
        const int pm = importLine(accountOf(mu), st.cents, today);
        const int other = (mu + 1) % m_model.Users();
        QString tool, outcome;
        bool wentThrough = false;
        deskA([&] {
            // Desk B posts first. Everything after is desk A's tool acting on the line as its list
            // showed it, unposted.
            cardPosts(pm);
            if (st.op == TMoneyOp::BankCorrectWhilePosted) {
                tool = QStringLiteral("Koryguj to u%1").arg(other);
                try {
                    CorrectPmAccount(pm, accountOf(other));
                    wentThrough = true;
                } catch (const ENoteKept&) {
                    throw;
                } catch (const EDatabaseError& e) {
                    outcome = e.Message();
                }
            } else if (st.op == TMoneyOp::BankPostWhilePosted) {
                tool = QStringLiteral("Zaksięguj");
                const TPmRowsPosting again = PostPmRows({pm});
                // A second posting fails the step when it posts anything.
                wentThrough = again.posted != 0;
                outcome = PmRowsPostingText(again);
            } else {
                tool = QStringLiteral("Usuń");
                wentThrough = DeletePmRow(pm);
            }
        });
        // The card's posting stands; desk A's tool must not have touched it.
        const int key = posted(pm, mu, st.cents);
        // Any of desk A's three tools going through on a row desk B posted fails the step.
        if (wentThrough)
            throw EDatabaseError(
                QStringLiteral("desk A's %1 went through on PlatnosciMasowe %2, which desk B "
                               "posted as Oplaty %3")
                    .arg(tool)
                    .arg(pm)
                    .arg(key));
        m_done = QStringLiteral("desk B posted PlatnosciMasowe %1 as Oplaty %2; desk A's %3 refused")
                     .arg(pm)
                     .arg(key)
                     .arg(tool);
        return;
    }
    case TMoneyOp::BankUnpostWhileUnposted: {
        std::vector<int> mine;
        for (size_t i = 0; i < m_model.Payments().size(); ++i) {
            const TModelPayment& p = m_model.Payments()[i];
            if (p.alive && p.user == mu && p.bankRow > 0) mine.push_back(int(i));
        }
        if (mine.empty()) return;
        // A bank payment picked the way expectNotes' paymentOf(true) picks it.
        TModelPayment& p = m_model.Payment(mine[size_t(st.pick) % mine.size()]);
        bool again = false;
        deskA([&] {
            onDeskB(m_database, [&] {
                // Desk B takes back the posting from the card, logged as the customer's, while
                // desk A holds the window's lock.
                if (!UnpostPmRow(p.bankRow, TPmUnpostLog::Customer))
                    throw EDatabaseError(QStringLiteral("desk B's card did not unpost the line"));
            });
            // Desk A's unposting of the same row must then find nothing to take back.
            again = UnpostPmRow(p.bankRow);
        });
        // The model follows desk B's unposting first, so it is right even when the check below
        // fails the step.
        p.alive = false;
        m_unposted.push_back({mu, p.bankRow, p.bankAmount, p.bankDay});
        if (again)
            throw EDatabaseError(
                QStringLiteral("desk A's Odksięguj of PlatnosciMasowe %1 went through after desk B's")
                    .arg(p.bankRow));
        m_done =
            QStringLiteral("desk B unposted PlatnosciMasowe %1 (Oplaty %2 gone); desk A's Odksięguj found it "
                           "unposted")
                .arg(p.bankRow)
                .arg(p.key);
        return;
    }
    default:
        return;
    }
}

QStringList TMoneyWalk::bankLinkFaults() const
{
    TDedicatedSession* s = GlobalSession();
    QStringList out;
    std::set<int> keys;
    for (const TModelPayment& p : m_model.Payments()) {
        if (!p.alive) continue;
        // Keys of all living payments, bank or not, for the final search.
        keys.insert(p.key);
        if (p.bankRow <= 0) continue;
        const int u = m_users[size_t(p.user)];
        // One query returns the bank row's subscriber, its payment, its posting date and, by
        // subquery, the owner of the model's payment.
        auto q = s->OpenQuery(QStringLiteral("select PM_INDEXUSER, PM_INDEXOPLATA, PM_DATAKSIEGOWANIA, "
                                             "(select O_INDEXUSER from Oplaty where O_INDEX=:p1) from "
                                             "PlatnosciMasowe where PM_INDEX=:p2"),
                              {p.key, p.bankRow});
        if (q->IsEmpty()) {
            out << QStringLiteral("PlatnosciMasowe %1 of Oplaty %2 is gone").arg(p.bankRow).arg(p.key);
            continue;
        }
        // A fault unless the row is posted, names this payment and this subscriber, and the
        // payment is his too.
        if (!q->Fields(2)->AsDate().isValid() || q->Fields(1)->AsInteger() != p.key ||
            q->Fields(0)->AsInteger() != u || q->Fields(3)->AsInteger() != u)
            out << QStringLiteral(
                       "PlatnosciMasowe %1 names U_INDEX %2 and Oplaty %3 (posted %4), Oplaty %5 is "
                       "U_INDEX %6's; the model: Oplaty %5 of U_INDEX %7")
                       .arg(p.bankRow)
                       .arg(q->Fields(0)->AsInteger())
                       .arg(q->Fields(1)->AsInteger())
                       .arg(q->Fields(2)->AsString())
                       .arg(p.key)
                       .arg(q->Fields(3)->AsInteger())
                       .arg(u);
    }
    // A line taken back is there unposted, with no payment.
    for (const TBankRow& r : m_unposted) {
        auto q =
            s->OpenQuery(QStringLiteral("select PM_INDEXOPLATA, PM_DATAKSIEGOWANIA, (select count(*) from "
                                        "Oplaty where O_INDEX_PM=:p1) from PlatnosciMasowe where "
                                        "PM_INDEX=:p2"),
                         {r.pm, r.pm});
        // A free row must exist and be unposted, must name no payment, and no payment may name it.
        if (q->IsEmpty() || q->Fields(1)->AsDate().isValid() || q->Fields(0)->AsInteger() != 0 ||
            q->Fields(2)->AsInteger() != 0)
            out << QStringLiteral("PlatnosciMasowe %1, unposted in the model, is %2")
                       .arg(r.pm)
                       .arg(q->IsEmpty() ? QStringLiteral("gone")
                                         : QStringLiteral("posted %1 as Oplaty %2, %3 payments name it")
                                               .arg(q->Fields(1)->AsString())
                                               .arg(q->Fields(0)->AsInteger())
                                               .arg(q->Fields(2)->AsInteger()));
    }
    // No payment of a bank line the model does not hold (of this walk's subscribers: another walk may
    // have run on the database before).
    QString users;
    TArgs args;
    for (const int u : m_users) {
        // One placeholder per subscriber, with args holding their keys in the same order, to keep
        // the search to this walk's subscribers.
        users += users.isEmpty() ? QStringLiteral(":p") : QStringLiteral(", :p");
        args.push_back(u);
    }
    // A bank payment of these subscribers that the model does not hold, or holds as dead, is a
    // fault.
    for (const QString& k : s->GetQueryValuesAsList(
             QStringLiteral("select O_INDEX from Oplaty where O_INDEX_PM>0 and O_INDEXUSER in (%1)")
                 .arg(users),
             args))
        if (!keys.count(k.toInt()))
            out << QStringLiteral("Oplaty %1 of a bank line is no living payment of the model").arg(k);
    return out;
}

void TMoneyWalk::runBesideDeskB(const TMoneyStep& st)
{
    TDedicatedSession* s = GlobalSession();
    const QDate today = kFirstDay.addDays(st.day);
    const int mu = st.user % m_model.Users();
    const int u = m_users[size_t(mu)];
    // Desk B's amount for a change is half the step's, at least one grosz: 5037 gives 2518.
    const qint64 half = std::max<qint64>(1, st.cents / 2);
    const auto docsOf = [&](const char* kinds) { return livingDocs(m_model, mu, kinds); };
    const auto pick = [&](const std::vector<int>& from) { return from[size_t(st.pick) % from.size()]; };
    const auto lineOf = [&](int i) {
        const TModelDoc& d = m_model.Doc(i);
        return d.kind == 'K' ? d.before + d.gross : d.gross;
    };
    // Desk B's edit of a document from its list to `to`, as the single desk's
    // edit: false when the list refuses it or a raised correction of a closed
    // invoice is refused, nothing changed.
    const auto deskBEdits = [&](int i, qint64 to) {
        const char kind = m_model.Doc(i).kind;
        const int key = m_model.Doc(i).key;
        // When the list refuses, false means nothing changed, so desk A's save is then expected to
        // go through.
        if (!DocumentEditRefusal(kind, key).isEmpty()) return false;
        const qint64 line = lineOf(i);
        // The same refusal the single desk allows: a raised correction of an invoice a closing
        // removed.
        const bool mayBeRefused = kind == 'K' && m_model.Doc(m_model.Doc(i).corrects).closed && to > line;
        bool saved = false;
        try {
            saved = EditListedDocument(
                kind, key, u,
                [&] {
                    retypeLine(kind, key, to);
                    return true;
                },
                QStringLiteral("Edycja dokumentu ID="));
        } catch (const EDatabaseError&) {
            if (!mayBeRefused) throw;
            return false;
        }
        if (!saved) throw EDatabaseError(QStringLiteral("desk B's edit was not saved"));
        // Only a save that went through moves the model, by the same difference rule as run().
        m_model.Doc(i).gross += to - line;
        return true;
    };
    // Lowered by half of the step's amount, raised where that would go below the least.
    const auto deskBTarget = [&](int i) {
        const qint64 line = lineOf(i);
        const qint64 least = m_model.Doc(i).kind == 'K' ? 0 : 100;
        return line - half >= least ? line - half : line + half;
    };
    const auto deskBDeletes = [&](int i) {
        const TModelDoc& d = m_model.Doc(i);
        // A list refusal or a failed delete gives false and leaves the model unchanged.
        if (!DocumentDeleteRefusal(d.kind, d.key).isEmpty()) return false;
        if (!DeleteListedDocument(d.kind, d.key, u, QStringLiteral("Usunięcie dokumentu ID="))) return false;
        m_model.Doc(i).alive = false;
        return true;
    };
    // Desk A's save as it came out, against what desk B did to its rows.
    bool changed = false;
    bool refused = false;
    QString bDid = QStringLiteral("nothing");
    QString why;
    // Sets m_done either way. Desk A's save must be refused exactly when desk B changed something
    // desk A's rows were built from, and the message names which way it went wrong.
    const auto judge = [&](const QString& aDid) {
        m_done =
            QStringLiteral("desk B: %1; desk A: %2").arg(bDid, refused ? QStringLiteral("refused") : aDid);
        if (refused != changed)
            throw EDatabaseError(
                changed ? QStringLiteral("desk A saved over desk B's change (%1): %2").arg(bDid, aDid)
                        : QStringLiteral("desk A's save was refused, though desk B changed nothing "
                                         "it was built from (%1): %2")
                              .arg(bDid, why));
    };

    switch (st.op) {
    case TMoneyOp::DeleteWhileEditing:
    case TMoneyOp::EditWhileEditing:
    case TMoneyOp::DeleteOtherWhileEditing:
    case TMoneyOp::CloseWhileEditing: {
        const std::vector<int> docs = docsOf("FKP");
        if (docs.empty()) return;
        const int i = pick(docs);
        const char kind = m_model.Doc(i).kind;
        const int key = m_model.Doc(i).key;
        const QString refusal = DocumentEditRefusal(kind, key);
        if (!refusal.isEmpty()) {
            m_done = QStringLiteral("refused as the list refuses: ") + refusal;
            return;
        }
        const qint64 line = lineOf(i);
        // Desk A always raises the line by the step's amount, so its save differs from anything
        // desk B types.
        const qint64 to = line + st.cents;
        int other = -1;
        // The first other living document of the subscriber, found only for
        // DeleteOtherWhileEditing. There is none when he has a single one.
        for (const int o : docs)
            if (o != i && other < 0 && st.op == TMoneyOp::DeleteOtherWhileEditing) other = o;
        // Runs on desk B's connection in the middle of desk A's open editor, after desk A has
        // retyped its line in the draft.
        const auto deskB = [&] {
            switch (st.op) {
            case TMoneyOp::DeleteWhileEditing:
                changed = deskBDeletes(i);
                if (changed) bDid = QStringLiteral("deleted it");
                break;
            case TMoneyOp::EditWhileEditing: {
                const qint64 b = deskBTarget(i);
                changed = deskBEdits(i, b);
                if (changed) bDid = QStringLiteral("edited it to %1").arg(GroszeText(b));
                break;
            }
            case TMoneyOp::DeleteOtherWhileEditing:
                // Another document of his is none of the rows the editor was built from.
                if (other >= 0 && deskBDeletes(other))
                    bDid = QStringLiteral("deleted %1 %2")
                               .arg(QLatin1String(table(m_model.Doc(other).kind)))
                               .arg(m_model.Doc(other).key);
                // changed stays false, so desk A's save must go through.
                break;
            default: {
                // Closes a date 1 to 20 days back, chosen by the amount: cents 5037 gives 50 % 20
                // = 10, eleven days back.
                const QDate date = today.addDays(-(1 + (st.cents / 100) % 20));
                if (date < kFirstDay || (m_closedUpTo.isValid() && date <= m_closedUpTo)) break;
                // A skipped or refused closing changes nothing, so desk A's save is expected to go
                // through.
                if (!closeUpTo(date).isEmpty()) break;
                bDid = QStringLiteral("closed up to %1").arg(iso(date));
                // Desk A's rows changed only when the closing removed the very document being
                // edited.
                changed = !m_model.Doc(i).alive;
                break;
            }
            }
        };
        bool saved = false;
        try {
            saved = EditListedDocument(
                kind, key, u,
                [&] {
                    retypeLine(kind, key, to);
                    // Desk B works inside the editor callback after desk A's retype, so desk A's
                    // save comes after desk B's commit.
                    onDeskB(m_database, deskB);
                    return true;
                },
                QStringLiteral("Edycja dokumentu ID="));
        } catch (const ERowsChanged& e) {
            refused = true;
            why = e.Message();
        } catch (const EDatabaseError& e) {
            // Raised after a closing removed its invoice, a correction is
            // refused whoever closed: nothing written, no change of its rows.
            const bool mayBeRefused = kind == 'K' && m_model.Doc(m_model.Doc(i).corrects).closed;
            // Any other database error fails the step, unless it is that refusal and desk B
            // changed nothing. The stored document must then still match the model.
            if (!mayBeRefused || changed) throw;
            if (const QString f = storedDocFault(i); !f.isEmpty()) throw EDatabaseError(f);
            m_done = QStringLiteral("desk B: %1; desk A refused: %2").arg(bDid, e.Message());
            return;
        }
        // Neither refused nor saved is a failure.
        if (!refused && !saved) throw EDatabaseError(QStringLiteral("desk A's edit was not saved"));
        // Only a save that went through moves the model.
        if (!refused) m_model.Doc(i).gross += to - line;
        // The stored document is compared with the model before judging.
        if (const QString f = storedDocFault(i); !f.isEmpty()) throw EDatabaseError(f);
        judge(QStringLiteral("%1 %2 edited %3 -> %4")
                  .arg(QLatin1String(table(kind)))
                  .arg(key)
                  .arg(GroszeText(line), GroszeText(to)));
        return;
    }
    case TMoneyOp::DeleteWhileCorrecting:
    case TMoneyOp::EditWhileCorrecting:
    case TMoneyOp::CorrectWhileCorrecting: {
        const std::vector<int> invoices = docsOf("F");
        if (invoices.empty()) return;
        const int fv = pick(invoices);
        const qint64 before = m_model.CurrentGross(fv);
        const int fvKey = m_model.Doc(fv).key;
        const auto deskB = [&] {
            if (st.op == TMoneyOp::DeleteWhileCorrecting) {
                changed = deskBDeletes(fv);
                if (changed) bDid = QStringLiteral("deleted the invoice");
            } else if (st.op == TMoneyOp::EditWhileCorrecting) {
                const qint64 b = deskBTarget(fv);
                changed = deskBEdits(fv, b);
                if (changed) bDid = QStringLiteral("edited the invoice to %1").arg(GroszeText(b));
            } else {
                // Desk B's correction starts from the invoice as it stands then and sets it to
                // half the step's amount. Desk A's correction, built from the earlier value, must
                // then be refused.
                const qint64 from = m_model.CurrentGross(fv);
                const int k = correctInvoice(fvKey, u, half, today);
                m_model.AddDoc({mu, 'K', half - from, from, fv, today, true, false, k});
                changed = true;
                bDid = QStringLiteral("corrected it by Fvk %1: %2 -> %3")
                           .arg(k)
                           .arg(GroszeText(from), GroszeText(half));
            }
        };
        int k = 0;
        try {
            // Desk B works from inside desk A's open correction editor, after desk A's draft is
            // made and before it is written.
            k = correctInvoice(fvKey, u, st.cents, today, [&] { onDeskB(m_database, deskB); });
        } catch (const ERowsChanged& e) {
            refused = true;
            why = e.Message();
        }
        // Desk A's correction enters the model only when saved, and it starts from the value its
        // editor read.
        if (!refused) m_model.AddDoc({mu, 'K', st.cents - before, before, fv, today, true, false, k});
        const int stored = s->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from Fvk where FVK_INDEXKORYGOWANEJ=:p1"), {fvKey});
        // The stored count of the invoice's corrections must equal the model's living ones.
        if (size_t(stored) != m_model.Corrections(fv).size())
            throw EDatabaseError(QStringLiteral("Fv %1 has %2 corrections, the model %3")
                                     .arg(fvKey)
                                     .arg(stored)
                                     .arg(m_model.Corrections(fv).size()));
        // The invoice itself must match the model, whether desk B deleted it, edited it or left
        // it.
        if (const QString f = storedDocFault(fv); !f.isEmpty()) throw EDatabaseError(f);
        judge(QStringLiteral("Fvk %1 corrects Fv %2: %3 -> %4")
                  .arg(k)
                  .arg(fvKey)
                  .arg(GroszeText(before), GroszeText(st.cents)));
        return;
    }
    case TMoneyOp::DeletePaymentWhileEditing:
    case TMoneyOp::EditPaymentWhileEditing: {
        const std::vector<int> payments = livingPayments(m_model, mu);
        if (payments.empty()) return;
        const int pi = pick(payments);
        const int key = m_model.Payment(pi).key;
        const bool remarkOnly = st.op == TMoneyOp::EditPaymentWhileEditing;
        // Desk B's amount must differ from the stored one to be a change: with amount 5000 and
        // cents 5000, desk B types 5100.
        const qint64 bAmount = st.cents == m_model.Payment(pi).amount ? st.cents + 100 : st.cents;
        // Desk B either deletes the payment or changes its amount. Either way the row desk A's
        // window was built from changed.
        const auto deskB = [&] {
            TModelPayment& p = m_model.Payment(pi);
            if (!remarkOnly) {
                DeleteListedPayment(key);
                p.alive = false;
                if (p.bankRow > 0) m_unposted.push_back({mu, p.bankRow, p.bankAmount, p.bankDay});
                bDid = QStringLiteral("deleted Oplaty %1").arg(key);
            } else {
                const bool saved = EditListedPayment(key, [&] {
                    TOplataDane was;
                    was.Load(key);
                    TOplataDane o = was;
                    o.Kwota = money(bAmount);
                    if (!SaveEditedOplata(o, was)) return false;
                    SettleUserAfterCommit(u);
                    return true;
                });
                if (!saved) throw EDatabaseError(QStringLiteral("desk B's payment edit was not saved"));
                bDid = QStringLiteral("changed Oplaty %1 %2 -> %3")
                           .arg(key)
                           .arg(GroszeText(p.amount), GroszeText(bAmount));
                p.amount = bAmount;
            }
            changed = true;
        };
        // Desk A changes only the remark when desk B edits the amount, and the amount and date
        // when desk B deletes. Its save must be refused in both cases.
        const bool saved =
            editPaymentBesideDeskB(m_database, key, u, deskB, refused, why, [&](TOplataDane& o) {
                if (remarkOnly) {
                    o.Uwagi = QStringLiteral("przelew z opóźnieniem");
                } else {
                    o.Kwota = money(st.cents);
                    o.SetDate(today);
                }
            });
        // After a remark-only save, the model keeps desk B's amount.
        if (saved && !remarkOnly) m_model.Payment(pi).amount = st.cents;
        if (!saved && !refused) throw EDatabaseError(QStringLiteral("desk A's payment edit was not saved"));
        const TModelPayment& p = m_model.Payment(pi);
        auto q = s->OpenQuery(QStringLiteral("select O_KWOTA from Oplaty where O_INDEX=:p1"), {key});
        // The stored row must exist exactly when the model's payment is alive, and then with the
        // model's amount.
        if (p.alive != !q->IsEmpty() || (p.alive && grosze(q->Fields(0)->AsCurrency()) != p.amount))
            throw EDatabaseError(QStringLiteral("Oplaty %1 is %2, the model says %3")
                                     .arg(key)
                                     .arg(q->IsEmpty() ? QStringLiteral("gone")
                                                       : GroszeText(grosze(q->Fields(0)->AsCurrency())),
                                          p.alive ? GroszeText(p.amount) : QStringLiteral("gone")));
        judge(remarkOnly ? QStringLiteral("Oplaty %1 remarked").arg(key)
                         : QStringLiteral("Oplaty %1 edited to %2").arg(key).arg(GroszeText(st.cents)));
        return;
    }
    case TMoneyOp::NotesWhilePaymentEditing:
    case TMoneyOp::DeleteNoteWhilePaymentEditing: {
        const std::vector<int> payments = livingPayments(m_model, mu);
        if (payments.empty()) return;
        const int pi = pick(payments);
        const int key = m_model.Payment(pi).key;
        // The notes are none of the rows desk A's window was built from: its
        // save goes, unless the notes standing when it saves keep it.
        const auto deskB = [&] {
            if (st.op == TMoneyOp::NotesWhilePaymentEditing) {
                bDid = makeNotes(mu);
            } else {
                // Cleared first, so an empty m_done afterwards shows that deleteNote found no note
                // and desk B did nothing.
                m_done.clear();
                deleteNote(st);
                if (!m_done.isEmpty()) bDid = m_done;
            }
        };
        // changed stays false here, so judge() requires that desk A's save was not refused for
        // changed rows.
        const bool saved =
            editPaymentBesideDeskB(m_database, key, u, deskB, refused, why, [&](TOplataDane& o) {
                o.Kwota = money(st.cents);
                o.SetDate(today);
            });
        if (!saved && !refused) throw EDatabaseError(QStringLiteral("desk A's payment edit was not saved"));
        // Read before the model changes, so the text shows old -> new.
        const qint64 was = m_model.Payment(pi).amount;
        if (saved) m_model.Payment(pi).amount = st.cents;
        judge(
            QStringLiteral("Oplaty %1 edited %2 -> %3").arg(key).arg(GroszeText(was), GroszeText(st.cents)));
        return;
    }
    case TMoneyOp::DeleteUserWhileIssuing: {
        int key = 0;
        {
            // Desk A's new-invoice editor is open for the subscriber, with its invoice drafted,
            // while desk B tries to delete him.
            TDocumentDraft draft(DocumentKind('F'), 0);
            draft.ForSubscriber(u);
            const int draftKey = draftInvoice(u, st.cents, today);
            onDeskB(m_database, [&] {
                // Refused while he has any document or payment.
                changed = DeleteUserRow(GlobalSession(), u);
                if (changed) bDid = QStringLiteral("deleted subscriber %1").arg(u);
            });
            draft.EndEditing();
            ReadCommittedNextTransaction();
            // The transaction opens before Write and commits only when the write was not refused
            // and the invoice settled.
            TTransactionGuard t(s);
            try {
                // judge() requires this Write to refuse with ERowsChanged exactly when desk B
                // deleted the subscriber.
                key = draft.Write(draftKey);
            } catch (const ERowsChanged& e) {
                refused = true;
                why = e.Message();
            }
            if (!refused) {
                if (!SettleDocument(QStringLiteral("F"), key))
                    throw EDatabaseError(QStringLiteral("the new document was not settled"));
                RecalcUserSaldo(u);
                t.commit();
            }
        }
        if (!refused) {
            SettleUserAfterCommit(u);
            m_model.AddDoc({mu, 'F', st.cents, 0, -1, today, true, false, key});
        }
        // A refused issue must leave no invoice of the deleted subscriber.
        const int stored =
            s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Fv where FV_INDEXUSER=:p1"), {u});
        if (refused && stored != 0)
            throw EDatabaseError(
                QStringLiteral("%1 invoices left for the deleted subscriber %2").arg(stored).arg(u));
        judge(QStringLiteral("Fv %1 issued").arg(key));
        // After judging, the deleted subscriber's model index gets a new row.
        if (changed) replaceDeletedUser(mu);
        return;
    }
    default:
        return;
    }
}

QStringList TMoneyWalk::check(const TMoneyStep& step, const std::vector<qint64>& before)
{
    TDedicatedSession* s = GlobalSession();
    // Starts from the ledger's own faults, then compares each stored balance with the model's.
    QStringList out = LedgerFaults(s);
    const std::vector<qint64> now = storedBalances();
    for (size_t i = 0; i < m_users.size(); ++i) {
        const qint64 expected = m_model.Balance(int(i));
        if (now[i] != expected) {
            out << QStringLiteral("subscriber u%1 (U_INDEX %2): balance %3, the model says %4")
                       .arg(i)
                       .arg(m_users[i])
                       .arg(GroszeText(now[i]), GroszeText(expected));
            // His documents as stored: kind, key, gross, to pay, settled, open (a correction: of which
            // invoice).
            out << s->GetQueryValuesAsList(
                QStringLiteral(
                    "select concat_ws(' ', 'Fv', FV_INDEX, FV_SUMABRUTTO, FV_KWOTADOZAPLATY, "
                    "FV_KWOTAROZLICZONA, "
                    "FV_KWOTADOROZLICZENIA) from Fv where FV_INDEXUSER=:p1 union all select concat_ws(' ', "
                    "'Fvk', FVK_INDEX, FVK_SUMABRUTTO, FVK_KWOTADOZAPLATY, FVK_KWOTAROZLICZONA, "
                    "FVK_KWOTADOROZLICZENIA, 'Fv', FVK_INDEXKORYGOWANEJ) from Fvk where FVK_INDEXUSER=:p2 "
                    "union all select concat_ws(' ', 'Pz', PZ_INDEX, PZ_SUMABRUTTO, PZ_KWOTADOZAPLATY, "
                    "PZ_KWOTAROZLICZONA, PZ_KWOTADOROZLICZENIA) from Pz where PZ_INDEXUSER=:p3"),
                {m_users[i], m_users[i], m_users[i]});
        }
        // Flagged operations must leave every subscriber's balance as it was before the step, not
        // only the acting one's.
        if (opName(step.op).movesNoMoney && now[i] != before[i])
            out << QStringLiteral("subscriber u%1: %2 moved the balance %3 -> %4")
                       .arg(i)
                       .arg(QLatin1String(opName(step.op).name))
                       .arg(GroszeText(before[i]), GroszeText(now[i]));
    }
    // Every correction corrects an invoice that is there, or one a closing removed.
    for (const QString& k :
         s->GetQueryValuesAsList(QStringLiteral("select FVK_INDEX from Fvk left join Fv on "
                                                "FV_INDEX=FVK_INDEXKORYGOWANEJ where FV_INDEX is null"))) {
        // A correction with no stored invoice is allowed only when the model's invoice was removed
        // by a closing.
        bool closed = false;
        for (const TModelDoc& d : m_model.Docs())
            if (d.kind == 'K' && d.key == k.toInt() && d.corrects >= 0)
                closed = m_model.Doc(d.corrects).closed;
        if (!closed) out << QStringLiteral("Fvk %1 corrects an invoice that does not exist").arg(k);
    }
    // Each correction starts from what the invoice and the corrections before
    // it left: a later one's "before" is the earlier one's "after".
    {
        // Rows are ordered by invoice, then by correction key, so each invoice's chain is walked
        // oldest first.
        auto q = s->OpenQuery(QStringLiteral(
            "select FVK_INDEXKORYGOWANEJ, FVK_INDEX, FV_SUMABRUTTO, (select sum(FVKP_WARTOSCBRUTTO) from "
            "FvkPozycje where FVKP_INDEXFAKTURA=FVK_INDEX), (select sum(FVKP_WARTOSCBRUTTO_PO) from "
            "FvkPozycje where FVKP_INDEXFAKTURA=FVK_INDEX) from Fvk join Fv on FV_INDEX=FVK_INDEXKORYGOWANEJ "
            "order by FVK_INDEXKORYGOWANEJ, FVK_INDEX"));
        int invoice = 0;
        qint64 left = 0;
        for (; !q->Eof(); q->Next()) {
            // A new invoice restarts the chain from its stored gross. Fv 10000, then Fvk 10000 ->
            // 8000, means the next Fvk must start from 8000.
            if (q->Fields(0)->AsInteger() != invoice) {
                invoice = q->Fields(0)->AsInteger();
                left = grosze(q->Fields(2)->AsCurrency());
            }
            if (grosze(q->Fields(3)->AsCurrency()) != left)
                out << QStringLiteral(
                           "Fvk %1 starts from %2, but Fv %3 and its corrections before it leave %4")
                           .arg(q->Fields(1)->AsString(), GroszeText(grosze(q->Fields(3)->AsCurrency())),
                                QString::number(invoice), GroszeText(left));
            left = grosze(q->Fields(4)->AsCurrency());
        }
    }
    // Bank rows and their payments must agree with the model.
    out << bankLinkFaults();
    // Every document belongs to a subscriber who exists.
    for (const char* t : {"Fv", "Fvk", "Pz"}) {
        const QString p = QString::fromLatin1(t).toUpper();
        // A document in any of the three tables whose owner row is missing is reported, including
        // documents of other walks.
        for (const QString& k : s->GetQueryValuesAsList(
                 QStringLiteral("select %2_INDEX from %1 left join Userdb on U_INDEX=%2_INDEXUSER where "
                                "U_INDEX is null")
                     .arg(QLatin1String(t), p)))
            out << QStringLiteral("%1 %2 belongs to no subscriber").arg(QLatin1String(t), k);
    }
    return out;
}

QStringList TMoneyWalk::Run(const TMoneyStep& step)
{
    // Balances and the note expectation are taken before the step changes anything, because
    // expectNotes picks from the model as it stands.
    const std::vector<qint64> before = storedBalances();
    const TNoteExpect notes = expectNotes(step);
    // Cleared so the refusal read later belongs to this step alone.
    m_noteRefusal.clear();
    try {
        run(step);
    } catch (const EDatabaseError& e) {
        // Any database error other than a note refusal ends the step as a single fault, without
        // the checks.
        if (!noteRefused(e)) return {QStringLiteral("the step failed: ") + e.Message()};
        m_done = QStringLiteral("refused: ") + e.Message();
    }
    // A step refused by a note is still fully checked, so a refusal that left partial changes
    // shows up.
    return check(step, before) + noteFaults(step, notes);
}

// ---------------------------------------------------------------- interest notes

bool TMoneyWalk::noteRefused(const EDatabaseError& e)
{
    // Only ENoteKept counts, and its words are kept for noteFaults.
    if (!dynamic_cast<const ENoteKept*>(&e)) return false;
    m_noteRefusal = e.Message();
    return true;
}

void TMoneyWalk::recordNotes(int user, const std::vector<int>& notes)
{
    TDedicatedSession* s = GlobalSession();
    for (const int key : notes) {
        TModelNote n;
        n.user = user;
        n.key = key;
        n.number = s->GetQueryValueAsString(QStringLiteral("select NO_NUMERTXT from Nota where NO_INDEX=:p1"),
                                            {key});
        auto q = s->OpenQuery(QStringLiteral("select NOP_INDEXDOC, NOP_INDEXOPLATY, NOP_INDEXPM from "
                                             "NotaPozycje where NOP_INDEXNOTA=:p1"),
                              {key});
        for (; !q->Eof(); q->Next()) {
            TModelNoteLine l;
            // The invoice a line charges must be a living invoice of the same subscriber in the
            // model, found by its key.
            for (size_t i = 0; i < m_model.Docs().size(); ++i) {
                const TModelDoc& d = m_model.Docs()[i];
                if (d.alive && d.kind == 'F' && d.key == q->Fields(0)->AsInteger()) l.doc = int(i);
            }
            if (l.doc < 0 || m_model.Doc(l.doc).user != user)
                throw EDatabaseError(QStringLiteral("note %1 charges Fv %2, no living invoice of u%3")
                                         .arg(n.number, q->Fields(0)->AsString())
                                         .arg(user));
            l.oplata = q->Fields(1)->AsInteger();
            l.pm = q->Fields(2)->AsInteger();
            // The payment is found by key among the living payments of any subscriber. None found
            // is a fault.
            for (size_t i = 0; i < m_model.Payments().size(); ++i)
                if (m_model.Payments()[i].alive && m_model.Payments()[i].key == l.oplata) l.payment = int(i);
            if (l.payment < 0)
                throw EDatabaseError(QStringLiteral("note %1 charges Oplaty %2, no living payment of u%3")
                                         .arg(n.number)
                                         .arg(l.oplata)
                                         .arg(user));
            n.lines.push_back(l);
        }
        // The note enters the model with every line mapped, ready for expectNotes to measure.
        m_model.AddNote(n);
    }
}

QString TMoneyWalk::makeNotes(int mu)
{
    // Settlements are dated when they are made: the period runs to today.
    TNotyInput in;
    in.from = kFirstDay;
    in.to = QDate::currentDate();
    in.rateText = QStringLiteral("7,5");
    in.issueDate = QDate::currentDate();
    in.dueDate = in.issueDate.addDays(14);
    in.paymentForm = QStringLiteral("przelew");
    in.minimumText = QStringLiteral("0,01");
    in.userIndex = m_users[size_t(mu)];
    // The subscriber's notes for the walk so far, with rate and minimum given as text with a
    // decimal comma. A refusal fails the step.
    const TNotyResult r = GenerateInterestNotes(in);
    if (!r.refusal.isEmpty()) throw EDatabaseError(QStringLiteral("notes refused: ") + r.refusal);
    // Each new note is read back into the model, its lines mapped to model invoices and payments.
    recordNotes(mu, r.notes);
    return QStringLiteral("%1 interest notes, %2 lines").arg(r.notes.size()).arg(r.lines);
}

void TMoneyWalk::deleteNote(const TMoneyStep& st)
{
    const int mu = st.user % m_model.Users();
    std::vector<int> notes;
    for (size_t i = 0; i < m_model.Notes().size(); ++i)
        if (m_model.Notes()[i].alive && m_model.Notes()[i].user == mu) notes.push_back(int(i));
    // With no living note, m_done is left as it was; NotesWhilePaymentEditing's neighbour relies
    // on that.
    if (notes.empty()) return;
    TModelNote& n = m_model.Note(notes[size_t(st.pick) % notes.size()]);
    // The model note dies only after DeleteNota returns.
    DeleteNota(n.key);
    n.alive = false;
    m_done = QStringLiteral("Nota %1 (%2) deleted").arg(n.key).arg(n.number);
}

// Predicts, before the step runs, whether notes must refuse it (Refused), must not (Free) or may
// go either way (Either), using the same picks run() makes.
TMoneyWalk::TNoteExpect TMoneyWalk::expectNotes(const TMoneyStep& st) const
{
    const int mu = st.user % m_model.Users();
    // Desk B's closing, as any closing, may be kept by anybody's note.
    if (st.op == TMoneyOp::CloseWhileEditing) return TNoteExpect::Either;
    // Desk B's notes, made while desk A's edit waits, may keep desk A's save.
    if (st.op == TMoneyOp::NotesWhilePaymentEditing) return TNoteExpect::Either;
    // When no living, measured note of the subscriber charges anything, every remaining step is
    // Free.
    if (!m_model.NotesCharge(mu)) return TNoteExpect::Free;
    const auto charged = [&](const std::function<bool(const TModelNoteLine&)>& line) {
        for (const TModelNote& n : m_model.Notes())
            if (n.alive)
                for (const TModelNoteLine& l : n.lines)
                    if (m_model.Measured(l) && line(l)) return true;
        return false;
    };
    const auto docCharged = [&](int doc) {
        return charged([&](const TModelNoteLine& l) { return l.doc == doc; });
    };
    const auto paymentCharged = [&](const TModelPayment& p) {
        // The payment's bank row key is read from the table, so a line charging that row also
        // counts as charging the payment.
        const int pm = GlobalSession()->GetQueryValueAsInteger(
            QStringLiteral("select O_INDEX_PM from Oplaty where O_INDEX=:p1"), {p.key});
        return charged(
            [&](const TModelNoteLine& l) { return l.oplata == p.key || (l.pm > 0 && l.pm == pm); });
    };
    // The document or payment the step picks, as run() picks it.
    const auto docOf = [&](const char* kinds, bool uncorrected) {
        std::vector<int> out;
        for (size_t i = 0; i < m_model.Docs().size(); ++i) {
            const TModelDoc& d = m_model.Docs()[i];
            // uncorrected mirrors CorrectZero's filter of invoices with no living correction.
            if (d.alive && d.user == mu && std::strchr(kinds, d.kind) &&
                (!uncorrected || m_model.Corrections(int(i)).empty()))
                out.push_back(int(i));
        }
        return out.empty() ? -1 : out[size_t(st.pick) % out.size()];
    };
    const auto paymentOf = [&](bool bank) -> const TModelPayment* {
        std::vector<const TModelPayment*> out;
        for (const TModelPayment& p : m_model.Payments())
            if (p.alive && p.user == mu && (!bank || p.bankRow > 0)) out.push_back(&p);
        // With bank set, only payments posted from a bank row are picked, as BankUnpost and
        // BankUnpostWhileUnposted pick.
        return out.empty() ? nullptr : out[size_t(st.pick) % out.size()];
    };
    switch (st.op) {
    case TMoneyOp::DeletePayment:
    case TMoneyOp::BankUnpost:
    case TMoneyOp::BankUnpostWhileUnposted:
    case TMoneyOp::EditPayment: {
        // Deleted or unposted, all its late money goes; edited, maybe some.
        const TModelPayment* p =
            paymentOf(st.op == TMoneyOp::BankUnpost || st.op == TMoneyOp::BankUnpostWhileUnposted);
        if (!p || !paymentCharged(*p)) return TNoteExpect::Free;
        // An edit may keep some of the late money, so only a delete or an unposting is certain to
        // be refused.
        return st.op == TMoneyOp::EditPayment ? TNoteExpect::Either : TNoteExpect::Refused;
    }
    // Beside desk A's waiting window desk B changes the same rows: whichever
    // desk's change a note keeps, the step is refused whole.
    case TMoneyOp::DeletePaymentWhileEditing:
    case TMoneyOp::EditPaymentWhileEditing:
    case TMoneyOp::DeleteNoteWhilePaymentEditing: {
        const TModelPayment* p = paymentOf(false);
        return p && paymentCharged(*p) ? TNoteExpect::Either : TNoteExpect::Free;
    }
    case TMoneyOp::DeleteOtherWhileEditing:
        // Desk B deletes some other document while desk A edits, and either outcome is accepted.
        return TNoteExpect::Either;
    case TMoneyOp::DeleteDoc:
    case TMoneyOp::EditUp:
    case TMoneyOp::EditDown:
    case TMoneyOp::EditSame:
    case TMoneyOp::DeleteWhileEditing:
    case TMoneyOp::EditWhileEditing:
    case TMoneyOp::PayWhileEditing: {
        const int d = docOf("FKP", false);
        if (d < 0) return TNoteExpect::Free;
        const TModelDoc& doc = m_model.Doc(d);
        const bool deleting = st.op == TMoneyOp::DeleteDoc;
        // Refused by the list first, it never reaches the notes.
        if (!(deleting ? DocumentDeleteRefusal(doc.kind, doc.key) : DocumentEditRefusal(doc.kind, doc.key))
                 .isEmpty())
            return TNoteExpect::Free;
        // A demand takes no invoice's money; a correction settles its
        // subscriber again; an invoice settled afresh may be paid by other
        // payments, deleted it keeps none of its late money.
        if (doc.kind == 'P') return TNoteExpect::Free;
        if (doc.kind == 'K') return TNoteExpect::Either;
        if (!docCharged(d)) return TNoteExpect::Free;
        // Deleting a charged invoice is always refused. Editing it may be settled so the lateness
        // stays.
        return deleting ? TNoteExpect::Refused : TNoteExpect::Either;
    }
    case TMoneyOp::Correct:
    case TMoneyOp::CorrectWhilePaying:
    case TMoneyOp::DeleteWhileCorrecting:
    case TMoneyOp::EditWhileCorrecting:
    case TMoneyOp::CorrectWhileCorrecting:
    case TMoneyOp::CorrectZero: {
        const int fv = docOf("F", st.op == TMoneyOp::CorrectZero);
        // A correction of an invoice a note charges may or may not be kept; otherwise the step is
        // Free.
        return fv >= 0 && docCharged(fv) ? TNoteExpect::Either : TNoteExpect::Free;
    }
    case TMoneyOp::ResettleAll:
    case TMoneyOp::ResettleCorrection:
        // Settling again is accepted either way.
        return TNoteExpect::Either;
    case TMoneyOp::Close: {
        // A payment entered up to the date goes, an invoice issued after it
        // stays: a note charging the one as late for the other keeps the closing.
        const QDate date = kFirstDay.addDays(st.day - st.cents);
        if (date < kFirstDay || (m_closedUpTo.isValid() && date <= m_closedUpTo)) return TNoteExpect::Free;
        return charged([&](const TModelNoteLine& l) {
            // Refused when any subscriber's measured line charges a living payment entered on or
            // before the date against a living invoice issued after it.
            return l.payment >= 0 && m_model.Payments()[size_t(l.payment)].alive &&
                   m_model.Payments()[size_t(l.payment)].added <= date && m_model.Doc(l.doc).alive &&
                   m_model.Doc(l.doc).issued > date;
        })
                   ? TNoteExpect::Refused
                   : TNoteExpect::Free;
    }
    default:
        return TNoteExpect::Free;
    }
}

QStringList TMoneyWalk::noteFaults(const TMoneyStep& st, TNoteExpect expected) const
{
    QStringList out;
    const QLatin1String name(opName(st.op).name);
    const int mu = st.user % m_model.Users();
    // A Refused expectation with no refusal recorded means the step went through wrongly.
    if (expected == TNoteExpect::Refused && m_noteRefusal.isEmpty())
        out << QStringLiteral(
                   "%1 went through though a living note of u%2 charged the late money it takes away")
                   .arg(name)
                   .arg(mu);
    // With no refusal there is nothing more to judge.
    if (m_noteRefusal.isEmpty()) return out;
    if (expected == TNoteExpect::Free)
        out << QStringLiteral("%1 was refused though no living note of u%2 charges what it touches: %3")
                   .arg(name)
                   .arg(mu)
                   .arg(m_noteRefusal);
    // The refusal names notes of the subscriber that are there.
    static const QRegularExpression named(QStringLiteral("odsetkow[ae] (.+) nalicza"));
    const QRegularExpressionMatch m = named.match(m_noteRefusal);
    // The captured note numbers are split on ", ".
    const QStringList numbers = m.hasMatch() ? m.captured(1).split(QStringLiteral(", ")) : QStringList();
    if (numbers.isEmpty()) out << QStringLiteral("the refusal names no note: ") + m_noteRefusal;
    for (const QString& number : numbers) {
        bool living = false;
        for (const TModelNote& n : m_model.Notes())
            // A closing is everybody's: its refusal names anyone's notes.
            living = living ||
                     (n.alive &&
                      (n.user == mu || st.op == TMoneyOp::Close || st.op == TMoneyOp::CloseWhileEditing) &&
                      n.number == number);
        // A named number that matches no living note of the subscriber is a fault, or of anyone
        // for a closing.
        if (!living) out << QStringLiteral("the refusal names %1, no living note of u%2").arg(number).arg(mu);
    }
    return out;
}

TMoneyWalkOutcome RunMoneyWalk(const std::vector<TMoneyStep>& steps, int users, const QString& database)
{
    TMoneyWalkOutcome out;
    TMoneyWalk walk(users, database);
    for (size_t i = 0; i < steps.size(); ++i) {
        // The outcome fields are overwritten each step, so on a break they describe the failing
        // step. noteRefusals counts across all steps.
        out.faults = walk.Run(steps[i]);
        out.done = walk.Done();
        out.noteRefusals += walk.NoteRefused() ? 1 : 0;
        // Counts every note ever made, deleted ones included.
        out.notesMade = int(walk.Model().Notes().size());
        if (!out.faults.isEmpty()) {
            // brokeAt is the index of the first faulty step, for MoneyWalkText to cut the replay
            // short.
            out.brokeAt = int(i);
            return out;
        }
    }
    out.faults.clear();
    return out;
}

MoneyWalkTest::MoneyWalkTest() = default;
MoneyWalkTest::~MoneyWalkTest() = default;

void MoneyWalkTest::SetUp()
{
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetProgramFolder(QStringLiteral(ORLIX_BIN_DIR));
    // The ODBC data source is pointed at this test's database, and the old ini is saved for
    // TearDown to restore.
    ASSERT_TRUE(PointTestDataSource(DatabaseName(), m_odbcDir, m_savedOdbcIni));
    LoadSchema();
    if (HasFatalFailure()) return;
    // The schema is loaded and then upgraded, so the walk runs against the upgraded tables.
    UpgradeSchema(nullptr);
    // Globals the program's functions read: operator 1 with rights level 3.
    OperatorId = 1;
    CurrentPodmiotId = 0;
    OperatorRightsLevel = 3;
    m_data = std::make_unique<TData>();
    Data = m_data.get();
    // VAT rate texts as of today.
    SetVatRateTexts(QDate::currentDate());
    // Every message box the program shows answers mrOk at once, so no step waits on an operator.
    // Recorded boxes are cleared.
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    TMD::ClearRecorded();
}

void MoneyWalkTest::TearDown()
{
    // Undone in reverse: the hook is cleared, Data deleted, rights reset and the ini restored
    // before the database test's own teardown.
    TMD::ClearTestHook();
    m_data.reset();
    Data = nullptr;
    OperatorRightsLevel = 0;
    RestoreOdbcIni(m_savedOdbcIni);
    DbTest::TearDown();
}
