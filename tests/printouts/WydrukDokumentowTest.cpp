// The bulk output window driven as the operator does: criteria, a run with
// e-mail over the loopback SMTP server, a long run printed and mailed on
// workers, the forced settings of the electronic copy, an abort while
// storing, and the messages that stop a run.
#include "printouts/forms/WydrukDokumentow.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/ProgramPartMissing.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "core/forms/DateTimePicker.h"
#include "output/ReportForm.h"
#include "platform/PdfPrinterName.h"
#include "printouts/DrukFv.h"
#include "printouts/forms/PodgladRaportu.h"
#include "tests/printouts/BulkFixture.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/ProgramHooksInstalled.h"
#include "tests/support/SmtpTestServer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>

class WydrukDokumentowTest : public BulkTest
{
protected:
    void SetUp() override
    {
        BulkTest::SetUp();
        if (HasFatalFailure()) return;
        TMD::ClearRecorded();
        TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
        // Stored PDFs go through the data module's dataset.
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        S()->ExecQuery(
            QStringLiteral("insert into Szablony (SZ_NAZWA, SZ_RODZAJ, SZ_TEMAT, SZ_TRESC) values "
                           "('Faktura mailem', 'E', 'Faktura za usługi', 'W załączniku faktura.')"));
        S()->ExecQuery(
            QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values (1, :p1, 1) on "
                           "duplicate key update P_SKROT=:p2, P_CZYAKTYWNY=1"),
            {QStringLiteral("Sieć Łódź"), QStringLiteral("Sieć Łódź")});
        m_form = new TFormWydrukDokumentow();
        m_form->show();
        QTest::qWait(10);
        // Every date: the fixture's invoices are not of this month.
        m_form->DateTimePicker1->SetChecked(false);
        m_form->DateTimePicker2->SetChecked(false);
    }
    void TearDown() override
    {
        delete m_form;
        m_data.reset();
        Data = nullptr;
        TMD::ClearTestHook();
        BulkTest::TearDown();
    }
    int MailedSubscriber(const char* email, int number)
    {
        const int u = AddSubscriber(QStringLiteral("Abonent"), QString::number(number), number);
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_EMAIL=:p1, U_CZYKORESPSERYJNA=1 where U_INDEX=:p2"),
            {email, u});
        return u;
    }
    // Print to PDF and mail each with the e-mail template.
    void StartMailing()
    {
        m_form->LoadTemplates();
        m_form->ComboBox1->setCurrentText(QStringLiteral("Faktura mailem"));
        Choose(m_form->RadioGroup1, boPdfPrinter);
        Choose(m_form->RadioGroup4, 1);
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
    }
    static void Choose(QButtonGroup* group, int index) { group->button(index)->click(); }
    // A run writes company 1's row from the settings: its short name must
    // stay the one the window chooses for the next run.
    void KeepCompanyForTheNextRun()
    {
        WriteIniString(
            0, QStringLiteral("U_Skrot"),
            S()->GetQueryValueAsString(QStringLiteral("select P_SKROT from Podmioty where P_INDEX=1")));
    }
    QStringList Shown() const
    {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts;
    }
    // "Drukuj" in the preview the run opened, which then closes.
    static void PrintThePreview()
    {
        TFormPodgladRaportu* preview = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFormPodgladRaportu*>(w); p && p->isVisible()) preview = p;
        ASSERT_NE(preview, nullptr);
        preview->Print();
        preview->close();
        QTest::qWait(10);
    }
    TFormWydrukDokumentow* m_form = nullptr;
    std::unique_ptr<TData> m_data;
};

TEST_F(WydrukDokumentowTest, PdfPrintingThenMailSendsEachSubscriberItsOwnPdf)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    AddInvoice(MailedSubscriber("jan@orlix.test", 501), QStringLiteral("1/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    AddInvoice(MailedSubscriber("ewa@orlix.test", 502), QStringLiteral("2/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(60), {}, QStringLiteral("23%"), {}}});
    // A stale PDF of the same name must be replaced, never mailed.
    QFile stale(ExportFolder + QStringLiteral("F_1_03_2025.pdf"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stary plik");
    stale.close();

    m_form->LoadTemplates();
    m_form->ComboBox1->setCurrentText(QStringLiteral("Faktura mailem"));
    Choose(m_form->RadioGroup1, boPdfPrinter);
    Choose(m_form->RadioGroup4, 1);
    EXPECT_TRUE(m_form->CheckBox1->isChecked()) << "mailing prints one PDF per document";
    EXPECT_EQ(m_form->Label1->text(), QStringLiteral("Znaleziono dokumentów : 2"));
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);

    EXPECT_EQ(Shown(), QStringList());
    const QStringList pdfs{QStringLiteral("F_1_03_2025.pdf"), QStringLiteral("F_2_03_2025.pdf")};
    for (const QString& pdf : pdfs) {
        EXPECT_TRUE(QFileInfo::exists(ExportFolder + pdf)) << pdf.toStdString();
        EXPECT_TRUE(FileBytes(ExportFolder + pdf).startsWith("%PDF")) << pdf.toStdString();
    }
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 2);
    const QStringList to{QStringLiteral("jan@orlix.test"), QStringLiteral("ewa@orlix.test")};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject& m = messages[i];
        EXPECT_EQ(m[QStringLiteral("rcpt_tos")].toArray().at(0).toString(), to[i]);
        EXPECT_TRUE(
            m[QStringLiteral("subject")].toString().endsWith(QStringLiteral("Faktura za usługi ") + pdfs[i]))
            << m[QStringLiteral("subject")].toString().toStdString();
        const QJsonArray parts = m[QStringLiteral("parts")].toArray();
        ASSERT_EQ(parts.size(), 2);
        const QJsonObject file = parts[1].toObject();
        EXPECT_EQ(file[QStringLiteral("filename")].toString(), pdfs[i]);
        EXPECT_EQ(QByteArray::fromBase64(file[QStringLiteral("data_b64")].toString().toLatin1()),
                  FileBytes(ExportFolder + pdfs[i]));
    }
    // As a mail client reads them: no defect, each PDF under its own name.
    for (int i = 0; i < 2; ++i) {
        const TMailReadBack back = ReadMailBack(server.RawMessages().value(i));
        ASSERT_TRUE(back.ran);
        EXPECT_TRUE(back.defects.isEmpty()) << back.defects.join(QLatin1Char('\n')).toStdString();
        EXPECT_LE(back.longestHeaderLine, 78);
        EXPECT_EQ(back.parts.last().toObject()[QStringLiteral("filename")].toString(), pdfs[i]);
    }
    // The run logs in once and sends both over that one connection.
    EXPECT_EQ(server.AuthLog(), QStringList{QStringLiteral("ok PLAIN biuro tls=1")});
    EXPECT_EQ(server.Session().filter(QStringLiteral("CONNECT")), QStringList{QStringLiteral("1 CONNECT")});
    EXPECT_EQ(m_form->Label9->text(), QStringLiteral("2"));
    EXPECT_EQ(m_form->Label6->text(), QStringLiteral("2"));
    EXPECT_EQ(m_form->Label7->text(), QStringLiteral("2"));
    EXPECT_TRUE(m_form->StartButton->isEnabled());
    EXPECT_FALSE(m_form->AbortButton->isEnabled());
    m_form->grab().save(ExportFolder + QStringLiteral("okno.png"));
}

