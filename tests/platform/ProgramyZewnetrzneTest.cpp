// Opening files and addresses with the desktop, starting outside programs
// with argument lists, and downloads from a real web server on loopback.
#include "platform/ProgramyZewnetrzne.h"
#include "platform/HttpDownload.h"
#include "platform/HttpGet.h"

#include "core/MessageBox.h"
#include "tests/support/HttpStub.h"
#include "tests/support/UrlRecorder.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Missing parent folders are created first, so a path in a new subfolder such as "faktury 2024"
// can be written.
void pzWriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A file that cannot be opened reads as empty bytes, so it compares equal only to an empty
// expectation.
QByteArray pzReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Messages go through a hook that answers mrOk to each one without showing a dialog, and the
// record is cleared before and after each test so messages() sees only the current test's.
class ProgramyZewnetrzne : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts;
    }

    QTemporaryDir m_dir;
};

} // namespace

// Each empty call records one warning with only an OK button, so two calls give two identical
// texts, and no URL reaches the desktop.
TEST_F(ProgramyZewnetrzne, EmptyAddressWarnsOnceAndOpensNothing)
{
    TUrlRecorder urls({QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")});
    EXPECT_FALSE(ShellExecuteOpen(QString()));
    EXPECT_FALSE(OpenUrl(QString()));
    ASSERT_EQ(messages(), QStringList({QStringLiteral("Błąd wywołania"), QStringLiteral("Błąd wywołania")}));
    EXPECT_EQ(TMD::Recorded()[0].kind, mtWarning);
    EXPECT_EQ(TMD::Recorded()[0].buttons, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(urls.Urls.isEmpty());
}

TEST_F(ProgramyZewnetrzne, AddressesReachTheDesktopWhole)
{
    TUrlRecorder urls({QStringLiteral("https"), QStringLiteral("http")});
    ASSERT_TRUE(OpenUrl(QStringLiteral("https://maps.example.test/?q=Jana Pawła 2&z=17")));
    ASSERT_TRUE(ShellExecuteOpen(QStringLiteral("www.example.test/statystyki")));
    ASSERT_EQ(urls.Urls.size(), 2);
    EXPECT_EQ(urls.Urls[0].query(QUrl::FullyDecoded), QStringLiteral("q=Jana Pawła 2&z=17"));
    EXPECT_EQ(urls.Urls[1].toString(), QStringLiteral("http://www.example.test/statystyki"));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ProgramyZewnetrzne, AnAddressNothingCanOpenSaysSo)
{
    // No handler for the scheme, and the offscreen desktop opens nothing itself.
    EXPECT_FALSE(OpenUrl(QStringLiteral("orlix-nieznany:adres")));
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Błąd wywołania. Nie mogę połączyć się z wybranym adresem www.")});
}

TEST_F(ProgramyZewnetrzne, ShellOpenFileHandsTheDesktopExactlyThatFile)
{
    // A blank and an ampersand in the path must survive the trip to a file URL and back.
    const QString path = m_dir.filePath(QStringLiteral("faktury 2024/a b & c.pdf"));
    pzWriteFile(path, "%PDF-1.4\n");
    TUrlRecorder files({QStringLiteral("file")});
    ShellOpenFile(path);
    ASSERT_EQ(files.Urls.size(), 1);
    EXPECT_TRUE(files.Urls[0].isLocalFile());
    EXPECT_EQ(files.Urls[0].toLocalFile(), path);
    EXPECT_TRUE(messages().isEmpty());
}

// The script writes each argument followed by a NUL byte to a .tmp file and then renames it, so
// the record file appears only when complete. If any argument were read by a shell, the touch
// inside it would create the file at injected.
TEST_F(ProgramyZewnetrzne, RunCommandLinePassesEveryArgumentIntactWithoutAShell)
{
    // A fake program in a folder with a blank that records its arguments.
    const QString program = m_dir.filePath(QStringLiteral("moje narzędzia/winbox & co.sh"));
    const QString record = m_dir.filePath(QStringLiteral("args"));
    pzWriteFile(
        program,
        "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGS_FILE.tmp\" && mv \"$ARGS_FILE.tmp\" \"$ARGS_FILE\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("ARGS_FILE", QFile::encodeName(record));
    const QString injected = m_dir.filePath(QStringLiteral("wstrzykniete"));
    const QStringList args{QStringLiteral("192.168.1.1"),
                           QStringLiteral("admin z blankiem"),
                           QStringLiteral("ha\"s'ło & touch ") + injected,
                           QStringLiteral("; touch ") + injected,
                           QStringLiteral("$(touch ") + injected + QStringLiteral(")"),
                           QString()};
    ASSERT_TRUE(RunCommandLine(program, args));
    // The program runs on its own, so the test waits up to 10 seconds for the record file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000));
    // The variable is removed once the script has used it, so later tests do not inherit it.
    qunsetenv("ARGS_FILE");
    QList<QByteArray> got = pzReadFile(record).split('\0');
    ASSERT_FALSE(got.isEmpty());
    // Six arguments give six NUL-terminated pieces plus one empty piece after the last NUL;
    // dropping it leaves one entry per argument, the empty argument included.
    got.removeLast(); // after the last terminator
    QStringList received;
    for (const QByteArray& a : got)
        received << QString::fromUtf8(a);
    EXPECT_EQ(received, args);
    EXPECT_FALSE(QFileInfo::exists(injected));
}

TEST_F(ProgramyZewnetrzne, RunCommandLineOfAMissingProgramStartsNothing)
{
    // A path to a missing file and an empty program both return false and show no message.
    EXPECT_FALSE(RunCommandLine(m_dir.filePath(QStringLiteral("nie ma.exe")), {QStringLiteral("x")}));
    EXPECT_FALSE(RunCommandLine(QString()));
    EXPECT_TRUE(messages().isEmpty());
}

// ---------------------------------------------------------------- downloads

namespace {

// DownloadLimits is shared state, so it is saved here and restored in TearDown; the 3 s connect
// and 1 s stall limits keep failing cases short. The payload is 300 * 1024 = 307200 bytes from a
// generator seeded with 5, the same on every run, served over TLS.
class ProgramyZewnetrznePobieranie : public ProgramyZewnetrzne
{
protected:
    void SetUp() override
    {
        ProgramyZewnetrzne::SetUp();
        m_saved = DownloadLimits();
        DownloadLimits().connectMs = 3000;
        DownloadLimits().stallMs = 1000;
        m_root = m_dir.filePath(QStringLiteral("www"));
        QDir().mkpath(m_root);
        m_web = std::make_unique<THttpStub>(m_root, THttpStub::Tls);
        m_payload.resize(300 * 1024);
        QRandomGenerator gen(5);
        for (char& c : m_payload)
            c = char(gen.bounded(256));
        pzWriteFile(m_root + QStringLiteral("/teryt_pa/TERYT.zip"), m_payload);
    }
    void TearDown() override
    {
        DownloadLimits() = m_saved;
        // The stub is stopped while its root folder still exists.
        m_web.reset();
        ProgramyZewnetrzne::TearDown();
    }
    QString url(const QString& path) const { return m_web->Url() + path; }

    TDownloadLimits m_saved;
    QString m_root;
    std::unique_ptr<THttpStub> m_web;
    QByteArray m_payload;
};

} // namespace

TEST_F(ProgramyZewnetrznePobieranie, TheServedBytesReplaceTheFile)
{
    const QString target = m_dir.filePath(QStringLiteral("TERYT.zip"));
    // The old content is written first so the file must end up holding exactly the served bytes;
    // status starts as "x" so its final value must come from the call.
    pzWriteFile(target, "stara wersja, dłuższa niż nic");
    QString status = QStringLiteral("x");
    EXPECT_TRUE(DownloadUrlToFile(url(QStringLiteral("/teryt_pa/TERYT.zip")), target, status));
    EXPECT_EQ(status, QStringLiteral("Plik pobrany"));
    EXPECT_EQ(pzReadFile(target), m_payload);

    const QString second = m_dir.filePath(QStringLiteral("TERYT2.zip"));
    EXPECT_TRUE(DownloadUrlToFile2(url(QStringLiteral("/teryt_pa/TERYT.zip")), second, status));
    EXPECT_EQ(status, QStringLiteral("Plik pobrany"));
    EXPECT_EQ(pzReadFile(second), m_payload);
}

TEST_F(ProgramyZewnetrznePobieranie, RedirectsAreFollowedAndOnlyTheFinalBodyWritten)
{
    // An absolute and a relative Location, one after the other.
    pzWriteFile(m_root + QStringLiteral("/stary.redirect"), url(QStringLiteral("/posredni")).toUtf8());
    pzWriteFile(m_root + QStringLiteral("/posredni.redirect"), "/teryt_pa/TERYT.zip");
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QString error;
    // Two hops, first to /posredni by an absolute URL, then to the payload by a relative one; the
    // call returns the final 200, and the stream is back at position 0 holding only the final
    // body.
    EXPECT_EQ(HttpGetToStream(url(QStringLiteral("/stary")), buffer, &error), 200) << error.toStdString();
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_EQ(buffer.data(), m_payload);
}

TEST_F(ProgramyZewnetrznePobieranie, AnErrorPageComesBackWithItsStatus)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // A 404 is returned as the status and the error page's body is still written to the stream.
    EXPECT_EQ(HttpGetToStream(url(QStringLiteral("/nie-ma.txt")), buffer), 404);
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_TRUE(buffer.data().contains("404"));
}

TEST_F(ProgramyZewnetrznePobieranie, FailuresLeaveNoFileAndEndWithinTheLimits)
{
    // /petla redirects to itself, /lokalny to a local file and /blad to a missing page, while
    // /cisza never answers and port 1 on loopback stands for no server.
    pzWriteFile(m_root + QStringLiteral("/petla.redirect"), "/petla");
    pzWriteFile(m_root + QStringLiteral("/lokalny.redirect"), "file:///etc/passwd");
    pzWriteFile(m_root + QStringLiteral("/cisza.hang"), "");
    pzWriteFile(m_root + QStringLiteral("/blad.redirect"), "/nie-ma.txt");
    const struct
    {
        const char* name;
        QString url;
    } cases[] = {
        {"not found", url(QStringLiteral("/nie-ma.txt"))},
        {"redirect to an error page", url(QStringLiteral("/blad"))},
        {"redirect loop", url(QStringLiteral("/petla"))},
        {"redirect off the web", url(QStringLiteral("/lokalny"))},
        {"server that never answers", url(QStringLiteral("/cisza"))},
        {"no server", QStringLiteral("http://127.0.0.1:1/plik.txt")},
        {"not a web address", QStringLiteral("file:///etc/passwd")},
    };
    const QString target = m_dir.filePath(QStringLiteral("orlix6.sql"));
    for (const auto& c : cases) {
        // The target is recreated before each case, since a failed download must remove the
        // previous file as well as write nothing.
        pzWriteFile(target, "poprzedni plik");
        QString status;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(DownloadUrlToFile(c.url, target, status)) << c.name;
        // The 8 s bound relies on the 3 s connect and 1 s stall limits from SetUp cutting off the
        // silent server and the closed port.
        EXPECT_LT(timer.elapsed(), 8000) << c.name;
        EXPECT_EQ(status, QStringLiteral("Nie udało sie pobrać pliku")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
    }
}

// Every download is HTTPS, redirects included; a file over the size cap or
// a transfer over the time cap ends with a message; nothing is written.
class DownloadHttpsOnly : public ProgramyZewnetrznePobieranie
{
};

// The plain stub is started without Tls, so its address is http. The pattern pobrany.zip* also
// catches any partial or temporary file left beside the target.
TEST_F(DownloadHttpsOnly, PlainHttpRedirectsToItAndCapsAreRefusedWithAMessage)
{
    THttpStub plain(m_root);
    pzWriteFile(m_root + QStringLiteral("/na-http.redirect"),
                (plain.Url() + QStringLiteral("/teryt_pa/TERYT.zip")).toUtf8());
    pzWriteFile(m_root + QStringLiteral("/wolny.trickle"), "");
    // A 1500 ms total limit bounds the trickling /wolny, and the expected message shows it as 1 s.
    DownloadLimits().totalMs = 1500;
    const struct
    {
        const char* name;
        QString url;
        // Only the size-cap case sets a cap, 100 * 1024 = 102400 bytes, which is 102400 / 1048576
        // = 0.098 MB and appears as 0.10; the 307200-byte payload is over it.
        qint64 maxBytes;
        QString message;
    } cases[] = {
        {"an http server", plain.Url() + QStringLiteral("/teryt_pa/TERYT.zip"), 0,
         QStringLiteral("adres ") + plain.Url() +
             QStringLiteral("/teryt_pa/TERYT.zip nie jest adresem HTTPS; pobieranie odrzucono")},
        {"a redirect to http", url(QStringLiteral("/na-http")), 0,
         QStringLiteral("serwer przekierował pobieranie na adres bez HTTPS (") + plain.Url() +
             QStringLiteral("/teryt_pa/TERYT.zip); pobieranie odrzucono")},
        {"ftp", QStringLiteral("ftp://127.0.0.1/TERYT.zip"), 0,
         QStringLiteral("adres ftp://127.0.0.1/TERYT.zip nie jest adresem HTTPS; pobieranie odrzucono")},
        {"over the size cap", url(QStringLiteral("/teryt_pa/TERYT.zip")), 100 * 1024,
         QStringLiteral("plik jest większy niż 0.10 MB; pobieranie przerwano")},
        {"over the time cap", url(QStringLiteral("/wolny")), 0,
         QStringLiteral("pobieranie trwało dłużej niż 1 s; przerwano")},
    };
    const QString target = m_dir.filePath(QStringLiteral("pobrany.zip"));
    for (const auto& c : cases) {
        pzWriteFile(target, "poprzedni plik");
        QString status, error;
        EXPECT_FALSE(DownloadUrlToFile(c.url, target, status, &error, c.maxBytes)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(status, QStringLiteral("Nie udało sie pobrać pliku")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
        EXPECT_TRUE(QDir(m_dir.path())
                        .entryList({QStringLiteral("pobrany.zip*")}, QDir::Files | QDir::Hidden)
                        .isEmpty())
            << c.name;
    }
    // The public GET refuses a plain or a local address as well.
    for (const QString& u :
         {plain.Url() + QStringLiteral("/teryt_pa/TERYT.zip"), QStringLiteral("file:///etc/passwd")}) {
        QString error;
        // HttpGet refuses the plain http address and the file address with the same refusal
        // wording.
        EXPECT_TRUE(HttpGet(u, 5000, &error).isEmpty()) << u.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("pobieranie odrzucono"))) << error.toStdString();
    }
}
