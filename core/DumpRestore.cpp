#include "core/DumpRestore.h"

#include "core/RachunkiKlientow.h"

#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/DumpGrammar.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <limits>
#include <memory>

namespace {

QString quoted(const QString& name);

struct TLiveColumn
{
    QString name;
    bool generated = false; // computed by the server: the archive's value is not taken
    // For a column an older layout lacks and that has no default of its own:
    // the value the server gave it when the upgrade added it ("" when it has
    // a default or takes NULL).
    QByteArray implicitValue;
};

// The value a column NOT NULL without a default gets when a row names it not
// (what the upgrade's ADD COLUMN gave the rows it found): the restore loads
// in strict mode, where the server would refuse such a row instead.
QByteArray implicitValue(const QString& type)
{
    // The type's first word: "int(11) unsigned" is int, "enum('a','b')" enum.
    const QString t = type.toLower().section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0);
    static const QStringList numbers = {QStringLiteral("tinyint"),   QStringLiteral("smallint"),
                                        QStringLiteral("mediumint"), QStringLiteral("int"),
                                        QStringLiteral("bigint"),    QStringLiteral("decimal"),
                                        QStringLiteral("float"),     QStringLiteral("double"),
                                        QStringLiteral("bit"),       QStringLiteral("year")};
    if (numbers.contains(t)) return "0";
    if (t == QLatin1String("datetime") || t == QLatin1String("timestamp")) return "'0000-00-00 00:00:00'";
    if (t == QLatin1String("date")) return "'0000-00-00'";
    if (t == QLatin1String("time")) return "'00:00:00'";
    if (t == QLatin1String("enum")) return "1"; // its first member
    return "''";
}

struct TLiveTable
{
    QString name;
    qint64 counterMax = 0;               // the largest value its AUTO_INCREMENT column takes (0: none)
    QHash<QString, TLiveColumn> columns; // by lower-case name
};

// The largest value an integer column of Type takes.
qint64 largestValue(const QString& type)
{
    const QString t = type.toLower();
    const bool isUnsigned = t.contains(QLatin1String("unsigned"));
    const QString word = t.section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0);
    if (word == QLatin1String("tinyint")) return isUnsigned ? 255 : 127;
    if (word == QLatin1String("smallint")) return isUnsigned ? 65535 : 32767;
    if (word == QLatin1String("mediumint")) return isUnsigned ? 16777215 : 8388607;
    if (word == QLatin1String("int")) return isUnsigned ? 4294967295LL : 2147483647LL;
    return std::numeric_limits<qint64>::max();
}

