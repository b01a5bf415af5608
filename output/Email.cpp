#include "output/Email.h"

#include "core/ActivityLog.h"
#include "core/DateVariables.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/Session.h"
#include "output/MimeMessage.h"
#include "output/SmtpClient.h"
#include "platform/DesktopMail.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <functional>
#include <utility>

const QString MailHandedText = QStringLiteral("Wiadomość przekazano do programu pocztowego");

namespace {

const QString Dash = QStringLiteral("-");
thread_local QString lastRefusal;
// The last SendEmail showed the operator why it failed: the caller's own
// "not sent" would only repeat it without the reason.
thread_local bool lastFailureTold = false;

QString orSetting(const QString& value, const QString& setting)
{
    return value == Dash ? setting : value;
}

void recordSentMail(const QString& subject, const QString& email, const QString& body,
                    const QString& attachments, int userIndex, TDedicatedSession* db = nullptr)
{
    // The sending time is stamped here: the column has no default of its own,
    // and a zero date would be swept away by the daily clean-up of old mail.
    // The message has gone as written; its copy keeps U+FFFD for a character
    // the database does not keep (an emoji), so a sent message is never
    // reported as failed nor stops a run.
    (db ? db : GlobalSession())
        ->ExecQuery(QStringLiteral(
                        "insert WyslaneEmail(EMW_TEMAT, EMW_EMAIL, EMW_TRESC, EMW_ZALACZNIK, EMW_OPERATORID, "
                        "EMW_INDEXUSER, EMW_DATAWYSYLKI) values (:p1, :p2, :p3, :p4, :p5, :p6, now())"),
                    {DatabaseKeepableText(subject), DatabaseKeepableText(email), DatabaseKeepableText(body),
                     DatabaseKeepableText(attachments), OperatorId, userIndex});
}

// What a message carried, as the operator knows it: its files, else its subject.
QString mailDocumentText(const QList<TMailAttachment>& files, const QString& subject)
{
    QStringList names;
    for (const TMailAttachment& f : files)
        names << f.fileName;
    return names.isEmpty() ? subject : names.join(QStringLiteral(", "));
}

// A named attachment that cannot be read leaves unreadable set: the message
// is not sent without it.
QList<TMailAttachment> readAttachments(const QString& attachments, QString& unreadable)
{
    QList<TMailAttachment> files;
    if (attachments.trimmed().isEmpty()) return files;
    for (const QString& path : SplitMailList(attachments, false)) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            unreadable = path;
            return {};
        }
        files.append({QFileInfo(path).fileName(), file.readAll()});
    }
    return files;
}

// Where one SMTP send leaves what it has to say: the log, the operator and
// table WyslaneEmail; on a worker, all of it for the main thread but the table.
struct TMailSink
{
    std::function<void(const QString&)> log;
    std::function<void(const QString&)> error;
    TDedicatedSession* db = nullptr; // the global session when none
    bool pumpMessages = true;
};

TMailSink mainThreadSink(const TOperatorCallbacks& op)
{
    return {[](const QString& line) { LogEvent(line); },
            [&op](const QString& text) {
                lastFailureTold = true;
                op.Message(text, mtError, mbOK);
            }};
}

// Why a call sent nothing (or not everything), as a bulk run tells it: the
// operator's reason, and whether every further message would meet it too.
struct TCallFailure
{
    QString reason;
    bool repeats = false;
    void Set(const QString& text, bool again)
    {
        if (reason.isEmpty()) reason = text;
        repeats = repeats || again;
    }
};

// A session refused for safety: the operator must act on it (name the
// office certificate, turn on SSL, mend an address), so it is shown, not only logged.
int refuseInsecure(const QString& text, const TMailSink& sink, TCallFailure& failure, bool repeats)
{
    sink.log(QStringLiteral("Mail Błąd 4 (Bezpieczeństwo): ") + text);
    if (sink.error) sink.error(text);
    failure.Set(text, repeats);
    return 1;
}

const QString NoServerText = QStringLiteral(
    "Nie ustawiono serwera poczty (PocztaOrlixSerwer w ustawieniach poczty): wiadomości nie wysłano.");

