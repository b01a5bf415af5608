/*
 * Implements a dictionary grid: a header of navigator buttons above a table view bound to a TQuery
 * through TDictionaryModel. The model shows the row being edited from the query's live field
 * values and gives editors the stored text. In setData it checks numeric input against the
 * column's type and the per-field Ranges before writing, and records any refusal in Refusal. The
 * delegate opens pick-list combo boxes, flags the grid as typed on the first key, and reopens a
 * refused cell with the operator's text. Navigator clicks go through act(), which first commits
 * the open editor and stops on a refusal. The grid also posts the pending row when the focus
 * leaves it or its window hides.
 */
#include "core/forms/DefinicjeGrid.h"

#include "core/AmountText.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/FormEx.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- model

QVariant TDictionaryModel::data(const QModelIndex& index, int role) const
{
    // For the current row while the query edits or inserts (RecNo is 1-based), display and edit
    // roles both show the field's live value, so unposted changes appear in the grid.
    const TQuery* q = Query();
    if (q && index.isValid() && (role == Qt::DisplayRole || role == Qt::EditRole) &&
        (q->State() == dsEdit || q->State() == dsInsert) && index.row() == q->RecNo() - 1) {
        // A column with no field (negative index) falls through to the cached row text.
        const int field = FieldIndex(index.column());
        if (field >= 0) return q->Fields(field)->AsString();
    }
    // The editor gets the value as stored ("79,5"), not as shown ("79,50", grouped).
    if (role == Qt::EditRole) {
        const int field = FieldIndex(index.column());
        // An inactive query or a row past RecordCount falls back to the displayed text.
        if (q && q->Active() && field >= 0 && index.row() < q->RecordCount())
            return q->CellText(index.row(), field);
        return TQueryModel::data(index, Qt::DisplayRole);
    }
    return TQueryModel::data(index, role);
}

namespace {

// Why a number that reads does not fit its column, or empty. The server's
// empty sql_mode would store the column's largest value instead, without a word.
QString outOfColumn(const TField& f, Amount4 value)
{
    qint64 whole = 0; // the smallest whole number the column cannot hold
    switch (f.DataType) {
    case ftSmallint:
        // A size of 4 or less is taken as tinyint, with bound 128; otherwise the bound is 32768.
        whole = f.Size <= 4 ? 128 : 32768; // tinyint(4), smallint(6)
        break;
    case ftInteger:
    case ftAutoInc:
        // 2^31, the first magnitude a 32-bit signed column cannot hold.
        whole = 2147483648LL;
        break;
    case ftBCD: {
        // decimal(P,D) is reported P + sign + point wide.
        const int digits = f.Size - 1 - (f.Decimals > 0 ? 1 : 0) - f.Decimals;
        // decimal(10,2) is reported with Size 12, so digits = 12 - 1 - 1 - 2 = 8 and whole becomes
        // 10^8. Digit counts outside 1 to 14 give no reason.
        if (digits < 1 || digits > 14) return QString();
        whole = 1;
        for (int i = 0; i < digits; ++i)
            whole *= 10;
        break;
    }
    default:
        return QString();
    }
    // BCD values must stay strictly below 10^digits in magnitude; the whole-number types allow
    // magnitudes up to whole - 1.
    const bool fits = f.DataType == ftBCD ? value.abs() < Amount4::fromInt(whole)
                                          : value.abs() <= Amount4::fromInt(whole - 1);
    return fits ? QString() : QStringLiteral("liczba jest zbyt duża");
}

} // namespace

