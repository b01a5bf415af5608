// The subscriber tab of the main window: search, filters, groups, sort,
// ticks and the keys of the grid.
#include "core/Columns.h"
#include "mainwindow/forms/Glowny.h"

#include "billing/forms/FvWystaw.h"
#include "billing/forms/OplatyDodaj.h"
#include "billing/forms/PzWystaw.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/GridColumnRows.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/UkladySiatek.h"
#include "mainwindow/forms/GlownyUserGrid.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

namespace {

} // namespace

void TFormGlowny::connectUserTab()
{
    // The search text and the two search-mode boxes all go through edit1Change, which restarts a
    // 300 ms timer instead of querying at once.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { edit1Change(); });
    connect(CheckBox8, &QCheckBox::toggled, this, [this] { edit1Change(); });
    connect(CheckBox12, &QCheckBox::toggled, this, [this] { edit1Change(); });
    connect(SpeedButtonEx2, &QToolButton::clicked, this, [this] {
        // Clearing the text emits textChanged, which starts the search timer; stopping the timer
        // right after means only the direct RefreshUsers runs.
        RunGuarded([this] {
            Edit1->clear();
            TimerSzukajUser->stop();
            RefreshUsers();
        });
    });
    connect(SpeedButtonEx1, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButtonEx1Click(); }); });
    connect(SpeedButtonEx50, &QToolButton::clicked, this, [this] {
        // Switches the search text between "tauron.show" and empty; the change then reaches the
        // search through edit1Change.
        Edit1->setText(Edit1->text() == QLatin1String("tauron.show") ? QString()
                                                                     : QStringLiteral("tauron.show"));
    });
    // These filter boxes requery at once through applyFilters, without the search timer.
    for (QCheckBox* box :
         {CheckBox1, CheckBox2, CheckBox5, CheckBox6, CheckBox7, CheckBox10, CheckBox14, CheckBox16,
          CheckBox18, CheckBox19, CheckBox20, CheckBox21, CheckBox22, CheckBox23})
        connect(box, &QCheckBox::toggled, this, [this] { applyFilters(); });
    connect(m_radioGroup1, &QButtonGroup::idClicked, this, [this] { applyFilters(); });
    // A combo box change requeries only while the box that enables that filter is checked.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (CheckBox1->isChecked()) applyFilters();
    });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] {
        if (CheckBox20->isChecked()) applyFilters();
    });
    connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this] {
        if (CheckBox23->isChecked()) applyFilters();
    });
    for (QSpinBox* s : {SpinEdit1, SpinEdit2}) {
        // A spin value changes the result only while the range box CheckBox18 is on, and it goes
        // through the search timer.
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (CheckBox18->isChecked()) edit1Change();
        });
        // The filter on the spin box's inner line edit catches the double-clicks that eventFilter
        // turns into range picking.
        if (auto* line = s->findChild<QLineEdit*>()) line->installEventFilter(this);
    }

    // A check toggled by its box arrives as a change; a click on the text toggles it.
    connect(GrupyUserListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        // Changes made while the list is being filled or restored, and changes outside the check
        // column, are ignored.
        if (m_restoring || column != 0) return;
        // Collapses a burst of check changes into one requery: the first change schedules
        // applyFilters for the next event-loop pass, and later changes before then are dropped.
        if (m_groupCheckChanged) return;
        m_groupCheckChanged = true;
        QTimer::singleShot(0, this, [this] {
            m_groupCheckChanged = false;
            if (m_closed) return; // the database may be closed already
            applyFilters();
        });
    });
    connect(GrupyUserListView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // A click on the check box itself has already produced itemChanged and set the pending
        // flag, so the item is not flipped a second time; a click on the text toggles the check
        // here.
        if (m_groupCheckChanged || !item) return;
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(GrupyUserListView->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Clicking the check column's header switches the list between showing and excluding the
        // checked groups.
        if (section == 0) RunGuarded([this] { groupListColumnClick(); });
    });

    // The grid, its viewport and the search box send their keys, mouse events and focus changes to
    // eventFilter below.
    DBGrid1->installEventFilter(this);
    DBGrid1->viewport()->installEventFilter(this);
    Edit1->installEventFilter(this);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { TitleClick(column); }); });
}

