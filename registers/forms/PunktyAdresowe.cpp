/*
 * Lets the operator walk the TERYT lists from voivodeship to county, commune, locality, street and
 * point number, and add or remove coverage points at any of those levels. Picking a row refills
 * the next list through the Pa* queries on paDb(), with signals blocked, and then calls the next
 * list's handler by hand, so one change runs down the whole chain. The add and remove buttons send
 * a scope and "+" or "-" to ChangePointsEx, which passes the current Selection() and Params() to
 * PaChangePoints and then updates the summary and counters. EditCoveragePoints runs the shared
 * window modally inside a TPaDraft: it always saves the settings, and writes the draft only after
 * "Zapisz".
 */
#include "registers/forms/PunktyAdresowe.h"

#include "billing/SaldoBazy.h"
#include "core/ActivityLog.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "registers/PunktyAdresoweSzkic.h"
#include "registers/forms/RegistersHooks.h"
#include "registers/forms/UzgodnijTeryt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Every query of the window uses the global session, the same one EditCoveragePoints builds its
// TPaDraft on.
TDedicatedSession* paDb()
{
    return GlobalSession();
}

QPushButton* paButton(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false); // Enter in a list adds its item, it does not press a button
    return b;
}

// Sets the list's Base palette role to BlendColors of the given colour and white. The constructor
// passes weights from 14 to 34, and the lower lists get the larger ones.
void tintList(QWidget* w, const QColor& base, double weight)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, BlendColors(base, Qt::white, 1, weight));
    w->setPalette(p);
}

// This scope serves both as the counties' only scope and as the communes' "Wszystkie" scope.
// addButtons asks the county-wide question for any button whose scope equals it.
const QString kCountyScope = QStringLiteral("GMINA_ALL");

// The clearing menu: item, question, tables emptied.
struct TClearItem
{
    const char* Caption;
    const char* Question;
    std::vector<const char*> Tables;
};
// Each entry becomes one action of the clearing menu. The last entry empties all four tables one
// after another, in the listed order.
const TClearItem kClearItems[] = {{"Wyczyść bazę PA użytkownika",
                                   "Czy chcesz usunąć wszytkie dodane punkty adresowe z bazy użytkownika?",
                                   {"PaDodane"}},
                                  {"Wyczyść bazę PA Tauron-BSA",
                                   "Czy chcesz usunąć wszytkie dodane punkty adresowe z bazy Tauron-BSA?",
                                   {"PaDodaneTauron"}},
                                  {"Wyczyść bazę PA Fiberhost-BSA",
                                   "Czy chcesz usunąć wszytkie dodane punkty adresowe z bazy Fiberhost-BSA?",
                                   {"PaDodaneFiberhost"}},
                                  {"Wyczyść bazę PA Nexera-BSA",
                                   "Czy chcesz usunąć wszytkie dodane punkty adresowe z bazy Nexera-BSA?",
                                   {"PaDodaneNexera"}},
                                  {"Wyczyść wszytkie bazy PA",
                                   "Czy chcesz usunąć wszytkie dodane punkty adresowe?",
                                   {"PaDodane", "PaDodaneTauron", "PaDodaneFiberhost", "PaDodaneNexera"}}};

} // namespace

// buildUi must run first, because every widget set up below is created there.
TFormPunktyAdresowe::TFormPunktyAdresowe(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Punkty adresowe SIDUSIS"));
    buildUi();
    SetDropShadow(true);
    Edit3->clear();
    const QColor green(0x00, 0x80, 0x00), red(0xFF, 0x00, 0x00), blue(0x00, 0x00, 0xFF);
    tintList(ListBox1, green, 14);
    tintList(ListBox2, green, 24);
    tintList(ListBox3, red, 16);
    tintList(ListBox4, red, 34);
    tintList(Edit3, red, 34);
    tintList(ListBox5, blue, 34);
    tintList(ListBox7, blue, 34);
    // The combos are not editable, so setCurrentText only selects an item that PaSpeeds actually
    // lists; if "100 Mb/s" is absent, the selection stays as it was.
    for (QComboBox* c : {ComboBox3, ComboBox4})
        c->setCurrentText(QStringLiteral("100 Mb/s"));
    for (QLabel* l : {Label13, Label14, Label15, Label16})
        l->setText(QStringLiteral("0"));
}

