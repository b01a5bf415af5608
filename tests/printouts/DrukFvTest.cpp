// The invoice printout as a PDF read back: its texts, its bar codes and QR
// codes, its pages.
#include "printouts/DrukFv.h"
#include "billing/forms/ListyDruk.h"
#include "core/DbIni.h"
#include "core/KwotaSlownie.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/KsefLinks.h"
#include "platform/forms/DefaultPrinter.h"
#include "platform/forms/PdfPrinter.h"
#include "tests/printouts/DrukFvFixture.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <tuple>

// A subscriber who owes exactly the invoice's gross amount gets a three-line invoice with company
// images in place. The test prints it to PDF and checks the text and the bar codes read back from
// it.
TEST_F(DrukFvTest, InvoicePdfCarriesNumberVatRowsWordsPartiesAndCode93)
{
    const int u = AddSubscriber(QStringLiteral("Kowalczyk"), QStringLiteral("Zażółć Gęślą"), 1234,
                                QStringLiteral("7282734512"));
    // The balance is set to minus the invoice's gross, so the balance line shows the same 209,99
    // as the amount to settle.
    S()->ExecQuery(QStringLiteral("update Userdb set U_SALDO=-209.99 where U_INDEX=:p1"), {u});
    // The company's logo and banner as the start-up leaves them in the private folder.
    for (const auto& [file, size, caption] : {std::tuple{"mojelogo.jpg", QSize(600, 200), "Sieć Łódź"},
                                              std::tuple{"mojbaner.jpg", QSize(1800, 99), "baner"}}) {
        // The printout loads both images from PrivateFolder by these file names, so they must
        // exist before printing.
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(30, 90, 160));
        QPainter p(&img);
        p.setPen(Qt::white);
        QFont f(QStringLiteral("DejaVu Sans"));
        // The caption's pixel size is a third of the image height, so it fits inside the picture.
        f.setPixelSize(size.height() / 3);
        p.setFont(f);
        p.drawText(img.rect(), Qt::AlignCenter, QString::fromUtf8(caption));
        // Painting is ended before the save, so the finished image is what gets written.
        p.end();
        img.save(PrivateFolder + QLatin1String(file), "JPG");
    }
    // Each item gives a name, a gross unit price, a quantity (empty means one), a VAT rate and a
    // discount. The router costs 10.00 × 2, so the 23% group is 89.99 + 20.00 = 109.99.
    const int fv = AddInvoice(
        u, QStringLiteral("FV/12/2025"),
        {{QStringLiteral("Abonament internet 300 Mb/s"), M("89.99"), {}, QStringLiteral("23%"), {}},
         {QStringLiteral("Dzierżawa routera Wi-Fi"), M("10.00"), M("2"), QStringLiteral("23%"), {}},
         {QStringLiteral("Telewizja pakiet podstawowy"), M("100.00"), {}, QStringLiteral("8%"), {}}});
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
    // With one invoice the file name follows the title rule: "F_" plus the number with
    // underscores.
    EXPECT_EQ(pdf, ExportFolder + QStringLiteral("F_FV_12_2025.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    RenderPng(pdf);

    const QString text = flat(PdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("FAKTURA nr FV/12/2025"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Światłowodowa Sieć Łódź")));
    EXPECT_TRUE(text.contains(QStringLiteral("ul. Żeromskiego 15/3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kowalczyk Zażółć Gęślą")));
    EXPECT_TRUE(text.contains(QStringLiteral("NIP 7282734512")));
    // 109.99 gross at 23 % and 100.00 at 8 %.
    EXPECT_TRUE(text.contains(QStringLiteral("23% 89,42 20,57 109,99"))) << text.toStdString();
    // At 8%, 100.00 gross splits into a net of 100/1.08 = 92.59 and VAT of 7.41.
    EXPECT_TRUE(text.contains(QStringLiteral("8% 92,59 7,41 100,00")));
    // The totals add up both groups: 89.42 + 92.59 = 182.01 net, 20.57 + 7.41 = 27.98 VAT, and
    // 209.99 gross.
    EXPECT_TRUE(text.contains(QStringLiteral("Razem PLN 182,01 27,98 209,99")));
    // The words are compared with AmountInWords itself, so the test follows its spelling. The
    // result is trimmed before the comparison.
    EXPECT_TRUE(text.contains(QStringLiteral("Słownie : ") + AmountInWords(M("209.99")).trimmed()))
        << AmountInWords(M("209.99")).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Termin płatności: 14 dni = 2025-03-15")));
    EXPECT_TRUE(text.contains(QStringLiteral("(do uregulowania) 209,99 zł")));

    // The Code 93 symbol carries the invoice number as it stands, slashes included.
    const QStringList codes = PdfCodes(pdf);
    EXPECT_TRUE(codes.contains(QStringLiteral("CODE-93:FV/12/2025")))
        << codes.join(QLatin1Char('|')).toStdString();
    // The transfer form carries the account as Code 128.
    EXPECT_TRUE(codes.contains(QStringLiteral("CODE-128:12124010371111001012345678")))
        << codes.join(QLatin1Char('|')).toStdString();
}

// A new office's machine: no system printer, and "Wydruki PDF" never set (or
// left empty by the settings window). "PDF" of the invoice list and of the
// card writes the invoice into the export folder.
TEST_F(DrukFvTest, PdfWithoutASystemPrinterGoesToTheExportFolder)
{
    // The test only means something with no system printers, so it stops at once if any exist.
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty())
        << "this test needs a machine without printers";
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 77);
    const int fv =
        AddInvoice(u, QStringLiteral("FV/7/2025"),
                   {{QStringLiteral("Abonament internet"), M("59.99"), {}, QStringLiteral("23%"), {}}});
    // The hook answers every message box with mrOk so nothing waits for a click. The guard removes
    // the hook and the recorded messages even when an ASSERT ends the test early.
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    const auto unhook = qScopeGuard([] {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
    });
    // There are two setups: the operator's "DrukarkaPDF" key stored empty, or the key deleted
    // outright. Both must produce the file without showing any message.
    for (const bool stored : {false, true}) {
        TMD::ClearRecorded();
        if (stored)
            WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
        else
            S()->ExecQuery(QStringLiteral("delete from INI where I_IDENT='DrukarkaPDF'"));
        const QString file = ExportFolder + QStringLiteral("F_FV_7_2025.pdf");
        // The old file is removed first, so the existence check proves this run wrote it.
        QFile::remove(file);
        PrintListedInvoice(fv, true, false, QString());
        EXPECT_TRUE(TMD::Recorded().isEmpty()) << (stored ? "stored empty" : "never set");
        ASSERT_TRUE(QFile::exists(file)) << (stored ? "stored empty" : "never set");
        EXPECT_TRUE(flat(PdfText(file)).contains(QStringLiteral("FAKTURA nr FV/7/2025")));
    }
}

// A printer that cannot start the job says so and names the printer; nothing
// is left to silence.
TEST_F(DrukFvTest, APrinterThatCannotStartIsNamed)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 78);
    const int fv =
        AddInvoice(u, QStringLiteral("FV/8/2025"),
                   {{QStringLiteral("Abonament internet"), M("59.99"), {}, QStringLiteral("23%"), {}}});
    // The first case relies on there being no default printer, so an unlisted printer name has
    // nothing to fall back to.
    ASSERT_TRUE(DefaultPrinterName().isEmpty()) << "this test needs a machine without printers";
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    const QString exportFolder = ExportFolder;
    // The original folder is captured by value because the loop reassigns ExportFolder. The guard
    // puts it back and clears the hook on every exit.
    const auto restore = qScopeGuard([exportFolder] {
        ExportFolder = exportFolder;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
    });
    // The export folder is a file: the PDF printer cannot write there.
    QFile blocker(exportFolder + QStringLiteral("nie_katalog"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Each case pairs a printer name and an export folder with the single error text PrintDirect
    // must show.
    struct Case
    {
        const char* rule;
        QString printer;
        QString folder;
        QString said;
    } cases[] = {
        {"no system printer at all", QStringLiteral("Drukarka w pokoju 2"), exportFolder,
         QStringLiteral(
             "Nie można drukować: w systemie nie ma żadnej drukarki, a w konfiguracji programu nie "
             "wskazano drukarki.")},
        {"the PDF printer's folder cannot be written", ProgramPdfPrinterName,
         exportFolder + QStringLiteral("nie_katalog/"),
         QStringLiteral("Drukarka \"Orlix PDF\" nie może zapisać pliku ") + exportFolder +
             QStringLiteral("nie_katalog/F_FV_8_2025.pdf.")},
    };
    for (const Case& c : cases) {
        TMD::ClearRecorded();
        ExportFolder = c.folder;
        // The form's printer and query are set before PrintDirect, which prints whatever these
        // hold.
        TFormDrukFv* form = FormDrukFv();
        form->PrinterName = c.printer;
        form->QFv()->SetSQL(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
        form->PrintDirect();
        // Exactly one message is expected; a second one would mean the failure was reported twice.
        ASSERT_EQ(TMD::Recorded().size(), 1) << c.rule;
        EXPECT_EQ(TMD::Recorded()[0].text, c.said) << c.rule;
        EXPECT_EQ(TMD::Recorded()[0].kind, mtError) << c.rule;
    }
}

// A row in FvKsef with status '200', a KSeF number and a verification link makes the printout show
// the number. It also writes the QR bitmap "F<index>.bmp" to PrivateFolder and prints a QR code
// that decodes back to the link.
TEST_F(DrukFvTest, KsefNumberPrintsWithVerificationQrCode)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 77);
    const int fv = AddInvoice(u, QStringLiteral("FV/3/2025"),
                              {{QStringLiteral("Abonament"), M("59.00"), {}, QStringLiteral("23%"), {}}});
    // The link comes from TKsefLinkBuilder, so the QR text checked below is the same string the
    // builder produces.
    const QString link = TKsefLinkBuilder(0).InvoiceVerificationLink(
        QStringLiteral("7251234561"), QDate(2025, 3, 1),
        QStringLiteral("n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="), 0);
    const QString nr = QStringLiteral("7251234561-20250301-0100A0B1C2D3-4E");
    S()->ExecQuery(
        QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                       "FV_KSEF_STATUS, FV_KSEF_NRKSEF, FV_KSEF_LINKOFFLINE, FV_KSEF_OPERATORID) values "
                       "(:p1, '', '', '200', :p2, :p3, 1)"),
        {fv, nr, link});
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
    ASSERT_TRUE(QFile::exists(pdf));
    RenderPng(pdf);
    EXPECT_TRUE(QFile::exists(PrivateFolder + QStringLiteral("F%1.bmp").arg(fv)));
    EXPECT_TRUE(flat(PdfText(pdf)).contains(nr));
    // QR codes are read with PdfCodes given 300 here, as in the other QR checks in this file.
    const QStringList codes = PdfCodes(pdf, 300);
    EXPECT_TRUE(codes.contains(QStringLiteral("QR-Code:") + link))
        << codes.join(QLatin1Char('|')).toStdString();
}

