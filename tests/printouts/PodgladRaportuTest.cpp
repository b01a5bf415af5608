// The report preview window on a long invoice: paging, zoom and the state it
// keeps; and the print progress window of direct prints.
#include "printouts/forms/PodgladRaportu.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/Session.h"
#include "printouts/DrukFv.h"
#include "printouts/forms/NaprawaOkienkaPostepuDrukowania.h"
#include "tests/printouts/DrukFvFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture for the report preview tests, built on the invoice printout fixture; adds a long invoice
// opener and a reader for the settings the preview stores.
class PodgladRaportuTest : public DrukFvTest
{
protected:
    // Creates a subscriber with customer number 5 and one invoice of 70 lines at 10.00 and 23%,
    // points the invoice form's query at that invoice alone by FV_INDEX, and opens its preview.
    // The 70 lines are what make the report run over several pages; the first test requires at
    // least 3.
    TFormPodgladRaportu* OpenLongInvoice()
    {
        const int u = AddSubscriber(QStringLiteral("Nowak"), QStringLiteral("Jan"), 5);
        std::vector<TTestItem> items;
        // Item names are zero-padded to two digits, "Usługa 00" to "Usługa 69".
        for (int i = 0; i < 70; ++i)
            items.push_back({QStringLiteral("Usługa %1").arg(i, 2, 10, QLatin1Char('0')),
                             M("10.00"),
                             {},
                             QStringLiteral("23%"),
                             {}});
        const int fv = AddInvoice(u, QStringLiteral("FV/70/2025"), items);
        TFormDrukFv* form = FormDrukFv();
        form->PrinterName = QString();
        form->QFv()->SetSQL(QStringLiteral("select * from vFvLista where FV_INDEX=%1").arg(fv));
        TFormPodgladRaportu* w = form->PrintPreview();
        // Refreshes the page label and button states so tests can assert on them straight after
        // opening.
        w->UpdateControls();
        return w;
    }
    // Reads an integer from this host's and operator's settings under the preview's section. It
    // returns def (-1 unless given) when the key is absent, so a key that was never saved fails
    // any check against a real size or mode.
    int Setting(const char* key, int def = -1)
    {
        return TDbIni(HostId, OperatorId)
            .ReadInteger(QStringLiteral("TFormPodgladRaportu"), QLatin1String(key), def);
    }
};

} // namespace

