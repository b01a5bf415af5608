#include "billing/FvAutomatDane.h"

#include "billing/Numeracja.h"
#include "billing/Przeliczenia.h"
#include "billing/Rozliczenia.h"
#include "billing/Salda.h"
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/VatRates.h"

#include <vector>

const QString FvAutomatBusyText =
    QStringLiteral("Obecnie możliwość generowania dokumetów jest zablokowana przez inne stanowisko.");
const QString FvAutomatPmBusyText =
    QStringLiteral("Obecnie możliwość generowania dokumentów jest zablokowana: na innym stanowisku trwa "
                   "rozliczanie płatności masowych (PM).");
const QString FvAutomatErrorLogText = QStringLiteral("Błąd podczas automatycznego generowania dokumentów");

namespace {

const QString kZeroDateSql = QStringLiteral("'0000-00-00'");

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

void step(const TFvAutomatCallbacks& cb, int n)
{
    if (cb.step) cb.step(n);
}

// Prefix and suffix around the number of a document of the company and date,
// as the billing core writes them.
std::pair<QString, QString> numberParts(char kind, int podmiot, const QDate& date)
{
    const QString marker = QStringLiteral("\x01");
    const QString text = DocumentNumberText(kind, marker, podmiot, date);
    const int at = text.indexOf(marker);
    return {text.left(at), text.mid(at + marker.size())};
}

// The run's own documents of one kind: a connection-temporary list of their
// keys with their order among themselves. Every statement after the headers
// works on these rows only, so documents that other workstations write
// meanwhile (their keys may fall among ours) are never touched.
struct TOwnDocs
{
    const char* table;  // "Fv"
    const char* prefix; // "FV"
    const char* list;   // "FvAutomatFv"
    const char* users;  // "FvAutomatFvU": the billed subscribers, U, with their place N
    const char* items;  // "FvAutomatFvI": their items as copyItems() takes them, or nullptr
    int first = 0, last = 0, count = 0;
    int picked = 0; // subscribers to bill
    int offset = 0; // the company's number before the run's first

    QString c(TDocColumn column) const { return column.With(QString::fromLatin1(prefix) + QLatin1Char('_')); }
    QString t() const { return QString::fromLatin1(table); }
    QString l() const { return QString::fromLatin1(list); }
    QString u() const { return QString::fromLatin1(users); }
    QString i() const { return QString::fromLatin1(items); }
    // "join <list> on K=<key>" for a statement over the document table.
    QString join() const { return QStringLiteral(" join %1 on K=%2 ").arg(l(), c(doccol::INDEX)); }

