/*
 * Backs the device editor with combo-box lists (free ports, port counts, media, technologies), a
 * node's files folder, the tariff column mapping, and TInfraDraft, which lets the device's notes
 * be edited apart from the shared table until saving. Open copies the device row and its notes
 * into temporary tables and hides InfraNotatki behind a temporary table of the same name. On
 * saving, EndEditing removes that shadow, CheckUnchanged compares the shared rows with the copies
 * under row locks, WriteNotes replaces the device's notes, and Discard drops the copies.
 * FinishInfraEdit calls them in this order inside one transaction, and on failure restores the
 * shadow so editing can go on.
 */
#include "network/UrzadzeniaDane.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/WezlyDane.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <stdexcept>

// Upper bound on the ports offered, however large a device's stored port count is.
const int kMaxOfferedPorts = 1024;

// Port "0" always comes first and is never filtered. Example: occupied {2, 3}, portCount 4,
// allPorts false gives "0", "1", "4"; a zero or negative portCount gives only "0".
QStringList FreePortList(const QList<int>& occupied, int portCount, bool allPorts)
{
    const QSet<int> taken(occupied.begin(), occupied.end());
    QStringList ports{QStringLiteral("0")};
    const int last = qMin(portCount, kMaxOfferedPorts);
    for (int port = 1; port <= last; ++port)
        if (allPorts || !taken.contains(port)) ports << QString::number(port);
    return ports;
}

namespace {

// The free ports of parentIndex: the ports the two statements list as taken
// (each bound with the point and the editor's own device) are left out.
QStringList readFreePorts(const QString& macSql, const QString& infraSql, int parentIndex, int ownIndex)
{
    // The elapsed time is written to the temporary log under tWolnePorty once the list is built.
    QElapsedTimer clock;
    clock.start();
    // With this setting on, every port up to the count is offered, taken or not.
    const bool gpon = ReadIniBool(0, QStringLiteral("GponAktywujOpcje"), false);
    TDedicatedSession* s = GlobalSession();
    QList<int> occupied;
    // Both statements are bound with (parentIndex, ownIndex) even when one of them uses only :p1.
    // Each value is read with toInt, so a text that is not a number counts as port 0, which stays
    // offered anyway.
    const QStringList lines = s->GetQueryValuesAsList(macSql, {parentIndex, ownIndex}) +
                              s->GetQueryValuesAsList(infraSql, {parentIndex, ownIndex});
    for (const QString& line : lines)
        occupied << line.toInt();
    // A null port count counts as 0, which leaves only port "0".
    const int count = s->GetQueryValueAsInteger(
        QStringLiteral(
            "select coalesce(INF_ILOSCDOSTEPNYCHPORTOW, 0) from Infrastruktura where INF_INDEX=:p1"),
        {parentIndex});
    const QStringList ports = FreePortList(occupied, count, gpon);
    LogTempInsert(QStringLiteral("tWolnePorty"), QStringLiteral("%1 ms").arg(clock.elapsed()));
    return ports;
}

} // namespace

QStringList ReadInfraFreePorts(int parentIndex, int ownIndex)
{
    // Sibling devices on the same parent count as taken, except the edited device itself
    // (INF_INDEX<>:p2), so its current port stays offered. Every subscriber device on the parent
    // counts as taken.
    return readFreePorts(
        QStringLiteral(
            "select distinct M_PORTPODLACZENIADOINFRA from Mac where M_INDEXMIEJSCEPODLACZENIA=:p1"),
        QStringLiteral("select distinct INF_PORTPODLACZENIADOINFRA from Infrastruktura "
                       "where INF_MIEJSCEPODLACZENIA=:p1 and INF_INDEX<>:p2"),
        parentIndex, ownIndex);
}

