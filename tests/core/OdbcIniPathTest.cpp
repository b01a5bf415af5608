// Which data-source file the program and run.sh use: both must pick the same
// one, also when $HOME is not the account's home folder (sudo -E, a kiosk
// profile), or the first start writes one file and reads another.
#include "platform/OdbcDataSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

struct PathCase
{
    const char* rule;
    const char* odbcIni;
    const char* home;
    const char* accountHome;
    const char* expected;
};

const PathCase kPathCases[] = {
    {"ODBCINI wins over everything", "/etc/orlix/odbc.ini", "/tmp/kiosk", "/home/biuro",
     "/etc/orlix/odbc.ini"},
    {"HOME wins over the account's home", "", "/tmp/kiosk", "/home/biuro", "/tmp/kiosk/.odbc.ini"},
    {"account's home when HOME is unset", "", "", "/home/biuro", "/home/biuro/.odbc.ini"},
};

QString accountHome()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QFile::decodeName(pw->pw_dir) : QString();
}

// Sets or unsets an environment variable for one test, restoring it after.
class EnvVar
{
public:
    EnvVar(const char* name, const QString& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name)) m_saved = qEnvironmentVariable(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvVar()
    {
        if (m_saved)
            qputenv(m_name, QFile::encodeName(*m_saved));
        else
            qunsetenv(m_name);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* m_name;
    std::optional<QString> m_saved;
};

TEST(OdbcIniPath, OdbciniThenHomeThenTheAccountsHome)
{
    for (const PathCase& c : kPathCases)
        EXPECT_EQ(OdbcIniPathFor(QString::fromUtf8(c.odbcIni), QString::fromUtf8(c.home),
                                 QString::fromUtf8(c.accountHome)),
                  QString::fromUtf8(c.expected))
            << c.rule;
}

// run.sh writes the entry where its shell function says; the program must read that file.
TEST(OdbcIniPath, RunScriptAndProgramChooseTheSameFile)
{
    const QString account = accountHome();
    for (const PathCase& c : kPathCases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        if (*c.odbcIni) env.insert(QStringLiteral("ODBCINI"), QString::fromUtf8(c.odbcIni));
        if (*c.home) env.insert(QStringLiteral("HOME"), QString::fromUtf8(c.home));
        QProcess sh;
        sh.setProcessEnvironment(env);
        sh.setWorkingDirectory(QStringLiteral(ORLIX_SOURCE_DIR));
        sh.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"),
                                          QStringLiteral(". scripts/odbc-ini.sh && odbc_ini_path")});
        ASSERT_TRUE(sh.waitForFinished(10000)) << c.rule;
        ASSERT_EQ(sh.exitCode(), 0) << c.rule << sh.readAllStandardError().constData();
        const QString script = QString::fromUtf8(sh.readAllStandardOutput()).trimmed();

        const EnvVar odbcIni("ODBCINI", *c.odbcIni ? QString::fromUtf8(c.odbcIni) : QString());
        const EnvVar home("HOME", *c.home ? QString::fromUtf8(c.home) : QString());
        EXPECT_EQ(UserOdbcIniPath(), script) << c.rule;
        EXPECT_EQ(script, OdbcIniPathFor(QString::fromUtf8(c.odbcIni), QString::fromUtf8(c.home), account))
            << c.rule;
    }
}

// The first start with HOME elsewhere: the entry run.sh wrote into $HOME is
// read, and no default entry goes into the account's own home.
TEST(OdbcIniPath, ProgramReadsTheEntryInHomeNotTheAccountsHome)
{
    QTemporaryDir kiosk;
    ASSERT_TRUE(kiosk.isValid());
    const QString accountFile = QDir(accountHome()).filePath(QStringLiteral(".odbc.ini"));
    const bool accountFileExisted = QFile::exists(accountFile);
    const QByteArray accountBefore = [&] {
        QFile f(accountFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        QFile f(kiosk.filePath(QStringLiteral(".odbc.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ORLIX4SQL]\nServer=localhost\nSocket=/tmp/kiosk-db/mysqld.sock\nDatabase=ORLIX4SQL\n");
    }
    {
        const EnvVar odbcIni("ODBCINI", QString());
        const EnvVar home("HOME", kiosk.path());
        EXPECT_EQ(CreateOdbcDataSource(QStringLiteral("ORLIX4SQL")), 0);
        const TOdbcEntry e = ReadOdbcDataSource(QStringLiteral("ORLIX4SQL"));
        EXPECT_TRUE(e.exists);
        EXPECT_EQ(e.value(QStringLiteral("Socket")), QStringLiteral("/tmp/kiosk-db/mysqld.sock"));
        EXPECT_EQ(qEnvironmentVariable("ODBCINI"), kiosk.filePath(QStringLiteral(".odbc.ini")));
    }
    EXPECT_EQ(QFile::exists(accountFile), accountFileExisted);
    QFile after(accountFile);
    if (after.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(after.readAll(), accountBefore);
    }
}

} // namespace
