/*
 * The operator list window: a grid over Data->QOperator with add, edit, delete and refresh
 * buttons, every click run through RunGuarded. The model is built once, on the first
 * non-spontaneous show, and colours rows from OperatorRowColours. Add and edit first put the
 * dataset into insert or edit state and then call runEditor, which shows the one reused
 * TFormOperatorDodaj on that row and posts or cancels by its result. Delete acts on the dataset's
 * current row through DeleteOperatorAtCursor.
 */
#include "core/forms/OperatorLista.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/OperatorCallbacks.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/OperatorDodaj.h"
#include "core/forms/QueryModel.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

// Any other active value leaves both colours 0, so the grid draws the row in its own colours.
TOperatorRowColours OperatorRowColours(const QString& active, int rightsLevel)
{
    TOperatorRowColours c;
    // The level only matters for 'A': its blend step is nearbyint(level * 2.8), so level 1 gives 3
    // and level 2 gives 6 (5.6 rounded).
    if (active == QLatin1String("N"))
        c.Text = 0x808080;
    else if (active == QLatin1String("U"))
        c.Text = 0xC0C0C0;
    else if (active == QLatin1String("A"))
        c.Background =
            BlendColors(QColor(255, 0, 0), QColor(255, 255, 255), 3, std::nearbyint(rightsLevel * 2.8))
                .rgb() &
            0xFFFFFF;
    // The mask drops the alpha byte that rgb() carries, leaving the 0xRRGGBB form the struct
    // expects.
    return c;
}

TFormOperatorLista::TFormOperatorLista(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormOperatorLista"));
    buildUi();
}

void TFormOperatorLista::buildUi()
{
    setWindowTitle(QStringLiteral("Lista Operatorów"));
    DBGrid3 = new QTableView(this);
    DBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid3->verticalHeader()->setVisible(false);
    DodajBtn = new QPushButton(QStringLiteral("Dodaj"), this);
    EdytujBtn = new QPushButton(QStringLiteral("Edytuj"), this);
    UsunBtn = new QPushButton(QStringLiteral("Usuń"), this);
    RefreshBtn = new QPushButton(QStringLiteral("Odśwież"), this);
    RefreshBtn->setToolTip(QStringLiteral("Refresh"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {DodajBtn, EdytujBtn, UsunBtn, RefreshBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(DBGrid3, 1);
    resize(820, 420);

    connect(DodajBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { dodajClick(); }); });
    connect(EdytujBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { edytujClick(); }); });
    connect(DBGrid3, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { edytujClick(); }); });
    connect(UsunBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { usunClick(); }); });
    connect(RefreshBtn, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { RefreshQuery(dataset(), col::OP_INDEX); }); });
}

TQuery* TFormOperatorLista::dataset() const
{
    return Data ? Data->QOperator.get() : nullptr;
}

void TFormOperatorLista::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Spontaneous shows (such as a restore from minimised) skip this, and the model exists only
    // once, so columns are never added twice.
    if (e->spontaneous() || m_model) return;
    TQuery* q = dataset();
    if (!q) return;
    // A closed dataset is opened here so the model sees its fields and rows from the start.
    if (!q->Active()) q->Open();
    m_model = new TQueryModel(q, this);
    m_model->AddColumn(col::OP_LOGIN, QStringLiteral("Login"));
    m_model->AddColumn(col::OP_NAZWISKO, QStringLiteral("Nazwisko"));
    m_model->AddColumn(col::OP_IMIE, QStringLiteral("Imie"));
    m_model->AddColumn(col::OP_TELEFON, QStringLiteral("Telefon"));
    m_model->AddColumn(col::OP_EMAIL, QStringLiteral("Adres email"));
    m_model->AddColumn(col::OP_AKTYWNY, QStringLiteral("Aktywny"));
    m_model->AddColumn(col::OP_CZYSTATYSTYKI, QStringLiteral("Stat"));
    m_model->AddColumn(col::OP_POZIOMUPRAWNIEN, QStringLiteral("Uprawnienia"));
    m_model->AddColumn(col::OP_OPIS, QStringLiteral("Opis"));
    // Only the text and background roles are answered; an invalid QVariant hands every other role
    // back to the model's own text and alignment.
    m_model->SetFormatter([](const TQuery& query, int row, int, int role) -> QVariant {
        if (role != Qt::ForegroundRole && role != Qt::BackgroundRole) return {};
        const TField* active = query.FindField(col::OP_AKTYWNY);
        const TField* level = query.FindField(col::OP_POZIOMUPRAWNIEN);
        // Without the active or rights field the row keeps the grid's colours.
        if (!active || !level) return {};
        const TOperatorRowColours c = OperatorRowColours(query.CellText(row, active->Index()),
                                                         query.CellText(row, level->Index()).toInt());
        const unsigned rgb = role == Qt::ForegroundRole ? c.Text : c.Background;
        // 0 means the grid's own colour, so no brush is returned.
        if (!rgb) return {};
        return QBrush(QColor(QRgb(rgb)));
    });
    // The link keeps the grid's current row and the dataset's cursor together, which the edit and
    // delete buttons rely on.
    m_model->BindToView(DBGrid3);
}

TFormOperatorDodaj* TFormOperatorLista::Editor()
{
    // Built on first use, owned by this window and kept for later opens.
    if (!FormOperatorDodaj) FormOperatorDodaj = new TFormOperatorDodaj(this);
    return FormOperatorDodaj;
}

void TFormOperatorLista::runEditor()
{
    TQuery* q = dataset();
    // Closing the dialog any way but OK cancels the pending insert or edit. The callers always
    // pass a non-null dataset.
    if (Editor()->exec() != QDialog::Accepted) {
        q->Cancel();
        return;
    }
    try {
        q->Post();
    } catch (...) {
        // A failed post cancels only while the row is still being inserted or edited, then
        // rethrows so the error still reaches the caller.
        if (q->State() == dsInsert || q->State() == dsEdit) q->Cancel();
        throw;
    }
}

void TFormOperatorLista::dodajClick()
{
    TQuery* q = dataset();
    if (!q) return;
    q->Insert();
    // A new operator starts as active 'A' with rights level 1, which the editor then shows.
    q->FieldByName(col::OP_AKTYWNY)->SetAsString(QStringLiteral("A"));
    q->FieldByName(col::OP_POZIOMUPRAWNIEN)->SetAsInteger(1);
    runEditor();
}

void TFormOperatorLista::edytujClick()
{
    TQuery* q = dataset();
    // An empty list has no row to edit.
    if (!q || q->IsEmpty()) return;
    q->Edit();
    runEditor();
}

void TFormOperatorLista::usunClick()
{
    DeleteOperatorAtCursor(dataset(), MessageBoxCallbacks());
}
