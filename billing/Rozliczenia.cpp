#include "billing/Rozliczenia.h"

#include "billing/Numeracja.h"
#include "billing/Salda.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QDate>
#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace {

// The kinds settled against payments, in the order a payment settles them.
constexpr TDocumentKind kKinds[] = {DocumentKind('F'), DocumentKind('K'), DocumentKind('P')};

const TDocumentKind* docKind(const QString& kind)
{
    for (const TDocumentKind& k : kKinds)
        if (kind == QLatin1Char(k.Letter)) return &k;
    return nullptr;
}

const TDocumentKind& docKind(char letter)
{
    for (const TDocumentKind& k : kKinds)
        if (k.Letter == letter) return k;
    return kKinds[0];
}

QString dateOrZeroText(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("0000-00-00");
}

int lateness(const QDate& due, const QDate& settled)
{
    const qint64 days = due.daysTo(settled);
    return days < 1 ? 0 : int(days);
}

// A link about to be written.
struct TLink
{
    int oplata;
    int doc;
    char kind;
    Amount4 amount;
    QDate due;
    QString number;
    QDate settled; // the payment's date
    int late;
};

// Rows one multi-row statement carries at most: a bulk posting writes
// thousands, and a "case" over them is walked for every row it updates.
constexpr size_t kRowsPerStatement = 500;

// The new links of a step, a few statements for all of them.
void insertLinks(const std::vector<TLink>& links)
{
    const QString today = dateOrZeroText(QDate::currentDate());
    for (size_t from = 0; from < links.size(); from += kRowsPerStatement) {
        QString sql = QStringLiteral("insert OplatyRozliczenia(OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, "
                                     "OR_KWOTAROZLICZONA, OR_DATADODANIA, OR_SPOZNIENIE, OR_OPERATORID, "
                                     "OR_DATAPLATNOSCIDOC, OR_NUMERDOCTXT, OR_DATAROZLICZENIA) values ");
        TArgs args;
        const size_t to = std::min(links.size(), from + kRowsPerStatement);
        for (size_t i = from; i < to; ++i) {
            const TLink& l = links[i];
            sql += (i > from ? QStringLiteral(", ") : QString()) +
                   QStringLiteral("(:p, :p, :p, :p, :p, :p, :p, :p, :p, :p)");
            args.insert(args.end(), {l.oplata, l.doc, QString(QLatin1Char(l.kind)), l.amount, today, l.late,
                                     OperatorId, dateOrZeroText(l.due), l.number, dateOrZeroText(l.settled)});
        }
        GlobalSession()->ExecQuery(sql, args);
    }
}

// A map of deltas cut into pieces of at most kRowsPerStatement keys.
std::vector<std::map<int, Amount4>> slices(const std::map<int, Amount4>& deltas)
{
    std::vector<std::map<int, Amount4>> out;
    for (const auto& entry : deltas) {
        if (out.empty() || out.back().size() >= kRowsPerStatement) out.emplace_back();
        out.back().insert(entry);
    }
    return out;
}

// "case KEY when :p then :p ... else 0 end" over several rows in one statement:
// the when-list, the key list for the where clause, and their arguments in order.
struct TCaseByIndex
{
    QString cases;
    QString keys;
    TArgs args;
};

