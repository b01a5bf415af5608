// A bulk mail run whose server refuses, as the office meets it: one box for
// the whole run with the count of messages not sent and the distinct reasons,
// "Nie wysłano: N" in the run's summary, and a refusal that would come again
// for every message (no TLS, an untrusted certificate, a refused login or
// greeting) stopping the run's sending after the first. Each refusal of the
// table meets each bulk sender: the document run mailing on workers, the
// document run mailing one by one with a pause, and the bulk SMS.
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "output/SmtpClient.h"
#include "printouts/forms/WydrukDokumentow.h"
#include "printouts/forms/WyslijSms.h"
#include "tests/printouts/KorespondencjaFixture.h"
#include "tests/support/ProgramHooksInstalled.h"
#include "tests/support/SmtpTestServer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

enum class TRefusal
{
    NoTls,
    UntrustedCertificate,
    RefusedLogin,
    RefusedGreeting,
    OneRecipient
};

struct TRefusalCase
{
    const char* rule;
    TRefusal refusal;
    const char* reason; // a part of the reason the box names
    bool stops;         // it would repeat for every message: the run stops sending
};

const TRefusalCase kRefusals[] = {
    {"a server without TLS while a user is set", TRefusal::NoTls, "nie oferuje szyfrowania", true},
    {"a certificate no trusted authority issued", TRefusal::UntrustedCertificate,
     "Certyfikat serwera poczty został odrzucony", true},
    {"a password the server refuses", TRefusal::RefusedLogin,
     "logowanie użytkownika „biuro” nie powiodło się", true},
    {"a server whose greeting refuses service", TRefusal::RefusedGreeting,
     "odmówił obsługi połączenia: 421 4.3.2 Service shutting down", true},
    {"one recipient refused among good ones", TRefusal::OneRecipient, "Serwer poczty odrzucił wiadomość do ",
     false},
};

// The loopback server of a case, the program's mail settings pointed at it.
std::unique_ptr<TSmtpTestServer> ServerFor(TRefusal refusal, const QString& refusedRecipient)
{
    QStringList args;
    if (refusal == TRefusal::NoTls) args << QStringLiteral("--plain");
    if (refusal == TRefusal::OneRecipient) args << QStringLiteral("--refuse-rcpt") << refusedRecipient;
    if (refusal == TRefusal::RefusedGreeting)
        args << QStringLiteral("--refuse-at") << QStringLiteral("greeting") << QStringLiteral("--refusal")
             << QStringLiteral("421 4.3.2 Service shutting down");
    auto server = std::make_unique<TSmtpTestServer>(args);
    if (!server->Started()) return server;
    server->WriteMailSettings();
    // The system's authorities do not know the test CA.
    if (refusal == TRefusal::UntrustedCertificate)
        WriteIniString(0, QString::fromLatin1(MailCertificateSetting), QString());
    if (refusal == TRefusal::RefusedLogin)
        WriteIniString(0, QStringLiteral("PocztaOrlixHaslo"), QStringLiteral("zle"));
    return server;
}

int Occurrences(const QString& text, const QString& part)
{
    return int(text.count(part));
}

