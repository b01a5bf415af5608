#pragma once
// The field an operator types a date into. The text is read as written
// ("rrrr-mm-dd" or "dd.mm.rrrr") when the operator leaves the field or
// presses Enter: a day that does not exist, a month past 12 or a date out of
// the field's range is refused there with the reason, and the text stays for
// mending. It is never turned into a neighbouring day or the previous value,
// as a section-stepping date box does with "2026-02-30".
#include <QDate>
#include <QLineEdit>

class QDateTime;

class TDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // The day the field shows: a typed text that reads and lies in the range
    // counts before the field has taken it, since a toolbar button or a
    // shortcut runs with the focus still in the field. With a refused text in
    // it, the last day the field read.
    QDate date() const;
    // Shows the date; one out of the range is brought into it, as set by the program.
    void setDate(const QDate& date);
    QDate minimumDate() const { return m_min; }
    QDate maximumDate() const { return m_max; }
    void setMinimumDate(const QDate& date);
    void setMaximumDate(const QDate& date);
    void setMaximumDateTime(const QDateTime& moment);
    void setDateRange(const QDate& min, const QDate& max);

    // An empty text means "no date" (a date with a tick box); otherwise refused.
    void SetEmptyAllowed(bool on) { m_emptyAllowed = on; }
    // The caption the messages name; without one, the label beside the field.
    void SetFieldName(const QString& name) { m_fieldName = name; }
    QString FieldName() const;

    // Why the text cannot be taken (Polish); empty when it reads.
    QString Problem() const;
    // Takes the text when it reads (dateChanged or Emptied), true; otherwise
    // tells the operator why, keeps the text, focuses the field, false.
    bool Confirm();

    // Wide enough for a whole date beside the calendar button: squeezed in a
    // list's filter bar, the field showed only "-14".
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void dateChanged(const QDate& date);
    // An empty text was confirmed in a field that allows it.
    void Emptied();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool take();
    void refuse(const QString& problem);
    void showDate();
    void popUpCalendar();

    QDate m_date;
    QDate m_min;
    QDate m_max;
    bool m_emptyAllowed = false;
    QString m_fieldName;
    QString m_told; // the refused text already told, so leaving the field and Zapisz say it once
};

// Confirms every date field of the window (Window's own, not its child
// windows'); false after the first refused one was told and focused. A
// window's save refuses to go on while a field holds a date it cannot read.
bool ConfirmDateFields(QWidget* window);
