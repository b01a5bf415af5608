#include "platform/forms/ForegroundWindow.h"

#include <QApplication>
#include <QWidget>

QString ForegroundWindowCaption()
{
    // A program without windows has none in front.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return QString();
    QWidget* w = QApplication::activeWindow();
    return w ? w->windowTitle() : QString();
}
