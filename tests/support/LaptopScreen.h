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

// "" when the window fits; else what does not (its size, the buttons off the
// screen, the pages too wide).
QString LaptopMisfit(QWidget* window);
// "" when the widget is on the laptop's screen and not hidden by the window's
// scrolling; else why not.
QString OffLaptopScreen(QWidget* window, QWidget* widget);
