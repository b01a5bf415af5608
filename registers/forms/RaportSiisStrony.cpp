// The pages of the regulator report window and its toolbar.
#include "core/Columns.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/QueryModel.h"
#include "registers/RaportSiisDane.h"
#include "registers/forms/RaportSiis.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A tooltip is set only when a hint is passed; the box starts in the given state.
QCheckBox* raportCheck(QWidget* parent, const QString& name, const QString& caption, bool checked,
                       const QString& hint = {})
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setChecked(checked);
    if (!hint.isEmpty()) c->setToolTip(hint);
    return c;
}

// The memo is read-only and does not wrap, so each timestamped log line stays on one row.
QPlainTextEdit* raportMemo(QWidget* parent, const QString& name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// With autoDefault off, Enter inside the dialog does not press the button, so Enter in the grid
// reaches eventFilter instead.
QPushButton* raportButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Whole rows, one at a time, with no editing and no row numbers; the last column stretches to fill
// the width.
QTableView* TFormRaportSIIS::makeGrid(QWidget* parent, const QString& name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QWidget* TFormRaportSIIS::buildToolbar()
{
    auto* bar = new QWidget(this);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    SpeedButtonEx1 = raportButton(bar, QStringLiteral("SpeedButtonEx1"), QStringLiteral("Uzgodnij z TERYT"));
    SpeedButtonEx2 =
        raportButton(bar, QStringLiteral("SpeedButtonEx2"), QStringLiteral("Podmiot raportujący"));
    SpeedButtonEx4 = raportButton(bar, QStringLiteral("SpeedButtonEx4"), QStringLiteral("Węzły i PE"));
    SpeedButtonEx8 = raportButton(bar, QStringLiteral("SpeedButtonEx8"), QStringLiteral("PA dla SIDUSIS"));
    SpeedButtonEx13 =
        raportButton(bar, QStringLiteral("SpeedButtonEx13"), QStringLiteral("Przypisz wsp. geo."));
    SpeedButtonEx14 = raportButton(bar, QStringLiteral("SpeedButtonEx14"), QStringLiteral("Usuń wsp. geo."));
    SpeedButtonEx5 = raportButton(bar, QStringLiteral("SpeedButtonEx5"), QStringLiteral("↻"));
    SpeedButtonEx5->setToolTip(QStringLiteral("Refresh"));
    // "Buduj raport" is added after the stretch so it sits alone at the right edge.
    SpeedButtonEx7 = raportButton(bar, QStringLiteral("SpeedButtonEx7"), QStringLiteral("Buduj raport"));
    for (QPushButton* b : {SpeedButtonEx1, SpeedButtonEx2, SpeedButtonEx4, SpeedButtonEx8, SpeedButtonEx13,
                           SpeedButtonEx14, SpeedButtonEx5})
        h->addWidget(b);
    h->addStretch(1);
    h->addWidget(SpeedButtonEx7);

    // Each toolbar button is tied to its member handler through this table; a new button needs a
    // pair here as well as in the layout loop above.
    const std::pair<QPushButton*, void (TFormRaportSIIS::*)()> actions[] = {
        {SpeedButtonEx1, &TFormRaportSIIS::SpeedButtonEx1Click},
        {SpeedButtonEx2, &TFormRaportSIIS::SpeedButtonEx2Click},
        {SpeedButtonEx4, &TFormRaportSIIS::SpeedButtonEx4Click},
        {SpeedButtonEx5, &TFormRaportSIIS::SpeedButtonEx5Click},
        {SpeedButtonEx8, &TFormRaportSIIS::SpeedButtonEx8Click},
        {SpeedButtonEx13, &TFormRaportSIIS::SpeedButtonEx13Click},
        {SpeedButtonEx14, &TFormRaportSIIS::SpeedButtonEx14Click}};
    for (const auto& [button, action] : actions)
        connect(button, &QPushButton::clicked, this,
                [this, a = action] { RunGuarded([this, a] { (this->*a)(); }); });
    // The menu opens with its bottom edge at the button's, 15 pixels left of it.
    connect(SpeedButtonEx7, &QPushButton::clicked, this, [this] {
        // For a button 30 px high whose bottom-left corner is at global (400, 530), this gives
        // (385, 530); a menu 200 px tall then opens at (385, 330), so its bottom meets the
        // button's.
        const QPoint bottomLeft = SpeedButtonEx7->mapToGlobal(QPoint(-15, SpeedButtonEx7->height()));
        PopupMenu1->popup(bottomLeft - QPoint(0, PopupMenu1->sizeHint().height()));
    });
    return bar;
}

void TFormRaportSIIS::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each action's run is copied into its connection and called through RunGuarded, like the
    // toolbar buttons.
    auto item = [this](const QString& name, const QString& caption, std::function<void()> run) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, run] { RunGuarded(run); });
        return a;
    };
    RaportPIT1 =
        item(QStringLiteral("RaportPIT1"), QStringLiteral("Raport PIT"), [this] { RaportPIT1Click(); });
    // Each SIDUSIS item passes only a table name; BududSIDUSIS turns it into a variant with
    // SidusisVariant.
    SIDUSUS1 = item(QStringLiteral("SIDUSUS1"), QStringLiteral("Raport SIDUSUS"),
                    [this] { BududSIDUSIS(QStringLiteral("PaDodane")); });
    RapostSIDUSISBSATAuron1 =
        item(QStringLiteral("RapostSIDUSISBSATAuron1"), QStringLiteral("Rapost SIDUSIS - Tauron-BSA"),
             [this] { BududSIDUSIS(QStringLiteral("PaDodaneTauron")); });
    RapostSIDUSISBSAFiberhost1 =
        item(QStringLiteral("RapostSIDUSISBSAFiberhost1"), QStringLiteral("Rapost SIDUSIS - Fiberhost-BSA"),
             [this] { BududSIDUSIS(QStringLiteral("PaDodaneFiberhost")); });
    RapostSIDUSISNexeraBSA1 =
        item(QStringLiteral("RapostSIDUSISNexeraBSA1"), QStringLiteral("Rapost SIDUSIS - Nexera-BSA"),
             [this] { BududSIDUSIS(QStringLiteral("PaDodaneNexera")); });
    // The separator sets the PIT and SIDUSIS items apart from Fxx and SIIS.
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    ZestawieniaFxx1 = item(QStringLiteral("ZestawieniaFxx1"), QStringLiteral("Zestawienia Fxx"),
                           [this] { ZestawieniaFxx1Click(); });
    RaportSIIS1 =
        item(QStringLiteral("RaportSIIS1"), QStringLiteral("Raport SIIS"), [this] { RaportSIIS1Click(); });
}

