#include "network/forms/WezlyDodaj.h"

#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "network/WezlyDane.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

TFormWezlyDodaj::TFormWezlyDodaj(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormWezlyDodaj"));
    m_query = std::make_unique<TQuery>();
    m_query->SetSQL(WezelRowSql());
    m_query->RequestLive = true;
    m_query->UpdateTableName = QStringLiteral("Wezly");
    m_query->KeyFieldNames = col::W_INDEX;
    buildUi();
    connect(ComboRodzaj, &QComboBox::currentIndexChanged, this, [this] { applyOwnership(); });
    connect(ComboRodzajLinii, &QComboBox::currentIndexChanged, this, [this] { applyLineKind(); });
    connect(WklejWspBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { PasteCoordinates(); }); });
    connect(WklejPunktBtn, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { PasteBreakPoint(); }); });
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { zapisz(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { done(2); });
}

TFormWezlyDodaj::~TFormWezlyDodaj() = default;

void TFormWezlyDodaj::OpenRow(int wIndex)
{
    m_query->Close();
    m_query->BindArgs({wIndex});
    m_query->Open();
    if (wIndex == 0) {
        m_query->Insert();
        FillNewWezel(*m_query);
        setWindowTitle(QStringLiteral("Dodawanie nowego węzła/punktu elastyczności"));
    } else {
        if (m_query->IsEmpty()) throw EDatabaseError(ERowChangedMessage);
        m_query->Edit();
        setWindowTitle(QStringLiteral("Edycja danych węzła/punktu elastyczności"));
    }
}

QComboBox* TFormWezlyDodaj::Combo(const TDbColumn& field) const
{
    return qobject_cast<QComboBox*>(Control(field));
}

QLineEdit* TFormWezlyDodaj::Edit(const TDbColumn& field) const
{
    return qobject_cast<QLineEdit*>(Control(field));
}

QCheckBox* TFormWezlyDodaj::Check(const TDbColumn& field) const
{
    return qobject_cast<QCheckBox*>(Control(field));
}

QToolButton* TFormWezlyDodaj::ClearButton(const TDbColumn& field) const
{
    for (const ChoiceEntry& e : m_choices)
        if (e.field == field) return e.clear;
    return nullptr;
}

QWidget* TFormWezlyDodaj::control(const TDbColumn& field) const
{
    return Control(field);
}

void TFormWezlyDodaj::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous() || !m_query->Active()) return;
    RunGuarded([this] {
        fillCandidates();
        // A stored text that the list no longer has stays shown and kept.
        for (const ChoiceEntry& c : m_choices) {
            const QString v = m_query->FieldByName(c.field)->AsString();
            if (!c.rows && !v.isEmpty() && c.combo->findData(v) < 0) c.combo->addItem(v, v);
        }
        m_binder.Load(*m_query);
        PanelTeryt->setText(m_query->FieldByName(col::W_TER_JST)->AsString() + QLatin1Char('\n') +
                            m_query->FieldByName(col::W_TER_SYM_UL)->AsString());
        QPalette pal = PanelTeryt->palette();
        pal.setColor(QPalette::Window, BlendColors(palette().color(QPalette::Button), Qt::white, 1, 3));
        PanelTeryt->setPalette(pal);
        applyLineKind();
        applyOwnership();
        Edit(col::W_IDENTYFIKATOR)->setFocus();
    });
}

void TFormWezlyDodaj::hideEvent(QHideEvent* e)
{
    TFormEx::hideEvent(e);
    for (const ChoiceEntry& c : m_choices)
        if (c.rows)
            while (c.combo->count() > 1)
                c.combo->removeItem(1);
}

void TFormWezlyDodaj::fillCandidates()
{
    const int own = m_query->FieldByName(col::W_INDEX)->AsInteger();
    auto nodes = GlobalSession()->OpenQuery(WezelCandidatesSql(), {own});
    auto foreign = GlobalSession()->OpenQuery(PodmiotyObceSql());
    for (const ChoiceEntry& c : m_choices) {
        if (!c.rows) continue;
        while (c.combo->count() > 1)
            c.combo->removeItem(1);
        const bool entities = c.field == col::W_INDEXPODMIOTUOBCEGO;
        TQuery* q = entities ? foreign.get() : nodes.get();
        const QString caption = entities ? col::W_IDENTYFIKATOR : QStringLiteral("W_NazwaPE");
        for (q->First(); !q->Eof(); q->Next())
            c.combo->addItem(q->FieldByName(caption)->AsString(), q->FieldByName(col::W_INDEX)->AsString());
    }
}

void TFormWezlyDodaj::applyOwnership()
{
    const TWezelOwnership o = WezelOwnership(ComboRodzaj->currentData().toString());
    const std::pair<TDbColumn, bool> enabled[] = {
        {col::W_PE_TYP, o.PeType},
        {col::W_INDEXPODMIOTUOBCEGO, o.ForeignEntity},
        {col::W_PE_CZYPDU, o.Pdu},
        {col::W_PE_RODZAJUSLUGPDU, o.PduServices},
        {col::W_CZYUSLUGIBSA, o.Bsa},
        {col::W_CZYZWIEKSZENIEINTERFACEOW, o.MoreInterfaces},
        {col::W_CZYUDOSTETHERNET, o.EthernetShare},
        {col::W_USLUGITRANSMISJI, o.Transmission},
        {col::W_INTERFACEETHERNET, o.EthernetType},
    };
    for (const auto& [field, on] : enabled) {
        control(field)->setEnabled(on);
        if (QToolButton* clear = ClearButton(field)) clear->setEnabled(on);
    }
    ComboRodzajLinii->setEnabled(o.LineKind);
    if (!o.ForeignEntity) Combo(col::W_INDEXPODMIOTUOBCEGO)->setCurrentIndex(0);
}

void TFormWezlyDodaj::applyLineKind()
{
    const TWezelLineGroups g = WezelLineGroups(ComboRodzajLinii->currentData().toInt());
    GroupBezprzewodowa->setVisible(g.Wireless);
    GroupKablowa->setVisible(g.Cable);
}

void TFormWezlyDodaj::PasteCoordinates()
{
    double latitude = 0, longitude = 0;
    if (!PastedCoordinates(QApplication::clipboard()->text(), &latitude, &longitude)) return;
    Edit(col::W_GEO_SZEROKOSC)->setText(CoordinateText(latitude));
    Edit(col::W_GEO_DLUGOSC)->setText(CoordinateText(longitude));
}

void TFormWezlyDodaj::PasteBreakPoint()
{
    const QString before = MemoPunkty->toPlainText();
    const QString after = AppendBreakPoint(before, QApplication::clipboard()->text());
    if (after != before) MemoPunkty->setPlainText(after);
}

void TFormWezlyDodaj::zapisz()
{
    if (const QString refused = m_binder.Store(*m_query); !refused.isEmpty()) {
        TMD::MessageDlg(refused, mtWarning, mbOK);
        if (QWidget* w = m_binder.RefusedControl()) w->setFocus();
        return;
    }
    ApplyWezelOwnership(*m_query, ComboRodzaj->currentData().toString());
    StampWezel(*m_query);
    done(1);
}
