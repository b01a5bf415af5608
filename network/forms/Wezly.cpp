#include "network/forms/Wezly.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/MapLinks.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/QueryModel.h"
#include "network/GrupyInterfejsowDane.h"
#include "network/WezlyDane.h"
#include "network/forms/GrupyInterfejsowDodaj.h"
#include "network/forms/WezlyDodaj.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QTableView* wezlyGrid(QWidget* parent, const QString& name)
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

void openWezlyUrl(const QString& url)
{
    if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

} // namespace

TFormWezly::TFormWezly(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormWezly"));
    m_list = std::make_unique<TQuery>();
    m_list->setObjectName(QStringLiteral("QWezlyLista"));
    m_list->SetSQL(WezlyListSql());
    m_groups = std::make_unique<TQuery>();
    m_groups->setObjectName(QStringLiteral("QGrupyInterfejsowWezla"));
    m_groups->SetSQL(GrupyWezlaSql());
    for (TParam& p : m_groups->Params())
        p.Assign(TArg());
    m_groups->SetMasterSource(m_list.get());
    buildUi();
    m_list->AfterOpen = [this](TQuery&) { LabelSuma->setText(WezlySummaryText()); };
}

TFormWezly::~TFormWezly()
{
    m_groups->SetMasterSource(nullptr);
}

void TFormWezly::buildUi()
{
    setWindowTitle(QStringLiteral("Węzły i Punkty elastyczności"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(buildButtons());
    DBGrid1 = wezlyGrid(this, QStringLiteral("DBGrid1"));
    root->addWidget(DBGrid1, 3);
    root->addWidget(buildGroups(), 2);
    auto* bottom = new QHBoxLayout;
    LabelSuma = new QLabel(this);
    LabelSuma->setTextFormat(Qt::PlainText);
    bottom->addWidget(LabelSuma, 1);
    ZamknijBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    ZamknijBtn->setAutoDefault(false);
    bottom->addWidget(ZamknijBtn);
    root->addLayout(bottom);
    resize(1100, 640);

    m_listModel = new TQueryModel(m_list.get(), this);
    const std::pair<QString, const char*> columns[] = {
        {col::W_TYPREKORDU, "Typ"},        {col::W_IDENTYFIKATOR, "Identyfikator (nazwa)"},
        {col::W_ADR_MIEJSCOWOSC, "Adres"}, {col::W_GEO_SZEROKOSC, "Szer GEO"},
        {col::W_GEO_DLUGOSC, "Dług GEO"},  {col::W_TECHNOLOGIADOSTEPOWA, "Technologia"},
        {"W_IluUserow", "Użyt."},          {col::W_OPIS, "Opis"}};
    for (const auto& [field, caption] : columns)
        m_listModel->AddColumn(field, QString::fromUtf8(caption));
    // The address column shows locality, street and number; the coordinates 7 decimals.
    m_listModel->SetFormatter([](const TQuery& q, int row, int field, int role) -> QVariant {
        if (role != Qt::DisplayRole || field < 0) return {};
        const QString name = q.Fields(field)->FieldName;
        auto cell = [&q, row](const TDbColumn& f) { return q.CellText(row, q.FieldByName(f)->Index()); };
        if (name == col::W_ADR_MIEJSCOWOSC)
            return WezlyListAddress(cell(col::W_ADR_MIEJSCOWOSC), cell(col::W_ADR_ULICA),
                                    cell(col::W_ADR_NRDOMU), cell(col::W_ADR_NRLOKALU));
        if (name == col::W_GEO_SZEROKOSC || name == col::W_GEO_DLUGOSC)
            return CoordinateText(q.CellValue(row, field).toDouble());
        return {};
    });
    m_listModel->BindToView(DBGrid1);
    const int widths[] = {50, 170, 260, 95, 95, 170, 50};
    for (int c = 0; c < int(std::size(widths)); ++c)
        DBGrid1->setColumnWidth(c, widths[c]);

    m_groupModel = new TQueryModel(m_groups.get(), this);
    const std::pair<TDbColumn, const char*> groupColumns[] = {
        {col::GIF_IDENTYFIKATOR, "Identyfikator (nazwa)"},
        {col::GIF_MEDIUM, "Medium transmisyjne"},
        {col::GIF_TECHNOLOGIA, "Technologia"},
        {col::GIF_PASMO, "Pasmo"},
        {col::GIF_MAXDOWN, "Download (Mbit/s)"},
        {col::GIF_MAXUP, "Upload (Mbit/s)"},
        {col::GIF_LICZBAINTER, "Interfejsy"},
        {col::GIF_LICZBAINTERWYKORZYSTANYCH, "Wykorzystane"},
        {col::GIF_LICZBAINTERWOLNYCH, "Wolne"},
        {col::GIF_OPIS, "Opis"}};
    for (const auto& [field, caption] : groupColumns)
        m_groupModel->AddColumn(field, QString::fromUtf8(caption));
    m_groupModel->BindToView(DBGrid2);
    DBGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DBGrid2->horizontalHeader()->setStretchLastSection(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Pokaż adres w GoogleMap"), this,
                          [this] { RunGuarded([this] { PokazAdres(); }); });
    PopupMenu1->addAction(QStringLiteral("Utwórz kopię węzła lub PE"), this,
                          [this] { RunGuarded([this] { UtworzKopie(); }); });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos)); });

    const std::pair<QPushButton*, void (TFormWezly::*)()> actions[] = {
        {DodajBtn, &TFormWezly::Dodaj},
        {EdytujBtn, &TFormWezly::Edytuj},
        {UsunBtn, &TFormWezly::Usun},
        {RefreshBtn, &TFormWezly::Odswiez},
        {MapaBtn, &TFormWezly::PokazAdres},
        {GeoBtn, &TFormWezly::PokazGeo},
        {UsunTerytBtn, &TFormWezly::UsunTeryt},
        {WspolrzedneBtn, &TFormWezly::PrzypiszWspolrzedne},
        {KopiaBtn, &TFormWezly::UtworzKopie},
        {GrupaDodajBtn, &TFormWezly::DodajGrupe},
        {GrupaEdytujBtn, &TFormWezly::EdytujGrupe},
        {GrupaUsunBtn, &TFormWezly::UsunGrupe}};
    for (const auto& [button, action] : actions) {
        const auto a = action;
        connect(button, &QPushButton::clicked, this, [this, a] { RunGuarded([this, a] { (this->*a)(); }); });
    }
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { Edytuj(); }); });
    connect(DBGrid2, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { EdytujGrupe(); }); });
    connect(ZamknijBtn, &QPushButton::clicked, this, &QDialog::accept);
}

