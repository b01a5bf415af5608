#pragma once
// The customer-portal upload: a joined worker with a connection of its own
// ("iboktmp") writes the portal's data files into the export folder's "vove",
// packs them into "ibokdata.zip", sends the package by FTP and writes the run
// log "ibokdata.log". It takes its settings before it starts and reports to
// the main window (status shape, progress bar, last-upload label), the
// activity log and the timing table by queued calls.
#include "printouts/PortalPliki.h"

#include <QColor>
#include <QString>
#include <atomic>
#include <functional>

class TDedicatedSession;

// Set while an upload runs (TFormGlowny::VoveRunning).
extern std::atomic<bool> PortalUploadRunning;

// How a run ended, as the status shape shows it.
enum class TPortalOutcome
{
    Sent,           // lime "vOVE - wysyłka OK"
    Written,        // lime "vOVE - pakiet zapisany, bez wysyłki FTP": sending is switched off
    SentWithErrors, // orange "vOVE - wysyłka z błędami: n": some subscribers' files are missing
    Failed,         // red "vOVE - Błąd wysyłki"
    Interrupted,    // silver "vOVE Upload - przerwane"
    Elsewhere,      // silver "vOVE - wysyłka trwa na innym stanowisku": another workstation uploads
};
// The server's named lock an upload holds for its database while it runs.
QString PortalUploadLockName(TDedicatedSession* session);
// The activity log's line when another workstation's upload holds the lock.
extern const QString PortalUploadElsewhereText;
QColor PortalOutcomeColor(TPortalOutcome outcome);
QString PortalOutcomeHint(TPortalOutcome outcome, int failures);

// What the main window shows of a run; set by InstallProgramHooks, called on
// the user-interface thread. Unset members do nothing.
struct TPortalUploadView
{
    std::function<void(int maximum)> started;
    std::function<void()> step;
    std::function<void(TPortalOutcome outcome, int failures)> finished;
};
TPortalUploadView& PortalUploadView();

// The progress bar's maximum: subscribers + a tenth of them, halves to even.
int PortalProgressMaximum(int subscribers);

// What a run takes from the user-interface thread.
struct TPortalRunContext
{
    TPortalSettings Settings;
    QString ExportFolder; // with its separator
};

class TVoveWysylka
{
public:
    // Starts a run on a worker; false (nothing started, nothing deleted)
    // while an upload or an INTRUX send runs.
    static bool Create();
    // The run itself; the caller has set PortalUploadRunning, the run clears it.
    static void Execute(const TPortalRunContext& context, const std::atomic<bool>& stop);
    // Waits until no run goes on; false when the time ran out.
    static bool Wait(int timeoutMs);
};
