#pragma once
// "Punkty adresowe SIDUSIS": the TERYT hierarchy walked from voivodeship to
// address point, coverage points added and removed at any level with the
// chosen medium, technology, speeds and service kinds, the imports started
// and the tables emptied. Every change goes to the copies its opener made
// (TPaDraft, EditCoveragePoints), which writes them at "Zapisz" and drops
// them otherwise.
#include "core/DedicatedSession.h"
#include "core/forms/FormEx.h"
#include "registers/PunktyAdresoweDane.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

class TFormPunktyAdresowe : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormPunktyAdresowe(QWidget* parent = nullptr);

    QListWidget* ListBox1 = nullptr; // voivodeships
    QListWidget* ListBox2 = nullptr; // counties
    QListWidget* ListBox3 = nullptr; // communes
    QListWidget* ListBox5 = nullptr; // localities
    QListWidget* ListBox4 = nullptr; // streets
    QListWidget* ListBox7 = nullptr; // house numbers of the address points
    QLineEdit* Edit3 = nullptr;      // street filter
    QPushButton* SpeedButtonEx2 = nullptr;
    QLabel* Label13 = nullptr; // counters: voivodeship, county, commune, locality
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* ComboBox1 = nullptr; // medium
    QComboBox* ComboBox2 = nullptr; // technology
    QComboBox* ComboBox3 = nullptr; // uplink
    QComboBox* ComboBox4 = nullptr; // downlink
    QCheckBox* CheckBox1 = nullptr; // "Usługa hurtowa"
    QCheckBox* CheckBox2 = nullptr; // "Usługa detaliczna"
    QRadioButton* RadioRzeczywisty = nullptr;
    QRadioButton* RadioTeoretyczny = nullptr;
    QCheckBox* CheckBox4 = nullptr;         // "Dostarczanie BSA"
    QLineEdit* Edit1 = nullptr;             // RPT
    QCheckBox* CheckBox3 = nullptr;         // "Wszystkie PA z danej ulicy"
    QPushButton* SpeedButtonEx15 = nullptr; // "Wyczyść bazę PA"
    QPushButton* SpeedButtonEx7 = nullptr;  // "Importuj z pliku gml"
    QPushButton* SpeedButtonEx1 = nullptr;  // "Importuj z raportu SIIS"
    QPushButton* SpeedButtonEx9 = nullptr;  // "Importuj punkty BSA"
    QPushButton* SpeedButtonEx8 = nullptr;  // "Importuj z tabeli klientów"
    QPushButton* SpeedButtonEx5 = nullptr;  // "Refresh"
    QPushButton* OkBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QMenu* ClearMenu = nullptr;
    QMenu* ImportMenu = nullptr;

    // The add and remove buttons under a list: "Dodaj wybrany", "Wszystkie"
    // (add), "Usuń wybrany", "Wszystkie" (remove); the counties have only the two "Wszystkie".
    struct TListButtons
    {
        QPushButton* AddOne = nullptr;
        QPushButton* AddAll = nullptr;
        QPushButton* RemoveOne = nullptr;
        QPushButton* RemoveAll = nullptr;
    };
    TListButtons PointButtons, StreetButtons, LocalityButtons, CommuneButtons, CountyButtons;

    // ChangePointsEx(Scope, Op, "").
    void ChangePoints(const QString& scope, const QString& op);
    // Adds ("+") or removes ("-") the points of a scope; "ZEW" adds the points
    // of the caller's clause on pa ("where …", values bound to its placeholders).
    TPaChangeResult ChangePointsEx(const QString& scope, const QString& op, const QString& where = QString(),
                                   const TArgs& args = {});
    void RefreshCounts();
    QString SummaryText() const;
    // What an addition stamps, as the controls show it.
    TPaParams Params() const;
    // The codes the lists' selections give.
    TPaSelection Selection() const;

    // An import that changes what the balance run reads asks for one after the commit.
    void RequestBalanceRunAfterCommit() { m_balanceRunWanted = true; }
    bool BalanceRunWanted() const { return m_balanceRunWanted; }

    // PA_1 to PA_13 for this operator; the entry writes them after every
    // closing, whatever becomes of the points.
    void WriteSettings();

    void SpeedButtonEx5Click(); // refresh
    void ListBox1Click();
    void ListBox2Click();
    void ListBox3Click();
    void ListBox5Click(); // also the filter's change
    void ListBox4Click();
    void ComboBox1Change();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    QWidget* buildLists();
    QWidget* buildParameters();
    QWidget* buildTools();
    TListButtons addButtons(QWidget* parent, QListWidget* list, const QString& one, const QString& all,
                            bool onlyAll);
    void fill(QListWidget* list, const QStringList& items);
    QString code(QListWidget* list) const;
    void restoreSettings();
    void runImport(const std::function<void(TFormPunktyAdresowe&)>& hook, const QString& caption);

    bool m_confirmed = false;
    bool m_balanceRunWanted = false;
};

TFormPunktyAdresowe* FormPunktyAdresowe();

// "PA dla SIDUSIS": refuses without the register; otherwise shows the window
// over copies of the coverage tables, with no transaction open. On "Zapisz"
// what the copies gained and lost is written in one short transaction
// (refused, and nothing written, when another workstation changed those
// points meanwhile), then afterCommit runs (the address-point list's refresh)
// and, when an import asked for it, the balance run starts. Anything else
// writes nothing. True when written.
bool EditCoveragePoints(const std::function<void()>& afterCommit = {});
