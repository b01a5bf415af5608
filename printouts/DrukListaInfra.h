#pragma once
// "LISTA INFRASTRUKTURY": the devices of the main device grid, one band each
// (alternately white and light grey), under the company header. The grid's
// command sets Sql and Args to the grid's statement and previews it.
#include "core/Query.h"
#include "output/ReportForm.h"

#include <QString>
#include <memory>
#include <vector>

class TFormDrukListaInfra : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukListaInfra(QObject* parent = nullptr);
    ~TFormDrukListaInfra() override;

    // The grid's statement with its bound values (same rows, same order).
    QString Sql;
    std::vector<TParam> Params;
    void SetGridQuery(const TQuery& grid);
    QString QRLabel1; // the caption under the seller lines

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
};

TFormDrukListaInfra* FormDrukListaInfra();
