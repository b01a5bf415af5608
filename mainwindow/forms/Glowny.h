#pragma once
// The main window: the operator's desk with the subscriber grid and its
// filters, the menus and button columns, the status bar; what it does when
// it is created, shown and closed, and the flags background threads read.
#include "core/Funkcje2.h"
#include "core/GlownyUserQuery.h"
#include "core/MenuTable.h"
#include "core/ProgramExit.h"
#include "core/forms/FormEx.h"
#include "mainwindow/forms/GlownyTimers.h"
#include "network/IntruxWysylka.h"
#include "printouts/PortalWysylka.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;
class QWidget;
class TGripPanel;
struct TPingLamp;
class TQuery;
class TUserGridDelegate;
class TUserGridModel;
class TViewLink;
struct TSupportMailbox;

class TFormGlowny : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormGlowny(QWidget* parent = nullptr);
    ~TFormGlowny() override;

    // Read and written by the user-interface thread and worker threads.
    static inline std::atomic<bool>& Closing = ProgramClosing; // the program-wide flag
    static std::atomic<bool> PingRunning;
    static inline std::atomic<bool>& VoveRunning = PortalUploadRunning; // the portal upload's flag
    static inline std::atomic<bool>& IntruxRunning = IntruxSendRunning; // the INTRUX send's flag

    // The program's open-file dialog (BrowseForOpenFile) as the main window's
    // tests answer it.
    static inline std::function<QString(const QString& title, const QString& filter)>& ChooseOpenFile =
        BrowseForOpenFileHook;
    // The folder dialog of the register conversion (tests answer it).
    static std::function<QString(const QString& title)> ChooseFolder;
    // The diagnostic report shown before it goes ("Wyślij": true; tests answer it)
    // and the mailbox it goes to (unset: the maker's support mailbox).
    static std::function<bool(const QString& text)> ConfirmDiagnostics;
    static std::function<TSupportMailbox()> DiagnosticsMailbox;
    // The busy sign of the register conversion, its caption the progress.
    QPushButton* ButtonTest = nullptr;
    // "Pokaz faktury" / "Pokaż PZ": the current subscriber's documents (rights level 3).
    void ShowUserInvoices();
    void ShowUserDemands();

    // ---- the subscriber grid
    // Rebuilds QUserdb's statement from the filter controls (its BeforeOpen).
    void BuildUserQuery(TQuery& query);
    TUserFilter CurrentUserFilter() const;
    TUserSort UserSort;
    // Refills the group list and the company list, restoring the checks.
    void WczytajSortowanieUser();
    // Re-reads the subscriber grid keeping the current row.
    void RefreshUsers();
    // Applies a click on the grid title of a column (sort cycle).
    void TitleClick(int column);
    // The current row's U_INDEX; 0 when there is none.
    int CurrentUserIndex() const;
    // "Pokaż użytkowników" item (0..3).
    int RadioGroup1Index() const;
    void SetRadioGroup1Index(int index);

    void UpdateStatusBar();
    // The window as this operator left it: sizes, columns, rows, sort, filters
    // and lists of both grids (the show), and storing it in one transaction (the close).
    void LoadMainWindowState();
    void SaveMainWindowState();
    // The archive lamp (TArchiveLamp as int) with its hint.
    void ShowArchiveLamp(int lamp, const QString& hint);
    void UpdateButtonCounters();
    // Puts the operator's display and folder settings into effect (after the settings are saved).
    void ApplyWorkstationSettings();
    // Shows and hides the subscriber and device grids' columns by the masks
    // of "KolumnyGrid1" and "KolumnyGrid2" (the settings dialog's save).
    void SetColumnMasks(const QString& mask1, const QString& mask2);

    // Deletes Folder/*.Extension; an empty extension: files without one.
    static void DeleteFilesByExtension(const QString& folder, const QString& extension);

    // Widgets the other windows and the tests reach by the system's names.
    QMenuBar* MainMenu1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabUzytkownicy = nullptr;
    QWidget* TabInfrastruktura = nullptr;
    QWidget* TabDrzewo = nullptr; // "Drzewo" (TGlownyDrzewoTab)
    QTableView* DBGrid1 = nullptr;
    QMenu* PopupMenu1 = nullptr; // the subscriber grid's context menu (GlownyUserMenu.cpp)
    QWidget* GripPanel2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButtonEx1 = nullptr;  // refresh
    QToolButton* SpeedButtonEx2 = nullptr;  // clear search
    QToolButton* SpeedButtonEx50 = nullptr; // wholesale orders
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox5 = nullptr, *CheckBox6 = nullptr,
              *CheckBox7 = nullptr, *CheckBox8 = nullptr, *CheckBox10 = nullptr, *CheckBox12 = nullptr,
              *CheckBox14 = nullptr, *CheckBox16 = nullptr, *CheckBox18 = nullptr, *CheckBox19 = nullptr,
              *CheckBox20 = nullptr, *CheckBox21 = nullptr, *CheckBox22 = nullptr, *CheckBox23 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QTreeWidget* GrupyUserListView = nullptr;
    QLabel* Label1 = nullptr; // diagnostics, hidden
    QLabel* Label3 = nullptr; // portal state
    // The portal upload: its button, status shape and progress.
    QPushButton* SpeedButtonEx34 = nullptr; // "vOVE - wyślij"
    QLabel* Shape4 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label4 = nullptr; // ticked subscribers
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[7] = {};
    QLabel* Shape6 = nullptr;               // the archive lamp
    QPushButton* SpeedButtonEx8 = nullptr;  // "Przeglądaj"
    QPushButton* SpeedButtonEx21 = nullptr; // "Wystaw fakturę"
    QPushButton* SpeedButtonEx9 = nullptr;  // "Poczekalnia"
    QPushButton* SpeedButtonEx29 = nullptr; // "Lista zleceń"
    QPushButton* SpeedButtonEx20 = nullptr; // "Generowanie faktur"
    QPushButton* SpeedButtonPm = nullptr;   // "Płatności masowe"
    QPushButton* SpeedButtonWydrukFaktur = nullptr;
    QPushButton* SpeedButtonEx23 = nullptr; // "Wystaw PZ"
    QPushButton* SpeedButtonListaFaktur = nullptr;
    QPushButton* SpeedButtonListaPz = nullptr;
    QPushButton* SpeedButtonListaUrzadzen = nullptr;
    QPushButton* SpeedButtonListaWplat = nullptr;
    QWidget* ThemedPanel20 = nullptr; // double click: the timing log
    QLabel* Image1 = nullptr;         // the logo; Ctrl + double click: bandwidth numbers
    QTimer *TimerBudujOkna = nullptr, *TimerOtworzTabele = nullptr, *TimerPoStarcie = nullptr,
           *TimerRefresh = nullptr, *TimerRefresh2 = nullptr, *TimerCron = nullptr,
           *TimerAktualizacja = nullptr, *TimerSzukajUser = nullptr, *TimerIdle = nullptr,
           *TimerMruganiePrzyciskow = nullptr, *TimerTrzymajPolaczenie = nullptr,
           *TimerSprawdzanieStanuRouterow = nullptr, *TimerPingInfra = nullptr, *TimerPingInfraSQL = nullptr;
    QWidget* ThemedPanel18 = nullptr; // holds the ping lamp; its hint repeats the lamp's
    QLabel* Shape2 = nullptr;         // the infrastructure ping lamp
    QLabel* Label2 = nullptr;         // devices down

    // ---- the timers' handlers (GlownyTimers.cpp)
    void TimerBudujOknaTimer();
    void TimerOtworzTabeleTimer();
    void TimerPoStarcieTimer();
    void TimerRefreshTimer();
    void TimerRefresh2Timer();
    void TimerCronTimer();
    void TimerAktualizacjaTimer();
    void TimerIdleTimer();
    void TimerMruganiePrzyciskowTimer();
    void TimerTrzymajPolaczenieTimer();
    void TimerSprawdzanieStanuRouterowTimer();
    void TimerPingInfraTimer();
    void TimerPingInfraSQLTimer();
    // Reloads a group or node list changed elsewhere; the first check of a new day recounts balances.
    void CheckListsAndDate();
    // Chooses the ping mode: this workstation's own ping ("PingBazaInfra") on
    // its temporary table PingInfra, or the shared results of the permanent
    // one; clears the lamp and arms the mode's timer.
    void ResetPingInfra();
    // ---- the infrastructure ping (GlownyPing.cpp)
    // Colour and hint of Shape2 (ThemedPanel18 repeats the hint), Label2, the flash.
    void ShowPingLamp(const TPingLamp& lamp);
    // The lamp of the shared results; nothing while this workstation pings itself.
    void UpdatePingInfraLamp();
    // One pass of this workstation's own ping (the ping timer's hook).
    void StartPingInfra();
    // "Raport": the ping tick, then the links with the largest delays.
    void PingDelayReportClick();
    // Re-reads the grids and lookups keeping their rows (the 90 s refresh).
    void RefreshMainDatasets();
    // The refresh command ("Refresh", "Odśwież bazy", 10 s without input).
    void SpeedButtonEx1Click();

    // ---- "Baza infrastruktury" and the device grid's buttons (GlownyInfraCommands.cpp)
    void SpeedButtonEx12Click(); // "Dodaj" device
    void SpeedButtonEx11Click(); // "Edytuj" device
    void SpeedButtonEx10Click(); // "Usuń" device
    void SzukajInfraClick();     // "Szukaj": the device search box

    // ---- commands (GlownyCommands.cpp)
    void SpeedButtonEx5Click(); // "Usuń" subscriber
    void Duplikuj1Click();      // "Zapisz jako duplikat"
    // The copy edited inside one transaction: kept when the editor saves it.
    void DuplicateUser(int sourceIndex);
    void PokazStanTerminarzaClick();
    void VoveV5Click();
    // "vOVE - wyślij" and "vOVE": the question, then the upload.
    void VoveWyslijClick();
    // What the upload shows while it runs and when it ends.
    void ShowVoveStarted(int maximum);
    void StepVoveProgress();
    void ShowVoveFinished(TPortalOutcome outcome, int failures);
    void Wyloguj1Click();
    // An empty address: the page is not known here, the operator is told so.
    void OpenHelpPage(const QString& url);
    // The question before the window closes, and the archive offer; false keeps it open.
    bool FormCloseQuery();

    // Reloads the device tab's group list after a device group changed (set by that tab).
    std::function<void()> InfraGroupsReload;

    // ---- maintenance tools (GlownyNarzedzia.cpp)
    void DuplicateNumbersCommand();
    void RecalcSaldoBazyCommand();
    void SettleAllPaymentsCommand();
    void ClearPingInfraCommand();
    void OptimizeProcCommand();
    void ForceRebuildCommand();
    void RefreshMainWindowCommand();
    void IndexCheckCommand();
    void ZeroBalancesCommand();
    void MarkCompaniesCommand();
    void GtuEeCommand();
    void FormatMacCommand();
    void DeleteOneOffItemsCommand();
    // Template items, balance files and the NIP check (GlownyBilans.cpp).
    void ImportTemplateItemsCommand(const QString& format);
    void ExportBalancesCommand();
    void ImportBalancesCommand();
    void InvalidNipCommand();
    void Image1DblClick();
    void TerytImportCommand();
    void TerytRemoveCommand();
    void DiagnosticsCommand();

    // The action of a menu item by its path of captions ("&Plik/Zakończ"); tests use it.
    QAction* MenuAction(const QString& path) const;
    // The rows the menu bar was built from.
    const TMenuTable& MenuTable() const { return m_menuTable; }

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    // After a change of the window's state the platform's own resize or move
    // comes later: the window is fitted to the screen once it has.
    void fitAfterStateChange(bool afterMove);
    bool m_fitAfterStateChange = false;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void buildUi();
    void buildMenus();
    QWidget* buildSidePanel();
    QWidget* buildUserTab();
    void buildPopupMenu1();
    QWidget* buildFilterPanel();
    void buildStatusBar();
    void connectUserTab();

    void formCreate();
    // Opens a document list after the rights check, then re-reads the grid.
    void openList(const QString& caption, int level, const std::function<void()>& opener);
    void connectOtherWindows();
    void formShow();
    void formClose();
    void applyFolders();
    // The device grid back on the row of the last close.
    void restoreInfraRow();
    std::vector<std::pair<QWidget*, QTableView*>> mainGrids();
    void attachGrid();
    void detachGrid();

    // Handlers of the subscriber tab.
    void edit1Change();
    void applyFilters(); // GrupyUserListViewClick
    void groupListColumnClick();
    void setGroupChecks(int mode); // 0 all, 1 none, 2 invert
    void colourGroupList();
    void gridKeyPress(QKeyEvent* e, bool& handled);
    void gridCtrlClick(int row);
    void tickVisible(int mode); // 0 tick shown, 1 untick shown, 2 untick all
    void updateTickCount();
    void spinEdit1DblClick();
    void spinEdit2DblClick();
    void applySortLook();
    void openUserCard();
    void addUser();
    void editUser();
    void issueInvoice(bool fromMenu);
    // A new payment demand of the current subscriber.
    void issueDemand();
    void addPayment();
    void createTimers();
    // winbox, putty and the operator's own file from the file store into the
    // private folder when missing; the own file afresh when asked.
    void fetchStoreFiles(bool freshOwnFile);
    // The window is in front with no modal window above the grid.
    bool mainWindowInFront() const;
    void stampLists();
    TGlownyTimerState m_timerState;

    // The window's own commands.
    QWidget* buildThemedPanel20(QWidget* parent);
    void ThemedPanel20DblClick();
    QWidget* buildImage1(QWidget* parent);
    void SpeedButtonEx20Click();
    void PlatnosciMasoweClick();
    void SpeedButtonEx23Click();
    void Uaktualnij();
    // "Konfiguracja" (menu and button): the settings dialog on its first page.
    void OpenSettings();
    // "Archiwizacja", "Dearchiwizacja" and "Przez mysql".
    void ArchiveCommand();
    void RestoreCommand();
    void SqlScriptViaClientCommand();
    QString chooseOpenFile(const QString& title, const QString& filter);
    // "Wybierz plik SQL" and the question before running it; empty when cancelled.
    QString chooseSqlScriptToRun();
    // "Przez Razedu", and the TERYT/PA commands with Ctrl held (GlownyTeryt.cpp).
    void SqlScriptViaProgramCommand();
    void TerytConversionCommand();
    void TerytCsvImportCommand();

    // The main menu's commands in menu order (GlownyMenu.cpp).
    TMenuTable MainMenuTable();
    // The item of one row: its rights check, then its action or the "not available" message.
    QAction* addCommand(QMenu* menu, const TMenuCommand& command);
    QPushButton* sideButton(const QString& caption, std::function<void()> handler = {});

    TMenuTable m_menuTable;
    TUserGridModel* m_userModel = nullptr;
    TViewLink* m_userLink = nullptr;
    bool m_groupCheckChanged = false;
    TUserGridDelegate* m_userDelegate = nullptr;
    QButtonGroup* m_radioGroup1 = nullptr;
    QSplitter* m_userSplitter = nullptr;
    QByteArray m_headerState;
    QList<TGripPanel*> gripPanels() const;
    QString m_columnMask1; // "KolumnyGrid1": '1' per shown subscriber column
    bool m_closed = false;
    bool m_connectedOthers = false;
    bool m_loadLayout = false; // the stored column layout fits the grid
    bool m_restoring = false;  // controls are being set from the stored state
};

extern TFormGlowny* FormGlowny;

// Days after which a debtor is notified and blocked (settings "Powiadomienia"
// and "Blokady"), loaded with the status bar.
extern int NotifyAfterDays;
extern int BlockAfterDays;

// The main window's ApplyWorkstationSettings, when the window exists: what the
// settings dialog runs after saving.
void ApplyWorkstationSettings();

// A grid's column visibility as stored in "KolumnyGrid1"/"KolumnyGrid2": one
// character per column, '1' shown, '0' hidden; a mask of another length
// than the grid's columns is not applied.
QString ColumnMask(const QTableView* grid);
void ApplyColumnMask(QTableView* grid, const QString& mask);
