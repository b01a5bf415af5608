/*
 * Edits one row of table Wezly, either the single reporting entity ("DP") or a foreign entity
 * ("PO"), through a live query whose fields a binder ties to the line edits and the check box. An
 * opener closes the query, sets its SQL and puts it into insert or edit with the record type.
 * showEvent then fits the layout to that type, stamps the modification time and loads the
 * controls, and zapisz stores them back and closes with 1. Posting is left to runPodmiotEditor,
 * which uses one lazily created form and ends the row on every exit.
 */
#include "network/forms/WezlyPodmiotDodaj.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/OkCancelRow.h"
#include "network/WezlyDane.h"
#include "network/forms/Wezly.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>
#include <functional>

TFormWezlyPodmiotDodaj::TFormWezlyPodmiotDodaj(QWidget* parent) : TFormEx(parent)
{
    setObjectName(QStringLiteral("FormWezlyPodmiotDodaj"));
    m_query = std::make_unique<TQuery>();
    // Updates go to table Wezly keyed by W_INDEX; the SQL itself is set later by each opener.
    m_query->RequestLive = true;
    m_query->UpdateTableName = QStringLiteral("Wezly");
    m_query->KeyFieldNames = col::W_INDEX;
    buildUi();
}

TFormWezlyPodmiotDodaj::~TFormWezlyPodmiotDodaj() = default;

QLineEdit* TFormWezlyPodmiotDodaj::text(const TDbColumn& field, int maxLength)
{
    // Names the edit after its column and registers it with the binder, so Load, Store and
    // Control(field) all find it.
    auto* e = new QLineEdit(this);
    e->setObjectName(field);
    e->setMaxLength(maxLength);
    m_binder.Text(e, field);
    return e;
}

void TFormWezlyPodmiotDodaj::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* f = new QFormLayout;
    QLineEdit* id = text(col::W_IDENTYFIKATOR, 100);
    // The pattern admits any run of non-space characters, so a typed space is refused anywhere in
    // the identifier.
    id->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), id));
    f->addRow(QStringLiteral("ID podmiotu"), id);
    f->addRow(QStringLiteral("Nazwa podmiotu"), text(col::W_EX_NAZWAPODMIOTU, 250));
    f->addRow(QStringLiteral("NIP"), text(col::W_EX_NIP, 50));
    f->addRow(QStringLiteral("RPT"), text(col::W_EX_RPT, 50));
    f->addRow(QStringLiteral("Opis"), text(col::W_OPIS, 255));
    auto* abroad = new QCheckBox(QStringLiteral("Z poza Polski"), this);
    abroad->setObjectName(col::W_EX_CZYPOZAPL);
    m_binder.Check(abroad, col::W_EX_CZYPOZAPL);
    f->addRow(abroad);
    root->addLayout(f);

    // Only the "DP" row uses this group; showEvent hides it for "PO" and sizes the window to
    // match.
    GroupKontakt = new QGroupBox(QStringLiteral("Osoba kontaktowa"), this);
    auto* k = new QFormLayout(GroupKontakt);
    k->addRow(QStringLiteral("Imię"), text(col::W_EX_KONTAKTIMIE, 100));
    k->addRow(QStringLiteral("Nazwisko"), text(col::W_EX_KONTAKTNAZWISKO, 100));
    k->addRow(QStringLiteral("Adres email"), text(col::W_EX_EMAIL, 100));
    QLineEdit* phone = text(col::W_EX_TELEFON, 100);
    phone->setPlaceholderText(QStringLiteral("Format: +48xxxxxxxxx"));
    phone->setToolTip(QStringLiteral("Format: +48xxxxxxxxx"));
    k->addRow(QStringLiteral("Telefon"), phone);
    k->addRow(QStringLiteral("Cennik www"), text(col::W_EX_WWWCENNIK, 150));
    root->addWidget(GroupKontakt);
    root->addStretch(1);

    root->addWidget(BuildSaveCancelRow(this, &ZapiszBtn, &AnulujBtn));
    connect(ZapiszBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { zapisz(); }); });
    // Any result but 1 leaves the row unposted by the opener.
    connect(AnulujBtn, &QPushButton::clicked, this, [this] { done(2); });
}

void TFormWezlyPodmiotDodaj::openInsertOrEdit(bool insert, const QString& type)
{
    // Precondition: the caller has set the SQL and any bound arguments.
    m_query->Open();
    if (insert) {
        m_query->Insert();
        m_query->FieldByName(col::W_EX_CZYPOZAPL)->SetAsInteger(0);
    } else {
        // An empty result means the row to edit is gone, so nothing is put into edit.
        if (m_query->IsEmpty()) throw EDatabaseError(ERowChangedMessage);
        m_query->Edit();
    }
    // Written for insert and edit alike, so the row always carries the opener's type.
    m_query->FieldByName(col::W_TYPREKORDU)->SetAsString(type);
}

