// The database tools: the archive (dump, zip), its restore and SQL scripts
// through the client, on the test server and with a stand-in dump tool that
// records how it was called.
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "platform/ZipArchive.h"
#include "tests/support/DeskSession.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <optional>

namespace {

// Opens with WriteOnly, which truncates an existing file. The ASSERT_TRUE only returns from this
// helper, so a test goes on after a failed open. The file is flushed and closed when f leaves
// scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing or unreadable file gives an empty array, so a check against expected content fails
// instead of throwing.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test gets the upgraded schema, a desk in its own temporary folder, and a signed-in
// administrator session. It also keeps the PATH and ODBCINI values it started with, records exit
// requests, and points the data source at the test database. TearDown undoes all of these in
// reverse order.
class ArchiveDatabaseTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The base fixture must run first because the schema is loaded into the database it
        // prepares.
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_TRUE(m_dir.isValid());
        PrepareDesk(m_dir.path());
        // Kept in an optional so that TearDown can end the session before the base fixture's
        // TearDown. It is built on the folders PrepareDesk has just laid out.
        m_session.emplace(AdminSignedIn(), DeskFolders(m_dir.path()));
        // Saved before any helper touches them. fakeDump and oldClient build their PATH from this
        // saved value, so calling them twice replaces the front entry instead of stacking entries.
        m_savedPath = qgetenv("PATH");
        m_savedOdbc = qgetenv("ODBCINI");
        // Exit requests are recorded instead of ending the test process. A successful restore is
        // expected to leave exactly one 0 here, and a refused one leaves nothing.
        SetProgramTerminator([this](int code) { m_exitCodes.push_back(code); });
        // Every test starts with the tools reading the test database and its user from the data
        // source.
        pointDataSource(TestServerParams(DatabaseName()));
    }
    void TearDown() override
    {
        // Removes the recording terminator so that later tests in the process don't write into
        // this fixture's vector.
        SetProgramTerminator(nullptr);
        // Tests fix ArchiveClock to get predictable archive names, so the clock is put back on
        // real time for the next test.
        ArchiveClock = [] { return QDateTime::currentDateTime(); };
        qputenv("PATH", m_savedPath);
        RestoreOdbcIni(m_savedOdbc);
        LeaveDesk();
        // The session ends before the database fixture tears down, which is the reverse of SetUp.
        m_session.reset();
        DbTest::TearDown();
    }

    // The data source the tools read their connection from.
    void pointDataSource(const TConnectionParams& p)
    {
        // Written inside the temporary folder, so each test's data source goes away with it. A
        // second call rewrites the same file.
        const QString ini = m_dir.filePath(QStringLiteral("odbc.ini"));
        writeFile(ini, QStringLiteral("[ORLIX4SQL]\nDriver=MariaDB Unicode\nSOCKET=%1\nDATABASE=%2\nUSER=%3\n"
                                      "PASSWORD=%4\n")
                           .arg(p.socket, p.database, p.user, p.password)
                           .toUtf8());
        // ODBCINI is pointed at the file written above, so the tools read the connection from the
        // ORLIX4SQL section.
        qputenv("ODBCINI", ini.toUtf8());
    }
    // A "mariadb-dump" first on PATH: records its arguments and the password
    // it got through the environment, and writes a dump of dumpBytes bytes.
    QString fakeDump(int dumpBytes, int exitCode = 0)
    {
        // The script written below prints each argument on its own line into the record and then
        // appends the MYSQL_PWD it saw. It takes the output path from --result-file= and writes
        // dumpBytes characters of base64 text made from random bytes. Text like that compresses
        // poorly, so the zip stays close to dumpBytes. For example, 8000 stays above the 3 kB
        // floor and 10 falls below it. With a nonzero exitCode it also prints an access-denied
        // line to stderr and exits with that code after the dump file is already written.
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString record = m_dir.filePath(QStringLiteral("dump-args.txt"));
        const QString script = bin + QStringLiteral("/mariadb-dump");
        writeFile(script,
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\necho \"MYSQL_PWD=$MYSQL_PWD\" >> "
                                 "'%1'\nfor a in \"$@\"; do case \"$a\" in --result-file=*) "
                                 "out=\"${a#--result-file=}\";; esac; done\nhead -c %2 /dev/urandom | "
                                 "base64 | head -c %2 > \"$out\"\n%3exit %4\n")
                      .arg(record)
                      .arg(dumpBytes)
                      .arg(exitCode
                               ? QStringLiteral("echo 'mariadb-dump: Got error: 1045: Access denied' >&2\n")
                               : QString())
                      .arg(exitCode)
                      .toUtf8());
        // The script must be executable, or the shell lookup through PATH would skip it.
        QFile::setPermissions(script,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Placed first, this bin folder wins over any installed mariadb-dump.
        qputenv("PATH", bin.toUtf8() + ':' + m_savedPath);
        return record;
    }
    // Whether the activity log has a line with this text.
    bool logged(const QString& text)
    {
        // Reads the whole activity log in insertion order. A line matches only when the text sits
        // between " : " and " (", so a shorter text that is a prefix of a longer entry does not
        // match.
        for (const QString& line :
             S()->GetQueryValuesAsList(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX")))
            if (line.contains(QStringLiteral(" : ") + text + QStringLiteral(" ("))) return true;
        return false;
    }

    QTemporaryDir m_dir;
    std::optional<TScopedSession> m_session;
    QByteArray m_savedPath, m_savedOdbc;
    std::vector<int> m_exitCodes;
};

// The password is set to a known value so the test can prove it reaches the tool only through the
// environment.
TEST_F(ArchiveDatabaseTest, AutomaticNameZipsTheDumpAndNeverPassesThePassword)
{
    TConnectionParams p = TestServerParams(QStringLiteral("orlix"));
    p.user = QStringLiteral("archiwista");
    p.password = QStringLiteral("Tajne-haslo1");
    pointDataSource(p);
    const QString record = fakeDump(8000);
    // The fixed clock makes the archive name predictable: the database name, an underscore, then
    // the date and time from year to second with no separators.
    ArchiveClock = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)); };

    // Without an explicit name, ArchiveDatabase builds one in ArchiveFolder from the clock. It
    // zips the dump and then deletes the plain .sql file.
    EXPECT_EQ(ArchiveDatabase(), kArchiveOk);
    const QString dump = ArchiveFolder + QStringLiteral("orlix_20260305140709.sql");
    EXPECT_TRUE(QFileInfo::exists(dump + QStringLiteral(".zip")));
    EXPECT_FALSE(QFileInfo::exists(dump));
    // The zip holds exactly one entry, named by the dump's base name with no folder part.
    EXPECT_EQ(TZipArchiver::EntryNames(dump + QStringLiteral(".zip")),
              QStringList{QStringLiteral("orlix_20260305140709.sql")});
    EXPECT_TRUE(logged(QStringLiteral("Archiwum: ") + dump + QStringLiteral(" ... OK")));

    // One line per argument as the script recorded them, with the MYSQL_PWD line last.
    const QStringList args = QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(args.contains(QStringLiteral("MYSQL_PWD=Tajne-haslo1")));
    // Every other line is an argument, and none may carry the password. The failing argument is
    // printed to help diagnosis.
    for (const QString& a : args) {
        if (!a.startsWith(QStringLiteral("MYSQL_PWD="))) {
            EXPECT_FALSE(a.contains(p.password)) << a.toStdString();
        }
    }
    EXPECT_TRUE(args.contains(QStringLiteral("--single-transaction")));
    EXPECT_TRUE(args.contains(QStringLiteral("--user=archiwista")));
    // These five tables are left out of the dump. Each one is named with the database prefix, as
    // the dump tool expects.
    for (const char* t : {"simc", "terc", "ulic", "wmrodz", "pa"})
        EXPECT_TRUE(args.contains(QStringLiteral("--ignore-table=orlix.") + QLatin1String(t))) << t;
    // The stored command shows the password masked.
    const QString stored = ReadIniString(OperatorId, QStringLiteral("OstatnieArchiwumCmd"), QString());
    EXPECT_TRUE(stored.endsWith(QStringLiteral(" -p***")));
    EXPECT_FALSE(stored.contains(p.password));
}

