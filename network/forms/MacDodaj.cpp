#include "network/forms/MacDodaj.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Korespondencja.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Operatorzy.h"
#include "core/ProgramHooks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WholeNumberText.h"
#include "core/WorkerThreads.h"
#include "core/forms/CardGrid.h"
#include "core/forms/DateTimePicker.h"
#include "network/MacDodajDane.h"
#include "network/PingInfra.h"
#include "network/UrzadzeniaDane.h"
#include "network/forms/DeviceEditorParts.h"
#include "network/forms/DeviceLinks.h"
#include "network/forms/ListaWolnychIP.h"
#include "network/forms/PodgladSkryptu.h"
#include "network/forms/WybierzTaryfe.h"
#include "platform/IcmpClient.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

const TDbColumn kMacKey = col::M_INDEX;

// The columns a history row gives back.
const TDbColumn kMacRestoredColumns[] = {
    col::M_MAC,   col::M_MAC2,  col::M_IP,    col::M_PORT,
    col::M_LOGIN, col::M_HASLO, col::M_PUBIP, col::M_DATAPRZYDZIELENIAPUBIP};

bool editing(const TQuery* q)
{
    return q && q->Active() && (q->State() == dsEdit || q->State() == dsInsert);
}

const QColor kGreen(0, 128, 0);

} // namespace

TFormMacDodaj::TFormMacDodaj(QWidget* parent) : TFormEx(parent)
{
    QMacDodaj = MakeMacRecord(0, [this] { return OwnerIndex; });
    QMacDodaj->SetSQL(QStringLiteral("select * from Mac where 1=2"));
    m_record = QMacDodaj.get();
    QMac_hist = std::make_unique<TQuery>();
    QMac_hist->SetSQL(
        QStringLiteral("select * from vMac_hist where M_INDEXOLD=:p1 order by M_DATAMODYFIKACJI desc"));
    QUserdbLookup = std::make_unique<TQuery>();
    TimerPing = new QTimer(this);
    TimerPing->setInterval(100);
    buildUi();
    connectBehaviour();
    // Its three columns unscrolled, within a laptop's 1366 px.
    resize(1240, 700);
}

TFormMacDodaj::~TFormMacDodaj() = default;

