/*
 * Works out and applies the self-sizing of the buttons and the check box. ButtonAutoSize turns a
 * TButtonMeasure into a wanted size, and ApplyAutoSize keeps from it only the dimensions the
 * alignment leaves free. The setters of TAutoSized and TAutoSizeButton store their value and call
 * Invalidate, which repaints and, with AutoSize on, resizes the widget from its AutoSizeWanted
 * while keeping its position; sizeHint applies the same rule so layouts see it too.
 * TAutoSizeButton fills the measure from caption, glyph strip and frame allowance, TSpeedButtonEx
 * switches its tool-button style in LookChanged, and TCheckBoxEx measures from style metrics.
 */
#include "core/forms/SpeedButtonEx.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

QSize ButtonAutoSize(const TButtonMeasure& m)
{
    // Frame allowance plus inflation is the starting size; e.g. Base 10 x 6 with InflateWidth 2
    // starts at 12 x 6 before caption and glyph are added.
    int w = m.Base.width() + m.InflateWidth;
    int h = m.Base.height() + m.InflateHeight;
    // Spacing separates caption from glyph, so it counts only when both are present, while a set
    // margin counts in every case.
    const bool both = !m.Text.isEmpty() && !m.Glyph.isEmpty();
    const int margin = m.Margin != -1 ? m.Margin : 0;
    const int spacing = m.Spacing != -1 && both ? m.Spacing : 0;
    // Stacked layouts add the heights and take the wider part, side-by-side layouts add the widths
    // and take the taller; e.g. text 40x13, glyph 16x16, base 10x6, spacing 4, no margin, glyph
    // left: 10+40+16+4 = 70 wide, 6+16 = 22 high.
    if (m.Layout == blGlyphTop || m.Layout == blGlyphBottom) {
        w += std::max(m.Text.width(), m.Glyph.width());
        h += m.Text.height() + m.Glyph.height() + margin + spacing;
    } else {
        w += m.Text.width() + m.Glyph.width() + margin + spacing;
        h += std::max(m.Text.height(), m.Glyph.height());
    }
    return QSize(w, h);
}

QSize ApplyAutoSize(const QSize& current, const QSize& wanted, TAlign align)
{
    QSize s = current;
    // alClient frees neither dimension, so a client-aligned control keeps its size; e.g. alTop
    // with current 100x20 and wanted 70x22 gives 100x22.
    if (align == alNone || align == alLeft || align == alRight) s.setWidth(wanted.width());
    if (align == alNone || align == alTop || align == alBottom) s.setHeight(wanted.height());
    return s;
}

namespace {

QSize textExtent(const QWidget* w, const QString& caption)
{
    // An empty caption measures 0 x 0, so a glyph-only button gets no room for text.
    if (caption.isEmpty()) return QSize(0, 0);
    QString t = caption;
    // Ampersands are removed before measuring, since the accelerator marker takes no width when
    // drawn.
    t.remove(QLatin1Char('&'));
    const QFontMetrics fm(w->font());
    return QSize(fm.horizontalAdvance(t), fm.height());
}

// Changes the size keeping Left and Top, as the rule says.
void resizeKeepingOrigin(QWidget* w, const QSize& wanted, TAlign align)
{
    // Only the free dimensions change; setGeometry with the current position keeps Left and Top
    // and is skipped when the size already matches, while updateGeometry always runs so a parent
    // layout re-reads sizeHint.
    const QSize s = ApplyAutoSize(w->size(), wanted, align);
    if (s != w->size()) w->setGeometry(QRect(w->pos(), s));
    w->updateGeometry();
}

} // namespace

// ---------------------------------------------------------------- TAutoSized

template <class Control> void TAutoSized<Control>::SetCaption(const QString& caption)
{
    // LookChanged lets the control change how it shows the new caption (for the speed button
    // text-only, icon-only or both) before the size is re-applied.
    this->setText(caption);
    LookChanged();
    Invalidate();
}

template <class Control> void TAutoSized<Control>::SetAutoSize(bool on)
{
    // Turning AutoSize off leaves the current size as it is; Invalidate then only repaints.
    m_autoSize = on;
    Invalidate();
}

template <class Control> void TAutoSized<Control>::SetAlign(TAlign align)
{
    m_align = align;
    Invalidate();
}

template <class Control> void TAutoSized<Control>::Invalidate()
{
    // The repaint happens every time; the resize only with AutoSize on, through the subclass's
    // AutoSizeWanted.
    this->update();
    if (m_autoSize) resizeKeepingOrigin(this, AutoSizeWanted(), m_align);
}

template <class Control> QSize TAutoSized<Control>::sizeHint() const
{
    // The control's own hint is the base, so with AutoSize off or alClient alignment layouts see
    // the plain Qt size.
    const QSize base = Control::sizeHint();
    if (!m_autoSize) return base;
    return ApplyAutoSize(base, AutoSizeWanted(), m_align);
}

// ---------------------------------------------------------------- TAutoSizeButton

template <class Control> void TAutoSizeButton<Control>::SetAutoSizeInflateWidth(int v)
{
    // An unchanged value returns early, so no repaint or resize is triggered.
    if (m_inflateWidth == v) return;
    m_inflateWidth = v;
    this->Invalidate();
}

template <class Control> void TAutoSizeButton<Control>::SetAutoSizeInflateHeight(int v)
{
    if (m_inflateHeight == v) return;
    m_inflateHeight = v;
    this->Invalidate();
}

