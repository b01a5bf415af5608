/*
 * Matches the program's own locality and street names against the TERYT register, working on the
 * address tables passed in by SetTables. Four lists run left to right: own localities, TERYT
 * localities for the chosen one, own streets of that locality, and TERYT candidates for the chosen
 * street. Choosing an entry in one list refills the lists to its right. Filling done by code
 * blocks signals, and the code then calls the next handler itself. Each button calls a Teryt*
 * function on those tables and rereads the lists. MatchAddressesToTeryt hands the form the tables
 * of a TTerytDraft, runs the dialog and writes the draft in a transaction only after a confirmed
 * save.
 */
#include "registers/forms/UzgodnijTeryt.h"

#include "billing/SaldoBazy.h"
#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "registers/TerytSzkic.h"
#include "registers/UzgodnijTerytDane.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every TERYT call in the window goes through the global session.
TDedicatedSession* terytDb()
{
    return GlobalSession();
}

QPushButton* terytButton(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false); // Enter in a field must not press a button
    return b;
}

// Sets both the field and the button colour roles and turns on background filling, so the tint
// also shows on lists and check boxes.
void setBase(QWidget* w, const QColor& base, double weight)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, BlendColors(base, Qt::white, 1, weight));
    p.setColor(QPalette::Button, BlendColors(base, Qt::white, 1, weight));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

TFormUzgodnijTeryt::TFormUzgodnijTeryt(QWidget* parent) : TFormEx(parent)
{
    setWindowTitle(QStringLiteral("Uzgadnianie z bazą TERYT"));
    buildUi();
    // The addresses are trimmed only when the single form is built; MatchAddressesToTeryt creates
    // the form before taking the draft copies for this reason.
    TerytTrimAddresses(terytDb());
}

