#pragma once
// The send of the INTRUX configuration: for every active router a lock test
// (a router still applying the last files keeps "orlix.lock"), the build of
// its files, their upload by FTP and the empty "orlix.lock" last. It runs on a
// joined worker with a connection, router rows, lookups and an FTP client of
// its own, and reports to the main window (status panel 3, the state lamp,
// the activity log, the timing table, OstatniaWysylkaIntrux) by queued calls.
#include "core/WorkerThreads.h"
#include "network/SmokePingCacti.h"

#include <QString>
#include <atomic>

class TDedicatedSession;
class TFtpClient;
struct TIntruxRouter;

// What the worker takes from the user-interface thread when it starts.
struct TIntruxSendContext
{
    QString Folder; // the private folder, with its separator
    TSmokePingMenus Menus;
};

enum class TIntruxSendOutcome
{
    Sent,
    Skipped,     // no address, login or password, or the row is gone
    Locked,      // the router still holds "orlix.lock"
    BuildFailed, // the files could not be built: nothing was sent
    Aborted,     // the program closes: nothing was sent
    Failed       // the upload failed: the lock was not sent
};

// One router, on the caller's connection and FTP client (a worker's).
TIntruxSendOutcome SendIntruxConfig(TDedicatedSession& session, const TIntruxRouter& router, TFtpClient& ftp,
                                    const TIntruxSendContext& context, const std::atomic<bool>& stop);

class TIntruxWysylka
{
public:
    // Starts a pass on a worker; false (nothing started) while one runs.
    static bool Create();
    // The pass over every active router in the order of their names.
    static void Execute(const TIntruxSendContext& context, const std::atomic<bool>& stop);
    // Waits until no pass runs; false when the time ran out.
    static bool Wait(int timeoutMs);
};

// The commands "INTRUX - wyślij konfigurację" and the INTRUX bar's picture:
// nothing at rights below level 4, while a pass runs or a transaction is open
// on the shared session; otherwise the question and, on Yes, the pass.
void StartIntruxSend();
