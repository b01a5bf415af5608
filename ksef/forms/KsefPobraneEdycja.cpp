/*
 * Edits the five flags and the note of one FvKsefPobrane row in a dialog reused through
 * FormKsefPobraneEdycja. The caller sets Index; showEvent then opens a live query on that row and
 * puts it in edit state. Zapisz writes the boxes and the note back and posts them, and hideEvent
 * cancels any unposted edit and frees the query. The boxes from flagBoxes() and the columns in
 * kFlags are paired by position.
 */
#include "ksef/forms/KsefPobraneEdycja.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

namespace {

// The same order as flagBoxes(); reordering one list without the other would write each box into
// another column.
const TDbColumn kFlags[] = {col::FV_KSEF_KOSZTOWA, col::FV_KSEF_ZAPLACONA, col::FV_KSEF_ZAKSIEGOWANA,
                            col::FV_KSEF_ZAZNACZONA, col::FV_KSEF_ARCHIWALNA};

} // namespace

// Created on the first call and reused for every edit, so its fields carry over between shows
// until showEvent reloads them.
TFormKsefPobraneEdycja* FormKsefPobraneEdycja()
{
    static TFormKsefPobraneEdycja* form = nullptr;
    if (!form) form = new TFormKsefPobraneEdycja();
    return form;
}

TFormKsefPobraneEdycja::TFormKsefPobraneEdycja(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormKsefPobraneEdycja"));
    setWindowTitle(QStringLiteral("KSeF Pobrane - Edycja"));
    buildUi();
}

TFormKsefPobraneEdycja::~TFormKsefPobraneEdycja() = default;

void TFormKsefPobraneEdycja::buildUi()
{
    auto* root = new QVBoxLayout(this);
    LabelNumer = new QLabel(this);
    // The number is the seller's text: shown as it is, never as markup.
    LabelNumer->setTextFormat(Qt::PlainText);
    QFont bold = LabelNumer->font();
    bold.setBold(true);
    LabelNumer->setFont(bold);
    root->addWidget(LabelNumer);
    auto* form = new QFormLayout;
    EditUwagi = new QLineEdit(this);
    EditUwagi->setMinimumWidth(360);
    form->addRow(QStringLiteral("Uwagi"), EditUwagi);
    root->addLayout(form);
    CheckKosztowa = new QCheckBox(QStringLiteral("Kosztowa"), this);
    CheckZaplacona = new QCheckBox(QStringLiteral("Zapłacona"), this);
    CheckZaksiegowana = new QCheckBox(QStringLiteral("Zaksięgowana"), this);
    CheckZaznaczona = new QCheckBox(QStringLiteral("Zaznaczona"), this);
    CheckArchiwalna = new QCheckBox(QStringLiteral("Archiwalna"), this);
    for (QCheckBox* c : flagBoxes())
        root->addWidget(c);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ZapiszBtn = new QPushButton(QStringLiteral("Zapisz"), this);
    AnulujBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    ZapiszBtn->setAutoDefault(false);
    AnulujBtn->setAutoDefault(false);
    buttons->addWidget(ZapiszBtn);
    buttons->addWidget(AnulujBtn);
    root->addLayout(buttons);
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Zapisz(); }); });
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { reject(); });
}

std::array<QCheckBox*, 5> TFormKsefPobraneEdycja::flagBoxes() const
{
    // Stops the build if a flag column is added here without a matching box.
    static_assert(std::size(kFlags) == 5);
    return {CheckKosztowa, CheckZaplacona, CheckZaksiegowana, CheckZaznaczona, CheckArchiwalna};
}

void TFormKsefPobraneEdycja::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // When no row has this index, every box is cleared, the number and note are emptied and Zapisz
    // is disabled; errors from the query go through RunGuarded.
    RunGuarded([this] {
        m_query = GlobalSession()->OpenLiveQuery(
            QStringLiteral("select * from FvKsefPobrane \r\n where FV_INDEX=:p1 \r\n"), {Index});
        const bool row = !m_query->IsEmpty();
        // The row enters edit state at once, so Post in Zapisz writes this row and hideEvent has
        // an edit to cancel.
        if (row) m_query->Edit();
        const auto checks = flagBoxes();
        for (size_t i = 0; i < std::size(kFlags); ++i)
            checks[i]->setChecked(row && m_query->FieldByName(kFlags[i])->AsInteger() == 1);
        LabelNumer->setText(row ? m_query->FieldByName(col::FV_NUMERTXT)->AsString() : QString());
        EditUwagi->setText(row ? m_query->FieldByName(col::FV_UWAGI)->AsString() : QString());
        ZapiszBtn->setEnabled(row);
        EditUwagi->setFocus();
    });
}

void TFormKsefPobraneEdycja::Zapisz()
{
    // Without a loaded row it returns and the dialog stays open. Each box writes 1 or 0 to its
    // column. accept() runs only after Post returns, so a Post that throws leaves the dialog open.
    if (!m_query || m_query->IsEmpty()) return;
    const auto checks = flagBoxes();
    for (size_t i = 0; i < std::size(kFlags); ++i)
        m_query->FieldByName(kFlags[i])->SetAsInteger(checks[i]->isChecked() ? 1 : 0);
    m_query->FieldByName(col::FV_UWAGI)->SetAsString(EditUwagi->text());
    m_query->Post();
    accept();
}

void TFormKsefPobraneEdycja::hideEvent(QHideEvent* e)
{
    RunGuarded([this] {
        // Runs after both Zapisz and Anuluj. Cancel is called only while the query is still in
        // edit or insert state, and the query is freed in every case, so the next show opens a
        // fresh one.
        if (m_query && (m_query->State() == dsEdit || m_query->State() == dsInsert)) m_query->Cancel();
        m_query.reset();
    });
    TFormEx::hideEvent(e);
}
