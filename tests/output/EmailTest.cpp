#include "output/Email.h"

#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "output/MimeMessage.h"
#include "output/SmtpClient.h"
#include "platform/CurlText.h"
#include "platform/DesktopMail.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/SocksTestProxy.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <optional>

namespace {

const QString kFrom = QStringLiteral("biuro@orlix.test");
const QString kSignature = QStringLiteral("Pozdrawiamy\r\nBiuro Obsługi");
const QString kPolish = QStringLiteral("zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");

QString normalLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QStringList jsonStrings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

QStringList rcptOf(const QList<QJsonObject>& messages)
{
    QStringList out;
    for (const QJsonObject& m : messages)
        out << jsonStrings(m[QStringLiteral("rcpt_tos")]).join(QLatin1Char(','));
    return out;
}

QString header(const QJsonObject& m, const char* name)
{
    return m[QStringLiteral("headers")].toObject()[QString::fromLatin1(name)].toString();
}

QString todayVariables()
{
    const QDate d = QDate::currentDate();
    return QStringLiteral("%1/%2").arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.year());
}

// ---- rules without a server

TEST(MailPreparation, SettingsFillWhatTheCallerLeavesOpen)
{
    TMailSettings s;
    s.server = QStringLiteral("smtp.ustawienia");
    s.port = 587;
    s.user = QStringLiteral("u");
    s.password = QStringLiteral("p");
    s.fromName = QStringLiteral("Nazwa");
    s.fromAddress = QStringLiteral("od@ustawienia");
    s.bcc = QStringLiteral("kopia@ustawienia");
    s.ssl = true;
    s.signature = QStringLiteral("Podpis");
    const QDate day(2025, 3, 5);

    struct Case
    {
        const char* rule;
        TMailArgs args;
        QString subject;
        QString body;
    };
    const Case cases[] = {
        {"a plain subject gets the prefix and a blank",
         {"a@x", "-", "Faktura", "Treść", "-", "-", "-", "-", "-", "-", 0, "-", 0},
         "[Admin] Faktura",
         QStringLiteral("Treść \r\nPodpis")},
        {"an exclamation mark drops itself and the prefix",
         {"a@x", "-", "!Faktura", "Treść", "-", "-", "-", "-", "-", "-", 0, "-", 0},
         "Faktura",
         QStringLiteral("Treść \r\nPodpis")},
        {"an open subject is the prefix and a blank",
         {"a@x", "-", "-", "x", "-", "-", "-", "-", "-", "-", 0, "-", 0},
         "[Admin] ",
         "x \r\nPodpis"},
        {"date variables of the subject only",
         {"a@x", "-", "!<#D>.<#M>.<#Y> <#m>", "<#Y>", "-", "-", "-", "-", "-", "-", 0, "-", 0},
         QStringLiteral("5.03.2025 marzec"),
         "<#Y> \r\nPodpis"},
        {"an open body is the settings' message",
         {"a@x", "-", "!s", "-", "-", "-", "-", "-", "-", "-", 0, "-", 0},
         "s",
         "Wiadomosc od administratora \r\nPodpis"},
        {"an empty body too",
         {"a@x", "-", "!s", "", "-", "-", "-", "-", "-", "-", 0, "-", 0},
         "s",
         "Wiadomosc od administratora \r\nPodpis"},
    };
    for (const Case& c : cases) {
        const TPreparedMail p = PrepareMail(c.args, s, day);
        EXPECT_EQ(p.subject, c.subject) << c.rule;
        EXPECT_EQ(p.body, c.body) << c.rule;
    }

    TMailSettings noPrefix = s;
    noPrefix.subjectPrefix.clear();
    EXPECT_EQ(PrepareMail(cases[0].args, noPrefix, day).subject, QStringLiteral("Faktura"))
        << "an empty prefix leaves no blank";

    const TPreparedMail open = PrepareMail(cases[0].args, s, day);
    EXPECT_EQ(open.server, s.server);
    EXPECT_EQ(open.port, 587);
    EXPECT_EQ(open.user, s.user);
    EXPECT_EQ(open.password, s.password);
    EXPECT_EQ(open.fromName, s.fromName);
    EXPECT_EQ(open.fromAddress, s.fromAddress);
    EXPECT_EQ(open.bcc, s.bcc);
    EXPECT_TRUE(open.ssl);
    EXPECT_EQ(open.attachments, QString());

    const TMailArgs given{"a@x", "f.pdf", "s", "b", "", "N", "od@x", "h", "l", "h2", 2525, "N", 9};
    const TPreparedMail p = PrepareMail(given, s, day);
    EXPECT_EQ(p.server, QStringLiteral("h"));
    EXPECT_EQ(p.port, 2525);
    EXPECT_EQ(p.bcc, QString()) << "an empty Bcc means no copy, not the setting";
    EXPECT_FALSE(p.ssl);
    EXPECT_EQ(p.attachments, QStringLiteral("f.pdf"));
    EXPECT_EQ(p.userIndex, 9);
    EXPECT_TRUE(
        PrepareMail({"a", "-", "s", "b", "-", "-", "-", "-", "-", "-", 0, "T", 0}, TMailSettings(), day).ssl);
}

TEST(MailPreparation, SemicolonListsSkipEmptyItems)
{
    struct Case
    {
        QString text;
        bool trim;
        QStringList items;
    };
    const Case cases[] = {
        {"a@x;b@x;", true, {"a@x", "b@x"}},
        {";; a@x ;  ;b@x", true, {"a@x", "b@x"}},
        {" /tmp/a b.pdf;/tmp/c.pdf;", false, {" /tmp/a b.pdf", "/tmp/c.pdf"}},
        {"", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitMailList(c.text, c.trim), c.items) << c.text.toStdString();
}

TEST(MailPreparation, MessageIdIsThreeSignedNumbersAndTheSender)
{
    QRandomGenerator random(12345);
    const QRegularExpression shape(QStringLiteral("^00(-?\\d+)(-?\\d+)(-?\\d+)biuro@orlix\\.test$"));
    bool negativeSeen = false;
    for (int i = 0; i < 200; ++i) {
        const QString id = MakeMessageId(kFrom, random);
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        negativeSeen = negativeSeen || id.mid(2).contains(QLatin1Char('-'));
    }
    EXPECT_TRUE(negativeSeen) << "numbers above 2^31 are written as negative 32-bit values";
}

TEST(MailPreparation, QuotedPrintableKeepsLinesShortAndBlankLineEndsVisible)
{
    const QByteArray qp = EncodeQuotedPrintable(QString(120, QLatin1Char('x')) + QStringLiteral(" \r\nąb="));
    for (const QByteArray& line : qp.split('\n'))
        EXPECT_LE(line.trimmed().size(), 76);
    EXPECT_TRUE(qp.contains("=20\r\n=C4=85b=3D")) << qp.constData();
}

// ---- through a real SMTP server

class EmailTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        m_savedHost = HostId;
        m_savedOperator = OperatorId;
        m_savedLevel = OperatorRightsLevel;
        HostId = QStringLiteral("02-00-00-00-00-01");
        OperatorId = 3;
        OperatorRightsLevel = 0;
        TMD::ClearRecorded();
        TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
        ASSERT_TRUE(m_files.isValid());
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        qunsetenv("ORLIX_XDG_EMAIL");
        qunsetenv("ORLIX_TEST_XDG_OUT");
        qunsetenv("ORLIX_TEST_XDG_EXIT");
        HostId = m_savedHost;
        OperatorId = m_savedOperator;
        OperatorRightsLevel = m_savedLevel;
        DbTest::TearDown();
    }

    // No Mail log line when start is empty, else exactly one with " : " + start.
    void ExpectMailLog(const QString& start)
    {
        const QStringList log = MailLogLines();
        if (start.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('|')).toStdString();
            return;
        }
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QStringLiteral(" : ") + start)) << log[0].toStdString();
    }
    // The server's own certificate is named in the settings, as an office
    // with a self-signed server does.
    void UseServer(const TSmtpTestServer& server)
    {
        UseServer(server.Port());
        WriteIniString(0, QString::fromLatin1(MailCertificateSetting), server.CertificatePath());
    }
    void UseServer(int port, int sendKind = 1)
    {
        WriteIniString(0, QStringLiteral("PocztaOrlixSerwer"), QStringLiteral("127.0.0.1"));
        WriteIniInteger(0, QStringLiteral("PocztaOrlixPort"), port);
        WriteIniString(0, QStringLiteral("PocztaOrlixUser"), TSmtpTestServer::User);
        WriteIniString(0, QStringLiteral("PocztaOrlixHaslo"), TSmtpTestServer::Password);
        WriteIniString(0, QStringLiteral("PocztaOrlixFromNazwa"), QStringLiteral("Biuro Łącznik"));
        WriteIniString(0, QStringLiteral("PocztaOrlixFromAdres"), kFrom);
        WriteIniInteger(0, QStringLiteral("RodzajWysylaniaMaili"), sendKind);
        WriteIniString(OperatorId, QStringLiteral("PocztaOrlixPodpis"), kSignature);
    }

    QString WriteFile(const QString& name, const QByteArray& data)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    struct Row
    {
        QString email, subject, body, attachments;
        int operatorId, userIndex, secondsAgo;
    };
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        auto q = S()->OpenQuery(QStringLiteral(
            "select EMW_EMAIL, EMW_TEMAT, EMW_TRESC, EMW_ZALACZNIK, EMW_OPERATORID, EMW_INDEXUSER, "
            "timestampdiff(SECOND, EMW_DATAWYSYLKI, now()) as AGO from WyslaneEmail order by EMW_INDEX"));
        for (; !q->Eof(); q->Next())
            rows.push_back({q->FieldByName(QStringLiteral("EMW_EMAIL"))->AsString(),
                            q->FieldByName(QStringLiteral("EMW_TEMAT"))->AsString(),
                            q->FieldByName(QStringLiteral("EMW_TRESC"))->AsString(),
                            q->FieldByName(QStringLiteral("EMW_ZALACZNIK"))->AsString(),
                            q->FieldByName(QStringLiteral("EMW_OPERATORID"))->AsInteger(),
                            q->FieldByName(QStringLiteral("EMW_INDEXUSER"))->AsInteger(),
                            q->FieldByName(QStringLiteral("AGO"))->AsInteger()});
        return rows;
    }
    QStringList RowEmails()
    {
        QStringList out;
        for (const Row& r : Rows())
            out << r.email;
        return out;
    }
    QStringList MailLogLines()
    {
        return S()->GetQueryValuesAsList(
            QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like :p1 order by LOG_INDEX"),
            {QStringLiteral("%Mail B%")});
    }

    QTemporaryDir m_files;

