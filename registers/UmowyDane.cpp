/*
 * Numbers, fills, stamps and regenerates contract documents of table Umowy, manages their stored
 * printouts and builds the WHERE and ORDER BY of their list. Numbering settings come from
 * ReadUmowaNumbering and are formatted by UmowaNumberText. nextNumber and numberTaken take a
 * reader, so callers run them through the shared reader while SettleUmowaNumber runs them through
 * the uncommitted one. FillNewUmowa gives an inserted row its defaults and a provisional number.
 * ApplyProtocolNumbering then replaces number and period for protocol kinds, and StampUmowa
 * records the operator before a post. Values reach the database bound as :pN through
 * GlobalSession().
 */
#include "registers/UmowyDane.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/TextVariables.h"
#include "platform/Rtf.h"

#include <QDateTime>

const QString UmowaBilansOtwarciaMessage =
    QStringLiteral("Umowa przeniesiona bilansem otwarcia. Nie możesz jej drukować ani edytować");

namespace {

// ISO text (yyyy-MM-dd) so the server's year(), month() and DATE_ADD read the bound value as a
// date.
QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

TUmowaNumbering ReadUmowaNumbering()
{
    // The fallbacks match the struct's own defaults, so a missing setting and a fresh
    // TUmowaNumbering agree: no masks, no company name, monthly numbering.
    TUmowaNumbering n;
    n.maskStart = ReadIniString(0, QStringLiteral("MaskaUmowaPoczatek"), QString());
    n.maskEnd = ReadIniString(0, QStringLiteral("MaskaUmowaKoniec"), QString());
    n.companyInNumber = ReadIniBool(0, QStringLiteral("SkrotFirmyWNumeracji"), false);
    n.monthly = ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true);
    return n;
}

QString UmowaNumberText(const TUmowaNumbering& n, const QString& typedNumber, int podmiot,
                        const QDate& concluded)
{
    // The typed number sits between the two masks, e.g. masks "UM/" and "" with typed "12" give
    // "UM/12".
    QString t = n.maskStart + typedNumber + n.maskEnd;
    // Company 2 and up always gets "/" plus its P_SKROT, company 1 only when companyInNumber is
    // set, and 0 or below never; each such call runs one query.
    if (podmiot > 1 || (n.companyInNumber && podmiot == 1))
        t += QLatin1Char('/') +
             GlobalSession()->GetQueryValueAsString(
                 QStringLiteral("select P_SKROT from Podmioty where P_INDEX=:p1"), {podmiot});
    // Monthly numbering adds the bare month number without a leading zero, e.g. "UM/12/X/3" for
    // March in company X, before the year.
    if (n.monthly) t += QLatin1Char('/') + QString::number(concluded.month());
    return t + QLatin1Char('/') + QString::number(concluded.year());
}

namespace {

int nextNumber(const TIntReader& read, const QDate& concluded, int podmiot, bool monthly)
{
    // The same date text is bound once per year() or month() use, which is why the monthly query
    // takes it twice (:p1 and :p2).
    const QString d = dateText(concluded);
    const int max =
        monthly ? read(QStringLiteral(
                           "select max(UM_NUMER) from Umowy where year(UM_DATAZAWARCIA) = year(:p1) and "
                           "month(UM_DATAZAWARCIA) = month(:p2) and UM_NUMER is not null and UM_INDEX>0 "
                           "and UM_PODMIOT=:p3"),
                       {d, d, podmiot})
                : read(QStringLiteral(
                           "select max(UM_NUMER) from Umowy where year(UM_DATAZAWARCIA) = year(:p1) and "
                           "UM_NUMER is not null and UM_INDEX>0 and UM_PODMIOT=:p2"),
                       {d, podmiot});
    // The next number is the period's highest UM_NUMER of that company plus one; rows with
    // UM_INDEX of 0 or below are left out of the maximum.
    return max + 1;
}

bool numberTaken(const TIntReader& read, const QString& numberText, int podmiot, int exceptIndex)
{
    // UM_INDEX<>exceptIndex keeps the document's own row from counting as a clash, so re-saving a
    // row with its own number text is not "taken".
    return read(QStringLiteral(
                    "select count(*) from Umowy where UM_NUMERTXT=:p1 and UM_INDEX<>:p2 and UM_INDEX>0 "
                    "and UM_PODMIOT=:p3"),
                {numberText, exceptIndex, podmiot}) > 0;
}

} // namespace

