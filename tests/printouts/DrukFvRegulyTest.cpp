// The rules behind the invoice printout's texts, without a database where
// none is needed.
#include "core/Session.h"
#include "output/ReportForm.h"
#include "platform/QrCodeFile.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukFvDane.h"

#include "tests/printouts/DrukFvFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each case feeds an issue and a due date to PaymentTermText. Equal dates, or a due date before
// the issue date, give only the due date in ISO form. Otherwise the day count comes first: one day
// gives "1 dzień", and fourteen days give "14 dni = " followed by the due date.
TEST(DrukFvReguly, PaymentTermText)
{
    struct Case
    {
        QDate issue, due;
        const char* expected;
    } cases[] = {
        {QDate(2025, 3, 1), QDate(2025, 3, 1), "2025-03-01"},           // same day: the date alone
        {QDate(2025, 3, 1), QDate(2025, 3, 2), "1 dzień = 2025-03-02"}, // one day
        {QDate(2025, 3, 1), QDate(2025, 3, 15), "14 dni = 2025-03-15"},
        {QDate(2025, 3, 10), QDate(2025, 3, 1), "2025-03-01"}, // due before issue
    };
    // The loop has no index, so the expected text is streamed into the failure message to show
    // which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(PaymentTermText(c.issue, c.due), QString::fromUtf8(c.expected)) << c.expected;
}

// In these cases the transfer band is 440 px only when the form has something to collect. With the
// balance shown, that means a negative balance: the subscriber owes. With the balance hidden, it
// means a non-zero amount to pay on the invoice. A settled or overpaid balance, or nothing to pay,
// gives 0 and leaves the banner alone.
TEST(DrukFvReguly, TransferFormHeightAndValues)
{
    struct Case
    {
        bool hide;
        const char* doZaplaty;
        const char* saldo;
        int px;
    } cases[] = {
        {false, "100", "-50", 440}, // shown balance, subscriber owes
        {false, "100", "0", 0},     // settled: banner alone
        {false, "100", "20", 0},    // overpaid
        {true, "100", "0", 440},    // balance hidden: the invoice's amount
        {true, "0", "-50", 0},      // nothing to pay on the invoice
    };
    // The amounts are streamed into the failure message because several cases share the same
    // expected height.
    for (const Case& c : cases)
        EXPECT_EQ(FvTransferBandPx(c.hide, M(c.doZaplaty), M(c.saldo)), c.px)
            << c.doZaplaty << " " << c.saldo;

    // With the balance hidden, the transfer uses the invoice's own amount made positive, so
    // -123.45 becomes 123.45. The title names the invoice number, and the words start with that
    // amount spelled out. The balance of -10 plays no part here.
    const TFvTransfer hidden =
        FvTransferValues(true, M("-123.45"), M("-10"), QStringLiteral("FV/7/2025"), QStringLiteral("0042"));
    EXPECT_EQ(hidden.amount, M("123.45"));
    EXPECT_EQ(hidden.title, QStringLiteral("Zapłata za: FAKTURA nr FV/7/2025"));
    EXPECT_TRUE(hidden.words.startsWith(QStringLiteral("słownie : sto dwadzieścia trzy")));
    // With the balance shown, the amount comes from the balance, not the invoice: -10 gives 10
    // even though the invoice asks for 5. The title then carries the last argument in parentheses
    // instead of the invoice number.
    const TFvTransfer shown =
        FvTransferValues(false, M("5"), M("-10"), QStringLiteral("FV/7/2025"), QStringLiteral("0042"));
    EXPECT_EQ(shown.amount, M("10"));
    EXPECT_EQ(shown.title, QStringLiteral("(0042) Zapłata zobowiązań do kwoty salda"));
}

// The rows grow downward from a fixed top: the second row sits 3.5 mm below the first, and the
// rule after two rows lands 4.2 mm below the second row's top. The 0.05 tolerance absorbs rounding
// to whole pixels.
TEST(DrukFvReguly, VatRowsStackFromTheirFixedTop)
{
    // Rates A and C at 96 dpi: rows at 13.4 and 16.9 mm, the rule at 21.1 mm.
    EXPECT_NEAR(FvVatRowTopPx(0) * 0.176, 13.4, 0.05);
    EXPECT_NEAR(FvVatRowTopPx(1) * 0.176, 16.9, 0.05);
    EXPECT_NEAR(FvVatRuleTopPx(2) * 0.176, 21.1, 0.05);
    // With no rows the rule's top is pinned to exactly 80 px, so even an empty VAT table places
    // its rule.
    EXPECT_EQ(FvVatRuleTopPx(0), 80);
}

