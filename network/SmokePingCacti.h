#pragma once
// Input for the outside monitoring tools, written from the inventory: the
// SmokePing configuration (one target per active infrastructure device and per
// subscriber device flagged for SmokePing) and the SQL script that adds the
// devices shown in the main device grid as Cacti hosts. The device links of
// the device tree rely on the names fixed here: a SmokePing target is its menu
// name, "." and its target name; a Cacti host id is INF_INDEX + 1000.
#include <QString>
#include <QStringList>

class TDedicatedSession;

// The two menu names of the SmokePing file (global settings SmokePingMenu and
// SmokePingMenuUser, as the operator typed them).
struct TSmokePingMenus
{
    QString Infra = QStringLiteral("Infrastruktura");
    QString Users = QStringLiteral("Uzytkownicy");
};
// Reads both settings through the shared session.
TSmokePingMenus ReadSmokePingMenus();

// The lines of the SmokePing configuration: mode 2 the whole file (general
// part first), mode 1 only its targets part. Database errors reach the caller.
QStringList SmokePingConfigLines(int mode, TDedicatedSession& session, const TSmokePingMenus& menus);

// Writes the configuration in code page 1250 with CR LF line ends into
// fileName, replacing it only when the whole file was written; true then.
// Database and file errors reach the caller (EDatabaseError, std::runtime_error).
bool WriteSmokePingConfig(int mode, const QString& fileName);
// The same on a connection of the caller's (a worker's), with the menus read beforehand.
bool WriteSmokePingConfig(int mode, const QString& fileName, TDedicatedSession& session,
                          const TSmokePingMenus& menus);

// A text as an SQL string literal for a script that the mysql client runs:
// in single quotes, with the apostrophe, the backslash and control
// characters escaped, so a value can never end its literal.
QString SqlScriptLiteral(const QString& text);

// The lines of the Cacti script over "select * from Infrastruktura" + where
// (the main device grid's filter, MainInfraWhere); an empty where (a grid not
// yet shown) writes no host. Database errors reach the caller.
QStringList CactiHostsSqlLines(TDedicatedSession& session, const QString& where);
// Writes the script for the devices of the main device grid (MainInfraWhere)
// into fileName, as WriteSmokePingConfig writes its file.
bool WriteCactiHostsSql(const QString& fileName);
