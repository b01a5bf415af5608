#pragma once
// The main window at a test desk: a fresh database with the upgraded schema,
// the administrator signed in, the data module made, and the window shown on
// first use. Shared by the main window's timer, state, status bar and command tests.
#include "core/Session.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <optional>

class TFormGlowny;

// Shows the window and lets its start timers (opening the tables, the company
// and the register check) run, so that none of them fires in the middle of
// what a test does next on a slow machine.
void ShowMainWindowStarted(TFormGlowny& f);

class MainWindowDesk : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The window, made and shown at the first call.
    TFormGlowny& form();
    // The window with every timer stopped once its start ran: the test runs the ticks itself.
    TFormGlowny& quietForm();
    // Deletes the window (the next form() makes a new one), as a restart does.
    void closeForm();
    // Makes the window the active one, as when the operator works in it.
    void bringToFront();
    // One subscriber row; more columns through ExecQuery.
    void addUser(int id, int nrKlienta, const QString& nazwisko);

    QTemporaryDir m_dir;
    std::optional<TScopedSession> m_session;
    TFormGlowny* m_form = nullptr;
};