TEST_F(PodgladRaportuTest, PagesThroughButtonsAndKeys)
{
    TFormPodgladRaportu* w = OpenLongInvoice();
    const int pages = w->QRPreview()->QRPrinter()->PageCount();
    ASSERT_GE(pages, 3);
    // The title is the invoice number with "/" turned into "_" and an "F_" prefix, the same form
    // the exported PDF names take.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("F_FV_70_2025"));
    EXPECT_EQ(w->IloscStronLabel()->text(), QStringLiteral("Strona 1 z %1").arg(pages));
    // On page 1 only moving forward is possible.
    EXPECT_FALSE(w->PrevPageBtn()->isEnabled());
    EXPECT_TRUE(w->NextPageBtn()->isEnabled());

    QTest::mouseClick(w->NextPageBtn(), Qt::LeftButton);
    EXPECT_EQ(w->QRPreview()->PageNumber(), 2);
    // Ctrl+End jumps to the last page, where both forward buttons turn off.
    QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->QRPreview()->PageNumber(), pages);
    EXPECT_FALSE(w->NextPageBtn()->isEnabled());
    EXPECT_FALSE(w->LastPageBtn()->isEnabled());
    QTest::keyClick(w, Qt::Key_PageDown); // nothing after the last page
    EXPECT_EQ(w->QRPreview()->PageNumber(), pages);
    // PageUp still works from the last page and moves back exactly one page.
    QTest::keyClick(w, Qt::Key_PageUp);
    EXPECT_EQ(w->QRPreview()->PageNumber(), pages - 1);
    QTest::keyClick(w, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->QRPreview()->PageNumber(), 1);
    EXPECT_EQ(w->IloscStronLabel()->text(), QStringLiteral("Strona 1 z %1").arg(pages));

    // The screenshot is saved to the test output folder for inspection only; nothing is compared
    // against it.
    const QImage shot = w->grab().toImage();
    shot.save(m_outDir + QStringLiteral("/podglad.png"));
    // The guard turns null once the widget is deleted. Flushing deferred deletes right after close
    // proves that closing the preview destroys it rather than just hiding it.
    QPointer<TFormPodgladRaportu> guard(w);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(PodgladRaportuTest, ZoomLimitsButtonsAndRememberedMode)
{
    TFormPodgladRaportu* w = OpenLongInvoice();
    // First preview ever: the page width once the report is complete.
    EXPECT_TRUE(w->ZoomWidthFitBtn()->isChecked());
    // Mode 0 goes with the width-fit button; mode 1 with whole-page fit, as the saved ZoomBtn
    // values below show.
    EXPECT_EQ(w->ZoomMode, 0);
    const int widthZoom = w->QRPreview()->Zoom();
    EXPECT_GT(widthZoom, 20);

    // Zoom is held between 20 and 500: stepping in from 435 stops at 500 and stays there, and
    // stepping out from 21 stops at 20. Any manual step also releases the fit buttons.
    w->QRPreview()->SetZoom(435);
    w->ZoomIn();
    EXPECT_EQ(w->QRPreview()->Zoom(), 500);
    EXPECT_FALSE(w->ZoomWidthFitBtn()->isChecked());
    w->ZoomIn();
    EXPECT_EQ(w->QRPreview()->Zoom(), 500);
    w->QRPreview()->SetZoom(21);
    w->ZoomOut();
    EXPECT_EQ(w->QRPreview()->Zoom(), 20);
    w->QRPreview()->SetZoom(100);
    w->ZoomIn();
    EXPECT_EQ(w->QRPreview()->Zoom(), 116); // round(101 * 1.15)

    // Combo index 4 sets 100% and presses the 100% button; index 2 sets 50%, which matches no
    // button, so none stays pressed.
    w->ZoomComboChosen(4); // "100%"
    EXPECT_EQ(w->QRPreview()->Zoom(), 100);
    EXPECT_TRUE(w->Zoom100Btn()->isChecked());
    w->ZoomComboChosen(2); // " 50%"
    EXPECT_EQ(w->QRPreview()->Zoom(), 50);
    EXPECT_FALSE(w->Zoom100Btn()->isChecked() || w->ZoomFitBtn()->isChecked() ||
                 w->ZoomWidthFitBtn()->isChecked());
    // After a refresh the combo shows the current zoom in its own "50 %" format.
    w->UpdateControls();
    EXPECT_EQ(w->ZoomCombo()->currentText(), QStringLiteral("50 %"));

    // Closing stores the zoom mode (1 for whole-page fit) and the window size.
    w->ZoomFit();
    EXPECT_TRUE(w->ZoomFitBtn()->isChecked());
    w->resize(700, 500);
    w->close();
    EXPECT_EQ(Setting("ZoomBtn"), 1);
    EXPECT_EQ(Setting("SzerokoscOkna"), 700);
    EXPECT_EQ(Setting("WysokoscOkna"), 500);

    // The next preview opens with the remembered whole-page zoom.
    TFormPodgladRaportu* w2 = OpenLongInvoice();
    // The second preview restores both the fit mode and the saved width.
    EXPECT_TRUE(w2->ZoomFitBtn()->isChecked());
    EXPECT_EQ(w2->width(), 700);
    // A zoom from the box presses no button: the mode kept is the one from
    // before, already applied (0).
    w2->ZoomComboChosen(6);
    // Closing while maximised stores the maximised flag but leaves the stored size at the last
    // normal size.
    w2->setWindowState(Qt::WindowMaximized);
    w2->close();
    EXPECT_EQ(Setting("ZoomBtn"), 0);
    EXPECT_EQ(TDbIni(HostId, OperatorId)
                  .ReadBool(QStringLiteral("TFormPodgladRaportu"), QStringLiteral("Zmaksymalizowane"), false),
              true);
    EXPECT_EQ(Setting("SzerokoscOkna"), 700); // the last size before maximising stays
}

// The duplicate flag stays set while the preview is open. Closing the preview clears it and also
// closes the invoice query.
TEST_F(PodgladRaportuTest, ClosingTheDuplicatePreviewClearsTheOption)
{
    FormDrukFv()->Duplikat = true;
    TFormPodgladRaportu* w = OpenLongInvoice();
    EXPECT_TRUE(FormDrukFv()->Duplikat);
    w->close();
    EXPECT_FALSE(FormDrukFv()->Duplikat);
    EXPECT_FALSE(FormDrukFv()->QFv()->Active());
}

// The progress fix is installed only once per process, because an earlier test may already have
// installed it. Step reports true while printing may go on, and false once Cancel has been
// clicked.
TEST_F(PodgladRaportuTest, PrintProgressWindowFollowsThePercentage)
{
    if (!PrintProgressFixInstalled()) InstallPrintProgressFix();
    TReportPrinter printer;
    TPrintProgress progress(&printer);
    ASSERT_NE(progress.Window(), nullptr);
    TPrintProgressWindow* w = progress.Window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Drukowanie..."));
    EXPECT_EQ(w->CancelButton()->text(), QStringLiteral("Anuluj drukowanie"));
    EXPECT_EQ(w->Info()->text(), QStringLiteral("Przygotowanie wydruku..."));
    EXPECT_TRUE(progress.Step(37));
    EXPECT_EQ(w->Info()->text(), QStringLiteral("Wydrukowano 37 %"));
    EXPECT_EQ(w->Gauge()->value(), 37);
    QTest::mouseClick(w->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(progress.Step(40));
}
