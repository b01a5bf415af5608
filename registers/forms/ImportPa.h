#pragma once
// "Import baz TERYT / Punktów Adresowych": the operator picks voivodeships
// and the TERYT tables and an operation; the run itself is TTerytImport's.
#include "core/forms/FormEx.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

class TFormImportPa : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormImportPa(QWidget* parent = nullptr);

    QCheckBox* CheckBoxes[17] = {}; // CheckBox1..CheckBox16 the voivodeships, CheckBox17 "TERYT"
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* Operations[4] = {};
    QPushButton* BitBtn2 = nullptr;        // "Wykonaj"
    QPushButton* SpeedButtonEx3 = nullptr; // "Wyświetl stan tabel"
    QPushButton* OkBtn = nullptr;          // "Zamknij"
    QPlainTextEdit* Memo1 = nullptr;

    // The chosen operation (0..3) and the codes of the ticked boxes in order.
    int Operation() const;
    void SetOperation(int index);
    QStringList CheckedCodes() const;

    void BitBtn2Click();
    void SpeedButtonEx3Click();

private:
    void buildUi();
    void logLine(const QString& text);
    void appendToLastLine(const QString& text);
};

// The one import window, made on first use and kept.
TFormImportPa* FormImportPa();
// Opens it modally.
void ShowImportPa();
