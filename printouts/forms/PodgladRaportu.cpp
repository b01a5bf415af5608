/*
 * Shows a finished report run in a modeless window. TQRPreview draws one page of the printer's
 * document at the current zoom inside a scroll area. TFormPodgladRaportu adds the buttons, keys
 * and wheel for paging, zoom and printing. ShowReportPreview creates the window, which takes the
 * printer as its child and reacts to its progress and page signals through UpdateControls.
 * UpdateControls enables the buttons and applies the pending ZoomMode once, after the run is no
 * longer busy. ZoomMode is read from the per-host, per-operator settings when the window is shown.
 * On close it is worked out from the pressed zoom button and saved with the window's size and
 * place. busy() blocks printing, printer setup and closing. The stored-report globals make Print
 * load a saved file instead of printing the current run.
 */
#include "printouts/forms/PodgladRaportu.h"

#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/Session.h"
#include "output/ReportForm.h"
#include "platform/forms/DefaultPrinter.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/PrintoutHooks.h"
#include "printouts/forms/WyborDrukarki.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

// These are set by other code before the preview opens; showEvent reads StoredReportMode to
// disable printer setup, and Print reads all three.
bool StoredReportMode = false;
QString StoredReportFile;
QString StoredReportTitle;

namespace {

// Has the same 11 entries, in the same order, as the zoom combo's items, so an item's index is its
// zoom value.
const int kZoomValues[] = {10, 25, 50, 75, 100, 150, 200, 250, 300, 400, 500};
// 96 pixels per inch over 25.4 mm per inch gives about 3.78 px/mm, so a 210 mm A4 width is 794 px
// at 100 %.
constexpr double kScreenPxPerMm = 96.0 / 25.4;
constexpr int kPageGap = 10; // grey border around the page

const QString kSection = QStringLiteral("TFormPodgladRaportu");

} // namespace

// ---------------------------------------------------------------- preview control

TQRPreview::TQRPreview(QWidget* parent) : QWidget(parent)
{
    // The grey background shows through as the kPageGap border around the white page.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(p);
}

// A new printer always starts at page 1 and resizes the control for its page size.
void TQRPreview::SetPrinter(TReportPrinter* printer)
{
    m_printer = printer;
    m_page = 1;
    fit();
}

// Clamps the page to 1..page count; asking for page 7 of 5 shows 5, and with no printer or no
// pages the page is 1.
void TQRPreview::SetPageNumber(int page)
{
    const int n = m_printer ? m_printer->PageCount() : 0;
    m_page = qBound(1, page, qMax(1, n));
    update();
}

// Uses A4 (210 × 297 mm) when there is no document. At 50 % the scale is about 1.89 px/mm, which
// gives 397 × 561 px.
QSize TQRPreview::PageSizeAtZoom(int zoom) const
{
    const QSizeF mm = m_printer && m_printer->Document ? m_printer->Document->pageSizeMm : QSizeF(210, 297);
    const double s = kScreenPxPerMm * zoom / 100.0;
    return QSize(int(std::lround(mm.width() * s)), int(std::lround(mm.height() * s)));
}

void TQRPreview::SetZoom(int zoom)
{
    // Capped at 500 %. Only ZoomOut keeps a floor of 20, so the fit modes can go lower.
    m_zoom = qBound(1, zoom, 500);
    fit();
}

void TQRPreview::fit()
{
    const QSize s = PageSizeAtZoom(m_zoom);
    // The fixed size lets the scroll area size its scroll bars to the zoomed page: A4 at 100 % is
    // 794 × 1123 plus 20 on each axis.
    setFixedSize(s.width() + 2 * kPageGap, s.height() + 2 * kPageGap);
    update();
}

void TQRPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QSize s = PageSizeAtZoom(m_zoom);
    const QRect page(kPageGap, kPageGap, s.width(), s.height());
    // The dark shadow is drawn first, 3 px down and right, so the white page covers all of it
    // except the bottom and right strips. A blank page is still drawn when there is no document.
    p.fillRect(page.translated(3, 3), QColor(64, 64, 64));
    p.fillRect(page, Qt::white);
    if (!m_printer || !m_printer->Document) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(page);
    // paintPage takes the zero-based page index, pixels per millimetre and the page's top-left
    // corner.
    m_printer->Document->paintPage(p, m_page - 1, kScreenPxPerMm * m_zoom / 100.0, page.topLeft());
}

// ---------------------------------------------------------------- window

