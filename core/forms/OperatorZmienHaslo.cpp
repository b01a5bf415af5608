/*
 * The signed-in operator's own settings dialog. Each non-spontaneous show clears the three
 * password boxes, re-reads Data->QOperator and looks up the session's row by OperatorId, and
 * m_found records whether it was found. Saving with all three password boxes empty stores only a
 * changed phone or e-mail. Otherwise the old and new passwords are checked by PasswordChangeError,
 * and the new hash and the contact fields are posted together. Cancelling drops an edit still open
 * on the row.
 */
#include "core/forms/OperatorZmienHaslo.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFormOperatorZmienHaslo::TFormOperatorZmienHaslo(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormOperatorZmienHaslo"));
    buildUi();
}

void TFormOperatorZmienHaslo::buildUi()
{
    setWindowTitle(QStringLiteral("Zmień hasło"));
    Login = new QLabel(this);
    Edit3 = new QLineEdit(this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    for (QLineEdit* e : {Edit3, Edit1, Edit2})
        e->setEchoMode(QLineEdit::Password);
    OpTelefon = new QLineEdit(this);
    OpEmail = new QLineEdit(this);
    ZapiszBtn = new QPushButton(QStringLiteral("Zapisz"), this);
    AnulujBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    AnulujBtn->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Login"), Login);
    form->addRow(QStringLiteral("Stare hasło"), Edit3);
    form->addRow(QStringLiteral("Nowe hasło"), Edit1);
    form->addRow(QStringLiteral("Nowe hasło (powtórzenie)"), Edit2);
    form->addRow(QStringLiteral("Telefon"), OpTelefon);
    form->addRow(QStringLiteral("Adres email"), OpEmail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ZapiszBtn);
    buttons->addWidget(AnulujBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { zapiszClick(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] {
        // An edit can stay open here when an earlier Post in zapiszClick failed; cancelling it
        // leaves the dataset browsing.
        if (TQuery* q = dataset(); q && q->State() == dsEdit) q->Cancel();
        reject();
    });
}

TQuery* TFormOperatorZmienHaslo::dataset() const
{
    return Data ? Data->QOperator.get() : nullptr;
}

void TFormOperatorZmienHaslo::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    Edit3->clear();
    Edit1->clear();
    Edit2->clear();
    TQuery* q = dataset();
    // Reset before the lookup, so a failed or skipped lookup shows the session's login with empty,
    // disabled contact fields.
    m_found = false;
    if (q) {
        // Re-read: the row may have been added or changed on another workstation
        // since the list was opened at start.
        if (q->Active())
            RefreshQuery(q, col::OP_INDEX);
        else
            q->Open();
        // The signed-in operator is the session's row, never the login text: a
        // reused login also names the deleted or deactivated namesakes. The
        // service session has no row (its id 9999 is no row's key).
        m_found = !ServiceSession && OperatorId != 0 && q->Locate(col::OP_INDEX, OperatorId);
    }
    Login->setText(m_found ? q->FieldByName(col::OP_LOGIN)->AsString() : OperatorLogin);
    OpTelefon->setText(m_found ? q->FieldByName(col::OP_TELEFON)->AsString() : QString());
    OpEmail->setText(m_found ? q->FieldByName(col::OP_EMAIL)->AsString() : QString());
    OpTelefon->setEnabled(m_found);
    OpEmail->setEnabled(m_found);
    Edit3->setFocus();
}

// Precondition: the dataset is open and on the operator's row. Unchanged values return whether an
// edit is already open, so the caller posts only when there is something to write.
bool TFormOperatorZmienHaslo::storeContact()
{
    TQuery* q = dataset();
    const QString phone = q->FieldByName(col::OP_TELEFON)->AsString();
    const QString mail = q->FieldByName(col::OP_EMAIL)->AsString();
    if (OpTelefon->text() == phone && OpEmail->text() == mail) return q->State() == dsEdit;
    if (q->State() != dsEdit) q->Edit();
    q->FieldByName(col::OP_TELEFON)->SetAsString(OpTelefon->text());
    q->FieldByName(col::OP_EMAIL)->SetAsString(OpEmail->text());
    return true;
}

void TFormOperatorZmienHaslo::zapiszClick()
{
    TQuery* q = dataset();
    // All three password boxes empty means a contact-only save. Nothing is posted without the
    // operator's own row or without a change, and the dialog closes either way.
    if (Edit3->text().isEmpty() && Edit1->text().isEmpty() && Edit2->text().isEmpty()) {
        if (m_found && storeContact()) q->Post();
        accept();
        return;
    }
    // Without the row the stored hash is empty and the login comes from the session.
    const QString storedHash = m_found ? q->FieldByName(col::OP_HASLO)->AsString() : QString();
    const QString login = m_found ? q->FieldByName(col::OP_LOGIN)->AsString() : OperatorLogin;
    // An empty result means the change is allowed; any message is shown and the dialog stays open
    // for another try.
    const QString error = PasswordChangeError(Edit3->text(), storedHash, login, Edit1->text(), Edit2->text());
    // Without a row of its own (the service session) no password matches the empty hash.
    if (!error.isEmpty()) {
        TMD::MessageDlg(error, mtError, mbOK);
        return;
    }
    // Contact changes are written first, so they go out in the same post as the new hash.
    storeContact();
    if (q->State() != dsEdit) q->Edit();
    // The hash is built from the new password and the login, which comes from the row when it was
    // found.
    q->FieldByName(col::OP_HASLO)->SetAsString(OperatorPasswordHash(Edit1->text(), login));
    q->Post();
    TMD::MessageDlg(QStringLiteral("Hasło zostało zmienione"), mtInformation, mbOK);
    accept();
}
