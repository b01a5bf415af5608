#include "network/forms/InfraDodaj.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Operatorzy.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "core/forms/CardGrid.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/DefinicjeGrid.h"
#include "network/MikrotikLogi.h"
#include "network/PingInfra.h"
#include "network/forms/DeviceEditorParts.h"
#include "network/forms/DeviceLinks.h"
#include "network/forms/ListaWolnychIP.h"
#include "network/forms/Wezly.h"
#include "network/forms/WybierzTaryfe.h"
#include "platform/IcmpClient.h"
#include "platform/ProgramyZewnetrzne.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

const TDbColumn kKey = col::INF_INDEX;

// The columns a history row gives back.
const TDbColumn kRestoredColumns[] = {col::INF_MAC,   col::INF_MAC2,  col::INF_IP,
                                      col::INF_PORT,  col::INF_LOGIN, col::INF_HASLO,
                                      col::INF_NAZWA, col::INF_PUBIP, col::INF_FUNKCJA};

// The lists of keys and names the editor offers: column, dataset, key, name.
} // namespace

const TDbColumn TFormInfraDodaj::GroupColumns[10] = {
    col::INF_GRUPA1, col::INF_GRUPA2, col::INF_GRUPA3, col::INF_GRUPA4, col::INF_GRUPA5,
    col::INF_GRUPA6, col::INF_GRUPA7, col::INF_GRUPA8, col::INF_GRUPA9, col::INF_GRUPA10};

