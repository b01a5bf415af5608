/*
 * Runs a searchable, filterable and sortable list over one TQuery, with m_statement holding the
 * search text, sort and configuration that every read is built from. The query's BeforeOpen hook
 * rebuilds the SQL and its bound arguments from the statement on each open while the window is
 * visible, and AfterOpen fills the totals label and fits the columns once per showing. Search
 * keystrokes are debounced by a single-shot timer before TimerSzukajTimer copies the text into the
 * statement and calls Reread. Date pickers, filter checks, the period menu and title clicks reach
 * the same Reread path without the delay. Showing the window reopens the list and returns to the
 * key saved in LastIndex by done, and hiding it closes the query.
 */
#include "core/forms/ListWindow.h"

#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/GridColumns.h"
#include "core/forms/QueryModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The grid's model: the sort mark and the red caption of the sorted column.
class TListModel : public TQueryModel
{
public:
    // Keeps a reference to the window's statement rather than a copy, so the header always
    // reflects the current sort, and the statement must outlive the model.
    TListModel(TQuery* query, const TListStatement& statement, QObject* parent)
        : TQueryModel(query, parent), m_statement(statement)
    {
    }

    // An index outside the model's columns is never the sorted one, and field names are compared
    // ignoring case.
    bool IsSortedColumn(int column) const
    {
        return column >= 0 && column < int(Columns().size()) &&
               Columns()[size_t(column)].FieldName.compare(m_statement.SortedField(), Qt::CaseInsensitive) ==
                   0;
    }

    // Changes only the horizontal header of the sorted column, and only while the direction is
    // nonzero. A caption "Data" with direction 1 shows "Data+", and any other nonzero direction
    // shows "Data-". Its foreground is red, and all other roles fall through to the base model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || !IsSortedColumn(section) || m_statement.SortDirection == 0)
            return TQueryModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return TQueryModel::headerData(section, orientation, role).toString() +
                   (m_statement.SortDirection == 1 ? QStringLiteral("+") : QStringLiteral("-"));
        if (role == Qt::ForegroundRole) return QColor(Qt::red);
        return TQueryModel::headerData(section, orientation, role);
    }

    // qMax keeps the range valid when there are no columns: columnCount 0 gives the range 0..0
    // instead of 0..-1.
    void TitlesChanged() { emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1)); }

private:
    const TListStatement& m_statement;
};

// The initial SQL reads the view's columns but no rows. beforeOpen swaps in the built statement on
// every open while the window is visible. Both hooks are set before buildUi, which binds the model
// to this query.
TListWindow::TListWindow(const QString& caption, TListConfig config, QWidget* parent)
    : TFormEx(parent), m_statement(std::move(config)), m_query(std::make_unique<TQuery>()), m_caption(caption)
{
    setWindowTitle(caption);
    m_query->SetSQL(QStringLiteral("select * from ") + m_statement.Config().View +
                    QStringLiteral(" where 1=2"));
    m_query->BeforeOpen = [this](TQuery& q) { beforeOpen(q); };
    m_query->AfterOpen = [this](TQuery& q) { afterOpen(q); };
    buildUi();
}

TListWindow::~TListWindow()
{
    // Hidden while the statement the grid's titles read still exists.
    hide();
    // The hooks capture this, and m_query is destroyed only after this body, so clearing them
    // keeps anything run on the query from then on out of this half-destroyed window.
    m_query->BeforeOpen = nullptr;
    m_query->AfterOpen = nullptr;
}

