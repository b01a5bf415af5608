#include "printouts/SmsDane.h"

#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/TextVariables.h"
#include "platform/HttpGet.h"
#include "printouts/Email.h"

#include <QUrl>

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
    s.domain = ReadIniString(0, QStringLiteral("SMSDomena"), QStringLiteral("sms.orlix6ksef.pl"));
    s.sender = ReadIniString(0, QStringLiteral("SMSNadawca"), QString());
    s.password = ReadIniString(0, QStringLiteral("SMSHaslo"), QString());
    s.signature = ReadIniString(0, QStringLiteral("SMSPodpis"), QString());
    s.withoutPolish = ReadIniBool(0, QStringLiteral("SMSBezPL"), true);
    s.balanceUrl = ReadIniString(0, QStringLiteral("SMSAdresSalda"), QString()).trimmed();
    if (s.balanceUrl.isEmpty())
        s.balanceUrl = QStringLiteral("http://") + s.domain + QStringLiteral("/public/billing_api");
    return s;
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

QString SmsLengthIndicator(const QString& text, const QString& signature)
{
    const int length = int(text.size() + signature.size());
    return QString::number(length) + QLatin1Char('/') + QString::number(length / 160 + 1);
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
    try {
        const TSmsSettings s = ReadSmsSettings();
        if (s.subdomain.isEmpty()) return QString();
        const QByteArray answer =
            HttpPost(SmsBalanceUrl(s), QByteArray(), QStringLiteral("application/x-www-form-urlencoded"),
                     SmsGatewayUserAgent, kSmsBalanceTimeoutMs);
        return ParseSmsBalance(answer);
    } catch (...) {
        return QString();
    }
}

bool SendSms(const QString& number, const QString& text, int userIndex, const TOperatorCallbacks& op)
{
    try {
        const QString mobile = PickMobilePhone(number, QString());
        if (mobile.isEmpty() || text.isEmpty()) return false;
        const TSmsSettings s = ReadSmsSettings();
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
    const QString suffix = SmsAddressSuffix(s);
    const QString ssl = mail.ssl ? QStringLiteral("T") : QStringLiteral("N");
    LogEvent(QStringLiteral("Masowa wysyłka SMS - START"));
    try {
        auto q = GlobalSession()->OpenQuery(listSql, args);
        WaitProcessingMessages(100);
        int done = 0;
        for (q->First(); !q->Eof(); q->Next()) {
            const int user = q->FieldByName(QStringLiteral("U_INDEX"))->AsInteger();
            const QString mobile = PickMobilePhone(q->FieldByName(QStringLiteral("U_TEL1"))->AsString(),
                                                   q->FieldByName(QStringLiteral("U_TEL2"))->AsString());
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
    LogEvent(QStringLiteral("Masowa wysyłka SMS do %1 użytkowników - KONIEC").arg(r.sent));
    return r;
}

QString BulkSendSummary(int sent, int failed)
{
    return QStringLiteral("Wysłano poprawnie %1 wiadomości\rBłąd wysyłki zgłosiło %2 wiadomości")
        .arg(sent)
        .arg(failed);
}
