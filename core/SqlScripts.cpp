#include "core/SqlScripts.h"

#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DumpRestore.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/OdbcConnection.h"
#include "core/OutsideSqlScript.h"
#include "core/ProgramExit.h"
#include "core/ProgramHooks.h"
#include "core/RachunkiKlientow.h"
#include "core/SchemaUpgrade.h"
#include "core/ScriptUser.h"
#include "core/Session.h"
#include "core/SqlScriptCheck.h"
#include "platform/OdbcDataSource.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <mutex>

std::function<QDateTime()> ArchiveClock = [] { return QDateTime::currentDateTime(); };

namespace {

QString g_lastArchiveMessage;

QString findProgram(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty()) return p;
    }
    return QString();
}

void lamp(TArchiveLamp state, const QString& hint = QString())
{
    if (ProgramHooks().archiveLamp) ProgramHooks().archiveLamp(int(state), hint);
}

void statusPanel(const QString& text)
{
    if (ProgramHooks().archiveStatus) ProgramHooks().archiveStatus(text);
}

TConnectionParams connection()
{
    return ConnectionParamsFromEntry(ReadOdbcDataSource(CurrentOdbcAlias()));
}

QString databaseOf(const TConnectionParams& p)
{
    return p.database.isEmpty() ? DefaultDatabaseName : p.database;
}

struct TToolRun
{
    bool started = false;
    int exitCode = -1;
    QString message; // standard error, trimmed
    bool ok() const { return started && exitCode == 0; }
};

// Runs a tool with the password in its environment, keeping the windows alive
// and the lamp blinking every 250 ms until it ends.
TToolRun runTool(const QString& program, const QStringList& args, const QString& password,
                 const QString& inputFile, const QString& hint)
{
    TToolRun run;
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), password);
    // The client starts an editor or a pager on a script's word ("edit",
    // "pager"): whatever it starts does nothing.
    const QString nothing = findProgram({"true"});
    for (const char* name : {"EDITOR", "VISUAL", "PAGER"})
        env.insert(QLatin1String(name), nothing.isEmpty() ? QStringLiteral("/bin/true") : nothing);
    proc.setProcessEnvironment(env);
    if (!inputFile.isEmpty()) proc.setStandardInputFile(inputFile);
    proc.start(program, args);
    if (!proc.waitForStarted(10000)) return run;
    run.started = true;
    bool blink = false;
    while (!proc.waitForFinished(250)) {
        if (proc.state() == QProcess::NotRunning) break;
        blink = !blink;
        lamp(blink ? TArchiveLamp::Blink : TArchiveLamp::Working, hint);
        QCoreApplication::processEvents();
    }
    run.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    run.message = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
    if (run.exitCode != 0 && run.message.isEmpty())
        run.message = QStringLiteral("kod wyjścia %1").arg(run.exitCode);
    return run;
}

// How the client runs a script from outside. The sandbox refuses "\!" shell
// lines and file commands; binary mode leaves the client no commands at all
// but DELIMITER (which dumps use), so "edit" and "connect" go to the server
// as text it refuses. A script never reads a workstation's file ("LOAD DATA
// LOCAL INFILE"): the sandbox stops shell lines, not that.
QStringList scriptClientArgs()
{
    return {QStringLiteral("--no-defaults"), QStringLiteral("--sandbox"), QStringLiteral("--binary-mode"),
            QStringLiteral("--local-infile=0")};
}

// Scripts come from outside (a chosen file, an archive): the client runs
// them in its sandbox, which refuses "\!" shell lines and file commands.
// Clients older than the option would run them, so they are probed once.
bool clientHasSandbox(const QString& client)
{
    static std::mutex mutex;
    static QHash<QString, bool> known;
    std::lock_guard lock(mutex);
    const auto it = known.constFind(client);
    if (it != known.constEnd()) return it.value();
    QProcess probe;
    probe.start(client,
                {QStringLiteral("--no-defaults"), QStringLiteral("--sandbox"), QStringLiteral("--version")});
    const bool ok =
        probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    known.insert(client, ok);
    return ok;
}

