// The full list printout of the subscribers shown in the main grid: the five
// commands, the bands, the devices under each subscriber, the short header
// of later pages, and the PDFs of every variant.
#include "mainwindow/DrukListaUzytkownikowPelna.h"

#include "core/Funkcje2.h"
#include "core/MenuTable.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/forms/PodgladRaportu.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

// Fixture for the full subscriber list printouts; TearDown closes any preview windows left open so
// none outlive the test.
class DrukListaUzytkownikow : public MainWindowDesk
{
protected:
    void TearDown() override
    {
        closePreviews();
        MainWindowDesk::TearDown();
    }
    // Only report preview windows are deleted; the other top-level windows of the desk stay.
    static void closePreviews()
    {
        // Deleting a window may delete other top-level windows of the list with it.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows << w;
        for (const QPointer<QWidget>& w : windows)
            if (w && qobject_cast<TFormPodgladRaportu*>(w.data())) delete w.data();
    }
    // Adds a device row to a subscriber with a fixed MAC, the address as text and also split into
    // four octet columns, the last given separately.
    void device(int user, const char* ip, int last)
    {
        InsertRow(S(), "Mac",
                  {{"M_INDEXUSER", user},
                   {"M_IP", ip},
                   {"M_MAC", "00:11:22:33:44:55"},
                   {"M_IP1", 10},
                   {"M_IP2", 0},
                   {"M_IP3", 0},
                   {"M_IP4", last}});
    }
    // The texts of the last run in page order.
    static QStringList texts(int page = -1)
    {
        // A page of -1 takes all pages, any other number only that page; empty texts are skipped.
        QStringList out;
        const TReportDocument& doc = *FormDrukListaUzytkownikowPelna()->LastDocument;
        for (int p = 0; p < doc.pageCount(); ++p) {
            if (page >= 0 && p != page) continue;
            for (const TReportItem& it : doc.pages[size_t(p)].items)
                if (it.kind == TReportItem::Text && !it.text.isEmpty()) out << it.text;
        }
        return out;
    }
    // Gives the top edge of the first item on the page whose text matches exactly, or -1 when none
    // does.
    static double topOf(const QString& text, int page)
    {
        for (const TReportItem& it :
             FormDrukListaUzytkownikowPelna()->LastDocument->pages[size_t(page)].items)
            if (it.text == text) return it.rect.top();
        return -1;
    }
    // Runs a command of the subscriber menu by its caption, then closes the preview it opened; the
    // document stays in the printout form for the checks.
    void trigger(const char* caption)
    {
        QAction* a = form().MenuAction(QStringLiteral("&Baza użytkowników/") + QString::fromUtf8(caption));
        ASSERT_NE(a, nullptr) << caption;
        a->trigger();
        closePreviews();
    }
};

TEST_F(DrukListaUzytkownikow, CommandsCarryTheirLevelsCaptionsAndSelections)
{
    // Each case gives the menu caption, the rights level it needs, whether devices are listed, the
    // band label and the statement built for the id list " in (7,0) ".
    const struct
    {
        const char* caption;
        int level;
        bool devices;
        const char* label;
        const char* sql;
    } cases[] = {
        {"Drukuj listę", 1, false, "", "select * from vUserdb where U_INDEX  in (7,0) "},
        {"Drukuj listę wraz z urządzeniami", 1, true, "Wraz z przypisanymi urządzeniami",
         "select * from vUserdb where U_INDEX  in (7,0) "},
        {"Drukuj listę zalegających", 2, false, "Zalegający",
         "select * from vUserdb where U_MAXZALEGLOSC>=1 and U_INDEX  in (7,0) "},
        {"Drukuj listę zalegających - rozszerzona", 2, false, "Zalegający (Ex)",
         "select * from vUserdb where U_MAXZALEGLOSC>=1 and U_INDEX  in (7,0) "},
        {"Drukuj listę blokowanych", 2, false, "Blokowani",
         "select * from vUserdb where U_BLOKUJ=1 and U_INDEX  in (7,0) "},
    };
    const TMenuTable& menu = form().MenuTable();
    for (const auto& c : cases) {
        const QString path = QStringLiteral("&Baza użytkowników/") + QString::fromUtf8(c.caption);
        // The menu table supplies the level and must carry an action; the command table supplies
        // the device flag, the label and the statement.
        const TMenuCommand* row = menu.find(path);
        ASSERT_NE(row, nullptr) << c.caption;
        EXPECT_EQ(row->level, c.level) << c.caption;
        EXPECT_TRUE(bool(row->action)) << c.caption;
        const auto* command =
            std::find_if(UserListCommands().begin(), UserListCommands().end(),
                         [&c](const TUserListCommand& u) { return !qstrcmp(u.caption, c.caption); });
        ASSERT_NE(command, UserListCommands().end());
        EXPECT_EQ(command->withDevices, c.devices) << c.caption;
        EXPECT_EQ(QString::fromUtf8(command->label), QString::fromUtf8(c.label)) << c.caption;
        // The id list is spliced in as given after U_INDEX, hence the double blank; no order
        // clause is passed, so none appears.
        EXPECT_EQ(UserListSql(*command, QStringLiteral(" in (7,0) "), QString()), QString::fromUtf8(c.sql))
            << c.caption;
    }
    // Before the grid's first open nobody is listed, not a broken statement.
    EXPECT_EQ(UserListSql(UserListCommands()[0], QString(), QString()),
              QStringLiteral("select * from vUserdb where U_INDEX  in (0) "));
}

