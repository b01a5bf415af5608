#include "payments/KsiegowaniePm.h"

#include "billing/AutoFv.h"
#include "billing/NotyOdsetkoweDane.h"
#include "billing/Numeracja.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <set>
#include <vector>

int LastPmCustomerNumber = 0;

const QString PmPostingDuringRunText = QStringLiteral(
    "Nie można teraz księgować płatności masowych: automatyczne generowanie dokumentów trwa na "
    "innym stanowisku. Proszę spróbować ponownie po jego zakończeniu.");

namespace {

// Held across a posting: a payment settled while the run is on elsewhere
// would meet the documents before the run's exist and stay as credit beside
// them. The lock counts per connection, so the run's own workstation and a
// paid invoice's issue inside the posting take it again freely.
void keepRunOff(TFvAutomatLock& lock)
{
    if (!lock.Take()) throw EDatabaseError(PmPostingDuringRunText);
}

// The invoice issued, paid, for a row of a subscriber invoiced per payment
// and still standing: its number text, empty when there is none.
QString paidInvoiceOfRow(int pmIndex, int user)
{
    const int fv = StandingAutoFv(user, QStringLiteral("PM_automat: %1").arg(pmIndex));
    return fv ? GlobalSession()->GetQueryValueAsString(
                    QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=:p1"), {fv})
              : QString();
}

const QString kUnsetDate = QStringLiteral("0000-00-00");

// Above this many subscribers one set-based recomputation of all is cheaper.
constexpr size_t kRecalcAllFrom = 200;

// Rows of one multi-row statement.
constexpr size_t kRowsPerInsert = 500;

QString periodKey(bool monthly, const QDate& date)
{
    return monthly ? date.toString(QStringLiteral("yyyy-MM")) : date.toString(QStringLiteral("yyyy"));
}

bool posted(const TQuery& q)
{
    return q.FieldByName(col::PM_DATAKSIEGOWANIA)->AsDate().isValid();
}

} // namespace

TPmRowHeld LockPmRow(TDedicatedSession* s, int pmIndex)
{
    auto q = s->OpenQuery(
        QStringLiteral("select PM_INDEXUSER, PM_DATAKSIEGOWANIA, PM_INDEXOPLATA, O_INDEX, O_INDEXUSER from "
                       "PlatnosciMasowe left join Oplaty on O_INDEX=PM_INDEXOPLATA where PM_INDEX=:p1 for "
                       "update"),
        {pmIndex});
    TPmRowHeld out;
    if (q->IsEmpty()) return out;
    out.exists = true;
    out.user = q->Fields(0)->AsInteger();
    out.posted = q->Fields(1)->AsDate().isValid();
    out.oplata = q->Fields(2)->AsInteger();
    out.oplataAlive = out.oplata && !q->Fields(3)->IsNull();
    out.oplataUser = out.oplataAlive ? q->Fields(4)->AsInteger() : 0;
    return out;
}

QString PmRowChangedText(int pmIndex, const QString& kept)
{
    return QStringLiteral("Pozycja płatności masowych ID=%1 została w międzyczasie zaksięgowana, "
                          "odksięgowana, usunięta lub przypisana innemu użytkownikowi na innym stanowisku. "
                          "%2; proszę odświeżyć listę.")
        .arg(pmIndex)
        .arg(kept);
}

QString PmSubscriberGoneText(const QString& pmIndexes)
{
    return QStringLiteral(
               "Pozycja płatności masowych ID=%1 nie została zaksięgowana: jej użytkownik został w "
               "międzyczasie usunięty na innym stanowisku. Proszę odświeżyć listę.")
        .arg(pmIndexes);
}

namespace {

// Why PostPmRow left the line as it was, read again after it.
QString notPostedReason(int pmIndex, int user)
{
    auto row = GlobalSession()->OpenQuery(
        QStringLiteral("select PM_INDEXUSER, PM_DATABANK, PM_DATAKSIEGOWANIA from PlatnosciMasowe where "
                       "PM_INDEX=:p1"),
        {pmIndex});
    QString why;
    if (row->IsEmpty())
        why = QStringLiteral("została usunięta na innym stanowisku");
    else if (row->Fields(2)->AsDate().isValid())
        why = QStringLiteral("została już zaksięgowana");
    else if (row->Fields(0)->AsInteger() == 0)
        why = QStringLiteral("nie jest przypisana żadnemu użytkownikowi");
    else if (row->Fields(0)->AsInteger() != user)
        why = QStringLiteral("została przypisana innemu użytkownikowi");
    else if (!row->Fields(1)->AsDate().isValid())
        why = QStringLiteral("nie ma poprawnej daty operacji w banku");
    else
        why = QStringLiteral("nie udało się rozliczyć wpłaty");
    return QStringLiteral("Pozycja płatności masowych ID=%1 %2.").arg(pmIndex).arg(why);
}

} // namespace

TPmRowsPosting PostPmRows(const QList<int>& pmIndexes)
{
    TPmRowsPosting out;
    for (const int pm : pmIndexes) {
        const int user = GlobalSession()->GetQueryValueAsInteger(
            QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {pm});
        try {
            if (PostPmRow(pm))
                ++out.posted;
            else
                out.notPosted << notPostedReason(pm, user);
        } catch (const EDatabaseError& e) {
            // The line's own writes went back with its guard; the rest go on.
            out.notPosted << e.Message();
        }
    }
    return out;
}

QString PmRowsPostingText(const TPmRowsPosting& posting)
{
    if (posting.notPosted.isEmpty()) return QString();
    return QStringLiteral("Zaksięgowano pozycji: %1. Nie zaksięgowano pozycji: %2.\r\n")
               .arg(posting.posted)
               .arg(posting.notPosted.size()) +
           posting.notPosted.join(QStringLiteral("\r\n"));
}

TPmPostingNumbers::TPmPostingNumbers() : m_monthly(MonthlyNumbering()) {}
TPmPostingNumbers::~TPmPostingNumbers() = default;

TPmPostingNumbers::Entry& TPmPostingNumbers::entry(int podmiot, const QDate& date)
{
    Entry& e = m_entries[{podmiot, periodKey(m_monthly, date)}];
    if (!e.reservation) {
        e.reservation = std::make_unique<TNumberReservation>('O', date, podmiot);
        if (podmiot > 1) e.shortName = PodmiotShortName(podmiot);
    }
    return e;
}

QString TPmPostingNumbers::Text(int podmiot, const QDate& date, int number)
{
    return OplataNumberText(number, podmiot, entry(podmiot, date).shortName, m_monthly, date);
}

int TPmPostingNumbers::Peek(int podmiot, const QDate& date)
{
    Entry& e = entry(podmiot, date);
    return e.reservation->Number() + e.used;
}

void TPmPostingNumbers::Used(int podmiot, const QDate& date)
{
    ++entry(podmiot, date).used;
}

bool PostPmRow(int pmIndex, TPmPostingNumbers* numbers)
{
    TDedicatedSession* s = GlobalSession();
    // The row with its subscriber's company and invoicing mode, in one read.
    auto row = s->OpenQuery(QStringLiteral("select PlatnosciMasowe.*, U_PODMIOT, U_AUTOMATYCZNEFAKTURY from "
                                           "PlatnosciMasowe left join Userdb on U_INDEX=PM_INDEXUSER where "
                                           "PM_INDEX=:p1"),
                            {pmIndex});
    if (row->IsEmpty() || posted(*row)) return false;
    const int user = row->FieldByName(col::PM_INDEXUSER)->AsInteger();
    if (user == 0) return false;
    const int podmiot = row->FieldByName(col::U_PODMIOT)->AsInteger();
    const bool invoicedPerPayment = row->FieldByName(col::U_AUTOMATYCZNEFAKTURY)->AsInteger() == 3;
    const QDate bankDate = row->FieldByName(col::PM_DATABANK)->AsDate();
    if (!bankDate.isValid()) return false;
    const Amount4 amount = row->FieldByName(col::PM_KWOTA)->AsCurrency();
    const QString remark = QStringLiteral("PM_automat: %1").arg(pmIndex);

    TFvAutomatLock run(s);
    keepRunOff(run);
    TTransactionGuard guard(s);
    if (!LockSubscriberRow(s, user)) throw EPmSubscriberGone(PmSubscriberGoneText(QString::number(pmIndex)));
    // Another workstation (a card's "Zaksięguj", an open import window) may have
    // posted the row since it was read, or moved it to another subscriber: its
    // payment stays the only one, none is left with this one.
    const auto changedMeanwhile = [pmIndex] {
        return EDatabaseError(PmRowChangedText(pmIndex, QStringLiteral("Nie zaksięgowano jej")));
    };
    if (const TPmRowHeld held = LockPmRow(s, pmIndex); !held.exists || held.posted || held.user != user)
        throw changedMeanwhile();
    // The payment is numbered in the period of its date, the bank date.
    std::unique_ptr<TNumberReservation> own;
    int number = 0;
    if (numbers) {
        number = numbers->Peek(podmiot, bankDate);
    } else {
        own = std::make_unique<TNumberReservation>('O', bankDate, podmiot);
        number = own->Number();
    }
    const TExecResult ins = s->ExecQuery(
        QStringLiteral(
            "insert Oplaty(O_INDEXUSER, O_DATAWPLATY, O_UWAGI, O_OPERATORID, O_FORMAPLATNOSCI, O_KWOTA, "
            "O_INDEX_PM, O_KWOTADOROZLICZENIA, O_NUMER, O_NUMERTXT, O_DATADODANIA, O_PODMIOT) values "
            "( :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12)"),
        {user, bankDate.toString(Qt::ISODate), remark, OperatorId, QStringLiteral("przelew"), amount, pmIndex,
         amount, number,
         numbers ? numbers->Text(podmiot, bankDate, number) : OplataNumberText(number, podmiot, bankDate),
         QDate::currentDate().toString(Qt::ISODate), podmiot});
    const int oplata = int(ins.InsertId);
    if (!SettleOplataKind(oplata, user, QStringLiteral("PM"))) {
        guard.rollback();
        return false;
    }
    const TExecResult marked = s->ExecQuery(
        QStringLiteral("update PlatnosciMasowe set PM_DATAKSIEGOWANIA=CURDATE(), PM_INDEXOPLATA=:p0, "
                       "PM_NAAKTYWNEGO=(select %1 from Userdb where U_INDEX=:p1), PM_PODMIOT=:p2 "
                       "where PM_INDEX=:p3 and PM_DATAKSIEGOWANIA=:p4 and PM_INDEXUSER=:p5")
            .arg(UserActiveSql()),
        {oplata, user, podmiot, pmIndex, kUnsetDate, user});
    if (marked.RowsAffected != 1) throw changedMeanwhile();
    if (invoicedPerPayment) {
        // Posted before and unposted since: the invoice issued then stands for
        // this payment; a second one would bill the same bank line twice.
        const QString issued = paidInvoiceOfRow(pmIndex, user);
        if (issued.isEmpty())
            IssueAutoFv(user, remark, amount);
        else
            LogEvent(
                QStringLiteral("Wpłata ID=%1 dla pozycji płatności masowych ID=%2 powiązana z wystawioną "
                               "wcześniej fakturą %3")
                    .arg(oplata)
                    .arg(pmIndex)
                    .arg(issued));
    }
    guard.commit();
    // One row at a time (the card's and the import window's "Zaksięguj") the
    // balance follows at once; a whole run recomputes once at its end.
    if (numbers)
        numbers->Used(podmiot, bankDate);
    else
        RecalcUserSaldoAndCache(user);
    return true;
}

namespace {

// A row of the statement on its way to a payment.
struct TPmPosting
{
    int pm = 0;
    int user = 0;
    int podmiot = 0;
    QDate bankDate;
    Amount4 amount;
    Amount4 left; // open on the payment after settling
    int number = 0;
    QString numberText;
};

// Rows posted together: their payments, links, documents and the rows
// themselves go in with a few statements. A failure undoes the whole batch.
constexpr size_t kPostingBatch = 1000;

// A batch undone because some of its subscribers were deleted since the run
// read their lines: those lines, to be named; the run goes on without them.
struct TBatchSubscribersGone
{
    std::vector<int> pms;
};

// Returns the rows posted.
int writePostings(std::vector<TPmPosting>& batch, TBulkSettlement& settlement)
{
    if (batch.empty()) return 0;
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard guard(s);
    // The batch's subscribers are held until the commit; one deleted since
    // the rows were read undoes the batch, his lines stay unposted.
    std::set<int> users;
    for (const TPmPosting& p : batch)
        users.insert(p.user);
    QString userKeys;
    TArgs userArgs;
    for (const int u : users) {
        userKeys += userKeys.isEmpty() ? QStringLiteral(":p") : QStringLiteral(", :p");
        userArgs.push_back(u);
    }
    auto held = s->OpenQuery(
        QStringLiteral("select U_INDEX from Userdb where U_INDEX in (%1) for update").arg(userKeys),
        userArgs);
    for (held->First(); !held->Eof(); held->Next())
        users.erase(held->Fields(0)->AsInteger());
    if (!users.empty()) {
        TBatchSubscribersGone gone;
        for (const TPmPosting& p : batch)
            if (users.count(p.user)) gone.pms.push_back(p.pm);
        throw gone;
    }
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    std::map<int, int> oplataOfPm;
    for (size_t from = 0; from < batch.size(); from += kRowsPerInsert) {
        const size_t to = std::min(batch.size(), from + kRowsPerInsert);
        QString sql = QStringLiteral(
            "insert Oplaty(O_INDEXUSER, O_DATAWPLATY, O_UWAGI, O_OPERATORID, O_FORMAPLATNOSCI, O_KWOTA, "
            "O_INDEX_PM, O_KWOTADOROZLICZENIA, O_NUMER, O_NUMERTXT, O_DATADODANIA, O_PODMIOT) values ");
        QString keys;
        TArgs args, keyArgs;
        for (size_t i = from; i < to; ++i) {
            const TPmPosting& p = batch[i];
            const QString sep = i > from ? QStringLiteral(", ") : QString();
            sql += sep + QStringLiteral("(:p, :p, :p, :p, :p, :p, :p, :p, :p, :p, :p, :p)");
            args.insert(args.end(),
                        {p.user, p.bankDate.toString(Qt::ISODate), QStringLiteral("PM_automat: %1").arg(p.pm),
                         OperatorId, QStringLiteral("przelew"), p.amount, p.pm, p.left, p.number,
                         p.numberText, today, p.podmiot});
            keys += sep + QStringLiteral(":p");
            keyArgs.push_back(p.pm);
        }
        const TExecResult ins = s->ExecQuery(sql, args);
        // The new payments by their rows: every one of them has an index from the first on.
        keyArgs.insert(keyArgs.begin(), TArg(ins.InsertId));
        auto ids = s->OpenQuery(
            QStringLiteral("select O_INDEX_PM, O_INDEX from Oplaty where O_INDEX>=:p and O_INDEX_PM in (%1)")
                .arg(keys),
            keyArgs);
        for (ids->First(); !ids->Eof(); ids->Next())
            oplataOfPm[ids->Fields(0)->AsInteger()] = ids->Fields(1)->AsInteger();
    }
    std::vector<int> oplataOfSlot;
    for (const TPmPosting& p : batch) {
        const auto it = oplataOfPm.find(p.pm);
        if (it == oplataOfPm.end())
            throw EDatabaseError(QStringLiteral("Nie odnaleziono wpłaty zapisanej dla pozycji płatności "
                                                "masowych ID=%1.")
                                     .arg(p.pm));
        oplataOfSlot.push_back(it->second);
    }
    settlement.Write(oplataOfSlot);
    for (size_t from = 0; from < batch.size(); from += kRowsPerInsert) {
        const size_t to = std::min(batch.size(), from + kRowsPerInsert);
        QString keys;
        TArgs keyArgs;
        for (size_t i = from; i < to; ++i) {
            keys += (i > from ? QStringLiteral(", :p") : QStringLiteral(":p"));
            keyArgs.push_back(oplataOfSlot[i]);
        }
        // A row posted meanwhile (by its own command) keeps its one payment:
        // the whole batch is undone instead of paying it twice; so is one
        // moved to another subscriber since it was read.
        keyArgs.push_back(kUnsetDate);
        const TExecResult marked = s->ExecQuery(
            QStringLiteral("update PlatnosciMasowe join Oplaty on O_INDEX_PM=PM_INDEX set "
                           "PM_DATAKSIEGOWANIA=CURDATE(), PM_INDEXOPLATA=O_INDEX, PM_NAAKTYWNEGO=(select "
                           "%1 from Userdb where U_INDEX=PM_INDEXUSER), PM_PODMIOT=O_PODMIOT where "
                           "O_INDEX in (%2) and PM_DATAKSIEGOWANIA=:p and PM_INDEXUSER=O_INDEXUSER")
                .arg(UserActiveSql(), keys),
            keyArgs);
        if (marked.RowsAffected != qint64(to - from))
            throw EDatabaseError(QStringLiteral("Część pozycji płatności masowych została w międzyczasie "
                                                "zaksięgowana, usunięta lub przypisana innemu użytkownikowi. "
                                                "Księgowanie przerwano; proszę odświeżyć listę i "
                                                "zaksięgować ponownie."));
    }
    guard.commit();
    const int written = int(batch.size());
    batch.clear();
    return written;
}

// One pass over the unposted matched lines; count grows by the rows posted
// (committed), gone by the lines left for a subscriber gone meanwhile, users
// by the subscribers whose balance follows.
void postAllPass(TDedicatedSession* s, const std::function<void(int, int)>& progress, int& count,
                 std::set<int>& gone, std::set<int>& users)
{
    auto rows = s->OpenQuery(
        QStringLiteral(
            "select PM_INDEX, PM_INDEXUSER, U_NRKLIENTA, U_PODMIOT, U_AUTOMATYCZNEFAKTURY, "
            "PM_DATABANK, PM_KWOTA from PlatnosciMasowe join Userdb on U_INDEX=PM_INDEXUSER "
            "where PM_INDEXUSER<>0 and PM_DATAKSIEGOWANIA = :p1 order by PM_INDEXUSER, PM_DATABANK, "
            "PM_INDEX"),
        {kUnsetDate});
    const int total = rows->RecordCount();
    // Subscribers invoiced per payment go row by row: their invoice changes their documents.
    std::vector<int> bulkUsers;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const int user = rows->Fields(1)->AsInteger();
        if (rows->Fields(4)->AsInteger() != 3 && (bulkUsers.empty() || bulkUsers.back() != user))
            bulkUsers.push_back(user);
    }
    TBulkSettlement settlement(bulkUsers);
    TPmPostingNumbers numbers;
    std::vector<TPmPosting> batch;
    int left = total;
    const TSaldoSettings saldo = ReadSaldoSettings();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const int pm = rows->Fields(0)->AsInteger();
        const int user = rows->Fields(1)->AsInteger();
        LastPmCustomerNumber = rows->Fields(2)->AsInteger();
        if (rows->Fields(4)->AsInteger() == 3) {
            count += writePostings(batch, settlement);
            try {
                if (PostPmRow(pm, &numbers)) {
                    ++count;
                    users.insert(user);
                } else if (s->IsQueryEmpty(QStringLiteral("select (1) from Userdb where U_INDEX=:p1"),
                                           {user})) {
                    // His delete took the line off him before the posting read it.
                    gone.insert(pm);
                }
            } catch (const EPmSubscriberGone&) {
                // Nothing of the line was written; it is named at the end.
                gone.insert(pm);
            }
            // The subscriber's next row settles against fresh days overdue.
            if (rows->RecNo() < total && rows->CellText(rows->RecNo(), 1).toInt() == user && !gone.count(pm))
                RunSaldoStatement(s, user, saldo);
        } else if (const QDate bankDate = rows->Fields(5)->AsDate(); bankDate.isValid()) {
            TPmPosting p;
            p.pm = pm;
            p.user = user;
            p.podmiot = rows->Fields(3)->AsInteger();
            p.bankDate = bankDate;
            p.amount = rows->Fields(6)->AsCurrency();
            // The payment is numbered in the period of its date, the bank date.
            p.number = numbers.Peek(p.podmiot, bankDate);
            p.numberText = numbers.Text(p.podmiot, bankDate, p.number);
            numbers.Used(p.podmiot, bankDate);
            p.left = settlement.Spread(int(batch.size()), user, p.amount, bankDate);
            batch.push_back(p);
            users.insert(user);
            if (batch.size() >= kPostingBatch) count += writePostings(batch, settlement);
        }
        --left;
        if (progress) progress(left, total);
    }
    count += writePostings(batch, settlement);
}

} // namespace