// Builds the search row with the date bounds and first filter row, a second filter row, the grid,
// the button row with the close button, and finally the totals label.
void TListWindow::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    top->addWidget(new QLabel(QStringLiteral("Szukaj:"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(200);
    // Filtered so that apostrophes typed into the search are dropped (see eventFilter).
    Edit1->installEventFilter(this);
    top->addWidget(Edit1);
    ClearBtn = new QToolButton(this);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    ClearBtn->setText(QStringLiteral("X"));
    ClearBtn->setToolTip(QStringLiteral("Wyczyść"));
    ClearBtn->setEnabled(false);
    top->addWidget(ClearBtn);
    RefreshBtn = new QToolButton(this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    RefreshBtn->setToolTip(QStringLiteral("Refresh"));
    top->addWidget(RefreshBtn);
    top->addSpacing(8);
    LabelOd = new QLabel(QStringLiteral("Od:"), this);
    top->addWidget(LabelOd);
    DateFrom = new TDateTimePicker(this);
    DateFrom->setObjectName(QStringLiteral("DateFrom"));
    DateFrom->SetShowCheckbox(true);
    top->addWidget(DateFrom);
    LabelDo = new QLabel(QStringLiteral("Do:"), this);
    top->addWidget(LabelDo);
    DateTo = new TDateTimePicker(this);
    DateTo->setObjectName(QStringLiteral("DateTo"));
    DateTo->SetShowCheckbox(true);
    top->addWidget(DateTo);
    LabelOkres = new QLabel(QStringLiteral("<>"), this);
    LabelOkres->setObjectName(QStringLiteral("LabelOkres"));
    LabelOkres->setTextFormat(Qt::PlainText);
    LabelOkres->setCursor(Qt::PointingHandCursor);
    // A mouse release on this label opens the period menu from eventFilter.
    LabelOkres->installEventFilter(this);
    top->addWidget(LabelOkres);
    FilterLayout = new QHBoxLayout();
    FilterLayout->setSpacing(8);
    top->addLayout(FilterLayout);
    top->addStretch(1);
    root->addLayout(top);
    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    FilterLayout2 = new QHBoxLayout();
    FilterLayout2->setSpacing(8);
    second->addLayout(FilterLayout2);
    second->addStretch(1);
    root->addLayout(second);

    PeriodMenu = new QMenu(this);
    const char* periods[] = {"Aktualny miesiąc", "Poprzedni miesiąc", "Dwa miesiące wstecz"};
    // The action index is passed to SetPeriod, so the order of these captions must match the order
    // of SetPeriod's from/to arrays.
    for (int i = 0; i < 3; ++i)
        connect(PeriodMenu->addAction(QString::fromUtf8(periods[i])), &QAction::triggered, this,
                [this, i] { RunGuarded([this, i] { SetPeriod(i); }); });
    SetPopupMenu(LabelOkres, PeriodMenu);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    // Filtered for Backspace, Enter and typing into the search.
    DBGrid1->installEventFilter(this);
    m_model = new TListModel(m_query.get(), m_statement, this);
    // Precedence: CellData wins for any role. Next, RowTextColor applies for the foreground only,
    // and after that only the background role is handled, first by RowBackground and then by the
    // sorted-column tint. An invalid QVariant leaves the model's standard value.
    m_model->SetFormatter([this](const TQuery& q, int row, int fieldIndex, int role) -> QVariant {
        if (CellData) {
            const QVariant v = CellData(q, row, fieldIndex, role);
            if (v.isValid()) return v;
        }
        if (role == Qt::ForegroundRole && RowTextColor) {
            const QColor c = RowTextColor(q, row);
            if (c.isValid()) return c;
        }
        if (role != Qt::BackgroundRole) return {};
        if (RowBackground) {
            const QColor c = RowBackground(q, row);
            if (c.isValid()) return c;
        }
        // The sorted field is looked up by name in the query's fields. Only that column's cells
        // get a blend of white and the palette's button colour, and only while a direction is set.
        const TField* sorted = m_statement.SortDirection ? q.FindField(m_statement.SortedField()) : nullptr;
        if (sorted && sorted->Index() == fieldIndex)
            return BlendColors(Qt::white, DBGrid1->palette().color(QPalette::Button), 5, 3);
        return {};
    });
    m_model->BindToView(DBGrid1);
    root->addWidget(DBGrid1, 1);

    auto* bottom = new QHBoxLayout();
    ButtonLayout = new QHBoxLayout();
    ButtonLayout->setSpacing(3);
    bottom->addLayout(ButtonLayout);
    bottom->addStretch(1);
    ZamknijBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    ZamknijBtn->setObjectName(QStringLiteral("ZamknijBtn"));
    bottom->addWidget(ZamknijBtn);
    root->addLayout(bottom);
    LabelSuma = new QLabel(this);
    LabelSuma->setObjectName(QStringLiteral("LabelSuma"));
    LabelSuma->setFrameShape(QFrame::StyledPanel);
    root->addWidget(LabelSuma);

    // Single-shot, and each keystroke restarts it, so a burst of typing causes one read 300 ms
    // after the last key.
    TimerSzukaj = new QTimer(this);
    TimerSzukaj->setSingleShot(true);
    TimerSzukaj->setInterval(300);
    connect(TimerSzukaj, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerSzukajTimer(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        ClearBtn->setEnabled(!text.isEmpty());
        TimerSzukaj->start(300);
    });
    connect(ClearBtn, &QToolButton::clicked, this, [this] {
        Edit1->clear();
        // clear() emits textChanged, which starts the timer at 300 ms. This restart replaces that
        // with 10 ms, so the emptied search reads almost at once.
        TimerSzukaj->start(10);
    });
    connect(RefreshBtn, &QToolButton::clicked, this, [this] { RunGuarded([this] { Reread(); }); });
    // A date change reads immediately through TimerSzukajTimer, so any pending search text is
    // applied in the same read.
    for (TDateTimePicker* p : {DateFrom, DateTo})
        connect(p, &TDateTimePicker::Changed, this, [this] { RunGuarded([this] { TimerSzukajTimer(); }); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { TitleClick(column); }); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] {
        if (OnEdit) RunOnRow(OnEdit);
    });
    connect(ZamknijBtn, &QPushButton::clicked, this, [this] { zamknij(); });
    resize(1000, 560);
}

// ---------------------------------------------------------------- configuration

void TListWindow::AddColumn(const QString& field, const QString& caption)
{
    m_model->AddColumn(field, caption);
}

// With no row given, the box goes into the first filter row. A click re-reads at once through
// TimerSzukajTimer.
QCheckBox* TListWindow::AddFilterCheck(const QString& caption, QHBoxLayout* row)
{
    auto* box = new QCheckBox(caption, this);
    (row ? row : FilterLayout)->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this] { RunGuarded([this] { TimerSzukajTimer(); }); });
    return box;
}