// ---------------------------------------------------------------- grid binding

void TFormGlowny::attachGrid()
{
    TQuery* q = Data ? Data->QUserdb.get() : nullptr;
    if (!q) return;
    // The model is rebuilt only when the query object has changed. The delegate is deleted before
    // the model it refers to.
    if (!m_userModel || m_userModel->Query() != q) {
        delete m_userDelegate;
        delete m_userModel;
        m_userModel = new TUserGridModel(q, this);
        m_userModel->SetColumns(UserGridColumns());
        m_userModel->SetFormatter(UserGridFormatter());
        m_userDelegate = new TUserGridDelegate(m_userModel, this);
        // A reopen resets the model; the columns keep their widths and order.
        connect(m_userModel, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { m_headerState = DBGrid1->horizontalHeader()->saveState(); });
        // Restores the header state saved just before the reset; nothing is restored while no
        // state has been saved yet.
        connect(m_userModel, &QAbstractItemModel::modelReset, this, [this] {
            if (!m_headerState.isEmpty()) DBGrid1->horizontalHeader()->restoreState(m_headerState);
        });
    }
    // Column widths and the column mask are applied only when the view is not already showing this
    // model, so rebinding keeps the user's widths.
    const bool fresh = DBGrid1->model() != m_userModel;
    // The previous binding is deleted before the new one is made; deleting a null pointer does
    // nothing.
    delete m_userLink;
    m_userLink = m_userModel->BindToView(DBGrid1);
    DBGrid1->setItemDelegate(m_userDelegate);
    if (fresh) {
        const std::vector<TGridColumn>& rows = UserGridRows();
        // Widths are taken from the grid rows, limited to whichever of the rows and the model's
        // columns is shorter.
        for (int i = 0; i < int(rows.size()) && i < m_userModel->columnCount(); ++i)
            DBGrid1->setColumnWidth(i, rows[i].Width);
    }
    if (m_loadLayout) {
        // A layout that fails to load is skipped, and the grid keeps the widths set above.
        try {
            LoadGridLayout(this, DBGrid1);
        } catch (const std::exception&) {
        }
    }
    if (fresh && !m_columnMask1.isEmpty()) ApplyColumnMask(DBGrid1, m_columnMask1);
    const int filterWidth =
        TDbIni(HostId, OperatorId)
            .ReadInteger(QStringLiteral("TFormGlownyGripPanel2"), QStringLiteral("Szerokosc"), 0);
    // The saved filter-panel width is used only if it is at least the panel's minimum width; the
    // grid gets the rest, at least 400. For a splitter 1200 wide and a saved 300 this gives {300,
    // 900}; for 500 wide it gives {300, 400}.
    if (filterWidth >= GripPanel2->minimumWidth())
        m_userSplitter->setSizes({filterWidth, qMax(400, m_userSplitter->width() - filterWidth)});
    applySortLook();
    DBGrid1->setFocus();
}

void TFormGlowny::detachGrid()
{
    // m_userLink is set to null so that a later attachGrid can delete it again without harm.
    delete m_userLink;
    m_userLink = nullptr;
    DBGrid1->setModel(nullptr);
}

// ---------------------------------------------------------------- the query