QLineEdit* TFormMacDodaj::Edit(const TDbColumn& field) const
{
    if (field == col::M_PORT) return EditPort;
    QWidget* w = Control(field);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

QLineEdit* TFormMacDodaj::BandwidthEdit(const QString& column) const
{
    for (const TDbColumn& c : MacDeviceColumns.Bandwidths)
        if (c == column) return Edit(c);
    return nullptr;
}

QComboBox* TFormMacDodaj::Combo(const TDbColumn& field) const
{
    return qobject_cast<QComboBox*>(Control(field));
}

QCheckBox* TFormMacDodaj::Check(const TDbColumn& field) const
{
    return qobject_cast<QCheckBox*>(Control(field));
}

QToolButton* TFormMacDodaj::ClearButton(const TDbColumn& field) const
{
    for (const auto& [f, b] : m_clear)
        if (f == field) return b;
    return nullptr;
}

bool TFormMacDodaj::HintShown(const QFrame* frame) const
{
    return frame->frameShape() != QFrame::NoFrame;
}

int TFormMacDodaj::recordIndex() const
{
    if (!m_record || !m_record->Active()) return 0;
    return m_record->FieldByName(kMacKey)->AsInteger();
}

int TFormMacDodaj::fieldInt(const TDbColumn& field) const
{
    if (auto* c = Combo(field); c && !c->isEditable()) return c->currentData().toInt();
    return Edit(field) ? Edit(field)->text().toInt() : 0;
}

void TFormMacDodaj::OpenRecord(int macIndex)
{
    SetMacRecordKey(*QMacDodaj, macIndex);
    QMacDodaj->Open();
}

int TFormMacDodaj::ShowOn(TQuery* record, const QString& caption)
{
    m_record = record ? record : QMacDodaj.get();
    setWindowTitle(caption);
    const int result = exec();
    m_record = QMacDodaj.get();
    return result == 1 ? 1 : 2;
}

// ---------------------------------------------------------------- behaviour

void TFormMacDodaj::connectBehaviour()
{
    auto guarded = [this](std::function<void()> f) { return [this, f] { RunGuarded(f); }; };
    connect(BitBtnZapisz, &QPushButton::clicked, this, guarded([this] { saveClick(); }));
    connect(BitBtnAnuluj, &QPushButton::clicked, this, [this] { done(2); });
    for (const auto& [field, button] : m_clear) {
        const TDbColumn f = field;
        connect(button, &QToolButton::clicked, this, [this, f] { Combo(f)->setCurrentIndex(0); });
    }
    for (QToolButton* b : ButtonsSlownikPlus)
        connect(b, &QToolButton::clicked, this, guarded([this] { openDefinicje(0); }));
    connect(ButtonPasmoPlus, &QToolButton::clicked, this, guarded([this] { openDefinicje(1); }));
    for (QToolButton* b : ButtonsRouterPlus)
        connect(b, &QToolButton::clicked, this, guarded([this] { openDefinicje(2); }));
    connect(ButtonSzablonyPlus, &QToolButton::clicked, this, guarded([this] {
                openDefinicje(3);
                fillTemplates();
            }));
    connect(ButtonTaryfa, &QToolButton::clicked, this, guarded([this] {
                PickTariff(QStringLiteral("M"), [this](const QString& column, const QString& value) {
                    if (QLineEdit* e = BandwidthEdit(column)) e->setText(value);
                });
            }));
    for (int i = 0; i < 2; ++i) {
        QLineEdit* target = Edit(i == 0 ? col::M_IP : col::M_PUBIP);
        connect(ButtonWybierzIp[i], &QPushButton::clicked, this, guarded([this, target] {
                    const QString ip = PickFreeIpAddress(this);
                    if (!ip.isEmpty()) target->setText(ip);
                }));
        const bool point = i == 1;
        connect(ButtonSmokePing[i], &QPushButton::clicked, this,
                guarded([this, point] { link('S', point); }));
        connect(ButtonPolacz[i], &QPushButton::clicked, this, guarded([this, point] { link('C', point); }));
        connect(ButtonSmokePing[i], &QWidget::customContextMenuRequested, this, [this, i](const QPoint& pos) {
            PopupSmokePing->popup(ButtonSmokePing[i]->mapToGlobal(pos));
        });
        const QString section = i == 0 ? QStringLiteral("ONU_A") : QStringLiteral("ONU_B");
        connect(ButtonOnu[i], &QPushButton::clicked, this,
                guarded([this, section] { OpenGponOnuPage(section, recordIndex()); }));
    }
    connect(PopupSmokePing->findChild<QAction*>(QStringLiteral("ActionPing")), &QAction::triggered, this,
            guarded([this] { ManualPing(); }));
    connect(ButtonPutty, &QPushButton::clicked, this, guarded([this] { link('P', true); }));
    connect(ButtonIntrux, &QPushButton::clicked, this,
            guarded([this] { OpenIntruxAdmin(fieldInt(col::M_INDEXINTRUX)); }));
    connect(ButtonMikrotik, &QPushButton::clicked, this,
            guarded([this] { StartRouterWinbox(fieldInt(col::M_INDEXMT)); }));
    connect(ButtonKopiujAutoryzacje, &QPushButton::clicked, this, guarded([this] {
                if (!QUserdbLookup->Active() || QUserdbLookup->IsEmpty()) return;
                Edit(col::M_LOGIN)->setText(QUserdbLookup->FieldByName(col::U_LOGIN)->AsString());
                Edit(col::M_HASLO)->setText(QUserdbLookup->FieldByName(col::U_HASLO)->AsString());
            }));
    connect(ButtonSms, &QPushButton::clicked, this, guarded([this] {
                if (RightDenied(3)) return;
                TSmsRequest sms;
                sms.RecipientKind = QStringLiteral("M");
                sms.UserIndex = m_record->FieldByName(col::M_INDEXUSER)->AsInteger();
                sms.MacIndex = recordIndex();
                ShowSms(sms);
            }));
    connect(Combo(col::M_INDEXMIEJSCEPODLACZENIA), &QComboBox::currentIndexChanged, this, guarded([this] {
                if (m_loading) return;
                // Another point: the port of the old one means nothing there.
                Combo(col::M_PORTPODLACZENIADOINFRA)->setEditText(QStringLiteral("0"));
                FillFreePorts();
            }));
    for (const TDbColumn& field : {col::M_CZYDODACDOINTRUXA, col::M_CZYDODACDOMT})
        connect(Check(field), &QCheckBox::toggled, this, [this] { applyHints(); });
    connect(ComboSzablon, &QComboBox::currentIndexChanged, this,
            [this] { ButtonUruchom->setEnabled(!ComboSzablon->currentText().isEmpty()); });
    connect(ButtonUruchom, &QPushButton::clicked, this, guarded([this] { RunDeviceScript(); }));
    connect(GridHistoria, &QAbstractItemView::doubleClicked, this, guarded([this] { RestoreFromHistory(); }));
    connect(GridHistoria, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupHistoria->popup(GridHistoria->viewport()->mapToGlobal(pos)); });
    connect(PopupHistoria->findChild<QAction*>(QStringLiteral("ActionPrzywroc")), &QAction::triggered, this,
            guarded([this] { RestoreFromHistory(); }));
    connect(PageControl1, &QTabWidget::currentChanged, this, guarded([this] {
                // The history is read while its page is shown.
                GridHistoria->Bind(nullptr);
                QMac_hist->Close();
                if (PageControl1->currentWidget() != TabHistoria) return;
                QMac_hist->BindArgs({recordIndex()});
                QMac_hist->Open();
                GridHistoria->Bind(QMac_hist.get());
            }));
    connect(TimerPing, &QTimer::timeout, this, guarded([this] { PingTick(); }));
}