// The zip-size rule and the return codes of the archive steps are checked separately, and then
// through ArchiveDatabase with the dump script.
TEST_F(ArchiveDatabaseTest, ResultCodesOfTheSteps)
{
    // Zip sizes: under 3 kB (rounded to whole kB) is no archive.
    struct SizeCase
    {
        // Size of the zip written for this case, in bytes.
        int bytes;
        // Expected FileSizeKB result. The table fits division by 1000 with halves going to the
        // even number: 2500 gives 2.5 and then 2, 3500 gives 3.5 and then 4, and 2600 gives 3.
        int kb;
        // Expected ArchiveCodeForZip result. A zip counts as an archive only from 3 kB up, so 2600
        // bytes is the smallest case that passes.
        int code;
    } sizes[] = {{2400, 2, kArchiveTooSmall},
                 {2500, 2, kArchiveTooSmall},
                 {2600, 3, kArchiveOk},
                 {3500, 4, kArchiveOk}};
    for (const SizeCase& c : sizes) {
        const QString zip = m_dir.filePath(QStringLiteral("%1.zip").arg(c.bytes));
        writeFile(zip, QByteArray(c.bytes, 'x'));
        EXPECT_EQ(FileSizeKB(zip), c.kb) << c.bytes;
        EXPECT_EQ(ArchiveCodeForZip(zip), c.code) << c.bytes;
    }
    // A file that does not exist gives -1, not 0.
    EXPECT_EQ(FileSizeKB(m_dir.filePath(QStringLiteral("brak.zip"))), -1);

    // A dump that zips small gives code 1 and keeps nothing but the log.
    fakeDump(10);
    EXPECT_EQ(ArchiveDatabase(), kArchiveTooSmall);
    EXPECT_TRUE(logged(ArchiveCodeText(kArchiveTooSmall)));

    // No user: 7, the command is stored all the same.
    WriteIniString(OperatorId, QStringLiteral("OstatnieArchiwumCmd"), QString());
    TConnectionParams p = TestServerParams(DatabaseName());
    // With no user in the data source, ArchiveDatabase stops with kArchiveNoUser. It still stores
    // the command and logs the missing-credentials text.
    p.user.clear();
    pointDataSource(p);
    EXPECT_EQ(ArchiveDatabase(), kArchiveNoUser);
    EXPECT_FALSE(ReadIniString(OperatorId, QStringLiteral("OstatnieArchiwumCmd"), QString()).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Brak poświadczeń")));

    // A dump tool that fails: its message, no dump left behind.
    pointDataSource(TestServerParams(DatabaseName()));
    fakeDump(8000, 2);
    // The fixed clock lets the check below name the dump file the failing tool wrote before it
    // exited.
    ArchiveClock = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)); };
    EXPECT_EQ(ArchiveDatabase(), kArchiveToolFailed);
    EXPECT_TRUE(LastArchiveToolMessage().contains(QStringLiteral("Access denied")));
    // The script writes its dump and then fails, so the absence of the file shows that
    // ArchiveDatabase removes it after a tool failure.
    EXPECT_FALSE(QFileInfo::exists(ArchiveFolder + DatabaseName() + QStringLiteral("_20260305140709.sql")));
}

