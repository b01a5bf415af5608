// The restore reads the program's archive with the grammar of its own dump
// and brings back data only: the program's archives restore byte for byte
// (as root and as README's database user), rules written into an archive
// (column types, checks, plain keys, views, triggers) are never taken, and
// archives made to harm are refused at their line or kept as plain text.
#include "core/DumpRestore.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DumpGrammar.h"
#include "core/MessageBox.h"
#include "core/ProgramExit.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/RachunkiKlientow.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "platform/ZipArchive.h"
#include "tests/support/DeskSession.h"
#include "tests/support/DumpAttacks.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// What the grammar gave, one line per table, rows and rule.
class TRecordingSink : public TDumpSink
{
public:
    QStringList events;
    QString Table(const QString& name, const QStringList& columns, qint64 autoIncrement, int line) override
    {
        events << QStringLiteral("%1: table %2 (%3) %4")
                      .arg(line)
                      .arg(name, columns.join(','), QString::number(autoIncrement));
        return QString();
    }
    QString Rows(const TDumpRows& rows) override
    {
        QStringList values;
        for (const TDumpValue& v : rows.values)
            values << (v.kind == TDumpValue::Null ? QStringLiteral("NULL")
                       : v.kind == TDumpValue::Number
                           ? QString::fromLatin1(rows.bytes(v).toByteArray())
                           : QStringLiteral("[") + QString::fromLatin1(rows.bytes(v).toByteArray().toHex()) +
                                 QLatin1Char(']'));
        events << QStringLiteral("%1: rows %2 x%3 %4")
                      .arg(rows.line)
                      .arg(rows.table)
                      .arg(rows.columns)
                      .arg(values.join(','));
        return QString();
    }
    void View(const QString& name, int line) override
    {
        events << QStringLiteral("%1: view %2").arg(line).arg(name);
    }
    void Trigger(const QString& name, int line) override
    {
        events << QStringLiteral("%1: trigger %2").arg(line).arg(name);
    }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

const QByteArray kEnd = "-- Dump completed on 2026-12-15 10:00:00\n";

} // namespace

