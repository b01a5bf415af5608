#pragma once
// "Tauron BSA": the wholesale operator's order, BLACK and fault sheets of a
// subscriber, prefilled from the subscriber, the registers and the operator's
// coverage list, written as a workbook and sent (registers/TauronBsaDane.h).
#include "core/forms/FormEx.h"
#include "registers/TauronBsaDane.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TDateEdit;

class TFormTauronBsa : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormTauronBsa(QWidget* parent = nullptr);

    int UserIndex = 0;

    void FillFromSubscriber(int Id);
    // Writes the sheet of a kind (RadioGroup1's index) and delivers it; the
    // result of SendTauronBsaForm.
    int SendForm(int Kind);

    // The controls' values, and back.
    TTauronBsaSheet Sheet() const;
    void SetSheet(const TTauronBsaSheet& sheet);

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11,
        *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *Edit21;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox7, *ComboBox8,
        *ComboBox9, *ComboBox10;
    TDateEdit *DateTimePicker1, *DateTimePicker2;
    QTimeEdit* DateTimePicker3;
    QButtonGroup* RadioGroup1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
    QLabel *LabelNazwa, *Label20, *Label22, *Label26;
    QPushButton *Image1, *ButtonWyslij, *ButtonAnuluj;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    // The parts of the sheet the controls do not hold (register names).
    TTauronBsaSheet m_sheet;
};

// The card's command: opens the window modally for the subscriber.
void ShowTauronBsa(int userIndex);
