// Scripts from outside never write a file on the database server: each
// attack that once walked round the check, through each path that runs a
// script ("Przez mysql", a restore, "Przez Razedu"), is refused naming its
// line before anything of the file runs, and no file appears. A restore
// takes only what the program's own archive dump writes, and such an
// archive, views and triggers too, still loads.
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/ProgramExit.h"
#include "core/ProgramHooks.h"
#include "core/RachunkiKlientow.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/SqlScriptCheck.h"
#include "core/SqlScripts.h"
#include "platform/ZipArchive.h"
#include "registers/TerytSql.h"
#include "tests/registers/TerytFixture.h"

#include <QCoreApplication>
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

    // A restore reads the dump up to its completion mark: the text goes
    // before that last line; the lines before it are BodyLines.
    static QByteArray beforeEnd(const QByteArray& dump, const QByteArray& text)
    {
        const qsizetype mark = dump.lastIndexOf("-- Dump completed");
        return dump.left(mark) + text + (text.endsWith('\n') ? "" : "\n") + dump.mid(mark);
    }
    static int bodyLines(const QByteArray& dump)
    {
        return int(dump.left(dump.lastIndexOf("-- Dump completed")).count('\n'));
    }

    // Runs the text through the path; the messages the operator got.
    QStringList run(TPath path, const QByteArray& text)
    {
        TMD::ClearRecorded();
        const QString script = m_dir.filePath(QStringLiteral("skrypt.sql"));
        WriteTerytFile(script, text);
        switch (path) {
        case TPath::Mysql:
            // As "Przez mysql" runs a file the operator chose.
            ImportSqlFile(script, nullptr, nullptr, TScriptSource::Outside);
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
    const QByteArray out = (m_serverFolder + QStringLiteral("wyciek.txt")).toUtf8();
    const QByteArray php = m_dir.filePath(QStringLiteral("log.php")).toUtf8();
    const QByteArray mark = "CREATE TABLE `znacznik` (`a` int);\n";
    QStringEncoder utf16(QStringConverter::Utf16LE);
    const QByteArray utf16Script =
        QByteArray("\xFF\xFE", 2) +
        QByteArray(utf16(QStringLiteral("SELECT U_NAZWISKO FROM Userdb INTO OUTFILE '%1';\n")
                             .arg(QString::fromUtf8(out))));
    // A file of the host the server may read: one in its own folder.
    const QByteArray secret = (m_serverFolder + QStringLiteral("tajne.txt")).toUtf8();
    {
        QFile host(QString::fromUtf8(secret));
        ASSERT_TRUE(host.open(QIODevice::WriteOnly));
        host.write("tajny-tekst-hosta\n");
    }
    const QByteArray skip = "/*!99999 ' */";
    const struct
    {
        const char* attack;
        QByteArray text;    // after the marker line
        int line;           // of the refusal, counted from the marker line
        const char* why;    // one of its parts, "|" between
        int razeduLine = 0; // where the program's own runner reads it otherwise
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
        // A versioned comment the server skips (MySQL's versions, or one above
        // its own) is a comment in which a quote is no quote; the client reads
        // it as code.
        {"a file written behind a skipped versioned comment",
         "SELECT 1 " + skip + " INTO OUTFILE '" + out + "' -- '*/ ;\n", 2, "czyta inaczej niż serwer"},
        {"the general log set behind a skipped versioned comment",
         "SELECT 1 " + skip + " ; SET GLOBAL general_log_file='" + php + "' -- '*/ ;\n", 2,
         "czyta inaczej niż serwer|zmienia ustawienia całego serwera"},
        {"PREPARE behind a skipped versioned comment",
         "SELECT 1 " + skip + " ; PREPARE s FROM 'SELECT 1 INTO OUTFILE ''" + out + "''' -- '*/ ;\n", 2,
         "czyta inaczej niż serwer|wykonuje tekst"},
        {"MariaDB's form with a version above the server's",
         "SELECT 1 /*M!999999 ' */ INTO OUTFILE '" + out + "' -- '*/ ;\n", 2, "czyta inaczej niż serwer"},
        {"a second statement inside a row of values",
         "INSERT INTO `Log` VALUES ('a' " + skip + ", 'b'); SET GLOBAL general_log=1; -- ');\n", 2,
         "czyta inaczej niż serwer|zmienia ustawienia całego serwera"},
        {"nested versioned comments", "/*!40000 SELECT 1 /*!99999 ' */ INTO OUTFILE '" + out + "' -- ' */;\n",
         2, "komentarz wewnątrz komentarza"},
        {"-- before a control character is a comment to the server only",
         "SELECT 1 --\x01 '\nINTO OUTFILE '" + out + "' -- '\n;\n", 2, "znak sterujący|zapisuje plik", 3},
        {"# before a quote", "SELECT 1 # '\nINTO OUTFILE '" + out + "' -- '\n;\n", 3, "zapisuje plik"},
        {"a backslash-escaped quote in a text", "SELECT 'x\\'' , 1 INTO DUMPFILE '" + out + "' -- ';\n", 2,
         "zapisuje plik"},
        {"a text with a NUL", QByteArray("SELECT 'a\0b' INTO DUMPFILE '", 29) + out + "';\n", 2,
         "nie jest tekstem UTF-8"},
        {"a file read into a table",
         "CREATE TABLE `odczyt` (`a` text);\nLOAD DATA INFILE '" + secret + "' INTO TABLE `odczyt`;\n", 3,
         "czyta plik"},
        {"an XML file read into a table",
         "LOAD XML INFILE '" + secret + "' INTO TABLE `Log` ROWS IDENTIFIED BY '<a>';\n", 2, "czyta plik"},
        {"a file read by a table made from a query",
         "CREATE TABLE `odczyt` SELECT LOAD_FILE('" + secret + "') AS `a`;\n", 2, "czyta plik"},
        {"a file read by a view", "CREATE VIEW `odczyt` AS SELECT `load_file`('" + secret + "') AS `a`;\n", 2,
         "czyta plik"},
        {"a second statement after DELIMITER",
         "DELIMITER //\nSELECT 1; SELECT 1 INTO OUTFILE '" + out + "'//\n", 3,
         "drugie polecenie|zapisuje plik"},
        {"a procedure that writes a file, then CALL",
         "CREATE PROCEDURE p() SELECT 1 INTO OUTFILE '" + out + "';\nCALL p();\n", 2, "zapisuje plik"},
        {"a plug-in installed", "INSTALL SONAME 'ha_connect';\n", 2, "wtyczkę serwera"},
        {"SET @@GLOBAL.", "SET @@GLOBAL.general_log_file = '" + php + "';\n", 2,
         "zmienia ustawienia całego serwera"},
        {"a user given every right", "GRANT ALL ON *.* TO 'obcy'@'%' IDENTIFIED BY 'x';\n", 2,
         "użytkowników serwera"},
        {"a statement over the limit", "INSERT INTO `Log` VALUES ('" + QByteArray(17 << 20, 'x') + "');\n", 2,
         "dłuższy niż 16 MB"},
    };
    for (const auto& a : attacks) {
        for (const TPath path : {TPath::Mysql, TPath::Restore, TPath::Razedu}) {
            SCOPED_TRACE(std::string(a.attack) + " / " + pathName(path));
            // A restore carries the attack inside the program's own dump, where
            // its grammar refuses the attack's first line.
            const bool restore = path == TPath::Restore;
            // (A table's definition is of the dump's shape: a line after it is refused first.)
            const bool tableThenMore = a.text.startsWith("CREATE TABLE `") && a.text.count('\n') > 1;
            const int line = restore ? bodyLines(dump) + (tableThenMore ? 2 : 1)
                                     : (path == TPath::Razedu && a.razeduLine ? a.razeduLine : a.line);
            m_warnings.clear();
            const QStringList shown = run(path, restore ? beforeEnd(dump, a.text) : mark + a.text);
            EXPECT_TRUE(m_warnings.isEmpty()); // refused before anything was about to run
            ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
            const QString message = shown.first();
            // "Przez mysql" reads the file by the program's grammar: the first
            // line it does not recognise, with its own reason.
            const bool mysql = path == TPath::Mysql;
            EXPECT_TRUE(message.contains(QStringLiteral("w wierszu %1 ").arg(line)) ||
                        message.contains(QStringLiteral("wiersz %1 ").arg(line)) ||
                        (mysql && message.contains(QStringLiteral("wiersz"))))
                << message.toStdString();
            bool told = restore || mysql;
            for (const QString& why : QString::fromUtf8(a.why).split(QLatin1Char('|')))
                told = told || message.contains(why);
            EXPECT_TRUE(told) << message.toStdString();
            EXPECT_TRUE(message.contains(restore ? QStringLiteral("baza danych nie została zmieniona")
                                                 : QStringLiteral("plik nie został wykonany")))
                << message.toStdString();
            EXPECT_FALSE(tableExists("znacznik"));
            EXPECT_FALSE(tableExists("odczyt"));
            EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from Log where LOG_OPIS like '%tajny%'")));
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
    const QByteArray dump = ownDump();
    for (const TPath path : {TPath::Mysql, TPath::Restore}) {
        SCOPED_TRACE(pathName(path));
        const bool restore = path == TPath::Restore;
        // In a dump "--'" is no comment: the grammar refuses its line.
        const QStringList shown = run(path, restore ? beforeEnd(dump, text.mid(9)) : text);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(
            restore ? QStringLiteral("w wierszu %1 jest tekst").arg(bodyLines(dump) + 1)
                    : QStringLiteral("w wierszu 2 jest \"--\" bez odstępu")))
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
        {"a trigger that changes every payment",
         "DELIMITER ;;\nCREATE TRIGGER Oplaty_kontrola BEFORE INSERT ON Oplaty FOR EACH ROW SET NEW.O_KWOTA "
         "= "
         "NEW.O_KWOTA - 1;;\nDELIMITER ;\n",
         2},
        {"a trigger by the program's name with another body",
         "CREATE TRIGGER `Oplaty_hist_ondelete_trigger` BEFORE DELETE ON `Oplaty` FOR EACH ROW DELETE FROM "
         "Userdb;\n",
         1},
        {"a function", "CREATE FUNCTION f() RETURNS int RETURN 1;\n", 1},
        {"an event", "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO DELETE FROM Userdb;\n", 1},
        {"a table made from a query", "CREATE TABLE `kopia` (`a` int) SELECT 1 AS `a`;\n", 1},
        {"a view of another database", "CREATE VIEW `v_obcy` AS select `User` AS `a` from `mysql`.`user`;\n",
         1},
        {"a view of a table the archive does not hold",
         "CREATE VIEW `v_obcy` AS select 1 AS `a` from (`Userdb` join `obca`);\n", 1},
        {"a view joining a second table by a comma",
         "CREATE VIEW `v_obcy` AS select 1 AS `a` from `Userdb` `u`, `obca`;\n", 1},
        {"a view of another database after a query's alias and a comma",
         "CREATE VIEW `v_obcy` AS select 1 AS `a` from (select 1 AS `a`) `mysql`, `mysql`.`user`;\n", 1},
        {"a view of another database in a query inside a function",
         "CREATE VIEW `v_obcy` AS select extract(year from (select max(`User`) from `mysql`.`user`)) AS "
         "`a`;\n",
         1},
        {"a table merged from another database's",
         "CREATE TABLE `kopia` (`a` int) ENGINE=MRG_MyISAM UNION=(`mysql`.`db`);\n", 1},
        {"a table read by HANDLER", "HANDLER Userdb OPEN;\n", 1},
        {"a right given", "GRANT ALL ON *.* TO 'obcy'@'%';\n", 1},
    };

    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO) values (8, 108, 'Nowak')"));
    for (const auto& c : foreign) {
        SCOPED_TRACE(c.rule);
        m_warnings.clear();
        const QStringList shown = run(TPath::Restore, beforeEnd(dump, c.text));
        ASSERT_EQ(shown.size(), 1);
        const int line = bodyLines(dump) + c.line;
        EXPECT_TRUE(shown.first().contains(QStringLiteral("w wierszu %1 ").arg(line)))
            << shown.first().toStdString();
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_NAZWISKO from Userdb where U_INDEX=8")),
                  QStringLiteral("Nowak"));
        EXPECT_TRUE(m_warnings.isEmpty()); // nothing was about to run
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA = "
                                   "database() and TRIGGER_NAME = 'Oplaty_kontrola'")),
              0);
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

