#include "billing/DokumentSzkic.h"

#include "billing/Numeracja.h"
#include "billing/OpenedRows.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"

#include <QDate>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace {

// The drafts whose copies stand for tables, each on the connection that was
// the global session when it opened: one editor is open at a time on a
// connection. Another workstation's connection standing in for the global
// session (two desks in one test) opens its own beside it.
struct TOpenDraft
{
    TDocumentDraft* draft;
    TDedicatedSession* on;
    TDedicatedSession* peer;
};
std::vector<TOpenDraft> g_open;
// Names the copies of each draft apart, so drafts that ended editing can wait
// together for their write.
int g_serial = 0;

TDedicatedSession* S()
{
    return GlobalSession();
}

QStringList columnsOf(TDedicatedSession* s, const QString& table)
{
    return s->OpenQuery(QStringLiteral("select * from %1 limit 0").arg(table))->FieldNames();
}

QString joined(const QStringList& parts, const QString& separator)
{
    return parts.join(separator);
}

const TOpenDraft* openHere()
{
    for (const TOpenDraft& d : g_open)
        if (d.on == GlobalSession()) return &d;
    return nullptr;
}

void closeDraft(const TDocumentDraft* draft)
{
    std::erase_if(g_open, [draft](const TOpenDraft& d) { return d.draft == draft; });
}

} // namespace

bool DocumentDraftOpen()
{
    return openHere() != nullptr;
}

TDedicatedSession* SharedTablesSession()
{
    const TOpenDraft* d = openHere();
    return d ? d->peer : GlobalSession();
}

TDocumentDraft::TDocumentDraft(const TDocumentKind& kind, int key, int correctedFv)
    : m_kind(kind), m_key(key), m_correctedFv(correctedFv),
      m_prefix(QStringLiteral("szkic%1_").arg(++g_serial))
{
    if (openHere()) throw std::logic_error("one document draft at a time");
    TDedicatedSession* s = S();
    m_on = s;
    m_peer =
        TDedicatedSession::OpenConnection(QStringLiteral("szkic dokumentu"), s->Database()->DatabaseName());
    const QString table = QLatin1String(kind.Table);
    const QString lines = QLatin1String(kind.LinesTable);
    const QString headKey = kind.Col(doccol::INDEX);
    try {
        dropAll();
        // What the editor is built from, read before the copies hide the tables.
        if (key > 0) WatchDocument(m_opened, kind, key);
        if (correctedFv > 0) WatchCorrectedInvoice(m_opened, correctedFv);
        // What the editor opens: its lines keep their keys at the write.
        s->ExecQuery(QStringLiteral("create temporary table %1 select * from %2 where %3=:p1 or %4")
                         .arg(before(table), table, headKey,
                              correctedFv > 0 ? QStringLiteral("%1=:p2").arg(col::FVK_INDEXKORYGOWANEJ.Text())
                                              : QStringLiteral("0")),
                     correctedFv > 0 ? TArgs{key, correctedFv} : TArgs{key});
        s->ExecQuery(
            QStringLiteral("create temporary table %1 select * from %2 where %3 in (select %4 from %5)")
                .arg(before(lines), lines, QLatin1String(kind.LinesKey), headKey, before(table)));
        m_shadowing = true; // a copy made before a failure goes too
        shadow(table);
        shadow(lines);
        g_open.push_back({this, s, m_peer.get()});
        s->ExecQuery(QStringLiteral("insert into %1 select * from %2").arg(table, before(table)));
        s->ExecQuery(QStringLiteral("insert into %1 select * from %2").arg(lines, before(lines)));
    } catch (...) {
        dropAll();
        throw;
    }
}

void TDocumentDraft::ForSubscriber(int userIndex)
{
    // Userdb has no copy: the shared row is read even while the draft is edited.
    WatchSubscriber(m_opened, userIndex);
}

TDocumentDraft::~TDocumentDraft()
{
    dropAll();
}

QString TDocumentDraft::hold(const QString& table) const
{
    return m_prefix + table;
}