void TFormPunktyAdresowe::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->addWidget(buildTools());
    auto* middle = new QHBoxLayout();
    middle->addWidget(buildLists(), 1);
    middle->addWidget(buildParameters());
    root->addLayout(middle, 1);
    auto* bottom = new QHBoxLayout();
    Label7 = new QLabel(this);
    OkBtn = paButton(QStringLiteral("Zapisz"), this);
    BitBtn1 = paButton(QStringLiteral("Anuluj"), this);
    bottom->addWidget(Label7, 1);
    bottom->addWidget(OkBtn);
    bottom->addWidget(BitBtn1);
    root->addLayout(bottom);
    resize(1340, 700);

    // done() closes an Accepted result only when m_confirmed is set, so "Zapisz" is the single way
    // to end with Accepted.
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        m_confirmed = false;
        reject();
    });
    // A row change runs its handler inside RunGuarded. fill() blocks signals, so refilling a list
    // in code does not trigger this handler; the handlers chain to each other by direct calls
    // instead.
    auto onRow = [this](QListWidget* l, void (TFormPunktyAdresowe::*handler)()) {
        connect(l, &QListWidget::currentRowChanged, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    onRow(ListBox1, &TFormPunktyAdresowe::ListBox1Click);
    onRow(ListBox2, &TFormPunktyAdresowe::ListBox2Click);
    onRow(ListBox3, &TFormPunktyAdresowe::ListBox3Click);
    onRow(ListBox5, &TFormPunktyAdresowe::ListBox5Click);
    onRow(ListBox4, &TFormPunktyAdresowe::ListBox4Click);
    // Typing in the street filter reruns ListBox5Click, which refills the streets with the filter
    // text and enables or disables the X button.
    connect(Edit3, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { ListBox5Click(); }); });
    // Clearing the filter fires textChanged, and ListBox5Click then disables the X button because
    // the text is empty.
    connect(SpeedButtonEx2, &QPushButton::clicked, Edit3, &QLineEdit::clear);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(SpeedButtonEx5, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx5Click(); }); });
    // These are the four lists that have an add-one button. Enter in any of them is handled in
    // eventFilter; the voivodeship and county lists get no filter.
    for (QListWidget* l : {ListBox3, ListBox5, ListBox4, ListBox7})
        l->installEventFilter(this);
}