// False (and the operator told) when the client cannot run a script safely.
bool sandboxedClient(const QString& client)
{
    if (clientHasSandbox(client)) return true;
    TMD::MessageDlg(QStringLiteral("Program %1 nie obsługuje trybu --sandbox, który blokuje polecenia "
                                   "systemowe w skryptach SQL. Skrypt nie został uruchomiony; zainstaluj "
                                   "nowszego klienta MariaDB.")
                        .arg(client),
                    mtError, mbOK);
    return false;
}

} // namespace

QString MysqlClientProgram()
{
    // Debian ships the client as "mariadb" (older releases: "mysql").
    return findProgram({"mariadb", "mysql"});
}

QString MysqlDumpProgram()
{
    return findProgram({"mariadb-dump", "mysqldump"});
}

QStringList MysqlConnectionArgs(const TConnectionParams& p)
{
    QStringList args;
    if (!p.socket.isEmpty())
        args << QStringLiteral("--socket=") + p.socket;
    else {
        if (!p.host.isEmpty()) args << QStringLiteral("--host=") + p.host;
        args << QStringLiteral("--port=") + QString::number(p.port ? p.port : 3306);
        if (!p.sslCa.isEmpty()) args << QStringLiteral("--ssl-ca=") + p.sslCa;
        if (!p.sslCert.isEmpty()) args << QStringLiteral("--ssl-cert=") + p.sslCert;
        if (!p.sslKey.isEmpty()) args << QStringLiteral("--ssl-key=") + p.sslKey;
        if (p.sslVerify) args << QStringLiteral("--ssl-verify-server-cert");
    }
    if (!p.user.isEmpty()) args << QStringLiteral("--user=") + p.user;
    return args;
}

QString MaskedCommandLine(const QString& program, const QStringList& args)
{
    return (QStringList{program} + args).join(QLatin1Char(' ')) + QStringLiteral(" -p***");
}

QString ScriptUserPowers()
{
    const TConnectionParams p = connection();
    QStringList powers;
    if (p.user.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0) powers << QStringLiteral("root");
    try {
        // FILE and SUPER are rights on the whole server: "GRANT FILE, SUPER ON *.* TO ...".
        for (const QString& grant : GlobalSession()->GetQueryValuesAsList(QStringLiteral("SHOW GRANTS"))) {
            const qsizetype on = grant.indexOf(QLatin1String(" ON *.* "));
            if (!grant.startsWith(QLatin1String("GRANT ")) || on < 0) continue;
            for (const QString& right : grant.mid(6, on - 6).split(QLatin1Char(','))) {
                const QString r = right.trimmed().toUpper();
                if (r == QLatin1String("ALL PRIVILEGES") || r == QLatin1String("ALL")) {
                    powers << QStringLiteral("FILE") << QStringLiteral("SUPER");
                } else if (r == QLatin1String("FILE") || r == QLatin1String("SUPER")) {
                    powers << r;
                }
            }
        }
    } catch (const std::exception&) {
        // The rights cannot be read: the user name alone speaks.
    }
    powers.removeDuplicates();
    return powers.join(QStringLiteral(", "));
}

QString ScriptUserWarning()
{
    const QString powers = ScriptUserPowers();
    if (powers.isEmpty()) return QString();
    return QStringLiteral("Program łączy się z serwerem bazy danych jako użytkownik z uprawnieniami całego "
                          "serwera (%1): skrypt spoza programu wykonuje się z nimi, a z nimi polecenie może "
                          "czytać i zapisywać pliki na serwerze albo zmieniać jego ustawienia. Jak założyć "
                          "właściwego użytkownika, mówi README w części \"The program's database user\".")
        .arg(powers);
}

QString PrivateCopyOfScript(const QString& fileName, std::unique_ptr<QTemporaryDir>& dir)
{
    QDir().mkpath(PrivateFolder);
    dir = std::make_unique<QTemporaryDir>(QDir(PrivateFolder).filePath(QStringLiteral("skrypt-XXXXXX")));
    if (!dir->isValid()) return QString();
    QFile in(fileName);
    const QString copy = dir->filePath(QFileInfo(fileName).fileName());
    QFile out(copy);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return QString();
    // Read to its end as it is now, a pipe or a growing file too.
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) break;
        if (out.write(block) != block.size()) return QString();
    }
    if (in.error() != QFileDevice::NoError || !out.flush()) return QString();
    return copy;
}

