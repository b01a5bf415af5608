#pragma once
// The program's archive is its own dump (mariadb-dump, and the older mysqldump
// layouts of earlier versions). A restore reads it with this grammar and
// nothing else: comments, the session settings a dump saves and restores,
// DROP TABLE / CREATE TABLE of a table, LOCK / UNLOCK, ALTER TABLE ...
// DISABLE / ENABLE KEYS, INSERT INTO <table> VALUES (<literals>),...; the
// views and triggers a dump writes in its own wrapped form are recognised as
// such and never run. Whatever else stands in the file is refused naming its
// line. Nothing read here is sent to the server as it came: the restore
// rebuilds each row from the literals.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// One literal of a row. Text and Hex are raw bytes (escapes undone) in the
// statement's arena; Number is its digits as written.
struct TDumpValue
{
    enum Kind : std::uint8_t
    {
        Null,
        Number,
        Text
    };
    Kind kind = Null;
    qsizetype start = 0;
    qsizetype size = 0;
};

// Rows of one INSERT (a long one comes in several pieces): Columns values
// each, in the order of the dump's CREATE TABLE of the table before it.
struct TDumpRows
{
    QString table;
    int line = 0;
    int columns = 0;
    QByteArray arena;
    std::vector<TDumpValue> values; // rows * columns
    QByteArrayView bytes(const TDumpValue& v) const { return QByteArrayView(arena).sliced(v.start, v.size); }
};

class TDumpSink
{
public:
    virtual ~TDumpSink() = default;
    // Each returns empty, or why the statement is refused (the reader adds its line).
    virtual QString Table(const QString& name, const QStringList& columns, qint64 autoIncrement,
                          int line) = 0;
    virtual QString Rows(const TDumpRows& rows) = 0;
    // A view or a trigger of the dump: a rule, not data, never run.
    virtual void View(const QString& /*name*/, int /*line*/) {}
    virtual void Trigger(const QString& /*name*/, int /*line*/) {}
};

struct TDumpReadResult
{
    QString refusal;  // empty: the whole text is a dump; else "w wierszu N jest ..."
    QString timeZone; // the zone the dump's timestamps are written in ("+00:00"), empty: the server's
};

// The text of a dump whose last words are the dump's completion mark
// ("-- Dump completed"): a dump cut anywhere has none.
bool DumpHasEnd(QByteArrayView text);

// Reads the whole text, giving each table and each INSERT to Sink in order.
TDumpReadResult ReadDump(QByteArrayView text, TDumpSink& sink);

// How many lines in a row may hold no data (blank or comment lines): a dump
// writes a few; more is a file made to cost time.
inline constexpr int kDumpMaxEmptyRun = 64;
