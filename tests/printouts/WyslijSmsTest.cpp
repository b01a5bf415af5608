// SMS through the e-mail-to-SMS gateway: the recipient address from the
// number, the gateway body line by line, Polish letters, the length
// indicator, the balance query against a stand-in that records what it got,
// and the bulk run over subscribers with and without a mobile number. The
// raw gateway mail stays as build/test-output/correspondence/sms.eml.
#include "printouts/forms/WyslijSms.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "printouts/SmsDane.h"
#include "tests/printouts/KorespondencjaFixture.h"
#include "tests/support/HttpStub.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/SmtpTestServer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

class WyslijSms : public KorespondencjaTest
{
protected:
    // The gateway's billing address on a stand-in answering Answer.
    QString BillingStandIn(const QString& answer)
    {
        QDir(m_web.path()).mkpath(QStringLiteral("public"));
        QFile f(m_web.filePath(QStringLiteral("public/billing_api")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(answer.toUtf8());
        f.close();
        m_stub = std::make_unique<THttpStub>(m_web.path());
        const QString url = m_stub->Url() + QStringLiteral("/public/billing_api");
        WriteIniString(0, QStringLiteral("SMSAdresSalda"), url);
        return url;
    }
    // What the stand-in was posted, one object per request.
    QList<QJsonObject> Posted() const
    {
        QList<QJsonObject> out;
        QFile f(m_web.filePath(QStringLiteral("public/billing_api.posted")));
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QTemporaryDir m_web;
    std::unique_ptr<THttpStub> m_stub;
};

} // namespace

TEST_F(WyslijSms, MobileNumbersReachTheGatewayOthersAreRefused)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    SetSmsGateway(QString(), QStringLiteral("tajne"), QString(), true);
    const struct
    {
        const char* number;
        bool sent;
    } cases[] = {{"600 100 200", true},
                 {"48600100200", true},
                 {"42 630 11 22", false},
                 {"60010020", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(SendSms(QString::fromLatin1(c.number), QStringLiteral("Awaria"), 0), c.sent) << c.number;
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    for (const QJsonObject& m : messages)
        EXPECT_EQ(RecipientsOf(m), QStringList{QStringLiteral("+48600100200@bramka.sms.test")});
    // An empty text sends nothing either.
    EXPECT_FALSE(SendSms(QStringLiteral("600100200"), QString(), 0));
    EXPECT_EQ(server.Messages().size(), 2);
}

TEST_F(WyslijSms, GatewayBodyCarriesSenderPasswordTextSignatureAndEndLines)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    WriteIniString(OperatorId, QStringLiteral("PocztaOrlixPodpis"), QStringLiteral("Biuro Obsługi"));
    SetSmsGateway(QStringLiteral("SIEC"), QStringLiteral("h4slo"), QStringLiteral("Sieć Łódź"), true);
    const int user =
        AddPerson(QStringLiteral("Żółkiewski"), QStringLiteral("Jan"), 17, QStringLiteral("600100200"));

    ASSERT_TRUE(SendSms(QStringLiteral("600100200"), QStringLiteral("Zażółć gęślą jaźń <#NRKLIENTA>"), user));
    SetSmsGateway(QString(), QStringLiteral("h4slo"), QString(), false);
    ASSERT_TRUE(SendSms(QStringLiteral("600100200"), QStringLiteral("Zażółć"), 0));

    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(BodyOf(messages[0]).toStdString(),
              QStringLiteral(" Nadawca: SIEC\nh4slo\n---\nZazolc gesla jazn 0017\nSiec Lodz\n"
                             "END\nSENDER: ORLIX \nBiuro Obsługi\n")
                  .toStdString());
    EXPECT_EQ(messages[0][QStringLiteral("subject")].toString(),
              QStringLiteral("[Admin] SMS Żółkiewski Jan"));
    // No sender: the password opens the message; Polish letters kept when asked.
    EXPECT_EQ(BodyOf(messages[1]).toStdString(),
              QStringLiteral("h4slo\n---\nZażółć\n\nEND\nSENDER: ORLIX \nBiuro Obsługi\n").toStdString());
    EXPECT_EQ(messages[1][QStringLiteral("subject")].toString(), QStringLiteral("[Admin] SMS"));
    const QString raw = ExportFolder + QStringLiteral("sms.eml");
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(server.RawMessages().value(0));
    f.close();
    KeepInCorrespondence(raw, QStringLiteral("sms.eml"));
    EXPECT_TRUE(LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("Wysyłka SMS: +48600100200")));
}

TEST_F(WyslijSms, LengthIndicatorCountsTheSignature)
{
    const struct
    {
        int text, signature;
        const char* shown;
    } cases[] = {{0, 0, "0/1"},      {159, 0, "159/1"}, {150, 10, "160/1"},
                 {150, 15, "165/2"}, {306, 0, "306/2"}, {320, 0, "320/3"}};
    for (const auto& c : cases)
        EXPECT_EQ(
            SmsLengthIndicator(QString(c.text, QLatin1Char('a')), QString(c.signature, QLatin1Char('s'))),
            QString::fromLatin1(c.shown));

    // The window counts the signature even in bulk mode, where it is not sent.
    SetSmsGateway(QString(), QStringLiteral("x"), QString(15, QLatin1Char('p')), true);
    TFormWyslijSms* w = FormWyslijSms();
    w->BulkMode = true;
    w->Memo1->setPlainText(QString(150, QLatin1Char('a')));
    w->show();
    EXPECT_EQ(w->Label2->text(), QStringLiteral("165/2"));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("Użytkownicy widoczni w tabeli"));
    EXPECT_FALSE(w->ComboBox1->isVisible());
    w->hide();
    EXPECT_FALSE(w->BulkMode);
}