namespace {

// A dictionary's limit as the operator writes it: "0", "99,99".
QString shownLimit(Amount4 a)
{
    // Trims trailing zeros and a bare point, then uses a decimal comma: if the SQL text is
    // "99.9900" the result is "99,99", and "0.0000" becomes "0".
    QString t = a.toSqlText();
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// Returns true only when a new value was written to the query field; a refusal returns false with
// the reason in Refusal, already shown to the operator.
bool TDictionaryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TQuery* q = Query();
    const int field = FieldIndex(index.column());
    if (!q || role != Qt::EditRole || field < 0) return false;
    // Moves the query to the edited row first, so the field values read below belong to that row.
    if (index.row() != q->RecNo() - 1) q->SetRecNo(index.row() + 1);
    // Both are cleared so the delegate and CommitEditor see only this call's outcome.
    Refusal.clear();
    Note.clear();
    QString text = value.toString();
    // An unchanged text writes nothing and leaves the query out of edit state.
    if (q->Fields(field)->AsString() == text) return false;
    // A number column stores what the text says or nothing: the server's
    // empty sql_mode would cut "80,5" to 80 and "abc" to 0 without a word.
    const TField* f = q->Fields(field);
    const QString caption = Columns()[size_t(index.column())].Caption;
    const QString named = caption.isEmpty() ? QString() : caption + QStringLiteral(": ");
    // Boolean columns skip the number checks.
    const bool number = IsNumericFieldType(f->DataType) && f->DataType != ftBoolean;
    if (number && text.trimmed().isEmpty()) {
        // An emptied cell would be stored as 0 by the server.
        Refusal = named + QStringLiteral("pole jest puste, a ma być liczbą");
        TMD::MessageDlg(Refusal, mtError, mbOK);
        return false;
    }
    if (number) {
        // Decimal columns are read as money, with at most the column's decimals (BCD) or at most 4
        // (float, currency); other number columns use whole-number rules. A sign is always
        // allowed.
        const bool decimal = f->DataType == ftBCD || f->DataType == ftFloat || f->DataType == ftCurrency;
        TAmountTextRules rules = decimal ? MoneyTextRules() : WholeNumberRules();
        rules.sign = true;
        if (decimal) rules.maxDecimals = f->DataType == ftBCD ? f->Decimals : std::min(f->Decimals, 4);
        // With no decimals allowed, the read uses the rules' numberWord option, which also picks
        // "liczbą" rather than "kwotą" in the message.
        if (rules.maxDecimals == 0) rules.numberWord = true;
        TAmountRead read = ReadAmountText(text, rules);
        if (read.ok) {
            if (const QString why = outOfColumn(*f, read.value); !why.isEmpty()) {
                read.ok = false;
                read.reason =
                    QStringLiteral("'%1' nie jest poprawną %2: %3")
                        .arg(text, rules.numberWord ? QStringLiteral("liczbą") : QStringLiteral("kwotą"),
                             why);
            }
        }
        if (read.ok) {
            // Ranges are keyed by the column's field name; a column without an entry is limited
            // only by its type.
            const auto range = Ranges.find(Columns()[size_t(index.column())].FieldName);
            if (range != Ranges.end()) {
                const TRange& r = range->second;
                if (read.value < r.Min) {
                    read.ok = false;
                    read.reason =
                        QStringLiteral("'%1' nie może być mniejsze niż %2").arg(text, shownLimit(r.Min));
                } else if (read.value > r.Max && !r.Clamp) {
                    read.ok = false;
                    read.reason =
                        QStringLiteral("'%1' nie może być większe niż %2").arg(text, shownLimit(r.Max));
                } else if (read.value > r.Max) {
                    Note = named + QStringLiteral("'%1' zapisano jako %2, największą wartość słownika")
                                       .arg(text, shownLimit(r.Max));
                    read.value = r.Max;
                }
            }
        }
        if (!read.ok) {
            Refusal = named + read.reason;
            TMD::MessageDlg(Refusal, mtError, mbOK);
            return false;
        }
        if (!Note.isEmpty()) TMD::MessageDlg(Note, mtWarning, mbOK);
        // Whole-number columns are written as integer text (raw / Scale), and decimals as SQL text
        // with a point, whatever separator was typed.
        text = rules.maxDecimals == 0 ? QString::number(read.value.raw / Amount4::Scale)
                                      : read.value.toSqlText();
        // A value numerically equal to a non-null stored one ("80" against "80,00") writes
        // nothing.
        if (q->Fields(field)->AsCurrency() == read.value && !q->Fields(field)->IsNull()) return false;
    }
    // Edit is entered only from browse; an insert or edit in progress keeps its state.
    if (q->State() == dsBrowse) q->Edit();
    q->Fields(field)->SetAsString(text);
    // The whole row is repainted, since data() now shows live values for it.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// Each mapped column whose field is not in ReadOnlyFields is editable.
Qt::ItemFlags TDictionaryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = TQueryModel::flags(index);
    if (index.isValid() && index.column() < int(Columns().size()) &&
        !ReadOnlyFields.contains(Columns()[size_t(index.column())].FieldName))
        f |= Qt::ItemIsEditable;
    return f;
}

// Repaints the current row, e.g. after Cancel, so the live values data() showed while editing give
// way to the stored row.
void TDictionaryModel::CurrentRowChanged()
{
    const TQuery* q = Query();
    if (!q || q->RecNo() < 1 || columnCount() == 0) return;
    emit dataChanged(index(q->RecNo() - 1, 0), index(q->RecNo() - 1, columnCount() - 1));
}

// ---------------------------------------------------------------- pick lists

namespace {

// Pick-list columns get an editable combo box, the others the default editor. Both report typing
// to the grid, and setModelData sends the typed text and reopens a refused cell.
class TPickListDelegate : public QStyledItemDelegate
{
public:
    TPickListDelegate(TDictionaryGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        auto* model = static_cast<const TQueryModel*>(index.model());
        const QString field = model->Columns()[size_t(index.column())].FieldName;
        const auto it = m_grid->PickLists.find(field);
        // No pick list for this field: the default editor, still reporting typing if it is a line
        // edit.
        if (it == m_grid->PickLists.end()) {
            QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                connect(line, &QLineEdit::textEdited, m_grid, &TDictionaryGrid::EditorTyped);
            return editor;
        }
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(it->second);
        // The operator's typing and picking only, not the text the editor opens with.
        connect(box->lineEdit(), &QLineEdit::textEdited, m_grid, &TDictionaryGrid::EditorTyped);
        // activated is emitted only for a user pick, not for setCurrentText.
        connect(box, &QComboBox::activated, m_grid, &TDictionaryGrid::EditorTyped);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // setCurrentText on an editable combo shows the stored text even when it is not in the
        // list.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QString typed;
        if (auto* box = qobject_cast<QComboBox*>(editor))
            typed = box->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            typed = line->text();
        else
            return QStyledItemDelegate::setModelData(editor, model, index);
        // setData's return value is not used; the outcome is read from Refusal, which setData
        // clears on entry.
        model->setData(index, typed);
        // A refused text opens the cell again as typed, to be put right.
        auto* dictionary = qobject_cast<TDictionaryModel*>(model);
        if (dictionary && !dictionary->Refusal.isEmpty()) m_grid->ReopenRefused(index, typed);
    }

private:
    TDictionaryGrid* m_grid;
};

} // namespace

// ---------------------------------------------------------------- grid

QString TDictionaryGrid::Hint(TNavButton button)
{
    // Tool tip text for each navigator button; a value outside the switch gives an empty tip.
    switch (button) {
    case TNavButton::First:
        return QStringLiteral("Pierwszy rekord");
    case TNavButton::Prior:
        return QStringLiteral("Poprzedni rekord");
    case TNavButton::Next:
        return QStringLiteral("Następny rekord");
    case TNavButton::Last:
        return QStringLiteral("Oststni rekord");
    case TNavButton::Insert:
        return QStringLiteral("Dodaj");
    case TNavButton::Delete:
        return QStringLiteral("Usuń");
    case TNavButton::Edit:
        return QStringLiteral("Edytuj");
    case TNavButton::Post:
        return QStringLiteral("Zapisz");
    case TNavButton::Cancel:
        return QStringLiteral("Anuluj");
    case TNavButton::Refresh:
        return QStringLiteral("Odśwież");
    }
    return QString();
}

// Builds the bold title and the navigator buttons above the view. Each button goes to Click, and
// m_buttons maps every button in the table to its widget. No model exists until Bind.
TDictionaryGrid::TDictionaryGrid(const QString& name, const QString& title, std::vector<TQueryColumn> columns,
                                 QWidget* parent)
    : QWidget(parent), m_columns(std::move(columns))
{
    setObjectName(name);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    auto* head = new QHBoxLayout;
    auto* caption = new QLabel(title, this);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    head->addWidget(caption, 1);
    // Glyphs for the navigator: arrows, plus, minus, pencil-like, tick, cross, refresh.
    const std::pair<TNavButton, const char*> buttons[] = {
        {TNavButton::First, "|◀"}, {TNavButton::Prior, "◀"},  {TNavButton::Next, "▶"},
        {TNavButton::Last, "▶|"},  {TNavButton::Insert, "+"}, {TNavButton::Delete, "−"},
        {TNavButton::Edit, "▲"},   {TNavButton::Post, "✔"},   {TNavButton::Cancel, "✘"},
        {TNavButton::Refresh, "↻"}};
    for (const auto& [b, glyph] : buttons) {
        auto* tb = new QToolButton(this);
        tb->setText(QString::fromUtf8(glyph));
        tb->setToolTip(Hint(b));
        tb->setAutoRaise(true);
        tb->setFixedSize(22, 20);
        const TNavButton which = b;
        connect(tb, &QToolButton::clicked, this, [this, which] { Click(which); });
        head->addWidget(tb);
        m_buttons[b] = tb;
    }
    l->addLayout(head);
    Grid = new TDictionaryView(this);
    Grid->setObjectName(name + QStringLiteral("Grid"));
    Grid->verticalHeader()->setDefaultSectionSize(20);
    Grid->verticalHeader()->setFixedWidth(14);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed opens a cell editor on the first typed key, which the delegate reports through
    // EditorTyped.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setItemDelegate(new TPickListDelegate(this));
    // Lets eventFilter turn Enter on the view into Post or Edit.
    Grid->installEventFilter(this);
    l->addWidget(Grid, 1);
    // Watches focus changes across the whole application, so leaving the grid for any widget can
    // post the row.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    updateButtons();
}

void TDictionaryGrid::EditorTyped()
{
    // The row is changed from the first key typed: the operator sees it is not stored yet.
    m_typed = true;
    updateButtons();
}

// Returns true when no editor is open. Otherwise it clears Refusal, commits the editor's text
// through setModelData when keepText is set, and closes the editor. The result is false only when
// that commit set a Refusal; without keepText the typed text is dropped.
bool TDictionaryGrid::CommitEditor(bool keepText)
{
    QWidget* editor = Grid->indexWidget(Grid->currentIndex());
    if (!editor || !Grid->Editing()) return true;
    if (m_model) m_model->Refusal.clear();
    if (keepText) emit Grid->itemDelegate()->commitData(editor);
    emit Grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return !m_model || m_model->Refusal.isEmpty();
}

// Deferred to the next event-loop turn because the editor is still being closed when this runs.
// The QPointer covers the grid being destroyed meanwhile. The cell is opened again and the refused
// text put back, through the combo's line edit if there is one.
void TDictionaryGrid::ReopenRefused(const QModelIndex& index, const QString& typed)
{
    m_typed = true;
    QPointer<TDictionaryGrid> self(this);
    QTimer::singleShot(0, this, [self, index, typed] {
        if (!self || !self->m_model || !index.isValid()) return;
        self->Grid->setCurrentIndex(index);
        self->Grid->edit(index);
        QWidget* editor = self->Grid->indexWidget(index);
        if (auto* box = qobject_cast<QComboBox*>(editor)) editor = box->lineEdit();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(typed);
        self->updateButtons();
    });
}

// Commits the open cell, then posts the row; false, with nothing posted, when the cell's text was
// refused.
bool TDictionaryGrid::PostPending()
{
    if (!CommitEditor()) return false;
    m_typed = false;
    if (m_query && m_query->Active() && (m_query->State() == dsEdit || m_query->State() == dsInsert))
        m_query->Post();
    updateButtons();
    return true;
}

void TDictionaryGrid::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The filter on the window lets its Hide post the row (see eventFilter).
    window()->installEventFilter(this);
}

