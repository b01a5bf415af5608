// The subscriber device editor's controls: one builder per group box, every
// column bound once through the window's binder.
#include "core/Columns.h"
#include "core/forms/CardGrid.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/ScrollPage.h"
#include "network/forms/DeviceEditorParts.h"
#include "network/forms/MacDodaj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

void TFormMacDodaj::buildUi()
{
    setObjectName(QStringLiteral("FormMacDodaj"));
    setWindowTitle(QStringLiteral("Dodaj urządzenie klienta"));
    auto* root = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* owner = new QLabel(QStringLiteral("Użytkownik"), this);
    LabelUzytkownik = new QLabel(this);
    LabelUzytkownik->setObjectName(QStringLiteral("LabelUzytkownik"));
    QFont bold = LabelUzytkownik->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    LabelUzytkownik->setFont(bold);
    LabelPing = new QLabel(this);
    LabelPing->setObjectName(QStringLiteral("LabelPing"));
    LabelPing->setFont(bold);
    LabelPing->setMinimumWidth(120);
    LabelPing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(owner);
    header->addWidget(LabelUzytkownik, 1);
    header->addWidget(LabelPing);
    root->addLayout(header);

    PageControl1 = new QTabWidget(this);
    // On a laptop's screen the page scrolls and the buttons below stay in reach.
    TabPodstawowe = ScrollPage(buildBasicPage(), this);
    TabHistoria = buildHistoryPage();
    PageControl1->addTab(TabPodstawowe, QStringLiteral("Informacje podstawowe"));
    PageControl1->addTab(TabHistoria, QStringLiteral("Historia/Dodatki"));
    root->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    ButtonSms = button(QStringLiteral("SMS do serwisanta"), this);
    buttons->addWidget(ButtonSms);
    buttons->addStretch();
    BitBtnZapisz = button(QStringLiteral("Zapisz"), this);
    BitBtnAnuluj = button(QStringLiteral("Anuluj"), this);
    buttons->addWidget(BitBtnZapisz);
    buttons->addWidget(BitBtnAnuluj);
    root->addLayout(buttons);

    PopupSmokePing = new QMenu(this);
    PopupSmokePing->setObjectName(QStringLiteral("PopupSmokePing"));
    PopupSmokePing->addAction(QStringLiteral("Połącz"));
    PopupSmokePing->addAction(QStringLiteral("Ping"))->setObjectName(QStringLiteral("ActionPing"));
    PopupSmokePing->addAction(QStringLiteral("SPing"));
    for (QPushButton* b : ButtonSmokePing)
        b->setContextMenuPolicy(Qt::CustomContextMenu);
}

QWidget* TFormMacDodaj::buildBasicPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(buildParamsBox(), 0, 0, 2, 1);
    grid->addWidget(buildConnectionBox(), 2, 0);
    grid->addWidget(buildPublicIpBox(), 0, 1);
    grid->addWidget(hint(hint(buildBandwidthBox(), HintsMikrotik, QStringLiteral("HintPasmoMT")), HintsIntrux,
                         QStringLiteral("HintPasmo")),
                    1, 1);
    grid->addWidget(hint(hint(buildAuthBox(), HintsMikrotik, QStringLiteral("HintAutoryzacjaMT")),
                         HintsIntrux, QStringLiteral("HintAutoryzacja")),
                    2, 1);
    grid->addWidget(buildConfigBox(), 0, 2);
    grid->addWidget(buildRoutersBox(), 1, 2);
    grid->addWidget(buildOptionsBox(), 2, 2);
    return page;
}

