#pragma once
// "Dodaj urządzenie klienta": the editor of one subscriber device (a row of
// Mac). It never posts: its caller opens the record in insert or edit state,
// shows the window and posts (PostMacDevice) after "Zapisz" or cancels. Around
// the record it offers the device's tools: a ping of the typed address, the
// consoles and web pages of the device and its connection point, the history
// restore and a script made from a template for this device.
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TCardGrid;
class TDateTimePicker;
class TQuery;
struct TEchoReply;

class TFormMacDodaj : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormMacDodaj(QWidget* parent = nullptr);
    ~TFormMacDodaj() override;

    // The editor's own record ("select * from Mac where M_INDEX=" + id) with
    // the device rules; a new row takes OwnerIndex as its owner.
    std::unique_ptr<TQuery> QMacDodaj;
    int OwnerIndex = 0;
    void OpenRecord(int macIndex);
    // Shows the window modally over Record (QMacDodaj unless a caller's row
    // is given); 1 after "Zapisz" passed the closing check, else 2.
    int ShowOn(TQuery* record, const QString& caption);
    TQuery* Record() const { return m_record; }

    QWidget* Control(const TDbColumn& field) const { return m_binder.Control(field); }
    QLineEdit* Edit(const TDbColumn& field) const;
    QComboBox* Combo(const TDbColumn& field) const;
    QCheckBox* Check(const TDbColumn& field) const;
    QToolButton* ClearButton(const TDbColumn& field) const;
    // The typed bandwidth a tariff writes, by the column name it gives; nullptr for another.
    QLineEdit* BandwidthEdit(const QString& column) const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabPodstawowe = nullptr;
    QWidget* TabHistoria = nullptr;
    QGroupBox* GroupParametry = nullptr; // "Parametry (ID:…)"
    QLabel* LabelUzytkownik = nullptr;   // the owner's name
    QLabel* LabelPing = nullptr;
    QLineEdit* EditPort = nullptr; // M_PORT, 0 shown empty
    QPushButton* BitBtnZapisz = nullptr;
    QPushButton* BitBtnAnuluj = nullptr;
    TDateTimePicker* DataPodlaczenia = nullptr;
    TDateTimePicker* DataPubIp = nullptr;
    QPushButton* ButtonWybierzIp[2] = {}; // into M_IP, into M_PUBIP
    QPushButton* ButtonSmokePing[2] = {}; // the device, its connection point
    QPushButton* ButtonPolacz[2] = {};
    QPushButton* ButtonPutty = nullptr;
    QPushButton* ButtonOnu[2] = {}; // "ONU_A", "ONU_B"
    QPushButton* ButtonIntrux = nullptr;
    QPushButton* ButtonMikrotik = nullptr;
    QPushButton* ButtonKopiujAutoryzacje = nullptr;
    QPushButton* ButtonSms = nullptr;
    QToolButton* ButtonTaryfa = nullptr;
    QToolButton* ButtonPasmoPlus = nullptr;
    QToolButton* ButtonSzablonyPlus = nullptr;
    std::vector<QToolButton*> ButtonsSlownikPlus; // type, link type, kind
    std::vector<QToolButton*> ButtonsRouterPlus;  // WAN, interface, profile
    QComboBox* ComboSzablon = nullptr;
    QPushButton* ButtonUruchom = nullptr;
    QMenu* PopupSmokePing = nullptr; // "Połącz", "Ping", "SPing"
    QMenu* PopupHistoria = nullptr;  // "Przywróć dane z tabeli historycznej"
    TCardGrid* GridHistoria = nullptr;
    QTimer* TimerPing = nullptr;
    std::unique_ptr<TQuery> QMac_hist;
    std::unique_ptr<TQuery> QUserdbLookup;
    // The colour-hint frames of the INTRUX (8) and MikroTik (7) inputs.
    std::vector<QFrame*> HintsIntrux, HintsMikrotik;

    void FillFreePorts();
    void FillOnuNumbers();
    void RestoreFromHistory();
    // "Uruchom": the script file written and shown, never run.
    void RunDeviceScript();
    void PingTick();
    void ManualPing();
    bool PingInFlight() const { return m_pingBusy; }
    bool HintShown(const QFrame* frame) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildBasicPage();
    QWidget* buildHistoryPage();
    QGroupBox* buildParamsBox();
    QGroupBox* buildConnectionBox();
    QGroupBox* buildPublicIpBox();
    QGroupBox* buildBandwidthBox();
    QGroupBox* buildAuthBox();
    QGroupBox* buildConfigBox();
    QGroupBox* buildRoutersBox();
    QGroupBox* buildOptionsBox();
    QLineEdit* text(const TDbColumn& field, int maxLength = 0);
    QCheckBox* check(const TDbColumn& field, const QString& caption);
    QComboBox* keyList(const TDbColumn& field, int rows = 0);
    QComboBox* numberList(const TDbColumn& field, const QStringList& items);
    QWidget* withClear(QWidget* control, const TDbColumn& field);
    QFrame* hint(QWidget* inner, std::vector<QFrame*>& frames, const QString& name);
    void connectBehaviour();
    void onShow();
    void fillLookups();
    void fillTemplates();
    void saveClick();
    bool closingCheck();
    void applyHints();
    void startPing(const QString& ip, bool manual);
    void showPing(const TEchoReply& reply, bool manual);
    void setPingLabel(const QString& text, const QColor& color);
    void openDefinicje(int page);
    void link(QChar what, bool point);
    int recordIndex() const;
    int fieldInt(const TDbColumn& field) const;

    TQuery* m_record = nullptr;
    TFieldBinder m_binder;
    std::vector<std::pair<TDbColumn, QToolButton*>> m_clear;
    QString m_portShown;
    bool m_loading = false;
    bool m_saveRequested = false;
    bool m_shownSuspended = false;
    bool m_autoPingOff = false;
    bool m_manualWaiting = false;
    std::atomic<bool> m_pingBusy{false};
};

TFormMacDodaj* FormMacDodaj();

// The editor on one existing device (rights level 4): posts, logs and re-reads
// the shared device list after "Zapisz"; true when saved.
bool EditMacDevice(int macIndex);
// A new device of subscriber userIndex, the link type and connection point
// preset when not 0; after "Zapisz" the question, the post and the log line.
// True when saved.
bool AddMacDevice(int userIndex, int linkType, int connectionPoint);
// The editor over a Mac row its caller opened and put into insert or edit
// state, under the caption; true after "Zapisz". The caller asks, posts
// (PostMacDevice) or cancels.
bool EditMacDeviceRow(TQuery& row, const QString& caption);
// The subscriber card's and the device list's door: 0 adds a device of
// userIndex (the link type and point of the shared list's current device of
// that subscriber preset), any other edits that device.
bool OpenMacDeviceEditor(int macIndex, int userIndex);