namespace {

// A script from outside: read once by the program's grammar, each statement
// recognised, and sent through a connection of its own as a user with rights
// on the program's database alone. No client program reads the file.
int runOutsideScript(const QString& fileName, int* exitCode, QString* toolMessage)
{
    TConnectionParams p = connection();
    p.database = databaseOf(p);
    QList<TOutsideStatement> statements;
    bool readFailed = false;
    const QString refused = ReadOutsideSqlScript(fileName, statements, &readFailed);
    if (readFailed) {
        TMD::MessageDlg(QStringLiteral("Nie mogę odczytać pliku ") + fileName, mtError, mbOK);
        return 9;
    }
    if (!refused.isEmpty()) {
        QString why = QStringLiteral("Plik ") + fileName + QStringLiteral(": ") + refused;
        if (!why.endsWith(QStringLiteral("plik nie został wykonany")))
            why += QStringLiteral("; plik nie został wykonany");
        if (toolMessage) *toolMessage = why;
        LogEvent(why);
        TMD::MessageDlg(why, mtError, mbOK);
        return 9;
    }
    const TScriptUser runUser(p);
    if (!runUser.Refusal().isEmpty()) {
        const QString why = QStringLiteral("Skrypt ") + fileName +
                            QStringLiteral(" nie został uruchomiony: ") + runUser.Refusal();
        if (toolMessage) *toolMessage = why;
        LogEvent(why);
        TMD::MessageDlg(why, mtError, mbOK);
        return 9;
    }
    const QString hint = QStringLiteral("Import pliku SQL... ");
    lamp(TArchiveLamp::Working, hint);
    QString failed;
    try {
        const auto session = TDedicatedSession::OpenConnectionAs(QStringLiteral("skrypt"), runUser.Params());
        QElapsedTimer sinceTick;
        sinceTick.start();
        bool blink = false;
        failed = RunOutsideStatements(*session, statements, [&] {
            if (sinceTick.elapsed() < 250) return;
            sinceTick.restart();
            blink = !blink;
            lamp(blink ? TArchiveLamp::Blink : TArchiveLamp::Working, hint);
            QCoreApplication::processEvents();
        });
    } catch (const std::exception& e) {
        failed = QString::fromUtf8(e.what());
    }
    if (exitCode) *exitCode = failed.isEmpty() ? 0 : 1;
    if (!failed.isEmpty()) {
        if (toolMessage) *toolMessage = failed;
        lamp(TArchiveLamp::Failed,
             QStringLiteral("Import pliku SQL... Błąd (") + fileName + QLatin1Char(')'));
        LogEvent(QStringLiteral("Błąd importu pliku SQL ") + fileName + QStringLiteral(": ") + failed);
        return 2;
    }
    lamp(TArchiveLamp::Done, QStringLiteral("Import pliku SQL... OK (") + fileName + QLatin1Char(')'));
    return 0;
}

} // namespace