// Runs through SharedQueryInteger; SettleUmowaNumber calls nextNumber directly with its
// uncommitted reader instead.
int NextUmowaNumber(const QDate& concluded, int podmiot, bool monthly)
{
    return nextNumber(SharedQueryInteger, concluded, podmiot, monthly);
}

bool UmowaNumberTaken(const QString& numberText, int podmiot, int exceptIndex)
{
    return numberTaken(SharedQueryInteger, numberText, podmiot, exceptIndex);
}

// The lock word is per company, e.g. "nrUM.2" for company 2, so numbering of different companies
// does not wait on each other.
QString UmowaNumberingLock(int podmiot)
{
    return QStringLiteral("nrUM.%1").arg(podmiot);
}

TSettledNumber SettleUmowaNumber(TQuery& q, const TUmowaNumbering& n)
{
    // The current number text is returned unchanged in every early exit below.
    const QString current = q.FieldByName(col::UM_NUMERTXT)->AsString();
    const int kind = q.FieldByName(col::UM_CZYANEKS)->AsInteger();
    // Protocol kinds (ukPzo, ukInformacja) and any other value leave numbering to
    // ApplyProtocolNumbering and return without a check.
    if (kind != ukUmowa && kind != ukAneks) return {QString(), current};
    // Duplicates are allowed and exist in imported databases: only a new
    // document or a number the operator changed is checked.
    if (NumberKeptByEdit(q, col::UM_NUMERTXT)) return {QString(), current};
    // Past any transaction: what another workstation saved a moment ago counts.
    const TIntReader read = SharedUncommittedQueryInteger;
    const int own = q.FieldByName(col::UM_INDEX)->AsInteger();
    const int podmiot = q.FieldByName(col::UM_PODMIOT)->AsInteger();
    const QDate concluded = q.FieldByName(col::UM_DATAZAWARCIA)->AsDate();
    // Filled by SettleNumber through its last argument; it is only written to the row when the
    // result reports a replacement.
    int number = 0;
    // The three lambdas capture read, podmiot, own, concluded and n by reference, so they are
    // valid only for the duration of this call: one tests a text for clashes, one gives the next
    // number and one formats a number into its text.
    const TSettledNumber out = SettleNumber(
        current, [&](const QString& t) { return numberTaken(read, t, podmiot, own); },
        [&] { return nextNumber(read, concluded, podmiot, n.monthly); },
        [&](int k) { return UmowaNumberText(n, QString::number(k), podmiot, concluded); }, number);
    // Both the numeric UM_NUMER and its text are written together so the next max(UM_NUMER) and
    // the clash check stay consistent.
    if (out.Replaced()) {
        q.FieldByName(col::UM_NUMER)->SetAsInteger(number);
        q.FieldByName(col::UM_NUMERTXT)->SetAsString(out.Given);
    }
    return out;
}

QString UmowaProtocolNumberText(int kind, const QString& customerNumber, const QDate& day)
{
    // Any kind other than ukInformacja gets "PZO_", e.g. customer "123" gives "PZO_123_" plus the
    // day as yyyyMMdd.
    return (kind == ukInformacja ? QStringLiteral("INF_") : QStringLiteral("PZO_")) + customerNumber +
           QLatin1Char('_') + day.toString(QStringLiteral("yyyyMMdd"));
}

QDate UmowaPeriodEnd(const QDate& start, int months)
{
    // Subtracting one day before adding months gives the day before the same date, e.g. a start on
    // the 1st with 24 months ends on the last day of the previous month 24 months later.
    const double d = GlobalSession()->GetQueryValueAsDateTime(
        QStringLiteral("select DATE_ADD(DATE_ADD(:p1, INTERVAL -1 DAY), INTERVAL :p2 MONTH)"),
        {dateText(start), months});
    // A zero or negative server value (no result) gives an invalid QDate instead of a date near
    // the epoch.
    return d > 0 ? DoubleToDateTime(d).date() : QDate();
}