TCaseByIndex caseByIndex(const std::map<int, Amount4>& deltas)
{
    TCaseByIndex out;
    TArgs keyArgs;
    for (const auto& [index, delta] : deltas) {
        out.cases += QStringLiteral(" when :p then :p");
        out.args.insert(out.args.end(), {index, delta});
        out.keys += (out.keys.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral(":p");
        keyArgs.push_back(index);
    }
    out.args.insert(out.args.end(), keyArgs.begin(), keyArgs.end());
    return out;
}

// Adds a delta to the open amounts of several documents of one kind, keeping
// the settled amount in step in the same statement.
void addToDocsOpen(const TDocumentKind& k, const std::map<int, Amount4>& deltas)
{
    const QString open = k.Col(doccol::KWOTADOROZLICZENIA);
    const QString key = k.Col(doccol::INDEX);
    for (const auto& slice : slices(deltas)) {
        const TCaseByIndex u = caseByIndex(slice);
        GlobalSession()->ExecQuery(
            QStringLiteral("update %1 set %2=%2+(case %3%4 else 0 end), %5=%6-%2 where %3 in (%7)")
                .arg(QString::fromLatin1(k.Table), open, key, u.cases, k.Col(doccol::KWOTAROZLICZONA),
                     k.Col(doccol::KWOTADOZAPLATY), u.keys),
            u.args);
    }
}

// The same for payments' open amounts.
void addToOplatyOpen(const std::map<int, Amount4>& deltas)
{
    for (const auto& slice : slices(deltas)) {
        const TCaseByIndex u = caseByIndex(slice);
        GlobalSession()->ExecQuery(
            QStringLiteral("update Oplaty set O_KWOTADOROZLICZENIA=O_KWOTADOROZLICZENIA+(case "
                           "O_INDEX%1 else 0 end) where O_INDEX in (%2)")
                .arg(u.cases, u.keys),
            u.args);
    }
}

// An existing link and what a withdrawal takes from it.
struct TOldLink
{
    int index;
    int oplata;
    int doc;
    char kind;
    Amount4 amount;
};

// One step of settling: as much of available as left still needs (all of
// it, or the rest of left); left goes down by it.
Amount4 takeOpen(Amount4& left, const Amount4& available)
{
    const Amount4 step = left > available ? available : left;
    left -= step;
    return step;
}

// Withdraws up to `amount` from the links, in the order given (newest first):
// links are zeroed or lowered, payments and documents get their open amounts
// back, zeroed links are deleted.
void withdrawLinks(const std::vector<TOldLink>& links, Amount4 amount)
{
    std::map<int, Amount4> linkCut, oplatyBack;
    std::map<char, std::map<int, Amount4>> docsBack;
    for (const TOldLink& l : links) {
        if (amount.isZero()) break;
        const Amount4 step = takeOpen(amount, l.amount);
        linkCut[l.index] += step;
        oplatyBack[l.oplata] += step;
        docsBack[l.kind][l.doc] += step;
    }
    if (linkCut.empty()) return;
    const TCaseByIndex u = caseByIndex(linkCut);
    GlobalSession()->ExecQuery(
        QStringLiteral("update OplatyRozliczenia set OR_KWOTAROZLICZONA=OR_KWOTAROZLICZONA-(case "
                       "OR_INDEX%1 else 0 end) where OR_INDEX in (%2)")
            .arg(u.cases, u.keys),
        u.args);
    addToOplatyOpen(oplatyBack);
    for (const auto& [kind, deltas] : docsBack)
        addToDocsOpen(docKind(kind), deltas);
    GlobalSession()->ExecQuery(QStringLiteral("delete from OplatyRozliczenia where OR_KWOTAROZLICZONA=0"));
}

std::vector<TOldLink> readLinks(const QString& sql, const TArgs& args)
{
    std::vector<TOldLink> out;
    auto q = GlobalSession()->OpenQuery(sql, args);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString kind = q->Fields(3)->AsString();
        out.push_back({q->Fields(0)->AsInteger(), q->Fields(1)->AsInteger(), q->Fields(2)->AsInteger(),
                       kind.isEmpty() ? 'F' : kind.at(0).toLatin1(), q->Fields(4)->AsCurrency()});
    }
    return out;
}

struct TOpenDoc
{
    int index;
    Amount4 open;
    QDate due; // invalid when the document has none
    QString number;
    qint64 order; // due date as a day number; no due date is the most overdue of all
};

// A subscriber's open documents of the three kinds, each list oldest due first.
struct TOpenDocs
{
    std::vector<TOpenDoc> docs[3];
    size_t head[3] = {0, 0, 0};
};

// Open documents of several subscribers, read in slices of this many subscribers.
constexpr size_t kUsersPerRead = 1000;

void sortOpenDocs(TOpenDocs& d)
{
    for (auto& list : d.docs)
        std::sort(list.begin(), list.end(), [](const TOpenDoc& a, const TOpenDoc& b) {
            return a.order != b.order ? a.order < b.order : a.index < b.index;
        });
}

