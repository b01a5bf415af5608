/*
 * Builds the subscriber grid's model columns and money formatter from the shared grid rows, a
 * query model whose header marks the sorted column, a cache of painted icons, and a delegate that
 * paints each cell. The delegate looks up field indexes once per model reset in resolveFields. For
 * each cell it reads the row's flag and date columns into TUserRowData, lets UserRowLook pick the
 * colours, adjusts text and font for a few named columns, draws the item through the style and
 * then overlays icons. The header sign and the column tint follow the sort only after
 * SetSortedColumn is called, because the delegate reads SortedColumn, which stays -1 while the
 * order is 0.
 */
#include "mainwindow/forms/GlownyUserGrid.h"

#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/GlownyUserQuery.h"
#include "core/GridColumnRows.h"
#include "core/Query.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <cmath>

// Copies each row's field, title and alignment, keeping the rows' order; width and format do not
// go into the result.
std::vector<TQueryColumn> GridQueryColumns(const std::vector<TGridColumn>& rows)
{
    std::vector<TQueryColumn> out;
    out.reserve(rows.size());
    for (const TGridColumn& c : rows)
        out.push_back({c.Field, c.Title, c.Alignment});
    return out;
}

std::vector<TQueryColumn> UserGridColumns()
{
    return GridQueryColumns(UserGridRows());
}

TQueryModel::Formatter UserGridFormatter()
{
    QStringList money;
    // The money field names are collected once, when the formatter is built, and the lambda
    // captures that list by value, so later changes to the rows are not seen.
    for (const TGridColumn& c : UserGridRows())
        if (c.Format == TGridFormat::Money) money << c.Field;
    return [money](const TQuery& q, int row, int field, int role) -> QVariant {
        // Only the display text of money columns is rewritten; every other role and field gets an
        // empty QVariant.
        if (role != Qt::DisplayRole || field < 0) return {};
        if (!money.contains(q.Fields(field)->FieldName)) return {};
        const QString raw = q.CellText(row, field);
        Amount4 v;
        // A decimal comma is turned into a dot before parsing; text that still does not parse is
        // shown unchanged.
        if (!Amount4::tryParse(QString(raw).replace(QLatin1Char(','), QLatin1Char('.')), v)) return raw;
        // Drops the last two digits of v.raw, rounding half away from zero because C++ division
        // truncates toward zero: 123456 gives (123456+50)/100 = 1235, and -123456 gives -1235.
        const qint64 cents = (v.raw >= 0 ? v.raw + 50 : v.raw - 50) / 100;
        const qint64 a = cents < 0 ? -cents : cents;
        // Writes the sign, the whole part, a comma and a zero-padded two-digit remainder: -1205
        // becomes "-12,05" and 5 becomes "0,05".
        return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char(',') +
               QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
    };
}

// ---------------------------------------------------------------- model

void TUserGridModel::SetSortedColumn(int column, int order)
{
    m_sortedColumn = column;
    m_order = order;
    // Every horizontal section is marked changed, because both the old and the new sorted column
    // change their caption and colour.
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant TUserGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // An order of 0 means nothing is sorted, whatever m_sortedColumn holds.
    const bool sorted = orientation == Qt::Horizontal && m_order != 0 && section == m_sortedColumn;
    if (sorted && role == Qt::DisplayRole) {
        QString caption = TQueryModel::headerData(section, orientation, role).toString();
        // Trailing '+' and '-' are stripped first so the sign is never doubled: "Saldo+" becomes
        // "Saldo" followed by SortSign(m_order).
        while (caption.endsWith(QLatin1Char('+')) || caption.endsWith(QLatin1Char('-')))
            caption.chop(1);
        return caption + SortSign(m_order);
    }
    if (sorted && role == Qt::ForegroundRole) return QColor(Qt::red);
    return TQueryModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------- icons

const QPixmap& UserGridIcon(TUserIcon icon)
{
    // There is one slot per enum value, indexed by int(icon). Each slot is drawn on its first
    // request and then returned by reference for the rest of the run.
    static QPixmap cache[5];
    QPixmap& pm = cache[int(icon)];
    if (!pm.isNull()) return pm;
    // The delegate's offsets depend on these sizes: Firma (8) is placed at right-10, the tick (12)
    // is centred with height-12, and the notify and block icons (14) are centred with width-14.
    const int size = icon == TUserIcon::Firma        ? 8
                     : icon == TUserIcon::Hurt       ? 10
                     : icon == TUserIcon::Zaznaczony ? 12
                                                     : 14;
    // The transparent fill lets the cell background show around the drawn shapes.
    pm = QPixmap(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case TUserIcon::Firma: // a small office block
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 170));
        p.drawRect(1, 1, 6, 7);
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 1, 1);
        p.drawRect(5, 2, 1, 1);
        p.drawRect(2, 5, 1, 1);
        p.drawRect(5, 5, 1, 1);
        break;
    case TUserIcon::Zaznaczony: { // a tick
        p.setPen(QPen(QColor(0, 140, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(2, 6);
        path.lineTo(5, 9);
        path.lineTo(10, 2);
        p.drawPath(path);
        break;
    }
    case TUserIcon::Hurt: // wholesale order: an orange badge
        p.setPen(QPen(QColor(150, 70, 0), 1));
        p.setBrush(QColor(255, 140, 0));
        p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(3, 3.2), QPointF(7, 3.2));
        p.drawLine(QPointF(5, 3.2), QPointF(5, 7.5));
        break;
    case TUserIcon::Powiadamiaj: // a warning triangle
    {
        QPainterPath tri;
        tri.moveTo(7, 1);
        tri.lineTo(13, 12.5);
        tri.lineTo(1, 12.5);
        tri.closeSubpath();
        p.setPen(QPen(QColor(160, 110, 0), 1));
        p.setBrush(QColor(255, 200, 0));
        p.drawPath(tri);
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(7, 4.5), QPointF(7, 8.5));
        p.drawPoint(QPointF(7, 10.6));
        break;
    }
    case TUserIcon::Blokuj: // a no-entry sign
        p.setPen(QPen(QColor(140, 0, 0), 1));
        p.setBrush(QColor(220, 20, 20));
        p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 6, 8, 2));
        break;
    }
    return pm;
}

