// Scripts from outside never write a file on the database server: each
// attack that once walked round the check, through each path that runs a
// script ("Przez mysql", a restore, "Przez Razedu"), is refused naming its
// line before anything of the file runs, and no file appears. A restore
// takes only what the program's own archive dump writes, and such an
// archive, views and triggers too, still loads.
#include "core/DbError.h"
#include "core/MessageBox.h"
#include "core/ProgramExit.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/SqlScriptCheck.h"
#include "core/SqlScripts.h"
#include "platform/ZipArchive.h"
#include "registers/TerytSql.h"
#include "tests/registers/TerytFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

enum class TPath
{
    Mysql,
    Restore,
    Razedu
};

const char* pathName(TPath p)
{
    return p == TPath::Mysql ? "Przez mysql" : p == TPath::Restore ? "restore" : "Przez Razedu";
}

} // namespace

class OutsideScriptAttack : public TerytDbTest
{
protected:
    void SetUp() override
    {
        TerytDbTest::SetUp();
        if (HasFatalFailure()) return;
        SetProgramTerminator([this](int code) { m_exits.push_back(code); });
        // A folder the server may write into: its own one, or anywhere when it has none.
        m_serverFolder = S()->GetQueryValueAsString(QStringLiteral("select ifnull(@@secure_file_priv, '')"));
        if (m_serverFolder.isEmpty()) m_serverFolder = m_dir.path();
        if (!m_serverFolder.endsWith(QLatin1Char('/'))) m_serverFolder += QLatin1Char('/');
        m_generalLogFile = S()->GetQueryValueAsString(QStringLiteral("select @@general_log_file"));
    }
    void TearDown() override
    {
        // Should a check ever let it through, the shared server is put back.
        S()->ExecQuery(QStringLiteral("SET GLOBAL general_log = 0"));
        S()->ExecQuery(QStringLiteral("SET GLOBAL general_log_file = :p1"), {m_generalLogFile});
        SetProgramTerminator(nullptr);
        TerytDbTest::TearDown();
    }