QWidget* TFormPunktyAdresowe::buildTools()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    SpeedButtonEx15 = paButton(QStringLiteral("Wyczyść bazę PA"), box);
    SpeedButtonEx7 = paButton(QStringLiteral("Importuj z pliku gml"), box);
    SpeedButtonEx1 = paButton(QStringLiteral("Importuj z raportu SIIS"), box);
    SpeedButtonEx9 = paButton(QStringLiteral("Importuj punkty BSA"), box);
    SpeedButtonEx8 = paButton(QStringLiteral("Importuj z tabeli klientów"), box);
    CheckBox3 = new QCheckBox(QStringLiteral("Wszystkie PA z danej ulicy"), box);
    SpeedButtonEx5 = paButton(QStringLiteral("Odśwież"), box);
    SpeedButtonEx5->setToolTip(QStringLiteral("Refresh"));
    Label3 = new QLabel(box);
    for (QWidget* w : {static_cast<QWidget*>(SpeedButtonEx15), static_cast<QWidget*>(SpeedButtonEx7),
                       static_cast<QWidget*>(SpeedButtonEx1), static_cast<QWidget*>(SpeedButtonEx9),
                       static_cast<QWidget*>(SpeedButtonEx8), static_cast<QWidget*>(CheckBox3)})
        row->addWidget(w);
    row->addWidget(Label3, 1);
    row->addWidget(SpeedButtonEx5);

    // The menu opens under "Wyczyść bazę PA"; each action clears its tables and then refreshes the
    // window.
    ClearMenu = new QMenu(this);
    for (const TClearItem& item : kClearItems) {
        QAction* a = ClearMenu->addAction(QString::fromUtf8(item.Caption));
        // item refers into kClearItems, which has static storage, so the reference captured here
        // is still valid when the action fires.
        connect(a, &QAction::triggered, this, [this, &item] {
            RunGuarded([this, &item] {
                // Any answer other than Yes, including closing the dialog, leaves the tables
                // untouched.
                if (TMD::MessageDlg(QString::fromUtf8(item.Question), mtConfirmation, mbYes | mbNo) != mrYes)
                    return;
                for (const char* table : item.Tables)
                    PaClearTable(paDb(), QString::fromLatin1(table));
                // Clicking the button goes through the guarded refresh, which rebuilds the lists,
                // the counters and the summary from the emptied tables.
                SpeedButtonEx5->click();
            });
        });
    }
    ImportMenu = new QMenu(this);
    QMenu* tauron = ImportMenu->addMenu(QStringLiteral("Tauron-BSA"));
    // Turns the two-argument importPaBsa hook into the one-argument form runImport takes, with the
    // menu item's text bound. Without a hook it passes nullptr, so runImport reports the missing
    // part under that item's caption.
    auto bsa = [this](QMenu* menu, const QString& item) {
        connect(menu->addAction(item), &QAction::triggered, this, [this, item] {
            const auto& hook = RegistersHooks().importPaBsa;
            runImport(hook ? std::function<void(TFormPunktyAdresowe&)>(
                                 [hook, item](TFormPunktyAdresowe& f) { hook(f, item); })
                           : nullptr,
                      item);
        });
    };
    for (const char* item :
         {"Tauron-BSA", "Tauron-BSA (uzupełnianie)", "Tauron-KPO", "Tauron-KPO (uzupełnianie)"})
        bsa(tauron, QString::fromUtf8(item));
    for (const char* item : {"Fiberhost-BSA POPC1", "Fiberhost-BSA POPC3", "Nexera-BSA"})
        bsa(ImportMenu, QString::fromUtf8(item));

    // Opens the menu 5 px inside the button's lower-left corner.
    auto popupUnder = [](QPushButton* b, QMenu* menu) {
        menu->popup(b->mapToGlobal(QPoint(5, b->height() - 5)));
    };
    connect(SpeedButtonEx15, &QPushButton::clicked, this,
            [this, popupUnder] { popupUnder(SpeedButtonEx15, ClearMenu); });
    connect(SpeedButtonEx9, &QPushButton::clicked, this,
            [this, popupUnder] { popupUnder(SpeedButtonEx9, ImportMenu); });
    connect(SpeedButtonEx7, &QPushButton::clicked, this,
            [this] { runImport(RegistersHooks().importPaGml, SpeedButtonEx7->text()); });
    connect(SpeedButtonEx1, &QPushButton::clicked, this,
            [this] { runImport(RegistersHooks().importPaFromSiis, SpeedButtonEx1->text()); });
    connect(SpeedButtonEx8, &QPushButton::clicked, this,
            [this] { runImport(RegistersHooks().importPaFromUsers, SpeedButtonEx8->text()); });
    return box;
}

// The grid has six columns, one per level, and five rows: captions, the street filter, the lists,
// the counters for the first four columns, and the button rows. The commune, locality and street
// columns stretch twice as much as the others.
QWidget* TFormPunktyAdresowe::buildLists()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const char* captions[] = {"Województwo", "Powiat", "Gmina", "Miejscowość", "Ulica", "Punkt adresowy"};
    QListWidget** lists[] = {&ListBox1, &ListBox2, &ListBox3, &ListBox5, &ListBox4, &ListBox7};
    const char* names[] = {"ListBox1", "ListBox2", "ListBox3", "ListBox5", "ListBox4", "ListBox7"};
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), box), 0, i);
        *lists[i] = new QListWidget(box);
        (*lists[i])->setObjectName(QLatin1String(names[i]));
        grid->addWidget(*lists[i], 2, i);
        grid->setColumnStretch(i, i >= 2 && i <= 4 ? 2 : 1);
    }
    ListBox1->setMinimumWidth(150); // voivodeship names are long, their lists short
    auto* filter = new QHBoxLayout();
    Edit3 = new QLineEdit(box);
    SpeedButtonEx2 = paButton(QStringLiteral("X"), box);
    SpeedButtonEx2->setEnabled(false);
    filter->addWidget(Edit3, 1);
    filter->addWidget(SpeedButtonEx2);
    grid->addLayout(filter, 1, 4);
    QLabel** counters[] = {&Label13, &Label14, &Label15, &Label16};
    for (int i = 0; i < 4; ++i) {
        *counters[i] = new QLabel(box);
        grid->addWidget(*counters[i], 3, i);
    }
    // Moves each existing button into one row widget under the given column. Null buttons, such as
    // the county's missing one-item buttons, are skipped.
    auto place = [grid, box](int column, TListButtons& b) {
        auto* w = new QWidget(box);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        for (QPushButton* p : {b.AddOne, b.AddAll, b.RemoveOne, b.RemoveAll})
            if (p) {
                p->setParent(w);
                row->addWidget(p);
            }
        grid->addWidget(w, 4, column);
    };
    // The county buttons act on the commune list's selection. Both the county "Wszystkie" and the
    // commune "Wszystkie" use GMINA_ALL, so both ask the county-wide question first.
    CountyButtons = addButtons(box, ListBox3, kCountyScope, kCountyScope, true);
    CommuneButtons = addButtons(box, ListBox3, QStringLiteral("GMINA"), kCountyScope, false);
    LocalityButtons =
        addButtons(box, ListBox5, QStringLiteral("MIASTO"), QStringLiteral("MIASTO_ALL"), false);
    StreetButtons = addButtons(box, ListBox4, QStringLiteral("ULICA"), QStringLiteral("ULICA_ALL"), false);
    PointButtons = addButtons(box, ListBox7, QStringLiteral("NUMER"), QStringLiteral("NUMER_ALL"), false);
    // Column 0, the voivodeships, gets no buttons. Each button row sits under the list whose level
    // it changes.
    place(1, CountyButtons);
    place(2, CommuneButtons);
    place(3, LocalityButtons);
    place(4, StreetButtons);
    place(5, PointButtons);
    return box;
}