// FormatMoney rounds to two decimals, groups thousands with a space and uses a decimal comma. A
// value that rounds to zero loses its minus sign, so -0.001 gives "0,00". FormatGeneral keeps
// every decimal and adds no grouping; it only swaps the dot for a comma.
TEST(DrukFvReguly, NumberFormats)
{
    struct Case
    {
        const char* value;
        const char* money;
        const char* general;
    } cases[] = {
        {"0", "0,00", "0"},
        {"1234567.5", "1 234 567,50", "1234567,5"},
        {"-45.678", "-45,68", "-45,678"},
        {"0.004", "0,00", "0,004"},
        {"-0.001", "0,00", "-0,001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMoney(M(c.value)), QString::fromLatin1(c.money)) << c.value;
        EXPECT_EQ(FormatGeneral(M(c.value)), QString::fromLatin1(c.general)) << c.value;
    }
    // A quantity keeps only its own decimals, while a percent always gets two decimals and a
    // trailing % sign.
    EXPECT_EQ(FormatQuantity(M("2.5")), QStringLiteral("2,5"));
    EXPECT_EQ(FormatPercent(M("10")), QStringLiteral("10,00%"));
}

// With one row, the title is the prefix plus the document number with its slashes turned into
// underscores.
TEST(DrukFvReguly, TitlesBalanceLinesAddressesAndVariants)
{
    EXPECT_EQ(DocumentReportTitle(1, QStringLiteral("F_"), QStringLiteral("FV/12/2024"),
                                  QStringLiteral("F_paczka_")),
              QStringLiteral("F_FV_12_2024"));
    // With zero rows or with several rows, the pack prefix is used instead, followed by 14 digits.
    // Only the digit count is checked, not the digits themselves.
    for (int rows : {0, 2})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^F_paczka_\\d{14}$"))
                        .match(DocumentReportTitle(rows, QStringLiteral("F_"), QStringLiteral("X"),
                                                   QStringLiteral("F_paczka_")))
                        .hasMatch());

    const QDate d(2025, 5, 6);
    // The label follows the sign of the balance: zero is "rozliczony", positive is "nadpłata" and
    // negative is "do uregulowania". A negative balance is printed as its absolute value in money
    // format. With nothing overdue, the second line here is empty.
    EXPECT_EQ(MakeBalanceLines(M("0"), M("0"), d).first,
              QStringLiteral("Kwota salda na dzień 2025-05-06 (rozliczony) 0,00 zł"));
    EXPECT_TRUE(MakeBalanceLines(M("0"), M("0"), d).second.isEmpty());
    EXPECT_EQ(MakeBalanceLines(M("12.5"), M("0"), d).first,
              QStringLiteral("Kwota salda na dzień 2025-05-06 (nadpłata) 12,50 zł"));
    // A debt of 1234.5 with 100 overdue gives a first line of "1 234,50 zł" and a second,
    // highlighted line naming the overdue 100,00 zł.
    const TBalanceLines owe = MakeBalanceLines(M("-1234.5"), M("100"), d);
    EXPECT_EQ(owe.first, QStringLiteral("Kwota salda na dzień 2025-05-06 (do uregulowania) 1 234,50 zł"));
    EXPECT_EQ(owe.second, QStringLiteral("w tym zobowiązań po terminie na kwotę 100,00 zł"));
    EXPECT_TRUE(owe.secondHighlighted);

    // The correspondence address is used only when the flag is "1" and that address is not blank.
    // A flag of "0", or an address made only of spaces, falls back to the main address.
    EXPECT_EQ(CorrespondenceAddress(QStringLiteral("0"), QStringLiteral("Kor"), QStringLiteral("Main")),
              QStringLiteral("Main"));
    EXPECT_EQ(CorrespondenceAddress(QStringLiteral("1"), QStringLiteral("Kor"), QStringLiteral("Main")),
              QStringLiteral("Kor"));
    EXPECT_EQ(CorrespondenceAddress(QStringLiteral("1"), QStringLiteral("  "), QStringLiteral("Main")),
              QStringLiteral("Main"));
    // The block joins the name, the tax line and the two codes with CRLF, and puts the last two
    // codes on one line separated by three spaces.
    EXPECT_EQ(FvCorrespondenceBlock(QStringLiteral("1"), QStringLiteral("Gmina X"), QStringLiteral("Main"),
                                    QStringLiteral("NIP 123"), QStringLiteral("2"), QStringLiteral("8")),
              QStringLiteral("Gmina X\r\nNIP 123\r\nJST:2   Rola:8"));

    // The login line appears only when the first flag is set and the count is 0. Setting the
    // second flag drops the password part and keeps only the login.
    EXPECT_EQ(PortalLoginLine(true, false, 0, QStringLiteral("jan"), QStringLiteral("tajne")),
              QStringLiteral("vOVE - Login: jan  Hasło: tajne"));
    EXPECT_EQ(PortalLoginLine(true, true, 0, QStringLiteral("jan"), QStringLiteral("tajne")),
              QStringLiteral("vOVE - Login: jan"));
    EXPECT_TRUE(PortalLoginLine(false, false, 0, QStringLiteral("jan"), QString()).isEmpty());
    EXPECT_TRUE(PortalLoginLine(true, false, 1, QStringLiteral("jan"), QString()).isEmpty());

    // A variant of 0 falls back to the second argument, and a non-zero variant is kept as it is.
    EXPECT_EQ(FvPrintVariant(0, 3), 3);
    EXPECT_EQ(FvPrintVariant(2, 3), 2);
    // The "/flat" suffix is added only when the third part is non-empty.
    EXPECT_EQ(FvUlicaNr(QStringLiteral("Długa"), QStringLiteral("5"), QString()), QStringLiteral("Długa 5"));
    EXPECT_EQ(FvUlicaNr(QStringLiteral("Długa"), QStringLiteral("5"), QStringLiteral("2")),
              QStringLiteral("Długa 5/2"));
    // An empty tax number gives an empty text.
    EXPECT_TRUE(FvNipTxt(QString()).isEmpty());
}