QStringList ReadMacFreePorts(int parentIndex, int ownIndex)
{
    // The mirror of ReadInfraFreePorts: the edited subscriber device is excluded from the Mac
    // query, and every infrastructure device on the parent counts as taken.
    return readFreePorts(QStringLiteral("select distinct M_PORTPODLACZENIADOINFRA from Mac where "
                                        "M_INDEXMIEJSCEPODLACZENIA=:p1 and M_INDEX<>:p2"),
                         QStringLiteral("select distinct INF_PORTPODLACZENIADOINFRA from Infrastruktura "
                                        "where INF_MIEJSCEPODLACZENIA=:p1"),
                         parentIndex, ownIndex);
}

QStringList InfraPortCountItems()
{
    return {QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),  QStringLiteral("4"),
            QStringLiteral("5"),  QStringLiteral("7"),  QStringLiteral("8"),  QStringLiteral("12"),
            QStringLiteral("16"), QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"),
            QStringLiteral("32"), QStringLiteral("48")};
}

QStringList InfraMediumItems()
{
    return WezlyMediaTransmisyjne();
}

QStringList InfraTechnologyItems()
{
    // The node's list writes the WiFi items with an en dash; the device keeps the hyphen.
    QStringList out = WezlyTechnologieDostepowe();
    // Index 4 is the space after "WiFi", so the three characters space, en dash and space become "
    // - ". "WiFi – 5 GHz" turns into "WiFi - 5 GHz".
    for (QString& s : out)
        if (s.startsWith(QStringLiteral("WiFi – "))) s.replace(4, 3, QStringLiteral(" - "));
    return out;
}

QString InfraNameCheck(const QString& name)
{
    // An empty result means the name passes; only a completely empty name is refused, so a name of
    // spaces passes.
    return name.isEmpty() ? QStringLiteral("Pole z nazwą urządzenia nie może być puste") : QString();
}

QString NodeFilesFolder(int nodeIndex)
{
    // The operator's setting comes first, with ArchiveFolder as the default.
    QString base = ReadIniString(OperatorId, QStringLiteral("KatalogNaPliki"), ArchiveFolder);
    // A slash is added only when the base has none at its end, so "D:\Pliki" and "D:\Pliki\" both
    // lead to a folder W12 below it. An empty base gives the relative "W12/".
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    return base + QLatin1Char('W') + QString::number(nodeIndex) + QLatin1Char('/');
}

QStringList TariffTargetColumns(const QString& kind)
{
    // In the order of TariffTextColumns.
    if (kind == QLatin1String("U"))
        return {col::U_PASMOUPLOADDZIENTXT, col::U_PASMODOWNLOADDZIENTXT, col::U_PASMOUPLOADNOCTXT,
                col::U_PASMODOWNLOADNOCTXT};
    // Any kind other than "U", "I" or "M" gets an empty list.
    if (kind == QLatin1String("I"))
        return {col::INF_PASMOUPLOADDZIENTXT, col::INF_PASMODOWNLOADDZIENTXT, col::INF_PASMOUPLOADNOCTXT,
                col::INF_PASMODOWNLOADNOCTXT};
    if (kind == QLatin1String("M"))
        return {col::M_PASMOUPLOADDZIENTXT, col::M_PASMODOWNLOADDZIENTXT, col::M_PASMOUPLOADNOCTXT,
                col::M_PASMODOWNLOADNOCTXT};
    return {};
}

QStringList TariffTextColumns()
{
    return {col::TAR_PASMOUPLOADDZIENTXT, col::TAR_PASMODOWNLOADDZIENTXT, col::TAR_PASMOUPLOADNOCTXT,
            col::TAR_PASMODOWNLOADNOCTXT};
}

// ---------------------------------------------------------------- the draft