    void create(TDedicatedSession* s) const
    {
        drop(s);
        s->ExecQuery(QStringLiteral("create temporary table %1 (K int not null primary key, N int not null) "
                                    "engine=memory")
                         .arg(l()));
        s->ExecQuery(QStringLiteral("create temporary table %1 (N int not null auto_increment primary key, U "
                                    "int not null) engine=memory")
                         .arg(u()));
        if (items)
            s->ExecQuery(
                QStringLiteral(
                    "create temporary table %1 (UFV_INDEX int not null, U int not null, UFV_NAZWAUSLUGI "
                    "varchar(255) not null, UFV_CZYJEDNORAZOWA int not null, UFV_ILOSC decimal(16,3) not "
                    "null, UFV_JEDNMIARY varchar(30) not null, UFV_SYMBOL varchar(30) not null, "
                    "UFV_STAWKAVAT_TXT varchar(30) not null, UFV_RABAT decimal(16,2) not null, "
                    "UFV_CENABRUTTO decimal(16,2) not null, UFV_GTU int not null, V_STAWKA "
                    "decimal(16,2) not null, V_CENANETTO decimal(16,2) not null, V_BRUTTO decimal(16,2) "
                    "not null, V_NETTO decimal(16,2) not null, V_VAT decimal(16,2) not null, V_RABAT "
                    "decimal(16,2) not null, key (U)) collate utf8_polish_ci")
                    .arg(i()));
    }
    void drop(TDedicatedSession* s) const
    {
        s->ExecQuery(QStringLiteral("drop temporary table if exists %1, %2").arg(l(), u()) +
                     (items ? QStringLiteral(", ") + i() : QString()));
    }
    // The first key the run's rows can get: above every committed one. A read
    // only, so other workstations go on inserting while the run is open.
    void reserve(TDedicatedSession* s)
    {
        first = s->GetQueryValueAsInteger(
                    QStringLiteral("select coalesce(max(%1),0) from %2").arg(c(doccol::INDEX), t())) +
                1;
    }
    // The subscribers to bill, places 1, 2, ... in the order of the select
    // (the main grid's), whatever step the server gives its other keys.
    // fromWhere: " from vUserdb ..." up to and with its order.
    void pick(TDedicatedSession* s, const QString& fromWhere, const TArgs& args)
    {
        picked = int(s->ExecQuery(QStringLiteral("SET STATEMENT auto_increment_increment=1, "
                                                 "auto_increment_offset=1 FOR insert into %1 (U) select "
                                                 "U_INDEX")
                                          .arg(u()) +
                                      fromWhere,
                                  args)
                         .RowsAffected);
    }
    // The headers go in numbered, place by place, so that their keys follow
    // their numbers: numbering them afterwards wrote two indexed columns of
    // every header a second time, and undoing that after "No" cost as much
    // again. The company's numbering of the period is held meanwhile, so the
    // numbers are the run's alone; collect() finds the run's rows by them.
    // insert gets the arguments of numberText() and the number before the
    // run's first, and selects fromPicked().
    void insertHeaders(TDedicatedSession* s, char kind, int podmiot, const QDate& date,
                       const std::function<void(const TArgs& textArgs, int offset)>& insert)
    {
        if (picked == 0) {
            count = 0;
            last = first - 1;
            return;
        }
        TNumberReservation nr(kind, date, podmiot, s);
        const auto [prefix, suffix] = numberParts(kind, podmiot, date);
        offset = nr.Number() - 1;
        insert({prefix, offset, suffix}, offset);
        collect(s, podmiot, date);
        // A subscriber removed elsewhere since the pick got no header: the
        // numbers close up behind it, as a period's numbers have no gaps.
        if (count < picked)
            s->ExecQuery(QStringLiteral("update %1%2set %3 = N + :p, %4 = concat(:p, N + :p, :p)")
                             .arg(t(), join(), c(doccol::NUMER), c(doccol::NUMERTXT)),
                         {offset, prefix, offset, suffix});
        nr.Release();
    }
    static QString numberText() { return QStringLiteral("concat(:p, N + :p, :p)"); }
    QString fromPicked(const QString& join = QString()) const
    {
        return QStringLiteral(" from %1 join vUserdb on U_INDEX=U%2 order by N").arg(u(), join);
    }
    // The headers just inserted: the picked subscribers' documents of the
    // company and day that carry the numbers given to them.
    void collect(TDedicatedSession* s, int podmiot, const QDate& date)
    {
        s->ExecQuery(
            QStringLiteral("insert into %1 (K, N) select %2, row_number() over (order by %2) from %3 "
                           "join %4 on %5=U where %2 >= :p and %6 = N + :p and %7 = :p and %8 = :p")
                .arg(l(), c(doccol::INDEX), u(), t(), c(doccol::INDEXUSER), c(doccol::NUMER),
                     c(doccol::PODMIOT), c(doccol::DATAWYSTAWIENIA)),
            {first, offset, podmiot, iso(date)});
        auto q = s->OpenQuery(QStringLiteral("select count(*), coalesce(max(K), 0) from %1").arg(l()));
        count = q->Fields(0)->AsInteger();
        last = count > 0 ? q->Fields(1)->AsInteger() : first - 1;
    }
    // The totals of the lines and the payment at issue, in one pass over the
    // run's documents: every pass over them is paid again when the operator
    // answers "No". The totals join supplies the sums as s.b (gross) with the
    // rest of totalsSet; documents paid at issue (cash, due on the issue day,
    // with an individual term) get their whole gross as paid.
    void finish(TDedicatedSession* s, const QString& totalsJoin, const QString& totalsSet,
                const TArgs& totalsArgs) const
    {
        if (count == 0) return;
        // Assignments of a joined UPDATE may run in any order: none reads a
        // column another one writes, except the paid amount, which stays as
        // it is wherever the others read it.
        const QString cash =
            QStringLiteral("(%1=%2 and %3 like :p and U_CZYINDYWTERMINPLATNOSCI=1)")
                .arg(c(doccol::DATAWYSTAWIENIA), c(doccol::DATAPLATNOSCI), c(doccol::FORMAPLATNOSCI));
        TArgs args = totalsArgs;
        args.insert(args.end(),
                    {QStringLiteral("got_w%"), QStringLiteral("got_w%"), QStringLiteral("got_w%")});
        const QString gross = QStringLiteral("coalesce(s.b,0)");
        const QString paid = c(doccol::KWOTAWPLACONA);
        s->ExecQuery(QStringLiteral("update ") + t() + join() +
                         QStringLiteral("left join Userdb on U_INDEX=") + c(doccol::INDEXUSER) +
                         QLatin1Char(' ') + totalsJoin + QStringLiteral(" set ") + totalsSet + paid +
                         QStringLiteral("=if(") + cash + QStringLiteral(", ") + gross + QStringLiteral(", ") +
                         paid + QStringLiteral("), ") + c(doccol::KWOTADOZAPLATY) + QStringLiteral("=if(") +
                         cash + QStringLiteral(", 0, ") + gross + QLatin1Char('-') + paid +
                         QStringLiteral("), ") + c(doccol::KWOTADOROZLICZENIA) + QStringLiteral("=if(") +
                         cash + QStringLiteral(", 0, ") + gross + QLatin1Char('-') + paid + QLatin1Char('-') +
                         c(doccol::KWOTAROZLICZONA) + QLatin1Char(')'),
                     args);
    }
};

// The eligible-item test of a subscriber's recurring items on D, with the
// group filter G; two placeholders (D, D).
QString itemTest(const QString& g)
{
    return QStringLiteral("UFV_CZYAKTYWNA<>0 %1 and (UFV_DATASTART<=:p or UFV_DATASTART = %2) and "
                          "(UFV_DATAEND>=:p or UFV_DATAEND = %2)")
        .arg(g, kZeroDateSql);
}

// The billed subscribers of one billing-mode test: positive sum of eligible
// items, active on D. Placeholders: D four times.
QString billedUsers(const QString& w, const QString& mode, const QString& g)
{
    return QStringLiteral(
               " from vUserdb %1 AND %2 AND (select sum(UFV_WARTOSCBRUTTO) from UserFvPozycje where "
               "UFV_INDEXUSER = U_INDEX and %3) > 0 and ((U_DATADEAKTYWACJI = %4) or "
               "(U_DATADEAKTYWACJI > :p)) and (U_DATAAKTYWACJI <= :p) ")
        .arg(w, mode, itemTest(g), kZeroDateSql);
}

// The run's copy of the billed subscribers' items with the values their
// lines get: the lines and the invoice totals come from this one read, so
// they agree even when an item is edited elsewhere meanwhile.
void copyItems(TDedicatedSession* s, const TOwnDocs& fv, const QString& g, const QString& d)
{
    TArgs args;
    const QString values = FvpLineValuesSelect(col::UFV_CENABRUTTO, col::UFV_ILOSC, col::UFV_RABAT,
                                               col::UFV_STAWKAVAT_TXT, args);
    args.insert(args.end(), {d, d});
    s->ExecQuery(
        QStringLiteral("insert into %1 (UFV_INDEX, U, UFV_NAZWAUSLUGI, UFV_CZYJEDNORAZOWA, UFV_ILOSC, "
                       "UFV_JEDNMIARY, UFV_SYMBOL, UFV_STAWKAVAT_TXT, UFV_RABAT, UFV_CENABRUTTO, "
                       "UFV_GTU, V_STAWKA, V_CENANETTO, V_BRUTTO, V_NETTO, V_VAT, V_RABAT) select "
                       "UFV_INDEX, UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_CZYJEDNORAZOWA, UFV_ILOSC, "
                       "UFV_JEDNMIARY, UFV_SYMBOL, UFV_STAWKAVAT_TXT, UFV_RABAT, UFV_CENABRUTTO, "
                       "UFV_GTU, %2 from %3 join UserFvPozycje on UFV_INDEXUSER=U where %4")
            .arg(fv.i(), values, fv.u(), itemTest(g)),
        args);
}

// Invoice sums per VAT group, the discount sum and the amounts due, as
// header columns with their select values (over the join's "s"), from one
// grouped pass over the copied items: a header written whole needs no second
// write, nor its undo after "No".
struct TInvoiceTotals
{
    QString columns, values, join;
    TArgs valueArgs, joinArgs;
};

// Paid at issue: an individual term of 0 days in a form like "got_w%".
QString cashAtIssue()
{
    return QStringLiteral(
        "(U_CZYINDYWTERMINPLATNOSCI=1 and U_INDYWTERMINPLATNOSCI=0 and U_INDYWTERMINPLATNOSCIFORMA like :p)");
}

TInvoiceTotals invoiceTotals(const TOwnDocs& fv)
{
    const QStringList& labels = VatRateTexts();
    TInvoiceTotals t;
    QString sums;
    for (int g = 0; g < VatGroupCount; ++g) {
        sums += QStringLiteral("sum(if(UFV_STAWKAVAT_TXT=:p, V_NETTO, 0)) as sn%1, "
                               "sum(if(UFV_STAWKAVAT_TXT=:p, V_BRUTTO, 0)) as sb%1, ")
                    .arg(g);
        t.joinArgs.push_back(labels.value(g));
        t.joinArgs.push_back(labels.value(g));
        t.columns += QStringLiteral(", FV_SUMANETTO%1, FV_SUMABRUTTO%1, FV_SUMAVAT%1").arg(VatGroupSuffix(g));
        t.values +=
            QStringLiteral(", coalesce(s.sn%1,0), coalesce(s.sb%1,0), coalesce(s.sb%1,0)-coalesce(s.sn%1,0)")
                .arg(g);
    }
    QString inGroups;
    for (int g = 0; g < VatGroupCount; ++g)
        inGroups += g ? QStringLiteral(", :p") : QStringLiteral(":p");
    for (int i = 0; i < 2; ++i)
        for (int g = 0; g < VatGroupCount; ++g)
            t.joinArgs.push_back(labels.value(g));
    t.join =
        QStringLiteral(" left join (select U as k, %1sum(if(UFV_STAWKAVAT_TXT in (%2), V_NETTO, 0)) as sn, "
                       "sum(if(UFV_STAWKAVAT_TXT in (%2), V_BRUTTO, 0)) as sb, sum(V_RABAT) as sr from %3 "
                       "group by U) s on s.k=U")
            .arg(sums, inGroups, fv.i());
    const QString cash = cashAtIssue();
    t.columns += QStringLiteral(", FV_RABATSUMA, FV_SUMANETTO, FV_SUMABRUTTO, FV_SUMAVAT, FV_KWOTADOZAPLATY, "
                                "FV_KWOTADOROZLICZENIA");
    t.values += QStringLiteral(", coalesce(s.sr,0), coalesce(s.sn,0), coalesce(s.sb,0), "
                               "coalesce(s.sb,0)-coalesce(s.sn,0), if(%1, 0, coalesce(s.sb,0)), if(%1, 0, "
                               "coalesce(s.sb,0))")
                    .arg(cash);
    t.valueArgs = {QStringLiteral("got_w%"), QStringLiteral("got_w%")};
    return t;
}

// The amount paid at issue of an invoice (over the same join), else the
// value of the second argument.
QString invoicePaidAtIssue()
{
    return QStringLiteral("if(%1, coalesce(s.sb,0), :p)").arg(cashAtIssue());
}

void finishDemands(TDedicatedSession* s, const TOwnDocs& pz)
{
    pz.finish(s,
              QStringLiteral("left join (select PZP_INDEXPZ as k, sum(PZP_WARTOSCBRUTTO) as b, "
                             "sum(PZP_RABATKWOTA) as r from PzPozycje where PZP_INDEXPZ >= :p and "
                             "PZP_INDEXPZ <= :p group by PZP_INDEXPZ) s on s.k=PZ_INDEX"),
              QStringLiteral("PZ_SUMABRUTTO=coalesce(s.b,0), PZ_RABATSUMA=coalesce(s.r,0), "),
              {pz.first, pz.last});
}

// The documents whose subscriber has an open payment: only they can be settled.
struct TToSettle
{
    QString kind;
    int index;
};
std::vector<TToSettle> documentsToSettle(TDedicatedSession* s, const TOwnDocs& fv, const TOwnDocs& pz)
{
    std::vector<TToSettle> out;
    const QString open = QStringLiteral("exists (select 1 from Oplaty where O_INDEXUSER=%1 and "
                                        "O_KWOTADOROZLICZENIA<>0 and O_KWOTA>=0)");
    auto q = s->OpenQuery(
        QStringLiteral("select 0, FV_INDEX from Fv%1where FV_KWOTADOROZLICZENIA>0 and %2 "
                       "union all select 1, PZ_INDEX from Pz%3where PZ_KWOTADOROZLICZENIA>0 and "
                       "%4 order by 1, 2")
            .arg(fv.join(), open.arg(col::FV_INDEXUSER), pz.join(), open.arg(col::PZ_INDEXUSER)));
    for (q->First(); !q->Eof(); q->Next())
        out.push_back({q->Fields(0)->AsInteger() == 0 ? QStringLiteral("F") : QStringLiteral("P"),
                       q->Fields(1)->AsInteger()});
    return out;
}

// Payments committed elsewhere while the run was on (typed by hand; bank
// postings wait for the run) were settled before the run's documents
// existed: their owners with credit beside the run's open documents are
// settled now, as the engine settles a subscriber's payments.
void settleCreditBesideRunDocuments(TDedicatedSession* s, const TOwnDocs& fv, const TOwnDocs& pz)
{
    const QString credit = QStringLiteral("exists (select 1 from Oplaty where O_INDEXUSER=%1 and "
                                          "O_KWOTADOROZLICZENIA>0 and O_KWOTA>=0)");
    const QStringList users = s->GetQueryValuesAsList(
        QStringLiteral("select FV_INDEXUSER from Fv%1where FV_KWOTADOROZLICZENIA>0 and %2 union select "
                       "PZ_INDEXUSER from Pz%3where PZ_KWOTADOROZLICZENIA>0 and %4")
            .arg(fv.join(), credit.arg(col::FV_INDEXUSER), pz.join(), credit.arg(col::PZ_INDEXUSER)));
    for (const QString& u : users)
        SettleUserOplaty(u.toInt());
}

// The documents proper: steps 11 to 29 of the run.
struct TRunTexts
{
    QString place, issuer, suffix, w, g, order;
    int podmiot = 0;
};

// The subscribers the run would invoice with an eligible item whose rate text
// is none of the group texts in force: such a line has no rate to total by,
// so they get no invoice and are named ("nr 12 (Kowalski Jan): „22%”").
std::vector<std::pair<int, QString>> usersWithUnknownRates(TDedicatedSession* s, const QString& w,
                                                           const QString& g, const QString& d)
{
    TArgs args{d, d};
    for (const QString& t : VatRateTexts())
        args.push_back(t);
    args.insert(args.end(), {d, d, d, d});
    QStringList marks;
    for (int i = 0; i < VatRateTexts().size(); ++i)
        marks << QStringLiteral(":p");
    auto q = s->OpenQuery(
        QStringLiteral(
            "select U_INDEX, concat('nr ', U_NRKLIENTA, ' (', vU_NazwiskoImie, '): ', R) from (select "
            "U_INDEX, U_NRKLIENTA, vU_NazwiskoImie, (select group_concat(distinct concat('„', "
            "UFV_STAWKAVAT_TXT, '”') order by UFV_STAWKAVAT_TXT separator ', ') from UserFvPozycje "
            "where UFV_INDEXUSER=U_INDEX and %1 and UFV_STAWKAVAT_TXT not in (%2)) as R %3) u where R "
            "is not null order by U_NRKLIENTA")
            .arg(itemTest(g), marks.join(QLatin1Char(',')),
                 billedUsers(w, QStringLiteral("U_AUTOMATYCZNEFAKTURY = 1"), g)),
        args);
    std::vector<std::pair<int, QString>> out;
    for (q->First(); !q->Eof(); q->Next())
        out.emplace_back(q->Fields(0)->AsInteger(), q->Fields(1)->AsString());
    return out;
}

void makeInvoices(TDedicatedSession* s, const TFvAutomatInput& in, const TRunTexts& x, TOwnDocs& fv,
                  const TFvAutomatCallbacks& cb, qint64& lines, QStringList& refused)
{
    const QString d = iso(in.issueDate);
    step(cb, 11);
    fv.reserve(s);
    QString w = x.w;
    const auto unknown = usersWithUnknownRates(s, x.w, x.g, d);
    if (!unknown.empty()) {
        QStringList keys;
        for (const auto& [user, said] : unknown) {
            keys << QString::number(user);
            refused << said;
        }
        w += QStringLiteral(" AND U_INDEX not in (") + keys.join(QLatin1Char(',')) + QStringLiteral(") ");
    }
    fv.pick(s, billedUsers(w, QStringLiteral("U_AUTOMATYCZNEFAKTURY = 1"), x.g) + x.order, {d, d, d, d});
    copyItems(s, fv, x.g, d);
    step(cb, 12);
    fv.insertHeaders(s, 'F', x.podmiot, in.issueDate, [&](const TArgs& textArgs, int offset) {
        const TInvoiceTotals totals = invoiceTotals(fv);
        TArgs args{x.place, x.issuer,  d, d, iso(in.dueDate), in.paymentForm, QStringLiteral("got_w%"),
                   0,       OperatorId};
        args.insert(args.end(), textArgs.begin(), textArgs.end());
        for (const QString& label : VatGroupTexts())
            args.push_back(label);
        args.insert(args.end(), {in.gtuEE ? 1 : 0, x.podmiot, offset});
        args.insert(args.end(), totals.valueArgs.begin(), totals.valueArgs.end());
        args.insert(args.end(), totals.joinArgs.begin(), totals.joinArgs.end());
        // The subscriber's correspondence data and the GTU mark go in with the
        // header: two more passes over every invoice (and their undo when the
        // operator answers "No") cost a fifth of the run.
        s->ExecQuery(InvoiceHeaderInsert(QStringLiteral(", FV_NIP2, FV_KOR_NAZWA, FV_CZYADRESDOKORESP, "
                                                        "FV_DATAMODYFIKACJI, FV_KOR_POCZTA, FV_KOR_NRLOKALU, "
                                                        "FV_KOR_ULICA, FV_KOR_MIEJSCOWOSC, FV_KOR_KOD, "
                                                        "FV_KOR_NRDOMU, FV_KOR_JST, FV_KOR_ROLA, FV_GTU_EE, "
                                                        "FV_PODMIOT, FV_NUMER") +
                                             totals.columns,
                                         QStringLiteral(", U_NIP2, U_KOR_NAZWA, U_CZYADRESDOKORESP, Now(), "
                                                        "U_KOR_POCZTA, U_KOR_NRLOKALU, U_KOR_ULICA, "
                                                        "U_KOR_MIEJSCOWOSC, U_KOR_KOD, U_KOR_NRDOMU, "
                                                        "U_KOR_JST, U_KOR_ROLA, if(U_CZYFIRMA=0, :p, 0), "
                                                        ":p, N + :p") +
                                             totals.values,
                                         TOwnDocs::numberText(), invoicePaidAtIssue()) +
                         fv.fromPicked(totals.join),
                     args);
    });
    step(cb, 13); // collected and
    step(cb, 14); // numbered with the headers
    step(cb, 15); // the correspondence data came with the headers
    step(cb, 16);
    // The lines go in with their values: a second pass over every line (and
    // its undo after "No") would cost as much as writing them.
    lines +=
        s->ExecQuery(QStringLiteral(
                         "insert into FvPozycje (FVP_INDEXFAKTURA, FVP_NAZWAUSLUGI, FVP_ILOSC, "
                         "FVP_JEDNMIARY, FVP_SYMBOL, FVP_STAWKAVAT_TXT, FVP_RABAT, FVP_CENABRUTTO, FVP_GTU, "
                         "FVP_STAWKAVAT, FVP_CENANETTO, FVP_WARTOSCBRUTTO, FVP_WARTOSCNETTO, FVP_KWOTAVAT, "
                         "FVP_RABATKWOTA)  select FV_INDEX, if(UFV_CZYJEDNORAZOWA=0, "
                         "concat(UFV_NAZWAUSLUGI, :p), UFV_NAZWAUSLUGI), UFV_ILOSC, UFV_JEDNMIARY, "
                         "UFV_SYMBOL, UFV_STAWKAVAT_TXT, UFV_RABAT, UFV_CENABRUTTO, UFV_GTU, V_STAWKA, "
                         "V_CENANETTO, V_BRUTTO, V_NETTO, V_VAT, V_RABAT from Fv%1join %2 on U=FV_INDEXUSER "
                         "order by FV_INDEX, UFV_INDEX")
                         .arg(fv.join(), fv.i()),
                     {x.suffix})
            .RowsAffected;
    step(cb, 17); // the line values came with the lines
    step(cb, 18); // the totals and
    step(cb, 19); // the payment at issue came with the headers
    step(cb, 20); // the GTU mark came with the headers
}

void makeDemands(TDedicatedSession* s, const TFvAutomatInput& in, const TRunTexts& x, TOwnDocs& pz,
                 const TFvAutomatCallbacks& cb, qint64& lines)
{
    const QString d = iso(in.issueDate);
    step(cb, 21);
    pz.reserve(s);
    pz.pick(
        s,
        billedUsers(x.w, QStringLiteral("(U_AUTOMATYCZNEFAKTURY = 2 OR U_AUTOMATYCZNEFAKTURY = 3)"), x.g) +
            x.order,
        {d, d, d, d});
    step(cb, 22);
    pz.insertHeaders(s, 'P', x.podmiot, in.issueDate, [&](const TArgs& textArgs, int offset) {
        TArgs args{x.place, x.issuer, d, d, iso(in.dueDate), in.paymentForm, 0, OperatorId};
        args.insert(args.end(), textArgs.begin(), textArgs.end());
        args.insert(args.end(), {x.podmiot, offset});
        s->ExecQuery(
            QStringLiteral(
                "insert into Pz (PZ_INDEXUSER, PZ_IMIE, PZ_NAZWISKO, PZ_MIEJSCOWOSC, PZ_WYSTAWIL, "
                "PZ_DATAWYSTAWIENIA, PZ_DATAPLATNOSCI, PZ_FORMAPLATNOSCI, "
                "PZ_ADR_ULICA,PZ_ADR_MIEJSCOWOSC, "
                "PZ_ADR_KOD, PZ_ADR_NRDOMU, PZ_ADR_NRLOKALU, PZ_KWOTAWPLACONA, PZ_OPERATORID, "
                "PZ_NUMERTXT, PZ_PODMIOT, PZ_NUMER)  select U_INDEX, U_IMIE, U_NAZWISKO, :p0, :p1, :p2, "
                "if(U_CZYINDYWTERMINPLATNOSCI=1, date_add(:p3, interval U_INDYWTERMINPLATNOSCI day), "
                ":p4),  "
                "if(U_CZYINDYWTERMINPLATNOSCI=1, U_INDYWTERMINPLATNOSCIFORMA, :p5), vU_ADR_UlicaPelny, "
                "U_ADR_POCZTA, U_ADR_KOD, U_ADR_NRDOMU, U_ADR_NRLOKALU, :p6, :p7, ") +
                TOwnDocs::numberText() + QStringLiteral(", :p, N + :p") + pz.fromPicked(),
            args);
    });
    step(cb, 23); // collected and
    step(cb, 24); // numbered with the headers
    step(cb, 25);
    lines +=
        s->ExecQuery(QStringLiteral(
                         "insert into PzPozycje (PZP_INDEXPZ, PZP_NAZWAUSLUGI, PZP_ILOSC, PZP_JEDNMIARY, "
                         "PZP_SYMBOL, PZP_RABAT, PZP_CENABRUTTO, PZP_WARTOSCBRUTTO, PZP_RABATKWOTA)  select "
                         "PZ_INDEX, if(UFV_CZYJEDNORAZOWA=0, concat(UFV_NAZWAUSLUGI, :p), UFV_NAZWAUSLUGI), "
                         "UFV_ILOSC, UFV_JEDNMIARY, UFV_SYMBOL, UFV_RABAT, UFV_CENABRUTTO, "
                         "cast(UFV_CENABRUTTO * UFV_ILOSC * (1 - UFV_RABAT/100) as decimal(16,2)), "
                         "cast(UFV_CENABRUTTO * UFV_ILOSC * (UFV_RABAT/100) as decimal(16,2)) from "
                         "Pz%1join UserFvPozycje on UFV_INDEXUSER=PZ_INDEXUSER where %2 order by PZ_INDEX, "
                         "UFV_INDEX")
                         .arg(pz.join(), itemTest(x.g)),
                     {x.suffix, d, d})
            .RowsAffected;
    step(cb, 26); // the line values came with the lines
    step(cb, 27);
    finishDemands(s, pz);
    step(cb, 28); // paid at issue with the totals
}

} // namespace

