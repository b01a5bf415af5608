#include "printouts/SmsDane.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/TextVariables.h"
#include "output/Email.h"
#include "platform/HttpGet.h"

#include <QUrl>
#include <memory>

namespace {

const QString kSmsCrLf = QStringLiteral("\r\n");
constexpr int kSmsBalanceTimeoutMs = 10000;

QString smsSubscriberName(int userIndex, int width)
{
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select left(vU_NazwiskoImie, %1) from vUserdb where U_INDEX=:p1").arg(width),
        {userIndex});
}

QString smsGatewayText(const TSmsSettings& s, const QString& text)
{
    return s.withoutPolish ? StripPolishLetters(text) : text;
}

} // namespace

const QString SmsGatewayUserAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");

TSmsSettings ReadSmsSettings()
{
    TSmsSettings s;
    s.subdomain = ReadIniString(0, QStringLiteral("SMSSubdomena"), QString());
    s.domain = ReadIniString(0, QStringLiteral("SMSDomena"), QString()).trimmed();
    s.sender = ReadIniString(0, QStringLiteral("SMSNadawca"), QString());
    s.password = ReadIniString(0, QStringLiteral("SMSHaslo"), QString());
    s.signature = ReadIniString(0, QStringLiteral("SMSPodpis"), QString());
    s.withoutPolish = ReadIniBool(0, QStringLiteral("SMSBezPL"), true);
    s.balanceUrl = ReadIniString(0, QStringLiteral("SMSAdresSalda"), QString()).trimmed();
    if (s.balanceUrl.isEmpty() && !s.domain.isEmpty())
        s.balanceUrl = QStringLiteral("http://") + s.domain + QStringLiteral("/public/billing_api");
    return s;
}

const QString SmsGatewayMissingText =
    QStringLiteral("Nie ustawiono bramki SMS. Wpisz w konfiguracji (Bramka SMS) subdomenę i domenę bramki "
                   "operatora SMS.");

bool SmsGatewaySet(const TSmsSettings& s)
{
    return !s.subdomain.trimmed().isEmpty() && !s.domain.isEmpty();
}

bool SmsSendingReady(const TSmsSettings& s, const TOperatorCallbacks& op)
{
    if (!SmsGatewaySet(s)) {
        op.Message(SmsGatewayMissingText, mtError, mbOK);
        return false;
    }
    return !RefuseWithoutDirectMail(op);
}

QString SmsHeader(const TSmsSettings& s)
{
    QString h;
    if (!s.sender.isEmpty()) h += QStringLiteral(" Nadawca: ") + s.sender + kSmsCrLf;
    h += s.password + kSmsCrLf + QStringLiteral("---") + kSmsCrLf;
    return h;
}

QString SmsGatewayBody(const TSmsSettings& s, const QString& text)
{
    return SmsHeader(s) + text + kSmsCrLf + QStringLiteral("END") + kSmsCrLf +
           QStringLiteral("SENDER: ORLIX");
}

QString SmsAddressSuffix(const TSmsSettings& s)
{
    return QLatin1Char('@') + s.subdomain + QLatin1Char('.') + s.domain;
}

