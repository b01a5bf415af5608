#pragma once
// The address registers' tables and the question a "TERYT.sql" script asks
// before it runs, shared by the program's own script runner and the client.
#include "core/OperatorCallbacks.h"

#include <QString>

// True when each of the tables simc, terc, pa, ulic and wmrodz exists.
bool TerytTablesPresent();

// A script named exactly "TERYT.sql" (without its folder) re-creates the registers.
bool IsTerytScript(const QString& fileName);

enum class TTerytScriptCheck
{
    Run,      // go on (the old tables dropped when the operator agreed)
    Declined, // the operator kept the old tables: the script is not run
    Failed    // the check failed; the operator was told
};
// For the TERYT script: when all register tables are present, asks whether to
// drop simc, terc, ulic and wmrodz and drops them on Yes. Other scripts: Run.
TTerytScriptCheck PrepareTerytScript(const QString& fileName, const TOperatorCallbacks& op);
