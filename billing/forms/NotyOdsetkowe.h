#pragma once
// "Noty odsetkowe - generowanie": collects the period, rate, dates, payment
// form and minimum of an interest-note run for one subscriber or for the main
// grid's, runs it (billing/NotyOdsetkoweDane) and opens the notes list.
#include "core/forms/FormEx.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDateTimePicker;
struct TNotyInput;

class TFormNotyOdsetkowe : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormNotyOdsetkowe(QWidget* parent = nullptr);

    // The one subscriber to charge, 0 for the main grid's; 0 again when hidden.
    int UserIndex = 0;

    QLabel* Label10 = nullptr;                  // the subscriber's name
    TDateTimePicker* DateTimePicker3 = nullptr; // settlements from
    TDateTimePicker* DateTimePicker4 = nullptr; // settlements to
    QLineEdit* Edit1 = nullptr;                 // annual rate
    TDateTimePicker* DateTimePicker1 = nullptr; // issue date
    TDateTimePicker* DateTimePicker2 = nullptr; // payment date
    QLabel* Label4 = nullptr;                   // days between them
    QComboBox* ComboBox1 = nullptr;             // payment form
    QLineEdit* Edit2 = nullptr;                 // minimum
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The run's inputs as the controls hold them (the main grid's selection included).
    TNotyInput Inputs() const;
    // "Wykonaj": the run, then the notes list; an input that is no number is refused and the window stays.
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void formShow();
    void updateDays();
};

// The window, created on first use and kept.
TFormNotyOdsetkowe* FormNotyOdsetkowe();
// Shows it modally for one subscriber (0: the main grid's).
void ShowNotyOdsetkowe(int userIndex);
