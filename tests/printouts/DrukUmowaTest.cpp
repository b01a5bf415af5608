// The contract printout read back from its PDFs: the template's RTF body with
// its Polish letters and table, the heading by kind with the number's Code 93,
// the layout variants, and the routes that refuse, mail and hand over a
// document. The PDFs stay in build/test-output/contracts.
#include "registers/forms/DrukUmowa.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "output/ReportForm.h"
#include "output/SmtpClient.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/forms/NaprawaOkienkaPostepuDrukowania.h"
#include "printouts/forms/PodgladRaportu.h"
#include "registers/UmowyDane.h"
#include "tests/printouts/DrukFvFixture.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/RowInsert.h"
#include "tests/support/RtfSupport.h"
#include "tests/support/SmtpTestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QToolButton>
#include <functional>

namespace {

// Fixture for contract printouts. It gives each test its own export folder and answers and records
// message boxes. It also inserts the template on first use, and AddDocument creates documents
// frozen from that template. PrintedText prints a document and returns its PDF text, which the
// tests search.
class DrukUmowa : public DrukFvTest
{
protected:
    void SetUp() override
    {
        DrukFvTest::SetUp();
        if (HasFatalFailure()) return;
        // A folder per test: ctest runs them side by side, and two of them
        // print a contract of the same number.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // ExportFolder ends with '/' because Pdf() appends file names directly to it.
        ExportFolder = TestOutputDir(QStringLiteral("contracts/") + QString::fromLatin1(info->name())) +
                       QLatin1Char('/');
        TMD::ClearRecorded();
        // Every message box is answered OK and recorded, so Messages() can compare the texts.
        TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
    }
    void TearDown() override
    {
        // The hook goes first, so the base teardown runs without automatic answers.
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DrukFvTest::TearDown();
    }
    int templ()
    {
        // The template row is inserted at most once per fixture instance, and every document in
        // the test shares it. An m_templ of 0 means it is not yet inserted. Its body is the RTF
        // test file with Polish letters and a table.
        if (m_templ == 0)
            m_templ = InsertRow(
                S(), "Szablony",
                {{"SZ_RODZAJ", "U"},
                 {"SZ_NAZWA", "Umowa standard"},
                 {"SZ_TEMAT", "Umowa o świadczenie usług"},
                 {"SZ_TRESC", QString::fromLatin1(ReadRtfData(QStringLiteral("umowa_szablon.rtf")))},
                 {"SZ_TRESC2", ""}});
        return m_templ;
    }
    // A document frozen from the template as the editor's save leaves it.
    int AddDocument(int user, const QString& numberText, int kind, const char* end = "2026-03-14",
                    bool withTemplate = true)
    {
        // UM_NUMER is the text before the first slash, so "2/3/2024" gives 2. A protocol number
        // such as "PZO_123_20240315" has no slash: section returns the whole string and toInt
        // gives 0.
        const int id = InsertRow(S(), "Umowy",
                                 {{"UM_INDEXUSER", user},
                                  {"UM_NUMER", numberText.section(QLatin1Char('/'), 0, 0).toInt()},
                                  {"UM_NUMERTXT", numberText},
                                  {"UM_DATAZAWARCIA", "2024-03-15"},
                                  {"UM_DATASTART", kind == ukPzo ? "" : "2024-03-15"},
                                  {"UM_DATAKONIEC", kind == ukPzo ? "" : end},
                                  {"UM_CZYANEKS", kind},
                                  {"UM_ANEKSOPIS", kind == 0 ? "" : "do umowy nr 5/3/2024 z dnia 2024-03-15"},
                                  {"UM_TYTUL", "O świadczenie usług dostępu do internetu"},
                                  {"UM_OPIS", "Pakiet Światłowód 300"},
                                  {"UM_INDEXSZABLON", withTemplate ? templ() : 0}});
        // Freezes the template into the document's body. The escaping test reads that stored body
        // back, and without a template there is nothing to freeze.
        if (withTemplate) UpdateUmowaText(id);
        return id;
    }
    QString Pdf(const QString& name) { return ExportFolder + name + QStringLiteral(".pdf"); }
    // Prints the document to the PDF printer; the file's text.
    QString PrintedText(int id, const QString& name)
    {
        // The old file is removed so the existence check proves this print wrote it.
        QFile::remove(Pdf(name));
        PrintUmowaPdfCommand(id);
        EXPECT_TRUE(QFile::exists(Pdf(name))) << name.toStdString();
        RenderPng(Pdf(name));
        return flat(PdfText(Pdf(name)));
    }
    QStringList Messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    int m_templ = 0;
};

void ExpectNoRtfLeft(const QString& text)
{
    // Any RTF control word, escaped brace group or "<#" sequence left in the text means the body
    // was printed without being interpreted.
    for (const char* word : {"\\par", "\\'", "\\rtf", "\\cell", "\\b", "<#", "{\\"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(word))) << word << "\n" << text.toStdString();
}

} // namespace