int PostAllPm(const std::function<void(int, int)>& progress, std::vector<int>* subscriberGone)
{
    TDedicatedSession* s = GlobalSession();
    TFvAutomatLock run(s);
    keepRunOff(run);
    int count = 0;
    std::set<int> gone, users;
    // A batch undone for a subscriber deleted meanwhile is posted again
    // without him, from fresh numbers and open amounts: its other lines and
    // the rest of the run are not given up for him. Each pass that ends so
    // has one subscriber fewer to meet.
    for (;;) {
        try {
            postAllPass(s, progress, count, gone, users);
            break;
        } catch (const TBatchSubscribersGone& batch) {
            gone.insert(batch.pms.begin(), batch.pms.end());
        }
    }
    // Lines still naming a subscriber who is no longer there (deleted before
    // the run, or by a path that left his lines) stay unposted. Read last: a
    // delete at any moment of the run is then either met by a pass or named.
    const QStringList orphans = s->GetQueryValuesAsList(
        QStringLiteral("select PM_INDEX from PlatnosciMasowe left join Userdb on U_INDEX=PM_INDEXUSER where "
                       "PM_INDEXUSER<>0 and PM_DATAKSIEGOWANIA = :p1 and U_INDEX is null order by PM_INDEX"),
        {kUnsetDate}, false, true);
    for (const QString& pm : orphans)
        gone.insert(pm.toInt());
    if (subscriberGone) subscriberGone->assign(gone.begin(), gone.end());
    if (users.size() >= kRecalcAllFrom) {
        RecalcUserSaldoAndCache(0);
    } else {
        for (const int u : users)
            RecalcUserSaldoAndCache(u);
    }
    return count;
}

