/*
 * Lists the 'U' rows of vMac_hist for one device, newest first, and writes a chosen earlier state
 * back into the live device record. One instance comes from FormHistoriaZmianAktywnegoUrzadzenia.
 * The caller sets DeviceIndex before showing it; a programmatic show runs the query and a
 * programmatic hide closes it. A restore copies the columns in kHistoriaPrzywracane into a fresh
 * device record and passes it to the optional editDeviceRow hook. After a Yes it posts the record,
 * logs the event, refreshes the shared QMac query and moves to the newest history row.
 */
#include "mainwindow/forms/HistoriaZmianAktywnegoUrzadzenia.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/QueryModel.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "network/MacDodajDane.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// What a restore takes back from the history row; the owner stays as it is now.
const TDbColumn kHistoriaPrzywracane[] = {col::M_INDEXTYPLACZA,
                                          col::M_INDEXMIEJSCEPODLACZENIA,
                                          col::M_MAC,
                                          col::M_MAC2,
                                          col::M_IP,
                                          col::M_PORT,
                                          col::M_LOGIN,
                                          col::M_HASLO,
                                          col::M_DATAPRZYDZIELENIAPUBIP,
                                          col::M_PUBIP,
                                          col::M_INDEXTYPURZADZENIA,
                                          col::M_INDEXRODZAJ};

// Key column by which both the history query and the shared QMac query are refreshed and located.
const QString kHistoriaKlucz = col::M_INDEX;

} // namespace

// Created on first use with no parent and never deleted here. DeviceIndex and other state carry
// over between showings.
TFormHistoriaZmianAktywnegoUrzadzenia* FormHistoriaZmianAktywnegoUrzadzenia()
{
    static TFormHistoriaZmianAktywnegoUrzadzenia* form = nullptr;
    if (!form) form = new TFormHistoriaZmianAktywnegoUrzadzenia();
    return form;
}

// QMacHist is created in the initializer, before buildUi, because the model built there binds to
// it.
TFormHistoriaZmianAktywnegoUrzadzenia::TFormHistoriaZmianAktywnegoUrzadzenia(QWidget* parent)
    : TFormEx(parent), QMacHist(std::make_unique<TQuery>())
{
    setObjectName(QStringLiteral("FormHistoriaZmianAktywnegoUrzadzenia"));
    buildUi();
}

TFormHistoriaZmianAktywnegoUrzadzenia::~TFormHistoriaZmianAktywnegoUrzadzenia() = default;

void TFormHistoriaZmianAktywnegoUrzadzenia::buildUi()
{
    setWindowTitle(QStringLiteral("Historia zmian urzadzenia"));
    auto* root = new QVBoxLayout(this);
    LabelId = new QLabel(this);
    LabelId->setObjectName(QStringLiteral("LabelId"));
    root->addWidget(LabelId);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    auto* model = new TQueryModel(QMacHist.get(), this);
    for (const auto& [field, caption] :
         {std::pair{col::M_DATAMODYFIKACJI, "Data"}, std::pair{col::M_AKCJA, "Akcja"},
          std::pair{col::M_IP, "IP"}, std::pair{col::M_PORT, "Port"}, std::pair{col::M_MAC, "Adres MAC"},
          std::pair{col::INF_NAZWA, "Miejsce podłączenia"}, std::pair{col::RU_NAZWA, "Rodzaj urządzenia"},
          std::pair{col::TL_NAZWA, "Typ łącza"}, std::pair{col::TU_NAZWA, "Typ urządzenia"},
          std::pair{col::M_MAC2, "Adres MAC 2"}, std::pair{col::M_PUBIP, "Publiczne IP"},
          std::pair{col::M_DATAPRZYDZIELENIAPUBIP, "Nazwa"}, std::pair{col::M_LOGIN, "Login"},
          std::pair{col::M_HASLO, "Hasło"}, std::pair{col::M_INDEXUSER, "ID użytk."}})
        model->AddColumn(field, QString::fromUtf8(caption));
    // Addresses line up in a fixed-pitch font.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Answers only the font role and returns an empty QVariant for every other role, so the
    // model's defaults apply. For example, M_IP gets the fixed font while M_LOGIN keeps the normal
    // one.
    model->SetFormatter([fixed](const TQuery& q, int, int fieldIndex, int role) -> QVariant {
        if (role != Qt::FontRole) return {};
        const QString name = q.Fields(fieldIndex)->FieldName;
        if (name == col::M_IP || name == col::M_MAC || name == col::M_MAC2 || name == col::M_PUBIP)
            return fixed;
        return {};
    });
    model->BindToView(DBGrid1);
    root->addWidget(DBGrid1, 1);

    auto* buttons = new QHBoxLayout;
    PrzywrocBtn = new QPushButton(QStringLiteral("Przywróć"), this);
    PrzywrocBtn->setObjectName(QStringLiteral("PrzywrocBtn"));
    // Keeps Przywróć from becoming the dialog's default button, so Enter does not start a restore.
    PrzywrocBtn->setAutoDefault(false);
    buttons->addWidget(PrzywrocBtn);
    buttons->addStretch(1);
    ZamknijBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    ZamknijBtn->setObjectName(QStringLiteral("ZamknijBtn"));
    buttons->addWidget(ZamknijBtn);
    root->addLayout(buttons);
    connect(PrzywrocBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { PrzywrocClick(); }); });
    connect(ZamknijBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Follows every reset of the query, including refreshes, so the button is off whenever the
    // query is closed or empty.
    connect(QMacHist.get(), &TQuery::DataReset, this,
            [this] { PrzywrocBtn->setEnabled(QMacHist->Active() && !QMacHist->IsEmpty()); });
    resize(1000, 420);
}

