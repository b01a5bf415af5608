/*
 * Implements a line-edit date field that keeps a last-read date (m_date) inside the range m_min to
 * m_max and reads typed text strictly through ReadTypedDateText. The text is taken by take() on
 * Enter, on Up or Down, and on leaving the field. When Problem() gives a reason, Confirm() calls
 * refuse(), which warns with the field's name (found through label buddies or layout neighbours)
 * and selects the text so it can be mended. m_told holds the text last refused, so one text is
 * reported once; any operator edit or successful take clears it. The calendar pop-up and setDate()
 * bring dates in through clamping, and ConfirmDateFields confirms the fields of one window in
 * turn.
 */
#include "core/forms/DateEdit.h"

#include "core/DateText.h"
#include "core/MessageBox.h"

#include <QAction>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFocusEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The form showDate() writes into the field and the messages quote dates in.
const QString kShown = QStringLiteral("yyyy-MM-dd");

// Recursive: true when the item is the field's own widget, or a nested layout at any depth
// contains it, so a field wrapped in an inner box still matches the outer layout's item.
bool holds(QLayoutItem* item, const QWidget* field)
{
    if (item->widget() == field) return true;
    if (QLayout* inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (holds(inner->itemAt(i), field)) return true;
    return false;
}

// The label before the cell, row or place of the layout that holds the field.
QLabel* labelIn(QLayout* layout, const QWidget* field)
{
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!holds(item, field)) continue;
        QLayoutItem* before = nullptr;
        // In a form layout only a field-role item has a label to its left; for a label-role or
        // spanning item, before stays null.
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            int row = 0;
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            if (role == QFormLayout::FieldRole) before = form->itemAt(row, QFormLayout::LabelRole);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            // In a grid the label is the cell directly to the left in the same row; an item in
            // column 0 has none.
            if (column > 0) before = grid->itemAtPosition(row, column - 1);
        } else if (i > 0) {
            // In a box layout the label is the item just before, e.g. a QLabel at index 1 for a
            // field at index 2.
            before = layout->itemAt(i - 1);
        }
        if (auto* l = qobject_cast<QLabel*>(before ? before->widget() : nullptr)) return l;
        // With no label before this item, the search goes into the item's own layout; a plain
        // widget item has no layout, so the call returns nullptr at once.
        return labelIn(item->layout(), field);
    }
    return nullptr;
}

// Turns a label's text into the field's name for messages: "&Data od:" becomes "Data od" by
// dropping the mnemonic ampersands, the surrounding whitespace and one trailing colon.
QString caption(const QLabel* label)
{
    QString t = label->text();
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    if (t.endsWith(QLatin1Char(':'))) t.chop(1);
    return t;
}

} // namespace

// Starts on today's date with the range 100-01-01 to 9999-12-31. Any edit by the operator clears
// m_told, so a text changed after a refusal is reported again.
TDateEdit::TDateEdit(QWidget* parent)
    : QLineEdit(parent), m_date(QDate::currentDate()), m_min(100, 1, 1), m_max(9999, 12, 31)
{
    showDate();
    QAction* calendar = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    calendar->setToolTip(QStringLiteral("Kalendarz"));
    connect(calendar, &QAction::triggered, this, [this] { popUpCalendar(); });
    connect(this, &QLineEdit::textEdited, this, [this] { m_told.clear(); });
}

// Empty or refused text gives m_date. For example, with m_max 2024-12-31 and the text
// "2025-01-05", the last date taken is returned, not the typed one.
QDate TDateEdit::date() const
{
    const QString t = text().trimmed();
    if (t.isEmpty()) return m_date;
    const TDateText read = ReadTypedDateText(t);
    return read.Ok() && read.Date >= m_min && read.Date <= m_max ? read.Date : m_date;
}

