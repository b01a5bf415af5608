// Letters to subscribers: the merge into Temp, the letters window from the
// card and over the main grid (paper preview, or PDFs and the hybrid-mail
// package), and the two letter printouts: seller block per company, page
// numbers and title per letter, the body alone without the letterhead, and
// subscriber data with RTF's own characters printed literally. The PDFs and
// the package stay in build/test-output/correspondence.
#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/DrukarkaOperatora.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukCzystySzablon.h"
#include "printouts/DrukPismo.h"
#include "printouts/PismaDane.h"
#include "printouts/forms/PismoDoUzytkownikow.h"
#include "printouts/forms/PodgladRaportu.h"
#include "tests/printouts/KorespondencjaFixture.h"
#include "tests/support/RowInsert.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Builds an RTF letter body in code page 1250 with one font. The <#USERNAZWA> token is replaced
// per subscriber, and lines is inserted before the closing "\par}" so callers can add paragraphs.
QString rtfTemplate(const QString& lines)
{
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs20 Szanowny Panie "
               "<#USERNAZWA>,\\par Uprzejmie informujemy o zmianie cennika.") +
           lines + QStringLiteral("\\par}");
}

// Shared fixture for the letter tests. The two empty subclasses below only give the tests separate
// suite names.
class Pisma : public KorespondencjaTest
{
protected:
    void TearDown() override
    {
        // The top-level list is copied into guarded pointers, because deleting one window can
        // destroy others. A QPointer that has become null is skipped rather than deleted twice.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows << w;
        for (const QPointer<QWidget>& w : windows)
            if (w && qobject_cast<TFormPodgladRaportu*>(w.data())) delete w.data();
        // The letters' Temp table is dropped before the base TearDown runs.
        DropLetterTemp(S());
        KorespondencjaTest::TearDown();
    }
    // Stores a template of kind "P". Its subject becomes each letter's T_TYTUL.
    void AddTemplate(const QString& name, const QString& body,
                     const QString& subject = QStringLiteral("Zmiana cennika"))
    {
        InsertRow(S(), "Szablony",
                  {{"SZ_RODZAJ", "P"}, {"SZ_NAZWA", name}, {"SZ_TEMAT", subject}, {"SZ_TRESC", body}});
    }
    // Opens the letters window for the addressees picked by the where clause and selects the
    // template by its visible name. The test that passes an empty name expects the "Nie wybrano
    // szablonu" message.
    TFormPismoDoUzytkownikow* Window(const QString& where, const QString& templ)
    {
        TFormPismoDoUzytkownikow* w = FormPismoDoUzytkownikow();
        w->UserWhere = where;
        w->show();
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(templ));
        return w;
    }
    // Lists zip entries using the external zipinfo -1, one name per line. If the tool is missing
    // or prints nothing, the list is empty.
    static QStringList ZipEntries(const QString& zip)
    {
        QProcess p;
        p.start(QStringLiteral("zipinfo"), {QStringLiteral("-1"), zip});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Company 1 is the settings' own; company 2 one of its own row.
    void AddSecondCompany()
    {
        // P_INDEX=2 lets subscribers of company 2 print this seller block instead of the settings'
        // own.
        S()->ExecQuery(
            QStringLiteral("insert into Podmioty set P_INDEX=2, P_SKROT='DRG', P_NAZWA1='Druga Sieć', "
                           "P_NAZWA2='S.A.', P_ULICA='ul. Polna', P_NRDOMU='3', P_KODPOCZTOWY='00-001', "
                           "P_MIEJSCOWOSC='Warszawa', P_CZYAKTYWNY=1"));
    }
};

class PismoDoUzytkownikow : public Pisma
{
};
class DrukPismo : public Pisma
{
};

} // namespace

