#pragma once
// "Wydruk książeczki opłat": payment booklets for the subscriber of the card
// or for the main grid's subscribers of one company, printed on paper or as
// one PDF per subscriber packed for the envelo hybrid-mail service.
#include "core/OperatorCallbacks.h"
#include "core/forms/FormEx.h"

#include <functional>

class QCheckBox;
class QFormLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TDateTimePicker;

class TFormKsiazeczkaOplat : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormKsiazeczkaOplat(QWidget* parent = nullptr);

    // 1: the subscriber UserIndex (the card's); 0: the main grid's subscribers.
    int ForOneUser = 0;
    int UserIndex = 0;
    int PodmiotIndex = 1; // the card passes the subscriber's company

    TDateTimePicker* DateTimePicker1 = nullptr; // "Data początkowa"
    QSpinBox* SpinEdit1 = nullptr;              // "Zakres miesięcy"
    QLineEdit* Edit1 = nullptr;                 // "Tytuł wpłaty"
    QPlainTextEdit* Memo1 = nullptr;            // "Komentarz"
    QCheckBox* CheckBox2 = nullptr;             // "Nie umieszczaj okresu w tytule wpłaty"
    QCheckBox* CheckBox1 = nullptr;             // "Zbuduj paczkę zip dla envelo (Neolist)"
    QComboBox* ComboBox1 = nullptr;             // the company, main grid only
    QProgressBar* Gauge1 = nullptr;
    QLabel* ImageLogo = nullptr;  // opens the service's site
    QPushButton* OkBtn = nullptr; // "Drukuj"
    QPushButton* CancelBtn = nullptr;

    void OkBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void remember();
    void printPaper(int podmiot);
    QFormLayout* m_form = nullptr;
};

TFormKsiazeczkaOplat* FormKsiazeczkaOplat();
// The booklet of one subscriber (the card), or of the main grid's (UserIndex 0).
void ShowKsiazeczkaOplat(int userIndex);

// The hybrid-mail package of the forms in KsiazeczkaOplat: one PDF per
// subscriber on the PDF printer (old booklet PDFs deleted first), then the
// list, the spreadsheet and the archive (BuildEnveloBookletPackage). Tells
// the operator the archive's place, or the zip error. Step advances the
// gauge per PDF. Returns the archive ("" when it could not be made).
QString PrintBookletPackage(int podmiot, bool oneUser, const QString& titleText, const QString& commentText,
                            const TOperatorCallbacks& op, const std::function<void()>& step = {});
