#include "mainwindow/forms/Korespondencja.h"

#include "core/Columns.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/KorespondencjaDane.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

TFormKorespondencja* FormKorespondencja()
{
    static TFormKorespondencja* form = nullptr;
    if (!form) form = new TFormKorespondencja();
    return form;
}

void ShowKorespondencja(int userIndex, const QString& caption)
{
    TFormKorespondencja* form = FormKorespondencja();
    form->UserIndex = userIndex;
    form->setWindowTitle(caption);
    form->LastIndex = 0;
    form->exec();
}

TFormKorespondencja::TFormKorespondencja(QWidget* parent)
    : TListWindow(QStringLiteral("Korespondencja"), KorespondencjaConfig(), parent)
{
    setObjectName(QStringLiteral("FormKorespondencja"));
    AddColumn(col::EMW_DATAWYSYLKI, QStringLiteral("Data"));
    AddColumn(col::EMW_EMAIL, QStringLiteral("Adres email"));
    AddColumn(col::EMW_TEMAT, QStringLiteral("Temat"));
    AddColumn(QStringLiteral("OP_NazwiskoImie"), QStringLiteral("Operator"));
    Edit1->setMaxLength(150);
    // One day of sending, ticked from the start; no period here.
    LabelOd->setText(QStringLiteral("Data wysyłki:"));
    for (QWidget* w :
         {static_cast<QWidget*>(LabelDo), static_cast<QWidget*>(DateTo), static_cast<QWidget*>(LabelOkres)})
        w->hide();
    {
        const QSignalBlocker block(DateFrom);
        DateFrom->SetDate(QDate::currentDate());
        DateFrom->SetChecked(true);
        DateTo->SetChecked(false);
    }
    disconnect(DateFrom, &TDateTimePicker::Changed, this, nullptr);
    connect(DateFrom, &TDateTimePicker::Changed, this, [this] { TimerSzukaj->start(300); });
    Statement().Filters = [this](TListCondition& c) {
        AddKorespondencjaFilters(c, DateFrom->Checked(), DateFrom->Date(), UserIndex);
    };
    // Enter in the grid re-reads, as the refresh button does.
    OnEdit = [this] { Reread(); };

    auto* body = new QVBoxLayout;
    MemoTresc = new QPlainTextEdit(this);
    MemoTresc->setObjectName(QStringLiteral("MemoTresc"));
    MemoTresc->setReadOnly(true);
    MemoTresc->setMaximumHeight(180);
    body->addWidget(MemoTresc);
    auto* files = new QHBoxLayout;
    files->addWidget(new QLabel(QStringLiteral("Załączniki:"), this));
    LabelZalaczniki = new QLabel(this);
    LabelZalaczniki->setObjectName(QStringLiteral("LabelZalaczniki"));
    LabelZalaczniki->setTextFormat(Qt::PlainText);
    files->addWidget(LabelZalaczniki, 1);
    body->addLayout(files);
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->insertLayout(root->indexOf(DBGrid1) + 1, body);

    SzukajAction = new QAction(QStringLiteral("Szukaj"), this);
    SzukajAction->setShortcut(QKeySequence(Qt::Key_F11));
    SzukajAction->setShortcutContext(Qt::WindowShortcut);
    addAction(SzukajAction);
    connect(SzukajAction, &QAction::triggered, this, [this] { Edit1->setFocus(); });
    auto* menu = new QMenu(this);
    menu->addAction(SzukajAction);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& pos) { menu->popup(DBGrid1->viewport()->mapToGlobal(pos)); });

    connect(Query(), &TQuery::CurrentChanged, this, [this] { RunGuarded([this] { showBody(); }); });
    connect(Query(), &TQuery::DataReset, this, [this] { RunGuarded([this] { showBody(); }); });
    resize(900, 620);
}

void TFormKorespondencja::showBody()
{
    if (!HasRow()) {
        MemoTresc->clear();
        LabelZalaczniki->clear();
        m_shownBody = 0;
        return;
    }
    // A re-read lands here twice (the reset, then the cursor kept on its
    // row): a sent mail's body does not change, so it is read once.
    const int key = CurrentKey();
    if (key == m_shownBody) return;
    m_shownBody = key;
    MemoTresc->setPlainText(KorespondencjaTresc(key));
    LabelZalaczniki->setText(FieldText(col::EMW_ZALACZNIK));
}
