/*
 * Builds the common frame of the card's group boxes: the constructor gives each box a compact grid
 * layout, and the protected helpers fill it. Captions are right-aligned labels, and field texts
 * come from the factory passed in, so the code that supplies the factory makes every text and can
 * register it. fieldRows lays caption and text pairs across the grid. The static helpers draw a
 * red pin icon and make small flat buttons for boxes that need them.
 */
#include "mainwindow/forms/UserGroupBox.h"

#include "mainwindow/forms/UserDanePodstawowe.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

TUserGroupBox::TUserGroupBox(const QString& title, TDbTextFactory text, QWidget* parent)
    : QGroupBox(title, parent), m_text(std::move(text))
{
    // Built with this as parent, the grid becomes the box's layout; grid() relies on that and
    // casts layout() back without a check.
    auto* g = new QGridLayout(this);
    g->setContentsMargins(6, 4, 6, 6);
    g->setHorizontalSpacing(5);
    g->setVerticalSpacing(3);
}

QIcon TUserGroupBox::PinIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(8, 15);
    path.cubicTo(3, 9, 3, 8, 3, 6);
    // Upper half of the pin head: the 10x10 box at (3,1) is centred on (8,6), and the -180 sweep
    // from 180 degrees runs over the top from (3,6) to (13,6).
    path.arcTo(3, 1, 10, 10, 180, -180);
    path.cubicTo(13, 8, 13, 9, 8, 15);
    p.fillPath(path, QColor(0xD9, 0x3B, 0x30));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8, 6), 2, 2);
    return QIcon(pm);
}

QToolButton* TUserGroupBox::ImageButton(const QIcon& icon, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(22, 22);
    return b;
}

QGridLayout* TUserGroupBox::grid() const
{
    return static_cast<QGridLayout*>(layout());
}

TDbText* TUserGroupBox::text(const QString& field, QWidget* parent)
{
    // With no parent given, the text is created under the box itself.
    return m_text(field, parent ? parent : this);
}

QLabel* TUserGroupBox::caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent ? parent : this);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return l;
}

QLabel* TUserGroupBox::flagLabel()
{
    auto* l = new QLabel(this);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(34);
    return l;
}

void TUserGroupBox::fieldRows(std::initializer_list<std::pair<const char*, TDbColumn>> fields, int perRow,
                              int firstRow)
{
    int i = 0;
    for (const auto& [captionText, fieldName] : fields) {
        // Each pair takes two columns. For example, with perRow 2 and firstRow 1, the fourth pair
        // (i 3) lands on row 1 + 3/2 = 2 and column 2*(3%2) = 2, so its caption goes in column 2
        // and its text in column 3.
        const int row = firstRow + i / perRow, col = 2 * (i % perRow);
        grid()->addWidget(caption(QString::fromUtf8(captionText)), row, col);
        grid()->addWidget(text(fieldName), row, col + 1);
        ++i;
    }
}
