/*
 * Edits one subscriber's calendar date and note stored in that subscriber's Userdb row.
 * ShowTerminarz sets UserIndex on a shared window and runs it modally. A non-spontaneous show
 * opens a live query for the row and puts it in edit mode. Saving hands the record to
 * SaveTerminarz and accepts the dialog, and hiding cancels any pending edit and closes the query.
 * The picker's check box tells whether a date is set at all.
 */
#include "mainwindow/forms/Terminarz.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateEdit.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/OkCancelRow.h"
#include "mainwindow/TerminarzDane.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

// Created lazily on first use, without a parent, and not deleted here, so later calls get the same
// window.
TFormTerminarz* FormTerminarz()
{
    static TFormTerminarz* form = nullptr;
    if (!form) form = new TFormTerminarz();
    return form;
}

bool ShowTerminarz(int userIndex)
{
    // Zero and negative indices never open the window and count as not saved.
    if (userIndex <= 0) return false;
    TFormTerminarz* form = FormTerminarz();
    form->UserIndex = userIndex;
    // True only when ZapiszClick reached accept(). Anuluj or closing the window gives false.
    return form->exec() == QDialog::Accepted;
}

// QUserdb exists before buildUi runs, so every handler can rely on it being non-null.
TFormTerminarz::TFormTerminarz(QWidget* parent) : TFormEx(parent), QUserdb(std::make_unique<TQuery>())
{
    setObjectName(QStringLiteral("FormTerminarz"));
    buildUi();
}

TFormTerminarz::~TFormTerminarz() = default;

void TFormTerminarz::buildUi()
{
    setWindowTitle(QStringLiteral("Terminarz"));
    auto* root = new QVBoxLayout(this);
    LabelNazwisko = new QLabel(this);
    LabelNazwisko->setObjectName(QStringLiteral("LabelNazwisko"));
    QFont bold = LabelNazwisko->font();
    bold.setBold(true);
    LabelNazwisko->setFont(bold);
    root->addWidget(LabelNazwisko);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Data:"), this));
    DateTimePicker1 = new TDateTimePicker(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->SetShowCheckbox(true);
    dateRow->addWidget(DateTimePicker1);
    ClearBtn = new QToolButton(this);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    ClearBtn->setText(QStringLiteral("X"));
    ClearBtn->setToolTip(QStringLiteral("Wyczyść"));
    dateRow->addWidget(ClearBtn);
    dateRow->addStretch(1);
    root->addLayout(dateRow);

    root->addWidget(new QLabel(QStringLiteral("Opis:"), this));
    EditOpis = new QLineEdit(this);
    EditOpis->setObjectName(QStringLiteral("EditOpis"));
    EditOpis->setMaxLength(150);
    EditOpis->setMinimumWidth(380);
    root->addWidget(EditOpis);

    const TOkCancelRow row = AddOkCancelRow(this, root, QStringLiteral("Zapisz"),
                                            [this] { RunGuarded([this] { ZapiszClick(); }); });
    ZapiszBtn = row.ok;
    AnulujBtn = row.cancel;
    connect(ClearBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { ClearClick(); }); });
}

// The SQL is built from the integer index, so only digits are appended. RequestLive makes the
// result editable, which Edit() needs.
void TFormTerminarz::open()
{
    QUserdb->Close();
    QUserdb->SetSQL(QStringLiteral("select * from Userdb where U_INDEX=") + QString::number(UserIndex));
    QUserdb->RequestLive = true;
    QUserdb->Open();
    // No matching row clears the fields and disables Zapisz. ZapiszClick's edit-state check also
    // blocks saving in that case.
    if (QUserdb->IsEmpty()) {
        LabelNazwisko->clear();
        EditOpis->clear();
        ZapiszBtn->setEnabled(false);
        return;
    }
    QUserdb->Edit();
    ZapiszBtn->setEnabled(true);
    LabelNazwisko->setText(QUserdb->FieldByName(col::U_NAZWISKO)->AsString() + QLatin1Char(' ') +
                           QUserdb->FieldByName(col::U_IMIE)->AsString());
    const QDate date = QUserdb->FieldByName(col::U_TERMINARZDATA)->AsDate();
    // A null stored date shows today but unchecked, so saving unchanged passes Checked() false
    // rather than today's date.
    DateTimePicker1->SetDate(date.isValid() ? date : QDate::currentDate());
    DateTimePicker1->SetChecked(date.isValid());
    EditOpis->setText(QUserdb->FieldByName(col::U_TERMINARZOPIS)->AsString());
}

void TFormTerminarz::ClearClick()
{
    EditOpis->clear();
    DateTimePicker1->SetChecked(false);
}

void TFormTerminarz::ZapiszClick()
{
    if (!ConfirmDateFields(this)) return;
    // Saves only while the record is in edit mode, which open() sets only when a row was found.
    if (QUserdb->State() != dsEdit) return;
    SaveTerminarz(*QUserdb, DateTimePicker1->Checked(), DateTimePicker1->Date(), EditOpis->text(),
                  QDateTime::currentDateTime());
    accept();
}

void TFormTerminarz::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Spontaneous shows, such as a restore by the window system, skip open() so unsaved input is
    // kept.
    if (!e->spontaneous()) RunGuarded([this] { open(); });
}

void TFormTerminarz::hideEvent(QHideEvent* e)
{
    // Only non-spontaneous hides cancel the edit and close the query, mirroring showEvent, so
    // minimizing keeps the record open.
    if (!e->spontaneous()) {
        if (QUserdb->State() == dsEdit) QUserdb->Cancel();
        QUserdb->Close();
    }
    TFormEx::hideEvent(e);
}