bool LockSubscriberRow(TDedicatedSession* s, int userIndex)
{
    return !s->IsQueryEmpty(QStringLiteral("select (1) from Userdb where U_INDEX=:p1 for update"),
                            {userIndex});
}

int SettlePostedUsersAfterCommit()
{
    const QStringList users = GlobalSession()->GetQueryValuesAsList(QStringLiteral(
        "select distinct PM_INDEXUSER from PlatnosciMasowe join Oplaty on O_INDEX=PM_INDEXOPLATA where "
        "PM_DATAKSIEGOWANIA=CURDATE() and O_KWOTADOROZLICZENIA>0 and (exists (select 1 from Fv where "
        "FV_INDEXUSER=PM_INDEXUSER and FV_KWOTADOROZLICZENIA>0) or exists (select 1 from Pz where "
        "PZ_INDEXUSER=PM_INDEXUSER and PZ_KWOTADOROZLICZENIA>0) or exists (select 1 from Fvk where "
        "FVK_INDEXUSER=PM_INDEXUSER and FVK_KWOTADOROZLICZENIA>0))"));
    for (const QString& u : users)
        SettleUserAfterCommit(u.toInt());
    return int(users.size());
}

bool UnpostPmRow(int pmIndex, TPmUnpostLog log)
{
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard guard(s);
    // Read again under lock: the window's grid may be older than another
    // workstation's unposting, posting or "Koryguj" of the row.
    const TPmRowHeld held = LockPmRow(s, pmIndex);
    if (!held.exists || !held.posted) return false;
    const int oplata = held.oplata;
    // Its payment went with a period closing (entered up to its date, the
    // row dated after it), which carried the money into the opening balance:
    // posted again, the row would count it twice.
    if (oplata && !held.oplataAlive) return false;
    // The money is the payment's subscriber's, whoever the row names since.
    const int user = held.PostedUser();
    // Amounts in log lines as the database shows them ("25.00").
    auto row = s->OpenQuery(QStringLiteral("select cast(PM_KWOTA as char), (select U_NRKLIENTA from Userdb "
                                           "where U_INDEX=:p1) from PlatnosciMasowe where PM_INDEX=:p2"),
                            {user, pmIndex});
    QString withdrawn;
    if (oplata) {
        // No paid invoice outlives its payment: it goes first, or nothing does.
        withdrawn = WithdrawAutoFv(oplata);
        // Its documents are open again by what it paid.
        UnsettleOplata(oplata);
        s->ExecQuery(QStringLiteral("delete from Oplaty where O_INDEX=:p1"), {oplata});
    }
    s->ExecQuery(
        QStringLiteral(
            "update PlatnosciMasowe set PM_DATAKSIEGOWANIA=:p1, PM_INDEXOPLATA=0 where PM_INDEX=:p2"),
        {kUnsetDate, pmIndex});
    if (log == TPmUnpostLog::Customer)
        LogEvent(
            QStringLiteral("Odksięgowanie wpłaty ID:%1 dla pozycji płatności masowych ID:%2 dla użytkownika "
                           "nr %3 na kwotę %4")
                .arg(oplata)
                .arg(pmIndex)
                .arg(row->Fields(1)->AsInteger())
                .arg(row->Fields(0)->AsString()));
    else
        LogEvent(QStringLiteral("Odksięgowanie wpłaty ID=%1 dla pozycji płatności masowych ID=%2")
                     .arg(oplata)
                     .arg(pmIndex));
    if (!withdrawn.isEmpty()) LogEvent(AutoFvDeletedLogText(withdrawn, oplata));
    RefuseLostNoteLateness(user, QStringLiteral("Nie można odksięgować pozycji płatności masowych"));
    guard.commit();
    if (user) RecalcUserSaldoAndCache(user);
    return true;
}

