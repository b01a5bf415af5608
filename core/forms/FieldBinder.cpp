#include "core/forms/FieldBinder.h"

#include "core/AmountText.h"
#include "core/Funkcje.h"
#include "core/Query.h"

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

} // namespace

QString TFieldBinder::Store(TQuery& q) const
{
    QString refusal;
    for (const Entry& e : m_entries) {
        const QString v = value(e);
        TField* f = q.FieldByName(e.field);
        if (v == e.loaded) {
            if (e.written) q.RestoreCell(f->Index(), e.cell, e.cellChanged);
            e.written = false;
            continue;
        }
        if (!IsNumericFieldType(f->DataType) || f->DataType == ftBoolean || e.kind == Kind::Check ||
            e.kind == Kind::Radio) {
            e.written = true;
            const bool numeric = IsNumericFieldType(f->DataType);
            f->SetAsString(numeric && v.trimmed().isEmpty() && e.kind == Kind::Key ? QStringLiteral("0") : v);
            continue;
        }
        if (v.trimmed().isEmpty()) {
            e.written = true;
            f->SetAsString(e.kind == Kind::Key ? QStringLiteral("0") : v);
            continue;
        }
        // The program's reader, never the server's reading of the text
        // ("7,5" in a count of days is refused, not stored as 8; "1O" not as 1).
        const bool decimal = f->DataType == ftBCD || f->DataType == ftFloat || f->DataType == ftCurrency;
        TAmountTextRules rules = decimal ? MoneyTextRules() : WholeNumberRules();
        rules.sign = true;
        rules.currency = false;
        // Decimals past the column's that are zeros change nothing ("52.2297000000").
        const int places = !decimal ? 0 : f->DataType == ftBCD ? f->Decimals : 30;
        if (decimal) rules.maxDecimals = 64;
        if (places == 0) rules.numberWord = true;
        TAmountRead read = ReadAmountText(v, rules);
        QString fraction = read.fractionDigits;
        while (fraction.size() > places && fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (read.ok && fraction.size() > places) {
            read.ok = false;
            read.reason = QStringLiteral("'%1' nie jest poprawną %2: więcej niż %3 po przecinku")
                              .arg(v, rules.numberWord ? QStringLiteral("liczbą") : QStringLiteral("kwotą"),
                                   places == 1                  ? QStringLiteral("1 miejsce")
                                   : places >= 2 && places <= 4 ? QStringLiteral("%1 miejsca").arg(places)
                                                                : QStringLiteral("%1 miejsc").arg(places));
        }
        if (!read.ok) {
            if (refusal.isEmpty()) refusal = FieldRefusal(captionOf(e.widget, e.field), read);
            continue; // the row keeps what it had; the save is refused
        }
        // The digits as typed: a column of more than four decimals (a
        // coordinate) keeps all of them.
        e.written = true;
        f->SetAsString((read.negative ? QStringLiteral("-") : QString()) + read.wholeDigits +
                       (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction));
    }
    return refusal;
}

QWidget* TFieldBinder::Control(const TDbColumn& field) const
{
    for (const Entry& e : m_entries)
        if (e.field == field) return e.widget;
    return nullptr;
}
