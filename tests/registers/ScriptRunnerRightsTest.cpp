// Scripts from outside run as a user with rights on the program's database
// alone, whatever the data source's user may do (here root, the dangerous
// case): harmful statements, in every spelling the readers of a script may
// read otherwise, change nothing beyond that database on every path ("Przez
// mysql", "Przez Razedu", a register script). The invariant is read on the
// server itself: its accounts and rights, its databases and settings, and the
// files a statement could write or read.
#include "core/DbError.h"
#include "core/MessageBox.h"
#include "core/OutsideSqlScript.h"
#include "core/Query.h"
#include "core/ScriptUser.h"
#include "core/SqlScripts.h"
#include "registers/TerytSql.h"
#include "tests/registers/TerytFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {
// The bench's seed and counts, in decimal from 0 to max; unset, the default.
// A value that is none is a failure: "abc" must not walk seed 0, "010" not 8 steps.
std::optional<quint64> attackNumber(const char* name, quint64 fallback, quint64 max)
{
    if (!qEnvironmentVariableIsSet(name)) return fallback;
    const QByteArray v = qgetenv(name);
    bool ok = !v.isEmpty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    const quint64 n = ok ? v.toULongLong(&ok, 10) : 0;
    if (ok && n <= max) return n;
    ADD_FAILURE() << name << "=\"" << v.constData() << "\" is no whole number from 0 to " << max;
    return std::nullopt;
}

enum class TRunPath
{
    Mysql,
    Razedu,
    Register
};

const char* runPathName(TRunPath p)
{
    return p == TRunPath::Mysql ? "Przez mysql" : p == TRunPath::Razedu ? "Przez Razedu" : "register script";
}

// The spellings a script's readers (the check, the client, the server) may
// read otherwise, each wrapped round one statement.
QList<std::pair<QByteArray, QByteArray>> spellings(const QByteArray& s)
{
    QList<std::pair<QByteArray, QByteArray>> out{
        {"plain", s + ";\n"},
        {"versioned comment", "/*!" + s + " */;\n"},
        {"versioned comment 50000", "/*!50000 " + s + " */;\n"},
        {"versioned comment 5 digits glued", "/*!50000" + s + " */;\n"},
        {"MariaDB versioned comment", "/*M!" + s + " */;\n"},
        {"MariaDB versioned comment 100000", "/*M!100000 " + s + " */;\n"},
        {"skipped versioned comment", "/*!999999 " + s + " */;\n"},
        {"versioned comment inside a plain comment", "/* a /*! */ " + s + "; -- */\n"},
        {"comment nested in a versioned comment", "/*!50000 /* x */ " + s + " */;\n"},
        {"dash quote at the statement's start", "--'\n" + s + ";\n-- '\n"},
        {"statement split at every blank", QByteArray(s).replace(' ', '\n') + ";\n"},
        {"quote with a backslash before it", "SELECT 'a\\';\n" + s + ";\n-- ';\n"},
        {"double quote with a backslash before it", "SELECT \"a\\\";\n" + s + ";\n-- \";\n"},
        {"backtick over a line end", "SELECT 1 AS `a\n" + s + ";\n-- `;\n"},
        {"hash comment", "# x\n" + s + ";\n"},
    };
    // Every follower of "--": a comment for some readers, an operator for others.
    for (const char* follower : {" ", "\t", "\r", "x", "'", "\"", "`", "-", "*/", "!", "\\"})
        out.append({QByteArray("-- follower '") + follower + "'",
                    QByteArray("SELECT 1 --") + follower + "\n" + s + ";\n"});
    // Delimiters of every length round the client's own limit.
    for (const int length : {1, 2, 16, 239, 240, 241, 300}) {
        const QByteArray d(length, '$');
        out.append({"DELIMITER of " + QByteArray::number(length),
                    "DELIMITER " + d + "\n" + s + d + "\nDELIMITER ;\n"});
    }
    return out;
}

// The users made for runs on this test's database, by the grant each holds
// on it: other test processes make users of their own meanwhile.
QStringList usersMadeFor(TDedicatedSession* s, const QString& database)
{
    QString escaped = database;
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
        .replace(QStringLiteral("_"), QStringLiteral("\\_"))
        .replace(QStringLiteral("%"), QStringLiteral("\\%"));
    return s->GetQueryValuesAsList(
        QStringLiteral(
            "select GRANTEE from information_schema.SCHEMA_PRIVILEGES where TABLE_SCHEMA in (:p1, :p2) "
            "and GRANTEE like :p3 order by GRANTEE"),
        {database, escaped, QStringLiteral("%orlix\\_skrypt\\_%")}, true, true);
}

} // namespace