// The technologies are read for the medium that is current while the window is built. Later medium
// changes refill them through ComboBox1Change.
QWidget* TFormPunktyAdresowe::buildParameters()
{
    auto* box = new QGroupBox(this);
    auto* form = new QVBoxLayout(box);
    auto combo = [box, form](const QString& caption, const QStringList& items) {
        form->addWidget(new QLabel(caption, box));
        auto* c = new QComboBox(box);
        c->setEditable(false);
        c->addItems(items);
        form->addWidget(c);
        return c;
    };
    ComboBox1 = combo(QStringLiteral("Medium"), PaMedia());
    ComboBox2 = combo(QStringLiteral("Technologia"), PaTechnologies(ComboBox1->currentText()));
    ComboBox2->setCurrentText(PaDefaultTechnology(ComboBox1->currentText()));
    ComboBox4 = combo(QStringLiteral("Downlink"), PaSpeeds());
    ComboBox3 = combo(QStringLiteral("Uplink"), PaSpeeds());
    CheckBox1 = new QCheckBox(QStringLiteral("Usługa hurtowa"), box);
    CheckBox2 = new QCheckBox(QStringLiteral("Usługa detaliczna"), box);
    CheckBox2->setChecked(true);
    form->addWidget(CheckBox1);
    form->addWidget(CheckBox2);
    auto* kind = new QGroupBox(QStringLiteral("Rodzaj zasięgu"), box);
    auto* kinds = new QVBoxLayout(kind);
    RadioRzeczywisty = new QRadioButton(QStringLiteral("rzeczywisty"), kind);
    RadioTeoretyczny = new QRadioButton(QStringLiteral("teoretyczny"), kind);
    RadioRzeczywisty->setChecked(true);
    kinds->addWidget(RadioRzeczywisty);
    kinds->addWidget(RadioTeoretyczny);
    form->addWidget(kind);
    CheckBox4 = new QCheckBox(QStringLiteral("Dostarczanie BSA"), box);
    form->addWidget(CheckBox4);
    form->addWidget(new QLabel(QStringLiteral("RPT"), box));
    Edit1 = new QLineEdit(box);
    form->addWidget(Edit1);
    form->addStretch(1);
    return box;
}

