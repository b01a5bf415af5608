/*
 * Reads the device tree's data through the global session. It fetches the active devices with
 * their ping row and subscriber count, and the subscribers attached to one device or to all
 * devices. It then turns each device into node text and a picture index, so the tree only consumes
 * the returned vectors.
 */
#include "network/DrzewoInfraDane.h"

#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "network/PingInfra.h"

bool InfraTreeHasDevices()
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("select (1) from Infrastruktura where INF_CZYZAWIESZONE<>1 and length(INF_NAZWA)>0"));
}

QString InfraTreeDevicesSql()
{
    // The counts of children come from the rows themselves; the subscriber
    // counts from one grouped read instead of a sub-select per device.
    return QStringLiteral(
        "select INF_NAZWA, INF_INDEX, INF_MIEJSCEPODLACZENIA, PI_INDEXINFRA, PI_STATUS, PI_CZAS, "
        "ifnull(UC, 0) as INF_CountUsers from Infrastruktura left join PingInfra on PI_INDEXINFRA=INF_INDEX "
        "left join (select M_INDEXMIEJSCEPODLACZENIA as UD, count(*) as UC from Mac where M_CZYZAWIESZONE<>1 "
        "group by M_INDEXMIEJSCEPODLACZENIA) as U on UD=INF_INDEX where INF_CZYZAWIESZONE<>1 order by "
        "INF_NAZWA");
}

std::vector<TInfraTreeDevice> ReadInfraTreeDevices()
{
    auto q = GlobalSession()->OpenQuery(InfraTreeDevicesSql());
    std::vector<TInfraTreeDevice> out;
    // RecordCount is known once the query is open, so the vector is sized once.
    out.reserve(size_t(q->RecordCount()));
    for (q->First(); !q->Eof(); q->Next()) {
        TInfraTreeDevice d;
        // Fields are read by position, so this order must match the select list in
        // InfraTreeDevicesSql.
        d.Name = q->Fields(0)->AsString();
        d.Index = q->Fields(1)->AsInteger();
        d.Parent = q->Fields(2)->AsInteger();
        // PI_INDEXINFRA is null only when the left join found no ping row.
        d.HasPing = !q->Fields(3)->IsNull();
        d.Status = q->Fields(4)->AsString();
        d.Time = q->Fields(5)->AsInteger();
        d.Users = q->Fields(6)->AsInteger();
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<TInfraTreeUser> ReadInfraTreeUsers(int device)
{
    const QString base =
        QStringLiteral("select concat_ws(' ', U_NAZWISKO, U_IMIE) as M_User, M_INDEXUSER, "
                       "M_INDEXMIEJSCEPODLACZENIA from Mac "
                       "left join Userdb on U_INDEX=M_INDEXUSER where M_CZYZAWIESZONE<>1 and ");
    // A negative device reads the subscribers of every attached device
    // (M_INDEXMIEJSCEPODLACZENIA>0 skips unattached ones), grouped by device and subscriber.
    // Otherwise only that device is read, grouped by subscriber, so a subscriber with several
    // devices there appears once.
    auto q = device < 0
                 ? GlobalSession()->OpenQuery(
                       base + QStringLiteral("M_INDEXMIEJSCEPODLACZENIA>0 group by "
                                             "M_INDEXMIEJSCEPODLACZENIA, M_INDEXUSER order by "
                                             "M_INDEXMIEJSCEPODLACZENIA, M_INDEXUSER"))
                 : GlobalSession()->OpenQuery(base + QStringLiteral("M_INDEXMIEJSCEPODLACZENIA=:p1 group "
                                                                    "by M_INDEXUSER order by M_INDEXUSER"),
                                              {device});
    std::vector<TInfraTreeUser> out;
    for (q->First(); !q->Eof(); q->Next())
        out.push_back({q->Fields(2)->AsInteger(), q->Fields(1)->AsInteger(), q->Fields(0)->AsString()});
    return out;
}

QString InfraTreeNodeText(const TInfraTreeDevice& d)
{
    // A device named sw1 with a ping row and Time 12 gives "(12) sw1". A negative time, or no ping
    // row, gives the bare name.
    if (d.HasPing && d.Time >= 0)
        return QLatin1Char('(') + QString::number(d.Time) + QStringLiteral(") ") + d.Name;
    return d.Name;
}

int InfraTreePicture(const TInfraTreeDevice& d)
{
    // The missing ping row is tested first, so such a device gets 3 regardless of its empty
    // Status.
    if (!d.HasPing || d.Status == PingStatus::Skip) return 3;
    if (d.Status == PingStatus::Up) return 0;
    if (d.Status == PingStatus::Unsure) return 1;
    if (d.Status == PingStatus::Down) return 2;
    if (d.Status == PingStatus::Err) return 4;
    return -1;
}

QString InfraTreeUserText(const TInfraTreeUser& u)
{
    return u.Name.left(25);
}
