#pragma once
// "Wezwanie do zapłaty": the payment call letter for one subscriber, from a
// template of kind 'W' with the subscriber's text variables, printed with his
// data and overdue documents. The subscriber is the one the caller names,
// whatever the main grid stands on.
#include "core/forms/FormEx.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

class TFormWezwanie : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWezwanie(QWidget* parent = nullptr);

    // The subscriber the letter is for.
    int UserIndex = 0;

    QLabel* LabelNazwa = nullptr;
    QLabel* LabelSaldo = nullptr;
    QLabel* LabelSaldoZalegle = nullptr;
    QComboBox* ComboBox1 = nullptr;         // "Szablon"
    QToolButton* SpeedButtonEx12 = nullptr; // "+": the templates editor
    QPushButton* OkBtn = nullptr;           // "Drukuj"
    QPushButton* CancelBtn = nullptr;

    // "Drukuj": the letter's preview on the paper printer; the window closes
    // afterwards, or stays when no template is chosen.
    void OkBtnClick();
    void SpeedButtonEx12Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void fillTemplates(const QString& chosen);
};

TFormWezwanie* FormWezwanie();
// Shows the window modally for the subscriber.
void ShowWezwanie(int userIndex);

// The connection's table Temp of the letter: the template's body with the
// subscriber's variables (escaped for the RTF body) and its title; an unknown
// template gives an empty letter.
void FillPaymentCallTemp(int userIndex, const QString& templateName);
// Fills Temp, runs the reminder printout for the subscriber on the printer
// (PDF: straight to it; else the preview) and drops Temp again.
void PrintPaymentCall(int userIndex, const QString& templateName, const QString& printerName, bool pdf);