TFormPodgladRaportu* TFormPodgladRaportu::CreatePreview(QWidget* owner, TReportPrinter* printer)
{
    return new TFormPodgladRaportu(owner, printer);
}

TFormPodgladRaportu* ShowReportPreview(TReportPrinter* printer)
{
    // Opened from a modal window (the subscriber card, an editor) the preview
    // belongs to it: a window of its own would be blocked by that modal one,
    // its keys (Esc, PgDn) going nowhere.
    auto* preview = TFormPodgladRaportu::CreatePreview(QApplication::activeModalWidget(), printer);
    // The run is marked complete and idle before the window shows, so the first UpdateControls
    // enables printing and applies ZoomMode.
    printer->SetProgress(100);
    printer->SetBusy(false);
    preview->show();
    preview->raise();
    preview->activateWindow();
    return preview;
}

TFormPodgladRaportu::TFormPodgladRaportu(QWidget* owner, TReportPrinter* printer)
    : TFormEx(owner), m_printer(printer)
{
    // The window deletes itself when closed, and because the printer becomes its child at 457, the
    // printer is deleted with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Podglad"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    RegisterPdfPrinter();
    buildUi();
    resize(863, 626);
    if (m_printer) {
        m_printer->setParent(this);
        m_preview->SetPrinter(m_printer);
        m_title = m_printer->Title;
        if (!m_title.isEmpty()) setWindowTitle(m_title);
        connect(m_printer, &TReportPrinter::ProgressChanged, this, &TFormPodgladRaportu::onProgress);
        connect(m_printer, &TReportPrinter::PageAvailable, this, &TFormPodgladRaportu::onPageAvailable);
    }
}

void TFormPodgladRaportu::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QWidget(this);
    top->setFixedHeight(31);
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    // Each call adds an auto-raised tool button to the bar, so the order of the calls below is the
    // order of the toolbar.
    auto button = [&](const QString& text, const QString& hint) {
        auto* b = new QToolButton(top);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    m_print = button(QStringLiteral("Drukuj  "), QStringLiteral("[Ctrl+P] Drukuje raport"));
    QFont bold = m_print->font();
    bold.setBold(true);
    m_print->setFont(bold);
    m_printEx = button(QStringLiteral("▾"), QString());
    m_popup = new QMenu(this);
    m_popup->addAction(QStringLiteral("Drukuj"), this, [this] { Print(); });
    m_setupAction =
        m_popup->addAction(QStringLiteral("Ustawienia drukarki..."), this, [this] { PrinterSetup(); });
    m_pagesLabel = new QLabel(top);
    m_pagesLabel->setMinimumWidth(90);
    m_pagesLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pagesLabel);
    m_first = button(QStringLiteral("|◀"), QStringLiteral("Pierwsza strona"));
    m_prev = button(QStringLiteral("◀"), QStringLiteral("Poprzednia strona"));
    m_next = button(QStringLiteral("▶"), QStringLiteral("Następna strona"));
    m_last = button(QStringLiteral("▶|"), QStringLiteral("Ostatnia strona"));
    m_zoomFit = button(QStringLiteral("Cała strona"), QStringLiteral("Cała strona"));
    m_zoom100 = button(QStringLiteral("100%"), QStringLiteral("100%"));
    m_zoomWidth = button(QStringLiteral("Szerokość"), QStringLiteral("Szerokość strony"));
    // The three fit buttons are checkable; releaseZoomButtons keeps at most one of them pressed.
    for (QToolButton* b : {m_zoomFit, m_zoom100, m_zoomWidth})
        b->setCheckable(true);
    m_zoomOut = button(QStringLiteral("−"), QStringLiteral("Oddala podgląd wydruku"));
    m_zoomCombo = new QComboBox(top);
    // The texts are in the order of kZoomValues, which ZoomComboChosen indexes by the activated
    // row.
    for (const char* t :
         {" 10%", " 25%", " 50%", " 75%", "100%", "150%", "200%", "250%", "300%", "400%", "500%"})
        m_zoomCombo->addItem(QString::fromLatin1(t));
    m_zoomCombo->setEditable(true);
    // An editable but read-only line lets UpdateControls show zooms that are not in the list, such
    // as "86 %".
    m_zoomCombo->lineEdit()->setReadOnly(true); // typing in the box is ignored
    bar->addWidget(m_zoomCombo);
    m_zoomIn = button(QStringLiteral("+"), QStringLiteral("Przybliża podgląd wydruku"));
    m_close = button(QStringLiteral("Zamknij"), QString());
    m_label1 = new QLabel(top);
    bar->addWidget(m_label1, 1);
    root->addWidget(top);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_preview = new TQRPreview();
    m_scroll->setWidget(m_preview);
    // Wheel events on the viewport go to handleWheel instead of the scroll area's own scrolling;
    // see eventFilter.
    m_scroll->viewport()->installEventFilter(this);
    root->addWidget(m_scroll, 1);

    m_status = new QStatusBar(this);
    m_panel1 = new QLabel(m_status);
    m_panel1->setFixedWidth(250);
    auto* panel2 = new QLabel(m_status);
    panel2->setFixedWidth(50);
    m_status->addWidget(m_panel1);
    m_status->addWidget(panel2);
    // The bar is not added to the status bar's layout: onProgress places it over the first panel
    // by hand.
    m_progress = new QProgressBar(m_status);
    m_progress->setRange(0, 100);
    m_progress->hide();
    root->addWidget(m_status);

    connect(m_print, &QToolButton::clicked, this, [this] { Print(); });
    connect(m_printEx, &QToolButton::clicked, this,
            [this] { m_popup->popup(m_printEx->mapToGlobal(QPoint(0, m_printEx->height()))); });
    connect(m_first, &QToolButton::clicked, this, [this] { FirstPage(); });
    connect(m_prev, &QToolButton::clicked, this, [this] { PrevPage(); });
    connect(m_next, &QToolButton::clicked, this, [this] { NextPage(); });
    connect(m_last, &QToolButton::clicked, this, [this] { LastPage(); });
    connect(m_zoomFit, &QToolButton::clicked, this, [this] { ZoomFit(); });
    connect(m_zoom100, &QToolButton::clicked, this, [this] { ZoomTo100(); });
    connect(m_zoomWidth, &QToolButton::clicked, this, [this] { ZoomWidthFit(); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { ZoomOut(); });
    connect(m_zoomCombo, &QComboBox::activated, this, [this](int i) { ZoomComboChosen(i); });
    connect(m_close, &QToolButton::clicked, this, [this] {
        // The close button does nothing while a run is busy; closeEvent refuses in the same case.
        if (!busy()) close();
    });
}