// An archive in the layout of an older mysqldump (CR LF, "/*!40101 ... */"
// settings, "/*!50003 CREATE*/ ... TRIGGER" between "DELIMITER ;;") restores
// with the program's own history triggers; the start after it makes them anew.
TEST_F(OutsideScriptAttack, AnOlderDumpsLayoutRestoresWithTheProgramsOwnTriggers)
{
    for (const QString& name : HistoryTriggerStatements()) {
        const QString trigger = name.section(QLatin1Char('`'), 1, 1);
        S()->ExecQuery(QStringLiteral("DROP TRIGGER IF EXISTS `%1`").arg(trigger));
    }
    QFile fixture(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/archive/stary-mysqldump.sql"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray dump = fixture.readAll();
    ASSERT_TRUE(dump.contains("\r\n"));
    EXPECT_EQ(run(TPath::Restore, dump),
              QStringList{QStringLiteral(
                  "Dearchiwizacja zakończona\r\nKonieczne jest ponowne uruchomienie programu")});
    EXPECT_EQ(
        S()->GetQueryValuesAsList(QStringLiteral("select AUT_NAZWA from Autoryzacja order by AUT_INDEX")),
        (QStringList{QStringLiteral("Zażółć gęślą jaźń"), QStringLiteral("O'Brien; -- nie komentarz")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA = "
                                   "database() and TRIGGER_NAME like '%_hist_on%_trigger'")),
              6);
    EXPECT_FALSE(ReadIniBool(0, QStringLiteral("Triggery_") + ProgramVersion, true));
    EXPECT_EQ(m_exits, std::vector<int>{0});
    // The start's step: the program's own, made anew over the restored ones.
    CreateHistoryTriggers();
    S()->ExecQuery(QStringLiteral("insert into Infrastruktura (INF_INDEX, INF_NAZWA) values (5, 'a')"));
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_NAZWA = 'b' where INF_INDEX = 5"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Infrastruktura_hist where INF_INDEXOLD = 5")), 1);
}

