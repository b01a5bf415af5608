#pragma once
// "Wiadomość email": a message with attachments to one subscriber or to every
// subscriber of a list, subject and body holding his text variables; 'E'
// templates fill them. The sending itself is printouts/WyslijEmailDane.
#include "core/DedicatedSession.h"
#include "core/Korespondencja.h"
#include "core/forms/FormEx.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class TSpeedButtonEx;

class TFormWyslijEmail : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWyslijEmail(QWidget* parent = nullptr);

    QString EmailAddress;
    QString RecipientName;
    int UserIndex = 0;
    bool BulkMode = false; // callers reset it after the window closes
    QString BulkCountSql, BulkListSql;
    TArgs BulkArgs;
    QString BulkDescription;

    QLineEdit* Edit1 = nullptr;      // subject
    QPlainTextEdit* Memo2 = nullptr; // body
    QLineEdit* Edit2 = nullptr;      // attachments "a;b;"
    QToolButton* SpeedButton6 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // serial correspondence only (bulk)
    QCheckBox* CheckBox2 = nullptr; // pause
    QSpinBox* SpinEdit1 = nullptr;
    QLabel* Label3 = nullptr; // the recipient
    QProgressBar* Gauge1 = nullptr;
    TSpeedButtonEx* SpeedButtonEx16 = nullptr; // "Wyślij wiadomość"
    TSpeedButtonEx* SpeedButtonEx18 = nullptr; // the insert menu
    QPushButton* OkBtn = nullptr;              // "Zamknij"
    QMenu* InsertMenu = nullptr;               // built on show, released on hide

    // The open dialog of "Dodaj załącznik" (tests put their own).
    std::function<QString()> ChooseAttachment;

    void SendClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    void buildInsertMenu();
    void updateRecipient();
    void sendSingle();
    void sendBulk();
};

TFormWyslijEmail* FormWyslijEmail();
// The composer for a request, modal (ProgramHooks().composeEmail).
void ComposeEmailWindow(const TEmailRequest& request);