QPushButton* TListWindow::AddButton(const QString& caption, const std::function<void()>& action,
                                    bool needsRow)
{
    auto* b = new QPushButton(caption, this);
    // Without autoDefault, a focused action button does not become the dialog's default for Enter.
    b->setAutoDefault(false);
    ButtonLayout->addWidget(b);
    // The action is captured by value. A row-bound button does nothing on an empty list, and any
    // other button runs under RunGuarded regardless of the rows.
    connect(b, &QPushButton::clicked, this, [this, action, needsRow] {
        if (needsRow)
            RunOnRow(action);
        else
            RunGuarded(action);
    });
    return b;
}

QToolButton* TListWindow::AddToolButton(const QString& text, const QString& hint,
                                        const std::function<void()>& action)
{
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(hint);
    b->setMinimumHeight(26);
    ButtonLayout->addWidget(b);
    // With an empty action no click handler is connected, which AddMenuButton relies on.
    if (action) connect(b, &QToolButton::clicked, this, [this, action] { RunOnRow(action); });
    return b;
}

QToolButton* TListWindow::AddMenuButton(const QString& text, const QString& hint, QMenu* menu)
{
    QToolButton* b = AddToolButton(text, hint, {});
    SetPopupMenu(b, menu);
    // The click only pops the menu up, because AddToolButton was given no action.
    connect(b, &QToolButton::clicked, this, [b] { PopupMenuBelow(b); });
    return b;
}

QPushButton* TListWindow::AddTodayButton()
{
    auto* b = new QPushButton(QStringLiteral("Dzisiejsze"), this);
    b->setAutoDefault(false);
    FilterLayout->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            // Blocking both pickers stops each SetDate/SetChecked from firing its own re-read,
            // leaving a single Reread at the end.
            const QSignalBlocker b1(DateFrom), b2(DateTo);
            for (TDateTimePicker* p : {DateFrom, DateTo}) {
                p->SetDate(QDate::currentDate());
                p->SetChecked(true);
            }
            Reread();
        });
    });
    return b;
}