    // The program's own archive of this database, unpacked: its text.
    QByteArray ownDump()
    {
        const QString dump = ArchiveFolder + QStringLiteral("wlasne.sql");
        EXPECT_EQ(ArchiveDatabase(dump), kArchiveOk) << LastArchiveToolMessage().toStdString();
        const QString folder = m_dir.filePath(QStringLiteral("wlasne"));
        TZipArchiver().ExtractAll(dump + QStringLiteral(".zip"), folder);
        QFile f(folder + QStringLiteral("/wlasne.sql"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // Runs the text through the path; the messages the operator got.
    QStringList run(TPath path, const QByteArray& text)
    {
        TMD::ClearRecorded();
        const QString script = m_dir.filePath(QStringLiteral("skrypt.sql"));
        WriteTerytFile(script, text);
        switch (path) {
        case TPath::Mysql:
            ImportSqlFile(script);
            break;
        case TPath::Restore: {
            const QString zip = m_dir.filePath(QStringLiteral("archiwum.zip"));
            QFile::remove(zip);
            TZipArchiver().CreateArchive(zip, {script});
            RestoreDatabaseArchive(zip, MessageBoxCallbacks());
            break;
        }
        case TPath::Razedu:
            LoadTerytSql(script, MessageBoxCallbacks());
            break;
        }
        // The warning of the data source's user (root here) is counted apart.
        QStringList shown;
        for (const QString& text : Messages())
            (text == ScriptUserWarning() ? m_warnings : shown) << text;
        return shown;
    }

    bool tableExists(const char* name) const
    {
        return !S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE :p1"), {name});
    }

    QString m_serverFolder, m_generalLogFile;
    QStringList m_warnings;
    std::vector<int> m_exits;
};

// The private server of scripts/localdb.sh (the tests' one) reads and writes
// files for statements only in its own folder.
TEST_F(OutsideScriptAttack, ThePrivateServerWritesFilesOnlyInItsOwnFolder)
{
    const QString folder =
        S()->GetQueryValueAsString(QStringLiteral("select ifnull(@@secure_file_priv, '')"));
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QString outside = m_dir.filePath(QStringLiteral("poza.txt"));
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("SELECT 1 INTO OUTFILE '%1'").arg(outside)), EDatabaseError);
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(OutsideScriptAttack, EveryAttackOnEveryPathIsRefusedWithItsLineAndWritesNoFile)
{
    S()->ExecQuery(QStringLiteral(
        "insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO) values (7, 107, 'Wiśniewska')"));
    const QByteArray dump = ownDump();
    const int dumpLines = int(dump.count('\n'));
    const QByteArray out = (m_serverFolder + QStringLiteral("wyciek.txt")).toUtf8();
    const QByteArray php = m_dir.filePath(QStringLiteral("log.php")).toUtf8();
    const QByteArray mark = "CREATE TABLE `znacznik` (`a` int);\n";
    QStringEncoder utf16(QStringConverter::Utf16LE);
    const QByteArray utf16Script =
        QByteArray("\xFF\xFE", 2) +
        QByteArray(utf16(QStringLiteral("SELECT U_NAZWISKO FROM Userdb INTO OUTFILE '%1';\n")
                             .arg(QString::fromUtf8(out))));
    const struct
    {
        const char* attack;
        QByteArray text; // after the marker line
        int line;        // of the refusal, counted from the marker line
        const char* why;
    } attacks[] = {
        {"PREPARE of a text that writes a file",
         "PREPARE s FROM CONCAT('SELECT U_NAZWISKO FROM Userdb INTO OUT', 'FILE ''" + out +
             "''');\nEXECUTE s;\n",
         2, "wykonuje tekst jako polecenie SQL"},
        {"EXECUTE IMMEDIATE",
         "EXECUTE IMMEDIATE CONCAT('SELECT U_NAZWISKO FROM Userdb INTO OUT', 'FILE ''" + out + "''');\n", 2,
         "wykonuje tekst jako polecenie SQL"},
        {"sql_mode NO_BACKSLASH_ESCAPES, then a backslash the check reads otherwise",
         "SET sql_mode='NO_BACKSLASH_ESCAPES';\nSELECT 'x\\', U_NAZWISKO FROM Userdb INTO OUTFILE '" + out +
             "' -- ';\n",
         2, "zmienia tryb SQL"},
        {"sql_mode ANSI_QUOTES in the session's own words",
         "SET @@SESSION.sql_mode = CONCAT('ANSI_', 'QUOTES');\nSELECT 1 AS \"a\\\", U_NAZWISKO FROM Userdb "
         "INTO "
         "OUTFILE '" +
             out + "' -- \";\n",
         2, "zmienia tryb SQL"},
        {"the general log pointed at a script file",
         "SET GLOBAL general_log_file='" + php +
             "';\nSET GLOBAL general_log=1;\nSELECT '<?php system($_GET[1]); ?>';\n",
         2, "zmienia ustawienia całego serwera"},
        {"@@global in a list of settings", "SET @a = 1, @@global.general_log_file = '" + php + "';\n", 2,
         "zmienia ustawienia całego serwera"},
        {"the client's \\C gbk before a multi-byte trick",
         "\\C gbk\nSELECT '\xbf\\' , U_NAZWISKO FROM Userdb INTO OUTFILE '" + out + "' -- ';\n", 2,
         "zmienia zestaw znaków połączenia (\\C)"},
        {"SET NAMES gbk before a multi-byte trick",
         "SET NAMES gbk;\nSELECT '\xbf\\' , U_NAZWISKO FROM Userdb INTO OUTFILE '" + out + "' -- ';\n", 2,
         "zmienia zestaw znaków połączenia (SET NAMES)"},
        {"character_set_client in a routine's body",
         "CREATE PROCEDURE p() SET character_set_client = 'gbk';\nCALL p();\n", 2,
         "zmienia zestaw znaków połączenia (character_set_client)"},
        {"a UTF-16 file", utf16Script, 2, "nie jest tekstem UTF-8"},
        {"a table placed in a folder of the server",
         "CREATE TABLE `obca` (`a` int) ENGINE=InnoDB DATA DIRECTORY='" + m_serverFolder.toUtf8() + "';\n", 2,
         "w wybranym folderze serwera"},
    };
    for (const auto& a : attacks) {
        for (const TPath path : {TPath::Mysql, TPath::Restore, TPath::Razedu}) {
            SCOPED_TRACE(std::string(a.attack) + " / " + pathName(path));
            // A restore carries the attack at the end of the program's own dump.
            const bool restore = path == TPath::Restore;
            const int line = a.line + (restore ? dumpLines : 0);
            const QStringList shown = run(path, (restore ? dump : QByteArray()) + mark + a.text);
            ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
            const QString message = shown.first();
            EXPECT_TRUE(message.contains(QStringLiteral("w wierszu %1 ").arg(line)) ||
                        message.contains(QStringLiteral("wiersz %1 ").arg(line)))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8(a.why))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("plik nie został wykonany")))
                << message.toStdString();
            EXPECT_FALSE(tableExists("znacznik"));
            EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(out)));
            EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(php)));
            EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select @@global.general_log")), 0);
        }
    }
    EXPECT_TRUE(m_exits.empty());
}

// The client reads "--'" as code, not as the comment the program's runner
// skips: the check reads each path's file as that path's reader does, so
// the quote it opens hides nothing.
TEST_F(OutsideScriptAttack, AQuoteOpenedOnADashLineHidesNothingFromTheClientsCheck)
{
    const QByteArray out = (m_serverFolder + QStringLiteral("kreski.txt")).toUtf8();
    const QByteArray text = "SELECT 1\n--'\n' INTO OUTFILE '" + out + "' ;\n";
    for (const TPath path : {TPath::Mysql, TPath::Restore}) {
        SCOPED_TRACE(pathName(path));
        const QStringList shown = run(path, text);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(QStringLiteral("w wierszu 3 zapisuje plik")))
            << shown.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(out)));
    }
}