namespace {

// The shared notes table, and also the name of the session-only temporary table that hides it
// while the notes are being edited.
const QString kNotes = QStringLiteral("InfraNotatki");
// The device row and its notes as the editor opened them; the edited notes
// while they wait for the write.
const QString kDeviceBefore = QStringLiteral("szkic_Infrastruktura_przed");
const QString kNotesBefore = QStringLiteral("szkic_InfraNotatki_przed");
const QString kNotesHeld = QStringLiteral("szkic_InfraNotatki");

QStringList columnsOf(TDedicatedSession* s, const QString& table)
{
    // "limit 0" returns no rows but still yields the column names, so the copies' columns follow
    // the table's current definition.
    return s->OpenQuery(QStringLiteral("select * from %1 limit 0").arg(table))->FieldNames();
}

QString sameColumns(const QStringList& columns, const QStringList& skipped = {})
{
    // Builds a null-safe match (<=>, so two NULLs count as equal) over every column not skipped.
    // Example: {A, B} gives "r.A<=>o.A and r.B<=>o.B".
    QStringList same;
    for (const QString& c : columns)
        if (!skipped.contains(c)) same << QStringLiteral("r.%1<=>o.%1").arg(c);
    return same.join(QStringLiteral(" and "));
}

} // namespace

TInfraDraft::TInfraDraft(TDedicatedSession* session) : m_session(session) {}

TInfraDraft::~TInfraDraft()
{
    // Removes the session's temporary tables, so a draft that goes out of scope leaves no shadow
    // behind on the connection.
    Discard();
}

TDedicatedSession* TInfraDraft::session() const
{
    // A draft built without a session works on the shared global session.
    return m_session ? m_session : GlobalSession();
}

