#pragma once
// "Import PA z SIIS": the coverage points of the buildings an SIIS report file
// lists with network terminations of the coverage window's medium and
// technology. Opened by the coverage window's "Importuj z raportu SIIS";
// the points are added through that window, inside its transaction.
#include "core/forms/FormEx.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TFormPunktyAdresowe;

class TFormImportPaZSiis : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormImportPaZSiis(QWidget* parent = nullptr);

    // The coverage window whose parameters the points take; set by the opener.
    TFormPunktyAdresowe* Coverage = nullptr;

    void SpeedButtonEx1Click(); // choose the file
    void OkBtnClick();          // "Importuj"

    QLabel* Label1 = nullptr; // the coverage window's parameters
    QLabel* Label3 = nullptr; // the chosen file
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* SpeedButtonEx1 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

TFormImportPaZSiis* FormImportPaZSiis();
