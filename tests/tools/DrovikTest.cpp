// Drovik, the post-install configurator, run offscreen from a folder whose
// path holds a blank; its scripts run against the test run's database server.
#include "platform/OdbcDataSource.h"
#include "tests/tools/ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList Scripts{"postinstall1.sh", "postinstall2.sh", "odbc.sh"};

class DrovikTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("ORLIX_TEST_SOCKET"))
            << "No test database server: run the tests through scripts/test.sh";
        m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Drovik test XXXXXX"));
        ASSERT_TRUE(m_root->isValid());
        m_folder = m_root->path() + QStringLiteral("/program folder");
        m_exe = CopyBuiltTool(QStringLiteral("Drovik"), m_folder);
        ASSERT_TRUE(QFileInfo(m_exe).isExecutable()) << "no built Drovik in " ORLIX_BIN_DIR;
    }

    TToolRun RunDrovik()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return RunTool(m_exe, {}, env, 60000);
    }

    QString Path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    // A home folder of the user's own under the scratch folder, which the
    // user may pass through as he may his real one's parents.
    bool userHome(const QString& home, uid_t uid)
    {
        return ::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0 &&
               ::chown(QFile::encodeName(home).constData(), uid, uid) == 0 &&
               ::chmod(QFile::encodeName(home).constData(), 0700) == 0;
    }

    // The scripts work on the server's one system database, which ctest's
    // parallel runs of this suite's tests would otherwise drop under each other.
    void LockSystemDatabase()
    {
        m_dbLock = std::make_unique<QLockFile>(QFileInfo(qEnvironmentVariable("ORLIX_TEST_SOCKET")).path() +
                                               QStringLiteral("/orlix4sql.lock"));
        ASSERT_TRUE(m_dbLock->lock());
    }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    QString m_exe;
    std::unique_ptr<QLockFile> m_dbLock;
};