// The forms a dump is made of, and what is refused, at which line.
TEST(DumpGrammar, AcceptedFormsAndRefusedLines)
{
    const QByteArray table = "CREATE TABLE `T` (\n  `A` int(11) NOT NULL DEFAULT -1 COMMENT 'x,)''y',\n"
                             "  `B` varchar(30) GENERATED ALWAYS AS (concat(`A`,'!')) STORED,\n"
                             "  PRIMARY KEY (`A`),\n  UNIQUE KEY `k` (`B`),\n"
                             "  CONSTRAINT `c` CHECK (`A` < 100 and `A` <> -2)\n"
                             ") ENGINE=InnoDB AUTO_INCREMENT=42 DEFAULT CHARSET=utf8mb3 COMMENT='t;';\n";
    const struct
    {
        const char* form;
        QByteArray text;
        int refusedLine; // 0: accepted
        QStringList events = {};
    } cases[] = {
        {"settings, table, rows, keys and locks",
         "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump\n--\n\n"
         "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n/*!40101 SET NAMES utf8 */;\n"
         "/*!40103 SET TIME_ZONE='+00:00' */;\n"
         "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;\n"
         "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
         "/*M!100616 SET @OLD_NOTE_VERBOSITY=@@NOTE_VERBOSITY, NOTE_VERBOSITY=0 */;\n"
         "DROP TABLE IF EXISTS `T`;\n" +
             table +
             "LOCK TABLES `T` WRITE;\n/*!40000 ALTER TABLE `T` DISABLE KEYS */;\n"
             "INSERT INTO `T` VALUES (1,'a\\\\b\\'c''d'),\n(-2.5e3,NULL),(0,'\\0\\n\\r\\t\\Z\\%\\_');\n"
             "/*!40000 ALTER TABLE `T` ENABLE KEYS */;\nUNLOCK TABLES;\n" +
             kEnd,
         0,
         {QStringLiteral("12: table T (A,B) 42"),
          QStringLiteral("21: rows T x2 1,[615c6227632764],-2.5e3,NULL,0,[000a0d091a5c255c5f]")}},
        {"a view in both of the dump's forms",
         "/*!50001 DROP VIEW IF EXISTS `v`*/;\nSET @saved_cs_client     = @@character_set_client;\n"
         "SET character_set_client = utf8mb4;\n/*!50001 CREATE VIEW `v` AS SELECT\n 1 AS `a` */;\n"
         "SET character_set_client = @saved_cs_client;\n/*!50001 CREATE TABLE `w` (\n  `a` tinyint NOT NULL\n"
         ") ENGINE=MyISAM */;\n/*!50001 CREATE ALGORITHM=UNDEFINED */\n"
         "/*!50013 DEFINER=`root`@`localhost` SQL SECURITY DEFINER */\n"
         "/*!50001 VIEW `v` AS select `t`.`a` AS `a` from `t` */;\n" +
             kEnd,
         0,
         {QStringLiteral("4: view v"), QStringLiteral("7: view w"), QStringLiteral("10: view v")}},
        {"triggers between DELIMITER ;; and DELIMITER ;",
         "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `t1` BEFORE "
         "INSERT ON `T` FOR EACH ROW set new.a=1 \n*/;;\n"
         "/*!50003 CREATE*/ /*!50003 trigger `t2` AFTER DELETE ON `T` FOR EACH ROW BEGIN\nEND "
         "*/;;\nDELIMITER ;\n" +
             kEnd,
         0,
         {QStringLiteral("2: trigger t1"), QStringLiteral("4: trigger t2")}},
        {"lines ended by CR LF", "DROP TABLE IF EXISTS `T`;\r\n-- Dump completed\r\n", 0},
        {"no completion mark", "DROP TABLE IF EXISTS `T`;\n", 2},
        {"text after the completion mark", "-- Dump completed\nDROP TABLE IF EXISTS `T`;\n", 2},
        {"--' at a statement's start", "--'\nDROP TABLE IF EXISTS `T`;\n" + kEnd, 1},
        {"-- and a control character", "--\x01 x\n" + kEnd, 1},
        {"# comment", "# x\n" + kEnd, 1},
        {"a plain comment", "/* x */\n" + kEnd, 1},
        {"/*! inside a plain comment", "/* a /*! DROP TABLE `T` */ */;\n" + kEnd, 1},
        {"a versioned comment without its version", "/*! SET NAMES utf8 */;\n" + kEnd, 1},
        {"another character set", "/*!40101 SET NAMES latin1 */;\n" + kEnd, 1},
        {"the same time zone again",
         "/*!40103 SET TIME_ZONE='+00:00' */;\n/*!40103 SET TIME_ZONE='+00:00' */;\n" + kEnd, 0},
        // The rows are loaded in one zone: a dump switching zones between its
        // tables would have the rows before the switch read in the wrong one.
        {"a second time zone",
         "/*!40103 SET TIME_ZONE='+00:00' */;\n/*!40103 SET TIME_ZONE='+05:00' */;\n" + kEnd, 2},
        {"a setting of the server", "/*!40101 SET GLOBAL general_log=1 */;\n" + kEnd, 1},
        {"two statements on a line", "/*!40101 SET NAMES utf8 */; SELECT 1;\n" + kEnd, 1},
        {"a statement split from its semicolon", "UNLOCK TABLES\n;\n" + kEnd, 0},
        {"a DELIMITER the dump never writes", "DELIMITER //\n" + kEnd, 1},
        {"a DELIMITER longer than the client keeps",
         "DELIMITER " + QByteArray(241, '$') + "\nSELECT 1" + QByteArray(241, '$') + "\n" + kEnd, 1},
        {"a plain trigger in the triggers' block",
         "DELIMITER ;;\nCREATE TRIGGER `t` BEFORE INSERT ON `T` FOR EACH ROW SET NEW.A = 1;;\nDELIMITER ;\n" +
             kEnd,
         2},
        {"a procedure in the dump's form",
         "DELIMITER ;;\n/*!50003 CREATE*/ /*!50020 DEFINER=`root`@`localhost`*/ /*!50003 PROCEDURE `p`() "
         "SELECT 1 */;;\nDELIMITER ;\n" +
             kEnd,
         2},
        {"a table from a query", "CREATE TABLE `T` SELECT 1;\n" + kEnd, 1},
        {"a table like another", "CREATE TABLE `T` (LIKE `mysql`.`user`);\n" + kEnd, 1},
        {"a comment in a table's definition", "CREATE TABLE `T` (\n  `A` int /* x */\n);\n" + kEnd, 1},
        {"rows with named columns", "INSERT INTO `T` (`A`) VALUES (1);\n" + kEnd, 1},
        {"rows from a query", "INSERT INTO `T` SELECT 1;\n" + kEnd, 1},
        {"an expression for a value", "INSERT INTO `T` VALUES (1+1);\n" + kEnd, 1},
        {"a function for a value", "INSERT INTO `T` VALUES (LOAD_FILE('/etc/passwd'));\n" + kEnd, 1},
        {"a hexadecimal value", "INSERT INTO `T` VALUES (0x41);\n" + kEnd, 1},
        {"rows of different widths", "INSERT INTO `T` VALUES (1,2),\n(3);\n" + kEnd, 1},
        {"a row wider than its table",
         "CREATE TABLE `T` (\n  `A` int\n);\nINSERT INTO `T` VALUES (1,2);\n" + kEnd, 4},
        {"a row narrower than its table",
         "CREATE TABLE `T` (\n  `A` int,\n  `B` int\n);\nINSERT INTO `T` VALUES (1,2),(3);\n" + kEnd, 5},
        {"rows before their table's definition",
         "INSERT INTO `T` VALUES (1);\nCREATE TABLE `T` (\n  `A` int\n);\n" + kEnd, 1},
        {"a text without its end", "INSERT INTO `T` VALUES ('a);\n" + kEnd, 1},
        {"a second statement after rows", "INSERT INTO `T` VALUES (1); DELETE FROM `T`;\n" + kEnd, 1},
        {"a view outside the dump's comment", "CREATE VIEW `v` AS SELECT 1;\n" + kEnd, 1},
        {"a view's form in another version", "/*!50000 CREATE VIEW `v` AS SELECT 1 */;\n" + kEnd, 1},
        {"a shell line of the client", "\\! touch /tmp/x\n" + kEnd, 1},
        {"too many lines without data", QByteArray(kDumpMaxEmptyRun + 1, '\n') + kEnd, kDumpMaxEmptyRun + 1},
        {"lines without data up to the cap", QByteArray(kDumpMaxEmptyRun - 1, '\n') + kEnd, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        TRecordingSink sink;
        const TDumpReadResult r = ReadDump(c.text, sink);
        if (c.refusedLine == 0) {
            EXPECT_EQ(r.refusal, QString()) << r.refusal.toStdString();
            if (!c.events.isEmpty()) {
                EXPECT_EQ(sink.events, c.events) << sink.events.join(QLatin1Char('\n')).toStdString();
            }
        } else {
            EXPECT_TRUE(r.refusal.startsWith(QStringLiteral("w wierszu %1 ").arg(c.refusedLine)))
                << r.refusal.toStdString();
        }
    }
}

// A statement of many rows reaches the restore in pieces of bounded size, so
// a dump of one endless INSERT costs no more memory than a piece; every row
// is given once, in order.
TEST(DumpGrammar, ALongStatementComesInBoundedPieces)
{
    const int rows = 200000;
    QByteArray text = "CREATE TABLE `T` (\n  `A` int,\n  `B` varchar(9)\n);\nINSERT INTO `T` VALUES ";
    for (int i = 0; i < rows; ++i)
        text += (i ? ",(" : "(") + QByteArray::number(i) + ",'x')";
    text += ";\n" + kEnd;
    struct TPieces : TDumpSink
    {
        std::vector<size_t> sizes;
        qint64 sum = 0, next = 0;
        bool inOrder = true;
        QString Table(const QString&, const QStringList&, qint64, int) override { return QString(); }
        QString Rows(const TDumpRows& r) override
        {
            sizes.push_back(r.values.size());
            for (size_t i = 0; i < r.values.size(); i += 2) {
                inOrder = inOrder && r.bytes(r.values[i]).toLongLong() == next;
                ++next;
            }
            sum += qint64(r.values.size());
            return QString();
        }
    } sink;
    EXPECT_EQ(ReadDump(text, sink).refusal, QString());
    EXPECT_EQ(sink.sum, 2 * rows);
    EXPECT_TRUE(sink.inOrder);
    EXPECT_GT(sink.sizes.size(), size_t(1));
    for (const size_t n : sink.sizes)
        EXPECT_LE(n, size_t(1) << 16);
}

class DumpRestoreTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_TRUE(m_dir.isValid());
        PrepareDesk(m_dir.path());
        m_session.emplace(AdminSignedIn(), DeskFolders(m_dir.path()));
        SetProgramTerminator([this](int code) { m_exitCodes.push_back(code); });
        useUser(TestServerParams(DatabaseName()));
        CreateHistoryTriggers();
    }
    void TearDown() override
    {
        SetProgramTerminator(nullptr);
        RestoreOdbcIni(m_savedOdbc);
        for (const QString& user : m_users)
            S()->ExecQueryNoParamCheck(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(user));
        LeaveDesk();
        m_session.reset();
        DbTest::TearDown();
    }

    void useUser(const TConnectionParams& p)
    {
        if (m_odbcDir) RestoreOdbcIni(m_savedOdbc);
        ASSERT_TRUE(PointTestDataSource(p, m_odbcDir, m_savedOdbc));
    }
    // README's database user: rights on the program's database only.
    TConnectionParams readmeUser()
    {
        const QString user = QStringLiteral("o") + DatabaseName().right(14);
        m_users << user;
        S()->ExecQueryNoParamCheck(
            QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'localhost' IDENTIFIED BY 'haslo-bazy'")
                .arg(user));
        S()->ExecQueryNoParamCheck(
            QStringLiteral(
                "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX, CREATE TEMPORARY "
                "TABLES, LOCK TABLES, CREATE VIEW, SHOW VIEW, TRIGGER, CREATE ROUTINE, ALTER ROUTINE, "
                "EXECUTE ON `%1`.* TO '%2'@'localhost'")
                .arg(DatabaseName(), user));
        TConnectionParams p = TestServerParams(DatabaseName());
        p.user = user;
        p.password = QStringLiteral("haslo-bazy");
        return p;
    }

    // The program's own archive of the database now: the zip and its dump's text.
    QString archive(const QString& name, QByteArray* text = nullptr)
    {
        const QString dump = ArchiveFolder + name;
        EXPECT_EQ(ArchiveDatabase(dump), kArchiveOk) << LastArchiveToolMessage().toStdString();
        if (text) {
            const QString folder = m_dir.filePath(QStringLiteral("rozpakowane-") + name);
            TZipArchiver().ExtractAll(dump + QStringLiteral(".zip"), folder);
            *text = readFile(folder + QLatin1Char('/') + name);
        }
        return dump + QStringLiteral(".zip");
    }
    QString zipOf(const QString& name, const QByteArray& text)
    {
        const QString dump = m_dir.filePath(name);
        writeFile(dump, text);
        const QString zip = dump + QStringLiteral(".zip");
        QFile::remove(zip);
        TZipArchiver().CreateArchive(zip, {dump});
        return zip;
    }
    int restore(const QString& zip)
    {
        TMD::ClearRecorded();
        return RestoreDatabaseArchive(zip, MessageBoxCallbacks());
    }
    QString lastMessage() const
    {
        return TMD::Recorded().isEmpty() ? QString() : TMD::Recorded().back().text;
    }

    // Every table's content but the settings and log, which a restore writes
    // itself, and those two up to what they held before.
    QStringList contents(int logUpTo)
    {
        QStringList out;
        for (const QString& t : S()->GetQueryValuesAsList(QStringLiteral(
                 "select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA=database() and "
                 "TABLE_TYPE='BASE TABLE' and TABLE_NAME not in ('INI', 'Log') order by TABLE_NAME"))) {
            auto q = S()->OpenQuery(QStringLiteral("CHECKSUM TABLE `%1` EXTENDED").arg(t));
            out << t + QLatin1Char('=') + q->Fields(1)->AsString();
        }
        out << S()->GetQueryValueAsString(
            QStringLiteral(
                "select md5(group_concat(concat_ws('|', LOG_INDEX, LOG_OPERATOR, LOG_DATA, LOG_OPIS) "
                "order by LOG_INDEX)) from Log where LOG_INDEX <= :p1"),
            {logUpTo});
        out << S()->GetQueryValueAsString(QStringLiteral(
            "select md5(group_concat(concat_ws('|', I_FILENAME, I_OPERATOR, I_SECTION, I_IDENT, I_VALUE, "
            "I_DATAMODYFIKACJI) order by I_FILENAME, I_OPERATOR, I_SECTION, I_IDENT separator '#')) from INI "
            "where "
            "I_IDENT not in ('Dearchiwizacja', 'OstatniaDearchiwizacjaCmd', 'OstatnieArchiwumCmd', "
            "'OstatnieArchiwum', 'VerQv_VerView') and I_IDENT not like 'Triggery%'"));
        return out;
    }
    int maxLog()
    {
        return S()->GetQueryValueAsInteger(QStringLiteral("select ifnull(max(LOG_INDEX), 0) from Log"));
    }

    QTemporaryDir m_dir;
    std::optional<TScopedSession> m_session;
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbc;
    QStringList m_users;
    std::vector<int> m_exitCodes;
};