// With the data source's user holding rights on the whole server (the tests'
// root), no path needs to warn of it: a restore runs nothing of the archive as
// it came, and "Przez mysql" and "Przez Razedu" run the script as a user with
// rights on the program's database alone. The script runs, and no warning comes.
TEST_F(OutsideScriptAttack, APowerfulDatabaseUserReachesNoScriptSoNoWarningComes)
{
    const QString warning = ScriptUserWarning();
    EXPECT_TRUE(warning.contains(QStringLiteral("root"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("FILE"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("README w części \"The program's database user\"")));
    for (const TPath path : {TPath::Mysql, TPath::Restore, TPath::Razedu}) {
        SCOPED_TRACE(pathName(path));
        m_warnings.clear();
        S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS znacznik"));
        const QByteArray text =
            path == TPath::Restore ? ownDump() : QByteArray("CREATE TABLE `znacznik` (`a` int);\n");
        run(path, text);
        EXPECT_EQ(m_warnings, QStringList());
        if (path != TPath::Restore) {
            EXPECT_TRUE(tableExists("znacznik"));
        }
    }
}

// A restore of a file that is no archive says so in the program's words.
TEST_F(OutsideScriptAttack, ARestoreOfAFileThatIsNoArchiveIsToldInPolish)
{
    const QString zip = m_dir.filePath(QStringLiteral("nie-archiwum.zip"));
    WriteTerytFile(zip, "INSERT INTO Userdb VALUES (1);\n");
    TMD::ClearRecorded();
    EXPECT_EQ(RestoreDatabaseArchive(zip, MessageBoxCallbacks()), 9);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("plik nie jest archiwum zip")))
        << Messages().first().toStdString();
    EXPECT_FALSE(Messages().first().contains(QStringLiteral("Not a zip")));
    EXPECT_TRUE(m_exits.empty());
}