QGroupBox* TFormMacDodaj::buildParamsBox()
{
    GroupParametry = new QGroupBox(QStringLiteral("Parametry (ID:)"), this);
    auto* f = new QFormLayout(GroupParametry);
    EditPort = new QLineEdit(this);
    EditPort->setObjectName(col::M_PORT);
    // No validator: a key it dropped would make "80,5" port 805; the save reads the port or refuses it.
    EditPort->setMaximumWidth(70);
    ButtonWybierzIp[0] = button(QStringLiteral("Wybierz adres IP"), this);
    ButtonSmokePing[0] = button(QStringLiteral("SmokePing"), this);
    ButtonPolacz[0] = button(QStringLiteral("Połącz"), this);
    // IP and MAC: one frame of each router's hints around both.
    auto* ipMac = new QWidget(this);
    auto* a = new QFormLayout(ipMac);
    a->setContentsMargins(0, 0, 0, 0);
    a->addRow(QStringLiteral("IP"),
              DeviceControlRow(this, {text(col::M_IP, 20), new QLabel(QStringLiteral(":"), this), EditPort}));
    a->addRow(DeviceControlRow(this, {ButtonWybierzIp[0], ButtonSmokePing[0], ButtonPolacz[0]}));
    a->addRow(QStringLiteral("MAC"), text(col::M_MAC, 20));
    f->addRow(hint(hint(ipMac, HintsMikrotik, QStringLiteral("HintIpMacMT")), HintsIntrux,
                   QStringLiteral("HintIpMac")));
    f->addRow(QStringLiteral("Dodatkowy MAC"),
              hint(text(col::M_MAC2, 20), HintsIntrux, QStringLiteral("HintMac2")));
    const std::pair<const char*, TDbColumn> dictionaries[] = {{"Typ urządzenia", col::M_INDEXTYPURZADZENIA},
                                                              {"Typ łącza", col::M_INDEXTYPLACZA},
                                                              {"Rodzaj", col::M_INDEXRODZAJ}};
    for (const auto& [caption, field] : dictionaries) {
        QToolButton* plus = DeviceToolButton(
            QStringLiteral("+"), QStringLiteral("ButtonSlownikPlus%1").arg(ButtonsSlownikPlus.size()), this);
        ButtonsSlownikPlus.push_back(plus);
        const int rows = field == col::M_INDEXTYPURZADZENIA ? 15 : 0;
        f->addRow(QString::fromUtf8(caption),
                  DeviceControlRow(this, {withClear(keyList(field, rows), field), plus}));
    }
    DataPodlaczenia = new TDateTimePicker(this);
    DataPodlaczenia->setObjectName(QStringLiteral("DataPodlaczenia"));
    f->addRow(QStringLiteral("Data przyłączenia"), DataPodlaczenia);
    f->addRow(QStringLiteral("Opłata instalacyjna"), text(col::M_OPLATAINSTALACYJNA));
    f->addRow(QStringLiteral("Uwagi"), text(col::M_UWAGI, 255));
    return GroupParametry;
}

QGroupBox* TFormMacDodaj::buildConnectionBox()
{
    auto* box = new QGroupBox(QStringLiteral("Podłączenie"), this);
    auto* f = new QFormLayout(box);
    f->addRow(QStringLiteral("Miejsce podłączenia"),
              withClear(keyList(col::M_INDEXMIEJSCEPODLACZENIA, 28), col::M_INDEXMIEJSCEPODLACZENIA));
    ButtonSmokePing[1] = button(QStringLiteral("SmokePing"), this);
    ButtonPolacz[1] = button(QStringLiteral("Połącz"), this);
    ButtonPutty = button(QStringLiteral("Putty"), this);
    // The command rows span the box: under the captions they would widen the
    // page past a laptop's screen.
    f->addRow(DeviceControlRow(this, {ButtonSmokePing[1], ButtonPolacz[1], ButtonPutty}));
    f->addRow(QStringLiteral("Podłączony do portu"), numberList(col::M_PORTPODLACZENIADOINFRA, {}));
    f->addRow(QStringLiteral("Numer ONU klienta"), numberList(col::M_NRONU, {}));
    ButtonOnu[0] = button(QStringLiteral("Pokaż status ONU klienta"), this);
    ButtonOnu[1] = button(QStringLiteral("Pokaż status ONU (B) klienta"), this);
    f->addRow(DeviceControlRow(this, {ButtonOnu[0], ButtonOnu[1]}));
    return box;
}

QGroupBox* TFormMacDodaj::buildPublicIpBox()
{
    auto* box = new QGroupBox(QStringLiteral("Publiczne IP"), this);
    auto* f = new QFormLayout(box);
    ButtonWybierzIp[1] = button(QStringLiteral("Wybierz adres IP"), this);
    f->addRow(QStringLiteral("PubIP"),
              hint(hint(DeviceControlRow(this, {text(col::M_PUBIP, 20), ButtonWybierzIp[1]}), HintsMikrotik,
                        QStringLiteral("HintPubIpMT")),
                   HintsIntrux, QStringLiteral("HintPubIp")));
    DataPubIp = new TDateTimePicker(this);
    DataPubIp->setObjectName(QStringLiteral("DataPubIp"));
    DataPubIp->SetShowCheckbox(true);
    f->addRow(QStringLiteral("Data przydzielenia"), DataPubIp);
    f->addRow(QStringLiteral("SNAT"), hint(text(col::M_SNAT, 20), HintsIntrux, QStringLiteral("HintSnat")));
    return box;
}

QGroupBox* TFormMacDodaj::buildBandwidthBox()
{
    return BandwidthGroup(
        this, MacDeviceColumns, [this](const TDbColumn& field) { return text(field, 50); }, ButtonTaryfa,
        ButtonPasmoPlus);
}

