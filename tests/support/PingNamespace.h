#pragma once
// Real ICMP without privileges outside and without touching the machine's
// network: the process runs again in a network namespace of its own (as root
// of a user namespace of its own, or plainly when it is root), brings lo up,
// so that every address of 127.0.0.0/8 answers, and routes 127.250.0.0/16 to
// a veth pair whose far end has no address, so those addresses never answer.
// Nothing leaves the namespace; the database is reached by its unix socket.
#include <QString>
#include <QStringList>

// Addresses routed to the silent veth.
inline const QString kSilentPingPrefix = QStringLiteral("127.250.");

// This process is the one started in the namespace.
bool InsidePingNamespace();
// Sets up the namespace's network (once per process); empty when done, else what failed.
QString PreparePingNamespace();

struct TPingNamespaceRun
{
    bool refused = false; // no namespace could be made: the reason says why
    QString reason;
    int exitCode = -1;
    QString output; // standard output and error together
};
// Runs program with args in a new namespace, InsidePingNamespace() true there.
TPingNamespaceRun RunInPingNamespace(const QString& program, const QStringList& args, int timeoutMs);
