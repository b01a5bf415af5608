#pragma once
// Taking over a database of the previous program generation from its export
// files in the folder "EKSPORT_Q4" of the user's folder (UserDataFolder), or
// of the program folder where an administrator put it: dictionaries, network, contracts,
// templates, subscribers, and their old balances as opening-balance demands
// and payments.
#include "core/OperatorCallbacks.h"

#include <QString>

// The menu command: asks, offers an archive first, reads every file into
// session-temporary tables and only then replaces the real tables in one
// transaction, so a failure changes nothing. On success the program ends
// with exit code 11; after a failure the error goes on to the caller.
// ProgramClosing is set at the start and stays set.
void ImportPreviousGeneration(const TOperatorCallbacks& op);

// The work behind it on Folder (tests call it directly): true when the
// tables were replaced; the log is saved as logFile (empty: Folder +
// "_import_log.txt") either way. Errors reach the caller after the log was
// saved and every change rolled back.
bool RunImportPreviousGeneration(const QString& folder, const QString& logFile = QString());
