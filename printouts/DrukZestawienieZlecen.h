#pragma once
// "ZESTAWIENIE ZLECEŃ": the service orders of a list's statement, two lines
// each, under the company header and a caption line (the period or the
// subscriber's name); previewed from the orders list and the subscriber card.
#include "core/DedicatedSession.h"
#include "output/ReportForm.h"

#include <QString>

class TFormDrukZestawienieZlecen : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukZestawienieZlecen(QObject* parent = nullptr);

    QString Sql; // over vZleceniaLista: the list's rows in the list's order
    TArgs Args;
    QString Caption; // "od 2026-03-01 do 2026-03-31" or the subscriber's name
    int PageCounter = 0;
    int RowCounter = 0;

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
};

TFormDrukZestawienieZlecen* FormDrukZestawienieZlecen();
// The orders summary previewed on the printer.
void PrintZestawienieZlecen(const QString& sql, const TArgs& args, const QString& printerName,
                            const QString& caption);