TEST_F(WyslijSms, SubscriberWindowShowsTheMobileNumberOrSaysItIsWrong)
{
    SetSmsGateway(QString(), QStringLiteral("x"), QString(), true);
    const struct
    {
        const char *phone1, *phone2, *label;
    } cases[] = {{"42 630 11 22", "600 100 200", "Nr telefonu GSM: +48600100200"},
                 {"42 630 11 22", "", "Błędny numer telefonu GSM"},
                 {"1234567", "", "Błędny numer telefonu GSM"}};
    for (const auto& c : cases) {
        TFormWyslijSms* w = FormWyslijSms();
        w->RecipientKind = QStringLiteral("U");
        w->Phone1 = QString::fromLatin1(c.phone1);
        w->Phone2 = QString::fromLatin1(c.phone2);
        w->Memo1->setPlainText(QStringLiteral("Tekst od wołającego"));
        w->show();
        EXPECT_EQ(w->Label1->text(), QString::fromUtf8(c.label)) << c.phone1;
        // A text the caller put in stays.
        EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("Tekst od wołającego"));
        w->hide();
    }
}

TEST_F(WyslijSms, BalanceIsTheNumberAfterTheColonAndLoginTravelsEncoded)
{
    const struct
    {
        const char *answer, *balance;
    } parsed[] = {{"OK:123;", "123"}, {"OK: 45 ;", " 45 "}, {"ERROR", ""}, {"", ""}, {"A:1:2;", "12"}};
    for (const auto& c : parsed)
        EXPECT_EQ(ParseSmsBalance(QByteArray(c.answer)), QString::fromLatin1(c.balance)) << c.answer;

    SetSmsGateway(QString(), QStringLiteral("a&b c#d"), QString(), true);
    WriteIniString(0, QStringLiteral("SMSSubdomena"), QStringLiteral("konto firmy"));
    BillingStandIn(QStringLiteral("OK:123;"));
    EXPECT_EQ(GetSmsGatewayBalance(), QStringLiteral("123"));
    const QList<QJsonObject> posted = Posted();
    ASSERT_EQ(posted.size(), 1);
    const QJsonObject query = posted[0][QStringLiteral("query")].toObject();
    EXPECT_EQ(query[QStringLiteral("password")].toString(), QStringLiteral("a&b c#d"));
    EXPECT_EQ(query[QStringLiteral("login")].toString(), QStringLiteral("konto firmy"));
    EXPECT_EQ(query[QStringLiteral("type")].toString(), QStringLiteral("simple"));
    EXPECT_EQ(query.size(), 3);
    EXPECT_EQ(posted[0][QStringLiteral("user_agent")].toString(), SmsGatewayUserAgent);
    EXPECT_EQ(posted[0][QStringLiteral("content_type")].toString(),
              QStringLiteral("application/x-www-form-urlencoded"));

    TFormWyslijSms* w = FormWyslijSms();
    w->show();
    EXPECT_EQ(w->Label3->text(), QStringLiteral("Można wysłać 123 wiadomości SMS"));
    w->hide();
    // The stand-in gone: nothing to show, nothing raised.
    m_stub->Stop();
    EXPECT_EQ(GetSmsGatewayBalance(), QString());
    w->show();
    EXPECT_EQ(w->Label3->text(), QString());
    w->hide();
    // No account: no question asked at all.
    WriteIniString(0, QStringLiteral("SMSSubdomena"), QString());
    EXPECT_EQ(GetSmsGatewayBalance(), QString());
}

