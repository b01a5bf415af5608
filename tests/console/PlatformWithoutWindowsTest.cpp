// The benches and the command-line tools run a plain QCoreApplication and
// still reach the bell, the taskbar flash, the foreground window and the
// default printer through the shared code. This executable has no widget
// application, as they have none, and must end normally.
#include "core/Funkcje2.h"
#include "platform/forms/DefaultPrinter.h"
#include "platform/forms/ForegroundWindow.h"
#include "platform/forms/SystemSound.h"
#include "platform/forms/TaskbarFlash.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs whatever the calls above queued for the application's thread.
void runQueuedCalls()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(PlatformWithoutWindows, BellIsSilentAndDoesNotCrash)
{
    PlayDefaultSound();
    BeepAsync();
    runQueuedCalls();
}

TEST(PlatformWithoutWindows, TaskbarFlashAsksForNoWindow)
{
    bool asked = false;
    FlashTaskbarEntry(
        [&asked]() -> QWidget* {
            asked = true;
            return nullptr;
        },
        100);
    runQueuedCalls();
    EXPECT_FALSE(asked);
}

TEST(PlatformWithoutWindows, NoWindowIsInFront)
{
    EXPECT_TRUE(ForegroundWindowCaption().isEmpty());
    EXPECT_TRUE(GetForegroundWindowTitle().isEmpty());
}

TEST(PlatformWithoutWindows, ProgramPrinterBecomesTheDefault)
{
    const QString pdf = QStringLiteral("Orlix PDF bez okien");
    RegisterProgramPrinter(pdf);
    EXPECT_TRUE(KnownPrinterNames().contains(pdf));
    SetDefaultPrinter(pdf);
    EXPECT_EQ(DefaultPrinterName(), pdf);
    EXPECT_TRUE(GetDefaultPrinterDevice().startsWith(pdf + QLatin1Char(',')));
    EXPECT_FALSE(SelectDefaultPrinter(QStringLiteral("Brak takiej drukarki")));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