TEST_F(DrovikTest, DrovikWritesItsScriptsAnewWithQuotedPaths)
{
    // An older script is replaced, not appended to.
    QFile stale(Path(QStringLiteral("postinstall1.sh")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("echo stale\r\n");
    stale.close();

    const TToolRun run = RunDrovik();
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    for (const QString& name : Scripts) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray text = FileBytes(Path(name));
        ASSERT_FALSE(text.isNull());
        EXPECT_TRUE(text.startsWith("#!/bin/sh\n"));
        EXPECT_FALSE(text.contains('\r'));
        EXPECT_FALSE(text.contains("stale"));
        EXPECT_TRUE(QFileInfo(Path(name)).isExecutable());
        // No password in a script; the paths with their blank are single words.
        EXPECT_FALSE(text.contains("qalmunex"));
        EXPECT_FALSE(text.contains(" -p"));
        const TToolRun syntax = RunTool(QStringLiteral("sh"), {QStringLiteral("-n"), Path(name)},
                                        QProcessEnvironment::systemEnvironment(), 30000);
        EXPECT_EQ(syntax.ExitCode, 0) << syntax.Err.toStdString();
    }
    EXPECT_TRUE(
        FileBytes(Path(QStringLiteral("postinstall1.sh"))).contains("'" + Path("my.cnf").toUtf8() + "'"));
    EXPECT_TRUE(
        FileBytes(Path(QStringLiteral("postinstall2.sh"))).contains("'" + Path("odbc.sh").toUtf8() + "'"));
}

TEST_F(DrovikTest, DrovikReportsAScriptItCannotWrite)
{
    // A folder in the way of the second script.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("postinstall2.sh"))));
    const TToolRun run = RunDrovik();
    ASSERT_TRUE(run.Finished);
    EXPECT_NE(run.ExitCode, 0);
    const QString err = QString::fromUtf8(run.Err);
    EXPECT_TRUE(err.contains(QStringLiteral("Nie można zapisać pliku"))) << err.toStdString();
    EXPECT_TRUE(err.contains(Path(QStringLiteral("postinstall2.sh")))) << err.toStdString();
    // What was written before stays.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("postinstall1.sh"))).isExecutable());
}

// The system's database name on the test server: only this test uses it
// (every other test works in a database of its own, t_<pid>_<n>).
TToolRun serverStatement(const QString& sql)
{
    return RunTool(QStringLiteral("mariadb"),
                   {QStringLiteral("--no-defaults"),
                    QStringLiteral("--socket=") + qEnvironmentVariable("ORLIX_TEST_SOCKET"),
                    QStringLiteral("-uroot"), QStringLiteral("-N"), QStringLiteral("-e"), sql},
                   QProcessEnvironment::systemEnvironment(), 60000);
}

TEST_F(DrovikTest, DrovikScriptsCreateDatabaseAndDataSourceAndRunAgain)
{
    LockSystemDatabase();
    ASSERT_EQ(RunDrovik().ExitCode, 0);
    ASSERT_EQ(serverStatement(QStringLiteral("DROP DATABASE IF EXISTS `ORLIX4SQL`")).ExitCode, 0);

    const QString confDir = m_root->path() + QStringLiteral("/conf dir");
    const QString odbcIni = m_root->path() + QStringLiteral("/odbc dir/odbc.ini");
    QDir().mkpath(QFileInfo(odbcIni).path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_UNIX_PORT"), qEnvironmentVariable("ORLIX_TEST_SOCKET"));
    env.insert(QStringLiteral("ODBCINI"), odbcIni);
    env.insert(QStringLiteral("MARIADB_CONF_DIR"), confDir);
    env.remove(QStringLiteral("MYSQL_PWD"));
    // The user who runs the scripts is the one who will run the program.
    env.remove(QStringLiteral("ORLIX_USER"));
    env.remove(QStringLiteral("SUDO_USER"));
    const QString me =
        QString::fromUtf8(RunTool(QStringLiteral("id"), {QStringLiteral("-un")}, env, 10000).Out.trimmed());

    // No server configuration folder, or one but no settings in the install
    // set (a fresh machine): nothing to copy, no failure.
    TToolRun r = RunTool(Path(QStringLiteral("postinstall1.sh")), {}, env, 30000);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(confDir));
    ASSERT_TRUE(QDir().mkpath(confDir));
    r = RunTool(Path(QStringLiteral("postinstall1.sh")), {}, env, 30000);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(confDir + QStringLiteral("/60-orlix6.cnf")));

    QFile cnf(Path(QStringLiteral("my.cnf")));
    ASSERT_TRUE(cnf.open(QIODevice::WriteOnly));
    cnf.write("[mysqld]\ncharacter-set-server = utf8mb3\n");
    cnf.close();

    QByteArray firstIni;
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass == 1 ? "first run" : "second run");
        r = RunTool(Path(QStringLiteral("postinstall1.sh")), {}, env, 30000);
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(FileBytes(confDir + QStringLiteral("/60-orlix6.cnf")),
                  FileBytes(Path(QStringLiteral("my.cnf"))));

        r = RunTool(Path(QStringLiteral("postinstall2.sh")), {}, env, 60000);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();

        const TToolRun collation = serverStatement(QStringLiteral(
            "SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='ORLIX4SQL'"));
        EXPECT_TRUE(collation.Out.trimmed() == "utf8mb3_polish_ci" ||
                    collation.Out.trimmed() == "utf8_polish_ci")
            << collation.Out.toStdString() << collation.Err.toStdString();

        const QByteArray savedIni = qgetenv("ODBCINI");
        qputenv("ODBCINI", odbcIni.toUtf8());
        const TOdbcEntry e = ReadOdbcDataSource(QStringLiteral("ORLIX4SQL"));
        if (savedIni.isNull())
            qunsetenv("ODBCINI");
        else
            qputenv("ODBCINI", savedIni);
        EXPECT_TRUE(e.exists);
        EXPECT_EQ(e.value(QStringLiteral("Driver")), QStringLiteral("MariaDB Unicode"));
        EXPECT_EQ(e.value(QStringLiteral("Database")), QStringLiteral("ORLIX4SQL"));
        EXPECT_EQ(e.value(QStringLiteral("Socket")), qEnvironmentVariable("ORLIX_TEST_SOCKET"));
        // Without a user the program's archive cannot sign in.
        EXPECT_EQ(e.value(QStringLiteral("User")), me);
        // The second run leaves the data source as it was.
        if (pass == 1)
            firstIni = FileBytes(odbcIni);
        else
            EXPECT_EQ(FileBytes(odbcIni), firstIni);
    }
    serverStatement(QStringLiteral("DROP DATABASE IF EXISTS `ORLIX4SQL`"));
}

