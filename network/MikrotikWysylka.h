#pragma once
// What travels to a MikroTik router after a build: the sections switched
// off are emptied, the lines are compared with the configuration stored at
// the last send (table MTconf), only the difference goes in a differential
// send, and the script with the day and night queue files is uploaded by FTP.
#include "core/OperatorCallbacks.h"

#include <QString>
#include <atomic>
#include <functional>

struct TMikrotikRouter;
struct TMikrotikSections;
class TFtpClient;

// The main window's FTP client that every MikroTik send uses.
TFtpClient& SharedFtpClient();
// Points the client at the router (passive, the port rule); disconnects first.
void PrepareMikrotikFtp(TFtpClient& ftp, const TMikrotikRouter& router);

// The start of the build that timing lines count from.
void MikrotikBuildStarted();
// A timing row: name and the seconds since the start, "#0.00 s".
void MikrotikTimingLine(const QString& name);

enum class TMikrotikSendOutcome
{
    Sent,
    Skipped,
    Failed,      // no connection, or the upload failed
    Refused,     // the router's log reports an error
    Unconfirmed, // no log within the wait: the router may still be running the script
    NotSent      // nothing built or sent: a transaction open, no address, login or password
};
// The start of a stored row whose object the router may or may not hold (a
// script refused part-way or never confirmed), followed by the line it was.
extern const QString MikrotikUnknownMark;

// The status the last send showed, whole (the status bar shows what fits).
QString MikrotikLastSendStatus();

// Sees every send's router and outcome as the send ends (tests compare the router with MTconf).
using TMikrotikSentHook = std::function<void(const TMikrotikRouter&, TMikrotikSendOutcome)>;
TMikrotikSentHook& MikrotikSentHook();

// What a send did, for measuring it: the time spent recording, comparing and
// storing the lines (no upload, no wait for the router), and the script's lines.
struct TMikrotikSendStats
{
    double CompareStoreMs = 0;
    qint64 ScriptLines = 0;
};
// How long a send waits for the router's log of the script it uploaded: the
// first figure, and the second for every line of the script on top (a long
// full script takes RouterOS minutes), at most MikrotikConfirmLimitMs.
extern std::atomic<int> MikrotikConfirmTimeoutMs;
extern std::atomic<int> MikrotikConfirmPerLineUs;
extern std::atomic<int> MikrotikConfirmLimitMs;
qint64 MikrotikConfirmWaitMs(qint64 scriptLines);

// After a full send the router refused or never confirmed, what it has is
// unknown (its tagged objects may be gone): its stored lines are replaced by
// this mark, and its next send is a full one whatever the operator chose.
bool MikrotikFullSendDue(int routerIndex);

// Compares, assembles and uploads; stores the lines as the router's
// configuration only when the router's "config.auto.log" reports the script
// ran to its end, so MTconf stays what the router has and
// the next differential sends a refused change again. A full send that is not
// confirmed marks the router for a full send instead, and so does any send
// whose transfer broke after an upload's data began to go out (the router may
// hold and run a file cut at any byte). The two queue files are compared and
// stored as one digest row each (sections "queuesD", "queuesN"): a differential
// is skipped only when no line, no queue file and no gambling-list entry would
// travel, and a skip stores nothing. Database errors reach the caller.
TMikrotikSendOutcome SendMikrotikSections(const TMikrotikRouter& router, TMikrotikSections& sections,
                                          bool full, TFtpClient& ftp, TMikrotikSendStats* stats = nullptr);