// The real tools against the test server: a wrong password is refused and
// said so; a script line that fails gives the client's message.
TEST_F(ArchiveDatabaseTest, ToolMessagesOfARefusedLoginAndAFailingScript)
{
    // Built from the last 12 characters of the database name, so the user is tied to this test
    // database and its name stays short.
    const QString user = QStringLiteral("arch_") + DatabaseName().right(12);
    // IF NOT EXISTS lets a rerun pass when an earlier run stopped before the DROP USER at the end.
    S()->ExecQueryNoParamCheck(
        QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'localhost' IDENTIFIED BY 'dobre'").arg(user));
    S()->ExecQueryNoParamCheck(
        QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'localhost'").arg(DatabaseName(), user));
    TConnectionParams p = TestServerParams(DatabaseName());
    p.user = user;
    // The real dump tool gets a wrong password, and its access-denied text must reach
    // LastArchiveToolMessage.
    p.password = QStringLiteral("zle");
    pointDataSource(p);
    EXPECT_EQ(ArchiveDatabase(), kArchiveToolFailed);
    EXPECT_TRUE(LastArchiveToolMessage().contains(QStringLiteral("Access denied")))
        << LastArchiveToolMessage().toStdString();

    p.password = QStringLiteral("dobre");
    pointDataSource(p);
    const QString script = m_dir.filePath(QStringLiteral("skrypt.sql"));
    writeFile(script, "CREATE TABLE SkryptTest (a int);\nINSERT INTO NieMaTakiej VALUES (1);\n");
    QString message;
    int exitCode = 0;
    // ImportSqlFile returns 2 when the client fails. It passes out the client's nonzero exit code
    // and a message that names the missing table.
    EXPECT_EQ(ImportSqlFile(script, &exitCode, &message), 2);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(message.contains(QStringLiteral("NieMaTakiej"))) << message.toStdString();
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("show tables like 'SkryptTest'")));
    S()->ExecQueryNoParamCheck(QStringLiteral("DROP USER '%1'@'localhost'").arg(user));
}