int sendSmtp(const QString& mode, const TPreparedMail& p, const TMailSettings& settings,
             const TMailSink& sink, TCallFailure& failure)
{
    if (p.server.isEmpty()) {
        failure.Set(NoServerText, true);
        return 1;
    }

    QString list = p.recipients;
    if (!p.bcc.isEmpty()) list += QLatin1Char(';') + p.bcc;
    const QStringList recipients = SplitMailList(list, true);
    // A bad address stops the whole call before the first session: nothing
    // goes out half-way. The sender's is the same in every message of a run.
    if (!IsSafeMailAddress(p.fromAddress))
        return refuseInsecure(UnsafeMailAddressText(p.fromAddress), sink, failure, true);
    for (const QString& address : recipients)
        if (!IsSafeMailAddress(address))
            return refuseInsecure(UnsafeMailAddressText(address), sink, failure, false);
    const bool sms = mode == QLatin1String("SMS");
    QString unreadable;
    const QList<TMailAttachment> files =
        sms ? QList<TMailAttachment>() : readAttachments(p.attachments, unreadable);
    if (!unreadable.isEmpty()) {
        const QString text =
            QStringLiteral("Nie można odczytać załącznika %1: wiadomości nie wysłano.").arg(unreadable);
        sink.log(QStringLiteral("Mail Błąd 6 (Załącznik): ") + text);
        failure.Set(text, false);
        return 1;
    }
    const TSmtpAccount account{p.server, p.port, p.user, p.password, p.ssl, p.trustedCertificate};

    int accepted = 0;
    int refused = 0;
    try {
        for (const QString& recipient : recipients) {
            TMailMessage m;
            m.date = QDateTime::currentDateTime();
            m.fromName = p.fromName;
            m.fromAddress = p.fromAddress;
            m.to = recipient;
            m.messageId = MakeMessageId(p.fromAddress, *QRandomGenerator::global());
            m.subject = p.subject;
            // The copy tells whom the original went to.
            if (!p.bcc.isEmpty() && recipient == p.bcc.trimmed())
                m.subject += QStringLiteral(" (") + p.recipients + QLatin1Char(')');
            m.xMailer = settings.xMailer;
            m.listUnsubscribe = QStringLiteral("<mailto:") + p.fromAddress + QLatin1Char('>');
            m.body = p.body;
            m.bodyAsHtml = !settings.bodyAsText;
            m.multipart = !sms;
            m.attachments = files;
            const QByteArray data = BuildMimeMessage(m);
            const QByteArray sevenBit = BuildMimeMessageWithout8Bit(m);

            if (sink.pumpMessages && QCoreApplication::instance()) QCoreApplication::processEvents();
            TMailBatch* batch = TMailBatch::Current();
            const TSmtpResult r =
                batch ? batch->SessionFor(account).Send(p.fromAddress, recipient, data, sevenBit)
                      : SmtpSendMessage(account, p.fromAddress, recipient, data, sevenBit);
            // A connection that ended without a refusal: not counted as sent,
            // and not sent twice; the log names it for a check.
            const auto connectionEnded = [&](const QString& told) {
                sink.log(QStringLiteral("Mail Błąd 3 (Połączenie): ") + recipient + QStringLiteral(" ; ") +
                         r.lastReply);
                failure.Set(told.arg(recipient, mailDocumentText(files, p.subject), r.lastReply), false);
                ++refused;
            };
            switch (r.outcome) {
            case TSmtpOutcome::Sent:
                ++accepted;
                recordSentMail(p.subject, recipient, p.body, p.attachments, p.userIndex, sink.db);
                break;
            case TSmtpOutcome::Unreachable:
                // The text names the server and its port: no login was tried.
                sink.log(QStringLiteral("Mail Błąd 2 (Serwer niedostępny): ") + r.lastReply);
                failure.Set(r.lastReply, true);
                return 1;
            case TSmtpOutcome::ServerRefused:
                // Refused before any login: the server's own words, not a login that failed.
                sink.log(QStringLiteral("Mail Błąd 2 (Odmowa połączenia): ") + r.lastReply);
                failure.Set(r.lastReply, true);
                return 1;
            case TSmtpOutcome::LoginFailed:
                sink.log(QStringLiteral("Mail Błąd 2 (Login): ") + r.lastReply + QStringLiteral(" ; ") +
                         p.user);
                failure.Set(QStringLiteral("Połączenie z serwerem poczty %1 lub logowanie użytkownika „%2” "
                                           "nie powiodło się: %3")
                                .arg(p.server, p.user, r.lastReply),
                            true);
                return 1;
            case TSmtpOutcome::NotAuthenticated:
                // The text says which setting to change: the operator sees it, not only the log.
                sink.log(QStringLiteral("Mail Błąd 1 (AuthDone): ") + r.lastReply);
                if (sink.error) sink.error(r.lastReply);
                failure.Set(r.lastReply, true);
                return 1;
            case TSmtpOutcome::Refused:
                // The server says why (an unknown number at the SMS gateway, a full
                // mailbox): the log and the caller's message carry it.
                sink.log(QStringLiteral("Mail Błąd 5 (Odmowa): ") + recipient + QStringLiteral(" ; ") +
                         r.lastReply);
                {
                    // The caller's (or the run's one) message names whom it did not reach and with what.
                    const QString text = QStringLiteral("Serwer poczty odrzucił wiadomość do %1 (%2): %3")
                                             .arg(recipient, mailDocumentText(files, p.subject), r.lastReply);
                    if (lastRefusal.isEmpty()) lastRefusal = text;
                    failure.Set(text, false);
                }
                ++refused; // the others still go out
                break;
            case TSmtpOutcome::ConnectionLost:
                // The server may have taken it: it did not refuse, it did not answer.
                connectionEnded(QStringLiteral("Serwer poczty nie potwierdził wiadomości do %1 (%2): %3"));
                break;
            case TSmtpOutcome::Interrupted:
                // The server took nothing: no refusal to quote, the stage the connection ended at.
                connectionEnded(QStringLiteral("Nie wysłano wiadomości do %1 (%2): %3"));
                break;
            case TSmtpOutcome::Insecure:
                return refuseInsecure(r.lastReply, sink, failure, true);
            }
        }
    } catch (const std::exception& e) {
        failure.Set(QStringLiteral("Błąd wysyłki: ") + QString::fromUtf8(e.what()), false);
        return 1;
    } catch (...) {
        failure.Set(QStringLiteral("Błąd wysyłki"), false);
        return 1;
    }
    if (recipients.isEmpty())
        failure.Set(QStringLiteral("Nie podano adresu odbiorcy: wiadomości nie wysłano."), true);
    // Sent only when every message went out; the rows of those that did stay.
    return accepted > 0 && refused == 0 ? 0 : 1;
}