void FillNewUmowa(TQuery& q, int userIndex, const QDate& today)
{
    TDedicatedSession* s = GlobalSession();
    q.FieldByName(col::UM_INDEXUSER)->SetAsInteger(userIndex);
    // The company comes from the subscriber, not the operator, and decides both the company part
    // of the number and which numbers count in NextUmowaNumber.
    const int podmiot = s->GetQueryValueAsInteger(
        QStringLiteral("select U_PODMIOT from Userdb where U_INDEX=:p1"), {userIndex});
    q.FieldByName(col::UM_PODMIOT)->SetAsInteger(podmiot);
    q.FieldByName(col::UM_DATASTART)->SetAsDate(today);
    q.FieldByName(col::UM_DATAZAWARCIA)->SetAsDate(today);
    const int months = ReadIniInteger(0, QStringLiteral("UmowaOkres"), 24);
    // With UmowaOkres 0 or below the end date is left as the row has it.
    if (months > 0) q.FieldByName(col::UM_DATAKONIEC)->SetAsDate(UmowaPeriodEnd(today, months));
    // Clearing UM_CZYANEKS makes the new row an ukUmowa, the kind that gets a number below.
    for (const TDbColumn& f :
         {col::UM_CZYPODPISANA, col::UM_CZYWYDRUKOWANA, col::UM_CZYNIEAKTYWNA, col::UM_CZYANEKS})
        q.FieldByName(f)->SetAsInteger(0);
    q.FieldByName(col::UM_TYTUL)
        ->SetAsString(ReadIniString(0, QStringLiteral("UmowaTytul"),
                                    QStringLiteral("O świadczenie usług dostępu do internetu")));
    // Only the numeric part is provisional here; UM_NUMERTXT is not set and the number is settled
    // again at saving by SettleUmowaNumber.
    q.FieldByName(col::UM_NUMER)
        ->SetAsInteger(
            NextUmowaNumber(today, podmiot, ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true)));
}

void StampUmowa(TQuery& q)
{
    q.FieldByName(col::UM_OPERATORID)->SetAsInteger(OperatorId);
    q.FieldByName(col::UM_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
}

void ApplyProtocolNumbering(TQuery& q, const QDate& today)
{
    const int kind = q.FieldByName(col::UM_CZYANEKS)->AsInteger();
    // Contracts and annexes keep their number and period; only the two protocol kinds pass.
    if (kind != ukPzo && kind != ukInformacja) return;
    q.FieldByName(col::UM_NUMER)->SetAsInteger(0);
    q.FieldByName(col::UM_DATASTART)->SetAsDate(QDate());
    q.FieldByName(col::UM_DATAKONIEC)->SetAsDate(QDate());
    // A stored protocol keeps the number it was given (the day in it is the
    // day it was made), unless its kind was changed here.
    TField* text = q.FieldByName(col::UM_NUMERTXT);
    // Only an edit that did not change UM_CZYANEKS may keep the stored text; an insert or a
    // changed kind always gets a fresh one.
    if (q.State() == dsEdit && !q.CellChanged(q.FieldByName(col::UM_CZYANEKS)->Index())) {
        // Cell reads the row's stored value by 0-based row, hence RecNo() - 1, so the text comes
        // from what was loaded rather than the field being edited.
        const QString stored = QString::fromUtf8(q.Cell(q.RecNo() - 1, text->Index()));
        // An empty stored text falls through and a new protocol number is built as for a new row.
        if (!stored.isEmpty()) {
            text->SetAsString(stored);
            return;
        }
    }
    const QString customer = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX=:p1"),
        {q.FieldByName(col::UM_INDEXUSER)->AsInteger()});
    text->SetAsString(UmowaProtocolNumberText(kind, customer, today));
}