void TDictionaryGrid::focusMoved(QWidget* now)
{
    // Acts only with PostWhenLeft set, a bound query and a new focus outside the grid; focus
    // moving into the cell editor or to no widget is ignored.
    if (!PostWhenLeft || !m_query || !now || isAncestorOf(now)) return;
    if (m_query->State() == dsEdit || m_query->State() == dsInsert) Click(TNavButton::Post);
}

// Checks row 0's flags, since editability depends only on the column. With no visible editable
// column the result is column 0.
int TDictionaryGrid::firstEditableColumn() const
{
    for (int c = 0; m_model && c < m_model->columnCount(); ++c)
        if (!Grid->isColumnHidden(c) && (m_model->flags(m_model->index(0, c)) & Qt::ItemIsEditable)) return c;
    return 0;
}

QToolButton* TDictionaryGrid::Button(TNavButton button) const
{
    // at() throws for a button missing from m_buttons.
    return m_buttons.at(button);
}

// Tears down the link, the view's model and the model in that order, so the view never holds a
// deleted model. ReadOnlyFields, Ranges and Formatter are copied into the new model, so later
// changes to them take effect only after another Bind.
void TDictionaryGrid::Bind(TQuery* query)
{
    delete m_link;
    m_link = nullptr;
    Grid->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    m_query = query;
    if (query) {
        m_model = new TDictionaryModel(query, this);
        m_model->SetColumns(m_columns);
        m_model->ReadOnlyFields = ReadOnlyFields;
        m_model->Ranges = Ranges;
        if (Formatter) m_model->SetFormatter(Formatter);
        m_link = m_model->BindToView(Grid);
        // The connection is bound to the model's lifetime, so it goes away when the next Bind
        // deletes the model.
        connect(query, &TQuery::CurrentChanged, m_model, [this] { updateButtons(); });
    }
    updateButtons();
}

