/*
 * Asks for the account number that a mass payment is to be reposted to. "Zapisz" accepts the
 * dialog only when IsValidNrb approves the typed text; otherwise it shows an error and keeps the
 * dialog open with focus back in the edit. A caller that reads Edit after an accepted run
 * therefore gets text that passed that check, while "Anuluj" rejects without any check.
 */
#include "payments/forms/ZmienPrzypisaniePM.h"

#include "core/MessageBox.h"
#include "core/RachunkiBankowe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormZmienPrzypisaniePM::TFormZmienPrzypisaniePM(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Zmień przypisanie wpłaty PM"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(
        new QLabel(QStringLiteral("Wprowadź numer rachunku na który należy przeksięgować wpłatę"), this));
    Edit = new QLineEdit(this);
    // The width fits the spaced pattern of 26 digits in the edit's own font, with 20 pixels to
    // spare.
    Edit->setMinimumWidth(
        Edit->fontMetrics().horizontalAdvance(QStringLiteral("00 0000 0000 0000 0000 0000 0000")) + 20);
    l->addWidget(Edit);
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    ButtonZapisz = new QPushButton(QStringLiteral("Zapisz"), this);
    ButtonAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    b->addWidget(ButtonZapisz);
    b->addWidget(ButtonAnuluj);
    l->addLayout(b);
    connect(ButtonZapisz, &QPushButton::clicked, this, [this] { save(); });
    connect(ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormZmienPrzypisaniePM::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    Edit->setFocus();
}

void TFormZmienPrzypisaniePM::save()
{
    if (!IsValidNrb(Edit->text())) {
        TMD::MessageDlg(QStringLiteral("Błędny numer rachunku"), mtError, mbOK);
        Edit->setFocus();
        return;
    }
    accept();
}
