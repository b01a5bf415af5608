/*
 * Keeps a caption and draws it with optional accelerator stripping, ellipsis and word wrap,
 * embossed when disabled. Most setters store their value and repaint; those that change the
 * measured text also call updateGeometry so layouts re-read sizeHint. DisplayText is the single
 * path from caption to drawn string, used by paintEvent with the widget's width, while sizeHint
 * and minimumSizeHint measure the caption itself. The tooltip shows only once ShowHint is set,
 * which SetCaption does on every text change.
 */
#include "core/forms/ThemedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <stdexcept>

TThemedLabel::TThemedLabel(QWidget* parent) : QWidget(parent)
{
    // The background is translucent: only the text is painted and the parent shows through.
    setAttribute(Qt::WA_TranslucentBackground);
    // The fixed vertical policy keeps the label at its sizeHint height while its width follows the
    // layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TThemedLabel::TThemedLabel(const QString& caption, QWidget* parent) : TThemedLabel(parent)
{
    SetCaption(caption);
}

void TThemedLabel::SetCaption(const QString& caption)
{
    m_caption = caption;
    m_showHint = true;
    setToolTip(caption);
    updateGeometry();
    update();
}

void TThemedLabel::SetThemedLabelStyle(TThemedLabelStyle style)
{
    m_style = style;
    update();
}

void TThemedLabel::SetEllipsis(TTLEllipsis ellipsis)
{
    m_ellipsis = ellipsis;
    update();
}

void TThemedLabel::SetAutoHint(bool on)
{
    m_autoHint = on;
    // Turning AutoHint off leaves the current tooltip in place.
    if (on) setToolTip(m_caption);
}

void TThemedLabel::SetShowAccelChar(bool on)
{
    m_showAccel = on;
    update();
}

void TThemedLabel::SetAlignment(Qt::Alignment a)
{
    m_alignment = a;
    update();
}

void TThemedLabel::SetWordWrap(bool on)
{
    m_wordWrap = on;
    updateGeometry();
    update();
}

const char* TThemedLabel::ThemeClassOf(TThemedLabelStyle style)
{
    if (style == tlsGroupBox) return "GROUPBOX";
    throw std::logic_error("TThemedLabel.GetThemeDetails() >> unknown ThemedLabelStyle!");
}

QString TThemedLabel::measuredText() const
{
    // An empty text, or a lone "&" that would vanish as an accelerator, still takes a line.
    if (m_caption.isEmpty() || (m_showAccel && m_caption == QLatin1String("&")))
        return m_caption + QLatin1Char(' ');
    return m_caption;
}

QString TThemedLabel::DisplayText(int width) const
{
    QString text = m_caption;
    if (m_showAccel) {
        // "&&" is a literal ampersand, a single "&" marks the accelerator.
        text.replace(QLatin1String("&&"), QString(QChar(0x1)));
        text.remove(QLatin1Char('&'));
        text.replace(QChar(0x1), QLatin1Char('&'));
    }
    const QFontMetrics fm(font());
    switch (m_ellipsis) {
    case tlePath:
        // Path elision keeps both ends and drops the middle; the end and word styles both cut at
        // the right.
        return fm.elidedText(text, Qt::ElideMiddle, width);
    case tleEnd:
    case tleWord:
        return fm.elidedText(text, Qt::ElideRight, width);
    case tleNone:
        break;
    }
    return text;
}

QSize TThemedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    const QString t = measuredText();
    // Wrapped text is measured against a fixed 300-pixel width, so the hint's height grows with
    // the number of wrapped lines.
    if (m_wordWrap) return fm.boundingRect(QRect(0, 0, 300, 10000), Qt::TextWordWrap, t).size();
    return QSize(fm.horizontalAdvance(t), fm.height());
}

QSize TThemedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // With an ellipsis the label may shrink to the width of three dots, since DisplayText elides
    // to whatever width it gets.
    if (m_ellipsis != tleNone) return QSize(fm.horizontalAdvance(QStringLiteral("...")), fm.height());
    return sizeHint();
}

void TThemedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QString text = DisplayText(width());
    int flags = int(m_alignment);
    // Wrapping applies only without an ellipsis, as elided text is a single line.
    if (m_wordWrap && m_ellipsis == tleNone) flags |= Qt::TextWordWrap;
    const QPalette& pal = palette();
    if (!isEnabled()) {
        // Embossed: highlight one pixel right and down, then the shadow in place.
        p.setPen(pal.color(QPalette::Light));
        p.drawText(rect().translated(1, 1), flags, text);
        p.setPen(pal.color(QPalette::Mid));
        p.drawText(rect(), flags, text);
        return;
    }
    if (m_style == tlsGroupBox) {
        // The group box caption colour of the desktop theme.
        p.setPen(pal.color(QPalette::Highlight).darker(130));
    } else {
        p.setPen(pal.color(QPalette::WindowText));
    }
    p.drawText(rect(), flags, text);
}

bool TThemedLabel::event(QEvent* e)
{
    // Swallowing the ToolTip event keeps the hint hidden until ShowHint is on.
    if (e->type() == QEvent::ToolTip && !m_showHint) return true;
    return QWidget::event(e);
}
