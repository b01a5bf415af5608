// What the FTP client and the HTTP download refuse to pass on: line breaks
// in an FTP login, a host that would change the URL, files past the cap and
// redirects away from https.
#include "platform/FtpClient.h"
#include "platform/HttpGet.h"
#include "tests/support/RouterStubs.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

namespace {

// ASSERT_TRUE in this void helper only returns from the helper on failure; the calling test goes
// on with the file unwritten.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs one step and returns the message of an EFtpError it throws, or an empty string when it
// throws none; any other exception passes through uncaught.
QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const EFtpError& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// Every case must fail at Connect, leave the client disconnected and fail a Delete too; the file x
// still present at the end shows that no DELE from a login, a password or a rejected host reached
// the stub.
TEST(FtpClientRefuses, InjectedCommandsAndForeignHostsBeforeConnecting)
{
    TFtpRouterStub router(QStringLiteral("refuse"), QStringLiteral("admin"), QStringLiteral("tajne"));
    writeFile(router.Root() + QStringLiteral("/x"), "keep");
    struct Case
    {
        const char* what;
        const char* host;
        const char* login;
        const char* password;
    } cases[] = {
        {"CR LF in the login", "127.0.0.1", "admin\r\nDELE x", "tajne"},
        {"LF in the password", "127.0.0.1", "admin", "tajne\nDELE x"},
        {"a path in the host", "127.0.0.1/x", "admin", "tajne"},
        {"an account in the host", "evil@127.0.0.1", "admin", "tajne"},
        {"a port in the host", "127.0.0.1:2121", "admin", "tajne"},
        {"no host", "", "admin", "tajne"},
    };
    for (const Case& c : cases) {
        TFtpClient ftp;
        ftp.Host = QString::fromUtf8(c.host);
        // The port is given through Port, so the host carrying ":2121" is one of the refused
        // cases.
        ftp.Port = router.Port();
        ftp.Username = QString::fromUtf8(c.login);
        ftp.Password = QString::fromUtf8(c.password);
        EXPECT_FALSE(failureOf([&] { ftp.Connect(); }).isEmpty()) << c.what;
        EXPECT_FALSE(ftp.Connected()) << c.what;
        EXPECT_FALSE(failureOf([&] { ftp.Delete(QStringLiteral("x")); }).isEmpty()) << c.what;
    }
    EXPECT_TRUE(router.Has(QStringLiteral("x")));
    // The refusal for a line break in the login starts with a fixed text, checked here with no
    // Port set.
    EXPECT_TRUE(failureOf([] {
                    TFtpClient ftp;
                    ftp.Host = QStringLiteral("127.0.0.1");
                    ftp.Username = QStringLiteral("admin\r\nDELE x");
                    ftp.Connect();
                }).startsWith(QStringLiteral("Niedozwolony znak w loginie lub haśle FTP")));

    // A name with a line break would add a command to the DELE one.
    TFtpClient ftp;
    ftp.Host = QStringLiteral("localhost");
    ftp.Port = router.Port();
    ftp.Username = QStringLiteral("admin");
    ftp.Password = QStringLiteral("tajne");
    // Delete is called with no Connect before it; the successful Delete that follows shows it
    // connects on its own.
    EXPECT_FALSE(failureOf([&] { ftp.Delete(QStringLiteral("y\r\nDELE x")); }).isEmpty());
    EXPECT_TRUE(router.Has(QStringLiteral("x")));
    // The same client with sound values works: a host name is accepted.
    EXPECT_TRUE(failureOf([&] { ftp.Delete(QStringLiteral("x")); }).isEmpty());
    EXPECT_FALSE(router.Has(QStringLiteral("x")));
}

// MaxDownloadBytes starts at 1048576; big.log is one byte over it and small.log is 1000 bytes.
TEST(FtpClientDownload, StopsAtTheCapAndKeepsNothing)
{
    TFtpRouterStub router(QStringLiteral("cap"), QStringLiteral("admin"), QStringLiteral("tajne"));
    writeFile(router.Root() + QStringLiteral("/small.log"), QByteArray(1000, 'a'));
    writeFile(router.Root() + QStringLiteral("/big.log"), QByteArray(1024 * 1024 + 1, 'b'));
    QTemporaryDir local;
    TFtpClient ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = router.Port();
    ftp.Username = QStringLiteral("admin");
    ftp.Password = QStringLiteral("tajne");
    EXPECT_EQ(ftp.MaxDownloadBytes, 1024 * 1024);
    const QString big = local.filePath(QStringLiteral("big.log"));
    // The over-cap download throws with the limit in bytes in its text and leaves no partial file
    // at the local path.
    const QString why = failureOf([&] { ftp.Download(QStringLiteral("big.log"), big); });
    EXPECT_TRUE(why.contains(QStringLiteral("większy niż 1048576 bajtów"))) << why.toStdString();
    EXPECT_FALSE(QFile::exists(big));
    // The client is fit for the next transfer.
    const QString small = local.filePath(QStringLiteral("small.log"));
    EXPECT_TRUE(failureOf([&] { ftp.Download(QStringLiteral("small.log"), small); }).isEmpty());
    EXPECT_EQ(QFileInfo(small).size(), 1000);
}

// CurrentFolders lists the folders entered since login, in order; uploads and deletes act inside
// the last of them.
TEST(FtpClientFolders, TransfersGoIntoTheFolderChangedInto)
{
    TFtpRouterStub router(QStringLiteral("foldery"), QStringLiteral("admin"), QStringLiteral("tajne"));
    QDir().mkpath(router.Root() + QStringLiteral("/jest"));
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("f.txt"));
    writeFile(file, "abc");
    TFtpClient ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = router.Port();
    ftp.Username = QStringLiteral("admin");
    ftp.Password = QStringLiteral("tajne");
    ftp.Connect();
    // A folder that is there already: the refused creation does not matter.
    ftp.MakeDirectoryIgnoringErrors(QStringLiteral("jest"));
    ftp.ChangeDirectory(QStringLiteral("jest"));
    ftp.MakeDirectoryIgnoringErrors(QStringLiteral("nowy"));
    ftp.ChangeDirectory(QStringLiteral("nowy"));
    EXPECT_EQ(ftp.CurrentFolders(), (QStringList{QStringLiteral("jest"), QStringLiteral("nowy")}));
    ftp.Upload(file, QStringLiteral("f.txt"));
    EXPECT_EQ(router.File(QStringLiteral("jest/nowy/f.txt")), QByteArray("abc"));
    // A delete after the upload runs in the same folder.
    ftp.Upload(file, QStringLiteral("g.txt"));
    ftp.Delete(QStringLiteral("f.txt"));
    EXPECT_FALSE(router.Has(QStringLiteral("jest/nowy/f.txt")));
    EXPECT_TRUE(router.Has(QStringLiteral("jest/nowy/g.txt")));
    // A folder the server does not have is refused and the current one stays.
    EXPECT_FALSE(failureOf([&] { ftp.ChangeDirectory(QStringLiteral("brak")); }).isEmpty());
    EXPECT_EQ(ftp.CurrentFolders(), (QStringList{QStringLiteral("jest"), QStringLiteral("nowy")}));
    // A name with a line break would add a command to MKD.
    ftp.MakeDirectoryIgnoringErrors(QStringLiteral("x\r\nDELE g.txt"));
    // g.txt still existing shows that the DELE after the line break never reached the server.
    EXPECT_TRUE(router.Has(QStringLiteral("jest/nowy/g.txt")));
    // A new connection starts in the login folder.
    ftp.Disconnect();
    // Upload connects again by itself after Disconnect and puts h.txt at the stub's root rather
    // than in jest/nowy.
    ftp.Upload(file, QStringLiteral("h.txt"));
    EXPECT_TRUE(router.Has(QStringLiteral("h.txt")));
}