// sendSmtp within this thread's bulk run, if any: a run that stopped sending
// tries nothing more, and a refusal goes to the run instead of a box.
int sendSmtpCounted(const QString& mode, const TPreparedMail& p, const TMailSettings& settings,
                    TMailSink sink)
{
    TMailBatch* batch = TMailBatch::Current();
    TMailRunReport* run = batch ? batch->Run : nullptr;
    TCallFailure failure;
    if (!run) {
        const int result = sendSmtp(mode, p, settings, sink, failure);
        // The caller's message says why, whichever step failed (a connection,
        // the login, no recipient), unless a box told it already.
        if (result != MailSent && lastRefusal.isEmpty()) lastRefusal = failure.reason;
        return result;
    }
    if (!run->Begin()) return MailNotSent;
    sink.error = nullptr;
    int result = MailNotSent;
    try {
        result = sendSmtp(mode, p, settings, sink, failure);
    } catch (...) {
        failure.Set(QStringLiteral("Błąd wysyłki"), false);
    }
    if (result != MailSent && failure.reason.isEmpty())
        failure.Set(QStringLiteral("Serwer poczty nie przyjął wiadomości."), false);
    run->End(result == MailSent, failure.reason, failure.repeats);
    return result;
}

int sendDesktop(const TPreparedMail& p, const TOperatorCallbacks& op)
{
    QString recorded = p.attachments;
    TDesktopMail mail;
    for (const QString& path : SplitMailList(p.attachments, false)) {
        if (QFileInfo(path).isFile()) {
            mail.attachment = path;
            recorded = path;
            break;
        }
    }
    mail.to = SplitMailList(p.recipients, true);
    for (const QString& address : mail.to)
        if (!IsSafeDesktopMailAddress(address)) {
            lastFailureTold = true;
            op.Message(UnsafeMailAddressText(address), mtError, mbOK);
            return 1;
        }
    mail.subject = p.subject;
    mail.body = p.body;
    switch (SendDesktopMail(mail)) {
    case TDesktopMailResult::NotStarted:
        lastFailureTold = true;
        op.Message(QStringLiteral("Nie można uruchomić programu pocztowego: brak polecenia „%1” (pakiet "
                                  "xdg-utils) lub programu pocztowego w systemie. Zainstaluj je albo ustaw w "
                                  "konfiguracji wysyłanie poczty bezpośrednio z programu (serwer SMTP).")
                       .arg(DesktopMailCommand()),
                   mtError, mbOK);
        return MailNotSent;
    case TDesktopMailResult::Failed:
        lastFailureTold = true;
        op.Message(QStringLiteral("   Bład wysyłki   "), mtError, mbOK);
        return MailNotSent;
    case TDesktopMailResult::Handed:
        break;
    }
    // Only the composer opened: whether it goes out is the operator's to decide there.
    recordSentMail(QStringLiteral("[") + MailHandedText + QStringLiteral("] ") + p.subject, p.recipients,
                   p.body, recorded, p.userIndex);
    return MailHanded;
}