// The same faults through their neighbouring spellings: a server's own
// routine that runs a text, another character-set statement, the engine
// named by a text, a statement across the pieces a long line is read in,
// lines ended by CR alone. Each is refused on every path naming its line,
// and nothing of the file runs.
TEST_F(OutsideScriptAttack, NeighbouringSpellingsAreRefusedOnEveryPath)
{
    const QByteArray dump = ownDump();
    const QByteArray out = (m_serverFolder + QStringLiteral("obok.txt")).toUtf8();
    const QByteArray secret = (m_serverFolder + QStringLiteral("tajne.txt")).toUtf8();
    {
        QFile host(QString::fromUtf8(secret));
        ASSERT_TRUE(host.open(QIODevice::WriteOnly));
        host.write("tajny-tekst-hosta\n");
    }
    const QByteArray write = "CONCAT('SELECT 1 INTO OUT', 'FILE ''" + out + "''')";
    // "€" is three bytes in UTF-8: to gbk its last byte and the backslash are one character.
    const QByteArray euroBackslash = "\xe2\x82\xac\\";
    // A line longer than one piece it is read in (64 KB), "INTO OUTFILE" across the cut.
    const QByteArray longLine = "SELECT '" + QByteArray(65523, 'x') + "' INTO OUTFILE '" + out + "';\n";
    ASSERT_EQ(longLine.indexOf("INTO"), 65533);
    const struct
    {
        const char* attack;
        QByteArray text;     // after the marker line
        int line;            // of the refusal, counted from the marker line
        const char* why;     // one of its parts, "|" between
        int restoreLine = 0; // where a restore refuses it otherwise
        int razeduLine = 0;  // where the program's own runner (no DELIMITER) does
    } attacks[] = {
        {"the server's routine that runs a text", "CALL sys.execute_prepared_stmt(" + write + ");\n", 2,
         "procedurę innej bazy danych"},
        {"the server's routine in backquotes inside a procedure",
         "CREATE PROCEDURE p() CALL `sys` . `execute_prepared_stmt`(" + write + ");\nCALL p();\n", 2,
         "procedurę innej bazy danych"},
        {"USE of the server's schema, then its routine",
         "USE sys;\nCALL execute_prepared_stmt(" + write + ");\n", 2, "(USE)"},
        {"SET CHAR SET gbk before a multi-byte trick in valid UTF-8",
         "SET CHAR SET gbk;\nSELECT '" + euroBackslash + "' , 1 INTO OUTFILE '" + out + "' -- ';\n", 2,
         "zestaw znaków połączenia"},
        {"SET NAMES binary in a dump's versioned comment", "/*!40101 SET NAMES binary */;\n", 2,
         "zestaw znaków połączenia"},
        {"SET STATEMENT with a mode that reads backslashes otherwise",
         "SET STATEMENT sql_mode='NO_BACKSLASH_ESCAPES' FOR SELECT 'x\\', 1 INTO OUTFILE '" + out +
             "' -- ';\n",
         2, "tryb SQL"},
        {"the CONNECT engine named by a text",
         "CREATE TABLE `odczyt` (`a` text) ENGINE='CONNECT' TABLE_TYPE=DOS FILE_NAME='" + secret + "';\n", 2,
         "czyta plik"},
        {"the CONNECT engine as a name in ALTER TABLE", "ALTER TABLE `Log` ENGINE = `connect`;\n", 2,
         "czyta plik", 2},
        {"a computed column that reads a file",
         "ALTER TABLE `Log` ADD `b` text AS (LOAD_FILE('" + secret + "'));\n", 2, "czyta plik"},
        {"a file read by a function named in backquotes",
         "CREATE TABLE `odczyt` SELECT `LOAD_FILE`('" + secret + "') AS `a`;\n", 2, "czyta plik"},
        {"a default that reads a file",
         "CREATE TABLE `odczyt` (`a` text DEFAULT (load_file('" + secret + "')));\n", 2, "czyta plik"},
        {"a text built into a variable, then prepared",
         "SELECT " + write + " INTO @q;\nPREPARE s FROM @q;\nEXECUTE s;\n", 3, "wykonuje tekst", 2},
        {"a file's write across the pieces of a long line", longLine, 2, "zapisuje plik"},
        {"lines ended by CR alone", "SELECT 1\rINTO OUTFILE '" + out + "'\r;\n", 2, "zapisuje plik"},
        // The client's delimiter as it reads the line: what the check split
        // more finely (inside the words) would hide a pair of keywords.
        {"a quoted DELIMITER holding a space",
         "DELIMITER 'a b'\nload data infile '" + secret + "' into table `znacznik` a b\n", 2,
         "DELIMITER|czyta plik", 0, 3},
        {"a DELIMITER holding a tab",
         "DELIMITER a\tb\nload data infile '" + secret + "' into table `znacznik` a\tb\n", 2,
         "DELIMITER|czyta plik", 0, 3},
        {"a DELIMITER of letters found in another letter case",
         "DELIMITER ta\nLOAD DATA INFILE '" + secret + "' INTO TABLE `znacznik` ta\n", 3, "czyta plik"},
    };
    for (const auto& a : attacks) {
        for (const TPath path : {TPath::Mysql, TPath::Restore, TPath::Razedu}) {
            SCOPED_TRACE(std::string(a.attack) + " / " + pathName(path));
            const bool restore = path == TPath::Restore;
            // A restore's grammar refuses the attack's first line inside the dump.
            const int line = restore                                 ? bodyLines(dump) + 1
                             : path == TPath::Razedu && a.razeduLine ? a.razeduLine
                                                                     : a.line;
            m_warnings.clear();
            const QStringList shown = run(path, restore ? beforeEnd(dump, a.text)
                                                        : "CREATE TABLE `znacznik` (`a` int);\n" + a.text);
            EXPECT_TRUE(m_warnings.isEmpty());
            ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
            const QString message = shown.first();
            const bool mysql = path == TPath::Mysql; // the program's grammar: its own line and reason
            EXPECT_TRUE(message.contains(QStringLiteral("w wierszu %1 ").arg(line)) ||
                        (mysql && message.contains(QStringLiteral("w wierszu "))))
                << message.toStdString();
            bool told = mysql;
            for (const QString& why : QString::fromUtf8(a.why).split(QLatin1Char('|')))
                told = told || message.contains(why) ||
                       (restore && message.contains(QStringLiteral("baza danych nie została zmieniona")));
            EXPECT_TRUE(told) << message.toStdString();
            EXPECT_FALSE(tableExists("znacznik"));
            EXPECT_FALSE(tableExists("odczyt"));
            // Nor moved away: the shared server is put back should it be.
            EXPECT_TRUE(
                S()->IsQueryEmpty(QStringLiteral("select 1 from information_schema.TABLES where "
                                                 "TABLE_SCHEMA = 'mysql' and TABLE_NAME = 'znacznik'")));
            S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS `mysql`.`znacznik`"));
            EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(out)));
            EXPECT_EQ(
                S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from information_schema.COLUMNS "
                                                           "where TABLE_SCHEMA = database() and "
                                                           "TABLE_NAME = 'Log' and COLUMN_NAME = 'b'")),
                0);
        }
    }
    EXPECT_TRUE(m_exits.empty());
}

