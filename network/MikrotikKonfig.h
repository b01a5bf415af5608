#pragma once
// The RouterOS configuration of one MikroTik router, built from the
// subscriber and infrastructure devices assigned to it: ARP, DHCP leases,
// PPPoE accounts, simple queues, arrears address lists, public addresses and
// the gambling-domain list, one command line per object, each tagged
// "orlix4sql_" + id so later sends can remove exactly what the system made.
#include "core/RunLocks.h"
#include "network/MikrotikWysylka.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TQuery;

// A line left out because the router would refuse it and stop the script
// there. Reason is alike for every device it concerns (the operator's
// message groups by it); Text names the device, or the router's setting,
// and the value.
struct TMikrotikRefusal
{
    QString Reason, Text;
};

// The ten section lists of one build, in the order the script is assembled from.
struct TMikrotikSections
{
    QStringList Queue, Arp, Dhcp, Lists, Hazard, Nat, Pppoe, Address, QueuesDay, QueuesNight;
    // Each refused line is left out alone: the device's other lines go. One
    // entry per device and reason, in device order; the router's settings first.
    std::vector<TMikrotikRefusal> Refused;
    // The devices with a refused line.
    int RefusedDevices = 0;
    // The objects whose line was refused, as MTconf section, a blank and
    // object id ("arp orlix4sql_15"): a differential send keeps what is
    // stored for them, on the router and in MTconf, instead of removing it.
    QSet<QString> Kept;
    // Why the gambling-domain section of a router that sends the list was left
    // out (the register's copy holds no domain); empty when it goes.
    QString HazardLeftOut;

    QStringList RefusedTexts() const;
};

// The operator's message about the refused lines of a router: grouped by
// reason, with the count and the first devices of each.
QString MikrotikRefusalMessage(const QString& routerName, const std::vector<TMikrotikRefusal>& refused);

// What a build reads of a router (a row of MTRouter).
struct TMikrotikRouter
{
    int Index = 0;
    QString Name, Ip, Port, Login, Password;
    bool Infra = false, Blocks = false, PubIp = false;
    int CorrUp = 100, CorrDown = 100, CorrNight = 100;
    QString BlockUp, BlockDown, LinkUp, LinkDown, QueueType, PubMask;
    bool SendArp = false, SendDhcp = false, SendQueues = false, SendPppoe = false, MacToPppoe = false,
         SendHazard = false;
    QString ScriptAdd;
};
TMikrotikRouter MikrotikRouterFromRow(const TQuery& row);

// A value for a RouterOS command line: as it is when it holds nothing
// RouterOS reads specially, otherwise in double quotes with \ " $ ? and
// control characters escaped, so a blank, ";", "[", "(" or "comment=" in a
// login or password can neither break the line nor start another command.
// A pair such as up/down goes in whole, so it stays one word when quoted.
QString RouterOsValue(const QString& value);

// What RouterOS takes for an address, a MAC and a rate: four numbers 0..255
// joined by dots (no port, no list); six hexadecimal pairs joined by colons,
// not all zero; digits with an optional k, M or G.
bool IsRouterIpv4(const QString& text);
bool IsRouterMac(const QString& text);
bool IsRouterRate(const QString& text);

// The step of the rebuild after the upgrade that the router owes: 1 its send
// first removes every queue, ARP entry, lease and PPPoE secret (hand-made too),
// 2 one more full send, 0 none. The global setting MikroTikPrzebudowa_4_23
// gives the step of a router that has none of its own yet; a router's own
// ("MikroTikPrzebudowa_4_23_" + MIKROTIK_INDEX) moves on only when the router
// confirmed a send.
int MikrotikRebuildStep(int routerIndex);

// The section lists of the router; Full adds the removal headers. Reads the
// router's rebuild step and the setting NieOgraniczajPasmaMT, refreshes the
// gambling-domain register when the router sends the list; a router that does
// not leaves the register as it is (another router may send it). The list is
// removed from the router only together with its entries: with no domain in
// the copy (the register never answered) the section stays out and
// HazardLeftOut says why. Rows are read in a fixed order, so an
// unchanged inventory builds the same lines. Only the sections this router is
// sent are checked, line by line: a line the router would refuse (a malformed
// address or MAC, a missing interface or WAN, a key RouterOS holds once that
// another device already has) is left out and named in Refused, the device's
// other lines stay. Of two devices with one key the one whose line is stored
// keeps it. Database errors reach the caller.
TMikrotikSections BuildMikrotikSections(const TMikrotikRouter& router, bool full);

// Builds and sends the configuration of the router in the current row of
// the shared router dataset: nothing (NotSent) while a transaction is open or
// without the router's address, login or password. A gambling-domain list
// left out is logged and told to the operator. The build and the send of one
// router wait while another workstation builds or sends to it (the server's
// lock MikrotikSendLockName): each compares with what the other stored, or a
// send built before the other's would run after it and leave the router and
// its stored lines apart.
TMikrotikSendOutcome SendMikrotikConfig(bool full);
QString MikrotikSendLockName(int routerIndex);

// The send locks of the device at Address: one per router record with that
// address (two records may name one device) and ownRouter's (0 for none),
// taken in the records' order so two desks never wait on each other; an
// address no record has gets a lock of its own name. Waiting runs while
// another desk holds one. Held until the returned locks are destroyed.
std::vector<std::unique_ptr<TWaitingLock>> MikrotikAddressLocks(const QString& address, int ownRouter,
                                                                const std::function<void()>& waiting);

// The menu commands "MikroTik - wyślij konfigurację" (full = false) and
// "MikroTik - wyślij pełną konfigurację": rights, question, every active
// router; full ones while any router owes its rebuild, each router's step
// moved on only by its own confirmed send.
void MikrotikSendCommand(bool full);
