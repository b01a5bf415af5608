#pragma once
// The database's command-line tools: SQL scripts through the client, the
// local archive (a dump, zipped) and its restore, and the small file helpers
// they share. The tools are Debian's "mariadb" and "mariadb-dump" from PATH,
// started with argument lists; the password goes through the environment
// (MYSQL_PWD), never on a command line, and stored command lines show "-p***".
#include "core/OperatorCallbacks.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTemporaryDir;

struct TConnectionParams;

// The state of the main window's archive lamp.
enum class TArchiveLamp
{
    Working, // yellow
    Blink,   // silver, alternating with Working while a tool runs
    Done,    // green
    Failed   // red
};

// Where a script comes from, which says as whom it runs.
enum class TScriptSource
{
    Register, // the register scripts: as the script user (ScriptUser.h)
    Outside,  // a file the operator chose ("Przez mysql"): read once and run by
              // the program itself (OutsideSqlScript.h), as the script user; no
              // client program reads it
    Program   // the base schema script the program ships: as the data source's user
};

// The program's own scripts (orlix6.sql, TerytStruktura.sql) and the staged
// register rows go through the client; a script from outside never does.
// 0 after the script ran, 1 when the client could not be started, 9 when
// nothing was run (also a script the checks of SqlScriptCheck.h refuse, told
// to the operator with its line, and a run refused for want of a user with
// rights on the program's database alone: ToolMessage then says why), 2 when
// the client reported an error: ToolMessage then holds its message.
// ToolExitCode receives the client's own exit status.
int ImportSqlFile(const QString& fileName, int* toolExitCode = nullptr, QString* toolMessage = nullptr,
                  TScriptSource source = TScriptSource::Register);

// A script from outside is checked and run from one copy of it in a folder of
// the program's own (Dir, created under PrivateFolder and gone with it): a
// file changed on its share after its check cannot run other statements.
// Empty when the file cannot be read whole.
QString PrivateCopyOfScript(const QString& fileName, std::unique_ptr<QTemporaryDir>& dir);

// Empty, or what the program's data source may do on the server beyond its
// database (the user root, or one holding FILE or SUPER): a script from
// outside runs with it.
QString ScriptUserPowers();
// What such a user could do, in the operator's words (pointing to README's
// section on the database user); empty when the user holds no such rights.
// No path shows it now: outside scripts run as a user limited to the database.
QString ScriptUserWarning();

// Result codes of ArchiveDatabase.
enum TArchiveCode
{
    kArchiveOk = 0,
    kArchiveTooSmall = 1,   // the zip is under 3 kB
    kArchiveToolFailed = 2, // the dump tool reported an error
    kArchiveError = 3,      // an error was raised on the way
    kArchiveNoUser = 7,     // no user in the data source (a socket login needs no password)
    kArchiveNoTool = 8,     // no dump tool
    kArchiveNotStarted = 9, // the dump tool did not start
    kArchiveNoDump = 10,    // no dump file after the run
    kArchiveZipFailed = 11  // the dump could not be zipped
};
// The log text of a code.
QString ArchiveCodeText(int code);
// Empty name: ArchiveFolder + database + "_" + yyyymmddhhnnss + ".sql". The
// dump is zipped beside itself into name + ".zip" and deleted.
int ArchiveDatabase(const QString& dumpFileName = QString());
// The code a finished zip gives: under 3 kB (FileSizeKB) 1, otherwise 0.
int ArchiveCodeForZip(const QString& zipFile);
// The last tool message of ArchiveDatabase (empty after a success).
QString LastArchiveToolMessage();

// Unpacks the one ".sql" entry of "x.sql.zip" (within RestoreUnpackLimit)
// and restores it with RestoreDumpFile (core/DumpRestore.h): the dump is
// read whole by the grammar of the program's own dump before anything runs.
// 0 after a successful restore (the program ends and the next start upgrades
// the schema and rebuilds views); 9 when the archive or its dump is refused
// (told with its line), 2 when the server refused a step (told); after
// either the live database is as it was.
int RestoreDatabaseArchive(const QString& zipFileName, const TOperatorCallbacks& op);
// The most a restore unpacks from a zip of that size.
qint64 RestoreUnpackLimit(qint64 zipBytes);

// The clock the archive names its dump by (tests fix it).
extern std::function<QDateTime()> ArchiveClock;

// The client tools found on PATH; empty when missing.
QString MysqlClientProgram();
QString MysqlDumpProgram();
// The connection options of the tools for a data source (no password).
QStringList MysqlConnectionArgs(const TConnectionParams& p);
// A command line to store: program, arguments and "-p***" after them.
QString MaskedCommandLine(const QString& program, const QStringList& args);

// The folder part of a file name with its trailing separator (Linux has no
// short names: the folder unchanged).
QString GetShortFolderPath(const QString& fileName);
// Lines joined with CR LF. Empty name: the fourteen digits of the current date
// and time + ".txt" in the current folder; otherwise the folder is created.
void SaveTextToFile(const QString& text, const QString& fileName);
// -1 when the file does not exist, else bytes / 1000 rounded, halves to even.
int FileSizeKB(const QString& fileName);