TEST_F(DrukListaUzytkownikow, EmptyGridGivesTheHeaderAndTheEndOnly)
{
    form();
    // An id list holding only 0 matches nobody, as an empty grid gives.
    MainUserIdList = QStringLiteral(" in (0) ");
    trigger("Drukuj listę");
    const auto* f = FormDrukListaUzytkownikowPelna();
    ASSERT_TRUE(f->LastDocument);
    // One page only: the title, the page number and the end mark, plus the print date, which
    // starts with "20" and is dropped before comparing.
    EXPECT_EQ(f->LastDocument->pageCount(), 1);
    EXPECT_EQ(f->LastDocument->title, QStringLiteral("Lista użytkowników"));
    QStringList shown = texts();
    shown.removeIf([](const QString& t) { return t.startsWith(QStringLiteral("20")); }); // the print date
    EXPECT_EQ(shown,
              // No company name set: the instruction for one is no name to print.
              (QStringList{QStringLiteral("LISTA UŻYTKOWNIKÓW"), QStringLiteral("Strona 1"),
                           QStringLiteral("KONIEC")}));
}

TEST_F(DrukListaUzytkownikow, DevicesNumberFromOneUnderEachSubscriber)
{
    // Three subscribers: the first gets two devices inserted in reverse address order, the second
    // none, the third three in reverse.
    addUser(1, 1, QStringLiteral("Adamski"));
    addUser(2, 2, QStringLiteral("Bednarek"));
    addUser(3, 3, QStringLiteral("Cieślak"));
    device(1, "10.0.0.2", 2);
    device(1, "10.0.0.1", 1);
    device(3, "10.0.0.9", 9);
    device(3, "10.0.0.8", 8);
    device(3, "10.0.0.7", 7);
    form();
    MainUserIdList = QStringLiteral(" in (1,2,3,0) ");
    MainUserOrderBy = QStringLiteral(" order by U_NAZWISKO");
    trigger("Drukuj listę wraz z urządzeniami");
    QStringList seen;
    // Keeps only the device counters such as "1)", the numbers starting with "000" and the
    // addresses, so the order of subscribers and devices can be compared.
    static const QRegularExpression counter(QStringLiteral("^\\d+\\)$"));
    for (const QString& t : texts())
        if (counter.match(t).hasMatch() || t.startsWith(QStringLiteral("000")) ||
            t.startsWith(QStringLiteral("10.")))
            seen << t;
    // Devices come out in address order, not insertion order, and are numbered from 1) again under
    // each subscriber; 0002, with no devices, shows only its number.
    EXPECT_EQ(seen, (QStringList{"0001", "1)", "10.0.0.1", "2)", "10.0.0.2", "0002", "0003", "1)", "10.0.0.7",
                                 "2)", "10.0.0.8", "3)", "10.0.0.9"}));

    // Without the device flag no device appears.
    trigger("Drukuj listę");
    EXPECT_FALSE(texts().contains(QStringLiteral("1)")));
}

