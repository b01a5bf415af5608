// The bulk repairs of the maintenance tools on a generated ISP, each beside
// the same work done by bare Connector/C (one SELECT, the same changes by
// prepared UPDATEs in one transaction):
//   mac_rows, mac_changed   the MAC values read and rewritten (half left unformatted)
//   mac_ms, mac_bare_ms, mac_ratio              (goal <= 2)
//   bandwidth_rows, bandwidth_changed, bandwidth_ms, bandwidth_bare_ms, bandwidth_ratio (goal <= 2)
//   bench-maintenance [--subscribers N] [--database NAME] [--socket PATH] [--user U] [--password P] [--keep]
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"

#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/NetworkHelpers.h"
#include "core/Session.h"
#include "mainwindow/Narzedzia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <mysql.h>

namespace {

MYSQL* connectBare(const TConnectionParams& p)
{
    MYSQL* m = mysql_init(nullptr);
    const QByteArray host = p.host.toUtf8(), user = p.user.toUtf8(), pass = p.password.toUtf8(),
                     db = p.database.toUtf8(), socket = p.socket.toUtf8();
    if (!mysql_real_connect(m, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            pass.constData(), db.constData(), p.port,
                            socket.isEmpty() ? nullptr : socket.constData(), 0)) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    mysql_set_character_set(m, "utf8");
    return m;
}

// One prepared "update ... set <text columns> where <key>" run per changed row.
struct TBareUpdate
{
    MYSQL_STMT* stmt;
    int texts;
    TBareUpdate(MYSQL* m, const QByteArray& sql, int textCount) : stmt(mysql_stmt_init(m)), texts(textCount)
    {
        mysql_stmt_prepare(stmt, sql.constData(), sql.size());
    }
    ~TBareUpdate() { mysql_stmt_close(stmt); }
    void run(const std::vector<QByteArray>& values, int key)
    {
        std::vector<MYSQL_BIND> b(static_cast<size_t>(texts) + 1);
        std::memset(b.data(), 0, sizeof(MYSQL_BIND) * b.size());
        std::vector<unsigned long> lengths(static_cast<size_t>(texts));
        for (int i = 0; i < texts; ++i) {
            lengths[size_t(i)] = static_cast<unsigned long>(values[size_t(i)].size());
            b[size_t(i)].buffer_type = MYSQL_TYPE_STRING;
            b[size_t(i)].buffer = const_cast<char*>(values[size_t(i)].constData());
            b[size_t(i)].buffer_length = lengths[size_t(i)];
            b[size_t(i)].length = &lengths[size_t(i)];
        }
        b[size_t(texts)].buffer_type = MYSQL_TYPE_LONG;
        b[size_t(texts)].buffer = &key;
        mysql_stmt_bind_param(stmt, b.data());
        mysql_stmt_execute(stmt);
    }
};

double bareMac(MYSQL* m, const TMacFormat& f, qint64& changed)
{
    QElapsedTimer t;
    t.start();
    mysql_query(m, "START TRANSACTION");
    struct Column
    {
        const char* select;
        const char* update;
    };
    const Column columns[] = {{"select M_INDEX, M_MAC from Mac", "update Mac set M_MAC=? where M_INDEX=?"},
                              {"select M_INDEX, M_MAC2 from Mac", "update Mac set M_MAC2=? where M_INDEX=?"},
                              {"select INF_INDEX, INF_MAC from Infrastruktura",
                               "update Infrastruktura set INF_MAC=? where INF_INDEX=?"},
                              {"select INF_INDEX, INF_MAC2 from Infrastruktura",
                               "update Infrastruktura set INF_MAC2=? where INF_INDEX=?"}};
    for (const Column& c : columns) {
        TBareUpdate update(m, c.update, 1);
        mysql_query(m, c.select);
        MYSQL_RES* res = mysql_store_result(m);
        while (MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr) {
            const QString stored = QString::fromUtf8(row[1]);
            const QString formatted = FormatMacAddress(stored, f.separator, f.letters);
            if (formatted.size() <= 12 || formatted == stored) continue;
            update.run({formatted.toUtf8()}, std::atoi(row[0]));
            ++changed;
        }
        if (res) mysql_free_result(res);
    }
    mysql_query(m, "COMMIT");
    return MsSince(t);
}

double bareBandwidth(MYSQL* m, qint64& changed)
{
    QElapsedTimer t;
    t.start();
    mysql_query(m, "START TRANSACTION");
    TBareUpdate update(m,
                       "update Userdb set U_PASMODOWNLOADNOC=?, U_PASMOUPLOADNOC=?, U_PASMODOWNLOADDZIEN=?, "
                       "U_PASMOUPLOADDZIEN=? where U_INDEX=?",
                       4);
    mysql_query(m, "select U_INDEX, U_PASMODOWNLOADNOCTXT, U_PASMOUPLOADNOCTXT, U_PASMODOWNLOADDZIENTXT, "
                   "U_PASMOUPLOADDZIENTXT, U_PASMODOWNLOADNOC, U_PASMOUPLOADNOC, U_PASMODOWNLOADDZIEN, "
                   "U_PASMOUPLOADDZIEN from Userdb");
    MYSQL_RES* res = mysql_store_result(m);
    while (MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr) {
        std::vector<QByteArray> values;
        bool differs = false;
        for (int i = 0; i < 4; ++i) {
            values.push_back(BandwidthTextToNumber(QString::fromUtf8(row[1 + i])).toUtf8());
            if (values.back().toLongLong() != QByteArray(row[5 + i]).toLongLong()) differs = true;
        }
        if (!differs) continue;
        update.run(values, std::atoi(row[0]));
        ++changed;
    }
    if (res) mysql_free_result(res);
    mysql_query(m, "COMMIT");
    return MsSince(t);
}

// Half the values are put back to the bare form the repairs mend.
void spoil(TDedicatedSession* s)
{
    s->ExecQuery(QStringLiteral("update Mac set M_MAC=lower(replace(replace(M_MAC, ':', ''), '-', '')) "
                                "where M_INDEX mod 2 = 0"));
    s->ExecQuery(QStringLiteral("update Userdb set U_PASMODOWNLOADNOC=0 where U_INDEX mod 2 = 0"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TGeneratorOptions options;
    options.subscribers = 2000;
    bool keep = false;
    QString database = QStringLiteral("orlix6_bench_maintenance");
    TBenchServer server;
    std::vector<TBenchOption> table = {
        BenchSwitch("--keep", keep, "keep the database afterwards"),
        BenchNumber("--subscribers", options.subscribers, "subscribers generated"),
        BenchText("--database", database, "NAME", "the database")};
    server.AddOptions(table);
    if (!ParseBenchArgs(app.arguments(), table, [&] { return options.subscribers > 0; })) return 2;
    TConnectionParams params = server.Params(false);
    params.database = database;
    try {
        BenchEnsureDatabase(params);
        {
            TBenchDatabase db(params);
            if (!db.Open()) return 1;
            TDedicatedSession* s = db.Session();
            if (BenchDatabaseEmpty(s) || s->GetQueryValueAsInteger(QStringLiteral(
                                             "select count(*) from Userdb")) != options.subscribers) {
                db.MakeEmpty();
                s = db.Session();
                BenchCreateSchema(ProgramFolder());
                GenerateIsp(s, options);
            }
            WriteIniString(0, QStringLiteral("SeparatorMAC"), QStringLiteral(":"));
            WriteIniInteger(0, QStringLiteral("LiteryMAC"), 1);
            const TMacFormat format = ReadMacFormat();
            const QList<int> users = [&] {
                QList<int> v;
                for (const QString& k : s->GetQueryValuesAsList(QStringLiteral("select U_INDEX from Userdb")))
                    v << k.toInt();
                return v;
            }();
            // Everything formatted first, so each run starts from the same half.
            FormatStoredMacAddresses(format);
            UpdateBandwidthNumbers(users);
            const qint64 macRows =
                2 * s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Mac")) +
                2 * s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Infrastruktura"));

            spoil(s);
            QElapsedTimer t;
            t.start();
            const int macChanged = FormatStoredMacAddresses(format);
            const double macMs = MsSince(t);
            t.restart();
            const int bwChanged = UpdateBandwidthNumbers(users);
            const double bwMs = MsSince(t);

            spoil(s);
            MYSQL* m = connectBare(params);
            if (!m) return 1;
            qint64 macBareChanged = 0, bwBareChanged = 0;
            const double macBare = bareMac(m, format, macBareChanged);
            const double bwBare = bareBandwidth(m, bwBareChanged);
            mysql_close(m);

            std::printf("subscribers: %d\n", options.subscribers);
            std::printf("mac_rows: %lld\n", macRows);
            std::printf("mac_changed: %d (bare %lld)\n", macChanged, macBareChanged);
            std::printf("mac_ms: %.1f\n", macMs);
            std::printf("mac_bare_ms: %.1f\n", macBare);
            std::printf("mac_ratio: %.2f\n", macBare > 0 ? macMs / macBare : 0.0);
            std::printf("bandwidth_rows: %lld\n", qint64(users.size()));
            std::printf("bandwidth_changed: %d (bare %lld)\n", bwChanged, bwBareChanged);
            std::printf("bandwidth_ms: %.1f\n", bwMs);
            std::printf("bandwidth_bare_ms: %.1f\n", bwBare);
            std::printf("bandwidth_ratio: %.2f\n", bwBare > 0 ? bwMs / bwBare : 0.0);
        }
        if (!keep) BenchDropDatabase(params);
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
