// The subscriber card's dues list: on paper (preview), to PDF and by e-mail,
// each behind the rights check of level 3.
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/User.h"
#include "output/ReportForm.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukListaNaleznosciUsera.h"
#include "printouts/forms/PodgladRaportu.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

// Drives the subscriber card's three dues-list menu commands end to end against an upgraded test
// schema. SetUp builds the data module, an operator with full rights, a message-box hook that
// records every text and answers OK, a per-test export folder, the PDF printer setting and one
// subscriber with client number 123, then shows the card on that row. Each test fires a command
// through trigger and reads back the recorded texts, the export folder and, for e-mail, what a
// local SMTP test server received. TearDown closes leftover report previews before it destroys the
// card and the data module, then resets the globals.
class DrukListaNaleznosciKarta : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // A fatal failure inside LoadUpgradedSchema does not leave SetUp by itself, so this stops
        // the rest from running without a schema.
        ASSERT_FALSE(HasFatalFailure());
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        OperatorId = 7;
        OperatorRightsLevel = 1;
        // Every message box answers OK at once, so commands never block, and each text is kept for
        // the tests to compare.
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        m_outDir =
            TestOutputDir(QStringLiteral("mainwindow/") +
                          QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is named after the running test, which keeps each test's files apart.
        ExportFolder = m_outDir + QLatin1Char('/');
        // Removing a PDF left by an earlier run keeps the existence checks from passing on an old
        // file.
        QFile::remove(ExportFolder + QStringLiteral("NALEZNOSCI_123.pdf"));
        // The PDF and e-mail commands print through this operator's PDF printer setting, which
        // here names the program's own PDF printer.
        WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), ProgramPdfPrinterName);
        m_user = InsertRow(S(), "Userdb",
                           {{"U_NRKLIENTA", 123},
                            {"U_NAZWISKO", "Zielińska"},
                            {"U_IMIE", "Ola"},
                            {"U_EMAIL", "ola.zielinska@orlix.test"}});
        Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
        Data->QUserdb->Open();
        m_card = std::make_unique<TFormUser>();
        m_card->UserIndex = m_user;
        m_card->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Previews are top-level windows of their own, not children of the card, so they must be
        // closed here or they outlive the test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFormPodgladRaportu*>(w)) w->close();
        m_card.reset();
        m_data.reset();
        Data = nullptr;
        OperatorId = 0;
        OperatorRightsLevel = 1;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // The caption must match the action's text exactly, Polish letters included, which is why it
    // is read as UTF-8.
    void trigger(const char* caption) { m_card->MenuItem(QString::fromUtf8(caption))->trigger(); }

    std::unique_ptr<TData> m_data;
    std::unique_ptr<TFormUser> m_card;
    QString m_outDir;
    int m_user = 0;
};

TEST_F(DrukListaNaleznosciKarta, EveryWayNeedsRightsLevelThree)
{
    // Lower numbers carry more rights here: level 1 from SetUp passes, while 4 is above the
    // required 3, so each command must stop at the check.
    OperatorRightsLevel = 4;
    for (const char* c : {"Lista należności", "Lista należności do PDF", "Lista należności na email"}) {
        // Clearing before each command means each expectation sees only that command's message.
        TMD::ClearRecorded();
        trigger(c);
        EXPECT_EQ(messages(), QStringList{RightDeniedMessage(3)}) << c;
    }
    // The denied PDF command must not have written its file either.
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("NALEZNOSCI_123.pdf")));
}

TEST_F(DrukListaNaleznosciKarta, PaperPreviewsAndPdfWritesTheFileNamedAfterTheCustomer)
{
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QStringLiteral("Biurowa"));
    trigger("Lista należności");
    // The paper command takes its printer from the operator's paper-printer setting written just
    // above.
    EXPECT_EQ(FormDrukListaNaleznosciUsera()->PrinterName, QStringLiteral("Biurowa"));
    // Only a report preview that is also visible counts.
    bool preview = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        preview = preview || (qobject_cast<TFormPodgladRaportu*>(w) && w->isVisible());
    EXPECT_TRUE(preview);
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("NALEZNOSCI_123.pdf")));

    trigger("Lista należności do PDF");
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("NALEZNOSCI_123.pdf")));
    // The operator is told where the file went.
    EXPECT_EQ(messages(), QStringList{PdfWrittenText(ExportFolder + QStringLiteral("NALEZNOSCI_123.pdf"))});
}

TEST_F(DrukListaNaleznosciKarta, EmailCarriesThePdfToTheSubscriber)
{
    // A local SMTP server records what it receives, and WriteMailSettings points the program's
    // mail settings at it.
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    trigger("Lista należności na email");
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Wiadomość została wysłana")});
    const QList<QJsonObject> mails = server.Messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0][QStringLiteral("rcpt_tos")].toArray(),
              QJsonArray{QStringLiteral("ola.zielinska@orlix.test")});
    EXPECT_EQ(mails[0][QStringLiteral("subject")].toString(), QStringLiteral("[Admin] NALEZNOSCI 123"));
    const QJsonArray parts = mails[0][QStringLiteral("parts")].toArray();
    // The attachment is checked as the second of the two parts.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].toObject()[QStringLiteral("filename")].toString(),
              QStringLiteral("NALEZNOSCI_123.pdf"));
    const QByteArray sent =
        QByteArray::fromBase64(parts[1].toObject()[QStringLiteral("data_b64")].toString().toLatin1());
    // Decoding the base64 payload and checking the PDF signature shows a real PDF was attached,
    // not just a file name.
    EXPECT_TRUE(sent.startsWith("%PDF-"));
    EXPECT_GT(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from WyslaneEmail where EMW_INDEXUSER=:p1"), {m_user}),
              0)
        << "the sent mail is listed in the correspondence";
}