void TFormMacDodaj::openDefinicje(int page)
{
    if (ProgramHooks().showDefinicje) ProgramHooks().showDefinicje(page);
    fillLookups();
}

void TFormMacDodaj::link(QChar what, bool point)
{
    const int target = point ? fieldInt(col::M_INDEXMIEJSCEPODLACZENIA) : recordIndex();
    const QChar kind = point ? kDeviceKindInfra : kDeviceKindMac;
    if (what == QLatin1Char('P'))
        RunPutty(GlobalSession()->GetQueryValueAsString(
            QStringLiteral("select INF_IP from Infrastruktura where INF_INDEX=:p1"), {target}));
    else if (what == QLatin1Char('C'))
        OpenDeviceConsole(kind, target);
    else
        OpenSmokePingTarget(kind, target);
}

// ---------------------------------------------------------------- show and hide

void TFormMacDodaj::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] { onShow(); });
}

void TFormMacDodaj::fillLookups()
{
    const TDeviceLookup lists[] = {
        {col::M_INDEXTYPURZADZENIA, &TData::QTypUrzadzenia, col::TU_INDEX, col::TU_NAZWA},
        {col::M_INDEXTYPLACZA, &TData::QTypLacza, col::TL_INDEX, col::TL_NAZWA},
        {col::M_INDEXMIEJSCEPODLACZENIA, &TData::QInfraLookup, col::INF_INDEX, col::INF_NAZWA},
        {col::M_INDEXRODZAJ, &TData::QRodzajUrzadzenia, col::RU_INDEX, col::RU_NAZWA},
        {col::M_INDEXAUTORYZACJA, &TData::QAutoryzacja, col::AUT_INDEX, col::AUT_NAZWA},
        {col::M_INDEXWAN, &TData::QWan, col::WAN_INDEX, col::WAN_NAZWA},
        {col::M_INDEXINTERFACE, &TData::QInterface, col::INTERFACE_INDEX, col::INTERFACE_NAZWA},
        {col::M_INDEXPROFIL, &TData::QProfil, col::PROFIL_INDEX, col::PROFIL_NAZWA},
        {col::M_INDEXINTRUX, &TData::QIntruxRouter, col::INTRUX_INDEX, col::INTRUX_NAZWA},
        {col::M_INDEXMT, &TData::QMTRouter, col::MIKROTIK_INDEX, col::MIKROTIK_NAZWA},
    };
    const bool loading = m_loading;
    m_loading = true;
    for (const TDeviceLookup& l : lists)
        RefillKeyCombo(Combo(l.field), l);
    m_loading = loading;
}

