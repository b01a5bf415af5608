#pragma once
// "NALEŻNOŚCI UŻYTKOWNIKA": one subscriber's block and documents with their
// balances, newest first, and the sum still to be paid; on paper, to PDF
// ("NALEZNOSCI_" + customer number) or as a PDF for e-mail.
#include "core/Amount4.h"
#include "output/ReportForm.h"

#include <QString>

// "SUMA NALEŻNOŚCI TERMINOWYCH: " + "### ##0.00 zł".
QString NaleznosciSumaText(Amount4 sum);
// The sum of gross minus paid over the subscriber's documents (0 without any).
Amount4 NaleznosciSuma(int userIndex);

class TFormDrukListaNaleznosciUsera : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukListaNaleznosciUsera(QObject* parent = nullptr);

    // The subscriber row: "select * from vUserdb where U_INDEX=" + subscriber.
    QString UserSql;
    // Pages and document lines of the last printout.
    int PageCounter = 0;
    int RowCounter = 0;

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
};

TFormDrukListaNaleznosciUsera* FormDrukListaNaleznosciUsera();
// The card's dues list of the subscriber: preview on the printer, or straight to it.
void PrintListaNaleznosci(int userIndex, const QString& printerName, bool direct);
