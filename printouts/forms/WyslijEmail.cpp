/*
 * Composes one e-mail (a subject, attachment paths joined with ';', and a body that can take text
 * variables or stored "E" templates) and sends it either to one recipient or to every row the bulk
 * statements return. ComposeEmailWindow copies a request into the one shared window and runs it
 * modally. Showing the window rebuilds the insert menu and the recipient caption, and hiding it
 * deletes the menu. BulkMode picks the send path and is cleared after each modal run, while the
 * other request fields keep their last values.
 */
#include "printouts/forms/WyslijEmail.h"

#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/forms/SpeedButtonEx.h"
#include "core/forms/ZmienneTekstowe.h"
#include "output/Email.h"
#include "printouts/SmsDane.h"
#include "printouts/WyslijEmailDane.h"
#include "printouts/forms/WiadomoscUi.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TFormWyslijEmail::TFormWyslijEmail(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormWyslijEmail"));
    setWindowTitle(QStringLiteral("Wiadomość email"));
    buildUi();
    // A replaceable hook; the button's handler skips it when it is empty, and an empty returned
    // path adds nothing.
    ChooseAttachment = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Dodaj załącznik"));
    };
}

void TFormWyslijEmail::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    layout->addWidget(Label3);

    auto* g = new QGridLayout;
    Edit1 = new QLineEdit(QStringLiteral("Wiadomość od administratora"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(
        QStringLiteral("Zmienne: <#Y> - rok; <#M> - miesiąc cyfrą; <#m> - miesiąc słownie; <#D> - "
                       "dzień z bieżącej daty"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    SpeedButton6 = new QToolButton(this);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setText(QStringLiteral("..."));
    SpeedButton6->setToolTip(QStringLiteral("Dodaj załącznik"));
    g->addWidget(new QLabel(QStringLiteral("Temat"), this), 0, 0);
    g->addWidget(Edit1, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Załączniki"), this), 1, 0);
    g->addWidget(Edit2, 1, 1);
    g->addWidget(SpeedButton6, 1, 2);
    layout->addLayout(g);

    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setToolTip(QStringLiteral("Prawy przycisk myszki - wstawianie zmiennych tekstowych"));
    Memo2->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Memo2, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("Tylko z zaznaczoną opcją korespondencji seryjnej"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    layout->addWidget(CheckBox1);
    // The shared pause, seconds, progress, insert, send and close rows come back as widgets that
    // this form keeps under its own member names.
    const TMessageWindowRows rows = AddMessageWindowRows(
        this, layout, QStringLiteral("Zrób przerwę pomiędzy zadaniami wysylki na email (sek.)"), &InsertMenu);
    CheckBox2 = rows.pause;
    SpinEdit1 = rows.seconds;
    Gauge1 = rows.gauge;
    SpeedButtonEx18 = rows.insert;
    SpeedButtonEx16 = rows.send;
    OkBtn = rows.close;

    // InsertMenu is null before the first show and after a hide, so the check keeps a right-click
    // in those states from touching a deleted menu.
    connect(Memo2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (InsertMenu) InsertMenu->popup(Memo2->mapToGlobal(at));
    });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] {
        const QString file = ChooseAttachment ? ChooseAttachment() : QString();
        // Each pick appends the path followed by ';', so two picks give "a.pdf;b.pdf;" with the
        // trailing separator kept.
        if (!file.isEmpty()) Edit2->setText(Edit2->text() + file + QLatin1Char(';'));
    });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { updateRecipient(); });
    connect(SpeedButtonEx16, &QToolButton::clicked, this, [this] { SendClick(); });
    resize(600, 440);
}

TFormWyslijEmail* FormWyslijEmail()
{
    // The window is created on the first call and never deleted here, so any state set by earlier
    // requests carries over to later calls.
    static TFormWyslijEmail* form = nullptr;
    if (!form) form = new TFormWyslijEmail();
    return form;
}

void ComposeEmailWindow(const TEmailRequest& r)
{
    TFormWyslijEmail* form = FormWyslijEmail();
    form->EmailAddress = r.EmailAddress;
    form->RecipientName = r.RecipientName;
    form->UserIndex = r.UserIndex;
    form->BulkMode = r.BulkMode;
    form->BulkCountSql = r.BulkCountSql;
    form->BulkListSql = r.BulkListSql;
    form->BulkArgs = r.BulkArgs;
    form->BulkDescription = r.BulkDescription;
    form->exec();
    // Cleared after the modal run so that a later request which does not set bulk mode starts as a
    // single send.
    form->BulkMode = false;
}

void TFormWyslijEmail::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // The menu is rebuilt on each show because hideEvent deletes it, which also picks up templates
    // added meanwhile. Attachments are cleared on each show, but the subject and body are kept.
    RunGuarded([this] {
        buildInsertMenu();
        Edit2->clear();
        Memo2->setFocus();
        CheckBox1->setVisible(BulkMode);
        updateRecipient();
    });
}

