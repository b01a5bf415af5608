/*
 * Moves the device under the data module's device cursor to another active subscriber. Each
 * non-spontaneous show runs open(), which reads that device's row into QMac and leaves it in edit
 * state, fills the combo from QUsers and shows the current owner. OkClick posts the chosen
 * M_INDEXUSER and keeps the new owner's name, and a non-spontaneous hide cancels any pending edit
 * and closes both datasets. FormZmienWlasciciela() creates the window once and returns it to every
 * caller.
 */
#include "mainwindow/forms/ZmienWlasciciela.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/OkCancelRow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFormZmienWlasciciela* FormZmienWlasciciela()
{
    // Created on the first call and kept, so every later call returns the same window with its
    // datasets.
    static TFormZmienWlasciciela* form = nullptr;
    if (!form) form = new TFormZmienWlasciciela();
    return form;
}

TFormZmienWlasciciela::TFormZmienWlasciciela(QWidget* parent)
    : TFormEx(parent), QMac(std::make_unique<TQuery>()), QUsers(std::make_unique<TQuery>())
{
    setObjectName(QStringLiteral("FormZmienWlasciciela"));
    buildUi();
}

TFormZmienWlasciciela::~TFormZmienWlasciciela() = default;

void TFormZmienWlasciciela::buildUi()
{
    setWindowTitle(QStringLiteral("Przenoszenie urządzenia"));
    auto* root = new QVBoxLayout(this);
    LabelAktualne = new QLabel(this);
    LabelAktualne->setObjectName(QStringLiteral("LabelAktualne"));
    LabelAktualne->setTextFormat(Qt::PlainText);
    root->addWidget(LabelAktualne);
    auto* form = new QFormLayout;
    ComboNowe = new QComboBox(this);
    ComboNowe->setObjectName(QStringLiteral("ComboNowe"));
    ComboNowe->setMaxVisibleItems(20);
    ComboNowe->setMinimumWidth(360);
    form->addRow(QStringLiteral("Nowe przypisanie"), ComboNowe);
    root->addLayout(form);
    const TOkCancelRow row =
        AddOkCancelRow(this, root, QStringLiteral("OK"), [this] { RunGuarded([this] { OkClick(); }); });
    OkBtn = row.ok;
    CancelBtn = row.cancel;
}

void TFormZmienWlasciciela::open()
{
    // Cleared first, so after this showing NewOwnerName stays '' unless OkClick posts a move.
    NewOwnerName.clear();
    QMac->Close();
    QUsers->Close();
    ComboNowe->clear();
    // With no data module, or a closed or empty device dataset, device is 0. The query then finds
    // no row, owner stays 0 and QMac is not put in edit, so OkClick posts nothing.
    const int device = Data && Data->QMac->Active() && !Data->QMac->IsEmpty()
                           ? Data->QMac->FieldByName(col::M_INDEX)->AsInteger()
                           : 0;
    QMac->SetSQL(QStringLiteral("select M_INDEX, M_INDEXUSER from Mac where M_INDEX=") +
                 QString::number(device));
    QMac->RequestLive = true;
    QMac->Open();
    const int owner = QMac->IsEmpty() ? 0 : QMac->FieldByName(col::M_INDEXUSER)->AsInteger();
    if (!QMac->IsEmpty()) QMac->Edit();
    QUsers->SetSQL(QStringLiteral("select U_INDEX, vU_NazwiskoImie, LEFT(concat(U_NRKLIENTA, '   ', "
                                  "vU_NazwiskoImie), 255) as U_NrNazwiskoImie, vU_Aktywny from vUserdb where "
                                  "vU_Aktywny=1 order by vU_NazwiskoImie, U_INDEX"));
    QUsers->Open();
    {
        // Signals are blocked while the list is filled. Index -1 leaves no choice, which OkClick
        // reads as 0.
        const QSignalBlocker block(ComboNowe);
        for (QUsers->First(); !QUsers->Eof(); QUsers->Next())
            ComboNowe->addItem(QUsers->FieldByName(QStringLiteral("U_NrNazwiskoImie"))->AsString(),
                               QUsers->FieldByName(col::U_INDEX)->AsInteger());
        ComboNowe->setCurrentIndex(-1);
    }
    LabelAktualne->setText(
        QStringLiteral("Aktualne przypisanie: ") +
        GlobalSession()->GetQueryValueAsString(
            QStringLiteral("select vU_NazwiskoImie from vUserdb where U_INDEX=:p1"), {owner}));
}

void TFormZmienWlasciciela::OkClick()
{
    // An empty choice gives 0. A move is posted only for a positive key, a row in edit state and
    // an owner different from the stored one. Otherwise the dialog is still accepted, with
    // NewOwnerName left ''.
    const int chosen = ComboNowe->currentIndex() >= 0 ? ComboNowe->currentData().toInt() : 0;
    if (chosen > 0 && QMac->State() == dsEdit && chosen != QMac->FieldByName(col::M_INDEXUSER)->AsInteger()) {
        QMac->FieldByName(col::M_INDEXUSER)->SetAsInteger(chosen);
        QMac->Post();
        // QUsers is moved to the chosen subscriber so the name comes from vU_NazwiskoImie rather
        // than the combo text, which also carries the client number.
        QUsers->Locate(col::U_INDEX, chosen);
        NewOwnerName = QUsers->FieldByName(QStringLiteral("vU_NazwiskoImie"))->AsString();
    }
    accept();
}

void TFormZmienWlasciciela::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Only shows the program asks for reload the data, not shows sent by the window system, so the
    // current choice survives a restore.
    if (!e->spontaneous()) RunGuarded([this] { open(); });
}

void TFormZmienWlasciciela::hideEvent(QHideEvent* e)
{
    if (!e->spontaneous()) {
        // A pending edit is cancelled before closing, so leaving the dialog without OK writes
        // nothing.
        if (QMac->State() == dsEdit) QMac->Cancel();
        QMac->Close();
        QUsers->Close();
    }
    TFormEx::hideEvent(e);
}
