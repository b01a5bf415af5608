/*
 * Dialog listing the text variables from the Zmienne table, used to pick one token. Each
 * non-spontaneous show calls FillTextVariableTable for Kind and then opens QZmienne. The query and
 * its model are built on the first show and reused after that. Choosing a row by button or
 * double-click copies Z_NAZWA to the clipboard and accepts the dialog, and Pick then reads the
 * token back from the clipboard. Hiding the dialog closes the query.
 */
#include "core/forms/ZmienneTekstowe.h"

#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/TextVariables.h"
#include "core/forms/QueryModel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

TFormZmienneTekstowe::TFormZmienneTekstowe(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormZmienneTekstowe"));
    buildUi();
}

TFormZmienneTekstowe::~TFormZmienneTekstowe() = default;

void TFormZmienneTekstowe::buildUi()
{
    setWindowTitle(QStringLiteral("Zmienne tekstowe"));
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("ThemedPanel1"));
    top->setFrameShape(QFrame::StyledPanel);
    auto* tl = new QHBoxLayout(top);
    DBText1 = new QLabel(top);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setTextFormat(Qt::PlainText);
    QFont bold = DBText1->font();
    bold.setBold(true);
    DBText1->setFont(bold);
    tl->addWidget(DBText1);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    BitBtn1 = new QPushButton(QStringLiteral("Wstaw"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Anuluj"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* panel = new QHBoxLayout;
    panel->addStretch(1);
    panel->addWidget(BitBtn1);
    panel->addWidget(BitBtn2);

    auto* l = new QVBoxLayout(this);
    l->addWidget(top);
    l->addWidget(DBGrid1, 1);
    l->addLayout(panel);
    resize(640, 480);

    // The button and a double-click on the grid share insertClick, and both run it under
    // RunGuarded.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { insertClick(); }); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { insertClick(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormZmienneTekstowe::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Shows coming from the window system (for example, restoring a minimized window) do not
    // refill or reopen the list.
    if (e->spontaneous()) return;
    RunGuarded([this] {
        FillTextVariableTable(GlobalSession(), Kind);
        // The query and its two signal connections are made once, so later shows do not connect
        // showCurrent twice.
        if (!QZmienne) {
            QZmienne = std::make_unique<TQuery>(); // on the shared session of the moment
            QZmienne->SetSQL(QStringLiteral("select * from Zmienne order by Z_NAZWA"));
            connect(QZmienne.get(), &TQuery::CurrentChanged, this, [this] { showCurrent(); });
            connect(QZmienne.get(), &TQuery::DataReset, this, [this] { showCurrent(); });
        }
        QZmienne->Open();
        // The model is parented to the form and bound once; setting the column width only here
        // lets later shows keep a width the operator changed.
        if (!m_model) {
            m_model = new TQueryModel(QZmienne.get(), this);
            m_model->AddColumn(QStringLiteral("Z_NAZWA"), QStringLiteral("Zmienna"));
            m_model->AddColumn(QStringLiteral("Z_OPIS"), QStringLiteral("Opis"));
            m_model->BindToView(DBGrid1);
            DBGrid1->setColumnWidth(0, 230);
        }
        showCurrent();
        DBGrid1->setFocus();
    });
}

void TFormZmienneTekstowe::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    if (e->spontaneous()) return;
    // The query closes on every non-spontaneous hide, and the next show reopens it with fresh
    // rows.
    if (QZmienne) QZmienne->Close();
}

void TFormZmienneTekstowe::showCurrent()
{
    // The label is blank when the query is closed or has no rows.
    const bool has = QZmienne && QZmienne->Active() && !QZmienne->IsEmpty();
    DBText1->setText(has ? QZmienne->FieldByName(QStringLiteral("Z_NAZWA"))->AsString() : QString());
}

void TFormZmienneTekstowe::insertClick()
{
    // With no current row nothing is copied and the dialog stays open.
    if (!QZmienne || !QZmienne->Active() || QZmienne->IsEmpty()) return;
    QClipboard* clip = QApplication::clipboard();
    // Clearing first leaves only the token on the clipboard after the copy.
    clip->clear();
    CopyTextToClipboard(QZmienne->FieldByName(QStringLiteral("Z_NAZWA"))->AsString());
    accept();
}

bool TFormZmienneTekstowe::Pick(const QString& kind, QString* token)
{
    // A single shared instance is used, so Kind set here lasts until the next Pick.
    TFormZmienneTekstowe* form = FormZmienneTekstowe();
    form->Kind = kind;
    if (form->exec() != QDialog::Accepted) return false;
    // The token is read from the clipboard, not from the query, and token may be null when only
    // the outcome matters.
    if (token) *token = QApplication::clipboard()->text();
    return true;
}

TFormZmienneTekstowe* FormZmienneTekstowe()
{
    // Created lazily without a parent and never deleted here, so it lives until the program ends.
    static TFormZmienneTekstowe* form = nullptr;
    if (!form) form = new TFormZmienneTekstowe();
    return form;
}