void TFormWyslijEmail::hideEvent(QHideEvent* e)
{
    delete InsertMenu;
    InsertMenu = nullptr;
    TFormEx::hideEvent(e);
}

void TFormWyslijEmail::updateRecipient()
{
    // Single mode shows the recipient's name; bulk mode shows the description, extended while the
    // serial-mail box is checked.
    if (!BulkMode) return Label3->setText(RecipientName);
    Label3->setText(BulkDescription + (CheckBox1->isChecked()
                                           ? QStringLiteral(" i opcją korespondencji seryjnej")
                                           : QString()));
}

void TFormWyslijEmail::buildInsertMenu()
{
    // Deleting first keeps a second show without a hide from leaving the old menu behind.
    delete InsertMenu;
    InsertMenu = new QMenu(this);
    InsertMenu->setObjectName(QStringLiteral("InsertMenu"));
    connect(InsertMenu->addAction(QStringLiteral("Wstaw zmienną tekstową")), &QAction::triggered, this,
            [this] {
                RunGuarded([this] {
                    QString token;
                    if (TFormZmienneTekstowe::Pick(QStringLiteral("User"), &token))
                        Memo2->insertPlainText(token);
                });
            });
    InsertMenu->addSeparator();
    for (const TTemplateItem& t : MessageTemplates(QStringLiteral("E"))) {
        // The index is copied so that each action's lambda holds its own template rather than the
        // loop variable.
        const int index = t.index;
        connect(InsertMenu->addAction(t.name), &QAction::triggered, this, [this, index] {
            RunGuarded([this, index] {
                TDedicatedSession* s = GlobalSession();
                // The template body is appended after the existing text, while its subject
                // replaces the subject field.
                Memo2->setPlainText(
                    Memo2->toPlainText() +
                    s->GetQueryValueAsString(
                        QStringLiteral("select SZ_TRESC from Szablony where SZ_INDEX=:p1"), {index}));
                Edit1->setText(s->GetQueryValueAsString(
                    QStringLiteral("select SZ_TEMAT from Szablony where SZ_INDEX=:p1"), {index}));
            });
        });
    }
}

void TFormWyslijEmail::SendClick()
{
    RunGuarded([this] { BulkMode ? sendBulk() : sendSingle(); });
}

void TFormWyslijEmail::sendSingle()
{
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz wysłać wiadomość do użytkownika ") + RecipientName +
                            QStringLiteral(" ?"),
                        mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    WaitProcessingMessages(100);
    int r = 1;
    try {
        r = SendComposedEmail(EmailAddress, Edit2->text(), Edit1->text(), Memo2->toPlainText(), UserIndex,
                              MessageBoxCallbacks());
    } catch (const std::exception&) {
        TMD::MessageDlg(QStringLiteral("Nie można wysłać wiadomości. Proszę sprawdzić konfiguracje."),
                        mtError, mbOK);
        return;
    }
    // The window closes only when TellMailOutcome reports success; otherwise it stays open with
    // the message intact so it can be sent again.
    if (TellMailOutcome(r, QStringLiteral("Wiadomość została wysłana"),
                        QStringLiteral("Nie można wysłać wiadomości"), MessageBoxCallbacks()))
        accept();
}

void TFormWyslijEmail::sendBulk()
{
    // The condition stays in the statements, as the window always kept it.
    // One composer per recipient is no way to send a run: it goes out directly or not at all.
    if (RefuseWithoutDirectMail(MessageBoxCallbacks())) return;
    // The same condition goes onto both the count and the list statements, so the number the
    // operator confirms matches the rows that are mailed.
    if (CheckBox1->isChecked()) BulkCountSql += SerialMailCondition;
    // The count is read before the question so the prompt can state how many recipients the send
    // will reach.
    const int count = GlobalSession()->GetQueryValueAsInteger(BulkCountSql, BulkArgs);
    if (TMD::MessageDlg(
            QStringLiteral("Czy chcesz wysłać wiadomość do użytkowników widocznych w tabeli? (%1 adresatów)")
                .arg(count),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (CheckBox1->isChecked()) BulkListSql += SerialMailCondition;
    const TBulkMailResult r =
        SendBulkEmail(BulkListSql, BulkArgs, Edit2->text(), Edit1->text(), Memo2->toPlainText(),
                      CheckBox2->isChecked() ? SpinEdit1->value() : 0, StartBulkGauge(Gauge1, count),
                      MessageBoxCallbacks());
    // The bar is hidden before the summary, so it does not linger after the run.
    Gauge1->hide();
    TellBulkSend(r.sent, r.failed, r.refusals, MessageBoxCallbacks());
    // Any error the run reported is shown after the sent/failed summary, not instead of it.
    if (!r.error.isEmpty()) TMD::MessageDlg(r.error, mtError, mbOK);
}