QWidget* TFormRaportSIIS::buildPitPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet5"));
    auto* v = new QVBoxLayout(page);
    auto* top = new QFormLayout;
    DateTimePicker2 = new TDateTimePicker(page);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    // This date feeds the PIT run and serves as the Fxx reference date.
    top->addRow(QStringLiteral("dla daty"), DateTimePicker2);
    Edit2 = new QLineEdit(page);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // The prefix goes into file names: "/" can't be typed.
    Edit2->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/]*")), Edit2));
    top->addRow(QStringLiteral("Prefix nazwy plików dla obecnej sesji"), Edit2);
    v->addLayout(top);

    auto* grid = new QGridLayout;
    // Every PIT box starts ticked except CheckBox22, the empty GSM and colocation files.
    CheckBox18 = raportCheck(page, QStringLiteral("CheckBox18"), QStringLiteral("PO - podmiorty obce"), true);
    CheckBox19 = raportCheck(page, QStringLiteral("CheckBox19"),
                             QStringLiteral("WW - węzły własne i współdzielone"), true);
    CheckBox21 =
        raportCheck(page, QStringLiteral("CheckBox21"), QStringLiteral("PE - punkty elastyczności"), true);
    CheckBox24 = raportCheck(page, QStringLiteral("CheckBox24"),
                             QStringLiteral("LK - linie kablowe infrastrultury"), true);
    CheckBox23 = raportCheck(page, QStringLiteral("CheckBox23"),
                             QStringLiteral("LB - linie bezprzewodowe infrastruktury"), true);
    CheckBox26 = raportCheck(page, QStringLiteral("CheckBox26"),
                             QStringLiteral("UA - usługi świadczone nw punktach adresowych"), true);
    CheckBox25 = raportCheck(
        page, QStringLiteral("CheckBox25"),
        QStringLiteral("UA_WP -  usługi świadczone nw punktach adresowych (dla wielopodmiotowości)"), true,
        QStringLiteral("Raportowani będą wszyscy klieci, a wskazany jako PO będzie podmiot do którego "
                       "przypisany jest klient"));
    CheckBox22 = raportCheck(page, QStringLiteral("CheckBox22"),
                             QStringLiteral("Puste pliki dla sieci GSM i kolokacji"), false);
    CheckBox17 = raportCheck(
        page, QStringLiteral("CheckBox17"), QStringLiteral("Zagreguj do jednego PA"), true,
        QStringLiteral("Raporowany będzie tylko jeden obiekt o danych współrzędnych geograficznych"));
    CheckBox20 =
        raportCheck(page, QStringLiteral("CheckBox20"), QStringLiteral("Tylko przypisani do PE lub PO"), true,
                    QStringLiteral("Raportowani będą tylko klienci, których przypisano do Punktu "
                                   "Elastyczności lub wskazano dla nich "
                                   "Podmiot Obcy"));
    int row = 0;
    // The eight boxes fill rows 0 to 7 of column 0 in this order: 18, 19, 21, 24, 23, 26, 25, 22.
    for (QCheckBox* c :
         {CheckBox18, CheckBox19, CheckBox21, CheckBox24, CheckBox23, CheckBox26, CheckBox25, CheckBox22})
        grid->addWidget(c, row++, 0);
    // The two options sit in column 1, next to CheckBox26 at row 5 and CheckBox25 at row 6.
    grid->addWidget(CheckBox17, 5, 1);
    grid->addWidget(CheckBox20, 6, 1);
    v->addLayout(grid);
    Memo3 = raportMemo(page, QStringLiteral("Memo3"));
    v->addWidget(Memo3, 1);
    return page;
}

