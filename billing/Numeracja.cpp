/*
 * Numbers documents per kind and period. A kind letter selects its table's columns. A reservation
 * takes a named lock keyed by kind, company and period, then reads the period's highest number
 * plus one, so the caller has to insert and commit its document before calling Release. The
 * printed number text is built from the invoice masks in the settings, the company's short name
 * and a month or year suffix. Checks for reused texts, duplicates and today's gaps read through
 * the shared tables session, and monthly versus yearly numbering comes from NumeracjaMiesieczna,
 * which defaults to monthly.
 */
#include "billing/Numeracja.h"

#include "billing/DokumentSzkic.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/RunLocks.h"

namespace {

// The column names that every numbering query of a kind is built from; the text and key columns
// serve the reuse check.
struct TNumberedTable
{
    const char* table;
    TDbColumn number;         // FV_NUMER
    TDbColumn date;           // FV_DATAWYSTAWIENIA
    const TDbColumn* podmiot; // nullptr: one sequence for the whole database
    TDbColumn text;           // FV_NUMERTXT
    TDbColumn key;            // FV_INDEX
};

// The tables are built once, on the first call; any letter other than F, K, P, O or N throws
// instead of falling back to a table.
const TNumberedTable& numberedTable(char kind)
{
    static const TNumberedTable fv{
        "Fv", col::FV_NUMER, col::FV_DATAWYSTAWIENIA, &col::FV_PODMIOT, col::FV_NUMERTXT, col::FV_INDEX};
    static const TNumberedTable fvk{
        "Fvk",         col::FVK_NUMER, col::FVK_DATAWYSTAWIENIA, &col::FVK_PODMIOT, col::FVK_NUMERTXT,
        col::FVK_INDEX};
    static const TNumberedTable pz{
        "Pz", col::PZ_NUMER, col::PZ_DATAWYSTAWIENIA, &col::PZ_PODMIOT, col::PZ_NUMERTXT, col::PZ_INDEX};
    static const TNumberedTable o{"Oplaty",        col::O_NUMER,    col::O_DATAWPLATY,
                                  &col::O_PODMIOT, col::O_NUMERTXT, col::O_INDEX};
    static const TNumberedTable nota{"Nota",  col::NO_NUMER,    col::NO_DATAWYSTAWIENIA,
                                     nullptr, col::NO_NUMERTXT, col::NO_INDEX};
    switch (kind) {
    case 'F':
        return fv;
    case 'K':
        return fvk;
    case 'P':
        return pz;
    case 'O':
        return o;
    case 'N':
        return nota;
    default:
        throw EDatabaseError(QStringLiteral("Nieznany rodzaj dokumentu: %1").arg(QLatin1Char(kind)));
    }
}

} // namespace

QString NamedLockPrefix(TDedicatedSession* s)
{
    return DatabaseLockPrefix(s);
}

// Period bounds, for example: 2025-03-17 under monthly numbering gives 2025-03-01 up to 2025-04-01
// and the lock name "nrN.0.2025-03"; under yearly numbering it gives 2025-01-01 up to 2026-01-01
// and "nrN.0.2025".
TNumberReservation::TNumberReservation(char kind, const QDate& date, int podmiotId,
                                       TDedicatedSession* session)
    : m_session(session ? session : SharedTablesSession()), m_podmiot(podmiotId)
{
    const TNumberedTable& t = numberedTable(kind);
    const bool monthly = MonthlyNumbering();
    QDate first, next;
    if (monthly) {
        first = QDate(date.year(), date.month(), 1);
        next = first.addMonths(1);
    } else {
        first = QDate(date.year(), 1, 1);
        next = first.addYears(1);
    }
    // The lock is taken before the maximum is read, so two reservations of the same kind, company
    // and period run one after the other and never read the same maximum.
    m_lock.emplace(m_session, QStringLiteral("nr%1.%2.%3")
                                  .arg(QString(QLatin1Char(kind)), QString::number(podmiotId),
                                       monthly ? first.toString(QStringLiteral("yyyy-MM"))
                                               : first.toString(QStringLiteral("yyyy"))));
    // If reading fails, the lock is given up before the error goes on to the caller.
    try {
        // The period as a date range, so that the date index serves the query.
        // A kind without companies compares the company with itself.
        const QString sql =
            QStringLiteral("select coalesce(max(%1),0) from %2 where %3 >= :p1 and %3 < :p2 and %1 is "
                           "not null and %4=:p3")
                .arg(t.number.Text(), QString::fromLatin1(t.table), t.date.Text(),
                     t.podmiot ? t.podmiot->Text() : QString::number(podmiotId));
        // A period with no numbered rows gives coalesce 0, so its first number is 1.
        m_number = UncommittedQueryInteger(
                       m_session, sql, {first.toString(Qt::ISODate), next.toString(Qt::ISODate), podmiotId}) +
                   1;
    } catch (...) {
        Release();
        throw;
    }
}

