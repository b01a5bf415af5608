/*
 * Sizes and draws an etched separator line. SeparatorAutoSize derives the wanted size from the
 * image kind, margin and alignment, and Invalidate applies it when AutoSize is on, fixing the
 * line's thickness and leaving the other dimension to the layout. IsVerticalLine decides both the
 * sizing branch and whether paintEvent draws a vertical or a horizontal pair of shadow and light
 * lines.
 */
#include "core/forms/ThemedSeparator.h"

#include <QPainter>

QSize SeparatorAutoSize(TThemedSeparatorImage image, int margin, TAlign align, const QSize& current)
{
    QSize s = current;
    const bool widthFree = align == alNone || align == alLeft || align == alRight;
    const bool heightFree = align == alNone || align == alTop || align == alBottom;
    switch (image) {
    case TThemedSeparatorImage::tpiStatusSeparator:
    case TThemedSeparatorImage::tpiToolbarSeparator:
        // Vertical lines take a width of twice the margin plus 4 when the alignment leaves the
        // width free; e.g. margin 3 gives 10.
        if (widthFree) s.setWidth(2 * margin + 4);
        break;
    case TThemedSeparatorImage::tpiToolbarVSeparator:
    case TThemedSeparatorImage::tpiProgListSeparator:
    case TThemedSeparatorImage::tpiPlacesListSeparator:
        if (heightFree) s.setHeight(2 * margin + 6);
        break;
    case TThemedSeparatorImage::tpiSimpleHorizontal:
        // The simple kinds set their dimension to twice the margin plus 2 whatever the alignment;
        // e.g. margin 3 gives 8.
        s.setWidth(2 * margin + 2);
        break;
    case TThemedSeparatorImage::tpiSimpleVertical:
        s.setHeight(2 * margin + 2);
        break;
    case TThemedSeparatorImage::tpiNone:
        break;
    }
    return s;
}

TThemedSeparator::TThemedSeparator(QWidget* parent) : QWidget(parent)
{
    // Starts at 10 x 10 at position 10,10 until AutoSize or a layout changes it.
    setGeometry(10, 10, 10, 10);
}

bool TThemedSeparator::IsVerticalLine() const
{
    return m_image == TThemedSeparatorImage::tpiStatusSeparator ||
           m_image == TThemedSeparatorImage::tpiToolbarSeparator ||
           m_image == TThemedSeparatorImage::tpiSimpleHorizontal;
}

void TThemedSeparator::SetThemedImage(TThemedSeparatorImage image)
{
    m_image = image;
    Invalidate();
}

void TThemedSeparator::SetMargin(int margin)
{
    m_margin = margin;
    Invalidate();
}

void TThemedSeparator::SetOversize(int oversize)
{
    m_oversize = oversize;
    // Oversize only changes the drawing, so it repaints without re-sizing.
    update();
}

void TThemedSeparator::SetAutoSize(bool on)
{
    m_autoSize = on;
    Invalidate();
}

void TThemedSeparator::SetAlign(TAlign align)
{
    m_align = align;
    Invalidate();
}

void TThemedSeparator::Invalidate()
{
    update();
    if (!m_autoSize) return;
    const QSize want = SeparatorAutoSize(m_image, m_margin, m_align, size());
    if (want != size()) resize(want);
    // In a layout the free dimension is fixed, the other one follows the layout.
    if (IsVerticalLine()) {
        setFixedWidth(want.width());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else if (m_image != TThemedSeparatorImage::tpiNone) {
        setFixedHeight(want.height());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    updateGeometry();
}

QSize TThemedSeparator::sizeHint() const
{
    // The hint assumes no alignment and a 10 x 10 start, so the dimension the kind does not set
    // stays 10.
    return SeparatorAutoSize(m_image, m_margin, alNone, QSize(10, 10));
}

void TThemedSeparator::paintEvent(QPaintEvent*)
{
    if (m_image == TThemedSeparatorImage::tpiNone) return;
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    if (IsVerticalLine()) {
        // An etched line two pixels wide, longer by Oversize above and twice below.
        const int x = width() / 2 - 1;
        // Rows run from margin minus Oversize to height-1 plus twice Oversize minus margin; e.g.
        // height 20, margin 2, oversize 1 gives rows 1 to 19.
        const int top = -m_oversize + m_margin;
        const int bottom = height() - 1 + 2 * m_oversize - m_margin;
        p.setPen(shadow);
        p.drawLine(x, top, x, bottom);
        p.setPen(light);
        p.drawLine(x + 1, top, x + 1, bottom);
    } else {
        // Horizontal lines sit one pixel above the middle with the light line below, spanning
        // columns by the same margin and oversize rule as the vertical case.
        const int y = height() / 2 - 1;
        const int left = -m_oversize + m_margin;
        const int right = width() - 1 + 2 * m_oversize - m_margin;
        p.setPen(shadow);
        p.drawLine(left, y, right, y);
        p.setPen(light);
        p.drawLine(left, y + 1, right, y + 1);
    }
}
