#include "network/HistoriaIpDane.h"

#include <QStringList>

QString HistoriaIpSql()
{
    // The address column, the key, the name, the table and the history flag of each select.
    const struct
    {
        const char *address, *mac, *key, *name, *time, *from;
        int hist;
        const char* kind;
    } selects[] = {
        {"M_IP", "M_MAC", "U_INDEX", "vU_NazwiskoImie", "M_DATAMODYFIKACJI",
         "`Mac_hist` left join vUserdb on U_INDEX=M_INDEXUSER", 1, "USER"},
        {"M_IP", "M_MAC", "U_INDEX", "vU_NazwiskoImie", "M_DATAMODYFIKACJI",
         "`Mac` left join vUserdb on U_INDEX=M_INDEXUSER", 0, "USER"},
        {"INF_IP", "INF_MAC", "INF_INDEX", "INF_NAZWA", "INF_DATAMODYFIKACJI", "`Infrastruktura`", 0, "INFR"},
        {"INF_IP", "INF_MAC", "INF_INDEXOLD", "INF_NAZWA", "INF_DATAMODYFIKACJI", "`Infrastruktura_hist`", 1,
         "INFR"},
        {"M_PUBIP", "M_MAC", "U_INDEX", "vU_NazwiskoImie", "M_DATAMODYFIKACJI",
         "`Mac` left join vUserdb on U_INDEX=M_INDEXUSER", 0, "USER"},
        {"M_PUBIP", "M_MAC", "U_INDEX", "vU_NazwiskoImie", "M_DATAMODYFIKACJI",
         "`Mac_hist` left join vUserdb on U_INDEX=M_INDEXUSER", 1, "USER"},
        {"INF_PUBIP", "INF_MAC", "INF_INDEX", "INF_NAZWA", "INF_DATAMODYFIKACJI", "`Infrastruktura`", 0,
         "INFR"},
        {"INF_PUBIP", "INF_MAC", "INF_INDEXOLD", "INF_NAZWA", "INF_DATAMODYFIKACJI", "`Infrastruktura_hist`",
         1, "INFR"},
    };
    QStringList parts;
    int p = 0;
    for (const auto& s : selects)
        parts << QStringLiteral(
                     "(select %1 as M_IP, %2 as M_MAC, %3 as U_INDEX, %4 as vU_NazwiskoImie, %5 as "
                     "M_DATAMODYFIKACJI, convert(%6, decimal) as Hist, '%7' as Tabela FROM %8 where "
                     "%1=:p%9) ")
                     .arg(QLatin1String(s.address), QLatin1String(s.mac), QLatin1String(s.key),
                          QLatin1String(s.name), QLatin1String(s.time), QString::number(s.hist),
                          QLatin1String(s.kind), QLatin1String(s.from), QString::number(++p));
    return parts.join(QStringLiteral(" union ")) + QStringLiteral("order by M_DATAMODYFIKACJI desc");
}

TArgs HistoriaIpArgs(const QString& address)
{
    return TArgs(8, TArg(address));
}