// root runs the scripts for the workstation's user: the user gets an account
// of his own name with the program's rights, signing in as himself through
// the socket, and the data source lands in his home, owned by him, not in
// root's. An entry an earlier set-up wrote without a user gets one.
TEST_F(DrovikTest, DrovikScriptsSetUpTheUserWhoWillRunTheProgram)
{
    LockSystemDatabase();
    ASSERT_EQ(RunDrovik().ExitCode, 0);
    const QString account = QStringLiteral("'drovik_75'@'localhost'");
    serverStatement(QStringLiteral("DROP USER IF EXISTS ") + account);
    const QString home = m_root->path() + QStringLiteral("/home of drovik_75");
    const QString bin = m_root->path() + QStringLiteral("/bin");
    QDir().mkpath(home);
    QDir().mkpath(bin);
    // The user's part runs as the user: his home is his, the way to it open.
    ASSERT_TRUE(userHome(home, 4242));
    const auto stub = [&](const char* name, const QString& body) {
        QFile f(bin + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("#!/bin/sh\n") + body).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // The system's user database as it would be on the workstation.
    stub("getent",
         QStringLiteral("[ \"$2\" = drovik_75 ] && echo \"drovik_75:x:4242:4242::%1:/bin/sh\"\n").arg(home));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_UNIX_PORT"), qEnvironmentVariable("ORLIX_TEST_SOCKET"));
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("SUDO_USER"), QStringLiteral("drovik_75"));
    env.remove(QStringLiteral("ORLIX_USER"));
    env.remove(QStringLiteral("ODBCINI"));
    env.remove(QStringLiteral("MYSQL_PWD"));

    const QString userIni = home + QStringLiteral("/.odbc.ini");
    {
        // Left by an earlier set-up: no user.
        QFile f(userIni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ORLIX4SQL]\nDriver=MariaDB Unicode\nDatabase=ORLIX4SQL\nServer=db.office.lan\n");
    }
    ASSERT_EQ(::chown(QFile::encodeName(userIni).constData(), 4242, 4242), 0);
    const TToolRun r = RunTool(Path(QStringLiteral("postinstall2.sh")), {}, env, 60000);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();

    const QByteArray ini = FileBytes(userIni);
    EXPECT_TRUE(ini.contains("User=drovik_75")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Server=db.office.lan")) << ini.toStdString();
    EXPECT_EQ(QFileInfo(userIni).ownerId(), 4242u);
    EXPECT_EQ(QFileInfo(userIni).groupId(), 4242u);

    const TToolRun grants = serverStatement(QStringLiteral("SHOW GRANTS FOR ") + account);
    EXPECT_EQ(grants.ExitCode, 0) << grants.Err.toStdString();
    EXPECT_TRUE(grants.Out.contains("unix_socket")) << grants.Out.toStdString();
    EXPECT_TRUE(grants.Out.contains("GRANT ALL PRIVILEGES ON `ORLIX4SQL`.* TO `drovik_75`@`localhost`"))
        << grants.Out.toStdString();

    // A name that is no plain login name goes neither into SQL nor into the entry.
    env.insert(QStringLiteral("SUDO_USER"), QStringLiteral("x'; DROP DATABASE mysql; --"));
    const TToolRun refused = RunTool(Path(QStringLiteral("postinstall2.sh")), {}, env, 60000);
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(refused.Err).contains(QStringLiteral("Nieprawidłowa nazwa użytkownika")));

    serverStatement(QStringLiteral("DROP USER IF EXISTS ") + account);
    serverStatement(QStringLiteral("DROP DATABASE IF EXISTS `ORLIX4SQL`"));
}