private:
    QString m_savedHost;
    int m_savedOperator = 0;
    int m_savedLevel = 0;
};

TEST_F(EmailTest, AMessageWhoseAttachmentCannotBeReadIsNotSentWithoutIt)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    const QString pdf = WriteFile(QStringLiteral("faktura.pdf"), QByteArray("%PDF-1.4"));
    const QString folder = m_files.filePath(QStringLiteral("F_1_03_2025.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        QString name, attachments;
    } rows[] = {
        {QStringLiteral("missing"), m_files.filePath(QStringLiteral("brak.pdf")) + QLatin1Char(';') + pdf},
        {QStringLiteral("folder"), folder}};
    for (const auto& row : rows) {
        const int result =
            SendEmail(QStringLiteral("jan@orlix.test"), row.attachments, QStringLiteral("Faktura"),
                      QStringLiteral("Dzień dobry"), QStringLiteral("-"), QStringLiteral("-"),
                      QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0,
                      QStringLiteral("N"), 42, MessageBoxCallbacks());
        EXPECT_EQ(result, 1) << row.name.toStdString();
        EXPECT_TRUE(LastMailRefusal().contains(QStringLiteral("Nie można odczytać załącznika")))
            << row.name.toStdString() << " " << LastMailRefusal().toStdString();
    }
    EXPECT_TRUE(server.Messages().isEmpty());
}

// The relay takes the message's data and goes away before it answers: no
// row, a log line for the check, and the caller's message names whom and
// what, saying the mail may not have arrived rather than that it was refused.
TEST_F(EmailTest, AConnectionLostAfterTheDataNamesTheRecipientAndTheDocument)
{
    TSmtpTestServer server({QStringLiteral("--drop-in-data"), QStringLiteral("1")});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    const QString pdf = WriteFile(QStringLiteral("F_7_03_2025.pdf"), QByteArray("%PDF-1.4"));
    const int result = SendEmail(QStringLiteral("jan@orlix.test"), pdf, QStringLiteral("Faktura"),
                                 QStringLiteral("Dzień dobry"), QStringLiteral("-"), QStringLiteral("-"),
                                 QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                 QStringLiteral("-"), 0, QStringLiteral("N"), 42, MessageBoxCallbacks());
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(server.Messages().isEmpty());
    EXPECT_TRUE(Rows().empty());
    ExpectMailLog(QStringLiteral("Mail Błąd 3 (Połączenie): jan@orlix.test ; "));
    EXPECT_EQ(LastMailRefusal(),
              QStringLiteral("Serwer poczty nie potwierdził wiadomości do jan@orlix.test (F_7_03_2025.pdf): "
                             "Połączenie z serwerem poczty zostało zerwane po wysłaniu wiadomości, zanim "
                             "serwer potwierdził jej przyjęcie: wiadomość mogła nie dotrzeć."));
}

TEST_F(EmailTest, EachRecipientAndTheBccCopyGetTheirOwnMessageWithTheAttachments)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    WriteIniString(0, QStringLiteral("PocztaOrlixBCC"), QStringLiteral("kopia@orlix.test"));

    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary += char(i % 256);
    const QString pdf = WriteFile(QStringLiteral("Faktura ŁÓDŹ żółw.pdf"), binary);
    const QString attachments = pdf;
    const QString body = QStringLiteral("Dzień dobry,\r\nw załączniku faktura. ") + kPolish +
                         QLatin1Char(' ') + QString(100, QLatin1Char('=')) +
                         QStringLiteral("  \r\n.\r\nkoniec");

    const int result =
        SendEmail(QStringLiteral("jan@orlix.test;anna@orlix.test;"), attachments,
                  QStringLiteral("Faktura <#M>/<#Y> ") + kPolish, body, QStringLiteral("-"),
                  QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                  QStringLiteral("-"), 0, QStringLiteral("N"), 42, MessageBoxCallbacks());
    EXPECT_EQ(result, 0);

    const QString subject =
        QStringLiteral("[Admin] Faktura ") + todayVariables() + QLatin1Char(' ') + kPolish;
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(rcptOf(messages), QStringList({"jan@orlix.test", "anna@orlix.test", "kopia@orlix.test"}));
    const QStringList subjects{subject, subject,
                               subject + QStringLiteral(" (jan@orlix.test;anna@orlix.test;)")};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject& m = messages[i];
        EXPECT_EQ(m[QStringLiteral("subject")].toString(), subjects[i]);
        EXPECT_EQ(m[QStringLiteral("mail_from")].toString(), kFrom);
        EXPECT_EQ(header(m, "To"), jsonStrings(m[QStringLiteral("rcpt_tos")]).value(0));
        EXPECT_EQ(header(m, "From"), QStringLiteral("Biuro Łącznik <biuro@orlix.test>"));
        EXPECT_EQ(header(m, "X-Mailer"), QStringLiteral("Orlix4SQL"));
        EXPECT_EQ(header(m, "List-Unsubscribe"), QStringLiteral("<mailto:biuro@orlix.test>"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<00(-?\\d+){3}biuro@orlix\\.test>$"))
                        .match(header(m, "Message-ID"))
                        .hasMatch())
            << header(m, "Message-ID").toStdString();
        EXPECT_TRUE(m[QStringLiteral("authenticated")].toBool());
        EXPECT_EQ(m[QStringLiteral("content_type")].toString(), QStringLiteral("multipart/mixed"));

        const QJsonArray parts = m[QStringLiteral("parts")].toArray();
        ASSERT_EQ(parts.size(), 2) << "the missing first file is skipped";
        const QJsonObject text = parts[0].toObject();
        EXPECT_EQ(text[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
        EXPECT_EQ(normalLines(text[QStringLiteral("text")].toString()),
                  normalLines(body + QStringLiteral(" \r\n") + kSignature));
        const QJsonObject file = parts[1].toObject();
        EXPECT_EQ(file[QStringLiteral("filename")].toString(), QStringLiteral("Faktura ŁÓDŹ żółw.pdf"));
        EXPECT_EQ(QByteArray::fromBase64(file[QStringLiteral("data_b64")].toString().toLatin1()), binary);
    }

    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    const QStringList emails{"jan@orlix.test", "anna@orlix.test", "kopia@orlix.test"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].email, emails[int(i)]);
        EXPECT_EQ(rows[i].subject, subject) << "the row keeps the subject without the copy mark";
        EXPECT_EQ(rows[i].body, body + QStringLiteral(" \r\n") + kSignature);
        EXPECT_EQ(rows[i].attachments, attachments);
        EXPECT_EQ(rows[i].operatorId, 3);
        EXPECT_EQ(rows[i].userIndex, 42);
        EXPECT_GE(rows[i].secondsAgo, 0);
        EXPECT_LT(rows[i].secondsAgo, 120) << "the sending time is stamped";
    }
    EXPECT_TRUE(MailLogLines().isEmpty());
}