int ImportSqlFile(const QString& fileName, int* toolExitCode, QString* toolMessage, TScriptSource source)
{
    if (toolExitCode) *toolExitCode = -1;
    if (toolMessage) toolMessage->clear();
    const TConnectionParams p = connection();
    if (fileName.isEmpty()) return 9;
    if (source == TScriptSource::Outside) return runOutsideScript(fileName, toolExitCode, toolMessage);
    const QString client = MysqlClientProgram();
    if (client.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Brak pliku mariadb"), mtError, mbOK);
        return 9;
    }
    if (!sandboxedClient(client)) return 9;
    // The program's own scripts and its staged register rows: the client's.
    const QString& script = fileName;
    // Read whole before it runs; a file that cannot be read the client reports itself.
    if (const QString why = CheckSqlScript(script, TSqlScriptPath::Client); !why.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Plik ") + fileName + QStringLiteral(": ") + why, mtError, mbOK);
        return 9;
    }
    // The check is a first word; the server's rights are the fence: a script
    // runs as a user with rights on the program's database alone.
    std::unique_ptr<TScriptUser> runUser;
    if (source != TScriptSource::Program) {
        runUser = std::make_unique<TScriptUser>(p);
        if (!runUser->Refusal().isEmpty()) {
            const QString why = QStringLiteral("Skrypt ") + fileName +
                                QStringLiteral(" nie został uruchomiony: ") + runUser->Refusal();
            if (toolMessage) *toolMessage = why;
            LogEvent(why);
            return 9;
        }
    }
    const TConnectionParams runAs = runUser ? runUser->Params() : p;
    const QStringList args = scriptClientArgs() +
                             QStringList{QStringLiteral("--default-character-set=utf8mb3"),
                                         // The program's own mode: scripts written for it (the address
                                         // points' empty values) load as they do through its session.
                                         QStringLiteral("--init-command=SET SESSION sql_mode=''")} +
                             MysqlConnectionArgs(runAs) + QStringList{databaseOf(p)};
    const QString hint = QStringLiteral("Import pliku SQL... ");
    lamp(TArchiveLamp::Working, hint);
    const TToolRun run = runTool(client, args, runAs.password, script, hint);
    if (!run.started) return 1;
    if (toolExitCode) *toolExitCode = run.exitCode;
    if (!run.ok()) {
        // A failing statement or a refused login is the tool's message, not a success.
        if (toolMessage) *toolMessage = run.message;
        lamp(TArchiveLamp::Failed,
             QStringLiteral("Import pliku SQL... Błąd (") + fileName + QLatin1Char(')'));
        LogEvent(QStringLiteral("Błąd importu pliku SQL ") + fileName + QStringLiteral(": ") + run.message);
        return 2;
    }
    lamp(TArchiveLamp::Done, QStringLiteral("Import pliku SQL... OK (") + fileName + QLatin1Char(')'));
    return 0;
}

// ---------------------------------------------------------------- archive

QString ArchiveCodeText(int code)
{
    switch (code) {
    case kArchiveTooSmall:
        return QStringLiteral("Błąd zawartosci archiwum zip (prawdopodobnie pusty plik)");
    case kArchiveToolFailed:
        return QStringLiteral("Błąd zrzutu bazy: ") + g_lastArchiveMessage;
    case kArchiveError:
        return QStringLiteral("Błąd procedury");
    case kArchiveNoUser:
        return QStringLiteral("Brak poświadczeń");
    case kArchiveNoTool:
        return QStringLiteral("Brak pliku mariadb-dump");
    case kArchiveNotStarted:
        return QStringLiteral("Błąd startu procedury");
    case kArchiveNoDump:
        return QStringLiteral("Nie znaleziono pliku sql ze zrzutem bazy");
    case kArchiveZipFailed:
        return QStringLiteral("Błąd pakowania pliku zip: ") + g_lastArchiveMessage;
    default:
        return QString();
    }
}

QString LastArchiveToolMessage()
{
    return g_lastArchiveMessage;
}

int ArchiveCodeForZip(const QString& zipFile)
{
    return FileSizeKB(zipFile) < 3 ? kArchiveTooSmall : kArchiveOk;
}