TUserFilter TFormGlowny::CurrentUserFilter() const
{
    // A fresh snapshot of every filter widget is taken each time the query is built.
    TUserFilter f;
    f.Search = Edit1->text();
    f.ExcludeWords = CheckBox8->isChecked();
    f.SortedColumnOnly = CheckBox12->isChecked();
    const std::vector<TQueryColumn> cols = UserGridColumns();
    // The sort field name is taken from UserGridColumns, the same list the model is given, and
    // only when the sort column falls within it.
    if (UserSort.Column >= 0 && UserSort.Column < int(cols.size()))
        f.SortedColumnField = cols[size_t(UserSort.Column)].FieldName;
    if (CountCheckedItems(GrupyUserListView) > 0) {
        QStringList ids;
        GetCheckedItemTexts(GrupyUserListView, &ids, 2);
        for (const QString& id : ids) {
            bool ok = false;
            // Group texts that are not integers are skipped and do not become group ids.
            const int v = id.toInt(&ok);
            if (ok) f.GroupIds << v;
        }
    }
    // A header starting with 'P' means the checked groups are shown; any other caption means they
    // are excluded.
    f.GroupShowMode = GrupyUserListView->headerItem()->text(0).startsWith(QLatin1Char('P'));
    f.State = RadioGroup1Index();
    f.Zalegle = CheckBox1->isChecked();
    f.ZalegleKind = ComboBox1->currentIndex();
    f.Terminarz = CheckBox2->isChecked();
    f.BezAbonamentu = CheckBox5->isChecked();
    f.BezFakturowania = CheckBox6->isChecked();
    f.BezTeryt = CheckBox7->isChecked();
    f.BezUrzadzen = CheckBox10->isChecked();
    f.Firma = CheckBox14->isChecked();
    f.FirmaNegacja = CheckBox19->isChecked();
    f.ZaznaczeniWKarcie = CheckBox16->isChecked();
    f.Zaznaczeni = CheckBox21->isChecked();
    f.ZaznaczeniNegacja = CheckBox22->isChecked();
    f.Podmiot = CheckBox20->isChecked();
    f.PodmiotId = ChosenPodmiot(ComboBox3);
    f.Geo = CheckBox23->isChecked();
    f.GeoKind = ComboBox4->currentIndex();
    f.Range = CheckBox18->isChecked();
    // The range start and count are passed as the spin boxes' text, not as their numeric values.
    f.RangeFirst = SpinEdit1->text();
    f.RangeCount = SpinEdit2->text();
    f.Sort = UserSort;
    return f;
}

void TFormGlowny::BuildUserQuery(TQuery& query)
{
    // The query is built for today's date, and its order is kept in MainUserOrderBy.
    const TUserQuery built = ::BuildUserQuery(CurrentUserFilter(), QDate::currentDate());
    ApplyUserQuery(query, built);
    MainUserOrderBy = built.Order;
}

void TFormGlowny::RefreshUsers()
{
    TQuery* q = Data ? Data->QUserdb.get() : nullptr;
    // Nothing happens before the subscriber query is first opened.
    if (!q || !q->Active()) return;
    RefreshQuery(q, col::U_INDEX);
}

int TFormGlowny::CurrentUserIndex() const
{
    TQuery* q = Data ? Data->QUserdb.get() : nullptr;
    // 0 stands for "no current subscriber", and callers return early on 0.
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    return q->FieldByName(col::U_INDEX)->AsInteger();
}

int TFormGlowny::RadioGroup1Index() const
{
    // checkedId is -1 when no button is checked, which maps to state 0.
    return qMax(0, m_radioGroup1->checkedId());
}

void TFormGlowny::SetRadioGroup1Index(int index)
{
    // The index is clamped to 0..3 so an out-of-range value still checks a button.
    if (QAbstractButton* b = m_radioGroup1->button(qBound(0, index, 3))) b->setChecked(true);
}