// An offline row has an empty status and number but both links stored. The printout must caption
// the codes "CERTYFIKAT" and "OFFLINE" and carry one QR code for each link.
TEST_F(DrukFvTest, OfflineInvoiceGetsCertificateAndOfflineCodes)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 78);
    const int fv = AddInvoice(u, QStringLiteral("FV/4/2025"),
                              {{QStringLiteral("Abonament"), M("59.00"), {}, QStringLiteral("23%"), {}}});
    const QString off = QStringLiteral("https://qr-test.ksef.mf.gov.pl/invoice/7251234561/01-03-2025/abc");
    const QString cert =
        QStringLiteral("https://qr-test.ksef.mf.gov.pl/certificate/Nip/7251234561/7251234561/01F2/abc/sig");
    S()->ExecQuery(
        QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                       "FV_KSEF_STATUS, FV_KSEF_NRKSEF, FV_KSEF_LINKOFFLINE, FV_KSEF_LINKCERTOFFLINE, "
                       "FV_KSEF_OPERATORID) values (:p1, '', '', '', '', :p2, :p3, 1)"),
        {fv, off, cert});
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
    const QString text = flat(PdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("CERTYFIKAT")));
    EXPECT_TRUE(text.contains(QStringLiteral("OFFLINE")));
    const QStringList codes = PdfCodes(pdf, 300);
    EXPECT_TRUE(codes.contains(QStringLiteral("QR-Code:") + off))
        << codes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(codes.contains(QStringLiteral("QR-Code:") + cert));
}

