#pragma once
// "Terminarz": the calendar entry of one subscriber (date and note), opened
// from the main window's subscriber grid.
#include "core/forms/FormEx.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDateTimePicker;
class TQuery;

class TFormTerminarz : public TFormEx
{
    Q_OBJECT
public:
    explicit TFormTerminarz(QWidget* parent = nullptr);
    ~TFormTerminarz() override;

    // The subscriber whose entry is edited (set before showing).
    int UserIndex = 0;
    std::unique_ptr<TQuery> QUserdb;

    QLabel* LabelNazwisko = nullptr; // U_NAZWISKO + " " + U_IMIE
    TDateTimePicker* DateTimePicker1 = nullptr;
    QLineEdit* EditOpis = nullptr; // U_TERMINARZOPIS, at most 150
    QToolButton* ClearBtn = nullptr;
    QPushButton* ZapiszBtn = nullptr;
    QPushButton* AnulujBtn = nullptr;

    void ClearClick();
    void ZapiszClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildUi();
    void open();
};

TFormTerminarz* FormTerminarz();
// Opens the entry of the subscriber modally; true when it was saved. The
// caller re-reads its grid afterwards.
bool ShowTerminarz(int userIndex);
