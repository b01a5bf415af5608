#pragma once
// What the router units ask of the main window: set by InstallProgramHooks
// and the router bar, and by tests. An unset hook does nothing.
#include "core/OperatorCallbacks.h"

#include <QColor>
#include <QString>
#include <functional>

struct TNetworkHooks
{
    // The main window's status panel 3, where a MikroTik send reports.
    std::function<void(const QString& text)> sendStatusText;
    // The questions and warnings of the send commands; the windows pass the message box.
    TOperatorCallbacks sendOperatorTalk;
    // The MikroTik state indicator of the router bar: the bar is shown and its
    // poll switch (tag) is 0; its colour and, when not empty, its hint
    // (user-interface thread).
    std::function<bool()> indicatorBarActive;
    std::function<void(const QColor& color, const QString& hint)> indicatorShow;
    // The main window's node list of the device tab: its checks saved and
    // the list filled again after nodes were added, changed or deleted.
    std::function<void()> nodeListChanged;
};

TNetworkHooks& NetworkHooks();