TNumberReservation::~TNumberReservation() = default;

// Letting go of the lock allows the next reserver of this period to read the maximum, which by
// then includes whatever was committed under the reservation.
void TNumberReservation::Release()
{
    m_lock.reset();
}

int PodmiotOfFv(int fvIndex)
{
    return SharedTablesSession()->GetQueryValueAsInteger(
        QStringLiteral("select FV_PODMIOT from Fv where FV_INDEX=:p1"), {fvIndex});
}

int PodmiotOfUser(int userIndex)
{
    return SharedTablesSession()->GetQueryValueAsInteger(
        QStringLiteral("select U_PODMIOT from Userdb where U_INDEX=:p1"), {userIndex});
}

bool MonthlyNumbering()
{
    return ReadIniBool(0, QStringLiteral("NumeracjaMiesieczna"), true);
}

// Example: 2025-03-05 and 2025-07-01 share a period only under yearly numbering; a different year
// never does.
bool SameNumberingPeriod(const QDate& a, const QDate& b)
{
    return a.year() == b.year() && (a.month() == b.month() || !MonthlyNumbering());
}

QString PodmiotShortName(int podmiotId)
{
    return SharedTablesSession()->GetQueryValueAsString(
        QStringLiteral("select P_SKROT from Podmioty where P_INDEX=:p1"), {podmiotId});
}

namespace {

// The month is not zero-padded: March 2025 gives "/3/2025" under monthly numbering and "/2025"
// under yearly numbering.
QString periodSuffix(const QDate& date, bool monthly)
{
    if (monthly) return QStringLiteral("/%1/%2").arg(date.month()).arg(date.year());
    return QStringLiteral("/%1").arg(date.year());
}

} // namespace

// The masks apply only to kinds F and K. With kind N, an empty text and company 0, only the period
// suffix remains, which is how a note's number suffix is built.
QString DocumentNumberText(char kind, const QString& numberText, int podmiotId, const QDate& issueDate)
{
    QString text;
    if (kind == 'F')
        text = ReadIniString(0, QStringLiteral("MaskaFvPoczatek"), QString()) + numberText +
               ReadIniString(0, QStringLiteral("MaskaFvKoniec"), QString());
    else if (kind == 'K')
        text = ReadIniString(0, QStringLiteral("MaskaFvkPoczatek"), QString()) + numberText +
               ReadIniString(0, QStringLiteral("MaskaFvkKoniec"), QString());
    else
        text = numberText;
    // A company above 1 always gets its short name; company 1 gets it only on invoices, and only
    // when SkrotFirmyWNumeracji is set.
    if (podmiotId > 1) text += QLatin1Char('/') + PodmiotShortName(podmiotId);
    if ((kind == 'F' || kind == 'K') && podmiotId == 1 &&
        ReadIniBool(0, QStringLiteral("SkrotFirmyWNumeracji"), false))
        text += QLatin1Char('/') + PodmiotShortName(1);
    return text + periodSuffix(issueDate, MonthlyNumbering());
}

QString DocumentNumberText(char kind, int number, int podmiotId, const QDate& issueDate)
{
    return DocumentNumberText(kind, QString::number(number), podmiotId, issueDate);
}

QString OplataNumberText(int number, int podmiotId, const QDate& paymentDate)
{
    // The short name is looked up only when it will be used, meaning for a company above 1.
    return OplataNumberText(number, podmiotId, podmiotId > 1 ? PodmiotShortName(podmiotId) : QString(),
                            MonthlyNumbering(), paymentDate);
}

