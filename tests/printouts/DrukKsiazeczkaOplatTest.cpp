// The payment booklet printout and the hybrid-mail package of booklets: the
// cover and two forms on the first page, later pages with their forms at the
// same height, blank forms of 0, the portal lines, the account as Code 93,
// and the package of customer 123 in build/test-output/booklets/.
#include "printouts/DrukKsiazeczkaOplat.h"
#include "billing/KsiazeczkaOplatDane.h"
#include "billing/forms/KsiazeczkaOplat.h"
#include "billing/forms/OplataDowolnaKwota.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "platform/ZipArchive.h"
#include "printouts/forms/PodgladRaportu.h"
#include "tests/printouts/DrukFvFixture.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/XlsxReadBack.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

class DrukKsiazeczkaOplatTest : public DrukFvTest
{
protected:
    void TearDown() override
    {
        DropBookletTable(S());
        DrukFvTest::TearDown();
    }
    void AddMonthly(int user, const char* gross)
    {
        S()->ExecQuery(
            QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_NAZWAUSLUGI, UFV_WARTOSCBRUTTO, "
                           "UFV_CENABRUTTO, UFV_ILOSC, UFV_CZYJEDNORAZOWA, UFV_CZYAKTYWNA) values (:p1, "
                           "'Internet', :p2, :p3, 1, 0, 1)"),
            {user, M(gross), M(gross)});
    }
    void Booklet(int user, const QDate& start, int months)
    {
        TBookletRequest r;
        r.start = start;
        r.months = months;
        r.userWhere = BookletOneUserWhere(user);
        FillBookletTable(S(), r);
    }
    // Prints the forms of the table for one subscriber on the PDF printer.
    TFormDrukKsiazeczkaOplat* Print(int user, const QString& heading = QStringLiteral("KSIĄŻECZKA OPŁAT"))
    {
        TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
        form->Heading = heading;
        form->TitleText = QStringLiteral("Zapłata zobowiązań");
        form->CommentText = QStringLiteral("Prosimy o terminowe wpłaty.");
        form->PerUser = true;
        form->PodmiotIndex = 1;
        form->PrinterName = ReadIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
        form->UserSql = QStringLiteral("select * from vUserdb where U_INDEX=") + QString::number(user);
        form->PrintDirect();
        return form;
    }
    // The rectangle of the first item with the text on a page of the last run.
    static QRectF Place(const TReportDocument& doc, int page, const QString& text, int skip = 0)
    {
        for (const TReportItem& it : doc.pageSource(page).items)
            if (it.text == text && skip-- == 0) return it.rect;
        return QRectF();
    }
    static bool Has(const TReportDocument& doc, int page, const QString& start)
    {
        for (const TReportItem& it : doc.pageSource(page).items)
            if (it.text.startsWith(start)) return true;
        return false;
    }
};