TEST_F(WydrukDokumentowTest, PdfNotWrittenOnWorkersIsNotMailedWithoutIt)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    AddInvoice(MailedSubscriber("jan@orlix.test", 501), QStringLiteral("1/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    AddInvoice(MailedSubscriber("ewa@orlix.test", 502), QStringLiteral("2/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(60), {}, QStringLiteral("23%"), {}}});
    // A folder in the place of jan's PDF: the file cannot be written.
    ASSERT_TRUE(QDir().mkpath(ExportFolder + QStringLiteral("F_1_03_2025.pdf/x")));

    m_form->LoadTemplates();
    m_form->ComboBox1->setCurrentText(QStringLiteral("Faktura mailem"));
    Choose(m_form->RadioGroup1, boPdfPrinter);
    Choose(m_form->RadioGroup4, 1);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);

    // Only ewa's message goes out, and with her PDF.
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][QStringLiteral("rcpt_tos")].toArray().at(0).toString(),
              QStringLiteral("ewa@orlix.test"));
    const QJsonArray parts = messages[0][QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toObject()[QStringLiteral("filename")].toString(), QStringLiteral("F_2_03_2025.pdf"));
    const QString shown = Shown().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Dokumentów wysłanych e-mailem: 1"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Dokumentów wysłanych e-mailem: 2"))) << shown.toStdString();
    EXPECT_TRUE(m_form->Label10->text().contains(QStringLiteral("Nie wysłano: 1")))
        << m_form->Label10->text().toStdString();
    EXPECT_EQ(m_form->Label6->text(), QStringLiteral("1"));
    EXPECT_EQ(m_form->Label7->text(), QStringLiteral("1"));
}

TEST_F(WydrukDokumentowTest, PackageRunMailsNothingSoTheNextPrintingRunMailsEachSubscriberOnce)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    KeepCompanyForTheNextRun();
    AddInvoice(MailedSubscriber("jan@orlix.test", 501), QStringLiteral("1/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    AddInvoice(MailedSubscriber("ewa@orlix.test", 502), QStringLiteral("2/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(60), {}, QStringLiteral("23%"), {}}});
    // An earlier run left the PDFs in the export folder.
    Choose(m_form->RadioGroup1, boPdfPrinter);
    Choose(m_form->RadioGroup4, 0);
    m_form->CheckBox1->setChecked(true);
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(ExportFolder + QStringLiteral("F_2_03_2025.pdf")));
    ASSERT_TRUE(server.Messages().isEmpty());

    // The window is left on "Wyślij dokumenty na email" for a KSeF package, then a print.
    m_form->LoadTemplates();
    m_form->ComboBox1->setCurrentText(QStringLiteral("Faktura mailem"));
    QList<int> mailedAfterRun;
    // The print goes to the PDF printer: this machine has no other, and a
    // print that never went mails nothing.
    for (int output : {int(boKsef), int(boPdfPrinter)}) {
        Choose(m_form->RadioGroup1, output);
        Choose(m_form->RadioGroup4, 1);
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        mailedAfterRun << int(server.Messages().size());
        if (output == boKsef) {
            // The package is only written: the summary says so, and where.
            EXPECT_EQ(m_form->Label8->text(), QStringLiteral("Dokumentów zapisanych:"));
            EXPECT_EQ(m_form->Label7->text(), QString::number(m_form->LastRun.SavedCount));
            EXPECT_EQ(m_form->LastRun.SentCount, 0);
            EXPECT_TRUE(m_form->Label10->text().startsWith(QStringLiteral("Paczka zapisana w katalogu ")))
                << m_form->Label10->text().toStdString();
            // The folder's line still lets the window fit a laptop screen.
            EXPECT_LE(m_form->minimumSizeHint().width(), 1366);
            EXPECT_LE(m_form->minimumSizeHint().height(), 768);
        } else {
            EXPECT_EQ(m_form->Label8->text(), QStringLiteral("Dokumentów wysłanych:"));
        }
    }
    EXPECT_EQ(mailedAfterRun, (QList<int>{0, 2})) << Shown().join(QLatin1Char('|')).toStdString();
    QStringList delivered;
    for (const QJsonObject& m : server.Messages())
        delivered << m[QStringLiteral("rcpt_tos")].toArray().at(0).toString();
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("jan@orlix.test"), QStringLiteral("ewa@orlix.test")}));
}

TEST_F(WydrukDokumentowTest, MailTemplateTakesTheSubscribersTextVariables)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    S()->ExecQuery(QStringLiteral(
        "insert into Szablony (SZ_NAZWA, SZ_RODZAJ, SZ_TEMAT, SZ_TRESC) values ('Faktura z numerem', 'E', "
        "'Faktura klienta <#NRKLIENTA>', 'Numer klienta: <#NRKLIENTA>, rok <#Y>')"));
    AddInvoice(MailedSubscriber("jan@orlix.test", 7), QStringLiteral("1/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    m_form->LoadTemplates();
    m_form->ComboBox1->setCurrentText(QStringLiteral("Faktura z numerem"));
    Choose(m_form->RadioGroup1, boPdfPrinter);
    Choose(m_form->RadioGroup4, 1);
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);

    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1) << Shown().join(QLatin1Char('|')).toStdString();
    const QString subject = messages[0][QStringLiteral("subject")].toString();
    EXPECT_TRUE(subject.endsWith(QStringLiteral("Faktura klienta 0007 F_1_03_2025.pdf")))
        << subject.toStdString();
    const QString body =
        messages[0][QStringLiteral("parts")].toArray().at(0).toObject()[QStringLiteral("text")].toString();
    EXPECT_TRUE(body.contains(QStringLiteral("Numer klienta: 0007, rok %1").arg(QDate::currentDate().year())))
        << body.toStdString();
}