// root runs the script for the user, whose home holds a link planted to a
// file of root's (or a dangling one, or root's own file): nothing is written
// through it, the target keeps its text and its owner, and the script says why.
TEST_F(DrovikTest, DrovikOdbcScriptFollowsNoLinkInTheUsersHome)
{
    if (::geteuid() != 0) GTEST_SKIP() << "the installer runs the script as root";
    ASSERT_EQ(RunDrovik().ExitCode, 0);
    const QString home = m_root->path() + QStringLiteral("/home of drovik_76");
    const QString bin = m_root->path() + QStringLiteral("/bin");
    QDir().mkpath(home);
    QDir().mkpath(bin);
    ASSERT_TRUE(userHome(home, 4243));
    {
        QFile f(bin + QStringLiteral("/getent"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "#!/bin/sh\n[ \"$2\" = drovik_76 ] && echo \"drovik_76:x:4243:4243::%1:/bin/sh\"\n")
                    .arg(home)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("SUDO_USER"), QStringLiteral("drovik_76"));
    env.remove(QStringLiteral("ORLIX_USER"));
    env.remove(QStringLiteral("ODBCINI"));
    const QString userIni = home + QStringLiteral("/.odbc.ini");
    const QString rootFile = m_root->path() + QStringLiteral("/root-owned.conf");
    const QString missing = m_root->path() + QStringLiteral("/not-there.conf");
    const QByteArray rootText = "[system]\nkey=value\n";
    struct
    {
        const char* what;
        bool link;
        QString target;
        const char* said;
    } cases[] = {
        {"a link to a file of root's", true, rootFile, "jest dowiązaniem symbolicznym"},
        {"a dangling link", true, missing, "jest dowiązaniem symbolicznym"},
        {"a file of root's", false, QString(), "nie należy do użytkownika drovik_76"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(userIni);
        QFile::remove(missing);
        {
            QFile f(rootFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(rootText);
        }
        if (c.link)
            ASSERT_TRUE(QFile::link(c.target, userIni));
        else
            ASSERT_TRUE(QFile::copy(rootFile, userIni));
        const TToolRun r = RunTool(QStringLiteral("/bin/sh"), {Path(QStringLiteral("odbc.sh"))}, env, 60000);
        ASSERT_TRUE(r.Finished);
        EXPECT_NE(r.ExitCode, 0);
        EXPECT_TRUE(QString::fromUtf8(r.Err).contains(QString::fromUtf8(c.said))) << r.Err.toStdString();
        EXPECT_EQ(FileBytes(rootFile), rootText);
        EXPECT_EQ(QFileInfo(rootFile).ownerId(), 0u);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_EQ(QFileInfo(userIni).isSymLink(), c.link);
        EXPECT_TRUE(
            QDir(home).entryList({QStringLiteral(".odbc.ini.*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

// root runs the script for the user while the user swaps a link to a file
// of root's into his folder as each command starts: no command runs there as
// root, the user's part runs as the user, and root's file keeps its text,
// mode and owner.
TEST_F(DrovikTest, DrovikOdbcScriptDoesTheUsersPartAsTheUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "the installer runs the script as root";
    ASSERT_EQ(RunDrovik().ExitCode, 0);
    const QString home = m_root->path() + QStringLiteral("/home of drovik_77");
    const QString bin = m_root->path() + QStringLiteral("/bin");
    const QString logDir = m_root->path() + QStringLiteral("/log");
    QDir().mkpath(home);
    QDir().mkpath(bin);
    QDir().mkpath(logDir);
    ASSERT_TRUE(userHome(home, 4244));
    ASSERT_EQ(::chmod(QFile::encodeName(logDir).constData(), 0777), 0);
    const QString log = logDir + QStringLiteral("/commands.txt");
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0666), 0);
    const QString rootFile = m_root->path() + QStringLiteral("/root-secret.conf");
    const QByteArray rootText = "[system]\nsecret=1\n";
    {
        QFile f(rootFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rootText);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(rootFile).constData(), 0644), 0);
    const auto stub = [&](const QString& name, const QString& body) {
        QFile f(bin + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("#!/bin/sh\n") + body).toUtf8());
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), 0755), 0);
    };
    stub(QStringLiteral("getent"),
         QStringLiteral("[ \"$2\" = drovik_77 ] && echo \"drovik_77:x:4244:4244::%1:/bin/sh\"\n").arg(home));
    // Every command a script could touch the user's folder with notes who ran
    // it and on what; as one that writes starts, the user swaps the link in
    // (after any check the script made), then the real command runs.
    for (const char* name : {"odbcinst", "install", "mv", "cp", "chmod", "chown", "cat", "stat", "mktemp"}) {
        const QString real = QStandardPaths::findExecutable(QLatin1String(name));
        ASSERT_FALSE(real.isEmpty()) << name;
        const bool writes = !QByteArray("cat stat mktemp").contains(name);
        stub(QLatin1String(name),
             QStringLiteral("echo \"$(id -u) %1 $*\" >> '%2'\n%3exec '%4' \"$@\"\n")
                 .arg(QLatin1String(name), log,
                      writes ? QStringLiteral("/bin/ln -sfn '%1' '%2/.odbc.ini' 2>/dev/null\n")
                                   .arg(rootFile, home)
                             : QString(),
                      real));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("SUDO_USER"), QStringLiteral("drovik_77"));
    env.remove(QStringLiteral("ORLIX_USER"));
    env.remove(QStringLiteral("ODBCINI"));
    const TToolRun r = RunTool(QStringLiteral("/bin/sh"), {Path(QStringLiteral("odbc.sh"))}, env, 60000);
    ASSERT_TRUE(r.Finished);

    EXPECT_EQ(FileBytes(rootFile), rootText);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(rootFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    const QStringList commands =
        QString::fromUtf8(FileBytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool userRanOdbcinst = false;
    for (const QString& line : commands) {
        if (line.startsWith(QStringLiteral("0 "))) {
            EXPECT_FALSE(line.contains(home)) << "root in the user's folder: " << line.toStdString();
        }
        if (line.startsWith(QStringLiteral("4244 odbcinst"))) userRanOdbcinst = true;
    }
    EXPECT_TRUE(userRanOdbcinst) << commands.join(QLatin1Char('|')).toStdString();
}

} // namespace
