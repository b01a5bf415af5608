// Adding coverage address points next to a large table:
//   bench-coverage [--rows N] [--points N] [--database NAME] [--socket PATH] [--user U] [--password P]
// Default: one commune of 2,000 generated address points added (scope "GMINA")
// to a PaDodane of 300,000 rows of other communes. Times the whole addition
// as the window does it (INSERT ... SELECT with the range identifier, then the
// duplicates of the new identifiers removed) against the same INSERT ... SELECT
// alone through bare Connector/C, side by side, median of five rounds; prints
// rows_before, added, add_s, bare_s and add_ratio (goal <= 2).
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/Session.h"
#include "registers/PunktyAdresoweDane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <mysql.h>

namespace {

const int kTerc = 1002011;
const int kSimc = 976712;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int rows = 300000, points = 2000;
    QString database = QStringLiteral("orlix6_bench_coverage");
    TBenchServer server;
    std::vector<TBenchOption> options{BenchNumber("--rows", rows, "rows of other communes in PaDodane"),
                                      BenchNumber("--points", points, "address points of the commune added"),
                                      BenchText("--database", database, "NAME", "the database, made anew")};
    server.AddOptions(options);
    if (!ParseBenchArgs(app.arguments(), options,
                        [&] { return rows >= 0 && points > 0 && BenchMayDrop(database); }))
        return 2;
    try {
        TConnectionParams params = server.Params(false);
        params.database = database;
        BenchEnsureDatabase(params, true);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        BenchCreateSchema(ProgramFolder());

        // The commune's points: streets of 50 numbers each.
        s->ExecQuery(
            QStringLiteral("insert into pa select seq, :p1, :p2, 20000 + seq div 50, concat(seq mod 50 + 1), "
                           "52.2, 19.3, '10' from seq_0_to_%1")
                .arg(points - 1),
            {kTerc, kSimc});
        // The rest of the country's declared points, all with other codes.
        s->ExecQuery(
            QStringLiteral("insert into PaDodane (PA_IDZASIEGU, PA_TERC, PA_SIMC, PA_ULIC, PA_NR_PORZADKOWY, "
                           "PA_MEDIUM, PA_TECHNOLOGIA, PA_OPERATORBSA) select concat_ws('_', 'ID_SWD', "
                           "1400000 + seq div 5000, 100000 + seq div 100, 10000 + seq mod 100, seq mod 37), "
                           "1400000 + seq div 5000, 100000 + seq div 100, 10000 + seq mod 100, seq mod 37, "
                           ":p1, :p2, '' from seq_1_to_%1")
                .arg(rows),
            {QStringLiteral("światłowodowe"), QStringLiteral("1 Gigabit Ethernet")});
        const int before = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from PaDodane"));

        TPaParams p;
        p.Medium = QStringLiteral("światłowodowe");
        p.Technology = QStringLiteral("1 Gigabit Ethernet");
        TPaSelection sel;
        sel.Terc = QString::number(kTerc);
        const QByteArray bareSql =
            QStringLiteral(
                "insert into PaDodane (PA_IDZASIEGU, PA_TERC, PA_SIMC, PA_ULIC, PA_NR_PORZADKOWY, "
                "PA_SZEROKOSC_GEO, PA_DLUGOSC_GEO, PA_MEDIUM, PA_TECHNOLOGIA, PA_RODZAJUSLUGI_H, "
                "PA_RODZAJUSLUGI_D, PA_RODZAJZASIEGU, PA_UPLINK, PA_DOWNLINK, PA_OPERATORID, PA_PODMIOT, "
                "PA_USLUGABSA,PA_OPERATORBSA) select concat_ws('_', 'ID_SWD', terc, simc, ulic, "
                "nr_porzadkowy), terc, simc, ulic, nr_porzadkowy, szerokosc_geo, dlugosc_geo, "
                "'światłowodowe', '1 Gigabit Ethernet', 0, 1, 0, 100, 100, 0, 0, 0, '' from pa where "
                "terc=%1")
                .arg(kTerc)
                .toUtf8();
        MYSQL* m = s->Database()->Handle();
        auto clear = [&] { s->ExecQuery(QStringLiteral("delete from PaDodane where PA_TERC=:p1"), {kTerc}); };
        std::vector<double> add, bare;
        qint64 added = 0;
        for (int round = 0; round < 5; ++round) {
            clear();
            QElapsedTimer t;
            t.start();
            added = PaChangePoints(s, QStringLiteral("GMINA"), QStringLiteral("+"), sel, p).Added;
            add.push_back(MsSince(t) / 1000.0);
            clear();
            t.restart();
            if (mysql_real_query(m, bareSql.constData(), (unsigned long)bareSql.size()) != 0) {
                std::fprintf(stderr, "bare insert: %s\n", mysql_error(m));
                return 1;
            }
            bare.push_back(MsSince(t) / 1000.0);
        }
        clear();
        const double addS = MedianOf(add), bareS = MedianOf(bare);
        std::printf("rows_before: %d\n", before);
        std::printf("added: %lld\n", (long long)added);
        std::printf("add_s: %.4f\n", addS);
        std::printf("bare_s: %.4f\n", bareS);
        std::printf("add_ratio: %.3f\n", bareS > 0 ? addS / bareS : 0.0);
        db.Close();
        BenchDropDatabase(params);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