// Both invoices come from one query ordered by FV_INDEX. They share one pack file, and each
// invoice starts its own page with its own numbering, so "Strona 1" appears twice.
TEST_F(DrukFvTest, SeveralInvoicesStartOnNewPagesUnderOnePackTitle)
{
    const int u1 = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 1);
    const int u2 = AddSubscriber(QStringLiteral("Zięba"), QStringLiteral("Ewa"), 2);
    AddInvoice(u1, QStringLiteral("FV/1/2025"),
               {{QStringLiteral("Abonament"), M("59.00"), {}, QStringLiteral("23%"), {}}});
    AddInvoice(u2, QStringLiteral("FV/2/2025"),
               {{QStringLiteral("Abonament"), M("69.00"), {}, QStringLiteral("23%"), {}}});
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista order by FV_INDEX"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/F_paczka_\\d{14}\\.pdf$")).match(pdf).hasMatch())
        << pdf.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 2);
    const QString text = flat(PdfText(pdf));
    EXPECT_EQ(text.count(QStringLiteral("Strona 1")), 2);
    EXPECT_LT(text.indexOf(QStringLiteral("FV/1/2025")), text.indexOf(QStringLiteral("FV/2/2025")));
    // The pack file's name varies from run to run, so it is removed here.
    QFile::remove(pdf);
}

