#pragma once
// The node and flexibility point editor: every column of a WW, PE or WWP row
// of Wezly, with the ownership and line-kind rules of WezlyDane. The list
// points the editor's live query at the row (OpenRow), shows it and posts on
// result 1 ("Zapisz") or cancels on 2 ("Anuluj"); the editor never posts.
#include "core/forms/FieldBinder.h"
#include "core/forms/FormEx.h"

#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TQuery;

class TFormWezlyDodaj : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormWezlyDodaj(QWidget* parent = nullptr);
    ~TFormWezlyDodaj() override;

    // The live row: "select * from Wezly where W_INDEX=" id; 0 inserts a new
    // row with its zeros, another id edits that row. Sets the caption.
    void OpenRow(int wIndex);
    TQuery* Query() const { return m_query.get(); }

    // The control of a column (line edit, combo, check box or memo).
    QWidget* Control(const TDbColumn& field) const { return m_binder.Control(field); }
    QComboBox* Combo(const TDbColumn& field) const;
    QLineEdit* Edit(const TDbColumn& field) const;
    QCheckBox* Check(const TDbColumn& field) const;

    QComboBox* ComboRodzaj = nullptr;      // W_WLASNOSCSTRUKTURY
    QComboBox* ComboRodzajLinii = nullptr; // W_POL_RODZAJ
    QGroupBox* GroupBezprzewodowa = nullptr;
    QGroupBox* GroupKablowa = nullptr;
    QLabel* PanelTeryt = nullptr;
    QToolButton* WklejWspBtn = nullptr;
    QToolButton* WklejPunktBtn = nullptr;
    QPlainTextEdit* MemoPunkty = nullptr;
    QPushButton* ZapiszBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

    // The clipboard pastes, as their buttons run them.
    void PasteCoordinates();
    void PasteBreakPoint();
    // The clear button beside a column's list.
    QToolButton* ClearButton(const TDbColumn& field) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    QWidget* buildNodeBox();
    QWidget* buildAddressBox();
    QWidget* buildParamsBox();
    QWidget* buildLineBoxes();
    QWidget* buildWirelessBox();
    QWidget* buildCableBox();
    QWidget* buildButtons();
    // A line edit, a check box, a chosen-only list or a row list bound to a column.
    QLineEdit* text(const TDbColumn& field, int maxLength = 0);
    QCheckBox* check(const TDbColumn& field, const QString& caption);
    QComboBox* choice(const TDbColumn& field, const QStringList& items, bool clearable);
    QComboBox* nodeChoice(const TDbColumn& field, bool clearable);
    // The combo with its clear button in one row.
    QWidget* withClear(QComboBox* combo, const TDbColumn& field);
    void fillCandidates();
    void applyOwnership();
    void applyLineKind();
    void zapisz();

    std::unique_ptr<TQuery> m_query;
    TFieldBinder m_binder;
    struct ChoiceEntry
    {
        TDbColumn field;
        QComboBox* combo = nullptr;
        QToolButton* clear = nullptr;
        bool rows = false; // items are rows of Wezly (key in the data)
    };
    std::vector<ChoiceEntry> m_choices;
    // Controls the ownership choice enables, by column.
    QWidget* control(const TDbColumn& field) const;
};