// With no printer nothing is busy.
bool TFormPodgladRaportu::busy() const
{
    return m_printer && m_printer->Busy;
}

void TFormPodgladRaportu::LoadWindowState()
{
    // The defaults are the window's current geometry. ZoomMode defaults to 3 (page width), and
    // every preview of this operator on this host shares the section.
    const TDbIni ini(HostId, OperatorId);
    const int w = ini.ReadInteger(kSection, QStringLiteral("SzerokoscOkna"), width());
    const int h = ini.ReadInteger(kSection, QStringLiteral("WysokoscOkna"), height());
    const int x = ini.ReadInteger(kSection, QStringLiteral("PozycjaXOkna"), this->x());
    const int y = ini.ReadInteger(kSection, QStringLiteral("PozycjaYOkna"), this->y());
    resize(w, h);
    move(x, y);
    if (ini.ReadBool(kSection, QStringLiteral("Zmaksymalizowane"), false))
        setWindowState(Qt::WindowMaximized);
    ZoomMode = ini.ReadInteger(kSection, QStringLiteral("ZoomBtn"), 3);
}

void TFormPodgladRaportu::SaveWindowState()
{
    // If no fit button is pressed, ZoomMode keeps its current value. After UpdateControls has
    // applied it, that value is 0, so a preview that was zoomed by hand saves 0 and the next one
    // opens at the initial 100 %.
    if (m_zoomFit->isChecked()) ZoomMode = 1;
    if (m_zoom100->isChecked()) ZoomMode = 2;
    if (m_zoomWidth->isChecked()) ZoomMode = 3;
    TDbIni ini(HostId, OperatorId);
    const bool max = isMaximized();
    ini.WriteBool(kSection, QStringLiteral("Zmaksymalizowane"), max);
    ini.WriteInteger(kSection, QStringLiteral("ZoomBtn"), ZoomMode);
    // The size and place are saved only when the window is not maximized, so the normal geometry
    // survives a maximized close.
    if (!max) {
        ini.WriteInteger(kSection, QStringLiteral("SzerokoscOkna"), width());
        ini.WriteInteger(kSection, QStringLiteral("WysokoscOkna"), height());
        ini.WriteInteger(kSection, QStringLiteral("PozycjaXOkna"), x());
        ini.WriteInteger(kSection, QStringLiteral("PozycjaYOkna"), y());
    }
}