// The open documents of the subscribers; each subscriber asked for gets an entry.
std::map<int, TOpenDocs> loadOpenDocs(const std::vector<int>& users)
{
    std::map<int, TOpenDocs> out;
    // A document without a due date comes before every dated one, as the
    // balance counts it overdue since ever; payments must reach it first.
    const qint64 undated = std::numeric_limits<qint64>::min();
    for (size_t from = 0; from < users.size(); from += kUsersPerRead) {
        const size_t to = std::min(users.size(), from + kUsersPerRead);
        QString keys;
        TArgs keyArgs;
        for (size_t i = from; i < to; ++i) {
            out[users[i]];
            keys += (i > from ? QStringLiteral(", :p") : QStringLiteral(":p"));
            keyArgs.push_back(users[i]);
        }
        TArgs args;
        for (int part = 0; part < 3; ++part)
            args.insert(args.end(), keyArgs.begin(), keyArgs.end());
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral("select 0, FV_INDEX, FV_KWOTADOROZLICZENIA, FV_DATAPLATNOSCI, FV_NUMERTXT, "
                           "FV_INDEXUSER from Fv where FV_INDEXUSER in (%1) and FV_KWOTADOROZLICZENIA > 0 "
                           "union all select 1, FVK_INDEX, FVK_KWOTADOROZLICZENIA, FVK_DATAPLATNOSCI, "
                           "FVK_NUMERTXT, FVK_INDEXUSER from Fvk where FVK_INDEXUSER in (%1) and "
                           "FVK_KWOTADOROZLICZENIA > 0 union all select 2, PZ_INDEX, PZ_KWOTADOROZLICZENIA, "
                           "PZ_DATAPLATNOSCI, PZ_NUMERTXT, PZ_INDEXUSER from Pz where PZ_INDEXUSER in (%1) "
                           "and PZ_KWOTADOROZLICZENIA > 0")
                .arg(keys),
            args);
        for (q->First(); !q->Eof(); q->Next()) {
            const QDate due = q->Fields(3)->AsDate();
            out[q->Fields(5)->AsInteger()].docs[q->Fields(0)->AsInteger()].push_back(
                {q->Fields(1)->AsInteger(), q->Fields(2)->AsCurrency(), due, q->Fields(4)->AsString(),
                 due.isValid() ? due.toJulianDay() : undated});
        }
    }
    for (auto& [user, d] : out)
        sortOpenDocs(d);
    return out;
}

TOpenDocs loadOpenDocs(int userIndex)
{
    return std::move(loadOpenDocs(std::vector<int>{userIndex})[userIndex]);
}

// What spreading payments will write.
struct TSpread
{
    std::vector<TLink> links;
    std::map<int, Amount4> docTaken[3];
    std::map<int, Amount4> oplataTaken;
};

// Spreads an open amount over the documents in rounds: the kinds whose oldest
// open documents are equally overdue, the most overdue of all, are served in
// the order F, K, P, one document each. Returns what is left (a credit).
Amount4 spreadOver(TOpenDocs& d, int oplataIndex, Amount4 remaining, const QDate& paid, TSpread& out)
{
    const Amount4 zero;
    while (remaining > zero) {
        qint64 oldest = 0;
        bool any = false;
        for (int k = 0; k < 3; ++k)
            if (d.head[k] < d.docs[k].size() && (!any || d.docs[k][d.head[k]].order < oldest)) {
                oldest = d.docs[k][d.head[k]].order;
                any = true;
            }
        if (!any) break; // nothing open: the rest stays on the payment as credit
        for (int k = 0; k < 3 && remaining > zero; ++k) {
            if (d.head[k] >= d.docs[k].size() || d.docs[k][d.head[k]].order != oldest) continue;
            TOpenDoc& doc = d.docs[k][d.head[k]];
            const QDate due = doc.due.isValid() ? doc.due : QDate::currentDate();
            const Amount4 step = takeOpen(remaining, doc.open);
            doc.open -= step;
            if (doc.open <= zero) ++d.head[k];
            out.links.push_back(
                {oplataIndex, doc.index, kKinds[k].Letter, step, due, doc.number, paid, lateness(due, paid)});
            out.docTaken[k][doc.index] -= step;
            out.oplataTaken[oplataIndex] -= step;
        }
    }
    return remaining;
}

void writeSpread(const TSpread& s)
{
    if (s.links.empty()) return;
    insertLinks(s.links);
    for (int k = 0; k < 3; ++k)
        addToDocsOpen(kKinds[k], s.docTaken[k]);
    addToOplatyOpen(s.oplataTaken);
}