TEST_F(PismoDoUzytkownikow, MergesEveryAddresseeIntoTempInGridOrder)
{
    AddTemplate(QStringLiteral("Cennik"),
                QStringLiteral("Dla <#USERNAZWA>, klient <#NRKLIENTA> <#NIEZNANA>"));
    const int a = AddPerson(QStringLiteral("Zając"), QStringLiteral("Ewa"), 3, {});
    // Customer numbers 3 and 12. Ordering by surname puts the second person first, so the first
    // Temp row belongs to b.
    const int b = AddPerson(QStringLiteral("Adamek"), QStringLiteral("Jan"), 12, {});
    RecreateLetterTemp(S());
    QList<std::pair<int, int>> progress;
    const QString where = QStringLiteral(" where U_INDEX in (%1,%2)").arg(a).arg(b);
    EXPECT_EQ(BuildLetters(S(), QStringLiteral("Cennik"), where, QStringLiteral(" order by U_NAZWISKO"),
                           [&](int done, int total) {
                               progress.append({done, total});
                           }),
              2);
    // The callback runs once before the first letter and once after each letter: (0,2), (1,2),
    // (2,2).
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    auto q = S()->OpenQuery(
        QStringLiteral("select T_INDEXUSER, T_TRESC, T_TYTUL, T_PDF from Temp order by T_INDEX"));
    ASSERT_EQ(q->RecordCount(), 2);
    // The subscriber's variables are replaced; an unknown token stays.
    EXPECT_EQ(q->FieldByName(QStringLiteral("T_INDEXUSER"))->AsInteger(), b);
    // The customer number is padded to four digits in the body (12 becomes "0012"), while T_PDF
    // uses it unpadded: "Pismo_12".
    EXPECT_EQ(q->FieldByName(QStringLiteral("T_TRESC"))->AsString(),
              QStringLiteral("Dla Adamek Jan, klient 0012 <#NIEZNANA>"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("T_TYTUL"))->AsString(), QStringLiteral("Zmiana cennika"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("T_PDF"))->AsString(), QStringLiteral("Pismo_12"));
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("T_PDF"))->AsString(), QStringLiteral("Pismo_3"));
    // A template gone meanwhile gives empty letters.
    RecreateLetterTemp(S());
    // With the template gone, both letters are still merged, each with an empty body.
    EXPECT_EQ(BuildLetters(S(), QStringLiteral("Nie ma"), where, QString()), 2);
    // The brackets make an empty body visible as "[]".
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select concat('[', T_TRESC, ']') from Temp")),
              QStringList({"[]", "[]"}));
}

