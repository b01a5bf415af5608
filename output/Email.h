#pragma once
// Every e-mail of the program goes out here: one message per recipient over
// SMTP (plus a separate copy to the Bcc address), or the whole message handed
// to the desktop mail client. Each message sent becomes a WyslaneEmail row.
#include "core/OperatorCallbacks.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

class TDedicatedSession;
class TSmtpSession;
struct TSmtpAccount;

// The mail settings, read afresh for every message.
struct TMailSettings
{
    QString server;
    int port = 25;
    QString user;
    QString password;
    QString fromName;
    QString fromAddress;
    QString bcc;
    bool ssl = false;
    QString trustedCertificate; // PocztaOrlixCertyfikat: the office server's certificate file or fingerprint
    QString defaultBody = QStringLiteral("Wiadomosc od administratora");
    QString subjectPrefix = QStringLiteral("[Admin]");
    QString signature; // this operator on this workstation
    QString xMailer = QStringLiteral("Orlix4SQL");
    int sendKind = 0; // RodzajWysylaniaMaili: 0 desktop mail client, else direct SMTP
    bool bodyAsText = true;
};
TMailSettings ReadMailSettings();

// The arguments of SendEmail; "-" (port 0) leaves a value to the settings.
struct TMailArgs
{
    QString recipients;
    QString attachments;
    QString subject;
    QString body;
    QString bcc;
    QString fromName;
    QString fromAddress;
    QString server;
    QString user;
    QString password;
    int port = 0;
    QString ssl;
    int userIndex = 0;
};

// The message once the settings filled the gaps: subject with its prefix and
// date variables, body with the signature.
struct TPreparedMail
{
    QString recipients;
    QString attachments;
    QString subject;
    QString body;
    QString bcc;
    QString fromName;
    QString fromAddress;
    QString server;
    QString user;
    QString password;
    int port = 25;
    bool ssl = false;
    QString trustedCertificate;
    int userIndex = 0;
};
// Parts of a subject joined by one blank: an empty part leaves none.
QString JoinedMailSubject(const QStringList& parts);

TPreparedMail PrepareMail(const TMailArgs& args, const TMailSettings& settings, const QDate& today);

// Result MailSent (0) = sent (every message accepted), MailNotSent (1) = not
// sent or only partly sent, MailHanded (2) = handed to the desktop mail
// program, which sends it or not as the operator decides there.
// Never raises. What went wrong is told to the operator through op.
enum : int
{
    MailSent = 0,
    MailNotSent = 1,
    MailHanded = 2
};
// "Wiadomość przekazano do programu pocztowego": what a caller tells the
// operator for MailHanded; the WyslaneEmail row carries the same mark.
extern const QString MailHandedText;
// SMS (their body carries the gateway password) and runs over many
// recipients go out only directly: true when RodzajWysylaniaMaili is not 0.
bool DirectMailConfigured();
// Tells the operator to set up direct sending (SMTP) and returns true when
// it is not set up; false, with nothing shown, when it is.
bool RefuseWithoutDirectMail(const TOperatorCallbacks& op);
// The operator's message for SendEmail's result of one message: SentText,
// MailHandedText, or FailedText with the server's refusal under it; nothing
// more when SendEmail already showed why it failed (no mail program, an
// unsafe address or connection). True when the message was sent or handed
// to the mail program.
bool TellMailOutcome(int result, const QString& sentText, const QString& failedText,
                     const TOperatorCallbacks& op);
// The SMTP server's answer that refused the last message of this thread's
// last SendEmail (empty when none was refused), for the caller's message.
QString LastMailRefusal();
int SendEmail(const QString& recipients, const QString& attachments, const QString& subject,
              const QString& body, const QString& bcc, const QString& fromName, const QString& fromAddress,
              const QString& server, const QString& user, const QString& password, int port,
              const QString& ssl, int userIndex, const TOperatorCallbacks& op);
// As SendEmail, by SMTP whatever way of sending is stored: the settings
// dialog's test of the values typed, before they are saved.
int SendEmailDirect(const QString& recipients, const QString& attachments, const QString& subject,
                    const QString& body, const QString& bcc, const QString& fromName,
                    const QString& fromAddress, const QString& server, const QString& user,
                    const QString& password, int port, const QString& ssl, int userIndex,
                    const TOperatorCallbacks& op);