TEST_F(WyslijSms, BulkSendsToEverySubscriberWithAMobileAndCountsTheRest)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    SetSmsGateway(QString(), QStringLiteral("h4slo"), QStringLiteral("PODPIS"), true);
    AddPerson(QStringLiteral("Nowak"), QStringLiteral("Anna"), 1, QStringLiteral("600100201"));
    AddPerson(QStringLiteral("Wójcik"), QStringLiteral("Piotr"), 2, QStringLiteral("42 630 11 22"),
              QStringLiteral("48 600 100 202"));
    AddPerson(QStringLiteral("Zięba"), QStringLiteral("Ewa"), 3, QStringLiteral("42 630 11 23"),
              QStringLiteral("600 10 02"));

    TFormWyslijSms* w = FormWyslijSms();
    w->RecipientKind = QStringLiteral("U");
    w->BulkMode = true;
    w->BulkCountSql = QStringLiteral("select count(*) from vUserdb where U_INDEX>:p1");
    w->BulkListSql =
        QStringLiteral("select U_INDEX, U_TEL1, U_TEL2 from vUserdb where U_INDEX>:p1 order by U_INDEX");
    w->BulkArgs = {0};
    w->Memo1->setPlainText(QStringLiteral("Przerwa w dostawie, klient <#NRKLIENTA>"));
    w->show();
    w->SendClick();
    w->hide();

    EXPECT_EQ(Shown(), QStringList({QStringLiteral("Czy chcesz wysłać wiadomość do użytkowników widocznych w "
                                                   "tabeli głównej programu? (3 adresatów)"),
                                    QStringLiteral("Wysłano poprawnie 2 wiadomości\rBłąd wysyłki zgłosiło 1 "
                                                   "wiadomości")}));
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(RecipientsOf(messages[0]), QStringList{QStringLiteral("+48600100201@bramka.sms.test")});
    EXPECT_EQ(RecipientsOf(messages[1]), QStringList{QStringLiteral("+48600100202@bramka.sms.test")});
    // Each has his own variables and no signature.
    EXPECT_TRUE(
        BodyOf(messages[0]).startsWith(QStringLiteral("h4slo\n---\nPrzerwa w dostawie, klient 0001\nEND\n")));
    EXPECT_TRUE(BodyOf(messages[1]).contains(QStringLiteral("klient 0002\nEND")));
    EXPECT_EQ(messages[1][QStringLiteral("subject")].toString(), QStringLiteral("[Admin] SMS Wójcik Piotr"));
    const QString log = LogLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Masowa wysyłka SMS - START")));
    EXPECT_TRUE(log.contains(QStringLiteral("Wysyłka SMS: +48600100201 (Nowak Anna)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Masowa wysyłka SMS do 2 użytkowników - KONIEC")));
}

namespace {

// The delivered gateway message read by Python's mail parser: no defect, one
// part in the encoding given, its text the lines given.
void expectGatewayLines(const QByteArray& raw, const char* encoding, const QString& lines)
{
    const TMailReadBack back = ReadMailBack(raw);
    ASSERT_TRUE(back.ran);
    EXPECT_TRUE(back.defects.isEmpty()) << back.defects.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(back.parts.size(), 1);
    const QJsonObject part = back.parts[0].toObject();
    EXPECT_EQ(part[QStringLiteral("transfer_encoding")].toString(), QString::fromLatin1(encoding));
    EXPECT_EQ(part[QStringLiteral("text")]
                  .toString()
                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                  .toStdString(),
              lines.toStdString());
}

} // namespace

