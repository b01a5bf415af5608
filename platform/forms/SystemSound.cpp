#include "platform/forms/SystemSound.h"

#include <QApplication>

void PlayDefaultSound()
{
    // Under a plain QCoreApplication the bell's platform does not exist.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}