QWidget* TFormWezly::buildButtons()
{
    auto* w = new QWidget(this);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto button = [this, l](const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setAutoDefault(false);
        l->addWidget(b);
        return b;
    };
    DodajBtn = button("Dodaj");
    EdytujBtn = button("Edytuj");
    UsunBtn = button("Usuń");
    RefreshBtn = button("Odśwież");
    RefreshBtn->setToolTip(QStringLiteral("Refresh"));
    MapaBtn = button("Pokaż adres w GoogleMap");
    GeoBtn = button("GEO");
    UsunTerytBtn = button("Usuń uzgodnienie TERYT");
    WspolrzedneBtn = button("Przypisz współrzędne geograficzne");
    KopiaBtn = button("Utwórz kopię wezła lub PE");
    l->addStretch(1);
    return w;
}

QWidget* TFormWezly::buildGroups()
{
    auto* box = new QGroupBox(QStringLiteral("Grupy interfejsów węzła"), this);
    auto* l = new QVBoxLayout(box);
    auto* buttons = new QHBoxLayout;
    GrupaDodajBtn = new QPushButton(QStringLiteral("Dodaj grupę"), box);
    GrupaEdytujBtn = new QPushButton(QStringLiteral("Edytuj grupę"), box);
    GrupaUsunBtn = new QPushButton(QStringLiteral("Usuń grupę"), box);
    for (QPushButton* b : {GrupaDodajBtn, GrupaEdytujBtn, GrupaUsunBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    l->addLayout(buttons);
    DBGrid2 = wezlyGrid(box, QStringLiteral("DBGrid2"));
    l->addWidget(DBGrid2, 1);
    return box;
}

TFormWezlyDodaj* TFormWezly::Editor()
{
    if (!m_editor) m_editor = new TFormWezlyDodaj(this);
    return m_editor;
}

TFormGrupyInterfejsowDodaj* TFormWezly::GroupEditor()
{
    if (!m_groupEditor) m_groupEditor = new TFormGrupyInterfejsowDodaj(this);
    return m_groupEditor;
}

void TFormWezly::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] { openList(); });
}

void TFormWezly::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    if (e->spontaneous()) return;
    m_groups->Close();
    m_list->Close();
    RunGuarded([] { WezlyChanged(); });
}

void TFormWezly::openList()
{
    if (!m_list->Active()) m_list->Open();
    // The groups follow the node from now on.
    if (!m_groups->Active()) m_groups->Open();
}

void TFormWezly::reread(int wIndex)
{
    const int key = wIndex ? wIndex : currentNode();
    m_list->Close();
    openList();
    if (key) m_list->Locate(col::W_INDEX, key);
}

void TFormWezly::Odswiez()
{
    reread();
}

int TFormWezly::currentNode() const
{
    return m_list->Active() && !m_list->IsEmpty() ? m_list->FieldByName(col::W_INDEX)->AsInteger() : 0;
}

int TFormWezly::currentGroup() const
{
    return m_groups->Active() && !m_groups->IsEmpty() ? m_groups->FieldByName(col::GIF_INDEX)->AsInteger()
                                                      : 0;
}