class BulkMailRefusals : public KorespondencjaTest
{
protected:
    void SetUp() override
    {
        KorespondencjaTest::SetUp();
        if (HasFatalFailure()) return;
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        S()->ExecQuery(
            QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values (1, :p1, 1) on "
                           "duplicate key update P_SKROT=:p2, P_CZYAKTYWNY=1"),
            {QStringLiteral("Sieć Łódź"), QStringLiteral("Sieć Łódź")});
    }
    void TearDown() override
    {
        m_data.reset();
        Data = nullptr;
        KorespondencjaTest::TearDown();
    }
    // Invoices 1..Count of their own subscribers, mailed to n<k>@orlix.test.
    void AddMailedInvoices(int count)
    {
        for (int n = 1; n <= count; ++n) {
            const int u = AddSubscriber(QStringLiteral("Abonent"), QString::number(700 + n), 700 + n);
            S()->ExecQuery(
                QStringLiteral("update Userdb set U_EMAIL=:p1, U_CZYKORESPSERYJNA=1 where U_INDEX=:p2"),
                {QStringLiteral("n%1@orlix.test").arg(n), u});
            const int fv = AddInvoice(
                u, QStringLiteral("%1/03/2025").arg(n),
                {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
            S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=:p1 where FV_INDEX=:p2"), {n, fv});
        }
    }
    // The documents 1..Count printed to PDF and mailed; Paced: one by one
    // with the pause between mails, else side by side on workers.
    void RunDocuments(TFormWydrukDokumentow* form, int count, bool paced)
    {
        // A run writes company 1's row from the settings: its short name stays the window's.
        WriteIniString(0, QStringLiteral("U_Skrot"), QStringLiteral("Sieć Łódź"));
        form->DateTimePicker1->SetChecked(false);
        form->DateTimePicker2->SetChecked(false);
        form->RadioGroup1->button(boPdfPrinter)->click();
        form->RadioGroup4->button(1)->click();
        form->CheckBox4->setChecked(true);
        form->Edit1->setText(QStringLiteral("1"));
        form->Edit2->setText(QString::number(count));
        form->CheckBox2->setChecked(paced);
        form->SpinEdit1->setValue(1);
        QTest::mouseClick(form->StartButton, Qt::LeftButton);
    }
    std::unique_ptr<TData> m_data;
};

} // namespace

