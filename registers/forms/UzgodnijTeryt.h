#pragma once
// "Uzgadnianie z bazą TERYT": own locality and street names of subscribers
// and nodes matched to the register street by street. Every change goes to
// the copies its opener made (TTerytDraft, MatchAddressesToTeryt), which
// writes them at "Zapisz" and drops them otherwise.
#include "core/forms/FormEx.h"
#include "registers/UzgodnijTerytDane.h"
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFormUzgodnijTeryt : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormUzgodnijTeryt(QWidget* parent = nullptr);

    QListWidget* ListBox1 = nullptr; // own localities
    QListWidget* ListBox2 = nullptr; // register localities (locality lines)
    QListWidget* ListBox3 = nullptr; // own streets not yet matched
    QListWidget* ListBox4 = nullptr; // candidate register streets
    QLineEdit* Edit1 = nullptr;      // rename: old name
    QLineEdit* Edit2 = nullptr;      // rename: new name
    QLineEdit* Edit3 = nullptr;      // street filter
    QCheckBox* CheckBox1 = nullptr;  // "Pokaż wszytkie ulice"
    QLabel* Label3 = nullptr;        // connection line
    QLabel* Label7 = nullptr;        // what is left
    QLabel* LabelZamien = nullptr;   // "zamień  na"
    QPushButton* SpeedButtonEx1 = nullptr;
    QPushButton* SpeedButtonEx2 = nullptr;
    QPushButton* SpeedButtonEx5 = nullptr;
    QPushButton* SpeedButtonEx7 = nullptr;
    QPushButton* SpeedButtonEx8 = nullptr;
    QPushButton* SpeedButtonEx9 = nullptr;
    QPushButton* SpeedButtonEx10 = nullptr;
    QPushButton* SpeedButtonEx11 = nullptr;
    QPushButton* SpeedButtonEx15 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;

    void SpeedButtonEx5Click(); // refresh
    void ListBox1Click();
    void ListBox1DblClick();
    void ListBox2Click();
    void ListBox3Click(); // also the filter's change
    void ListBox3DblClick();
    void ListBox3Czytaj();
    void CheckBox1Click();
    void SpeedButtonEx10Click(); // "Uzgodnij lokalizacje"
    void SpeedButtonEx7Click();  // "Brak ulicy"
    void SpeedButtonEx1Click();  // "Nazwa własna ulicy"
    void SpeedButtonEx8Click();  // "Odłóż na koniec (żż_)"
    void SpeedButtonEx11Click(); // "Zamień nazwę"
    void SpeedButtonEx9Click();  // the chosen locality's matches removed
    void SpeedButtonEx15Click(); // every match removed

    void done(int result) override;

    // The tables the window's statements read and write.
    void SetTables(const TTerytTables& tables) { m_tables = tables; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void tint();
    void updateRemaining();
    // Selects a row as the program does, without the list's click handling.
    static void selectRow(QListWidget* list, int row);
    QString current(QListWidget* list) const;
    // The own street is settled: out of the list, candidates and filter emptied.
    void dropCurrentStreet();
    void resetFilter();

    bool m_confirmed = false;
    TTerytTables m_tables;
};

// The one window, created on first use (trimming the address fields then).
TFormUzgodnijTeryt* FormUzgodnijTeryt();

// "Uzgodnij z TERYT": refuses without the register; otherwise shows the window
// over copies of the address columns, with no transaction open. On "Zapisz"
// the changed rows are written in one short transaction (refused, and nothing
// written, when another workstation changed one of them meanwhile), then the
// balance run for every subscriber starts and reads the committed codes.
// Anything else writes nothing. True when written.
bool MatchAddressesToTeryt();

// The TERYT windows' entries open only with the register there; otherwise
// the warning, and false.
bool TerytRegisterReady();
// A window's draft written at its "Zapisz" in one short transaction: false,
// with the refusal shown, when the write was refused; a lost connection goes
// on to the caller's guard, which ends the program as for any window.
bool WriteWindowDraft(const std::function<void()>& write);