namespace {

int archiveSteps(const QString& dumpFileName, QString& dumpFile)
{
    const QString dumper = MysqlDumpProgram();
    if (dumper.isEmpty()) return kArchiveNoTool;
    lamp(TArchiveLamp::Working);
    const TConnectionParams p = connection();
    const QString db = databaseOf(p);
    dumpFile = dumpFileName.isEmpty()
                   ? ArchiveFolder + db + QLatin1Char('_') +
                         ArchiveClock().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".sql")
                   : dumpFileName;
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8"),
                     QStringLiteral("-q"), QStringLiteral("--single-transaction")};
    args << MysqlConnectionArgs(p) << db;
    // The address registers are big and come from their own import.
    for (const char* t : {"simc", "terc", "ulic", "wmrodz", "pa"})
        args << QStringLiteral("--ignore-table=") + db + QLatin1Char('.') + QLatin1String(t);
    // A cut restore's own tables are no data: an archive carrying them would
    // bring them back. (A server that cannot be asked fails the dump too.)
    try {
        for (const QString& t : GlobalSession()->GetQueryValuesAsList(
                 QStringLiteral("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA=:p1"),
                 {db}))
            if (IsRestoreOwnTable(t)) args << QStringLiteral("--ignore-table=") + db + QLatin1Char('.') + t;
    } catch (const EDatabaseError&) {
    }
    args << QStringLiteral("--result-file=") + dumpFile;
    WriteIniString(OperatorId, QStringLiteral("OstatnieArchiwumCmd"), MaskedCommandLine(dumper, args));
    // A socket login needs no password: only a missing user stops the archive.
    if (p.user.isEmpty()) return kArchiveNoUser;

    LogEvent(QStringLiteral("Arch: przygotowanie"));
    QDir().mkpath(QFileInfo(dumpFile).absolutePath());
    const QString hint = QStringLiteral("Archiwizacja... wykonywanie archiwum bazy");
    LogEvent(QStringLiteral("Arch: zrzucanie bazy do pliku"));
    const TToolRun run = runTool(dumper, args, p.password, QString(), hint);
    if (!run.started) return kArchiveNotStarted;
    if (!run.ok()) {
        g_lastArchiveMessage = run.message;
        QFile::remove(dumpFile); // a half-written dump is no archive
        return kArchiveToolFailed;
    }

    LogEvent(QStringLiteral("Arch: pakowanie bazy"));
    lamp(TArchiveLamp::Working, QStringLiteral("Archiwizacja... pakowanie"));
    if (!QFileInfo::exists(dumpFile)) return kArchiveNoDump;
    const QString zip = dumpFile + QStringLiteral(".zip");
    try {
        TZipArchiver zipper;
        zipper.CompressionLevel = 6;
        zipper.CreateArchive(zip, {dumpFile});
    } catch (const EZipError& e) {
        g_lastArchiveMessage = QString::fromUtf8(e.what());
        return kArchiveZipFailed;
    }
    if (!QFileInfo::exists(zip)) return kArchiveZipFailed;
    LogEvent(QStringLiteral("Arch: Koniec"));
    return ArchiveCodeForZip(zip);
}

} // namespace

int ArchiveDatabase(const QString& dumpFileName)
{
    g_lastArchiveMessage.clear();
    QString dumpFile;
    int code = kArchiveNotStarted;
    try {
        code = archiveSteps(dumpFileName, dumpFile);
    } catch (const std::exception& e) {
        g_lastArchiveMessage = QString::fromUtf8(e.what());
        code = kArchiveError;
    }
    if (code == kArchiveOk) {
        WriteIniString(0, QStringLiteral("OstatnieArchiwum"),
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        statusPanel(QStringLiteral("Archiwum: OK"));
        LogEvent(QStringLiteral("Archiwum: ") + dumpFile + QStringLiteral(" ... OK"));
        QFile::remove(dumpFile);
        lamp(TArchiveLamp::Done, QStringLiteral("Archiwizacja... OK (") + dumpFile + QStringLiteral(".zip)"));
    } else {
        lamp(TArchiveLamp::Failed, QStringLiteral("Archiwizacja... Błąd!"));
        LogEvent(QStringLiteral("Błąd: Nieudana próba wykonania lokalnego archiwum ") +
                 QString::number(code));
        LogEvent(ArchiveCodeText(code));
        statusPanel(QStringLiteral("Archiwum: Błąd!"));
    }
    return code;
}

// ---------------------------------------------------------------- restore

namespace {

// The next start upgrades the schema and re-creates views and triggers. A
// restore that stopped halfway may have dropped the settings table itself:
// then there is nothing to reset and the start rebuilds anyway.
void askForRebuild()
{
    try {
        WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("0"));
        WriteIniBool(0, QStringLiteral("Triggery_") + ProgramVersion, false);
    } catch (const EDatabaseError&) {
    }
}

} // namespace