void UpdateUmowaText(int umIndex, const TUmowaExpander& expand)
{
    TDedicatedSession* s = GlobalSession();
    auto doc = s->OpenQuery(
        QStringLiteral("select UM_INDEXSZABLON, UM_INDEXUSER from Umowy where UM_INDEX=:p1"), {umIndex});
    // A missing document or one without a template (index 0 or below) returns without writing
    // anything.
    if (doc->IsEmpty()) return;
    const int templ = doc->FieldByName(col::UM_INDEXSZABLON)->AsInteger();
    const int user = doc->FieldByName(col::UM_INDEXUSER)->AsInteger();
    if (templ <= 0) return;
    auto t =
        s->OpenQuery(QStringLiteral("select SZ_TRESC, SZ_TRESC2 from Szablony where SZ_INDEX=:p1"), {templ});
    // A template index that no longer finds a row expands two empty texts, so the stored texts are
    // then overwritten with empty expansions.
    const QString body1 = t->IsEmpty() ? QString() : t->FieldByName(col::SZ_TRESC)->AsString();
    const QString body2 = t->IsEmpty() ? QString() : t->FieldByName(col::SZ_TRESC2)->AsString();
    // A caller-given expander replaces both built-in expansions; otherwise RTF bodies get the
    // RTF-aware expansion.
    const auto run = [&](const QString& text) {
        if (expand) return expand(umIndex, text);
        // A subscriber's "\\", "{" or "}" would otherwise break the RTF body.
        return LooksLikeRtf(text) ? ExpandTextVariablesRtf(QStringLiteral("Umowa"), umIndex, text)
                                  : ExpandTemplateVariables(QStringLiteral("Umowa"), umIndex, text);
    };
    const QString text1 = run(body1);
    const QString text2 = run(body2);
    // Only a stored 1 sends the addressee to the correspondence address; any other value reuses
    // the subscriber's address.
    const bool toCorrespondence =
        s->GetQueryValueAsInteger(QStringLiteral("select U_CZYADRESDOKORESP from vUserdb where U_INDEX=:p1"),
                                  {user}) == 1;
    const QString address = s->GetQueryValueAsString(
        QStringLiteral("select vU_ADR_Adres2 from vUserdb where U_INDEX=:p1"), {user});
    const QString addressee =
        toCorrespondence ? s->GetQueryValueAsString(
                               QStringLiteral("select vU_KOR_Adres from vUserdb where U_INDEX=:p1"), {user})
                         : address;
    const TExecResult r = s->ExecQuery(
        QStringLiteral(
            "update Umowy set UM_DATAMODYFIKACJI=now(), UM_TRESC=:p1, UM_TRESC2=:p2, UM_KLIENTTXT=:p3, "
            "UM_ODBIORCATXT=:p4 where UM_INDEX=:p5"),
        {text1, text2, address, addressee, umIndex});
    // No affected row means the document vanished between the read and the update, and the call
    // fails instead of silently doing nothing.
    if (r.RowsAffected == 0) throw EDatabaseError(ERowChangedMessage);
}

void DeleteStoredUmowaPrintout(const QString& umIndexText)
{
    // The printout key is "UmowaID" followed by the index text, e.g. "UmowaID42";
    // HasStoredUmowaPrintout builds the same key from an int.
    GlobalSession()->ExecQuery(QStringLiteral("delete from MagazynBlob where MB_NAZWA=:p1"),
                               {QStringLiteral("UmowaID") + umIndexText});
}

bool HasStoredUmowaPrintout(int umIndex)
{
    return !GlobalSession()->IsQueryEmpty(QStringLiteral("select 1 from MagazynBlob where MB_NAZWA=:p1"),
                                          {QStringLiteral("UmowaID") + QString::number(umIndex)});
}