// Every kind of message read back by Python's mail parser as mail clients
// built on it read it: no defect, header lines within 78 characters, the
// attachment under its exact name (RFC 2231) with a plain ASCII name beside
// it, and the SMS gateway's lines as they were written.
TEST_F(EmailTest, EveryMessageKindIsReadByAStandardMailParserWithoutDefects)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    WriteIniString(0, QStringLiteral("PocztaOrlixFromNazwa"),
                   QStringLiteral("Biuro \"Łącznik\", Sp. z o.o."));
    const QString shortName = QStringLiteral("Faktura ŁÓDŹ żółw.pdf");
    const QString longName =
        QStringLiteral("Faktura VAT nr FV 1234 z dnia 2026-03-31 dla Przedsiębiorstwa Usługowego "
                       "Żółć, Gęś i Jaźń spółka jawna (kopia).pdf");
    const QString pdf1 = WriteFile(shortName, QByteArray("%PDF-1.4 one"));
    const QString pdf2 = WriteFile(longName, QByteArray("%PDF-1.4 two"));
    const QString plainName = WriteFile(QStringLiteral("umowa-2026.pdf"), QByteArray("%PDF-1.4 three"));
    const QString dash = QStringLiteral("-");
    const QString longSubject = QStringLiteral("Przypomnienie o zaległej płatności za usługi "
                                               "dostępu do Internetu w miesiącu marcu ") +
                                kPolish;
    const QString smsBody = QStringLiteral(" Nadawca: Sieć Łódź\r\nh4slo\r\n---\r\n") +
                            QString(90, QLatin1Char('x')) + QStringLiteral(" = żółw\r\nEND\r\nSENDER: ORLIX");
    struct Case
    {
        const char* kind;
        QString mode, attachments, subject, body;
        QStringList files; // exact names of the attachments
    };
    const Case cases[] = {
        {"plain, ASCII", "EMAIL", "", "!Test", "Tekst", {}},
        {"plain, a long Polish subject", "EMAIL", "", longSubject, kPolish, {}},
        {"a PDF with Polish letters in its name", "EMAIL", pdf1, "Faktura", "W załączniku", {shortName}},
        {"two files, one with a long Polish name",
         "EMAIL",
         pdf2 + QLatin1Char(';') + plainName,
         "Dokumenty",
         "W załączniku",
         {longName, QStringLiteral("umowa-2026.pdf")}},
        {"SMS gateway mode", "SMS", pdf1, "SMS Żółkiewski Jan", smsBody, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(SendEmailEx(c.mode, QStringLiteral("jan@orlix.test"), c.attachments, c.subject, c.body,
                              dash, dash, dash, dash, dash, dash, 0, dash, 0, MessageBoxCallbacks()),
                  0);
        const QByteArray raw = server.RawMessages().value(n++);
        const TMailReadBack back = ReadMailBack(raw);
        ASSERT_TRUE(back.ran) << "python3 read_mail.py";
        EXPECT_TRUE(back.defects.isEmpty()) << back.defects.join(QLatin1Char('\n')).toStdString() << "\n"
                                            << raw.left(3000).constData();
        EXPECT_LE(back.longestHeaderLine, 78) << raw.left(3000).constData();
        EXPECT_EQ(back.from, QStringLiteral("\"Biuro \\\"Łącznik\\\", Sp. z o.o.\" <biuro@orlix.test>"));
        const QString subject = c.subject.startsWith(QLatin1Char('!'))
                                    ? c.subject.mid(1)
                                    : QStringLiteral("[Admin] ") + c.subject;
        EXPECT_EQ(back.subject, subject);
        QStringList files, typeNames;
        for (const QJsonValue& p : back.parts) {
            const QJsonObject o = p.toObject();
            if (!o[QStringLiteral("filename")].isNull()) files << o[QStringLiteral("filename")].toString();
            if (!o[QStringLiteral("type_name")].isNull())
                typeNames << o[QStringLiteral("type_name")].toString();
        }
        EXPECT_EQ(files, c.files);
        for (const QString& name : typeNames)
            for (QChar ch : name)
                EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() < 0x7f) << name.toStdString();
        if (c.mode == QLatin1String("SMS")) {
            ASSERT_EQ(back.parts.size(), 1);
            const QJsonObject text = back.parts[0].toObject();
            EXPECT_EQ(text[QStringLiteral("transfer_encoding")].toString(), QStringLiteral("8bit"));
            // The lines the gateway reads between "---" and "END", whole.
            EXPECT_EQ(normalLines(text[QStringLiteral("text")].toString()).toStdString(),
                      normalLines(smsBody + QStringLiteral(" \r\n") + kSignature + QLatin1Char('\n'))
                          .toStdString());
            EXPECT_FALSE(raw.contains("=C5")) << raw.constData();
        }
    }
    // The PDF names in the type parameter, for readers without RFC 2231.
    EXPECT_TRUE(server.RawMessages().value(2).contains("name=\"Faktura LODZ zolw.pdf\""))
        << server.RawMessages().value(2).constData();
}

TEST_F(EmailTest, ARecipientEqualToTheBccGetsTwoMessagesBothMarked)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    EXPECT_EQ(SendEmail(QStringLiteral("kopia@orlix.test"), QStringLiteral("-"), QStringLiteral("!Test"),
                        QStringLiteral("x"), QStringLiteral("kopia@orlix.test"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0,
                        QStringLiteral("-"), 0, MessageBoxCallbacks()),
              0);
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    for (const QJsonObject& m : messages)
        EXPECT_EQ(m[QStringLiteral("subject")].toString(), QStringLiteral("Test (kopia@orlix.test)"));
    EXPECT_EQ(RowEmails(), QStringList({"kopia@orlix.test", "kopia@orlix.test"}));
}

struct OutcomeCase
{
    const char* rule;
    QStringList serverArgs;
    QString recipients;
    QString user; // "-" = the setting
    int result;
    QStringList delivered;
    QString logLine; // start of the Mail log line after "login : "; empty = none
    int loginAttempts;
};

TEST_F(EmailTest, OutcomesOfRefusalsAndLogins)
{
    const OutcomeCase cases[] = {
        {"every message accepted gives 0", {}, "a@x.test;b@x.test", "-", 0, {"a@x.test", "b@x.test"}, "", 2},
        {"a refused recipient fails the call, the others go out and keep their rows; the reason is logged",
         {"--refuse-rcpt", "b@x.test"},
         "a@x.test;b@x.test;c@x.test",
         "-",
         1,
         {"a@x.test", "c@x.test"},
         "Mail Błąd 5 (Odmowa): b@x.test ; 550 5.1.1 Recipient refused",
         3},
        {"refused message data likewise",
         {"--refuse-data-to", "b@x.test"},
         "a@x.test;b@x.test;c@x.test",
         "-",
         1,
         {"a@x.test", "c@x.test"},
         "Mail Błąd 5 (Odmowa): b@x.test ; 554 5.6.0 Message refused",
         3},
        {"a refused login gives 1, no row and a log line",
         {"--logins-allowed", "0"},
         "a@x.test;b@x.test",
         "-",
         1,
         {},
         "Mail Błąd 2 (Login): 535",
         1},
        {"a login refused at the second recipient keeps the first and stops",
         {"--logins-allowed", "1"},
         "a@x.test;b@x.test;c@x.test",
         "-",
         1,
         {"a@x.test"},
         "Mail Błąd 2 (Login): 535",
         2},
        {"a user set for a server that offers no login gets no message data",
         {"--no-auth"},
         "a@x.test;b@x.test",
         "-",
         1,
         {},
         "Mail Błąd 1 (AuthDone): Serwer poczty 127.0.0.1 nie oferuje logowania (AUTH)",
         0},
        {"without a user the message goes without a login", {}, "a@x.test", "", 0, {"a@x.test"}, "", 0},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
        S()->ExecQuery(QStringLiteral("delete from Log"));
        TSmtpTestServer server(c.serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        UseServer(server);
        const int result =
            SendEmail(c.recipients, QStringLiteral("-"), QStringLiteral("Temat"), QStringLiteral("x"),
                      QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                      c.user, QStringLiteral("-"), 0, QStringLiteral("-"), 0, MessageBoxCallbacks());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rcptOf(server.Messages()), c.delivered);
        EXPECT_EQ(RowEmails(), c.delivered);
        EXPECT_EQ(server.AuthLog().size(), c.loginAttempts)
            << server.AuthLog().join(QLatin1Char('|')).toStdString();
        ExpectMailLog(c.logLine);
        if (c.logLine.contains(QStringLiteral("Login"))) {
            EXPECT_TRUE(MailLogLines().value(0).contains(QStringLiteral(" ; biuro")));
        }
        // The caller's message names whom the message did not reach and what it carried.
        if (c.logLine.contains(QStringLiteral("Odmowa"))) {
            EXPECT_TRUE(LastMailRefusal().startsWith(
                QStringLiteral("Serwer poczty odrzucił wiadomość do b@x.test (")))
                << LastMailRefusal().toStdString();
            EXPECT_TRUE(LastMailRefusal().contains(QStringLiteral("Temat")))
                << LastMailRefusal().toStdString();
        }
    }
}

