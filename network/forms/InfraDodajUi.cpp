// The infrastructure device editor's controls: one builder per group box,
// every column bound once through the window's binder, each control putting
// the record into edit at its first change.
#include "core/BandwidthKeyFilter.h"
#include "core/Columns.h"
#include "core/forms/CardGrid.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/DefinicjeGrid.h"
#include "core/forms/ScrollPage.h"
#include "network/forms/DeviceEditorParts.h"
#include "network/forms/InfraDodaj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

void TFormInfraDodaj::buildUi()
{
    setObjectName(QStringLiteral("FormInfraDodaj"));
    setWindowTitle(QStringLiteral("Dodaj urządzenie infrastruktury"));
    auto* root = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    LabelNazwa = new QLabel(this);
    QFont bold = LabelNazwa->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    LabelNazwa->setFont(bold);
    LabelTransakcja = new QLabel(this);
    LabelTransakcja->setObjectName(QStringLiteral("LabelTransakcja"));
    LabelPing = new QLabel(this);
    LabelPing->setObjectName(QStringLiteral("LabelPing"));
    LabelPing->setFont(bold);
    LabelPing->setMinimumWidth(120);
    LabelPing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(LabelNazwa, 1);
    header->addWidget(LabelPing);
    header->addWidget(LabelTransakcja);
    root->addLayout(header);

    PageControl1 = new QTabWidget(this);
    // Three columns of groups: on a laptop's screen the page scrolls and the
    // buttons below stay in reach.
    TabPodstawowe = ScrollPage(buildBasicPage(), this);
    TabNotatki = buildNotesPage();
    TabHistoria = buildHistoryPage();
    PageControl1->addTab(TabPodstawowe, QStringLiteral("Informacje podstawowe"));
    PageControl1->addTab(TabNotatki, QStringLiteral(" Informacje dodatkowe "));
    PageControl1->addTab(TabHistoria, QStringLiteral("Historia"));
    root->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtnZapisz = new QPushButton(QStringLiteral("Zapisz"), this);
    BitBtnAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(BitBtnZapisz);
    buttons->addWidget(BitBtnAnuluj);
    root->addLayout(buttons);
}

QWidget* TFormInfraDodaj::buildBasicPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(buildParamsBox(), 0, 0, 2, 1);
    grid->addWidget(buildConnectionBox(), 2, 0);
    grid->addWidget(buildAuthBox(), 3, 0);
    grid->addWidget(buildGroupsBox(), 0, 1);
    grid->addWidget(buildNodeBox(), 1, 1);
    grid->addWidget(buildBandwidthBox(), 2, 1);
    grid->addWidget(buildRoutersBox(), 3, 1);
    grid->addWidget(buildOptionsBox(), 0, 2);
    GroupMonitoring = new QGroupBox(QStringLiteral("Monitoring"), page);
    auto* m = new QVBoxLayout(GroupMonitoring);
    m->addWidget(check(col::INF_DODAJDOMONITORINGU, QStringLiteral("Dodaj do monitoringu (aptest.sh)")));
    m->addWidget(
        check(col::INF_MONITORINGPOWIADOMUP, QStringLiteral("Powiadom o zmianie statusu na \"Up\"")));
    m->addWidget(check(col::INF_MONITORINGSMS, QStringLiteral("Powiadom dodatkowo przez SMS")));
    m->addWidget(check(col::INF_CZYINTRUXMONITORING, QStringLiteral("Monitoruj z Intruxa")));
    grid->addWidget(GroupMonitoring, 1, 2);
    grid->addWidget(buildToolsBox(), 2, 2, 2, 1);
    return page;
}