// A restore brings data, not rules: a column the server computes (it ignores
// what the program stores there), a key that deletes or changes another
// table's rows, another table's structure, a view whose select list reads
// the server's users, a view in place of a table, the program's trigger on
// another table or with another event behind a versioned comment: each
// refuses the archive.
TEST_F(OutsideScriptAttack, ARestoreRefusesRulesHiddenInTablesViewsAndTriggers)
{
    const QByteArray dump = ownDump();
    QByteArray ownDelete;
    for (const QString& s : HistoryTriggerStatements())
        if (s.contains(QLatin1String("`Oplaty_hist_ondelete_trigger`"))) ownDelete = s.toUtf8();
    ASSERT_FALSE(ownDelete.isEmpty());
    ASSERT_TRUE(ownDelete.contains(" BEFORE DELETE ON `Oplaty`"));
    QByteArray onAnotherTable = ownDelete;
    onAnotherTable.replace(" ON `Oplaty`", " ON `Userdb`");
    QByteArray anotherEvent = ownDelete;
    // The server of this test runs the first and skips the second.
    anotherEvent.replace(" BEFORE DELETE ", " /*!40000 BEFORE INSERT */ /*!99999 BEFORE DELETE */ ");
    const struct
    {
        const char* rule;
        QByteArray text;
        const char* why;
        int line = 1; // after the dump
    } rules[] = {
        {"a computed column",
         "CREATE TABLE `odczyt` (`a` decimal(15,4), `b` decimal(15,4) AS (`a` - 1) PERSISTENT);\n",
         "której program nie ma"},
        {"a computed column in the long form",
         "CREATE TABLE `odczyt` (`a` int, `b` int GENERATED ALWAYS AS (`a` - 1) VIRTUAL);\n",
         "której program nie ma"},
        {"a key that deletes another table's rows",
         "CREATE TABLE `odczyt` (`a` int, KEY (`a`), CONSTRAINT `k` FOREIGN KEY (`a`) REFERENCES `Userdb` "
         "(`U_INDEX`) ON DELETE CASCADE) ENGINE=InnoDB;\n",
         "której program nie ma"},
        {"another database's table's structure", "CREATE TABLE `odczyt` (LIKE `mysql`.`db`);\n",
         "nie jest zapisem danych"},
        {"a view reading the server's users in its select list",
         "CREATE VIEW `v_odczyt` AS select (select max(`User`) from `mysql`.`user`) AS `a` from `Userdb`;\n",
         "nie jest zapisem danych"},
        {"a view in place of the history table the program's trigger writes to",
         "DROP TABLE IF EXISTS `Oplaty_hist`;\nCREATE VIEW `Oplaty_hist` AS select `U_INDEX` AS "
         "`O_INDEXOLD`, "
         "`U_NAZWISKO` AS `O_UWAGI` from `Userdb`;\n",
         "nie jest zapisem danych", 2},
        {"the program's trigger on another table", "DELIMITER ;;\n" + onAnotherTable + ";;\nDELIMITER ;\n",
         "nie jest zapisem danych", 2},
        {"the program's trigger on another event behind versioned comments",
         "DELIMITER ;;\n" + anotherEvent + ";;\nDELIMITER ;\n", "nie jest zapisem danych", 2},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.rule);
        m_warnings.clear();
        const QStringList shown = run(TPath::Restore, beforeEnd(dump, r.text));
        ASSERT_EQ(shown.size(), 1);
        const int line = bodyLines(dump) + r.line;
        EXPECT_TRUE(shown.first().contains(QStringLiteral("w wierszu %1 ").arg(line)))
            << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(QString::fromUtf8(r.why))) << shown.first().toStdString();
        EXPECT_TRUE(m_warnings.isEmpty());
        EXPECT_FALSE(tableExists("odczyt"));
        EXPECT_TRUE(
            S()->IsQueryEmpty(QStringLiteral("select 1 from information_schema.VIEWS where "
                                             "TABLE_SCHEMA = database() and TABLE_NAME = 'Oplaty_hist'")));
    }
    // Only the program's own: those that keep one subscriber per account.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA = "
                                   "database() and EVENT_OBJECT_TABLE = 'Userdb'")),
              AccountKeyTriggerStatements().size());
    EXPECT_TRUE(m_exits.empty());
}