bool settleOplata(int oplataIndex, int userIndex, const QString& mode, bool recalc)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select O_KWOTADOROZLICZENIA, O_DATAWPLATY, O_KWOTA from Oplaty where O_INDEX=:p1"),
        {oplataIndex});
    if (q->IsEmpty()) return true;
    const Amount4 open = q->Fields(0)->AsCurrency();
    const QDate paid = q->Fields(1)->AsDate();
    const Amount4 zero;
    // A payout pays no document and takes nothing back: it counts in the balance on its own.
    if (q->Fields(2)->AsCurrency() < zero) return true;
    if (open > zero) {
        TOpenDocs docs = loadOpenDocs(userIndex);
        TSpread spread;
        const Amount4 left = spreadOver(docs, oplataIndex, open, paid, spread);
        writeSpread(spread);
        if (recalc && (mode != QLatin1String("PM") || left > zero)) RecalcUserSaldo(userIndex);
    } else if (open < zero) {
        withdrawLinks(readLinks(QStringLiteral("select OR_INDEX, OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, "
                                               "OR_KWOTAROZLICZONA from OplatyRozliczenia where "
                                               "OR_INDEXOPLATY=:p1 order by OR_INDEX desc"),
                                {oplataIndex}),
                      open.abs());
        if (recalc) RecalcUserSaldo(userIndex);
    }
    return true;
}

// Owner, open amount, due date and number text of a document.
struct TDocHead
{
    int owner = 0;
    Amount4 open;
    QDate due;
    QString number;
    bool found = false;
};

TDocHead readDocHead(const TDocumentKind& k, int docIndex)
{
    TDocHead h;
    auto q = GlobalSession()->OpenQuery(QStringLiteral("select %1, %2, %3, %4 from %5 where %6=:p1")
                                            .arg(k.Col(doccol::INDEXUSER), k.Col(doccol::KWOTADOROZLICZENIA),
                                                 k.Col(doccol::DATAPLATNOSCI), k.Col(doccol::NUMERTXT),
                                                 QString::fromLatin1(k.Table), k.Col(doccol::INDEX)),
                                        {docIndex});
    if (q->IsEmpty()) return h;
    h.found = true;
    const int user = q->Fields(0)->AsInteger();
    // The owner must exist as a subscriber.
    h.owner = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select U_INDEX from Userdb where U_INDEX=:p1"), {user});
    h.open = q->Fields(1)->AsCurrency();
    h.due = q->Fields(2)->AsDate();
    h.number = q->Fields(3)->AsString();
    return h;
}

bool unsettleDocument(const TDocumentKind& k, int docIndex);

void settleUserOplaty(int userIndex)
{
    TDedicatedSession* s = GlobalSession();
    auto q =
        s->OpenQuery(QStringLiteral("select O_INDEX, O_KWOTADOROZLICZENIA, O_DATAWPLATY from Oplaty where "
                                    "O_KWOTADOROZLICZENIA <>0 and O_KWOTA>=0 and O_INDEXUSER=:p1 order by "
                                    "O_DATAWPLATY, O_INDEX"),
                     {userIndex});
    if (q->IsEmpty()) return;
    struct TPayment
    {
        int index;
        Amount4 open;
        QDate paid;
    };
    std::vector<TPayment> payments;
    bool withdrawals = false;
    for (q->First(); !q->Eof(); q->Next()) {
        payments.push_back({q->Fields(0)->AsInteger(), q->Fields(1)->AsCurrency(), q->Fields(2)->AsDate()});
        withdrawals = withdrawals || payments.back().open < Amount4{};
    }
    if (withdrawals) {
        // A withdrawal changes links and documents the next payments depend on: one payment at a time.
        for (const TPayment& p : payments)
            settleOplata(p.index, userIndex, QString(), false);
    } else {
        // Payment after payment, oldest first, over one picture of the open documents,
        // written in one go: the same links the one-at-a-time walk writes.
        TOpenDocs docs = loadOpenDocs(userIndex);
        TSpread spread;
        for (const TPayment& p : payments)
            spreadOver(docs, p.index, p.open, p.paid, spread);
        writeSpread(spread);
    }
    RecalcUserSaldo(userIndex);
}

