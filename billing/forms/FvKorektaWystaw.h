#pragma once
// The correction editor: the lines as they become (upper grid) and as they
// were (lower grid), the reason, the buyer-data flag, procedure flags, term
// and payment form of one corrective invoice. It works inside the transaction
// that its opener holds; the rules live in TFvKorektaDane.
#include "billing/forms/FormDokument.h"

#include <memory>

class QCheckBox;
class QTableView;
class QTableWidget;
class QTimer;
class TFormFvkKorygujPozycje;
class TFvKorektaDane;

class TFormFvKorektaWystaw : public TFormDokument
{
    Q_OBJECT
public:
    explicit TFormFvKorektaWystaw(QWidget* parent = nullptr);
    ~TFormFvKorektaWystaw() override;

    TFvKorektaDane& Dane() const { return *m_dane; }
    TFormFvkKorygujPozycje* LineDialog() const { return m_lineDialog; }

    QLabel* NumerKorygowanej = nullptr;
    QLabel* NabywcaNip = nullptr;
    QTableView* PozycjePo = nullptr;
    QTableView* PozycjePrzed = nullptr;
    QPushButton* KorygujBtn = nullptr;
    QTableWidget* Sumy = nullptr;
    QComboBox* PowodKorekty = nullptr;
    QCheckBox* KorektaDanychNabywcy = nullptr;
    QGroupBox* KodyGtu = nullptr;
    QCheckBox* Gtu[5] = {};
    // Switched on by an opener before showing: "Zapisz" is pressed at the
    // first tick once the window is visible (200 ms, off by default).
    QTimer* AutoConfirm = nullptr;

    // "Koryguj", a double click or Enter on a line.
    void Koryguj();

protected:
    TDokumentDane& dane() const override;
    void showDocument() override;
    void focusLines() override;
    bool save() override;
    void showHeader() override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildTop();
    QWidget* buildLines();
    QWidget* buildBottom();
    QWidget* buildPaymentColumn();

    std::unique_ptr<TFvKorektaDane> m_dane;
    TFormFvkKorygujPozycje* m_lineDialog = nullptr;
};

// The one correction editor of the program, created at first use.
TFormFvKorektaWystaw* FormFvKorektaWystaw();

// Issues a correction of one invoice ("Korekta", or Korekta na "0" with
// zeroAfter) through the editor in one transaction: on "Zapisz" the
// correction is settled, the balance recomputed, the invoice points to it
// and everything is committed, then the subscriber is settled once more in
// a fresh view; on "Anuluj" nothing stays. Returns FVK_INDEX
// or 0 (refused, cancelled or not created).
int StartFvCorrection(int fvIndex, bool zeroAfter);

// Edits an existing correction ("Edycja korekty"): the editor shown holding
// only the correction's own rows; on "Zapisz" its settlement is withdrawn and
// made again, committed, and the subscriber settled once more in a fresh
// view; "Anuluj" rolls everything back. True when saved.
bool EditFvCorrection(int fvkIndex);