// An archive of a small database (a subscriber, an invoice, the TERYT tables
// left out) and its restore over changed data.
TEST_F(ArchiveDatabaseTest, ArchiveAndRestoreRoundTrip)
{
    // One subscriber and one invoice go into the archive. The terc row checks that the tables left
    // out of the archive are not touched on restore.
    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_IMIE) values (7, 107, "
                       "'Wiśniewska', 'Żaneta')"));
    S()->ExecQuery(
        QStringLiteral("insert into Fv (FV_INDEX, FV_INDEXUSER, FV_NUMER, FV_NUMERTXT) values (1, 7, 1, "
                       "'FV 1/03/2026')"));
    S()->ExecQuery(QStringLiteral("insert into terc (id, woj, nazwa) values (1, '12', 'MAŁOPOLSKIE')"));
    // Set to 6 before archiving, so the reset to "0" after the restore is the restore's own doing.
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("6"));

    // With an explicit path, the archive uses that name instead of one built from the clock.
    const QString dump = ArchiveFolder + QStringLiteral("backup.sql");
    ASSERT_EQ(ArchiveDatabase(dump), kArchiveOk) << LastArchiveToolMessage().toStdString();
    const QString zip = dump + QStringLiteral(".zip");
    ASSERT_TRUE(QFileInfo::exists(zip));
    const QString kept = TestOutputDir(QStringLiteral("archive")) + QStringLiteral("/backup.sql.zip");
    // QFile::copy does not overwrite, so an old copy is removed first. The zip is kept in the test
    // output folder for inspection.
    QFile::remove(kept);
    QFile::copy(zip, kept);

    // Live data is changed after archiving, so the restore must bring the archived values back.
    S()->ExecQuery(QStringLiteral("delete from Userdb"));
    S()->ExecQuery(QStringLiteral("update Fv set FV_NUMERTXT='zmieniony'"));
    // Cleared so that Recorded() holds only the messages of this restore.
    TMD::ClearRecorded();
    EXPECT_EQ(RestoreDatabaseArchive(zip, MessageBoxCallbacks()), 0);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_NAZWISKO from Userdb where U_INDEX=7")),
              QStringLiteral("Wiśniewska"));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select FV_NUMERTXT from Fv where FV_INDEX=1")),
              QStringLiteral("FV 1/03/2026"));
    // The address registers are not in the archive and stay as they were.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from terc")), 1);
    // After a restore, VerQv_VerView reads "0" and the Triggery_ flag for this ProgramVersion is
    // false.
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("0"));
    EXPECT_FALSE(ReadIniBool(0, QStringLiteral("Triggery_") + ProgramVersion, true));
    // A successful restore ends the program once, with code 0, through the terminator.
    EXPECT_EQ(m_exitCodes, std::vector<int>{0});
    // The dump unpacked for the restore is deleted afterwards.
    EXPECT_FALSE(QFileInfo::exists(PrivateFolder + QStringLiteral("backup.sql")));
    ASSERT_FALSE(TMD::Recorded().isEmpty());
    EXPECT_EQ(TMD::Recorded().back().text,
              QStringLiteral("Dearchiwizacja zakończona\r\nKonieczne jest ponowne uruchomienie programu"));
    // The restore command is stored per operator and includes the zip's path.
    const QString cmd = ReadIniString(OperatorId, QStringLiteral("OstatniaDearchiwizacjaCmd"), QString());
    EXPECT_TRUE(cmd.contains(zip)) << cmd.toStdString();
}

// A dump cut anywhere, at a statement's end too, is refused before anything
// runs: no table of the archive mixes with the live ones, the program goes on.
TEST_F(ArchiveDatabaseTest, ACutDumpIsRefusedAndTheLiveDatabaseStaysAsItWas)
{
    // The subscriber and the VerQv_VerView value of 6 go into the archive. Both are changed on the
    // live side before any cut dump is tried.
    S()->ExecQuery(QStringLiteral(
        "insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO) values (7, 107, 'Wiśniewska')"));
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("6"));
    const QString dump = ArchiveFolder + QStringLiteral("pelny.sql");
    ASSERT_EQ(ArchiveDatabase(dump), kArchiveOk) << LastArchiveToolMessage().toStdString();
    const QString unpacked = m_dir.filePath(QStringLiteral("rozpakowane"));
    TZipArchiver().ExtractAll(dump + QStringLiteral(".zip"), unpacked);
    const QByteArray text = readFile(unpacked + QStringLiteral("/pelny.sql"));
    // Finds the first row insert of the settings table. statementEnd is the byte just past its
    // ";\n", create is the next table definition, and mark is where the completion line starts.
    const qsizetype settings = text.indexOf("INSERT INTO `INI`");
    ASSERT_GT(settings, 0);
    const qsizetype statementEnd = text.indexOf(";\n", settings) + 2;
    const qsizetype create = text.indexOf("CREATE TABLE `", statementEnd);
    const qsizetype mark = text.lastIndexOf("-- Dump completed");
    ASSERT_GT(create, 0);
    ASSERT_GT(mark, create);
    // Each cut is a prefix of the real dump. The first three end without the completion line. The
    // last keeps the line but cuts a row 40 bytes into the settings insert, which leaves a quoted
    // value open.
    const struct
    {
        const char* where;
        QByteArray text;
        QString why;
    } cuts[] = {
        {"at the end of the settings' rows", text.left(statementEnd), QStringLiteral("jest ucięty")},
        {"inside a table's definition", text.left(create + 20), QStringLiteral("jest ucięty")},
        {"just before the completion mark", text.left(mark), QStringLiteral("jest ucięty")},
        {"inside a row, the mark added", text.left(settings + 40) + "\n-- Dump completed\n",
         QStringLiteral("zaczyna się tekst bez końca")},
    };
    // Values that differ from the archive, so any part of a cut dump that ran would show up here.
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='żywa' where U_INDEX=7"));
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("7"));
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.where);
        const QString cut = m_dir.filePath(QStringLiteral("uciety.sql"));
        writeFile(cut, c.text);
        TZipArchiver().CreateArchive(cut + QStringLiteral(".zip"), {cut});
        TMD::ClearRecorded();
        // Every cut returns 9 with a single message. The message gives the cause and ends by
        // saying the database was not changed. The live row and setting keep the values set above,
        // and no exit is requested.
        EXPECT_EQ(RestoreDatabaseArchive(cut + QStringLiteral(".zip"), MessageBoxCallbacks()), 9);
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_TRUE(TMD::Recorded()[0].text.contains(c.why)) << TMD::Recorded()[0].text.toStdString();
        EXPECT_TRUE(TMD::Recorded()[0].text.endsWith(QStringLiteral("baza danych nie została zmieniona")));
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_NAZWISKO from Userdb where U_INDEX=7")),
                  QStringLiteral("żywa"));
        EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("7"));
        EXPECT_TRUE(m_exitCodes.empty());
    }
    // In LIKE the escaped underscores are literal, so this checks that no table whose name starts
    // with _dearch_ is left behind.
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("show tables like '\\_dearch\\_%'")));
}

