/*
 * Copies one Infrastruktura row through a temporary table on the caller's session and returns the
 * new row's key. The result is 0 when nothing was inserted, for example when no row has infIndex.
 */
#include "network/InfraKopia.h"

#include "core/DedicatedSession.h"

int CopyInfraDevice(TDedicatedSession* s, int infIndex)
{
    // A table left behind by an interrupted copy would be copied again.
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Infra_temp"));
    s->ExecQuery(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS Infra_temp AS select * from "
                                "Infrastruktura where INF_INDEX=:p1"),
                 {infIndex});
    int key = 0;
    try {
        // Key 0 lets the server number the row.
        s->ExecQuery(QStringLiteral("update Infra_temp set INF_INDEX=0, INF_NAZWA=concat(INF_NAZWA, :p1)"),
                     {QStringLiteral(" (Kopia)")});
        // The copy starts without an IP or MAC, so it shares no address with the original.
        s->ExecQuery(QStringLiteral("update Infra_temp set INF_IP=:p1, INF_MAC=:p2, INF_MAC2=:p3"),
                     {QString(), QString(), QString()});
        const TExecResult r =
            s->ExecQuery(QStringLiteral("insert into Infrastruktura select * from Infra_temp"));
        // InsertId is the number the server gave to the row inserted with key 0.
        if (r.RowsAffected > 0) key = int(r.InsertId);
    } catch (...) {
        // The temporary table is dropped before rethrowing, so the session does not keep it after
        // a failure.
        s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Infra_temp"));
        throw;
    }
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS Infra_temp"));
    return key;
}