// A relay that goes away or says no at each stage of the session: the
// operator reads where it ended and that nothing was sent, or the server's
// refusal, never a reply that was a success ("235 ..." after the login) as
// if it were the reason; a run of two messages counts as sent exactly what
// the server took.
TEST_F(EmailTest, EveryStageLostOrRefusedTellsTheOperatorWhatHappened)
{
    const QString lost = QStringLiteral(
        "Połączenie z serwerem poczty zostało zerwane %1, zanim serwer przyjął wiadomość: wiadomości nie "
        "wysłano.");
    const QString login =
        QStringLiteral("Połączenie z serwerem poczty 127.0.0.1 lub logowanie użytkownika „biuro” nie "
                       "powiodło się: ");
    const QString notSent = QStringLiteral("Nie wysłano wiadomości do a@x.test ([Admin] Temat): ");
    const QString refused = QStringLiteral("Serwer poczty odrzucił wiadomość do a@x.test ([Admin] Temat): ");
    struct TCase
    {
        const char* stage;
        bool drop;    // else refused
        QString told; // what the operator reads about the first message
        int sent;     // of a run of two messages
    };
    const TCase cases[] = {
        {"greeting", true,
         QStringLiteral("przyjął połączenie, ale zamknął je bez powitania: logowania nie próbowano."), 0},
        {"greeting", false,
         QStringLiteral(
             "odmówił obsługi połączenia: 554 5.3.2 Service not available. Logowania nie próbowano."),
         0},
        {"ehlo", true, login + lost.arg(QStringLiteral("po przywitaniu (EHLO)")), 0},
        {"ehlo", false, login + QStringLiteral("550 5.7.1 Greeting refused"), 0},
        {"starttls", true, login + lost.arg(QStringLiteral("przy przejściu na szyfrowanie (STARTTLS)")), 0},
        {"starttls", false,
         QStringLiteral("Serwer poczty odmówił szyfrowania (STARTTLS): 454 4.7.0 TLS not available now. "
                        "Połączenie przerwano, hasło nie zostało wysłane."),
         0},
        {"auth", true, login + lost.arg(QStringLiteral("przy logowaniu (AUTH)")), 0},
        {"auth", false, login + QStringLiteral("535 5.7.8 Authentication credentials invalid"), 0},
        {"mail", true, notSent + lost.arg(QStringLiteral("po podaniu nadawcy (MAIL FROM)")), 1},
        {"mail", false, refused + QStringLiteral("550 5.7.1 Sender refused"), 1},
        {"rcpt", true, notSent + lost.arg(QStringLiteral("po podaniu adresata (RCPT TO)")), 1},
        {"rcpt", false, refused + QStringLiteral("550 5.1.1 Recipient refused"), 1},
        {"data", true, notSent + lost.arg(QStringLiteral("po poleceniu DATA, przed treścią wiadomości")), 1},
        {"data", false, refused + QStringLiteral("554 5.5.1 Transaction refused"), 1},
        {"end", true,
         QStringLiteral(
             "Serwer poczty nie potwierdził wiadomości do a@x.test ([Admin] Temat): Połączenie z serwerem "
             "poczty zostało zerwane po wysłaniu wiadomości, zanim serwer potwierdził jej "
             "przyjęcie: wiadomość mogła nie dotrzeć."),
         1},
        {"end", false, refused + QStringLiteral("554 5.6.0 Message refused"), 1},
    };
    // A reply that was a success, quoted: "235 ...", "250-...", "354 ...".
    const QRegularExpression success(QStringLiteral("(^|[\\s:(])(2\\d\\d|354)[ -]"));
    auto send = [](const QString& to) {
        return SendEmail(to, QStringLiteral("-"), QStringLiteral("Temat"), QStringLiteral("x"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0,
                         MessageBoxCallbacks());
    };
    auto shown = [] {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts.join(QLatin1Char('|'));
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.drop ? "lost at " : "refused at ") + c.stage);
        const QStringList args{QString::fromLatin1(c.drop ? "--drop-at" : "--refuse-at"),
                               QString::fromLatin1(c.stage)};
        {
            TSmtpTestServer server(args);
            ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
            UseServer(server);
            TMD::ClearRecorded();
            const int result = send(QStringLiteral("a@x.test"));
            EXPECT_EQ(result, MailNotSent);
            TellMailOutcome(result, QStringLiteral("Wysłano."), QStringLiteral("Nie wysłano wiadomości."),
                            MessageBoxCallbacks());
            EXPECT_TRUE(shown().contains(c.told)) << shown().toStdString();
            EXPECT_FALSE(shown().contains(success)) << shown().toStdString();
            EXPECT_TRUE(server.Messages().isEmpty());
        }
        TSmtpTestServer server(args);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        UseServer(server);
        TMD::ClearRecorded();
        TMailRunReport run;
        {
            TMailBatch batch(&run);
            send(QStringLiteral("a@x.test"));
            send(QStringLiteral("b@x.test"));
        }
        EXPECT_EQ(run.Sent(), c.sent);
        EXPECT_EQ(int(server.Messages().size()), c.sent);
        EXPECT_EQ(run.NotSent(), 2 - c.sent);
        TellMailRun(run, MessageBoxCallbacks());
        EXPECT_TRUE(shown().startsWith(QStringLiteral("Nie wysłano: %1").arg(2 - c.sent)))
            << shown().toStdString();
        EXPECT_TRUE(shown().contains(c.told)) << shown().toStdString();
        EXPECT_FALSE(shown().contains(success)) << shown().toStdString();
    }
}

// A relay whose answer of many lines ends after its first: before the
// message the session ended with nothing taken; after the whole message a
// "250-" begun may mean the server keeps it, so it is told as unconfirmed,
// never as not sent (sending it again would make a duplicate).
TEST_F(EmailTest, AnAnswerCutAfterItsFirstLineIsToldByWhereItCame)
{
    const QString lost = QStringLiteral(
        "Połączenie z serwerem poczty zostało zerwane %1, zanim serwer przyjął wiadomość: wiadomości nie "
        "wysłano.");
    struct TCase
    {
        const char* stage;
        QString told; // what the operator reads about the first message
        int sent;     // of a run of two messages, as the run counts them
        int kept;     // of those, as the server kept them
    };
    const TCase cases[] = {
        {"ehlo",
         QStringLiteral("Połączenie z serwerem poczty 127.0.0.1 lub logowanie użytkownika „biuro” nie "
                        "powiodło się: ") +
             lost.arg(QStringLiteral("po przywitaniu (EHLO)")),
         0, 0},
        {"rcpt",
         QStringLiteral("Nie wysłano wiadomości do a@x.test ([Admin] Temat): ") +
             lost.arg(QStringLiteral("po podaniu adresata (RCPT TO)")),
         1, 1},
        {"end",
         QStringLiteral(
             "Serwer poczty nie potwierdził wiadomości do a@x.test ([Admin] Temat): Połączenie z "
             "serwerem poczty zostało zerwane po wysłaniu wiadomości, zanim serwer potwierdził jej "
             "przyjęcie: wiadomość mogła nie dotrzeć."),
         1, 2},
    };
    auto send = [](const QString& to) {
        return SendEmail(to, QStringLiteral("-"), QStringLiteral("Temat"), QStringLiteral("x"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0,
                         MessageBoxCallbacks());
    };
    auto shown = [] {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts.join(QLatin1Char('|'));
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("cut at ") + c.stage);
        const QStringList args{QStringLiteral("--cut-at"), QString::fromLatin1(c.stage)};
        TSmtpTestServer server(args);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        UseServer(server);
        TMD::ClearRecorded();
        TMailRunReport run;
        {
            TMailBatch batch(&run);
            send(QStringLiteral("a@x.test"));
            send(QStringLiteral("b@x.test"));
        }
        EXPECT_EQ(run.Sent(), c.sent);
        EXPECT_EQ(run.NotSent(), 2 - c.sent);
        EXPECT_EQ(int(server.Messages().size()), c.kept);
        TellMailRun(run, MessageBoxCallbacks());
        EXPECT_TRUE(shown().contains(c.told)) << shown().toStdString();
        EXPECT_FALSE(shown().contains(QStringLiteral("250-"))) << shown().toStdString();
    }
}