void TFormUzgodnijTeryt::buildUi()
{
    auto* root = new QVBoxLayout(this);
    Label3 = new QLabel(this);
    root->addWidget(Label3);

    auto* grid = new QGridLayout();
    root->addLayout(grid, 1);
    // The pointer-to-member array lets the loop create the four lists straight into ListBox1 to
    // ListBox4.
    const char* captions[] = {"Miejscowości Razedu", "Miejscowości TERYT", "Ulice Razedu", "Ulice TERYT"};
    QListWidget** lists[] = {&ListBox1, &ListBox2, &ListBox3, &ListBox4};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), 0, i);
        *lists[i] = new QListWidget(this);
        (*lists[i])->setObjectName(QStringLiteral("ListBox%1").arg(i + 1));
        grid->addWidget(*lists[i], 1, i);
    }
    // The TERYT columns get twice the width share of the own-name columns.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    // Under the own localities: renaming and the removals.
    auto* locality = new QVBoxLayout();
    auto* rename = new QHBoxLayout();
    Edit1 = new QLineEdit(this);
    LabelZamien = new QLabel(QStringLiteral("zamień  na"), this);
    // The event filter turns a click on the label into the rename command.
    LabelZamien->installEventFilter(this);
    Edit2 = new QLineEdit(this);
    rename->addWidget(Edit1);
    rename->addWidget(LabelZamien);
    rename->addWidget(Edit2);
    locality->addLayout(rename);
    SpeedButtonEx11 = terytButton(QStringLiteral("Zamień nazwę"), this);
    SpeedButtonEx9 = terytButton(QStringLiteral("Usuń uzgodnienie dla wybranej miejscowości"), this);
    SpeedButtonEx15 = terytButton(QStringLiteral("Usuń wszytkie uzgodnienia"), this);
    locality->addWidget(SpeedButtonEx11);
    locality->addWidget(SpeedButtonEx9);
    locality->addWidget(SpeedButtonEx15);
    grid->addLayout(locality, 2, 0, 1, 2);

    auto* street = new QVBoxLayout();
    SpeedButtonEx8 = terytButton(QStringLiteral("Odłóż na koniec (żż_)"), this);
    SpeedButtonEx1 = terytButton(QStringLiteral("Nazwa własna ulicy"), this);
    SpeedButtonEx7 = terytButton(QStringLiteral("Brak ulicy"), this);
    street->addWidget(SpeedButtonEx8);
    street->addWidget(SpeedButtonEx1);
    street->addWidget(SpeedButtonEx7);
    grid->addLayout(street, 2, 2);

    auto* candidates = new QVBoxLayout();
    auto* filter = new QHBoxLayout();
    CheckBox1 = new QCheckBox(QStringLiteral("Pokaż wszytkie ulice"), this);
    Edit3 = new QLineEdit(this);
    Edit3->setEnabled(false);
    SpeedButtonEx2 = terytButton(QStringLiteral("X"), this);
    SpeedButtonEx2->setEnabled(false);
    filter->addWidget(CheckBox1);
    filter->addWidget(Edit3, 1);
    filter->addWidget(SpeedButtonEx2);
    candidates->addLayout(filter);
    SpeedButtonEx10 = terytButton(QStringLiteral("Uzgodnij lokalizacje"), this);
    candidates->addWidget(SpeedButtonEx10);
    grid->addLayout(candidates, 2, 3);

    auto* bottom = new QHBoxLayout();
    Label7 = new QLabel(this);
    SpeedButtonEx5 = terytButton(QStringLiteral("Odśwież"), this);
    OkBtn = terytButton(QStringLiteral("Zapisz"), this);
    BitBtn1 = terytButton(QStringLiteral("Anuluj"), this);
    bottom->addWidget(Label7, 1);
    bottom->addWidget(SpeedButtonEx5);
    bottom->addWidget(OkBtn);
    bottom->addWidget(BitBtn1);
    root->addLayout(bottom);
    resize(1200, 640);

    // Each button handler runs inside RunGuarded and is passed as a member pointer, so one helper
    // wires all of them.
    auto on = [this](QPushButton* b, void (TFormUzgodnijTeryt::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    on(SpeedButtonEx5, &TFormUzgodnijTeryt::SpeedButtonEx5Click);
    on(SpeedButtonEx10, &TFormUzgodnijTeryt::SpeedButtonEx10Click);
    on(SpeedButtonEx7, &TFormUzgodnijTeryt::SpeedButtonEx7Click);
    on(SpeedButtonEx1, &TFormUzgodnijTeryt::SpeedButtonEx1Click);
    on(SpeedButtonEx8, &TFormUzgodnijTeryt::SpeedButtonEx8Click);
    on(SpeedButtonEx11, &TFormUzgodnijTeryt::SpeedButtonEx11Click);
    on(SpeedButtonEx9, &TFormUzgodnijTeryt::SpeedButtonEx9Click);
    on(SpeedButtonEx15, &TFormUzgodnijTeryt::SpeedButtonEx15Click);
    connect(SpeedButtonEx2, &QPushButton::clicked, Edit3, &QLineEdit::clear);
    // m_confirmed is set before accept, so done can tell the Save button apart from any other way
    // of accepting.
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    auto onRow = [this](QListWidget* l, void (TFormUzgodnijTeryt::*handler)()) {
        connect(l, &QListWidget::currentRowChanged, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    onRow(ListBox1, &TFormUzgodnijTeryt::ListBox1Click);
    onRow(ListBox2, &TFormUzgodnijTeryt::ListBox2Click);
    onRow(ListBox3, &TFormUzgodnijTeryt::ListBox3Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ListBox1->setCurrentItem(item); // the first click of the two chose it
        ListBox1DblClick();
    });
    connect(ListBox3, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ListBox3->setCurrentItem(item);
        ListBox3DblClick();
    });
    // A double click on a candidate does the same as "Uzgodnij lokalizacje".
    connect(ListBox4, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx10Click(); }); });
    // Each change to the filter text recomputes the candidates.
    connect(Edit3, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { ListBox3Click(); }); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { RunGuarded([this] { CheckBox1Click(); }); });
}

void TFormUzgodnijTeryt::tint()
{
    // Own-name controls are tinted green and TERYT-side controls red, at different strengths.
    const QColor green(0x00, 0x80, 0x00), red(0xFF, 0x00, 0x00);
    for (QWidget* w :
         {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2)})
        setBase(w, green, 14);
    setBase(ListBox2, green, 28);
    setBase(ListBox3, red, 18);
    for (QWidget* w :
         {static_cast<QWidget*>(ListBox4), static_cast<QWidget*>(Edit3), static_cast<QWidget*>(CheckBox1)})
        setBase(w, red, 36);
}