// What the SMS gateway reads: the lines between "---" and "END" as they were
// written, Polish letters whole (8bit) or replaced (7bit), no "=" soft breaks;
// the message read by Python's mail parser without a defect.
TEST_F(WyslijSms, GatewayMailCarriesTheLinesAsWrittenForAStandardMailParser)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    WriteIniString(OperatorId, QStringLiteral("PocztaOrlixPodpis"), QString());
    const QString text =
        QStringLiteral("Szanowny Kliencie, w dniu jutrzejszym w godzinach 8-16 nastąpi przerwa "
                       "w dostawie usług = prace serwisowe.\nPrzepraszamy");
    const struct
    {
        bool withoutPolish;
        QString sender;
        const char* encoding;
        QString lines;
    } cases[] = {
        {false, QStringLiteral("Sieć Łódź"), "8bit",
         QStringLiteral(" Nadawca: Sieć Łódź\nh4slo\n---\n") + text +
             QStringLiteral("\nPozdrawiamy, Łukasz\nEND\nSENDER: ORLIX \n\n")},
        {true, QStringLiteral("SIEC"), "7bit",
         QStringLiteral(" Nadawca: SIEC\nh4slo\n---\nSzanowny Kliencie, w dniu jutrzejszym w godzinach 8-16 "
                        "nastapi przerwa w dostawie uslug = prace serwisowe.\nPrzepraszamy\nPozdrawiamy, "
                        "Lukasz\nEND\nSENDER: ORLIX \n\n")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        SetSmsGateway(c.sender, QStringLiteral("h4slo"), QStringLiteral("Pozdrawiamy, Łukasz"),
                      c.withoutPolish);
        ASSERT_TRUE(SendSms(QStringLiteral("600100200"), text, 0));
        const QByteArray raw = server.RawMessages().value(n++);
        EXPECT_FALSE(raw.contains("=\r\n")) << raw.constData();
        EXPECT_FALSE(raw.contains("=C5")) << raw.constData();
        expectGatewayLines(raw, c.encoding, c.lines);
    }
}

// A server that does not list 8BITMIME gets no 8-bit data: the Polish
// letters go quoted-printable, each of the gateway's lines still one line
// (no "=" soft break), and Python's mail parser reads the same lines back.
TEST_F(WyslijSms, GatewayMailGoesEightBitOnlyToAServerThatListsIt)
{
    const QString text = QStringLiteral("Szanowny Kliencie, w dniu jutrzejszym w godzinach 8-16 nastąpi "
                                        "przerwa w dostawie usług = prace serwisowe, prosimy o wyrozumiałość "
                                        "i cierpliwość.\nPrzepraszamy");
    const QString lines = QStringLiteral(" Nadawca: Sieć Łódź\nh4slo\n---\n") + text +
                          QStringLiteral("\nPozdrawiamy, Łukasz\nEND\nSENDER: ORLIX \n\n");
    const struct
    {
        QStringList serverArgs;
        const char* encoding;
    } cases[] = {{{}, "8bit"}, {{QStringLiteral("--no-8bitmime")}, "quoted-printable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        TSmtpTestServer server(c.serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        server.WriteMailSettings();
        WriteIniString(OperatorId, QStringLiteral("PocztaOrlixPodpis"), QString());
        SetSmsGateway(QStringLiteral("Sieć Łódź"), QStringLiteral("h4slo"),
                      QStringLiteral("Pozdrawiamy, Łukasz"), false);
        ASSERT_TRUE(SendSms(QStringLiteral("600100200"), text, 0));
        const QByteArray raw = server.RawMessages().value(0);
        bool eightBitBytes = false;
        for (char ch : raw)
            eightBitBytes = eightBitBytes || uchar(ch) > 0x7e;
        EXPECT_EQ(eightBitBytes, QByteArray(c.encoding) == "8bit") << raw.constData();
        EXPECT_FALSE(raw.contains("=\r\n")) << "no soft break inside a line of the gateway";
        expectGatewayLines(raw, c.encoding, lines);
    }
}

// The default mail mode hands messages to the desktop mail program: an SMS
// would open a composer showing the gateway password, a bulk run one
// composer per subscriber. Both are refused before anything starts.
TEST_F(WyslijSms, DesktopMailModeRefusesSmsAndBulkRunsWithoutStartingTheMailProgram)
{
    SetSmsGateway(QString(), QStringLiteral("h4slo"), QString(), true);
    WriteIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), 0);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("xdg-args"));
    qputenv("ORLIX_XDG_EMAIL", ORLIX_SOURCE_DIR "/tests/printouts/smtp/fake_xdg_email.sh");
    qputenv("ORLIX_TEST_XDG_OUT", out.toLocal8Bit());
    AddPerson(QStringLiteral("Nowak"), QStringLiteral("Anna"), 1, QStringLiteral("600100201"));
    const QString refusal = QStringLiteral(
        "Wiadomości SMS i wysyłka do wielu adresatów wychodzą tylko bezpośrednio z programu. Ustaw w "
        "konfiguracji (Wysyłanie poczty) opcję „Bezpośrednio z ORLIX'a” i dane serwera SMTP.");

    TFormWyslijSms* w = FormWyslijSms();
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk" : "single");
        TMD::ClearRecorded();
        w->RecipientKind = QStringLiteral("U");
        w->Phone1 = QStringLiteral("600100201");
        w->BulkMode = bulk;
        w->BulkCountSql = QStringLiteral("select count(*) from vUserdb where U_INDEX>:p1");
        w->BulkListSql = QStringLiteral("select U_INDEX, U_TEL1, U_TEL2 from vUserdb where U_INDEX>:p1");
        w->BulkArgs = {0};
        w->show();
        w->Memo1->setPlainText(QStringLiteral("Awaria"));
        w->SendClick();
        EXPECT_EQ(Shown(), QStringList{refusal});
        w->hide();
    }
    // Called directly (service orders send this way) the same.
    TMD::ClearRecorded();
    EXPECT_FALSE(SendSms(QStringLiteral("600100201"), QStringLiteral("Awaria"), 0, MessageBoxCallbacks()));
    EXPECT_EQ(Shown(), QStringList{refusal});
    EXPECT_FALSE(QFile::exists(out)) << "the mail program was started";
    EXPECT_FALSE(LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("Wysyłka SMS: ")));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from WyslaneEmail")), 0);
    qunsetenv("ORLIX_XDG_EMAIL");
    qunsetenv("ORLIX_TEST_XDG_OUT");
}