// Each button calls ChangePoints with its own scope and sign. A button does nothing while its list
// has no current item.
TFormPunktyAdresowe::TListButtons TFormPunktyAdresowe::addButtons(QWidget* parent, QListWidget* list,
                                                                  const QString& one, const QString& all,
                                                                  bool onlyAll)
{
    TListButtons b;
    // For the point list, "Wszystkie" first selects row 0, so that the current-item check below
    // passes even when the user selected nothing.
    const bool points = list == ListBox7;
    auto make = [&](const QString& caption, const QString& hint, const QString& scope, const QString& op,
                    bool allOfThem) {
        auto* p = paButton(caption, parent);
        p->setToolTip(hint);
        connect(p, &QPushButton::clicked, this, [this, list, scope, op, allOfThem, points] {
            RunGuarded([&] {
                if (allOfThem && points && list->count() > 0) list->setCurrentRow(0);
                if (!list->currentItem()) return;
                if (scope == kCountyScope) {
                    const QString q =
                        op == QLatin1String("+")
                            ? QStringLiteral("Czy chcesz dodać punkty adresowe z całego powiatu?")
                            : QStringLiteral("Czy chcesz usunąć punkty adresowe z całego powiatu?");
                    // Only an explicit No cancels here, unlike the clearing menu, which needs an
                    // explicit Yes.
                    if (TMD::MessageDlg(q, mtConfirmation, mbYes | mbNo) == mrNo) return;
                }
                ChangePoints(scope, op);
            });
        });
        return p;
    };
    const QString plus = QStringLiteral("+"), minus = QStringLiteral("-");
    const QString wszystkie = QStringLiteral("Wszystkie");
    // With onlyAll set, AddOne and RemoveOne stay null; place() skips them, and eventFilter only
    // reads the AddOne buttons of the other four groups.
    if (!onlyAll) b.AddOne = make(QStringLiteral("+"), QStringLiteral("Dodaj wybrany"), one, plus, false);
    b.AddAll = make(wszystkie, QStringLiteral("Dodaj wszystkie"), all, plus, true);
    if (!onlyAll) b.RemoveOne = make(QStringLiteral("-"), QStringLiteral("Usuń wybrany"), one, minus, false);
    b.RemoveAll = make(wszystkie, QStringLiteral("Usuń wszystkie"), all, minus, true);
    return b;
}

// Blocking signals keeps clearing, adding and selecting row 0 from firing currentRowChanged, which
// leaves the next step of the chain to the caller. An empty item list leaves the list with no
// current item.
void TFormPunktyAdresowe::fill(QListWidget* list, const QStringList& items)
{
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(items);
    if (!items.isEmpty()) list->setCurrentRow(0);
}

// Gives an empty string when nothing is selected, so a concatenated TERC simply comes out shorter.
QString TFormPunktyAdresowe::code(QListWidget* list) const
{
    return list->currentItem() ? PaItemCode(list->currentItem()->text()) : QString();
}

// The window is a reused single instance, so both flags are reset on each opening. restoreSettings
// runs after the refresh so the saved rows apply to freshly filled lists; it sits outside
// RunGuarded and runs even after a failed refresh.
void TFormPunktyAdresowe::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    m_confirmed = false;
    m_balanceRunWanted = false;
    RunGuarded([this] {
        ComboBox1Change();
        Label3->setText(QStringLiteral("Podłączony do bazy TERYT jako ") +
                        paDb()->GetQueryValueAsString(QStringLiteral("select user()")) +
                        QStringLiteral("     ") +
                        paDb()->GetQueryValueAsString(QStringLiteral("select version()")));
        SpeedButtonEx5Click();
    });
    restoreSettings();
}

// Clears every list with signals blocked, fills the voivodeships, and resets the medium to its
// first item without a signal. It then runs ListBox1Click for the cascade and calls
// ComboBox1Change explicitly, because the blocked signal did not.
void TFormPunktyAdresowe::SpeedButtonEx5Click()
{
    for (QListWidget* l : {ListBox1, ListBox2, ListBox3, ListBox5, ListBox4, ListBox7}) {
        const QSignalBlocker block(l);
        l->clear();
    }
    fill(ListBox1, PaVoivodeships(paDb()));
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(0);
    }
    ListBox1Click();
    ComboBox1Change();
    Label7->setText(SummaryText());
}

// The voivodeship counter counts by the TERC prefix made of the voivodeship code alone.
void TFormPunktyAdresowe::ListBox1Click()
{
    const QString woj = code(ListBox1);
    fill(ListBox2, PaCounties(paDb(), woj));
    ListBox2Click();
    Label13->setText(QString::number(PaCountByTerc(paDb(), woj)));
}

void TFormPunktyAdresowe::ListBox2Click()
{
    // With no county selected it stops, and neither the lower lists nor Label14 are updated.
    if (!ListBox2->currentItem()) return;
    const QString woj = code(ListBox1), pow = code(ListBox2);
    fill(ListBox3, PaCommunes(paDb(), woj, pow));
    ListBox3Click();
    Label14->setText(QString::number(PaCountByTerc(paDb(), woj + pow)));
}