TEST_F(DrukUmowa, AnnexPrintsItsTemplateBodyAndItsNumberAsCode93)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 17);
    const int id = AddDocument(u, QStringLiteral("2/3/2024"), ukAneks);
    // The file name is the kind followed by the number with slashes turned into underscores.
    const QString text = PrintedText(id, QStringLiteral("Aneks_2_3_2024"));
    for (const char* t :
         {"ANEKS nr 2/3/2024 do umowy nr 5/3/2024 z dnia 2024-03-15", "Zażółć gęślą jaźń",
          "Umowa nr 2/3/2024 zawarta w dniu 2024-03-15 z Kowalski Jan", "Usługa Okres",
          "Internet 2024-03-15 - 2026-03-14", "Klient nr 0017", "Usługodawca",
          // The customer number as the invoice prints it.
          "Nr klienta: 0017", "Światłowodowa Sieć Łódź", "Usługobiorca", "Data końca umowy: 2026-03-14",
          "Pakiet Światłowód 300", "Podpis usługodawcy", "Podpis usługobiorcy", "PESEL"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    ExpectNoRtfLeft(text);
    const QStringList codes = PdfCodes(Pdf(QStringLiteral("Aneks_2_3_2024")));
    EXPECT_TRUE(codes.contains(QStringLiteral("CODE-93:2/3/2024")))
        << codes.join(QLatin1Char('|')).toStdString();
    // Printing marks the document as printed by setting UM_CZYWYDRUKOWANA to 1.
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select UM_CZYWYDRUKOWANA from Umowy where UM_INDEX=:p1"), {id}),
              1);
}

TEST_F(DrukUmowa, PaperPrintFromThePreviewGivesOneCopyForEachParty)
{
    // The guard keeps the progress handling from being installed a second time in the same
    // process.
    if (!PrintProgressFixInstalled()) InstallPrintProgressFix();
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 17);
    const int id = AddDocument(u, QStringLiteral("5/3/2024"), ukUmowa);
    // The paper printer setting names the program's PDF printer, so the paper route runs without a
    // physical device.
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPapier"), ProgramPdfPrinterName);
    PrintUmowa(id, 1);
    TFormPodgladRaportu* preview = nullptr;
    // Finds the visible preview among the top-level windows; if there are several, the last one
    // found wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TFormPodgladRaportu*>(w); p && p->isVisible()) preview = p;
    ASSERT_NE(preview, nullptr);
    // Each job that reaches 100 percent counts once. Two jobs means one copy for each party from a
    // single click.
    int jobs = 0;
    QObject::connect(preview->QRPreview()->QRPrinter(), &TReportPrinter::ProgressChanged, preview,
                     [&jobs](int percent) {
                         if (percent == 100) ++jobs;
                     });
    preview->DrukujBtn()->click();
    preview->close();
    EXPECT_EQ(jobs, 2);
}

TEST_F(DrukUmowa, ContractWithoutEndIsConcludedForAnIndefiniteTime)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 5);
    // An empty end date selects the "indefinite time" wording and drops the end-date line.
    const int id = AddDocument(u, QStringLiteral("5/3/2024"), ukUmowa, "");
    const QString text = PrintedText(id, QStringLiteral("Umowa_5_3_2024"));
    EXPECT_TRUE(text.contains(QStringLiteral("UMOWA nr 5/3/2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Umowa zawarta na czas nieokreślony")));
    EXPECT_FALSE(text.contains(QStringLiteral("Data końca umowy")));
    EXPECT_TRUE(PdfCodes(Pdf(QStringLiteral("Umowa_5_3_2024"))).contains(QStringLiteral("CODE-93:5/3/2024")));
}

TEST_F(DrukUmowa, ProtocolHasTheHandOverDateAndNoBarCode)
{
    const int u = AddSubscriber(QStringLiteral("Wiśniewski"), QStringLiteral("Piotr"), 123);
    // The protocol's number has no slash, so its file name keeps the number text unchanged.
    const int id = AddDocument(u, QStringLiteral("PZO_123_20240315"), ukPzo);
    const QString text = PrintedText(id, QStringLiteral("Pzo_PZO_123_20240315"));
    EXPECT_TRUE(text.contains(QStringLiteral("PROTOKÓŁ ZDAWCZO-ODBIORCZY do umowy nr 5/3/2024")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Data przekazania sprzętu")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zażółć gęślą jaźń")));
    for (const char* t : {"Data zawarcia", "Data początkowa", "Data końca umowy", "zawarta na czas"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(t))) << t;
    // A protocol carries no barcode at all.
    EXPECT_TRUE(PdfCodes(Pdf(QStringLiteral("Pzo_PZO_123_20240315"))).isEmpty());
}

