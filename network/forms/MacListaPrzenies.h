#pragma once
// "Ustaw nowe miejsce podłączenia": the connection point the device list moves
// its devices to. Result 1 with TargetInfraIndex on "Wykonaj", 2 on "Anuluj".
#include "core/forms/FormEx.h"

class QComboBox;
class QLabel;
class QPushButton;

class TFormMacListaPrzenies : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormMacListaPrzenies(QWidget* parent = nullptr);

    // The device list's "Podłączone do" name, shown for the operator.
    QString ListDeviceName;
    int TargetInfraIndex = 0;

    QLabel* LabelInfo = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* WykonajBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

    void Wykonaj();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
};