void TFormPunktyAdresowe::ListBox3Click()
{
    if (!ListBox3->currentItem()) return;
    const QString woj = code(ListBox1), pow = code(ListBox2), gmina = code(ListBox3);
    // The commune code is split into its first two characters and its third character; a code of
    // 011, for example, is passed as 01 and 1.
    fill(ListBox5, PaLocalities(paDb(), woj, pow, gmina.left(2), gmina.mid(2, 1)));
    ListBox5Click();
    // The counter counts by the full TERC: voivodeship, county and commune codes joined.
    Label15->setText(QString::number(PaCountByTerc(paDb(), woj + pow + gmina)));
}

// Also the handler for the street filter, so it first updates the X button from the filter text.
void TFormPunktyAdresowe::ListBox5Click()
{
    SpeedButtonEx2->setEnabled(!Edit3->text().isEmpty());
    // With no localities, both the street and point lists are emptied and the locality counter is
    // set to 0.
    if (ListBox5->count() == 0) {
        fill(ListBox4, {});
        fill(ListBox7, {});
        Label16->setText(QStringLiteral("0"));
        return;
    }
    const QString simc = code(ListBox5);
    fill(ListBox4, PaStreets(paDb(), simc, Edit3->text()));
    ListBox4Click();
    Label16->setText(QString::number(PaCountBySimc(paDb(), simc)));
}

void TFormPunktyAdresowe::ListBox4Click()
{
    // Does nothing while the county list is empty.
    if (ListBox2->count() == 0) return;
    // An empty street list sends the street code 99999, the same value Selection() uses when no
    // street is selected.
    const QString ulic = ListBox4->count() == 0 ? QStringLiteral("99999") : code(ListBox4);
    fill(ListBox7, PaPointNumbers(paDb(), code(ListBox5), ulic));
}

// Clearing the technologies drops the earlier choice. The new medium's default technology is then
// selected, but only if it appears in the new list.
void TFormPunktyAdresowe::ComboBox1Change()
{
    const QString medium = ComboBox1->currentText();
    ComboBox2->clear();
    ComboBox2->addItems(PaTechnologies(medium));
    ComboBox2->setCurrentText(PaDefaultTechnology(medium));
}

// CoverageKind is 1 for "teoretyczny" and 0 for "rzeczywisty", the same encoding PA_7 stores.
TPaParams TFormPunktyAdresowe::Params() const
{
    TPaParams p;
    p.Medium = ComboBox1->currentText();
    p.Technology = ComboBox2->currentText();
    p.Wholesale = CheckBox1->isChecked();
    p.Retail = CheckBox2->isChecked();
    p.CoverageKind = RadioTeoretyczny->isChecked() ? 1 : 0;
    p.Uplink = ComboBox3->currentText();
    p.Downlink = ComboBox4->currentText();
    p.Bsa = CheckBox4->isChecked();
    p.Rpt = Edit1->text();
    return p;
}

// Terc joins the three upper codes. Number is the raw text of the point item, not put through
// PaItemCode.
TPaSelection TFormPunktyAdresowe::Selection() const
{
    TPaSelection s;
    s.Terc = code(ListBox1) + code(ListBox2) + code(ListBox3);
    s.Simc = code(ListBox5);
    s.Ulic = ListBox4->currentItem() ? code(ListBox4) : QStringLiteral("99999");
    s.Number = ListBox7->currentItem() ? ListBox7->currentItem()->text() : QString();
    return s;
}

// Calls ChangePointsEx with no where clause and no arguments.
void TFormPunktyAdresowe::ChangePoints(const QString& scope, const QString& op)
{
    ChangePointsEx(scope, op);
}

// Only the summary and the counters are refreshed after the change; the lists themselves keep
// their contents and selections.
TPaChangeResult TFormPunktyAdresowe::ChangePointsEx(const QString& scope, const QString& op,
                                                    const QString& where, const TArgs& args)
{
    const TPaChangeResult r = PaChangePoints(paDb(), scope, op, Selection(), Params(), where, args);
    Label7->setText(SummaryText());
    RefreshCounts();
    return r;
}