TEST_F(PismoDoUzytkownikow, FromTheCardPrintsOneLetterAndPacksItForHybridMail)
{
    AddTemplate(QStringLiteral("Cennik"), rtfTemplate(QString()));
    const int u = AddPerson(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 7, {});
    QFile::remove(ExportFolder + QStringLiteral("Pismo_99.pdf"));
    // An empty PDF with another customer number is placed in the folder first. The PDF run below
    // is expected to remove it.
    QFile old(ExportFolder + QStringLiteral("Pismo_99.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    TFormPismoDoUzytkownikow* w =
        Window(QStringLiteral(" where U_INDEX=") + QString::number(u), QStringLiteral("Cennik"));
    // CheckBox1 off prints on paper; on writes PDFs and the hybrid-mail package.
    w->CheckBox1->setChecked(false);
    w->OkBtnClick();
    // Paper: one letter, not a batch, titled by the customer number.
    ASSERT_TRUE(FormDrukPismo()->LastDocument);
    EXPECT_EQ(FormDrukPismo()->LastDocument->title, QStringLiteral("Pismo_7"));

    w->CheckBox1->setChecked(true);
    w->OkBtnClick();
    // The next Window() call gets the form from FormPismoDoUzytkownikow() and sets only the where
    // clause and template, so the checkboxes are put back first.
    w->CheckBox1->setChecked(false);
    w->hide();
    const QString pdf = ExportFolder + QStringLiteral("Pismo_7.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("Pismo_99.pdf")));
    const QString text = flat(PdfText(pdf));
    for (const char* t : {"Zmiana cennika", "Strona 1", "Usługodawca", "Światłowodowa Sieć Łódź",
                          "Usługobiorca", "Nr klienta: 7", "Kowalski", "Piotrkowska", "90-006 Łódź",
                          "Szanowny Panie Kowalski Jan,", "Uprzejmie informujemy o zmianie cennika."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    const QString zip = ExportFolder + QStringLiteral("envelo_pismo.zip");
    ASSERT_TRUE(QFile::exists(zip));
    // The package holds a spreadsheet and the letter PDF.
    EXPECT_EQ(ZipEntries(zip), QStringList({QStringLiteral("envelo.xlsx"), QStringLiteral("Pismo_7.pdf")}));
    EXPECT_EQ(Shown().value(0),
              QStringLiteral("Plik \"envelo_pismo.zip\" zapisany w katalogu ") + ExportFolder);
    // Temp lives for one run only.
    EXPECT_THROW(S()->OpenQuery(QStringLiteral("select * from Temp")), std::exception);
    EXPECT_TRUE(
        S()->GetQueryValueAsString(QStringLiteral("select LT_NAZWA from LogTemp where LT_NAZWA like :p1"),
                                   {QStringLiteral("tPismo%")})
            .startsWith(QStringLiteral("tPismo")));
    // Writes Pismo_7.png beside the PDF, and it is kept with the PDF and the package.
    RenderPng(pdf);
    KeepInCorrespondence(pdf, QStringLiteral("Pismo_7.pdf"));
    KeepInCorrespondence(ExportFolder + QStringLiteral("Pismo_7.png"), QStringLiteral("Pismo_7.png"));
    KeepInCorrespondence(zip, QStringLiteral("envelo_pismo.zip"));
}

// "Wydruki PDF" left empty is the program's own PDF printer: hybrid mail is
// not refused, the letter and its package are written.
TEST_F(PismoDoUzytkownikow, HybridMailWithAnEmptyPdfSettingUsesTheProgramsPdfPrinter)
{
    AddTemplate(QStringLiteral("Cennik"), rtfTemplate(QString()));
    const int u = AddPerson(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 7, {});
    // An empty DrukarkaPDF for the operator; the run must not show NoPdfPrinterMessage.
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
    TFormPismoDoUzytkownikow* w =
        Window(QStringLiteral(" where U_INDEX=") + QString::number(u), QStringLiteral("Cennik"));
    w->CheckBox1->setChecked(true);
    w->OkBtnClick();
    w->CheckBox1->setChecked(false);
    w->hide();
    EXPECT_FALSE(Shown().contains(NoPdfPrinterMessage));
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("Pismo_7.pdf")));
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("envelo_pismo.zip")));
    // No template chosen: said, nothing else.
    TMD::ClearRecorded();
    w = Window(QStringLiteral(" where U_INDEX=") + QString::number(u), QString());
    w->OkBtnClick();
    w->hide();
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("Nie wybrano szablonu")});
}

TEST_F(DrukPismo, BatchOverTwoCompaniesCarriesEachLettersSellerBlock)
{
    AddSecondCompany();
    AddTemplate(QStringLiteral("Cennik"), rtfTemplate(QString()));
    // The last argument puts the first subscriber under company 1 and the second under company 2.
    const int a = AddPerson(QStringLiteral("Nowak"), QStringLiteral("Anna"), 1, {}, {}, {}, 1);
    const int b = AddPerson(QStringLiteral("Wójcik"), QStringLiteral("Piotr"), 2, {}, {}, {}, 2);
    RecreateLetterTemp(S());
    BuildLetters(S(), QStringLiteral("Cennik"), QStringLiteral(" where U_INDEX in (%1,%2)").arg(a).arg(b),
                 QStringLiteral(" order by U_INDEX"));
    TFormDrukPismo* form = FormDrukPismo();
    // Batch prints every Temp row into one document titled "Pismo_paczka_" plus 14 digits.
    form->Batch = true;
    form->PrinterName = ProgramPdfPrinterName;
    // Temp is read in T_INDEX order, so page 0 is the company 1 letter and page 1 the company 2
    // letter.
    form->QTemp()->SetSQL(QStringLiteral("select * from Temp order by T_INDEX"));
    form->PrintDirect();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pismo_paczka_\\d{14}$"))
                    .match(form->LastDocument->title)
                    .hasMatch())
        << form->LastDocument->title.toStdString();
    const QList<QStringList> pages = PageTexts(*form->LastDocument);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Światłowodowa Sieć Łódź")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Druga Sieć")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Druga Sieć")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Światłowodowa Sieć Łódź")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Wójcik")));
    KeepInCorrespondence(form->LastPdfFile, QStringLiteral("Pismo_paczka.pdf"));
}

