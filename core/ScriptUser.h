#pragma once
// The user a script from outside runs as ("Przez mysql", "Przez Razedu", the
// register scripts). The check of a script's text is a first word to the
// operator; what holds is the server's rights: the script runs as a user with
// rights on the program's database alone. When the data source's user holds
// more (root, FILE, SUPER, grants, another database), a user is made for the
// run and dropped after it, on every path; when none can be made, the run is
// refused naming why.
#include "core/DedicatedSession.h"

#include <QString>
#include <QStringList>

// The rights a user made for a run gets, on the program's database only: its
// tables and their rows, nothing that runs later under its name (views,
// triggers, routines, events), nothing of the server or of other databases.
QStringList ScriptUserRights();

// A grant line of SHOW GRANTS a script may run with: USAGE on *.*, or rights
// of a database on the program's database (or its tables) alone, without
// GRANT OPTION. Anything else (a right on the server or another database, a
// role, a proxy) is more than a script may have.
bool ScriptGrantFits(const QString& grantLine, const QString& database);

class TScriptUser
{
public:
    // Reads the data source user's rights and, when they are more than the
    // database's, makes the run's user. Never throws: Refusal() tells.
    explicit TScriptUser(const TConnectionParams& dataSource);
    // Drops the user made for the run.
    ~TScriptUser();
    TScriptUser(const TScriptUser&) = delete;
    TScriptUser& operator=(const TScriptUser&) = delete;

    // Why no script may run; empty when Params() is ready.
    const QString& Refusal() const { return m_refusal; }
    // Where and as whom the script connects.
    const TConnectionParams& Params() const { return m_params; }
    // True when a user was made for the run (the data source's holds more).
    bool Made() const { return !m_madeName.isEmpty(); }
    // The run's user as the server names it ('name'@'host'), for the log.
    QString Account() const;

private:
    void make(TDedicatedSession& admin, const QString& database);
    static void dropLeftovers(TDedicatedSession& admin);
    void drop();

    TConnectionParams m_dataSource, m_params;
    QString m_refusal, m_madeName, m_madeHost;
};