// Forty-five items in variant 2 overflow one page. Every page repeats the item headings, while the
// discount headings are counted on all pages but one.
TEST_F(DrukFvTest, LongInvoiceContinuesWithHeadingsAndPageNumbers)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 5);
    std::vector<TTestItem> items;
    for (int i = 0; i < 45; ++i)
        items.push_back({QStringLiteral("Usługa %1").arg(i, 2, 10, QLatin1Char('0')),
                         M("10.00"),
                         {},
                         QStringLiteral("23%"),
                         {}});
    const int fv = AddInvoice(u, QStringLiteral("FV/45/2025"), items);
    // The variant is set after the invoice is added, so it is read at print time, not when the
    // invoice is created.
    S()->ExecQuery(QStringLiteral("update Userdb set U_RODZAJWYDRUKUFV=2 where U_INDEX=:p1"), {u});
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
    ASSERT_GE(PdfPages(pdf), 2);
    const QString text = flat(PdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("Strona 2")));
    // The later page repeats the headings, discount headings included.
    EXPECT_EQ(text.count(QStringLiteral("Nazwa towaru/usługi")), PdfPages(pdf));
    EXPECT_EQ(text.count(QStringLiteral("Rabat%")), PdfPages(pdf) - 1);
    // Numbering runs on across pages: names count from "00", so the 45th item is "Usługa 44".
    EXPECT_TRUE(text.contains(QStringLiteral("45. Usługa 44")));
}