QGroupBox* TFormInfraDodaj::buildParamsBox()
{
    GroupParametry = new QGroupBox(QStringLiteral("Parametry (ID:)"), this);
    auto* f = new QFormLayout(GroupParametry);
    f->addRow(QStringLiteral("Nazwa"), text(col::INF_NAZWA, 100));
    f->addRow(QStringLiteral("Funkcja"), text(col::INF_FUNKCJA, 200));
    ButtonWybierzIp[0] = new QPushButton(QStringLiteral("Wybierz adres IP"), this);
    ButtonPutty[0] = new QPushButton(QStringLiteral("Putty"), this);
    ButtonPolacz[0] = new QPushButton(QStringLiteral("Połącz"), this);
    ButtonSmokePing[0] = new QPushButton(QStringLiteral("SmokePing"), this);
    ButtonCacti[0] = new QPushButton(QStringLiteral("Cacti"), this);
    f->addRow(QStringLiteral("IP"), DeviceControlRow(this, {text(col::INF_IP, 20), ButtonWybierzIp[0]}));
    // The command rows span the box: under the captions they would widen the
    // page past a laptop's screen.
    f->addRow(DeviceControlRow(this, {ButtonPutty[0], ButtonPolacz[0], ButtonSmokePing[0], ButtonCacti[0]}));
    // The numbers of this window keep every key typed: the binder's reader
    // takes each or refuses it at the save, never a number missing a key.
    f->addRow(QStringLiteral("Port"), text(col::INF_PORT));
    f->addRow(QStringLiteral("MAC"), text(col::INF_MAC, 20));
    f->addRow(QStringLiteral("Dodatkowy MAC"), text(col::INF_MAC2, 20));
    ButtonTypPlus = DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonTypPlus"), this);
    f->addRow(
        QStringLiteral("Typ urządzenia"),
        DeviceControlRow(this, {withClear(keyList(col::INF_INDEXTYPURZADZENIA), col::INF_INDEXTYPURZADZENIA),
                                ButtonTypPlus}));
    DataDodania = new TDateTimePicker(this);
    DataDodania->setObjectName(QStringLiteral("DataDodania"));
    f->addRow(QStringLiteral("Data dodania"), DataDodania);
    f->addRow(QStringLiteral("SNAT"), text(col::INF_SNAT, 20));
    ButtonWybierzIp[1] = new QPushButton(QStringLiteral("Wybierz adres IP"), this);
    f->addRow(QStringLiteral("PubIP"),
              DeviceControlRow(this, {text(col::INF_PUBIP, 20), ButtonWybierzIp[1]}));
    f->addRow(QStringLiteral("Uwagi"), text(col::INF_UWAGI, 255));
    return GroupParametry;
}

QGroupBox* TFormInfraDodaj::buildConnectionBox()
{
    auto* box = new QGroupBox(QStringLiteral("Podłączenie"), this);
    auto* f = new QFormLayout(box);
    f->addRow(QStringLiteral("Ilość portów urządzenia"),
              textList(col::INF_ILOSCDOSTEPNYCHPORTOW, InfraPortCountItems(), true));
    f->addRow(QStringLiteral("Miejsce podłączenia"),
              withClear(keyList(col::INF_MIEJSCEPODLACZENIA, 28), col::INF_MIEJSCEPODLACZENIA));
    ButtonPutty[1] = new QPushButton(QStringLiteral("Putty"), this);
    ButtonPolacz[1] = new QPushButton(QStringLiteral("Połącz"), this);
    ButtonSmokePing[1] = new QPushButton(QStringLiteral("SmokePing"), this);
    ButtonCacti[1] = new QPushButton(QStringLiteral("Cacti"), this);
    f->addRow(DeviceControlRow(this, {ButtonPutty[1], ButtonPolacz[1], ButtonSmokePing[1], ButtonCacti[1]}));
    f->addRow(QStringLiteral("Podłączony do portu"), textList(col::INF_PORTPODLACZENIADOINFRA, {}, true));
    return box;
}

QGroupBox* TFormInfraDodaj::buildGroupsBox()
{
    auto* box = new QGroupBox(QStringLiteral("Przynależność do grupy"), this);
    auto* g = new QGridLayout(box);
    for (int i = 0; i < 10; ++i) {
        const TDbColumn& field = GroupColumns[i];
        QComboBox* c = keyList(field);
        // Two lists side by side: narrower at least than the other lists.
        c->setMinimumContentsLength(10);
        g->addWidget(withClear(c, field), i % 5, i / 5);
    }
    ButtonGrupyPlus = DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonGrupyPlus"), this);
    g->addWidget(ButtonGrupyPlus, 5, 1, Qt::AlignRight);
    return box;
}

QGroupBox* TFormInfraDodaj::buildNodeBox()
{
    auto* box = new QGroupBox(QStringLiteral("PIT - Punkt Elastyczności/Podmiot Obcy"), this);
    auto* v = new QVBoxLayout(box);
    ButtonWezelPlus = DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonWezelPlus"), this);
    v->addWidget(DeviceControlRow(
        this, {withClear(keyList(col::INF_INDEXWEZLA, 16), col::INF_INDEXWEZLA), ButtonWezelPlus}));
    auto* bsa = new QGroupBox(QStringLiteral("Usługi BSA"), box);
    auto* f = new QFormLayout(bsa);
    f->addRow(QStringLiteral("Medium"),
              withClear(textList(col::INF_PIT_MEDIUM_PO, InfraMediumItems(), false), col::INF_PIT_MEDIUM_PO));
    f->addRow(QStringLiteral("Technologia"),
              withClear(textList(col::INF_PIT_TECHNOLOGIA_PO, InfraTechnologyItems(), false),
                        col::INF_PIT_TECHNOLOGIA_PO));
    v->addWidget(bsa);
    ButtonPokazKatalog = new QPushButton(QStringLiteral("Pokaż katalog"), this);
    ButtonZapiszWKatalogu = new QPushButton(QStringLiteral("Zapisz w katalogu"), this);
    v->addWidget(DeviceControlRow(this, {ButtonPokazKatalog, ButtonZapiszWKatalogu}));
    return box;
}