template <class Control> void TAutoSizeButton<Control>::SetLayout(TButtonLayout layout)
{
    m_layout = layout;
    this->LookChanged();
    this->Invalidate();
}

template <class Control> void TAutoSizeButton<Control>::SetMargin(int v)
{
    m_margin = v;
    this->Invalidate();
}

template <class Control> void TAutoSizeButton<Control>::SetSpacing(int v)
{
    m_spacing = v;
    this->Invalidate();
}

template <class Control> QSize TAutoSizeButton<Control>::GlyphSize() const
{
    if (m_glyph.isNull()) return QSize(0, 0);
    // The strip is split evenly into NumGlyphs frames; e.g. a 64x16 strip with 4 glyphs gives
    // 16x16.
    return QSize(m_glyph.width() / std::max(1, m_numGlyphs), m_glyph.height());
}

template <class Control> void TAutoSizeButton<Control>::SetGlyph(const QPixmap& glyph, int numGlyphs)
{
    m_glyph = glyph;
    // Counts below 1 are stored as 1, so GlyphSize never divides by zero.
    m_numGlyphs = std::max(1, numGlyphs);
    const QSize g = GlyphSize();
    // Only the first frame of the strip becomes the icon; a null strip clears the icon.
    const QPixmap first = m_glyph.isNull() ? QPixmap() : m_glyph.copy(0, 0, g.width(), g.height());
    this->setIcon(first.isNull() ? QIcon() : QIcon(first));
    // The icon size is set to the frame's own size, the same size GlyphSize feeds into the
    // measure.
    if (!first.isNull()) this->setIconSize(first.size());
    this->LookChanged();
    this->Invalidate();
}

template <class Control> QSize TAutoSizeButton<Control>::AutoSizeWanted() const
{
    // Collects caption extent, one glyph frame, the concrete button's frame allowance and the
    // stored inflation, layout, margin and spacing, then leaves the arithmetic to ButtonAutoSize.
    TButtonMeasure m;
    m.Text = textExtent(this, this->text());
    m.Glyph = GlyphSize();
    m.Base = FrameBase();
    m.InflateWidth = m_inflateWidth;
    m.InflateHeight = m_inflateHeight;
    m.Layout = m_layout;
    m.Margin = m_margin;
    m.Spacing = m_spacing;
    return ButtonAutoSize(m);
}

// Explicit instantiations matching the extern declarations in the header, as the member
// definitions exist only in this file.
template class TAutoSized<QToolButton>;
template class TAutoSized<QPushButton>;
template class TAutoSized<QCheckBox>;
template class TAutoSizeButton<QToolButton>;
template class TAutoSizeButton<QPushButton>;

// ---------------------------------------------------------------- TSpeedButtonEx

TSpeedButtonEx::TSpeedButtonEx(QWidget* parent) : TAutoSizeButton(parent)
{
    // Starts text-only; LookChanged switches the style once a glyph is set.
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Focus comes by Tab only, so clicking the button leaves focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

TSpeedButtonEx::TSpeedButtonEx(const QString& caption, QWidget* parent) : TSpeedButtonEx(parent)
{
    SetCaption(caption);
}

void TSpeedButtonEx::SetFlat(bool on)
{
    // Flat is Qt's auto-raise, and Invalidate re-measures because FrameBase depends on it.
    setAutoRaise(on);
    Invalidate();
}

QSize TSpeedButtonEx::FrameBase() const
{
    // Flat buttons get the smaller allowance; e.g. a 40x13 caption alone measures 48x17 flat and
    // 50x19 raised.
    return autoRaise() ? QSize(8, 4) : QSize(10, 6);
}

void TSpeedButtonEx::LookChanged()
{
    // No glyph gives text only, a glyph without caption gives icon only, and both give text under
    // the icon for top and bottom layouts, beside it otherwise.
    if (Glyph().isNull())
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else if (text().isEmpty())
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        setToolButtonStyle(Layout() == blGlyphTop || Layout() == blGlyphBottom
                               ? Qt::ToolButtonTextUnderIcon
                               : Qt::ToolButtonTextBesideIcon);
}

// ---------------------------------------------------------------- TBitBtnEx

TBitBtnEx::TBitBtnEx(QWidget* parent) : TAutoSizeButton(parent) {}

TBitBtnEx::TBitBtnEx(const QString& caption, QWidget* parent) : TBitBtnEx(parent)
{
    SetCaption(caption);
}

// ---------------------------------------------------------------- TCheckBoxEx

TCheckBoxEx::TCheckBoxEx(QWidget* parent) : TAutoSized(parent) {}

TCheckBoxEx::TCheckBoxEx(const QString& caption, QWidget* parent) : TCheckBoxEx(parent)
{
    SetCaption(caption);
}

QSize TCheckBoxEx::AutoSizeWanted() const
{
    // The two dots add their advance to the caption width; e.g. a 50 px caption, 6 px for the dots
    // and a 13 px indicator give 6+56+13 = 75 wide.
    QString t = text() + QStringLiteral("..");
    t.remove(QLatin1Char('&'));
    const QFontMetrics fm(font());
    // The indicator size comes from the current style, so the measure follows whichever style is
    // in use.
    const int glyphW = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int glyphH = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return QSize(6 + fm.horizontalAdvance(t) + glyphW, 2 + std::max(fm.height(), glyphH));
}

void TCheckBoxEx::changeEvent(QEvent* e)
{
    QCheckBox::changeEvent(e);
    // A font change alters the text extent, so the size is re-applied after the base class has
    // handled the event.
    if (e->type() == QEvent::FontChange) Invalidate();
}
