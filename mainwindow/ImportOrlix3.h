#pragma once
// Taking over a database of the previous program generation from its export
// files in the folder "EKSPORT_Q4" of the user's folder (UserDataFolder), or
// of the program folder where an administrator put it: dictionaries, network, contracts,
// templates, subscribers, and their old balances as opening-balance demands
// and payments.
#include "core/AmountText.h"
#include "core/OperatorCallbacks.h"
#include "core/WholeNumberText.h"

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

// A number of the old program's files: a decimal comma, no grouping, a sign;
// an empty text is 0. A point is refused: the old program never wrote one.
TAmountRead ReadPreviousGenerationNumber(const QString& text);
// A speed of its device file, counted there in thousands: the whole number
// times 1000, refused when it is no whole number or the product does not fit
// the speed columns.
TWholeNumber ReadPreviousGenerationSpeed(const QString& text);