TFormInfraDodaj::TFormInfraDodaj(QWidget* parent) : TFormEx(parent)
{
    QInfra = std::make_unique<TQuery>();
    QInfra->SetSQL(QStringLiteral("select * from Infrastruktura where 1=2"));
    QInfra->RequestLive = true;
    QInfra->UpdateTableName = QStringLiteral("Infrastruktura");
    QInfra->KeyFieldNames = kKey;
    QInfra->SecretColumns = {col::INF_HASLO};
    // The record rules of every infrastructure row, plus the editor's own edit start.
    QInfra->AfterInsert = &TData::QInfraAfterInsert;
    QInfra->BeforePost = [](TQuery& q) { TData::DeviceBeforePost(q, QStringLiteral("INF_")); };
    QInfra->AfterPost = [](TQuery& q) {
        if (Data) Data->QInfraAfterPost(q);
    };
    QInfra->BeforeEdit = [this](TQuery&) { startEdit(); };
    QInfra->AfterEdit = [](TQuery& q) {
        q.FieldByName(col::INF_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
    };
    QInfraHistoria = std::make_unique<TQuery>();
    QInfraHistoria->SetSQL(QStringLiteral(
        "select * from Infrastruktura_hist where INF_INDEXOLD=:p1 order by INF_DATAMODYFIKACJI desc"));

    TimerPing = new QTimer(this);
    ChooseFiles = [this] {
        QFileDialog dialog(this, QStringLiteral("Wybierz plik"), QString(),
                           QStringLiteral("Wszystkie pliki (*)"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    buildUi();
    connectBehaviour();
    resize(1200, 700);
}

TFormInfraDodaj::~TFormInfraDodaj()
{
    closeNotes();
}

QLineEdit* TFormInfraDodaj::Edit(const TDbColumn& field) const
{
    QWidget* w = Control(field);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

QLineEdit* TFormInfraDodaj::BandwidthEdit(const QString& column) const
{
    for (const TDbColumn& c : InfraDeviceColumns.Bandwidths)
        if (c == column) return Edit(c);
    return nullptr;
}

QComboBox* TFormInfraDodaj::Combo(const TDbColumn& field) const
{
    return qobject_cast<QComboBox*>(Control(field));
}

QCheckBox* TFormInfraDodaj::Check(const TDbColumn& field) const
{
    return qobject_cast<QCheckBox*>(Control(field));
}

QToolButton* TFormInfraDodaj::ClearButton(const TDbColumn& field) const
{
    for (const auto& [f, b] : m_clear)
        if (f == field) return b;
    return nullptr;
}

int TFormInfraDodaj::recordIndex() const
{
    if (!QInfra->Active() || QInfra->State() == dsInsert) return 0;
    return QInfra->FieldByName(kKey)->AsInteger();
}

int TFormInfraDodaj::fieldInt(const TDbColumn& field) const
{
    if (auto* c = Combo(field); c && !c->isEditable()) return c->currentData().toInt();
    return Edit(field) ? Edit(field)->text().toInt() : 0;
}

void TFormInfraDodaj::OpenRecord(int infIndex)
{
    Draft.Open(infIndex);
    reopenRecord(infIndex);
}

void TFormInfraDodaj::reopenRecord(int infIndex)
{
    QInfra->Close();
    QInfra->SetSQL(QStringLiteral("select * from Infrastruktura where INF_INDEX=") +
                   QString::number(infIndex));
    QInfra->Open();
}

bool TFormInfraDodaj::FinishRecord(bool save)
{
    const bool saved = FinishInfraEdit(*QInfra, Draft, save, MessageBoxCallbacks());
    SavedIndex = saved ? QInfra->FieldByName(kKey)->AsInteger() : 0;
    QInfra->Close();
    return saved;
}

// ---------------------------------------------------------------- behaviour

void TFormInfraDodaj::connectBehaviour()
{
    auto guarded = [this](std::function<void()> f) { return [this, f] { RunGuarded(f); }; };
    connect(BitBtnZapisz, &QPushButton::clicked, this, guarded([this] { saveClick(); }));
    connect(BitBtnAnuluj, &QPushButton::clicked, this, [this] { done(2); });
    connect(Edit(col::INF_NAZWA), &QLineEdit::textChanged, LabelNazwa, &QLabel::setText);
    for (const auto& [field, button] : m_clear) {
        const TDbColumn f = field;
        connect(button, &QToolButton::clicked, this, guarded([this, f] {
                    const bool pit = f == col::INF_INDEXWEZLA || f == col::INF_PIT_MEDIUM_PO ||
                                     f == col::INF_PIT_TECHNOLOGIA_PO;
                    if (pit && RightDenied(2)) return;
                    Combo(f)->setCurrentIndex(0);
                    if (f == col::INF_INDEXWEZLA) {
                        Combo(col::INF_PIT_MEDIUM_PO)->setCurrentIndex(0);
                        Combo(col::INF_PIT_TECHNOLOGIA_PO)->setCurrentIndex(0);
                    }
                }));
    }
    connect(ButtonTerminarzClear, &QToolButton::clicked, this, guarded([this] {
                touch();
                DataTerminarza->SetChecked(false);
                Edit(col::INF_TERMINARZOPIS)->clear();
            }));
    for (TDateTimePicker* p : {DataDodania, DataTerminarza})
        connect(p, &TDateTimePicker::Changed, this, [this] { touch(); });
    connect(ButtonTypPlus, &QToolButton::clicked, this, guarded([this] { openDefinicje(0); }));
    connect(ButtonGrupyPlus, &QToolButton::clicked, this, guarded([this] { openDefinicje(0); }));
    connect(ButtonPasmoPlus, &QToolButton::clicked, this, guarded([this] { openDefinicje(1); }));
    for (QToolButton* b : ButtonRouterPlus)
        connect(b, &QToolButton::clicked, this, guarded([this] { openDefinicje(2); }));
    connect(
        ButtonWezelPlus, &QToolButton::clicked, this, guarded([this] {
            if (RightDenied(2)) return;
            ShowWezly();
            const QString node = Combo(col::INF_INDEXWEZLA)->currentData().toString();
            FillKeyCombo(Combo(col::INF_INDEXWEZLA), DataModuleDataset(&TData::QWezly), col::W_INDEX,
                         QStringLiteral("W_NazwaPE"));
            const QSignalBlocker block(Combo(col::INF_INDEXWEZLA));
            Combo(col::INF_INDEXWEZLA)->setCurrentIndex(qMax(0, Combo(col::INF_INDEXWEZLA)->findData(node)));
        }));
    connect(ButtonTaryfa, &QToolButton::clicked, this, guarded([this] {
                touch();
                PickTariff(QStringLiteral("I"), [this](const QString& column, const QString& value) {
                    if (QLineEdit* e = BandwidthEdit(column)) e->setText(value);
                });
            }));
    for (int i = 0; i < 2; ++i) {
        QLineEdit* target = Edit(i == 0 ? col::INF_IP : col::INF_PUBIP);
        connect(ButtonWybierzIp[i], &QPushButton::clicked, this, guarded([this, target] {
                    const QString ip = PickFreeIpAddress(this);
                    if (!ip.isEmpty()) target->setText(ip);
                }));
        const bool parent = i == 1;
        connect(ButtonPutty[i], &QPushButton::clicked, this, guarded([this, parent] { link('P', parent); }));
        connect(ButtonPolacz[i], &QPushButton::clicked, this, guarded([this, parent] { link('C', parent); }));
        connect(ButtonSmokePing[i], &QPushButton::clicked, this,
                guarded([this, parent] { link('S', parent); }));
        connect(ButtonCacti[i], &QPushButton::clicked, this, guarded([this, parent] { link('G', parent); }));
    }
    connect(Combo(col::INF_MIEJSCEPODLACZENIA), &QComboBox::currentIndexChanged, this, guarded([this] {
                if (!m_loading) FillFreePorts();
            }));
    for (const TDbColumn& field : {col::INF_ILOSCDOSTEPNYCHPORTOW, col::INF_PORTPODLACZENIADOINFRA})
        connect(Edit(field), &QLineEdit::editingFinished, this, [this] {
            QLineEdit* count = Edit(col::INF_ILOSCDOSTEPNYCHPORTOW);
            if (count->text().trimmed().isEmpty()) count->setText(QStringLiteral("0"));
        });
    connect(Check(col::INF_CZYPASYWNE), &QCheckBox::toggled, this,
            [this](bool on) { GroupMonitoring->setVisible(!on); });
    connect(ButtonPokazKatalog, &QPushButton::clicked, this, guarded([this] { ShowNodeFolder(); }));
    connect(ButtonZapiszWKatalogu, &QPushButton::clicked, this, guarded([this] { SaveFilesToNodeFolder(); }));
    connect(ComboSzablon, &QComboBox::currentIndexChanged, this, [this](int index) {
        ButtonWyslij->setEnabled(index >= 0 && !ComboSzablon->currentText().isEmpty());
    });
    connect(ButtonWyslij, &QPushButton::clicked, this, guarded([this] { SendScript(); }));
    connect(ButtonPrzywroc, &QPushButton::clicked, this, guarded([this] { RestoreFromHistory(); }));
    connect(GridHistoria, &QAbstractItemView::doubleClicked, this, guarded([this] { RestoreFromHistory(); }));
    connect(PageControl1, &QTabWidget::currentChanged, this, guarded([this] {
                // The history is read while its page is shown.
                if (PageControl1->currentWidget() == TabHistoria) {
                    QInfraHistoria->Close();
                    QInfraHistoria->BindArgs({recordIndex()});
                    QInfraHistoria->Open();
                    GridHistoria->Bind(QInfraHistoria.get());
                }
            }));
    connect(TimerPing, &QTimer::timeout, this, guarded([this] { PingTick(); }));
    GridNotatki->installEventFilter(this);
}

void TFormInfraDodaj::touch()
{
    if (m_loading || !QInfra->Active()) return;
    if (QInfra->State() == dsBrowse) QInfra->Edit();
}

void TFormInfraDodaj::startEdit()
{
    if (m_loading) return;
    Draft.Touch();
    LabelTransakcja->setText(QStringLiteral("T"));
    BitBtnZapisz->setEnabled(true);
}

void TFormInfraDodaj::openDefinicje(int page)
{
    if (ProgramHooks().showDefinicje) ProgramHooks().showDefinicje(page);
    fillLookups();
}

void TFormInfraDodaj::link(QChar what, bool parent)
{
    const int target = parent ? fieldInt(col::INF_MIEJSCEPODLACZENIA) : recordIndex();
    if (what == QLatin1Char('P'))
        RunPutty(parent
                     ? GlobalSession()->GetQueryValueAsString(
                           QStringLiteral("select INF_IP from Infrastruktura where INF_INDEX=:p1"), {target})
                     : Edit(col::INF_IP)->text());
    else if (what == QLatin1Char('C'))
        OpenDeviceConsole(kDeviceKindInfra, target);
    else if (what == QLatin1Char('S'))
        OpenSmokePingTarget(kDeviceKindInfra, target);
    else
        OpenCactiGraph(target);
}

// ---------------------------------------------------------------- show and hide

void TFormInfraDodaj::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] { onShow(); });
}

void TFormInfraDodaj::fillLookups()
{
    const TDeviceLookup lists[] = {
        {col::INF_INDEXTYPURZADZENIA, &TData::QTypUrzadzenia, col::TU_INDEX, col::TU_NAZWA},
        {col::INF_MIEJSCEPODLACZENIA, &TData::QInfraLookup, col::INF_INDEX, col::INF_NAZWA},
        {col::INF_INDEXWEZLA, &TData::QWezly, col::W_INDEX, "W_NazwaPE"},
        {col::INF_INDEXAUTORYZACJA, &TData::QAutoryzacja, col::AUT_INDEX, col::AUT_NAZWA},
        {col::INF_INDEXWAN, &TData::QWan, col::WAN_INDEX, col::WAN_NAZWA},
        {col::INF_INDEXINTERFACE, &TData::QInterface, col::INTERFACE_INDEX, col::INTERFACE_NAZWA},
        {col::INF_INDEXPROFIL, &TData::QProfil, col::PROFIL_INDEX, col::PROFIL_NAZWA},
        {col::INF_INDEXINTRUX, &TData::QIntruxRouter, col::INTRUX_INDEX, col::INTRUX_NAZWA},
        {col::INF_INDEXMT, &TData::QMTRouter, col::MIKROTIK_INDEX, col::MIKROTIK_NAZWA},
    };
    const bool loading = m_loading;
    m_loading = true;
    for (const TDeviceLookup& l : lists)
        RefillKeyCombo(Combo(l.field), l);
    for (const TDbColumn& g : GroupColumns)
        RefillKeyCombo(Combo(g), {g, &TData::QGrupyInf, col::GRI_INDEX, col::GRI_NAZWA});
    m_loading = loading;
}

void TFormInfraDodaj::onShow()
{
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    TQuery& q = *QInfra;
    // 1.
    SetDropShadow(true);
    GroupParametry->setTitle(QStringLiteral("Parametry (ID:%1)").arg(q.FieldByName(kKey)->AsString()));
    m_saveRequested = false;
    LabelPing->clear();
    // 2.
    ComboSzablon->clear();
    ComboSzablon->addItems(GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select SZ_NAZWA from Szablony where SZ_RODZAJ=:p1"), {QStringLiteral("M")}, true,
        false));
    ComboSzablon->setCurrentIndex(-1);
    ButtonWyslij->setEnabled(false);
    // 3.
    PageControl1->setCurrentWidget(TabPodstawowe);
    Edit(col::INF_NAZWA)->setFocus();
    // 4.
    fillLookups();
    for (const TDbColumn& field : {col::INF_PIT_MEDIUM_PO, col::INF_PIT_TECHNOLOGIA_PO}) {
        // A stored text the list no longer has stays shown and kept.
        QComboBox* c = Combo(field);
        const QString v = q.FieldByName(field)->AsString();
        if (!v.isEmpty() && c->findData(v) < 0) c->addItem(v, v);
    }
    m_binder.Load(q);
    LabelNazwa->setText(Edit(col::INF_NAZWA)->text());
    // 5.
    const QDate added = q.FieldByName(col::INF_DATADODANIADOBAZY)->AsDate();
    DataDodania->SetDate(added.isValid() ? added : QDate::currentDate());
    const QDate reminder = q.FieldByName(col::INF_TERMINARZDATA)->AsDate();
    DataTerminarza->SetDate(reminder.isValid() ? reminder : QDate::currentDate());
    DataTerminarza->SetChecked(reminder.isValid());
    // 6.
    const bool isNew = q.State() == dsInsert;
    BitBtnZapisz->setEnabled(isNew);
    LabelTransakcja->setText(Draft.Touched() ? QStringLiteral("T") : QString());
    TabNotatki->setEnabled(!isNew);
    if (!isNew) openNotes();
    // 7. (the page opens the history when shown)
    // 8.
    applyPassive();
    // 9.
    FillFreePorts();
    // 10.
    TimerPing->stop();
    TimerPing->setInterval(100);
    if (q.FieldByName(col::INF_CZYPASYWNE)->AsInteger() != 1) TimerPing->start();
}

void TFormInfraDodaj::applyPassive()
{
    const bool passive = QInfra->FieldByName(col::INF_CZYPASYWNE)->AsInteger() == 1;
    const bool smokePing =
        !passive && !ReadIniString(0, QStringLiteral("SmokePingAdres"), QString()).isEmpty();
    for (QPushButton* b : ButtonSmokePing)
        b->setEnabled(smokePing);
    GroupMonitoring->setVisible(!passive);
}

void TFormInfraDodaj::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] {
        TimerPing->stop();
        TQuery& q = *QInfra;
        if (q.Active() && (q.State() == dsEdit || q.State() == dsInsert)) {
            q.FieldByName(col::INF_DATADODANIADOBAZY)->SetAsDate(DataDodania->Date());
            q.FieldByName(col::INF_TERMINARZDATA)
                ->SetAsDate(DataTerminarza->Checked() ? DataTerminarza->Date() : QDate());
        }
        closeNotes();
        GridHistoria->Bind(nullptr);
        QInfraHistoria->Close();
        // Blank notes of every device go; while the edit lasts, only those of its own copy.
        GlobalSession()->ExecQuery(
            QStringLiteral("delete from InfraNotatki where coalesce(trim(IN_TRESC), :p1)=:p2"),
            {QString(), QString()});
        LabelTransakcja->clear();
    });
}

