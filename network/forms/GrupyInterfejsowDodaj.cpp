#include "network/forms/GrupyInterfejsowDodaj.h"

#include "core/Columns.h"
#include "core/DbError.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/OkCancelRow.h"
#include "network/GrupyInterfejsowDane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QVBoxLayout>

TFormGrupyInterfejsowDodaj::TFormGrupyInterfejsowDodaj(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormGrupyInterfejsowDodaj"));
    m_query = std::make_unique<TQuery>();
    m_query->SetSQL(GrupaRowSql());
    m_query->RequestLive = true;
    m_query->UpdateTableName = QStringLiteral("GrupyInterfejsow");
    m_query->KeyFieldNames = col::GIF_INDEX;
    buildUi();
}

TFormGrupyInterfejsowDodaj::~TFormGrupyInterfejsowDodaj() = default;

QComboBox* TFormGrupyInterfejsowDodaj::listCombo(const TDbColumn& field)
{
    auto* c = new QComboBox(this);
    c->setObjectName(field);
    c->addItem(QString(), QString());
    m_binder.Key(c, field);
    return c;
}

void TFormGrupyInterfejsowDodaj::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    EditIdentyfikator = new QLineEdit(this);
    EditIdentyfikator->setObjectName(col::GIF_IDENTYFIKATOR);
    EditIdentyfikator->setMaxLength(50);
    EditIdentyfikator->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), EditIdentyfikator));
    m_binder.Text(EditIdentyfikator, col::GIF_IDENTYFIKATOR);
    f->addRow(QStringLiteral("Identyfikator (nazwa)"), EditIdentyfikator);
    ComboMedium = listCombo(col::GIF_MEDIUM);
    for (const QString& m : GrupyMedia())
        ComboMedium->addItem(m, m);
    f->addRow(QStringLiteral("Medium transmisyjne"), ComboMedium);
    ComboTechnologia = listCombo(col::GIF_TECHNOLOGIA);
    f->addRow(QStringLiteral("Technologia"), ComboTechnologia);
    EditPasmo = new QLineEdit(this);
    EditPasmo->setObjectName(col::GIF_PASMO);
    EditPasmo->setMaxLength(50);
    m_binder.DecimalText(EditPasmo, col::GIF_PASMO, 5);
    f->addRow(QStringLiteral("Pasmo radiowe"), EditPasmo);
    const std::pair<TDbColumn, const char*> flags[] = {
        {col::GIF_CZYSZKIELETOWA, "Warstwa szkieletowa"},
        {col::GIF_CZYDYSTRYBUCYJNA, "Warstwa dystrybucyjna"},
        {col::GIF_CZYDOSTEPOWA, "Warstwa dostepowa"},
        {col::GIF_CZYMOZLIWOSCUDOSTINT, "Możliwość udostępnienia interfejsów"}};
    for (const auto& [field, caption] : flags) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), this);
        c->setObjectName(field);
        m_binder.Check(c, field);
        f->addRow(c);
    }
    const std::pair<TDbColumn, const char*> capacities[] = {
        {col::GIF_MAXDOWN, "Maksymalna przepustowość jednego interfejsu download (Mbit/s)"},
        {col::GIF_MAXUP, "Maksymalna przepustowość jednego interfejsu upload (Mbit/s)"}};
    for (const auto& [field, caption] : capacities) {
        auto* c = new QComboBox(this);
        c->setObjectName(field);
        for (int v : GrupyPrzepustowosci())
            c->addItem(QString::number(v), QString::number(v));
        m_binder.Key(c, field);
        f->addRow(QString::fromUtf8(caption), c);
    }
    const std::pair<TDbColumn, const char*> numbers[] = {
        {col::GIF_LICZBAINTER, "Liczba interfejsów łącznie"},
        {col::GIF_LICZBAINTERWYKORZYSTANYCH, "Liczba interfejsów wykorzystanych"},
        {col::GIF_LICZBAINTERWOLNYCH, "Liczba interfejsów niewykorzystanych"}};
    for (const auto& [field, caption] : numbers) {
        auto* e = new QLineEdit(this);
        e->setObjectName(field);
        m_binder.Text(e, field);
        f->addRow(QString::fromUtf8(caption), e);
    }
    auto* opis = new QLineEdit(this);
    opis->setObjectName(col::GIF_OPIS);
    opis->setMaxLength(255);
    m_binder.Text(opis, col::GIF_OPIS);
    f->addRow(QStringLiteral("Opis"), opis);
    root->addLayout(f);

    root->addWidget(BuildSaveCancelRow(this, &ZapiszBtn, &AnulujBtn));

    connect(ComboMedium, &QComboBox::currentIndexChanged, this, [this] { mediumChanged(); });
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { zapisz(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { done(2); });
}

void TFormGrupyInterfejsowDodaj::OpenRow(int gifIndex, int wIndex)
{
    m_query->Close();
    m_query->BindArgs({gifIndex});
    m_query->Open();
    if (gifIndex == 0) {
        m_query->Insert();
        FillNewGrupa(*m_query, wIndex);
        setWindowTitle(QStringLiteral("Dodawanie nowej grupy interfejsów"));
    } else {
        if (m_query->IsEmpty()) throw EDatabaseError(ERowChangedMessage);
        m_query->Edit();
        setWindowTitle(QStringLiteral("Edycja danych grupy interfejsów"));
    }
}

void TFormGrupyInterfejsowDodaj::fillTechnologies(const QString& keep)
{
    ComboTechnologia->clear();
    ComboTechnologia->addItem(QString(), QString());
    for (const QString& t : GrupyTechnologie(ComboMedium->currentData().toString()))
        ComboTechnologia->addItem(t, t);
    // A stored technology outside the list stays shown while its medium does.
    if (!keep.isEmpty() && ComboTechnologia->findData(keep) < 0) ComboTechnologia->addItem(keep, keep);
    ComboTechnologia->setCurrentIndex(qMax(0, ComboTechnologia->findData(keep)));
}

void TFormGrupyInterfejsowDodaj::mediumChanged()
{
    if (m_loading) return;
    const QString keep = ComboTechnologia->currentData().toString();
    fillTechnologies(GrupyTechnologie(ComboMedium->currentData().toString()).contains(keep) ? keep
                                                                                            : QString());
    EditPasmo->setEnabled(GrupaMaPasmo(ComboMedium->currentData().toString()));
}

void TFormGrupyInterfejsowDodaj::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous() || !m_query->Active()) return;
    RunGuarded([this] {
        const QScopedValueRollback<bool> loading(m_loading, true);
        const QString medium = m_query->FieldByName(col::GIF_MEDIUM)->AsString();
        if (!medium.isEmpty() && ComboMedium->findData(medium) < 0) ComboMedium->addItem(medium, medium);
        ComboMedium->setCurrentIndex(qMax(0, ComboMedium->findData(medium)));
        fillTechnologies(m_query->FieldByName(col::GIF_TECHNOLOGIA)->AsString());
        m_binder.Load(*m_query);
        EditPasmo->setEnabled(GrupaMaPasmo(medium));
        EditIdentyfikator->setFocus();
    });
}

void TFormGrupyInterfejsowDodaj::zapisz()
{
    if (const QString refused = m_binder.Store(*m_query); !refused.isEmpty()) {
        TMD::MessageDlg(refused, mtWarning, mbOK);
        if (QWidget* w = m_binder.RefusedControl()) w->setFocus();
        return;
    }
    StampGrupa(*m_query);
    done(1);
}