TEST_F(ArchiveDatabaseTest, SmallFileHelpers)
{
    const QString file = m_dir.filePath(QStringLiteral("nowy/folder/plik.txt"));
    // SaveTextToFile creates the missing folders. It turns a lone \n into \r\n and leaves an
    // existing \r\n as it is, so "a\nb\r\nc" becomes "a\r\nb\r\nc".
    SaveTextToFile(QStringLiteral("a\nb\r\nc"), file);
    EXPECT_EQ(readFile(file), QByteArray("a\r\nb\r\nc"));
    // The folder part of the path, with a trailing slash.
    EXPECT_EQ(GetShortFolderPath(file), m_dir.filePath(QStringLiteral("nowy/folder/")));
}

// Scripts and archives come from outside: the client runs them in its
// sandbox, so a shell line in them runs nothing and the refusal is reported.
class BezpieczenstwoSkryptow : public ArchiveDatabaseTest
{
protected:
    // A "mariadb" first on PATH that knows no --sandbox and would run anything.
    QString oldClient(const QString& ran)
    {
        // The script written below exits with 7 and an unknown-option message as soon as --sandbox
        // is among its arguments. Otherwise it creates the marker file. A marker on disk therefore
        // means it ran without that option.
        const QString bin = m_dir.filePath(QStringLiteral("stary-klient"));
        QDir().mkpath(bin);
        const QString client = bin + QStringLiteral("/mariadb");
        writeFile(client, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = --sandbox ] && { echo "
                                         "\"mariadb: unknown option '--sandbox'\" >&2; exit 7; }; done\n"
                                         "touch '%1'\n")
                              .arg(ran)
                              .toUtf8());
        QFile::setPermissions(client,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ':' + m_savedPath);
        return client;
    }
    // The script as an archive's dump, with the mark a whole dump ends with.
    QString zipped(const QString& script)
    {
        // The completion line is appended because a restore refuses a dump without it. That lets
        // the cases below reach the checks that come after it.
        QFile f(script);
        if (f.open(QIODevice::Append)) f.write("-- Dump completed\n");
        f.close();
        TZipArchiver zipper;
        // The zip is created next to the script, with the script as its single entry.
        zipper.CreateArchive(script + QStringLiteral(".zip"), {script});
        return script + QStringLiteral(".zip");
    }
};

TEST_F(BezpieczenstwoSkryptow, ShellLineOfAScriptOrAnArchiveRunsNothing)
{
    // The same script goes first through ImportSqlFile and then through a restore, with a separate
    // marker for each path.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "archive" : "script");
        const QString marker =
            m_dir.filePath(restore ? QStringLiteral("z-archiwum") : QStringLiteral("ze-skryptu"));
        const QString script =
            m_dir.filePath(restore ? QStringLiteral("archiwum.sql") : QStringLiteral("skrypt.sql"));
        writeFile(script, (QStringLiteral("DROP TABLE IF EXISTS `nic`;\n\\! touch ") + marker +
                           QStringLiteral("\nDROP TABLE IF EXISTS `nic`;\n"))
                              .toUtf8());
        TMD::ClearRecorded();
        // The client passes "\!" on otherwise than the server would read it,
        // and no dump holds it: refused before the client starts.
        EXPECT_EQ(restore ? RestoreDatabaseArchive(zipped(script), MessageBoxCallbacks())
                          : ImportSqlFile(script),
                  9);
        ASSERT_EQ(TMD::Recorded().size(), 1);
        const QString message = TMD::Recorded()[0].text;
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_TRUE(message.contains(QStringLiteral("w wierszu 2 "))) << message.toStdString();
    }
}