void TFormPodgladRaportu::showEvent(QShowEvent* e)
{
    // Only a program-triggered show, not a restore by the window system, reloads the stored
    // geometry. In stored-report mode printer setup is disabled and the label shows the default
    // printer device.
    if (!e->spontaneous()) {
        RunGuarded([this] { LoadWindowState(); });
        m_label1->clear();
        m_setupAction->setEnabled(!StoredReportMode);
        if (StoredReportMode) m_label1->setText(GetDefaultPrinterDevice());
    }
    TFormEx::showEvent(e);
    UpdateControls();
}

void TFormPodgladRaportu::UpdateControls()
{
    // Printing is allowed only when some printer is known and the progress bar is hidden, that is,
    // when no run is in progress.
    const bool printEnabled = !KnownPrinterNames().isEmpty() && m_progress->isHidden();
    m_print->setEnabled(printEnabled);
    m_printEx->setEnabled(printEnabled);
    if (m_printer) {
        const int page = m_preview->PageNumber();
        const int count = m_printer->PageCount();
        m_pagesLabel->setText(QString::asprintf("Strona %d z %d", page, count));
        // Page 1 of 3 disables first and previous and enables next and last; with a single page
        // all four are off.
        m_first->setEnabled(page > 1 && count > 1);
        m_prev->setEnabled(page > 1 && count > 1);
        m_next->setEnabled(page < count && count > 1);
        m_last->setEnabled(page < count && count > 1);
        // Signals are blocked so that setting the text does not trigger a combo handler.
        const QSignalBlocker block(m_zoomCombo);
        m_zoomCombo->setEditText(QString::asprintf("%d %%", m_preview->Zoom()));
    }
    // The pending zoom is applied once printing is possible and the run is idle. ZoomMode is
    // cleared before the call because each zoom method calls UpdateControls again, and the 0 ends
    // that recursion.
    if (ZoomMode > 0 && m_printEx->isEnabled() && !busy()) {
        const int mode = ZoomMode;
        ZoomMode = 0;
        if (mode == 1)
            ZoomFit();
        else if (mode == 2)
            ZoomTo100();
        else if (mode == 3)
            ZoomWidthFit();
    }
}

void TFormPodgladRaportu::onPageAvailable()
{
    // While the printer is still busy the caption gets " - przetwarzanie..." and Close is
    // disabled; the first idle call restores both and hides the progress bar.
    if (busy()) {
        setWindowTitle(m_title + QStringLiteral(" - przetwarzanie..."));
        m_close->setEnabled(false);
    } else {
        setWindowTitle(m_title.isEmpty() ? QStringLiteral("Podglad") : m_title);
        m_close->setEnabled(true);
        m_progress->hide();
    }
    UpdateControls();
}

void TFormPodgladRaportu::onProgress(int percent)
{
    if (busy()) {
        const QRect r = m_panel1->geometry();
        // The bar is laid over the first status panel, inset by 2 px on the left and 7 px in
        // width.
        m_progress->setGeometry(r.left() + 2, 2, r.width() - 7, m_status->height() - 2);
        m_progress->show();
    }
    m_progress->setValue(percent);
    UpdateControls();
}

void TFormPodgladRaportu::Print()
{
    if (busy()) return;
    // Loads PrivateFolder + StoredReportFile through the hook into a local printer bound to the
    // default printer. It does nothing when the file, the hook or the loaded document is missing,
    // and never touches the bound run.
    if (StoredReportMode) {
        const QString path = PrivateFolder + StoredReportFile;
        if (!QFile::exists(path) || !PrintoutHooks().storedReportLoader) return;
        TReportPrinter stored;
        stored.Document = PrintoutHooks().storedReportLoader(path);
        if (!stored.Document) return;
        stored.Title = StoredReportTitle;
        stored.PrinterName = DefaultPrinterName();
        stored.Print(2);
        return;
    }
    // Printed to the PDF printer, the operator is told the file.
    const TPdfNotice notice;
    if (m_printer) m_printer->Print();
}

void TFormPodgladRaportu::PrinterSetup()
{
    // Cancelling the dialog returns an empty name, which leaves the printer as it was.
    if (busy() || !m_printer || StoredReportMode) return;
    const QString chosen = ChoosePrinterName(this, m_printer->PrinterName);
    if (!chosen.isEmpty()) m_printer->PrinterName = chosen;
}