void TFormMacDodaj::fillTemplates()
{
    const QString current = ComboSzablon->currentText();
    ComboSzablon->clear();
    ComboSzablon->addItems(MacScriptTemplateNames());
    ComboSzablon->setCurrentIndex(ComboSzablon->findText(current));
    ButtonUruchom->setEnabled(!ComboSzablon->currentText().isEmpty());
}

void TFormMacDodaj::onShow()
{
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    TQuery& q = *m_record;
    SetPendingSuspensionNote(q, std::nullopt);
    // 1.
    SetDropShadow(true);
    GroupParametry->setTitle(QStringLiteral("Parametry (ID:%1)").arg(q.FieldByName(kMacKey)->AsString()));
    m_saveRequested = false;
    // 2.
    QUserdbLookup->Close();
    QUserdbLookup->SetSQL(
        QStringLiteral("select U_LOGIN, U_HASLO, U_INDEX, SUBSTRING(concat_ws(' ' ,Userdb.U_NAZWISKO, "
                       "Userdb.U_IMIE), 1, 200) as M_UserNazwiskoImie from Userdb where U_INDEX=") +
        QString::number(q.FieldByName(col::M_INDEXUSER)->AsInteger()));
    QUserdbLookup->Open();
    LabelUzytkownik->setText(
        QUserdbLookup->IsEmpty()
            ? QString()
            : QUserdbLookup->FieldByName(QStringLiteral("M_UserNazwiskoImie"))->AsString());
    // 3.
    LabelPing->clear();
    PageControl1->setCurrentWidget(TabPodstawowe);
    fillLookups();
    m_binder.Load(q);
    const int port = q.FieldByName(col::M_PORT)->AsInteger();
    m_portShown = port == 0 ? QString() : QString::number(port);
    EditPort->setText(m_portShown);
    Edit(col::M_IP)->setFocus();
    // 4.
    if (editing(&q)) q.FieldByName(col::M_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
    // 5.
    const QDate connected = q.FieldByName(col::M_DATAPODLACZENIA)->AsDate();
    DataPodlaczenia->SetDate(connected.isValid() ? connected : QDate::currentDate());
    const QDate pubIp = q.FieldByName(col::M_DATAPRZYDZIELENIAPUBIP)->AsDate();
    DataPubIp->SetDate(pubIp.isValid() ? pubIp : QDate::currentDate());
    DataPubIp->SetChecked(pubIp.isValid());
    // 6.
    const bool smokePing = !ReadIniString(0, QStringLiteral("SmokePingAdres"), QString()).isEmpty();
    ButtonSmokePing[0]->setEnabled(smokePing && q.FieldByName(col::M_DODAJDOSMOKEPING)->AsInteger() == 1);
    ButtonSmokePing[1]->setEnabled(smokePing);
    // 7.
    FillFreePorts();
    FillOnuNumbers();
    // 8.
    m_shownSuspended = q.FieldByName(col::M_CZYZAWIESZONE)->AsInteger() == 1;
    // 9.
    const bool gpon = ReadIniBool(0, QStringLiteral("GponAktywujOpcje"), false);
    Combo(col::M_NRONU)->setEnabled(gpon);
    for (QPushButton* b : ButtonOnu)
        b->setEnabled(gpon);
    // 10.
    applyHints();
    // 11.
    ComboSzablon->setCurrentIndex(-1);
    fillTemplates();
    // 12.
    m_autoPingOff = false;
    m_manualWaiting = false;
    TimerPing->start();
}

void TFormMacDodaj::applyHints()
{
    const bool on = ReadIniBool(1, QStringLiteral("PodpowiadajKolorami"), false);
    const auto show = [](const std::vector<QFrame*>& frames, bool visible, const char* colour) {
        for (QFrame* f : frames) {
            f->setFrameShape(visible ? QFrame::Box : QFrame::NoFrame);
            f->setStyleSheet(visible ? QStringLiteral("QFrame#%1 { border: 2px solid %2; }")
                                           .arg(f->objectName(), QLatin1String(colour))
                                     : QString());
        }
    };
    show(HintsIntrux, on && Check(col::M_CZYDODACDOINTRUXA)->isChecked(), "#2e8b57");
    show(HintsMikrotik, on && Check(col::M_CZYDODACDOMT)->isChecked(), "#b22222");
}

void TFormMacDodaj::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] {
        TimerPing->stop();
        TQuery* q = m_record;
        if (editing(q)) {
            q->FieldByName(col::M_DATAPODLACZENIA)->SetAsDate(DataPodlaczenia->Date());
            q->FieldByName(col::M_DATAPRZYDZIELENIAPUBIP)
                ->SetAsDate(DataPubIp->Checked() ? DataPubIp->Date() : QDate());
        }
        GridHistoria->Bind(nullptr);
        QMac_hist->Close();
        QUserdbLookup->Close();
    });
}

