#include "network/forms/EdycjaDanychTerytWezly.h"

#include "core/forms/OkCancelRow.h"
#include "network/WezlyDane.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFormEdycjaDanychTerytWezly::TFormEdycjaDanychTerytWezly(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormEdycjaDanychTerytWezly"));
    buildUi();
}

void TFormEdycjaDanychTerytWezly::buildUi()
{
    setWindowTitle(QStringLiteral("Edycja danych TERYT"));
    auto* root = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    const std::pair<QLineEdit**, std::pair<const char*, int>> edits[] = {
        {&EditTerc, {"TERC", 7}}, {&EditSimc, {"SIMC", 7}}, {&EditUlic, {"ULIC", 5}}};
    for (const auto& [edit, spec] : edits) {
        *edit = new QLineEdit(this);
        (*edit)->setObjectName(QLatin1String(spec.first));
        (*edit)->setMaxLength(spec.second);
        f->addRow(QLatin1String(spec.first), *edit);
    }
    root->addLayout(f);
    root->addWidget(BuildSaveCancelRow(this, &ZapiszBtn, &AnulujBtn));
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { zapisz(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { done(2); });
}

void TFormEdycjaDanychTerytWezly::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] {
        const TTerytCodes c = Kind == QLatin1String("User") ? ReadUserTerytCodes(RecordIndex) : TTerytCodes{};
        EditTerc->setText(c.Terc);
        EditSimc->setText(c.Simc);
        EditUlic->setText(c.Ulic);
        EditTerc->setFocus();
    });
}

void TFormEdycjaDanychTerytWezly::zapisz()
{
    // Only the subscriber's codes are edited here.
    if (Kind != QLatin1String("User")) return done(2);
    WriteUserTerytCodes(RecordIndex, {EditTerc->text(), EditSimc->text(), EditUlic->text()});
    done(1);
}

TFormEdycjaDanychTerytWezly* FormEdycjaDanychTerytWezly()
{
    static TFormEdycjaDanychTerytWezly* form = nullptr;
    if (!form) form = new TFormEdycjaDanychTerytWezly();
    return form;
}

bool EditUserTeryt(int userIndex)
{
    TFormEdycjaDanychTerytWezly* form = FormEdycjaDanychTerytWezly();
    form->Kind = QStringLiteral("User");
    form->RecordIndex = userIndex;
    return form->exec() == 1;
}