// The base tables of the program's database as they stand (made by the
// program's schema and its upgrade) among those named, the restore's own
// leftovers aside. Asked table by table: the server's catalogue of every
// column takes half a second.
QHash<QString, TLiveTable> liveTables(TDedicatedSession& s, const QStringList& names)
{
    QSet<QString> base;
    auto tables = s.OpenQuery(QStringLiteral("SHOW FULL TABLES"));
    for (; !tables->Eof(); tables->Next())
        if (tables->Fields(1)->AsString() == QLatin1String("BASE TABLE"))
            base << tables->Fields(0)->AsString();
    QHash<QString, TLiveTable> out;
    for (const QString& table : names) {
        if (!base.contains(table) || table.startsWith(kRestoreStagingPrefix) ||
            table.startsWith(kRestoreRetiredPrefix))
            continue;
        TLiveTable& t = out[table];
        t.name = table;
        auto q = s.OpenQuery(QStringLiteral("SHOW COLUMNS FROM ") + quoted(table));
        for (; !q->Eof(); q->Next()) {
            const QString column = q->FieldByName(QStringLiteral("Field"))->AsString();
            const bool generated = q->FieldByName(QStringLiteral("Extra"))
                                       ->AsString()
                                       .contains(QLatin1String("GENERATED"), Qt::CaseInsensitive);
            TLiveColumn c{column, generated, QByteArray()};
            const auto def = q->FieldByName(QStringLiteral("Default"));
            if (!generated && q->FieldByName(QStringLiteral("Null"))->AsString() == QLatin1String("NO") &&
                def->IsNull() &&
                !q->FieldByName(QStringLiteral("Extra"))
                     ->AsString()
                     .contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
                c.implicitValue = implicitValue(q->FieldByName(QStringLiteral("Type"))->AsString());
            if (q->FieldByName(QStringLiteral("Extra"))
                    ->AsString()
                    .contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
                t.counterMax = largestValue(q->FieldByName(QStringLiteral("Type"))->AsString());
            t.columns.insert(column.toLower(), c);
        }
    }
    return out;
}

// A value's bytes as a quoted literal, escaped as the dump escaped them: a
// stored file's bytes are bytes, whatever text they would make.
void appendQuoted(QByteArray& sql, QByteArrayView bytes)
{
    const qsizetype at = sql.size();
    sql.resize(at + 2 * bytes.size() + 2);
    char* out = sql.data() + at;
    *out++ = '\'';
    for (const char c : bytes) {
        switch (c) {
        case '\0':
            *out++ = '\\';
            *out++ = '0';
            break;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            break;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            break;
        case '\x1a':
            *out++ = '\\';
            *out++ = 'Z';
            break;
        case '\\':
        case '\'':
        case '"':
            *out++ = '\\';
            *out++ = c;
            break;
        default:
            *out++ = c;
        }
    }
    *out++ = '\'';
    sql.resize(out - sql.data());
}

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + q + QLatin1Char('`');
}

// The tables of the dump, checked against the live ones; with a session,
// loads the rows into the restore's own tables.
class TRestoreSink : public TDumpSink
{
    struct TTable;

public:
    // Without live tables: the dump's shape only, its tables kept for a
    // check against the live ones once the server is asked.
    TRestoreSink(const QHash<QString, TLiveTable>* live, TDedicatedSession* load) : m_live(live), m_load(load)
    {
    }

    struct TDeclared
    {
        QString name;
        QStringList columns;
        int line;
    };
    const QList<TDeclared>& Declared() const { return m_declared; }
    std::function<void()> Tick;

    QString Table(const QString& name, const QStringList& columns, qint64 autoIncrement, int line) override
    {
        // Archives made while a cut restore's tables stood carry them: their
        // rows are no data of the office's, and the archive stays restorable.
        if (IsRestoreOwnTable(name)) {
            m_skipped.insert(name);
            return QString();
        }
        if (m_tables.contains(name)) return QStringLiteral("jest tabela %1 drugi raz").arg(quoted(name));
        if (!m_live) {
            m_declared.push_back({name, columns, line});
            m_tables[name].take.assign(size_t(columns.size()), true);
            m_order << name;
            return QString();
        }
        const auto it = m_live->constFind(name);
        if (it == m_live->constEnd())
            return QStringLiteral("jest tabela %1, której program nie ma").arg(quoted(name));
        TTable& t = m_tables[name];
        m_order << name;
        QStringList names;
        for (const QString& c : columns) {
            const auto col = it->columns.constFind(c.toLower());
            if (col == it->columns.constEnd())
                return QStringLiteral("jest kolumna %1, której tabela %2 nie ma")
                    .arg(quoted(c), quoted(name));
            if (names.contains(col->name, Qt::CaseInsensitive))
                return QStringLiteral("jest kolumna %1 drugi raz").arg(quoted(c));
            names << col->name;
            t.take.push_back(!col->generated);
        }
        QStringList taken;
        for (qsizetype i = 0; i < names.size(); ++i)
            if (t.take[size_t(i)]) taken << quoted(names[i]);
        // The columns the archive has not, without a default: their implicit value.
        t.tail.clear();
        for (const TLiveColumn& live : it->columns)
            if (!live.implicitValue.isEmpty() && !names.contains(live.name, Qt::CaseInsensitive)) {
                taken << quoted(live.name);
                t.tail += ',' + live.implicitValue;
            }
        t.head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                     .arg(quoted(kRestoreStagingPrefix + name), taken.join(QLatin1Char(',')))
                     .toUtf8();
        // A counter past its column: every later new row would be refused.
        if (it->counterMax > 0 && autoIncrement > it->counterMax)
            return QStringLiteral(
                       "jest licznik AUTO_INCREMENT=%1 ponad największą wartość klucza tabeli %2 (%3)")
                .arg(autoIncrement)
                .arg(quoted(name))
                .arg(it->counterMax);
        if (m_load) {
            const QString staging = quoted(kRestoreStagingPrefix + name);
            m_load->ExecQueryNoParamCheck(QStringLiteral("DROP TABLE IF EXISTS ") + staging);
            m_load->ExecQueryNoParamCheck(
                QStringLiteral("CREATE TABLE %1 LIKE %2").arg(staging, quoted(name)));
            if (autoIncrement > 0)
                m_load->ExecQueryNoParamCheck(
                    QStringLiteral("ALTER TABLE %1 AUTO_INCREMENT=%2").arg(staging).arg(autoIncrement));
        }
        return QString();
    }

    QString Rows(const TDumpRows& rows) override
    {
        if (m_skipped.contains(rows.table)) return QString();
        const auto it = m_tables.find(rows.table);
        if (it == m_tables.end())
            return QStringLiteral("są wiersze tabeli %1 bez jej definicji").arg(quoted(rows.table));
        TTable& t = it.value();
        if (size_t(rows.columns) != t.take.size())
            return QStringLiteral("jest wiersz o %1 wartościach, a tabela %2 ma w zrzucie %3 kolumn")
                .arg(rows.columns)
                .arg(quoted(rows.table))
                .arg(t.take.size());
        if (!m_load) return QString();
        try {
            load(t, rows);
        } catch (const EDatabaseError& e) {
            // Strict: a value the column cannot keep as written is refused, never cut.
            return QStringLiteral("jest wiersz, którego tabela %1 nie przyjmuje: %2")
                .arg(quoted(rows.table), QString::fromUtf8(e.what()));
        }
        return QString();
    }

    void load(const TTable& t, const TDumpRows& rows)
    {
        // Rebuilt from the literals: numbers as read, texts escaped anew.
        QByteArray& sql = m_sql;
        sql.clear();
        sql += t.head;
        bool firstRow = true;
        const size_t width = t.take.size();
        for (size_t r = 0; r < rows.values.size() / width; ++r) {
            if (sql.size() > kStatementBytes) {
                m_load->RunRendered(sql);
                if (Tick) Tick();
                sql.clear();
                sql += t.head;
                firstRow = true;
            }
            sql += firstRow ? "(" : ",(";
            firstRow = false;
            bool firstValue = true;
            for (size_t c = 0; c < width; ++c) {
                if (!t.take[c]) continue;
                if (!firstValue) sql += ',';
                firstValue = false;
                const TDumpValue& v = rows.values[r * width + c];
                switch (v.kind) {
                case TDumpValue::Null:
                    sql += "NULL";
                    break;
                case TDumpValue::Number:
                    sql += rows.bytes(v);
                    break;
                case TDumpValue::Text:
                    appendQuoted(sql, rows.bytes(v));
                    break;
                }
            }
            if (!t.tail.isEmpty())
                sql += firstValue ? QByteArrayView(t.tail).sliced(1) : QByteArrayView(t.tail);
            sql += ')';
        }
        if (!firstRow) m_load->RunRendered(sql);
        if (Tick) Tick();
    }

    void View(const QString& name, int) override
    {
        // The program's views begin with "v" and the next start makes them
        // anew; another is the office's own rule, which is told.
        if (!name.startsWith(QLatin1Char('v'), Qt::CaseInsensitive) && !m_views.contains(name))
            m_views << name;
    }

    void Trigger(const QString& name, int) override
    {
        for (const QStringList& statements : {HistoryTriggerStatements(), AccountKeyTriggerStatements()})
            for (const QString& own : statements)
                if (own.section(QLatin1Char('`'), 1, 1) == name) return;
        if (!m_triggers.contains(name)) m_triggers << name;
    }

    const QStringList& TableOrder() const { return m_order; }
    QStringList NotRestored() const
    {
        QStringList out;
        for (const QString& v : m_views)
            out << QStringLiteral("widok %1").arg(quoted(v));
        for (const QString& t : m_triggers)
            out << QStringLiteral("wyzwalacz %1").arg(quoted(t));
        return out;
    }

private:
    static constexpr qsizetype kStatementBytes = 4 << 20;
    struct TTable
    {
        std::vector<bool> take; // per column of the dump: sent or left to the server
        QByteArray head;
        QByteArray tail; // ",value" of each column the dump has not and the table needs
    };
    const QHash<QString, TLiveTable>* m_live;
    TDedicatedSession* m_load;
    QList<TDeclared> m_declared;
    QHash<QString, TTable> m_tables;
    QSet<QString> m_skipped;
    QStringList m_order, m_views, m_triggers;
    QByteArray m_sql;
};

void dropTables(TDedicatedSession& s, const QString& prefix)
{
    QStringList names;
    for (const QString& t : s.GetQueryValuesAsList(
             QStringLiteral("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA=database() "
                            "and TABLE_TYPE='BASE TABLE' and left(TABLE_NAME, :p1)=:p2"),
             {int(prefix.size()), prefix}))
        names << quoted(t);
    if (!names.isEmpty()) s.ExecQueryNoParamCheck(QStringLiteral("DROP TABLE IF EXISTS ") + names.join(','));
}

// One restore of a database at a time, across desks; a connection holds it
// until it releases it or closes.
const char* const kRestoreLock = "concat('orlix-dearchiwizacja-', md5(database()))";

} // namespace