TEST_F(BezpieczenstwoSkryptow, ClientWithoutTheSandboxIsRefusedBeforeRunning)
{
    const QString ran = m_dir.filePath(QStringLiteral("uruchomiony"));
    const QString client = oldClient(ran);
    const QString script = m_dir.filePath(QStringLiteral("stary.sql"));
    writeFile(script, "SELECT 1;\n");
    const QString zip = zipped(script);
    // The same zip and script serve both paths. The marker is shared, so a run on either path
    // would show in the check below.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "archive" : "script");
        TMD::ClearRecorded();
        // Both paths return 9. On the script path the client is given --sandbox and exits before
        // the touch, so the marker stays absent.
        EXPECT_EQ(restore ? RestoreDatabaseArchive(zip, MessageBoxCallbacks()) : ImportSqlFile(script), 9);
        EXPECT_FALSE(QFileInfo::exists(ran));
        ASSERT_EQ(TMD::Recorded().size(), 1);
        // A restore starts no client at all: its dump is refused by the grammar.
        EXPECT_TRUE(TMD::Recorded()[0].text.contains(
            restore ? QStringLiteral("w wierszu 1 jest tekst, który nie jest zapisem danych")
                    : QStringLiteral("Program ") + client + QStringLiteral(" nie obsługuje trybu --sandbox")))
            << TMD::Recorded()[0].text.toStdString();
    }
    EXPECT_TRUE(m_exitCodes.empty());
}

// A restore archive or a script from outside reads no workstation file:
// "LOAD DATA LOCAL INFILE" fails, the table stays empty, the error is told.
class OutsideScriptLocalFile : public BezpieczenstwoSkryptow
{
};

TEST_F(OutsideScriptLocalFile, RestoreAndScriptReadNoWorkstationFile)
{
    // The file a LOAD DATA LOCAL line would read into the table.
    const QString secret = m_dir.filePath(QStringLiteral("tajne.txt"));
    writeFile(secret, "haslo-stacji\n");
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "archive" : "script");
        // Dropped on each pass so that the check below sees only this pass's table.
        S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS wczytane"));
        const QString script =
            m_dir.filePath(restore ? QStringLiteral("plik-archiwum.sql") : QStringLiteral("plik-skrypt.sql"));
        writeFile(script,
                  (QStringLiteral("CREATE TABLE wczytane (a varchar(100));\nLOAD DATA LOCAL INFILE '") +
                   secret + QStringLiteral("' INTO TABLE wczytane;\n"))
                      .toUtf8());
        TMD::ClearRecorded();
        // A read of a file is refused on every path before anything runs.
        EXPECT_EQ(restore ? RestoreDatabaseArchive(zipped(script), MessageBoxCallbacks())
                          : ImportSqlFile(script),
                  9);
        ASSERT_EQ(TMD::Recorded().size(), 1);
        const QString message = TMD::Recorded()[0].text;
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'wczytane'")));
        EXPECT_TRUE(message.contains(restore ? QStringLiteral("w wierszu 1 jest tekst")
                                             : QStringLiteral("w wierszu 2 czyta plik")))
            << message.toStdString();
    }
}

// The client's own commands "edit" (an editor fed by the script's next
// lines) and "connect" (the login sent to any host) are not commands in a
// script from outside: nothing is started, no connection is made.
class OutsideScriptClientCommands : public BezpieczenstwoSkryptow
{
protected:
    void SetUp() override
    {
        // The three variables are saved after the base SetUp and put back before the base
        // TearDown.
        BezpieczenstwoSkryptow::SetUp();
        for (const char* name : {"EDITOR", "VISUAL", "MYSQL_TCP_PORT"})
            m_savedEnv.emplace_back(name, qgetenv(name));
    }
    void TearDown() override
    {
        // qgetenv gives a null array for an unset variable, so such a variable is unset again
        // instead of being left set to an empty value.
        for (const auto& [name, value] : m_savedEnv)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        BezpieczenstwoSkryptow::TearDown();
    }
    std::vector<std::pair<const char*, QByteArray>> m_savedEnv;
};

TEST_F(OutsideScriptClientCommands, EditAndConnectRunNothingInARestoreOrAScript)
{
    // An editor that would leave a mark, and a server on loopback that
    // counts who knocks (the client's default port is taken from the environment).
    const QString edited = m_dir.filePath(QStringLiteral("edytor-uruchomiony"));
    const QString editor = m_dir.filePath(QStringLiteral("edytor"));
    // If the client's edit command started this editor, it would create the marker file.
    writeFile(editor, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(edited).toUtf8());
    QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("EDITOR", editor.toUtf8());
    qputenv("VISUAL", editor.toUtf8());
    QTcpServer listener;
    // Listens on loopback at a port chosen by the system.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int knocks = 0;
    // Each incoming connection is counted and dropped at once, so no client can get past the
    // connection.
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = listener.nextPendingConnection()) {
            ++knocks;
            s->abort();
            s->deleteLater();
        }
    });
    qputenv("MYSQL_TCP_PORT", QByteArray::number(listener.serverPort()));

    struct
    {
        const char* command;
        QByteArray script;
    } cases[] = {
        {"edit",
         "CREATE TABLE przed (a int);\nedit\n:!touch " + edited.toUtf8() + "\nCREATE TABLE po (a int);\n"},
        {"connect", "CREATE TABLE przed (a int);\nconnect " + DatabaseName().toUtf8() +
                        " 127.0.0.1\nCREATE TABLE po (a int);\n"},
    };
    for (const auto& c : cases) {
        for (const bool restore : {false, true}) {
            SCOPED_TRACE(std::string(c.command) + (restore ? " archive" : " script"));
            // Both tables are dropped on each pass so that each pass checks its own run.
            S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS przed, po"));
            const QString script = m_dir.filePath(QLatin1String(c.command) + QStringLiteral(".sql"));
            writeFile(script, c.script);
            TMD::ClearRecorded();
            // A restore refuses the line before anything runs; the client's own refusal stops a script.
            if (restore)
                EXPECT_EQ(RestoreDatabaseArchive(zipped(script), MessageBoxCallbacks()), 9);
            else
                EXPECT_EQ(ImportSqlFile(script), 2);
            // The listener has no running event loop, so a pending connection is counted only once
            // its signal is delivered here.
            QCoreApplication::processEvents();
            EXPECT_FALSE(QFileInfo::exists(edited));
            EXPECT_EQ(knocks, 0);
            // The line after the command is no statement of its own either.
            EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'po'")));
        }
    }
}