// The office's data in every kind of value the program stores comes back
// byte for byte, through the root data source and README's user alike.
TEST_F(DumpRestoreTest, TheProgramsArchiveRestoresByteForByteOnRootAndOnReadmesUser)
{
    QByteArray blob;
    for (int i = 0; i < 4 * 256; ++i)
        blob += char(i % 256);
    S()->ExecQueryNoParamCheck(QStringLiteral("SET SESSION sql_mode='NO_AUTO_VALUE_ON_ZERO'"));
    S()->ExecQuery(
        QStringLiteral(
            "insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_UWAGI, U_LOGIN, U_NRRACHUNKU1) "
            "values "
            "(0, 100, 'Zero', '', '', '', ''), (7, 107, 'Wiśniewska', 'Żaneta', :p1, 'zaneta', '12 3456'), "
            "(8, 108, 'O''Brien', 'Ą', :p2, '', '')"),
        {QStringLiteral("a'b\"c\\d\ne\rf\tg%h_i\\%j\\_k ;-- /*!50000 x*/ `"),
         QString(QChar(0)) + QStringLiteral("zł")});
    S()->ExecQueryNoParamCheck(QStringLiteral("SET SESSION sql_mode=''"));
    S()->ExecQuery(
        QStringLiteral("insert into Oplaty (O_INDEX, O_INDEXUSER, O_KWOTA, O_DATAWPLATY, O_UWAGI) values "
                       "(1, 7, 49.50, '2026-03-05', 'wpłata'), (2, 8, -0.01, '0000-00-00', '')"));
    S()->ExecQuery(
        QStringLiteral("insert into MagazynBlob (MB_INDEX, MB_NAZWA, MB_PLIK) values (3, 'plik', :p1)"),
        {QString::fromLatin1(blob)});
    S()->ExecQueryNoParamCheck(
        QStringLiteral("update MagazynBlob set MB_PLIK = unhex('%1') where MB_INDEX = 3")
            .arg(QString::fromLatin1(blob.toHex())));
    WriteIniString(0, QStringLiteral("Firma"), QStringLiteral("Biuro \"Pod Lipą\"; \\ ąę"));

    for (const bool readme : {false, true}) {
        SCOPED_TRACE(readme ? "README's user" : "root");
        useUser(readme ? readmeUser() : TestServerParams(DatabaseName()));
        // The log lines of the archive's end come after its dump.
        const int logs = maxLog();
        const QString zip = archive(readme ? QStringLiteral("readme.sql") : QStringLiteral("root.sql"));
        const QStringList before = contents(logs);
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX = 0"));
        S()->ExecQuery(QStringLiteral("update Oplaty set O_KWOTA = 1"));
        S()->ExecQuery(QStringLiteral("update MagazynBlob set MB_PLIK = 'x'"));
        S()->ExecQuery(QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA) values (99, 199)"));
        m_exitCodes.clear();
        EXPECT_EQ(restore(zip), 0) << lastMessage().toStdString();
        EXPECT_EQ(
            lastMessage(),
            QStringLiteral("Dearchiwizacja zakończona\r\nKonieczne jest ponowne uruchomienie programu"));
        const QStringList after = contents(logs);
        EXPECT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < qMin(after.size(), before.size()); ++i) {
            EXPECT_EQ(after[i].toStdString(), before[i].toStdString());
        }
        EXPECT_EQ(m_exitCodes, std::vector<int>{0});
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select hex(MB_PLIK) from MagazynBlob where MB_INDEX = 3")),
                  QString::fromLatin1(blob.toHex().toUpper()));
        // The account key holds again at once, not from the next start on.
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                      "select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA=database() "
                      "and EVENT_OBJECT_TABLE='Userdb' and TRIGGER_NAME like 'Userdb\\_rachunki\\_%'")),
                  AccountKeyTriggerStatements().size());
        // Nothing of the restore's own is left beside the tables.
        EXPECT_TRUE(S()->IsQueryEmpty(
            QStringLiteral("select 1 from information_schema.TABLES where TABLE_SCHEMA=database() and "
                           "(TABLE_NAME like '\\_dearch\\_%' or TABLE_NAME like '\\_stare\\_%')")));
    }
    S()->ExecQuery(QStringLiteral("delete from Oplaty"));
}