bool IsRestoreOwnTable(const QString& name)
{
    return name.startsWith(kRestoreStagingPrefix, Qt::CaseInsensitive) ||
           name.startsWith(kRestoreRetiredPrefix, Qt::CaseInsensitive);
}

int DropRestoreLeftovers(TDedicatedSession& s, int waitSeconds)
{
    if (s.GetQueryValueAsInteger(
            QStringLiteral("select ifnull(get_lock(%1, :p1), 0)").arg(QLatin1String(kRestoreLock)),
            {waitSeconds}) != 1)
        return -1;
    int dropped = 0;
    try {
        for (const QString& prefix : {kRestoreStagingPrefix, kRestoreRetiredPrefix}) {
            dropped += s.GetQueryValueAsInteger(
                QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA=database() "
                               "and TABLE_TYPE='BASE TABLE' and left(TABLE_NAME, :p1)=:p2"),
                {int(prefix.size()), prefix});
            dropTables(s, prefix);
        }
    } catch (...) {
        s.ExecQueryNoParamCheck(QStringLiteral("DO release_lock(%1)").arg(QLatin1String(kRestoreLock)));
        throw;
    }
    s.ExecQueryNoParamCheck(QStringLiteral("DO release_lock(%1)").arg(QLatin1String(kRestoreLock)));
    return dropped;
}