// A mail server that cannot be reached, or that takes the connection and
// never says a word, is told as such, with its address and port: no login
// was tried, so neither the operator nor the activity log reads of one. A
// server that greets and then goes silent at the login is a login that failed.
TEST_F(EmailTest, AServerThatIsNotReachedOrNeverAnswersIsNotToldAsALogin)
{
    struct TCase
    {
        const char* rule;
        enum
        {
            NothingListening,
            NeverConnected,
            Server,
        } where;
        QStringList serverArgs;
        QString told; // what the operator reads, after "... (port N)" when it starts with ":" or " "
        QString log;  // the start of the activity log's line
        QString ssl = QStringLiteral("-"); // "T": TLS from the first byte
    };
    const QString unreachable = QStringLiteral("Mail Błąd 2 (Serwer niedostępny): ");
    const TCase cases[] = {
        {"a port nothing listens on",
         TCase::NothingListening,
         {},
         QStringLiteral(": nie można połączyć się z serwerem"),
         unreachable + QStringLiteral("Nie udało się połączyć z serwerem poczty 127.0.0.1 (port ")},
        {"a connection that is never made and times out",
         TCase::NeverConnected,
         {},
         QStringLiteral(": serwer nie odpowiedział w wyznaczonym czasie. Logowania nie próbowano."),
         unreachable + QStringLiteral("Nie udało się połączyć z serwerem poczty 127.0.0.1 (port ")},
        {"a server that takes the connection and closes it at once",
         TCase::Server,
         {"--drop-at", "greeting"},
         QStringLiteral(" przyjął połączenie, ale zamknął je bez powitania: logowania nie próbowano."),
         unreachable + QStringLiteral("Serwer poczty 127.0.0.1 (port ")},
        {"a server that takes the connection and never answers",
         TCase::Server,
         {"--stall-at", "greeting"},
         QStringLiteral(" przyjął połączenie, ale nie przywitał się w wyznaczonym czasie: logowania nie "
                        "próbowano."),
         unreachable + QStringLiteral("Serwer poczty 127.0.0.1 (port ")},
        {"a server that greets and never answers the login",
         TCase::Server,
         {"--stall-at", "auth"},
         QStringLiteral("Połączenie z serwerem poczty 127.0.0.1 lub logowanie użytkownika „biuro” nie "
                        "powiodło się: Połączenie z serwerem poczty zostało przerwane (serwer nie "
                        "odpowiedział w wyznaczonym czasie) przy logowaniu (AUTH)"),
         QStringLiteral("Mail Błąd 2 (Login): ")},
        {"TLS from the first byte to a server that greets in plain text",
         TCase::Server,
         {"--plain"},
         QStringLiteral(" przyjął połączenie, ale nie nawiązał połączenia szyfrowanego (SSL/TLS): logowania "
                        "nie próbowano."),
         unreachable + QStringLiteral("Serwer poczty 127.0.0.1 (port "),
         QStringLiteral("T")},
    };
    // The test's patience, not the program's.
    struct TShortWait
    {
        int saved = SmtpConnectTimeoutMs;
        TShortWait() { SmtpConnectTimeoutMs = 1500; }
        ~TShortWait() { SmtpConnectTimeoutMs = saved; }
    } shortWait;
    auto send = [](const QString& to, const QString& ssl) {
        return SendEmail(to, QStringLiteral("-"), QStringLiteral("Temat"), QStringLiteral("x"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-"), 0, ssl, 0, MessageBoxCallbacks());
    };
    auto shown = [] {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts.join(QLatin1Char('|'));
    };
    const TUnreachablePorts ports;
    ASSERT_GT(ports.Closed(), 0);
    ASSERT_GT(ports.Full(), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        // Once a single message, once a run of two.
        for (const bool run : {false, true}) {
            SCOPED_TRACE(run ? "run" : "single");
            std::optional<TSmtpTestServer> server;
            int port = c.where == TCase::NothingListening ? ports.Closed() : ports.Full();
            if (c.where == TCase::Server) {
                server.emplace(c.serverArgs);
                ASSERT_TRUE(server->Started()) << server->StartError().toStdString();
                UseServer(*server);
                port = server->Port();
            } else {
                UseServer(port);
            }
            S()->ExecQuery(QStringLiteral("delete from Log"));
            TMD::ClearRecorded();
            if (run) {
                TMailRunReport report;
                {
                    TMailBatch batch(&report);
                    send(QStringLiteral("a@x.test"), c.ssl);
                    send(QStringLiteral("b@x.test"), c.ssl);
                }
                EXPECT_EQ(report.Sent(), 0);
                EXPECT_EQ(report.NotSent(), 2);
                TellMailRun(report, MessageBoxCallbacks());
            } else {
                const int result = send(QStringLiteral("a@x.test"), c.ssl);
                EXPECT_EQ(result, MailNotSent);
                TellMailOutcome(result, QStringLiteral("Wysłano."), QStringLiteral("Nie wysłano wiadomości."),
                                MessageBoxCallbacks());
            }
            const QString where = QStringLiteral("127.0.0.1 (port %1)").arg(port);
            const bool atPort = c.told.startsWith(QLatin1Char(':')) || c.told.startsWith(QLatin1Char(' '));
            EXPECT_TRUE(shown().contains(atPort ? where + c.told : c.told)) << shown().toStdString();
            if (c.log != QStringLiteral("Mail Błąd 2 (Login): ")) {
                EXPECT_FALSE(shown().contains(QStringLiteral("logowanie użytkownika")))
                    << shown().toStdString();
                if (server) {
                    EXPECT_TRUE(server->AuthLog().isEmpty());
                }
            }
            const QStringList log = MailLogLines();
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(log[0].contains(QStringLiteral(" : ") + c.log)) << log[0].toStdString();
            if (c.log.startsWith(unreachable)) {
                EXPECT_TRUE(log[0].contains(where)) << log[0].toStdString();
            }
            EXPECT_TRUE(Rows().empty());
        }
    }
}

// A server whose greeting refuses service (421 closing, 554 no service
// for you) ended the connection before any login: the operator and the
// activity log read the server's own words as its refusal, never as a
// failed login of the user; the log keeps its code 2. A run stops there.
TEST_F(EmailTest, AGreetingThatRefusesServiceIsToldAsTheServersRefusal)
{
    const char* const greetings[] = {"421 4.3.2 Service shutting down", "554 5.7.1 No SMTP service here"};
    auto send = [](const QString& to) {
        return SendEmail(to, QStringLiteral("-"), QStringLiteral("Temat"), QStringLiteral("x"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0,
                         MessageBoxCallbacks());
    };
    auto shown = [] {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts.join(QLatin1Char('|'));
    };
    for (const char* greeting : greetings) {
        SCOPED_TRACE(greeting);
        for (const bool run : {false, true}) {
            SCOPED_TRACE(run ? "run" : "single");
            TSmtpTestServer server({QStringLiteral("--refuse-at"), QStringLiteral("greeting"),
                                    QStringLiteral("--refusal"), QString::fromUtf8(greeting)});
            ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
            UseServer(server);
            S()->ExecQuery(QStringLiteral("delete from Log"));
            TMD::ClearRecorded();
            if (run) {
                TMailRunReport report;
                {
                    TMailBatch batch(&report);
                    send(QStringLiteral("a@x.test"));
                    send(QStringLiteral("b@x.test"));
                }
                EXPECT_EQ(report.Sent(), 0);
                EXPECT_EQ(report.NotSent(), 2);
                EXPECT_TRUE(report.Stopped());
                TellMailRun(report, MessageBoxCallbacks());
            } else {
                const int result = send(QStringLiteral("a@x.test"));
                EXPECT_EQ(result, MailNotSent);
                TellMailOutcome(result, QStringLiteral("Wysłano."), QStringLiteral("Nie wysłano wiadomości."),
                                MessageBoxCallbacks());
            }
            const QString told =
                QStringLiteral(
                    "Serwer poczty 127.0.0.1 (port %1) odmówił obsługi połączenia: %2. Logowania nie "
                    "próbowano.")
                    .arg(QString::number(server.Port()), QString::fromUtf8(greeting));
            EXPECT_TRUE(shown().contains(told)) << shown().toStdString();
            EXPECT_FALSE(shown().contains(QStringLiteral("logowanie użytkownika"))) << shown().toStdString();
            const QStringList log = MailLogLines();
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(log[0].contains(QStringLiteral(" : Mail Błąd 2 (Odmowa połączenia): ") + told))
                << log[0].toStdString();
            EXPECT_TRUE(server.AuthLog().isEmpty());
            EXPECT_TRUE(server.Commands().isEmpty())
                << server.Commands().join(QLatin1Char('|')).toStdString();
            // The run tried no second connection after the refusal.
            EXPECT_EQ(server.Session().filter(QStringLiteral("CONNECT")).size(), 1);
            EXPECT_TRUE(Rows().empty());
        }
    }
}

// Mail through a SOCKS proxy of the office's environment (all_proxy): when
// the mail server is not reached the operator reads which hop failed, the
// proxy's own name or address, or the proxy's way to the mail server (with
// socks5h the proxy looks the mail server's name up), and which name is to
// be checked; never a proxy's failure told as a wrong mail server name, nor
// a bare number. The proxy's login in the variable is never shown.
TEST_F(EmailTest, AMailServerBehindAProxyIsToldApartFromTheProxy)
{
    struct TCase
    {
        const char* rule;
        QStringList proxyArgs;
        const char* proxyUrl; // %1 the stand-in's port, %3 a closed port
        const char* server;   // the mail server's name in the settings
        const char* told;     // %1 the stand-in's port, %2 the mail server's, %3 the closed port; empty: sent
        const char* noProxy = "";
    };
    const TCase cases[] = {
        {"the proxy looks the mail server's name up and the message goes",
         {"--host", "poczta.biuro.test=127.0.0.1"},
         "socks5h://127.0.0.1:%1",
         "poczta.biuro.test",
         ""},
        {"the proxy does not find the mail server (host unreachable)",
         {},
         "socks5h://jan:sekret@127.0.0.1:%1",
         "nieznany.biuro.test",
         "Serwer pośredniczący (proxy) 127.0.0.1 (port %1, zmienna środowiskowa all_proxy) nie połączył się "
         "z serwerem poczty nieznany.biuro.test (port %2): serwer pośredniczący nie ustalił adresu serwera "
         "docelowego lub nie może się z nim połączyć. Sprawdź nazwę serwera poczty (PocztaOrlixSerwer)"},
        {"the proxy answers with its general failure",
         {"--reply", "1"},
         "socks5h://127.0.0.1:%1",
         "poczta.biuro.test",
         "Serwer pośredniczący (proxy) 127.0.0.1 (port %1, zmienna środowiskowa all_proxy) nie połączył się "
         "z serwerem poczty poczta.biuro.test (port %2): serwer pośredniczący zgłosił błąd ogólny"},
        {"the proxy's own name is not found: the mail server's name is not blamed",
         {},
         "socks5h://proxy.orlix.invalid:%1",
         "poczta.biuro.test",
         "Nie można ustalić adresu serwera pośredniczącego (proxy) proxy.orlix.invalid (port %1, zmienna "
         "środowiskowa all_proxy): sprawdź jego nazwę. Do serwera poczty poczta.biuro.test (port %2) nie "
         "dotarto, jego nazwy nie sprawdzano. Logowania nie próbowano."},
        {"the proxy does not answer",
         {},
         "socks5h://127.0.0.1:%3",
         "poczta.biuro.test",
         "Nie udało się połączyć z serwerem pośredniczącym (proxy) 127.0.0.1 (port %3, zmienna środowiskowa "
         "all_proxy): nie odpowiada lub odrzuca połączenie"},
        {"names looked up here (socks5): the mail server's own name is the one not found",
         {},
         "socks5://127.0.0.1:%1",
         "poczta.orlix.invalid",
         "Nie można ustalić adresu serwera poczty poczta.orlix.invalid (port %2) (sprawdź nazwę serwera, "
         "PocztaOrlixSerwer, i połączenie z siecią); połączenie miało iść przez serwer pośredniczący (proxy) "
         "127.0.0.1 (port %1, zmienna środowiskowa all_proxy)."},
        {"a mail server no_proxy names is reached without the proxy: its own name is the one not found",
         {},
         "socks5h://127.0.0.1:%1",
         "poczta.orlix.invalid",
         "Nie udało się połączyć z serwerem poczty poczta.orlix.invalid (port %2): nie można ustalić adresu "
         "serwera (sprawdź nazwę serwera i połączenie z siecią). Logowania nie próbowano.",
         "orlix.invalid"},
        {"an HTTP proxy passes the mail on",
         {"--http", "200", "--host", "poczta.biuro.test=127.0.0.1"},
         "http://127.0.0.1:%1",
         "poczta.biuro.test",
         ""},
        {"an HTTP proxy refuses the way on: its answer, not a login nor the mail server",
         {"--http", "403"},
         "http://jan:sekret@127.0.0.1:%1",
         "poczta.biuro.test",
         "Serwer pośredniczący (proxy) 127.0.0.1 (port %1, zmienna środowiskowa all_proxy) odmówił "
         "połączenia z "
         "serwerem poczty poczta.biuro.test (port %2): HTTP/1.1 403 Forbidden. Logowania nie próbowano."},
        {"a proxy that takes the connection and never answers: the mail server was not reached",
         {"--stall"},
         "socks5h://jan:sekret@127.0.0.1:%1",
         "poczta.biuro.test",
         "Serwer pośredniczący (proxy) 127.0.0.1 (port %1, zmienna środowiskowa all_proxy) przyjął "
         "połączenie, "
         "ale nie odpowiedział w wyznaczonym czasie, zanim połączył się z serwerem poczty poczta.biuro.test "
         "(port %2). Do serwera poczty nie dotarto."},
        {"an HTTP proxy that takes the connection and never answers",
         {"--http", "200", "--stall"},
         "http://127.0.0.1:%1",
         "poczta.biuro.test",
         "Serwer pośredniczący (proxy) 127.0.0.1 (port %1, zmienna środowiskowa all_proxy) przyjął "
         "połączenie, "
         "ale nie odpowiedział w wyznaczonym czasie, zanim połączył się z serwerem poczty poczta.biuro.test "
         "(port %2). Do serwera poczty nie dotarto."},
        {"an HTTP proxy that closes the connection before it answers",
         {"--http", "200", "--drop"},
         "http://127.0.0.1:%1",
         "poczta.biuro.test",
         "Serwer pośredniczący (proxy) 127.0.0.1 (port %1, zmienna środowiskowa all_proxy) przyjął "
         "połączenie, "
         "ale zamknął je, zanim połączył się z serwerem poczty poczta.biuro.test (port %2). Do serwera "
         "poczty "
         "nie dotarto. Logowania nie próbowano."},
    };
    // A proxy that never answers is given up on after this.
    const int savedTimeout = SmtpConnectTimeoutMs;
    SmtpConnectTimeoutMs = 3000;
    const auto restoreTimeout = qScopeGuard([savedTimeout] { SmtpConnectTimeoutMs = savedTimeout; });
    auto send = [] {
        return SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("Temat"),
                         QStringLiteral("x"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0,
                         QStringLiteral("-"), 0, MessageBoxCallbacks());
    };
    auto shown = [] {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts.join(QLatin1Char('|'));
    };
    const TUnreachablePorts ports;
    ASSERT_GT(ports.Closed(), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        for (const bool run : {false, true}) {
            SCOPED_TRACE(run ? "run" : "single");
            TSmtpTestServer server;
            ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
            TSocksTestProxy proxy(c.proxyArgs);
            ASSERT_TRUE(proxy.Started()) << proxy.StartError().toStdString();
            UseServer(server);
            WriteIniString(0, QStringLiteral("PocztaOrlixSerwer"), QString::fromUtf8(c.server));
            const auto fill = [&](const char* text) {
                return QString::fromUtf8(text)
                    .replace(QStringLiteral("%1"), QString::number(proxy.Port()))
                    .replace(QStringLiteral("%2"), QString::number(server.Port()))
                    .replace(QStringLiteral("%3"), QString::number(ports.Closed()));
            };
            const TScopedEnv allProxy("all_proxy", fill(c.proxyUrl).toUtf8());
            // The row's, not the machine's: nothing else decides which way the mail goes.
            const TScopedEnv noProxy("no_proxy", c.noProxy);
            S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
            S()->ExecQuery(QStringLiteral("delete from Log"));
            TMD::ClearRecorded();
            const bool sent = *c.told == 0;
            if (run) {
                TMailRunReport report;
                {
                    TMailBatch batch(&report);
                    send();
                    send();
                }
                EXPECT_EQ(report.Sent(), sent ? 2 : 0);
                EXPECT_EQ(report.NotSent(), sent ? 0 : 2);
                TellMailRun(report, MessageBoxCallbacks());
            } else {
                const int result = send();
                EXPECT_EQ(result, sent ? MailSent : MailNotSent);
                TellMailOutcome(result, QStringLiteral("Wysłano."), QStringLiteral("Nie wysłano wiadomości."),
                                MessageBoxCallbacks());
            }
            if (sent) {
                EXPECT_EQ(int(server.Messages().size()), run ? 2 : 1);
                EXPECT_TRUE(proxy.Requests().contains(
                    QStringLiteral("CONNECT %1:%2").arg(QString::fromUtf8(c.server)).arg(server.Port())))
                    << proxy.Requests().join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(MailLogLines().isEmpty());
                continue;
            }
            const QString told = fill(c.told);
            EXPECT_TRUE(shown().contains(told)) << shown().toStdString();
            // What a wrong mail server name is told as without a proxy.
            if (!told.contains(CurlErrorText(CURLE_COULDNT_RESOLVE_HOST))) {
                EXPECT_FALSE(shown().contains(CurlErrorText(CURLE_COULDNT_RESOLVE_HOST)))
                    << shown().toStdString();
            }
            EXPECT_FALSE(shown().contains(QStringLiteral("numer"))) << shown().toStdString();
            EXPECT_FALSE(shown().contains(QStringLiteral("sekret"))) << shown().toStdString();
            const QStringList log = MailLogLines();
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('|')).toStdString();
            // The log's column keeps the start of a long text.
            EXPECT_TRUE(
                log[0].contains(QStringLiteral(" : Mail Błąd 2 (Serwer niedostępny): ") + told.left(120)))
                << log[0].toStdString();
            EXPECT_FALSE(log[0].contains(QStringLiteral("sekret")));
            EXPECT_TRUE(server.Session().isEmpty());
            EXPECT_TRUE(Rows().empty());
        }
    }
}

// A run whose server goes away after the first message: that message is
// the only one counted as sent and the only one recorded; the next finds
// the server unreachable, and the run tries no more.
TEST_F(EmailTest, ARunWhoseServerGoesAwayCountsOnlyWhatWasDelivered)
{
    std::optional<TSmtpTestServer> server(std::in_place);
    ASSERT_TRUE(server->Started()) << server->StartError().toStdString();
    UseServer(*server);
    const int port = server->Port();
    auto send = [](const QString& to) {
        return SendEmail(to, QStringLiteral("-"), QStringLiteral("Temat"), QStringLiteral("x"),
                         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0,
                         MessageBoxCallbacks());
    };
    TMailRunReport report;
    {
        TMailBatch batch(&report);
        EXPECT_EQ(send(QStringLiteral("a@x.test")), MailSent);
        ASSERT_EQ(server->Messages().size(), 1);
        server.reset();
        EXPECT_EQ(send(QStringLiteral("b@x.test")), MailNotSent);
        EXPECT_EQ(send(QStringLiteral("c@x.test")), MailNotSent);
    }
    EXPECT_EQ(report.Sent(), 1);
    EXPECT_EQ(report.NotSent(), 2);
    EXPECT_TRUE(report.Stopped());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].email, QStringLiteral("a@x.test"));
    const QStringList log = MailLogLines();
    ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("Mail Błąd 2 (Serwer niedostępny): ")) &&
                log[0].contains(QStringLiteral("127.0.0.1 (port %1)").arg(port)))
        << log[0].toStdString();
}