// ---------------------------------------------------------------- notes

void TFormInfraDodaj::openNotes()
{
    TQuery* notes = DataModuleDataset(&TData::QInfraNotatki);
    if (!notes) return;
    if (TQuery* ops = DataModuleDataset(&TData::QOperatorLookup); ops && !ops->Active()) ops->Open();
    notes->Close();
    notes->SetMasterSource(QInfra.get());
    notes->BeforeInsert = notes->BeforeEdit = [this](TQuery&) { startEdit(); };
    notes->Open();
    GridNotatki->Formatter = [](const TQuery& q, int row, int fieldIndex, int role) -> QVariant {
        if (fieldIndex < 0 && role == Qt::DisplayRole)
            return CalcFieldValue(q, row, QStringLiteral("IN_Operator"));
        return QVariant();
    };
    GridNotatki->Bind(notes);
    GridNotatki->AfterAction = [this] { updateNotesCaption(); };
    updateNotesCaption();
}

void TFormInfraDodaj::closeNotes()
{
    TQuery* notes = DataModuleDataset(&TData::QInfraNotatki);
    if (GridNotatki) GridNotatki->Bind(nullptr);
    if (!notes || notes->MasterSource() != QInfra.get()) return;
    if (notes->State() == dsEdit || notes->State() == dsInsert) notes->Cancel();
    notes->Close();
    notes->SetMasterSource(nullptr);
    notes->BeforeInsert = notes->BeforeEdit = nullptr;
}

