#pragma once
// What the SMS window and the e-mail composer share: the pause row, the
// gauge, the row of the insert menu, "Wyślij wiadomość" and "Zamknij", the
// insert menu popped up under a control, and the gauge driven by a bulk run.
#include <QPoint>
#include <QString>
#include <functional>

class QCheckBox;
class QDialog;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;
class TSpeedButtonEx;

struct TMessageWindowRows
{
    QCheckBox* pause = nullptr;       // "CheckBox2"
    QSpinBox* seconds = nullptr;      // "SpinEdit1", 1 to 60
    QProgressBar* gauge = nullptr;    // "Gauge1", hidden
    TSpeedButtonEx* insert = nullptr; // "SpeedButtonEx18"
    TSpeedButtonEx* send = nullptr;   // "SpeedButtonEx16"
    QPushButton* close = nullptr;     // "OkBtn", accepts the window
};
// Adds the rows at the bottom of Layout; the insert button pops up *Menu (as
// it is at the click) under itself.
TMessageWindowRows AddMessageWindowRows(QDialog* window, QVBoxLayout* layout, const QString& pauseCaption,
                                        QMenu* const* menu);

// Shows the gauge over Count rows and returns the progress callback of a bulk run.
std::function<void(int done)> StartBulkGauge(QProgressBar* gauge, int count);
