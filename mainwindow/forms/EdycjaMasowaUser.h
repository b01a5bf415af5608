#pragma once
// "Edycja danych użytkowników": chosen fields of every subscriber shown in
// the main grid changed in one statement.
#include "core/forms/FormEx.h"
#include "mainwindow/EdycjaMasowaUserRules.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFormEdycjaMasowaUser : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormEdycjaMasowaUser(QWidget* parent = nullptr);

    // The bandwidth rows: option, new value, "Jeśli jest", old value
    // (download day Edit1/Edit3, upload day Edit2/Edit4, download night
    // Edit7/Edit5, upload night Edit8/Edit6).
    std::array<QCheckBox*, 4> CheckBoxPasmo{};
    std::array<QLineEdit*, 4> EditNowe{};
    std::array<QCheckBox*, 4> CheckBoxJesliJest{};
    std::array<QLineEdit*, 4> EditStare{};
    QCheckBox* CheckBoxKoresp = nullptr;
    QCheckBox* CheckBoxTylkoEmail = nullptr;
    QCheckBox* CheckBoxDokument = nullptr;
    QButtonGroup* RadioGroupDokument = nullptr;
    QCheckBox* CheckBoxTermin = nullptr;
    QCheckBox* CheckBoxVove = nullptr;
    QCheckBox* CheckBoxJesliBrak = nullptr;
    QCheckBox* CheckBoxWydruk = nullptr;
    QComboBox* ComboBoxWydruk = nullptr;
    QCheckBox* CheckBoxGrupa = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QCheckBox* CheckBox20 = nullptr; // "! " of the group: removal
    QCheckBox* CheckBoxTv = nullptr;
    QCheckBox* CheckBoxTvNie = nullptr;
    QCheckBox* CheckBoxTelefon = nullptr;
    QCheckBox* CheckBoxTelefonNie = nullptr;
    QCheckBox* CheckBoxSzablon = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // What the ticked boxes ask for.
    TBulkEditOptions Options() const;
    void OkBtnClick();
    void CheckBox20Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void buildBandwidth(QGridLayout* grid, int& row);
    void buildOthers(QGridLayout* grid, int& row);
};

// The "Edytuj bazę użytkowników" command's window, made on first use.
TFormEdycjaMasowaUser* FormEdycjaMasowaUser();