void TFormInfraDodaj::updateNotesCaption()
{
    const int count = GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from InfraNotatki where IN_INDEXINFRA=:p1"), {recordIndex()});
    PageControl1->setTabText(PageControl1->indexOf(TabNotatki),
                             QStringLiteral(" Informacje dodatkowe (%1) ").arg(count));
}

bool TFormInfraDodaj::eventFilter(QObject* watched, QEvent* e)
{
    return TFormEx::eventFilter(watched, e);
}

// ---------------------------------------------------------------- save

void TFormInfraDodaj::saveClick()
{
    m_saveRequested = true;
    // A note still being typed is kept with the device.
    if (TQuery* notes = DataModuleDataset(&TData::QInfraNotatki);
        notes && notes->MasterSource() == QInfra.get() &&
        (notes->State() == dsEdit || notes->State() == dsInsert))
        notes->Post();
    const QString problem = InfraNameCheck(Edit(col::INF_NAZWA)->text());
    if (!problem.isEmpty()) {
        m_saveRequested = false;
        TMD::MessageDlg(problem, mtWarning, mbOK);
        PageControl1->setCurrentWidget(TabPodstawowe);
        Edit(col::INF_NAZWA)->setFocus();
        return;
    }
    if (!DeviceBandwidthAccepted(InfraDeviceColumns, [this](const TDbColumn& f) { return Edit(f); })) {
        m_saveRequested = false;
        return;
    }
    QLineEdit* ports = Edit(col::INF_ILOSCDOSTEPNYCHPORTOW);
    if (ports->text().trimmed().isEmpty()) ports->setText(QStringLiteral("0"));
    if (QInfra->State() == dsEdit || QInfra->State() == dsInsert)
        if (const QString refused = m_binder.Store(*QInfra); !refused.isEmpty()) {
            m_saveRequested = false;
            TMD::MessageDlg(refused, mtWarning, mbOK);
            if (QWidget* w = m_binder.RefusedControl()) w->setFocus();
            return;
        }
    if (ConfirmSave && !ConfirmSave()) {
        done(2);
        return;
    }
    if (!saveRecord()) return;
    done(1);
}