QString OplataNumberText(int number, int podmiotId, const QString& shortName, bool monthly,
                         const QDate& paymentDate)
{
    QString text = QString::number(number);
    if (podmiotId > 1) text += QLatin1Char('/') + shortName;
    return text + periodSuffix(paymentDate, monthly);
}

// Excluding ownIndex means a document saved again with its unchanged text does not clash with
// itself.
bool NumberTextInUse(char kind, const QString& numberText, int ownIndex)
{
    const TNumberedTable& t = numberedTable(kind);
    return !SharedTablesSession()->IsQueryEmpty(
        QStringLiteral("select (1) from %1 where %2=:p1 and %3<>:p2")
            .arg(QString::fromLatin1(t.table), t.text.Text(), t.key.Text()),
        {numberText, ownIndex});
}

int FindTodayNumberGap(char kind)
{
    return FindTodayNumberGap(kind, CurrentPodmiotId);
}

// This returns the smallest number that follows one of today's numbers and is not itself used
// today. Example: if today's numbers are 4, 5 and 7, the candidates are 5, 6 and 8; 5 is taken, so
// the result is 6. It returns 0 when no document of the kind is dated today, and for kinds other
// than F and K.
int FindTodayNumberGap(char kind, int podmiotId)
{
    TDedicatedSession* s = SharedTablesSession();
    if (kind == 'F') {
        if (s->IsQueryEmpty(QStringLiteral("select (1) from Fv where FV_DATAWYSTAWIENIA=CURDATE()")))
            return 0;
        return s->GetQueryValueAsInteger(
            QStringLiteral(
                "select (FV_NUMER+1) as Numer from Fv where (FV_NUMER+1) not in (select FV_NUMER from Fv "
                "where FV_DATAWYSTAWIENIA=CURDATE()) and FV_DATAWYSTAWIENIA=CURDATE() and FV_PODMIOT=:p1 "
                "order by Numer limit 1"),
            {podmiotId});
    }
    if (kind == 'K') {
        if (s->IsQueryEmpty(QStringLiteral("select (1) from Fvk where FVK_DATAWYSTAWIENIA=CURDATE()")))
            return 0;
        return s->GetQueryValueAsInteger(
            QStringLiteral(
                "select (FVK_NUMER+1) as Numer from Fvk where (FVK_NUMER+1) not in (select FVK_NUMER from "
                "Fvk where FVK_DATAWYSTAWIENIA=CURDATE()) and FVK_DATAWYSTAWIENIA=CURDATE() and "
                "FVK_PODMIOT=:p1 order by Numer limit 1"),
            {podmiotId});
    }
    return 0;
}

int DuplicateNumberCount(char kind, const QString& numberText)
{
    return DuplicateNumberCount(kind, numberText, CurrentPodmiotId);
}

// The result counts the other documents of the company that carry the same text. It returns 0 for
// kinds other than F and K, and on a day when none of the kind has been issued yet.
int DuplicateNumberCount(char kind, const QString& numberText, int podmiotId)
{
    TDedicatedSession* s = SharedTablesSession();
    // Asked of a new document: in the table it counts itself, in its editor's
    // draft it is no row of the shared table yet.
    const int own = DocumentDraftOpen() ? 0 : 1;
    if (kind == 'F') {
        if (s->IsQueryEmpty(QStringLiteral("select (1) from Fv where FV_DATAWYSTAWIENIA=CURDATE()")))
            return 0;
        return s->GetQueryValueAsInteger(
                   QStringLiteral("select count(1) from Fv where FV_NUMERTXT=:p1 and FV_PODMIOT=:p2 "),
                   {numberText, podmiotId}) -
               own;
    }
    if (kind == 'K') {
        if (s->IsQueryEmpty(QStringLiteral("select (1) from Fvk where FVK_DATAWYSTAWIENIA=CURDATE()")))
            return 0;
        return s->GetQueryValueAsInteger(
                   QStringLiteral("select count(1) from Fvk where FVK_NUMERTXT=:p1 and FVK_PODMIOT=:p2 "),
                   {numberText, podmiotId}) -
               own;
    }
    return 0;
}