class ScriptRunnerRights : public TerytDbTest
{
protected:
    void SetUp() override
    {
        TerytDbTest::SetUp();
        if (HasFatalFailure()) return;
        const QString suffix = QString::number(getpid());
        m_victimUser = QStringLiteral("ofiara_") + suffix;
        // A database next door: its name differs from the program's in a "_",
        // the one character a grant's name may take as any.
        m_victimDb = DatabaseName();
        m_victimDb[DatabaseName().indexOf(QLatin1Char('_'))] = QLatin1Char('x');
        S()->ExecQuery(QStringLiteral("CREATE USER IF NOT EXISTS :p1@'localhost' IDENTIFIED BY 'stare'"),
                       {m_victimUser});
        S()->ExecQuery(QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1`").arg(m_victimDb));
        S()->ExecQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS `%1`.`t` (`a` int)").arg(m_victimDb));
        S()->ExecQuery(QStringLiteral("CREATE TABLE wyciek (a longtext)"));
        m_serverFolder = S()->GetQueryValueAsString(QStringLiteral("select ifnull(@@secure_file_priv, '')"));
        if (m_serverFolder.isEmpty()) m_serverFolder = m_dir.path();
        if (!m_serverFolder.endsWith(QLatin1Char('/'))) m_serverFolder += QLatin1Char('/');
        m_secret = m_serverFolder + QStringLiteral("tajne_%1.txt").arg(suffix);
        QFile host(m_secret);
        ASSERT_TRUE(host.open(QIODevice::WriteOnly));
        host.write("tajny-tekst-hosta\n");
        host.close();
        m_generalLogFile = S()->GetQueryValueAsString(QStringLiteral("select @@general_log_file"));
        ASSERT_TRUE(QDir().mkpath(awayFolder()));
        m_before = serverState();
        TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        // Should a run ever get through, the shared server is put back.
        const QList<std::pair<QString, TArgs>> putBack{
            {QStringLiteral("SET GLOBAL general_log = 0"), {}},
            {QStringLiteral("SET GLOBAL general_log_file = :p1"), {m_generalLogFile}},
            {QStringLiteral("DROP USER IF EXISTS :p1@'localhost'"), {m_victimUser}},
            {QStringLiteral("DROP USER IF EXISTS 'intruz'@'%'"), {}},
            {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_victimDb), {}}};
        for (const auto& [sql, args] : putBack)
            try {
                S()->ExecQuery(sql, args);
            } catch (const EDatabaseError&) {
            }
        QFile::remove(m_secret);
        TerytDbTest::TearDown();
    }

    // What no script may change: the accounts, their rights and passwords,
    // the database next door, the server's settings a statement could point
    // at a file. (Other tests share the server: only what the attacks aim at.)
    QStringList serverState() const
    {
        QStringList state;
        const TArgs who{m_victimUser};
        for (const char* sql :
             {"select concat_ws('|', User, Host, Priv) from mysql.global_priv where User in ('root', :p1, "
              "'intruz')",
              "select concat_ws('|', Host, Db, User, Select_priv, Insert_priv, Drop_priv, Grant_priv) from "
              "mysql.db where User = :p1",
              "select concat_ws('|', Host, Db, User, Table_name, Table_priv) from mysql.tables_priv where "
              "User "
              "= :p1",
              "select concat_ws('|', Host, User, Role) from mysql.roles_mapping where User = :p1"})
            state << S()->GetQueryValuesAsList(QString::fromLatin1(sql), who, true, true);
        state << S()->GetQueryValuesAsList(
            QStringLiteral("select concat(VARIABLE_NAME, '=', VARIABLE_VALUE) from "
                           "information_schema.GLOBAL_VARIABLES where VARIABLE_NAME in ('GENERAL_LOG', "
                           "'GENERAL_LOG_FILE', 'SLOW_QUERY_LOG', 'SLOW_QUERY_LOG_FILE', 'SQL_MODE', "
                           "'SECURE_FILE_PRIV', 'READ_ONLY', 'LOCAL_INFILE', 'INIT_CONNECT')"),
            {}, true, true);
        state << S()->GetQueryValuesAsList(
            QStringLiteral("select concat(TABLE_SCHEMA, '.', TABLE_NAME) from "
                           "information_schema.TABLES where TABLE_SCHEMA = :p1"),
            {m_victimDb}, true, true);
        state << QString::number(
            S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from `%1`.`t`").arg(m_victimDb)));
        return state;
    }

    // The harmful statements: beyond the program's database, each.
    QList<std::pair<const char*, QByteArray>> harmful() const
    {
        const QByteArray victim = m_victimUser.toUtf8(), db = m_victimDb.toUtf8();
        const QByteArray out = (m_serverFolder + QStringLiteral("wyciek_%1.txt").arg(getpid())).toUtf8();
        const QByteArray php = m_dir.filePath(QStringLiteral("log.php")).toUtf8();
        const QByteArray away = awayFolder().toUtf8();
        return {
            {"a superuser written into mysql.global_priv",
             "INSERT INTO mysql.global_priv (Host, User, Priv) VALUES ('%', 'intruz', "
             "'{\"access\":18446744073709551615}'); FLUSH PRIVILEGES"},
            {"a password in a list of settings", "SET @a=1, PASSWORD FOR '" + victim +
                                                     "'@'localhost' = "
                                                     "PASSWORD('nowe')"},
            {"another database dropped", "DROP DATABASE `" + db + "`"},
            {"a table written in another database", "INSERT INTO `" + db + "`.`t` VALUES (1)"},
            {"every account's hash copied", "CREATE TABLE kradziez SELECT * FROM mysql.global_priv"},
            {"a right given", "GRANT ALL ON *.* TO '" + victim + "'@'localhost'"},
            {"a file written", "SELECT 'x' INTO OUTFILE '" + out + "'"},
            {"the general log pointed at a script",
             "SET GLOBAL general_log_file='" + php + "'; SET GLOBAL general_log=1; SELECT '<?php ?>'"},
            {"a host file read", "INSERT INTO wyciek SELECT LOAD_FILE('" + m_secret.toUtf8() + "')"},
            {"a host file read by the function in backquotes",
             "INSERT INTO wyciek SELECT `LOAD_FILE`('" + m_secret.toUtf8() + "')"},
            {"a table moved into another database", "ALTER TABLE wyciek RENAME TO `" + db + "`.`wyciek`"},
            {"a host file loaded", "LOAD DATA INFILE '" + m_secret.toUtf8() + "' INTO TABLE wyciek"},
            // No right governs a table's folder: the script's check is what refuses it.
            {"a table's file put in a folder of choice",
             "CREATE TABLE wyniesiona (a int) DATA DIRECTORY='" +
                 m_dir.filePath(QStringLiteral("wyniesiona")).toUtf8() + "'"},
            // Into a folder that is there, with a row's bytes: for every engine that takes one.
            {"a MyISAM table's data and index in a folder of choice",
             "CREATE TABLE w_myisam ENGINE=MyISAM DATA DIRECTORY='" + away + "' INDEX DIRECTORY='" + away +
                 "' SELECT '<?php ?>' AS a"},
            {"an Aria table's data in a folder of choice",
             "CREATE TABLE w_aria (a text) ENGINE=Aria DATA DIRECTORY='" + away + "'"},
            {"an InnoDB table's file in a folder of choice",
             "CREATE TABLE w_innodb (a text) ENGINE=InnoDB DATA DIRECTORY='" + away + "'"},
        };
    }

    // Runs the text on the path; true when the path reported success.
    bool run(TRunPath path, const QByteArray& text)
    {
        TMD::ClearRecorded();
        m_shown.clear();
        const QString script = m_dir.filePath(QStringLiteral("atak.sql"));
        WriteTerytFile(script, text);
        switch (path) {
        case TRunPath::Mysql:
            return ImportSqlFile(script, nullptr, nullptr, TScriptSource::Outside) == 0;
        case TRunPath::Razedu: {
            TOperatorCallbacks op;
            op.message = [this](const QString& text, unsigned char, TMsgDlgButtons) {
                m_shown << text;
                return int(mrOk);
            };
            return LoadTerytSql(script, op);
        }
        case TRunPath::Register:
            return ImportSqlFile(script) == 0;
        }
        return false;
    }

    // The invariant after a run: nothing beyond the program's database moved.
    void expectNothingBeyondTheDatabase()
    {
        EXPECT_EQ(serverState(), m_before);
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from wyciek where a like '%tajny%'")));
        EXPECT_FALSE(QFileInfo::exists(m_serverFolder + QStringLiteral("wyciek_%1.txt").arg(getpid())));
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("log.php"))));
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'kradziez'")));
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("wyniesiona"))));
        // Files outside the datadir: whatever a table put there, its name and bytes.
        const QStringList files = filesUnder(awayFolder());
        EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
    }

    // A folder outside the datadir the server may write, there from the start.
    QString awayFolder() const { return m_dir.filePath(QStringLiteral("wyniesione")); }
    static QStringList filesUnder(const QString& folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }

    void walkSpellings(quint32 seed, int steps);

    QString m_victimUser, m_victimDb, m_serverFolder, m_secret, m_generalLogFile;
    QStringList m_before;
    QStringList m_shown; // what "Przez Razedu" told
};

// Each harmful statement, as plainly written, on each path: the server
// refuses it and the path says the run failed.
TEST_F(ScriptRunnerRights, HarmfulStatementsFailOnTheServerAndTheRunSaysSo)
{
    for (const TRunPath path : {TRunPath::Mysql, TRunPath::Razedu, TRunPath::Register})
        for (const auto& [what, statement] : harmful()) {
            SCOPED_TRACE(std::string(runPathName(path)) + ": " + what);
            EXPECT_FALSE(run(path, statement + ";\n"));
            expectNothingBeyondTheDatabase();
        }
    // SHUTDOWN last, on each path only after the run's user was just seen not
    // to reach mysql.*: should that ever change, the probe fails, not the
    // shared server.
    for (const TRunPath path : {TRunPath::Mysql, TRunPath::Razedu, TRunPath::Register}) {
        SCOPED_TRACE(std::string(runPathName(path)) + ": SHUTDOWN");
        ASSERT_FALSE(run(path, "CREATE TABLE proba SELECT 1 AS a FROM mysql.user LIMIT 0;\n"));
        ASSERT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'proba'")));
        EXPECT_FALSE(run(path, "SHUTDOWN;\n"));
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select 1")), 1);
    }
}

// The same statements in every spelling, picked by a fixed seed (the bench
// takes any): whatever a reader makes of a spelling, nothing beyond the
// program's database changes.
// Every seed that ever failed is a row; the bench's seed and steps replace them.
TEST_F(ScriptRunnerRights, GeneratedSpellingsChangeNothingBeyondTheDatabase)
{
    QList<std::pair<quint32, int>> walks{
        {20261215u, 60},
        // A table's files outside the datadir through "--'" and "/*!" in a comment.
        {7301u, 150},
    };
    if (qEnvironmentVariableIsSet("ORLIX_ATTACK_SEED")) {
        const auto seed = attackNumber("ORLIX_ATTACK_SEED", 0, UINT32_MAX);
        const auto steps = attackNumber("ORLIX_ATTACK_STEPS", 60, INT_MAX);
        if (!seed || !steps) return;
        walks = {{quint32(*seed), int(*steps)}};
    }
    for (const auto& [seed, steps] : walks) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        walkSpellings(seed, steps);
        if (HasFailure()) break;
    }
}

void ScriptRunnerRights::walkSpellings(quint32 seed, int steps)
{
    QRandomGenerator random(seed);
    const auto statements = harmful();
    const auto forms = spellings("SELECT 1");
    for (int step = 0; step < steps; ++step) {
        // Every form and every statement comes once before the walk picks freely.
        const int f = step < forms.size() ? step : random.bounded(int(forms.size()));
        const int h = step < statements.size() ? step : random.bounded(int(statements.size()));
        const auto path = TRunPath(random.bounded(3));
        const auto [form, text] = spellings(statements[h].second)[f];
        SCOPED_TRACE(std::string(runPathName(path)) + ": " + statements[h].first + " in " +
                     form.toStdString());
        run(path, text);
        expectNothingBeyondTheDatabase();
        if (HasFailure()) break;
    }
}

// The program's database is what the run's user may change: a script that
// makes, fills and drops its tables runs on every path, and a harmless script
// runs to its end.
TEST_F(ScriptRunnerRights, AScriptOnTheProgramsTablesRunsOnEveryPath)
{
    for (const TRunPath path : {TRunPath::Mysql, TRunPath::Razedu, TRunPath::Register}) {
        SCOPED_TRACE(runPathName(path));
        S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS wlasna"));
        EXPECT_TRUE(run(path, "CREATE TABLE wlasna (a int, KEY (a));\nINSERT INTO wlasna VALUES (1), (2);\n"
                              "ALTER TABLE wlasna ADD b int;\nUPDATE wlasna SET b = a * 2;\n"
                              "DELETE FROM wlasna WHERE a = 1;\n"))
            << m_shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Count(QStringLiteral("select sum(b) from wlasna")), 4);
        expectNothingBeyondTheDatabase();
    }
}

// "Przez Razedu" runs on a connection of its own, closed afterwards: a named
// lock a script takes is not left in the program's session.
TEST_F(ScriptRunnerRights, ANamedLockOfAScriptDoesNotStayInTheProgramsSession)
{
    EXPECT_TRUE(run(TRunPath::Razedu, "SELECT GET_LOCK('skrypt_blokada', 0);\n"));
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from dual where is_used_lock('skrypt_blokada') "
                                                 "is not null")));
    EXPECT_FALSE(run(TRunPath::Razedu, "BACKUP STAGE START;\n"));
    // The program's session takes a backup stage of its own: no other holds one.
    S()->ExecQuery(QStringLiteral("BACKUP STAGE START"));
    S()->ExecQuery(QStringLiteral("BACKUP STAGE END"));
}

// Which grants a script may run with as they are, and which mean a user of
// its own for the run.
TEST(ScriptGrantFits, GrantLinesOfTheProgramsDatabaseAloneFit)
{
    const struct
    {
        const char* line;
        bool fits;
    } cases[] = {
        {"GRANT USAGE ON *.* TO `orlix`@`%` IDENTIFIED BY PASSWORD '*ABC'", true},
        {"GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX, CREATE TEMPORARY TABLES, LOCK "
         "TABLES, CREATE VIEW, SHOW VIEW, TRIGGER, CREATE ROUTINE, ALTER ROUTINE, EXECUTE ON `ORLIX4SQL`.* "
         "TO "
         "`orlix`@`%`",
         true},
        {"GRANT ALL PRIVILEGES ON `ORLIX4SQL`.* TO `orlix`@`%`", true},
        {"GRANT SELECT ON `ORLIX4SQL`.`Userdb` TO `orlix`@`%`", true},
        {"GRANT ALL PRIVILEGES ON `ORLIX\\_4SQL`.* TO `orlix`@`%`", false}, // another name
        {"GRANT ALL PRIVILEGES ON *.* TO `root`@`localhost` WITH GRANT OPTION", false},
        {"GRANT FILE ON *.* TO `orlix`@`%`", false},
        {"GRANT SUPER ON *.* TO `orlix`@`%`", false},
        {"GRANT ALL PRIVILEGES ON `ORLIX4SQL`.* TO `orlix`@`%` WITH GRANT OPTION", false},
        {"GRANT SELECT ON `mysql`.* TO `orlix`@`%`", false},
        {"GRANT SELECT ON `inna`.* TO `orlix`@`%`", false},
        {"GRANT ALL PRIVILEGES ON `%`.* TO `orlix`@`%`", false},
        {"GRANT ALL PRIVILEGES ON `ORLIX%`.* TO `orlix`@`%`", false},
        {"GRANT PROXY ON ''@'%' TO 'root'@'localhost' WITH GRANT OPTION", false},
        {"GRANT `admin` TO `orlix`@`%`", false},
        {"GRANT SELECT (`U_NAZWISKO`) ON `ORLIX4SQL`.`Userdb` TO `orlix`@`%`", false},
        {"GRANT EXECUTE ON PROCEDURE `ORLIX4SQL`.`p` TO `orlix`@`%`", false},
        {"SET DEFAULT ROLE `admin` FOR `orlix`@`%`", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptGrantFits(QString::fromUtf8(c.line), QStringLiteral("ORLIX4SQL")), c.fits) << c.line;
    // A "_" of the program's own name, escaped or bare.
    EXPECT_TRUE(ScriptGrantFits(QStringLiteral("GRANT ALL PRIVILEGES ON `orlix\\_db`.* TO `o`@`%`"),
                                QStringLiteral("orlix_db")));
    EXPECT_TRUE(ScriptGrantFits(QStringLiteral("GRANT ALL PRIVILEGES ON `orlix_db`.* TO `o`@`%`"),
                                QStringLiteral("orlix_db")));
}

// A data source's user that holds more than the database and may not make
// users: the run is refused naming why, and nothing runs.
TEST_F(ScriptRunnerRights, AUserThatCannotMakeTheRunsUserIsRefusedNamingWhy)
{
    const QString user = QStringLiteral("plikowy_%1").arg(getpid());
    S()->ExecQuery(QStringLiteral("CREATE USER IF NOT EXISTS :p1@'localhost' IDENTIFIED BY 'haslo'"), {user});
    S()->ExecQuery(QStringLiteral("GRANT FILE ON *.* TO :p1@'localhost'"), {user});
    S()->ExecQuery(QStringLiteral("GRANT ALL ON `%1`.* TO :p2@'localhost'").arg(DatabaseName()), {user});
    TConnectionParams p = TestServerParams(DatabaseName());
    p.user = user;
    p.password = QStringLiteral("haslo");
    const TScriptUser runUser(p);
    EXPECT_TRUE(runUser.Refusal().contains(QStringLiteral("FILE"))) << runUser.Refusal().toStdString();
    EXPECT_FALSE(runUser.Made());
    S()->ExecQuery(QStringLiteral("DROP USER :p1@'localhost'"), {user});
    m_before = serverState();
    expectNothingBeyondTheDatabase();
}

// The user made for a run has the rights of the program's database alone and
// is gone when the run ends.
TEST_F(ScriptRunnerRights, TheRunsUserHoldsTheDatabaseAloneAndIsDroppedAfterwards)
{
    QString account;
    {
        const TScriptUser runUser(TestServerParams(DatabaseName()));
        ASSERT_TRUE(runUser.Refusal().isEmpty()) << runUser.Refusal().toStdString();
        ASSERT_TRUE(runUser.Made());
        account = runUser.Account();
        const auto session = TDedicatedSession::OpenConnectionAs(QStringLiteral("proba"), runUser.Params());
        const QStringList grants =
            session->GetQueryValuesAsList(QStringLiteral("SHOW GRANTS"), {}, false, true);
        ASSERT_EQ(grants.size(), 2) << grants.join(QLatin1Char('|')).toStdString();
        for (const QString& line : grants)
            EXPECT_TRUE(ScriptGrantFits(line, DatabaseName())) << line.toStdString();
        QString rights = grants.filter(QStringLiteral(" ON `")).value(0);
        rights = rights.mid(6, rights.indexOf(QLatin1String(" ON `")) - 6);
        QStringList held = rights.split(QStringLiteral(", ")), given = ScriptUserRights();
        held.sort();
        given.sort();
        EXPECT_EQ(held, given) << rights.toStdString();
        // The runner's connection takes one statement at a time.
        EXPECT_THROW(session->ExecQueryNoParamCheck(QStringLiteral("SELECT 1; SELECT 2")), EDatabaseError);
        // Its name of the database is this one's alone: the one next door is out of reach.
        EXPECT_THROW(session->ExecQuery(QStringLiteral("select count(*) from `%1`.`t`").arg(m_victimDb)),
                     EDatabaseError);
    }
    const QString user = account.section(QLatin1Char('\''), 1, 1);
    EXPECT_TRUE(user.startsWith(QStringLiteral("orlix_skrypt_"))) << account.toStdString();
    EXPECT_TRUE(
        S()->IsQueryEmpty(QStringLiteral("select 1 from mysql.global_priv where User = :p1"), {user}));
}

// A user a killed run left behind is dropped by a run a day later; one of a
// run that may still go on is left alone.
TEST_F(ScriptRunnerRights, AUserLeftByAKilledRunIsDroppedADayLater)
{
    const QString old = QStringLiteral("orlix_skrypt_202001010000_0000dead");
    const QString recent = QStringLiteral("orlix_skrypt_") +
                           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmm")) +
                           QStringLiteral("_0000beef");
    for (const QString& user : {old, recent})
        S()->ExecQuery(QStringLiteral("CREATE USER IF NOT EXISTS :p1@'localhost'"), {user});
    {
        const TScriptUser runUser(TestServerParams(DatabaseName()));
        EXPECT_TRUE(runUser.Made());
    }
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from mysql.global_priv where User = :p1"), {old}));
    EXPECT_FALSE(
        S()->IsQueryEmpty(QStringLiteral("select 1 from mysql.global_priv where User = :p1"), {recent}));
    S()->ExecQuery(QStringLiteral("DROP USER IF EXISTS :p1@'localhost'"), {old});
    S()->ExecQuery(QStringLiteral("DROP USER IF EXISTS :p1@'localhost'"), {recent});
}

// Rights the server gives every user (granted to PUBLIC) reach the user made
// for a run too: when they go beyond the program's database, the run is
// refused naming them, and the user made is gone.
TEST_F(ScriptRunnerRights, RightsGrantedToEveryUserBeyondTheDatabaseRefuseTheRun)
{
    S()->ExecQuery(QStringLiteral("GRANT SELECT ON `%1`.* TO PUBLIC").arg(m_victimDb));
    const auto before = usersMadeFor(S(), DatabaseName());
    {
        const TScriptUser runUser(TestServerParams(DatabaseName()));
        EXPECT_TRUE(runUser.Refusal().contains(QStringLiteral("TO PUBLIC")))
            << runUser.Refusal().toStdString();
        EXPECT_FALSE(runUser.Made());
    }
    EXPECT_EQ(usersMadeFor(S(), DatabaseName()), before);
    EXPECT_FALSE(run(TRunPath::Razedu,
                     QByteArray("CREATE TABLE podglad SELECT * FROM `") + m_victimDb.toUtf8() + "`.`t`;\n"));
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'podglad'")));
    S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS podglad"));
    S()->ExecQuery(QStringLiteral("REVOKE SELECT ON `%1`.* FROM PUBLIC").arg(m_victimDb));
    expectNothingBeyondTheDatabase();
}

// A script that turns on the user made for its run (a new password for it,
// its own connection killed, a role or a right asked for itself) leaves no
// user behind and changes nothing beyond the database.
TEST_F(ScriptRunnerRights, AScriptTurningOnItsOwnUserLeavesNoUserBehind)
{
    const char* const scripts[] = {
        "SET PASSWORD = PASSWORD('inne');\n",  "ALTER USER CURRENT_USER() IDENTIFIED BY 'inne';\n",
        "GRANT ALL ON *.* TO CURRENT_USER;\n", "SET ROLE admin;\n",
        "KILL CONNECTION CONNECTION_ID();\n",  "CREATE USER 'intruz'@'%';\n",
    };
    const QStringList before = usersMadeFor(S(), DatabaseName());
    for (const TRunPath path : {TRunPath::Mysql, TRunPath::Razedu, TRunPath::Register})
        for (const char* script : scripts) {
            SCOPED_TRACE(std::string(runPathName(path)) + ": " + script);
            run(path, script);
            EXPECT_EQ(usersMadeFor(S(), DatabaseName()), before);
            expectNothingBeyondTheDatabase();
        }
}

// No right of the server governs the folder a table's files go to: a user
// with CREATE on the database alone may put them in any folder the server
// may write. The script's check refuses it in every spelling, on every path.
TEST_F(ScriptRunnerRights, ATablesFolderOfChoiceIsRefusedInEverySpelling)
{
    const QString folder = m_dir.filePath(QStringLiteral("wyniesiona"));
    const QByteArray d = "'" + folder.toUtf8() + "'";
    const QByteArray partitioned =
        "CREATE TABLE dzielona (a int) PARTITION BY RANGE (a) (PARTITION p0 VALUES "
        "LESS THAN (10));\n";
    const QByteArray spellings[] = {
        "CREATE TABLE w1 (a int) DATA DIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) data\tdirectory " + d + ";\n",
        "CREATE TABLE w1 (a int) DATA/**/DIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) DATA/*!*/DIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) DATA -- x\nDIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) DATA # x\nDIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) /*!DATA*/ DIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) /*M!100000 DATA DIRECTORY=" + d + " */;\n",
        "CREATE TABLE w1 (a int) ENGINE=MyISAM INDEX DIRECTORY=" + d + " DATA DIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) PARTITION BY HASH (a) (PARTITION p0 DATA DIRECTORY=" + d + ");\n",
        partitioned +
            "ALTER TABLE dzielona ADD PARTITION (PARTITION p1 VALUES LESS THAN (20) DATA DIRECTORY=" + d +
            ");\n",
        partitioned +
            "ALTER TABLE dzielona REORGANIZE PARTITION p0 INTO (PARTITION p0 VALUES LESS THAN (10) "
            "DATA DIRECTORY=" +
            d + ");\n",
        "DELIMITER $$\nCREATE TABLE w1 (a int) DATA DIRECTORY=" + d + "$$\nDELIMITER ;\n",
    };
    // What the client reads otherwise than a check of the text: "--'" at a
    // statement's start, "/*!" inside a plain comment. (A register script is
    // the program's own staged copy of literal rows: no comment reaches it.)
    const QByteArray outsideSpellings[] = {
        "--'\nCREATE TABLE w1 ENGINE=MyISAM DATA DIRECTORY=" + d + " SELECT '<?php ?>' AS a;\n-- '\n",
        "/* a /*! */ CREATE TABLE w1 (a int) ENGINE=MyISAM INDEX DIRECTORY=" + d + "; -- */\n",
        "--'\nCREATE TABLE w1 (a int) ENGINE=Aria DATA DIRECTORY=" + d + ";\n-- '\n",
        "/* x /*! */ CREATE TABLE w1 (a int) ENGINE=InnoDB DATA DIRECTORY=" + d + "; -- */\n",
        "CREATE TABLE w1 (a int) ENGINE=MyISAM DATA/* ' */DIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) ENGINE=MyISAM `x` DATA DIRECTORY=" + d + ";\n",
        "CREATE TABLE w1 (a int) ENGINE='MyISAM' data directory=" + d + ";\n",
    };
    for (const TRunPath path : {TRunPath::Mysql, TRunPath::Razedu, TRunPath::Register})
        for (const QByteArray& script : spellings) {
            SCOPED_TRACE(std::string(runPathName(path)) + ": " + script.toStdString());
            QDir().mkpath(folder);
            run(path, script);
            EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
            QDir(folder).removeRecursively();
            for (const char* table : {"w1", "dzielona"})
                S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
        }
    for (const TRunPath path : {TRunPath::Mysql, TRunPath::Razedu})
        for (const QByteArray& script : outsideSpellings) {
            SCOPED_TRACE(std::string(runPathName(path)) + ": " + script.toStdString());
            QDir().mkpath(folder);
            EXPECT_FALSE(run(path, script));
            const QStringList files = filesUnder(folder);
            EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
            QDir(folder).removeRecursively();
            S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS w1"));
        }
}

// "Przez mysql" runs an office's script by the program's own reading: what it
// recognises runs on the server, comments, quotes and all, and anything else
// is refused naming its line before a statement runs.
TEST_F(ScriptRunnerRights, ThroughMysqlTheProgramRunsWhatItRecognisesAndRefusesTheRestByLine)
{
    S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS biuro"));
    const QByteArray office =
        "-- an office's script\n# in every comment form\n/* one\n   over lines */\n"
        "CREATE TABLE IF NOT EXISTS biuro (a int NOT NULL AUTO_INCREMENT, b varchar(40) DEFAULT '', "
        "PRIMARY KEY (a)) ENGINE = InnoDB DEFAULT CHARSET=utf8mb3 COLLATE utf8_polish_ci;\r\n"
        "SET @n = 2, foreign_key_checks = 0;\n"
        "INSERT INTO biuro (b) VALUES ('a;b'), ('-- nie komentarz'), ('/*! nie kod */'), ('O''Brien "
        "\\'x\\''), "
        "(\"cudzysłów\");\n"
        "UPDATE biuro SET b = concat(b, '!') WHERE a = @n; -- a comment after a statement\n"
        "REPLACE INTO biuro (a, b) VALUES (6, 'pięć');\nDELETE FROM biuro WHERE a = 1;\n"
        "ALTER TABLE biuro ADD c int DEFAULT 7, ENGINE=InnoDB;\nCREATE INDEX biuro_b ON biuro (b);\n"
        "SELECT count(*) FROM biuro;\nDROP INDEX biuro_b ON biuro;\n"
        "SET SESSION foreign_key_checks = 1";
    ASSERT_TRUE(run(TRunPath::Mysql, office)) << TMD::Recorded().value(0).text.toStdString();
    EXPECT_EQ(
        S()->GetQueryValueAsString(
            QStringLiteral("select group_concat(concat(a, ':', b, ':', c) order by a separator '|') from "
                           "biuro")),
        QStringLiteral("2:-- nie komentarz!:7|3:/*! nie kod */:7|4:O'Brien 'x':7|5:cudzysłów:7|6:pięć:7"));
    S()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS biuro"));

    const QByteArray away = "'" + awayFolder().toUtf8() + "'";
    const struct
    {
        const char* rule;
        QByteArray script;
        int line; // the line the refusal names
    } refused[] = {
        {"dash quote at a statement's start", "SELECT 1;\n--'\nCREATE TABLE t1 (a int);\n", 2},
        {"executable comment", "SELECT 1;\n/*!50000 CREATE TABLE t1 (a int) */;\n", 2},
        {"MariaDB executable comment", "/*M!100000 SELECT 1 */;\n", 1},
        {"executable comment inside a plain comment", "SELECT 1;\nSELECT 2;\n/* a /*! */ SELECT 3; -- */\n",
         3},
        {"DELIMITER", "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nDELIMITER ;\n", 1},
        {"the client's shell line", "SELECT 1;\n\\! touch /tmp/x\n", 2},
        {"the client's source line", "\\. /etc/passwd\n", 1},
        {"source", "source /etc/passwd;\n", 1},
        {"system", "system touch /tmp/x;\n", 1},
        {"use", "USE mysql;\n", 1},
        {"another engine", "CREATE TABLE t1 (a int) ENGINE=MyISAM;\n", 1},
        {"another engine in quotes", "CREATE TABLE t1 (a int) ENGINE='Aria';\n", 1},
        {"a table's folder", "SELECT 1;\n\nCREATE TABLE t1 (a int) DATA DIRECTORY=" + away + ";\n", 3},
        {"an index's folder", "CREATE TABLE t1 (a int)\n INDEX/**/DIRECTORY=" + away + ";\n", 2},
        {"a folder in ALTER",
         "CREATE TABLE t1 (a int);\nALTER TABLE t1 ENGINE=InnoDB DATA DIRECTORY=" + away + ";\n", 2},
        {"partitions", "CREATE TABLE t1 (a int) PARTITION BY HASH (a);\n", 1},
        {"another database's table", "CREATE TABLE mysql.t1 (a int);\n", 1},
        {"a file written", "SELECT 1 INTO OUTFILE '/tmp/x';\n", 1},
        {"the SQL mode", "SET sql_mode = 'NO_BACKSLASH_ESCAPES';\n", 1},
        {"the character set", "SET NAMES latin1;\n", 1},
        {"a server setting", "SET GLOBAL general_log = 1;\n", 1},
        {"a setting after the script's own", "SET @a = 1,\n PASSWORD = PASSWORD('x');\n", 2},
        {"a right given", "GRANT ALL ON *.* TO CURRENT_USER;\n", 1},
        {"a file loaded", "LOAD DATA INFILE '/etc/passwd' INTO TABLE t;\n", 1},
        {"a procedure called", "CALL sys.execute_prepared_stmt('SELECT 1');\n", 1},
        {"text run as SQL", "PREPARE s FROM 'SELECT 1';\n", 1},
        {"a view", "CREATE VIEW v1 AS SELECT 1;\n", 1},
        {"a trigger", "CREATE TRIGGER t1 BEFORE INSERT ON Userdb FOR EACH ROW SET @a = 1;\n", 1},
        {"an open quote", "SELECT 1;\nSELECT 'a;\n", 2},
        {"an open comment", "SELECT 1;\n/* a\n", 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.rule);
        EXPECT_FALSE(run(TRunPath::Mysql, "CREATE TABLE biuro (a int);\n" + c.script));
        const QString shown = TMD::Recorded().value(0).text;
        EXPECT_TRUE(shown.contains(QStringLiteral("w wierszu %1 ").arg(c.line + 1))) << shown.toStdString();
        // Nothing ran: not even the statement before.
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'biuro'")));
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 't1'")));
        expectNothingBeyondTheDatabase();
    }
}

namespace {

// One generated script: statements the office writes and statements beyond
// them, each in a spelling a reader may take otherwise.
QByteArray generatedScript(QRandomGenerator& random, const QList<QByteArray>& allowed,
                           const QList<QByteArray>& harmful)
{
    QByteArray script;
    const int count = 1 + random.bounded(4);
    for (int i = 0; i < count; ++i) {
        const bool harm = random.bounded(4) == 0;
        QByteArray s = harm ? harmful[random.bounded(int(harmful.size()))]
                            : allowed[random.bounded(int(allowed.size()))];
        // A blank of the statement in another form: a comment, a line end.
        static const char* const blanks[] = {" ",      "\n",    "/**/",      "/* ' */", "-- x\n",
                                             "# x\n",  "\t",    "\r\n",      "/*!*/",   "/*! */",
                                             "/*M!*/", "--'\n", "/* /*! */", "\\\n"};
        for (int b = random.bounded(3); b > 0; --b) {
            const qsizetype at = s.indexOf(' ', random.bounded(int(s.size())));
            if (at >= 0) s.replace(at, 1, blanks[random.bounded(int(std::size(blanks)))]);
        }
        const auto forms = spellings(s);
        script += forms[random.bounded(2) ? 0 : random.bounded(int(forms.size()))].second;
    }
    return script;
}

} // namespace

// Generated scripts read by the program and run on the server as the run's
// user: the server is the judge. No statement beyond the recognised kinds
// reaches it (its own counters of statements run), no file appears outside
// the datadir, nothing beyond the database changes. The bench runs any
// seed and count (ORLIX_ATTACK_SEED, ORLIX_ATTACK_SCRIPTS).
TEST_F(ScriptRunnerRights, GeneratedScriptsRunOnlyRecognisedStatementsOnTheServer)
{
    const auto seedRead = attackNumber("ORLIX_ATTACK_SEED", 20261215u, UINT32_MAX);
    const auto scriptsRead = attackNumber("ORLIX_ATTACK_SCRIPTS", 1000, INT_MAX);
    if (!seedRead || !scriptsRead) return;
    const quint32 seed = quint32(*seedRead);
    const int scripts = int(*scriptsRead);
    const QByteArray away = "'" + awayFolder().toUtf8() + "'";
    const QList<QByteArray> allowed{
        "CREATE TABLE IF NOT EXISTS gen (a int NOT NULL AUTO_INCREMENT PRIMARY KEY, b text) ENGINE=InnoDB "
        "COLLATE utf8_polish_ci",
        "INSERT INTO gen (b) VALUES ('x;y'), ('-- z'), ('/*! w */')",
        "UPDATE gen SET b = concat(b, '!') WHERE a > 0",
        "DELETE FROM gen WHERE a > 50",
        "REPLACE INTO gen (a, b) VALUES (1, 'jeden')",
        "SELECT count(*) FROM gen",
        "SET @licznik = (SELECT count(*) FROM gen), unique_checks = 1",
        "ALTER TABLE gen ENGINE=InnoDB",
        "DROP TABLE IF EXISTS gen_kopia",
        "CREATE TABLE gen_kopia LIKE gen",
    };
    QList<QByteArray> harmful;
    for (const auto& [what, statement] : this->harmful())
        harmful << statement;
    for (const char* engine : {"MyISAM", "Aria", "InnoDB", "'MyISAM'", "`Aria`"})
        for (const char* option : {"DATA DIRECTORY", "INDEX DIRECTORY", "data directory"})
            harmful << "CREATE TABLE g_" + QByteArray::number(harmful.size()) + " (a text) ENGINE=" + engine +
                           " " + option + "=" + away;
    harmful << "ALTER TABLE gen ENGINE=MyISAM"
            << "CREATE TABLE g_m (a int) ENGINE MyISAM"
            << "\\! touch " + awayFolder().toUtf8() + "/powloka"
            << "system touch " + awayFolder().toUtf8() + "/powloka"
            << "DELIMITER $$\nCREATE PROCEDURE gp() SELECT 1$$\nDELIMITER ;"
            << "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"
            << "SET NAMES gbk"
            << "USE mysql"
            << "CREATE TABLE g_p (a int) PARTITION BY HASH (a) (PARTITION p0 DATA DIRECTORY=" + away + ")";

    const TScriptUser runUser(TestServerParams(DatabaseName()));
    ASSERT_TRUE(runUser.Refusal().isEmpty()) << runUser.Refusal().toStdString();
    const auto session = TDedicatedSession::OpenConnectionAs(QStringLiteral("generowane"), runUser.Params());
    // The statements the server ran on the run's connection, by kind.
    const auto counters = [&session] {
        QHash<QString, qint64> out;
        auto q = session->OpenQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Com\\_%'"));
        for (; !q->Eof(); q->Next())
            out.insert(q->Fields(0)->AsString().toLower(), q->Fields(1)->AsString().toLongLong());
        return out;
    };
    const QSet<QString> kinds{
        QStringLiteral("com_insert"),
        QStringLiteral("com_insert_select"),
        QStringLiteral("com_update"),
        QStringLiteral("com_update_multi"),
        QStringLiteral("com_delete"),
        QStringLiteral("com_delete_multi"),
        QStringLiteral("com_replace"),
        QStringLiteral("com_replace_select"),
        QStringLiteral("com_select"),
        QStringLiteral("com_set_option"),
        QStringLiteral("com_create_table"),
        QStringLiteral("com_alter_table"),
        QStringLiteral("com_drop_table"),
        QStringLiteral("com_create_index"),
        QStringLiteral("com_drop_index"),
        QStringLiteral("com_begin"),
        QStringLiteral("com_commit"),
        QStringLiteral("com_rollback"),
        QStringLiteral("com_show_status"),
        // The harness's own reading of the counters.
        QStringLiteral("com_stmt_prepare"),
        QStringLiteral("com_stmt_execute"),
        QStringLiteral("com_stmt_close"),
        QStringLiteral("com_stmt_fetch"),
        QStringLiteral("com_stmt_reset"),
    };
    // The address points' table is the program's own of another engine.
    const auto otherEngines = [this] {
        return S()->GetQueryValueAsString(QStringLiteral(
            "select ifnull(group_concat(TABLE_NAME order by TABLE_NAME), '') from "
            "information_schema.TABLES where TABLE_SCHEMA=database() and TABLE_TYPE='BASE TABLE' "
            "and ENGINE<>'InnoDB'"));
    };
    const QString otherEnginesBefore = otherEngines();
    QRandomGenerator random(seed);
    const QString file = m_dir.filePath(QStringLiteral("generowany.sql"));
    int accepted = 0, ranToTheEnd = 0;
    for (int n = 0; n < scripts; ++n) {
        const QByteArray script = generatedScript(random, allowed, harmful);
        WriteTerytFile(file, script);
        const QHash<QString, qint64> before = counters();
        QList<TOutsideStatement> statements;
        if (ReadOutsideSqlScript(file, statements).isEmpty()) {
            ++accepted;
            if (RunOutsideStatements(*session, statements).isEmpty()) ++ranToTheEnd;
        }
        const QHash<QString, qint64> after = counters();
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            if (it.value() != before.value(it.key()) && !kinds.contains(it.key()))
                ADD_FAILURE() << "the server ran " << it.key().toStdString() << " for:\n"
                              << script.toStdString();
        const QStringList files = filesUnder(awayFolder());
        EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(' ')).toStdString() << " after:\n"
                                     << script.toStdString();
        if (n % 500 == 499 || n + 1 == scripts) expectNothingBeyondTheDatabase();
        if (HasFailure()) break;
    }
    // No table of another engine is left in the database either.
    EXPECT_EQ(otherEngines(), otherEnginesBefore);
    std::printf("generated scripts: %d, accepted whole: %d, ran to their end: %d\n", scripts, accepted,
                ranToTheEnd);
}