// The items are added in reverse name order, and the printout numbers them by name. The line with
// a discount brings in the discount columns and the total discount.
TEST_F(DrukFvTest, ItemsInNameOrderDuplicateNoteAndDiscountColumns)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 9);
    const int fv =
        AddInvoice(u, QStringLiteral("FV/9/2025"),
                   {{QStringLiteral("Zestaw montażowy"), M("100.00"), {}, QStringLiteral("23%"), M("10")},
                    {QStringLiteral("Abonament"), M("50.00"), {}, QStringLiteral("23%"), {}}});
    TFormDrukFv* form = FormDrukFv();
    // The duplicate flags live on the form and are reset right after printing, so later prints
    // through the same form are not marked as duplicates.
    form->Duplikat = true;
    form->DuplikatDate = QStringLiteral("2025-04-02");
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
    form->Duplikat = false;
    RenderPng(pdf);
    const QString text = flat(PdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("DUPLIKAT z dnia 2025-04-02")));
    EXPECT_LT(text.indexOf(QStringLiteral("1. Abonament")),
              text.indexOf(QStringLiteral("2. Zestaw montażowy")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rabat%")));
    EXPECT_TRUE(text.contains(QStringLiteral("10,00%")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kwota rabatu:")));
}

// Two open invoices of 59.00 each add up to 118,00 in the list of unsettled documents. This
// variant carries no transfer form.
TEST_F(DrukFvTest, UnsettledDocumentsVariantListsTheOpenInvoices)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 11);
    AddInvoice(u, QStringLiteral("FV/1/2025"),
               {{QStringLiteral("Abonament"), M("59.00"), {}, QStringLiteral("23%"), {}}}, QDate(2025, 1, 1));
    const int fv = AddInvoice(u, QStringLiteral("FV/2/2025"),
                              {{QStringLiteral("Abonament"), M("59.00"), {}, QStringLiteral("23%"), {}}},
                              QDate(2025, 2, 1));
    S()->ExecQuery(QStringLiteral("update Userdb set U_RODZAJWYDRUKUFV=3 where U_INDEX=:p1"), {u});
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
    RenderPng(pdf);
    const QString text = flat(PdfText(pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("Lista nierozliczonych dokumentów na dzień")));
    EXPECT_TRUE(text.contains(QStringLiteral("RAZEM DO ROZLICZENIA: 118,00 zł"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Nazwa zleceniodawcy")));
}

// With the global bar-code setting off, no symbol of any kind is found, even when read at 300.
TEST_F(DrukFvTest, BarCodesOffLeaveNoCode93)
{
    SetGlobal(QStringLiteral("DrukujKodyKreskowe"), QStringLiteral("0"));
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 12);
    S()->ExecQuery(QStringLiteral("update Userdb set U_RODZAJWYDRUKUFV=2 where U_INDEX=:p1"), {u});
    const int fv = AddInvoice(u, QStringLiteral("FV/12/2025"),
                              {{QStringLiteral("Abonament"), M("59.00"), {}, QStringLiteral("23%"), {}}});
    const QString pdf = PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
    EXPECT_TRUE(PdfCodes(pdf, 300).isEmpty());
}

// Whole amounts keep their two decimals in the totals band ("79,00", never "79").
TEST_F(DrukFvTest, TotalsBandAmountsHaveTwoDecimals)
{
    const int u = AddSubscriber(QStringLiteral("Ślusarczyk"), QStringLiteral("Jan"), 12);
    const int fv = AddInvoice(u, QStringLiteral("FV/3/2025"),
                              {{QStringLiteral("Abonament"), M("79.00"), {}, QStringLiteral("23%"), {}}});
    const QString text =
        flat(PdfText(PrintPdf(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv))));
    // Each of the four totals lines must show two decimals, whether its amount is whole or zero.
    for (const char* line : {"Wartość sprzedaży: 79,00 zł", "Kwota wpłacona: 0,00", "Rozliczono saldem: 0,00",
                             "Pozostało do zapłaty: 79,00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
}

// An invoice with a "zw" line goes out only with its exemption basis: without
// the setting the printout is refused as its FA(3) is, naming the document and
// the setting, and no file is made; with it the basis is printed.
TEST_F(DrukFvTest, AnExemptLineWithoutItsBasisIsRefusedAsItsFa3Is)
{
    // The subscriber has no tax number, and the only line is VAT-exempt.
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 77, QString());
    const int fv = AddInvoice(u, QStringLiteral("FV/7/2025"),
                              {{QStringLiteral("Internet"), M("50.00"), {}, QStringLiteral("zw"), {}}});
    const QString sql = QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv);
    // Without the basis setting, PrintPdf must throw EDocumentPrintRefused and write no file. With
    // the setting, the basis sentence appears in the PDF.
    for (const bool basis : {false, true}) {
        SCOPED_TRACE(basis);
        SetGlobal(QStringLiteral("DrukujZwolnienieVat"), basis ? QStringLiteral("1") : QStringLiteral("0"));
        QFile::remove(ExportFolder + QStringLiteral("F_FV_7_2025.pdf"));
        // The last path is cleared so that a path left by an earlier print cannot pass for this
        // run's output.
        FormDrukFv()->LastPdfFile.clear();
        if (!basis) {
            try {
                PrintPdf(sql);
                // This line runs only if PrintPdf returned instead of throwing.
                ADD_FAILURE() << "printed without the exemption basis";
            } catch (const EDocumentPrintRefused& e) {
                const QString m = QString::fromUtf8(e.what());
                EXPECT_TRUE(m.contains(QStringLiteral("Dokument FV/7/2025 ma pozycję zwolnioną z VAT")))
                    << m.toStdString();
                EXPECT_TRUE(m.contains(QStringLiteral(
                    "\"Drukuj informację o zwolnieniu z VAT na podstawie art. 113 ust. 1 ustawy o VAT\"")));
            }
            EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("F_FV_7_2025.pdf")));
            // The refused case ends here and skips the printing checks below.
            continue;
        }
        const QString pdf = PrintPdf(sql);
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_TRUE(flat(PdfText(pdf))
                        .contains(QStringLiteral(
                            "Podatnik zwolniony z VAT na podstawie art. 113 ust. 1 ustawy o VAT")));
    }
}