QString UmowaDocumentName(int kind, const QString& numberText)
{
    static const char* const prefixes[] = {"Umowa_", "Aneks_", "Pzo_", "Info_"};
    // Kinds outside 0-3 fall back to the contract prefix rather than reading past the array.
    const char* prefix = kind >= 0 && kind <= 3 ? prefixes[kind] : prefixes[0];
    // numberText is copied first because replace changes its string in place, e.g. "UM/12/3/X"
    // becomes "Umowa_UM_12_3_X".
    return QString::fromLatin1(prefix) + QString(numberText).replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString UmowaPortalKind(int kind)
{
    static const char* const kinds[] = {"UM_UMOWA", "UM_ANEKS", "UM_PZO", "UM_INFO"};
    // The same fallback as UmowaDocumentName: an unknown kind reports "UM_UMOWA".
    return QString::fromLatin1(kind >= 0 && kind <= 3 ? kinds[kind] : kinds[0]);
}

QString UmowyListWhere(const TUmowyListFilter& f, TArgs& args)
{
    // Args is rebuilt from empty, so placeholder numbers always start at :p1.
    args.clear();
    QString w = QStringLiteral(" WHERE (1=1) AND (UM_INDEX>0) ");
    // Each bound value is appended and named by the list's new size, so the first is :p1, the
    // second :p2 and so on, in the order the clauses are built.
    const auto bind = [&args](const TArg& v) {
        args.push_back(v);
        return QStringLiteral(":p%1").arg(args.size());
    };
    if (!f.SearchText.isEmpty()) {
        // The text is a bound value; its % and _ are matched as they are.
        const QString p = QLatin1Char('%') + EscapeLikeText(f.SearchText) + QLatin1Char('%');
        // The pattern is bound six times, once per compared column, taking :p1 to :p6 when search
        // text is given; a following From would then be :p7.
        w += QStringLiteral(" AND ( (UM_NUMERTXT LIKE ") + bind(p) +
             QStringLiteral(") \r\n OR (UM_User LIKE ") + bind(p) +
             QStringLiteral(")\r\n OR (DATE_FORMAT(UM_DATAZAWARCIA, '%Y-%m-%d') LIKE ") + bind(p) +
             QStringLiteral(")\r\n OR (DATE_FORMAT(UM_DATAMODYFIKACJI, '%Y-%m-%d') LIKE ") + bind(p) +
             QStringLiteral(")\r\n OR (DATE_FORMAT(UM_DATASTART, '%Y-%m-%d') LIKE ") + bind(p) +
             QStringLiteral(")\r\n OR (DATE_FORMAT(UM_DATAKONIEC, '%Y-%m-%d') LIKE ") + bind(p) +
             QStringLiteral(") )\r\n");
    }
    if (f.OnlyUnsigned) w += QStringLiteral(" AND (UM_CZYPODPISANA=0) \r\n");
    if (f.From.isValid()) w += QStringLiteral(" AND UM_DATAZAWARCIA>=") + bind(dateText(f.From));
    if (f.To.isValid()) w += QStringLiteral(" AND UM_DATAZAWARCIA<=") + bind(dateText(f.To));
    // The id list is the program's own numbers, never typed text.
    if (!f.MainUserIdList.isEmpty())
        w += QStringLiteral(" AND (UM_INDEXUSER ") + f.MainUserIdList + QStringLiteral(") \r\n");
    // 0 keeps only documents ending today; N keeps those ending from Today through Today plus N
    // days, so Today must be set whenever this filter is on.
    if (f.EndingWithinDays >= 0)
        w += QStringLiteral(" AND UM_DATAKONIEC>=") + bind(dateText(f.Today)) +
             QStringLiteral(" AND UM_DATAKONIEC<=") + bind(dateText(f.Today.addDays(f.EndingWithinDays)));
    return w + kCrLf;
}

void TListSort::Click(int column, const QString& field, const QStringList& numberKeys)
{
    // Repeated clicks on one column cycle 1, 2, 0 (ascending, descending, off); a click on another
    // column starts it ascending.
    if (column == Column)
        Direction = (Direction + 1) % 3;
    else {
        Column = column;
        Direction = 1;
    }
    // A plain column fills slot 0 only; the number column writes up to three keys into slots 0-2,
    // ignoring any beyond the third.
    if (numberKeys.isEmpty())
        Slots[0] = field;
    else
        for (int i = 0; i < 3 && i < numberKeys.size(); ++i)
            Slots[i] = numberKeys[i];
}

QString TListSort::OrderBy(const QString& tail) const
{
    if (Direction == 0) return QString();
    const QString dir = Direction == 1 ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QStringList keys;
    // Empty slots are skipped and every key gets the same direction, e.g. slots "A" and "B"
    // descending give " order by A DESC, B DESC" plus tail.
    for (const QString& k : Slots)
        if (!k.isEmpty()) keys << k + dir;
    // Even with a direction set, no filled slot means no ORDER BY at all, and the tail is dropped
    // with it.
    if (keys.isEmpty()) return QString();
    return QStringLiteral(" order by ") + keys.join(QStringLiteral(", ")) + tail;
}