// Written while the window is open, so a refused save (another workstation's
// lock or change, a lost connection) leaves the operator with what was typed
// instead of an emptied record.
bool TFormInfraDodaj::saveRecord()
{
    const bool isNew = QInfra->State() == dsInsert;
    const int id = recordIndex();
    if (FinishInfraEdit(*QInfra, Draft, true, MessageBoxCallbacks())) return true;
    // Everything went back: a fresh record takes the typed values at the next
    // "Zapisz"; the controls keep showing them. The draft keeps the device as
    // first opened, so a change made elsewhere meanwhile is still refused.
    m_saveRequested = false;
    const bool loading = m_loading;
    m_loading = true;
    reopenRecord(isNew ? 0 : id);
    m_loading = loading;
    startEdit();
    if (isNew)
        QInfra->Insert();
    else
        QInfra->Edit();
    if (!isNew) openNotes();
    return false;
}

// ---------------------------------------------------------------- free ports

void TFormInfraDodaj::FillFreePorts()
{
    QComboBox* c = Combo(col::INF_PORTPODLACZENIADOINFRA);
    const QString current = c->currentText();
    const QStringList ports =
        ReadInfraFreePorts(Combo(col::INF_MIEJSCEPODLACZENIA)->currentData().toInt(), recordIndex());
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(ports);
    c->setEditText(current);
}