// The subject is the settings' prefix, the template's subject and the file's
// name, one blank between each: a template without a subject leaves no
// double blank.
TEST_F(WydrukDokumentowTest, AnEmptyTemplateSubjectLeavesNoDoubleBlank)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    S()->ExecQuery(QStringLiteral("insert into Szablony (SZ_NAZWA, SZ_RODZAJ, SZ_TEMAT, SZ_TRESC) values "
                                  "('Bez tematu', 'E', '', 'W załączniku faktura.')"));
    AddInvoice(MailedSubscriber("jan@orlix.test", 7), QStringLiteral("1/03/2025"),
               {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    m_form->LoadTemplates();
    m_form->ComboBox1->setCurrentText(QStringLiteral("Bez tematu"));
    Choose(m_form->RadioGroup1, boPdfPrinter);
    Choose(m_form->RadioGroup4, 1);
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
    const QList<QJsonObject> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1) << Shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages[0][QStringLiteral("subject")].toString(), QStringLiteral("[Admin] F_1_03_2025.pdf"));
}

TEST_F(WydrukDokumentowTest, ALostConnectionNeitherLosesNorDoublesAnInvoiceMail)
{
    struct Case
    {
        const char* rule;
        QStringList serverArgs;
        QStringList delivered;
        QString sent; // the summary's counter
        QStringList problems;
        QString logLine; // the mail log line, empty: none
    };
    const Case cases[] = {
        {"closed after the first message: the others go over a new connection",
         {"--drop-after", "1"},
         {"a@orlix.test", "b@orlix.test", "c@orlix.test"},
         "3",
         {},
         ""},
        {"closed when the second message's data arrived: counted as not sent, not sent twice",
         {"--drop-in-data", "2"},
         {"a@orlix.test", "c@orlix.test"},
         "2",
         {"Błąd wysyłki faktury: b@orlix.test (Abonent 602)"},
         "Mail Błąd 3 (Połączenie): b@orlix.test ; Połączenie z serwerem poczty zostało zerwane"},
        {"closed at the first MAIL FROM, after the login: not sent, not called a refusal, the others go",
         {"--drop-at", "mail"},
         {"b@orlix.test", "c@orlix.test"},
         "2",
         {"Błąd wysyłki faktury: a@orlix.test (Abonent 601)"},
         "Mail Błąd 3 (Połączenie): a@orlix.test ; Połączenie z serwerem poczty zostało zerwane po podaniu "
         "nadawcy (MAIL FROM), zanim serwer przyjął wiadomość: wiadomości nie wysłano."},
    };
    KeepCompanyForTheNextRun();
    const char* const emails[] = {"a@orlix.test", "b@orlix.test", "c@orlix.test"};
    for (int i = 0; i < 3; ++i)
        AddInvoice(MailedSubscriber(emails[i], 601 + i), QStringLiteral("%1/03/2025").arg(i + 1),
                   {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
        S()->ExecQuery(QStringLiteral("delete from Log"));
        TSmtpTestServer server(c.serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        server.WriteMailSettings();
        StartMailing();
        QStringList delivered;
        for (const QJsonObject& m : server.Messages())
            delivered << m[QStringLiteral("rcpt_tos")].toArray().at(0).toString();
        EXPECT_EQ(delivered, c.delivered) << delivered.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(server.AuthLog().size(), 2);
        EXPECT_EQ(m_form->Label7->text(), c.sent) << Shown().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m_form->LastRun.Problems, c.problems)
            << m_form->LastRun.Problems.join(QLatin1Char('|')).toStdString();
        // Only what the server confirmed is recorded as sent.
        EXPECT_EQ(S()->GetQueryValuesAsList(
                      QStringLiteral("select EMW_EMAIL from WyslaneEmail order by EMW_INDEX")),
                  c.delivered);
        const QStringList log = S()->GetQueryValuesAsList(
            QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like :p1"), {QStringLiteral("%Mail B%")});
        if (c.logLine.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(log[0].contains(c.logLine)) << log[0].toStdString();
        }
    }
}

TEST_F(WydrukDokumentowTest, ALongRunPrintsAndMailsOnWorkersAndReportsInTheDocumentsOrder)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    constexpr int kCount = 40;
    // Written from the last number down: the run's order is not the rows' order.
    for (int n = kCount; n >= 1; --n) {
        const QByteArray email = QStringLiteral("n%1@orlix.test").arg(n).toUtf8();
        const int fv =
            AddInvoice(MailedSubscriber(email.constData(), 800 + n), QStringLiteral("%1/03/2025").arg(n),
                       {{QStringLiteral("Abonament"), Amount4::fromInt(n), {}, QStringLiteral("23%"), {}}});
        S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=:p1 where FV_INDEX=:p2"), {n, fv});
    }
    struct TCase
    {
        const char* rule;
        QList<int> refused; // numbers whose subscribers' server refuses the mail
    };
    const TCase cases[] = {
        {"every mail accepted: one login per worker, the work on more than one where there are cores", {}},
        {"three refused: reported and logged in the documents' order", {4, 19, 33}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
        S()->ExecQuery(QStringLiteral("delete from Log"));
        TMD::ClearRecorded();
        QStringList serverArgs, problems;
        for (int n : c.refused) {
            serverArgs << QStringLiteral("--refuse-rcpt") << QStringLiteral("n%1@orlix.test").arg(n);
            problems
                << QStringLiteral("Błąd wysyłki faktury: n%1@orlix.test (Abonent %2)").arg(n).arg(800 + n);
        }
        TSmtpTestServer server(serverArgs);
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        server.WriteMailSettings();
        StartMailing();

        const int sent = kCount - int(c.refused.size());
        // Refusals are told once for the run, with their count.
        if (c.refused.isEmpty()) {
            EXPECT_EQ(Shown(), QStringList());
        } else {
            ASSERT_EQ(Shown().size(), 1) << Shown().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(Shown()[0].contains(QStringLiteral("Nie wysłano: 3\r\n")))
                << Shown()[0].toStdString();
            EXPECT_TRUE(m_form->Label10->text().contains(QStringLiteral("Nie wysłano: 3")));
        }
        EXPECT_EQ(m_form->LastRun.Problems, problems);
        EXPECT_EQ(m_form->Label6->text(), QString::number(kCount));
        EXPECT_EQ(m_form->Label7->text(), QString::number(sent));
        const QStringList log = S()->GetQueryValuesAsList(
            QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like :p1 order by LOG_INDEX"),
            {QStringLiteral("%Mail B%")});
        ASSERT_EQ(log.size(), c.refused.size()) << log.join(QLatin1Char('|')).toStdString();
        for (int i = 0; i < c.refused.size(); ++i)
            EXPECT_TRUE(
                log[i].contains(QStringLiteral("Mail Błąd 5 (Odmowa): n%1@orlix.test ; ").arg(c.refused[i])))
                << log[i].toStdString();

        // Each subscriber got the PDF of his own invoice, recorded once as sent.
        const QList<QJsonObject> messages = server.Messages();
        ASSERT_EQ(messages.size(), sent);
        QSet<QString> delivered;
        for (const QJsonObject& m : messages) {
            const QString to = m[QStringLiteral("rcpt_tos")].toArray().at(0).toString();
            delivered << to;
            const QString pdf =
                QStringLiteral("F_%1_03_2025.pdf").arg(to.mid(1, to.indexOf(QLatin1Char('@')) - 1));
            const QJsonObject file = m[QStringLiteral("parts")].toArray().at(1).toObject();
            EXPECT_EQ(file[QStringLiteral("filename")].toString(), pdf) << to.toStdString();
            EXPECT_EQ(QByteArray::fromBase64(file[QStringLiteral("data_b64")].toString().toLatin1()),
                      FileBytes(ExportFolder + pdf))
                << to.toStdString();
        }
        EXPECT_EQ(delivered.size(), sent);
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from WyslaneEmail")), sent);
        if (c.refused.isEmpty()) {
            // A refused recipient makes libcurl drop its connection; without one,
            // each worker logs in once and keeps its connection.
            const QStringList logins = server.AuthLog();
            EXPECT_LE(logins.size(), WorkerPoolSize()) << logins.join(QLatin1Char('|')).toStdString();
            EXPECT_GE(logins.size(), WorkerPoolSize() > 1 ? 2 : 1);
            EXPECT_EQ(server.Session().filter(QStringLiteral("CONNECT")).size(), logins.size());
        }
    }

    // A PDF written on a worker reads as the same invoice printed alone here.
    for (int n : {1, 22, kCount}) {
        const QString number = QStringLiteral("%1/03/2025").arg(n);
        const QString onWorker = flat(PdfText(ExportFolder + QStringLiteral("F_%1_03_2025.pdf").arg(n)));
        EXPECT_TRUE(onWorker.contains(number)) << onWorker.toStdString();
        const QString alone =
            PrintPdf(QStringLiteral("select * from vFvLista where FV_NUMERTXT='%1'").arg(number));
        EXPECT_EQ(flat(PdfText(alone)), onWorker) << number.toStdString();
    }
}

// The sixth of twelve documents fails on its worker: the mails the server
// accepted before the run stopped are counted, logged and recorded, the
// operator gets one message, and the next run mails nobody twice.
TEST_F(WydrukDokumentowTest, AFailedDocumentKeepsTheMailsSentAndTheRerunMailsNobodyTwice)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    constexpr int kCount = 12;
    int failing = 0;
    for (int n = 1; n <= kCount; ++n) {
        const QByteArray email = QStringLiteral("d%1@orlix.test").arg(n).toUtf8();
        const int u = MailedSubscriber(email.constData(), 900 + n);
        if (n == 6) failing = u;
        const int fv =
            AddInvoice(u, QStringLiteral("%1/03/2025").arg(n),
                       {{QStringLiteral("Abonament"), Amount4::fromInt(n), {}, QStringLiteral("23%"), {}}});
        S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=:p1 where FV_INDEX=:p2"), {n, fv});
    }
    // The stand-in: reading the sixth subscriber fails on every connection but
    // this one, so only the printout of its invoice on a worker breaks.
    S()->ExecQuery(QStringLiteral("create table Awaria (A_USER int, A_CONN bigint)"));
    S()->ExecQuery(QStringLiteral("insert into Awaria values (:p1, connection_id())"), {failing});
    S()->ExecQuery(QStringLiteral(
        "create function AwariaOdczytu(u int) returns int reads sql data begin if exists (select 1 from "
        "Awaria "
        "where A_USER=u and A_CONN<>connection_id()) then signal sqlstate '45000' set message_text='awaria "
        "odczytu'; end if; return 0; end"));
    const QString view = S()->GetQueryValueAsString(QStringLiteral(
        "select VIEW_DEFINITION from information_schema.VIEWS where TABLE_SCHEMA=database() and "
        "TABLE_NAME='vUserdb'"));
    ASSERT_FALSE(view.isEmpty());
    S()->ExecQuery(QStringLiteral("create or replace view vUserdb as select t.*, AwariaOdczytu(t.U_INDEX) as "
                                  "U_AWARIA from (%1) t")
                       .arg(view));

    TMD::ClearRecorded();
    {
        TSmtpTestServer server;
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        server.WriteMailSettings();
        StartMailing();
        // The workers finish their documents in no promised order: what counts
        // is that every mail the server accepted, and only those, is counted
        // and recorded, whichever documents they were.
        QStringList delivered;
        for (const QJsonObject& m : server.Messages())
            delivered << m[QStringLiteral("rcpt_tos")].toArray().at(0).toString();
        delivered.sort();
        const int accepted = int(delivered.size());
        ASSERT_LT(accepted, kCount);
        EXPECT_FALSE(delivered.contains(QStringLiteral("d6@orlix.test")));
        EXPECT_EQ(QSet<QString>(delivered.begin(), delivered.end()).size(), accepted)
            << "nobody mailed twice";
        QStringList recorded =
            S()->GetQueryValuesAsList(QStringLiteral("select EMW_EMAIL from WyslaneEmail"));
        recorded.sort();
        EXPECT_EQ(recorded, delivered);
        ASSERT_EQ(Shown().size(), 1) << Shown().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(Shown()[0].contains(QStringLiteral("F_6_03_2025.pdf"))) << Shown()[0].toStdString();
        EXPECT_TRUE(Shown()[0].contains(QStringLiteral("Dokumentów wysłanych e-mailem: %1").arg(accepted)))
            << Shown()[0].toStdString();
        EXPECT_EQ(m_form->Label7->text(), QString::number(accepted));
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from WyslaneEmail")), accepted);
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                      "select count(*) from Log where LOG_OPIS like '%Wydruk przerwany%F_6_03_2025.pdf%'")),
                  1);
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from WyslaneEmail where EMW_EMAIL='d6@orlix.test'")),
                  0);
    }

    S()->ExecQuery(QStringLiteral("delete from Awaria"));
    TMD::ClearRecorded();
    TSmtpTestServer again;
    ASSERT_TRUE(again.Started()) << again.StartError().toStdString();
    again.WriteMailSettings();
    StartMailing();
    // Asked once whether to mail the earlier ones again; "no" leaves them out.
    ASSERT_EQ(Shown().size(), 1) << Shown().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Shown()[0].contains(QStringLiteral("Czy wysłać je ponownie?"))) << Shown()[0].toStdString();
    QStringList recorded = S()->GetQueryValuesAsList(QStringLiteral("select EMW_EMAIL from WyslaneEmail"));
    recorded.sort();
    QStringList everyone;
    for (int n = 1; n <= kCount; ++n)
        everyone << QStringLiteral("d%1@orlix.test").arg(n);
    everyone.sort();
    EXPECT_EQ(recorded, everyone) << "each subscriber mailed exactly once over both runs";
    EXPECT_EQ(m_form->Label7->text(), QString::number(again.Messages().size()));
    EXPECT_TRUE(m_form->Label10->text().contains(
        QStringLiteral("Pominięto dokumenty wysłane już wcześniej e-mailem: %1")
            .arg(kCount - again.Messages().size())))
        << m_form->Label10->text().toStdString();
    EXPECT_LE(m_form->minimumSizeHint().width(), 1366);
    EXPECT_LE(m_form->minimumSizeHint().height(), 768);
}

