#pragma once
// A router page of the settings dialog (INTRUX, MikroTik): the list of
// routers, a navigator and the fields of the current router, read from the
// data module's shared dataset while the dialog is shown and written to it
// only by "Zapisz".
#include "core/Column.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QButtonGroup;
class QTableView;
class QToolButton;
class QStandardItemModel;
class TQuery;

struct TRouterField
{
    enum Kind
    {
        Text,
        Password,
        Digits,    // digits only
        Bandwidth, // digits, "M" and "k"
        CidrMask,  // 0..32, a leading "/" dropped: CidrMaskBits
        Check,     // "1" checked, "0" not
        Radio,     // Items stored as Values
        Choice,    // selection only from Items
        Wan,       // a WAN_INDEX chosen by its WAN_NAZWA
        Memo
    };
    TDbColumn Field;
    const char* Caption;
    Kind Type = Text;
    QStringList Items = {};
    QStringList Values = {};
    const char* Group = "";
    const char* EmptyBecomes = nullptr; // completion on leaving the field
    qint64 Min = 0, Max = 2147483647;   // a Digits field's range
};

class TKonfRouterPage : public QWidget
{
    Q_OBJECT
public:
    // The list shows the name column and greys the rows whose active column is 0.
    TKonfRouterPage(const QString& gridName, const TDbColumn& keyField, const TDbColumn& nameField,
                    const TDbColumn& activeField, std::vector<TRouterField> fields,
                    QWidget* parent = nullptr);

    // Binds to the dataset and takes a copy of its routers (nullptr unbinds
    // and forgets what was queued).
    void Bind(TQuery* query);
    TQuery* Dataset() const { return m_query; }
    // The navigator's posts and deletes only queue: the dataset is written by
    // WritePending (in "Zapisz"'s transaction), each edited router with the
    // fields the operator changed only, so another workstation's values of
    // the rest stay. DropPending forgets the queue and re-reads the dataset.
    void WritePending();
    void DropPending();
    // The first changed number or bandwidth that does not read, naming the
    // router and the field; empty when everything reads. Checked before
    // "Zapisz" writes anything, as a typed key is kept and never dropped.
    QString Refusal() const;

    QTableView* Grid = nullptr;
    // previous, next, insert, delete, edit, post, cancel
    QToolButton* Nav[7] = {};
    QWidget* Editor(const QString& field) const { return m_editors.value(field); }

private:
    struct TRow
    {
        QString Key; // empty for a router inserted here
        QHash<QString, QString> Values;
        QHash<QString, QString> Stored; // as read; empty for an inserted one
    };
    const TRow* shownRow() const;
    void commitBuffer();
    void moveTo(int row);
    void fillGrid();
    void showRecord();
    void fieldEdited(const QString& field, const QString& value);
    void fillWanList();
    QWidget* makeEditor(const TRouterField& f);

    TDbColumn m_keyField;
    TDbColumn m_nameField;
    TDbColumn m_activeField;
    std::vector<TRouterField> m_fields;
    QHash<QString, QWidget*> m_editors;
    QHash<QString, QButtonGroup*> m_radios;
    TQuery* m_query = nullptr;
    QStandardItemModel* m_model = nullptr;
    std::vector<TRow> m_rows;
    int m_cur = -1;
    // The router being edited or inserted (not in m_rows yet when inserted).
    std::optional<TRow> m_buffer;
    bool m_bufferNew = false;
    QStringList m_deleted; // keys of stored routers deleted here
    bool m_showing = false;
    bool m_filling = false;
};

// A router field's text as its reader reads it: a whole number (a port, a
// percentage; an emptied number column is 0), a bandwidth as RouterOS takes
// it ("2048k", "10M", digits); `stored` is the column's value, else `reason`
// names the field.
struct TRouterFieldRead
{
    QString stored;
    QString reason;
};
TRouterFieldRead ReadRouterField(const TRouterField& f, const QString& text, bool numberColumn);

// The two pages' fields.
std::vector<TRouterField> IntruxRouterFields();
std::vector<TRouterField> MikrotikRouterFields();
