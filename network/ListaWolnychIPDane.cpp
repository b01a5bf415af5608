/*
 * Finds the addresses of a named network that no device holds. The network's row gives its address
 * and prefix, and every stored device address forms the used set. FreeHostAddresses then walks the
 * host range and keeps the texts that are not in that set.
 */
#include "network/ListaWolnychIPDane.h"

#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "network/NetworkCalculator.h"

QStringList FreeIpNetworkNames()
{
    // Both parameters empty: networks with an address and a prefix length.
    return GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select SIEC_NAZWA from ListaSieci where SIEC_IP<>:p1 and SIEC_MASKA<>:p2 and "
                       "SIEC_CZYAKTYWNA=1 order by SIEC_NAZWA"),
        {QString(), QString()}, true, true);
}

QSet<QString> IpAddressesInUse()
{
    const QStringList all = GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select M_IP from Mac union select M_PUBIP from Mac union select INF_IP from "
                       "Infrastruktura union select INF_PUBIP from Infrastruktura"));
    return QSet<QString>(all.begin(), all.end());
}

QStringList FreeHostAddresses(const QString& address, const QString& prefix, const QSet<QString>& used)
{
    QStringList out;
    const auto net = CalculateIpNetwork(address, prefix);
    if (!net || net->Count < 3) return out;
    for (uint64_t ip = uint64_t(net->First) + 1; ip < net->Last && out.size() < kFreeIpListLimit; ++ip) {
        const QString text = IpToText(uint32_t(ip));
        if (!used.contains(text)) out << text;
    }
    return out;
}

QStringList FreeIpAddresses(const QString& networkName)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select SIEC_IP, SIEC_MASKA from ListaSieci where SIEC_NAZWA=:p1"), {networkName});
    if (q->IsEmpty()) return {};
    return FreeHostAddresses(q->Fields(0)->AsString(), q->Fields(1)->AsString(), IpAddressesInUse());
}