void TListWindow::SetDefaultDates(bool toDateChecked)
{
    // Signals are blocked and no read follows, so the new bounds take effect on the next read. The
    // from-date is the server's current date minus three months.
    const QSignalBlocker b1(DateFrom), b2(DateTo);
    const QDate from = DoubleToDateTime(GlobalSession()->GetQueryValueAsDateTime(
                                            QStringLiteral("select date_add(CURDATE(), interval -3 month)")))
                           .date();
    DateFrom->SetDate(from);
    DateFrom->SetChecked(true);
    DateTo->SetDate(QDate::currentDate());
    DateTo->SetChecked(toDateChecked);
}

void TListWindow::SortByFirstColumnDescending()
{
    // Two steps of the statement's sort cycle on column 0, starting from whatever sort the
    // statement currently holds.
    TitleClick(0);
    TitleClick(0);
}

// ---------------------------------------------------------------- reading

void TListWindow::beforeOpen(TQuery& q)
{
    // Hidden, the list keeps its last statement (and reads nothing new).
    if (!isVisible()) return;
    // The built statement is kept in m_current, so OpenCurrentStatement and the callers of
    // CurrentStatement see exactly the SQL and arguments of the grid's rows.
    m_current = m_statement.Build();
    q.SetSQL(m_current.Sql);
    q.BindArgs(m_current.Args);
}

void TListWindow::afterOpen(TQuery& q)
{
    LabelSuma->setText(TotalsText ? TotalsText(q) : QString());
    // Sized once per showing, from the first rows read: re-reads while the
    // operator types a search keep the columns still.
    if (!m_columnsFitted && isVisible()) {
        m_columnsFitted = true;
        // Deferred to the next event-loop pass, so fitting runs after the open has finished and
        // the model holds its first rows.
        QTimer::singleShot(0, this, [this] { FitColumnsToContents(DBGrid1); });
    }
}

void TListWindow::Reread()
{
    // An open query is refreshed by its key field, while a closed one is opened; either way
    // beforeOpen rebuilds the statement.
    if (m_query->Active())
        RefreshQuery(m_query.get(), m_statement.Config().KeyField);
    else
        m_query->Open();
}

void TListWindow::TimerSzukajTimer()
{
    // Stopping matters when this is called directly (dates, filter checks), so a still-pending
    // search timeout does not cause a second read.
    TimerSzukaj->stop();
    m_statement.SearchText = Edit1->text();
    Reread();
}

std::unique_ptr<TQuery> TListWindow::OpenCurrentStatement() const
{
    // Before the first read m_current has empty SQL, so a fresh statement is built. The result is
    // a separate dataset that leaves the grid's cursor alone.
    const TListSql sql = m_current.Sql.isEmpty() ? m_statement.Build() : m_current;
    return GlobalSession()->OpenQuery(sql.Sql, sql.Args);
}

bool TListWindow::HasRow() const
{
    // The guard for every row accessor below: a closed or empty query yields 0 or an empty string
    // instead of reading a field.
    return m_query->Active() && !m_query->IsEmpty();
}

int TListWindow::CurrentKey() const
{
    return HasRow() ? m_query->FieldByName(m_statement.Config().KeyField)->AsInteger() : 0;
}

QString TListWindow::FieldText(const QString& field) const
{
    return HasRow() ? m_query->FieldByName(field)->AsString() : QString();
}

int TListWindow::FieldInt(const QString& field) const
{
    return HasRow() ? m_query->FieldByName(field)->AsInteger() : 0;
}

void TListWindow::RunOnRow(const std::function<void()>& action)
{
    // HasRow is checked when the action runs, not when the button was created.
    RunGuarded([this, action] {
        if (HasRow()) action();
    });
}

// ---------------------------------------------------------------- sort, period, keys

void TListWindow::TitleClick(int column)
{
    const int field = m_model->FieldIndex(column);
    // A column index outside the model's columns yields an empty name. The click is ignored only
    // when both the name is empty and the field index is negative.
    const QString name = column >= 0 && column < int(m_model->Columns().size())
                             ? m_model->Columns()[size_t(column)].FieldName
                             : QString();
    if (name.isEmpty() && field < 0) return;
    m_statement.TitleClick(name);
    updateTitles();
    // Hidden, the sort still changes in the statement and headers, and it applies on the next
    // showing.
    if (isVisible()) Reread();
}