void TFormGlowny::WczytajSortowanieUser()
{
    // The previous flag is saved and restored, so a nested call does not clear an outer caller's
    // m_restoring. While the flag is set, itemChanged and applyFilters do not query.
    const bool was = m_restoring;
    m_restoring = true;
    FillPodmiotyCombo(ComboBox3);
    GrupyUserListView->clear();
    auto q =
        GlobalSession()->OpenQuery(QStringLiteral("select GR_NAZWA, GR_INDEX from Grupy order by GR_NAZWA"));
    // Adds one checkable, unchecked item per group, in name order, with the name in column 0 and
    // the index in column 1. LoadListViewChecks then restores the saved checks.
    for (q->First(); !q->Eof(); q->Next()) {
        auto* item = new QTreeWidgetItem(GrupyUserListView);
        item->setText(0, q->FieldByName(col::GR_NAZWA)->AsString());
        item->setText(1, q->FieldByName(col::GR_INDEX)->AsString());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    LoadListViewChecks(GrupyUserListView);
    m_restoring = was;
    // The list is coloured after the checks are restored, because the number of checked items
    // decides its colour.
    colourGroupList();
}

// ---------------------------------------------------------------- handlers

void TFormGlowny::edit1Change()
{
    // The palette is updated even while restoring so the box matches the check boxes. The query
    // runs only once 300 ms pass without another change.
    TimerSzukajUser->stop();
    SpeedButtonEx2->setEnabled(!Edit1->text().isEmpty());
    QPalette pal = Edit1->palette();
    const QPalette base = QApplication::palette(Edit1);
    // Red text marks the excluding search; a reddish base marks the search limited to the sorted
    // column.
    pal.setColor(QPalette::Text, CheckBox8->isChecked() ? QColor(Qt::red) : base.color(QPalette::Text));
    pal.setColor(QPalette::Base, CheckBox12->isChecked() ? BlendColors(Qt::white, Qt::red, 10, 1)
                                                         : base.color(QPalette::Base));
    Edit1->setPalette(pal);
    if (m_restoring) return;
    TimerSzukajUser->setInterval(300);
    TimerSzukajUser->start();
}

void TFormGlowny::colourGroupList()
{
    QPalette pal = GrupyUserListView->palette();
    const QPalette base = QApplication::palette(GrupyUserListView);
    // With no group checked the list gets a neutral tint; with at least one checked it turns
    // orange.
    pal.setColor(QPalette::Base, CountCheckedItems(GrupyUserListView) == 0
                                     ? BlendColors(base.color(QPalette::Button), Qt::white, 3, 10)
                                     : BlendColors(QColor(255, 140, 0), Qt::white, 2, 8));
    const bool show = GrupyUserListView->headerItem()->text(0).startsWith(QLatin1Char('P'));
    pal.setColor(QPalette::Text, show ? base.color(QPalette::Text) : QColor(Qt::red));
    GrupyUserListView->setPalette(pal);
}

void TFormGlowny::applyFilters()
{
    colourGroupList();
    QFont f = SpeedButtonEx9->font();
    // The button is bold while state 3 is chosen.
    f.setBold(RadioGroup1Index() == 3);
    SpeedButtonEx9->setFont(f);
    CheckBox14->setText(CheckBox19->isChecked() ? QStringLiteral("Oznaczone jako NIE-FIRMA")
                                                : QStringLiteral("Oznaczone jako FIRMA"));
    CheckBox21->setText(CheckBox22->isChecked() ? QStringLiteral("Niezaznacz.")
                                                : QStringLiteral("Zaznaczeni"));
    // Captions and colours are updated even while restoring; only the requery waits.
    if (m_restoring) return;
    RunGuarded([this] { RefreshUsers(); });
}

void TFormGlowny::groupListColumnClick()
{
    QTreeWidgetItem* h = GrupyUserListView->headerItem();
    // Flips the caption between the show and exclude texts. Its first letter 'P' is what
    // CurrentUserFilter and colourGroupList test.
    h->setText(0, h->text(0).startsWith(QLatin1Char('P')) ? QStringLiteral("Wyklucz użytkowników z grupy")
                                                          : QStringLiteral("Pokaż użytkowników z grupy"));
    applyFilters();
}

void TFormGlowny::setGroupChecks(int mode)
{
    const bool was = m_restoring;
    m_restoring = true;
    for (int i = 0; i < GrupyUserListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = GrupyUserListView->topLevelItem(i);
        // Mode 0 checks every group, mode 1 clears every group, and any other mode inverts each
        // check.
        const bool on = mode == 0 ? true : mode == 1 ? false : item->checkState(0) != Qt::Checked;
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    // With m_restoring set, the per-item changes do not query; a single applyFilters runs after
    // the loop.
    m_restoring = was;
    applyFilters();
}

void TFormGlowny::TitleClick(int column)
{
    // Clicks on columns outside the model's column list are ignored.
    if (!m_userModel || column < 0 || column >= int(m_userModel->Columns().size())) return;
    // UserGridTitleClick updates UserSort from the column and its field, then the header is marked
    // and the list reloaded.
    UserGridTitleClick(UserSort, column, m_userModel->Columns()[size_t(column)].FieldName);
    applySortLook();
    RefreshUsers();
}

void TFormGlowny::applySortLook()
{
    if (m_userModel) m_userModel->SetSortedColumn(UserSort.Column, UserSort.Order);
    // The viewport is repainted so the column tint follows the new sort.
    DBGrid1->viewport()->update();
}

void TFormGlowny::updateTickCount()
{
    Label4->setText(QString::number(CountTickedUsers()));
}

void TFormGlowny::gridCtrlClick(int row)
{
    TQuery* q = Data ? Data->QUserdb.get() : nullptr;
    if (!q || !q->Active() || row < 0 || row >= q->RecordCount()) return;
    // SetRecNo counts from 1, so view row 0 is record 1.
    q->SetRecNo(row + 1);
    // Passes the row's current tick state, so the toggle works from what the row showed.
    const bool ticked = q->FieldByName(col::U_ZAZNACZONY_TEMP)->AsInteger() == 1;
    ToggleUserTick(q->FieldByName(col::U_INDEX)->AsInteger(), ticked);
    updateTickCount();
    RefreshUsers();
}

void TFormGlowny::tickVisible(int mode)
{
    // Mode 2 clears every tick; mode 0 ticks and mode 1 unticks the users matching MainUserWhere.
    if (mode == 2)
        ClearAllUserTicks();
    else
        TickUsers(MainUserWhere, mode == 0);
    updateTickCount();
    RefreshUsers();
}

namespace {

// The current row's number in the whole list; its position when the
// numbering column cannot be read.
int CurrentRowCount(TQuery* q)
{
    if (!q || !q->Active() || q->IsEmpty()) return 0;
    const TField* f = q->FindField(QStringLiteral("RowCount"));
    const int n = f ? f->AsInteger() : 0;
    // Falls back to the row's position when RowCount is missing or not positive.
    return n > 0 ? n : q->RecNo();
}

bool RangeClickIgnored(const TUserSort& sort)
{
    // Range picking is disabled when the first sort field is the group names or the last payment
    // date.
    return sort.Fields[0] == col::U_GrNazwaAll || sort.Fields[0] == col::vU_DataOstatniejWplaty;
}

} // namespace

void TFormGlowny::spinEdit1DblClick()
{
    if (RangeClickIgnored(UserSort)) return;
    const int rc = CurrentRowCount(Data ? Data->QUserdb.get() : nullptr);
    // With the range on, the start moves forward by the row's position in it: start 100 and
    // RowCount 5 give 104. With the range off, the start is the row's number.
    SpinEdit1->setValue(CheckBox18->isChecked() ? SpinEdit1->value() + rc - 1 : rc);
}

void TFormGlowny::spinEdit2DblClick()
{
    if (RangeClickIgnored(UserSort)) return;
    const int rc = CurrentRowCount(Data ? Data->QUserdb.get() : nullptr);
    // With the range on, the count becomes RowCount. With it off, the count covers the rows from
    // the start to this row inclusive: start 10 and row 25 give 16.
    SpinEdit2->setValue(CheckBox18->isChecked() ? rc : rc - SpinEdit1->value() + 1);
}

void TFormGlowny::openUserCard()
{
    const int id = CurrentUserIndex();
    if (id == 0) return;
    // A registered hook opens the card in place of ShowUserCard.
    if (MainWindowHooks().openUserCard)
        MainWindowHooks().openUserCard(id);
    else
        ShowUserCard(id);
}

// The menu item goes the way of the subscriber's invoice window (its payments
// are re-read); the button only refreshes the grid.
void TFormGlowny::issueInvoice(bool fromMenu)
{
    // Without right 3 nothing is issued and the grid is not refreshed.
    if (RightDenied(3)) return;
    const int id = CurrentUserIndex();
    if (id == 0) return;
    IssueNewFv(id);
    if (fromMenu) {
        TQuery* oplaty = Data ? Data->QOplaty.get() : nullptr;
        // The payments list is refreshed only when it is already open.
        if (oplaty && oplaty->Active()) RefreshQuery(oplaty, col::O_INDEX);
    }
    RefreshUsers();
}

void TFormGlowny::addPayment()
{
    const int id = CurrentUserIndex();
    if (id == 0) return;
    AddOplata(id);
    RefreshUsers();
}

void TFormGlowny::issueDemand()
{
    if (RightDenied(3)) return;
    const int id = CurrentUserIndex();
    if (id == 0) return;
    IssueNewPz(id);
    RefreshUsers();
}

// ---------------------------------------------------------------- keys and mouse

void TFormGlowny::gridKeyPress(QKeyEvent* e, bool& handled)
{
    handled = false;
    // Keys with Ctrl, Alt or Meta are left to the grid.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
        Edit1->clear();
        handled = true;
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter acts as a click on SpeedButtonEx8.
        SpeedButtonEx8->click();
        handled = true;
        return;
    default:
        break;
    }
    const QString text = e->text();
    // Keys with no printable text, such as the arrows, are left to the grid's own navigation.
    if (text.isEmpty() || !text.at(0).isPrint()) return;
    // Typing in the grid goes to the search box; the grid keeps the focus.
    Edit1->setText(Edit1->text() + text);
    handled = true;
}

bool TFormGlowny::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DBGrid1 && e->type() == QEvent::KeyPress) {
        bool handled = false;
        gridKeyPress(static_cast<QKeyEvent*>(e), handled);
        // Unhandled keys go on to the other checks and to the base filter.
        if (handled) return true;
    }
    // Focus on the grid or the search box brings PageControl1 to its first page; the event is not
    // consumed.
    if ((watched == DBGrid1 || watched == Edit1) && e->type() == QEvent::FocusIn)
        PageControl1->setCurrentIndex(0);
    if (watched == DBGrid1->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            // Ctrl+left click toggles the tick of the clicked row. It is consumed even on empty
            // space, so the view never changes its selection for it.
            if (me->button() == Qt::LeftButton && (me->modifiers() & Qt::ControlModifier)) {
                const QModelIndex idx = DBGrid1->indexAt(me->position().toPoint());
                if (idx.isValid()) {
                    DBGrid1->setCurrentIndex(idx);
                    const int row = idx.row();
                    RunGuarded([this, row] { gridCtrlClick(row); });
                }
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            auto* me = static_cast<QMouseEvent*>(e);
            // A double-click on a cell opens the subscriber card; on empty space the click is
            // passed on.
            if (me->button() == Qt::LeftButton && DBGrid1->indexAt(me->position().toPoint()).isValid()) {
                RunGuarded([this] { openUserCard(); });
                return true;
            }
        } else if (e->type() == QEvent::Wheel) {
            // The wheel moves the current row one line, as the arrow keys do.
            auto* we = static_cast<QWheelEvent*>(e);
            const int delta = we->angleDelta().y();
            if (delta != 0 && DBGrid1->model()) {
                const int rows = DBGrid1->model()->rowCount();
                const QModelIndex cur = DBGrid1->currentIndex();
                // Moves up one row for a positive delta and down one for a negative delta, clamped
                // to the rows: at row 0 a scroll up stays at row 0.
                const int row =
                    qBound(0, (cur.isValid() ? cur.row() : 0) + (delta > 0 ? -1 : 1), qMax(0, rows - 1));
                if (rows > 0) DBGrid1->setCurrentIndex(DBGrid1->model()->index(row, qMax(0, cur.column())));
            }
            // Wheel events are always consumed, so the view itself never scrolls by the wheel.
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        // These are the inner line edits that received this filter in connectUserTab.
        if (SpinEdit1 && watched == SpinEdit1->findChild<QLineEdit*>()) {
            RunGuarded([this] { spinEdit1DblClick(); });
            return true;
        }
        if (SpinEdit2 && watched == SpinEdit2->findChild<QLineEdit*>()) {
            RunGuarded([this] { spinEdit2DblClick(); });
            return true;
        }
    }
    // Everything not handled above goes to the base class filter.
    return TFormEx::eventFilter(watched, e);
}