// ---------------------------------------------------------------- history

void TFormInfraDodaj::RestoreFromHistory()
{
    TQuery& h = *QInfraHistoria;
    if (!h.Active() || h.IsEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz przywrócić dane zapisane w rekordzie historii z daty: ") +
                            h.FieldByName(col::INF_DATAMODYFIKACJI)
                                ->AsQDateTime()
                                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        mtWarning, mbYes | mbNo) != mrYes)
        return;
    touch();
    for (const TDbColumn& field : kRestoredColumns) {
        Edit(field)->setText(h.FieldByName(field)->AsString());
    }
    TMD::MessageDlg(QStringLiteral("Dane zostały przywrócone"), mtInformation, mbOK);
}

// ---------------------------------------------------------------- script

void TFormInfraDodaj::SendScript()
{
    ButtonWyslij->setEnabled(false);
    const auto enable =
        qScopeGuard([this] { ButtonWyslij->setEnabled(!ComboSzablon->currentText().isEmpty()); });
    const QString script = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select SZ_TRESC from Szablony where SZ_RODZAJ=:p1 and SZ_NAZWA=:p2 limit 1"),
        {QStringLiteral("M"), ComboSzablon->currentText()});
    QString answer;
    SendMikrotikScript(Edit(col::INF_IP)->text(), script, answer);
    TMD::MessageDlg(answer, mtInformation, mbOK);
}

// ---------------------------------------------------------------- node files

void TFormInfraDodaj::ShowNodeFolder()
{
    const int node = fieldInt(col::INF_INDEXWEZLA);
    if (node <= 0) {
        TMD::MessageDlg(QStringLiteral("Urządzenie nie jest przypisane do węzła sieci."), mtError, mbOK);
        return;
    }
    const QString folder = NodeFilesFolder(node);
    if (!QDir(folder).exists()) {
        TMD::MessageDlg(QStringLiteral("Katalog z plikami węzła nie istnieje.\r\n") + folder, mtWarning,
                        mbOK);
        return;
    }
    ShellOpenFile(folder);
}