TEST_F(DrukKsiazeczkaOplatTest, TwelveMonthsGiveACoverAndTwoFormsThenTwoFormsAtTheSameHeight)
{
    const int u = AddSubscriber(QStringLiteral("Zieliński"), QStringLiteral("Paweł"), 123);
    AddMonthly(u, "60.00");
    Booklet(u, QDate(2025, 1, 15), 12);
    TFormDrukKsiazeczkaOplat* form = Print(u);
    const TReportDocument& doc = *form->LastDocument;
    EXPECT_EQ(doc.title, QStringLiteral("KSIAZECZKA_OPLAT_123"));
    ASSERT_EQ(doc.pageCount(), 6);
    EXPECT_TRUE(Has(doc, 0, QStringLiteral("Nr klienta")));
    EXPECT_FALSE(Has(doc, 1, QStringLiteral("Nr klienta")));
    // Both forms of every page stand where they stand on the first one.
    const QString caption = QStringLiteral("Nazwa odbiorcy");
    for (int page = 1; page < 6; ++page)
        for (int form = 0; form < 2; ++form) {
            EXPECT_EQ(Place(doc, page, caption, form), Place(doc, 0, caption, form)) << page;
            EXPECT_FALSE(Place(doc, page, caption, form).isNull());
        }
    EXPECT_GT(Place(doc, 0, caption, 1).top(), Place(doc, 0, caption, 0).top() + 90);
    EXPECT_LT(Place(doc, 0, caption, 1).top(), 297 - 70);

    const QString pdf = form->LastPdfFile;
    EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("KSIAZECZKA_OPLAT_123.pdf"));
    EXPECT_EQ(PdfPages(pdf), 6);
    const QString text = flat(PdfText(pdf));
    for (const char* s : {"KSIĄŻECZKA OPŁAT", "(15-31.1.2025)", "32,00", "słownie : ", "(1-28.2.2025)",
                          "Prosimy o terminowe wpłaty.", "Zapłata zobowiązań (1-31.3.2025)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    KeepCopy(RenderPng(pdf), QStringLiteral("booklets"), QStringLiteral("booklet-page1.png"));
    KeepCopy(pdf, QStringLiteral("booklets"), QStringLiteral("booklet-12.pdf"));
}

TEST_F(DrukKsiazeczkaOplatTest, FormsOfNothingAreBlankAndTheAccountIsCode93)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 77);
    FillTransferFormsTable(S(), u, 2, Amount4{}, QDate(2025, 3, 1));
    TFormDrukKsiazeczkaOplat* form = Print(u, QStringLiteral("FORMULARZ WPŁATY/PRZELEWU"));
    const QString text = flat(PdfText(form->LastPdfFile));
    EXPECT_TRUE(text.contains(QStringLiteral("FORMULARZ WPŁATY/PRZELEWU")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zapłata zobowiązań")));
    EXPECT_FALSE(text.contains(QStringLiteral("słownie : ")));
    EXPECT_FALSE(text.contains(QStringLiteral("0,00")));
    EXPECT_TRUE(
        PdfCodes(form->LastPdfFile, 300).contains(QStringLiteral("CODE-93:12124010371111001012345678")));
    KeepCopy(RenderPng(form->LastPdfFile), QStringLiteral("booklets"), QStringLiteral("blank-forms.png"));
}

TEST_F(DrukKsiazeczkaOplatTest, PortalLoginIsPrintedOnlyWithThePortalAddress)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 78);
    S()->ExecQuery(QStringLiteral("update Userdb set U_LOGIN='anowak', U_HASLO='tajne' where U_INDEX=:p1"),
                   {u});
    FillTransferFormsTable(S(), u, 1, M("10.00"), QDate(2025, 3, 1));
    for (const bool on : {false, true}) {
        SetGlobal(QStringLiteral("vOVE_DrukujAutoryzacje"), on ? QStringLiteral("1") : QStringLiteral("0"));
        const TReportDocument& doc = *Print(u)->LastDocument;
        EXPECT_EQ(Has(doc, 0, QStringLiteral("vOVE - Login: anowak  Hasło: tajne")), on);
        EXPECT_EQ(Has(doc, 0, QStringLiteral("ebok.siec-lodz.pl")), on);
    }
}

TEST_F(DrukKsiazeczkaOplatTest, PackageOfCustomer123HoldsTheSheetAndTheBookletPdf)
{
    ExportFolder = TestOutputDir(QStringLiteral("booklets")) + QLatin1Char('/');
    QDir().mkpath(ExportFolder);
    QFile::remove(ExportFolder + QStringLiteral("envelo_ksiazeczka_123.zip"));
    const int u = AddSubscriber(QStringLiteral("Zieliński"), QStringLiteral("Paweł"), 123);
    // A NULL flat number and a ";" in the name keep the row's 21 fields.
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_ADR_NRLOKALU=NULL, U_IMIE='Paweł; Jan' where U_INDEX=:p1"), {u});
    AddMonthly(u, "60.00");
    Booklet(u, QDate(2025, 1, 15), 12);
    TRecordingOperator op;
    const QString package =
        PrintBookletPackage(1, true, QStringLiteral("Zapłata zobowiązań"), QString(), op.op());
    EXPECT_EQ(package, ExportFolder + QStringLiteral("envelo_ksiazeczka_123.zip"));
    EXPECT_EQ(TZipArchiver::EntryNames(package),
              (QStringList{QStringLiteral("envelo.xlsx"), QStringLiteral("KSIAZECZKA_OPLAT_123.pdf")}));
    QFile csv(ExportFolder + QStringLiteral("envelo.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QStringList lines = Cp1250ToString(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    const QStringList fields = lines[0].split(QLatin1Char(';'));
    ASSERT_EQ(fields.size(), 21) << lines[0].toStdString();
    EXPECT_EQ(fields[4], QStringLiteral("Zieliński Paweł, Jan"));
    EXPECT_EQ(fields[7], QString());
    EXPECT_EQ(fields[17], QStringLiteral("KSIAZECZKA_OPLAT_123.pdf"));
    const QList<TXlsxSheet> sheets = ReadXlsxBack(ExportFolder + QStringLiteral("envelo.xlsx"));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].cells.value(QStringLiteral("A1")), QStringLiteral("Naglowek_1"));
    EXPECT_EQ(sheets[0].cells.value(QStringLiteral("A2")), QStringLiteral("Naglowek_2"));
    EXPECT_EQ(sheets[0].cells.value(QStringLiteral("R3")), QStringLiteral("KSIAZECZKA_OPLAT_123.pdf"));
    EXPECT_EQ(op.texts(),
              QStringList{QStringLiteral("Plik \"envelo_ksiazeczka_123.zip\" zapisany w katalogu ") +
                          ExportFolder});
}