std::function<void(bool)>& RestoreSwapHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

namespace {

// The swap was sent and its answer did not come: the server may have made it
// or not (RENAME is one step, all or nothing). Nothing is dropped until a
// fresh connection sees which, after the cut connection's lock is free, so
// that its RENAME has ended too.
void settleCutSwap(TDumpRestoreResult& result, const TConnectionParams& params, const QStringList& tables)
{
    try {
        const auto fresh = TDedicatedSession::OpenConnectionAs(QStringLiteral("dearchiwizacja"), params);
        if (fresh->GetQueryValueAsInteger(
                QStringLiteral("select ifnull(get_lock(%1, 10), 0)").arg(QLatin1String(kRestoreLock))) != 1) {
            result.swapUnknown = true;
            return;
        }
        struct TRelease
        {
            TDedicatedSession& s;
            ~TRelease()
            {
                try {
                    s.ExecQueryNoParamCheck(
                        QStringLiteral("DO release_lock(%1)").arg(QLatin1String(kRestoreLock)));
                } catch (const std::exception&) {
                    // The lock goes with the connection.
                }
            }
        } release{*fresh};
        const QStringList present = fresh->GetQueryValuesAsList(
            QStringLiteral(
                "select lower(TABLE_NAME) from information_schema.TABLES where "
                "TABLE_SCHEMA=database() and TABLE_TYPE='BASE TABLE' and (left(TABLE_NAME, :p1)=:p2 "
                "or left(TABLE_NAME, :p3)=:p4)"),
            {int(kRestoreStagingPrefix.size()), kRestoreStagingPrefix, int(kRestoreRetiredPrefix.size()),
             kRestoreRetiredPrefix});
        bool swapped = true, kept = true;
        for (const QString& t : tables) {
            const bool staging = present.contains((kRestoreStagingPrefix + t).toLower());
            const bool retired = present.contains((kRestoreRetiredPrefix + t).toLower());
            swapped = swapped && retired && !staging;
            kept = kept && staging && !retired;
        }
        if (swapped) {
            result.outcome = TDumpRestoreResult::Restored;
            result.message.clear();
            dropTables(*fresh, kRestoreRetiredPrefix);
        } else if (kept) {
            dropTables(*fresh, kRestoreStagingPrefix);
        } else {
            result.swapUnknown = true;
        }
    } catch (const std::exception&) {
        // The server is out of reach: the next start finds the tables in one
        // state or the other and drops the restore's own.
        result.swapUnknown = true;
    }
}

} // namespace