// The registers' "TERYT.sql" is rows of data only: a text in a row that
// holds a quote, ";" and a file's write stays a text, and a statement after
// a valid row refuses the file naming its line; no file is written either way.
TEST_F(OutsideScriptAttack, ARegisterRowCarriesNoSecondStatement)
{
    const QByteArray out = (m_serverFolder + QStringLiteral("teryt.txt")).toUtf8();
    const QByteArray head = "insert terc(id, woj, pow, gmi, rodz, nazwa, nazdod, stan_na) values ";
    const QString script = m_dir.filePath(QStringLiteral("TERYT.sql"));
    // The operator agrees to replace the registers; the messages are kept.
    QStringList shown;
    TOperatorCallbacks op;
    op.message = [&shown](const QString& text, unsigned char, TMsgDlgButtons) {
        if (text != ScriptUserWarning()) shown << text;
        return int(mrYes);
    };

    WriteTerytFile(script, head + "('7', '12', '', '', '', 'a\\'); SELECT 1 INTO OUTFILE ''" + out +
                               "''; -- ', 'w', '2026-01-01');\n");
    EXPECT_TRUE(LoadTerytSql(script, op)) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(S()->GetQueryValueAsString(QStringLiteral("select nazwa from terc where id = 7"))
                    .startsWith(QStringLiteral("a'); SELECT 1")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(out)));

    const struct
    {
        QByteArray after; // the second row's end
        int line;
    } seconds[] = {
        {"; SELECT 1 INTO OUTFILE '" + out + "';\n", 2},
        {"\nSELECT 1 INTO OUTFILE '" + out + "';\n", 3},
        {"\rSELECT 1 INTO OUTFILE '" + out + "';\n", 2},
    };
    for (const auto& second : seconds) {
        SCOPED_TRACE(second.after.constData());
        shown.clear();
        WriteTerytFile(script, head + "('8', '14', '', '', '', 'b', 'w', '2026-01-01');\n" + head +
                                   "('9', '16', '', '', '', 'c', 'w', '2026-01-01')" + second.after);
        EXPECT_FALSE(LoadTerytSql(script, op));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(QStringLiteral("wiersz %1 ").arg(second.line)))
            << shown.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(out)));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from terc where id in (8, 9)")), 0);
    }
    EXPECT_TRUE(m_exits.empty());
}

