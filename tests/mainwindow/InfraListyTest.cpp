// The device grid's list printout and the IP history, reached from the main
// window's menu: "Drukuj listę" prints what the grid shows with the grid's
// bound values; "Przeglądaj historię własności adresu IP" asks for the address.
#include "core/DataModule.h"
#include "core/MenuTable.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/GlownyInfraTab.h"
#include "network/forms/HistoriaIp.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukListaInfra.h"
#include "printouts/forms/PodgladRaportu.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

// Checks two entries of the main window's menu. The first prints the device list from the grid's
// current query. The second opens the IP ownership history after a prompt for the address. The
// fixture inserts Infrastruktura rows, refreshes the infrastructure tab and triggers the menu
// action. It then inspects the report document left in LastDocument, both as text items per page
// and as text that pdftotext extracts from a printed PDF. Preview windows that printing opens are
// deleted after each print and again in TearDown. The history test answers its modal dialogs from
// timer callbacks, which run while trigger is still inside the dialogs.
void ClosePreviews()
{
    // The windows are gathered first as guarded pointers, so a window already destroyed by an
    // earlier delete in the loop reads as null instead of dangling.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget>& w : windows)
        if (w && qobject_cast<TFormPodgladRaportu*>(w.data())) delete w.data();
}

// Returns the non-empty text items of the last printed document: every page when page is negative,
// otherwise only that zero-based page. LastDocument is dereferenced unchecked, so call this only
// after print().
QStringList Texts(int page = -1)
{
    QStringList out;
    const TReportDocument& doc = *FormDrukListaInfra()->LastDocument;
    for (int p = 0; p < doc.pageCount(); ++p)
        if (page < 0 || p == page)
            for (const TReportItem& it : doc.pages[size_t(p)].items)
                if (it.kind == TReportItem::Text && !it.text.isEmpty()) out << it.text;
    return out;
}

// Returns the top edge of the first item on the given page whose text matches exactly, or -1 if
// there is none. The page index is not range-checked.
double TopOf(const QString& text, int page)
{
    for (const TReportItem& it : FormDrukListaInfra()->LastDocument->pages[size_t(page)].items)
        if (it.text == text) return it.rect.top();
    return -1;
}

} // namespace

class DrukListaInfraMenu : public MainWindowDesk
{
protected:
    void TearDown() override
    {
        // Previews go before the base teardown so no report window outlives the test.
        ClosePreviews();
        MainWindowDesk::TearDown();
    }
    // Every device gets the same MAC, function, port 8291 and connection port 4. A parent of 0
    // leaves INF_MIEJSCEPODLACZENIA empty of a link, and the tests pass one device's result as the
    // parent of others.
    int device(const QString& name, const char* ip, int parent = 0)
    {
        return InsertRow(S(), "Infrastruktura",
                         {{"INF_NAZWA", name},
                          {"INF_IP", ip},
                          {"INF_MAC", "00:11:22:33:44:55"},
                          {"INF_FUNKCJA", "dostęp"},
                          {"INF_PORT", 8291},
                          {"INF_PORTPODLACZENIADOINFRA", 4},
                          {"INF_MIEJSCEPODLACZENIA", parent}});
    }
    TGlownyInfraTab* tab() { return qobject_cast<TGlownyInfraTab*>(form().TabInfrastruktura); }
    void print()
    {
        // Resetting the document and planting an old caption lets the checks prove that the action
        // rebuilt both. An ASSERT failure here returns only from this helper, not from the test.
        QAction* a = form().MenuAction(QStringLiteral("B&aza infrastruktury/Drukuj listę"));
        ASSERT_NE(a, nullptr);
        FormDrukListaInfra()->LastDocument.reset();
        FormDrukListaInfra()->QRLabel1 = QStringLiteral("stary napis");
        a->trigger();
        ClosePreviews();
        ASSERT_TRUE(FormDrukListaInfra()->LastDocument);
    }
    QString pdfText(const QString& name)
    {
        // Prints the last document through the program's PDF printer into a per-test output
        // folder. pdftotext with -layout and "-" then writes the page text to stdout, which is
        // returned; the tool gets up to 20 seconds.
        TReportPrinter printer;
        printer.Document = FormDrukListaInfra()->LastDocument;
        printer.PrinterName = ProgramPdfPrinterName;
        printer.Title = name;
        ExportFolder = TestOutputDir(QStringLiteral("infra-lists")) + QLatin1Char('/');
        EXPECT_TRUE(printer.Print(1));
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), printer.PdfFile, QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(20000));
        return QString::fromUtf8(text.readAllStandardOutput());
    }
};

TEST_F(DrukListaInfraMenu, PrintsTheDevicesOfTheGridWithItsBoundSearch)
{
    const int core = device(QStringLiteral("Rdzeń"), "10.0.0.1");
    device(QStringLiteral("AP Rynek"), "10.0.0.2", core);
    device(QStringLiteral("AP Łąka"), "10.0.0.3", core);
    EXPECT_EQ(form().MenuTable().find(QStringLiteral("B&aza infrastruktury/Drukuj listę"))->level, 2);
    // The search "AP" keeps the two access points. "Rdzeń" may therefore appear only inside their
    // "Podłączony do: Rdzeń" caption, never as a row of its own.
    tab()->Edit2->setText(QStringLiteral("AP"));
    tab()->RefreshInfra();
    ASSERT_EQ(Data->QInfra->RecordCount(), 2);
    print();
    EXPECT_EQ(FormDrukListaInfra()->QRLabel1, QString()) << "the caption is cleared";
    EXPECT_FALSE(FormDrukListaInfra()->Params.empty()) << "the search is a bound value";
    const QStringList shown = Texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("AP Rynek")));
    EXPECT_TRUE(shown.contains(QStringLiteral("AP Łąka")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Rdzeń")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Podłączony do: Rdzeń")));
    const QString pdf = pdfText(QStringLiteral("lista"));
    for (const char* t :
         {"LISTA INFRASTRUKTURY", "Strona 1", "Prosze wpisać swoją nazwę", "AP Rynek", "10.0.0.3",
          "00:11:22:33:44:55", "Port podł. 4", "Podłączony do: Rdzeń", "8291", "KONIEC"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(t))) << t;
}

