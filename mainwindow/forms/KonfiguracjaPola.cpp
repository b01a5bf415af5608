/*
 * Builds the settings dialog's editors from the key table and moves values between them and the
 * stored settings. BuildPage makes one editor per key of a page through makeEditor, which records
 * it by key in m_fields (radio groups also in m_radios), and every later call finds its editor
 * there; a key with no editor is never filled or read. SetValues keeps the values it got in
 * m_loaded. Values starts from that copy, so keys without an editor pass through unchanged, and
 * ValuesOver and IncompleteField compare the editors against it to tell what the operator changed.
 */
#include "mainwindow/forms/KonfiguracjaPola.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A row of an editor with buttons beside it (folders, printers).
QWidget* withButtons(QWidget* editor, std::initializer_list<QToolButton*> buttons, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    // Zero margins keep the row aligned with plain editors in the same form column; the editor's
    // stretch of 1 takes the spare width so the buttons keep their natural size.
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(editor, 1);
    for (QToolButton* b : buttons)
        l->addWidget(b);
    return row;
}

QToolButton* smallButton(const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    return b;
}

} // namespace

// Creates the widget for the key's control, names it after the key and records it in m_fields; a
// duplicate key would replace the earlier entry in the hash. Hidden keys get no widget and return
// null, so BuildPage skips them and Values keeps their loaded value.
QWidget* TKonfFields::makeEditor(const TKonfKey& k, QWidget* parent)
{
    QWidget* editor = nullptr;
    switch (k.Control) {
    case TKonfControl::Check:
        editor = new QCheckBox(k.Caption, parent);
        break;
    case TKonfControl::Spin: {
        auto* spin = new QSpinBox(parent);
        // QSpinBox clamps what SetValues gives it, so a stored number outside Min..Max shows, and
        // is read back, as the nearest bound.
        spin->setRange(k.Min, k.Max);
        editor = spin;
        break;
    }
    case TKonfControl::Edit:
    case TKonfControl::Password:
    case TKonfControl::Folder: {
        auto* edit = new QLineEdit(parent);
        if (k.Control == TKonfControl::Password) edit->setEchoMode(QLineEdit::Password);
        // A MaxLength of 0 or less leaves QLineEdit's own limit.
        if (k.MaxLength > 0) edit->setMaxLength(k.MaxLength);
        edit->setPlaceholderText(k.Hint);
        // A mask is checked at the save (IncompleteField), naming the field;
        // as a validator it dropped keys and left another number shown.
        editor = edit;
        break;
    }
    case TKonfControl::Memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setFixedHeight(64);
        editor = memo;
        break;
    }
    case TKonfControl::Combo: {
        auto* combo = new QComboBox(parent);
        combo->addItems(k.Items);
        editor = combo;
        break;
    }
    case TKonfControl::Radio: {
        auto* box = new QGroupBox(k.Caption, parent);
        auto* l = new QGridLayout(box);
        auto* group = new QButtonGroup(box);
        // More than three choices in a row would widen the page past a laptop's
        // screen: they go in two columns.
        const int columns = k.Items.size() > 3 ? 2 : int(k.Items.size());
        for (int i = 0; i < k.Items.size(); ++i) {
            auto* b = new QRadioButton(k.Items[i], box);
            // The button id is the item's index, which SetValues and Values map to and from the
            // stored number.
            group->addButton(b, i);
            l->addWidget(b, i / columns, i % columns);
        }
        // The stretch on the column after the last button keeps the buttons packed to the left.
        l->setColumnStretch(columns, 1);
        m_radios.insert(k.Key, group);
        editor = box;
        break;
    }
    // Printer and file name are shown in a framed label the operator cannot type into; plain text
    // shows a name containing markup characters as it is.
    case TKonfControl::Printer:
    case TKonfControl::FileName: {
        auto* label = new QLabel(parent);
        label->setFrameShape(QFrame::StyledPanel);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(120);
        editor = label;
        break;
    }
    case TKonfControl::Hidden:
        return nullptr;
    }
    editor->setObjectName(k.Key);
    m_fields.insert(k.Key, editor);
    return editor;
}

