#include "core/forms/FieldBinder.h"

#include "core/AmountText.h"
#include "core/Query.h"
#include "core/WholeNumberText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

void TFieldBinder::add(Kind kind, QWidget* widget, QButtonGroup* group, const QString& field, int on, int off)
{
    Entry e;
    e.kind = kind;
    e.widget = widget;
    e.group = group;
    e.field = field;
    e.on = on;
    e.off = off;
    m_entries.push_back(e);
}

void TFieldBinder::Text(QLineEdit* edit, const TDbColumn& field)
{
    add(Kind::Text, edit, nullptr, field);
}

void TFieldBinder::Combo(QComboBox* editable, const TDbColumn& field)
{
    add(Kind::Combo, editable, nullptr, field);
}

void TFieldBinder::Memo(QPlainTextEdit* memo, const TDbColumn& field)
{
    add(Kind::Memo, memo, nullptr, field);
}

void TFieldBinder::Check(QCheckBox* box, const TDbColumn& field, int on, int off)
{
    add(Kind::Check, box, nullptr, field, on, off);
}

void TFieldBinder::Radio(QButtonGroup* group, const TDbColumn& field)
{
    add(Kind::Radio, nullptr, group, field);
}

void TFieldBinder::Key(QComboBox* combo, const TDbColumn& field)
{
    add(Kind::Key, combo, nullptr, field);
}

QString TFieldBinder::value(const Entry& e)
{
    switch (e.kind) {
    case Kind::Text:
        return static_cast<QLineEdit*>(e.widget)->text();
    case Kind::Combo:
        return static_cast<QComboBox*>(e.widget)->currentText();
    case Kind::Memo:
        return static_cast<QPlainTextEdit*>(e.widget)->toPlainText();
    case Kind::Check:
        return QString::number(static_cast<QCheckBox*>(e.widget)->isChecked() ? e.on : e.off);
    case Kind::Radio:
        return QString::number(e.group->checkedId());
    case Kind::Key:
        return static_cast<QComboBox*>(e.widget)->currentData().toString();
    }
    return QString();
}

void TFieldBinder::show(const Entry& e, const QString& text)
{
    switch (e.kind) {
    case Kind::Text:
        static_cast<QLineEdit*>(e.widget)->setText(text);
        break;
    case Kind::Combo:
        static_cast<QComboBox*>(e.widget)->setEditText(text);
        break;
    case Kind::Memo:
        static_cast<QPlainTextEdit*>(e.widget)->setPlainText(text);
        break;
    case Kind::Check:
        static_cast<QCheckBox*>(e.widget)->setChecked(text.toInt() == e.on);
        break;
    case Kind::Radio: {
        QAbstractButton* b = e.group->button(text.toInt());
        if (b) {
            b->setChecked(true);
        } else if (QAbstractButton* checked = e.group->checkedButton()) {
            // A value without a button leaves the group empty.
            const bool exclusive = e.group->exclusive();
            e.group->setExclusive(false);
            checked->setChecked(false);
            e.group->setExclusive(exclusive);
        }
        break;
    }
    case Kind::Key: {
        auto* c = static_cast<QComboBox*>(e.widget);
        const int at = c->findData(text);
        c->setCurrentIndex(at >= 0 ? at : 0);
        break;
    }
    }
}

void TFieldBinder::Load(const TQuery& q)
{
    for (Entry& e : m_entries) {
        const TField* f = q.FieldByName(e.field);
        show(e, f->AsString());
        e.loaded = value(e);
        e.cell = q.CurrentCell(f->Index());
        e.cellChanged = q.CellChanged(f->Index());
        e.written = false;
    }
}

namespace {

// The caption of a control: the label before it in its layout, else the column.
QString captionOf(QWidget* w, const QString& column)
{
    if (w && w->parentWidget() && w->parentWidget()->layout()) {
        QLayout* l = w->parentWidget()->layout();
        const int at = l->indexOf(w);
        if (at > 0)
            if (auto* label = qobject_cast<QLabel*>(l->itemAt(at - 1)->widget())) {
                QString text = label->text().trimmed();
                if (text.endsWith(QLatin1Char(':'))) text.chop(1);
                if (!text.isEmpty()) return text;
            }
    }
    return column;
}

// A column the operator types a number into (not a box's or a list's own value).
bool typedNumber(const TField& f)
{
    return IsNumericFieldType(f.DataType) && f.DataType != ftBoolean;
}

} // namespace