void TFormInfraDodaj::SaveFilesToNodeFolder()
{
    const int node = fieldInt(col::INF_INDEXWEZLA);
    if (node <= 0) {
        TMD::MessageDlg(QStringLiteral("Urządzenie nie przypisane do węzła sieci."), mtError, mbOK);
        return;
    }
    const QStringList files = ChooseFiles ? ChooseFiles() : QStringList();
    if (files.isEmpty()) return;
    const int copied = CopyFilesToFolder(files, NodeFilesFolder(node));
    touch();
    TMD::MessageDlg(QStringLiteral("Skopiowanych plików: \r\n%1").arg(copied), mtInformation, mbOK);
}

// ---------------------------------------------------------------- ping

void TFormInfraDodaj::setPingLabel(const QString& text, const QColor& color)
{
    SetPingLabel(LabelPing, text, color);
}

void TFormInfraDodaj::PingTick()
{
    if (!Check(col::INF_POMINPING)->isChecked()) {
        LabelPing->clear();
        return;
    }
    // One request at a time: a tick while the last one waits does nothing.
    if (m_pingBusy) return;
    TimerPing->setInterval(1500);
    const QString ip = Edit(col::INF_IP)->text();
    if (ip.isEmpty()) {
        setPingLabel(QString(), Qt::red);
        return;
    }
    if (PageControl1->currentWidget() != TabPodstawowe) return;
    if (!IsValidIpAddress(ip)) {
        setPingLabel(QStringLiteral("ping:Błąd"), Qt::red);
        return;
    }
    m_pingBusy = true;
    StartEditorPing(this, ip, [this](const TEchoReply& reply) { showPing(reply); });
}

void TFormInfraDodaj::showPing(const TEchoReply& reply)
{
    m_pingBusy = false;
    if (!isVisible()) return;
    if (!reply.error.isEmpty())
        setPingLabel(QStringLiteral("ping:Błąd"), Qt::red);
    else if (EchoAnswered(reply))
        setPingLabel(QStringLiteral("%1 ms").arg(reply.timeMs), QColor(0, 128, 0));
    else
        setPingLabel(PingStatusText(PingStatus::Down), Qt::red);
}

// ---------------------------------------------------------------- callers

TFormInfraDodaj* FormInfraDodaj()
{
    static QPointer<TFormInfraDodaj> form;
    if (!form) form = new TFormInfraDodaj();
    return form;
}

bool EditInfraDevice(int infIndex)
{
    if (RightDenied(4) || infIndex == 0) return false;
    if (GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from Infrastruktura where INF_INDEX=:p1"),
                                      {infIndex}))
        return false;
    TFormInfraDodaj* form = FormInfraDodaj();
    form->setWindowTitle(QStringLiteral("Edycja danych urządzenia"));
    form->OpenRecord(infIndex);
    // Whatever ends the editing, the draft's copies do not outlive it.
    const auto discard = qScopeGuard([form] { form->Draft.Discard(); });
    const bool ok = form->exec() == 1;
    const bool saved = form->FinishRecord(ok);
    if (saved) LogEvent(QStringLiteral("Edycja danych urządzenia infrastruktury ID=%1").arg(infIndex));
    return saved;
}

int AddInfraDevice(const std::function<bool(const QString& question)>& confirm)
{
    TFormInfraDodaj* form = FormInfraDodaj();
    form->setWindowTitle(QStringLiteral("Dodawanie nowego urządzenia"));
    form->OpenRecord(0);
    const auto discard = qScopeGuard([form] { form->Draft.Discard(); });
    form->Draft.Touch();
    form->QInfra->Insert();
    form->ConfirmSave = [&confirm] {
        return confirm(
            QStringLiteral("Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie nowego urządzenia?"));
    };
    const bool save = form->exec() == 1;
    form->ConfirmSave = nullptr;
    if (!form->FinishRecord(save)) return 0;
    const int id = form->SavedIndex;
    LogEvent(QStringLiteral("Dodanie urządzenia infrastruktury ID=%1").arg(id));
    return id;
}
