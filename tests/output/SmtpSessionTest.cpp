// Many messages over one SMTP session against the loopback server: one
// connection and one login for all of them, a dropped connection replaced
// without losing or doubling a message, and the login that counts only on
// the connection it was made on.
#include "output/MimeMessage.h"
#include "output/SmtpClient.h"
#include "tests/support/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kSmtpFrom = QStringLiteral("biuro@orlix.test");
const int kMessages = 5;

QString recipientOf(int i)
{
    return QStringLiteral("abonent%1@orlix.test").arg(i);
}

QString fileOf(int i)
{
    return QStringLiteral("F_%1_03_2026.pdf").arg(i);
}

// Each message carries its own attachment, so a mix-up shows.
QByteArray messageFor(int i)
{
    TMailMessage m;
    // The fixed date keeps the built message identical on every run.
    m.date = QDateTime(QDate(2026, 3, 31), QTime(12, 0));
    m.fromAddress = kSmtpFrom;
    m.to = recipientOf(i);
    m.subject = QStringLiteral("Faktura ") + fileOf(i);
    m.body = QStringLiteral("W załączniku faktura.");
    // The attachment's content ends with the message number, so delivered() can tell which message
    // carried which file.
    m.attachments = {{fileOf(i), QByteArray("%PDF-1.4 faktura ") + QByteArray::number(i)}};
    return BuildMimeMessage(m);
}

TSmtpAccount accountOf(const TSmtpTestServer& server)
{
    return {QStringLiteral("127.0.0.1"), server.Port(), TSmtpTestServer::User,
            TSmtpTestServer::Password,   false,         server.CertificatePath()};
}

// What arrived: "recipient file attachment-text" per message, in order.
QStringList delivered(const TSmtpTestServer& server)
{
    QStringList out;
    for (const QJsonObject& m : server.Messages()) {
        const QJsonArray parts = m[QStringLiteral("parts")].toArray();
        // The attachment is taken to be the last MIME part of each message.
        const QJsonObject file = parts.last().toObject();
        out << m[QStringLiteral("rcpt_tos")].toArray().at(0).toString() + QLatin1Char(' ') +
                   file[QStringLiteral("filename")].toString() + QLatin1Char(' ') +
                   QString::fromLatin1(
                       QByteArray::fromBase64(file[QStringLiteral("data_b64")].toString().toLatin1()));
    }
    return out;
}

QString deliveredLine(int i)
{
    return recipientOf(i) + QLatin1Char(' ') + fileOf(i) + QStringLiteral(" %PDF-1.4 faktura ") +
           QString::number(i);
}

int countOf(const QStringList& lines, const QString& word)
{
    int n = 0;
    for (const QString& l : lines)
        n += l.endsWith(QLatin1Char(' ') + word);
    return n;
}

} // namespace

TEST(SmtpSession, ManyMessagesGoOverOneConnectionWithOneLogin)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    {
        TSmtpSession session(accountOf(server));
        for (int i = 1; i <= kMessages; ++i) {
            const TSmtpResult r = session.Send(kSmtpFrom, recipientOf(i), messageFor(i));
            EXPECT_EQ(r.outcome, TSmtpOutcome::Sent) << i << ": " << r.lastReply.toStdString();
        }
        // While the session object is alive, QUIT has not been sent on connection 1.
        EXPECT_EQ(server.Session().count(QStringLiteral("1 QUIT")), 0) << "the connection stays open";
    }
    // The session has gone out of scope by now, which is when QUIT was sent.
    QStringList expected;
    for (int i = 1; i <= kMessages; ++i)
        expected << deliveredLine(i);
    EXPECT_EQ(delivered(server), expected) << delivered(server).join(QLatin1Char('|')).toStdString();
    // A single auth entry means one login served all five messages.
    EXPECT_EQ(server.AuthLog(), QStringList{QStringLiteral("ok PLAIN biuro tls=1")})
        << server.AuthLog().join(QLatin1Char('|')).toStdString();
    // Every later envelope starts with RSET on the same connection; the session ends with QUIT.
    QStringList session{QStringLiteral("1 CONNECT"), QStringLiteral("1 MAIL")};
    // For 5 messages this builds CONNECT, MAIL, then four pairs of RSET and MAIL, then QUIT: 11
    // entries.
    for (int i = 2; i <= kMessages; ++i)
        session << QStringLiteral("1 RSET") << QStringLiteral("1 MAIL");
    session << QStringLiteral("1 QUIT");
    EXPECT_EQ(server.Session(), session) << server.Session().join(QLatin1Char('|')).toStdString();
}

TEST(SmtpSession, ADroppedConnectionNeitherLosesNorDoublesAMessage)
{
    struct Case
    {
        const char* rule;
        QStringList serverArgs;
        QList<TSmtpOutcome> outcomes; // of messages 1..5
        QList<int> delivered;
        // This is compared with the number of AuthLog entries.
        int loginAttempts;
        // This is compared with the number of CONNECT entries across every connection number.
        int connections;
    };
    // This short alias keeps the case table readable.
    const TSmtpOutcome S = TSmtpOutcome::Sent;
    // In the fourth case, message 3 and each later message opens a connection whose login is
    // refused: 1 + 3 = 4 connections and 4 attempts. In the fifth, each of messages 2 to 5 opens
    // its own connection without a logged login: 1 + 4 = 5 connections but 1 attempt.
    const Case cases[] = {
        {"closed after message 2: the rest go over a new connection",
         {"--drop-after", "2"},
         {S, S, S, S, S},
         {1, 2, 3, 4, 5},
         2,
         2},
        {"closed at the MAIL FROM of message 3: that message goes again on a new connection",
         {"--drop-on-mail", "3"},
         {S, S, S, S, S},
         {1, 2, 3, 4, 5},
         2,
         2},
        {"closed when the data of message 3 arrived: reported lost, never sent twice",
         {"--drop-in-data", "3"},
         {S, S, TSmtpOutcome::ConnectionLost, S, S},
         {1, 2, 4, 5},
         2,
         2},
        {"a new connection that cannot log in fails every message left",
         {"--drop-after", "2", "--logins-allowed", "1"},
         {S, S, TSmtpOutcome::LoginFailed, TSmtpOutcome::LoginFailed, TSmtpOutcome::LoginFailed},
         {1, 2},
         4,
         4},
        // The login of the first connection must not let a message go over
        // a second one that never logged in.
        {"a new connection without AUTH gets no message data",
         {"--drop-after", "1", "--auth-connections", "1"},
         {S, TSmtpOutcome::NotAuthenticated, TSmtpOutcome::NotAuthenticated, TSmtpOutcome::NotAuthenticated,
          TSmtpOutcome::NotAuthenticated},
         {1},
         1,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each case gets a fresh server, so its logs hold only that case's traffic.
        TSmtpTestServer server(c.serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        {
            TSmtpSession session(accountOf(server));
            for (int i = 1; i <= kMessages; ++i) {
                const TSmtpResult r = session.Send(kSmtpFrom, recipientOf(i), messageFor(i));
                // Messages are numbered from 1, and the outcomes list from 0.
                EXPECT_EQ(r.outcome, c.outcomes[i - 1])
                    << "message " << i << ": " << r.lastReply.toStdString();
            }
        }
        QStringList expected;
        for (int i : c.delivered)
            expected << deliveredLine(i);
        EXPECT_EQ(delivered(server), expected) << delivered(server).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(server.AuthLog().size(), c.loginAttempts)
            << server.AuthLog().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(countOf(server.Session(), QStringLiteral("CONNECT")), c.connections)
            << server.Session().join(QLatin1Char('|')).toStdString();
    }
}
