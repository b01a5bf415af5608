#pragma once
// The invoice editor: number and dates, buyer, payment form and term, the
// amount paid on issue, notes, procedure flags and the lines of one invoice.
// It works on the rows inside the transaction that its opener holds (see
// IssueNewFv); the rules live in TFvWystawDane.
#include "billing/forms/FormDokument.h"

#include <memory>

class QCheckBox;
class QTableWidget;
class TFormFvDodajPozycje;
class TFvWystawDane;
class TQueryModel;

class TFormFvWystaw : public TFormDokumentZPozycjami
{
    Q_OBJECT
public:
    explicit TFormFvWystaw(QWidget* parent = nullptr);
    ~TFormFvWystaw() override;

    // The invoice's sets and rules; openers select into them before showing.
    TFvWystawDane& Dane() const { return *m_dane; }
    int FvIndex() const;
    bool OkPressed() const;

    QLabel* NabywcaNip = nullptr;
    QLineEdit* Uwagi = nullptr;
    QGroupBox* KodyGtu = nullptr;
    QCheckBox* GtuEE = nullptr;
    QCheckBox* GtuSW = nullptr;
    QCheckBox* GtuTP = nullptr;
    QCheckBox* GtuMPP = nullptr;
    QCheckBox* GtuFP = nullptr;
    QTableWidget* Sumy = nullptr;

    // The line dialog, created with the editor.
    TFormFvDodajPozycje* LineDialog() const { return m_lineDialog; }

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

    std::unique_ptr<TFvWystawDane> m_dane;
    TQueryModel* m_linesModel = nullptr;
    TFormFvDodajPozycje* m_lineDialog = nullptr;
};

// The one invoice editor of the program, created at first use.
TFormFvWystaw* FormFvWystaw();

// Issues one new invoice of the subscriber through the editor, in one
// transaction: the row is inserted and numbered when the editor opens; on
// "Zapisz" the invoice is settled against the subscriber's open payments, the
// balance recomputed, "Wystawienie faktury ID=" logged and everything
// committed; on "Anuluj" everything (row, lines, number) is rolled back.
// Returns the new invoice's FV_INDEX, or 0 when the operator cancelled.
int IssueNewFv(int userIndex);
