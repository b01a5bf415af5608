// The map file and the wholesale operator's coverage index on a generated ISP:
//   bench-exports [--subscribers N] [--ranges N] [--database NAME] [--socket PATH] [--regenerate]
// Default 2,000 subscribers, every one with register codes, and 100,000
// coverage ranges (--ranges) of which one in two subscribers' addresses is one. Prints
// maps_ms (the map file's lines through the program's code) against
// maps_bare_ms (the same view and SELECT through bare Connector/C, the same
// lines made), and tauron_all_ms (UpdateTauronBsaIndexAll) against
// tauron_bare_ms (one SELECT joining subscribers to the ranges on SIMC and
// ULIC), each with its ratio.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Session.h"
#include "core/TauronBsaIndex.h"
#include "mainwindow/EksportAdresow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <mysql.h>

namespace {

void bareExec(MYSQL* m, const QByteArray& sql)
{
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
}

// Register codes for every subscriber and the coverage list: subscriber i
// lives in SIMC 100000 + i % 500, street 10000 + i % 40, house i % 90; the
// ranges cover those places and as many others.
void addCoverage(TDedicatedSession* s, int ranges)
{
    s->ExecQuery(QStringLiteral("update Userdb set U_TER_JST=concat('1206053', '             Wieś, "
                                "małopolskie, krakowski, Skała|x'), "
                                "U_TER_SYM=lpad(100000 + U_INDEX % 500, 7, '0'), U_TER_SYM_UL=concat(10000 + "
                                "U_INDEX % 40, ' ulica'), "
                                "U_ADR_NRDOMU=concat(U_INDEX % 90, 'a'), U_CZYINNALOKALIZACJA=0"));
    s->ExecQuery(
        QStringLiteral("insert into UserdbAdd (UADD_INDEXUSER) select U_INDEX from Userdb where U_INDEX not "
                       "in (select UADD_INDEXUSER from UserdbAdd)"));
    s->ExecQuery(QStringLiteral("delete from PaDodaneTauron"));
    TBulkInsert pa(s, QStringLiteral("PaDodaneTauron"),
                   {QStringLiteral("PA_TERC"), QStringLiteral("PA_SIMC"), QStringLiteral("PA_ULIC"),
                    QStringLiteral("PA_NR_PORZADKOWY"), QStringLiteral("PA_IDZASIEGU"),
                    QStringLiteral("PA_DOWNLINK")},
                   1000);
    for (int i = 0; i < ranges; ++i) {
        // Even ranges on the subscribers' streets, odd ones elsewhere.
        const int simc = i % 2 == 0 ? 100000 + (i / 2) % 500 : 200000 + i % 5000;
        const int ulic = 10000 + (i / 1000) % 40;
        pa.add({1206053, simc, ulic, QStringLiteral("%1A").arg((i / 2) % 90), QStringLiteral("R-%1").arg(i),
                300});
    }
    pa.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TBenchDatabaseOptions gen;
    gen.Subscribers = 2000;
    TBenchServer server;
    int ranges = 100000;
    std::vector<TBenchOption> table = {
        BenchNumber("--ranges", ranges, "coverage ranges of the wholesale list")};
    gen.AddOptions(table);
    server.AddOptions(table, false);
    if (!ParseBenchArgs(app.arguments(), table, [&] { return gen.Valid() && ranges > 0; })) return 2;

    TConnectionParams params = server.Params(true);
    params.database = gen.Name("exports");
    try {
        BenchEnsureDatabase(params, gen.Regenerate);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        std::printf("database: %s\n", qPrintable(params.database));
        if (BenchDatabaseEmpty(s)) {
            if (!BenchGenerateWithHistory(s, gen.Subscribers, 1)) return 1;
            addCoverage(s, ranges);
        }
        std::printf("subscribers: %d\ncoverage_rows: %d\n",
                    s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")),
                    s->GetQueryValueAsInteger(QStringLiteral("select count(*) from PaDodaneTauron")));
        MainUserWhere =
            QStringLiteral(" WHERE U_INDEX in (") +
            s->GetQueryValuesAsList(QStringLiteral("select U_INDEX from Userdb")).join(QLatin1Char(',')) +
            QStringLiteral(",0) ");
        MainUserOrderBy = QStringLiteral(" ORDER BY U_NAZWISKO, U_IMIE");

        MYSQL* bare = BenchBareConnect(params);
        bareExec(bare, "SET SESSION sql_mode = ''");

        std::vector<double> maps, mapsBare, tauron, tauronBare;
        int lines = 0, matched = 0;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            lines = int(GoogleMapsLines().size()) - 1;
            // The export's own pause for the interface is not the statement's time.
            maps.push_back(MsSince(t) - 100);

            t.restart();
            const TGoogleMapsSelect select = GoogleMapsSelect();
            CreateUserdbTempView();
            const QByteArray sql = BenchRendered(select.sql, select.args, s);
            if (mysql_real_query(bare, sql.constData(), sql.size()) != 0)
                throw std::runtime_error(mysql_error(bare));
            MYSQL_RES* res = mysql_store_result(bare);
            QStringList out;
            while (MYSQL_ROW row = mysql_fetch_row(res)) {
                QStringList cells;
                for (int i = 0; i < 6; ++i)
                    cells << QString::fromUtf8(row[i] ? row[i] : "");
                out << GoogleMapsLine(cells);
            }
            mysql_free_result(res);
            DropUserdbTempView();
            mapsBare.push_back(MsSince(t));

            t.restart();
            UpdateTauronBsaIndexAll();
            tauron.push_back(MsSince(t));

            t.restart();
            const QByteArray join =
                "select U_INDEX, PA_IDZASIEGU from Userdb join PaDodaneTauron on PA_SIMC=U_TER_SYM and "
                "PA_ULIC=left(U_TER_SYM_UL, 5) where length(U_TER_JST)>3";
            if (mysql_real_query(bare, join.constData(), join.size()) != 0)
                throw std::runtime_error(mysql_error(bare));
            res = mysql_store_result(bare);
            while (mysql_fetch_row(res)) {
            }
            mysql_free_result(res);
            tauronBare.push_back(MsSince(t));
        }
        matched = s->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from UserdbAdd where ifnull(UADD_TAURONBSA, '')<>''"));
        mysql_close(bare);
        const double m = MedianOf(maps), mb = MedianOf(mapsBare), ta = MedianOf(tauron),
                     tb = MedianOf(tauronBare);
        std::printf("maps_pause_ms: 100 (the export's pause for the interface, left out of maps_ms)\n");
        std::printf("maps_lines: %d\nmaps_ms: %.1f\nmaps_bare_ms: %.1f\nmaps_ratio: %.2f\n", lines, m, mb,
                    mb > 0 ? m / mb : 0);
        std::printf("tauron_matched: %d\ntauron_all_ms: %.1f\ntauron_bare_ms: %.1f\ntauron_ratio: %.2f\n",
                    matched, ta, tb, tb > 0 ? ta / tb : 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
