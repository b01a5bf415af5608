/*
 * Two helpers run ip through QProcess with output merged and turn a failure into a message.
 * RunInPingNamespace probes whether unshare can make a user and network namespace, falls back to a
 * bare network namespace when the process is root, and starts the program there with the marker
 * variable set. Inside, PreparePingNamespace builds the network once per process: lo up, a veth
 * pair, a link-local address on the near end, route_localnet, a local-table route from the silent
 * prefix to the veth, and the ICMP group range.
 */
#include "tests/support/PingNamespace.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <unistd.h>

namespace {

// Only RunInPingNamespace's child gets this variable set to "1".
const char* const kInsideVariable = "ORLIX_PING_NAMESPACE";
const QString kVeth = QStringLiteral("orlixping0");
const QString kVethPeer = QStringLiteral("orlixping1");

// The code is -1 after a 30 s timeout or a crash; on a timeout the text names the program instead
// of giving its output.
QString Run(const QString& program, const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        // The killed process is waited for, so it has ended before QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        if (code) *code = -1;
        return program + QStringLiteral(" did not finish");
    }
    if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

QString WriteProc(const QString& path, const QByteArray& value)
{
    QFile f(path);
    // A short write counts as failure just as a failed open does.
    if (!f.open(QIODevice::WriteOnly) || f.write(value) != value.size())
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + f.errorString();
    return QString();
}

} // namespace

bool InsidePingNamespace()
{
    return qEnvironmentVariable(kInsideVariable) == QLatin1String("1");
}

QString PreparePingNamespace()
{
    // done is set only after every step has succeeded, so after a failure the next call runs the
    // whole sequence again.
    static bool done = false;
    if (done) return QString();
    if (!InsidePingNamespace()) return QStringLiteral("not inside the ping namespace");
    const QString ip = QStringLiteral("ip");
    const QList<QStringList> steps = {
        {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
        {QStringLiteral("link"), QStringLiteral("add"), kVeth, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), kVethPeer},
        {QStringLiteral("link"), QStringLiteral("set"), kVeth, QStringLiteral("up")},
        {QStringLiteral("link"), QStringLiteral("set"), kVethPeer, QStringLiteral("up")},
        // liboping resolves with AI_ADDRCONFIG, which wants an IPv4 address besides loopback:
        // the near end gets a link-local one, the far end none.
        {QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("169.254.250.1/32"),
         QStringLiteral("dev"), kVeth},
    };
    // The first failing step stops the preparation and returns its command line and output.
    for (const QStringList& args : steps) {
        int code = 0;
        const QString out = Run(ip, args, &code);
        if (code != 0)
            return QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") + out;
    }
    // Loopback addresses may leave by the veth only when the interface allows it.
    for (const QString& conf : {QStringLiteral("all"), kVeth}) {
        const QString failed =
            WriteProc(QStringLiteral("/proc/sys/net/ipv4/conf/%1/route_localnet").arg(conf), "1");
        if (!failed.isEmpty()) return failed;
    }
    // The local table routes all of 127.0.0.0/8 to lo; a longer prefix there wins.
    const QStringList route = {QStringLiteral("route"),   QStringLiteral("add"),
                               QStringLiteral("table"),   QStringLiteral("local"),
                               QStringLiteral("unicast"), kSilentPingPrefix + QStringLiteral("0.0/16"),
                               QStringLiteral("dev"),     kVeth};
    int code = 0;
    const QString out = Run(ip, route, &code);
    if (code != 0) return QStringLiteral("ip ") + route.join(QLatin1Char(' ')) + QStringLiteral(": ") + out;
    // The datagram ICMP socket for the group the process has here.
    const QString failed = WriteProc(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"),
                                     QByteArray::number(getgid()) + ' ' + QByteArray::number(getgid()));
    if (!failed.isEmpty()) return failed;
    done = true;
    return QString();
}

TPingNamespaceRun RunInPingNamespace(const QString& program, const QStringList& args, int timeoutMs)
{
    TPingNamespaceRun run;
    const QString unshare = QStringLiteral("unshare");
    QStringList prefix = {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                          QStringLiteral("--net")};
    int code = 0;
    // unshare runs `true` first to find out whether the namespace can be made before the real
    // program starts.
    const QString probe = Run(unshare, prefix + QStringList{QStringLiteral("true")}, &code);
    if (code != 0) {
        // Root needs no user namespace for a network namespace of its own.
        if (geteuid() != 0) {
            run.refused = true;
            run.reason = QStringLiteral("user namespaces are refused and the test is not root: ") + probe;
            return run;
        }
        prefix = {QStringLiteral("--net")};
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // "--" ends unshare's options, so arguments such as --gtest_filter reach the program instead.
    p.start(unshare, prefix + QStringList{QStringLiteral("--"), program} + args);
    // On a timeout, refused stays false and exitCode stays -1, and the output carries the note.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        run.output =
            QString::fromLocal8Bit(p.readAll()) + QStringLiteral("\n(killed after the time allowed)");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromLocal8Bit(p.readAll());
    return run;
}
