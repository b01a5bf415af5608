#pragma once
// Input for the outside monitoring tools, written from the inventory: the
// SmokePing configuration (one target per active infrastructure device and per
// subscriber device flagged for SmokePing) and the SQL script that adds the
// devices shown in the main device grid as Cacti hosts. The device links of
// the device tree rely on the names fixed here: a SmokePing target is its menu
// name, "." and its target name; a Cacti host id is INF_INDEX + 1000.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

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

// A section name SmokePing takes: ToIdentifierText kept to [-_0-9a-zA-Z],
// control characters as "_", anything else ("#", "[", "]") left out. May be empty.
QString SmokePingSectionName(const QString& text);

// The two menu sections: the settings' names, the defaults for a setting that
// leaves no name, the second "_2" when both come out the same.
struct TSmokePingMenuNames
{
    QString Infra, Users;
};
TSmokePingMenuNames SmokePingMenuNames(const TSmokePingMenus& menus);

// The office's networks (ListaSieci: address and prefix length), which tell a
// host from a network's own or broadcast address.
struct TOfficeNetworks
{
    std::vector<std::pair<quint32, quint32>> Networks; // network address, mask
};
TOfficeNetworks ReadOfficeNetworks(TDedicatedSession& session);

// The address of a "host =" line (and of a Cacti host): an IPv4 address
// without a port suffix (as the ping takes it) that is a host, empty when the
// text is no such address. Not a host: 0.0.0.0/8, multicast and reserved
// addresses (224.0.0.0 and up, 255.255.255.255 among them), and the network
// or broadcast address of the most specific office network holding it; for
// an address in no office network, the .0 and .255 of its /24.
QString SmokePingHost(const QString& address, const TOfficeNetworks& networks = {});
// Why a device's address is left out: it is no IPv4 address, or no host's.
QString SmokePingHostRefusal(const QString& address);

enum class TSmokePingKind
{
    Infra, // active, not passive infrastructure devices
    Users  // subscriber devices flagged for SmokePing
};
// One target: the device's key, its section name within the menu (unique
// there: the second of a name gets "_2") and its host address.
struct TSmokePingTarget
{
    int Key = 0;
    QString Name, Host;
};
// The targets of one menu as the file carries them, in its order. A device
// whose address is no IPv4 address is left out and named in skipped.
std::vector<TSmokePingTarget> SmokePingTargets(TSmokePingKind kind, TDedicatedSession& session,
                                               QStringList* skipped = nullptr);
// "menu.target" of a device as SmokePing's page addresses it, the names the
// file carries; for a device that is no target, the name it would have
// without a suffix; empty when there is no such device.
QString SmokePingTargetPath(TSmokePingKind kind, int index, TDedicatedSession& session,
                            const TSmokePingMenus& menus);

// The lines of the SmokePing configuration: mode 2 the whole file (general
// part first), mode 1 only its targets part. Devices left out for their
// address are named in skipped. Database errors reach the caller.
QStringList SmokePingConfigLines(int mode, TDedicatedSession& session, const TSmokePingMenus& menus,
                                 QStringList* skipped = nullptr);

// Writes the configuration in code page 1250 with CR LF line ends into
// fileName, replacing it only when the whole file was written; true then.
// Each device left out for its address gets a line in the activity log.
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
// yet shown) writes no host. Old and new Cacti schemas take the rows; a host
// or data query Cacti already has is left as it is, so the script can run
// again. Database errors reach the caller.
// A device whose address is not an IPv4 address (a port is stripped) is left
// out and named in skipped.
QStringList CactiHostsSqlLines(TDedicatedSession& session, const QString& where,
                               QStringList* skipped = nullptr);
// Writes the script for the devices of the main device grid (MainInfraWhere)
// into fileName, as WriteSmokePingConfig writes its file.
bool WriteCactiHostsSql(const QString& fileName);
