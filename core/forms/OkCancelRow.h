#pragma once
// The closing row of a dialog: its default button and "Anuluj" at the right.
#include <QString>
#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;

struct TOkCancelRow
{
    QPushButton* ok = nullptr;     // "OkBtn", the default button
    QPushButton* cancel = nullptr; // "CancelBtn", rejects the dialog
};

// Adds the row at the bottom of Layout; the first button runs OnOk.
TOkCancelRow AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& okCaption,
                            const std::function<void()>& onOk);