int UnpostPmByImportDate(const QString& importDate)
{
    TDedicatedSession* s = GlobalSession();
    auto rows = s->OpenQuery(QStringLiteral("select * from PlatnosciMasowe where PM_DATAIMPORTU=:p1 and "
                                            "PM_DATAKSIEGOWANIA<>:p2 order by PM_INDEX desc"),
                             {importDate, kUnsetDate});
    int count = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const int pm = rows->FieldByName(col::PM_INDEX)->AsInteger();
        // The payment's subscriber is the one its unposting changes.
        const int user = s->GetQueryValueAsInteger(
            QStringLiteral("select coalesce((select O_INDEXUSER from Oplaty where O_INDEX=:p1), :p2)"),
            {rows->FieldByName(col::PM_INDEXOPLATA)->AsInteger(),
             rows->FieldByName(col::PM_INDEXUSER)->AsInteger()});
        try {
            if (UnpostPmRow(pm)) ++count;
        } catch (const EAutoFvKept& e) {
            // The row stays posted with its invoice; the others go on.
            LogEvent(e.Message());
        } catch (const ENoteKept& e) {
            // The row stays posted under the note that charged its lateness; the others go on.
            LogEvent(e.Message());
        }
        if (user) {
            SettleUserOplaty(user);
            RecalcUserSaldoAndCache(user);
        }
    }
    return count;
}