void TFormPodgladRaportu::FirstPage()
{
    m_preview->SetPageNumber(1);
    UpdateControls();
}

// Moving is guarded here and clamped again by SetPageNumber; UpdateControls then updates the page
// label and buttons.
void TFormPodgladRaportu::PrevPage()
{
    if (m_preview->PageNumber() > 1) m_preview->SetPageNumber(m_preview->PageNumber() - 1);
    UpdateControls();
}

void TFormPodgladRaportu::NextPage()
{
    if (m_printer && m_preview->PageNumber() < m_printer->PageCount())
        m_preview->SetPageNumber(m_preview->PageNumber() + 1);
    UpdateControls();
}

void TFormPodgladRaportu::LastPage()
{
    if (m_printer) m_preview->SetPageNumber(m_printer->PageCount());
    UpdateControls();
}

void TFormPodgladRaportu::releaseZoomButtons()
{
    for (QToolButton* b : {m_zoomFit, m_zoom100, m_zoomWidth})
        b->setChecked(false);
}

void TFormPodgladRaportu::setZoom(int zoom)
{
    // Going through UpdateControls keeps the combo text and page buttons in step with the new
    // zoom.
    m_preview->SetZoom(zoom);
    UpdateControls();
}

// Pressing a zoom step releases any fit button, so resizing no longer re-fits.
void TFormPodgladRaportu::ZoomIn()
{
    releaseZoomButtons();
    int z = m_preview->Zoom();
    if (z >= 500) return;
    // The +1 makes small zooms still grow: 10 becomes 13 and 100 becomes 116, while 450 would give
    // 519 and is capped at 500.
    z = int(std::lround((z + 1) * 1.15));
    setZoom(qMin(z, 500));
}

void TFormPodgladRaportu::ZoomOut()
{
    releaseZoomButtons();
    int z = m_preview->Zoom();
    if (z <= 20) return;
    // 100 becomes 86. From 22 the result would be 18, which is raised to the floor of 20; at 20 or
    // below nothing changes.
    z = int(std::lround((z - 1) / 1.15));
    setZoom(qMax(z, 20));
}

void TFormPodgladRaportu::ZoomTo100()
{
    releaseZoomButtons();
    m_zoom100->setChecked(true);
    m_preview->SetZoom(99); // forces a redraw
    setZoom(100);
}

// Takes the smaller of the width and height ratios of the viewport (minus the grey border) to the
// page at 100 %, rounded down. An 800 × 600 viewport gives 780 × 580 against 794 × 1123, so 51 %.
void TFormPodgladRaportu::ZoomFit()
{
    releaseZoomButtons();
    m_zoomFit->setChecked(true);
    const QSize vp = m_scroll->viewport()->size() - QSize(2 * kPageGap, 2 * kPageGap);
    const QSize p = m_preview->PageSizeAtZoom(100);
    const double z = std::min(double(vp.width()) / p.width(), double(vp.height()) / p.height()) * 100.0;
    setZoom(qMax(1, int(std::floor(z))));
}

void TFormPodgladRaportu::ZoomWidthFit()
{
    releaseZoomButtons();
    m_zoomWidth->setChecked(true);
    // While the vertical bar is not shown yet, its width is held back, so the bar that appears
    // once the page gets taller does not push the page past the viewport. An 840 px viewport with
    // a 17 px bar gives 803 / 794, so 101 %.
    const int sb = m_scroll->verticalScrollBar()->sizeHint().width();
    const int vw =
        m_scroll->viewport()->width() - 2 * kPageGap - (m_scroll->verticalScrollBar()->isVisible() ? 0 : sb);
    const QSize p = m_preview->PageSizeAtZoom(100);
    setZoom(qMax(1, int(std::floor(double(vw) / p.width() * 100.0))));
}

// The index goes through 99 first, like ZoomTo100, so choosing the current zoom still applies it.
// Choosing 100 % presses the 100 % button, and focus returns to the scroll area so the paging keys
// work.
void TFormPodgladRaportu::ZoomComboChosen(int index)
{
    releaseZoomButtons();
    if (index < 0 || index >= int(std::size(kZoomValues))) return;
    m_preview->SetZoom(99);
    setZoom(kZoomValues[index]);
    if (kZoomValues[index] == 100) m_zoom100->setChecked(true);
    m_scroll->setFocus();
}