// Without the gateway's domain nothing goes anywhere: no SMS with the
// password, no balance query; the operator is told what to fill in.
TEST_F(WyslijSms, WithoutTheGatewayDomainNothingIsSentOrAsked)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    SetSmsGateway(QString(), QStringLiteral("h4slo"), QString(), true);
    BillingStandIn(QStringLiteral("OK:123;"));
    WriteIniString(0, QStringLiteral("SMSAdresSalda"), QString());
    // The setting never written at all: no built-in domain.
    S()->ExecQuery(QStringLiteral("delete from INI where I_IDENT=:p1"), {QStringLiteral("SMSDomena")});
    ASSERT_EQ(ReadSmsSettings().domain, QString());
    const QString missing = SmsGatewayMissingText;

    EXPECT_FALSE(SendSms(QStringLiteral("600100200"), QStringLiteral("Awaria"), 0, MessageBoxCallbacks()));
    EXPECT_EQ(Shown(), QStringList{missing});
    const TSmsBalance b = QuerySmsGatewayBalance();
    EXPECT_EQ(b.count, QString());
    EXPECT_EQ(b.error, missing);

    TMD::ClearRecorded();
    TFormWyslijSms* w = FormWyslijSms();
    w->RecipientKind = QStringLiteral("U");
    w->Phone1 = QStringLiteral("600100200");
    w->show();
    EXPECT_EQ(w->Label3->text(), QStringLiteral("Bramka SMS: ") + missing);
    w->Memo1->setPlainText(QStringLiteral("Awaria"));
    w->SendClick();
    EXPECT_EQ(Shown(), QStringList{missing});
    w->hide();
    EXPECT_TRUE(server.Commands().isEmpty()) << "no SMTP connection";
    EXPECT_TRUE(Posted().isEmpty()) << "no balance query";
}