TEST_F(WydrukDokumentowTest, ElectronicCopyForcesItsSettings)
{
    Choose(m_form->RadioGroup2, bkCorrection);
    Choose(m_form->RadioGroup3, 2);
    Choose(m_form->RadioGroup4, 2);
    m_form->CheckBox3->setChecked(true);
    m_form->CheckBox1->setChecked(false);
    Choose(m_form->RadioGroup1, boElectronicCopy);
    EXPECT_EQ(m_form->RadioGroup2->checkedId(), bkInvoice);
    EXPECT_EQ(m_form->RadioGroup3->checkedId(), 0);
    EXPECT_EQ(m_form->RadioGroup4->checkedId(), 0);
    EXPECT_TRUE(m_form->CheckBox1->isChecked());
    EXPECT_FALSE(m_form->CheckBox3->isChecked());
}

TEST_F(WydrukDokumentowTest, AbortWhileStoringLeavesNoStoredPdf)
{
    for (int i = 1; i <= 3; ++i)
        AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 500 + i),
                   QStringLiteral("%1/03/2025").arg(i),
                   {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    Choose(m_form->RadioGroup1, boPdfPrinter);
    Choose(m_form->RadioGroup4, 2);
    // "Przerwij wydruk" is pressed as soon as the first PDF of the run is stored.
    TFormWydrukDokumentow* form = m_form;
    TDedicatedSession* session = S();
    QObject::connect(m_form->Gauge1, &QProgressBar::valueChanged, m_form, [form, session](int) {
        if (form->AbortButton->isEnabled() &&
            session->GetQueryValueAsInteger(QStringLiteral("select count(*) from MagazynBlob2")) > 0)
            QTest::mouseClick(form->AbortButton, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
    EXPECT_TRUE(m_form->AbortRequested);
    EXPECT_EQ(m_form->Label6->text(), QStringLiteral("3")) << "the three were printed";
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from MagazynBlob2")), 0);
    EXPECT_EQ(m_form->Label7->text(), QStringLiteral("0"));
}

TEST_F(WydrukDokumentowTest, RunStopsWithAMessageWhenNothingOrABadRangeIsChosen)
{
    struct TCase
    {
        const char* rule;
        std::function<void()> set;
        QString shown;
    };
    const TCase cases[] = {
        {"no document", [] {},
         QStringLiteral("Nie znaleziono w bazie dokumentów spełniających zadane kryteria")},
        {"a range that is no number",
         [this] {
             m_form->CheckBox4->setChecked(true);
             m_form->Edit1->setText(QStringLiteral("1,5"));
         },
         QStringLiteral("Zakres numerów dokumentów musi składać się z liczb całkowitych (wpisano \"1,5\")")},
    };
    for (const TCase& c : cases) {
        TMD::ClearRecorded();
        c.set();
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        EXPECT_EQ(Shown(), QStringList{c.shown}) << c.rule;
        EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0")) << c.rule;
        EXPECT_TRUE(m_form->StartButton->isEnabled()) << c.rule;
    }
}

// An office relay on the local network takes mail without TLS and without a
// login: every document of the run reaches it and the summary counts each.
TEST_F(WydrukDokumentowTest, ARelayWithoutTlsOrLoginGetsEveryDocumentOfTheRun)
{
    KeepCompanyForTheNextRun();
    const char* const emails[] = {"a@orlix.test", "b@orlix.test"};
    for (int i = 0; i < 2; ++i)
        AddInvoice(MailedSubscriber(emails[i], 701 + i), QStringLiteral("%1/03/2025").arg(i + 1),
                   {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "one after another, with a pause" : "side by side on workers");
        S()->ExecQuery(QStringLiteral("delete from WyslaneEmail"));
        TMD::ClearRecorded();
        TSmtpTestServer server({QStringLiteral("--plain"), QStringLiteral("--no-auth")});
        ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
        server.WriteMailSettings();
        WriteIniString(0, QStringLiteral("PocztaOrlixUser"), QString());
        WriteIniString(0, QStringLiteral("PocztaOrlixHaslo"), QString());
        m_form->CheckBox2->setChecked(pause);
        m_form->SpinEdit1->setValue(1);
        StartMailing();
        QStringList delivered;
        for (const QJsonObject& m : server.Messages())
            delivered << m[QStringLiteral("rcpt_tos")].toArray().at(0).toString();
        EXPECT_EQ(delivered, (QStringList{QStringLiteral("a@orlix.test"), QStringLiteral("b@orlix.test")}))
            << Shown().join(QLatin1Char('|')).toStdString() << "\n"
            << server.Session().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m_form->Label7->text(), QString::number(delivered.size()));
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from WyslaneEmail")),
                  delivered.size());
    }
}

// One invoice of three has a "zw" line and the company no exemption basis:
// the other two are printed, the summary counts those two and the refusal
// names the third, whether the run prints one job per document or one for all.
TEST_F(WydrukDokumentowTest, ARefusedDocumentLeavesTheOthersPrintedAndIsNotCounted)
{
    ProgramHooksInstalled hooks; // the preview of one job for all
    KeepCompanyForTheNextRun();
    WriteIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    // The paper printer of this office writes files: the test machine has no other.
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    for (int i = 1; i <= 3; ++i)
        AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 750 + i),
                   QStringLiteral("%1/03/2025").arg(i),
                   {{QStringLiteral("Abonament"),
                     Amount4::fromInt(50),
                     {},
                     i == 2 ? QStringLiteral("zw") : QStringLiteral("23%"),
                     {}}});
    struct TCase
    {
        const char* rule;
        int output;
        bool separate;
    };
    const TCase cases[] = {
        {"a PDF per document, side by side", boPdfPrinter, true},
        {"a print per document, one after another", boPaperPrinter, true},
        {"one job for all", boPdfPrinter, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        TMD::ClearRecorded();
        for (int i = 1; i <= 3; ++i)
            QFile::remove(ExportFolder + QStringLiteral("F_%1_03_2025.pdf").arg(i));
        Choose(m_form->RadioGroup1, c.output);
        Choose(m_form->RadioGroup4, 0);
        m_form->CheckBox1->setChecked(c.separate);
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        // One job for all opens its preview: printed once the operator prints it.
        if (!c.separate) {
            EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0"));
            PrintThePreview();
        }
        EXPECT_EQ(m_form->Label6->text(), QStringLiteral("2"));
        const QString told = Shown().join(QLatin1Char('|')) + QLatin1Char('|') + m_form->Label10->text();
        EXPECT_TRUE(told.contains(QStringLiteral("Dokument 2/03/2025 ma pozycję zwolnioną z VAT")))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("Dokument 1/03/2025"))) << told.toStdString();
        if (c.output == boPdfPrinter && c.separate) {
            EXPECT_TRUE(QFileInfo::exists(ExportFolder + QStringLiteral("F_1_03_2025.pdf")));
            EXPECT_FALSE(QFileInfo::exists(ExportFolder + QStringLiteral("F_2_03_2025.pdf")));
            EXPECT_TRUE(QFileInfo::exists(ExportFolder + QStringLiteral("F_3_03_2025.pdf")));
        }
    }
}