void TFormHistoriaZmianAktywnegoUrzadzenia::open()
{
    LabelId->setText(QStringLiteral("ID urządzenia: ") + QString::number(DeviceIndex));
    // The query is closed before its SQL is replaced. The device number is put straight into the
    // text.
    QMacHist->Close();
    // The key breaks ties of one second, so the newest state stays first.
    QMacHist->SetSQL(QStringLiteral("select * from vMac_hist where M_INDEXOLD=") +
                     QString::number(DeviceIndex) +
                     QStringLiteral(" and M_AKCJA='U' order by M_DATAMODYFIKACJI desc, M_INDEX desc"));
    QMacHist->Open();
    PrzywrocBtn->setEnabled(!QMacHist->IsEmpty());
    DBGrid1->setFocus();
}

void TFormHistoriaZmianAktywnegoUrzadzenia::selectNewest()
{
    // The update just posted wrote the newest history row of the device.
    const int newest = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select max(M_INDEX) from Mac_hist where M_INDEXOLD=:p1"), {DeviceIndex});
    RefreshQuery(QMacHist.get(), kHistoriaKlucz);
    QMacHist->Locate(kHistoriaKlucz, newest);
}

void TFormHistoriaZmianAktywnegoUrzadzenia::PrzywrocClick()
{
    // Protects against a click while nothing is listed.
    if (!QMacHist->Active() || QMacHist->IsEmpty()) return;
    // The selected state, taken before the re-reads below move anything.
    const int oldKey = QMacHist->FieldByName(col::M_INDEXOLD)->AsInteger();
    std::vector<std::pair<TDbColumn, QByteArray>> state;
    for (const TDbColumn& name : kHistoriaPrzywracane) {
        const TField* from = QMacHist->FieldByName(name);
        // A null field is stored as a null QByteArray, which later clears the target field instead
        // of writing empty bytes.
        state.emplace_back(name, from->IsNull() ? QByteArray() : from->AsBytes());
    }
    TDedicatedSession* s = GlobalSession();
    // A device deleted since the history was written cannot be restored; the user is told and
    // nothing changes.
    if (s->IsQueryEmpty(QStringLiteral("select (1) from Mac where M_INDEX=:p1"), {oldKey})) {
        TMD::MessageDlg(QStringLiteral("Urządzenie nie istnieje w bazie. Nie można przywrócić danych."),
                        mtWarning, mbOK);
        return;
    }
    TQuery* shared = Data ? Data->QMac.get() : nullptr;
    // The shared device query is refreshed by key before the edit, and again on both outcomes
    // below.
    if (shared && shared->Active()) RefreshQuery(shared, kHistoriaKlucz);
    // The device editor's record: the device rules run on its post.
    auto row = MakeMacRecord(DeviceIndex, nullptr);
    row->Open();
    // With no device row, the captured state is dropped without a message.
    if (row->IsEmpty()) return;
    row->Edit();
    for (const auto& [name, value] : state) {
        TField* to = row->FieldByName(name);
        if (value.isNull())
            to->Clear();
        else
            to->SetValue(QVariant(value));
    }
    const auto& editor = MainWindowHooks().editDeviceRow;
    // With no editor hook the edit counts as accepted and goes straight to the confirmation.
    const bool ok = editor ? editor(*row, QStringLiteral("Przywracanie danych urządzenia")) : true;
    if (ok && TMD::MessageDlg(QStringLiteral("Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie "
                                             "przywróconych danych urządzenia?"),
                              mtConfirmation, mbYes | mbNo) == mrYes) {
        // The post writes a new history row, which is why selectNewest runs after it and not
        // before.
        PostMacDevice(*row);
        LogEvent(QStringLiteral("Przywrócenie danych urządzenia klienta: ") + QString::number(DeviceIndex));
        if (shared && shared->Active()) RefreshQuery(shared, kHistoriaKlucz);
        selectNewest();
    } else {
        // Declining, in the editor or in the confirmation, discards every copied value.
        row->Cancel();
        if (shared && shared->Active()) RefreshQuery(shared, kHistoriaKlucz);
    }
    row->Close();
}

void TFormHistoriaZmianAktywnegoUrzadzenia::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Only a show from the program reloads the list. A show from the window system, such as
    // restoring a minimized window, keeps the current rows and selection.
    if (!e->spontaneous()) RunGuarded([this] { open(); });
}

void TFormHistoriaZmianAktywnegoUrzadzenia::hideEvent(QHideEvent* e)
{
    // Mirrors showEvent: only a programmatic hide closes the query, and the next show opens it
    // again.
    if (!e->spontaneous()) QMacHist->Close();
    TFormEx::hideEvent(e);
}