// ---------------------------------------------------------------- save

void TFormMacDodaj::saveClick()
{
    m_saveRequested = true;
    if (!closingCheck()) return;
    done(1);
}

bool TFormMacDodaj::closingCheck()
{
    if (!m_saveRequested) return true;
    TQuery& q = *m_record;
    if (editing(&q)) {
        // The port first: nothing is stored while a field is refused.
        const bool portTyped = EditPort->text() != m_portShown;
        const TWholeNumber port = ReadMacPort(EditPort->text());
        if (portTyped && !port.Ok()) {
            m_saveRequested = false;
            TMD::MessageDlg(port.Reason, mtWarning, mbOK);
            PageControl1->setCurrentWidget(TabPodstawowe);
            EditPort->setFocus();
            return false;
        }
        if (const QString refused = m_binder.Store(q); !refused.isEmpty()) {
            m_saveRequested = false;
            TMD::MessageDlg(refused, mtWarning, mbOK);
            if (QWidget* w = m_binder.RefusedControl()) w->setFocus();
            return false;
        }
        if (portTyped) q.FieldByName(col::M_PORT)->SetAsInteger(int(port.Value));
    }
    const QString problem = MacSaveProblem(q.FieldByName(col::M_IP)->AsString());
    if (!problem.isEmpty()) {
        m_saveRequested = false;
        TMD::MessageDlg(problem, mtWarning, mbOK);
        PageControl1->setCurrentWidget(TabPodstawowe);
        Edit(col::M_IP)->setFocus();
        return false;
    }
    if (!DeviceBandwidthAccepted(MacDeviceColumns, [this](const TDbColumn& f) { return Edit(f); })) {
        m_saveRequested = false;
        return false;
    }
    // The note goes with the device's post, in its transaction.
    SetPendingSuspensionNote(
        q,
        SuspensionNoteFor(m_shownSuspended, q.FieldByName(col::M_CZYZAWIESZONE)->AsInteger() == 1,
                          q.FieldByName(col::M_INDEXUSER)->AsInteger(), q.FieldByName(col::M_IP)->AsString(),
                          q.FieldByName(col::M_MAC)->AsString(), QDateTime::currentDateTime()));
    return true;
}

// ---------------------------------------------------------------- lists

void TFormMacDodaj::FillFreePorts()
{
    QComboBox* c = Combo(col::M_PORTPODLACZENIADOINFRA);
    const QString current = c->currentText();
    const QStringList ports =
        ReadMacFreePorts(Combo(col::M_INDEXMIEJSCEPODLACZENIA)->currentData().toInt(), recordIndex());
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(ports);
    c->setEditText(current);
}

