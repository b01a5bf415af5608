#pragma once
// A date field with an optional check box in front: unticked, the date does
// not count (filters of list windows). The field reads typed dates strictly
// (TDateEdit); with the box shown, an empty field unticks it.
#include "core/forms/DateEdit.h"

#include <QDate>
#include <QWidget>
#include <functional>

class QCheckBox;

class TDateTimePicker : public QWidget
{
    Q_OBJECT
public:
    explicit TDateTimePicker(QWidget* parent = nullptr);

    bool ShowCheckbox() const { return m_showCheckbox; }
    void SetShowCheckbox(bool on);
    bool Checked() const;
    void SetChecked(bool on);
    QDate Date() const;
    void SetDate(const QDate& date);

    QCheckBox* CheckBox() const { return m_check; }
    TDateEdit* DateEdit() const { return m_edit; }

signals:
    // The date or the check box changed.
    void Changed();

private:
    QCheckBox* m_check;
    TDateEdit* m_edit;
    bool m_showCheckbox = false;
};

// Keeps Earlier on or before Later: a date moved past the other takes the
// other along (the one the operator moved wins), then Changed runs (a days
// label). Dates set while the pickers' signals are blocked do not couple.
void KeepDatesInOrder(TDateTimePicker* earlier, TDateTimePicker* later,
                      const std::function<void()>& changed = {});
