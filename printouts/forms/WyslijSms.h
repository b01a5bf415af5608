#pragma once
// "Wyślij SMS": one SMS to a subscriber, to a technician about a subscriber
// or device, or to any number; or one text to every subscriber of a list.
// The sending itself is printouts/SmsDane.
#include "core/DedicatedSession.h"
#include "core/Korespondencja.h"
#include "core/forms/FormEx.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TSpeedButtonEx;

class TFormWyslijSms : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWyslijSms(QWidget* parent = nullptr);

    QString RecipientKind = QStringLiteral("U");
    int UserIndex = 0; // reset when the window hides
    int MacIndex = 0;
    QString Phone1, Phone2;
    bool BulkMode = false; // reset when the window hides
    QString BulkCountSql, BulkListSql;
    TArgs BulkArgs;
    QString SignatureText;     // SMSPodpis, read on show
    bool WithoutPolish = true; // SMSBezPL, read on show: how many SMS the text makes

    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* ComboBox1 = nullptr; // the number
    QLabel* Label1 = nullptr;       // the number's state
    QLabel* Label2 = nullptr;       // length indicator
    QLabel* Label3 = nullptr;       // gateway balance
    QProgressBar* Gauge1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    TSpeedButtonEx* SpeedButtonEx16 = nullptr; // "Wyślij wiadomość"
    TSpeedButtonEx* SpeedButtonEx18 = nullptr; // the insert menu
    QPushButton* OkBtn = nullptr;              // "Zamknij"
    QMenu* InsertMenu = nullptr;               // built on show, released on hide

    void SendClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    void buildInsertMenu();
    void updateLength();
    void append(const QString& text);
    void insertVariable();
    void insertUserAddress(bool installation);
    void insertFromMac(const QString& sql, const TArgs& args);
    void sendBulk();
};

TFormWyslijSms* FormWyslijSms();
// The window for a request, modal (ProgramHooks().showSms).
void ShowSmsWindow(const TSmsRequest& request);