void TFormUzgodnijTeryt::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    SetDropShadow(true);
    // The confirmation flag and the filter are reset on every opening, because the single form is
    // reused.
    m_confirmed = false;
    resetFilter(); // the filter emptied, and with it "Pokaż wszytkie ulice" of the last opening
    tint();
    // The connection header and the first load both run guarded; the load is the same as the
    // Refresh button.
    RunGuarded([this] {
        Label3->setText(QStringLiteral("Podłączony do bazy TERYT jako ") +
                        terytDb()->GetQueryValueAsString(QStringLiteral("select user()")) +
                        QStringLiteral("     ") +
                        terytDb()->GetQueryValueAsString(QStringLiteral("select version()")));
        SpeedButtonEx5Click();
    });
}

bool TFormUzgodnijTeryt::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == LabelZamien && e->type() == QEvent::MouseButtonRelease)
        RunGuarded([this] { SpeedButtonEx11Click(); });
    // The event is still passed on, so the label's mouse release is not swallowed.
    return TFormEx::eventFilter(watched, e);
}

// Blocks signals so that choosing a row in code does not fire the row handler; callers run the
// handler themselves when they need it.
void TFormUzgodnijTeryt::selectRow(QListWidget* list, int row)
{
    const QSignalBlocker block(list);
    list->setCurrentRow(row);
}

QString TFormUzgodnijTeryt::current(QListWidget* list) const
{
    // Empty text when the list has no current item.
    return list->currentItem() ? list->currentItem()->text() : QString();
}

void TFormUzgodnijTeryt::updateRemaining()
{
    Label7->setText(TerytRemainingText(terytDb(), m_tables));
    // Repaints at once so the count updates during a long chain of assignments.
    Label7->repaint();
}

// ListBox4 is not cleared here; ListBox1Click clears it. With no own localities the method returns
// early and leaves the remaining-count label unchanged.
void TFormUzgodnijTeryt::SpeedButtonEx5Click()
{
    for (QListWidget* l : {ListBox1, ListBox2, ListBox3}) {
        const QSignalBlocker block(l);
        l->clear();
    }
    {
        const QSignalBlocker block(ListBox1);
        ListBox1->addItems(TerytOwnLocalities(terytDb(), m_tables));
    }
    if (ListBox1->count() == 0) return;
    selectRow(ListBox1, 0);
    ListBox1Click();
    updateRemaining();
}

void TFormUzgodnijTeryt::ListBox1Click()
{
    if (!ListBox1->currentItem()) return;
    ListBox4->clear();
    {
        const QSignalBlocker block(ListBox2);
        ListBox2->clear();
        ListBox2->addItems(TerytLocalityLines(terytDb(), current(ListBox1)));
    }
    // No TERYT locality matches, so the streets are emptied too; the candidates were already
    // cleared above.
    if (ListBox2->count() == 0) {
        const QSignalBlocker block(ListBox3);
        ListBox3->clear();
        return;
    }
    selectRow(ListBox2, 0);
    // The first street is chosen and its candidates are loaded when the locality has any streets.
    ListBox3Czytaj();
    if (ListBox3->count() > 0) {
        selectRow(ListBox3, 0);
        ListBox3Click();
    }
}

void TFormUzgodnijTeryt::ListBox3Czytaj()
{
    const QSignalBlocker block(ListBox3);
    ListBox3->clear();
    // Streets are read only when there is a TERYT locality to match them against.
    if (ListBox2->count() == 0) return;
    ListBox3->addItems(TerytOwnStreets(terytDb(), current(ListBox1), m_tables));
}

void TFormUzgodnijTeryt::ListBox1DblClick()
{
    const QString name = current(ListBox1);
    // The first double click fills the "from" field and the second fills the "to" field; once both
    // are filled, further double clicks do nothing.
    if (Edit1->text().isEmpty())
        Edit1->setText(name);
    else if (Edit2->text().isEmpty())
        Edit2->setText(name);
}

void TFormUzgodnijTeryt::ListBox2Click()
{
    // Recomputes the candidates for the current street under the new TERYT locality, then moves
    // the street selection to the top with signals blocked.
    ListBox3Click();
    if (ListBox3->count() > 0) selectRow(ListBox3, 0);
}

