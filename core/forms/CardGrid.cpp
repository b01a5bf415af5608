#include "core/forms/CardGrid.h"

#include "core/DataModule.h"
#include "core/FormatyLiczb.h"
#include "core/Funkcje.h"
#include "core/Query.h"

#include <QApplication>
#include <QHeaderView>

QVariant TCardGridModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole && index.isValid() && Query() && Query()->Active() &&
        FieldIndex(index.column()) < 0 && index.row() < Query()->RecordCount()) {
        const QString name = Columns()[size_t(index.column())].FieldName;
        const QVariant v = CalcFieldValue(*Query(), index.row(), name);
        // A computed amount (the margin of an invoice item) is money like its columns.
        if (v.typeId() == QMetaType::Double) return FormatMoney(Amount4::fromDouble(v.toDouble()));
        return v.isValid() ? QVariant(v.toString()) : QVariant(QString());
    }
    if (role == Qt::BackgroundRole && m_sortOrder != 0 && index.column() == m_sortColumn)
        return BlendColors(Qt::white, QApplication::palette().color(QPalette::Button), 3, 5);
    return TQueryModel::data(index, role);
}

QVariant TCardGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool marked = orientation == Qt::Horizontal && m_sortOrder != 0 && section == m_sortColumn;
    if (marked && role == Qt::DisplayRole)
        return TQueryModel::headerData(section, orientation, role).toString() +
               (m_sortOrder == 1 ? QStringLiteral("+") : QStringLiteral("-"));
    if (marked && role == Qt::ForegroundRole) return QColor(Qt::red);
    return TQueryModel::headerData(section, orientation, role);
}

void TCardGridModel::SetSortMark(int column, int order)
{
    m_sortColumn = column;
    m_sortOrder = order == 1 || order == 2 ? order : 0;
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

TCardGrid::TCardGrid(const QString& name, std::vector<TQueryColumn> columns, QWidget* parent)
    : QTableView(parent), m_columns(std::move(columns))
{
    setObjectName(name);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    Bind(nullptr);
}

void TCardGrid::Bind(TQuery* query)
{
    if (m_model && query == m_query) return;
    m_query = query;
    auto* old = m_model;
    m_model = new TCardGridModel(query, this);
    m_model->SetColumns(m_columns);
    if (query)
        m_model->BindToView(this);
    else
        setModel(m_model);
    m_model->SetSortMark(m_sortColumn, m_sortOrder);
    applyRowStyle();
    delete old;
    connect(m_model, &QAbstractItemModel::modelReset, this, &TCardGrid::fitColumns);
    fitColumns();
}

void TCardGrid::SetRowStyle(TRowStyle style)
{
    m_rowStyle = std::move(style);
    applyRowStyle();
}

void TCardGrid::applyRowStyle()
{
    if (!m_model || !m_rowStyle) return;
    m_model->SetFormatter([style = m_rowStyle](const TQuery& q, int row, int, int role) -> QVariant {
        if (role != Qt::ForegroundRole && role != Qt::BackgroundRole) return {};
        return style(q, row, role);
    });
}

void TCardGrid::fitColumns()
{
    // The per-subscriber grids hold a few rows: the columns fit their content, within reason.
    const int rows = std::min(m_model->rowCount(), 50);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        int w = fontMetrics().horizontalAdvance(m_columns[size_t(c)].Caption) + 24;
        for (int r = 0; r < rows; ++r)
            w = std::max(w, fontMetrics().horizontalAdvance(m_model->index(r, c).data().toString()) + 16);
        setColumnWidth(c, std::clamp(w, 48, 260));
    }
}

void TCardGrid::SetSortMark(int column, int order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    m_model->SetSortMark(column, order);
}