TEST_F(DrukListaUzytkownikow, LaterPagesHaveTheShortHeaderAndExtendedArrearsItsTallBand)
{
    // Sixty subscribers, more than one page holds.
    QStringList ids;
    for (int i = 1; i <= 60; ++i) {
        addUser(i, i, QStringLiteral("Abonent %1").arg(i, 2, 10, QLatin1Char('0')));
        ids << QString::number(i);
    }
    // Everyone is in arrears by 2, so the arrears variants run later list them all too.
    S()->ExecQuery(QStringLiteral("update Userdb set U_MAXZALEGLOSC=2"));
    for (int i = 1; i <= 60; ++i)
        PlantedMoneyOf(i);
    form();
    MainUserIdList = QStringLiteral(" in (") + ids.join(QLatin1Char(',')) + QStringLiteral(",0) ");
    MainUserOrderBy = QStringLiteral(" order by U_NRKLIENTA");
    trigger("Drukuj listę");
    const auto* f = FormDrukListaUzytkownikowPelna();
    ASSERT_GE(f->LastDocument->pageCount(), 2);
    const QString firstOnPage2 = texts(1).value(3); // after title, page and date
    const double top1 = topOf(QStringLiteral("0001"), 0);
    const double top2 = topOf(firstOnPage2, 1);
    // The first row of page 2 sits higher than the first row of page 1 by LayoutPx(105) minus
    // LayoutPx(55), the saving of the short header; the 0.6 tolerance allows for each conversion
    // rounding.
    EXPECT_NEAR(top1 - top2, LayoutPx(105) - LayoutPx(55), 0.6) << firstOnPage2.toStdString();
    // Rows of the plain list are LayoutPx(56) apart.
    EXPECT_NEAR(topOf(QStringLiteral("0002"), 0) - top1, LayoutPx(56), 0.01);
    EXPECT_TRUE(texts(1).contains(QStringLiteral("Strona 2")));
    EXPECT_FALSE(texts(1).contains(QStringLiteral("Proszę wpisać swoją nazwę firmy")));

    trigger("Drukuj listę zalegających - rozszerzona");
    // The extended arrears band is taller: 80 units between the first two rows instead of 56.
    EXPECT_NEAR(topOf(QStringLiteral("0002"), 0) - topOf(QStringLiteral("0001"), 0), LayoutPx(80), 0.01);
    EXPECT_TRUE(texts(0).contains(QStringLiteral("Zalegający (Ex)")));
    // The flag is reset after the preview, so the plain arrears list that follows gets back the
    // 56-unit band.
    EXPECT_FALSE(f->ExtendedArrears) << "back to 0 after the preview";
    trigger("Drukuj listę zalegających");
    EXPECT_NEAR(topOf(QStringLiteral("0002"), 0) - topOf(QStringLiteral("0001"), 0), LayoutPx(56), 0.01);
}

TEST_F(DrukListaUzytkownikow, FiveVariantsToPdf)
{
    addUser(1, 7, QStringLiteral("Żółkiewski"));
    addUser(2, 8, QStringLiteral("Nowak"));
    // Only index 2 is blocked; both are in arrears with a balance of -120.5, and each gets a login
    // built from its customer number.
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_BLOKUJ=(U_INDEX=2), U_MAXZALEGLOSC=3, U_SALDO=-120.5, "
                       "U_SALDOZALEGLE=120.5, U_TEL1='600100200', U_LOGIN=concat('vove0000', U_NRKLIENTA), "
                       "U_HASLO='123456'"));
    PlantedMoneyOf(1);
    PlantedMoneyOf(2);
    device(1, "10.1.1.1", 1);
    form();
    MainUserIdList = QStringLiteral(" in (1,2,0) ");
    // The PDFs go to the test output folder, named after the variants in the order of
    // UserListCommands.
    ExportFolder = TestOutputDir(QStringLiteral("lista-uzytkownikow")) + QLatin1Char('/');
    const char* const files[] = {"lista", "lista-urzadzenia", "zalegajacy", "zalegajacy-ex", "blokowani"};
    for (size_t i = 0; i < UserListCommands().size(); ++i) {
        const TUserListCommand& c = UserListCommands()[i];
        trigger(c.caption);
        // The printout form keeps the statement it ran, which must equal the one built from the
        // grid's id list and order.
        EXPECT_EQ(FormDrukListaUzytkownikowPelna()->QUserdbSql,
                  UserListSql(c, MainUserIdList, MainUserOrderBy));
        TReportPrinter printer;
        printer.Document = FormDrukListaUzytkownikowPelna()->LastDocument;
        printer.PrinterName = ProgramPdfPrinterName;
        printer.Title = QString::fromLatin1(files[i]);
        ASSERT_TRUE(printer.Print(1)) << c.caption;
        QProcess text;
        // pdftotext writes the PDF's text to standard output, with 20 s allowed to finish.
        text.start(QStringLiteral("pdftotext"), {printer.PdfFile, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(20000));
        const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(pdf.contains(QStringLiteral("LISTA UŻYTKOWNIKÓW"))) << c.caption;
        EXPECT_TRUE(pdf.contains(QStringLiteral("KONIEC"))) << c.caption;
        // Żółkiewski is not blocked, so the fifth variant, the blocked list, is the only one that
        // leaves him out; the device address appears only in the second, the one with devices.
        EXPECT_EQ(pdf.contains(QStringLiteral("Żółkiewski")), i != 4) << c.caption;
        EXPECT_EQ(pdf.contains(QStringLiteral("10.1.1.1")), i == 1) << c.caption;
    }
    // No message box came up over the five runs; on failure the first recorded text is printed.
    EXPECT_TRUE(TMD::Recorded().isEmpty()) << TMD::Recorded().value(0).text.toStdString();
}
