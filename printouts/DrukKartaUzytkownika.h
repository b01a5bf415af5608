#pragma once
// The subscriber card: every datum of a subscriber with his devices in
// address order; in order mode the same card followed by the service order's
// block with the order number's Code 93 ("ZLECENIE SERWISOWE").
#include "output/ReportForm.h"

#include <QStringList>
#include <memory>

class TQuery;

class TFormDrukKartaUzytkownika : public TReportForm
{
    Q_OBJECT
public:
    explicit TFormDrukKartaUzytkownika(QObject* parent = nullptr);
    ~TFormDrukKartaUzytkownika() override;

    // True prints a service order (rows of QZlecenia), false the card (rows
    // of QUserdb). Cleared after the preview closes.
    bool IsZlecenie = false;
    TQuery* QUserdb() const { return m_quser.get(); }
    TQuery* QZlecenia() const { return m_qorders.get(); }

protected:
    std::shared_ptr<TReportDocument> BuildReport() override;
    void AfterPreview() override;

private:
    struct Card;
    void readCard(Card& card, int userIndex, const TQuery* user);
    void cardBand(TBandCanvas& c, const Card& card) const;
    void orderBand(TBandCanvas& c, const Card& card) const;
    std::unique_ptr<TQuery> m_quser, m_qorders;
};

TFormDrukKartaUzytkownika* FormDrukKartaUzytkownika();

// The names of the groups in order 1 to 10, the empty ones left out, joined by "; ".
QString JoinGroupNames(const QStringList& names);

// The card of one subscriber: preview on the printer, or straight to it.
void PrintUserCard(int userIndex, const QString& printerName, bool direct);
// The order's card ("select * from vZleceniaLista where ZS_INDEX=" + id).
void PrintZlecenieCard(int zsIndex, const QString& printerName, bool direct);