QString FvAutomatServiceSuffix(bool on, int kind, const QDate& issueDate, const QString& text)
{
    if (!on) return QString();
    static const char* const months[] = {"(styczeń)",  "(luty)",        "(marzec)",   "(kwiecień)",
                                         "(maj)",      "(czerwiec)",    "(lipiec)",   "(sierpień)",
                                         "(wrzesień)", "(październik)", "(listopad)", "(grudzień)"};
    switch (kind) {
    case 0:
        return QLatin1Char(' ') + QString::fromUtf8(months[issueDate.month() - 1]);
    case 1:
        return QStringLiteral(" (1-%1.%2.%3)")
            .arg(issueDate.daysInMonth())
            .arg(issueDate.month(), 2, 10, QLatin1Char('0'))
            .arg(issueDate.year());
    case 2:
        return QLatin1Char(' ') + text;
    default:
        return QString();
    }
}

TFvAutomatRemembered ReadFvAutomatRemembered()
{
    TFvAutomatRemembered r;
    r.days = ReadIniInteger(0, QStringLiteral("TFormFvAutomatDni"), 14);
    r.paymentForm = ReadIniString(0, QStringLiteral("TFormFvAutomatComboBox1"), QStringLiteral("przelew"));
    r.addSuffix = ReadIniBool(0, QStringLiteral("TFormFvAutomatCheckBox2"), true);
    r.suffixKind = ReadIniInteger(0, QStringLiteral("TFormFvAutomatRadioGroup1"), 0);
    r.suffixText = ReadIniString(0, QStringLiteral("TFormFvAutomatEdit1"), QString());
    r.gtuEE = ReadIniBool(0, QStringLiteral("TFormFvAutomatCheckBox1"), false);
    return r;
}