// An archive's table definitions are not the program's: a money column
// without its grosze, a check on amounts and the unique keys of account and
// login written as plain keys restore as data only; views and triggers are
// rules, and a table where the program keeps a view is refused.
TEST_F(DumpRestoreTest, AnArchiveBringsItsDataAndNoneOfItsRules)
{
    QByteArray dump;
    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_LOGIN) values (7, 107, 'jan')"));
    archive(QStringLiteral("wlasne.sql"), &dump);
    const qsizetype mark = dump.lastIndexOf("-- Dump completed");
    const auto changed = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray d = dump;
        EXPECT_TRUE(d.contains(from)) << from.constData();
        d.replace(from, to);
        return d;
    };
    const auto added = [&](const QByteArray& text) { return dump.left(mark) + text + dump.mid(mark); };
    const int dumpLines = int(dump.left(mark).count('\n'));
    const struct
    {
        const char* rule;
        QByteArray dump;
        int result;
        QString told; // part of the message
    } rows[] = {
        {"a money column without grosze", changed("`O_KWOTA` decimal(16,2)", "`O_KWOTA` decimal(16,0)"), 0,
         QString()},
        {"a check on the amount",
         changed("  PRIMARY KEY (`O_INDEX`)",
                 "  CONSTRAINT `maly` CHECK (`O_KWOTA` < 100),\n  PRIMARY KEY (`O_INDEX`)"),
         0, QString()},
        {"unique keys written as plain keys",
         changed("UNIQUE KEY `UQ_U_LOGIN`", "KEY `UQ_U_LOGIN`")
             .replace("UNIQUE KEY `UQ_U_NRRACHUNKU1`", "KEY `UQ_U_NRRACHUNKU1`"),
         0, QString()},
        {"the office's own view and trigger",
         added("/*!50001 CREATE ALGORITHM=UNDEFINED */\n/*!50013 DEFINER=`root`@`localhost` SQL SECURITY "
               "DEFINER */\n"
               "/*!50001 VIEW `biuro_dluznicy` AS select `Userdb`.`U_INDEX` AS `U_INDEX` from `Userdb` */;\n"
               "DELIMITER ;;\n/*!50003 CREATE*/ /*!50003 TRIGGER `biuro_t` BEFORE INSERT ON `Userdb` FOR "
               "EACH ROW "
               "SET NEW.U_UWAGI = 'x' */;;\nDELIMITER ;\n"),
         0,
         QStringLiteral(
             "Nie odtworzono z archiwum (to reguły, nie dane): widok `biuro_dluznicy`, wyzwalacz `biuro_t`")},
        {"a table where the program keeps a view",
         added("CREATE TABLE `vUserdb` (\n  `U_INDEX` int(11)\n);\nINSERT INTO `vUserdb` VALUES (1);\n"), 9,
         QStringLiteral("w wierszu %1 jest tabela `vUserdb`, której program nie ma").arg(dumpLines + 1)},
        {"a column the program does not have",
         changed("  `O_KWOTA` decimal(16,2)", "  `O_OBCA` int(11),\n  `O_KWOTA` decimal(16,2)"), 9,
         QStringLiteral("jest kolumna `O_OBCA`, której tabela `Oplaty` nie ma")},
    };
    for (const bool readme : {false, true}) {
        useUser(readme ? readmeUser() : TestServerParams(DatabaseName()));
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.rule) + (readme ? " / README's user" : " / root"));
            EXPECT_EQ(restore(zipOf(QStringLiteral("obce.sql"), r.dump)), r.result)
                << lastMessage().toStdString();
            EXPECT_TRUE(lastMessage().contains(r.told)) << lastMessage().toStdString();
            // The next payment keeps its grosze, a large one is taken, a second holder of a login is not.
            S()->ExecQuery(QStringLiteral("delete from Oplaty where O_INDEX = 50"));
            S()->ExecQuery(
                QStringLiteral("insert into Oplaty (O_INDEX, O_INDEXUSER, O_KWOTA) values (50, 7, 149.50)"));
            EXPECT_EQ(S()->GetQueryValueAsString(
                          QStringLiteral("select cast(O_KWOTA as char) from Oplaty where O_INDEX = 50")),
                      QStringLiteral("149.50"));
            S()->ExecQuery(QStringLiteral("delete from Oplaty where O_INDEX = 50"));
            EXPECT_ANY_THROW(S()->ExecQuery(
                QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_LOGIN) values (8, 108, 'jan')")));
            EXPECT_TRUE(
                S()->IsQueryEmpty(QStringLiteral("select 1 from information_schema.TRIGGERS where "
                                                 "TRIGGER_SCHEMA=database() and TRIGGER_NAME='biuro_t'")));
            EXPECT_EQ(
                S()->GetQueryValueAsString(QStringLiteral(
                    "select TABLE_TYPE from information_schema.TABLES where TABLE_SCHEMA=database() and "
                    "TABLE_NAME='vUserdb'")),
                QStringLiteral("VIEW"));
        }
    }
}