// The locality counter asks for SIMC "0" when the locality list is empty, instead of an empty
// code.
void TFormPunktyAdresowe::RefreshCounts()
{
    const QString woj = code(ListBox1), pow = code(ListBox2), gmina = code(ListBox3);
    Label13->setText(QString::number(PaCountByTerc(paDb(), woj)));
    Label14->setText(QString::number(PaCountByTerc(paDb(), woj + pow)));
    Label15->setText(QString::number(PaCountByTerc(paDb(), woj + pow + gmina)));
    Label16->setText(QString::number(
        PaCountBySimc(paDb(), ListBox5->count() == 0 ? QStringLiteral("0") : code(ListBox5))));
}

QString TFormPunktyAdresowe::SummaryText() const
{
    return PaSummaryText(paDb());
}

// Without a hook it shows the missing-part message under the caption and stops. The hook receives
// the window, so it can call ChangePointsEx or RequestBalanceRunAfterCommit. The summary and
// counters are refreshed after it returns.
void TFormPunktyAdresowe::runImport(const std::function<void(TFormPunktyAdresowe&)>& hook,
                                    const QString& caption)
{
    if (!hook) return ShowProgramPartMissing(caption);
    RunGuarded([this, &hook] {
        hook(*this);
        Label7->setText(SummaryText());
        RefreshCounts();
    });
}

// Enter in a watched list clicks that list's add-one button and moves to the next row, so pressing
// Enter repeatedly adds consecutive items. On the last row the selection stays put. The key is
// consumed; every other event goes to TFormEx.
bool TFormPunktyAdresowe::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const std::pair<QListWidget*, QPushButton*> lists[] = {{ListBox3, CommuneButtons.AddOne},
                                                                   {ListBox5, LocalityButtons.AddOne},
                                                                   {ListBox4, StreetButtons.AddOne},
                                                                   {ListBox7, PointButtons.AddOne}};
            for (const auto& [list, add] : lists)
                if (watched == list) {
                    add->click();
                    // Moving the row fires currentRowChanged, which refills the lower lists for
                    // every watched list except the point list.
                    if (list->currentRow() + 1 < list->count()) list->setCurrentRow(list->currentRow() + 1);
                    return true;
                }
        }
    }
    return TFormEx::eventFilter(watched, e);
}

// The medium is chosen before the technology because setCurrentIndex on ComboBox1 fires
// ComboBox1Change, so PA_2 is looked up in the new medium's technologies.
void TFormPunktyAdresowe::restoreSettings()
{
    // A setting that no longer fits (a list shorter than it was) is passed over.
    auto text = [](const char* key) { return ReadIniString(OperatorId, QLatin1String(key), QString()); };
    auto pick = [](QComboBox* c, const QString& t) {
        if (!t.isEmpty() && c->findText(t) >= 0) c->setCurrentIndex(c->findText(t));
    };
    // Any error while restoring is passed over: the window opens as it is.
    try {
        pick(ComboBox1, text("PA_1"));
        pick(ComboBox2, text("PA_2"));
        pick(ComboBox3, text("PA_3"));
        pick(ComboBox4, text("PA_4"));
        CheckBox1->setChecked(ReadIniBool(OperatorId, QStringLiteral("PA_5"), false));
        CheckBox2->setChecked(ReadIniBool(OperatorId, QStringLiteral("PA_6"), true));
        (ReadIniInteger(OperatorId, QStringLiteral("PA_7"), 0) == 1 ? RadioTeoretyczny : RadioRzeczywisty)
            ->setChecked(true);
        // The rows are restored top-down. Each click refills the next list before that list's
        // saved row is checked against its count. For example, PA_8 = 3 selects the fourth
        // voivodeship, then ListBox1Click refills the counties, and only then is PA_9 checked.
        const struct
        {
            const char* Key;
            QListWidget* List;
            void (TFormPunktyAdresowe::*Click)();
        } lists[] = {{"PA_8", ListBox1, &TFormPunktyAdresowe::ListBox1Click},
                     {"PA_9", ListBox2, &TFormPunktyAdresowe::ListBox2Click},
                     {"PA_10", ListBox3, &TFormPunktyAdresowe::ListBox3Click},
                     {"PA_11", ListBox5, &TFormPunktyAdresowe::ListBox5Click}};
        for (const auto& l : lists) {
            const int row = ReadIniInteger(OperatorId, QLatin1String(l.Key), 0);
            // A negative row, which WriteSettings stores when a list had no selection, is skipped
            // here. So is a row already current, which avoids rerunning its cascade.
            if (row < 0 || row >= l.List->count() || row == l.List->currentRow()) continue;
            {
                const QSignalBlocker block(l.List);
                l.List->setCurrentRow(row);
            }
            (this->*l.Click)();
        }
        CheckBox4->setChecked(ReadIniBool(OperatorId, QStringLiteral("PA_12"), false));
        const QString rpt = text("PA_13");
        // An empty saved RPT leaves the field as it is.
        if (!rpt.isEmpty()) Edit1->setText(rpt);
    } catch (...) {
    }
}

