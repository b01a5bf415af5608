// The echo is our own rather than liboping's: liboping matches a reply by its
// identifier and sequence only and never looks at the sender, so a reply from
// another address would count. Here every request carries the call's cookie
// and its index, and a reply counts only from the address asked.
#include "platform/IcmpClient.h"

#include <QRandomGenerator>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/icmp.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kHeaderBytes = 8;
// Cookie and index of the request, then filler up to the 32 data bytes a
// desktop ping sends.
constexpr int kDataBytes = 32;
constexpr int kPacketBytes = kHeaderBytes + kDataBytes;
// Requests sent between two looks at the replies, so a burst of thousands
// never fills the receive buffer before it is read.
constexpr int kSendBatch = 32;

quint16 Checksum(const unsigned char* data, int size)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (size % 2) sum += quint32(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

void PutU16(unsigned char* p, quint16 v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void PutU32(unsigned char* p, quint32 v)
{
    PutU16(p, quint16(v >> 16));
    PutU16(p + 2, quint16(v));
}

quint16 GetU16(const unsigned char* p)
{
    return quint16(p[0] << 8 | p[1]);
}

quint32 GetU32(const unsigned char* p)
{
    return quint32(GetU16(p)) << 16 | GetU16(p + 2);
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class TSocket
{
public:
    explicit TSocket(int fd) : m_fd(fd) {}
    ~TSocket()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// One round: the requests of one call and what came back for them.
class TRound
{
public:
    TRound(int fd, bool raw, const std::vector<QString>& addresses)
        : m_fd(fd), m_raw(raw), m_cookie(QRandomGenerator::global()->generate()),
          m_ident(quint16(QRandomGenerator::global()->generate())), m_targets(addresses.size()),
          m_replies(addresses.size())
    {
        for (size_t i = 0; i < addresses.size(); ++i) {
            m_replies[i].address = addresses[i];
            in_addr a{};
            const QByteArray text = addresses[i].toLatin1();
            if (addresses[i].isEmpty() || inet_pton(AF_INET, text.constData(), &a) != 1)
                m_replies[i].error = QStringLiteral("nieprawidłowy adres IPv4: ") + addresses[i];
            m_targets[i].address = a.s_addr;
        }
    }

    std::vector<TEchoReply> run(int timeoutMs, const TEchoCancel& cancel)
    {
        TClock::time_point lastSent = TClock::now();
        for (size_t i = 0; i < m_targets.size(); ++i) {
            if (cancel && i % kSendBatch == 0 && cancel()) return m_replies;
            if (!m_replies[i].error.isEmpty()) continue;
            send(i);
            lastSent = TClock::now();
            if (i % kSendBatch == kSendBatch - 1) drain();
        }
        const TClock::time_point deadline = lastSent + std::chrono::milliseconds(timeoutMs);
        while (m_waiting > 0) {
            if (cancel && cancel()) break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
            if (left <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::min<long long>(left, 50)));
            if (ready > 0) drain();
        }
        return m_replies;
    }

private:
    struct Target
    {
        in_addr_t address = 0;
        TClock::time_point sent;
        bool answered = false;
    };

    void send(size_t i)
    {
        unsigned char packet[kPacketBytes] = {};
        packet[0] = 8; // echo request
        PutU16(packet + 4, m_ident);
        PutU16(packet + 6, quint16(i));
        PutU32(packet + kHeaderBytes, m_cookie);
        PutU32(packet + kHeaderBytes + 4, quint32(i));
        for (int b = 8; b < kDataBytes; ++b)
            packet[kHeaderBytes + b] = static_cast<unsigned char>('a' + b % 23);
        PutU16(packet + 2, Checksum(packet, kPacketBytes));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = m_targets[i].address;
        for (int attempt = 0;; ++attempt) {
            m_targets[i].sent = TClock::now();
            if (::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
                ++m_waiting;
                return;
            }
            const int error = errno;
            if ((error == EAGAIN || error == ENOBUFS || error == EINTR) && attempt < 100) {
                // The send queue is full: read what came back meanwhile, then try again.
                drain();
                pollfd p{m_fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
                continue;
            }
            // A host or network the routes do not reach answers nothing; that is data.
            if (error == ENETUNREACH || error == EHOSTUNREACH || error == EHOSTDOWN || error == ENETDOWN)
                return;
            m_replies[i].error = SystemError(error);
            return;
        }
    }

    // Reads every reply waiting on the socket.
    void drain()
    {
        unsigned char buffer[2048];
        for (;;) {
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                return;
            }
            const TClock::time_point now = TClock::now();
            const unsigned char* icmp = buffer;
            ssize_t size = got;
            if (m_raw) {
                // A raw socket hands over the IP header too.
                const int ipHeader = (buffer[0] & 0x0F) * 4;
                if (size < ipHeader) continue;
                icmp += ipHeader;
                size -= ipHeader;
            }
            take(icmp, size, from.sin_addr.s_addr, now);
        }
    }

    void take(const unsigned char* icmp, ssize_t size, in_addr_t from, TClock::time_point now)
    {
        if (size < kHeaderBytes + 8 || icmp[0] != 0 || icmp[1] != 0) return;
        // The datagram socket sets the identifier itself and delivers only its own replies.
        if (m_raw && GetU16(icmp + 4) != m_ident) return;
        if (GetU32(icmp + kHeaderBytes) != m_cookie) return;
        const quint32 i = GetU32(icmp + kHeaderBytes + 4);
        if (i >= m_targets.size() || GetU16(icmp + 6) != quint16(i)) return;
        Target& t = m_targets[i];
        if (t.answered) return;
        TEchoReply& r = m_replies[i];
        // A reply from elsewhere is kept for the record, but the wait for the address goes on.
        if (from != t.address && r.bytes > 0) return;
        char text[INET_ADDRSTRLEN] = {};
        in_addr a{};
        a.s_addr = from;
        inet_ntop(AF_INET, &a, text, sizeof text);
        r.from = QString::fromLatin1(text);
        r.bytes = int(size);
        r.timeMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - t.sent).count());
        if (from == t.address) {
            t.answered = true;
            --m_waiting;
        }
    }

    int m_fd;
    bool m_raw;
    quint32 m_cookie;
    quint16 m_ident;
    std::vector<Target> m_targets;
    std::vector<TEchoReply> m_replies;
    int m_waiting = 0;
};

class TSystemIcmpClient : public TIcmpClient
{
public:
    TSystemIcmpClient(TIcmpSocketKind kind, std::function<int(int, int, int)> openSocket)
        : m_kind(kind), m_open(std::move(openSocket))
    {
        if (!m_open)
            m_open = [](int domain, int type, int protocol) { return ::socket(domain, type, protocol); };
    }

    std::vector<TEchoReply> Echo(const std::vector<QString>& addresses, int timeoutMs,
                                 const TEchoCancel& cancel) override
    {
        bool raw = false;
        TSocket socket(open(raw));
        return TRound(socket.fd(), raw, addresses).run(timeoutMs, cancel);
    }

private:
    int open(bool& raw)
    {
        int rawError = 0, datagramError = 0;
        for (const bool rawKind : {true, false}) {
            if (m_kind == (rawKind ? TIcmpSocketKind::Datagram : TIcmpSocketKind::Raw)) continue;
            const int fd = m_open(AF_INET, (rawKind ? SOCK_RAW : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                  IPPROTO_ICMP);
            if (fd >= 0) {
                raw = rawKind;
                prepare(fd, rawKind);
                return fd;
            }
            (rawKind ? rawError : datagramError) = errno;
        }
        QString text = QStringLiteral("brak uprawnień do wysyłania ICMP");
        if (m_kind != TIcmpSocketKind::Datagram)
            text += QStringLiteral("; gniazdo surowe (") + SystemError(rawError) +
                    QStringLiteral("): program uruchomiony jako root albo z uprawnieniem cap_net_raw "
                                   "(setcap cap_net_raw+ep)");
        if (m_kind != TIcmpSocketKind::Raw)
            text += QStringLiteral("; gniazdo datagramowe (") + SystemError(datagramError) +
                    QStringLiteral("): grupa użytkownika w zakresie net.ipv4.ping_group_range");
        throw EIcmpUnavailable(text.toStdString());
    }

    static void prepare(int fd, bool raw)
    {
        // Thousands of replies may arrive at once; the forced size needs a privilege the plain one does not.
        const int size = 4 << 20;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (raw) {
            // A raw socket sees every ICMP message of the host: only echo replies are let through.
            icmp_filter filter{};
            filter.data = ~(1U << ICMP_ECHOREPLY);
            ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        }
    }

    TIcmpSocketKind m_kind;
    std::function<int(int, int, int)> m_open;
};

std::mutex& SharedMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<TIcmpClient>& SharedSlot()
{
    static std::shared_ptr<TIcmpClient> client;
    return client;
}

} // namespace

bool EchoAnswered(const TEchoReply& reply)
{
    return reply.error.isEmpty() && reply.bytes > 0 && !reply.from.isEmpty() && reply.from == reply.address;
}

TEchoReply TIcmpClient::EchoOne(const QString& address, int timeoutMs, const TEchoCancel& cancel)
{
    std::vector<TEchoReply> r = Echo({address}, timeoutMs, cancel);
    return r.empty() ? TEchoReply{address, {}, 0, -1, QStringLiteral("brak odpowiedzi klienta ICMP")}
                     : r.front();
}

std::unique_ptr<TIcmpClient> MakeIcmpClient(TIcmpSocketKind kind)
{
    return MakeIcmpClient(kind, {});
}

std::unique_ptr<TIcmpClient> MakeIcmpClient(TIcmpSocketKind kind,
                                            std::function<int(int domain, int type, int protocol)> openSocket)
{
    return std::make_unique<TSystemIcmpClient>(kind, std::move(openSocket));
}

std::shared_ptr<TIcmpClient> SharedIcmpClient()
{
    std::lock_guard lock(SharedMutex());
    std::shared_ptr<TIcmpClient>& slot = SharedSlot();
    if (!slot) slot = MakeIcmpClient();
    return slot;
}

void SetSharedIcmpClient(std::shared_ptr<TIcmpClient> client)
{
    std::lock_guard lock(SharedMutex());
    SharedSlot() = std::move(client);
}