// Groups are found by title within this call; each new group box takes the next cell of the
// two-column grid.
void TKonfFields::BuildPage(int page, QWidget* pageWidget, QGridLayout* grid)
{
    QHash<QString, QFormLayout*> forms;
    // Counting starts after what the grid already holds: with three widgets there, the first new
    // group lands at row 1, column 1 (3 / 2, 3 % 2) and the next at row 2, column 0.
    int nextSlot = grid->count();
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        if (k.Page != page) continue;
        QWidget* editor = makeEditor(k, pageWidget);
        if (!editor) continue;
        // A reference into the hash, so the first key of a group creates its box and later keys
        // reuse it; an empty group title gives an untitled plain widget.
        QFormLayout*& form = forms[k.Group];
        if (!form) {
            QWidget* box = nullptr;
            if (k.Group.isEmpty())
                box = new QWidget(pageWidget);
            else
                box = new QGroupBox(k.Group, pageWidget);
            form = new QFormLayout(box);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            // Registered under "page|title" so Group(page, title) can return it later.
            m_groups.insert(groupId(page, k.Group), box);
            grid->addWidget(box, nextSlot / 2, nextSlot % 2, Qt::AlignTop);
            ++nextSlot;
        }
        QWidget* field = editor;
        if (k.Control == TKonfControl::Folder) {
            auto* edit = static_cast<QLineEdit*>(editor);
            QToolButton* pick = smallButton(QStringLiteral("..."), pageWidget);
            QToolButton* clear = smallButton(QStringLiteral("X"), pageWidget);
            // The editor is the connection's context, so the handler is dropped with it; an empty
            // answer, or no ChooseFolder set, leaves the text as it was.
            connect(pick, &QToolButton::clicked, edit, [this, edit] {
                const QString folder = ChooseFolder ? ChooseFolder() : QString();
                if (!folder.isEmpty()) edit->setText(folder);
            });
            connect(clear, &QToolButton::clicked, edit, &QLineEdit::clear);
            field = withButtons(edit, {pick, clear}, pageWidget);
        } else if (k.Control == TKonfControl::Printer) {
            auto* label = static_cast<QLabel*>(editor);
            QToolButton* pick = smallButton(QStringLiteral("..."), pageWidget);
            QToolButton* clear = smallButton(QStringLiteral("X"), pageWidget);
            connect(pick, &QToolButton::clicked, label, [this, label] {
                const QString printer = ChoosePrinter ? ChoosePrinter() : QString();
                if (!printer.isEmpty()) label->setText(printer);
            });
            connect(clear, &QToolButton::clicked, label, &QLabel::clear);
            field = withButtons(label, {pick, clear}, pageWidget);
        } else if (!k.After.isEmpty() || k.Special == TKonfSpecial::SuffixMonthYear) {
            auto* after = new QLabel(k.After, pageWidget);
            m_after.insert(k.Key, after);
            auto* row = new QWidget(pageWidget);
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(editor, 1);
            l->addWidget(after);
            field = row;
        }
        // RowExtras is asked for every key; its widgets go right of the whole field, around any
        // buttons or after-label already added.
        if (const QList<QWidget*> extras = RowExtras ? RowExtras(k, pageWidget) : QList<QWidget*>();
            !extras.isEmpty()) {
            auto* row = new QWidget(pageWidget);
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(field, 1);
            for (QWidget* w : extras)
                l->addWidget(w);
            field = row;
        }
        // A check box and a radio group carry their own caption, so they take a full-width row
        // without a label.
        if (k.Control == TKonfControl::Check || k.Control == TKonfControl::Radio)
            form->addRow(field);
        else
            form->addRow(k.Caption, field);
    }
}

