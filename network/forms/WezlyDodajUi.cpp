// The node editor's controls: one builder per group box, every column bound
// once through the window's binder.
#include "core/Columns.h"
#include "core/forms/OkCancelRow.h"
#include "network/WezlyDane.h"
#include "network/forms/WezlyDodaj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QHBoxLayout* wezlyRow(QWidget* parent)
{
    auto* l = new QHBoxLayout(parent);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

} // namespace

void TFormWezlyDodaj::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(buildNodeBox());
    left->addWidget(buildAddressBox());
    left->addStretch(1);
    top->addLayout(left, 1);
    top->addWidget(buildParamsBox(), 1);
    root->addLayout(top);
    root->addWidget(buildLineBoxes());
    root->addWidget(buildButtons());
}

QLineEdit* TFormWezlyDodaj::text(const TDbColumn& field, int maxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(field);
    if (maxLength > 0) e->setMaxLength(maxLength);
    m_binder.Text(e, field);
    return e;
}

QCheckBox* TFormWezlyDodaj::check(const TDbColumn& field, const QString& caption)
{
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(field);
    m_binder.Check(c, field);
    return c;
}

QComboBox* TFormWezlyDodaj::choice(const TDbColumn& field, const QStringList& items, bool clearable)
{
    auto* c = new QComboBox(this);
    c->setObjectName(field);
    c->setMinimumContentsLength(20);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->addItem(QString(), QString());
    for (const QString& i : items)
        c->addItem(i, i);
    m_binder.Key(c, field);
    m_choices.push_back({field, c, nullptr, false});
    if (clearable) withClear(c, field);
    return c;
}

QComboBox* TFormWezlyDodaj::nodeChoice(const TDbColumn& field, bool clearable)
{
    QComboBox* c = choice(field, {}, clearable);
    m_choices.back().rows = true;
    return c;
}

QWidget* TFormWezlyDodaj::withClear(QComboBox* combo, const TDbColumn& field)
{
    auto* b = new QToolButton(this);
    b->setText(QStringLiteral("X"));
    b->setToolTip(QStringLiteral("Wyczyść"));
    b->setObjectName(field + QStringLiteral("_Clear"));
    // The empty item writes the column's empty value: '' or key 0.
    connect(b, &QToolButton::clicked, combo, [combo] { combo->setCurrentIndex(0); });
    for (ChoiceEntry& e : m_choices)
        if (e.combo == combo) e.clear = b;
    return b;
}

QWidget* TFormWezlyDodaj::buildNodeBox()
{
    auto* box = new QGroupBox(QStringLiteral("Węzeł / punkt elastyczności"), this);
    auto* f = new QFormLayout(box);
    QLineEdit* id = text(col::W_IDENTYFIKATOR, 100);
    // Identifiers go into the regulator's files: no blanks.
    id->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), id));
    f->addRow(QStringLiteral("Identyfikator (nazwa)"), id);
    ComboRodzaj = choice(col::W_WLASNOSCSTRUKTURY, WezlyWlasnosci(), false);
    f->addRow(QStringLiteral("Rodzaj"), ComboRodzaj);
    auto addClearable = [this, f](const QString& caption, QComboBox* combo) {
        auto* w = new QWidget(this);
        QHBoxLayout* l = wezlyRow(w);
        l->addWidget(combo, 1);
        for (const ChoiceEntry& e : m_choices)
            if (e.combo == combo) l->addWidget(e.clear);
        f->addRow(caption, w);
    };
    addClearable(QStringLiteral("Typ Punktu Elastycz."), choice(col::W_PE_TYP, WezlyTypyPE(), true));
    addClearable(QStringLiteral("Węzeł nadrzędny"), nodeChoice(col::W_INDEXWEZLANADRZEDNEGO, true));
    addClearable(QStringLiteral("Podmiot obcy"), nodeChoice(col::W_INDEXPODMIOTUOBCEGO, true));
    f->addRow(QStringLiteral("Opis"), text(col::W_OPIS, 255));
    return box;
}