void TInfraDraft::Open(int infIndex)
{
    // Drops any earlier device's copies first, so a single draft holds only one device.
    Discard();
    m_key = infIndex;
    m_touched = false;
    // A key of zero or less, such as a device not yet saved, makes no copies. m_open then stays
    // false, and CheckUnchanged and WriteNotes do nothing.
    if (infIndex <= 0) return;
    TDedicatedSession* s = session();
    // Copied as committed, without the shared locks a copying statement
    // otherwise takes: a row another workstation holds does not keep the
    // editor from opening.
    const auto copy = [s](const QString& sql, const TArgs& args) {
        // SET TRANSACTION without GLOBAL or SESSION applies only to the next transaction, so it is
        // issued again before each copy. Inside a running transaction it is left out.
        if (!s->InTransaction())
            s->ExecQuery(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
        s->ExecQuery(sql, args);
    };
    try {
        m_open = true; // a copy made before a failure goes too
        copy(QStringLiteral("create temporary table %1 select * from Infrastruktura where %2=:p1")
                 .arg(kDeviceBefore, col::INF_INDEX.Text()),
             {infIndex});
        copy(QStringLiteral("create temporary table %1 select * from %2 where %3=:p1")
                 .arg(kNotesBefore, kNotes, col::IN_INDEXINFRA.Text()),
             {infIndex});
        // The held copy is made from the before copy, so both start out identical. The held copy
        // is then moved into the shadow.
        s->ExecQuery(
            QStringLiteral("create temporary table %1 select * from %2").arg(kNotesHeld, kNotesBefore));
        shadowNotes();
    } catch (...) {
        Discard();
        throw;
    }
}

void TInfraDraft::shadowNotes()
{
    // The table's own definition under its own name hides the shared table
    // from this session only; creating it commits nothing, and its
    // auto-increment goes on from the table's.
    TDedicatedSession* s = session();
    // Field 1 of "show create table" is the DDL text. Its first 12 characters, "CREATE TABLE", are
    // replaced below.
    QString ddl = s->OpenQuery(QStringLiteral("show create table %1").arg(kNotes))->Fields(1)->AsString();
    if (!ddl.startsWith(QLatin1String("CREATE TABLE")))
        throw EDatabaseError(QStringLiteral("Nie można przygotować edycji urządzenia (%1).").arg(kNotes));
    ddl.replace(0, 12, QStringLiteral("CREATE TEMPORARY TABLE"));
    s->ExecQueryNoParamCheck(ddl);
    // Set before the rows are copied in, so a failure during the insert still lets Discard drop
    // the shadow.
    m_shadowing = true;
    s->ExecQuery(QStringLiteral("insert into %1 select * from %2").arg(kNotes, kNotesHeld));
    // While the shadow exists, the held copy is gone: the notes live only under the shared name.
    s->ExecQuery(QStringLiteral("drop temporary table %1").arg(kNotesHeld));
}

void TInfraDraft::EndEditing()
{
    if (!m_shadowing) return;
    TDedicatedSession* s = session();
    // The shadow's rows are kept as the held copy before the shadow is dropped. After the drop,
    // the name refers to the shared table again.
    s->ExecQuery(QStringLiteral("create temporary table %1 select * from %2").arg(kNotesHeld, kNotes));
    s->ExecQuery(QStringLiteral("drop temporary table %1").arg(kNotes));
    m_shadowing = false;
}

void TInfraDraft::ResumeEditing()
{
    // Does nothing for a draft that has no copies or that is still shadowing.
    if (!m_open || m_shadowing) return;
    shadowNotes();
}

void TInfraDraft::CheckUnchanged()
{
    if (!m_open) return;
    // While the shadow exists, kNotes would name the session's own copy and not the shared table.
    if (m_shadowing) throw std::logic_error("the device's notes are still being edited");
    TDedicatedSession* s = session();
    const QString key = col::INF_INDEX.Text();
    const QString owner = col::IN_INDEXINFRA.Text();
    // Locks the device row for the rest of the transaction; finding no row means the device was
    // deleted.
    if (s->IsQueryEmpty(QStringLiteral("select %1 from Infrastruktura where %1=:p1 for update").arg(key),
                        {m_key}))
        throw EDatabaseError(QStringLiteral("Urządzenie zostało w międzyczasie usunięte na innym stanowisku. "
                                            "Zmiany urządzenia nie zostały zapisane."));
    // Locks the device's shared notes, so none change between this comparison and the write.
    s->OpenQuery(
        QStringLiteral("select %1 from %2 where %3=:p1 for update").arg(col::IN_INDEX.Text(), kNotes, owner),
        {m_key});
    // The tree's tick marks are the desk's selection, not the device's data.
    const bool deviceSame =
        s->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from Infrastruktura r join %1 o on %2 where r.%3=:p1")
                .arg(kDeviceBefore, sameColumns(columnsOf(s, kDeviceBefore), {col::INF_CZYZAZNACZONE.Text()}),
                     key),
            {m_key}) == 1;
    // All three counts must agree. Example: 3 notes when opened, and another workstation has since
    // edited one. Then notesNow is 3 but notesSame is 2, and the save is refused.
    const int notesNow = s->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from %1 where %2=:p1").arg(kNotes, owner), {m_key});
    const int notesOpened =
        s->GetQueryValueAsInteger(QStringLiteral("select count(*) from %1").arg(kNotesBefore));
    const int notesSame = s->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from %1 r join %2 o on %3 where r.%4=:p1")
            .arg(kNotes, kNotesBefore, sameColumns(columnsOf(s, kNotesBefore)), owner),
        {m_key});
    if (!deviceSame || notesNow != notesOpened || notesSame != notesOpened)
        throw EDatabaseError(
            QStringLiteral("Urządzenie zostało w międzyczasie zmienione na innym stanowisku. "
                           "Zmiany urządzenia nie zostały zapisane."));
}

