#pragma once
// "WPŁATY UŻYTKOWNIKA": a subscriber's payments received, newest first, all
// of them or those of one year, with their sum.
#include "output/ReportForm.h"

#include <memory>

class TQuery;

class TFormDrukListaOplatUsera : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukListaOplatUsera(QObject* parent = nullptr);
    ~TFormDrukListaOplatUsera() override;

    // The year condition appended to the payments and to their sum ("" for
    // all); built by the program, never typed. Cleared after a run.
    QString PaymentsWhere;
    TQuery* QUserdb() const { return m_quser.get(); }
    // Bound to the subscriber by ":U_INDEX".
    TQuery* QOplaty() const { return m_qoplaty.get(); }

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
    void AfterPreview() override;

private:
    std::unique_ptr<TQuery> m_quser, m_qoplaty;
};

TFormDrukListaOplatUsera* FormDrukListaOplatUsera();

// The payment list menu's year condition: 0 all, 1 this year, 2 the previous one.
QString PaymentListYearWhere(int choice, int currentYear);
// The list of one subscriber on the printer (preview, or straight to it).
void PrintUserPaymentList(int userIndex, const QString& paymentsWhere, const QString& printerName,
                          bool direct);
