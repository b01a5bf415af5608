// Staging a wholesale operator's address list:
//   bench-pa-import [--rows N] [--database NAME] [--socket PATH] [--user U] [--password P]
// Default: a generated Tauron-BSA file of 200,000 lines. Times the staging as
// the import does it (the file read, multi-row INSERTs of 500 rows of escaped
// values into the session's MEMORY table, then the set-based fixing statements) against
// the same rows put in as bare multi-row INSERTs of 500 through Connector/C
// into the same MEMORY table, side by side; then the save into PaDodaneTauron.
// Prints rows, stage_s, bare_s, stage_ratio (goal <= 2), the same on the
// processor time of this process and the server (stage_cpu_s, bare_cpu_s,
// stage_cpu_ratio; the server's only when it is local) and save_s.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Session.h"
#include "registers/ImportPaPliki.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <mysql.h>

namespace {

// One line of the published layout: 33 fields, the used ones filled.
QStringList tauronFields(int i)
{
    QStringList f(33);
    f[1] = QString::number(100000 + i);
    f[2] = QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0'));
    f[3] = QStringLiteral("uwaga");
    f[6] = QStringLiteral("kutnowski");
    f[7] = QStringLiteral("Kutno");
    f[8] = QStringLiteral("1002011");
    f[9] = QStringLiteral("Kutno");
    f[10] = QStringLiteral("0976712");
    f[11] = QStringLiteral("ul. Łąkowa %1").arg(i / 40);
    f[12] = QString::number(20000 + i / 40);
    f[13] = QStringLiteral("%1%2").arg(i % 40 + 1).arg(i % 7 == 0 ? QStringLiteral(" A") : QString());
    f[14] = QStringLiteral("52.2311");
    f[15] = QStringLiteral("19.3542");
    f[18] = QStringLiteral("1000/300");
    f[26] = QStringLiteral("opis");
    f[28] = QStringLiteral("dalej");
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int rows = 200000;
    QString database = QStringLiteral("orlix6_bench_pa_import");
    TBenchServer server;
    std::vector<TBenchOption> options{BenchNumber("--rows", rows, "lines of the generated file"),
                                      BenchText("--database", database, "NAME", "the database, made anew")};
    server.AddOptions(options);
    if (!ParseBenchArgs(app.arguments(), options, [&] { return rows > 0 && BenchMayDrop(database); }))
        return 2;
    try {
        TConnectionParams params = server.Params(false);
        params.database = database;
        BenchEnsureDatabase(params, true);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        BenchCreateSchema(ProgramFolder());

        QString text = QStringLiteral("naglowek\r\n");
        std::vector<QStringList> lines;
        lines.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) {
            lines.push_back(tauronFields(i));
            text += lines.back().join(QLatin1Char(';')) + QStringLiteral("\r\n");
        }
        const QByteArray file = StringToCp1250(text);

        // The processor time of this process and of the server beside the wall clock: on a shared
        // machine the wall clock waits for the processor too.
        const qint64 server = BenchServerPid(s);
        auto cpu = [server] { return BenchOwnCpuS() + BenchProcessCpuS(server); };
        QElapsedTimer t;
        t.start();
        double c = cpu();
        const qint64 staged = StageBsaList(s, TBsaList::TauronBsa, file, 1, 1);
        const double stageS = MsSince(t) / 1000.0;
        const double stageCpuS = cpu() - c;

        // The floor: the same rows, escaped by the client library, 500 to a statement.
        s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS temp_pa_bare"));
        // The same room as the import gives its staging table.
        s->ExecQuery(QStringLiteral("set session max_heap_table_size=") +
                     QString::number(qint64(rows) * 4096 + 64LL * 1024 * 1024));
        s->ExecQuery(
            QStringLiteral("CREATE TEMPORARY TABLE temp_pa_bare(INDEX(PA_INDEX)) ENGINE=MEMORY COLLATE "
                           "utf8_polish_ci AS (SELECT * FROM PaDodaneTauron where 1=2)"));
        MYSQL* m = s->Database()->Handle();
        const QByteArray head =
            "INSERT INTO `temp_pa_bare` (`PA_INDEX` ,`PA_TERC` ,`PA_SIMC`, `PA_ULIC`, `PA_NR_PORZADKOWY`, "
            "`PA_IDZASIEGU`, `PA_SZEROKOSC_GEO`, `PA_DLUGOSC_GEO`, `PA_MEDIUM`, `PA_IDCPPC`,  `PA_POWIAT`, "
            "`PA_GMINA`, `PA_MIEJSCOWOSC`, `PA_ULICA`, `PA_UWAGI`) VALUES";
        const int columns[] = {9, 11, 13, 14, 3, 15, 16, 19, 2, 7, 8, 10, 12};
        t.restart();
        c = cpu();
        QByteArray sql;
        int inStatement = 0;
        for (int i = 0; i < rows; ++i) {
            const QStringList& f = lines[size_t(i)];
            sql += inStatement == 0 ? head + " (" : QByteArray(", (");
            sql += QByteArray::number(i + 1);
            auto add = [&](const QString& v) {
                const QByteArray u = v.toUtf8();
                QByteArray esc(u.size() * 2 + 1, '\0');
                esc.resize(
                    int(mysql_real_escape_string(m, esc.data(), u.constData(), (unsigned long)u.size())));
                sql += ", '" + esc + '\'';
            };
            for (int c : columns)
                add(f.value(c - 1));
            add(f.value(3) + QStringLiteral(" ; ") + f.value(26) + QStringLiteral("->") + f.value(28));
            sql += ')';
            if (++inStatement == 500 || i + 1 == rows) {
                if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0) {
                    std::fprintf(stderr, "bare insert: %s\n", mysql_error(m));
                    return 1;
                }
                sql.clear();
                inStatement = 0;
            }
        }
        const double bareS = MsSince(t) / 1000.0;
        const double bareCpuS = cpu() - c;
        s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS temp_pa_bare"));

        t.restart();
        SaveBsaList(s, TBsaList::TauronBsa);
        const double saveS = MsSince(t) / 1000.0;
        DropBsaStaging(s);

        std::printf("rows: %lld\n", (long long)staged);
        std::printf("stage_s: %.3f\n", stageS);
        std::printf("bare_s: %.3f\n", bareS);
        std::printf("stage_ratio: %.2f\n", bareS > 0 ? stageS / bareS : 0.0);
        std::printf("stage_cpu_s: %.3f\n", stageCpuS);
        std::printf("bare_cpu_s: %.3f\n", bareCpuS);
        std::printf("stage_cpu_ratio: %.2f\n", bareCpuS > 0 ? stageCpuS / bareCpuS : 0.0);
        std::printf("save_s: %.3f\n", saveS);
        db.Close();
        BenchDropDatabase(params);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