QString TDocumentDraft::before(const QString& table) const
{
    return m_prefix + table + QStringLiteral("_przed");
}

void TDocumentDraft::shadow(const QString& table)
{
    // The table's own definition under its own name: a temporary table
    // hides the shared one from this session only, and creating it commits
    // nothing. Its auto-increment goes on from the table's.
    QString ddl = m_on->OpenQuery(QStringLiteral("show create table %1").arg(table))->Fields(1)->AsString();
    if (!ddl.startsWith(QLatin1String("CREATE TABLE")))
        throw EDatabaseError(QStringLiteral("Nie można przygotować edycji dokumentu (%1).").arg(table));
    ddl.replace(0, 12, QStringLiteral("CREATE TEMPORARY TABLE"));
    m_on->ExecQueryNoParamCheck(ddl);
}

void TDocumentDraft::dropAll() noexcept
{
    const QString table = QLatin1String(m_kind.Table);
    const QString lines = QLatin1String(m_kind.LinesTable);
    try {
        // "temporary": only the copies, never the shared tables.
        QStringList names{hold(table), hold(lines), before(table), before(lines)};
        if (m_shadowing) names << table << lines;
        for (const QString& name : names)
            m_on->ExecQuery(QStringLiteral("drop temporary table if exists %1").arg(name));
    } catch (...) {
        // The copies go with the connection at the latest.
    }
    m_shadowing = false;
    closeDraft(this);
}

void TDocumentDraft::EndEditing()
{
    if (!m_shadowing) return;
    TDedicatedSession* s = m_on;
    const QString table = QLatin1String(m_kind.Table);
    const QString lines = QLatin1String(m_kind.LinesTable);
    if (m_key == 0) {
        // A duplicate the editor asked about and the operator kept stays;
        // any other number another desk took meanwhile (both editors were
        // given it, and a demand's or a back-dated number is never asked
        // about) is taken afresh at the write.
        auto head = s->OpenQuery(QStringLiteral("select %1, %2 from %3 order by %4 desc limit 1")
                                     .arg(m_kind.Col(doccol::NUMERTXT), m_kind.Col(doccol::PODMIOT), table,
                                          m_kind.Col(doccol::INDEX)));
        m_duplicateKept = !head->IsEmpty() && DuplicateNumberCount(m_kind.Letter, head->Fields(0)->AsString(),
                                                                   head->Fields(1)->AsInteger()) > 0;
    }
    for (const QString& t : {table, lines}) {
        s->ExecQuery(QStringLiteral("create temporary table %1 select * from %2").arg(hold(t), t));
        s->ExecQuery(QStringLiteral("drop temporary table %1").arg(t));
    }
    m_shadowing = false;
    closeDraft(this);
    // Only the editing reads through it; a batch of drafts holds no connections.
    m_peer.reset();
}

int TDocumentDraft::Write(int draftKey, const QString& notWritten)
{
    if (m_shadowing) throw std::logic_error("the draft is still being edited");
    m_opened.Recheck(!notWritten.isEmpty() ? notWritten
                     : m_key > 0           ? QStringLiteral("Zmiany dokumentu nie zostały zapisane.")
                     : m_correctedFv > 0   ? QStringLiteral("Korekta nie została zapisana.")
                                           : QStringLiteral("Dokument nie został zapisany."));
    if (m_key > 0) {
        writeHeader(m_key);
        writeLines(m_key, m_key, true);
        return m_key;
    }
    const int key = insertHeader(draftKey);
    writeLines(draftKey, key, false);
    return key;
}