void TKonfFields::SetValues(const TKonfValues& values)
{
    m_loaded = values;
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        QWidget* w = m_fields.value(k.Key);
        if (!w) continue;
        const QVariant v = values.value(k.Key, k.Default);
        if (auto* check = qobject_cast<QCheckBox*>(w))
            check->setChecked(k.Special == TKonfSpecial::IntCheck ? v.toInt() == 1 : v.toBool());
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            spin->setValue(v.toInt());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(v.toString());
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            memo->setPlainText(v.toString());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(qMax(0, combo->findText(v.toString())));
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(v.toString());
        else if (QButtonGroup* group = m_radios.value(k.Key)) {
            // With RadioPlusOne a stored 1 selects button 0; an index with no button, such as 0
            // stored here, falls back to the first button.
            const int index = k.Special == TKonfSpecial::RadioPlusOne ? v.toInt() - 1 : v.toInt();
            if (QAbstractButton* b = group->button(index))
                b->setChecked(true);
            else if (QAbstractButton* first = group->button(0))
                first->setChecked(true);
        }
    }
}

TKonfValues TKonfFields::Values() const
{
    TKonfValues values = m_loaded;
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        QWidget* w = m_fields.value(k.Key);
        if (!w) continue;
        if (auto* check = qobject_cast<QCheckBox*>(w))
            values[k.Key] = k.Special == TKonfSpecial::IntCheck ? QVariant(check->isChecked() ? 1 : 0)
                                                                : QVariant(check->isChecked());
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            values[k.Key] = spin->value();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            // The reader's form: every tax file and printout reads the id as stored.
            values[k.Key] =
                k.Read && !edit->isReadOnly() ? k.Read(edit->text()).value_or(edit->text()) : edit->text();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            values[k.Key] = memo->toPlainText();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            values[k.Key] = combo->currentText();
        else if (auto* label = qobject_cast<QLabel*>(w))
            values[k.Key] = label->text();
        else if (QButtonGroup* group = m_radios.value(k.Key)) {
            // With nothing checked, checkedId is -1 and counts as the first button: 0, or 1 with
            // RadioPlusOne.
            const int index = qMax(0, group->checkedId());
            values[k.Key] = k.Special == TKonfSpecial::RadioPlusOne ? index + 1 : index;
        }
    }
    return values;
}

// Example: loaded A=1, the operator changes only B, and another workstation stored A=2 meanwhile;
// the result keeps A=2 and takes the new B. A key missing from m_loaded, shown from its Default,
// is always written.
TKonfValues TKonfFields::ValuesOver(const TKonfValues& stored) const
{
    TKonfValues out = stored;
    const TKonfValues edited = Values();
    // Compared as text: a stored "1" and a checked box are the same setting.
    for (auto it = edited.cbegin(); it != edited.cend(); ++it)
        if (!m_loaded.contains(it.key()) || it.value().toString() != m_loaded.value(it.key()).toString())
            out[it.key()] = it.value();
    return out;
}

const TKonfKey* TKonfFields::IncompleteField() const
{
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        // Only keys with a mask or a reader are checked; the first failing key in table order is
        // returned as a pointer into the key table.
        if (k.Mask.isEmpty() && !k.Read) continue;
        const auto* edit = qobject_cast<const QLineEdit*>(m_fields.value(k.Key));
        // A read-only field is not saved: its stored value stays whatever it is.
        if (!edit || edit->isReadOnly()) continue;
        // A value an earlier version stored, left as it was shown, is not
        // written again: it stays refused where it is used, and never keeps
        // the operator from saving the settings he did change.
        if (edit->text() == m_loaded.value(k.Key, k.Default).toString()) continue;
        if (!KonfMaskFits(k, edit->text()) || (k.Read && !k.Read(edit->text()))) return &k;
    }
    return nullptr;
}

// Text and number editors stay readable and copyable when read-only; check boxes, combos, radio
// groups and labels are disabled instead.
void TKonfFields::setEditorReadOnly(QWidget* w, bool readOnly)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setReadOnly(readOnly);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setReadOnly(readOnly);
    else if (auto* spin = qobject_cast<QSpinBox*>(w))
        spin->setReadOnly(readOnly);
    else
        w->setEnabled(!readOnly);
}

void TKonfFields::SetGlobalsReadOnly(bool readOnly)
{
    // Only Global-scope keys change; Values still reads their editors, and ValuesOver writes them
    // only if their text differs from what was loaded.
    for (const TKonfKey& k : KonfiguracjaKeys()) {
        if (k.Scope != TKonfScope::Global) continue;
        if (QWidget* w = m_fields.value(k.Key)) setEditorReadOnly(w, readOnly);
    }
}
