#pragma once
// What the router units ask of the main window: set by InstallProgramHooks
// and the router bar, and by tests. An unset hook does nothing.
#include "core/OperatorCallbacks.h"

#include <QColor>
#include <QDateTime>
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
    // The INTRUX bar's state lamp: its colour and, when not empty, its hint
    // (user-interface thread).
    std::function<void(const QColor& color, const QString& hint)> intruxLampShow;
    // The main window's scripts bar shown or hidden ("Pokaż pasek Skrypty" of
    // the script templates window); unset while the bar does not exist.
    std::function<void(bool show)> showScriptsBar;
    // The text-variable picker of the script templates' "Wstaw zmienną" (kind
    // "Skrypty"): true and the chosen token when the operator picked one.
    // Unset: the missing-part error.
    std::function<bool(const QString& kind, QString* token)> pickTextVariable;
    // The clock of the exports' and router files' date lines; unset: the system clock.
    std::function<QDateTime()> now;
};

TNetworkHooks& NetworkHooks();
// NetworkHooks().now, or the current date and time.
QDateTime NetworkNow();