void TFormUzgodnijTeryt::ListBox3Click()
{
    if (ListBox3->count() == 0 || !ListBox3->currentItem()) return;
    // The clear button is enabled only when the filter holds text.
    SpeedButtonEx2->setEnabled(!Edit3->text().isEmpty());
    ListBox4->clear();
    if (ListBox2->count() == 0 || !ListBox2->currentItem()) return;
    // With "Pokaż wszytkie ulice" checked, candidates are looked up by the filter text; otherwise
    // by the trimmed street name.
    const QString text = CheckBox1->isChecked() ? Edit3->text() : current(ListBox3).trimmed();
    ListBox4->addItems(TerytCandidates(terytDb(), current(ListBox2), current(ListBox1), text));
    // A single candidate is selected at once so that "Uzgodnij" can use it straight away.
    if (ListBox4->count() == 1) ListBox4->setCurrentRow(0);
}

void TFormUzgodnijTeryt::ListBox3DblClick()
{
    Edit3->setText(current(ListBox3).trimmed());
}

void TFormUzgodnijTeryt::CheckBox1Click()
{
    if (CheckBox1->isChecked()) {
        Edit3->setEnabled(true);
        Edit3->setFocus();
    } else {
        // The clear is blocked so that textChanged does not refresh the candidates before the call
        // below does.
        const QSignalBlocker block(Edit3);
        Edit3->clear();
        Edit3->setEnabled(false);
    }
    ListBox3Click();
}

// Does not recompute the candidates; each caller runs ListBox3Click afterwards.
void TFormUzgodnijTeryt::resetFilter()
{
    {
        const QSignalBlocker block(CheckBox1);
        CheckBox1->setChecked(false);
    }
    const QSignalBlocker block(Edit3);
    Edit3->clear();
    Edit3->setEnabled(false);
    SpeedButtonEx2->setEnabled(false);
}

void TFormUzgodnijTeryt::SpeedButtonEx10Click()
{
    // The chain: a street left with a single candidate is assigned at once.
    while (ListBox4->currentItem() && ListBox3->currentItem() && ListBox2->currentItem()) {
        const QString street = current(ListBox3);
        TerytAssignStreet(terytDb(), current(ListBox2), current(ListBox4), current(ListBox1), street,
                          m_tables);
        updateRemaining();
        ListBox3Czytaj();
        // Every street of the locality is handled, so stale candidates are cleared.
        if (ListBox3->count() == 0) {
            ListBox4->clear();
            return;
        }
        // The filter is cleared so that the next street's candidates come from its own name.
        resetFilter();
        selectRow(ListBox3, 0);
        ListBox3Click();
        // A street the assignment could not reach comes back first: stop
        // rather than assign it again and again.
        if (current(ListBox3) == street) return;
        if (ListBox4->count() == 1) {
            ListBox4->setCurrentRow(0);
            continue;
        }
        if (ListBox4->count() == 0) {
            // Checking the box fires its toggled handler, which enables the filter and recomputes
            // the candidates.
            CheckBox1->setChecked(true); // lists every street of the localities, cursor in the filter
            Edit3->setFocus();
        }
        return;
    }
}

void TFormUzgodnijTeryt::dropCurrentStreet()
{
    {
        const QSignalBlocker block(ListBox3);
        // Removes the street from the list only, without rereading, and leaves no row current
        // until the user picks one.
        delete ListBox3->takeItem(ListBox3->currentRow());
    }
    ListBox4->clear();
    const QSignalBlocker block(Edit3);
    Edit3->clear();
    updateRemaining();
}

void TFormUzgodnijTeryt::SpeedButtonEx7Click()
{
    if (!ListBox3->currentItem() || !ListBox2->currentItem()) return;
    TerytAssignNoStreet(terytDb(), current(ListBox2), current(ListBox1), current(ListBox3), m_tables);
    dropCurrentStreet();
}

void TFormUzgodnijTeryt::SpeedButtonEx1Click()
{
    if (!ListBox3->currentItem() || !ListBox2->currentItem()) return;
    TerytAssignOwnStreetName(terytDb(), current(ListBox2), current(ListBox1), current(ListBox3), m_tables);
    dropCurrentStreet();
}

void TFormUzgodnijTeryt::SpeedButtonEx8Click()
{
    if (!ListBox3->currentItem()) return;
    TerytPostponeStreet(terytDb(), current(ListBox1), current(ListBox3), m_tables);
    // Rereads the streets, since the postponed street moves to the end of the list.
    ListBox3Czytaj();
    if (ListBox3->count() == 0) {
        ListBox4->clear();
        return;
    }
    selectRow(ListBox3, 0);
    resetFilter();
    ListBox3Click();
}