void TFormMacDodaj::FillOnuNumbers()
{
    QComboBox* c = Combo(col::M_NRONU);
    const QString current = c->currentText();
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(OnuNumberItems(ReadIniBool(0, QStringLiteral("GponAktywujOpcje"), false)));
    c->setEditText(current);
}

// ---------------------------------------------------------------- history

void TFormMacDodaj::RestoreFromHistory()
{
    TQuery& h = *QMac_hist;
    if (!h.Active() || h.IsEmpty()) return;
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz przywrócić dane zapisane w rekordzie historii z daty: ") +
                            h.FieldByName(col::M_DATAMODYFIKACJI)
                                ->AsQDateTime()
                                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        mtWarning, mbYes | mbNo) != mrYes)
        return;
    for (const TDbColumn& field : kMacRestoredColumns) {
        if (field == col::M_DATAPRZYDZIELENIAPUBIP) {
            const QDate d = h.FieldByName(field)->AsDate();
            DataPubIp->SetDate(d.isValid() ? d : QDate::currentDate());
            DataPubIp->SetChecked(d.isValid());
        } else if (field == col::M_PORT) {
            const int port = h.FieldByName(field)->AsInteger();
            EditPort->setText(port == 0 ? QString() : QString::number(port));
        } else {
            Edit(field)->setText(h.FieldByName(field)->AsString());
        }
    }
    TMD::MessageDlg(QStringLiteral("Dane zostały przywrócone"), mtInformation, mbOK);
}

// ---------------------------------------------------------------- script

void TFormMacDodaj::RunDeviceScript()
{
    const QString name = ComboSzablon->currentText();
    if (name.isEmpty()) return;
    ButtonUruchom->setEnabled(false);
    const auto enable =
        qScopeGuard([this] { ButtonUruchom->setEnabled(!ComboSzablon->currentText().isEmpty()); });
    const TDeviceScript script = WriteDeviceScript(recordIndex(), name);
    FormPodgladSkryptu()->ShowScript(script.FileName, script.Text);
}

// ---------------------------------------------------------------- ping

void TFormMacDodaj::setPingLabel(const QString& text, const QColor& color)
{
    SetPingLabel(LabelPing, text, color);
}

void TFormMacDodaj::PingTick()
{
    if (Check(col::M_CZYZAWIESZONE)->isChecked()) {
        LabelPing->clear();
        return;
    }
    TimerPing->setInterval(1500);
    // One request at a time: a tick while the last one waits does nothing.
    if (m_pingBusy) return;
    if (PageControl1->currentWidget() != TabPodstawowe) return;
    // What is typed, not yet the field.
    const QString ip = Edit(col::M_IP)->text();
    if (ip.isEmpty() || !IsValidIpAddress(ip)) {
        setPingLabel(QString(), Qt::red);
        return;
    }
    startPing(ip, false);
}

void TFormMacDodaj::ManualPing()
{
    TimerPing->stop();
    m_autoPingOff = true;
    const QString ip = m_record->FieldByName(col::M_IP)->AsString();
    if (ip.isEmpty() || !IsValidIpAddress(ip)) {
        LabelPing->clear();
        return;
    }
    setPingLabel(QStringLiteral("Łączenie..."), Qt::black);
    // An automatic request still out is answered first; this one follows it.
    if (m_pingBusy) {
        m_manualWaiting = true;
        return;
    }
    startPing(ip, true);
}

void TFormMacDodaj::startPing(const QString& ip, bool manual)
{
    m_pingBusy = true;
    StartEditorPing(this, ip, [this, manual](const TEchoReply& reply) { showPing(reply, manual); });
}