QWidget* TFormWezlyDodaj::buildAddressBox()
{
    auto* box = new QGroupBox(QStringLiteral("Adres"), this);
    auto* f = new QFormLayout(box);
    f->addRow(QStringLiteral("Miejscowość"), text(col::W_ADR_MIEJSCOWOSC, 80));
    f->addRow(QStringLiteral("Ulica"), text(col::W_ADR_ULICA, 80));
    auto* nr = new QWidget(this);
    QHBoxLayout* nl = wezlyRow(nr);
    nl->addWidget(text(col::W_ADR_NRDOMU, 20));
    nl->addWidget(new QLabel(QStringLiteral("/"), this));
    nl->addWidget(text(col::W_ADR_NRLOKALU, 20));
    f->addRow(QStringLiteral("Nr domu / lokalu"), nr);
    f->addRow(QStringLiteral("Kod pocztowy"), text(col::W_ADR_KOD, 6));
    PanelTeryt = new QLabel(this);
    PanelTeryt->setObjectName(QStringLiteral("PanelTeryt"));
    PanelTeryt->setTextFormat(Qt::PlainText);
    PanelTeryt->setAutoFillBackground(true);
    PanelTeryt->setFrameShape(QFrame::StyledPanel);
    PanelTeryt->setMinimumHeight(36);
    f->addRow(QStringLiteral("TERYT (SIIS)"), PanelTeryt);
    auto* geo = new QWidget(this);
    QHBoxLayout* gl = wezlyRow(geo);
    // The coordinates and counts keep every key typed: the binder's reader
    // takes each number or refuses it at the save.
    for (const TDbColumn& field : {col::W_GEO_SZEROKOSC, col::W_GEO_DLUGOSC})
        gl->addWidget(text(field));
    WklejWspBtn = new QToolButton(this);
    WklejWspBtn->setText(QStringLiteral("Wklej"));
    WklejWspBtn->setToolTip(QStringLiteral("Wklej współrzędne ze schowka"));
    gl->addWidget(WklejWspBtn);
    f->addRow(QStringLiteral("Szerokość geogr., Długość geogr."), geo);
    return box;
}

QWidget* TFormWezlyDodaj::buildParamsBox()
{
    auto* box = new QGroupBox(QStringLiteral("Parametry"), this);
    auto* f = new QFormLayout(box);
    auto addClearable = [this, f](const QString& caption, const TDbColumn& field, const QStringList& items) {
        auto* w = new QWidget(this);
        QHBoxLayout* l = wezlyRow(w);
        l->addWidget(choice(field, items, true), 1);
        l->addWidget(ClearButton(field));
        f->addRow(caption, w);
    };
    addClearable(QStringLiteral("Medium transmisyjne"), col::W_MEDIUMTRANSMISYJNEWEZLA,
                 WezlyMediaTransmisyjne());
    addClearable(QStringLiteral("Technologia dostępowa"), col::W_TECHNOLOGIADOSTEPOWA,
                 WezlyTechnologieDostepowe());
    addClearable(QStringLiteral("Transmisja danych"), col::W_USLUGITRANSMISJI, WezlyUslugiTransmisji());
    f->addRow(check(col::W_PE_CZYPDU, QStringLiteral("Czy punkt dostępu do usług (PDU)")));
    addClearable(QStringLiteral("Usługa PDU"), col::W_PE_RODZAJUSLUGPDU, WezlyUslugiPDU());
    f->addRow(check(col::W_CZYUSLUGIBSA, QStringLiteral("Możliwość świdczenia BSA")));
    f->addRow(
        check(col::W_CZYZWIEKSZENIEINTERFACEOW, QStringLiteral("Możliwość zwiększenia liczby interfejsów")));
    f->addRow(check(col::W_CZYUDOSTETHERNET, QStringLiteral("Możliwość udostępnienia interfejsu Ethernet")));
    addClearable(QStringLiteral("Typ interfejsu Ethernet"), col::W_INTERFACEETHERNET,
                 WezlyInterfejsyEthernet());
    f->addRow(check(col::W_CZYWSPOLFINANUE, QStringLiteral("Współfinansowany ")));
    f->addRow(QStringLiteral("Nr projektu"), text(col::W_NRPROJEKTOWUE, 250));
    f->addRow(check(col::W_CZYODUZYMZNACZENIU,
                    QStringLiteral("Infrastruktura telekomunikacyjna o dużym znaczeniu")));
    return box;
}

QWidget* TFormWezlyDodaj::buildLineBoxes()
{
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* kind = new QHBoxLayout;
    kind->addWidget(new QLabel(QStringLiteral("Rodzaj linii łączącej"), this));
    ComboRodzajLinii = new QComboBox(this);
    ComboRodzajLinii->setObjectName(col::W_POL_RODZAJ);
    const QStringList kinds = WezlyRodzajeLinii();
    for (int i = 0; i < kinds.size(); ++i)
        ComboRodzajLinii->addItem(kinds[i], QString::number(i));
    m_binder.Key(ComboRodzajLinii, col::W_POL_RODZAJ);
    kind->addWidget(ComboRodzajLinii);
    kind->addStretch(1);
    l->addLayout(kind);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(buildWirelessBox(), 1);
    boxes->addWidget(buildCableBox(), 1);
    l->addLayout(boxes);
    return w;
}

