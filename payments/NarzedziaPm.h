#pragma once
// The import window's tools: the subscribers' virtual sub-accounts in bulk
// (over the subscribers the main grid shows, MainUserWhere), the matching of
// single bank rows, and the register of imported files.
#include <QString>
#include <functional>

// Called every 10 subscribers with the count done and the total.
using TPmToolProgress = std::function<void(int done, int total)>;

// Writes each shown subscriber's virtual sub-account as its main account
// (only those without one when onlyEmpty); only valid numbers are written.
// Returns the count written.
int GenerateSubAccounts(bool onlyEmpty, const TPmToolProgress& progress = {});
// Why sub-accounts cannot be generated for the shown subscribers: a company
// of theirs still has the default bank number "00000000" (every number would
// be a made-up account). Empty when they can.
QString SubAccountBankNumberRefusal();
// Rewrites both accounts of the shown subscribers in the grouped form; returns the writes.
int FormatSubAccounts(const TPmToolProgress& progress = {});
// Swaps main and additional sub-account of the shown subscribers; returns their count.
int SwapSubAccounts();
// Empties both sub-accounts of the shown subscribers; returns their count.
int DeleteSubAccounts();

// Sets a row's account and matches every unmatched row again (newest subscriber
// first). The row is read again under lock: one posted or deleted on another
// workstation since the window showed it is refused (EDatabaseError naming it).
void CorrectPmAccount(int pmIndex, const QString& account);
// Unties an unposted row from its subscriber; false for a posted (or deleted) row.
bool UnassignPmRow(int pmIndex);
// Deletes a register row from the import list, so that its file can be read
// again; the entry of rows still stored stays for the records they hold (see
// PmRemovedEntryStatus): the file read again stores none of them twice.
void DeletePmImport(int registerIndex);