void TDocumentDraft::writeHeader(int key)
{
    const QString table = QLatin1String(m_kind.Table);
    const QString headKey = m_kind.Col(doccol::INDEX);
    const QString settledCol = m_kind.Col(doccol::KWOTAROZLICZONA);
    const QString openCol = m_kind.Col(doccol::KWOTADOROZLICZENIA);
    QStringList set;
    for (const QString& c : columnsOf(m_on, hold(table)))
        if (c != headKey && c != settledCol && c != openCol) set << QStringLiteral("r.%1=h.%1").arg(c);
    // What stays open follows the new amount to pay and what the table has
    // settled now, as the editor's sums did against what it had read.
    set << QStringLiteral("r.%1=h.%2-r.%3").arg(openCol, m_kind.Col(doccol::KWOTADOZAPLATY), settledCol);
    m_on->ExecQuery(QStringLiteral("update %1 r join %2 h on h.%3=r.%3 set %4 where r.%3=:p1")
                        .arg(table, hold(table), headKey, joined(set, QStringLiteral(", "))),
                    {key});
}

int TDocumentDraft::insertHeader(int draftKey)
{
    TDedicatedSession* s = m_on;
    const QString table = QLatin1String(m_kind.Table);
    const QString headKey = m_kind.Col(doccol::INDEX);
    auto head = s->OpenQuery(QStringLiteral("select %1, %2, %3 from %4 where %5=:p1")
                                 .arg(m_kind.Col(doccol::NUMERTXT), m_kind.Col(doccol::DATAWYSTAWIENIA),
                                      m_kind.Col(doccol::PODMIOT), hold(table), headKey),
                             {draftKey});
    if (head->IsEmpty())
        throw EDatabaseError(QStringLiteral("Nie udało się zapisać dokumentu: brak jego nagłówka."));
    const QString text = head->Fields(0)->AsString();
    const QDate date = head->Fields(1)->AsDate();
    const int podmiot = head->Fields(2)->AsInteger();
    // Held until the row is written: nobody else numbers the period meanwhile.
    TNumberReservation number(m_kind.NumberingLetter, date, podmiot, s);
    if (!m_duplicateKept && NumberTextInUse(m_kind.Letter, text, 0))
        s->ExecQuery(
            QStringLiteral("update %1 set %2=:p1, %3=:p2 where %4=:p3")
                .arg(hold(table), m_kind.Col(doccol::NUMER), m_kind.Col(doccol::NUMERTXT), headKey),
            {number.Number(), DocumentNumberText(m_kind.Letter, number.Number(), podmiot, date), draftKey});
    QStringList columns = columnsOf(m_on, hold(table));
    columns.removeAll(headKey);
    const QString list = joined(columns, QStringLiteral(", "));
    const TExecResult inserted =
        s->ExecQuery(QStringLiteral("insert into %1 (%2) select %2 from %3 where %4=:p1")
                         .arg(table, list, hold(table), headKey),
                     {draftKey});
    number.Release();
    if (inserted.RowsAffected != 1 || inserted.InsertId <= 0)
        throw EDatabaseError(QStringLiteral("Nie udało się zapisać dokumentu."));
    return int(inserted.InsertId);
}

void TDocumentDraft::writeLines(int draftKey, int key, bool keepKnownKeys)
{
    TDedicatedSession* s = m_on;
    const QString lines = QLatin1String(m_kind.LinesTable);
    const QString lineKey = m_kind.LineCol(doclinecol::INDEX);
    const QString linesKey = QLatin1String(m_kind.LinesKey);
    s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1").arg(lines, linesKey), {key});
    // A line the document had keeps its key; one the editor added takes the
    // table's next key (the copy's keys may be another document's).
    const QStringList columns = columnsOf(m_on, hold(lines));
    QStringList values;
    for (const QString& c : columns) {
        if (c == lineKey)
            values << (keepKnownKeys ? QStringLiteral("if(h.%1 in (select %1 from %2), h.%1, null)")
                                           .arg(lineKey, before(lines))
                                     : QStringLiteral("null"));
        else if (c == linesKey)
            values << QStringLiteral(":p1");
        else
            values << QStringLiteral("h.") + c;
    }
    s->ExecQuery(QStringLiteral("insert into %1 (%2) select %3 from %4 h where h.%5=:p2 order by h.%6")
                     .arg(lines, joined(columns, QStringLiteral(", ")), joined(values, QStringLiteral(", ")),
                          hold(lines), linesKey, lineKey),
                 {key, draftKey});
}