// ---------------------------------------------------------------- delegate

TUserGridDelegate::TUserGridDelegate(TUserGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
    // A reset can change the query's field list, so the indexes are looked up again on the next
    // paint.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_resolved = false; });
}

void TUserGridDelegate::resolveFields() const
{
    if (m_resolved) return;
    // The flag is set before the query is checked, so a paint made while the query is inactive
    // leaves every index at -1 until the next model reset.
    m_resolved = true;
    m_f = Fields{};
    const TQuery* q = m_model->Query();
    if (!q || !q->Active()) return;
    // Schema columns and the view's own fields alike.
    auto idx = [q](const auto& name) {
        const TField* f = q->FindField(name);
        return f ? f->Index() : -1;
    };
    m_f.poczekalnia = idx(col::U_POCZEKALNIA);
    m_f.dataDodania = idx(col::U_DATADODANIA);
    m_f.powiadamiaj = idx(col::U_POWIADAMIAJ);
    m_f.blokuj = idx(col::U_BLOKUJ);
    m_f.zaznacz = idx(col::U_ZAZNACZ);
    m_f.aktywacja = idx(col::U_DATAAKTYWACJI);
    m_f.deaktywacja = idx(col::U_DATADEAKTYWACJI);
    m_f.terminarz = idx(col::U_TERMINARZDATA);
    m_f.czyFirma = idx(col::U_CZYFIRMA);
    m_f.zaznaczonyTemp = idx(col::U_ZAZNACZONY_TEMP);
    m_f.tauron = idx(col::UADD_TAURONBSA);
    m_f.vPowiadamiaj = idx(QStringLiteral("vU_Powiadamiaj"));
    m_f.vBlokuj = idx(QStringLiteral("vU_Blokuj"));
}

