#include "network/forms/MacListaPrzenies.h"

#include "core/DedicatedSession.h"
#include "network/MacListaDane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormMacListaPrzenies::TFormMacListaPrzenies(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormMacListaPrzenies"));
    setWindowTitle(QStringLiteral("Ustaw nowe miejsce podłączenia"));
    buildUi();
}

void TFormMacListaPrzenies::buildUi()
{
    auto* root = new QVBoxLayout(this);
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    LabelInfo->setTextFormat(Qt::PlainText);
    root->addWidget(LabelInfo);
    root->addWidget(new QLabel(QStringLiteral("Nowe miejsce podłączenia:"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(280);
    root->addWidget(ComboBox1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    WykonajBtn = new QPushButton(QStringLiteral("Wykonaj"), this);
    AnulujBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(WykonajBtn);
    buttons->addWidget(AnulujBtn);
    root->addLayout(buttons);
    connect(WykonajBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Wykonaj(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { done(2); });
}

void TFormMacListaPrzenies::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    RunGuarded([this] {
        TDedicatedSession* s = GlobalSession();
        TargetInfraIndex = 0;
        QString name = ComboBox1->currentText();
        ComboBox1->clear();
        ComboBox1->addItems(InfraNameList(*s));
        LabelInfo->setText(ListDeviceName);
        if (name.isEmpty()) name = InfraNameOf(*s, MainGridInfraIndex());
        // Only a working device is offered as the new point.
        if (s->IsQueryEmpty(QStringLiteral("select (1) from Infrastruktura where INF_NAZWA=:p1 and "
                                           "INF_CZYZAWIESZONE=0"),
                            {name}))
            name.clear();
        const int at = name.isEmpty() ? -1 : ComboBox1->findText(name, Qt::MatchExactly);
        ComboBox1->setCurrentIndex(at >= 0 ? at : ComboBox1->count() - 1);
    });
}

void TFormMacListaPrzenies::Wykonaj()
{
    TargetInfraIndex = InfraIndexByName(*GlobalSession(), ComboBox1->currentText());
    done(1);
}
