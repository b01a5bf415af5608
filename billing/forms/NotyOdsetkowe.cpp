#include "billing/forms/NotyOdsetkowe.h"

#include "billing/NotyOdsetkoweDane.h"
#include "billing/forms/BillingHooks.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/forms/DateEdit.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/OkCancelRow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TFormNotyOdsetkowe* FormNotyOdsetkowe()
{
    static TFormNotyOdsetkowe* form = nullptr;
    if (!form) form = new TFormNotyOdsetkowe();
    return form;
}

void ShowNotyOdsetkowe(int userIndex)
{
    TFormNotyOdsetkowe* form = FormNotyOdsetkowe();
    form->UserIndex = userIndex;
    form->exec();
}

TFormNotyOdsetkowe::TFormNotyOdsetkowe(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormNotyOdsetkowe"));
    setWindowTitle(QStringLiteral("Noty odsetkowe - generowanie"));
    buildUi();
}

void TFormNotyOdsetkowe::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    Label10 = new QLabel(this);
    Label10->setObjectName(QStringLiteral("Label10"));
    QFont bold = Label10->font();
    bold.setBold(true);
    Label10->setFont(bold);
    layout->addWidget(Label10);

    auto* g = new QGridLayout;
    const auto picker = [this](const char* name) {
        auto* p = new TDateTimePicker(this);
        p->setObjectName(QLatin1String(name));
        return p;
    };
    DateTimePicker3 = picker("DateTimePicker3");
    DateTimePicker4 = picker("DateTimePicker4");
    DateTimePicker1 = picker("DateTimePicker1");
    DateTimePicker2 = picker("DateTimePicker2");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, ComboBox1})
        w->installEventFilter(this);

    int row = 0;
    const auto caption = [&](const QString& text) { g->addWidget(new QLabel(text, this), row, 0); };
    caption(QStringLiteral("Rozliczenia za okres"));
    auto* period = new QHBoxLayout;
    period->addWidget(DateTimePicker3);
    period->addWidget(new QLabel(QStringLiteral("-"), this));
    period->addWidget(DateTimePicker4);
    g->addLayout(period, row++, 1, 1, 2);
    caption(QStringLiteral("Stopa roczna oprocentowania"));
    g->addWidget(Edit1, row, 1);
    g->addWidget(new QLabel(QStringLiteral("%"), this), row++, 2);
    caption(QStringLiteral("Data wystawienia"));
    g->addWidget(DateTimePicker1, row++, 1);
    caption(QStringLiteral("Termin płatności"));
    g->addWidget(DateTimePicker2, row, 1);
    g->addWidget(Label4, row++, 2);
    caption(QStringLiteral("Forma płatności"));
    g->addWidget(ComboBox1, row++, 1, 1, 2);
    caption(QStringLiteral("Minimalna kwota Noty"));
    g->addWidget(Edit2, row, 1);
    g->addWidget(new QLabel(QStringLiteral("PLN"), this), row++, 2);
    g->setColumnStretch(2, 1);
    layout->addLayout(g);
    layout->addStretch();

    const TOkCancelRow closing =
        AddOkCancelRow(this, layout, QStringLiteral("Wykonaj"), [this] { OkBtnClick(); });
    OkBtn = closing.ok;
    CancelBtn = closing.cancel;
    KeepDatesInOrder(DateTimePicker1, DateTimePicker2, [this] { updateDays(); });
    KeepDatesInOrder(DateTimePicker3, DateTimePicker4);
    // A field left empty counts as 0.
    for (QLineEdit* e : {Edit1, Edit2})
        connect(e, &QLineEdit::editingFinished, this, [e] {
            if (e->text().isEmpty()) e->setText(QStringLiteral("0"));
        });
    setMinimumWidth(460);
}

void TFormNotyOdsetkowe::updateDays()
{
    Label4->setText(QStringLiteral("%1 dni").arg(DateTimePicker1->Date().daysTo(DateTimePicker2->Date())));
}

void TFormNotyOdsetkowe::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] { formShow(); });
}

void TFormNotyOdsetkowe::formShow()
{
    const QDate today = QDate::currentDate();
    const TNotyRemembered r = ReadNotyRemembered(today);
    {
        const QSignalBlocker b1(DateTimePicker1), b2(DateTimePicker2), b3(DateTimePicker3),
            b4(DateTimePicker4);
        DateTimePicker3->SetDate(r.from);
        DateTimePicker4->SetDate(r.to);
        DateTimePicker1->DateEdit()->setMaximumDate(today);
        DateTimePicker1->SetDate(r.issueDate);
        DateTimePicker2->SetDate(r.dueDate);
    }
    updateDays();
    Edit1->setText(r.rateText);
    Edit2->setText(r.minimumText);

    Label10->setText(
        UserIndex == 0
            ? QString()
            : GlobalSession()->GetQueryValueAsString(
                  QStringLiteral("select vU_NazwiskoImie from vUserdb where U_INDEX=:p1"), {UserIndex}));
    ComboBox1->clear();
    ComboBox1->addItems(GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select FP_NAZWA from FormyPlatnosci order by FP_NAZWA")));
    // A remembered form that is no longer on the list is still offered.
    if (ComboBox1->findText(r.paymentForm) < 0) ComboBox1->insertItem(0, r.paymentForm);
    ComboBox1->setCurrentIndex(ComboBox1->findText(r.paymentForm));
}

void TFormNotyOdsetkowe::hideEvent(QHideEvent* e)
{
    UserIndex = 0;
    TFormEx::hideEvent(e);
}

bool TFormNotyOdsetkowe::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress) return TFormEx::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    if (watched == ComboBox1) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) focusNextChild();
        return true;
    }
    // The rate and the least amount keep every key: their reader refuses at "Wykonaj"
    // naming the field, where a dropped "O" would leave another rate shown.
    return TFormEx::eventFilter(watched, e);
}

TNotyInput TFormNotyOdsetkowe::Inputs() const
{
    TNotyInput in;
    in.from = DateTimePicker3->Date();
    in.to = DateTimePicker4->Date();
    in.rateText = Edit1->text();
    in.issueDate = DateTimePicker1->Date();
    in.dueDate = DateTimePicker2->Date();
    in.paymentForm = ComboBox1->currentText();
    in.minimumText = Edit2->text();
    in.userIndex = UserIndex;
    in.mainUserIdList = MainUserIdList;
    return in;
}

void TFormNotyOdsetkowe::OkBtnClick()
{
    if (!ConfirmDateFields(this)) return;
    bool done = false;
    RunGuarded([this, &done] {
        const TNotyInput in = Inputs();
        const TNotyResult r = GenerateInterestNotes(in);
        if (!r.refusal.isEmpty()) {
            TMD::MessageDlg(r.refusal, mtError, mbOK);
            return;
        }
        done = true;
        RememberNotyInputs(in);
        const int user = UserIndex;
        if (BillingHooks().interestNotesList)
            BillingHooks().interestNotesList(user);
        else
            ShowProgramPartMissing(QStringLiteral("Noty odsetkowe - lista"));
    });
    if (done) accept();
}