QGroupBox* TFormMacDodaj::buildAuthBox()
{
    QFormLayout* f = nullptr;
    QGroupBox* box = AuthorisationGroup(
        this, MacDeviceColumns, [this](const TDbColumn& field) { return text(field, 50); },
        [this](const TDbColumn& field) { return withClear(keyList(field), field); }, f);
    ButtonKopiujAutoryzacje = button(QStringLiteral("Kopiuj aturyzację z karty użytkownika"), this);
    f->addRow(ButtonKopiujAutoryzacje);
    return box;
}

QGroupBox* TFormMacDodaj::buildConfigBox()
{
    auto* box = new QGroupBox(QStringLiteral("Konfiguracja połączenia"), this);
    auto* v = new QVBoxLayout(box);
    auto* inner = new QWidget(this);
    auto* f = new QFormLayout(inner);
    f->setContentsMargins(0, 0, 0, 0);
    QWidget* routerRows[3] = {};
    const std::pair<const char*, TDbColumn> lists[] = {
        {"WAN", col::M_INDEXWAN}, {"Interface", col::M_INDEXINTERFACE}, {"Profil", col::M_INDEXPROFIL}};
    int i = 0;
    for (const auto& [caption, field] : lists) {
        QToolButton* plus =
            DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonRouterPlus%1").arg(i), this);
        ButtonsRouterPlus.push_back(plus);
        auto* r = new QWidget(this);
        auto* rf = new QFormLayout(r);
        rf->setContentsMargins(0, 0, 0, 0);
        rf->addRow(QLatin1String(caption), DeviceControlRow(this, {withClear(keyList(field), field), plus}));
        routerRows[i++] = r;
    }
    f->addRow(hint(routerRows[0], HintsMikrotik, QStringLiteral("HintWanMT")));
    auto* interfaceProfile = new QWidget(this);
    auto* ip = new QVBoxLayout(interfaceProfile);
    ip->setContentsMargins(0, 0, 0, 0);
    ip->addWidget(routerRows[1]);
    ip->addWidget(routerRows[2]);
    f->addRow(hint(interfaceProfile, HintsMikrotik, QStringLiteral("HintInterfaceProfilMT")));
    f->addRow(
        QStringLiteral("Limit połączeń"),
        numberList(col::M_ILOSCPOLACZEN,
                   {QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("200"),
                    QStringLiteral("300"), QStringLiteral("500"), QStringLiteral("1000")}));
    f->addRow(check(col::M_BEZNAT, QStringLiteral("Bez NAT")));
    // WAN, the limit, the interface and "Bez NAT" feed the INTRUX configuration.
    v->addWidget(hint(inner, HintsIntrux, QStringLiteral("HintKonfiguracja")));
    return box;
}

QGroupBox* TFormMacDodaj::buildRoutersBox()
{
    auto* box = new QGroupBox(QStringLiteral("Routery"), this);
    auto* v = new QVBoxLayout(box);
    auto* intrux = new QGroupBox(QStringLiteral("INTRUX"), box);
    auto* fi = new QFormLayout(intrux);
    fi->addRow(withClear(keyList(col::M_INDEXINTRUX), col::M_INDEXINTRUX));
    fi->addRow(hint(check(col::M_CZYDODACDOINTRUXA, QStringLiteral("Dodaj do konfiguracji INTRUX'a")),
                    HintsIntrux, QStringLiteral("HintFlagaIntrux")));
    ButtonIntrux = button(QStringLiteral("Połącz z Intruxem"), this);
    fi->addRow(ButtonIntrux);
    auto* mt = new QGroupBox(QStringLiteral("MikroTik"), box);
    auto* fm = new QFormLayout(mt);
    fm->addRow(withClear(keyList(col::M_INDEXMT), col::M_INDEXMT));
    fm->addRow(hint(check(col::M_CZYDODACDOMT, QStringLiteral("Dodaj do konfiguracji routera MikroTik")),
                    HintsMikrotik, QStringLiteral("HintFlagaMT")));
    ButtonMikrotik = button(QStringLiteral("Połącz z MT"), this);
    fm->addRow(ButtonMikrotik);
    v->addWidget(intrux);
    v->addWidget(mt);
    return box;
}