namespace {

// GSM 03.38: the default alphabet, one septet a character.
const QString kGsmBasic = QStringLiteral("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                                         "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà");
// The extension table: an escape and the character, two septets.
const QString kGsmExtension = QStringLiteral("\f^{}\\[~]|€");

// Septets of a character in the GSM alphabet; 0 when it has none.
int gsmSeptets(QChar c)
{
    if (kGsmBasic.contains(c)) return 1;
    if (kGsmExtension.contains(c)) return 2;
    return 0;
}

} // namespace

int SmsPartCount(const QString& sent)
{
    QList<int> costs;
    bool gsm = true;
    for (QChar c : sent) {
        const int septets = gsmSeptets(c);
        if (septets == 0) gsm = false;
        costs << septets;
    }
    // Outside the GSM alphabet the whole message goes as UCS-2: 70 characters
    // alone, 67 a part of a longer one (UTF-16 units, as the gateway counts).
    if (!gsm) return sent.size() <= 70 ? 1 : int((sent.size() + 66) / 67);
    int total = 0;
    for (int c : costs)
        total += c;
    if (total <= 160) return 1;
    // 153 septets a part; an escape and its character never go to two parts.
    int parts = 1;
    int used = 0;
    for (int c : costs) {
        if (used + c > 153) {
            ++parts;
            used = 0;
        }
        used += c;
    }
    return parts;
}

QString SmsLengthIndicator(const QString& text, const QString& signature, bool withoutPolish)
{
    const QString all = text + signature;
    const QString sent = withoutPolish ? StripPolishLetters(all) : all;
    return QString::number(all.size()) + QLatin1Char('/') + QString::number(SmsPartCount(sent));
}

QString SmsBalanceUrl(const TSmsSettings& s)
{
    const auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    return s.balanceUrl + QStringLiteral("?login=") + enc(s.subdomain) + QStringLiteral("&password=") +
           enc(s.password) + QStringLiteral("&type=simple");
}

QString ParseSmsBalance(const QByteArray& answer)
{
    const QString text = QString::fromUtf8(answer);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return QString();
    QString out = text.mid(colon + 1);
    out.remove(QLatin1Char(':'));
    out.remove(QLatin1Char(';'));
    return out;
}

QString GetSmsGatewayBalance()
{
    return QuerySmsGatewayBalance().count;
}

TSmsBalance QuerySmsGatewayBalance()
{
    TSmsBalance b;
    try {
        const TSmsSettings s = ReadSmsSettings();
        if (s.subdomain.isEmpty()) return b;
        if (!SmsGatewaySet(s)) {
            b.error = SmsGatewayMissingText;
            return b;
        }
        const QByteArray answer =
            HttpPost(SmsBalanceUrl(s), QByteArray(), QStringLiteral("application/x-www-form-urlencoded"),
                     SmsGatewayUserAgent, kSmsBalanceTimeoutMs);
        const QString value = ParseSmsBalance(answer);
        bool number = false;
        value.trimmed().toLongLong(&number);
        if (number)
            b.count = value;
        else if (!QString::fromUtf8(answer).trimmed().isEmpty())
            b.error = QString::fromUtf8(answer).trimmed(); // the gateway's own words
    } catch (...) {
    }
    return b;
}

QString SmsBalanceText(const TSmsBalance& b)
{
    if (!b.count.isEmpty())
        return QStringLiteral("Można wysłać ") + b.count + QStringLiteral(" wiadomości SMS");
    if (!b.error.isEmpty()) return QStringLiteral("Bramka SMS: ") + b.error;
    return QString();
}

bool SendSms(const QString& number, const QString& text, int userIndex, const TOperatorCallbacks& op)
{
    try {
        const QString mobile = PickMobilePhone(number, QString());
        if (mobile.isEmpty() || text.isEmpty()) return false;
        const TSmsSettings s = ReadSmsSettings();
        if (!SmsSendingReady(s, op)) return false;
        QString body = text;
        QString name;
        if (userIndex != 0) {
            body = ExpandTextVariables(QStringLiteral("User"), userIndex, text);
            name = smsSubscriberName(userIndex, 60);
        }
        body = smsGatewayText(s, body + kSmsCrLf + s.signature);
        const QString subject = name.isEmpty() ? QStringLiteral("SMS") : QStringLiteral("SMS ") + name;
        const QString dash = QStringLiteral("-");
        const int r =
            SendEmailEx(QStringLiteral("SMS"), mobile + SmsAddressSuffix(s), QString(), subject,
                        SmsGatewayBody(s, body), ReadIniString(0, QStringLiteral("PocztaOrlixBCC"), {}), dash,
                        dash, dash, dash, dash, 0, dash, userIndex, op);
        if (r == 0) {
            LogEvent(QStringLiteral("Wysyłka SMS: ") + mobile);
            return true;
        }
        LogEvent(QStringLiteral("Błąd wysyłki sms2email: ") + mobile);
        return false;
    } catch (...) {
        return false;
    }
}

TBulkSmsResult SendBulkSms(const QString& listSql, const TArgs& args, const QString& text, int pauseSeconds,
                           const std::function<void(int done)>& progress, const TOperatorCallbacks& op)
{
    TBulkSmsResult r;
    const TMailSettings mail = ReadMailSettings();
    const TSmsSettings s = ReadSmsSettings();
    if (!SmsSendingReady(s, op)) {
        r.error = QStringLiteral("Wysyłka nie rozpoczęła się.");
        return r;
    }
    const QString suffix = SmsAddressSuffix(s);
    const QString ssl = mail.ssl ? QStringLiteral("T") : QStringLiteral("N");
    LogEvent(QStringLiteral("Masowa wysyłka SMS - START"));
    // One login for the run; a refusal is told once, at the end.
    TMailRunReport report;
    auto batch = std::make_unique<TMailBatch>(&report);
    try {
        auto q = GlobalSession()->OpenQuery(listSql, args);
        WaitProcessingMessages(100);
        int done = 0;
        for (q->First(); !q->Eof(); q->Next()) {
            const int user = q->FieldByName(col::U_INDEX)->AsInteger();
            const QString mobile = PickMobilePhone(q->FieldByName(col::U_TEL1)->AsString(),
                                                   q->FieldByName(col::U_TEL2)->AsString());
            if (mobile.isEmpty()) {
                ++r.failed;
                if (progress) progress(++done);
                continue;
            }
            QString name;
            try {
                const QString body =
                    smsGatewayText(s, ExpandTextVariables(QStringLiteral("User"), user, text));
                name = smsSubscriberName(user, 40);
                if (pauseSeconds > 0) WaitProcessingMessages(pauseSeconds * 1000);
                const int sent = SendEmailEx(QStringLiteral("SMS"), mobile + suffix, QString(),
                                             QStringLiteral("SMS ") + name, SmsGatewayBody(s, body), mail.bcc,
                                             mail.fromName, mail.fromAddress, mail.server, mail.user,
                                             mail.password, mail.port, ssl, user, op);
                if (sent == 0) {
                    ++r.sent;
                    LogEvent(QStringLiteral("Wysyłka SMS: ") + mobile + QStringLiteral(" (") + name +
                             QLatin1Char(')'));
                } else {
                    ++r.failed;
                    LogEvent(QStringLiteral("Błąd wysyłki sms2email:  (") + name + QLatin1Char(')'));
                }
            } catch (const std::exception&) {
                ++r.failed;
                LogEvent(QStringLiteral("Błąd przygotowania sms2email:  (") + name + QLatin1Char(')'));
            }
            if (progress) progress(++done);
        }
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
    }
    batch.reset();
    r.refusals = report.Lines();
    if (!r.refusals.isEmpty()) LogEvent(r.refusals.join(QStringLiteral("; ")));
    LogEvent(QStringLiteral("Masowa wysyłka SMS do %1 użytkowników - KONIEC").arg(r.sent));
    return r;
}

QString BulkSendSummary(int sent, int failed)
{
    return QStringLiteral("Wysłano poprawnie %1 wiadomości\rBłąd wysyłki zgłosiło %2 wiadomości")
        .arg(sent)
        .arg(failed);
}

void TellBulkSend(int sent, int failed, const QStringList& refusals, const TOperatorCallbacks& op)
{
    if (refusals.isEmpty()) {
        op.Message(BulkSendSummary(sent, failed), mtInformation, mbOK);
        return;
    }
    op.Message(BulkSendSummary(sent, failed) + QStringLiteral("\r\n") +
                   refusals.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + MailRunDetailsText,
               mtError, mbOK);
}