TEST_F(EmailTest, AnEmptyServerEndsAtOnceWithoutARowOrALogLine)
{
    UseServer(1);
    WriteIniString(0, QStringLiteral("PocztaOrlixSerwer"), QString());
    EXPECT_EQ(SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("s"),
                        QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"),
                        0, MessageBoxCallbacks()),
              1);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(MailLogLines().isEmpty());
}

TEST_F(EmailTest, ThePasswordTravelsOnlyOverTls)
{
    struct Case
    {
        const char* rule;
        QStringList serverArgs;
        QString ssl;
    };
    const Case cases[] = {
        {"without the SSL setting the session still moves to STARTTLS when offered", {"--starttls"}, "N"},
        {"with the SSL setting the session is TLS from the first byte", {"--implicit-tls"}, "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TSmtpTestServer server(c.serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        UseServer(server);
        EXPECT_EQ(SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("s"),
                            QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), 0, c.ssl, 0, MessageBoxCallbacks()),
                  0);
        EXPECT_EQ(server.AuthLog(), QStringList({"ok PLAIN biuro tls=1"}));
        EXPECT_EQ(server.Messages().size(), 1);
    }
}

// The test CA is known to no system: without a named certificate the
// session ends in the handshake, before any AUTH; the server's own
// certificate or its fingerprint in the setting lets the mail through.
TEST_F(EmailTest, TheServerCertificateMustBeTrusted)
{
    struct Case
    {
        const char* rule;
        QStringList serverArgs;
        QString setting; // "<cert>", "<fingerprint>" and "<fp-plain>" stand for the server's own
        int result;
        QString shownStart; // empty: nothing shown
    };
    const QString refused = QStringLiteral("Certyfikat serwera poczty został odrzucony");
    const Case cases[] = {
        {"STARTTLS with a certificate from an unknown CA is refused", {}, "", 1, refused},
        {"the server's certificate file named in the setting is trusted", {}, "<cert>", 0, ""},
        {"so is its SHA-256 fingerprint as openssl prints it", {}, "<fingerprint>", 0, ""},
        {"or in small letters without colons", {}, "<fp-plain>", 0, ""},
        {"another certificate's fingerprint is refused", {}, QString(64, QLatin1Char('0')), 1, refused},
        {"a file without a certificate stops before connecting",
         {},
         ORLIX_SOURCE_DIR "/tests/support/smtp_server.py",
         1,
         "Nie można odczytać certyfikatu serwera poczty z pliku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from Log"));
        S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
        TMD::ClearRecorded();
        TSmtpTestServer server(c.serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        UseServer(server);
        QString setting = c.setting;
        if (setting == QLatin1String("<cert>")) setting = server.CertificatePath();
        if (setting == QLatin1String("<fingerprint>")) setting = server.CertificateFingerprint();
        if (setting == QLatin1String("<fp-plain>"))
            setting = server.CertificateFingerprint().remove(QLatin1Char(':')).toLower();
        WriteIniString(0, QString::fromLatin1(MailCertificateSetting), setting);
        EXPECT_EQ(SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("s"),
                            QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), 0, QStringLiteral("-"), 0, MessageBoxCallbacks()),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(server.AuthLog(), QStringList({"ok PLAIN biuro tls=1"}));
            EXPECT_EQ(server.Messages().size(), 1);
            EXPECT_TRUE(TMD::Recorded().isEmpty());
            continue;
        }
        EXPECT_TRUE(server.AuthLog().isEmpty()) << "no password sent";
        EXPECT_TRUE(server.Messages().isEmpty());
        EXPECT_TRUE(Rows().empty());
        ASSERT_EQ(TMD::Recorded().size(), 1) << MailLogLines().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(TMD::Recorded()[0].text.startsWith(c.shownStart))
            << TMD::Recorded()[0].text.toStdString();
        const QStringList log = MailLogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QStringLiteral("Mail Błąd 4 (Bezpieczeństwo): ") + c.shownStart))
            << log[0].toStdString();
        if (c.shownStart == refused) {
            // The message names the certificate seen, for the one who sets up the server.
            EXPECT_TRUE(TMD::Recorded()[0].text.contains(server.CertificateFingerprint()));
            EXPECT_TRUE(TMD::Recorded()[0].text.contains(QStringLiteral("PocztaOrlixCertyfikat")));
        } else {
            EXPECT_TRUE(server.Commands().isEmpty());
        }
    }
}