QWidget* TFormWezlyDodaj::buildWirelessBox()
{
    GroupBezprzewodowa = new QGroupBox(QStringLiteral("Parametry linii bezprzewodowej"), this);
    auto* f = new QFormLayout(GroupBezprzewodowa);
    f->addRow(QStringLiteral("Medium"), choice(col::W_POL_MEDIUMBEZPRZ, WezlyMediaBezprzewodowe(), false));
    auto* band = new QWidget(this);
    QHBoxLayout* bl = wezlyRow(band);
    auto* pasmo = new QLineEdit(this);
    pasmo->setObjectName(col::W_POL_PASMORADIOWE);
    pasmo->setMaxLength(100);
    pasmo->setMaximumWidth(120);
    m_binder.DecimalText(pasmo, col::W_POL_PASMORADIOWE, 5);
    bl->addWidget(pasmo);
    bl->addWidget(new QLabel(QStringLiteral("GHz  (np. 2.4 lub 5.28)"), this));
    bl->addStretch(1);
    f->addRow(QStringLiteral("Pasmo radiowe"), band);
    f->addRow(QStringLiteral("System transmisyjny"),
              choice(col::W_POL_SYSTEMTRNSMIS, WezlySystemyTransmisyjne(), false));
    f->addRow(QStringLiteral("Przepustowość (Mbit/s)"),
              choice(col::W_POL_PRZEPUSTOWOSC, WezlyPrzepustowosci(), false));
    f->addRow(QStringLiteral("Numer pozwolenia radiowego"), text(col::W_NUMERPOZWOLENIA, 100));
    f->addRow(check(col::W_POL_CZYMOZUDOSTPRZEP, QStringLiteral("Możliwość udostępnienia przepustowości")));
    auto* place = new QWidget(this);
    QHBoxLayout* pl = wezlyRow(place);
    pl->addWidget(nodeChoice(col::W_POL_INDEXPODLBEZPRZ, true), 1);
    pl->addWidget(ClearButton(col::W_POL_INDEXPODLBEZPRZ));
    f->addRow(QStringLiteral("Miejsce podłączenia linii"), place);
    return GroupBezprzewodowa;
}

QWidget* TFormWezlyDodaj::buildCableBox()
{
    GroupKablowa = new QGroupBox(QStringLiteral("Parametry linii kablowej"), this);
    auto* f = new QFormLayout(GroupKablowa);
    f->addRow(QStringLiteral("Medium"), choice(col::W_POL_MEDIUMKABLOWO, WezlyMediaKablowe(), false));
    f->addRow(QStringLiteral("Rodzaj traktu"), choice(col::W_POL_RODZAJTRAKTU, WezlyRodzajeTraktu(), false));
    const std::pair<TDbColumn, const char*> counts[] = {
        {col::W_POL_WLOKNAILOSC, "Liczba włókien"},
        {col::W_POL_WLOKNAZAJETE, "Liczba wykorzystanych włókien"},
        {col::W_POL_WLOKNADOUDOSTEPNIENIA, "Liczba włókien do udostęp."}};
    for (const auto& [field, caption] : counts) {
        f->addRow(QString::fromUtf8(caption), text(field));
    }
    auto* place = new QWidget(this);
    QHBoxLayout* pl = wezlyRow(place);
    pl->addWidget(nodeChoice(col::W_POL_INDEXPODLKABLOWEJ, true), 1);
    pl->addWidget(ClearButton(col::W_POL_INDEXPODLKABLOWEJ));
    f->addRow(QStringLiteral("Miejsce podłączenia linii"), place);
    f->addRow(QStringLiteral("Nr projektu linii"), text(col::W_POL_NRPROJEKTOWUE, 250));
    f->addRow(check(col::W_POL_CZYWSPOLFINANUE, QStringLiteral("Współfinansowany")));
    auto* points = new QWidget(this);
    QHBoxLayout* ptl = wezlyRow(points);
    MemoPunkty = new QPlainTextEdit(this);
    MemoPunkty->setObjectName(col::W_POL_PUNKTYZALAMANIA);
    MemoPunkty->setMaximumHeight(60);
    m_binder.Memo(MemoPunkty, col::W_POL_PUNKTYZALAMANIA);
    ptl->addWidget(MemoPunkty, 1);
    WklejPunktBtn = new QToolButton(this);
    WklejPunktBtn->setText(QStringLiteral("Wklej"));
    WklejPunktBtn->setToolTip(QStringLiteral("Wklej współrzędne ze schowka"));
    ptl->addWidget(WklejPunktBtn, 0, Qt::AlignTop);
    f->addRow(QStringLiteral("Punkty załamania"), points);
    return GroupKablowa;
}

QWidget* TFormWezlyDodaj::buildButtons()
{
    return BuildSaveCancelRow(this, &ZapiszBtn, &AnulujBtn);
}