TEST_F(DrukListaInfraMenu, EmptyGridGivesTheHeaderAndTheEndOnly)
{
    form();
    tab()->RefreshInfra();
    ASSERT_EQ(Data->QInfra->RecordCount(), 0);
    print();
    EXPECT_EQ(FormDrukListaInfra()->LastDocument->pageCount(), 1);
    QStringList shown = Texts();
    // Any text beginning with "20" is treated as the print date and dropped, so the comparison
    // does not depend on the day.
    shown.removeIf([](const QString& t) { return t.startsWith(QStringLiteral("20")); }); // the print date
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("LISTA INFRASTRUKTURY"), QStringLiteral("Strona 1"),
                           QStringLiteral("Prosze wpisać swoją nazwę firmy"), QStringLiteral("KONIEC")}));
    const QString pdf = pdfText(QStringLiteral("lista-pusta"));
    EXPECT_TRUE(pdf.contains(QStringLiteral("KONIEC")));
}

TEST_F(DrukListaInfraMenu, LaterPagesHaveTheShortHeaderAndRowsAreNumbered)
{
    // Seventy rows overflow the first page. Names are zero-padded, so the sixth device is
    // "Urządzenie 06".
    for (int i = 1; i <= 70; ++i)
        device(QStringLiteral("Urządzenie %1").arg(i, 2, 10, QLatin1Char('0')), "10.1.0.1");
    form();
    tab()->RefreshInfra();
    print();
    ASSERT_GE(FormDrukListaInfra()->LastDocument->pageCount(), 2);
    EXPECT_TRUE(Texts(1).contains(QStringLiteral("Strona 2")));
    EXPECT_FALSE(Texts(1).contains(QStringLiteral("Prosze wpisać swoją nazwę firmy")));
    // The first row of each page starts right under its header.
    const QStringList page2 = Texts(1);
    // The first text on page two that parses as an integer is taken as that page's first row
    // number.
    const auto firstNumber = std::find_if(page2.begin(), page2.end(), [](const QString& t) {
        bool ok = false;
        t.toInt(&ok);
        return ok;
    });
    ASSERT_NE(firstNumber, page2.end());
    // Page one's first row sits lower than page two's by LayoutPx(105) minus LayoutPx(55), the
    // difference between the long and short header, within 0.6.
    EXPECT_NEAR(TopOf(QStringLiteral("1"), 0) - TopOf(*firstNumber, 1), LayoutPx(105) - LayoutPx(55), 0.6);
    EXPECT_TRUE(Texts().contains(QStringLiteral("70")));
    // Even rows on light grey.
    int grey = 0;
    // Counts the boxes on page one filled with the grey used for even rows.
    for (const TReportItem& it : FormDrukListaInfra()->LastDocument->pages[0].items)
        if (it.kind == TReportItem::Box && it.fill == QColor(235, 235, 235)) ++grey;
    EXPECT_GT(grey, 10);
    (void)pdfText(QStringLiteral("lista-dluga"));
}

class HistoriaIpMenu : public MainWindowDesk
{
};

TEST_F(HistoriaIpMenu, AsksForTheAddressAndShowsItsOwners)
{
    InsertRow(S(), "Mac", {{"M_IP", "10.9.0.1"}, {"M_MAC", "AA"}});
    TFormGlowny& f = form();
    const TMenuCommand* row = f.MenuTable().find(
        QStringLiteral("&Opcje/Funkcje pomocnicze/Przeglądaj historię własności adresu IP"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->level, 1);
    QAction* a =
        f.MenuAction(QStringLiteral("&Opcje/Funkcje pomocnicze/Przeglądaj historię własności adresu IP"));
    ASSERT_NE(a, nullptr);
    int rows = -1;
    QString prompt;
    // The input box first, then the window; both answered from the event loop.
    std::function<void()> step = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QInputDialog*>(modal)) {
            prompt = box->windowTitle() + QLatin1Char('|') + box->labelText();
            box->setTextValue(QStringLiteral("10.9.0.1"));
            box->accept();
            // After the address is accepted, the history window opens. Polling resumes in 50 ms to
            // catch it.
            QTimer::singleShot(50, step);
        } else if (auto* w = qobject_cast<TFormHistoriaIp*>(modal)) {
            // Records how many owners the window's query found, then rejects the window so trigger
            // returns.
            rows = w->Query()->RecordCount();
            w->reject();
        } else {
            // No modal dialog yet, so this tries again in 20 ms.
            QTimer::singleShot(20, step);
        }
    };
    QTimer::singleShot(0, step);
    a->trigger();
    EXPECT_EQ(prompt, QStringLiteral("Historia własności adresu IP|Adres IP"));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(FormHistoriaIp()->IpAddress, QStringLiteral("10.9.0.1"));
}
