#pragma once
// The payment reminder printout: the subscriber's data, the invoices and
// corrections still open past their due date with their running total, and
// the letter body the payment-call window wrote into the connection's table
// Temp (T_TYTUL, T_TRESC as RTF, read by the platform's reader).
#include "output/ReportForm.h"

#include <memory>

class TQuery;

class TFormDrukWezwanieDoZaplaty : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukWezwanieDoZaplaty(QObject* parent = nullptr);
    ~TFormDrukWezwanieDoZaplaty() override;

    // The subscriber(s) (callers replace the SQL), the overdue documents and the letter.
    TQuery* QUserdb() const { return m_quser.get(); }
    TQuery* QFv() const { return m_qfv.get(); }
    TQuery* QTemp() const { return m_qtemp.get(); }

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
    void AfterPreview() override;

private:
    struct Letter;
    void readSubscriber(Letter& l);
    void subscriberBand(TBandCanvas& c, const Letter& l) const;
    std::unique_ptr<TQuery> m_quser, m_qfv, m_qtemp;
};

// The application's one reminder form, created on first use.
TFormDrukWezwanieDoZaplaty* FormDrukWezwanieDoZaplaty();

// The installation address of the reminder: the other location when the
// subscriber has one with an address, else the main address.
QString ReminderLocation(const QString& czyInnaLokalizacja, const QString& lokAdres, const QString& lokAdres2,
                         const QString& adrAdres2);
