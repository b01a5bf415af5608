#pragma once
// "Wydruk formularza przelewu": a number of transfer forms with one typed
// amount for the subscriber of the card that opened the window.
#include "core/Amount4.h"
#include "core/forms/FormEx.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class TFormOplataDowolnaKwota : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormOplataDowolnaKwota(QWidget* parent = nullptr);

    // The card's subscriber and his company.
    int UserIndex = 0;
    int PodmiotIndex = 1;

    QSpinBox* SpinEdit1 = nullptr;   // "Ilość formularzy"
    QLineEdit* Edit2 = nullptr;      // "Kwota": digits and a decimal comma
    QLabel* LabelWaluta = nullptr;   // "zł"
    QLineEdit* Edit1 = nullptr;      // "Tytuł wpłaty"
    QPlainTextEdit* Memo1 = nullptr; // "Komentarz"
    QProgressBar* Gauge1 = nullptr;
    QPushButton* OkBtn = nullptr; // "Drukuj"
    QPushButton* CancelBtn = nullptr;

    void OkBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void restore();
    void remember();
};

TFormOplataDowolnaKwota* FormOplataDowolnaKwota();
void ShowOplataDowolnaKwota(int userIndex);

// The typed amount: digits with at most one decimal comma, 0 for an empty
// text (forms filled in by hand); nothing for a mistyped one ("1,,5").
std::optional<Amount4> TransferFormAmount(const QString& text);
// Fills KsiazeczkaOplat with Count forms of Amount from today for the
// subscriber, previews them on the paper printer and drops the table.
void PrintTransferForms(int userIndex, int podmiotIndex, int count, Amount4 amount, const QString& titleText,
                        const QString& commentText);