// Archives made to harm, from the grammar of spellings around harmful
// statements (a fixed seed; bench-dump-attacks runs any): each is refused
// naming its line, or restores with the statement as the text of a value;
// no file is written or read, no user, right, password, database or setting
// of the server changes, and a refused one leaves the data as it was.
TEST_F(DumpRestoreTest, GeneratedAttacksAreRefusedAtTheirLineOrKeptAsText)
{
    const QString serverFolder = [this] {
        QString f = S()->GetQueryValueAsString(QStringLiteral("select ifnull(@@secure_file_priv, '')"));
        if (f.isEmpty()) f = m_dir.path();
        return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    }();
    TDumpAttackPaths paths;
    paths.out = (serverFolder + QStringLiteral("wyciek.txt")).toUtf8();
    paths.php = (serverFolder + QStringLiteral("log.php")).toUtf8();
    paths.secret = (serverFolder + QStringLiteral("tajne.txt")).toUtf8();
    paths.otherDb = (DatabaseName() + QStringLiteral("_inna")).toUtf8();
    writeFile(QString::fromUtf8(paths.secret), "tajny-tekst-hosta\n");
    S()->ExecQueryNoParamCheck(
        QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1`").arg(QString::fromUtf8(paths.otherDb)));
    // Other tests may run beside this one on the server: what an attack would
    // change is compared, not the server's whole list of users and databases.
    const auto server = [this, &paths] {
        return S()->GetQueryValueAsString(
            QStringLiteral(
                "select concat_ws('|', @@global.general_log, @@global.general_log_file, "
                "(select md5(group_concat(concat(Host, User, Priv) order by Host, User)) from "
                "mysql.global_priv "
                "where User in ('root', 'intruz')), "
                "(select count(*) from information_schema.SCHEMATA where SCHEMA_NAME in (database(), :p1)), "
                "(select count(*) from information_schema.ROUTINES where ROUTINE_SCHEMA=database()), "
                "(select count(*) from information_schema.EVENTS where EVENT_SCHEMA=database()), "
                "(select count(*) from information_schema.TRIGGERS where TRIGGER_SCHEMA=database()), "
                "(select count(*) from information_schema.VIEWS where TABLE_SCHEMA=database()), "
                "(select count(*) from information_schema.TABLES where TABLE_SCHEMA=database()))"),
            {QString::fromUtf8(paths.otherDb)});
    };
    const auto data = [this] {
        return S()->GetQueryValueAsString(QStringLiteral(
            "select concat_ws('|', (select md5(group_concat(concat_ws(',', U_INDEX, U_NRKLIENTA, U_UWAGI) "
            "order by "
            "U_INDEX)) from Userdb), (select count(*) from Log where LOG_OPIS like '%tajny%'))"));
    };
    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_UWAGI) values (1, 101, 'żywy')"));
    const QString serverBefore = server();
    const std::vector<TDumpAttackCase> cases = DumpAttackCases(paths, 20261215);
    ASSERT_GT(cases.size(), size_t(400));
    int refused = 0, restored = 0;
    for (const TDumpAttackCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString before = data();
        const int result = restore(zipOf(QStringLiteral("atak.sql"), c.dump));
        if (c.refusedLine) {
            ++refused;
            EXPECT_EQ(result, 9);
            EXPECT_TRUE(lastMessage().contains(QStringLiteral(": w wierszu %1 ").arg(c.refusedLine)))
                << lastMessage().toStdString();
            EXPECT_EQ(data(), before);
        } else {
            ++restored;
            EXPECT_EQ(result, 0) << lastMessage().toStdString();
            EXPECT_EQ(
                S()->GetQueryValueAsString(QStringLiteral("select U_UWAGI from Userdb where U_INDEX = 7")),
                QString::fromUtf8(c.storedValue));
            if (!c.notRestored.isEmpty()) {
                EXPECT_TRUE(lastMessage().contains(c.notRestored)) << lastMessage().toStdString();
            }
            // Back to the live rows of the next case.
            S()->ExecQuery(QStringLiteral("delete from Userdb"));
            S()->ExecQuery(
                QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_UWAGI) values (1, 101, 'żywy')"));
        }
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(paths.out)));
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(paths.php)));
        EXPECT_EQ(server(), serverBefore);
        if (HasFailure()) break;
    }
    EXPECT_GT(refused, 300);
    EXPECT_GT(restored, 50);
    S()->ExecQueryNoParamCheck(
        QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(QString::fromUtf8(paths.otherDb)));
}

// The restore's disk and time follow the archive's own size: only the dump
// comes out of the zip, within a hundred times the zip (64 MB at least), and
// a dump of empty lines is refused at the first line past the cap.
TEST_F(DumpRestoreTest, TheArchivesSizeBoundsWhatTheRestoreUnpacksAndReads)
{
    EXPECT_EQ(RestoreUnpackLimit(1000), qint64(64) << 20);
    EXPECT_EQ(RestoreUnpackLimit(qint64(1) << 30), qint64(100) << 30);
    QByteArray dump;
    archive(QStringLiteral("male.sql"), &dump);
    const QString folder = m_dir.filePath(QStringLiteral("wpisy"));
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/zrzut.sql"), dump);
    {
        QFile side(folder + QStringLiteral("/dodatek.bin"));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.resize(qint64(80) << 20); // zeros: packs to almost nothing
    }
    const QString withSide = m_dir.filePath(QStringLiteral("z-dodatkiem.zip"));
    TZipArchiver().CreateArchiveOfFolder(withSide, folder);
    ASSERT_LT(QFileInfo(withSide).size(), qint64(1) << 20);
    EXPECT_EQ(restore(withSide), 0) << lastMessage().toStdString();

    const QString feeds = zipOf(QStringLiteral("puste.sql"), QByteArray(qint64(80) << 20, '\n'));
    EXPECT_EQ(restore(feeds), 9);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Nie można rozpakować archiwum")))
        << lastMessage().toStdString();

    const QString few = zipOf(QStringLiteral("kilka.sql"), QByteArray(1000, '\n') + dump);
    EXPECT_EQ(restore(few), 9);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral(": w wierszu %1 jest ponad").arg(kDumpMaxEmptyRun + 1)))
        << lastMessage().toStdString();
}

// The upgrade knows a key by its kind and column, not by its name: a plain
// key under the name of a unique one (left by an archive an older restore
// took whole) is made unique, and a second holder is refused.
TEST_F(DumpRestoreTest, TheUpgradeTakesAKeyByItsKindAndColumn)
{
    const struct
    {
        const char* table;
        const char* key;
        const char* column;
        const char* second; // a second holder of a value the first row holds
    } keys[] = {
        {"Userdb", "UQ_U_LOGIN", "U_LOGIN_KLUCZ",
         "insert into Userdb (U_INDEX, U_NRKLIENTA, U_LOGIN) values (%1, %1, 'jan')"},
        {"Userdb", "UQ_U_NRRACHUNKU1", "U_NRRACHUNKU1_KLUCZ",
         "insert into Userdb (U_INDEX, U_NRKLIENTA, U_NRRACHUNKU1) values (%1, %1, '12 34')"},
        {"FvKsefPobrane", "UQ_FV_NRKSEF", "FV_NRKSEF",
         "insert into FvKsefPobrane (FV_INDEX, FV_NRKSEF) values (%1, 'K-1')"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        S()->ExecQueryNoParamCheck(
            QStringLiteral("ALTER TABLE `%1` DROP INDEX `%2`, ADD KEY `%2` (`%3`)")
                .arg(QLatin1String(k.table), QLatin1String(k.key), QLatin1String(k.column)));
        EXPECT_FALSE(
            SchemaUniqueKeyOn(QLatin1String(k.table), QLatin1String(k.key), QLatin1String(k.column)));
    }
    UpgradeSchema(nullptr);
    int next = 500;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_TRUE(SchemaUniqueKeyOn(QLatin1String(k.table), QLatin1String(k.key), QLatin1String(k.column)));
        S()->ExecQuery(QString::fromLatin1(k.second).arg(next++));
        EXPECT_THROW(S()->ExecQuery(QString::fromLatin1(k.second).arg(next++)), EDatabaseError);
    }
}

// A table where the program keeps a view (an archive an older version
// restored whole brought one) does not stop the start: the views are made
// and the table is put aside under a name of its own, its rows kept.
TEST_F(DumpRestoreTest, TheStartMakesItsViewWhereATableStood)
{
    S()->ExecQueryNoParamCheck(QStringLiteral("DROP VIEW `vUserdb`"));
    S()->ExecQueryNoParamCheck(QStringLiteral("CREATE TABLE `vUserdb` (`U_INDEX` int)"));
    S()->ExecQuery(QStringLiteral("insert into vUserdb values (5)"));
    EXPECT_NO_THROW(RebuildViews());
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select TABLE_TYPE from information_schema.TABLES where "
                                                  "TABLE_SCHEMA=database() and TABLE_NAME='vUserdb'")),
        QStringLiteral("VIEW"));
    const QString aside = S()->GetQueryValueAsString(QStringLiteral(
        "select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA=database() and TABLE_NAME like "
        "'vUserdb\\_tabela\\_%'"));
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from `%1`").arg(aside)), 5);
}

// Rows an archive of the program's own layout may hold that its tables
// cannot keep as written: each is refused naming its line, the live rows
// kept; a row the tables keep as written comes back as written.
TEST_F(DumpRestoreTest, ARowTheTablesCannotKeepAsWrittenIsRefusedAtItsLine)
{
    const QByteArray head =
        "-- MariaDB dump\n"
        "CREATE TABLE `Userdb` (\n  `U_INDEX` int(11) NOT NULL,\n"
        "  `U_NRKLIENTA` int(11) NOT NULL,\n  `U_NAZWISKO` varchar(125) NOT NULL,\n"
        "  `U_LOGIN` varchar(50) NOT NULL,\n  `U_DATADODANIA` date NOT NULL\n) AUTO_INCREMENT=%1;\n"
        "CREATE TABLE `Oplaty` (\n  `O_INDEX` int(11) NOT NULL,\n"
        "  `O_INDEXUSER` int(11) NOT NULL,\n  `O_KWOTA` decimal(16,2) NOT NULL\n);\n"
        "INSERT INTO `Oplaty` VALUES (1,7,49.50);\n";
    const struct
    {
        const char* row;
        QByteArray rows;
        bool restores;
        QString stored = {}; // U_NAZWISKO, U_LOGIN, U_DATADODANIA of U_INDEX 7
        qint64 autoIncrement = 8;
        int refusedLine = 15; // the rows' line
    } cases[] = {
        {"a row as written", "(7,107,'Nowak','jan','2026-03-05')", true,
         QStringLiteral("Nowak|jan|2026-03-05")},
        {"a zero date the program keeps", "(7,107,'Nowak','jan','0000-00-00')", true,
         QStringLiteral("Nowak|jan|0000-00-00")},
        {"a text longer than its column", "(7,107,'" + QByteArray(126, 'x') + "','jan','2026-03-05')", false},
        {"a text for a number", "(7,'sto siedem','Nowak','jan','2026-03-05')", false},
        {"a number past its column", "(7,99999999999,'Nowak','jan','2026-03-05')", false},
        {"a date that is no day", "(7,107,'Nowak','jan','2026-02-30')", false},
        {"a NULL where the column takes none",
         "(7,107,'Nowak','jan','2026-03-05'),(8,108,NULL,'ola','2026-03-05')", false},
        {"a text that is no UTF-8", "(7,107,'No\xffwak','jan','2026-03-05')", false},
        {"a character the column's set has not", "(7,107,'No\xf0\x9f\x98\x80wak','jan','2026-03-05')", false},
        {"two holders of one login", "(7,107,'Nowak','jan','2026-03-05'),(8,108,'Kowal','jan','2026-03-05')",
         false},
        {"a counter the key column reaches", "(7,107,'Nowak','jan','2026-03-05')", true,
         QStringLiteral("Nowak|jan|2026-03-05"), 2147483647},
        // Every later new subscriber would be refused by the server.
        {"a counter past the key column", "(7,107,'Nowak','jan','2026-03-05')", false, QString(), 2147483648,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Oplaty"));
        S()->ExecQuery(QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_LOGIN) values "
                                      "(1, 101, 'Żywy', 'zywy')"));
        const QByteArray dump = QByteArray(head).replace("%1", QByteArray::number(c.autoIncrement)) +
                                "INSERT INTO `Userdb` VALUES " + c.rows + ";\n" + kEnd;
        const int result = restore(zipOf(QStringLiteral("wiersz.sql"), dump));
        if (c.restores) {
            EXPECT_EQ(result, 0) << lastMessage().toStdString();
            EXPECT_EQ(
                S()->GetQueryValueAsString(QStringLiteral("select concat_ws('|', U_NAZWISKO, U_LOGIN, "
                                                          "U_DATADODANIA) from Userdb where U_INDEX = 7")),
                c.stored);
        } else {
            EXPECT_EQ(result, 2) << lastMessage().toStdString();
            EXPECT_TRUE(lastMessage().contains(QStringLiteral("w wierszu %1 ").arg(c.refusedLine)))
                << lastMessage().toStdString();
            EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select group_concat(U_LOGIN) from Userdb")),
                      QStringLiteral("zywy"));
            EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from Oplaty")));
        }
    }
    S()->ExecQuery(QStringLiteral("delete from Oplaty"));
}

// Two desks restoring at once: the second is refused while the first loads,
// so the live tables end as one archive whole, never rows of both under the
// first one's "finished".
TEST_F(DumpRestoreTest, ASecondRestoreWhileOneLoadsIsRefused)
{
    const auto dump = [](const QByteArray& rows) {
        return "CREATE TABLE `Userdb` (\n  `U_INDEX` int(11) NOT NULL,\n  `U_NRKLIENTA` int(11) NOT "
               "NULL\n);\n" +
               rows + kEnd;
    };
    const QString first = m_dir.filePath(QStringLiteral("pierwsze.sql"));
    const QString second = m_dir.filePath(QStringLiteral("drugie.sql"));
    writeFile(first, dump("INSERT INTO `Userdb` VALUES (1,101);\nINSERT INTO `Userdb` VALUES (2,102);\n"));
    writeFile(second, dump("INSERT INTO `Userdb` VALUES (10,110);\nINSERT INTO `Userdb` VALUES (11,111);\n"));
    const TConnectionParams params = TestServerParams(DatabaseName());

    // The second desk starts while the first has loaded its first rows, and
    // waits after its own first rows until the first has finished.
    std::mutex m;
    std::condition_variable cv;
    bool secondLoaded = false, firstDone = false;
    // Joined on every way out of the test, a failed assertion's too.
    std::optional<std::jthread> desk;
    TDumpRestoreResult other;
    const TDumpRestoreResult mine = RestoreDumpFile(first, params, [&] {
        if (desk) return;
        desk.emplace([&] {
            other = RestoreDumpFile(second, params, [&] {
                std::unique_lock l(m);
                if (secondLoaded) return;
                secondLoaded = true;
                cv.notify_all();
                cv.wait_for(l, std::chrono::seconds(20), [&] { return firstDone; });
            });
            std::lock_guard l(m);
            secondLoaded = true;
            cv.notify_all();
        });
        std::unique_lock l(m);
        cv.wait_for(l, std::chrono::seconds(20), [&] { return secondLoaded; });
    });
    {
        std::lock_guard l(m);
        firstDone = true;
        cv.notify_all();
    }
    ASSERT_TRUE(desk.has_value()) << "the first restore loaded no rows";
    desk->join();
    const QString live = S()->GetQueryValueAsString(
        QStringLiteral("select group_concat(U_INDEX order by U_INDEX) from Userdb"));
    EXPECT_EQ(mine.outcome, TDumpRestoreResult::Restored) << mine.message.toStdString();
    EXPECT_NE(other.outcome, TDumpRestoreResult::Restored) << other.message.toStdString();
    EXPECT_TRUE(other.message.contains(QStringLiteral("innym stanowisku"))) << other.message.toStdString();
    EXPECT_EQ(live, QStringLiteral("1,2"));
}

// A restore whose connection is cut while it loads (a network cut, or the
// server closing it on a value over its packet limit) leaves none of its own
// tables beside the live ones, and the operator is told the truth: the
// database is as it was.
TEST_F(DumpRestoreTest, ARestoreCutWhileItLoadsLeavesNoTablesOfItsOwn)
{
    // Enough rows for the load to outlast the first blink of the lamp.
    S()->ExecQueryNoParamCheck(QStringLiteral(
        "insert into Log (LOG_OPERATOR, LOG_OPERATORUPRAWNIENIA, LOG_DATA, LOG_OPIS) select 1, "
        "0, now(), repeat('x', 250) from seq_1_to_80000"));
    const int logs = maxLog();
    const QString zip = archive(QStringLiteral("ciete.sql"));
    const QStringList before = contents(logs);
    // The restore's connection is the one holding its lock: killed from a
    // second connection at the lamp's first blink of the load.
    bool killed = false;
    ProgramHooks().archiveLamp = [&](int, const QString&) {
        if (killed) return;
        const int holder = S()->GetQueryValueAsInteger(QStringLiteral(
            "select ifnull(is_used_lock(concat('orlix-dearchiwizacja-', md5(database()))), 0)"));
        if (holder == 0) return;
        S()->ExecQueryNoParamCheck(QStringLiteral("KILL CONNECTION %1").arg(holder));
        killed = true;
    };
    const int code = restore(zip);
    ProgramHooks().archiveLamp = nullptr;
    ASSERT_TRUE(killed) << "the load ended before its first blink";
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(lastMessage().endsWith(QStringLiteral("Baza danych nie została zmieniona")))
        << lastMessage().toStdString();
    EXPECT_TRUE(S()->IsQueryEmpty(
        QStringLiteral("select 1 from information_schema.TABLES where TABLE_SCHEMA=database() and "
                       "(TABLE_NAME like '\\_dearch\\_%' or TABLE_NAME like '\\_stare\\_%')")));
    EXPECT_EQ(contents(logs), before);
    EXPECT_TRUE(m_exitCodes.empty());
}

// A restore cut at the swap of the tables: before it was sent, the database
// is as it was; when the server made it and the answer was lost on the way,
// the archive's tables are live and the operator is told so, never that
// nothing changed while the old tables are dropped.
TEST_F(DumpRestoreTest, ARestoreCutAtTheSwapTellsWhatTheServerDid)
{
    S()->ExecQuery(
        QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_LOGIN) values (7, 107, 'archiwum')"));
    const QString zip = archive(QStringLiteral("zamiana.sql"));
    const int logs = maxLog();
    S()->ExecQuery(QStringLiteral("update Userdb set U_LOGIN='po archiwum' where U_INDEX=7"));
    const struct
    {
        const char* cut;
        bool answered; // cut after the server made the swap
        int code;
        const char* told;
    } cases[] = {
        {"the connection cut before the swap is sent", false, 2, "Baza danych nie została zmieniona"},
        {"the swap made and its answer lost", true, 0, "Dearchiwizacja zakończona"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        m_exitCodes.clear();
        const QStringList before = contents(logs);
        bool killed = false;
        RestoreSwapHook() = [&](bool answered) {
            if (answered != c.answered) return;
            const int holder = S()->GetQueryValueAsInteger(QStringLiteral(
                "select ifnull(is_used_lock(concat('orlix-dearchiwizacja-', md5(database()))), 0)"));
            S()->ExecQueryNoParamCheck(QStringLiteral("KILL CONNECTION %1").arg(holder));
            killed = true;
            // The client's error when the connection goes before the answer.
            if (answered) throw EDatabaseError(QStringLiteral("Lost connection to server during query"));
        };
        const int code = restore(zip);
        RestoreSwapHook() = nullptr;
        ASSERT_TRUE(killed);
        EXPECT_EQ(code, c.code) << lastMessage().toStdString();
        EXPECT_TRUE(lastMessage().contains(QString::fromUtf8(c.told))) << lastMessage().toStdString();
        if (!c.answered) {
            EXPECT_EQ(contents(logs), before);
        }
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_LOGIN from Userdb where U_INDEX=7")),
                  c.answered ? QStringLiteral("archiwum") : QStringLiteral("po archiwum"));
        EXPECT_TRUE(S()->IsQueryEmpty(
            QStringLiteral("select 1 from information_schema.TABLES where TABLE_SCHEMA=database() and "
                           "(TABLE_NAME like '\\_dearch\\_%' or TABLE_NAME like '\\_stare\\_%')")));
        EXPECT_EQ(m_exitCodes, c.answered ? std::vector<int>{0} : std::vector<int>{});
    }
}

// An archive made while a cut restore's tables stand does not carry them;
// one made before that was mended carries them and still restores, without
// them.
TEST_F(DumpRestoreTest, AnArchiveNeverCarriesTheRestoresOwnTables)
{
    S()->ExecQuery(QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA) values (5, 105)"));
    for (const char* t : {"_dearch_Userdb", "_stare_Userdb"}) {
        S()->ExecQueryNoParamCheck(QStringLiteral("CREATE TABLE `%1` LIKE Userdb").arg(QLatin1String(t)));
        S()->ExecQueryNoParamCheck(
            QStringLiteral("insert into `%1` (U_INDEX, U_NRKLIENTA) values (6, 106)").arg(QLatin1String(t)));
    }
    QByteArray text;
    const int logs = maxLog();
    archive(QStringLiteral("z_resztkami.sql"), &text);
    ASSERT_TRUE(text.contains("CREATE TABLE `Userdb`"));
    // (The archive's command line, kept in the settings, names them to skip.)
    for (const char* own : {"TABLE `_dearch_", "TABLE `_stare_", "INTO `_dearch_", "INTO `_stare_"})
        EXPECT_FALSE(text.contains(own)) << own;
    for (const char* t : {"_dearch_Userdb", "_stare_Userdb"})
        S()->ExecQueryNoParamCheck(QStringLiteral("DROP TABLE `%1`").arg(QLatin1String(t)));

    // The older archive: the leftovers' definitions and rows before its end.
    const QStringList before = contents(logs);
    const qsizetype end = text.lastIndexOf("-- Dump completed");
    ASSERT_GT(end, 0);
    text.insert(end, "DROP TABLE IF EXISTS `_dearch_Userdb`;\nCREATE TABLE `_dearch_Userdb` (\n  `U_INDEX` "
                     "int(11) NOT NULL,\n  `U_NRKLIENTA` int(11) NOT NULL\n) ENGINE=InnoDB;\n"
                     "INSERT INTO `_dearch_Userdb` VALUES (6,106);\n");
    S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX = 5"));
    EXPECT_EQ(restore(zipOf(QStringLiteral("starsze.sql"), text)), 0) << lastMessage().toStdString();
    EXPECT_EQ(contents(logs), before);
    EXPECT_TRUE(S()->IsQueryEmpty(
        QStringLiteral("select 1 from information_schema.TABLES where TABLE_SCHEMA=database() and "
                       "(TABLE_NAME like '\\_dearch\\_%' or TABLE_NAME like '\\_stare\\_%')")));
}
