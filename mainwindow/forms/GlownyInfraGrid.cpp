/*
 * Draws the device grid. The column list comes from InfraGridRows. The 16×16 pictures are painted
 * on first request and kept per name. For each cell, the delegate reads the row's flags from the
 * model's query, gets the colours from InfraRowLook and draws the standard cell. It then adds the
 * monitoring picture in the INF_IP column and the ping-state picture, centred, in the PI_STATUS
 * column, whose text is cleared. Rows outside an active query are painted normally.
 */
#include "mainwindow/forms/GlownyInfraGrid.h"

#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/GridColumnRows.h"
#include "core/Query.h"
#include "mainwindow/forms/GlownyUserGrid.h"
#include "network/GlownyInfraQuery.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <cmath>
#include <map>

std::vector<TQueryColumn> InfraGridColumns()
{
    return GridQueryColumns(InfraGridRows());
}

const QPixmap& InfraGridIcon(const QString& name)
{
    // A std::map never moves its elements on insert, so the references returned by earlier calls
    // stay valid.
    static std::map<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    QPixmap pm(16, 16);
    // The transparent fill lets the cell background show around the round picture.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto disc = [&p](const QColor& fill) {
        p.setPen(QPen(fill.darker(150), 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 1.5, 12, 12));
    };
    if (name == QLatin1String("Up")) {
        disc(QColor(40, 170, 40));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(7.5, 11), QPointF(7.5, 5));
        p.drawLine(QPointF(4.5, 7.5), QPointF(7.5, 4.5));
        p.drawLine(QPointF(10.5, 7.5), QPointF(7.5, 4.5));
    } else if (name == QLatin1String("Down")) {
        disc(QColor(210, 30, 30));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(7.5, 4), QPointF(7.5, 10));
        p.drawLine(QPointF(4.5, 7.5), QPointF(7.5, 10.5));
        p.drawLine(QPointF(10.5, 7.5), QPointF(7.5, 10.5));
    } else if (name == QLatin1String("Skip")) {
        disc(QColor(170, 170, 170));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 7.5), QPointF(10.5, 7.5));
    } else if (name == QLatin1String("Err")) {
        disc(QColor(255, 128, 0));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(7.5, 4), QPointF(7.5, 8.5));
        p.drawPoint(QPointF(7.5, 11));
    } else { // the monitoring eye, with a dot for SMS alerts
        p.setPen(QPen(QColor(0, 70, 160), 1.2));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QRectF(1.5, 4.5, 13, 7));
        p.setBrush(QColor(0, 70, 160));
        p.drawEllipse(QRectF(6, 6, 4, 4));
        if (name == QLatin1String("MonitoringSms")) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(220, 0, 0));
            p.drawEllipse(QRectF(10, 0.5, 5, 5));
        }
    }
    p.end();
    return cache.emplace(name, pm).first->second;
}

TInfraGridDelegate::TInfraGridDelegate(TUserGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

void TInfraGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const TQuery* q = m_model->Query();
    const int row = index.row();
    // An inactive query, or a row past RecordCount, falls back to the default painting.
    if (!q || !q->Active() || row >= q->RecordCount()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // A column missing from the query gives an empty string, so its flag reads as false.
    auto cell = [q, row](const TDbColumn& name) {
        const TField* f = q->FindField(name);
        return f ? q->CellText(row, f->Index()) : QString();
    };
    TInfraRowData data;
    // A flag counts as set only when the cell text is exactly "1".
    data.Zapasowe = cell(col::INF_ZAPASOWE) == QLatin1String("1");
    data.Zaznaczone = cell(col::INF_CZYZAZNACZONE) == QLatin1String("1");
    data.Zawieszone = cell(col::INF_CZYZAWIESZONE) == QLatin1String("1");
    data.Monitoring = cell(col::INF_DODAJDOMONITORINGU) == QLatin1String("1");
    data.MonitoringSms = cell(col::INF_MONITORINGSMS) == QLatin1String("1");
    data.Pasywne = cell(col::INF_CZYPASYWNE) == QLatin1String("1");
    data.Status = cell(col::PI_STATUS);
    const TInfraRowLook look = InfraRowLook(data);

    const int column = index.column();
    const QString field =
        column < int(m_model->Columns().size()) ? m_model->Columns()[size_t(column)].FieldName : QString();
    const bool selected = opt.state & QStyle::State_Selected;
    QColor background;
    // The sorted column gets a light blend of white and the button colour. A background from
    // InfraRowLook replaces that blend.
    if (column == m_model->SortedColumn())
        background = BlendColors(QColor(255, 255, 255), opt.palette.color(QPalette::Button), 5, 3);
    if (look.Background.isValid()) background = look.Background;
    // Selected rows keep the style's selection colours; the row colours apply only to unselected
    // rows.
    if (!selected) {
        if (background.isValid()) opt.backgroundBrush = background;
        if (look.Font.isValid()) opt.palette.setColor(QPalette::Text, look.Font);
    }
    const bool statusColumn = field == col::PI_STATUS;
    // The status text is cleared so the cell shows only its picture.
    if (statusColumn) opt.text.clear();

    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = opt.rect;
    if (field == col::INF_IP) {
        const TInfraMonitorIcon icon = InfraMonitorIcon(data);
        // The monitoring picture is drawn 20 px in from the cell's right edge and 3 px down from
        // its top.
        if (icon != TInfraMonitorIcon::None)
            painter->drawPixmap(r.right() - 20, r.top() + 3,
                                InfraGridIcon(icon == TInfraMonitorIcon::MonitoringSms
                                                  ? QStringLiteral("MonitoringSms")
                                                  : QStringLiteral("Monitoring")));
    }
    if (statusColumn) {
        const QString picture = InfraStatusPicture(data);
        // For a cell 50 px wide and 22 px high, the picture starts at left+17 and top+3. In a 16
        // px high row, qMax keeps it 1 px below the top.
        if (!picture.isEmpty())
            painter->drawPixmap(r.left() + int(std::lround((r.width() - 16) / 2.0)),
                                r.top() + qMax(1, (r.height() - 16) / 2), InfraGridIcon(picture));
    }
}