// Mode "EMAIL": multipart with attachments; "SMS": one plain-text part, attachments ignored.
int SendEmailEx(const QString& mode, const QString& recipients, const QString& attachments,
                const QString& subject, const QString& body, const QString& bcc, const QString& fromName,
                const QString& fromAddress, const QString& server, const QString& user,
                const QString& password, int port, const QString& ssl, int userIndex,
                const TOperatorCallbacks& op);

// One message of a bulk run sent by a worker thread over the session of its
// TMailBatch (direct sending only), recorded as sent on the worker's
// connection Db. What SendEmail would log and show the operator is kept for
// the main thread to pass on in the run's order. Never raises.
struct TWorkerMail
{
    int Result = MailNotSent;
    QStringList LogLines;
    QStringList Errors; // messages for the operator
};
TWorkerMail SendMailOnWorker(const TPreparedMail& mail, const TMailSettings& settings, TDedicatedSession* db);

// What the messages of one bulk run met, told once at its end instead of in
// a box per message. A refusal that would come again for every message (no
// TLS, a certificate not trusted, a login refused, no server or no direct
// sending set) stops the run's sending after the first: the messages after
// it are not tried. The workers of a run share one; until a message has
// shown that the server takes the run's login, the others wait for it, so
// such a refusal is met once, not once per worker.
class TMailRunReport
{
public:
    // Before a message: false, the message counted as not sent, once the run stopped sending.
    bool Begin();
    // After it: sent, or not sent for Reason (repeats: it would be the same for every message).
    void End(bool sent, const QString& reason = {}, bool repeats = false);

    int Sent() const;
    int NotSent() const;
    bool Stopped() const;
    QStringList Reasons() const; // distinct, in the order met

    // "Nie wysłano: N", that the run stopped and why, the distinct reasons
    // (the first few); empty when every message went. The caller adds "Szczegóły w logu.".
    QStringList Lines() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    bool m_probing = false;  // a message tries the run's login; the others wait
    bool m_verified = false; // a message came past the login: no need to wait
    bool m_stopped = false;
    int m_sent = 0;
    int m_notSent = 0;
    QStringList m_reasons;
};
// The run's lines with "Szczegóły w logu." in one error box, and into the
// activity log; nothing when every message went.
void TellMailRun(const TMailRunReport& report, const TOperatorCallbacks& op);
extern const QString MailRunDetailsText; // "Szczegóły w logu."

// While one lives on this thread, SendEmail's SMTP messages share one
// authenticated session (a bulk run logs in once, not for every document);
// a change of account starts a new session. QUIT when the batch ends.
// With a Run, a message's refusal goes to it instead of a box of its own.
class TMailBatch
{
public:
    explicit TMailBatch(TMailRunReport* run = nullptr);
    ~TMailBatch();
    TMailBatch(const TMailBatch&) = delete;
    TMailBatch& operator=(const TMailBatch&) = delete;

    static TMailBatch* Current();
    TSmtpSession& SessionFor(const TSmtpAccount& account);
    bool DirectMailRefused = false; // the run was told that it needs direct sending
    TMailRunReport* Run = nullptr;

private:
    TMailBatch* m_outer;
    std::unique_ptr<TSmtpSession> m_session;
};

// A login failure of the support message.
class EMailError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The support mailbox: where SendSupportMessage delivers.
struct TSupportMailbox
{
    QString address;
    QString server;
    int port = 465;
    QString user;
    QString password;
    bool implicitTls = true;
    QString trustedCertificate; // empty: the system's trusted certificates
};
// The mailbox of the build option ORLIX_SUPPORT_MAILBOX; without it one under
// reserved ".invalid" names, which SupportMailboxConfigured refuses.
TSupportMailbox DefaultSupportMailbox();
bool SupportMailboxConfigured(const TSupportMailbox& mailbox);
// What "Wyślij diagnostykę" says when no mailbox is configured.
extern const QString SupportMailboxNotConfigured;

// One plain-text message to the support mailbox; tells the operator the
// outcome. Raises EMailError when the login fails or is not authenticated,
// or the connection is not safe (no TLS, a refused certificate).
int SendSupportMessage(const QString& subject, const QString& body, const QString& fromAddress,
                       const TOperatorCallbacks& op);
int SendSupportMessageTo(const TSupportMailbox& mailbox, const QString& subject, const QString& body,
                         const QString& fromAddress, const TOperatorCallbacks& op);