void TInfraDraft::WriteNotes()
{
    if (!m_open) return;
    if (m_shadowing) throw std::logic_error("the device's notes are still being edited");
    TDedicatedSession* s = session();
    const QString key = col::IN_INDEX.Text();
    const QString owner = col::IN_INDEXINFRA.Text();
    // All of the device's shared notes are deleted first, so a note removed in the editor is not
    // written back.
    s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1").arg(kNotes, owner), {m_key});
    // A note the device had keeps its key; one the editor added takes the
    // table's next key (the copy's may be another workstation's note by now).
    const QStringList columns = columnsOf(s, kNotesHeld);
    QStringList values;
    for (const QString& c : columns) {
        if (c == key)
            values << QStringLiteral("if(h.%1 in (select %1 from %2), h.%1, null)").arg(key, kNotesBefore);
        else if (c == owner)
            values << QStringLiteral(":p1");
        else
            values << QStringLiteral("h.") + c;
    }
    // The rows are ordered by key, so notes added in the editor are given new keys in the order of
    // their held keys.
    s->ExecQuery(
        QStringLiteral("insert into %1 (%2) select %3 from %4 h where coalesce(trim(h.%5), :p2)<>:p3 "
                       "order by h.%6")
            .arg(kNotes, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), kNotesHeld,
                 col::IN_TRESC.Text(), key),
        {m_key, QString(), QString()});
}

void TInfraDraft::Discard() noexcept
{
    if (m_open) {
        try {
            // "temporary": only the copies, never the shared tables.
            QStringList names{kDeviceBefore, kNotesBefore, kNotesHeld};
            // "temporary" leaves the shared table of the same name untouched even while it is
            // shadowed.
            if (m_shadowing) names << kNotes;
            for (const QString& name : names)
                session()->ExecQuery(QStringLiteral("drop temporary table if exists %1").arg(name));
        } catch (...) {
            // The copies go with the connection at the latest.
        }
    }
    m_open = false;
    m_shadowing = false;
    m_touched = false;
}

bool FinishInfraEdit(TQuery& record, TInfraDraft& draft, bool save, const TOperatorCallbacks& op)
{
    // The record counts as edited only while it is in edit or insert state.
    const bool editing = record.State() == dsEdit || record.State() == dsInsert;
    if (!save) {
        if (editing) record.Cancel();
        draft.Discard();
        return false;
    }
    // Nothing in the record or the notes was changed, so the save succeeds without a transaction.
    if (!editing && !draft.Touched()) {
        draft.Discard();
        return true;
    }
    // The post's warnings wait for the operator: those of its checks come
    // before the transaction, those of what it wrote after the commit.
    const TQuery::Event beforePost = record.BeforePost;
    const TQuery::Event afterPost = record.AfterPost;
    try {
        // The checks run before the transaction, so their warnings do not keep the locks held.
        if (editing && beforePost) beforePost(record);
        // Must come before CheckUnchanged and WriteNotes, which need the shared table rather than
        // the shadow.
        draft.EndEditing();
        TTransactionGuard transaction(GlobalSession());
        draft.CheckUnchanged();
        if (editing) {
            // The handlers are cleared for Post, so they do not run again inside the transaction.
            // The guard puts them back whether Post succeeds or throws.
            record.BeforePost = nullptr;
            record.AfterPost = nullptr;
            const auto restore = qScopeGuard([&] {
                record.BeforePost = beforePost;
                record.AfterPost = afterPost;
            });
            record.Post();
        }
        draft.WriteNotes();
        // Only a commit makes the deletion and re-insertion of the notes final; any throw above
        // skips it.
        transaction.commit();
    } catch (const std::exception& e) {
        record.BeforePost = beforePost;
        record.AfterPost = afterPost;
        if (record.State() == dsEdit || record.State() == dsInsert) record.Cancel();
        try {
            // Puts the shadow back, so the operator keeps the edited notes and can try saving
            // again.
            draft.ResumeEditing();
        } catch (const std::exception&) {
            // A lost connection took the copies with it; "Anuluj" still closes.
        }
        const auto* db = dynamic_cast<const EDatabaseError*>(&e);
        op.Message(db ? db->Message() : QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
    draft.Discard();
    // The after-post handler runs only after the commit and after the copies are gone.
    if (editing && afterPost) afterPost(record);
    return true;
}