bool PmRowPosted(int pmIndex)
{
    auto row = GlobalSession()->OpenQuery(
        QStringLiteral("select PM_DATAKSIEGOWANIA from PlatnosciMasowe where PM_INDEX=:p1"), {pmIndex});
    return !row->IsEmpty() && posted(*row);
}

bool DeletePmRow(int pmIndex)
{
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard guard(s);
    // A posted row's payment would be left without its bank line, also one
    // another workstation posted since the window showed it.
    const TPmRowHeld held = LockPmRow(s, pmIndex);
    if (!held.exists || held.posted) return false;
    auto row = s->OpenQuery(
        QStringLiteral("select cast(PM_KWOTA as char), U_NRKLIENTA from PlatnosciMasowe left join Userdb on "
                       "U_INDEX=PM_INDEXUSER where PM_INDEX=:p1"),
        {pmIndex});
    LogEvent(QStringLiteral("Usunięcie pozycji płatności masowych ID=%1 dla użytkownika nr %2 na kwotę %3")
                 .arg(pmIndex)
                 .arg(row->Fields(1)->AsInteger())
                 .arg(row->Fields(0)->AsString()));
    s->ExecQuery(QStringLiteral("delete from PlatnosciMasowe where PM_INDEX=:p1"), {pmIndex});
    guard.commit();
    return true;
}

void MarkPmPostedByHand(int pmIndex)
{
    // A row posted meanwhile on another workstation keeps its payment's link.
    GlobalSession()->ExecQuery(
        QStringLiteral("update PlatnosciMasowe set PM_DATAKSIEGOWANIA=CURDATE(), "
                       "PM_INDEXOPLATA=0 where PM_INDEX=:p1 and PM_DATAKSIEGOWANIA=:p2"),
        {pmIndex, kUnsetDate});
}

int DeleteUnpostedPm()
{
    return int(
        GlobalSession()
            ->ExecQuery(QStringLiteral("delete from PlatnosciMasowe where PM_DATAKSIEGOWANIA='0000-00-00'"))
            .RowsAffected);
}
