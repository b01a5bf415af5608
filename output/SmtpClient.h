#pragma once
// SMTP sessions over libcurl: one message to one recipient, or many messages
// over one authenticated connection. The server's certificate is checked
// against the system's trusted certificates, or against the one certificate
// the account names. A password never crosses the wire in clear: with a login
// the session is TLS from the first byte (implicitTls) or moves to TLS with
// STARTTLS, else it ends before AUTH.
#include <QByteArray>
#include <QString>
#include <memory>

struct TSmtpAccount
{
    QString server;
    int port = 25;
    QString user;
    QString password;
    bool implicitTls = false;
    // Empty: the system's trusted certificates. Otherwise the server's own
    // certificate: a PEM/DER file, or its SHA-256 fingerprint in hex.
    QString trustedCertificate;
    // A run's session serves a message only for the very same account.
    bool operator==(const TSmtpAccount&) const = default;
};

enum class TSmtpOutcome
{
    Sent,             // the server accepted the message data
    LoginFailed,      // connection, greeting, EHLO, STARTTLS or AUTH failed
    NotAuthenticated, // the session went on without AUTH: stopped before any data
    Refused,          // sender, recipient or data refused after the login
    Insecure,         // no TLS, a refused certificate or a bad address: nothing was sent
    ConnectionLost    // the connection ended after the whole message went out, before the
                      // server's answer: it may or may not have arrived
};

struct TSmtpResult
{
    TSmtpOutcome outcome = TSmtpOutcome::LoginFailed;
    // The server's last reply line; for NotAuthenticated the one before MAIL FROM.
    // The transport's error text when the server never answered.
    // For Insecure the operator's message in Polish.
    QString lastReply;
};

// Many messages over one connection: the first Send connects and logs in,
// the next ones reset the envelope (RSET) and go over the same connection; the
// connection ends with QUIT when the session is destroyed. A message's data
// goes only over a TLS connection on which this session's login succeeded.
// A connection the server dropped is replaced once per message and the
// message sent again, unless the whole message had gone out (no duplicates).
class TSmtpSession
{
public:
    explicit TSmtpSession(const TSmtpAccount& account);
    ~TSmtpSession();
    TSmtpSession(const TSmtpSession&) = delete;
    TSmtpSession& operator=(const TSmtpSession&) = delete;

    const TSmtpAccount& Account() const;
    TSmtpResult Send(const QString& mailFrom, const QString& recipient, const QByteArray& message);

private:
    struct TState;
    std::unique_ptr<TState> d;
};

// One message in a session of its own.
TSmtpResult SmtpSendMessage(const TSmtpAccount& account, const QString& mailFrom, const QString& recipient,
                            const QByteArray& message);

// Name of the mail setting that holds the trusted certificate.
inline constexpr const char* MailCertificateSetting = "PocztaOrlixCertyfikat";
