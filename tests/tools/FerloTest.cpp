// Ferlo, the company lookup, run as the main program runs it, against a
// loopback stand-in of the register's search service (tests/tools/stub).
#include "core/Funkcje.h"
#include "tests/support/BirStub.h"
#include "tests/tools/ToolTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

const QString DefaultKey = BirDefaultKey;
const QString ServicePath = BirServicePath;
const QString ActionBase = QStringLiteral("http://CIS/BIR/PUBL/2014/07/IUslugaBIRzewnPubl/");

QJsonObject registerScenario()
{
    return BirRegisterScenario();
}

class FerloTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Ferlo test XXXXXX"));
        ASSERT_TRUE(m_root->isValid());
        m_folder = m_root->path() + QStringLiteral("/program folder");
        m_exe = CopyBuiltTool(QStringLiteral("Ferlo"), m_folder);
        ASSERT_TRUE(QFileInfo(m_exe).isExecutable()) << "no built Ferlo in " ORLIX_BIN_DIR;
        // The caller's private folder, its owner's only, as the main program makes it.
        m_private = m_root->path() + QStringLiteral("/orlix_priv");
        ASSERT_TRUE(QDir().mkdir(m_private));
        ASSERT_TRUE(QFile::setPermissions(m_private, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner));
    }

    void StartStub(const QJsonObject& scenario)
    {
        m_stub = std::make_unique<TBirStub>(m_root->path() + QStringLiteral("/stub"), scenario);
        WriteIni(m_stub->Url(), QString());
    }

    void WriteIni(const QString& url, const QString& userKey)
    {
        QFile f(m_folder + QStringLiteral("/ferlo.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray ini = "[BIR]\nUrl=" + url.toUtf8() + "\n";
        if (m_stub) ini += "CaFile=" + m_stub->CaFile().toUtf8() + "\n";
        if (!userKey.isEmpty()) ini += "UserKey=" + userKey.toUtf8() + "\n";
        f.write(ini);
    }

    QString HandOverPath() const { return m_private + QStringLiteral("/param.tmp"); }

    // As the main program starts it: the argument and the hand-over file in its private folder.
    TToolRun Run(const QString& argument)
    {
        QFile::remove(HandOverPath());
        return RunTool(m_exe, {argument, HandOverPath()}, QProcessEnvironment::systemEnvironment(), 8000);
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TBirStub> m_stub;
    QString m_folder;
    QString m_private;
    QString m_exe;
};

QByteArray lines(const QList<QByteArray>& values)
{
    QByteArray out;
    for (const QByteArray& v : values)
        out += v + "\r\n";
    return out;
}

TEST_F(FerloTest, FerloWritesTheCompanyAndSpeaksTheServiceProtocol)
{
    StartStub(registerScenario());
    QFile::remove(HandOverPath());

    // The main program's wait: 16 rounds of 100 ms, then it reads what is there.
    QProcess ferlo;
    ferlo.start(m_exe, {QStringLiteral("47295261040828"), HandOverPath()});
    QByteArray seen;
    for (int round = 0; round < 16 && seen.isNull(); ++round) {
        QThread::msleep(100);
        seen = FileBytes(HandOverPath());
    }
    ASSERT_TRUE(ferlo.waitForFinished(8000));
    EXPECT_EQ(ferlo.exitCode(), 0);

    const QByteArray expected =
        lines({"A &amp;amp; B", "Łódź", "90-001", "ul. Piotrkowska", "12a", "", "5261040828", "000331501"});
    EXPECT_EQ(seen, expected) << "the file was not there, complete, within 1.6 s";
    EXPECT_EQ(FileBytes(HandOverPath()), expected);

    // Read back as the main program does.
    const QStringList back = DecodeWebText(FileBytes(HandOverPath())).split(QStringLiteral("\r\n"));
    ASSERT_GE(back.size(), 8);
    EXPECT_EQ(QString(back[0]).remove(QStringLiteral("amp;amp;")), QStringLiteral("A & B"));
    EXPECT_EQ(back[1], QStringLiteral("Łódź"));

    // Nothing is left in the program folder, and nothing but the answer
    // (no temporary file) in the private folder.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Ferlo", "ferlo.ini"}));
    EXPECT_EQ(QDir(m_private).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"param.tmp"}));

    const QList<QJsonObject> requests = m_stub->Requests();
    ASSERT_EQ(requests.size(), 3);
    const QStringList operations{"Zaloguj", "DaneSzukajPodmioty", "Wyloguj"};
    const QString sid = requests[0]["issuedSid"].toString();
    ASSERT_FALSE(sid.isEmpty()) << "the default user key was refused";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(operations[i].toStdString());
        const QJsonObject r = requests[i];
        const QString action = ActionBase + operations[i];
        EXPECT_EQ(r["path"].toString(), ServicePath);
        EXPECT_EQ(r["contentType"].toString(),
                  QStringLiteral("application/soap+xml;charset=UTF-8;action=\"%1\"").arg(action));
        EXPECT_EQ(r["operation"].toString(), operations[i]) << r["error"].toString().toStdString();
        EXPECT_EQ(r["wsaAction"].toString(), action);
        EXPECT_EQ(r["wsaTo"].toString(), m_stub->Url());
        EXPECT_TRUE(r["body"].toString().startsWith(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <soap:Envelope ")));
        if (i == 0)
            EXPECT_TRUE(r["sid"].isNull());
        else
            EXPECT_EQ(r["sid"].toString(), sid);
    }
    EXPECT_EQ(requests[0]["key"].toString(), DefaultKey);
    EXPECT_EQ(requests[1]["nip"].toString(), QStringLiteral("5261040828"));
    EXPECT_EQ(requests[2]["endedSid"].toString(), sid);
}

TEST_F(FerloTest, FerloHandOverFollowsTheAnswer)
{
    StartStub(registerScenario());
    const QList<QByteArray> empty(8);
    struct Case
    {
        const char* rule;
        QString argument;
        QString userKey;        // empty: the default key
        bool file;              // param.tmp written
        QList<QByteArray> want; // its lines
        QString nipSent;        // what the service saw as the NIP
    };
    const QList<Case> cases{
        {"a NIP the register does not know gives eight empty lines", "47290000000000", "", true, empty,
         "0000000000"},
        {"a refused login gives eight empty lines", "47295261040828", "00000000000000000000", true, empty,
         "5261040828"},
        {"a flat number keeps its line",
         "47291132853869",
         "",
         true,
         {"Lokal Sp. j.", "Łódź", "90-001", "ul. Piotrkowska", "12a", "14", "1132853869", "140806789"},
         "1132853869"},
        {"several entities: every value from the first",
         "47297740001454",
         "",
         true,
         {"Pierwsza Sp. z o.o.", "Łódź", "90-001", "ul. Piotrkowska", "12a", "", "7740001454", "610188201"},
         "7740001454"},
        {"markup in the NIP stays text in the request", "4729<1&2>\"3'</", "", true, empty, "<1&2>\"3'</"},
        {"a short argument sends what follows the code", "4729123", "", true, empty, "123"},
        {"a wrong access code writes nothing", "12345261040828", "", false, {}, ""},
        {"no argument writes nothing", "", "", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        WriteIni(m_stub->Url(), c.userKey);
        m_stub->ClearLog();
        const TToolRun run = Run(c.argument);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(FileBytes(HandOverPath()), c.file ? lines(c.want) : QByteArray());
        const QList<QJsonObject> requests = m_stub->Requests();
        if (!c.file) {
            EXPECT_TRUE(requests.isEmpty()) << "the register was asked for a caller without the code";
            continue;
        }
        ASSERT_GE(requests.size(), 2);
        EXPECT_FALSE(requests[1].contains("error")) << requests[1]["error"].toString().toStdString();
        EXPECT_EQ(requests[1]["nip"].toString(), c.nipSent);
        if (!c.userKey.isEmpty()) {
            EXPECT_TRUE(requests[1]["sid"].isNull());
        }
    }
}

TEST_F(FerloTest, FerloServiceDownOrHangingLeavesNoFileAndEnds)
{
    struct Case
    {
        const char* rule;
        QString hang; // operation the stand-in never answers; "-" no stand-in at all
        bool file;
    };
    const QList<Case> cases{
        {"nothing listens", "-", false},
        {"the login hangs", "Zaloguj", false},
        {"the search hangs", "DaneSzukajPodmioty", false},
        {"the logout hangs after the file was written", "Wyloguj", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        m_stub.reset();
        if (c.hang == QLatin1String("-")) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            WriteIni(QStringLiteral("https://127.0.0.1:%1").arg(port) + ServicePath, QString());
        } else {
            QJsonObject scenario = registerScenario();
            scenario["hang"] = c.hang;
            StartStub(scenario);
        }
        // Ferlo's own limit is 5 s; the bound here only tells "ended" from "hangs".
        const TToolRun run = Run(QStringLiteral("47295261040828"));
        EXPECT_TRUE(run.Finished) << "Ferlo still running after 8 s";
        EXPECT_EQ(QFile::exists(HandOverPath()), c.file);
        if (c.file) {
            EXPECT_EQ(FileBytes(HandOverPath()).count("\r\n"), 8);
        }
    }
}

// The answer goes only where it cannot be put by anybody else: a folder of
// the user running Ferlo that nobody else may write to, or the standard
// output. An answer that cannot be handed over is said on the standard
// error with its own exit code; a register that does not answer stays silent
// (the main program says "Brak odpowiedzi rejestru").
TEST_F(FerloTest, FerloHandsOverOnlyToAFolderOfItsUserAndSaysWhenItCannot)
{
    StartStub(registerScenario());
    const QByteArray answer =
        lines({"A &amp;amp; B", "Łódź", "90-001", "ul. Piotrkowska", "12a", "", "5261040828", "000331501"});
    const QString open = m_root->path() + QStringLiteral("/otwarty");
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                                QFileDevice::ExeOther | QFileDevice::ReadOther));
    const QString foreign = m_root->path() + QStringLiteral("/cudzy");
    ASSERT_TRUE(QDir().mkdir(foreign));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 64064, 64064), 0);
    }
    struct Case
    {
        const char* rule;
        QStringList args;
        int exitCode;
        QByteArray out;  // the standard output
        QString errPart; // in the standard error; empty: nothing there
        QString file;    // where the answer must be; empty: nowhere
    };
    QList<Case> cases{
        {"no path: the standard output", {"47295261040828"}, 0, answer, "", ""},
        {"the private folder", {"47295261040828", HandOverPath()}, 0, "", "", HandOverPath()},
        {"a missing folder",
         {"47295261040828", m_root->path() + "/brak/param.tmp"},
         2,
         "",
         "brak katalogu " + m_root->path() + "/brak",
         ""},
        {"a folder others may write to",
         {"47295261040828", open + "/param.tmp"},
         2,
         "",
         "katalog " + open + " nie jest prywatnym katalogiem",
         ""},
    };
    if (root)
        cases.append({"a folder of another user",
                      {"47295261040828", foreign + "/param.tmp"},
                      2,
                      "",
                      "katalog " + foreign + " nie jest prywatnym katalogiem",
                      ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        QFile::remove(HandOverPath());
        const TToolRun run = RunTool(m_exe, c.args, QProcessEnvironment::systemEnvironment(), 8000);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, c.exitCode);
        EXPECT_EQ(run.Out, c.out);
        if (c.errPart.isEmpty())
            EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
        else
            EXPECT_TRUE(QString::fromUtf8(run.Err).contains(c.errPart)) << run.Err.toStdString();
        if (!c.file.isEmpty()) {
            EXPECT_EQ(FileBytes(c.file), answer);
        }
        for (const QString& folder : {open, foreign})
            EXPECT_TRUE(QDir(folder).isEmpty()) << folder.toStdString();
        EXPECT_EQ(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{"Ferlo", "ferlo.ini"}));
    }
}

} // namespace
