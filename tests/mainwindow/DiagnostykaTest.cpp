// "Wyślij diagnostykę": the report's sections, the passwords of stored
// archive commands masked, the text shown before it goes to the mailbox.
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/Narzedzia.h"
#include "mainwindow/forms/Glowny.h"
#include "output/Email.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/SmtpTestServer.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

// Fixture for the diagnostics command: every message box answers OK, and TearDown clears the main
// window's two static hooks so a later test gets the defaults back.
class Diagnostyka : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    }
    void TearDown() override
    {
        TFormGlowny::ConfirmDiagnostics = nullptr;
        TFormGlowny::DiagnosticsMailbox = nullptr;
        TMD::ClearTestHook();
        MainWindowDesk::TearDown();
    }
};

TEST_F(Diagnostyka, PasswordsOfCommandLinesAreMasked)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // The short -p form keeps its flag and the long --password= form keeps its name; a quoted
    // value with a blank is masked whole, quotes included; -P3306 is a port and stays; an empty
    // line stays empty.
    const Case cases[] = {
        {"mariadb-dump -uroot -ptajne baza", "mariadb-dump -uroot -p***** baza"},
        {"mysqldump --user=a --password=tajne --host=x", "mysqldump --user=a --password=***** --host=x"},
        {"mysql --password=\"ta jne\" baza", "mysql --password=***** baza"},
        {"mysqldump -P3306 -h host baza", "mysqldump -P3306 -h host baza"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskPasswords(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(Diagnostyka, ReportGoesToTheMailboxAfterTheOperatorSaysSo)
{
    // The company name lines carry Polish letters, and the expected subject has them folded to
    // plain letters: "Żółta Sieć" and "Łódź" become "Zolta Siec Lodz".
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Żółta Sieć"));
    WriteIniString(0, QStringLiteral("U_Nazwa2"), QStringLiteral("Łódź"));
    // Both stored commands hold the same password, which must not appear anywhere in the shown
    // text.
    WriteIniString(OperatorId, QStringLiteral("OstatnieArchiwumCmd"),
                   QStringLiteral("mysqldump -uroot -pSekret123 baza"));
    WriteIniString(OperatorId, QStringLiteral("OstatniaDearchiwizacjaCmd"),
                   QStringLiteral("mysql --password=Sekret123 baza"));
    // A local SMTP server on implicit TLS; the mailbox hook points the default support mailbox at
    // it, with the server's login and certificate.
    TSmtpTestServer server({QStringLiteral("--implicit-tls")});
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    TFormGlowny::DiagnosticsMailbox = [&server] {
        TSupportMailbox box = DefaultSupportMailbox();
        box.server = QStringLiteral("127.0.0.1");
        box.port = server.Port();
        box.user = TSmtpTestServer::User;
        box.password = TSmtpTestServer::Password;
        box.trustedCertificate = server.CertificatePath();
        return box;
    };
    QString shown;
    bool send = false;
    // Records the text put before the operator and answers with send, so one trigger can be
    // declined and the next accepted.
    TFormGlowny::ConfirmDiagnostics = [&](const QString& text) {
        shown = text;
        return send;
    };
    QAction* item = form().MenuAction(QStringLiteral("Po&moc/Wyślij diagnostykę"));
    ASSERT_TRUE(item);
    // First run declined: the report is still built and shown, but the server receives nothing.
    item->trigger();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(server.Messages().isEmpty()) << "\"Anuluj\" sends nothing";

    send = true;
    item->trigger();
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][QStringLiteral("subject")].toString(),
              QStringLiteral("[Diagnostyka] Zolta Siec Lodz"));
    EXPECT_FALSE(shown.contains(QStringLiteral("Sekret123")));
    EXPECT_TRUE(shown.contains(QStringLiteral("mysqldump -uroot -p***** baza")));
    int at = -1;
    // Each section must be found after the one before it; starting at -1 also makes a missing
    // first section fail, and a later missing one gives -1, which fails too.
    for (const char* section : {"KatINI:  ", "Plik: mariadb-dump - ", "--- ArchCmd ---", "Plik: mariadb - ",
                                "--- DearchCmd ---", "--- LogTemp ---", "--- Log ---", "--- Zmienne ---"}) {
        const int next = shown.indexOf(QString::fromUtf8(section));
        EXPECT_GT(next, at) << section;
        at = next;
    }
    // The shown report is kept in the test output folder so it can be read by hand.
    QFile out(TestOutputDir(QStringLiteral("diagnostyka")) + QStringLiteral("/diagnostyka.txt"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(shown.toUtf8());
}

// A build without the maker's mailbox says so and names the build option;
// no report is made and nothing is sent.
TEST_F(Diagnostyka, WithoutASupportMailboxTheCommandSaysWhatIsMissing)
{
    // Guards the premise of the test: in this build the default mailbox does not count as
    // configured.
    ASSERT_FALSE(SupportMailboxConfigured(DefaultSupportMailbox())) << "the tests' build names no mailbox";
    bool asked = false;
    TFormGlowny::ConfirmDiagnostics = [&](const QString&) {
        asked = true;
        return true;
    };
    TMD::ClearRecorded();
    // Only one message box is shown, the fixed notice naming the build option, and the
    // confirmation hook is never reached.
    form().MenuAction(QStringLiteral("Po&moc/Wyślij diagnostykę"))->trigger();
    EXPECT_FALSE(asked);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, SupportMailboxNotConfigured);
    EXPECT_TRUE(TMD::Recorded()[0].text.contains(QStringLiteral("ORLIX_SUPPORT_MAILBOX")));
}
