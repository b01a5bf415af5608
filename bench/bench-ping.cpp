// The infrastructure ping over many devices, run in a network namespace of
// the bench's own (lo answers for 127.0.0.0/8, 127.250.0.0/16 is routed to a
// veth whose far end has no address and never answers; nothing leaves it):
//   devices     devices pinged
//   silent      of them on the silent route (a tenth)
//   bare_s      the same two rounds through liboping over the same addresses
//               (500 ms to all, 1000 ms to the silent ones) and nothing else
//   pass_s      the whole pass as the main window starts it, until its rows are written
//   pass_ratio  pass_s / bare_s (goal <= 1.5)
//   rows        rows written (devices + the summary row)
//   bench-ping [--devices N] [--database NAME] [--socket PATH] [--user U] [--password P] [--keep]
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"

#include "core/DedicatedSession.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "network/PingInfra.h"
#include "tests/support/PingNamespace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <oping.h>

namespace {

// The i-th answering address and the j-th silent one.
QString LoopbackAddress(int i)
{
    return QStringLiteral("127.%1.%2.%3").arg(1 + i / (254 * 250)).arg(i / 254 % 250).arg(i % 254 + 1);
}

QString SilentAddress(int j)
{
    return kSilentPingPrefix + QStringLiteral("%1.%2").arg(j / 254).arg(j % 254 + 1);
}

// One liboping round; the addresses that did not answer.
QStringList OpingRound(const QStringList& addresses, double timeoutSeconds)
{
    pingobj_t* ping = ping_construct();
    ping_setopt(ping, PING_OPT_TIMEOUT, &timeoutSeconds);
    for (const QString& a : addresses)
        if (ping_host_add(ping, a.toLatin1().constData()) != 0)
            std::fprintf(stderr, "liboping: %s: %s\n", qPrintable(a), ping_get_error(ping));
    if (ping_send(ping) < 0) std::fprintf(stderr, "liboping: %s\n", ping_get_error(ping));
    QStringList silent;
    for (pingobj_iter_t* it = ping_iterator_get(ping); it; it = ping_iterator_next(it)) {
        double latency = -1;
        size_t size = sizeof latency;
        ping_iterator_get_info(it, PING_INFO_LATENCY, &latency, &size);
        char host[64] = {};
        size = sizeof host;
        ping_iterator_get_info(it, PING_INFO_USERNAME, host, &size);
        if (latency < 0) silent << QString::fromLatin1(host);
    }
    ping_destroy(ping);
    return silent;
}

struct TPingOptions
{
    int devices = 5000;
    bool keep = false;
    QString database = QStringLiteral("orlix6_bench_ping");
    TBenchServer server;
};

// Read before the namespace is made, so that --help and a wrong option need none, and again inside.
bool ReadOptions(const QStringList& arguments, TPingOptions& o)
{
    std::vector<TBenchOption> table = {
        BenchSwitch("--keep", o.keep, "keep the database afterwards"),
        BenchNumber("--devices", o.devices, "devices pinged, at least 10"),
        BenchText("--database", o.database, "NAME", "the database, made anew")};
    o.server.AddOptions(table);
    return ParseBenchArgs(arguments, table, [&o] { return o.devices >= 10; });
}

int RunInside(const TPingOptions& o)
{
    const int devices = o.devices;
    const bool keep = o.keep;
    const QString& database = o.database;
    const TBenchServer& server = o.server;
    const QString prepared = PreparePingNamespace();
    if (!prepared.isEmpty()) {
        std::fprintf(stderr, "the namespace's network: %s\n", qPrintable(prepared));
        return 1;
    }
    TConnectionParams params = server.Params(false);
    params.database = database;
    const int silentCount = devices / 10;
    QStringList addresses;
    for (int i = 0; i < devices - silentCount; ++i)
        addresses << LoopbackAddress(i);
    for (int j = 0; j < silentCount; ++j)
        addresses << SilentAddress(j);

    try {
        BenchEnsureDatabase(params, true);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        BenchCreateSchema(ProgramFolder());
        {
            TBulkInsert insert(s, QStringLiteral("Infrastruktura"),
                               {QStringLiteral("INF_INDEX"), QStringLiteral("INF_IP"),
                                QStringLiteral("INF_NAZWA"), QStringLiteral("INF_CZYZAWIESZONE"),
                                QStringLiteral("INF_POMINPING")});
            for (int i = 0; i < addresses.size(); ++i)
                insert.add({i + 1, addresses[i], QStringLiteral("urządzenie %1").arg(i + 1), 0, 0});
        }

        // The whole pass, as the ping timer starts it, until its rows are in the table.
        std::atomic<bool> running{false}, closing{false};
        QObject window;
        TPingInfraHost host;
        host.session = s;
        host.window = &window;
        host.running = &running;
        host.closing = &closing;
        host.ownPing = [] { return true; };
        host.showLamp = [](const TPingLamp&) {};
        QElapsedTimer t;
        t.start();
        StartPingInfra(host);
        while (running)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double pass = t.elapsed() / 1000.0;
        const int rows = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from PingInfra"));
        const int silent = s->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from PingInfra where PI_STATUS=:p1"), {PingStatus::Unsure});

        // The same two rounds through liboping and nothing else.
        t.restart();
        const QStringList second = OpingRound(addresses, kPingFirstTimeoutMs / 1000.0);
        const QStringList still =
            second.isEmpty() ? QStringList() : OpingRound(second, kPingSecondTimeoutMs / 1000.0);
        const double bare = t.elapsed() / 1000.0;

        std::printf("devices     %d\n", int(addresses.size()));
        std::printf("silent      %d\n", silent);
        std::printf("bare_s      %.3f   (liboping: %d silent after the first round, %d after the second)\n",
                    bare, int(second.size()), int(still.size()));
        std::printf("pass_s      %.3f\n", pass);
        std::printf("pass_ratio  %.2f   (goal <= 1.5)\n", bare > 0 ? pass / bare : 0.0);
        std::printf("rows        %d\n", rows);
        StopAndJoinWorkers();
        db.Close();
        if (!keep) BenchDropDatabase(params);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TPingOptions options;
    if (!ReadOptions(app.arguments(), options)) return 2;
    if (InsidePingNamespace()) return RunInside(options);
    const TPingNamespaceRun run =
        RunInPingNamespace(app.applicationFilePath(), app.arguments().mid(1), 600000);
    if (run.refused) {
        std::fprintf(stderr, "no network namespace for the bench: %s\n", qPrintable(run.reason));
        return 1;
    }
    std::fputs(run.output.toLocal8Bit().constData(), stdout);
    return run.exitCode;
}
