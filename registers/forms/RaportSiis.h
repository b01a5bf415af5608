#pragma once
// "Raport SIIS / SIDUSIS": the one window of the regulator's reports. Its
// pages hold the options of every report, the foreign entities and the
// address-point list; its "Buduj raport" menu starts the runs, each logging
// through AddProgressLine into the progress memo of the first page. The
// runs themselves are widget-free (registers/RaportSiisRun.h and its
// neighbours); the window only gathers the options, asks and shows.
#include "core/forms/FormEx.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TDateTimePicker;
class TQuery;
class TQueryModel;
struct TSiisOptions;

class TFormRaportSIIS : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormRaportSIIS(QWidget* parent = nullptr);
    ~TFormRaportSIIS() override;

    // One line of the progress memo: date and time, two blanks, the text;
    // the window repaints so that a run that holds the interface shows it.
    void AddProgressLine(const QString& text);

    // ---- the runs of the "Buduj raport" menu
    void RaportSIIS1Click();
    void RaportPIT1Click();
    // The SIDUSIS report of one address-point table ("PaDodane", "PaDodaneTauron", ...).
    void BududSIDUSIS(const QString& table);
    void ZestawieniaFxx1Click();

    // ---- the toolbar
    void SpeedButtonEx1Click();  // "Uzgodnij z TERYT"
    void SpeedButtonEx2Click();  // "Podmiot raportujący"
    void SpeedButtonEx4Click();  // "Węzły i PE"
    void SpeedButtonEx5Click();  // refresh
    void SpeedButtonEx8Click();  // "PA dla SIDUSIS"
    void SpeedButtonEx13Click(); // "Przypisz wsp. geo."
    void SpeedButtonEx14Click(); // "Usuń wsp. geo."

    // ---- the foreign entities
    void DodajPodmiot();
    void EdytujPodmiot();
    void UsunPodmiot();

    // The options the SIIS sections read, as the controls stand.
    TSiisOptions SiisOptions();

    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet5 = nullptr, *TabSheet2 = nullptr, *TabSheet1 = nullptr, *TabSheet3 = nullptr,
            *TabSheet4 = nullptr;

    // "Raport PIT - opcje"
    TDateTimePicker* DateTimePicker2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox *CheckBox17 = nullptr, *CheckBox18 = nullptr, *CheckBox19 = nullptr, *CheckBox20 = nullptr,
              *CheckBox21 = nullptr, *CheckBox22 = nullptr, *CheckBox23 = nullptr, *CheckBox24 = nullptr,
              *CheckBox25 = nullptr, *CheckBox26 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;

    // "Raport SIIS- opcje": CheckBox[1] .. CheckBox[12] tick the sections.
    std::array<QCheckBox*, 13> CheckBox{};
    TDateTimePicker* DateTimePicker1 = nullptr;
    QCheckBox *CheckBox13 = nullptr, *CheckBox14 = nullptr, *CheckBox16 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // "Podmioty obce"
    QTableView* DBGrid3 = nullptr;
    QPushButton *SpeedButtonEx16 = nullptr, *SpeedButtonEx3 = nullptr, *SpeedButtonEx15 = nullptr;
    TQuery* QWezlyPodmiotyObce() const { return m_podmioty.get(); }

    // "Zestawienia Fxx"
    QPlainTextEdit* Memo2 = nullptr;
    QCheckBox* CheckBox15 = nullptr;

    // "Punkty adresowe - lista"
    QComboBox* ComboBox2 = nullptr; // the source
    QLineEdit* Edit1 = nullptr;     // the filter
    QTableView* DBGrid1 = nullptr;
    QLabel* Label5 = nullptr; // "Ilość PA na liście ..."
    QPushButton *SpeedButtonEx9 = nullptr, *SpeedButtonEx10 = nullptr, *SpeedButtonEx11 = nullptr;
    QTimer* TimerSzukaj = nullptr;
    TQuery* QPunktyAdresowe() const { return m_punkty.get(); }
    // Entering the list page, and leaving it.
    void PageControl1Change();
    // The list read again on the current point.
    void OdswiezPunkty();
    void DBGrid1TitleClick(int column);
    void SpeedButtonEx10Click(); // "Pokaż szczegóły"
    void SpeedButtonEx11Click(); // "Usuń"

    QPushButton *SpeedButtonEx1 = nullptr, *SpeedButtonEx2 = nullptr, *SpeedButtonEx4 = nullptr,
                *SpeedButtonEx5 = nullptr, *SpeedButtonEx7 = nullptr, *SpeedButtonEx8 = nullptr,
                *SpeedButtonEx13 = nullptr, *SpeedButtonEx14 = nullptr, *OkBtn = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *RaportPIT1 = nullptr, *SIDUSUS1 = nullptr, *RapostSIDUSISBSATAuron1 = nullptr,
            *RapostSIDUSISBSAFiberhost1 = nullptr, *RapostSIDUSISNexeraBSA1 = nullptr,
            *ZestawieniaFxx1 = nullptr, *RaportSIIS1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildToolbar();
    QWidget* buildPitPage();
    QWidget* buildSiisPage();
    QWidget* buildPodmiotyPage();
    QWidget* buildFxxPage();
    QWidget* buildPunktyAdresowePage();
    void buildPopupMenu();
    // A read-only grid of whole rows.
    QTableView* makeGrid(QWidget* parent, const QString& name);
    // A run of the menu: the first page with memo cleared and "Start", the
    // register checked, "Buduj raport" held while run works; its error is
    // logged and shown as failure, its success as done, with the run's notes
    // (lines of the log the operator must see) as a warning.
    void runReport(QPlainTextEdit* memo, const QString& failure, const std::function<void()>& run,
                   const QString& done, const QStringList* notes = nullptr);
    void readSettings();
    void writeSettings();
    int currentPodmiot() const;
    void reopenPodmioty(int wIndex);

    void openPunkty();
    void filterChanged(int delayMs);
    int currentPunkt() const;

    std::unique_ptr<TQuery> m_podmioty;
    std::unique_ptr<TQuery> m_punkty;
    class TPunktyModel* m_punktyModel = nullptr;
    TQueryModel* m_podmiotyModel = nullptr;
};

TFormRaportSIIS* FormRaportSIIS();
// "Raport SIIS / SIDUSIS" of the main menu: the window, modally.
void ShowRaportSiis();