QSize TDateEdit::minimumSizeHint() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QFontMetrics fm = fontMetrics();
    // The date, the text's own margins and the calendar button with its gap.
    const int inside = fm.horizontalAdvance(QStringLiteral("8888-88-88")) + 2 * fm.averageCharWidth() +
                       style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 8;
    // sizeFromContents adds the style's frame and padding around the content size. Only the width
    // is enforced; height 0 keeps the base hint's height.
    const QSize need =
        style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inside, fm.height()), this);
    return QLineEdit::minimumSizeHint().expandedTo(QSize(need.width(), 0));
}

QSize TDateEdit::sizeHint() const
{
    return QLineEdit::sizeHint().expandedTo(minimumSizeHint());
}

// Invalid dates are ignored, and a valid one is clamped: setDate(2030-01-01) with m_max 2025-12-31
// shows 2025-12-31. The text is rewritten and m_told cleared even when the date is unchanged, but
// dateChanged fires only on a real change.
void TDateEdit::setDate(const QDate& date)
{
    if (!date.isValid()) return;
    const QDate d = std::clamp(date, m_min, m_max);
    const bool changed = d != m_date;
    m_date = d;
    m_told.clear();
    showDate();
    if (changed) emit dateChanged(m_date);
}

// Raising the minimum pulls the maximum up with it if needed. setDate(m_date) then re-clamps the
// date and emits dateChanged if the date moved; it also overwrites any typed text not yet taken.
void TDateEdit::setMinimumDate(const QDate& date)
{
    if (!date.isValid()) return;
    m_min = date;
    if (m_max < m_min) m_max = m_min;
    setDate(m_date);
}

void TDateEdit::setMaximumDate(const QDate& date)
{
    if (!date.isValid()) return;
    m_max = date;
    if (m_min > m_max) m_min = m_max;
    setDate(m_date);
}

void TDateEdit::setMaximumDateTime(const QDateTime& moment)
{
    setMaximumDate(moment.date());
}

// The minimum is applied first, so the maximum may be pulled up to the new minimum until the
// second call sets it. The date is re-clamped after each step.
void TDateEdit::setDateRange(const QDate& min, const QDate& max)
{
    setMinimumDate(min);
    setMaximumDate(max);
}

QString TDateEdit::FieldName() const
{
    if (!m_fieldName.isEmpty()) return m_fieldName;
    // The field itself or the box it sits in (a date with a tick box) stands
    // beside its label.
    QWidget* field = const_cast<TDateEdit*>(this);
    // Looks at the field and then its parent, stopping at a window. At each level it first tries
    // any label in the window whose buddy is that widget, then a label beside it in the parent's
    // layout. It falls back to a generic name.
    for (int level = 0; level < 2 && field && !field->isWindow(); ++level, field = field->parentWidget()) {
        for (const QLabel* l : window()->findChildren<QLabel*>())
            if (l->buddy() == field) return caption(l);
        if (QWidget* parent = field->parentWidget())
            if (const QLabel* l = labelIn(parent->layout(), field)) return caption(l);
    }
    return QStringLiteral("Data");
}

// Checks in this order: empty text (accepted only with m_emptyAllowed), unreadable text with the
// reader's own reason, below the minimum, above the maximum. An empty result means take() will
// accept the text.
QString TDateEdit::Problem() const
{
    const QString t = text().trimmed();
    if (t.isEmpty())
        return m_emptyAllowed ? QString()
                              : QStringLiteral("pole jest puste, wpisz datę w postaci rrrr-mm-dd");
    const TDateText read = ReadTypedDateText(t);
    if (!read.Ok()) return read.Reason;
    if (read.Date < m_min)
        return QStringLiteral("data %1 jest wcześniejsza niż najwcześniejsza dozwolona w tym polu (%2)")
            .arg(read.Date.toString(kShown), m_min.toString(kShown));
    if (read.Date > m_max)
        return QStringLiteral("data %1 jest późniejsza niż najpóźniejsza dozwolona w tym polu (%2)")
            .arg(read.Date.toString(kShown), m_max.toString(kShown));
    return QString();
}

