/*
 * RunProgramAsOperator runs the real main program and drives it from a 20 ms timer on the same
 * event loop. It fills in and submits the login dialog and lets `answer` handle other modal
 * dialogs, closing any it declines. Once the main window is up and its start timers have been
 * quiet for 400 ms, it runs `work` once, triggers Zakończ and quits. The program's exit code is
 * returned.
 */
#include "tests/support/ProgramRun.h"

#include "core/forms/Logowanie.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/ProgramStart.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

int RunProgramAsOperator(const std::function<void()>& work, const std::function<bool(QWidget*)>& answer)
{
    bool done = false;
    QElapsedTimer shown;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* login = qobject_cast<TFormLogowanie*>(modal)) {
            login->LoginOperatora->setText(QStringLiteral("admin"));
            login->Haslo->setText(QStringLiteral("mewra"));
            login->ZalogujBtn->click();
            return;
        }
        // When `answer` returns true it has handled the dialog; otherwise the dialog is closed so
        // the run never blocks on it.
        if (modal && answer && answer(modal)) return;
        if (modal) {
            modal->close();
            return;
        }
        if (done || !FormGlowny || !FormGlowny->isVisible()) return;
        // The start steps run on single-shot timers after the window shows;
        // a loaded machine may run them long after, so the quiet spell
        // counts from their end, not from the show.
        if (FormGlowny->TimerBudujOkna->isActive() || FormGlowny->TimerOtworzTabele->isActive() ||
            FormGlowny->TimerPoStarcie->isActive()) {
            shown.invalidate();
            return;
        }
        // The quiet spell restarts whenever a start timer is active: if the last one ends at 1,0
        // s, work runs at about 1,4 s.
        if (!shown.isValid()) shown.start();
        if (shown.elapsed() < 400) return;
        // done is set before work runs, so a dialog's nested event loop that fires the timer again
        // cannot start work a second time.
        done = true;
        work();
        FormGlowny->MenuAction(QStringLiteral("&Plik/Zakończ"))->trigger();
        QApplication::quit();
    });
    driver.start(20);
    const int rc = RunMainProgram();
    driver.stop();
    // A window that never came up fails the test, but the exit code is still returned.
    EXPECT_TRUE(done) << "the main window never came up";
    return rc;
}
