// The SIIS report on a generated ISP:
//   bench-siis [--subscribers N] [--database NAME] [--regenerate] [--rounds R]
//              [--socket PATH] [--user U] [--password P]
// Default: 2,000 subscribers (measured at 20,000). Times the whole run, the
// derived sets, all twelve sections and both files, against one bare
// Connector/C SELECT of the subscribers joined to their devices,
// infrastructure device, node and interface group (the join behind the
// subscriber set), fetched whole, side by side, median of the rounds; prints
// subscribers, records, zs_records, u_records, siis_s, bare_s and siis_ratio
// (goal <= 2.5), and the same on the processor time of this process and the
// server (siis_cpu_s, bare_cpu_s, siis_cpu_ratio; the server's only when it
// is local).
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/Session.h"
#include "registers/RaportSiisRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <mysql.h>

namespace {

// Every row of the join, every value taken as text, as a client that reads it all does.
qint64 bareJoin(MYSQL* m)
{
    const QByteArray sql =
        "select * from Userdb join Mac on M_INDEXUSER=U_INDEX left join Infrastruktura on "
        "INF_INDEX=M_INDEXMIEJSCEPODLACZENIA left join Wezly on W_INDEX=INF_INDEXWEZLA left join "
        "GrupyInterfejsow on GIF_INDEX=INF_INDEXGRINTERFEJSOW";
    if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
        throw std::runtime_error(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) throw std::runtime_error(mysql_error(m));
    const unsigned n = mysql_num_fields(res);
    qint64 rows = 0, chars = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i)
            if (row[i]) chars += QString::fromUtf8(row[i], qsizetype(len[i])).size();
        ++rows;
    }
    mysql_free_result(res);
    return rows + (chars < 0 ? 1 : 0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TBenchDatabaseOptions gen;
    int rounds = 3;
    TBenchServer server;
    std::vector<TBenchOption> table = {BenchNumber("--rounds", rounds, "reports timed, the median taken")};
    gen.AddOptions(table);
    server.AddOptions(table);
    if (!ParseBenchArgs(app.arguments(), table, [&] { return gen.Valid() && rounds >= 1; })) return 2;

    TConnectionParams params = server.Params(false);
    params.database = gen.Name("siis");
    QTemporaryDir out;
    try {
        BenchEnsureDatabase(params, gen.Regenerate);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        OperatorId = 1;
        const bool ready =
            !BenchDatabaseEmpty(s) &&
            s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")) == gen.Subscribers &&
            !s->IsQueryEmpty(QStringLiteral("select 1 from GrupyInterfejsow"));
        TGeneratorOptions options;
        options.subscribers = gen.Subscribers;
        if (!ready) {
            db.MakeEmpty();
            s = db.Session();
            BenchCreateSchema(ProgramFolder());
            const TGeneratorResult r = GenerateIsp(s, options);
            std::printf("database %s made: %lld subscribers, %lld devices in %.1f s\n",
                        qPrintable(params.database), r.subscribers, r.devices, r.seconds);
        }
        std::printf("database: %s\n", qPrintable(params.database));

        TSiisRunRequest r;
        r.ReportDate = QDate::fromString(options.today, QStringLiteral("yyyy-MM-dd"));
        const QStringList codes = SiisSectionOrder();
        r.Sections = QSet<QString>(codes.begin(), codes.end());
        r.Folder = out.path() + QLatin1Char('/');
        MYSQL* bare = BenchBareConnect(params);
        // The processor time of this process and of the server beside the wall clock: on a shared
        // machine the wall clock waits for the processor too.
        const qint64 server = BenchServerPid(s);
        auto cpu = [server] { return BenchOwnCpuS() + BenchProcessCpuS(server); };
        std::vector<double> ours, raw, oursCpu, rawCpu;
        TSiisRunResult result;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer t;
            t.start();
            double c = cpu();
            result = RunSiisReport(r);
            ours.push_back(MsSince(t) / 1000.0);
            oursCpu.push_back(cpu() - c);
            t.restart();
            c = cpu();
            bareJoin(bare);
            raw.push_back(MsSince(t) / 1000.0);
            rawCpu.push_back(cpu() - c);
        }
        mysql_close(bare);

        QFile csv(result.CsvPath);
        if (!csv.open(QIODevice::ReadOnly)) throw std::runtime_error("siis.csv was not written");
        int zs = 0, u = 0;
        for (const QByteArray& line : csv.readAll().split('\n')) {
            zs += line.startsWith("ZS,");
            u += line.startsWith("U,");
        }
        const double siisS = MedianOf(ours), bareS = MedianOf(raw);
        std::printf("subscribers: %d\n",
                    s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")));
        std::printf("records: %d\n", result.Lines);
        std::printf("zs_records: %d\n", zs);
        std::printf("u_records: %d\n", u);
        std::printf("siis_s: %.3f\n", siisS);
        std::printf("bare_s: %.3f\n", bareS);
        std::printf("siis_ratio: %.2f\n", bareS > 0 ? siisS / bareS : 0.0);
        const double siisCpuS = MedianOf(oursCpu), bareCpuS = MedianOf(rawCpu);
        std::printf("siis_cpu_s: %.3f\n", siisCpuS);
        std::printf("bare_cpu_s: %.3f\n", bareCpuS);
        std::printf("siis_cpu_ratio: %.2f\n", bareCpuS > 0 ? siisCpuS / bareCpuS : 0.0);
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