QGroupBox* TFormMacDodaj::buildOptionsBox()
{
    auto* box = new QGroupBox(QStringLiteral("Opcje"), this);
    auto* v = new QVBoxLayout(box);
    const std::pair<TDbColumn, const char*> flags[] = {
        {col::M_CZYZAZNACZONE, "Zaznaczone"},
        {col::M_CZYZAWIESZONE, "Zawieszona aktywność"},
        {col::M_CZYUZYWACWINBOX, "Połącz via WinBox (MikroTik)"},
        {col::M_CZYDODACDOSKRYPTOW, "Uwzględnij przy skryptach"},
        {col::M_DODAJDOSMOKEPING, "Dodaj do konfiguracji SmokePing"},
        {col::M_CZYURZADZENIEKLIENTA, "Urządzenie klienta"},
        {col::M_CZYHTTPS, "Połącz po HTTPS"}};
    for (const auto& [field, caption] : flags)
        v->addWidget(check(field, QString::fromUtf8(caption)));
    v->addStretch(1);
    return box;
}

QWidget* TFormMacDodaj::buildHistoryPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    const std::pair<QString, const char*> columns[] = {{col::M_DATAMODYFIKACJI, "Data"},
                                                       {col::M_AKCJA, "Akcja"},
                                                       {col::M_IP, "IP"},
                                                       {col::M_PORT, "Port"},
                                                       {col::M_MAC, "Adres MAC"},
                                                       {col::INF_NAZWA, "Miejsce podłączenia"},
                                                       {col::RU_NAZWA, "Rodzaj urządzenia"},
                                                       {col::TL_NAZWA, "Typ łącza"},
                                                       {col::TU_NAZWA, "Typ urządzenia"},
                                                       {col::M_MAC2, "Adres MAC 2"},
                                                       {col::M_PUBIP, "Publiczne IP"},
                                                       {col::M_DATAPRZYDZIELENIAPUBIP, "Nazwa"},
                                                       {col::M_LOGIN, "Login"},
                                                       {col::M_HASLO, "Hasło"},
                                                       {col::M_INDEXUSER, "ID użytk."},
                                                       {"M_User", "Właściciel urządzenia"}};
    std::vector<TQueryColumn> grid;
    for (const auto& [field, caption] : columns)
        grid.push_back({field, QString::fromUtf8(caption)});
    GridHistoria = new TCardGrid(QStringLiteral("GridHistoria"), grid, page);
    GridHistoria->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupHistoria = new QMenu(this);
    PopupHistoria->addAction(QStringLiteral("Przywróć dane z tabeli historycznej"))
        ->setObjectName(QStringLiteral("ActionPrzywroc"));
    v->addWidget(GridHistoria, 1);

    auto* scripts = new QGroupBox(QStringLiteral("Skrypt dla urządzenia"), page);
    auto* h = new QHBoxLayout(scripts);
    ComboSzablon = new QComboBox(this);
    ComboSzablon->setObjectName(QStringLiteral("ComboSzablon"));
    ComboSzablon->setMinimumContentsLength(24);
    ButtonSzablonyPlus = DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonSzablonyPlus"), this);
    ButtonUruchom = button(QStringLiteral("Uruchom"), this);
    h->addWidget(ComboSzablon, 1);
    h->addWidget(ButtonSzablonyPlus);
    h->addWidget(ButtonUruchom);
    v->addWidget(scripts);
    return page;
}

// ---------------------------------------------------------------- bound controls

QLineEdit* TFormMacDodaj::text(const TDbColumn& field, int maxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(field);
    if (maxLength > 0) e->setMaxLength(maxLength);
    e->setMinimumWidth(110);
    m_binder.Text(e, field);
    return e;
}

QCheckBox* TFormMacDodaj::check(const TDbColumn& field, const QString& caption)
{
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(field);
    m_binder.Check(c, field);
    return c;
}

QComboBox* TFormMacDodaj::keyList(const TDbColumn& field, int rows)
{
    auto* c = new QComboBox(this);
    c->setObjectName(field);
    c->setMinimumContentsLength(16);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (rows > 0) c->setMaxVisibleItems(rows);
    c->addItem(QString(), QStringLiteral("0"));
    m_binder.Key(c, field);
    return c;
}

QComboBox* TFormMacDodaj::numberList(const TDbColumn& field, const QStringList& items)
{
    auto* c = new QComboBox(this);
    c->setObjectName(field);
    c->setEditable(true);
    c->setMinimumContentsLength(8);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->addItems(items);
    // Any text stays as typed: the binder's reader takes the number or refuses it at the save.
    m_binder.Combo(c, field);
    return c;
}

QWidget* TFormMacDodaj::withClear(QWidget* control, const TDbColumn& field)
{
    QToolButton* b = DeviceToolButton(QStringLiteral("X"), QStringLiteral("Clear_") + field, this);
    m_clear.emplace_back(field, b);
    return DeviceControlRow(this, {control, b});
}

QFrame* TFormMacDodaj::hint(QWidget* inner, std::vector<QFrame*>& frames, const QString& name)
{
    auto* f = new QFrame(this);
    f->setObjectName(name);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(inner);
    frames.push_back(f);
    return f;
}