void TDictionaryGrid::Click(TNavButton button)
{
    // Inside a TFormEx the action runs through RunGuarded; in any other window it runs directly.
    if (auto* form = qobject_cast<TFormEx*>(window()))
        form->RunGuarded([this, button] { act(button); });
    else
        act(button);
}

void TDictionaryGrid::act(TNavButton button)
{
    TQuery* q = m_query;
    if (!q || !q->Active()) return;
    // What is typed in an open cell goes to the row first (the navigator's
    // buttons take no focus, so the cell would not give it up by itself);
    // "Anuluj" drops it with the row's other changes.
    if (!CommitEditor(button != TNavButton::Cancel)) {
        // The cell's text was refused: nothing is posted or moved until it is put right.
        updateButtons();
        return;
    }
    // The typed flag ends here; from now on the button state follows the query's state.
    m_typed = false;
    // BeforeAction may veto the button, for example after doing something else itself.
    if (BeforeAction && !BeforeAction(button)) {
        updateButtons(); // the action the window took instead may have changed the state
        return;
    }
    // Taken before the switch, so Post and Cancel act only on an edit that was already open.
    const bool editing = q->State() == dsEdit || q->State() == dsInsert;
    switch (button) {
    case TNavButton::First:
        q->First();
        break;
    case TNavButton::Prior:
        q->Prior();
        break;
    case TNavButton::Next:
        q->Next();
        break;
    case TNavButton::Last:
        q->Last();
        break;
    case TNavButton::Insert: {
        // The new row is written at once, so it shows in the grid; a row left
        // without a name is removed when the window closes.
        q->Insert();
        // The row is posted at once, and the editor opens on the first editable column of the new
        // current row.
        if (q->State() == dsInsert) q->Post();
        const int col = firstEditableColumn();
        if (q->RecNo() > 0) {
            const QModelIndex idx = m_model->index(q->RecNo() - 1, col);
            Grid->setCurrentIndex(idx);
            Grid->setFocus();
            Grid->edit(idx);
        }
        break;
    }
    case TNavButton::Delete:
        // Deleting asks the operator first, and only OK deletes.
        if (q->IsEmpty()) break;
        if (TMD::MessageDlg(QStringLiteral("Usunąć rekord?"), mtConfirmation, mbOK | mbCancel) == mrOk)
            q->Delete();
        break;
    case TNavButton::Edit:
        // Only from browse and with rows: the current row enters edit on the current column (or
        // column 0), and a cell editor opens only if that column is editable.
        if (!editing && !q->IsEmpty()) {
            const QModelIndex cur = Grid->currentIndex();
            const QModelIndex idx = m_model->index(q->RecNo() - 1, cur.isValid() ? cur.column() : 0);
            Grid->setCurrentIndex(idx);
            q->Edit();
            if (m_model->flags(idx) & Qt::ItemIsEditable) Grid->edit(idx);
        }
        break;
    case TNavButton::Post:
        if (editing) q->Post();
        break;
    case TNavButton::Cancel:
        if (editing) {
            // After Cancel the row is repainted so the stored values replace the live ones.
            q->Cancel();
            m_model->CurrentRowChanged();
        }
        break;
    case TNavButton::Refresh: {
        // A pending edit is posted before the query is reloaded, so it is not lost.
        if (editing) q->Post();
        RefreshQuery(q, KeyField);
        break;
    }
    }
    updateButtons();
    if (AfterAction) AfterAction();
}