// The gateway's answers reach the operator: why it refused a number, and an
// answer to the balance query that is no count.
TEST_F(WyslijSms, TheGatewaysRefusalAndItsBalanceErrorAreShown)
{
    TSmtpTestServer server({QStringLiteral("--refuse-rcpt"), QStringLiteral("+48600100200@bramka.sms.test")});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    SetSmsGateway(QString(), QStringLiteral("h4slo"), QString(), false);
    BillingStandIn(QStringLiteral("ERROR:Nieprawidlowy login lub haslo;"));

    TFormWyslijSms* w = FormWyslijSms();
    w->RecipientKind = QStringLiteral("U");
    w->Phone1 = QStringLiteral("600100200");
    w->show();
    EXPECT_EQ(w->Label3->text(), QStringLiteral("Bramka SMS: ERROR:Nieprawidlowy login lub haslo;"));
    // 228 characters with Polish letters kept go out as four SMS of 67.
    w->Memo1->setPlainText(QString(227, QLatin1Char('a')) + QStringLiteral("ł"));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("228/4"));
    w->Memo1->setPlainText(QStringLiteral("Awaria"));
    w->SendClick();
    ASSERT_EQ(Shown().size(), 1);
    // The refusal names the gateway's address it refused, then the server's reply.
    EXPECT_TRUE(Shown()[0].startsWith(QStringLiteral(
        "Nie można wysłać wiadomości\r\nSerwer poczty odrzucił wiadomość do +48600100200@bramka.sms.test")))
        << Shown()[0].toStdString();
    EXPECT_TRUE(Shown()[0].contains(QStringLiteral("): 550"))) << Shown()[0].toStdString();
    EXPECT_TRUE(Shown()[0].contains(QStringLiteral("Recipient refused"))) << Shown()[0].toStdString();
    w->hide();
    const QString log = LogLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Mail Błąd 5 (Odmowa): +48600100200@bramka.sms.test ; 550")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Błąd wysyłki sms2email: +48600100200")));

    const struct
    {
        const char* text;
        bool withoutPolish;
        const char* shown;
    } lengths[] = {{"a", false, "1/1"},     {"ł", false, "1/1"},     {"ł", true, "1/1"},
                   {"70ł", false, "70/1"},  {"71ł", false, "71/2"},  {"71ł", true, "71/1"},
                   {"153a", true, "153/1"}, {"161a", true, "161/2"}, {"228ł", false, "228/4"},
                   {"228ł", true, "228/2"}};
    for (const auto& c : lengths) {
        const QString spec = QString::fromUtf8(c.text);
        const int count = spec.size() > 1 ? spec.chopped(1).toInt() : 1;
        const QString typed = QString(count - 1, QLatin1Char('a')) + spec.right(1);
        EXPECT_EQ(SmsLengthIndicator(typed, QString(), c.withoutPolish), QString::fromLatin1(c.shown))
            << c.text << " " << c.withoutPolish;
    }
}

// The counter tells the SMS the gateway bills: GSM 03.38 septets, its
// extension characters as two, a text with a character outside the
// alphabet as UCS-2, at each part boundary.
TEST(SmsLengthCounter, CountsGsmSeptetsExtensionCharactersAndUcs2Parts)
{
    const auto a = [](int n) { return QString(n, QLatin1Char('a')); };
    const struct
    {
        const char* rule;
        QString text;
        bool withoutPolish;
        const char* shown;
    } cases[] = {
        {"160 GSM characters: one SMS", a(160), true, "160/1"},
        {"161: two parts of 153", a(161), true, "161/2"},
        {"306: still two", a(306), true, "306/2"},
        {"307: three", a(307), true, "307/3"},
        {"an extension character is two septets: 160 septets in one", a(158) + QStringLiteral("["), true,
         "159/1"},
        {"159 letters and \"[\" are 161 septets: two parts", a(159) + QStringLiteral("["), true, "160/2"},
        {"every extension character counts twice", QStringLiteral("{}[]~\\^|€").repeated(9), true, "81/2"},
        {"80 euro signs fill one SMS", QString(80, QChar(0x20AC)), true, "80/1"},
        {"an escape never splits across parts", a(152) + QStringLiteral("{") + a(152), true, "305/3"},
        {"a Polish letter kept: UCS-2, 70 in one", a(69) + QStringLiteral("ł"), false, "70/1"},
        {"71 in UCS-2: parts of 67", a(70) + QStringLiteral("ł"), false, "71/2"},
        {"134 in UCS-2: two parts", a(133) + QStringLiteral("ł"), false, "134/2"},
        {"135 in UCS-2: three", a(134) + QStringLiteral("ł"), false, "135/3"},
        {"a Polish letter replaced stays GSM", a(159) + QStringLiteral("ł"), true, "160/1"},
        {"a character no GSM table has makes it UCS-2", a(100) + QStringLiteral("`"), true, "101/2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmsLengthIndicator(c.text, QString(), c.withoutPolish), QString::fromLatin1(c.shown))
            << c.rule;
    // The signature counts as well.
    EXPECT_EQ(SmsLengthIndicator(a(151), QStringLiteral("~~~~~"), true), QStringLiteral("156/2"));
}
