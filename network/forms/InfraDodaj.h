#pragma once
// "Dodaj urządzenie infrastruktury": the editor of one device of the
// provider's own network. The device and its notes wait in a draft while the
// window is open, with no transaction open; "Zapisz" writes them in one short
// transaction, refused when another workstation changed or deleted the device
// meanwhile, and "Anuluj" writes nothing (FinishInfraEdit). The window also keeps the
// device's notes, shows and restores its history, pings it, sends it a
// RouterOS script and copies files into its node's folder.
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"
#include "network/UrzadzeniaDane.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TCardGrid;
class TDateTimePicker;
class TDictionaryGrid;
class TQuery;
struct TEchoReply;

class TFormInfraDodaj : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormInfraDodaj(QWidget* parent = nullptr);
    ~TFormInfraDodaj() override;

    // The editor's record: "select * from Infrastruktura where INF_INDEX=" +
    // id (0 for a new device), opened in browse state, with the draft of the
    // device taken. A new device's caller then inserts.
    std::unique_ptr<TQuery> QInfra;
    TInfraDraft Draft;
    void OpenRecord(int infIndex);
    // Ends the record after the window closed: written when saved (once),
    // otherwise cancelled with nothing written; closes it. True when saved.
    bool FinishRecord(bool save);
    // The key of the record FinishRecord saved last (0: none).
    int SavedIndex = 0;
    // Asked after "Zapisz" passed its checks, before the record is written;
    // false closes the window unsaved. Unset: nothing is asked.
    std::function<bool()> ConfirmSave;

    QWidget* Control(const TDbColumn& field) const { return m_binder.Control(field); }
    QLineEdit* Edit(const TDbColumn& field) const;
    QComboBox* Combo(const TDbColumn& field) const;
    QCheckBox* Check(const TDbColumn& field) const;
    // The clear button of a column's list; nullptr when it has none.
    QToolButton* ClearButton(const TDbColumn& field) const;
    // The typed bandwidth a tariff writes, by the column name it gives; nullptr for another.
    QLineEdit* BandwidthEdit(const QString& column) const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabPodstawowe = nullptr;
    QWidget* TabNotatki = nullptr;
    QWidget* TabHistoria = nullptr;
    QGroupBox* GroupParametry = nullptr; // "Parametry (ID:…)"
    QGroupBox* GroupMonitoring = nullptr;
    QLabel* LabelNazwa = nullptr;      // the name in the header
    QLabel* LabelTransakcja = nullptr; // "T" once the edit has something to write
    QLabel* LabelPing = nullptr;
    QPushButton* BitBtnZapisz = nullptr;
    QPushButton* BitBtnAnuluj = nullptr;
    TDateTimePicker* DataDodania = nullptr;
    TDateTimePicker* DataTerminarza = nullptr;
    QComboBox* ComboSzablon = nullptr;
    QPushButton* ButtonWyslij = nullptr;
    QPushButton* ButtonPokazKatalog = nullptr;
    QPushButton* ButtonZapiszWKatalogu = nullptr;
    QPushButton* ButtonPrzywroc = nullptr;
    QToolButton* ButtonTaryfa = nullptr;
    QToolButton* ButtonPasmoPlus = nullptr;
    QToolButton* ButtonTypPlus = nullptr;
    QToolButton* ButtonGrupyPlus = nullptr;
    QToolButton* ButtonWezelPlus = nullptr;
    QToolButton* ButtonTerminarzClear = nullptr;
    QToolButton* ButtonRouterPlus[3] = {}; // WAN, interface, profile
    QPushButton* ButtonWybierzIp[2] = {};  // into INF_IP, into INF_PUBIP
    QPushButton* ButtonPutty[2] = {};      // the device, its parent
    QPushButton* ButtonPolacz[2] = {};
    QPushButton* ButtonSmokePing[2] = {};
    QPushButton* ButtonCacti[2] = {};
    TDictionaryGrid* GridNotatki = nullptr;
    TCardGrid* GridHistoria = nullptr;
    QTimer* TimerPing = nullptr;
    std::unique_ptr<TQuery> QInfraHistoria;

    // The files "Zapisz w katalogu" copies (a file dialog unless a test sets it).
    std::function<QStringList()> ChooseFiles;

    void FillFreePorts();
    void RestoreFromHistory();
    void SendScript();
    void ShowNodeFolder();
    void SaveFilesToNodeFolder();
    // One tick of the automatic ping.
    void PingTick();
    bool PingInFlight() const { return m_pingBusy; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // INF_GRUPA1 .. INF_GRUPA10.
    static const TDbColumn GroupColumns[10];
    void buildUi();
    QWidget* buildBasicPage();
    QWidget* buildNotesPage();
    QWidget* buildHistoryPage();
    QGroupBox* buildParamsBox();
    QGroupBox* buildConnectionBox();
    QGroupBox* buildGroupsBox();
    QGroupBox* buildNodeBox();
    QGroupBox* buildBandwidthBox();
    QGroupBox* buildAuthBox();
    QGroupBox* buildRoutersBox();
    QGroupBox* buildOptionsBox();
    QGroupBox* buildToolsBox();
    QLineEdit* text(const TDbColumn& field, int maxLength = 0);
    QCheckBox* check(const TDbColumn& field, const QString& caption, int on = 1, int off = 0);
    QComboBox* keyList(const TDbColumn& field, int rows = 0);
    QComboBox* textList(const TDbColumn& field, const QStringList& items, bool editable);
    QWidget* withClear(QWidget* control, const TDbColumn& field);
    void connectBehaviour();
    void onShow();
    void fillLookups();
    void startEdit();
    void reopenRecord(int infIndex);
    void touch();
    void saveClick();
    bool saveRecord();
    void showPing(const TEchoReply& reply);
    void setPingLabel(const QString& text, const QColor& color);
    void applyPassive();
    void openDefinicje(int page);
    void updateNotesCaption();
    void openNotes();
    void closeNotes();
    void link(QChar what, bool parent);
    int recordIndex() const;
    int fieldInt(const TDbColumn& field) const;

    TFieldBinder m_binder;
    std::vector<std::pair<TDbColumn, QToolButton*>> m_clear;
    bool m_loading = false;
    bool m_saveRequested = false;
    std::atomic<bool> m_pingBusy{false};
};

TFormInfraDodaj* FormInfraDodaj();

// The editor on one existing device (rights level 4): true when the
// operator saved it; the change is posted, committed and logged.
bool EditInfraDevice(int infIndex);
// A new device: the question, the write in its own short transaction and
// the log line. The new INF_INDEX, or 0 when nothing was saved.
int AddInfraDevice(const std::function<bool(const QString& question)>& confirm);
