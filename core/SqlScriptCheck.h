#pragma once
// What a script from outside may hold, checked whole before any of it runs
// on each path that runs one: "Przez Razedu" (the program's session),
// "Przez mysql" (the client) and a restore (the client on an archive's dump).
// No path runs text as SQL (PREPARE, EXECUTE, a routine of another database
// such as sys.execute_prepared_stmt), leaves the program's database (USE),
// changes the server for everyone (SET GLOBAL, plug-ins, users and their
// rights), changes the SQL mode or the connection's character set (after
// either, the server reads strings otherwise than this check did), writes or
// reads a file on the database host, runs two statements from one text, or
// reads a file that is not UTF-8 text. A restore takes only what the
// program's own archive dump writes: data, its tables (no computed columns,
// no foreign keys) and views over them, and the program's own triggers. The
// server's own limits (secure_file_priv, a user without FILE and SUPER:
// README) stand behind this.
#include "core/SqlStatementSplitter.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

enum class TSqlScriptPath
{
    Program, // "Przez Razedu"
    Client,  // "Przez mysql"
    Restore  // "Dearchiwizacja"
};

// The statement checks of one file, in its order (a restore remembers the
// settings the dump saved, to allow their restoring).
class TSqlScriptGuard
{
public:
    explicit TSqlScriptGuard(TSqlScriptPath path) : m_path(path) {}
    // Empty, or why the statement is refused, naming its line.
    QString Check(const TSqlStatement& statement);

private:
    QString dumpStatement(const TSqlStatement& statement);
    QString dumpSetting(const TSqlTokens& t, int line);

    TSqlScriptPath m_path;
    QHash<QString, QString> m_saved; // @variable -> the setting it holds
    QSet<QString> m_known;           // tables and views the dump made so far, lower case
};

// Reads the file's lines as the path's runner reads them (Program: decoded
// UTF-8; the client's paths: bytes as they are sent, one character each) and
// gives each to Line (with whether it was UTF-8 text) until Line returns
// false. A leading UTF-8 mark is dropped. Returns an empty text, or the
// refusal of a line that is no text of the path (a NUL, UTF-16, another
// code page); ReadFailed set when the file cannot be read.
QString ReadSqlScript(const QString& fileName, TSqlScriptPath path,
                      const std::function<bool(const QString& line, bool utf8)>& line,
                      bool* readFailed = nullptr);

// The version of the program's database server as the splitter compares
// versioned comments; kSqlServerVersionUnknown when it cannot be asked.
int ScriptServerVersion();
constexpr int kAskServerVersion = -1;

// The whole file through the path's reader and guard, versioned comments
// read as the server of the given version (by default: asked) reads them:
// empty when it may run, otherwise the first refusal with its line.
// ReadFailed as above.
QString CheckSqlScript(const QString& fileName, TSqlScriptPath path, bool* readFailed = nullptr,
                       int serverVersion = kAskServerVersion);
