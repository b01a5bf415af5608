#pragma once
// The addresses of a defined network that no device uses: the free IP list
// the device editors pick from.
#include <QSet>
#include <QString>
#include <QStringList>

// The active networks with an address and a prefix length, sorted by name.
QStringList FreeIpNetworkNames();

// Every value of M_IP, M_PUBIP, INF_IP and INF_PUBIP as stored; an address
// kept with a port ("10.0.0.5:80") is another text, so 10.0.0.5 stays free.
QSet<QString> IpAddressesInUse();

// The host addresses of address/prefix (network address + 1 up to broadcast
// - 1) not in Used, ascending. Nothing for a /31, a /32 or a wrong network.
// At most kFreeIpListLimit entries: a /8 would otherwise list 16 million.
constexpr int kFreeIpListLimit = 65534;
QStringList FreeHostAddresses(const QString& address, const QString& prefix, const QSet<QString>& used);

// FreeHostAddresses of the network with that name (SIEC_NAZWA) against the
// addresses in use now.
QStringList FreeIpAddresses(const QString& networkName);
