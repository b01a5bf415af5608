/*
 * Lets the operator pick a tariff from a grid over Data->QTaryfy and copies its texts into a
 * target through a writer callback. PickTariff sets TargetKind and WriteTarget on the one shared
 * form, runs it modally and clears the writer afterwards. showEvent opens and binds the query, and
 * hideEvent unbinds it. Wybierz pairs the kind's target columns with the tariff's text columns by
 * position and closes with 1.
 */
#include "network/forms/WybierzTaryfe.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/Query.h"
#include "core/forms/CardGrid.h"
#include "network/UrzadzeniaDane.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFormWybierzTaryfe::TFormWybierzTaryfe(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormWybierzTaryfe"));
    setWindowTitle(QStringLiteral("Taryfy"));
    auto* layout = new QVBoxLayout(this);
    DBGrid1 = new TCardGrid(QStringLiteral("DBGrid1"), {{col::TAR_NAZWA, QStringLiteral("Nazwa")}}, this);
    layout->addWidget(DBGrid1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtnWybierz = new QPushButton(QStringLiteral("Wybierz"), this);
    BitBtnAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(BitBtnWybierz);
    buttons->addWidget(BitBtnAnuluj);
    layout->addLayout(buttons);
    resize(320, 400);
    connect(BitBtnWybierz, &QPushButton::clicked, this, [this] { RunGuarded([this] { Wybierz(); }); });
    connect(BitBtnAnuluj, &QPushButton::clicked, this, [this] { done(2); });
    // The first click on a tariff both picks it and closes the window.
    connect(DBGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        RunGuarded([this, index] {
            TQuery* q = DBGrid1->Bound();
            // Grid rows count from 0 and record numbers from 1: clicking the third row makes
            // record 3 current before the copy.
            if (q && q->Active() && index.isValid()) q->SetRecNo(index.row() + 1);
            BitBtnWybierz->click();
        });
    });
}

TFormWybierzTaryfe::~TFormWybierzTaryfe() = default;

void TFormWybierzTaryfe::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        TQuery* q = Data ? Data->QTaryfy.get() : nullptr;
        // Opened only if closed; with no data module the grid binds to nothing and Wybierz copies
        // nothing.
        if (q && !q->Active()) q->Open();
        DBGrid1->Bind(q);
        DBGrid1->setFocus();
    });
}

void TFormWybierzTaryfe::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    // Leaves the shared query bound to no grid while the form is hidden.
    DBGrid1->Bind(nullptr);
}

void TFormWybierzTaryfe::Wybierz()
{
    const QStringList targets = TariffTargetColumns(TargetKind);
    TQuery* q = DBGrid1->Bound();
    // Copies only with a known kind, a writer and a current row; the i-th target takes the i-th
    // source text, and the form closes with 1 either way.
    if (!targets.isEmpty() && WriteTarget && q && q->Active() && !q->IsEmpty()) {
        const QStringList sources = TariffTextColumns();
        for (qsizetype i = 0; i < targets.size(); ++i)
            WriteTarget(targets[i], q->FieldByName(sources[i])->AsString());
    }
    done(1);
}

TFormWybierzTaryfe* FormWybierzTaryfe()
{
    static TFormWybierzTaryfe* form = nullptr;
    if (!form) form = new TFormWybierzTaryfe();
    return form;
}

bool PickTariff(const QString& kind, const TFormWybierzTaryfe::TWriter& write)
{
    TFormWybierzTaryfe* form = FormWybierzTaryfe();
    form->TargetKind = kind;
    form->WriteTarget = write;
    const bool picked = form->exec() == 1;
    // Cleared so a later exec outside PickTariff finds no callback to call.
    form->WriteTarget = nullptr;
    // An unknown kind gives false even after "Wybierz", since nothing was written.
    return picked && !TariffTargetColumns(kind).isEmpty();
}