TDumpRestoreResult RestoreDumpFile(const QString& dumpFile, const TConnectionParams& params,
                                   const std::function<void()>& tick)
{
    TDumpRestoreResult result;
    QFile file(dumpFile);
    if (!file.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("nie można odczytać pliku: ") + file.errorString();
        return result;
    }
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped) {
        result.message = QStringLiteral("pusty plik");
        return result;
    }
    const QByteArrayView text(reinterpret_cast<const char*>(mapped), size);
    // A dump cut anywhere lacks its last line: refused before it is read.
    if (!DumpHasEnd(text)) {
        result.message = QStringLiteral("zrzut nie ma zakończenia (\"-- Dump completed\"), jest ucięty");
        return result;
    }
    // The whole dump is read before the server is asked anything.
    TRestoreSink shape(nullptr, nullptr);
    const TDumpReadResult read = ReadDump(text, shape);
    if (!read.refusal.isEmpty()) {
        result.message = read.refusal;
        return result;
    }
    result.notRestored = shape.NotRestored();
    if (shape.TableOrder().isEmpty()) {
        result.message = QStringLiteral("zrzut nie zawiera żadnej tabeli");
        return result;
    }
    // The restore's own connection, registered under a name of its own.
    const QString alias = QStringLiteral("Dearchiwizacja-%1").arg(quintptr(&result), 0, 16);
    TDatabase db(alias, params);
    struct TRegistration
    {
        TDatabase* db = nullptr;
        ~TRegistration()
        {
            if (db) TDatabase::Unregister(db);
        }
    } registration;
    std::unique_ptr<TDedicatedSession> s;
    QStringList swapped; // the tables of a swap sent
    try {
        db.Open();
        TDatabase::Register(&db);
        registration.db = &db;
        s.reset(TDedicatedSession::CreateOnDatabase(alias));
        // One restore of a database at a time: another desk's would drop this
        // one's tables being loaded, or load its rows into them. Held by this
        // connection until it closes.
        if (s->GetQueryValueAsInteger(
                QStringLiteral("select ifnull(get_lock(%1, 0), 0)").arg(QLatin1String(kRestoreLock))) != 1) {
            result.message = QStringLiteral("trwa dearchiwizacja tej bazy na innym stanowisku");
            return result;
        }
        // Its tables and columns against the program's.
        const QHash<QString, TLiveTable> live = liveTables(*s, shape.TableOrder());
        TRestoreSink check(&live, nullptr);
        for (const TRestoreSink::TDeclared& d : shape.Declared()) {
            if (const QString why = check.Table(d.name, d.columns, 0, d.line); !why.isEmpty()) {
                result.message = QStringLiteral("w wierszu %1 %2").arg(d.line).arg(why);
                return result;
            }
        }

        // The program's own settings for the rows, whatever the dump said
        // (a row numbered 0 keeps its 0); the zone its timestamps are in.
        s->ExecQueryNoParamCheck(
            QStringLiteral("SET SESSION sql_mode='STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO', unique_checks=0, "
                           "foreign_key_checks=0"));
        if (!read.timeZone.isEmpty())
            s->ExecQuery(QStringLiteral("SET SESSION time_zone=:p1"), {read.timeZone});
        result.outcome = TDumpRestoreResult::Failed;
        dropTables(*s, kRestoreStagingPrefix);
        dropTables(*s, kRestoreRetiredPrefix);
        TRestoreSink load(&live, s.get());
        load.Tick = tick;
        const TDumpReadResult loaded = ReadDump(text, load);
        if (!loaded.refusal.isEmpty()) throw EDatabaseError(loaded.refusal);
        QStringList renames;
        for (const QString& t : load.TableOrder())
            renames << QStringLiteral("%1 TO %2, %3 TO %1")
                           .arg(quoted(t), quoted(kRestoreRetiredPrefix + t),
                                quoted(kRestoreStagingPrefix + t));
        if (RestoreSwapHook()) RestoreSwapHook()(false);
        swapped = load.TableOrder();
        s->ExecQueryNoParamCheck(QStringLiteral("RENAME TABLE ") + renames.join(QStringLiteral(", ")));
        if (RestoreSwapHook()) RestoreSwapHook()(true);
        result.outcome = TDumpRestoreResult::Restored;
        dropTables(*s, kRestoreRetiredPrefix);
    } catch (const std::exception& e) {
        if (result.outcome == TDumpRestoreResult::Refused) {
            result.outcome = TDumpRestoreResult::Failed;
        }
        if (result.outcome == TDumpRestoreResult::Failed && !swapped.isEmpty()) {
            result.message = QString::fromUtf8(e.what());
            // Its answer lost, the swap may be done: the old tables stay until that is known.
            s.reset();
            settleCutSwap(result, params, swapped);
        } else if (result.outcome == TDumpRestoreResult::Failed) {
            result.message = QString::fromUtf8(e.what());
            try {
                if (s) dropTables(*s, kRestoreStagingPrefix);
            } catch (const std::exception&) {
                // The restore's connection is gone (cut, or closed by the
                // server on a value over its packet limit) and its lock with
                // it: a fresh connection cleans up, unless another desk's
                // restore has begun meanwhile. What stays, the next start drops.
                try {
                    const auto fresh =
                        TDedicatedSession::OpenConnectionAs(QStringLiteral("dearchiwizacja"), params);
                    result.leftovers = DropRestoreLeftovers(*fresh, 5) < 0;
                } catch (const std::exception&) {
                    result.leftovers = true;
                }
            }
        }
    }
    return result;
}