// Settles the documents indexes[from, to) of one kind against their owners'
// open payments, in the order given: the heads and the payments read once,
// the payments' open amounts followed in memory from one document to the
// next, the links and amounts written in a few statements. heads gets the
// documents found, with what stays open on them.
bool settleChunk(const TDocumentKind& k, const std::vector<int>& indexes, size_t from, size_t to,
                 std::map<int, TDocHead>& heads)
{
    TDedicatedSession* s = GlobalSession();
    const Amount4 zero;
    QString keys;
    TArgs keyArgs;
    for (size_t i = from; i < to; ++i) {
        keys += i > from ? QStringLiteral(", :p") : QStringLiteral(":p");
        keyArgs.push_back(indexes[i]);
    }
    auto h = s->OpenQuery(
        QStringLiteral("select %1, coalesce(U_INDEX, 0), %2, %3, %4 from %5 left join Userdb "
                       "on U_INDEX=%6 where %1 in (%7)")
            .arg(k.Col(doccol::INDEX), k.Col(doccol::KWOTADOROZLICZENIA), k.Col(doccol::DATAPLATNOSCI),
                 k.Col(doccol::NUMERTXT), QString::fromLatin1(k.Table), k.Col(doccol::INDEXUSER), keys),
        keyArgs);
    QString owners;
    TArgs ownerArgs;
    for (h->First(); !h->Eof(); h->Next()) {
        TDocHead& d = heads[h->Fields(0)->AsInteger()];
        d.found = true;
        d.owner = h->Fields(1)->AsInteger();
        d.open = h->Fields(2)->AsCurrency();
        d.due = h->Fields(3)->AsDate();
        d.number = h->Fields(4)->AsString();
        owners += owners.isEmpty() ? QStringLiteral(":p") : QStringLiteral(", :p");
        ownerArgs.push_back(d.owner);
    }
    if (heads.empty()) return true;
    struct TPayment
    {
        int index;
        Amount4 open;
        QDate paid;
    };
    std::map<int, std::vector<TPayment>> payments; // by owner, oldest first
    auto q =
        s->OpenQuery(QStringLiteral("select O_INDEX, O_INDEXUSER, O_KWOTADOROZLICZENIA, O_DATAWPLATY from "
                                    "Oplaty where O_INDEXUSER in (%1) and O_KWOTADOROZLICZENIA<>0 and "
                                    "O_KWOTA>=0 order by O_INDEXUSER, O_DATAWPLATY, O_INDEX")
                         .arg(owners),
                     ownerArgs);
    for (q->First(); !q->Eof(); q->Next())
        payments[q->Fields(1)->AsInteger()].push_back(
            {q->Fields(0)->AsInteger(), q->Fields(2)->AsCurrency(), q->Fields(3)->AsDate()});

    std::vector<TLink> links;
    std::map<int, Amount4> taken, docDelta;
    for (size_t i = from; i < to; ++i) {
        const auto head = heads.find(indexes[i]);
        if (head == heads.end() || head->second.open <= zero) continue;
        TDocHead& d = head->second;
        Amount4 docOpen = d.open;
        bool linked = false;
        for (TPayment& p : payments[d.owner]) {
            if (docOpen.isZero()) break;
            // A payment used up by an earlier document is no longer open.
            if (p.open.isZero()) continue;
            const Amount4 step = takeOpen(docOpen, p.open);
            if (!d.due.isValid()) return false;
            links.push_back(
                {p.index, indexes[i], k.Letter, step, d.due, d.number, p.paid, lateness(d.due, p.paid)});
            taken[p.index] -= step;
            p.open -= step;
            linked = true;
        }
        if (linked) docDelta[indexes[i]] += docOpen - d.open;
        d.open = docOpen;
    }
    insertLinks(links);
    addToOplatyOpen(taken);
    addToDocsOpen(k, docDelta);
    return true;
}

