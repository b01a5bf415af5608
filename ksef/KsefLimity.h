#pragma once
// The service's request limits, kept before each request instead of learnt
// from its refusals. KSeF counts per company NIP and address in sliding
// windows of a second, a minute and an hour, and the workstations of an office
// share one address, so the requests sent are counted in the shared database
// (KsefLimity) per NIP and class of endpoint. No widgets.
#include <QByteArray>
#include <QString>

class TDedicatedSession;

struct TKsefLimit
{
    const char* Name; // the class the service counts the request in
    int PerSecond;
    int PerMinute;
    int PerHour;
};

// The class of a request (method and path under the API's base address, a
// query string allowed); nullptr for a request no company limit counts (the
// public and authentication calls, limited per address only).
const TKsefLimit* KsefLimitFor(const QByteArray& method, const QString& path);

// Waits until the request fits its class's windows for the NIP, then counts
// it on Session. A wait longer than the state's LimitMaxWaitSeconds is refused
// with EKsefError (HTTP status 429, its Retry-After) naming the minute the
// request may go. The windows' lengths are scaled by the state's
// LimitTimeScale; 0 counts nothing.
void KsefPaceRequest(TDedicatedSession* session, const QString& nip, const QByteArray& method,
                     const QString& path);

// Keeps a refusal of the service (429) whose Retry-After outlasted the wait:
// until it passes, no workstation sends a request of that class for the NIP.
void KsefKeepRetryAfter(TDedicatedSession* session, const QString& nip, const QByteArray& method,
                        const QString& path, int retryAfterSeconds);