// A restore archive is whatever single dump it holds, unpacked apart from
// the private folder's files and gone afterwards on every path; one that
// writes a file on the database host is refused before anything runs.
class RestoreArchiveContents : public BezpieczenstwoSkryptow
{
protected:
    // Names (and sizes) of everything in the private folder, sub-folders too.
    QStringList privateListing()
    {
        // Each entry is its path relative to PrivateFolder, a space, and its size, or -1 for a
        // folder. Sorting makes two listings comparable whatever order the iterator used.
        QStringList out;
        QDirIterator it(PrivateFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            out << it.filePath().mid(PrivateFolder.size()) + QLatin1Char(' ') +
                       QString::number(it.fileInfo().isDir() ? -1 : it.fileInfo().size());
        }
        out.sort();
        return out;
    }
    QString checksum()
    {
        QStringList sums;
        // One checksum per table, joined in result order, so any change to the rows of Userdb or
        // Fv changes the string.
        auto q = S()->OpenQuery(QStringLiteral("CHECKSUM TABLE Userdb, Fv"));
        for (; !q->Eof(); q->Next())
            sums << q->FieldByName(QStringLiteral("Checksum"))->AsString();
        return sums.join(QLatin1Char(','));
    }
    // An archive of the given entries (name in the archive, content).
    QString archive(const QString& name, const std::vector<std::pair<QString, QByteArray>>& entries)
    {
        const QString folder = m_dir.filePath(QStringLiteral("wpisy-") + name);
        // The entry folder is emptied first, so entries from an earlier call with the same name do
        // not end up in the zip.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const auto& [entry, content] : entries)
            writeFile(QDir(folder).filePath(entry), content);
        const QString zip = m_dir.filePath(name);
        // The zip's entries are the folder's files, named relative to that folder.
        TZipArchiver().CreateArchiveOfFolder(zip, folder);
        return zip;
    }
};

