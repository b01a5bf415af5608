#pragma once
// A real SMTP server on loopback for the mail tests (smtp_server.py under
// aiosmtpd): a fixed account, optional refusals. It offers STARTTLS unless
// told "--implicit-tls" (TLS from the first byte) or "--plain" (no TLS at all),
// with a certificate from a test CA that no system trusts (one for the whole run).
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TSmtpTestServer
{
public:
    static const QString User;     // "biuro"
    static const QString Password; // "tajne"

    // extraArgs: the script's options (--refuse-rcpt X, --no-auth, --implicit-tls,
    // --drop-after N, ...) and "--plain".
    explicit TSmtpTestServer(const QStringList& extraArgs = {});
    ~TSmtpTestServer();

    bool Started() const { return m_port > 0; }
    QString StartError() const { return m_error; }
    int Port() const { return m_port; }
    // The program's mail settings pointed at this server: direct SMTP with its
    // account and its certificate trusted, from the given sender.
    void WriteMailSettings(const QString& fromAddress = QStringLiteral("biuro@orlix.test")) const;
    // The accepted messages in order of arrival, as the script decoded them.
    QList<QJsonObject> Messages() const;
    // The same messages as they came over the wire (what the script keeps as .eml).
    QList<QByteArray> RawMessages() const;
    // One line per login attempt: "ok|refused <mechanism> <user> tls=0|1".
    QStringList AuthLog() const;
    // One line per greeting: "EHLO <host> tls=0|1"; empty when no client spoke.
    QStringList Commands() const;
    // One line per connection and per envelope command, in order:
    // "<connection number> CONNECT|MAIL|RSET|QUIT".
    QStringList Session() const;
    // The server's certificate (PEM) and its SHA-256 fingerprint "AB:CD:..";
    // empty for a plain server.
    QString CertificatePath() const;
    QString CertificateFingerprint() const;

private:
    // The contents of the script's mail files matching a pattern, in order of arrival.
    QList<QByteArray> mailFiles(const QString& pattern) const;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
    QString m_certificate;
};

// Loopback ports where no SMTP session can begin: one nothing listens on
// (the connection is refused at once), and one whose listener's queue is
// full, so the connection is never made and times out (Linux drops the
// first packet of a connection to a full queue).
class TUnreachablePorts
{
public:
    TUnreachablePorts();
    ~TUnreachablePorts();
    TUnreachablePorts(const TUnreachablePorts&) = delete;
    TUnreachablePorts& operator=(const TUnreachablePorts&) = delete;

    int Closed() const { return m_closed; }
    int Full() const { return m_full; }

private:
    int m_closed = 0;
    int m_full = 0;
    QList<int> m_sockets;
};
