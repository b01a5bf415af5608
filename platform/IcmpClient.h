#pragma once
// ICMP echo to IPv4 hosts: the infrastructure ping asks thousands of devices
// at once, the device editors one address at a time.
//
// The socket is a raw ICMP socket (root, or the program given the capability:
// setcap cap_net_raw+ep) or, where net.ipv4.ping_group_range admits one of the
// user's groups, an unprivileged ICMP datagram socket. Every call opens its
// own socket and marks its requests with a cookie of its own, so calls on
// several threads never take each other's replies.
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// What came back for one address of a round.
struct TEchoReply
{
    QString address; // the address asked
    QString from;    // the sender of the reply; empty without one
    int bytes = 0;   // ICMP bytes received; 0 without a reply
    int timeMs = -1; // round trip in whole milliseconds; -1 without a reply
    QString error;   // this address could not be asked; the others were
};

// A reply counts only when bytes came back from the address asked: an ICMP
// message of a router on the way, or a stray echo, is no answer of the device.
bool EchoAnswered(const TEchoReply& reply);

// Neither socket kind opens; the text names the permission that is missing.
class EIcmpUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Looked at while a round waits (every 50 ms at most); true ends the round,
// the addresses still silent counting as not answered.
using TEchoCancel = std::function<bool()>;

class TIcmpClient
{
public:
    virtual ~TIcmpClient() = default;
    // One echo request to every address, then the replies until every
    // address answered or timeoutMs after the last request went out. The
    // replies come in the order of the addresses. An address that is not a
    // dotted IPv4 address, or that the system refuses to send to, gets its
    // error; an unreachable network is no error, only silence. Throws
    // EIcmpUnavailable when no socket opens. Safe to call from several threads.
    virtual std::vector<TEchoReply> Echo(const std::vector<QString>& addresses, int timeoutMs,
                                         const TEchoCancel& cancel = {}) = 0;
    // One address (the device editors' label).
    TEchoReply EchoOne(const QString& address, int timeoutMs, const TEchoCancel& cancel = {});
};

enum class TIcmpSocketKind
{
    Auto,    // raw when permitted, else datagram
    Raw,     // raw only
    Datagram // datagram only
};

// The system's echo client.
std::unique_ptr<TIcmpClient> MakeIcmpClient(TIcmpSocketKind kind = TIcmpSocketKind::Auto);
// The same with the socket opened by the caller's function (socket(2)'s
// arguments in, a descriptor or -1 with errno out): tests refuse sockets with it.
std::unique_ptr<TIcmpClient>
MakeIcmpClient(TIcmpSocketKind kind, std::function<int(int domain, int type, int protocol)> openSocket);

// The program's one echo client for the device editors' pings. Each caller
// keeps one request of its own in flight (it sends the next when the last
// came back); callers on different threads do not wait for each other. The
// shared pointer keeps a replaced client alive for the calls still using it.
std::shared_ptr<TIcmpClient> SharedIcmpClient();
// Tests put a fake in its place; nullptr brings back the system's client.
void SetSharedIcmpClient(std::shared_ptr<TIcmpClient> client);