TEST_F(RestoreArchiveContents, RenamedArchiveRestoresAndStrangeOnesAreRefused)
{
    S()->ExecQuery(QStringLiteral(
        "insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO) values (7, 107, 'Wiśniewska')"));
    // The archive is made under a dated name, and then its zip is renamed.
    const QString dump = ArchiveFolder + QStringLiteral("orlix_20261201.sql");
    ASSERT_EQ(ArchiveDatabase(dump), kArchiveOk) << LastArchiveToolMessage().toStdString();
    // Renamed by the operator: the zip's name no longer names its entry.
    const QString renamed = m_dir.filePath(QStringLiteral("kopia z piątku.zip"));
    // After the rename the zip's name no longer matches its entry, so the restore must find the
    // dump by its .sql extension.
    ASSERT_TRUE(QFile::rename(dump + QStringLiteral(".zip"), renamed));
    // Files the private folder holds, which an archive entry must not touch.
    QDir().mkpath(PrivateFolder + QStringLiteral("narzedzia"));
    writeFile(PrivateFolder + QStringLiteral("winbox.exe"), "prawdziwy winbox");
    writeFile(PrivateFolder + QStringLiteral("narzedzia/putty.exe"), "prawdziwy putty");
    const QString outfile = m_dir.filePath(QStringLiteral("wyciek.txt"));

    // Each case gives the archive, the expected return code, and the last message expected. A %1
    // in the message stands for the zip's path.
    struct
    {
        const char* what;
        QString zip;
        int result;
        QString message; // the operator's message, empty: none
    } cases[] = {
        {"planted files beside the dump",
         archive(QStringLiteral("podlozone.zip"),
                 {{QStringLiteral("zrzut.sql"), "CREATE TABLE `Autoryzacja` (\n  `AUT_INDEX` int(11)\n);\n"
                                                "-- Dump completed\n"},
                  {QStringLiteral("winbox.exe"), "podłożony"},
                  {QStringLiteral("narzedzia"), "plik zamiast folderu"}}),
         0, QString()},
        {"no dump", archive(QStringLiteral("bez-zrzutu.zip"), {{QStringLiteral("notatka.txt"), "x"}}), 9,
         QStringLiteral("Archiwum %1 nie zawiera pliku .sql ze zrzutem bazy")},
        {"two dumps",
         archive(QStringLiteral("dwa.zip"), {{QStringLiteral("a.sql"), "DELETE FROM Userdb;\n"},
                                             {QStringLiteral("b.sql"), "SELECT 1;\n"}}),
         9, QStringLiteral("Archiwum %1 zawiera więcej niż jeden plik .sql: a.sql, b.sql")},
        {"a file written on the database host",
         archive(
             QStringLiteral("outfile.zip"),
             {{QStringLiteral("zrzut.sql"), "DROP TABLE IF EXISTS `nic`;\nSELECT * FROM Fv INTO OUTFILE '" +
                                                outfile.toUtf8() + "';\n-- Dump completed\n"}}),
         9,
         QStringLiteral("Archiwum %1, plik zrzut.sql: w wierszu 2 jest tekst, który nie jest zapisem danych "
                        "zrzutu bazy programu; baza danych nie została zmieniona")},
        {"the renamed archive", renamed, 0,
         QStringLiteral("Dearchiwizacja zakończona\r\nKonieczne jest ponowne uruchomienie programu")},
    };
    // Taken once before the loop. Every case must leave the private folder exactly as it was,
    // sizes included.
    const QStringList listing = privateListing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row is changed on each pass, so a restore that ran shows as a different value.
        S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='zmieniona' where U_INDEX=7"));
        const QString before = checksum();
        TMD::ClearRecorded();
        // A refused archive returns 9 and leaves the two tables' checksums unchanged.
        EXPECT_EQ(RestoreDatabaseArchive(c.zip, MessageBoxCallbacks()), c.result);
        if (!c.message.isEmpty()) {
            ASSERT_FALSE(TMD::Recorded().isEmpty());
            EXPECT_EQ(TMD::Recorded().back().text,
                      c.message.contains(QStringLiteral("%1")) ? c.message.arg(c.zip) : c.message);
        }
        if (c.result == 9) {
            EXPECT_EQ(checksum(), before);
        }
        EXPECT_EQ(privateListing(), listing);
    }
    // The planted entry with the same name did not overwrite the private folder's file.
    EXPECT_EQ(readFile(PrivateFolder + QStringLiteral("winbox.exe")), QByteArray("prawdziwy winbox"));
    EXPECT_FALSE(QFileInfo::exists(outfile));
    // The renamed archive was the last one: its subscriber came back.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_NAZWISKO from Userdb where U_INDEX=7")),
              QStringLiteral("Wiśniewska"));
}

// "Przez mysql": a script that writes a file on the database host is refused
// with its line before its first statement runs; the words in a value are data.
class OutsideScriptFileWrite : public RestoreArchiveContents
{
};

TEST_F(OutsideScriptFileWrite, ScriptIsRefusedNamingTheLineAndTextInValuesRuns)
{
    // The row that the value case below updates and that the DELETE in the other cases would
    // remove.
    S()->ExecQuery(QStringLiteral(
        "insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO) values (7, 107, 'Wiśniewska')"));
    const QString outfile = m_dir.filePath(QStringLiteral("wyciek.txt"));
    struct
    {
        const char* what;
        QByteArray text;
        int result;
        // The line named in the refusal message, counted from 1. A value of 0 means the script
        // runs.
        int line; // of the refusal; 0: none
    } cases[] = {
        {"into outfile", "DELETE FROM Userdb;\nSELECT * FROM Fv INTO OUTFILE '" + outfile.toUtf8() + "';\n",
         9, 2},
        {"into dumpfile in an executable comment",
         "DELETE FROM Userdb;\nSELECT 1;\n/*!50000 SELECT 'x' INTO DUMPFILE '" + outfile.toUtf8() + "' */;\n",
         9, 3},
        {"the words inside a value", "UPDATE Userdb SET U_UWAGI='select into outfile' WHERE U_INDEX=7;\n", 0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString script = m_dir.filePath(QStringLiteral("zapis.sql"));
        writeFile(script, c.text);
        const QString before = checksum();
        TMD::ClearRecorded();
        EXPECT_EQ(ImportSqlFile(script), c.result);
        // Only refused cases compare checksums and the message. The value case runs and changes
        // U_UWAGI.
        if (c.line) {
            EXPECT_EQ(checksum(), before);
            ASSERT_EQ(TMD::Recorded().size(), 1);
            EXPECT_EQ(
                TMD::Recorded()[0].text,
                QStringLiteral("Plik %1: polecenie w wierszu %2 zapisuje plik na serwerze bazy danych (INTO "
                               "OUTFILE, INTO DUMPFILE): plik nie został wykonany")
                    .arg(script)
                    .arg(c.line));
        }
    }
    // No case wrote the file, and the quoted words were stored as plain data.
    EXPECT_FALSE(QFileInfo::exists(outfile));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_UWAGI from Userdb where U_INDEX=7")),
              QStringLiteral("select into outfile"));
}