void RememberFvAutomatInputs(const TFvAutomatRemembered& r)
{
    try {
        TTransactionGuard t(GlobalSession());
        WriteIniString(0, QStringLiteral("TFormFvAutomatDni"), QString::number(r.days));
        WriteIniString(0, QStringLiteral("TFormFvAutomatComboBox1"), r.paymentForm);
        WriteIniBool(0, QStringLiteral("TFormFvAutomatCheckBox2"), r.addSuffix);
        WriteIniInteger(0, QStringLiteral("TFormFvAutomatRadioGroup1"), r.suffixKind);
        WriteIniString(0, QStringLiteral("TFormFvAutomatEdit1"), r.suffixText);
        WriteIniBool(0, QStringLiteral("TFormFvAutomatCheckBox1"), r.gtuEE);
        t.commit();
    } catch (const std::exception&) {
        // Remembering is a convenience: the run goes on without it.
    }
}

namespace {

// Subscribers of the run holding an invoice or payment demand of the run's
// month issued before it (each temporary table is read once per statement).
int alreadyBilledInMonth(TDedicatedSession* s, const TOwnDocs& fv, const TOwnDocs& pz, const QDate& date)
{
    const QString from = iso(QDate(date.year(), date.month(), 1));
    const QString to = iso(QDate(date.year(), date.month(), date.daysInMonth()));
    const auto earlier = [](const TOwnDocs& docs) {
        return QStringLiteral("select U from %1 join %2 on %3=U where %4 between :p and :p and %5 not in "
                              "(select K from %6)")
            .arg(docs.u(), docs.t(), docs.c(doccol::INDEXUSER), docs.c(doccol::DATAWYSTAWIENIA),
                 docs.c(doccol::INDEX), docs.l());
    };
    return s->GetQueryValueAsInteger(QStringLiteral("select count(distinct U) from (") + earlier(fv) +
                                         QStringLiteral(" union ") + earlier(pz) + QStringLiteral(") b"),
                                     {from, to, from, to});
}

} // namespace

