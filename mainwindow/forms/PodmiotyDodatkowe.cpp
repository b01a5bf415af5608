#include "mainwindow/forms/PodmiotyDodatkowe.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/PodmiotyDodatkoweDane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

const QString kPodmiotKlucz = col::P_INDEX;

} // namespace

TFormPodmiotyDodatkowe* FormPodmiotyDodatkowe()
{
    static TFormPodmiotyDodatkowe* form = nullptr;
    if (!form) form = new TFormPodmiotyDodatkowe();
    return form;
}

TFormPodmiotyDodatkowe::TFormPodmiotyDodatkowe(QWidget* parent)
    : TFormEx(parent), QPodmioty(std::make_unique<TQuery>())
{
    setObjectName(QStringLiteral("FormPodmiotyDodatkowe"));
    QPodmioty->SetSQL(QStringLiteral("select * from Podmioty where P_INDEX>1 order by P_INDEX"));
    QPodmioty->RequestLive = true;
    QPodmioty->BeforePost = [](TQuery& q) {
        q.FieldByName(col::P_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
    };
    buildUi();
}

TFormPodmiotyDodatkowe::~TFormPodmiotyDodatkowe()
{
    QPodmioty->BeforePost = nullptr;
}

QLineEdit* TFormPodmiotyDodatkowe::Edit(const QString& column) const
{
    // Every line edit is named after its column.
    return findChild<QLineEdit*>(column);
}

void TFormPodmiotyDodatkowe::buildUi()
{
    setWindowTitle(QStringLiteral("Podmioty dodatkowe"));
    auto* root = new QVBoxLayout(this);
    auto* nav = new QHBoxLayout;
    buildNavigator(nav);
    root->addLayout(nav);
    root->addWidget(buildFields(), 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    ZamknijBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    ZamknijBtn->setObjectName(QStringLiteral("ZamknijBtn"));
    ZamknijBtn->setAutoDefault(false);
    bottom->addWidget(ZamknijBtn);
    root->addLayout(bottom);
    connect(ZamknijBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormPodmiotyDodatkowe::buildNavigator(QHBoxLayout* row)
{
    const auto button = [this, row](const char* name, const char* text, const char* hint,
                                    std::function<void()> action) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setMinimumWidth(30);
        row->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, action] {
            RunGuarded(action);
            updateNavigator();
        });
        return b;
    };
    NavFirst = button("NavFirst", "|<", "Pierwszy", [this] { Move(-2); });
    NavPrior = button("NavPrior", "<", "Poprzedni", [this] { Move(-1); });
    NavNext = button("NavNext", ">", "Następny", [this] { Move(1); });
    NavLast = button("NavLast", ">|", "Ostatni", [this] { Move(2); });
    NavInsert = button("NavInsert", "+", "Dodaj", [this] { Insert(); });
    NavDelete = button("NavDelete", "-", "Usuń", [this] { DeleteRow(); });
    NavEdit = button("NavEdit", "Edytuj", "Edytuj", [this] { EditRow(); });
    NavPost = button("NavPost", "Zapisz", "Zapisz", [this] { PostRow(); });
    NavCancel = button("NavCancel", "Anuluj", "Anuluj", [this] { CancelRow(); });
    row->addStretch(1);
}

QWidget* TFormPodmiotyDodatkowe::buildFields()
{
    auto* page = new QWidget(this);
    auto* columns = new QHBoxLayout(page);
    auto* left = new QFormLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    QHash<QString, QFormLayout*> groups;
    const auto formFor = [&](const char* group) -> QFormLayout* {
        const QString name = QString::fromUtf8(group);
        if (name.isEmpty()) return left;
        if (QFormLayout* f = groups.value(name)) return f;
        auto* box = new QGroupBox(name, page);
        auto* f = new QFormLayout(box);
        right->addWidget(box);
        groups.insert(name, f);
        return f;
    };
    auto* rest = new QFormLayout;
    for (const TPodmiotPole& p : PodmiotyDodatkowePola()) {
        const QString column = p.Column;
        const QString caption = QString::fromUtf8(p.Caption);
        // The half after the bank account goes to the right, under the groups.
        QFormLayout* form = p.Group[0]                                              ? formFor(p.Group)
                            : column == col::P_SKROT || column == col::P_LIMITKWOTY ? rest
                                                                                    : left;
        if (column == col::P_WOJEWODZTWO) {
            ComboWojewodztwo = new QComboBox(page);
            ComboWojewodztwo->setEditable(true);
            ComboWojewodztwo->addItems(Wojewodztwa());
            ComboWojewodztwo->lineEdit()->setMaxLength(p.Length);
            m_binder.Combo(ComboWojewodztwo, p.Column);
            connect(ComboWojewodztwo, &QComboBox::currentTextChanged, this, [this] { startEditing(); });
            form->addRow(caption, ComboWojewodztwo);
        } else if (column == col::P_DRUKUJZWOLNIENIEVAT) {
            CheckZwolnienieVat = new QCheckBox(caption, page);
            m_binder.Check(CheckZwolnienieVat, p.Column);
            connect(CheckZwolnienieVat, &QCheckBox::clicked, this, [this] { startEditing(); });
            right->addWidget(CheckZwolnienieVat);
        } else {
            auto* edit = new QLineEdit(page);
            edit->setObjectName(column);
            // The connection cuts a longer text silently: the edit takes no more than the column.
            if (p.Length > 0) edit->setMaxLength(p.Length);
            m_binder.Text(edit, p.Column);
            connect(edit, &QLineEdit::textEdited, this, [this] { startEditing(); });
            if (column == col::P_LIMITKWOTY) {
                auto* line = new QHBoxLayout;
                line->addWidget(edit);
                line->addWidget(new QLabel(QStringLiteral("PLN"), page));
                form->addRow(caption, line);
            } else {
                form->addRow(caption, edit);
            }
        }
    }
    right->addLayout(rest);
    right->addStretch(1);
    return page;
}

bool TFormPodmiotyDodatkowe::editing() const
{
    return QPodmioty->State() == dsEdit || QPodmioty->State() == dsInsert;
}

void TFormPodmiotyDodatkowe::loadRow()
{
    m_loading = true;
    if (QPodmioty->Active() && (!QPodmioty->IsEmpty() || editing())) {
        m_binder.Load(*QPodmioty);
    } else {
        for (const TPodmiotPole& p : PodmiotyDodatkowePola()) {
            QWidget* w = m_binder.Control(p.Column);
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
        }
        ComboWojewodztwo->setCurrentIndex(0);
        CheckZwolnienieVat->setChecked(false);
    }
    m_loading = false;
    updateNavigator();
}

void TFormPodmiotyDodatkowe::startEditing()
{
    // Typing into a company's field puts its row into edit, as the data-aware controls did.
    if (m_loading || editing() || !QPodmioty->Active() || QPodmioty->IsEmpty()) return;
    QPodmioty->Edit();
    updateNavigator();
}

void TFormPodmiotyDodatkowe::updateNavigator()
{
    const bool open = QPodmioty->Active();
    const bool rows = open && !QPodmioty->IsEmpty();
    const bool edit = editing();
    NavFirst->setEnabled(rows && !edit && QPodmioty->RecNo() > 1);
    NavPrior->setEnabled(rows && !edit && QPodmioty->RecNo() > 1);
    NavNext->setEnabled(rows && !edit && QPodmioty->RecNo() < QPodmioty->RecordCount());
    NavLast->setEnabled(rows && !edit && QPodmioty->RecNo() < QPodmioty->RecordCount());
    NavInsert->setEnabled(open && !edit);
    NavDelete->setEnabled(rows && !edit);
    NavEdit->setEnabled(rows && !edit);
    NavPost->setEnabled(edit);
    NavCancel->setEnabled(edit);
    for (const TPodmiotPole& p : PodmiotyDodatkowePola())
        if (QWidget* w = m_binder.Control(p.Column)) w->setEnabled(rows || edit);
}

void TFormPodmiotyDodatkowe::Move(int step)
{
    if (editing()) PostRow();
    if (step == -2) QPodmioty->First();
    if (step == -1) QPodmioty->Prior();
    if (step == 1) QPodmioty->Next();
    if (step == 2) QPodmioty->Last();
    loadRow();
}

void TFormPodmiotyDodatkowe::Insert()
{
    if (editing()) PostRow();
    QPodmioty->Append();
    // Active from the start, so the company lists offer it.
    QPodmioty->FieldByName(col::P_CZYAKTYWNY)->SetAsInteger(1);
    loadRow();
}

void TFormPodmiotyDodatkowe::EditRow()
{
    if (QPodmioty->IsEmpty() || editing()) return;
    QPodmioty->Edit();
    updateNavigator();
}

void TFormPodmiotyDodatkowe::PostRow()
{
    if (!editing()) return;
    // Refused with the editor still open, so nothing typed is lost.
    const TPodmiotIdentyfikatory ids =
        PodmiotIdentyfikatory(Edit(col::P_NIP)->text(), Edit(col::P_NRKONTA)->text());
    if (!ids.Odmowy.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Podmiot nie został zapisany:\r\n") +
                            ids.Odmowy.join(QStringLiteral("\r\n")),
                        mtWarning, mbOK);
        return;
    }
    const bool inserting = QPodmioty->State() == dsInsert;
    if (const QString refused = m_binder.Store(*QPodmioty); !refused.isEmpty()) {
        TMD::MessageDlg(refused, mtWarning, mbOK);
        if (QWidget* w = m_binder.RefusedControl()) w->setFocus();
        return;
    }
    // The readers' forms, as every tax file and printout of the company reads them.
    for (const auto& [column, written] :
         {std::pair{col::P_NIP, ids.Nip}, std::pair{col::P_NRKONTA, ids.Konto}})
        if (QPodmioty->FieldByName(column)->AsString() != written)
            QPodmioty->FieldByName(column)->SetAsString(written);
    QPodmioty->Post();
    if (inserting)
        RefreshQueryToLastInsert(QPodmioty.get(), kPodmiotKlucz);
    else
        RefreshQuery(QPodmioty.get(), kPodmiotKlucz);
    loadRow();
}