// A correction that lowers its invoice: the invoice is paid afresh at its
// lower amount and the owner's payments are spread again. It takes off the
// invoice no more than is open there once its payments are off: what was
// paid when the invoice was issued stays open on the correction, the
// subscriber's credit, and the invoice is never left open below zero.
// An invoice a period closing removed has nothing open: what the correction
// took off it before stays taken, and what it lowers beyond that (an edit
// after the closing) stays open on it as the subscriber's credit.
bool settleLoweringCorrection(int docIndex, const TDocHead& h)
{
    TDedicatedSession* s = GlobalSession();
    const int fv = s->GetQueryValueAsInteger(
        QStringLiteral("select FVK_INDEXKORYGOWANEJ from Fvk where FVK_INDEX=:p1"), {docIndex});
    if (!unsettleDocument(docKind('F'), fv)) return false;
    auto q = s->OpenQuery(QStringLiteral("select FV_KWOTADOROZLICZENIA from Fv where FV_INDEX=:p1"), {fv});
    const Amount4 invoiceOpen = q->IsEmpty() ? Amount4{} : std::max(q->Fields(0)->AsCurrency(), Amount4{});
    const Amount4 taken = std::min(h.open.abs(), invoiceOpen);
    if (!taken.isZero()) addToDocsOpen(docKind('F'), {{fv, -taken}});
    s->ExecQuery(QStringLiteral("update Fvk set FVK_KWOTADOROZLICZENIA=FVK_KWOTADOROZLICZENIA+:p1, "
                                "FVK_KWOTAROZLICZONA=FVK_KWOTADOZAPLATY-FVK_KWOTADOROZLICZENIA where "
                                "FVK_INDEX=:p2"),
                 {taken, docIndex});
    RecalcUserSaldoAndCache(h.owner);
    settleUserOplaty(h.owner);
    RecalcUserSaldoAndCache(h.owner);
    return true;
}

// Settles many documents of one kind in the order given, in chunks. A
// correction may reopen its invoice, which changes the payments the next
// one sees: corrections go one at a time.
// A lowering correction whose invoice a period closing removed, raised
// since above what it took off that invoice: the opening documents gave the
// subscriber that credit and no document is left to carry the difference.
bool raisedPastItsClosedInvoice(int fvkIndex)
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select (1) from Fvk where FVK_INDEX=:p1 and FVK_KWOTAROZLICZONA<0 and "
                       "FVK_KWOTADOROZLICZENIA>0 and not exists (select 1 from Fv where "
                       "FV_INDEX=FVK_INDEXKORYGOWANEJ)"),
        {fvkIndex});
}

bool settleDocuments(const TDocumentKind& k, const std::vector<int>& indexes)
{
    const size_t chunk = k.Letter == 'K' ? 1 : 500;
    for (size_t from = 0; from < indexes.size(); from += chunk) {
        if (k.Letter == 'K' && raisedPastItsClosedInvoice(indexes[from])) return false;
        std::map<int, TDocHead> heads;
        if (!settleChunk(k, indexes, from, std::min(indexes.size(), from + chunk), heads)) return false;
        if (k.Letter != 'K') continue;
        for (const auto& [index, h] : heads)
            if (h.open < Amount4{} && !settleLoweringCorrection(index, h)) return false;
    }
    return true;
}

bool settleDocument(const TDocumentKind& k, int docIndex)
{
    return settleDocuments(k, {docIndex});
}

bool unsettleDocument(const TDocumentKind& k, int docIndex)
{
    TDedicatedSession* s = GlobalSession();
    auto q = s->OpenQuery(
        QStringLiteral("select %1 from %2 where %3=:p1")
            .arg(k.Col(doccol::KWOTAROZLICZONA), QString::fromLatin1(k.Table), k.Col(doccol::INDEX)),
        {docIndex});
    if (q->IsEmpty()) return true;
    const Amount4 settled = q->Fields(0)->AsCurrency();
    const Amount4 zero;
    const QString kind = QString(QLatin1Char(k.Letter));
    if (settled > zero) {
        withdrawLinks(
            readLinks(QStringLiteral("select OR_INDEX, OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, "
                                     "OR_KWOTAROZLICZONA from OplatyRozliczenia where OR_INDEXDOC=:p1 and "
                                     "OR_RODZAJDOC=:p2 order by OR_INDEX desc"),
                      {docIndex, kind}),
            settled);
    } else if (settled < zero && k.Letter == 'K') {
        const int owner =
            s->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_INDEX=(select "
                                                     "FVK_INDEXUSER from Fvk where FVK_INDEX=:p1)"),
                                      {docIndex});
        const int fv = s->GetQueryValueAsInteger(
            QStringLiteral("select FVK_INDEXKORYGOWANEJ from Fvk where FVK_INDEX=:p1"), {docIndex});
        // Its invoice went with a period closing, which carried what the
        // correction had taken off it into the opening documents: taking it
        // back now would count that money twice.
        if (s->IsQueryEmpty(QStringLiteral("select (1) from Fv where FV_INDEX=:p1"), {fv})) return true;
        if (!unsettleDocument(docKind('F'), fv)) return false;
        addToDocsOpen(docKind('F'), {{fv, settled.abs()}});
        // What it took off its invoice is open on it again, added to what was
        // open already: an editor may have changed its sums before this runs.
        s->ExecQuery(QStringLiteral(
                         "update Fvk set FVK_KWOTADOROZLICZENIA=FVK_KWOTADOROZLICZENIA+:p1, "
                         "FVK_KWOTAROZLICZONA=FVK_KWOTADOZAPLATY-FVK_KWOTADOROZLICZENIA where FVK_INDEX=:p2"),
                     {settled, docIndex});
        RecalcUserSaldoAndCache(owner);
        settleUserOplaty(owner);
        RecalcUserSaldoAndCache(owner);
    }
    return true;
}

