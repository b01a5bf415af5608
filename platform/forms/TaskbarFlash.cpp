#include "platform/forms/TaskbarFlash.h"

#include <QApplication>
#include <QWidget>

void FlashTaskbarEntry(std::function<QWidget*()> window, int ms)
{
    // Without a widget application there is no window to flash.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !window) return;
    QMetaObject::invokeMethod(
        app,
        [window = std::move(window), ms] {
            if (QWidget* w = window()) QApplication::alert(w->window(), ms);
        },
        Qt::QueuedConnection);
}