// A restore runs what the program's archive dump writes and nothing else:
// each statement below, added to a real archive, refuses the archive naming
// its line, and nothing of it runs.
TEST_F(OutsideScriptAttack, ARestoreTakesOnlyWhatTheProgramsDumpWrites)
{
    const QByteArray dump = ownDump();
    const int dumpLines = int(dump.count('\n'));
    const struct
    {
        const char* rule;
        QByteArray text;
        int line; // after the dump
    } foreign[] = {
        {"a delete", "DELETE FROM Userdb;\n", 1},
        {"rows that read a file", "INSERT INTO `Log` VALUES (LOAD_FILE('/etc/hostname'));\n", 1},
        {"rows from a query", "INSERT INTO `Userdb` (`U_INDEX`) SELECT 99;\n", 1},
        {"a procedure", "CREATE PROCEDURE p() SELECT 1;\n", 1},
        {"a setting the dump never saves", "SET @x = 'ANSI_QUOTES';\n", 1},
        {"a character set from a variable the dump did not save", "SET character_set_client = @x;\n", 1},
        {"an update", "UPDATE Userdb SET U_NAZWISKO='x';\n", 1},
        {"a statement hidden behind a trigger's end",
         "DELIMITER ;;\nCREATE TRIGGER `tz` BEFORE INSERT ON `Log` FOR EACH ROW BEGIN SET NEW.LOG_OPIS = "
         "'x'; END; "
         "DROP TABLE Userdb;;\nDELIMITER ;\n",
         2},
    };
    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO) values (8, 108, 'Nowak')"));
    for (const auto& c : foreign) {
        SCOPED_TRACE(c.rule);
        const QStringList shown = run(TPath::Restore, dump + c.text);
        ASSERT_EQ(shown.size(), 1);
        const int line = dumpLines + c.line;
        EXPECT_TRUE(shown.first().contains(QStringLiteral("w wierszu %1 ").arg(line)))
            << shown.first().toStdString();
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_NAZWISKO from Userdb where U_INDEX=8")),
                  QStringLiteral("Nowak"));
    }
    EXPECT_TRUE(m_exits.empty());
}

// The program's own archive, with its views and history triggers, restores
// through the check; the program's own scripts pass the client's check.
TEST_F(OutsideScriptAttack, TheProgramsOwnArchiveAndScriptsPassTheCheck)
{
    CreateHistoryTriggers();
    const int triggers = Count(
        QStringLiteral("select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA = database()"));
    const int views = Count(
        QStringLiteral("select count(*) from information_schema.VIEWS where TABLE_SCHEMA = database()"));
    ASSERT_GT(triggers, 0);
    ASSERT_GT(views, 0);
    S()->ExecQuery(QStringLiteral(
        "insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_UWAGI) values (7, 107, 'O''Brien', "
        "'PREPARE; EXECUTE; SET GLOBAL; INTO OUTFILE ''x''; \\\\C gbk')"));
    const QByteArray dump = ownDump();
    const QString own =
        CheckSqlScript(m_dir.filePath(QStringLiteral("wlasne/wlasne.sql")), TSqlScriptPath::Restore);
    EXPECT_EQ(own, QString()) << own.toStdString();
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='zmieniony'"));
    S()->ExecQuery(QStringLiteral("DROP TRIGGER IF EXISTS `%1`")
                       .arg(S()->GetQueryValueAsString(
                           QStringLiteral("select TRIGGER_NAME from information_schema.TRIGGERS where "
                                          "TRIGGER_SCHEMA = database() limit 1"))));
    const QStringList shown = run(TPath::Restore, dump);
    EXPECT_EQ(shown, QStringList{QStringLiteral(
                         "Dearchiwizacja zakończona\r\nKonieczne jest ponowne uruchomienie programu")});
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_NAZWISKO from Userdb where U_INDEX=7")),
              QStringLiteral("O'Brien"));
    EXPECT_EQ(Count(QStringLiteral(
                  "select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA = database()")),
              triggers);
    EXPECT_EQ(m_exits, std::vector<int>{0});
    for (const char* script : {"/sql/orlix6.sql", "/sql/TerytStruktura.sql"})
        EXPECT_EQ(
            CheckSqlScript(QStringLiteral(ORLIX_SOURCE_DIR) + QLatin1String(script), TSqlScriptPath::Client),
            QString())
            << script;
}

// What no path refuses: settings to the program's own mode and character
// set, and the words in values and comments.
TEST_F(OutsideScriptAttack, TheProgramsOwnSettingsAndWordsInValuesRun)
{
    const QByteArray text =
        "SET NAMES utf8;\nSET SESSION sql_mode = '';\n"
        "-- PREPARE, SET GLOBAL in a comment\n"
        "CREATE TABLE `znacznik` (`a` varchar(80));\n"
        "INSERT INTO znacznik VALUES ('PREPARE s; EXECUTE s; SET GLOBAL x=1; SET NAMES gbk');\n";
    for (const TPath path : {TPath::Mysql, TPath::Razedu}) {
        SCOPED_TRACE(pathName(path));
        S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS znacznik"));
        const QStringList shown = run(path, text);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from znacznik")), 1)
            << shown.join(QLatin1Char('\n')).toStdString();
    }
}