// Post and Cancel are on while the query edits or inserts, or after typing in a cell. Edit and
// Delete need rows and no edit. The rest are on whenever the query is active. An empty active
// query in browse has only navigation, Insert and Refresh on.
void TDictionaryGrid::updateButtons()
{
    const bool active = m_query && m_query->Active();
    const bool editing = active && (m_typed || m_query->State() == dsEdit || m_query->State() == dsInsert);
    const bool rows = active && !m_query->IsEmpty();
    for (auto& [b, tb] : m_buttons) {
        bool on = active;
        if (b == TNavButton::Post || b == TNavButton::Cancel)
            on = editing;
        else if (b == TNavButton::Edit || b == TNavButton::Delete)
            on = rows && !editing;
        tb->setEnabled(on);
    }
}

bool TDictionaryGrid::eventFilter(QObject* watched, QEvent* e)
{
    // The window closing (Enter on its default button, Esc, the title bar):
    // the row being typed is stored before the window's own hide code runs.
    if (watched == window() && e->type() == QEvent::Hide && m_query) {
        // Post goes through act, which commits the open cell first; false lets the hide go on.
        Click(TNavButton::Post);
        return false;
    }
    if (watched == Grid && e->type() == QEvent::KeyPress && m_query) {
        // The Enter that closes a cell editor passes on to the grid too; it
        // only ends the cell edit.
        auto* ke = static_cast<QKeyEvent*>(e);
        // Enter on the view outside a cell edit posts a row being edited or starts editing a
        // browsed one. The event is consumed so it does not reach the window's default button.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !Grid->Editing()) {
            const bool editing = m_query->State() == dsEdit || m_query->State() == dsInsert;
            Click(editing ? TNavButton::Post : TNavButton::Edit);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
