// The subscriber card's service-order and contract tabs: adding by a double
// click on the empty grid, the commands on the current row with their
// refusals, the routes of a contract's print and the row colours.
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/SpeedButtonEx.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "output/ReportForm.h"
#include "registers/UmowyDane.h"
#include "registers/forms/UmowaDodaj.h"
#include "registers/forms/ZlecenieDodaj.h"
#include "tests/support/ContractFixture.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Fixture for the card's order and contract tabs: on the contract database it adds one subscriber,
// opens the subscriber list and shows that subscriber's card, so each test starts on a visible
// card with no orders or contracts.
class UserCardUmowy : public ContractDbTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first, and a fatal failure there stops here before any form is built
        // on a broken database.
        ContractDbTest::SetUp();
        if (HasFatalFailure()) return;
        m_data = std::make_unique<TData>();
        // The global Data points at this test's module, and the subscriber query is opened, before
        // the card is constructed; UserIndex is set before show().
        Data = m_data.get();
        m_user = AddSubscriber(QStringLiteral("Kowalski"), QStringLiteral("Jan"), 123);
        // Fixed to "0" so the order editor runs under one known value of this global setting.
        SetGlobal(QStringLiteral("SMSOtwarcieZleceniaSerwisant"), QStringLiteral("0"));
        Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
        Data->QUserdb->Open();
        m_card = std::make_unique<TFormUser>();
        m_card->UserIndex = m_user;
        m_card->show();
        // Lets the events queued by show() run before a test touches the card's widgets.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The card is destroyed before the module it was built on, and the caption hook is set
        // back to null so it does not carry into the next test.
        m_card.reset();
        MainWindowHooks().ordersListCaptionChanged = nullptr;
        m_data.reset();
        // Nulled after the module is freed so no later code reads a dangling pointer.
        Data = nullptr;
        ContractDbTest::TearDown();
    }
    TSpeedButtonEx* button(QWidget* page, const char* name)
    {
        // Looks the button up by object name among the page's children; when no child has that
        // name the result is null.
        return page->findChild<TSpeedButtonEx*>(QString::fromLatin1(name));
    }
    // Switches the card's tab control to the page and lets the switch's events run before the page
    // is used.
    void openTab(QWidget* page)
    {
        m_card->PageControl1->setCurrentWidget(page);
        QApplication::processEvents();
    }
    std::unique_ptr<TData> m_data;
    std::unique_ptr<TFormUser> m_card;
    int m_user = 0;
};

} // namespace

TEST_F(UserCardUmowy, DoubleClickOnTheEmptyOrderGridAddsAnOrderShownWithItsScope)
{
    openTab(m_card->Pages.Zlecenia);
    TCardGrid* grid = m_card->Pages.GridZlecenia;
    // The grid must start empty, because the double click with no position lands in the viewport's
    // centre, which here is no row and so means adding.
    ASSERT_EQ(grid->model()->rowCount(), 0);
    TFormZlecenieDodaj* editor = FormZlecenieDodaj();
    // InModal runs the first lambda to open the order editor and the second while the editor is
    // up; the second fills the scope text and saves.
    ASSERT_TRUE(InModal(
        editor,
        [grid] {
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton);
            return true;
        },
        [editor] {
            editor->MemoZakres->setPlainText(QStringLiteral("Montaż anteny"));
            QTest::mouseClick(editor->BitBtnZapisz, Qt::LeftButton);
        }));
    // The saved order is the grid's one row, and the tab's group box shows the scope text typed in
    // the editor.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    auto* scope = m_card->Pages.Zlecenia->findChild<QGroupBox*>();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->title(), QStringLiteral("Zakres zlecenia"));
    EXPECT_EQ(scope->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Montaż anteny"));

    // Without a technician the e-mail stops before anything is printed.
    TMD::ClearRecorded();
    // Only this click's messages are counted, since the recorded list was cleared just before it.
    QTest::mouseClick(button(m_card->Pages.Zlecenia, "SpeedButtonEx50"), Qt::LeftButton);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Nie przypisano serwisanta wykonującego zlecenie")});
}

TEST_F(UserCardUmowy, ContractCommandsTakeTheirRouteAndRefusals)
{
    // One template and one annex numbered "2/3/2024" are added after the card is open, so
    // RefreshAll reloads the grid to list the annex.
    const int templ = AddTemplate();
    const int annex = AddDocument(m_user, 2, QStringLiteral("2/3/2024"), QDate(2024, 3, 15), ukAneks, templ);
    m_card->RefreshAll();
    openTab(m_card->Pages.Umowy);
    TCardGrid* grid = m_card->Pages.GridUmowy;
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen))
        << "an annex shows green";

    // "Wydruki PDF" left empty is the program's own PDF printer: the annex is written.
    WriteIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
    QTest::mouseClick(button(m_card->Pages.Umowy, "SpeedButtonEx10"), Qt::LeftButton);
    // The file name carries the number with its slashes turned into underscores, so "2/3/2024" is
    // matched by "*2_3_2024*.pdf".
    const QStringList annexPdf =
        QDir(ExportFolder).entryList({QStringLiteral("*2_3_2024*.pdf")}, QDir::Files);
    ASSERT_EQ(annexPdf.size(), 1);
    // And the operator is told which file it is.
    EXPECT_EQ(Messages(), QStringList{PdfWrittenText(ExportFolder + annexPdf[0])});

    // A stored print named "UmowaID" plus the annex id gives the document a print from an earlier
    // version, which SpeedButtonEx16 reports in one message.
    InsertRow(S(), "MagazynBlob", {{"MB_PRIV", 0}, {"MB_NAZWA", QStringLiteral("UmowaID%1").arg(annex)}});
    TMD::ClearRecorded();
    QTest::mouseClick(button(m_card->Pages.Umowy, "SpeedButtonEx16"), Qt::LeftButton);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(
        Messages().first().startsWith(QStringLiteral("Ta umowa ma zapisany wydruk z poprzedniej wersji")));

    // A double click edits the document; "Anuluj" leaves it as it was.
    bool opened = false;
    ASSERT_TRUE(InModal(
        FormUmowaDodaj(),
        [grid] {
            // This time the double click is on the centre of the first cell, so it opens the
            // existing annex instead of adding a new one.
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(0, 0)).center());
            return true;
        },
        [&opened] {
            opened = true;
            EXPECT_EQ(FormUmowaDodaj()->windowTitle(), QStringLiteral("Edycja umowy"));
            QTest::mouseClick(FormUmowaDodaj()->BitBtnAnuluj, Qt::LeftButton);
        }));
    // Proves the callback inside the editor ran at all; the next check shows that cancelling left
    // no transaction open.
    EXPECT_TRUE(opened);
    EXPECT_FALSE(S()->InTransaction());
}