QWidget* TFormRaportSIIS::buildSiisPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* v = new QVBoxLayout(page);
    auto* sections = new QGroupBox(QStringLiteral("Sekcje raportu"), page);
    auto* grid = new QGridLayout(sections);
    const char* captions[] = {"DP - dane podmiotu przekazującego raport",
                              "PO - podmiorty obce",
                              "WW - węzły własne i współdzielone",
                              "Z - radiowe stacje bazowe umożliwiające przyłączenie użytkowników",
                              "I - interfejsy",
                              "WO - węzły obce",
                              "LB - linie bezprzewodowe infrastruktury",
                              "LK - linie kablowe infrastrultury",
                              "PS - punkty styku z innymi sieciami",
                              "U - usługi świadczone na zakończeniach sieci",
                              "ZS - zakończenia sieci",
                              "P - połaczenia pomiędzy węzłami"};
    // Box i takes captions[i - 1] and lands at row (i - 1) % 6 and column (i - 1) / 6: i = 8 goes
    // to row 1, column 1. Box i uses the same number that kSiisSectionBoxes gives its section
    // code; CheckBox[0] stays null.
    for (int i = 1; i <= 12; ++i) {
        CheckBox[size_t(i)] = raportCheck(sections, QStringLiteral("CheckBox%1").arg(i),
                                          QString::fromUtf8(captions[i - 1]), true);
        grid->addWidget(CheckBox[size_t(i)], (i - 1) % 6, (i - 1) / 6);
    }
    v->addWidget(sections);

    auto* options = new QFormLayout;
    DateTimePicker1 = new TDateTimePicker(page);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    options->addRow(QStringLiteral("dla daty"), DateTimePicker1);
    CheckBox13 = raportCheck(page, QStringLiteral("CheckBox13"), QStringLiteral("Usługi VoIP"), false);
    CheckBox14 = raportCheck(page, QStringLiteral("CheckBox14"), QStringLiteral("Usługi IPTV"), false);
    options->addRow(CheckBox13);
    options->addRow(CheckBox14);
    // Chosen from the list only: nothing can be typed.
    ComboBox1 = new QComboBox(page);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    // SiisOptions turns the chosen item's text into the percentage, so the items from
    // ReservedPercentItems must be texts ReservedPercent understands.
    ComboBox1->addItems(ReservedPercentItems());
    ComboBox1->setCurrentIndex(0);
    options->addRow(
        QStringLiteral("Procent wykorzystania przepustowości infrastruktury na usługi VoIP i IPTV"),
        ComboBox1);
    // The box lives on this page, but only the SIDUSIS runs read it.
    CheckBox16 = raportCheck(
        page, QStringLiteral("CheckBox16"),
        QStringLiteral("Pomiń dla SIDUSIS wyszukiwanie miejcowości i ulic (szybsze generowanie raportu)"),
        false);
    options->addRow(CheckBox16);
    v->addLayout(options);
    Memo1 = raportMemo(page, QStringLiteral("Memo1"));
    v->addWidget(Memo1, 1);
    return page;
}

