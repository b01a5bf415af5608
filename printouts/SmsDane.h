#pragma once
// SMS through the e-mail-to-SMS gateway: each SMS is an e-mail to number +
// "@" + sub-domain + "." + domain whose body carries the account's sender
// name and password, the text and the gateway's end lines. The gateway's
// billing address answers how many messages the account can still send.
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct TSmsSettings
{
    QString subdomain;         // SMSSubdomena: the account, also the balance query's login
    QString domain;            // SMSDomena
    QString sender;            // SMSNadawca
    QString password;          // SMSHaslo
    QString signature;         // SMSPodpis
    bool withoutPolish = true; // SMSBezPL
    QString balanceUrl;        // SMSAdresSalda, else "http://" + domain + "/public/billing_api"
};
TSmsSettings ReadSmsSettings();

// The gateway is the office's own choice: without its domain nothing goes
// anywhere, neither the SMS with the password nor the balance query.
bool SmsGatewaySet(const TSmsSettings& s);
extern const QString SmsGatewayMissingText;
// False, with SmsGatewayMissingText told, when the gateway is not set;
// false, with the direct-sending message told, in the desktop mail mode.
bool SmsSendingReady(const TSmsSettings& s, const TOperatorCallbacks& op);

// " Nadawca: X" (only with a sender), the password and "---", each closed by CR LF.
QString SmsHeader(const TSmsSettings& s);
// Header + text + CR LF "END" CR LF "SENDER: ORLIX".
QString SmsGatewayBody(const TSmsSettings& s, const QString& text);
// "@" + sub-domain + "." + domain.
QString SmsAddressSuffix(const TSmsSettings& s);
// "L/N": L the text's length plus the signature's, N the SMS that go out.
// In the GSM alphabet one SMS holds 160 septets, a part of a longer one 153;
// "{ } [ ] ~ \ ^ | €" take two septets each. A character outside the
// alphabet (a Polish letter kept among them) sends the whole text as UCS-2:
// 70 characters alone, 67 a part.
QString SmsLengthIndicator(const QString& text, const QString& signature, bool withoutPolish = true);
// The parts of a text as the gateway sends it.
int SmsPartCount(const QString& sent);

// The balance query's address: login and password percent-encoded, so "&",
// "#" or a blank in them cannot change the request.
QString SmsBalanceUrl(const TSmsSettings& s);
// Every character after the answer's first ":" except ":" and ";"; empty
// without a colon.
QString ParseSmsBalance(const QByteArray& answer);
// The remaining message count, '' when it cannot be obtained. Never raises.
QString GetSmsGatewayBalance();
// The balance query's outcome: the count, or the gateway's own answer when
// it is no number ("Nieprawidlowy login lub haslo"), or that the gateway is
// not set (nothing asked then). Never raises.
struct TSmsBalance
{
    QString count;
    QString error;
};
TSmsBalance QuerySmsGatewayBalance();
// "Można wysłać N wiadomości SMS", "Bramka SMS: " + the error, or empty.
QString SmsBalanceText(const TSmsBalance& b);
extern const QString SmsGatewayUserAgent;

// One SMS (with the signature) to the number picked from Number; true when
// the gateway mail was sent. With a subscriber his text variables are
// expanded and his name goes into the subject. Never raises.
bool SendSms(const QString& number, const QString& text, int userIndex, const TOperatorCallbacks& op = {});

// One text (no signature) to every subscriber of ListSql (U_INDEX, U_TEL1,
// U_TEL2): each has his variables expanded; one without a mobile number
// counts as failed. PauseSeconds > 0 waits before each message. Progress is
// told the rows done. Log lines START, each message, KONIEC. A database
// error that ends the run is kept in Error with the counts so far.
struct TBulkSmsResult
{
    int sent = 0;
    int failed = 0;
    QString error;
    QStringList refusals; // the run's mail refusals, told once (TMailRunReport::Lines)
};
TBulkSmsResult SendBulkSms(const QString& listSql, const TArgs& args, const QString& text, int pauseSeconds,
                           const std::function<void(int done)>& progress, const TOperatorCallbacks& op = {});
// "Wysłano poprawnie N wiadomości" CR "Błąd wysyłki zgłosiło M wiadomości".
QString BulkSendSummary(int sent, int failed);
// The end of a bulk run in one box: the summary, and with refusals the
// run's lines and "Szczegóły w logu." as an error.
void TellBulkSend(int sent, int failed, const QStringList& refusals, const TOperatorCallbacks& op);