int RestoreDatabaseArchive(const QString& zipFileName, const TOperatorCallbacks& op)
{
    if (zipFileName.isEmpty()) return 9;
    const TConnectionParams p = connection();
    // The dump is the archive's one ".sql" entry, whatever the zip is called now.
    QStringList dumps;
    try {
        for (const QString& entry : TZipArchiver::EntryNames(zipFileName))
            if (entry.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive)) dumps << entry;
    } catch (const EZipError& e) {
        op.Message(QStringLiteral("Nie można odczytać archiwum ") + zipFileName + QStringLiteral(": ") +
                       QString::fromUtf8(e.what()),
                   mtError, mbOK);
        return 9;
    }
    if (dumps.size() != 1) {
        op.Message(dumps.isEmpty() ? QStringLiteral("Archiwum ") + zipFileName +
                                         QStringLiteral(" nie zawiera pliku .sql ze zrzutem bazy")
                                   : QStringLiteral("Archiwum ") + zipFileName +
                                         QStringLiteral(" zawiera więcej niż jeden plik .sql: ") +
                                         dumps.join(QStringLiteral(", ")),
                   mtError, mbOK);
        return 9;
    }
    // The dump holds every table, the KSeF key too: it is unpacked into a
    // folder of its own, never over the private folder's files, and that
    // folder goes on every path. Only the dump comes out.
    QDir().mkpath(PrivateFolder);
    QTemporaryDir work(QDir(PrivateFolder).filePath(QStringLiteral("dearchiwizacja-XXXXXX")));
    if (!work.isValid()) {
        op.Message(QStringLiteral("Nie można utworzyć folderu roboczego: ") + work.errorString(), mtError,
                   mbOK);
        return 9;
    }
    const QString script = QDir(work.path()).filePath(QStringLiteral("zrzut.sql"));
    QString unzipError;
    // An archive packed with the data source's password, else a plain one.
    for (const QString& password : {p.password, QString()}) {
        try {
            TZipArchiver unzip;
            unzip.Password = password;
            unzip.MaxTotalSize = RestoreUnpackLimit(QFileInfo(zipFileName).size());
            unzip.ExtractEntry(zipFileName, dumps.first(), script);
            unzipError.clear();
            break;
        } catch (const EZipError& e) {
            unzipError = QString::fromUtf8(e.what());
        }
    }
    if (!unzipError.isEmpty() || !QFileInfo(script).isFile()) {
        op.Message(QStringLiteral("Nie można rozpakować archiwum ") + zipFileName + QStringLiteral(": ") +
                       unzipError,
                   mtError, mbOK);
        return 9;
    }
    // Nothing of the archive runs as it came: the rights of the data
    // source's user do not reach it, so the restore has no warning of them.
    lamp(TArchiveLamp::Working, QStringLiteral("Dearchiwizacja... "));
    const QString command =
        QStringLiteral("odtworzenie zrzutu %1 z archiwum %2").arg(dumps.first(), zipFileName);
    WriteIniString(OperatorId, QStringLiteral("OstatniaDearchiwizacjaCmd"), command);
    QCoreApplication::processEvents();
    TConnectionParams target = p;
    target.database = databaseOf(p);
    // The lamp blinks and the windows stay alive every 250 ms of the load.
    QElapsedTimer sinceTick;
    sinceTick.start();
    bool blink = false;
    const TDumpRestoreResult restored = RestoreDumpFile(script, target, [&] {
        if (sinceTick.elapsed() < 250) return;
        sinceTick.restart();
        blink = !blink;
        lamp(blink ? TArchiveLamp::Blink : TArchiveLamp::Working, QStringLiteral("Dearchiwizacja... "));
        QCoreApplication::processEvents();
    });
    // Gone before anything else: the program may end right after.
    work.remove();
    const QString unchanged = QStringLiteral("baza danych nie została zmieniona");
    if (restored.outcome != TDumpRestoreResult::Restored) {
        lamp(TArchiveLamp::Failed,
             QStringLiteral("Dearchiwizacja... Błąd (") + zipFileName + QLatin1Char(')'));
        LogEvent(QStringLiteral("Błąd: Nieudana próba wykonania dearchiwizacji: ") + restored.message);
        statusPanel(QStringLiteral("Dearchiwizacja: ") + zipFileName + QStringLiteral(" ... Błąd!"));
        if (restored.outcome == TDumpRestoreResult::Refused) {
            op.Message(QStringLiteral("Archiwum ") + zipFileName + QStringLiteral(", plik ") + dumps.first() +
                           QStringLiteral(": ") + restored.message + QStringLiteral("; ") + unchanged,
                       mtError, mbOK);
            return 9;
        }
        if (restored.swapUnknown) {
            // The swap was sent and the server went out of reach: it is all or nothing, unknown which.
            op.Message(QStringLiteral("Dearchiwizacja przerwana po wysłaniu zamiany tabel:\r\n") +
                           restored.message +
                           QStringLiteral("\r\nNie wiadomo, czy baza danych została przywrócona z archiwum, "
                                          "czy została bez zmian (zawsze cała w jednym z tych stanów). "
                                          "Uruchom program ponownie i sprawdź dane."),
                       mtError, mbOK);
            return 2;
        }
        QString text = QStringLiteral("Dearchiwizacja nie powiodła się:\r\n") + restored.message +
                       QStringLiteral("\r\nBaza danych nie została zmieniona");
        // The live tables are as they were; the restore's own beside them
        // could not be dropped now, and the operator is told when they go.
        if (restored.leftovers)
            text += QStringLiteral(", ale zostały w niej tabele robocze dearchiwizacji (%1…); program "
                                   "usunie je przy następnym uruchomieniu")
                        .arg(kRestoreStagingPrefix);
        op.Message(text, mtError, mbOK);
        return 2;
    }
    // The rows came into tables of their own: the program's history and
    // account-key triggers go on them now, views and the rest at the next start.
    try {
        CreateHistoryTriggers();
        UniqueAccountsOverBothFields();
    } catch (const EDatabaseError&) {
        // The next start makes them.
    }
    lamp(TArchiveLamp::Done, QStringLiteral("Derchiwizacja... OK (") + zipFileName + QLatin1Char(')'));
    WriteIniString(0, QStringLiteral("Dearchiwizacja"),
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The settings came back with the archive: the command is written again.
    WriteIniString(OperatorId, QStringLiteral("OstatniaDearchiwizacjaCmd"), command);
    const QString done = QStringLiteral("Dearchiwizacja: ") + zipFileName + QStringLiteral(" ... OK");
    statusPanel(done);
    LogEvent(done);
    QString text = QStringLiteral("Dearchiwizacja zakończona\r\n");
    if (!restored.notRestored.isEmpty()) {
        const QString rules = QStringLiteral("Nie odtworzono z archiwum (to reguły, nie dane): ") +
                              restored.notRestored.join(QStringLiteral(", "));
        LogEvent(rules);
        text += rules + QStringLiteral("\r\n");
    }
    op.Message(text + QStringLiteral("Konieczne jest ponowne uruchomienie programu"), mtInformation, mbOK);
    askForRebuild();
    TerminateProgram(0);
    return 0;
}

qint64 RestoreUnpackLimit(qint64 zipBytes)
{
    // A dump packs some ten times; a hundred is far past any real one, and
    // the small floor keeps a tiny database's archive restorable.
    constexpr qint64 kRatio = 100;
    constexpr qint64 kFloor = qint64(64) << 20;
    return qMax(kFloor, zipBytes * kRatio);
}

// ---------------------------------------------------------------- files

QString GetShortFolderPath(const QString& fileName)
{
    const int slash = int(fileName.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

void SaveTextToFile(const QString& text, const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty())
        name = DigitsOnly(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) +
               QStringLiteral(".txt");
    else
        QDir().mkpath(QFileInfo(name).absolutePath());
    QString crlf = text;
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(crlf.toUtf8());
}

int FileSizeKB(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists()) return -1;
    return int(std::nearbyint(double(info.size()) / 1000.0)); // the default rounding: halves to even
}
