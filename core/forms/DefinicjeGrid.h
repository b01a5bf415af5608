#pragma once
#include "core/Amount4.h"
// A grid editing a shared dataset in place, with its navigator: each
// dictionary of the dictionaries window, the script templates, the device
// editor's notes. The window binds it while it is shown.
#include "core/forms/QueryModel.h"

#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <map>

class QToolButton;
class TQuery;

// The dataset model made editable: a cell edit puts the row in edit state and
// sets the field; the navigator or Enter posts it. A number column takes only
// a text the program's amount reader reads (core/AmountText.h), to the
// column's decimals; any other is refused with why (Refusal, the message box).
class TDictionaryModel : public TQueryModel
{
    Q_OBJECT
public:
    using TQueryModel::TQueryModel;
    QStringList ReadOnlyFields;
    // A dictionary's rule for a number column: below Min is refused; above Max
    // is refused, or with Clamp stored as Max and the operator told so.
    struct TRange
    {
        Amount4 Min, Max;
        bool Clamp = false;
    };
    std::map<QString, TRange> Ranges;
    // What the last edit stored other than typed (a clamped value), told to the operator; empty when none.
    QString Note;
    // Why the last edit was refused (a number column whose text does not read); empty when it was taken.
    QString Refusal;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Tells the views the current row changed (its edit buffer).
    void CurrentRowChanged();
};

enum class TNavButton
{
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};

// The grid view, telling whether a cell editor is open.
class TDictionaryView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
};

class TDictionaryGrid : public QWidget
{
    Q_OBJECT
public:
    TDictionaryGrid(const QString& name, const QString& title, std::vector<TQueryColumn> columns,
                    QWidget* parent = nullptr);

    // Pick lists of columns (free text allowed).
    std::map<QString, QStringList> PickLists;
    QStringList ReadOnlyFields;
    std::map<QString, TDictionaryModel::TRange> Ranges;
    QString KeyField; // kept by "Odśwież" and the re-read on showing
    TQueryModel::Formatter Formatter;
    // Runs before the navigator's action; false stops it (the deletion guards).
    std::function<bool(TNavButton)> BeforeAction;
    // After any navigator click.
    std::function<void()> AfterAction;
    // Focus going elsewhere than the grid and its cell editor posts a pending edit.
    bool PostWhenLeft = false;

    // Binds to the dataset (nullptr unbinds).
    void Bind(TQuery* query);
    TQuery* Query() const { return m_query; }
    void Click(TNavButton button);
    QToolButton* Button(TNavButton button) const;
    // Enables the buttons for the dataset's state (after an edit started outside the grid).
    void UpdateButtons() { updateButtons(); }
    // The hint of each navigator button.
    static QString Hint(TNavButton button);
    // Puts the text of an open cell editor into the row (or drops it) and
    // closes the editor; false when the row refused the text (the cell opens again with it).
    bool CommitEditor(bool keepText = true);
    // Opens the cell again with the text the row refused.
    void ReopenRefused(const QModelIndex& index, const QString& typed);
    // Stores the row being edited with what its open cell holds; a row the
    // database refuses raises, and stays in edit; false when the open cell's
    // text was refused (nothing posted, the cell open again).
    bool PostPending();
    // A key typed in a cell editor: the row counts as changed.
    void EditorTyped();

    TDictionaryView* Grid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void act(TNavButton button);
    void focusMoved(QWidget* now);
    int firstEditableColumn() const;
    void updateButtons();
    // The window owns the dataset and may destroy it before its base class
    // hides the window during teardown: the hide must find it gone.
    QPointer<TQuery> m_query;
    TDictionaryModel* m_model = nullptr;
    TViewLink* m_link = nullptr;
    std::vector<TQueryColumn> m_columns;
    std::map<TNavButton, QToolButton*> m_buttons;
    bool m_typed = false; // a cell editor holds text not yet in the row
};
