// One main for every test executable: a QApplication on the offscreen
// platform, so window tests and plain tests share the same set-up.
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"

#include <QApplication>
#include <gtest/gtest.h>

void KeepTsanChildren();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepTsanChildren();
    QApplication app(argc, argv);
    InstallProgramHooks();
    // Window tests show the main window on databases without a seller name;
    // the test of that rule sets the hook itself.
    MainWindowHooks().askForCompanyName = nullptr;
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Workers a test left running end before the application and its session go.
    StopAndJoinWorkers();
    return rc;
}
