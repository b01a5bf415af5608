#pragma once
// The copy of the national register of blocked gambling domains (table
// HazardDomeny), refreshed from the register's web service when it changed,
// with the domains' addresses when the office wants them resolved.
#include "platform/DnsLookup.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class TDedicatedSession;

// Global settings: the register's service root ("RejestrHazardowyAdres") and
// the resolver asked for the domains' addresses ("DnsSerwerAdres", "DnsSerwerPort").
QString HazardRegisterUrl();
TDnsServer HazardResolver();

struct THazardEntry
{
    int Lp = 0;
    QString Domain;
    QString Entered; // "yyyy-mm-dd hh:mm:ss"
};
// The entries of the register document, read by element names; an entry
// without a number or a domain is left out.
std::vector<THazardEntry> ParseHazardRegister(const QByteArray& xml);
// The domain reduced to its registrable domain, public suffix plus one label
// ("www.kasyno.pl" -> "kasyno.pl", "kasyno.com.pl" stays), lower case.
QString HazardBaseDomain(const QString& domain);

// Whether the router may block the address a register domain resolved to:
// never a private, shared (100.64/10), loopback, link-local, multicast or
// reserved address, the resolver's own, nor one of the office's networks
// (ListaSieci), routers, subscribers' and devices' addresses. Those would
// let a listed domain's owner choose what every subscriber loses.
class THazardAddressFilter
{
public:
    // Reads the office's own addresses and networks. Database errors reach the caller.
    THazardAddressFilter();
    bool Allowed(const QString& address) const;

private:
    std::vector<std::pair<quint32, quint32>> m_networks; // address, mask
    std::vector<quint32> m_own;
};

// Refreshes the table when the register changed and the last refresh is at
// least three hours old. With DomenyHazardoweIP an address goes to the router
// only when two refreshes in a row resolved the domain to it; until then
// HD_IP holds it after a "?" and the router gets the name. A domain whose
// address the filter refuses keeps its row without the address (the router
// blocks it by name). The new list is built in a table beside the old one and
// renamed into place in one step, so a failed refresh leaves the old list
// whole. Says what it did: Changed, or why the list stayed as it was, in the
// operator's words. Database errors reach the caller.
struct THazardUpdate
{
    bool Changed = false;
    QString Reason; // why not changed
};
THazardUpdate UpdateHazardDomains();
// How long a refresh waits for another workstation's refresh to end.
extern std::atomic<int> HazardLockWaitSeconds;
// The refresh's lock: the database's own (two databases on one server refresh
// their copies apart), as every lock of the program is.
QString HazardLockName(TDedicatedSession* session);
// The operator's sentence about a refresh.
QString HazardUpdateMessage(const THazardUpdate& outcome);
// Sees every statement a refresh sends to change the table, before it goes (tests).
using THazardStatementHook = std::function<void(const QString& sql)>;
THazardStatementHook& HazardStatementHook();
// The register's last change; 2017-01-01 when the service gives no date.
QDateTime GetRegisterModificationDate();
// The domain's address from the resolver of the settings; "0.0.0.0" when none.
QString ResolveHostAddress(const QString& domain);