// Only the first four list rows are saved; the street and point selections are not kept between
// openings.
void TFormPunktyAdresowe::WriteSettings()
{
    WriteIniString(OperatorId, QStringLiteral("PA_1"), ComboBox1->currentText());
    WriteIniString(OperatorId, QStringLiteral("PA_2"), ComboBox2->currentText());
    WriteIniString(OperatorId, QStringLiteral("PA_3"), ComboBox3->currentText());
    WriteIniString(OperatorId, QStringLiteral("PA_4"), ComboBox4->currentText());
    WriteIniBool(OperatorId, QStringLiteral("PA_5"), CheckBox1->isChecked());
    WriteIniBool(OperatorId, QStringLiteral("PA_6"), CheckBox2->isChecked());
    WriteIniInteger(OperatorId, QStringLiteral("PA_7"), RadioTeoretyczny->isChecked() ? 1 : 0);
    WriteIniInteger(OperatorId, QStringLiteral("PA_8"), ListBox1->currentRow());
    WriteIniInteger(OperatorId, QStringLiteral("PA_9"), ListBox2->currentRow());
    WriteIniInteger(OperatorId, QStringLiteral("PA_10"), ListBox3->currentRow());
    WriteIniInteger(OperatorId, QStringLiteral("PA_11"), ListBox5->currentRow());
    WriteIniBool(OperatorId, QStringLiteral("PA_12"), CheckBox4->isChecked());
    WriteIniString(OperatorId, QStringLiteral("PA_13"), Edit1->text());
}

// An Accepted result without m_confirmed keeps the window open. Answering No keeps it open as well
// and clears m_confirmed, so a later accept needs "Zapisz" again. A rejection closes without any
// question.
void TFormPunktyAdresowe::done(int result)
{
    if (result == QDialog::Accepted) {
        if (!m_confirmed) return;
        if (TMD::MessageDlg(
                QStringLiteral("Czy chcesz zapisać dodane Punkty adresowe zasiegów w bazie programu?"),
                mtConfirmation, mbYes | mbNo) == mrNo) {
            m_confirmed = false;
            return;
        }
    }
    TFormEx::done(result);
}

// The window is created on the first call and reused afterwards; nothing here deletes it.
TFormPunktyAdresowe* FormPunktyAdresowe()
{
    static TFormPunktyAdresowe* form = nullptr;
    if (!form) form = new TFormPunktyAdresowe();
    return form;
}

// The draft exists from before exec until the end of the block, and EndEditing runs whether the
// window was accepted or not. The draft is written only on acceptance, and committed takes
// WriteWindowDraft's result. A commit is logged as approved and anything else as cancelled.
bool EditCoveragePoints(const std::function<void()>& afterCommit)
{
    if (!TerytRegisterReady()) return false;
    TFormPunktyAdresowe* form = FormPunktyAdresowe();
    bool committed = false;
    {
        TPaDraft draft(GlobalSession());
        const bool accepted = form->exec() == QDialog::Accepted;
        draft.EndEditing();
        // The settings stay whatever happens to the points.
        form->RunGuarded([form] { form->WriteSettings(); });
        if (accepted) committed = WriteWindowDraft([&draft] { draft.Write(); });
    }
    LogEvent(committed ? QStringLiteral("Uzgodnienie punktów adresowych dla SIDUSIS zatwierdzone")
                       : QStringLiteral("Uzgodnienie punktów adresowych dla SIDUSIS anulowane"));
    if (!committed) return false;
    // The balance run and afterCommit run only after a successful commit, in that order.
    if (form->BalanceRunWanted()) TSaldoBazy::Create(0);
    if (afterCommit) afterCommit();
    return true;
}