TEST_F(BulkMailRefusals, OneBoxForTheRunAndARepeatingRefusalStopsTheSendingAfterTheFirst)
{
    ProgramHooksInstalled hooks;
    constexpr int kWorkerDocuments = 12;
    constexpr int kPacedDocuments = 3;
    AddMailedInvoices(kWorkerDocuments);
    SetSmsGateway(QString(), QStringLiteral("h4slo"), QString(), true);
    constexpr int kSms = 4;
    int firstSms = 0;
    for (int i = 1; i <= kSms; ++i) {
        const int u = AddPerson(QStringLiteral("Gsm"), QString::number(i), 900 + i,
                                QStringLiteral("6001003%1").arg(i, 2, 10, QLatin1Char('0')));
        if (i == 1) firstSms = u;
    }
    auto* form = new TFormWydrukDokumentow();
    form->show();
    QTest::qWait(10);

    struct TPath
    {
        const char* name;
        int messages;
        QString refused;  // the recipient refused in the case of one refusal
        QString document; // what the refused message carried, as the box names it
    };
    const TPath paths[] = {
        {"the document run on workers", kWorkerDocuments, QStringLiteral("n2@orlix.test"),
         QStringLiteral("F_2_03_2025.pdf")},
        {"the paced document run", kPacedDocuments, QStringLiteral("n2@orlix.test"),
         QStringLiteral("F_2_03_2025.pdf")},
        {"the bulk SMS", kSms, QStringLiteral("+48600100302@bramka.sms.test"), QString()},
    };
    for (const TRefusalCase& c : kRefusals) {
        for (const TPath& path : paths) {
            SCOPED_TRACE(std::string(c.rule) + " / " + path.name);
            S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
            const auto server = ServerFor(c.refusal, path.refused);
            ASSERT_TRUE(server->Started()) << server->StartError().toStdString();
            TMD::ClearRecorded();
            const bool sms = &path == &paths[2];
            if (sms) {
                TFormWyslijSms* w = FormWyslijSms();
                w->RecipientKind = QStringLiteral("U");
                w->BulkMode = true;
                w->BulkCountSql = QStringLiteral("select count(*) from vUserdb where U_INDEX>=:p1");
                w->BulkListSql = QStringLiteral(
                    "select U_INDEX, U_TEL1, U_TEL2 from vUserdb where U_INDEX>=:p1 order by U_INDEX");
                w->BulkArgs = {firstSms};
                w->Memo1->setPlainText(QStringLiteral("Przerwa w dostawie"));
                w->show();
                w->SendClick();
                w->hide();
            } else {
                RunDocuments(form, path.messages, &path == &paths[1]);
            }

            const int notSent = c.stops ? path.messages : 1;
            const int sent = path.messages - notSent;
            // One box for the run (after the SMS run's question), whatever the count.
            QStringList boxes = Shown();
            if (sms) {
                ASSERT_FALSE(boxes.isEmpty());
                EXPECT_TRUE(boxes.takeFirst().startsWith(QStringLiteral("Czy chcesz wysłać")));
            }
            ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral("\n----\n")).toStdString();
            const QString box = boxes[0];
            EXPECT_EQ(Occurrences(box, QStringLiteral("Nie wysłano: %1\r\n").arg(notSent)), 1)
                << box.toStdString();
            EXPECT_EQ(Occurrences(box, QString::fromUtf8(c.reason)), 1) << box.toStdString();
            EXPECT_TRUE(box.endsWith(QStringLiteral("Szczegóły w logu."))) << box.toStdString();
            EXPECT_EQ(box.contains(QStringLiteral("Wysyłkę przerwano")), c.stops) << box.toStdString();
            // The refused recipient and the document named, with the server's own words.
            if (c.refusal == TRefusal::OneRecipient) {
                EXPECT_TRUE(box.contains(QStringLiteral("do %1 (%2").arg(path.refused, path.document)))
                    << box.toStdString();
                EXPECT_TRUE(box.contains(QStringLiteral("): 550"))) << box.toStdString();
            }
            // The summary.
            if (sms) {
                EXPECT_TRUE(box.startsWith(
                    QStringLiteral("Wysłano poprawnie %1 wiadomości\rBłąd wysyłki zgłosiło %2 wiadomości")
                        .arg(sent)
                        .arg(notSent)))
                    << box.toStdString();
            } else {
                EXPECT_EQ(form->Label7->text(), QString::number(sent));
                EXPECT_TRUE(form->Label10->text().contains(QStringLiteral("Nie wysłano: %1").arg(notSent)))
                    << form->Label10->text().toStdString();
            }
            EXPECT_EQ(int(server->Messages().size()), sent);
            if (c.stops) {
                // Met once: one connection, at most one login tried, nothing sent.
                EXPECT_EQ(server->Session().filter(QStringLiteral("CONNECT")).size(), 1)
                    << server->Session().join(QLatin1Char('|')).toStdString();
                EXPECT_LE(server->AuthLog().size(), 1)
                    << server->AuthLog().join(QLatin1Char('|')).toStdString();
            } else {
                for (const QJsonObject& m : server->Messages())
                    EXPECT_NE(RecipientsOf(m).value(0), path.refused);
            }
        }
    }
    delete form;
}

// No server at the settings' address: the run's box says why in Polish, not
// in the words of the mail library.
TEST_F(BulkMailRefusals, NoServerAtTheAddressIsToldInPolish)
{
    ProgramHooksInstalled hooks;
    AddMailedInvoices(2);
    {
        // Its port is free again once it has gone.
        TSmtpTestServer gone;
        ASSERT_TRUE(gone.Started()) << gone.StartError().toStdString();
        gone.WriteMailSettings();
    }
    auto* form = new TFormWydrukDokumentow();
    form->show();
    QTest::qWait(10);
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "on workers");
        TMD::ClearRecorded();
        RunDocuments(form, 2, paced);
        const QString box = Shown().join(QStringLiteral("\n----\n"));
        EXPECT_TRUE(box.contains(QStringLiteral("nie można połączyć się z serwerem"))) << box.toStdString();
        for (const char* english : {"Failed", "Couldn't", "connect to"})
            EXPECT_FALSE(box.contains(QLatin1String(english))) << box.toStdString();
        EXPECT_EQ(form->Label7->text(), QStringLiteral("0"));
    }
    delete form;
}