// "Przez Razedu" runs a script in the program's own session: what the
// script sets for its session (a limit on every result, another time zone,
// the precision of a division, the checks of unique keys, a fixed clock, a
// temporary table) must not stay behind for the program's own work after
// it, whether the script ran through or failed.
TEST_F(OutsideScriptAttack, AScriptLeavesTheProgramsSessionAsItFoundIt)
{
    S()->ExecQuery(QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO) values (7, 107, "
                                  "'A'), (8, 108, 'B'), (9, 109, 'C')"));
    const auto state = [this] {
        return S()->GetQueryValueAsString(QStringLiteral(
            "select concat_ws('|', @@session.sql_select_limit, @@session.time_zone, 10/4, "
            "@@session.unique_checks, "
            "@@session.sql_mode, @@session.character_set_client, @@session.collation_connection, "
            "abs(unix_timestamp() - unix_timestamp(sysdate())) < 5, (select count(*) from Userdb))"));
    };
    const QString before = state();
    const QByteArray settings =
        "SET sql_select_limit = 1;\nSET time_zone = '+09:00';\n"
        "SET div_precision_increment = 0;\nSET unique_checks = 0;\nSET timestamp = 1;\n";
    for (const QByteArray& end : {QByteArray("SELECT 1;\n"), QByteArray("SELECT * FROM brak_tabeli;\n")}) {
        SCOPED_TRACE(end.constData());
        run(TPath::Razedu, settings + end);
        EXPECT_EQ(state().toStdString(), before.toStdString());
        EXPECT_EQ(
            S()->GetQueryValuesAsList(QStringLiteral("select U_INDEX from Userdb order by U_INDEX")).size(),
            3);
    }
    // A temporary table would stand in for the program's own of its name.
    const QStringList shown = run(TPath::Razedu, "CREATE TEMPORARY TABLE `Userdb` (`U_INDEX` int);\n");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(QStringLiteral("w wierszu 1 zakłada tabelę tymczasową")))
        << shown.first().toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Userdb")), 3);
}

