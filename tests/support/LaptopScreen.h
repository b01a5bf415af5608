#pragma once
// Whether a window fits an ordinary laptop's screen (1366x768 with the
// desktop's title bar) with its default and closing buttons in reach and no
// page that scrolls sideways. Shared by the walks that open windows.
#include <QSize>
#include <QString>

class QWidget;

extern const QSize kLaptopScreen;
// The desktop's title bar, which the offscreen platform does not draw.
extern const int kLaptopTitleBar;

// "" when the window fits; else what does not (its size, the least size its
// layout allows, the buttons off the screen, the pages too wide). A dialog
// must fit under the desktop's title bar whether or not it is maximized (the
// operator may restore it); the main window, maximized, takes the whole screen.
enum class TLaptopWindow
{
    Dialog,
    Main
};
QString LaptopMisfit(QWidget* window, TLaptopWindow kind = TLaptopWindow::Dialog);
// "" when the widget is on the laptop's screen and not hidden by the window's
// scrolling; else why not.
QString OffLaptopScreen(QWidget* window, QWidget* widget);

// True when the program runs on the laptop's screen (the offscreen platform
// configured to 1366x768).
bool OnLaptopScreen();
// Runs the named test ("Suite.Name") again as a child of this program on a
// 1366x768 offscreen screen, which is chosen before the application starts;
// the child's failures fail the calling test.
void RunOnLaptopScreen(const char* test, int timeoutMs = 120000);
