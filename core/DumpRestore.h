#pragma once
// Restores the program's archive dump into the program's own tables. The dump
// is read whole by its grammar (core/DumpGrammar.h) before anything runs;
// a table or a column the program does not have is refused naming its line.
// The rows go into fresh tables made LIKE the live ones (the definitions are
// the program's, never the archive's), each INSERT rebuilt from the parsed
// literals on a connection of the restore's own; only when every row is in
// are they swapped for the live tables in one RENAME. A failure anywhere
// leaves the live database as it was.
#include <QString>
#include <QStringList>
#include <functional>

struct TConnectionParams;

struct TDumpRestoreResult
{
    enum Outcome
    {
        Restored,
        Refused, // the dump is not the program's (Message names the line); nothing ran
        Failed   // the server refused a row or a step (Message); the live tables are unchanged
    };
    Outcome outcome = Refused;
    QString message;
    // Views and other rules of the archive that are not brought back (the
    // program's own are made anew by the next start).
    QStringList notRestored;
    // The restore's own tables could not be dropped after a failure (the
    // server unreachable, or another desk's restore began meanwhile): the
    // next start drops them.
    bool leftovers = false;
    // The swap of the tables was sent and its answer lost, and no fresh
    // connection could see whether the server made it: the live tables are
    // either all the archive's or all as they were.
    bool swapUnknown = false;
};

// The prefixes of the restore's own tables beside the live ones.
inline const QString kRestoreStagingPrefix = QStringLiteral("_dearch_");
inline const QString kRestoreRetiredPrefix = QStringLiteral("_stare_");
// True for a name with either prefix: no archive carries such a table and no
// restore takes one.
bool IsRestoreOwnTable(const QString& name);

class TDedicatedSession;
// Drops the tables a cut restore left behind, unless a restore of this
// database runs on another desk right now (it holds the restore's lock for
// as long as its connection lives). The number dropped, or -1 when another
// desk's restore runs. WaitSeconds: how long to wait for the lock (a killed
// connection's lock is freed when the server has ended it).
int DropRestoreLeftovers(TDedicatedSession& session, int waitSeconds = 0);

// Called right before the swap of the tables is sent (false) and right after
// its answer came (true): tests cut the restore's connection there.
std::function<void(bool answered)>& RestoreSwapHook();

// On a connection of its own with Params (the data source's user and database);
// Tick is called after each statement sent (the windows stay alive meanwhile).
TDumpRestoreResult RestoreDumpFile(const QString& dumpFile, const TConnectionParams& params,
                                   const std::function<void()>& tick = {});