QGroupBox* TFormInfraDodaj::buildBandwidthBox()
{
    return BandwidthGroup(
        this, InfraDeviceColumns, [this](const TDbColumn& field) { return text(field, 50); }, ButtonTaryfa,
        ButtonPasmoPlus);
}

QGroupBox* TFormInfraDodaj::buildAuthBox()
{
    QFormLayout* f = nullptr;
    QGroupBox* box = AuthorisationGroup(
        this, InfraDeviceColumns, [this](const TDbColumn& field) { return text(field, 50); },
        [this](const TDbColumn& field) { return withClear(keyList(field), field); }, f);
    const std::pair<const char*, TDbColumn> lists[] = {
        {"WAN", col::INF_INDEXWAN}, {"Interface", col::INF_INDEXINTERFACE}, {"Profil", col::INF_INDEXPROFIL}};
    int i = 0;
    for (const auto& [caption, field] : lists) {
        ButtonRouterPlus[i] =
            DeviceToolButton(QStringLiteral("+"), QStringLiteral("ButtonRouterPlus%1").arg(i), this);
        f->addRow(QLatin1String(caption),
                  DeviceControlRow(this, {withClear(keyList(field), field), ButtonRouterPlus[i]}));
        ++i;
    }
    f->addRow(QStringLiteral("Limit połączeń"), text(col::INF_ILOSCPOLACZEN));
    f->addRow(QString(), check(col::INF_BEZNAT, QStringLiteral("Bez NAT")));
    return box;
}

QGroupBox* TFormInfraDodaj::buildRoutersBox()
{
    auto* box = new QGroupBox(QStringLiteral("Routery"), this);
    auto* f = new QFormLayout(box);
    f->addRow(QStringLiteral("INTRUX"), withClear(keyList(col::INF_INDEXINTRUX), col::INF_INDEXINTRUX));
    f->addRow(QString(), check(col::INF_CZYDODACDOINTRUXA, QStringLiteral("Dodaj do konfiguracji INTRUX'a")));
    f->addRow(QStringLiteral("MikroTik"), withClear(keyList(col::INF_INDEXMT), col::INF_INDEXMT));
    f->addRow(QString(),
              check(col::INF_CZYDODACDOMT, QStringLiteral("Dodaj do konfiguracji routera MikroTik")));
    return box;
}

QGroupBox* TFormInfraDodaj::buildOptionsBox()
{
    auto* box = new QGroupBox(QStringLiteral("Opcje"), this);
    auto* v = new QVBoxLayout(box);
    // Ticked means "ping it": the column keeps the opposite, "skip the ping".
    v->addWidget(check(col::INF_POMINPING, QStringLiteral("Badaj status urządzenia (ping)"), 0, 1));
    v->addWidget(check(col::INF_CZYZAZNACZONE, QStringLiteral("Zaznaczone")));
    v->addWidget(check(col::INF_CZYZAWIESZONE, QStringLiteral("Zawieszona aktywność")));
    v->addWidget(check(col::INF_CZYUZYWACWINBOX, QStringLiteral("Połącz via WinBox (MikroTik)")));
    v->addWidget(check(col::INF_CZYHTTPS, QStringLiteral("Połącz po HTTPS")));
    v->addWidget(check(col::INF_CZYPASYWNE, QStringLiteral("Urządzenie pasywne")));
    v->addWidget(check(col::INF_ZAPASOWE, QStringLiteral("Urządzenie zapasowe")));
    auto* t = new QGroupBox(QStringLiteral("Terminarz"), box);
    auto* tl = new QVBoxLayout(t);
    DataTerminarza = new TDateTimePicker(t);
    DataTerminarza->setObjectName(QStringLiteral("DataTerminarza"));
    DataTerminarza->SetShowCheckbox(true);
    ButtonTerminarzClear =
        DeviceToolButton(QStringLiteral("X"), QStringLiteral("ButtonTerminarzClear"), this);
    tl->addWidget(DeviceControlRow(this, {DataTerminarza, ButtonTerminarzClear}));
    tl->addWidget(text(col::INF_TERMINARZOPIS, 150));
    v->addWidget(t);
    return box;
}