TEST_F(DrukUmowa, VariantThreePrintsTheBodyAlone)
{
    // Global variant 3 prints only the body: no heading, parties, signatures, page footer or
    // barcode.
    SetGlobal(QStringLiteral("WariantWydrukuUmowy"), QStringLiteral("3"));
    const int u = AddSubscriber(QStringLiteral("Zając"), QStringLiteral("Ewa"), 9);
    const int id = AddDocument(u, QStringLiteral("9/3/2024"), ukUmowa);
    const QString text = PrintedText(id, QStringLiteral("Umowa_9_3_2024"));
    EXPECT_TRUE(text.contains(QStringLiteral("Zażółć gęślą jaźń"))) << text.toStdString();
    for (const char* t : {"UMOWA nr", "Usługodawca", "Podpis usługobiorcy", "Strona"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(PdfCodes(Pdf(QStringLiteral("Umowa_9_3_2024"))).isEmpty());
}

TEST_F(DrukUmowa, PlainBodyPrintsAsStoredAndTheAddresseeLineReplacesTheAddress)
{
    const int u = AddSubscriber(QStringLiteral("Lis"), QStringLiteral("Adam"), 4);
    const int id = AddDocument(u, QStringLiteral("4/3/2024"), ukUmowa, "2026-03-14", false);
    // Without a template, the stored body is taken as plain text. Its braces and backslash must
    // print as stored, and the addressee text prints in place of the address.
    S()->ExecQuery(
        QStringLiteral("update Umowy set UM_TRESC=:p1, UM_ODBIORCATXT=:p2 where UM_INDEX=:p3"),
        {QStringLiteral("Treść bez formatowania {\\b nie RTF}"), QStringLiteral("Skrytka 12, Łódź"), id});
    const QString text = PrintedText(id, QStringLiteral("Umowa_4_3_2024"));
    EXPECT_TRUE(text.contains(QStringLiteral("Treść bez formatowania {\\b nie RTF}"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Skrytka 12, Łódź")));
}

TEST_F(DrukUmowa, RefusalsPrintNothing)
{
    const int withMail = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 1, QString());
    S()->ExecQuery(QStringLiteral("update Userdb set U_EMAIL='jan@orlix.test' where U_INDEX=:p1"),
                   {withMail});
    const int noMail = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 2);
    const int noTemplate = AddDocument(withMail, QStringLiteral("11/3/2024"), ukUmowa, "", false);
    const int unmailed = AddDocument(noMail, QStringLiteral("12/3/2024"), ukUmowa);
    const int fine = AddDocument(withMail, QStringLiteral("13/3/2024"), ukUmowa);
    // This MagazynBlob row, named "UmowaID" followed by the key, gives the fine document a stored
    // printout. The stored-printout cases then stop with the stored message instead of printing.
    InsertRow(S(), "MagazynBlob", {{"MB_PRIV", 0}, {"MB_NAZWA", QStringLiteral("UmowaID%1").arg(fine)}});
    const QString stored = QStringLiteral("Ta umowa ma zapisany wydruk z poprzedniej wersji programu");
    // Each case has a label for failures, the call to run, the expected prefix of its one message,
    // and whether "DrukarkaPDF" names the program's PDF printer.
    struct TCase
    {
        const char* rule;
        std::function<void()> run;
        QString message;
        bool pdfPrinter = true;
    };
    const TCase cases[] = {
        // "Wydruki PDF" left empty is the program's own PDF printer: the command
        // goes on to the contract and meets its stored printout.
        {"empty PDF setting: print", [&] { PrintUmowaPdfCommand(fine); }, stored, false},
        {"empty PDF setting: e-mail", [&] { SendUmowaByEmail(fine); }, stored, false},
        {"empty PDF setting: portal", [&] { SendUmowaToVove(fine); }, stored, false},
        {"no template: e-mail", [&] { SendUmowaByEmail(noTemplate); },
         QStringLiteral("Umowa nie ma przypisanego szablonu")},
        {"no template: portal", [&] { SendUmowaToVove(noTemplate); },
         QStringLiteral("Umowa nie ma przypisanego szablonu")},
        {"no address", [&] { SendUmowaByEmail(unmailed); },
         QStringLiteral("Brak adresu email w kartotece użytkownika")},
        {"carried over", [&] { SendUmowaByEmail(-4); },
         QStringLiteral("Umowa przeniesiona bilansem otwarcia. Nie możesz jej drukować ani edytować")},
        {"stored printout", [&] { PrintUmowaDocument(fine, 2); }, stored},
    };
    for (const TCase& c : cases) {
        // The PDF setting is written per case, because the first three cases need it empty.
        WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"),
                       c.pdfPrinter ? ProgramPdfPrinterName : QString());
        // Clearing per case lets the next lines require exactly one message from this call.
        TMD::ClearRecorded();
        c.run();
        ASSERT_EQ(Messages().size(), 1) << c.rule;
        // Only the start is compared, because a message may go on past the expected prefix.
        EXPECT_TRUE(Messages().first().startsWith(c.message))
            << c.rule << ": " << Messages().first().toStdString();
    }
    // The pattern matches the 11, 12 and 13 numbers used above, so none of the refusals left a PDF
    // behind.
    EXPECT_TRUE(QDir(ExportFolder).entryList({QStringLiteral("Umowa_1?_3_2024.pdf")}).isEmpty());
}

TEST_F(DrukUmowa, AnnexIsMailedAsItsPdfUnderItsName)
{
    TSmtpTestServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    server.WriteMailSettings();
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 17);
    S()->ExecQuery(QStringLiteral("update Userdb set U_EMAIL='jan@orlix.test' where U_INDEX=:p1"), {u});
    const int id = AddDocument(u, QStringLiteral("2/3/2024"), ukAneks);
    // The old file is removed so its presence afterwards proves that mailing printed it.
    QFile::remove(Pdf(QStringLiteral("Aneks_2_3_2024")));
    SendUmowaByEmail(id);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Wiadomość została wysłana")});
    ASSERT_TRUE(QFile::exists(Pdf(QStringLiteral("Aneks_2_3_2024"))));
    const auto mails = server.Messages();
    ASSERT_EQ(mails.size(), 1);
    // The subject is the "[Admin] " prefix followed by the file's base name.
    EXPECT_EQ(mails[0][QStringLiteral("subject")].toString(), QStringLiteral("[Admin] Aneks_2_3_2024"));
    EXPECT_TRUE(QJsonDocument(mails[0]).toJson().contains("Aneks_2_3_2024.pdf"));
    EXPECT_TRUE(QJsonDocument(mails[0]).toJson().contains("jan@orlix.test"));
    // As a mail client reads it: no defect, the file under its own name.
    const TMailReadBack back = ReadMailBack(server.RawMessages().value(0));
    ASSERT_TRUE(back.ran);
    EXPECT_TRUE(back.defects.isEmpty()) << back.defects.join(QLatin1Char('\n')).toStdString();
    // 78 characters is the line length that RFC 5322 recommends for headers.
    EXPECT_LE(back.longestHeaderLine, 78);
    // The message has two parts, with the attachment second after the body.
    ASSERT_EQ(back.parts.size(), 2);
    EXPECT_EQ(back.parts[1].toObject()[QStringLiteral("filename")].toString(),
              QStringLiteral("Aneks_2_3_2024.pdf"));
}

TEST_F(DrukUmowa, UnsignedContractHandedToThePortalWaitsForItsSignature)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 17);
    const int id = AddDocument(u, QStringLiteral("7/3/2024"), ukUmowa);
    auto data = std::make_unique<TData>();
    // Data is set only around the portal call and reset before the unique_ptr frees the object at
    // the end of the test.
    Data = data.get();
    SendUmowaToVove(id);
    Data = nullptr;
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(
                              "Dokument wysłany na vIDId5 i oczekuje na podpisanie przez abonenta")});
    // The handover sets UM_CZYNAIBOKU and stores one blob in MagazynBlob2.
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select UM_CZYNAIBOKU from Umowy where UM_INDEX=:p1"), {id}),
              1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from MagazynBlob2")), 1);
}

// A subscriber's "{", "}" or "\" put into the RTF body by a variable print as
// they are: the frozen body is escaped, so the contract reads and prints whole.
TEST_F(DrukUmowa, SubscriberDataWithRtfCharactersPrintsLiterallyInTheBody)
{
    const int u = AddSubscriber(QStringLiteral("Kowalski {Jan} \\ Syn"), QStringLiteral("Adam"), 18);
    const int id = AddDocument(u, QStringLiteral("7/3/2024"), ukUmowa);
    const QString stored =
        S()->GetQueryValueAsString(QStringLiteral("select UM_TRESC from Umowy where UM_INDEX=:p1"), {id});
    // The frozen body holds the surname escaped as \{, \} and \\, so the RTF stays well formed.
    EXPECT_TRUE(stored.contains(QStringLiteral("Kowalski \\{Jan\\} \\\\ Syn"))) << stored.toStdString();
    const QString text = PrintedText(id, QStringLiteral("Umowa_7_3_2024"));
    // Read back from the PDF, the surname appears unescaped, exactly as entered.
    EXPECT_TRUE(text.contains(QStringLiteral("z Kowalski {Jan} \\ Syn Adam"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zażółć gęślą jaźń"))) << text.toStdString();
}
