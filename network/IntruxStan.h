#pragma once
// The INTRUX state poll: while the INTRUX bar is shown the router-state timer
// asks the router's agent every 5 s, over HTTP, whether it is applying the
// last configuration, has applied it or failed, and the bar's lamp shows it.
#include "network/MikrotikLogi.h"

#include <QByteArray>
#include <QString>
#include <atomic>

// The states of the lamp.
enum class TIntruxState : int
{
    NoInformation = 0, // the bar is hidden or the router has no address
    Applying = 1,      // the state file begins with "1"
    Ok = 2,            // the state file begins with "2"
    Error = -1,        // any other beginning, an empty file included
    Failed = 9         // no answer in time, no connection, an HTTP error
};

// The lamp's colour and hint of a state.
TIndicatorLook IntruxStateLook(TIntruxState state);
// The state a state file's text gives: only its first character counts.
TIntruxState IntruxStateOfAnswer(const QByteArray& body);
// The state file: "http://" + address + "/.orlix_daemon.log".
QString IntruxStateUrl(const QString& address);
// How long the state file may take: 400 ms.
extern std::atomic<int> IntruxPollTimeoutMs;

class TIntruxStan
{
public:
    // One poll on the calling thread: no request without an address or with
    // the bar hidden. The address is read on the user-interface thread when
    // the timer starts the worker.
    static TIntruxState Poll(const QString& address, bool barVisible);
    // Poll, then the lamp by a queued call on the user-interface thread; while
    // the program closes only the colour goes silver.
    static void Execute(const QString& address, bool barVisible);
};