// No printer in the system and none chosen: nothing is counted as printed,
// and one message at the end names every document and why, not one a document.
TEST_F(WydrukDokumentowTest, WithoutAPrinterNothingIsCountedAndOneMessageNamesEachDocument)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QString());
    for (int i = 1; i <= 3; ++i)
        AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 770 + i),
                   QStringLiteral("%1/03/2025").arg(i),
                   {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
    struct TCase
    {
        const char* rule;
        bool separate;
    };
    const TCase cases[] = {
        {"a print per document", true},
        {"one job for all, its preview closed unprinted", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        TMD::ClearRecorded();
        Choose(m_form->RadioGroup1, boPaperPrinter);
        Choose(m_form->RadioGroup4, 0);
        m_form->CheckBox1->setChecked(c.separate);
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0"));
        if (!c.separate) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<TFormPodgladRaportu*>(w)) w->close();
            QTest::qWait(10);
            EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0"));
            continue;
        }
        const QStringList shown = Shown();
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Nie wydrukowano dokumentów: 3")))
            << shown[0].toStdString();
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(shown[0].contains(QStringLiteral("Dokument %1/03/2025: ").arg(i)))
                << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("w systemie nie ma żadnej drukarki")))
            << shown[0].toStdString();
        EXPECT_TRUE(m_form->Label10->text().contains(QStringLiteral("Nie wydrukowano: 3")))
            << m_form->Label10->text().toStdString();
    }
}