void TFormUzgodnijTeryt::SpeedButtonEx11Click()
{
    // Renaming to or from nothing would blank every address of the locality.
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) return;
    TerytRenameLocality(terytDb(), Edit1->text(), Edit2->text(), m_tables);
    Edit1->clear();
    Edit2->clear();
    // A full refresh is needed because the locality names themselves changed.
    SpeedButtonEx5Click();
}

void TFormUzgodnijTeryt::SpeedButtonEx9Click()
{
    if (!ListBox1->currentItem()) return;
    const QString locality = current(ListBox1);
    // Only a "No" answer cancels; with Yes and No as the only buttons, "Yes" proceeds.
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz usunąć uzgodnienia TERYT dla miejscowości ") + locality +
                            QStringLiteral(" ?"),
                        mtConfirmation, mbYes | mbNo) == mrNo)
        return;
    TerytClearLocality(terytDb(), locality, m_tables);
    SpeedButtonEx5Click();
}

void TFormUzgodnijTeryt::SpeedButtonEx15Click()
{
    if (TMD::MessageDlg(QStringLiteral("Czy chcesz usunąć uzgodnienia TERYT dla całej bazy?"), mtConfirmation,
                        mbYes | mbNo) == mrNo)
        return;
    TerytClearAll(terytDb(), m_tables);
    SpeedButtonEx5Click();
}

void TFormUzgodnijTeryt::done(int result)
{
    // An accept from Save asks first; a "No" clears the flag and keeps the dialog open. Any other
    // accept is ignored and the dialog stays open; a reject closes it.
    if (result == QDialog::Accepted && m_confirmed) {
        if (TMD::MessageDlg(QStringLiteral("Czy chcesz zapisać dodane uzgodnienia TERYT w bazie programu?"),
                            mtConfirmation, mbYes | mbNo) == mrNo) {
            m_confirmed = false;
            return;
        }
    } else if (result == QDialog::Accepted) {
        return;
    }
    TFormEx::done(result);
}

TFormUzgodnijTeryt* FormUzgodnijTeryt()
{
    // One instance for the whole run, built on first use, so later openings skip the constructor's
    // address trimming.
    static TFormUzgodnijTeryt* form = nullptr;
    if (!form) form = new TFormUzgodnijTeryt();
    return form;
}

bool TerytRegisterReady()
{
    // Data may be null; in that case the register counts as unavailable.
    if (Data && Data->TerytAvailable) return true;
    TMD::MessageDlg(QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana"), mtWarning, mbOK);
    return false;
}

bool WriteWindowDraft(const std::function<void()>& write)
{
    // Commits only after write returns. A lost connection is rethrown to outer handlers; any other
    // database error is shown and reported as false.
    try {
        TTransactionGuard tx(GlobalSession());
        write();
        tx.commit();
        return true;
    } catch (const EDatabaseError& e) {
        if (IsConnectionLostError(e)) throw;
        TMD::MessageDlg(e.Message(), mtError, mbOK);
        return false;
    }
}

bool MatchAddressesToTeryt()
{
    if (!TerytRegisterReady()) return false;
    // Created (and the addresses trimmed) before the copies are taken.
    TFormUzgodnijTeryt* form = FormUzgodnijTeryt();
    bool committed = false;
    {
        // The draft lives only in this block, so it is destroyed before the event is logged and
        // before the balance run.
        TTerytDraft draft(GlobalSession());
        form->SetTables(draft.Tables());
        const bool accepted = form->exec() == QDialog::Accepted;
        // The form's table reference is cleared right after the dialog closes, so it never
        // outlives the draft.
        form->SetTables({});
        if (accepted) committed = WriteWindowDraft([&draft] { draft.Write(); });
    }
    // Both outcomes are logged, including a save that failed to write.
    LogEvent(committed ? QStringLiteral("Uzgodnienie z bazą TERYT zatwierdzone")
                       : QStringLiteral("Uzgodnienie z bazą TERYT anulowane"));
    // After the commit, so the run reads the codes just written.
    if (committed) TSaldoBazy::Create(0);
    return committed;
}
