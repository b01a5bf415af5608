#pragma once
// The grid of a dataset's rows on the subscriber card and the registers' lists.
#include "core/forms/QueryModel.h"

#include <QTableView>
#include <functional>
#include <vector>

class TQuery;

// Shows a dataset's columns; calculated columns of the data module and the
// operator of a note are looked up by row.
class TCardGridModel : public TQueryModel
{
    Q_OBJECT
public:
    using TQueryModel::TQueryModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The sorted column: red title with "+" (1) or "-" (2) and a tinted
    // background; order 0 shows no mark.
    void SetSortMark(int column, int order);

private:
    int m_sortColumn = -1;
    int m_sortOrder = 0;
};

class TCardGrid : public QTableView
{
    Q_OBJECT
public:
    TCardGrid(const QString& name, std::vector<TQueryColumn> columns, QWidget* parent);
    // Shows the dataset (nullptr: nothing, the data source lost its data set).
    void Bind(TQuery* query);
    TQuery* Bound() const { return m_query; }
    TCardGridModel* Model() const { return m_model; }
    void SetSortMark(int column, int order);
    // Font (Qt::ForegroundRole) and background (Qt::BackgroundRole) of a row,
    // kept across re-binds; an invalid value leaves the default drawing.
    using TRowStyle = std::function<QVariant(const TQuery& query, int row, int role)>;
    void SetRowStyle(TRowStyle style);

private:
    void applyRowStyle();
    void fitColumns();
    TRowStyle m_rowStyle;
    std::vector<TQueryColumn> m_columns;
    TQuery* m_query = nullptr;
    TCardGridModel* m_model = nullptr;
    int m_sortColumn = -1;
    int m_sortOrder = 0;
};