// Accepts only when Problem() is empty. An allowed empty text shows m_date again and emits Emptied
// without changing m_date. Otherwise the read date becomes m_date and dateChanged fires only if it
// differs. Either way showDate() rewrites a text read in any accepted form as yyyy-MM-dd.
bool TDateEdit::take()
{
    if (!Problem().isEmpty()) return false;
    m_told.clear();
    if (text().trimmed().isEmpty()) {
        showDate();
        emit Emptied();
        return true;
    }
    const QDate read = ReadTypedDateText(text()).Date;
    const bool changed = read != m_date;
    m_date = read;
    showDate();
    if (changed) emit dateChanged(m_date);
    return true;
}

bool TDateEdit::Confirm()
{
    if (take()) return true;
    // Problem() is asked again for the message, since take() returns no reason.
    refuse(Problem());
    return false;
}

// Records the refused text in m_told before the modal message, so a later focus-out check of the
// same text treats it as already told.
void TDateEdit::refuse(const QString& problem)
{
    m_told = text();
    TMD::MessageDlg(FieldName() + QStringLiteral(": „") + text().trimmed() + QStringLiteral("” – ") +
                        problem + QStringLiteral(". Popraw datę; nic nie zostało zapisane."),
                    mtWarning, mbOK);
    // Focus and full selection let the operator retype over the refused text at once.
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TDateEdit::showDate()
{
    setText(m_date.toString(kShown));
}

void TDateEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A refused text keeps Enter from reaching the window's default button.
        if (!Confirm()) {
            e->accept();
            return;
        }
        // A taken text lets Enter go on to the base handler.
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down step the taken date by one day. A refused text is told and not stepped, and
        // an allowed empty text is confirmed but not stepped. setDate clamps, so Down at m_min
        // stays at m_min.
        if (Confirm() && !text().trimmed().isEmpty())
            setDate(m_date.addDays(e->key() == Qt::Key_Up ? 1 : -1));
        e->accept();
        return;
    case Qt::Key_F4:
        popUpCalendar();
        e->accept();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(e);
}

void TDateEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Another window or a pop-up taking the focus is no leaving of the field.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    // A readable text is taken at once on leaving; only a refused one is told, later.
    if (take()) return;
    // Told once the click that took the focus has gone through: a box shown
    // inside a focus change would leave that button pressed. A window closed
    // meanwhile ("Anuluj") is not told.
    QTimer::singleShot(0, this, [this] {
        // All is checked again when the timer fires: the text may have been mended, or already
        // told by a Confirm in the meantime, and a field no longer visible is skipped.
        if (isVisible() && text() != m_told && !Problem().isEmpty()) refuse(Problem());
    });
}

void TDateEdit::popUpCalendar()
{
    // A throwaway Qt::Popup frame, deleted on close. Its taking the focus comes with
    // PopupFocusReason, which focusOutEvent ignores, so an unfinished text is neither taken nor
    // refused while a day is being picked.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setDateRange(m_min, m_max);
    // Preselects the typed date when it reads, even if it lies outside the range, and m_date
    // otherwise.
    calendar->setSelectedDate(ReadTypedDateText(text()).Ok() ? ReadTypedDateText(text()).Date : m_date);
    layout->addWidget(calendar);
    // A click, or activated (Enter or double-click), sets the date through setDate, which clamps
    // it and clears m_told, then closes the pop-up.
    connect(calendar, &QCalendarWidget::clicked, this, [this, popup](const QDate& d) {
        setDate(d);
        popup->close();
    });
    connect(calendar, &QCalendarWidget::activated, this, [this, popup](const QDate& d) {
        setDate(d);
        popup->close();
    });
    // Placed just below the field's bottom-left corner, in screen coordinates.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar->setFocus();
}

// Visits fields in findChildren order and skips disabled ones and those whose window is another (a
// child window). It stops at the first refusal, so only one message is shown. A null window counts
// as confirmed.
bool ConfirmDateFields(QWidget* window)
{
    if (!window) return true;
    for (TDateEdit* e : window->findChildren<TDateEdit*>())
        if (e->window() == window && e->isEnabled() && !e->Confirm()) return false;
    return true;
}