QGroupBox* TFormInfraDodaj::buildToolsBox()
{
    auto* box = new QGroupBox(QStringLiteral("Skrypt do urządzenia"), this);
    auto* v = new QVBoxLayout(box);
    ComboSzablon = new QComboBox(this);
    ComboSzablon->setObjectName(QStringLiteral("ComboSzablon"));
    ButtonWyslij = new QPushButton(QStringLiteral("Wyślij"), this);
    v->addWidget(ComboSzablon);
    v->addWidget(ButtonWyslij);
    v->addStretch(1);
    return box;
}

QWidget* TFormInfraDodaj::buildNotesPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    GridNotatki = new TDictionaryGrid(QStringLiteral("GridNotatki"), QString(),
                                      {{col::IN_DATADODANIA, QStringLiteral("Data")},
                                       {col::IN_TRESC, QStringLiteral("Treść")},
                                       {QStringLiteral("IN_Operator"), QStringLiteral("Operator")}},
                                      page);
    GridNotatki->ReadOnlyFields = {col::IN_DATADODANIA, QStringLiteral("IN_Operator")};
    GridNotatki->KeyField = col::IN_INDEX;
    GridNotatki->PostWhenLeft = true;
    v->addWidget(GridNotatki);
    return page;
}

QWidget* TFormInfraDodaj::buildHistoryPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    GridHistoria = new TCardGrid(QStringLiteral("GridHistoria"),
                                 {{col::INF_DATAMODYFIKACJI, QStringLiteral("Data")},
                                  {col::INF_AKCJA, QStringLiteral("Akcja")},
                                  {col::INF_IP, QStringLiteral("IP")},
                                  {col::INF_PORT, QStringLiteral("Port")},
                                  {col::INF_MAC, QStringLiteral("Adres MAC")},
                                  {col::INF_MAC2, QStringLiteral("Adres MAC 2")},
                                  {col::INF_NAZWA, QStringLiteral("Nazwa")},
                                  {col::INF_FUNKCJA, QStringLiteral("Funkcja")},
                                  {col::INF_PUBIP, QStringLiteral("Publiczne IP")},
                                  {col::INF_LOGIN, QStringLiteral("Login")},
                                  {col::INF_HASLO, QStringLiteral("Hasło")}},
                                 page);
    v->addWidget(GridHistoria);
    ButtonPrzywroc = new QPushButton(QStringLiteral("Przywróć dane z tabeli historycznej"), page);
    v->addWidget(ButtonPrzywroc, 0, Qt::AlignLeft);
    return page;
}

// ---------------------------------------------------------------- bound controls

QLineEdit* TFormInfraDodaj::text(const TDbColumn& field, int maxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(field);
    if (maxLength > 0) e->setMaxLength(maxLength);
    m_binder.Text(e, field);
    connect(e, &QLineEdit::textChanged, this, [this] { touch(); });
    return e;
}

QCheckBox* TFormInfraDodaj::check(const TDbColumn& field, const QString& caption, int on, int off)
{
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(field);
    m_binder.Check(c, field, on, off);
    connect(c, &QCheckBox::toggled, this, [this] { touch(); });
    return c;
}

QComboBox* TFormInfraDodaj::keyList(const TDbColumn& field, int rows)
{
    auto* c = new QComboBox(this);
    c->setObjectName(field);
    c->setMinimumContentsLength(16);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (rows > 0) c->setMaxVisibleItems(rows);
    c->addItem(QString(), QStringLiteral("0"));
    m_binder.Key(c, field);
    connect(c, &QComboBox::currentIndexChanged, this, [this] { touch(); });
    return c;
}

QComboBox* TFormInfraDodaj::textList(const TDbColumn& field, const QStringList& items, bool editable)
{
    auto* c = new QComboBox(this);
    c->setObjectName(field);
    c->setMinimumContentsLength(12);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setEditable(editable);
    if (editable) {
        c->addItems(items);
        m_binder.Combo(c, field);
        connect(c, &QComboBox::editTextChanged, this, [this] { touch(); });
    } else {
        c->addItem(QString(), QString());
        for (const QString& i : items)
            c->addItem(i, i);
        m_binder.Key(c, field);
        connect(c, &QComboBox::currentIndexChanged, this, [this] { touch(); });
    }
    return c;
}

QWidget* TFormInfraDodaj::withClear(QWidget* control, const TDbColumn& field)
{
    QToolButton* b = DeviceToolButton(QStringLiteral("X"), QStringLiteral("Clear_") + field, this);
    m_clear.emplace_back(field, b);
    return DeviceControlRow(this, {control, b});
}
