#pragma once
// SMTP sessions over libcurl: one message to one recipient, or many messages
// over one authenticated connection. The server's certificate is checked
// against the system's trusted certificates, or against the one certificate
// the account names. A password never crosses the wire in clear: with a login
// the session is TLS from the first byte (implicitTls) or moves to TLS with
// STARTTLS, else it ends before AUTH. Without a user the message goes without
// a login (an office relay), over STARTTLS when the server offers it.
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
    Unreachable,      // no connection to the server (not found, refused, timed out), or one on which
                      // the server never said a word: nothing was tried
    ServerRefused,    // the server's greeting refused the connection (421, 554): nothing was tried
    LoginFailed,      // EHLO, STARTTLS or AUTH failed, or the greeting was not one
    NotAuthenticated, // a user is set but the session went on without AUTH (stopped before any
                      // data), or a server took no mail without the login no user was set for
    Refused,          // sender, recipient or data refused after the login
    Insecure,         // no TLS, a refused certificate or a bad address: nothing was sent
    ConnectionLost,   // the connection ended after the whole message went out, before the
                      // server's answer: it may or may not have arrived
    Interrupted       // the connection ended (or stalled) after the login, before the whole
                      // message went out and without a refusal: the server did not take it
};

struct TSmtpResult
{
    TSmtpOutcome outcome = TSmtpOutcome::LoginFailed;
    // The server's refusing reply line (the last reply of a message sent). The
    // transport's error text when the server never answered. For a connection
    // that ended without a refusal, Interrupted, ConnectionLost, Insecure and
    // NotAuthenticated the operator's message in Polish: the stage it ended
    // at, or the setting to change. Never a reply that was a success.
    QString lastReply;
};

// Many messages over one connection: the first Send connects and logs in,
// the next ones reset the envelope (RSET) and go over the same connection; the
// connection ends with QUIT when the session is destroyed. A message's data
// goes only over a TLS connection on which this session's login succeeded,
// unless the account has no user.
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
    // without8BitMime: the same message with no 8-bit text in it, sent instead
    // when the server does not list 8BITMIME; empty when message is 7-bit already.
    TSmtpResult Send(const QString& mailFrom, const QString& recipient, const QByteArray& message,
                     const QByteArray& without8BitMime = {});

private:
    struct TState;
    std::unique_ptr<TState> d;
};

// One message in a session of its own.
TSmtpResult SmtpSendMessage(const TSmtpAccount& account, const QString& mailFrom, const QString& recipient,
                            const QByteArray& message, const QByteArray& without8BitMime = {});

// How long reaching the server and its part of the login (greeting, EHLO,
// STARTTLS, AUTH) may take.
inline int SmtpConnectTimeoutMs = 30000;

// Name of the mail setting that holds the trusted certificate.
inline constexpr const char* MailCertificateSetting = "PocztaOrlixCertyfikat";
