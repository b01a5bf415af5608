#pragma once
// The columns of the main window's grids, one row each with every fact the
// grid, its formatter, its first-start mask and the column chooser need, so a
// new column is one row here. Widget-free: the settings keys in core read the
// long titles from the same rows.
#include <QString>
#include <QtCore/qnamespace.h>
#include <vector>

enum class TGridFormat
{
    Plain,
    Money // two decimals and the decimal comma
};

struct TGridColumn
{
    QString Field; // a column of the schema or a view alias
    QString Title;
    QString LongTitle; // in the column chooser; empty: the title
    int Width = 0;
    bool Visible = true; // on a first start and after a reset
    Qt::Alignment Alignment = {};
    TGridFormat Format = TGridFormat::Plain;
};

// A row; the title and the long title in UTF-8.
TGridColumn MakeGridColumn(const QString& field, const char* title, int width = 0, bool visible = true,
                           Qt::Alignment alignment = {}, TGridFormat format = TGridFormat::Plain,
                           const char* longTitle = "");

// The subscriber grid ("KolumnyGrid1"), in its designed order.
const std::vector<TGridColumn>& UserGridRows();
// The device grid ("KolumnyGrid2").
const std::vector<TGridColumn>& InfraGridRows();

// The stored visibility of the first start: '1' shown, '0' hidden.
QString GridDefaultMask(const std::vector<TGridColumn>& rows);