// "Przerwij wydruk" once the second of three documents is printed, the first
// refused: the stop does not swallow the refusal, and the box says how many
// were printed before it.
TEST_F(WydrukDokumentowTest, ARunStoppedMidwayStillNamesWhatItDidNotPrint)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    WriteIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    for (int i = 1; i <= 3; ++i)
        AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 790 + i),
                   QStringLiteral("%1/03/2025").arg(i),
                   {{QStringLiteral("Abonament"),
                     Amount4::fromInt(50),
                     {},
                     i == 1 ? QStringLiteral("zw") : QStringLiteral("23%"),
                     {}}});
    Choose(m_form->RadioGroup1, boPaperPrinter);
    Choose(m_form->RadioGroup4, 0);
    m_form->CheckBox1->setChecked(true);
    TFormWydrukDokumentow* form = m_form;
    QObject::connect(m_form->Gauge1, &QProgressBar::valueChanged, m_form, [form](int value) {
        if (value == 2 && form->AbortButton->isEnabled())
            QTest::mouseClick(form->AbortButton, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
    ASSERT_TRUE(m_form->AbortRequested);
    EXPECT_EQ(m_form->Label6->text(), QStringLiteral("1"));
    QStringList boxes;
    for (const QString& text : Shown())
        if (text.contains(QStringLiteral("Nie wydrukowano dokumentów"))) boxes << text;
    ASSERT_EQ(boxes.size(), 1) << Shown().join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Wydruk przerwany. Dokumentów wydrukowanych: 1")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Nie wydrukowano dokumentów: 1\r\nDokument 1/03/2025 ma")))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("3/03/2025"))) << boxes[0].toStdString();
}