// The transfer-form window's rules: the typed amount, the keys it takes and
// the forms it prints for its subscriber.
class OplataDowolnaKwotaTest : public DrukKsiazeczkaOplatTest
{
};

TEST(OplataDowolnaKwota, TypedAmountReadsAsWrittenOrIsRefused)
{
    const struct
    {
        const char* text;
        const char* amount; // nullptr: refused
    } cases[] = {{"15,50", "15.50"},   {"0", "0"},      {"", "0"},          {"12", "12"},
                 {"1,005", nullptr},   {"15,", "15"},   {"1,2,3", nullptr}, {"1,,5", nullptr},
                 {"120,5,0", nullptr}, {",5", nullptr}, {"12.50", "12.50"}, {"1O", nullptr}};
    for (const auto& c : cases) {
        const std::optional<Amount4> a = TransferFormAmount(QString::fromLatin1(c.text));
        if (c.amount) {
            ASSERT_TRUE(a.has_value()) << c.text;
            EXPECT_EQ(*a, M(c.amount)) << c.text;
        } else {
            EXPECT_FALSE(a.has_value()) << c.text;
        }
    }
}

// A mistyped amount is refused with a message; no blank forms are printed.
TEST_F(OplataDowolnaKwotaTest, AMistypedAmountIsRefusedAndNothingIsPrinted)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 92);
    TFormOplataDowolnaKwota* w = FormOplataDowolnaKwota();
    w->UserIndex = u;
    w->PodmiotIndex = 1;
    TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
    form->LastDocument.reset();
    TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
    for (const char* typed : {"1,,5", "120,5,0"}) {
        SCOPED_TRACE(typed);
        TMD::ClearRecorded();
        w->show();
        w->Edit2->setText(QString::fromLatin1(typed));
        w->OkBtnClick();
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_EQ(
            TMD::Recorded()[0].text,
            QStringLiteral("Nieprawidłowa kwota „%1”. Wpisz kwotę cyframi, z najwyżej jednym przecinkiem, "
                           "np. 120,50.")
                .arg(QString::fromLatin1(typed)));
        EXPECT_EQ(TMD::Recorded()[0].kind, mtError);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(form->LastDocument);
        w->hide();
    }
    TMD::ClearTestHook();
    TMD::ClearRecorded();
}

// Every typed key stays: "1a5,x5." is refused as typed at "OK", never
// printed as 15,5 on the forms.
TEST_F(OplataDowolnaKwotaTest, AmountBoxKeepsEveryKeyAndRefusesTheText)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 92);
    TFormOplataDowolnaKwota* w = FormOplataDowolnaKwota();
    w->UserIndex = u;
    w->PodmiotIndex = 1;
    TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
    form->LastDocument.reset();
    TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
    for (const char* typed : {"1a5,x5.", "12O,50", "120.5.0"}) {
        SCOPED_TRACE(typed);
        TMD::ClearRecorded();
        w->show();
        w->Edit2->clear();
        QTest::keyClicks(w->Edit2, QString::fromLatin1(typed));
        EXPECT_EQ(w->Edit2->text(), QString::fromLatin1(typed));
        w->OkBtnClick();
        ASSERT_EQ(TMD::Recorded().size(), 1);
        EXPECT_TRUE(TMD::Recorded()[0].text.startsWith(
            QStringLiteral("Nieprawidłowa kwota „%1”.").arg(QString::fromLatin1(typed))));
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(form->LastDocument);
        w->hide();
    }
    TMD::ClearTestHook();
    TMD::ClearRecorded();
}

TEST_F(OplataDowolnaKwotaTest, PrintsTheFormsOfItsSubscriberAndDropsTheTable)
{
    const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Anna"), 91);
    PrintTransferForms(u, 1, 3, M("15.50"), QStringLiteral("Abonament"), QString());
    TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
    EXPECT_EQ(form->LastDocument->title, QStringLiteral("KSIAZECZKA_OPLAT_91"));
    EXPECT_EQ(form->LastDocument->pageCount(), 2);
    EXPECT_TRUE(Has(*form->LastDocument, 0, QStringLiteral("FORMULARZ WPŁATY/PRZELEWU")));
    EXPECT_TRUE(Has(*form->LastDocument, 0, QStringLiteral("słownie : piętnaście złotych")));
    EXPECT_TRUE(
        S()->IsQueryEmpty(QStringLiteral("select 1 from information_schema.tables where "
                                         "table_name='KsiazeczkaOplat' and table_schema=database()")));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TFormPodgladRaportu*>(w)) w->close();
}
