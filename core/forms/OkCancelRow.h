#pragma once
// The closing row of a dialog or an editor: its buttons at the right, "Anuluj" last.
#include <QPointer>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

struct TOkCancelRow
{
    QPushButton* ok = nullptr;     // "OkBtn", the default button
    QPushButton* cancel = nullptr; // "CancelBtn", rejects the dialog
};

// Adds the row at the bottom of Layout; the first button runs OnOk.
TOkCancelRow AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& okCaption,
                            const std::function<void()>& onOk);

// "Zapisz" and "Anuluj" of the document and record editors in a box of their
// own, which the caller places; neither is a default button (Enter moves
// between fields there), and the caller connects both.
QWidget* BuildSaveCancelRow(QWidget* parent, QPushButton** save, QPushButton** cancel);

// A long command that lets events through for its progress keeps its buttons
// off while it runs: a second click would start a nested run inside the
// first one's transaction. The buttons come back on however the run ends.
class TButtonsOffWhileRunning
{
public:
    explicit TButtonsOffWhileRunning(std::initializer_list<QAbstractButton*> buttons);
    ~TButtonsOffWhileRunning();
    TButtonsOffWhileRunning(const TButtonsOffWhileRunning&) = delete;
    TButtonsOffWhileRunning& operator=(const TButtonsOffWhileRunning&) = delete;

private:
    std::vector<QPointer<QAbstractButton>> m_off;
};