// 25 documents refused for their "zw" line: however the run prints, one box
// names the first 20, a line each, and sends the operator to the event log,
// which holds every one of them.
TEST_F(WydrukDokumentowTest, TheRefusalBoxNamesTwentyDocumentsALineEachOnEveryPath)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    WriteIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    constexpr int kRefused = 25;
    for (int i = 1; i <= kRefused; ++i)
        AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 800 + i),
                   QStringLiteral("%1/03/2025").arg(i),
                   {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("zw"), {}}});
    struct TCase
    {
        const char* rule;
        int output;
        bool separate;
    };
    const TCase cases[] = {
        {"a PDF per document, side by side", boPdfPrinter, true},
        {"a print per document, one after another", boPaperPrinter, true},
        {"one job for all", boPdfPrinter, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        TMD::ClearRecorded();
        S()->ExecQuery(QStringLiteral("delete from Log"));
        Choose(m_form->RadioGroup1, c.output);
        Choose(m_form->RadioGroup4, 0);
        m_form->CheckBox1->setChecked(c.separate);
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0"));
        QStringList boxes;
        for (const QString& text : Shown())
            if (text.contains(QStringLiteral("Nie wydrukowano dokumentów: %1").arg(kRefused))) boxes << text;
        ASSERT_EQ(boxes.size(), 1) << Shown().join(QStringLiteral("\n----\n")).toStdString();
        const QStringList lines = boxes[0].split(QStringLiteral("\r\n"));
        int named = 0, broken = 0;
        for (const QString& line : lines) {
            // A document's refusal ends on its own line, never on the next one.
            if (line.startsWith(QStringLiteral("Dokument nie został"))) ++broken;
            if (line.startsWith(QStringLiteral("Dokument ")) &&
                line.endsWith(QStringLiteral("Dokument nie został wydrukowany ani wysłany.")))
                ++named;
        }
        EXPECT_EQ(broken, 0) << boxes[0].toStdString();
        EXPECT_EQ(named, 20) << boxes[0].toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("… i 5 kolejnych (w dzienniku zdarzeń)")))
            << boxes[0].toStdString();
        for (int i = 1; i <= kRefused; ++i)
            EXPECT_GE(S()->GetQueryValueAsInteger(
                          QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                          {QStringLiteral("%Dokument %1/03/2025 ma pozycję%").arg(i)}),
                      1)
                << i;
    }
}

// The preview of one job for all did not open: the shared printout keeps no
// callback of the run, so a preview printed later from elsewhere does not
// count into the run's summary.
TEST_F(WydrukDokumentowTest, APreviewThatDidNotOpenLeavesNothingForTheNextPrint)
{
    KeepCompanyForTheNextRun();
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    int first = 0;
    for (int i = 1; i <= 3; ++i) {
        const int id =
            AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 830 + i),
                       QStringLiteral("%1/03/2025").arg(i),
                       {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
        if (i == 1) first = id;
    }
    struct TKeepHooks
    {
        TReportFormHooks saved = ReportFormHooks();
        ~TKeepHooks() { ReportFormHooks() = saved; }
    } keep;
    ReportFormHooks().preview = nullptr;
    Choose(m_form->RadioGroup1, boPdfPrinter);
    Choose(m_form->RadioGroup4, 0);
    m_form->CheckBox1->setChecked(false);
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
    EXPECT_TRUE(Shown().contains(ProgramPartMissingText(QStringLiteral("Podgląd wydruku"))))
        << Shown().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0"));

    ProgramHooksInstalled hooks;
    TFormDrukFv* printout = FormDrukFv();
    printout->PrinterName = ProgramPdfPrinterName;
    printout->QFv()->SetSQL(QStringLiteral("select * from vFvLista where FV_INDEX=:p1"));
    printout->QFv()->BindArgs({first});
    printout->PrintPreview();
    PrintThePreview();
    EXPECT_EQ(m_form->LastRun.DoneCount, 0);
    EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0"));
}

// The preview of one job for all stays open while the operator starts
// another run: printed then, it counts in its own run, not in the summary
// of the run shown now; that run's own preview still counts in it.
TEST_F(WydrukDokumentowTest, APreviewOfAnEarlierRunPrintedLaterCountsNothingInTheLaterRun)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    for (int i = 1; i <= 3; ++i) {
        const int id =
            AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 860 + i),
                       QStringLiteral("%1/03/2025").arg(i),
                       {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
        S()->ExecQuery(QStringLiteral("update Fv set FV_NUMER=:p1 where FV_INDEX=:p2"), {i, id});
    }
    auto openPreviews = [] {
        QList<TFormPodgladRaportu*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TFormPodgladRaportu*>(w); p && p->isVisible()) out << p;
        return out;
    };
    auto print = [](TFormPodgladRaportu* preview) {
        preview->Print();
        preview->close();
        QTest::qWait(10);
    };
    struct TCase
    {
        const char* rule;
        bool separate;      // the later run: a print per document, else one job for all
        QString numbers;    // the later run's number range, "from-to"
        QString shown;      // its summary once it ran
        QString ownPrinted; // once its own preview printed ("": it opens none)
    };
    const TCase cases[] = {
        {"a later run of a PDF per document", true, QStringLiteral("1-2"), QStringLiteral("2"), QString()},
        {"a later run of one job for all, its preview still open", false, QStringLiteral("3-3"),
         QStringLiteral("0"), QStringLiteral("1")},
        {"a later run that finds nothing", true, QStringLiteral("7-9"), QStringLiteral("0"), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        for (TFormPodgladRaportu* p : openPreviews())
            p->close();
        Choose(m_form->RadioGroup1, boPdfPrinter);
        Choose(m_form->RadioGroup4, 0);
        m_form->CheckBox4->setChecked(false);
        m_form->CheckBox1->setChecked(false);
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        const QList<TFormPodgladRaportu*> earlier = openPreviews();
        ASSERT_EQ(earlier.size(), 1);
        EXPECT_EQ(m_form->Label6->text(), QStringLiteral("0"));

        m_form->CheckBox1->setChecked(c.separate);
        m_form->CheckBox4->setChecked(true);
        m_form->Edit1->setText(c.numbers.section(QLatin1Char('-'), 0, 0));
        m_form->Edit2->setText(c.numbers.section(QLatin1Char('-'), 1, 1));
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        EXPECT_EQ(m_form->Label6->text(), c.shown);
        QList<TFormPodgladRaportu*> later = openPreviews();
        later.removeAll(earlier.first());
        ASSERT_EQ(later.size(), c.ownPrinted.isEmpty() ? 0 : 1);

        print(earlier.first());
        EXPECT_EQ(m_form->Label6->text(), c.shown);
        EXPECT_EQ(m_form->LastRun.DoneCount, c.shown.toInt());
        if (!later.isEmpty()) {
            print(later.first());
            EXPECT_EQ(m_form->Label6->text(), c.ownPrinted);
            EXPECT_EQ(m_form->LastRun.DoneCount, c.ownPrinted.toInt());
        }
    }
}