// One operation of the engine as a savepoint of the caller's transaction (or
// a transaction of its own when none is open): a failed statement undoes the
// operation's writes and the error goes on to the caller, whose guard undoes
// the rest; a refusal (false) leaves nothing written either.
template <class F> bool atomically(F&& f)
{
    TTransactionGuard tx(GlobalSession());
    const bool ok = f();
    if (ok) tx.commit();
    return ok;
}

} // namespace

int SettlementLateness(const QString& dueDate, const QString& settlementDate)
{
    return lateness(QDate::fromString(dueDate, Qt::ISODate), QDate::fromString(settlementDate, Qt::ISODate));
}

bool SettleOplataKind(int oplataIndex, int userIndex, const QString& mode)
{
    return atomically([&] { return settleOplata(oplataIndex, userIndex, mode, true); });
}

bool SettleOplata(int oplataIndex, int userIndex)
{
    return SettleOplataKind(oplataIndex, userIndex, QString());
}

void SettleUserOplaty(int userIndex)
{
    TTransactionGuard tx(GlobalSession());
    settleUserOplaty(userIndex);
    tx.commit();
}

void ReadCommittedNextTransaction()
{
    TDedicatedSession* s = GlobalSession();
    if (!s->InTransaction()) s->ExecQuery(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
}

void SettleUserAfterCommit(int userIndex)
{
    if (userIndex <= 0) return;
    SettleUserOplaty(userIndex);
    RecalcUserSaldoAndCache(userIndex);
}

bool SettleDocument(const QString& kind, int docIndex)
{
    const TDocumentKind* k = docKind(kind);
    if (!k) return false;
    return atomically([&] { return settleDocument(*k, docIndex); });
}

bool SettleDocuments(const QString& kind, const std::vector<int>& docIndexes)
{
    const TDocumentKind* k = docKind(kind);
    if (!k) return false;
    return atomically([&] { return settleDocuments(*k, docIndexes); });
}

void UnsettleOplata(int oplataIndex)
{
    TTransactionGuard tx(GlobalSession());
    const std::vector<TOldLink> links = readLinks(
        QStringLiteral("select OR_INDEX, OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, OR_KWOTAROZLICZONA "
                       "from OplatyRozliczenia where OR_INDEXOPLATY=:p1 order by OR_INDEX desc"),
        {oplataIndex});
    Amount4 linked;
    for (const TOldLink& l : links)
        linked += l.amount;
    withdrawLinks(links, linked);
    tx.commit();
}

void UnsettleAcrossDate(const QDate& date)
{
    TTransactionGuard tx(GlobalSession());
    const QString d = date.toString(Qt::ISODate);
    const std::vector<TOldLink> links = readLinks(
        QStringLiteral("select OR_INDEX, OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, OR_KWOTAROZLICZONA from "
                       "OplatyRozliczenia join Oplaty on O_INDEX=OR_INDEXOPLATY "
                       "left join Fv on OR_RODZAJDOC in ('F', '') and FV_INDEX=OR_INDEXDOC "
                       "left join Fvk on OR_RODZAJDOC='K' and FVK_INDEX=OR_INDEXDOC "
                       "left join Pz on OR_RODZAJDOC='P' and PZ_INDEX=OR_INDEXDOC "
                       "where (O_DATADODANIA<=:p1) <> (coalesce(FV_DATAWYSTAWIENIA, FVK_DATAWYSTAWIENIA, "
                       "PZ_DATAWYSTAWIENIA)<=:p2) order by OR_INDEX desc"),
        {d, d});
    Amount4 linked;
    for (const TOldLink& l : links)
        linked += l.amount;
    withdrawLinks(links, linked);
    tx.commit();
}

bool UnsettleDocument(const QString& kind, int docIndex)
{
    const TDocumentKind* k = docKind(kind);
    if (!k) return false;
    return atomically([&] { return unsettleDocument(*k, docIndex); });
}

bool PayDocument(const QString& kind, int docIndex, const QString& paymentForm, const QString& paymentDate,
                 Amount4 amount)
{
    const TDocumentKind* k = docKind(kind);
    if (!k) return false;
    return atomically([&] {
        const TDocHead h = readDocHead(*k, docIndex);
        if (!h.found || amount > h.open) return false;
        const QDate paid = QDate::fromString(paymentDate, Qt::ISODate);
        if (!paid.isValid() || !h.due.isValid()) return false;
        const int late = lateness(h.due, paid);
        // Numbered and stored in the subscriber's company, as every payment writer does.
        TDedicatedSession* s = GlobalSession();
        const int podmiot = PodmiotOfUser(h.owner);
        TNumberReservation nr('O', paid, podmiot, s);
        s->ExecQuery(QStringLiteral(
                         "insert Oplaty(O_INDEXUSER, O_UWAGI, O_KWOTA, O_DATAWPLATY, O_FORMAPLATNOSCI, "
                         "O_KWOTADOROZLICZENIA, O_OPERATORID, O_NUMER, O_NUMERTXT, O_DATADODANIA, O_PODMIOT) "
                         "values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11)"),
                     {h.owner, QStringLiteral("Rozliczenie wskazanego dokumentu ") + h.number, amount,
                      dateOrZeroText(paid), paymentForm, Amount4{}, OperatorId, nr.Number(),
                      OplataNumberText(nr.Number(), podmiot, paid), dateOrZeroText(QDate::currentDate()),
                      podmiot});
        const int oplata = s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()"));
        nr.Release();
        s->ExecQuery(
            QStringLiteral("insert OplatyRozliczenia(OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, "
                           "OR_KWOTAROZLICZONA, OR_DATADODANIA, OR_SPOZNIENIE, OR_OPERATORID, "
                           "OR_DATAPLATNOSCIDOC, OR_NUMERDOCTXT, OR_DATAROZLICZENIA) values (:p1, :p2, :p3, "
                           ":p4, :p5, :p6, :p7, :p8, :p9, :p10)"),
            // The settlement date too: an interest note prints it for this link.
            {oplata, docIndex, kind, amount, dateOrZeroText(paid), late, OperatorId, dateOrZeroText(h.due),
             h.number, dateOrZeroText(paid)});
        addToDocsOpen(*k, {{docIndex, -amount}});
        return true;
    });
}

struct TBulkSettlement::TState
{
    std::map<int, TOpenDocs> docs;
    TSpread pending;
};

TBulkSettlement::TBulkSettlement(const std::vector<int>& users) : m(std::make_unique<TState>())
{
    m->docs = loadOpenDocs(users);
}

TBulkSettlement::~TBulkSettlement() = default;

Amount4 TBulkSettlement::Spread(int slot, int userIndex, Amount4 amount, const QDate& paid)
{
    // A payout pays nothing, as settling it one at a time does.
    if (!(amount > Amount4{})) return amount;
    auto it = m->docs.find(userIndex);
    if (it == m->docs.end()) it = m->docs.emplace(userIndex, loadOpenDocs(userIndex)).first;
    return spreadOver(it->second, slot, amount, paid, m->pending);
}

void TBulkSettlement::Write(const std::vector<int>& oplataOfSlot)
{
    TSpread& p = m->pending;
    for (TLink& l : p.links)
        l.oplata = oplataOfSlot.at(size_t(l.oplata));
    insertLinks(p.links);
    for (int k = 0; k < 3; ++k)
        addToDocsOpen(kKinds[k], p.docTaken[k]);
    p = TSpread{};
}
