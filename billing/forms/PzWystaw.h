#pragma once
// The payment demand editor: number and dates, buyer (no tax number),
// payment form and term, the amount paid on issue and the gross-only lines of
// one payment demand. It works inside the transaction its opener holds (see
// IssueNewPz); the rules live in TPzWystawDane.
#include "billing/forms/FormDokument.h"

#include <memory>

class TFormPzDodajPozycje;
class TPzWystawDane;

class TFormPzWystaw : public TFormDokumentZPozycjami
{
    Q_OBJECT
public:
    explicit TFormPzWystaw(QWidget* parent = nullptr);
    ~TFormPzWystaw() override;

    TPzWystawDane& Dane() const { return *m_dane; }
    int PzIndex() const;
    TFormPzDodajPozycje* LineDialog() const { return m_lineDialog; }

    QLabel* SumaBrutto = nullptr;

protected:
    TDokumentZPozycjami& lines() const override;
    void showDocument() override;
    bool save() override;
    void showHeader() override;

private:
    void buildUi();
    QWidget* buildTop();
    QWidget* buildPaymentRow();
    QWidget* buildBottom();

    std::unique_ptr<TPzWystawDane> m_dane;
    TFormPzDodajPozycje* m_lineDialog = nullptr;
};

// The one payment demand editor of the program, created at first use.
TFormPzWystaw* FormPzWystaw();

// Issues one new payment demand of the subscriber in one transaction, as
// IssueNewFv does for an invoice: on "Zapisz" settled, balance recomputed,
// "Wystawienie polecenia zapłaty ID=" logged and committed; on "Anuluj"
// nothing stays (row, lines, number). Returns PZ_INDEX or 0.
int IssueNewPz(int userIndex);