// A document refused in a run of a print per document must not leave the
// shared invoice printout silent: a later print of one invoice, to a printer
// that cannot start, still tells the operator why.
TEST_F(WydrukDokumentowTest, ARefusalInARunLeavesTheNextPrintTellingItsOwn)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    WriteIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    int good = 0;
    for (int i = 1; i <= 2; ++i) {
        const int id = AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QString::number(i), 850 + i),
                                  QStringLiteral("%1/03/2025").arg(i),
                                  {{QStringLiteral("Abonament"),
                                    Amount4::fromInt(50),
                                    {},
                                    i == 2 ? QStringLiteral("zw") : QStringLiteral("23%"),
                                    {}}});
        if (i == 1) good = id;
    }
    Choose(m_form->RadioGroup1, boPaperPrinter);
    Choose(m_form->RadioGroup4, 0);
    m_form->CheckBox1->setChecked(true);
    QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
    ASSERT_EQ(m_form->Label6->text(), QStringLiteral("1"));

    TMD::ClearRecorded();
    TFormDrukFv* printout = FormDrukFv();
    printout->PrinterName = QStringLiteral("Drukarka w pokoju 2");
    printout->QFv()->SetSQL(QStringLiteral("select * from vFvLista where FV_INDEX=:p1"));
    printout->QFv()->BindArgs({good});
    EXPECT_FALSE(printout->PrintDirect());
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].startsWith(QStringLiteral("Nie można drukować"))) << Shown()[0].toStdString();
}

// A stored document number may carry a break other than CR or LF (U+2028,
// U+0085, VT: an import, a migrated row); its refusal still takes one line
// of the box, on the one-by-one path and the one-job path alike.
TEST_F(WydrukDokumentowTest, ARefusalTakesOneLineWhateverBreakItsNumberHolds)
{
    ProgramHooksInstalled hooks;
    KeepCompanyForTheNextRun();
    WriteIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    const QString odd = QStringLiteral("1/03/2025") + QChar(0x2028) + QStringLiteral("DRUGA") + QChar(0x85) +
                        QStringLiteral("TRZECIA") + QChar(0x0B) + QStringLiteral("CZWARTA");
    AddInvoice(AddSubscriber(QStringLiteral("Abonent"), QStringLiteral("1"), 891), odd,
               {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("zw"), {}}});
    for (int separate = 1; separate >= 0; --separate) {
        SCOPED_TRACE(separate);
        TMD::ClearRecorded();
        Choose(m_form->RadioGroup1, boPaperPrinter);
        Choose(m_form->RadioGroup4, 0);
        m_form->CheckBox1->setChecked(separate == 1);
        QTest::mouseClick(m_form->StartButton, Qt::LeftButton);
        QString box;
        for (const QString& text : Shown())
            if (text.contains(QStringLiteral("Nie wydrukowano dokumentów"))) box = text;
        ASSERT_FALSE(box.isEmpty()) << Shown().join(QLatin1Char('|')).toStdString();
        for (const QChar c : {QChar(0x2028), QChar(0x2029), QChar(0x85), QChar(0x0B), QChar(0x0C)})
            EXPECT_FALSE(box.contains(c)) << "a break " << int(c.unicode()) << " in the box";
        EXPECT_TRUE(box.contains(QStringLiteral("1/03/2025 DRUGA TRZECIA CZWARTA"))) << box.toStdString();
    }
}

// Companies are told apart by their keys: one without a short name, and one
// sharing company 1's, each find their own documents when chosen in the box.
TEST_F(WydrukDokumentowTest, TheCompanyChosenInTheBoxIsTheOneWhoseDocumentsAreFound)
{
    S()->ExecQuery(QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values (2, '', 1), "
                                  "(3, :p1, 1), (4, '', 1)"),
                   {QStringLiteral("Sieć Łódź")});
    const int user = AddSubscriber(QStringLiteral("Abonent"), QStringLiteral("1"), 501);
    int number = 0;
    for (int company = 1; company <= 4; ++company)
        for (int i = 0; i < company; ++i) {
            const int fv = AddInvoice(
                user, QStringLiteral("%1/03/2025").arg(++number),
                {{QStringLiteral("Abonament"), Amount4::fromInt(50), {}, QStringLiteral("23%"), {}}});
            S()->ExecQuery(QStringLiteral("update Fv set FV_PODMIOT=:p1 where FV_INDEX=:p2"), {company, fv});
        }
    m_form->hide();
    m_form->show();
    QTest::qWait(10);
    ASSERT_EQ(m_form->ComboBox2->count(), 4);
    EXPECT_EQ(m_form->Label1->text(), QStringLiteral("Znaleziono dokumentów : 1"))
        << "company 1 at the start";
    // Item i is company i + 1, which has i + 1 invoices; 0 last, from company 3 to company 1 of the same
    // name.
    for (const int item : {2, 1, 3, 0}) {
        SCOPED_TRACE(item);
        m_form->ComboBox2->setCurrentIndex(item);
        EXPECT_EQ(m_form->Label1->text(), QStringLiteral("Znaleziono dokumentów : %1").arg(item + 1));
    }
}