QWidget* TFormRaportSIIS::buildPodmiotyPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* v = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    SpeedButtonEx16 = raportButton(page, QStringLiteral("SpeedButtonEx16"), QStringLiteral("Dodaj"));
    SpeedButtonEx3 = raportButton(page, QStringLiteral("SpeedButtonEx3"), QStringLiteral("Edytuj"));
    SpeedButtonEx15 = raportButton(page, QStringLiteral("SpeedButtonEx15"), QStringLiteral("Usuń"));
    for (QPushButton* b : {SpeedButtonEx16, SpeedButtonEx3, SpeedButtonEx15})
        buttons->addWidget(b);
    buttons->addStretch(1);
    v->addLayout(buttons);
    DBGrid3 = makeGrid(page, QStringLiteral("DBGrid3"));
    v->addWidget(DBGrid3, 1);

    // m_podmioty already exists here because the constructor creates it before buildUi.
    m_podmiotyModel = new TQueryModel(m_podmioty.get(), this);
    const std::pair<QString, const char*> columns[] = {{col::W_IDENTYFIKATOR, "Identyfikator"},
                                                       {col::W_EX_NAZWAPODMIOTU, "Nazwa podmiotu"},
                                                       {col::W_EX_NIP, "NIP"},
                                                       {"W_IluUserow", "Użyt."},
                                                       {col::W_OPIS, "Opis"}};
    for (const auto& [field, caption] : columns)
        m_podmiotyModel->AddColumn(field, QString::fromUtf8(caption));
    m_podmiotyModel->BindToView(DBGrid3);
    // Four widths for five columns: "Opis" is left to the stretch that makeGrid sets on the last
    // section.
    const int widths[] = {160, 300, 110, 50};
    for (int c = 0; c < int(std::size(widths)); ++c)
        DBGrid3->setColumnWidth(c, widths[c]);

    connect(SpeedButtonEx16, &QPushButton::clicked, this, [this] { RunGuarded([this] { DodajPodmiot(); }); });
    connect(SpeedButtonEx3, &QPushButton::clicked, this, [this] { RunGuarded([this] { EdytujPodmiot(); }); });
    // A double-click edits the current row, just like "Edytuj".
    connect(DBGrid3, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EdytujPodmiot(); }); });
    connect(SpeedButtonEx15, &QPushButton::clicked, this, [this] { RunGuarded([this] { UsunPodmiot(); }); });
    return page;
}

QWidget* TFormRaportSIIS::buildFxxPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto* v = new QVBoxLayout(page);
    // The box fills the Fxx request's Short field; it starts unticked.
    CheckBox15 =
        raportCheck(page, QStringLiteral("CheckBox15"),
                    QStringLiteral("Wersja skrócona (bez spójności z danymi raportowanymi do PIT)"), false);
    v->addWidget(CheckBox15);
    // The Fxx run writes this memo directly, either its lines on success or the error text on
    // failure.
    Memo2 = raportMemo(page, QStringLiteral("Memo2"));
    v->addWidget(Memo2, 1);
    return page;
}
