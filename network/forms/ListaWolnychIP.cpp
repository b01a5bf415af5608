#include "network/forms/ListaWolnychIP.h"

#include "network/ListaWolnychIPDane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFormListaWolnychIP* FormListaWolnychIP()
{
    static TFormListaWolnychIP* form = nullptr;
    if (!form) form = new TFormListaWolnychIP();
    return form;
}

QString PickFreeIpAddress(QWidget* parent)
{
    TFormListaWolnychIP* f = FormListaWolnychIP();
    if (parent && f->parentWidget() != parent) f->setParent(parent, f->windowFlags());
    f->SelectedIp.clear();
    f->exec();
    return f->SelectedIp;
}

TFormListaWolnychIP::TFormListaWolnychIP(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormListaWolnychIP"));
    setWindowTitle(QStringLiteral("Lista wolnych IP"));
    buildUi();
}

TFormListaWolnychIP::~TFormListaWolnychIP() = default;

void TFormListaWolnychIP::buildUi()
{
    auto* root = new QVBoxLayout(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    root->addWidget(ComboBox1);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    root->addWidget(ListBox1, 1);
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("Dostępnych adresów:"), this));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    count->addWidget(Label2, 1);
    root->addLayout(count);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    WybierzBtn = new QPushButton(QStringLiteral("Wybierz"), this);
    AnulujBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(WybierzBtn);
    buttons->addWidget(AnulujBtn);
    root->addLayout(buttons);
    resize(260, 420);

    connect(ComboBox1, &QComboBox::currentTextChanged, this,
            [this] { RunGuarded([this] { networkChanged(); }); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    connect(WybierzBtn, &QPushButton::clicked, this, [this] { choose(); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] {
        SelectedIp.clear();
        reject();
    });
}

void TFormListaWolnychIP::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        ListBox1->clear();
        Label2->clear();
        ComboBox1->addItems(FreeIpNetworkNames());
        ComboBox1->setCurrentIndex(-1);
    });
    ComboBox1->setFocus();
}

void TFormListaWolnychIP::networkChanged()
{
    ListBox1->clear();
    Label2->clear();
    if (ComboBox1->currentText().isEmpty()) return;
    ListBox1->addItems(FreeIpAddresses(ComboBox1->currentText()));
    Label2->setText(QString::number(ListBox1->count()));
}

void TFormListaWolnychIP::choose()
{
    QListWidgetItem* item = ListBox1->currentItem();
    SelectedIp = item && item->isSelected() ? item->text() : QString();
    accept();
}