// Each .redirect file in the stub root holds the target that /to-http or /to-file is expected to
// send the client to; neither redirect may be followed, so both calls return empty with an error.
TEST(FtpClientHttpGet, FollowsNoRedirectAwayFromHttpsAndCapsTheBody)
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("body")), QByteArray(2000, 'x'));
    THttpStub web(root.path(), THttpStub::Tls);
    // A redirect to plain http or to a local file is not followed.
    writeFile(root.filePath(QStringLiteral("to-http.redirect")),
              (QString(web.Url()).replace(QStringLiteral("https://"), QStringLiteral("http://")) +
               QStringLiteral("/body"))
                  .toUtf8());
    writeFile(root.filePath(QStringLiteral("to-file.redirect")), "file:///etc/passwd");
    // The http target is the same stub's address with only the scheme changed, so the scheme alone
    // decides the refusal.
    for (const char* path : {"/to-http", "/to-file"}) {
        QString error;
        EXPECT_TRUE(HttpGet(web.Url() + QLatin1String(path), 5000, &error).isEmpty()) << path;
        EXPECT_FALSE(error.isEmpty()) << path;
    }
    QString error;
    EXPECT_EQ(HttpGet(web.Url() + QStringLiteral("/body"), 5000, &error).size(), 2000) << error.toStdString();
    // The fourth argument caps the body at 1999 bytes, one below the 2000-byte body, so the result
    // is empty and error is set.
    EXPECT_TRUE(HttpGet(web.Url() + QStringLiteral("/body"), 5000, &error, 1999).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// Folders made and changed into one name at a time: an existing one is only
// entered, a missing one is an error, and a name cannot climb out or nest.
TEST(FtpClientFolders, MakeAndChangeIntoNestedFolders)
{
    TFtpRouterStub router(QStringLiteral("folders"), QStringLiteral("admin"), QStringLiteral("tajne"));
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("f.txt"));
    writeFile(local, "dane");
    TFtpClient ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = router.Port();
    ftp.Username = QStringLiteral("admin");
    ftp.Password = QStringLiteral("tajne");
    ftp.Connect();
    // Making and then entering each name in turn builds a/b under the login folder.
    for (const char* name : {"a", "b"}) {
        ftp.MakeDirectoryIgnoringErrors(QLatin1String(name));
        ftp.ChangeDirectory(QLatin1String(name));
    }
    ftp.Upload(local, QStringLiteral("f.txt"));
    EXPECT_EQ(router.File(QStringLiteral("a/b/f.txt")), QByteArray("dane"));
    // MakeDirectory, which reports errors, creates c but does not enter it: the folder list is
    // still a, b below.
    EXPECT_EQ(failureOf([&] { ftp.MakeDirectory(QStringLiteral("c")); }), QString());
    EXPECT_TRUE(QFileInfo(router.Root() + QStringLiteral("/a/b/c")).isDir());
    EXPECT_FALSE(failureOf([&] { ftp.ChangeDirectory(QStringLiteral("brak")); }).isEmpty());
    EXPECT_EQ(ftp.CurrentFolders(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A parent reference, a name with a slash and an empty name are each refused.
    for (const char* bad : {"..", "x/y", ""})
        EXPECT_FALSE(failureOf([&] { ftp.ChangeDirectory(QLatin1String(bad)); }).isEmpty()) << bad;

    // A new connection starts in the login folder; an existing folder is made again without harm.
    ftp.Disconnect();
    ftp.Connect();
    // a already exists, so this MKD fails quietly, and the upload lands in a/g.txt.
    ftp.MakeDirectoryIgnoringErrors(QStringLiteral("a"));
    ftp.ChangeDirectory(QStringLiteral("a"));
    ftp.Upload(local, QStringLiteral("g.txt"));
    EXPECT_TRUE(router.Has(QStringLiteral("a/g.txt")));
}

// Each failing operation throws a message that starts with the text naming that operation,
// followed by ": " and detail, and ends with a period.
TEST(FtpClientFailures, EachStepIsNamedAsTheOneThatFailed)
{
    TFtpRouterStub router(QStringLiteral("kroki"), QStringLiteral("admin"), QStringLiteral("tajne"));
    QDir().mkpath(router.Root() + QStringLiteral("/jest"));
    QTemporaryDir local;
    const QString file = local.filePath(QStringLiteral("f.txt"));
    writeFile(file, "abc");
    TFtpClient ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = router.Port();
    ftp.Username = QStringLiteral("admin");
    ftp.Password = QStringLiteral("tajne");
    ftp.Connect();
    struct Case
    {
        const char* name;
        std::function<void()> step;
        const char* text; // how the operator's message begins
    };
    // jest was created on the stub beforehand, so the error-reporting MakeDirectory fails on it.
    const Case cases[] = {
        {"a missing file deleted", [&] { ftp.Delete(QStringLiteral("brak.txt")); },
         "Usuwanie pliku z serwera FTP nie powiodło się: "},
        {"a missing file renamed", [&] { ftp.Rename(QStringLiteral("brak.txt"), QStringLiteral("x.txt")); },
         "Zmiana nazwy pliku na serwerze FTP nie powiodła się: "},
        {"a folder made twice", [&] { ftp.MakeDirectory(QStringLiteral("jest")); },
         "Tworzenie katalogu na serwerze FTP nie powiodło się: "},
        {"a missing folder entered", [&] { ftp.ChangeDirectory(QStringLiteral("brak")); },
         "Zmiana katalogu na serwerze FTP nie powiodła się: "},
        {"a missing file downloaded", [&] { ftp.Download(QStringLiteral("brak.txt"), file + ".d"); },
         "Pobieranie pliku z serwera FTP nie powiodło się: "},
    };
    for (const Case& c : cases) {
        const QString why = failureOf(c.step);
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.text))) << c.name << ": " << why.toStdString();
        EXPECT_TRUE(why.endsWith(QLatin1Char('.'))) << c.name << ": " << why.toStdString();
    }
}
