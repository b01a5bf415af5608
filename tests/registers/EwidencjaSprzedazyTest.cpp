// The sales register: its folio sums, its PDF read back, the date variables
// of its comment, and the window driven as an operator would.
#include "registers/forms/EwidencjaSprzedazy.h"
#include "core/DateVariables.h"
#include "core/DbIni.h"
#include "core/FolderyProgramu.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "output/ReportEngine.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/forms/PodgladRaportu.h"
#include "registers/DrukEwidencjaSprzedazy.h"
#include "registers/EwidencjaDane.h"
#include "tests/registers/RegistersFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <vector>

namespace {

// Builds an amount from a literal for the expected values. The result of tryParse is not checked,
// so each literal must be one it accepts.
Amount4 M(const char* t)
{
    Amount4 a;
    Amount4::tryParse(QString::fromLatin1(t), a);
    return a;
}

// Blanks of every kind collapsed, so texts match however pdftotext spaced them.
QString pdfText(const QString& pdf)
{
    // Runs pdftotext with "-" as the output, so the text comes back on standard output rather than
    // in a file. The wait is capped at 120000 ms; if the tool is missing or times out, the text is
    // empty and every later contains check fails.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

class EwidencjaSprzedazy : public RegistersTest
{
protected:
    // Installs a hook that returns 0 for each shown message. It also clears the recorded messages,
    // so Texts() later lists only what the current test caused.
    void SetUp() override
    {
        RegistersTest::SetUp();
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        // Prints can leave report preview windows open; closing them here keeps them from reaching
        // the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFormPodgladRaportu*>(w)) w->close();
        // Deleting null is harmless, so tests that never open the window still tear down cleanly.
        delete m_window;
        TMD::ClearTestHook();
        // One test sets the global MainUserIdList; it is cleared so no later test inherits that
        // user filter.
        MainUserIdList.clear();
        RegistersTest::TearDown();
    }
    // 41 invoices of March 2025, the first and the last on the period's end days.
    void Add41Invoices()
    {
        // Invoice numbers are zero padded to two digits, so i = 1 gives "FV/01/03/2025" and i = 41
        // gives "FV/41/03/2025", as the PDF test expects.
        for (int i = 1; i <= 41; ++i) {
            TDocSpec d;
            d.Date = i == 1    ? QStringLiteral("2025-03-01")
                     : i == 41 ? QStringLiteral("2025-03-31")
                               : QStringLiteral("2025-03-15");
            d.Number = QStringLiteral("FV/%1/03/2025").arg(i, 2, 10, QLatin1Char('0'));
            d.Sums = {"0", "0", "0", "0", "0", "0", "0", "100", "23"};
            // Only invoice 41 differs from the others: it fills more columns, which makes the
            // second folio's sums distinct from the first's.
            if (i == 41) d.Sums = {"0", "0", "0", "0", "0", "10", "0.8", "1000", "230"};
            AddDoc(d);
        }
    }
    TFormEwidencjaSprzedazy* Window()
    {
        // Overwrites m_window without deleting the old one, so a test that opens the window twice
        // must delete it first, as the last test does.
        m_window = new TFormEwidencjaSprzedazy();
        m_window->show();
        // The period is set after show(), so both date pickers hold March 2025 whatever the window
        // starts with.
        m_window->DataOd()->SetDate(QDate(2025, 3, 1));
        m_window->DataDo()->SetDate(QDate(2025, 3, 31));
        return m_window;
    }
    void Click(const char* caption)
    {
        QPushButton* b = m_window->Button(QString::fromUtf8(caption));
        // A failing ASSERT here only returns from Click, not from the test, so the test goes on
        // and its later checks report too.
        ASSERT_NE(b, nullptr) << caption;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QStringList Texts() const
    {
        QStringList t;
        // Messages come back in the order they were shown, which the tests comparing whole lists
        // rely on.
        for (const TMD::Shown& s : TMD::Recorded())
            t << s.text;
        return t;
    }
    TFormEwidencjaSprzedazy* m_window = nullptr;
};

// The expected sums follow from Add41Invoices. The first folio holds 40 rows: Page[0] is 4000,
// which is 40 × 100, and Total[11] is 920, which is 40 × 23. The second folio holds only invoice
// 41. Its carried column 2 equals the first folio's 920. Total[10] is 40 × 123 + 1000 + 230 + 10 +
// 0.8 = 6160.8, and Total[11] is 920 + 230 + 0.8 = 1150.8.
TEST_F(EwidencjaSprzedazy, FolioSumsCarryToTheSecondPage)
{
    Add41Invoices();
    TRegisterRequest r;
    r.DateFrom = QDate(2025, 3, 1);
    r.DateTo = QDate(2025, 3, 31);
    TRegisterData data(r);
    ASSERT_EQ(data.RowCount(), 41);
    ASSERT_EQ(data.PageCount(), 2);
    const TFolio first = data.Folio(0), second = data.Folio(1);
    // Columns: net, 23% net, 23% VAT, 8% net, 8% VAT, ..., gross, VAT.
    EXPECT_EQ(first.Page[0], M("4000"));
    EXPECT_EQ(first.Carried[0], M("0"));
    EXPECT_EQ(first.Total[11], M("920"));
    EXPECT_EQ(second.Page[1], M("1000"));
    EXPECT_EQ(second.Page[3], M("10"));
    EXPECT_EQ(second.Page[4], M("0.8"));
    EXPECT_EQ(second.Carried[2], M("920"));
    EXPECT_EQ(second.Total[10], M("6160.8"));
    EXPECT_EQ(second.Total[11], M("1150.8"));
}

TEST_F(EwidencjaSprzedazy, PdfReadsBackWithHeaderRowsAndFooters)
{
    Add41Invoices();
    TFormDrukEwidencjaSprzedazy form;
    form.DateFrom = QDate(2025, 3, 1);
    form.DateTo = QDate(2025, 3, 31);
    form.PodmiotIndex = 1;
    // The comment is expanded before printing, so the PDF shows the month name and not the
    // variables.
    form.Komentarz = ExpandDateVariables(QStringLiteral("Faktury za internet (<#m> <#Y>)"), form.DateFrom);
    form.PrinterName = ProgramPdfPrinterName;
    form.PrintDirect();
    ASSERT_FALSE(form.LastPdfFile.isEmpty());
    const QString kept = OutDir() + QStringLiteral("/Ewidencja_sprzedazy_41.pdf");
    // QFile::rename fails when the target exists, so a copy kept from an earlier run is removed
    // first.
    QFile::remove(kept);
    ASSERT_TRUE(QFile::rename(form.LastPdfFile, kept));
    const QString text = pdfText(kept);
    for (const char* expected :
         {"EWIDENCJA (REJESTR) SPRZEDAŻY", "Faktury za internet (marzec 2025)", "(2025-03-01 - 2025-03-31)",
          "Strona 1", "Strona 2", "Sieć & Spółka", "NIP 526-104-08-28", "FV/01/03/2025", "2025-03-01",
          "FV/41/03/2025", "2025-03-31", "SUMA FOLIO", "PRZENIESIENIE Z FOLIO", "RAZEM", "1 150,00 zł",
          "4 920,00 zł", "6 160,80 zł", "Kowalski Jan", "Długa 5/3 00-001 Warszawa"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // No user filter is set here, so the period heading must carry no filter mark.
    EXPECT_FALSE(text.contains(QStringLiteral("+ FILTR")));
}

// Printed before the main window read the operator's folder (none yet) or
// with a relative folder, the register's PDF goes to the user's export
// folder, never into the folder the program was started from nor into the
// program folder.
TEST_F(EwidencjaSprzedazy, PdfNeverLandsInTheStartFolder)
{
    Add41Invoices();
    QTemporaryDir start, program, user;
    ASSERT_TRUE(start.isValid() && program.isValid() && user.isValid());
    const QString savedCwd = QDir::currentPath(), savedProgram = ProgramFolder(), savedExport = ExportFolder;
    // The guard restores the working folder, program folder, user folder and export folder even
    // when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(savedCwd);
        SetProgramFolder(savedProgram);
        SetUserDataFolder(QString());
        ExportFolder = savedExport;
    });
    SetProgramFolder(program.path() + QLatin1Char('/'));
    SetUserDataFolder(user.path());
    ASSERT_TRUE(QDir::setCurrent(start.path()));
    // Covers both an empty export folder and a relative one. In each case, nothing may be written
    // to the start or program folders, and the PDF must exist under the user folder.
    for (const QString& folder : {QString(), QStringLiteral("eksport/")}) {
        ExportFolder = folder;
        TFormDrukEwidencjaSprzedazy form;
        form.DateFrom = QDate(2025, 3, 1);
        form.DateTo = QDate(2025, 3, 31);
        form.PodmiotIndex = 1;
        form.PrinterName = ProgramPdfPrinterName;
        form.PrintDirect();
        EXPECT_TRUE(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << "folder \"" << folder.toStdString() << "\"";
        EXPECT_TRUE(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << "folder \"" << folder.toStdString() << "\"";
        EXPECT_TRUE(form.LastPdfFile.startsWith(user.path() + QLatin1Char('/')))
            << form.LastPdfFile.toStdString();
        EXPECT_TRUE(QFile::exists(form.LastPdfFile)) << form.LastPdfFile.toStdString();
    }
}

// The texts a page is laid out with.
QStringList pageTexts(const TReportDocument& doc, int page)
{
    QStringList t;
    // Only text items are kept. QStringList::contains then matches whole item texts, so a heading
    // must equal the expected string exactly.
    for (const TReportItem& it : doc.pageSource(page).items)
        if (it.kind == TReportItem::Text) t << it.text;
    return t;
}

TEST_F(EwidencjaSprzedazy, PagesShowMonthsFilterAndCorrectionHeadings)
{
    TDocSpec inv;
    inv.Date = QStringLiteral("2025-03-15");
    const int user = AddUser();
    inv.User = user;
    AddDoc(inv);
    // The correction copies the invoice's date and user and changes only its kind and sums. Its
    // gross, -10 + -2.3, is the "-12,30 zł" the corrections case expects.
    TDocSpec cor = inv;
    cor.Kind = 'K';
    cor.Sums = {"0", "0", "0", "0", "0", "0", "0", "-10", "-2.3"};
    AddDoc(cor);
    WriteIniBool(0, QStringLiteral("DataJakoMiesiac"), true);

    // Each case names texts that must appear on page 0 and texts that must not. The three cases
    // are: invoices without a filter, invoices filtered to the added user, and corrections. The
    // first and third carry no filter mark, and the corrections page shows no month column.
    struct
    {
        TRegisterKind Kind;
        QString Filter;
        QStringList Present, Absent;
    } const cases[] = {
        {TRegisterKind::Invoices,
         QString(),
         {QStringLiteral("mar 2025"), QStringLiteral("2025-03-15"), QStringLiteral("Data sprzedaży"),
          QStringLiteral("Wartość sprzedaży netto"), QStringLiteral("(2025-03-01 - 2025-03-31)")},
         {QStringLiteral("(2025-03-01 - 2025-03-31) + FILTR")}},
        {TRegisterKind::Invoices,
         QStringLiteral(" in (%1) ").arg(user),
         {QStringLiteral("(2025-03-01 - 2025-03-31) + FILTR")},
         {}},
        {TRegisterKind::Corrections,
         QString(),
         {QStringLiteral("EWIDENCJA (REJESTR) KOREKT"), QStringLiteral("Data wystawienia"),
          QStringLiteral("Wartość korekty netto"), QStringLiteral("Wartość korekty brutto"),
          QStringLiteral("-12,30 zł")},
         {QStringLiteral("mar 2025")}},
    };
    for (const auto& c : cases) {
        TRegisterRequest r;
        r.Kind = c.Kind;
        r.DateFrom = QDate(2025, 3, 1);
        r.DateTo = QDate(2025, 3, 31);
        r.UserIdFilter = c.Filter;
        r.DateAsMonth = true;
        auto data = std::make_shared<TRegisterData>(r);
        // Each register sees exactly one row: the invoice kinds see only the invoice, and the
        // corrections kind sees only the correction. The filter in the second case still keeps the
        // invoice, since it names its user.
        ASSERT_EQ(data->RowCount(), 1);
        const QStringList texts = pageTexts(*TRegisterData::Document(data, QStringLiteral("t")), 0);
        for (const QString& p : c.Present)
            EXPECT_TRUE(texts.contains(p)) << p.toStdString();
        for (const QString& a : c.Absent)
            EXPECT_FALSE(texts.contains(a)) << a.toStdString();
    }
}

TEST(EwidencjaSprzedazyKomentarz, DateVariablesExpand)
{
    // The rows show what expansion does and does not do. <#D> gives the day unpadded while <#M>
    // pads the month, so 5 March gives "5.03.2025". A variable repeats as often as it appears.
    // Lowercase <#y> and <#d> stay as written, and an invalid date leaves the text unchanged.
    struct
    {
        const char* Text;
        QDate Date;
        const char* Expected;
    } const rows[] = {
        {"Faktury za internet (<#m> <#Y>)", QDate(2025, 3, 15), "Faktury za internet (marzec 2025)"},
        {"<#D>.<#M>.<#Y>", QDate(2025, 3, 5), "5.03.2025"},
        {"<#m>/<#m>", QDate(2024, 10, 1), "październik/październik"},
        {"<#y> <#d>", QDate(2025, 1, 2), "<#y> <#d>"},
        {"<#Y>", QDate(), "<#Y>"}};
    for (const auto& r : rows)
        EXPECT_EQ(ExpandDateVariables(QString::fromUtf8(r.Text), r.Date), QString::fromUtf8(r.Expected))
            << r.Text;
}

// No document is added, so each print button records one message instead of printing. The invoices
// message comes first, then the corrections one.
TEST_F(EwidencjaSprzedazy, NoRowsInformsWithoutPrinting)
{
    Window();
    Click("Drukuj ewidencję faktur");
    Click("Drukuj ewidencję korekt");
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Brak doumentów dla wskazanych warunków"),
                                    QStringLiteral("Brak dokumentów dla wskazanych warunków")}));
}

// A company without a short name is chosen by its place in the list, not by
// its (empty) text: its register holds its own documents only, not every
// company's.
TEST_F(EwidencjaSprzedazy, ACompanyWithoutAShortNameIsChosenAsItself)
{
    // Company 1 has a short name and owns the only document; company 2 has an empty short name.
    AddPodmiot(1, QStringLiteral("ABC"));
    AddPodmiot(2, QString());
    TDocSpec d;
    d.Date = QStringLiteral("2025-03-15");
    d.Podmiot = 1;
    AddDoc(d);
    Window();
    const struct
    {
        int item;
        QStringList told;
    } cases[] = {
        {0, {}},
        {1, {QStringLiteral("Brak doumentów dla wskazanych warunków")}},
    };
    ASSERT_EQ(m_window->Podmioty()->count(), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        m_window->Podmioty()->setCurrentIndex(c.item);
        // Cleared before each click, so each case sees only the messages its own click caused.
        TMD::ClearRecorded();
        Click("Drukuj ewidencję faktur");
        EXPECT_EQ(Texts(), c.told);
    }
}

TEST_F(EwidencjaSprzedazy, PrintExpandsAndStoresTheCommentAndWarnsOfTheFilter)
{
    Add41Invoices();
    const int other = AddUser();
    TDocSpec d;
    d.Date = QStringLiteral("2025-03-20");
    d.User = other;
    AddDoc(d);
    // The main table's filter holds only the added user (and 0). With the filter box checked, the
    // register keeps 1 of the 42 documents.
    MainUserIdList = QStringLiteral(" in (%1,0) ").arg(other);
    Window();
    m_window->KomentarzFaktur()->setText(QStringLiteral("Za <#m> <#Y>"));
    m_window->FiltrBox()->setChecked(true);
    Click("Drukuj ewidencję faktur");
    ASSERT_NE(m_window->DrukFaktur(), nullptr);
    EXPECT_EQ(m_window->DrukFaktur()->Komentarz, QStringLiteral("Za marzec 2025"));
    ASSERT_NE(m_window->DrukFaktur()->LastData, nullptr);
    EXPECT_EQ(m_window->DrukFaktur()->LastData->RowCount(), 1);
    EXPECT_EQ(Texts(),
              QStringList({QStringLiteral("Przejęto filtrowanie dokumentów dla użytkowników aktualnie "
                                          "widocznych w tabeli głównej. Zapisane dane mogą być niepełne.")}));
    // The setting keeps the comment with its variables, while the print form above got the
    // expanded text.
    EXPECT_EQ(ReadIniString(0, QStringLiteral("EwidencjaKomentarz"), QString()),
              QStringLiteral("Za <#m> <#Y>"));
    // Saves a picture of the window next to the test output, for inspection by eye.
    QImage shot = m_window->grab().toImage();
    shot.save(OutDir() + QStringLiteral("/EwidencjaSprzedazy.png"));
}

TEST_F(EwidencjaSprzedazy, StartAfterEndMovesTheEnd)
{
    Window();
    // A start later than the end pulls the end to it, and an end earlier than the start pulls the
    // start back.
    m_window->DataOd()->SetDate(QDate(2025, 4, 10));
    EXPECT_EQ(m_window->DataDo()->Date(), QDate(2025, 4, 10));
    m_window->DataDo()->SetDate(QDate(2025, 4, 1));
    EXPECT_EQ(m_window->DataOd()->Date(), QDate(2025, 4, 1));
}

TEST_F(EwidencjaSprzedazy, JpkButtonsReportRefusalFailureAndSuccess)
{
    AddDoc(TDocSpec());
    Window();
    m_window->DataOd()->SetDate(QDate(2026, 3, 1));
    m_window->DataDo()->SetDate(QDate(2026, 3, 31));

    // With this tax office code, the V7M button records two messages: first one naming a VAT group
    // member, then an error naming U_KodUS. No file is written.
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("0000"));
    Click("Generuj plik JPK_V7M(3)");
    ASSERT_EQ(Texts().size(), 2);
    EXPECT_TRUE(Texts()[0].contains(QStringLiteral("członka grupy VAT")));
    EXPECT_TRUE(Texts()[1].contains(QStringLiteral("U_KodUS"))) << Texts()[1].toStdString();
    EXPECT_EQ(TMD::Recorded()[1].kind, mtError);
    EXPECT_TRUE(QDir(ExportDir()).entryList(QDir::Files).isEmpty());

    SetValidSeller();
    // A folder that does not exist makes generation fail with one message, and no file reaches the
    // export folder.
    ExportFolder = ExportDir() + QStringLiteral("/missing/");
    TMD::ClearRecorded();
    Click("Generuj plik JPK_VAT(3)");
    EXPECT_EQ(Texts(), QStringList({QStringLiteral("Błąd podczas generowania pliku JPK")}));
    EXPECT_TRUE(QDir(ExportDir()).entryList(QDir::Files).isEmpty());

    ExportFolder = ExportDir() + QLatin1Char('/');
    TMD::ClearRecorded();
    Click("Generuj plik JPK_VAT(3)");
    ASSERT_EQ(Texts().size(), 1);
    // On success, the single message starts with the fixed text followed by the export folder's
    // path.
    EXPECT_TRUE(
        Texts()[0].startsWith(QStringLiteral("Plik JPK_VAT został zapisany jako:   \r\n") + ExportDir()));

    TMD::ClearRecorded();
    // For this period, the V7K(3) button records no message at all.
    Click("Generuj plik JPK_V7K(3)");
    EXPECT_TRUE(Texts().isEmpty());
}

// Every setting a file lacks is named in one refusal, not one per attempt;
// nothing is written.
TEST_F(EwidencjaSprzedazy, JpkRefusalNamesEveryMissingSettingAtOnce)
{
    AddDoc(TDocSpec());
    Window();
    m_window->DataOd()->SetDate(QDate(2026, 3, 1));
    m_window->DataDo()->SetDate(QDate(2026, 3, 31));
    ExportFolder = ExportDir() + QLatin1Char('/');
    const struct
    {
        const char* button;
        std::vector<std::pair<const char*, const char*>> broken; // setting, value
    } cases[] = {
        {"Generuj plik JPK_V7M(3)", {{"U_KodUS", "0000"}, {"U_NIP", "526104"}, {"U_EmailJPK", ""}}},
        {"Generuj plik JPK_FA(4)", {{"U_KodUS", ""}, {"U_Gmina", ""}, {"U_Powiat", ""}}},
        {"Generuj plik JPK_VAT(3)", {{"U_NIP", "52"}, {"U_EmailJPK", "zly"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The seller is made valid again before each case, so only that case's broken settings are
        // wrong. The one error message must then name every one of them.
        SetValidSeller();
        for (const auto& [key, value] : c.broken)
            WriteIniString(0, QLatin1String(key), QString::fromUtf8(value));
        TMD::ClearRecorded();
        Click(c.button);
        ASSERT_FALSE(Texts().isEmpty());
        const QString told = Texts().last();
        EXPECT_EQ(TMD::Recorded().last().kind, mtError);
        for (const auto& [key, value] : c.broken)
            EXPECT_TRUE(told.contains(QLatin1String(key))) << key << ": " << told.toStdString();
        EXPECT_TRUE(QDir(ExportDir()).entryList(QDir::Files).isEmpty());
    }
}

// The window's own period buttons set a period every JPK writer takes: the
// JPK_V7 files are of one whole calendar month.
TEST_F(EwidencjaSprzedazy, PeriodButtonsSetAPeriodTheJpkWritersAccept)
{
    AddDoc(TDocSpec());
    Window();
    SetValidSeller();
    ExportFolder = ExportDir() + QLatin1Char('/');
    const QDate today = QDate::currentDate();
    // The expected periods come from today's month. If today were 2025-02-10, the current month
    // would be 2025-02-01 to 2025-02-28, and the previous one 2025-01-01 to 2025-01-31.
    const QDate first(today.year(), today.month(), 1);
    struct TCase
    {
        const char* button;
        QDate from, to;
    };
    const TCase cases[] = {
        {"Aktualny miesiąc", first, first.addMonths(1).addDays(-1)},
        {"Poprzedni miesiąc", first.addMonths(-1), first.addDays(-1)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.button);
        Click(c.button);
        EXPECT_EQ(m_window->DataOd()->Date(), c.from);
        EXPECT_EQ(m_window->DataDo()->Date(), c.to);
        // Each V7 writer must accept the period set by the button, shown by a last message
        // starting with "Plik JPK_V7".
        for (const char* jpk :
             {"Generuj plik JPK_V7M(3)", "Generuj plik JPK_V7M(2)", "Generuj plik JPK_V7K(2)"}) {
            TMD::ClearRecorded();
            Click(jpk);
            ASSERT_FALSE(Texts().isEmpty()) << jpk;
            EXPECT_TRUE(Texts().last().startsWith(QStringLiteral("Plik JPK_V7")))
                << jpk << ": " << Texts().last().toStdString();
        }
    }
}

} // namespace

// The window opens on the current company told by its key, not by a short
// name another company shares or that is empty.
TEST_F(EwidencjaSprzedazy, OpensOnTheCurrentCompanyEvenWhenItsShortNameIsNotItsOwn)
{
    // Companies 1 and 3 share a short name, and companies 2 and 4 have none, so a lookup by name
    // could land on the wrong company.
    AddPodmiot(1, QStringLiteral("ABC"));
    AddPodmiot(2, QString());
    AddPodmiot(3, QStringLiteral("ABC"));
    AddPodmiot(4, QString());
    TDocSpec d;
    d.Date = QStringLiteral("2025-03-15");
    const int doc = AddDoc(d);
    // Each pass moves the one document to the current company and opens a fresh window. The print
    // must then find the document and record no message.
    for (const int current : {3, 4, 1, 2}) {
        SCOPED_TRACE(current);
        // Window() overwrites m_window, so the previous window is deleted and the pointer nulled
        // first.
        delete m_window;
        m_window = nullptr;
        S()->ExecQuery(QStringLiteral("update Fv set FV_PODMIOT=:p1 where FV_INDEX=:p2"), {current, doc});
        SetCurrentPodmiot(current);
        Window();
        TMD::ClearRecorded();
        Click("Drukuj ewidencję faktur");
        EXPECT_EQ(Texts().join(QLatin1Char('|')).toStdString(), "")
            << "the register of the current company holds its document";
    }
    // The current company is set back to 1 after the loop so later tests do not start on company
    // 2.
    SetCurrentPodmiot(1);
}