namespace {

QDate CellDate(const TQuery* q, int row, int col)
{
    if (col < 0) return {};
    const QString t = q->CellText(row, col);
    // Empty text and zero dates starting with "0000" give an invalid QDate. Only the first ten
    // characters are parsed, so a time part is ignored.
    if (t.isEmpty() || t.startsWith(QLatin1String("0000"))) return {};
    return QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
}

int CellInt(const TQuery* q, int row, int col)
{
    // toInt yields 0 for non-numeric text, so a flag counts as set only when its text parses as 1.
    return col < 0 ? 0 : q->CellText(row, col).toInt();
}

QString CellString(const TQuery* q, int row, int col)
{
    return col < 0 ? QString() : q->CellText(row, col);
}

// Money and numbers come with a decimal comma.
double CellNumber(const TQuery* q, int row, int col)
{
    // "12,50" becomes "12.50" and then 12.5; text that does not parse gives 0.
    return col < 0 ? 0 : q->CellText(row, col).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

void TUserGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // paint is const; resolveFields fills the mutable index cache.
    resolveFields();
    const TQuery* q = m_model->Query();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int row = index.row();
    // An inactive query or a row beyond the record count is painted by the base delegate with the
    // untouched option.
    if (!q || !q->Active() || row >= q->RecordCount()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Today is filled in only by tests; otherwise the current date decides the row colours.
    const QDate today = Today.isValid() ? Today : QDate::currentDate();
    const int column = index.column();
    // A column past the model's column list gets an empty field name, so none of the per-column
    // cases below match it.
    const QString field =
        column < int(m_model->Columns().size()) ? m_model->Columns()[size_t(column)].FieldName : QString();
    const bool selected = opt.state & QStyle::State_Selected;

    TUserRowData data;
    data.Poczekalnia = CellInt(q, row, m_f.poczekalnia) == 1;
    data.DataDodania = CellDate(q, row, m_f.dataDodania);
    data.Powiadamiaj = CellInt(q, row, m_f.powiadamiaj) == 1;
    data.Blokuj = CellInt(q, row, m_f.blokuj) == 1;
    data.Zaznacz = CellInt(q, row, m_f.zaznacz) == 1;
    data.DataAktywacji = CellDate(q, row, m_f.aktywacja);
    data.DataDeaktywacji = CellDate(q, row, m_f.deaktywacja);
    data.TerminarzData = CellDate(q, row, m_f.terminarz);
    // The row look is derived from the flags and dates read above together with the palette's base
    // colour.
    const TUserRowLook look = UserRowLook(data, today, opt.palette.color(QPalette::Base));

    // The sorted column is tinted; a row's own colour wins over it.
    QColor background;
    // The sorted column is tinted with white blended into the button colour at weights 5 and 3; a
    // valid row background replaces this tint.
    if (column == m_model->SortedColumn())
        background = BlendColors(QColor(255, 255, 255), opt.palette.color(QPalette::Button), 5, 3);
    if (look.Background.isValid()) background = look.Background;
    // Selected cells keep the style's highlight; neither the background nor the text colour is
    // changed for them.
    if (background.isValid() && !selected) opt.backgroundBrush = background;
    if (!selected && look.Font.isValid()) opt.palette.setColor(QPalette::Text, look.Font);

    // Waiting-room rows keep only the row look; the balance colours, the smaller group font, the
    // tick and company icons and the notify and block icons are all skipped for them.
    if (!look.WaitingRoom) {
        // A positive overdue balance is shown in navy bold and a positive balance in green bold;
        // the number is read through the model's field index for this column.
        if (field == col::U_SALDOZALEGLE && CellNumber(q, row, m_model->FieldIndex(column)) > 0) {
            if (!selected) opt.palette.setColor(QPalette::Text, ColorFromTColor(0x000080));
            opt.font.setBold(true);
        } else if (field == col::U_SALDO && CellNumber(q, row, m_model->FieldIndex(column)) > 0) {
            if (!selected) opt.palette.setColor(QPalette::Text, ColorFromTColor(0x008000));
            opt.font.setBold(true);
        } else if (field == col::U_GrNazwaAll) {
            // Group names are drawn 1.5 points smaller, but never below 6. A font sized in pixels
            // reports pointSizeF <= 0 and is left alone.
            if (opt.font.pointSizeF() > 0) opt.font.setPointSizeF(qMax(6.0, opt.font.pointSizeF() - 1.5));
        }
    }

    // The notify and block columns show a picture instead of their "T".
    // A ticked row's number makes room for the tick.
    if (field == col::U_NRKLIENTA && !look.WaitingRoom && CellInt(q, row, m_f.zaznaczonyTemp) == 1)
        opt.text = QStringLiteral("    ") + opt.text;

    const bool iconColumn = field == QLatin1String("vU_Powiadamiaj") || field == QLatin1String("vU_Blokuj");
    // The cell's own text is cleared so that only the picture drawn below appears.
    if (iconColumn) opt.text.clear();

    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The widget's style draws the background, focus and text with the adjusted option; the icons
    // are painted on top of it afterwards.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = opt.rect;
    if (field == col::U_NRKLIENTA && !look.WaitingRoom) {
        // The company icon sits 10 px in from the right edge and 4 px below the top.
        if (CellInt(q, row, m_f.czyFirma) == 1)
            painter->drawPixmap(r.right() - 10, r.top() + 4, UserGridIcon(TUserIcon::Firma));
        if (CellInt(q, row, m_f.zaznaczonyTemp) == 1)
            painter->drawPixmap(r.left() + 1, r.top() + (r.height() - 12) / 2,
                                UserGridIcon(TUserIcon::Zaznaczony));
    }
    // The wholesale badge appears in the locality column whenever the tauron field holds any text.
    if (field == col::U_ADR_MIEJSCOWOSC && !CellString(q, row, m_f.tauron).isEmpty())
        painter->drawPixmap(r.right() - 12, r.top() + 3, UserGridIcon(TUserIcon::Hurt));
    if (iconColumn && !look.WaitingRoom) {
        // Centres a 14 px icon: for a width of 60, (60-14)/2 = 23, so x = left+23. The top offset
        // is at least 1 px even in a row shorter than the icon.
        const int x = r.left() + int(std::lround((r.width() - 14) / 2.0));
        const int y = r.top() + qMax(1, (r.height() - 14) / 2);
        // The notify icon is hidden when the block flag is also "T", so a blocked row shows only
        // the block sign.
        if (field == QLatin1String("vU_Powiadamiaj") &&
            CellString(q, row, m_f.vPowiadamiaj) == QLatin1String("T") &&
            CellString(q, row, m_f.vBlokuj) != QLatin1String("T"))
            painter->drawPixmap(x, y, UserGridIcon(TUserIcon::Powiadamiaj));
        if (field == QLatin1String("vU_Blokuj") && CellString(q, row, m_f.vBlokuj) == QLatin1String("T"))
            painter->drawPixmap(x, y, UserGridIcon(TUserIcon::Blokuj));
    }
}
