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
    Run,      // go on
    Declined, // the operator kept the old tables: the script is not run
    Failed    // the check failed; the operator was told
};
// For the TERYT script, when all register tables are present: asks whether to
// replace simc, terc, ulic and wmrodz; Run on Yes (or when there is nothing
// to replace), for a loader that swaps the new tables in itself. Other
// scripts: Run.
TTerytScriptCheck AskTerytScriptReplace(const QString& fileName, const TOperatorCallbacks& op);

// What a workstation is told while another changes the address tables.
inline const QString TerytBusyText = QStringLiteral("Punkty adresowe importuje teraz inne stanowisko");
// The lock of the address tables (points, registers, pa_woj): the database's
// name + ".teryt", so databases on one server do not block each other. Every
// import, deletion and rebuild holds it; it waits at most 2 s.
QString TerytLockName();
class TTerytLock
{
public:
    TTerytLock();
    ~TTerytLock();
    TTerytLock(const TTerytLock&) = delete;
    TTerytLock& operator=(const TTerytLock&) = delete;
    // False when another connection holds it.
    bool Held() const { return m_held; }

private:
    bool m_held = false;
};