TFvAutomatResult RunFvAutomat(const TFvAutomatInput& in, const TFvAutomatCallbacks& cb)
{
    TFvAutomatResult r;
    TDedicatedSession* s = GlobalSession();
    const auto ask = [&](const QString& text) { return cb.ask ? cb.ask(text) : false; };
    const QString d = iso(in.issueDate);

    step(cb, 1);
    TRunTexts x;
    x.podmiot = in.podmiot;
    step(cb, 2);
    const QString userWhere =
        in.userWhere.trimmed().isEmpty() ? QStringLiteral(" WHERE U_INDEX in (0) ") : in.userWhere;
    x.w = userWhere + QStringLiteral(" AND U_PODMIOT=") + QString::number(x.podmiot);
    x.g = in.group < 0 ? QString() : QStringLiteral(" and UFV_GRUPAUSLUG=%1 ").arg(in.group);
    x.order = in.userOrderBy;

    step(cb, 3);
    if (!ask(QStringLiteral(
            "Operacja generowania dokumentów po zatwierdzeniu jest niemożliwa do wycofania.\r\nAby "
            "w łatwy sposób powrócić do obecnego stanu bazy, zaleca się wykonanie archiwizacji. "
            "\r\nKontynuować?")))
        return r;

    step(cb, 4);
    const QString counted = QStringLiteral(
        " U_AUTOMATYCZNEFAKTURY > 0 AND (select count(*) from UserFvPozycje where UFV_INDEXUSER = U_INDEX) > "
        "0 "
        " and ((U_DATADEAKTYWACJI = :p0) or (U_DATADEAKTYWACJI > :p1)) and (U_DATAAKTYWACJI <= :p2) and "
        "U_POCZEKALNIA<>1 AND U_PODMIOT = :p3 ");
    const TArgs countArgs{QStringLiteral("0000-00-00"), d, d, x.podmiot};
    const int shown = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from vUserdb ") + userWhere +
                                                    QStringLiteral(" AND") + counted,
                                                countArgs);
    const int all =
        s->GetQueryValueAsInteger(QStringLiteral("select count(*) from vUserdb where") + counted, countArgs);
    if (shown != all &&
        !ask(QStringLiteral("Obecne filtrowanie bazy wyklucza z automatycznego generowania dokumentów ") +
             QString::number(all - shown) + QStringLiteral(" użytkowników,") + QStringLiteral("\r\n") +
             QStringLiteral("którzy wg ustawień pownni mieć je wygenerowane automatycznie. ") +
             QStringLiteral("\r\n") + QStringLiteral("Kontynuować?")))
        return r;

    step(cb, 5);
    // Held to the end of the run on every path; a lock that is not ours stops the run.
    TFvAutomatLock lock(s);
    if (!lock.Take(true)) {
        if (cb.error) cb.error(FvAutomatBusyText);
        return r;
    }
    // An import window open elsewhere holds postings this run cannot see; they
    // would stay as credit beside the run's invoices. Bank posting waits for
    // the run through this lock and the run's own.
    TPmPostingLock postings(s);
    if (!postings.Take()) {
        if (cb.error) cb.error(FvAutomatPmBusyText);
        return r;
    }

    step(cb, 6);
    SetVatRateTexts(in.issueDate);
    step(cb, 7);
    x.place = ReadIniString(0, QStringLiteral("MiejscowoscFV"), QString());
    x.issuer = s->GetQueryValueAsString(
        QStringLiteral("select concat_ws(:p1, OP_IMIE, OP_NAZWISKO) from Operator where OP_INDEX=:p2"),
        {QStringLiteral(" "), OperatorId});
    x.suffix = FvAutomatServiceSuffix(in.addSuffix, in.suffixKind, in.issueDate, in.suffixText);
    step(cb, 8);
    RememberFvAutomatInputs({int(in.issueDate.daysTo(in.dueDate)), in.paymentForm, in.addSuffix,
                             in.suffixKind, in.suffixText, in.gtuEE});
    step(cb, 9); // the numbers are taken when the documents are numbered
    step(cb, 10);
    RecalcSaldoBazy();

    TOwnDocs fv{"Fv", "FV", "FvAutomatFv", "FvAutomatFvU", "FvAutomatFvI"};
    TOwnDocs pz{"Pz", "PZ", "FvAutomatPz", "FvAutomatPzU", nullptr};
    fv.create(s);
    pz.create(s);
    try {
        {
            // Read committed: the run's statements lock only the rows they write,
            // not the gaps and source rows, so invoices and subscriber edits on
            // other workstations are not held up while the last question waits.
            if (!s->InTransaction())
                s->ExecQuery(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
            TTransactionGuard t(s);
            qint64 lines = 0;
            makeInvoices(s, in, x, fv, cb, lines, r.refused);
            makeDemands(s, in, x, pz, cb, lines);
            step(cb, 29);
            // Only the one-off items that went into this run's documents are used up.
            s->ExecQuery(
                QStringLiteral("update UserFvPozycje set UFV_CZYAKTYWNA=0 where UFV_CZYJEDNORAZOWA=1 and "
                               "%1 and UFV_INDEXUSER in (select FV_INDEXUSER from Fv%2union all select "
                               "PZ_INDEXUSER from Pz%3)")
                    .arg(itemTest(x.g), fv.join(), pz.join()),
                {d, d});
            r.ran = true;
            r.invoices = fv.count;
            r.demands = pz.count;
            r.f1 = fv.first;
            r.f2 = fv.last;
            r.p1 = pz.first;
            r.p2 = pz.last;
            r.lines = int(lines);

            step(cb, 30);
            const std::vector<TToSettle> docs = documentsToSettle(s, fv, pz);
            r.settled = int(docs.size());
            if (cb.progress) cb.progress(0, r.settled);
            // Each kind in one go: the same links as document after document.
            int done = 0;
            for (const char* letter : {"F", "P"}) {
                const QString kind = QString::fromLatin1(letter);
                std::vector<int> indexes;
                for (const TToSettle& doc : docs)
                    if (doc.kind == kind) indexes.push_back(doc.index);
                if (indexes.empty()) continue;
                if (!SettleDocuments(kind, indexes))
                    throw EDatabaseError(QStringLiteral("Nie udało się rozliczyć dokumentów %1 nr %2 - %3.")
                                             .arg(kind)
                                             .arg(indexes.front())
                                             .arg(indexes.back()));
                done += int(indexes.size());
                if (cb.progress) cb.progress(done, r.settled);
            }

            step(cb, 31);
            WriteIniInteger(0, QStringLiteral("IndexStartFV"), fv.first);
            WriteIniInteger(0, QStringLiteral("IndexEndFV"), fv.last);
            WriteIniInteger(0, QStringLiteral("IndexStartPZ"), pz.first);
            WriteIniInteger(0, QStringLiteral("IndexEndPZ"), pz.last);
            BeepAsync();

            step(cb, 32);
            const QString counts = QString::number(fv.count) + QStringLiteral(" faktur oraz ") +
                                   QString::number(pz.count) + QStringLiteral(" poleceń zapłaty");
            // A second run for a billed month prepares everything again: the
            // operator is told how many would be billed twice before storing it.
            const int billedBefore = alreadyBilledInMonth(s, fv, pz, in.issueDate);
            const QString month = in.issueDate.toString(QStringLiteral("MM/yyyy"));
            const QString twice =
                billedBefore == 0
                    ? QString()
                    : QStringLiteral("Uwaga: %1 użytkowników z tego generowania ma już fakturę lub polecenie "
                                     "zapłaty wystawione za okres %2.\r\n")
                          .arg(billedBefore)
                          .arg(month);
            const QString skipped =
                r.refused.isEmpty()
                    ? QString()
                    : QStringLiteral("Bez faktury (pozycja szablonu ze stawką VAT, której program nie zna): "
                                     "%1 użytkowników:\r\n%2\r\n")
                          .arg(r.refused.size())
                          .arg(r.refused.join(QStringLiteral("\r\n")));
            if (ask(QStringLiteral("Wygenerowano i rozliczono ") + counts + QStringLiteral("\r\n") + skipped +
                    twice + QStringLiteral("Czy chcesz zapisać wygenerowane dokumenty?")) &&
                (billedBefore == 0 ||
                 ask(QStringLiteral("%1 użytkowników otrzyma drugi dokument za okres %2.\r\nCzy na pewno "
                                    "zapisać wygenerowane dokumenty?")
                         .arg(billedBefore)
                         .arg(month)))) {
                t.commit();
                r.committed = true;
                LogEvent(QStringLiteral("Wygenerowano ") + counts);
                for (const QString& one : r.refused)
                    LogEvent(QStringLiteral("Faktura automatyczna niewystawiona (nieznana stawka VAT): ") +
                             one);
                settleCreditBesideRunDocuments(s, fv, pz);
            }
        }
        step(cb, 33);
        fv.drop(s);
        pz.drop(s);
        RecalcSaldoBazy();
    } catch (...) {
        // The guard has rolled back; the log line stays, the lock goes with `lock`.
        LogEvent(FvAutomatErrorLogText);
        try {
            fv.drop(s);
            pz.drop(s);
        } catch (...) {
        }
        throw;
    }
    return r;
}

