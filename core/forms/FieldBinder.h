#pragma once
// Ties an editor's controls to the columns of its row: fills
// them when the window shows and writes back, at the save, only what the
// operator changed (a number as the program reads it, see Store). A
// control put back to its loaded value after a refused save puts its column
// back as well, so the value abandoned is neither checked nor written.
#include "core/Column.h"

#include <QByteArray>
#include <QString>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TQuery;

class TFieldBinder
{
public:
    // Each row ties a control to a column of the schema (core/Columns.h).
    void Text(QLineEdit* edit, const TDbColumn& field);
    // A number kept in a text column (a radio band in GHz): every key stays,
    // the save reads it as a number column's text is read and stores the
    // reader's form ("5,28" is "5.28"); empty stays empty.
    void DecimalText(QLineEdit* edit, const TDbColumn& field, int maxDecimals);
    void Combo(QComboBox* editable, const TDbColumn& field);
    void Memo(QPlainTextEdit* memo, const TDbColumn& field);
    // Checked writes on, unchecked off.
    void Check(QCheckBox* box, const TDbColumn& field, int on = 1, int off = 0);
    // The buttons' ids are the column's values.
    void Radio(QButtonGroup* group, const TDbColumn& field);
    // The items' data are the column's values; a value without an item shows the first item.
    void Key(QComboBox* combo, const TDbColumn& field);

    void Load(const TQuery& q);
    // A number column takes what the program's readers make of its text
    // (ReadColumnText, core/ColumnText.h), never the server's reading of it. When a changed
    // text does not read nothing is written: "Caption: reason" of the first
    // such, for the editor to show and stay open with what was typed; ""
    // when everything went.
    [[nodiscard]] QString Store(TQuery& q) const;
    // What Store would refuse, writing nothing: for an editor that checks
    // before it closes.
    [[nodiscard]] QString Refusal(const TQuery& q) const;
    // The control the last refusal named, to take the focus; nullptr when none.
    QWidget* RefusedControl() const;
    // The control of a column; nullptr when none.
    QWidget* Control(const TDbColumn& field) const;

private:
    enum class Kind
    {
        Text,
        Combo,
        Memo,
        Check,
        Radio,
        Key
    };
    struct Entry
    {
        Kind kind = Kind::Text;
        QWidget* widget = nullptr;
        QButtonGroup* group = nullptr;
        QString field;
        int on = 1;
        int off = 0;
        int decimals = -1; // a DecimalText's decimals; -1: none
        QString loaded;
        // The column as Load found it in the row's buffer, and whether a
        // Store has written it since (a save the editor then refused).
        QByteArray cell;
        bool cellChanged = false;
        mutable bool written = false;
    };
    void add(Kind kind, QWidget* widget, QButtonGroup* group, const QString& field, int on = 1, int off = 0);
    static QString value(const Entry& e);
    static void show(const Entry& e, const QString& text);
    std::vector<Entry> m_entries;
    mutable QWidget* m_refused = nullptr;
};