thread_local TMailBatch* currentBatch = nullptr;

} // namespace

bool DirectMailConfigured()
{
    return ReadIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 0) != 0;
}

const QString DirectMailRequiredText =
    QStringLiteral("Wiadomości SMS i wysyłka do wielu adresatów wychodzą tylko bezpośrednio z "
                   "programu. Ustaw w konfiguracji (Wysyłanie poczty) opcję „Bezpośrednio z "
                   "ORLIX'a” i dane serwera SMTP.");

bool RefuseWithoutDirectMail(const TOperatorCallbacks& op)
{
    if (DirectMailConfigured()) return false;
    op.Message(DirectMailRequiredText, mtError, mbOK);
    return true;
}

const QString MailRunDetailsText = QStringLiteral("Szczegóły w logu.");

bool TMailRunReport::Begin()
{
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [this] { return !m_probing; });
    if (m_stopped) {
        ++m_notSent;
        return false;
    }
    if (!m_verified) m_probing = true;
    return true;
}

void TMailRunReport::End(bool sent, const QString& reason, bool repeats)
{
    {
        std::lock_guard lock(m_mutex);
        m_probing = false;
        if (sent) {
            ++m_sent;
        } else {
            ++m_notSent;
            if (!reason.isEmpty() && !m_reasons.contains(reason)) m_reasons << reason;
        }
        if (!sent && repeats)
            m_stopped = true;
        else
            m_verified = true; // the server took the login: the others need not wait
    }
    m_turn.notify_all();
}

int TMailRunReport::Sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

int TMailRunReport::NotSent() const
{
    std::lock_guard lock(m_mutex);
    return m_notSent;
}

bool TMailRunReport::Stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

QStringList TMailRunReport::Reasons() const
{
    std::lock_guard lock(m_mutex);
    return m_reasons;
}

QStringList TMailRunReport::Lines() const
{
    std::lock_guard lock(m_mutex);
    if (m_notSent == 0) return {};
    QStringList lines{QStringLiteral("Nie wysłano: %1").arg(m_notSent)};
    if (m_stopped)
        lines << QStringLiteral("Wysyłkę przerwano po pierwszej odmowie, która powtórzyłaby się dla każdej "
                                "wiadomości:");
    // A box stays readable: a refusal naming each recipient would make one line per message.
    constexpr int shown = 5;
    for (int i = 0; i < m_reasons.size() && i < shown; ++i)
        lines << m_reasons[i];
    if (m_reasons.size() > shown)
        lines << QStringLiteral("(i %1 innych przyczyn)").arg(m_reasons.size() - shown);
    return lines;
}