TColumnText ReadColumnText(const TField& f, const QString& caption, const QString& text)
{
    TColumnText out;
    qint64 min = 0, max = 0;
    switch (f.DataType) {
    case ftSmallint:
        min = -32768, max = 32767;
        break;
    case ftWord:
        max = 65535;
        break;
    case ftInteger:
    case ftAutoInc:
        min = -2147483648LL, max = 2147483647LL;
        break;
    case ftLargeint:
        min = -999999999999999999LL, max = 999999999999999999LL;
        break;
    default:
        break;
    }
    if (max != 0) {
        // An emptied count is 0, as the column's default.
        const TWholeNumber n = ReadWholeNumber(caption, text, min, max, 0);
        out.reason = n.Reason;
        if (n.Ok()) out.sql = QString::number(n.Value);
        return out;
    }
    // A decimal column: its own decimals; zeros past them change nothing
    // ("52,229700000" pasted into a coordinate of seven).
    const int places = f.DataType == ftBCD ? f.Decimals : 15;
    TAmountTextRules rules = MoneyTextRules();
    rules.maxDecimals = 64;
    rules.currency = places == 2;
    rules.numberWord = places != 2;
    rules.emptyIsZero = true;
    rules.emptyDecimals = true; // "12," is 12
    // A coordinate is never written with thousands grouped: its point is decimal.
    rules.grouping = places <= 3;
    // decimal(M,D) is shown M + 2 wide (sign and point): M - D whole digits.
    rules.maxWholeDigits = f.DataType == ftBCD && f.Size - places - 2 > 0 ? f.Size - places - 2 : 14;
    TAmountRead read = ReadAmountText(text, rules);
    QString fraction = read.fractionDigits;
    while (fraction.size() > places && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (read.ok && fraction.size() > places) {
        read.ok = false;
        read.reason = QStringLiteral("'%1' nie jest poprawną %2: więcej niż %3 po przecinku")
                          .arg(text, rules.numberWord ? QStringLiteral("liczbą") : QStringLiteral("kwotą"),
                               places == 1                  ? QStringLiteral("1 miejsce")
                               : places >= 2 && places <= 4 ? QStringLiteral("%1 miejsca").arg(places)
                                                            : QStringLiteral("%1 miejsc").arg(places));
    }
    if (!read.ok) {
        out.reason = FieldRefusal(caption, read);
        return out;
    }
    QString whole = read.wholeDigits;
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // The digits as typed, not through Amount4: a coordinate keeps all seven.
    out.sql = (read.negative && (whole != QLatin1String("0") || !fraction.isEmpty()) ? QStringLiteral("-")
                                                                                     : QString()) +
              whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
    return out;
}

QString TFieldBinder::Refusal(const TQuery& q) const
{
    m_refused = nullptr;
    for (const Entry& e : m_entries) {
        if (e.kind == Kind::Check || e.kind == Kind::Radio || e.kind == Kind::Key) continue;
        const QString v = value(e);
        if (v == e.loaded) continue;
        const TField* f = q.FieldByName(e.field);
        if (!typedNumber(*f)) continue;
        const TColumnText read = ReadColumnText(*f, captionOf(e.widget, e.field), v);
        if (!read.reason.isEmpty()) {
            m_refused = e.widget;
            return read.reason;
        }
    }
    return QString();
}

QString TFieldBinder::Store(TQuery& q) const
{
    // All or nothing: a refused save leaves the row as it was.
    if (QString refused = Refusal(q); !refused.isEmpty()) return refused;
    for (const Entry& e : m_entries) {
        const QString v = value(e);
        TField* f = q.FieldByName(e.field);
        if (v == e.loaded) {
            if (e.written) q.RestoreCell(f->Index(), e.cell, e.cellChanged);
            e.written = false;
            continue;
        }
        e.written = true;
        if (!IsNumericFieldType(f->DataType))
            f->SetAsString(v);
        else if (e.kind == Kind::Check || e.kind == Kind::Radio || e.kind == Kind::Key || !typedNumber(*f))
            // The control's own value (a box's on/off, a list item's key).
            f->SetAsString(v.trimmed().isEmpty() ? QStringLiteral("0") : v);
        else if (v.trimmed().isEmpty())
            // Emptied: the rules that check the row before the save see it
            // empty ("Proszę wpisać numer klienta"); the column stores 0.
            f->SetAsString(QString());
        else
            // The program's reading, never the server's ("7,5" in a count
            // would be stored as 8, "1O" as 1, "abc" as 0).
            f->SetAsString(ReadColumnText(*f, e.field, v).sql);
    }
    return QString();
}

QWidget* TFieldBinder::RefusedControl() const
{
    return m_refused;
}

QWidget* TFieldBinder::Control(const TDbColumn& field) const
{
    for (const Entry& e : m_entries)
        if (e.field == field) return e.widget;
    return nullptr;
}