QString InvoiceHeaderInsert(const QString& extraColumns, const QString& extraValues,
                            const QString& numberText, const QString& paid)
{
    return QStringLiteral("insert into Fv (FV_INDEXUSER, FV_IMIE, FV_NAZWISKO, FV_MIEJSCOWOSC, FV_WYSTAWIL, "
                          "FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, FV_FORMAPLATNOSCI, FV_ADR_ULICA, "
                          "FV_ADR_MIEJSCOWOSC, FV_ADR_KOD, FV_ADR_NRDOMU, FV_ADR_NRLOKALU, FV_KWOTAWPLACONA, "
                          "FV_OPERATORID, FV_NUMERTXT, FV_OPISVAT_A, FV_OPISVAT_B, FV_OPISVAT_C, "
                          "FV_OPISVAT_D, FV_OPISVAT_G, FV_OPISVAT_NP, FV_OPISVAT, FV_NIP") +
           extraColumns +
           QStringLiteral(
               ")  select U_INDEX, U_IMIE, U_NAZWISKO, :p0, :p1, :p2, "
               "if(U_CZYINDYWTERMINPLATNOSCI=1, date_add(:p3, interval U_INDYWTERMINPLATNOSCI day), "
               ":p4), if(U_CZYINDYWTERMINPLATNOSCI=1, U_INDYWTERMINPLATNOSCIFORMA, :p5), "
               "vU_ADR_UlicaPelny, U_ADR_POCZTA, U_ADR_KOD, U_ADR_NRDOMU, U_ADR_NRLOKALU, ") +
           paid + QStringLiteral(", :p7, ") + numberText +
           QStringLiteral(", :p9, :p10, :p11, :p12, :p13, :p14, :p15, U_NIP") + extraValues;
}