// MakeQrCodeFile writes "<name>.bmp" into PrivateFolder and returns false for empty text. The test
// swaps the folder for a temporary one, reads the bitmap back with zbarimg, and restores the
// folder at the end.
TEST(DrukFvReguly, QrBitmapFileDecodesToItsText)
{
    QTemporaryDir dir;
    const QString saved = PrivateFolder;
    PrivateFolder = dir.path() + QLatin1Char('/');
    const QString link = QStringLiteral("https://qr-test.ksef.mf.gov.pl/invoice/7251234561/01-03-2025/Zm9v");
    EXPECT_TRUE(MakeQrCodeFile(link, QStringLiteral("F17")));
    EXPECT_FALSE(MakeQrCodeFile(QString(), QStringLiteral("F18")));
    // zbarimg must be on the PATH. With --quiet, stdout carries only the "type:data" line for each
    // symbol found.
    QProcess p;
    p.start(QStringLiteral("zbarimg"),
            {QStringLiteral("--quiet"), PrivateFolder + QStringLiteral("F17.bmp")});
    // The wait is capped at 30 s, so a hung decoder fails the comparison below instead of blocking
    // the run.
    p.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("QR-Code:") + link);
    PrivateFolder = saved;
}

// ExportFolder is global, so it is saved and restored around the routing checks that build file
// paths from it.
TEST(DrukFvReguly, PrinterRoutingByName)
{
    const QString saved = ExportFolder;
    ExportFolder = QStringLiteral("/tmp/eksport/");
    // In these cases the PDF printer is recognised whatever its letter case: lower-case here,
    // mixed case in OpenPrintTarget below. An empty name is never a PDF printer.
    EXPECT_TRUE(IsPdfPrinter(QStringLiteral("orlix pdf")));
    EXPECT_FALSE(IsPdfPrinter(QString()));
    // The PDF path is the export folder, plus the title with slashes replaced by underscores, plus
    // ".pdf".
    EXPECT_EQ(PdfFileForTitle(QStringLiteral("F_FV_1_2025")), QStringLiteral("/tmp/eksport/F_FV_1_2025.pdf"));
    // A title that keeps its slashes still names a file in the export folder.
    EXPECT_EQ(PdfFileForTitle(QStringLiteral("NOTA_N/3/2024")),
              QStringLiteral("/tmp/eksport/NOTA_N_3_2024.pdf"));
    // A name that is not among the system printers gives -1.
    EXPECT_EQ(FindPrinterIndex(QStringLiteral("no such printer here")), -1);
    const TPrintTarget pdf = OpenPrintTarget(QStringLiteral("Orlix PDF"), QStringLiteral("F_X"));
    EXPECT_TRUE(pdf.isPdf);
    EXPECT_EQ(pdf.pdfFile, QStringLiteral("/tmp/eksport/F_X.pdf"));
    // An unknown name is the default printer, never a file.
    const TPrintTarget other = OpenPrintTarget(QStringLiteral("no such printer here"), QStringLiteral("F_X"));
    EXPECT_FALSE(other.isPdf);
    EXPECT_TRUE(other.pdfFile.isEmpty());
    ExportFolder = saved;
}
