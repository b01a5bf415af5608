#include "billing/forms/OplataDowolnaKwota.h"

#include "billing/KsiazeczkaOplatDane.h"
#include "core/AmountText.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/OkCancelRow.h"
#include "printouts/DrukKsiazeczkaOplat.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString kAmountKey = QStringLiteral("TFormOplataDowolnaKwotaEdit2");
const QString kFreeAmountTitleKey = QStringLiteral("TFormOplataDowolnaKwotaEdit1");
const QString kFreeAmountCommentKey = QStringLiteral("TFormOplataDowolnaKwotaMemo1");

} // namespace

std::optional<Amount4> TransferFormAmount(const QString& text)
{
    // Digits and a decimal comma ("15," is 15); more than two decimals are
    // refused, never rounded.
    TAmountTextRules rules;
    rules.grouping = false;
    rules.emptyDecimals = true;
    rules.emptyIsZero = true;
    rules.maxWholeDigits = MoneyTextRules().maxWholeDigits;
    const TAmountRead read = ReadAmountText(text, rules);
    if (!read.ok) return std::nullopt;
    return read.value;
}

void PrintTransferForms(int userIndex, int podmiotIndex, int count, Amount4 amount, const QString& titleText,
                        const QString& commentText)
{
    TDedicatedSession* s = GlobalSession();
    struct TDrop
    {
        ~TDrop()
        {
            try {
                DropBookletTable(GlobalSession());
            } catch (...) {
            }
        }
    } drop;
    FillTransferFormsTable(s, userIndex, count, amount, QDate::currentDate());
    TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
    form->PrinterName = ReadIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QString());
    form->UserSql = QStringLiteral("select * from vUserdb where U_INDEX=") + QString::number(userIndex);
    form->Heading = QStringLiteral("FORMULARZ WPŁATY/PRZELEWU");
    form->TitleText = titleText;
    form->CommentText = commentText;
    form->PerUser = true;
    form->PodmiotIndex = podmiotIndex;
    form->PrintPreview();
}

TFormOplataDowolnaKwota* FormOplataDowolnaKwota()
{
    static TFormOplataDowolnaKwota* form = nullptr;
    if (!form) form = new TFormOplataDowolnaKwota();
    return form;
}

void ShowOplataDowolnaKwota(int userIndex)
{
    // The subscriber's own company; the main grid's booklets choose theirs in the window.
    const int podmiotIndex =
        userIndex > 0 ? GlobalSession()->GetQueryValueAsInteger(
                            QStringLiteral("select U_PODMIOT from Userdb where U_INDEX=:p1"), {userIndex})
                      : 1;
    TFormOplataDowolnaKwota* form = FormOplataDowolnaKwota();
    form->UserIndex = userIndex;
    form->PodmiotIndex = podmiotIndex;
    form->exec();
}

TFormOplataDowolnaKwota::TFormOplataDowolnaKwota(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormOplataDowolnaKwota"));
    setWindowTitle(QStringLiteral("Wydruk formularza przelewu"));
    buildUi();
}

void TFormOplataDowolnaKwota::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(1, 48);
    SpinEdit1->setValue(1);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->installEventFilter(this);
    LabelWaluta = new QLabel(QStringLiteral("zł"), this);
    LabelWaluta->setObjectName(QStringLiteral("LabelWaluta"));
    auto* amount = new QHBoxLayout;
    Edit2->setMaximumWidth(140);
    amount->addWidget(Edit2);
    amount->addWidget(LabelWaluta);
    amount->addStretch();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedHeight(70);
    f->addRow(QStringLiteral("Ilość formularzy"), SpinEdit1);
    f->addRow(QStringLiteral("Kwota"), amount);
    f->addRow(QStringLiteral("Tytuł wpłaty"), Edit1);
    f->addRow(QStringLiteral("Komentarz"), Memo1);
    layout->addLayout(f);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->hide();
    layout->addWidget(Gauge1);
    const TOkCancelRow row = AddOkCancelRow(this, layout, QStringLiteral("Drukuj"), [this] { OkBtnClick(); });
    OkBtn = row.ok;
    CancelBtn = row.cancel;
    setMinimumWidth(400);
}

void TFormOplataDowolnaKwota::restore()
{
    Edit2->setText(ReadIniString(0, kAmountKey, QStringLiteral("0")));
    Edit1->setText(ReadIniString(0, kFreeAmountTitleKey, QStringLiteral("Zapłata zobowiązań")));
    Memo1->setPlainText(ReadIniString(0, kFreeAmountCommentKey, QString()));
}

void TFormOplataDowolnaKwota::remember()
{
    WriteIniString(0, kFreeAmountCommentKey, Memo1->toPlainText());
    WriteIniString(0, kFreeAmountTitleKey, Edit1->text());
    WriteIniString(0, kAmountKey, Edit2->text());
}

void TFormOplataDowolnaKwota::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] { restore(); });
}

bool TFormOplataDowolnaKwota::eventFilter(QObject* watched, QEvent* e)
{
    // The amount keeps every key: TransferFormAmount refuses it at "OK", where a
    // dropped point would leave "120.50" shown as 12050.
    return TFormEx::eventFilter(watched, e);
}

void TFormOplataDowolnaKwota::OkBtnClick()
{
    // A mistyped amount would print forms with no amount at all.
    const std::optional<Amount4> amount = TransferFormAmount(Edit2->text());
    if (!amount) {
        TMD::MessageDlg(QStringLiteral("Nieprawidłowa kwota „%1”. Wpisz kwotę cyframi, z najwyżej jednym "
                                       "przecinkiem, np. 120,50.")
                            .arg(Edit2->text()),
                        mtError, mbOK);
        Edit2->setFocus();
        return;
    }
    bool done = false;
    RunGuarded([this, &done, amount] {
        Gauge1->setRange(0, 6);
        Gauge1->setValue(0);
        Gauge1->show();
        struct TAtEnd
        {
            TFormOplataDowolnaKwota* form;
            ~TAtEnd()
            {
                form->remember();
                form->Gauge1->hide();
            }
        } atEnd{this};
        PrintTransferForms(UserIndex, PodmiotIndex, SpinEdit1->value(), *amount, Edit1->text(),
                           Memo1->toPlainText());
        done = true;
    });
    if (done) accept();
}