QString TFormWezly::currentText(const TDbColumn& field) const
{
    return currentNode() ? m_list->FieldByName(field)->AsString() : QString();
}

// ---------------------------------------------------------------- nodes

void TFormWezly::runNodeEditor(int wIndex)
{
    TFormWezlyDodaj* editor = Editor();
    TQuery* q = editor->Query();
    const auto done = qScopeGuard([q] { EndEditorRow(q); });
    editor->OpenRow(wIndex);
    if (!ExecEditorAndPost(editor, q)) return;
    const int saved = q->FieldByName(col::W_INDEX)->AsInteger();
    LogEvent((wIndex == 0 ? QStringLiteral("Dodanie nowego węzła ID=")
                          : QStringLiteral("Edycja danych węzła ID=")) +
             QString::number(saved));
    reread(saved);
    WezlyChanged();
}

void TFormWezly::Dodaj()
{
    runNodeEditor(0);
}

void TFormWezly::Edytuj()
{
    if (const int id = currentNode()) runNodeEditor(id);
}

void TFormWezly::Usun()
{
    const int id = currentNode();
    if (!id) return;
    const QString refusal = WezelDeleteRefusal(id);
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtError, mbOK);
        return;
    }
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrnany węzeł sieci?"), mtConfirmation, mbYes | mbNo) !=
        mrYes)
        return;
    DeleteWezel(id);
    reread();
    WezlyChanged();
}

void TFormWezly::UsunTeryt()
{
    const int id = currentNode();
    if (!id) return;
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć uzgodnienie lokalizacji wg. TERYT dla Węzła \"") +
                            currentText(col::W_IDENTYFIKATOR) + QStringLiteral("\" ?"),
                        mtConfirmation, mbYes | mbNo) == mrNo)
        return;
    ClearWezelTeryt(id);
    reread();
}

void TFormWezly::PrzypiszWspolrzedne()
{
    AssignWezlyCoordinates();
    reread();
}

void TFormWezly::UtworzKopie()
{
    const int id = currentNode();
    if (!id) return;
    CopyWezel(id);
    reread();
    WezlyChanged();
}

void TFormWezly::PokazAdres()
{
    const QString address =
        WezlyListAddress(currentText(col::W_ADR_MIEJSCOWOSC), currentText(col::W_ADR_ULICA),
                         currentText(col::W_ADR_NRDOMU), currentText(col::W_ADR_NRLOKALU))
            .trimmed();
    if (!address.isEmpty()) openWezlyUrl(AddressMapUrl(address));
}

void TFormWezly::PokazGeo()
{
    if (!currentNode()) return;
    openWezlyUrl(CoordinatesMapUrl(currentText(col::W_GEO_SZEROKOSC), currentText(col::W_GEO_DLUGOSC)));
}

// ---------------------------------------------------------------- interface groups

void TFormWezly::runGroupEditor(int gifIndex)
{
    TFormGrupyInterfejsowDodaj* editor = GroupEditor();
    TQuery* q = editor->Query();
    const auto done = qScopeGuard([q] { EndEditorRow(q); });
    editor->OpenRow(gifIndex, currentNode());
    if (!ExecEditorAndPost(editor, q)) return;
    const int saved = q->FieldByName(col::GIF_INDEX)->AsInteger();
    LogEvent((gifIndex == 0 ? QStringLiteral("Dodanie nowej grupy interfejsów ID=")
                            : QStringLiteral("Edycja danych grupy interfejsów ID=")) +
             QString::number(saved));
    m_groups->Close();
    m_groups->Open();
    m_groups->Locate(col::GIF_INDEX, saved);
    GrupyChanged();
}

void TFormWezly::DodajGrupe()
{
    // A group belongs to a node: none without one.
    if (currentNode()) runGroupEditor(0);
}

void TFormWezly::EdytujGrupe()
{
    if (const int id = currentGroup()) runGroupEditor(id);
}

void TFormWezly::UsunGrupe()
{
    const int id = currentGroup();
    if (!id) return;
    const QString refusal = GrupaDeleteRefusal(id);
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtError, mbOK);
        return;
    }
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybraną grupę interfejsów?"), mtConfirmation,
                        mbYes | mbNo) != mrYes)
        return;
    DeleteGrupa(id);
    RefreshQuery(m_groups.get(), col::GIF_INDEX);
    GrupyChanged();
}

// ---------------------------------------------------------------- openers

bool ExecEditorAndPost(QDialog* editor, TQuery* q)
{
    while (editor->exec() == 1) {
        try {
            q->Post();
            return true;
        } catch (const EDatabaseError& e) {
            TMD::MessageDlg(e.Message(), mtError, mbOK);
        }
    }
    return false;
}

TFormWezly* FormWezly()
{
    static TFormWezly* form = nullptr;
    if (!form) form = new TFormWezly();
    return form;
}

void ShowWezly()
{
    FormWezly()->exec();
}