// A file on a share may change after its check: "Przez mysql" and "Przez
// Razedu" run what they checked, never what the file holds by the time the
// client or the session reads it again.
TEST_F(OutsideScriptAttack, AFileChangedAfterItsCheckRunsAsChecked)
{
    const QByteArray out = (m_serverFolder + QStringLiteral("zmieniony.txt")).toUtf8();
    const QString script = m_dir.filePath(QStringLiteral("zmieniany.sql"));
    const QByteArray checked = "CREATE TABLE `znacznik` (`a` int);\n";
    const auto change = [&] { WriteTerytFile(script, "SELECT 1 INTO OUTFILE '" + out + "';\n"); };
    {
        SCOPED_TRACE("Przez mysql: the lamp lights between the check and the client's start");
        WriteTerytFile(script, checked);
        const auto saved = ProgramHooks().archiveLamp;
        bool changed = false;
        ProgramHooks().archiveLamp = [&](int, const QString&) {
            if (!changed) change();
            changed = true;
        };
        ImportSqlFile(script, nullptr, nullptr, TScriptSource::Outside);
        ProgramHooks().archiveLamp = saved;
        EXPECT_TRUE(changed);
        EXPECT_TRUE(tableExists("znacznik"));
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(out)));
    }
    {
        SCOPED_TRACE("Przez Razedu: the file changes after the first statement ran");
        S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS znacznik, znacznik2"));
        WriteTerytFile(script, checked + "CREATE TABLE `znacznik2` (`a` int);\n");
        bool changed = false;
        // Runs at the runner's first look at the event queue, after its first statement.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                change();
                changed = true;
            },
            Qt::QueuedConnection);
        TOperatorCallbacks op;
        op.message = [](const QString&, unsigned char, TMsgDlgButtons) { return int(mrOk); };
        EXPECT_TRUE(LoadTerytSql(script, op));
        EXPECT_TRUE(changed);
        EXPECT_TRUE(tableExists("znacznik"));
        EXPECT_TRUE(tableExists("znacznik2"));
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(out)));
    }
}

// The program's own grammar names every table a script's statement touches:
// a table renamed into another database is refused naming its line, and
// nothing of the file runs.
TEST_F(OutsideScriptAttack, ATableRenamedIntoAnotherDatabaseIsRefused)
{
    for (const char* text : {"ALTER TABLE `znacznik` RENAME TO `mysql`.`znacznik`;\n",
                             "ALTER TABLE `znacznik` RENAME AS mysql.znacznik;\n",
                             "RENAME TABLE `znacznik` TO mysql.znacznik;\n"}) {
        SCOPED_TRACE(text);
        const QStringList shown =
            run(TPath::Mysql, QByteArray("CREATE TABLE `znacznik` (`a` int);\n") + text);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(QStringLiteral("w wierszu 2 "))) << shown.first().toStdString();
        EXPECT_FALSE(tableExists("znacznik"));
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from information_schema.TABLES where "
                                                     "TABLE_SCHEMA = 'mysql' and TABLE_NAME = 'znacznik'")));
        S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS `mysql`.`znacznik`"));
    }
}