// Only a pressed fit button re-fits the page to the new size; a manual zoom is kept as it is.
void TFormPodgladRaportu::resizeEvent(QResizeEvent* e)
{
    TFormEx::resizeEvent(e);
    if (m_zoomWidth->isChecked())
        ZoomWidthFit();
    else if (m_zoomFit->isChecked())
        ZoomFit();
}

void TFormPodgladRaportu::scrollToTop()
{
    m_scroll->verticalScrollBar()->setValue(0);
}

void TFormPodgladRaportu::scrollToBottom()
{
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

// atTop and atBottom let the keys and the wheel move to the next page once the scroll reaches an
// edge.
bool TFormPodgladRaportu::atTop() const
{
    return m_scroll->verticalScrollBar()->value() < 1;
}

bool TFormPodgladRaportu::atBottom() const
{
    const QScrollBar* sb = m_scroll->verticalScrollBar();
    return sb->value() >= sb->maximum();
}

void TFormPodgladRaportu::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+P or Ctrl+F1 prints; without Ctrl those keys go to the base class. Home and End scroll
    // within the page, or with Ctrl jump to the first or last page. Up at the top opens the
    // previous page at its bottom, and Down at the bottom opens the next page at its top.
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    QScrollBar* sb = m_scroll->verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_P:
    case Qt::Key_F1:
        if (ctrl) {
            if (m_print->isEnabled()) Print();
            return;
        }
        break;
    case Qt::Key_PageUp:
        if (m_prev->isEnabled()) PrevPage();
        return;
    case Qt::Key_PageDown:
        if (m_next->isEnabled()) NextPage();
        return;
    case Qt::Key_Home:
        if (ctrl) {
            if (m_first->isEnabled()) FirstPage();
        } else {
            scrollToTop();
        }
        return;
    case Qt::Key_End:
        if (ctrl) {
            if (m_last->isEnabled()) LastPage();
        } else {
            scrollToBottom();
        }
        return;
    case Qt::Key_Up:
        if (atTop()) {
            if (m_prev->isEnabled()) {
                PrevPage();
                scrollToBottom();
            }
        } else {
            sb->setValue(sb->value() - sb->singleStep());
        }
        return;
    case Qt::Key_Down:
        if (!atBottom()) {
            sb->setValue(sb->value() + sb->singleStep());
        } else if (m_next->isEnabled()) {
            NextPage();
            scrollToTop();
        }
        return;
    default:
        break;
    }
    TFormEx::keyPressEvent(e);
}

void TFormPodgladRaportu::handleWheel(QWheelEvent* e)
{
    // Ctrl with the wheel zooms. Otherwise, at the top or bottom edge the wheel turns the page. In
    // all other cases one 120 notch scrolls three single steps, against the direction of the
    // delta.
    const int delta = e->angleDelta().y();
    if (e->modifiers() & Qt::ControlModifier) {
        if (delta < 0)
            ZoomOut();
        else if (delta > 0)
            ZoomIn();
    } else if (delta > 0 && atTop() && m_prev->isEnabled()) {
        PrevPage();
        scrollToBottom();
    } else if (delta < 0 && atBottom() && m_next->isEnabled()) {
        NextPage();
        scrollToTop();
    } else {
        QScrollBar* sb = m_scroll->verticalScrollBar();
        sb->setValue(sb->value() - delta / 120 * sb->singleStep() * 3);
    }
    e->accept();
}

void TFormPodgladRaportu::wheelEvent(QWheelEvent* e)
{
    handleWheel(e);
}

bool TFormPodgladRaportu::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the viewport from scrolling a second time for the same wheel event.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        handleWheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    return TFormEx::eventFilter(watched, event);
}

void TFormPodgladRaportu::closeEvent(QCloseEvent* e)
{
    // A busy run keeps the window open, whether it is closed by Esc, the button or the title bar.
    if (busy()) {
        e->ignore();
        return;
    }
    // The settings are saved and the printer's close callback runs only once per window, even if
    // further close events arrive. Messages are processed for 300 before the callback runs.
    if (!m_closed) {
        m_closed = true;
        RunGuarded([this] { SaveWindowState(); });
        WaitProcessingMessages(300);
        if (m_printer && m_printer->OnPreviewClosed) m_printer->OnPreviewClosed();
    }
    TFormEx::closeEvent(e);
}