void TellMailRun(const TMailRunReport& report, const TOperatorCallbacks& op)
{
    const QStringList lines = report.Lines();
    if (lines.isEmpty()) return;
    LogEvent(lines.join(QStringLiteral("; ")));
    op.Message((lines + QStringList{MailRunDetailsText}).join(QStringLiteral("\r\n")), mtError, mbOK);
}

QString LastMailRefusal()
{
    return lastRefusal;
}

bool TellMailOutcome(int result, const QString& sentText, const QString& failedText,
                     const TOperatorCallbacks& op)
{
    if (result == MailSent) {
        op.Message(sentText, mtInformation, mbOK);
        return true;
    }
    if (result == MailHanded) {
        op.Message(MailHandedText, mtInformation, mbOK);
        return true;
    }
    if (std::exchange(lastFailureTold, false)) return false;
    const QString reason = LastMailRefusal();
    op.Message(reason.isEmpty() ? failedText : failedText + QStringLiteral("\r\n") + reason, mtError, mbOK);
    return false;
}

TMailBatch::TMailBatch(TMailRunReport* run) : Run(run), m_outer(currentBatch)
{
    currentBatch = this;
}

TMailBatch::~TMailBatch()
{
    currentBatch = m_outer;
}

TMailBatch* TMailBatch::Current()
{
    return currentBatch;
}

TSmtpSession& TMailBatch::SessionFor(const TSmtpAccount& account)
{
    if (!m_session || !(m_session->Account() == account)) {
        m_session.reset(); // QUIT on the old account's connection first
        m_session = std::make_unique<TSmtpSession>(account);
    }
    return *m_session;
}

TMailSettings ReadMailSettings()
{
    TMailSettings s;
    s.server = ReadIniString(0, QStringLiteral("PocztaOrlixSerwer"), QString());
    s.port = ReadIniInteger(0, QStringLiteral("PocztaOrlixPort"), 25);
    s.user = ReadIniString(0, QStringLiteral("PocztaOrlixUser"), QString());
    s.password = ReadIniString(0, QStringLiteral("PocztaOrlixHaslo"), QString());
    s.fromName = ReadIniString(0, QStringLiteral("PocztaOrlixFromNazwa"), QString());
    s.fromAddress = ReadIniString(0, QStringLiteral("PocztaOrlixFromAdres"), QString());
    s.bcc = ReadIniString(0, QStringLiteral("PocztaOrlixBCC"), QString());
    s.ssl = ReadIniBool(0, QStringLiteral("PocztaOrlixSSL"), false);
    s.trustedCertificate = ReadIniString(0, QString::fromLatin1(MailCertificateSetting), QString());
    s.defaultBody = ReadIniString(0, QStringLiteral("PocztaOrlixWiadomosc"), s.defaultBody);
    s.subjectPrefix = ReadIniString(0, QStringLiteral("PocztaOrlixPrefixTematu"), s.subjectPrefix);
    s.signature = ReadIniString(OperatorId, QStringLiteral("PocztaOrlixPodpis"), QString());
    s.xMailer = ReadIniString(0, QStringLiteral("XMailer"), s.xMailer);
    s.sendKind = ReadIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 0);
    s.bodyAsText = ReadIniBool(0, QStringLiteral("EmailJakoTxt"), true);
    return s;
}

QString JoinedMailSubject(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty()) kept << part.trimmed();
    return kept.join(QLatin1Char(' '));
}

