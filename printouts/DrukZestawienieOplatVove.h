#pragma once
// "ZESTAWIENIE WPŁAT z zARIz": the portal payments as the portal payments
// list shows them, with the period, the posted flag and the list's total.
#include "core/DedicatedSession.h"
#include "output/ReportForm.h"

#include <QDateTime>
#include <QString>
#include <memory>

class TFormDrukZestawienieOplatVove : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukZestawienieOplatVove(QObject* parent = nullptr);
    ~TFormDrukZestawienieOplatVove() override;

    // Set by the list before either print.
    QString TotalText;  // "RAZEM:   " + the list's totals line
    QString PeriodText; // " OD 2025-03-01  DO 2025-03-31", " OD ---   DO --- "
    QString Sql;        // the list's statement (same rows, same order)
    TArgs Args;
    // The moment of the print (title and header); now when invalid.
    QDateTime PrintedAt;

    // "OPLATY_" + the 14 digits of the date and time.
    static QString TitleFor(const QDateTime& at);

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
};

TFormDrukZestawienieOplatVove* FormDrukZestawienieOplatVove();