TEST_F(EmailTest, APasswordNeverGoesToAServerWithoutTls)
{
    TSmtpTestServer server({QStringLiteral("--plain")});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server.Port());
    EXPECT_EQ(SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("s"),
                        QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("N"),
                        0, MessageBoxCallbacks()),
              1);
    EXPECT_EQ(server.Commands().size(), 1) << "the server was asked for STARTTLS";
    EXPECT_TRUE(server.AuthLog().isEmpty());
    EXPECT_TRUE(server.Messages().isEmpty());
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_TRUE(TMD::Recorded()[0].text.startsWith(QStringLiteral("Serwer poczty nie oferuje szyfrowania")));
    EXPECT_EQ(MailLogLines().size(), 1);

    // Without a login there is no password to protect: the mail goes out.
    TMD::ClearRecorded();
    WriteIniString(0, QStringLiteral("PocztaOrlixUser"), QString());
    EXPECT_EQ(SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("s"),
                        QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("N"),
                        0, MessageBoxCallbacks()),
              0);
    EXPECT_EQ(server.Messages().size(), 1);
    EXPECT_TRUE(TMD::Recorded().isEmpty());
}

// An office relay on its own network: no TLS, no login. Without a user the
// mail goes to it; with a user the password stays home and the operator reads
// which setting to change; a relay that wants a login it was not given says so too.
TEST_F(EmailTest, AnOfficeRelayWithoutTlsOrLoginTakesMailOnlyWithoutAUser)
{
    const struct
    {
        const char* rule;
        QStringList serverArgs;
        QString user;
        int result;
        int delivered;
        QString logStart;     // after "login : "; empty: no Mail log line
        QStringList shownHas; // parts of the one message the operator sees; empty: none
    } cases[] = {
        {"no user: delivered without a login", {"--plain", "--no-auth"}, "", 0, 1, "", {}},
        {"a user: refused before anything, the message names the user setting",
         {"--plain", "--no-auth"},
         TSmtpTestServer::User,
         1,
         0,
         "Mail Błąd 4 (Bezpieczeństwo): Serwer poczty nie oferuje szyfrowania",
         {"hasło nie zostało wysłane", "usuń użytkownika (PocztaOrlixUser)"}},
        {"a user over TLS without AUTH: no data, the message names the user setting",
         {"--no-auth"},
         TSmtpTestServer::User,
         1,
         0,
         "Mail Błąd 1 (AuthDone): Serwer poczty 127.0.0.1 nie oferuje logowania (AUTH)",
         {"„biuro”", "usuń użytkownika (PocztaOrlixUser)"}},
        {"no user for a relay that wants a login: the message asks for one",
         {"--plain", "--auth-required"},
         "",
         1,
         0,
         "Mail Błąd 1 (AuthDone): Serwer poczty 127.0.0.1 przyjmuje pocztę tylko po zalogowaniu (530",
         {"PocztaOrlixUser", "PocztaOrlixHaslo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TMD::ClearRecorded();
        S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
        S()->ExecQuery(QStringLiteral("delete from Log"));
        TSmtpTestServer server(c.serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        UseServer(server);
        WriteIniString(0, QStringLiteral("PocztaOrlixUser"), c.user);
        EXPECT_EQ(SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("s"),
                            QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), 0, QStringLiteral("N"), 0, MessageBoxCallbacks()),
                  c.result);
        EXPECT_EQ(server.Messages().size(), c.delivered);
        EXPECT_EQ(int(RowEmails().size()), c.delivered);
        EXPECT_TRUE(server.AuthLog().isEmpty()) << server.AuthLog().join(QLatin1Char('|')).toStdString();
        ExpectMailLog(c.logStart);
        if (c.shownHas.isEmpty()) {
            EXPECT_TRUE(TMD::Recorded().isEmpty());
        } else {
            ASSERT_EQ(TMD::Recorded().size(), 1);
            for (const QString& part : c.shownHas)
                EXPECT_TRUE(TMD::Recorded()[0].text.contains(part)) << TMD::Recorded()[0].text.toStdString();
        }
    }
}

// A line break in an address would add an SMTP command of its own (another
// RCPT TO); a leading "-" reads as an option to a mail tool.
const char* const kUnsafeAddresses[] = {"a@x.test\r\nRCPT TO:<obcy@x.test>",
                                        "a@x.test\nRCPT TO:<obcy@x.test>", "a@x.test\rDATA",
                                        "-oQ/tmp/x@x.test", " --help"};

TEST_F(EmailTest, UnsafeAddressesAreRefusedBeforeAnySmtpCommand)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    for (const char* bad : kUnsafeAddresses) {
        const QString address = QString::fromLatin1(bad);
        struct Place
        {
            const char* where;
            QString recipients, bcc, from;
        } places[] = {
            {"recipient after a good one", QStringLiteral("ok@x.test;") + address, QString(), kFrom},
            {"Bcc copy", QStringLiteral("ok@x.test"), address, kFrom},
            {"sender", QStringLiteral("ok@x.test"), QString(), address}};
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(p.where) + ": " + bad);
            TMD::ClearRecorded();
            WriteIniString(0, QStringLiteral("PocztaOrlixBCC"), p.bcc);
            WriteIniString(0, QStringLiteral("PocztaOrlixFromAdres"), p.from);
            EXPECT_EQ(SendEmail(p.recipients, QStringLiteral("-"), QStringLiteral("s"), QStringLiteral("b"),
                                QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0,
                                QStringLiteral("-"), 0, MessageBoxCallbacks()),
                      1);
            ASSERT_EQ(TMD::Recorded().size(), 1);
            EXPECT_TRUE(TMD::Recorded()[0].text.startsWith(QStringLiteral("Niepoprawny adres e-mail")));
            EXPECT_FALSE(TMD::Recorded()[0].text.contains(QLatin1Char('\n')));
        }
        // The client refuses it on its own too.
        const TSmtpAccount account{QStringLiteral("127.0.0.1"), server.Port(), TSmtpTestServer::User,
                                   TSmtpTestServer::Password,   false,         server.CertificatePath()};
        EXPECT_EQ(SmtpSendMessage(account, kFrom, address, "x").outcome, TSmtpOutcome::Insecure);
    }
    EXPECT_TRUE(server.Commands().isEmpty()) << server.Commands().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(server.Messages().isEmpty());
    EXPECT_TRUE(Rows().empty());
}

TEST_F(EmailTest, BodyKindFollowsTheModeAndTheTextSetting)
{
    struct Case
    {
        const char* rule;
        QString mode;
        bool asText;
        QString topType;
        QStringList partTypes;
    };
    const Case cases[] = {
        {"SMS mode: one plain part, attachments ignored", "SMS", true, "text/plain", {"text/plain"}},
        {"e-mail as text", "EMAIL", true, "multipart/mixed", {"text/plain", "application/pdf"}},
        {"e-mail as HTML", "EMAIL", false, "multipart/mixed", {"text/html", "application/pdf"}},
    };
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    const QString file = WriteFile(QStringLiteral("a.pdf"), QByteArray("%PDF-1.4"));
    int seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        WriteIniBool(0, QStringLiteral("EmailJakoTxt"), c.asText);
        EXPECT_EQ(SendEmailEx(c.mode, QStringLiteral("sms@bramka.test"), file, QStringLiteral("!500100200"),
                              QStringLiteral("Przypomnienie o płatności"), QStringLiteral("-"),
                              QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                              QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0,
                              MessageBoxCallbacks()),
                  0);
        const QList<QJsonObject> messages = server.Messages();
        ASSERT_EQ(messages.size(), ++seen);
        const QJsonObject& m = messages.last();
        EXPECT_EQ(m[QStringLiteral("content_type")].toString(), c.topType);
        QStringList types;
        for (const QJsonValue& p : m[QStringLiteral("parts")].toArray())
            types << p.toObject()[QStringLiteral("content_type")].toString();
        EXPECT_EQ(types, c.partTypes);
        const QJsonObject first = m[QStringLiteral("parts")].toArray()[0].toObject();
        EXPECT_TRUE(
            first[QStringLiteral("text")].toString().startsWith(QStringLiteral("Przypomnienie o płatności")));
    }
}

// ---- the desktop mail client