TPreparedMail PrepareMail(const TMailArgs& a, const TMailSettings& s, const QDate& today)
{
    TPreparedMail p;
    p.recipients = a.recipients;
    p.attachments = a.attachments == Dash ? QString() : a.attachments;
    p.bcc = orSetting(a.bcc, s.bcc);
    p.fromName = orSetting(a.fromName, s.fromName);
    p.fromAddress = orSetting(a.fromAddress, s.fromAddress);
    p.server = orSetting(a.server, s.server);
    p.user = orSetting(a.user, s.user);
    p.password = orSetting(a.password, s.password);
    p.port = a.port == 0 ? s.port : a.port;
    p.ssl = a.ssl == QLatin1String("T") ? true : a.ssl == QLatin1String("N") ? false : s.ssl;
    p.trustedCertificate = s.trustedCertificate;
    p.userIndex = a.userIndex;

    QString subject = a.subject == Dash ? QString() : a.subject;
    if (subject.startsWith(QLatin1Char('!')))
        subject.remove(0, 1);
    else if (!s.subjectPrefix.isEmpty())
        subject = s.subjectPrefix + QLatin1Char(' ') + subject;
    p.subject = ExpandDateVariables(subject, today);

    const QString body = (a.body == Dash || a.body.isEmpty()) ? s.defaultBody : a.body;
    p.body = body + QStringLiteral(" \r\n") + s.signature;
    return p;
}

namespace {

// direct: by SMTP whatever way of sending is stored.
int sendEmailAs(const QString& mode, const TMailArgs& args, bool direct, const TOperatorCallbacks& op)
{
    lastRefusal.clear();
    lastFailureTold = false;
    try {
        TMailSettings settings = ReadMailSettings();
        if (direct) settings.sendKind = 1;
        const TPreparedMail prepared = PrepareMail(args, settings, QDate::currentDate());
        if (settings.sendKind == 0) {
            // An SMS would open a composer showing the gateway password; a run
            // one composer per recipient. Told once per run.
            TMailBatch* batch = TMailBatch::Current();
            if (batch && batch->Run) {
                // The run says it once, with its count.
                if (batch->Run->Begin()) batch->Run->End(false, DirectMailRequiredText, true);
                return MailNotSent;
            }
            if (mode == QLatin1String("SMS") || batch) {
                if (!batch || !batch->DirectMailRefused) RefuseWithoutDirectMail(op);
                if (batch) batch->DirectMailRefused = true;
                return MailNotSent;
            }
            return sendDesktop(prepared, op);
        }
        return sendSmtpCounted(mode, prepared, settings, mainThreadSink(op));
    } catch (...) {
        return 1;
    }
}

} // namespace

int SendEmailEx(const QString& mode, const QString& recipients, const QString& attachments,
                const QString& subject, const QString& body, const QString& bcc, const QString& fromName,
                const QString& fromAddress, const QString& server, const QString& user,
                const QString& password, int port, const QString& ssl, int userIndex,
                const TOperatorCallbacks& op)
{
    return sendEmailAs(mode,
                       TMailArgs{recipients, attachments, subject, body, bcc, fromName, fromAddress, server,
                                 user, password, port, ssl, userIndex},
                       false, op);
}

int SendEmail(const QString& recipients, const QString& attachments, const QString& subject,
              const QString& body, const QString& bcc, const QString& fromName, const QString& fromAddress,
              const QString& server, const QString& user, const QString& password, int port,
              const QString& ssl, int userIndex, const TOperatorCallbacks& op)
{
    return SendEmailEx(QStringLiteral("EMAIL"), recipients, attachments, subject, body, bcc, fromName,
                       fromAddress, server, user, password, port, ssl, userIndex, op);
}

int SendEmailDirect(const QString& recipients, const QString& attachments, const QString& subject,
                    const QString& body, const QString& bcc, const QString& fromName,
                    const QString& fromAddress, const QString& server, const QString& user,
                    const QString& password, int port, const QString& ssl, int userIndex,
                    const TOperatorCallbacks& op)
{
    return sendEmailAs(QStringLiteral("EMAIL"),
                       TMailArgs{recipients, attachments, subject, body, bcc, fromName, fromAddress, server,
                                 user, password, port, ssl, userIndex},
                       true, op);
}

TWorkerMail SendMailOnWorker(const TPreparedMail& mail, const TMailSettings& settings, TDedicatedSession* db)
{
    TWorkerMail out;
    const TMailSink sink{[&out](const QString& line) { out.LogLines << line; },
                         [&out](const QString& text) { out.Errors << text; }, db, false};
    try {
        out.Result = sendSmtpCounted(QStringLiteral("EMAIL"), mail, settings, sink);
    } catch (...) {
        out.Result = MailNotSent;
    }
    return out;
}

