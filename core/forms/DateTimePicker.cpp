/*
 * Puts a check box and a TDateEdit in one row and forwards changes from both as Changed. The box
 * starts ticked and hidden. SetShowCheckbox shows it, lets the field accept an empty text, and
 * ties the field's enabled state to the tick. Confirming an empty field emits Emptied, which
 * unticks the box and, through toggled, disables the field. KeepDatesInOrder couples two pickers
 * so that a date moved past the other carries it along.
 */
#include "core/forms/DateTimePicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

TDateTimePicker::TDateTimePicker(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_check = new QCheckBox(this);
    m_check->setChecked(true);
    m_check->setVisible(false);
    m_edit = new TDateEdit(this);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        // The field is disabled only when the box is shown and unticked; with the box hidden it
        // stays enabled.
        m_edit->setEnabled(on || !m_showCheckbox);
        emit Changed();
    });
    connect(m_edit, &TDateEdit::dateChanged, this, [this] { emit Changed(); });
    // By the time Emptied arrives, take() has already put the last date back into the text.
    connect(m_edit, &TDateEdit::Emptied, this, [this] { SetChecked(false); });
}

void TDateTimePicker::SetShowCheckbox(bool on)
{
    m_showCheckbox = on;
    m_check->setVisible(on);
    m_edit->SetEmptyAllowed(on);
    m_edit->setEnabled(!on || m_check->isChecked());
}

bool TDateTimePicker::Checked() const
{
    // An emptied field counts as no date before it is left, as it shows.
    if (m_showCheckbox && m_edit->isEnabled() && m_edit->text().trimmed().isEmpty()) return false;
    // With the box hidden a picker always counts as checked.
    return !m_showCheckbox || m_check->isChecked();
}

void TDateTimePicker::SetChecked(bool on)
{
    m_check->setChecked(on);
}

QDate TDateTimePicker::Date() const
{
    return m_edit->date();
}

void TDateTimePicker::SetDate(const QDate& date)
{
    m_edit->setDate(date);
}

void KeepDatesInOrder(TDateTimePicker* earlier, TDateTimePicker* later, const std::function<void()>& changed)
{
    // Compares after the move: if the earlier picker is moved to 2024-05-10 while the later shows
    // 2024-05-01, the later is set to 2024-05-10. The other picker's signals are blocked, so its
    // own Changed does not run follow back the other way; changed runs once per move.
    const auto follow = [changed](TDateTimePicker* moved, TDateTimePicker* other, bool movedIsEarlier) {
        const bool outOfOrder =
            movedIsEarlier ? other->Date() < moved->Date() : moved->Date() < other->Date();
        if (outOfOrder) {
            const QSignalBlocker block(other);
            other->SetDate(moved->Date());
        }
        if (changed) changed();
    };
    QObject::connect(earlier, &TDateTimePicker::Changed, earlier,
                     [earlier, later, follow] { follow(earlier, later, true); });
    QObject::connect(later, &TDateTimePicker::Changed, later,
                     [earlier, later, follow] { follow(later, earlier, false); });
}