void TFormPodmiotyDodatkowe::CancelRow()
{
    if (editing()) QPodmioty->Cancel();
    loadRow();
}

void TFormPodmiotyDodatkowe::DeleteRow()
{
    if (editing() || QPodmioty->IsEmpty()) return;
    const int id = QPodmioty->FieldByName(kPodmiotKlucz)->AsInteger();
    const QString refusal = PodmiotUsuniecieOdmowa(PodmiotOdwolania(id));
    if (!refusal.isEmpty()) {
        TMD::MessageDlg(refusal, mtWarning, mbOK);
        return;
    }
    if (TMD::MessageDlg(QStringLiteral("Czy usunąć wybrany podmiot?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    QPodmioty->Delete();
    loadRow();
}

void TFormPodmiotyDodatkowe::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    if (e->spontaneous()) return;
    RunGuarded([this] {
        // The global seller settings in effect, and row 1 up to date with them. Row 1
        // must exist, or the first company added here would take key 1 and vanish
        // from this list into the settings' place.
        if (GlobalSession()->IsQueryEmpty(QStringLiteral("select 1 from Podmioty where P_INDEX=1")))
            CurrentPodmiotId = 0;
        SetCurrentPodmiot(1);
        QPodmioty->Close();
        QPodmioty->Open();
        loadRow();
    });
}

void TFormPodmiotyDodatkowe::hideEvent(QHideEvent* e)
{
    if (!e->spontaneous()) {
        if (editing()) QPodmioty->Cancel();
        QPodmioty->Close();
    }
    TFormEx::hideEvent(e);
}
