#pragma once
// "Import i rozliczanie płatności masowych (PM)": bank statements read into
// PlatnosciMasowe, their rows matched, posted and unposted, the subscribers'
// sub-accounts kept in order. No transaction stays open while the window
// waits: each import, posting or correction is written at the operator's
// click in its own short transaction; "Zapisz" keeps the window's settings,
// "Anuluj" after a write asks whether to close with the writes kept.
#include "core/Columns.h"
#include "core/forms/FormEx.h"

#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class TQuery;
class TQueryModel;
struct TPmEarlierFiles;

class TFormImportPlatnosciMasowych : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormImportPlatnosciMasowych(QWidget* parent = nullptr);
    ~TFormImportPlatnosciMasowych() override;

    void UpdateUnpostedCounter();
    // Reads one file under the combo's format; the completion steps included.
    // Run: the entries of earlier imports a run of files read already.
    bool ImportStatementFile(const QString& fileName, std::shared_ptr<TPmEarlierFiles> run = {});

    // The widgets tests drive.
    QLineEdit* EditSciezka = nullptr;
    QComboBox* ComboFormat = nullptr;
    QCheckBox* CheckNiezaksiegowane = nullptr;
    QCheckBox* CheckObcyPrefix = nullptr;
    QCheckBox* CheckNieudane = nullptr;
    QLabel* LabelMessage = nullptr;
    QLabel* LabelCounter = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LabelImports = nullptr;
    QLabel* LabelDetails = nullptr;
    QProgressBar* Gauge = nullptr;
    QPushButton *ButtonImportuj = nullptr, *ButtonImportujWszystkie = nullptr, *ButtonZaksieguj = nullptr,
                *ButtonZaksiegujWszystkie = nullptr, *ButtonOdksieguj = nullptr, *ButtonUsun = nullptr,
                *ButtonWygeneruj = nullptr, *ButtonWygenerujPuste = nullptr, *ButtonZamien = nullptr,
                *ButtonOpcje = nullptr, *ButtonOdswiez = nullptr, *ButtonWybierz = nullptr,
                *ButtonZapisz = nullptr, *ButtonAnuluj = nullptr, *ButtonUsunImport = nullptr,
                *ButtonPokazLog = nullptr;
    QMenu* PopupMenu = nullptr;
    QTableView* GridPm = nullptr;
    QTableView* GridImports = nullptr;
    std::unique_ptr<TQuery> QPm, QImports;
    // Sort of the rows grid: field and 0 none, 1 ascending, 2 descending.
    QString SortField = col::PM_DATABANK;
    int SortState = 2;
    // The company (P_INDEX) the opener has selected: its sub-account settings
    // apply. 0 leaves the current company as it is.
    int Podmiot = 0;

    // Actions, as the buttons and the menu run them.
    void ImportOne();
    void ImportAll();
    void PostCurrent();
    void PostAll();
    void UnpostCurrent();
    void DeleteCurrent();
    void MarkCurrentByHand();
    void DeleteAllUnposted();
    void UnpostByImportDate();
    void CorrectCurrentAccount();
    void UnassignCurrent();
    void AssignUnmatched();
    void SendSmsToPayer();
    void GenerateSubAccountsAction(bool onlyEmpty);
    void FormatSubAccountsAction();
    void SwapSubAccountsAction();
    void DeleteSubAccountsAction();
    void DeleteImportAction();
    void ShowLogAction();
    void SortBy(int column);
    void Refresh();

    // Closing is refused while a run over files or subscribers is on its way.
    // Each click's work is committed at once, so "Anuluj" cannot take it back:
    // after a write it asks before closing, saying what stays.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    QWidget* buildToolBar();
    QWidget* buildFileStrip();
    QWidget* buildImportPanel();
    void buildPopup();
    void onShow();
    void onHide();
    void save();
    void openRows();
    void openImports();
    void updateImportEnabled();
    void updateDetails();
    int currentPm() const;
    bool currentPosted() const;
    bool ask(const QString& question) const;

    TQueryModel* m_pmModel = nullptr;
    TQueryModel* m_importModel = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_importPanel = nullptr;
    bool m_shown = false;
    bool m_busy = false;          // a run over files or subscribers is on its way
    bool m_posted = false;        // a posting ran since the window was shown
    bool m_wrote = false;         // anything written since the window was shown
    bool m_lastDuplicate = false; // the last file read was found registered meanwhile
    int m_bookedBefore = 0;       // payments the files read left out as booked before
};

// The import window, created at the first opening and reused.
TFormImportPlatnosciMasowych* FormImportPlatnosciMasowych();
// Shows it modally while this workstation holds the named lock of the bank
// posting; another workstation holding it gets the lock message. Company:
// the opener's selected company (see Podmiot).
void OpenImportPlatnosciMasowych(int company = 0);
// Runs work while this workstation holds the bank posting's lock, released
// afterwards whatever happens; another workstation holding it gets the lock
// message and work does not run (false).
bool RunUnderPmLock(const std::function<void()>& work);