void TFormWezlyPodmiotDodaj::OpenReportingEntity()
{
    m_query->Close();
    m_query->SetSQL(QStringLiteral("select * from Wezly where W_TYPREKORDU='DP'"));
    setWindowTitle(QStringLiteral("Edycja danych podmiotu raportującego"));
    // Insert when no "DP" row exists yet, else edit the row the select returns.
    openInsertOrEdit(
        GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from Wezly where W_TYPREKORDU='DP'")),
        WezelTypDP);
}

void TFormWezlyPodmiotDodaj::OpenForeignEntity(int wIndex)
{
    m_query->Close();
    m_query->SetSQL(WezelRowSql());
    m_query->BindArgs({wIndex});
    setWindowTitle(wIndex == 0 ? QStringLiteral("Dodawanie nowego podmiotu obcego")
                               : QStringLiteral("Edycja danych podmiotu obcego"));
    // Key 0 means insert: OpenForeignEntity(0) titles the window "Dodawanie..." and starts a new
    // "PO" row.
    openInsertOrEdit(wIndex == 0, WezelTypPO);
}

void TFormWezlyPodmiotDodaj::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    // Spontaneous shows come from the window system, not from an opener; with a closed query there
    // is no row to load.
    if (e->spontaneous() || !m_query->Active()) return;
    RunGuarded([this] {
        const bool dp = m_query->FieldByName(col::W_TYPREKORDU)->AsString() == WezelTypDP;
        GroupKontakt->setVisible(dp);
        // The layout's minimum must know the group is gone before the height is set.
        layout()->activate();
        // 430 pixels with the contact group, 280 without it.
        resize(width(), dp ? 430 : 280);
        // Stamped on the query row before Load, so the controls are filled from the stamped row.
        m_query->FieldByName(col::W_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
        m_binder.Load(*m_query);
        Control(col::W_IDENTYFIKATOR)->setFocus();
    });
}

void TFormWezlyPodmiotDodaj::zapisz()
{
    // A non-empty result is the reason Store refused; the form stays open with focus on the
    // refused control.
    if (const QString refused = m_binder.Store(*m_query); !refused.isEmpty()) {
        TMD::MessageDlg(refused, mtWarning, mbOK);
        if (QWidget* w = m_binder.RefusedControl()) w->setFocus();
        return;
    }
    // Like the nodes: the regulator's files take plain identifiers.
    StampWezel(*m_query);
    // Result 1 tells the opener to post; the form never posts by itself.
    done(1);
}

TFormWezlyPodmiotDodaj* FormWezlyPodmiotDodaj()
{
    // One form for the program's life, created on first use and never deleted; each opener
    // re-points its query.
    static TFormWezlyPodmiotDodaj* form = nullptr;
    if (!form) form = new TFormWezlyPodmiotDodaj();
    return form;
}

namespace {

// Points the editor at its row, shows it and posts on "Zapisz". The key saved, 0 when cancelled.
int runPodmiotEditor(const std::function<void(TFormWezlyPodmiotDodaj*)>& open)
{
    TFormWezlyPodmiotDodaj* editor = FormWezlyPodmiotDodaj();
    TQuery* q = editor->QWezlyPodmiotyObce();
    // The row is ended on save, on cancel and when open throws.
    const auto done = qScopeGuard([q] { EndEditorRow(q); });
    open(editor);
    if (!ExecEditorAndPost(editor, q)) return 0;
    return q->FieldByName(col::W_INDEX)->AsInteger();
}

} // namespace

bool EditReportingEntity()
{
    if (!runPodmiotEditor([](TFormWezlyPodmiotDodaj* e) { e->OpenReportingEntity(); })) return false;
    LogEvent(QStringLiteral("Edycja danych podmiotu raportującego SIIS"));
    return true;
}

int EditForeignEntity(int wIndex)
{
    const int saved = runPodmiotEditor([wIndex](TFormWezlyPodmiotDodaj* e) { e->OpenForeignEntity(wIndex); });
    // Logs only when saved, with the saved key: a new row saved as 17 logs "Dodanie nowego
    // podmiotu obcego ID=17".
    if (saved)
        LogEvent((wIndex == 0 ? QStringLiteral("Dodanie nowego podmiotu obcego ID=")
                              : QStringLiteral("Edycja danych podmiotu obcego ID=")) +
                 QString::number(saved));
    return saved;
}