class DesktopMailTest : public EmailTest
{
protected:
    void UseFakeClient(int exitCode)
    {
        UseServer(1, 0);
        m_out = m_files.filePath(QStringLiteral("xdg-args"));
        qputenv("ORLIX_XDG_EMAIL", ORLIX_SOURCE_DIR "/tests/printouts/smtp/fake_xdg_email.sh");
        qputenv("ORLIX_TEST_XDG_OUT", m_out.toLocal8Bit());
        qputenv("ORLIX_TEST_XDG_EXIT", QByteArray::number(exitCode));
    }
    QStringList Arguments() const
    {
        QFile f(m_out);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList args;
        for (const QByteArray& a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        args.removeLast(); // after the last terminator
        return args;
    }
    QStringList Shown() const
    {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts;
    }
    QString m_out;
};

TEST_F(DesktopMailTest, TheMessageIsHandedOverAsArgumentsWithTheFirstExistingAttachment)
{
    UseFakeClient(0);
    const QString file = WriteFile(QStringLiteral("umowa \"1\".pdf"), QByteArray("x"));
    const QString missing = m_files.filePath(QStringLiteral("brak.pdf"));
    const QString subject = QStringLiteral("!Umowa $(touch zly) `id` 'x' \"y\" ") + kPolish;
    const QString body = QStringLiteral("Linia 1\r\nLinia 2; & | > ") + kPolish;
    EXPECT_EQ(SendEmail(QStringLiteral(" jan@orlix.test;anna@orlix.test "), missing + QLatin1Char(';') + file,
                        subject, body, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"),
                        5, MessageBoxCallbacks()),
              MailHanded)
        << "the composer opened: handed over, not sent";
    const QString finalBody = body + QStringLiteral(" \r\n") + kSignature;
    EXPECT_EQ(Arguments(), QStringList({"--utf8", "--subject", subject.mid(1), "--body", finalBody,
                                        "--attach", file, "jan@orlix.test", "anna@orlix.test"}));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].email, QStringLiteral(" jan@orlix.test;anna@orlix.test "));
    EXPECT_EQ(rows[0].attachments, file) << "the one file handed over";
    EXPECT_EQ(rows[0].subject,
              QStringLiteral("[Wiadomość przekazano do programu pocztowego] ") + subject.mid(1))
        << "the row says handed, not sent";
    EXPECT_EQ(rows[0].body, finalBody);
    EXPECT_EQ(rows[0].userIndex, 5);
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(DesktopMailTest, FailuresOfTheClientAreShownAndNotRecorded)
{
    struct Case
    {
        const char* rule;
        QByteArray command; // empty: the fake client
        int exitCode;
        QString shown;
    };
    const Case cases[] = {
        {"the client reports an error", "", 4, "   Bład wysyłki   "},
        {"the client cannot be started", "/nonexistent/xdg-email", 0,
         "Nie można uruchomić programu pocztowego: brak polecenia „/nonexistent/xdg-email” (pakiet "
         "xdg-utils) lub programu pocztowego w systemie. Zainstaluj je albo ustaw w konfiguracji wysyłanie "
         "poczty bezpośrednio z programu (serwer SMTP)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TMD::ClearRecorded();
        UseFakeClient(c.exitCode);
        if (!c.command.isEmpty()) qputenv("ORLIX_XDG_EMAIL", c.command);
        const int result = SendEmail(QStringLiteral("a@x.test"), QStringLiteral("-"), QStringLiteral("s"),
                                     QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"),
                                     QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                     QStringLiteral("-"), 0, QStringLiteral("-"), 0, MessageBoxCallbacks());
        EXPECT_EQ(result, 1);
        // The caller's outcome adds no second, bare "not sent" to the reason shown.
        EXPECT_FALSE(TellMailOutcome(result, QStringLiteral("Wiadomość została wysłana"),
                                     QStringLiteral("Nie udało się wysłać wiadomości"),
                                     MessageBoxCallbacks()));
        EXPECT_EQ(Shown(), QStringList({c.shown}));
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_EQ(TMD::Recorded()[0].kind, mtError);
        EXPECT_TRUE(Rows().empty());
    }
}

TEST_F(DesktopMailTest, UnsafeAddressesNeverReachTheMailClient)
{
    UseFakeClient(0);
    for (const char* bad : kUnsafeAddresses) {
        SCOPED_TRACE(bad);
        TMD::ClearRecorded();
        EXPECT_EQ(SendEmail(QStringLiteral("ok@x.test;") + QString::fromLatin1(bad), QStringLiteral("-"),
                            QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("-"),
                            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0,
                            MessageBoxCallbacks()),
                  1);
        EXPECT_EQ(Shown().size(), 1);
        EXPECT_TRUE(Shown().value(0).startsWith(QStringLiteral("Niepoprawny adres e-mail")));
        EXPECT_EQ(SendDesktopMail({{QString::fromLatin1(bad)}, QStringLiteral("s"), QStringLiteral("b"), {}}),
                  TDesktopMailResult::NotStarted);
    }
    EXPECT_FALSE(QFile::exists(m_out)) << "the mail client was started";
    EXPECT_TRUE(Rows().empty());
}

// The desktop mailer reads "?" and "&" as mailto: fields: an address made to
// attach a file or add a recipient is refused before the client starts.
TEST_F(DesktopMailTest, MailtoFieldsInAnAddressNeverReachTheMailClient)
{
    UseFakeClient(0);
    for (const char* bad : {"mailto:a@x.test?attach=/etc/passwd", "a@x.test?cc=obcy@x.test",
                            "a@x.test&attach=/home/operator/.odbc.ini"}) {
        SCOPED_TRACE(bad);
        TMD::ClearRecorded();
        EXPECT_EQ(SendEmail(QString::fromLatin1(bad), QStringLiteral("-"), QStringLiteral("s"),
                            QStringLiteral("b"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                            QStringLiteral("-"), 0, QStringLiteral("-"), 0, MessageBoxCallbacks()),
                  1);
        EXPECT_TRUE(Shown().value(0).startsWith(QStringLiteral("Niepoprawny adres e-mail")));
        EXPECT_EQ(SendDesktopMail({{QString::fromLatin1(bad)}, QStringLiteral("s"), QStringLiteral("b"), {}}),
                  TDesktopMailResult::NotStarted);
    }
    EXPECT_FALSE(QFile::exists(m_out)) << "the mail client was started";
    EXPECT_TRUE(Rows().empty());
}

// ---- the support message

TEST_F(EmailTest, SupportMessageGoesOverTlsWithoutARow)
{
    TSmtpTestServer server({QStringLiteral("--implicit-tls")});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    TSupportMailbox box = DefaultSupportMailbox();
    EXPECT_EQ(box.port, 465);
    EXPECT_TRUE(box.implicitTls);
    EXPECT_EQ(box.password, QStringLiteral("Kvr71948253$"));
    box.server = QStringLiteral("127.0.0.1");
    box.port = server.Port();
    box.user = TSmtpTestServer::User;
    box.password = TSmtpTestServer::Password;
    box.trustedCertificate = server.CertificatePath();

    EXPECT_EQ(SendSupportMessageTo(box, QStringLiteral("Diagnostyka ") + kPolish,
                                   QStringLiteral("Opis błędu"), QStringLiteral("klient@isp.test"),
                                   MessageBoxCallbacks()),
              0);
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject& m = messages[0];
    EXPECT_EQ(jsonStrings(m[QStringLiteral("rcpt_tos")]), QStringList({box.address}));
    EXPECT_EQ(m[QStringLiteral("subject")].toString(), QStringLiteral("Diagnostyka ") + kPolish);
    EXPECT_EQ(header(m, "From"), QStringLiteral("klient@isp.test"));
    EXPECT_EQ(header(m, "X-Mailer"), QStringLiteral("Orlix6KSeF"));
    EXPECT_EQ(m[QStringLiteral("parts")].toArray().size(), 1);
    EXPECT_EQ(server.AuthLog(), QStringList({"ok PLAIN biuro tls=1"}));
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Wiadomość została wysłana. Dziekujemy."));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(EmailTest, SupportMessageRaisesOnARefusedLogin)
{
    TSmtpTestServer server(
        {QStringLiteral("--implicit-tls"), QStringLiteral("--logins-allowed"), QStringLiteral("0")});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    TSupportMailbox box = DefaultSupportMailbox();
    box.server = QStringLiteral("127.0.0.1");
    box.port = server.Port();
    box.trustedCertificate = server.CertificateFingerprint();
    try {
        SendSupportMessageTo(box, QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("klient@isp.test"),
                             MessageBoxCallbacks());
        FAIL() << "no error raised";
    } catch (const EMailError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
            QStringLiteral("Błąd podczas wysyłania wiadomości email (2):\r\n535")))
            << e.what();
    }
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    EXPECT_TRUE(server.Messages().isEmpty());
}

} // namespace

// A message whose subject or text holds a character the database does not
// keep (an emoji typed into the mail) goes to every recipient, and its copy in
// the sent mail is kept with U+FFFD in its place: the send is not reported as
// failed after the server took it, and the recipients after the first get it.
TEST_F(EmailTest, AnEmojiInTheMessageIsSentToEveryoneAndItsCopyKept)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    UseServer(server);
    EXPECT_EQ(SendEmail(QStringLiteral("jan@orlix.test;anna@orlix.test"), QStringLiteral("-"),
                        QStringLiteral("Życzenia \U0001F384"), QStringLiteral("Wesołych Świąt \U0001F381!"),
                        QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                        QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0,
                        MessageBoxCallbacks()),
              0);
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(
        messages[0][QStringLiteral("subject")].toString().endsWith(QStringLiteral("Życzenia \U0001F384")));
    EXPECT_EQ(RowEmails(), QStringList({"jan@orlix.test", "anna@orlix.test"}));
    EXPECT_TRUE(S()->GetQueryValuesAsList(QStringLiteral("select concat(EMW_TEMAT, '|', EMW_TRESC) from "
                                                         "WyslaneEmail order by EMW_INDEX"))
                    .value(0)
                    .contains(QStringLiteral("Życzenia \uFFFD|Wesołych Świąt \uFFFD!")));
}
