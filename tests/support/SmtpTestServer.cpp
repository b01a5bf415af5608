/*
 * Starts smtp_server.py as a child process writing into a temporary folder, and lets tests read
 * back the mail and logs it leaves under "mail" and point the program's mail settings at it. The
 * constructor builds the script's arguments, then StartScriptStandIn gives the port; the readers
 * only open files the script has already written, and the destructor stops the process.
 * TUnreachablePorts keeps loopback sockets open until it is destroyed: one bound but never
 * listening, and one listening with its queue filled by other connections.
 */
#include "tests/support/SmtpTestServer.h"

#include "core/DbIni.h"
#include "output/SmtpClient.h"
#include "tests/support/ScriptStandIn.h"
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

const QString TSmtpTestServer::User = QStringLiteral("biuro");
const QString TSmtpTestServer::Password = QStringLiteral("tajne");

TSmtpTestServer::TSmtpTestServer(const QStringList& extraArgs)
{
    QStringList args{QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/smtp_server.py"),
                     QStringLiteral("--dir"),
                     m_dir.path() + QStringLiteral("/mail"),
                     QStringLiteral("--user"),
                     User,
                     QStringLiteral("--password"),
                     Password};
    QStringList options = extraArgs;
    // "--plain" is this class's own option and is taken out so the script never sees it; removeAll
    // drops every copy.
    const bool plain = options.removeAll(QStringLiteral("--plain")) > 0;
    if (!plain) {
        // One certificate for every server of the test run: making keys is slow.
        static QTemporaryDir certificates;
        // Static, so the certificate is made at most once per process; if that fails, every later
        // server fails too, and m_port stays 0 so Started() is false.
        static const bool made = certificates.isValid() && MakeServerCertificate(certificates.path());
        if (!made) {
            m_error = QStringLiteral("openssl could not make a certificate");
            return;
        }
        m_certificate = certificates.filePath(QStringLiteral("cert.pem"));
        args << QStringLiteral("--cert") << m_certificate << QStringLiteral("--key")
             << certificates.filePath(QStringLiteral("key.pem"));
        // STARTTLS is the default only when the caller chose neither TLS mode.
        if (!options.contains(QStringLiteral("--implicit-tls")) &&
            !options.contains(QStringLiteral("--starttls")))
            args << QStringLiteral("--starttls");
    }
    // The caller's remaining options go after the certificate arguments.
    args << options;
    // Debian's interpreter: aiosmtpd comes from the distribution's package.
    m_port = StartScriptStandIn(m_process, args, m_error);
}

TSmtpTestServer::~TSmtpTestServer()
{
    StopScriptStandIn(m_process);
}

void TSmtpTestServer::WriteMailSettings(const QString& fromAddress) const
{
    WriteIniString(0, QStringLiteral("PocztaOrlixSerwer"), QStringLiteral("127.0.0.1"));
    WriteIniInteger(0, QStringLiteral("PocztaOrlixPort"), m_port);
    WriteIniString(0, QStringLiteral("PocztaOrlixUser"), User);
    WriteIniString(0, QStringLiteral("PocztaOrlixHaslo"), Password);
    WriteIniString(0, QStringLiteral("PocztaOrlixFromAdres"), fromAddress);
    WriteIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 1);
    // For a plain server m_certificate is empty, so an empty path is written.
    WriteIniString(0, QString::fromLatin1(MailCertificateSetting), m_certificate);
}

QList<QByteArray> TSmtpTestServer::mailFiles(const QString& pattern) const
{
    QList<QByteArray> contents;
    const QDir dir(m_dir.path() + QStringLiteral("/mail"));
    // Files are sorted by name, and any that cannot be opened are skipped.
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) contents << f.readAll();
    }
    return contents;
}

QList<QJsonObject> TSmtpTestServer::Messages() const
{
    QList<QJsonObject> messages;
    for (const QByteArray& json : mailFiles(QStringLiteral("*.json")))
        messages << QJsonDocument::fromJson(json).object();
    return messages;
}

QList<QByteArray> TSmtpTestServer::RawMessages() const
{
    return mailFiles(QStringLiteral("*.eml"));
}

namespace {

QStringList lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A missing file gives an empty list; SkipEmptyParts drops blank lines and the empty piece
    // after a final newline.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QStringList TSmtpTestServer::AuthLog() const
{
    return lines(m_dir.path() + QStringLiteral("/mail/auth.log"));
}

QStringList TSmtpTestServer::Commands() const
{
    return lines(m_dir.path() + QStringLiteral("/mail/commands.log"));
}

QStringList TSmtpTestServer::Session() const
{
    return lines(m_dir.path() + QStringLiteral("/mail/session.log"));
}

QString TSmtpTestServer::CertificatePath() const
{
    return m_certificate;
}

QString TSmtpTestServer::CertificateFingerprint() const
{
    return m_certificate.isEmpty() ? QString() : ::CertificateFingerprint(m_certificate);
}

namespace {

// A loopback socket bound to a free port; -1 on failure.
int boundLoopbackSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // sin_port is still 0, so bind picks a free port and getsockname reads back which one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace

TUnreachablePorts::TUnreachablePorts()
{
    // Bound and never listening: nobody else is given the port meanwhile.
    const int closed = boundLoopbackSocket(m_closed);
    // If the socket cannot be made, m_closed stays 0.
    if (closed >= 0) m_sockets << closed;
    const int full = boundLoopbackSocket(m_full);
    if (full < 0) return;
    m_sockets << full;
    if (::listen(full, 0) != 0) return;
    // A queue of none takes one connection; the ones after it wait.
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler < 0) continue;
        m_sockets << filler;
        ::fcntl(filler, F_SETFL, ::fcntl(filler, F_GETFL) | O_NONBLOCK);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_full));
        ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
}

TUnreachablePorts::~TUnreachablePorts()
{
    // Closing the sockets frees both ports.
    for (int fd : m_sockets)
        ::close(fd);
}
