/*
 * Builds the query for who has held an address: eight parenthesised selects joined by union, each
 * renaming one table's columns to the same output names. Subscriber devices come from Mac and
 * Mac_hist, joined to vUserdb for the owner's name. Devices come from Infrastruktura and its
 * history table, whose key column there is INF_INDEXOLD. Both the private and the public address
 * columns are searched.
 */
#include "network/HistoriaIpDane.h"
#include "core/Columns.h"

#include <QStringList>

QString HistoriaIpSql()
{
    // The address column, the key, the name, the table and the history flag of each select.
    const struct
    {
        TDbColumn address, mac, key;
        QString name; // a column or the subscriber's view alias
        TDbColumn time;
        const char* from;
        int hist;
        const char* kind;
    } selects[] = {
        {col::M_IP, col::M_MAC, col::U_INDEX, "vU_NazwiskoImie", col::M_DATAMODYFIKACJI,
         "`Mac_hist` left join vUserdb on U_INDEX=M_INDEXUSER", 1, "USER"},
        {col::M_IP, col::M_MAC, col::U_INDEX, "vU_NazwiskoImie", col::M_DATAMODYFIKACJI,
         "`Mac` left join vUserdb on U_INDEX=M_INDEXUSER", 0, "USER"},
        {col::INF_IP, col::INF_MAC, col::INF_INDEX, col::INF_NAZWA, col::INF_DATAMODYFIKACJI,
         "`Infrastruktura`", 0, "INFR"},
        {col::INF_IP, col::INF_MAC, col::INF_INDEXOLD, col::INF_NAZWA, col::INF_DATAMODYFIKACJI,
         "`Infrastruktura_hist`", 1, "INFR"},
        {col::M_PUBIP, col::M_MAC, col::U_INDEX, "vU_NazwiskoImie", col::M_DATAMODYFIKACJI,
         "`Mac` left join vUserdb on U_INDEX=M_INDEXUSER", 0, "USER"},
        {col::M_PUBIP, col::M_MAC, col::U_INDEX, "vU_NazwiskoImie", col::M_DATAMODYFIKACJI,
         "`Mac_hist` left join vUserdb on U_INDEX=M_INDEXUSER", 1, "USER"},
        {col::INF_PUBIP, col::INF_MAC, col::INF_INDEX, col::INF_NAZWA, col::INF_DATAMODYFIKACJI,
         "`Infrastruktura`", 0, "INFR"},
        {col::INF_PUBIP, col::INF_MAC, col::INF_INDEXOLD, col::INF_NAZWA, col::INF_DATAMODYFIKACJI,
         "`Infrastruktura_hist`", 1, "INFR"},
    };
    QStringList parts;
    int p = 0;
    // Each select gets its own placeholder, :p1 to :p8 in array order. That is why HistoriaIpArgs
    // repeats the address eight times, and why adding a select needs one more argument there.
    for (const auto& s : selects)
        parts << QStringLiteral(
                     "(select %1 as M_IP, %2 as M_MAC, %3 as U_INDEX, %4 as vU_NazwiskoImie, %5 as "
                     "M_DATAMODYFIKACJI, convert(%6, decimal) as Hist, '%7' as Tabela FROM %8 where "
                     "%1=:p%9) ")
                     .arg(s.address.Text(), s.mac.Text(), s.key.Text(), s.name, s.time.Text(),
                          QString::number(s.hist), QLatin1String(s.kind), QLatin1String(s.from),
                          QString::number(++p));
    // The order by follows the last select and so sorts the whole union, newest change first. A
    // plain union also drops rows that are identical.
    return parts.join(QStringLiteral(" union ")) + QStringLiteral("order by M_DATAMODYFIKACJI desc");
}

TArgs HistoriaIpArgs(const QString& address)
{
    // Eight copies of the same address, one for each :pN.
    return TArgs(8, TArg(address));
}