TEST_F(DrukPismo, LongBodyRepeatsTheTitleAndNumbersThePagesOfEachLetter)
{
    QString lines;
    // Ninety extra paragraphs make each letter run past one page.
    for (int i = 1; i <= 90; ++i)
        lines += QStringLiteral("\\par Punkt %1 regulaminu świadczenia usług.").arg(i);
    AddTemplate(QStringLiteral("Regulamin"), rtfTemplate(lines), QStringLiteral("Nowy regulamin"));
    const int a = AddPerson(QStringLiteral("Nowak"), QStringLiteral("Anna"), 1, {});
    const int b = AddPerson(QStringLiteral("Wójcik"), QStringLiteral("Piotr"), 2, {});
    RecreateLetterTemp(S());
    BuildLetters(S(), QStringLiteral("Regulamin"), QStringLiteral(" where U_INDEX in (%1,%2)").arg(a).arg(b),
                 QStringLiteral(" order by U_INDEX"));
    TFormDrukPismo* form = FormDrukPismo();
    form->Batch = true;
    form->PrinterName = ProgramPdfPrinterName;
    form->QTemp()->SetSQL(QStringLiteral("select * from Temp order by T_INDEX"));
    form->PrintDirect();
    const QList<QStringList> pages = PageTexts(*form->LastDocument);
    ASSERT_GE(pages.size(), 4);
    // Both letters share the same body, so they take the same number of pages and the total is
    // even.
    ASSERT_EQ(pages.size() % 2, 0);
    // For example, with 6 pages perLetter is 3, and page 4 must read "Strona 2" (4 % 3 + 1) and
    // lack the addressee block.
    const int perLetter = int(pages.size()) / 2;
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Nowy regulamin"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Strona %1").arg(p % perLetter + 1))) << p;
        // The addressee block opens each letter only.
        EXPECT_EQ(pages[p].contains(QStringLiteral("Usługobiorca")), p % perLetter == 0) << p;
    }
    KeepInCorrespondence(form->LastPdfFile, QStringLiteral("Pismo_dlugie.pdf"));
}

TEST_F(DrukPismo, HeaderlessLetterPrintsOnlyTheBodyWithSubscriberDataLiterally)
{
    AddTemplate(QStringLiteral("Czysty"), rtfTemplate(QString()), QStringLiteral("Tytuł niewidoczny"));
    // The surname holds braces and a backslash, which are RTF's own characters. They must print as
    // typed.
    const int u = AddPerson(QStringLiteral("Kowalski {Jan} \\ Syn"), QStringLiteral("Adam"), 8, {});
    TFormPismoDoUzytkownikow* w =
        Window(QStringLiteral(" where U_INDEX=") + QString::number(u), QStringLiteral("Czysty"));
    w->CheckBox1->setChecked(true);
    // CheckBox2 prints the body alone, so the subject "Tytuł niewidoczny", the seller and
    // addressee blocks and the page number must all be absent.
    w->CheckBox2->setChecked(true);
    w->OkBtnClick();
    w->CheckBox1->setChecked(false);
    w->CheckBox2->setChecked(false);
    w->hide();
    const QString pdf = ExportFolder + QStringLiteral("Pismo_8.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = flat(PdfText(pdf)).trimmed();
    // The whole PDF text must equal the merged body, nothing more.
    EXPECT_EQ(text,
              QStringLiteral(
                  "Szanowny Panie Kowalski {Jan} \\ Syn Adam, Uprzejmie informujemy o zmianie cennika."));
    EXPECT_EQ(PdfPages(pdf), 1);
    KeepInCorrespondence(pdf, QStringLiteral("Pismo_bez_naglowka.pdf"));
}