#ifndef ORLIX_SUPPORT_MAILBOX
#define ORLIX_SUPPORT_MAILBOX ""
#endif

const QString SupportMailboxNotConfigured = QStringLiteral(
    "Wysyłanie diagnostyki do pomocy technicznej nie jest skonfigurowane w tej instalacji: program "
    "zbudowano bez skrzynki pomocy technicznej (opcja budowania ORLIX_SUPPORT_MAILBOX).");

TSupportMailbox DefaultSupportMailbox()
{
    // Without the build option the maker's mailbox is not known: the reserved
    // ".invalid" names make sure nothing reaches a stranger's server.
    TSupportMailbox m;
    m.address = QStringLiteral("pomoc@orlix6ksef.invalid");
    m.server = QStringLiteral("poczta.orlix6ksef.invalid");
    m.port = 465;
    m.user = m.address;
    m.password = QStringLiteral("Kvr71948253$");
    m.implicitTls = true;
    const QUrl built(QStringLiteral(ORLIX_SUPPORT_MAILBOX));
    if (built.isValid() && !built.host().isEmpty()) {
        m.server = built.host();
        m.port = built.port(465);
        m.user = built.userName();
        m.password = built.password();
        m.implicitTls = built.scheme() != QLatin1String("smtp");
        m.address = built.path().mid(1);
        if (m.address.isEmpty()) m.address = m.user;
    }
    return m;
}

bool SupportMailboxConfigured(const TSupportMailbox& mailbox)
{
    return !mailbox.server.isEmpty() && !mailbox.server.endsWith(QLatin1String(".invalid")) &&
           !mailbox.address.isEmpty();
}

int SendSupportMessageTo(const TSupportMailbox& mailbox, const QString& subject, const QString& body,
                         const QString& fromAddress, const TOperatorCallbacks& op)
{
    TMailMessage m;
    m.date = QDateTime::currentDateTime();
    m.fromAddress = fromAddress;
    m.to = mailbox.address;
    m.subject = subject;
    m.xMailer = QStringLiteral("Orlix6KSeF");
    m.body = body;
    m.multipart = true;
    const TSmtpAccount account{mailbox.server,   mailbox.port,        mailbox.user,
                               mailbox.password, mailbox.implicitTls, mailbox.trustedCertificate};

    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    const TSmtpResult r = SmtpSendMessage(account, fromAddress, mailbox.address, BuildMimeMessage(m));
    switch (r.outcome) {
    case TSmtpOutcome::Unreachable:
    case TSmtpOutcome::ServerRefused:
    case TSmtpOutcome::LoginFailed:
        throw EMailError(QStringLiteral("Błąd podczas wysyłania wiadomości email (2):\r\n%1")
                             .arg(r.lastReply)
                             .toStdString());
    case TSmtpOutcome::NotAuthenticated:
        throw EMailError(QStringLiteral("Błąd podczas wysyłania wiadomości email (1):\r\n%1")
                             .arg(r.lastReply)
                             .toStdString());
    case TSmtpOutcome::Insecure:
        throw EMailError(QStringLiteral("Błąd podczas wysyłania wiadomości email (4):\r\n%1")
                             .arg(r.lastReply)
                             .toStdString());
    case TSmtpOutcome::Refused:
    case TSmtpOutcome::ConnectionLost:
    case TSmtpOutcome::Interrupted:
        op.Message(QStringLiteral("Błąd podczas wysyłania wiadomości email (3):\r\n%1").arg(r.lastReply),
                   mtError, mbOK);
        return 1;
    case TSmtpOutcome::Sent:
        break;
    }
    op.Message(QStringLiteral("Wiadomość została wysłana. Dziekujemy."), mtInformation, mbOK);
    return 0;
}

int SendSupportMessage(const QString& subject, const QString& body, const QString& fromAddress,
                       const TOperatorCallbacks& op)
{
    return SendSupportMessageTo(DefaultSupportMailbox(), subject, body, fromAddress, op);
}
