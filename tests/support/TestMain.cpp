// One main for every test executable: a QApplication on the offscreen
// platform, so window tests and plain tests share the same set-up.
#include "tests/support/TestMain.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

void KeepTsanChildren();

namespace {
QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns on every opacity step of a fade; thousands of
// those lines would push a failing test's own report out of the log.
void DropOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}
} // namespace

std::function<int(const QStringList& args)>& TestMainOwnOptions()
{
    static std::function<int(const QStringList&)> read;
    return read;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    KeepTsanChildren();
    previousHandler = qInstallMessageHandler(DropOffscreenNoise);
    // What the program writes for its user goes to the test's own folder,
    // never the home folder of whoever runs the tests; tools started from a
    // test inherit it.
    QTemporaryDir userData;
    qputenv("XDG_DATA_HOME", QFile::encodeName(userData.path()));
    QApplication app(argc, argv);
    if (TestMainOwnOptions()) {
        QStringList own = app.arguments();
        own.removeIf([](const QString& a) { return a.startsWith(QLatin1String("--gtest_")); });
        const int status = TestMainOwnOptions()(own);
        if (status >= 0) return status;
    }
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