void TListWindow::updateTitles()
{
    m_model->TitlesChanged();
    // Repainting the cells moves the sorted-column background tint to the new column.
    DBGrid1->viewport()->update();
}

void TListWindow::SetPeriod(int item)
{
    // Item 0 runs from the first day of this month to now. Item 1 covers the whole previous month,
    // and item 2 the month before that. The day after LAST_DAY of N months ago is the first day of
    // N-1 months ago. All values come from the database server's clock.
    static const char* const from[] = {"select LAST_DAY(NOW() - INTERVAL 1 MONTH) + INTERVAL 1 DAY",
                                       "select LAST_DAY(NOW() - INTERVAL 2 MONTH) + INTERVAL 1 DAY",
                                       "select LAST_DAY(NOW() - INTERVAL 3 MONTH) + INTERVAL 1 DAY"};
    static const char* const to[] = {"select NOW()", "select LAST_DAY(NOW() - INTERVAL 1 MONTH)",
                                     "select LAST_DAY(NOW() - INTERVAL 2 MONTH)"};
    if (item < 0 || item > 2) return;
    TDedicatedSession* s = GlobalSession();
    {
        // Blocked so that the four date and check changes lead to the single Reread below rather
        // than one read each.
        const QSignalBlocker b1(DateFrom), b2(DateTo);
        DateFrom->SetDate(
            DoubleToDateTime(s->GetQueryValueAsDateTime(QString::fromLatin1(from[item]))).date());
        DateTo->SetDate(DoubleToDateTime(s->GetQueryValueAsDateTime(QString::fromLatin1(to[item]))).date());
        DateFrom->SetChecked(true);
        DateTo->SetChecked(true);
    }
    Reread();
}

bool TListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabelOkres && event->type() == QEvent::MouseButtonRelease) {
        PopupMenuBelow(LabelOkres);
        return true;
    }
    if (event->type() != QEvent::KeyPress) return TFormEx::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Apostrophes never reach the search (a pasted one is only a character of a bound value).
    if ((watched == Edit1 || watched == DBGrid1) && key->text() == QStringLiteral("'")) return true;
    if (watched != DBGrid1) return TFormEx::eventFilter(watched, event);
    if (key->key() == Qt::Key_Backspace) {
        // Clearing emits textChanged, which starts the search timer, so the list re-reads
        // unfiltered shortly after.
        Edit1->clear();
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter never reaches the dialog's default button from the grid.
    if (!GridTypingSearches) return enter || TFormEx::eventFilter(watched, event);
    if (enter) {
        if (OnEdit) RunOnRow(OnEdit);
        return true;
    }
    const QString text = key->text();
    // A printable character without Ctrl or Alt is appended to the search text, and focus stays on
    // the grid. For example, "a" typed with the search "fak" gives "faka" and restarts the 300 ms
    // timer.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        Edit1->setText(Edit1->text() + text);
        return true;
    }
    return TFormEx::eventFilter(watched, event);
}

// ---------------------------------------------------------------- show and close

void TListWindow::showEvent(QShowEvent* e)
{
    TFormEx::showEvent(e);
    SetDropShadow(true);
    // Order matters: BeforeShow prepares lookups, Reread opens the query closed by hideEvent, and
    // First and Locate return to the saved key (0 means none). AfterShow runs last.
    RunGuarded([this] {
        BeforeShow();
        Reread();
        m_query->First();
        if (LastIndex != 0) m_query->Locate(m_statement.Config().KeyField, TArg(LastIndex));
        AfterShow();
    });
}

void TListWindow::hideEvent(QHideEvent* e)
{
    // Reset so the next showing fits the columns to its first rows again.
    m_columnsFitted = false;
    m_query->Close();
    TFormEx::hideEvent(e);
}

void TListWindow::zamknij()
{
    accept();
}

// Esc and the title bar's close end here too: the row is remembered whichever way the list closes.
void TListWindow::done(int r)
{
    // Saved before the base done hides the window, while the query (closed by hideEvent) still
    // holds the row.
    if (HasRow()) LastIndex = CurrentKey();
    TFormEx::done(r);
}
