#include "core/forms/FieldBinder.h"

#include "core/ColumnText.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <optional>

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

void TFieldBinder::DecimalText(QLineEdit* edit, const TDbColumn& field, int maxDecimals)
{
    add(Kind::Text, edit, nullptr, field);
    m_entries.back().decimals = maxDecimals;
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

// In the layout tree under `l`: nullopt when `w` is not in it, else the
// label just before the innermost item holding it that has one ("" if none):
// a field in a row of its own ("Numer" beside the field and its number text).
std::optional<QString> labelBefore(QLayout* l, QWidget* w)
{
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* it = l->itemAt(i);
        std::optional<QString> found;
        if (it->widget() == w)
            found = QString();
        else if (it->layout())
            found = labelBefore(it->layout(), w);
        if (!found) continue;
        if (found->isEmpty() && i > 0)
            if (auto* label = qobject_cast<QLabel*>(l->itemAt(i - 1)->widget()))
                found = label->text().trimmed();
        return found;
    }
    return std::nullopt;
}

// The caption of a control: the label before it in its layout, else before
// the plain row widget holding it ("Szerokość geogr., Długość geogr." before
// both fields and their button), else the column.
QString captionOf(QWidget* w, const QString& column)
{
    for (QWidget* at = w; at && at->parentWidget() && at->parentWidget()->layout(); at = at->parentWidget()) {
        QString text = labelBefore(at->parentWidget()->layout(), at).value_or(QString());
        if (text.endsWith(QLatin1Char(':'))) text.chop(1);
        if (!text.isEmpty()) return text;
        // Only a plain row widget is climbed: a box, a page or a window has labels of its own.
        const QWidget* row = at->parentWidget();
        if (row->isWindow() || row->metaObject() != &QWidget::staticMetaObject) break;
    }
    return column;
}

// A column the operator types a number into (not a box's or a list's own value).
bool typedNumber(const TField& f)
{
    return IsNumericFieldType(f.DataType) && f.DataType != ftBoolean;
}

// Whether the column of `f` may hold NULL, as the table declares it.
bool nullable(const TQuery& q, const TField& f)
{
    if (f.Origin.isEmpty() || f.OriginName.isEmpty()) return false;
    return q.Session()->GetQueryValueAsString(
               QStringLiteral("select IS_NULLABLE from information_schema.COLUMNS where "
                              "TABLE_SCHEMA=database() and TABLE_NAME=:p1 and COLUMN_NAME=:p2"),
               {f.Origin, f.OriginName}) == QLatin1String("YES");
}

} // namespace

QString TFieldBinder::Refusal(const TQuery& q) const
{
    m_refused = nullptr;
    for (const Entry& e : m_entries) {
        if (e.kind == Kind::Check || e.kind == Kind::Radio || e.kind == Kind::Key) continue;
        const QString v = value(e);
        if (v == e.loaded) continue;
        const TField* f = q.FieldByName(e.field);
        if (e.decimals < 0 && !typedNumber(*f)) continue;
        const TColumnText read = e.decimals >= 0
                                     ? ReadDecimalText(captionOf(e.widget, e.field), v, e.decimals)
                                     : ReadColumnText(*f, captionOf(e.widget, e.field), v);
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
        if (e.decimals >= 0)
            f->SetAsString(ReadDecimalText(e.field, v, e.decimals).sql);
        else if (!IsNumericFieldType(f->DataType))
            f->SetAsString(v);
        else if (e.kind == Kind::Check || e.kind == Kind::Radio || e.kind == Kind::Key || !typedNumber(*f))
            // The control's own value (a box's on/off, a list item's key).
            f->SetAsString(v.trimmed().isEmpty() ? QStringLiteral("0") : v);
        else if (v.trimmed().isEmpty() && nullable(q, *f))
            // Emptied where the column may hold no number (a port, an overdue
            // count): none, as the field showed it, not 0.
            f->Clear();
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