void TFormMacDodaj::showPing(const TEchoReply& reply, bool manual)
{
    m_pingBusy = false;
    if (!isVisible()) return;
    if (m_manualWaiting) {
        m_manualWaiting = false;
        const QString ip = m_record->FieldByName(col::M_IP)->AsString();
        startPing(ip, true);
        return;
    }
    if (!manual && m_autoPingOff) return;
    if (!reply.error.isEmpty())
        manual ? LabelPing->clear() : setPingLabel(QStringLiteral("ping:Błąd"), Qt::red);
    else if (EchoAnswered(reply))
        setPingLabel(QStringLiteral("%1 ms").arg(reply.timeMs), kGreen);
    else
        setPingLabel(PingStatusText(PingStatus::Down), Qt::red);
}

// ---------------------------------------------------------------- callers

TFormMacDodaj* FormMacDodaj()
{
    static QPointer<TFormMacDodaj> form;
    if (!form) form = new TFormMacDodaj();
    return form;
}

namespace {

// Cancels and closes the editor's own record whatever happens after the window.
struct TRecordEnd
{
    TQuery* q;
    ~TRecordEnd()
    {
        if (editing(q)) q->Cancel();
        q->Close();
    }
};

} // namespace

bool EditMacDevice(int macIndex)
{
    if (macIndex == 0 || RightDenied(4)) return false;
    TFormMacDodaj* form = FormMacDodaj();
    form->OpenRecord(macIndex);
    TQuery& q = *form->QMacDodaj;
    const TRecordEnd end{&q};
    if (q.IsEmpty()) return false;
    q.Edit();
    if (form->ShowOn(&q, QStringLiteral("Edycja danych urządzenia użytkownika")) != 1) return false;
    PostMacDevice(q);
    LogEvent(MacEditLogLine(q.FieldByName(kMacKey)->AsInteger(), q.FieldByName(col::M_IP)->AsString(),
                            q.FieldByName(col::M_INDEXUSER)->AsInteger()));
    if (Data && Data->QMac->Active()) RefreshQuery(Data->QMac.get(), kMacKey);
    return true;
}

bool AddMacDevice(int userIndex, int linkType, int connectionPoint)
{
    TFormMacDodaj* form = FormMacDodaj();
    form->OwnerIndex = userIndex;
    form->OpenRecord(0);
    TQuery& q = *form->QMacDodaj;
    const TRecordEnd end{&q};
    q.Insert();
    if (linkType != 0) q.FieldByName(col::M_INDEXTYPLACZA)->SetAsInteger(linkType);
    if (connectionPoint != 0) q.FieldByName(col::M_INDEXMIEJSCEPODLACZENIA)->SetAsInteger(connectionPoint);
    if (form->ShowOn(&q, QStringLiteral("Dodawanie nowego urządzenia")) != 1) return false;
    if (TMD::MessageDlg(
            QStringLiteral("Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie nowego urządzenia?"),
            mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    PostMacDevice(q);
    LogEvent(QStringLiteral("Dodanie urządzenia klientowskiego ID=%1 IP=%2 użytkownika nr: %3")
                 .arg(q.FieldByName(kMacKey)->AsInteger())
                 .arg(q.FieldByName(col::M_IP)->AsString(),
                      DeviceOwnerLogText(q.FieldByName(col::M_INDEXUSER)->AsInteger())));
    return true;
}

bool EditMacDeviceRow(TQuery& row, const QString& caption)
{
    return FormMacDodaj()->ShowOn(&row, caption) == 1;
}

bool OpenMacDeviceEditor(int macIndex, int userIndex)
{
    if (macIndex != 0) return EditMacDevice(macIndex);
    int linkType = 0, point = 0;
    // The subscriber's current device in the shared list lends its link type and point.
    if (TQuery* shared = Data ? Data->QMac.get() : nullptr;
        shared && shared->Active() && !shared->IsEmpty() &&
        shared->FieldByName(col::M_INDEXUSER)->AsInteger() == userIndex) {
        linkType = shared->FieldByName(col::M_INDEXTYPLACZA)->AsInteger();
        point = shared->FieldByName(col::M_INDEXMIEJSCEPODLACZENIA)->AsInteger();
    }
    return AddMacDevice(userIndex, linkType, point);
}
