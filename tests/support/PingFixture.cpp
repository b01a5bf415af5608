/*
 * The fake echo records each round under a mutex and answers every address with the case's
 * function. The pass gets a TFakeHandle that forwards to it, so the pass can own and destroy its
 * client while the fake and its record stay with the case. The desk loads the upgraded schema,
 * seeds Infrastruktura and the previous pass's rows, and starts the pass with a host wired to its
 * own flags, lamp list and fixed clock. runPass then waits for the running flag to drop.
 */
#include "tests/support/PingFixture.h"

#include "core/DedicatedSession.h"
#include "core/WorkerThreads.h"

#include <QTest>

namespace {

// The pass owns its client; this one hands the rounds to the case's fake.
class TFakeHandle : public TIcmpClient
{
public:
    // Only a reference is kept, so the fake must outlive every handle the pass makes.
    explicit TFakeHandle(TFakeEcho& fake) : m_fake(fake) {}
    std::vector<TEchoReply> Echo(const std::vector<QString>& addresses, int timeoutMs,
                                 const TEchoCancel& cancel) override
    {
        return m_fake.Echo(addresses, timeoutMs, cancel);
    }

private:
    TFakeEcho& m_fake;
};

} // namespace

std::vector<TFakeEcho::Call> TFakeEcho::calls() const
{
    // The copy is taken under the lock because the pass's thread may be appending a round at the
    // same time.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<TEchoReply> TFakeEcho::Echo(const std::vector<QString>& addresses, int timeoutMs,
                                        const TEchoCancel&)
{
    int call = 0;
    {
        std::lock_guard lock(m_mutex);
        // The round number is the count of earlier calls, taken under the same lock as the push,
        // so concurrent rounds get distinct numbers 0, 1, 2 in their order.
        call = int(m_calls.size());
        m_calls.push_back({QStringList(addresses.begin(), addresses.end()), timeoutMs});
    }
    // The answers are computed outside the lock, one per address in the given order, so a slow or
    // throwing answer cannot block calls().
    std::vector<TEchoReply> replies;
    for (const QString& a : addresses)
        replies.push_back(m_answer(call, a));
    return replies;
}

std::unique_ptr<TIcmpClient> TFakeEcho::Handle()
{
    return std::make_unique<TFakeHandle>(*this);
}

void TPingPassDesk::SetUp()
{
    DbTest::SetUp();
    LoadUpgradedSchema();
}

void TPingPassDesk::TearDown()
{
    // Workers are joined before the base tears the database down, so no pass thread is still using
    // the session.
    StopAndJoinWorkers();
    DbTest::TearDown();
}

void TPingPassDesk::addDevice(int index, const QString& ip, int skip, int suspended, const QString& name,
                              int parent)
{
    // An empty name becomes "dev" and the index, so device 7 gets dev7.
    S()->ExecQuery(
        QStringLiteral("insert into Infrastruktura (INF_INDEX, INF_IP, INF_POMINPING, INF_CZYZAWIESZONE, "
                       "INF_NAZWA, INF_MIEJSCEPODLACZENIA) values (:p1, :p2, :p3, :p4, :p5, :p6)"),
        {index, ip, skip, suspended, name.isEmpty() ? QStringLiteral("dev%1").arg(index) : name, parent});
}

void TPingPassDesk::addPreviousRow(int device, int time)
{
    // PingInfra is created first because it lives in this connection's temporary table. A time of
    // 0 or more gives an Up row, and a negative one such as -1 gives Unsure.
    S()->ExecQuery(PingInfraCreateSql());
    S()->ExecQuery(
        QStringLiteral("insert into PingInfra (PI_INDEXINFRA, PI_CZAS, PI_STATUS, PI_ODKIEDYDOWN) values "
                       "(:p1, :p2, :p3, '0000-00-00 00:00:00')"),
        {device, time, time >= 0 ? PingStatus::Up : PingStatus::Unsure});
}

QStringList TPingPassDesk::rows()
{
    // One string is returned per row, ordered by device and then by insertion within a device.
    return S()->GetQueryValuesAsList(QStringLiteral("select concat(PI_INDEXINFRA, '|', PI_CZAS, '|', "
                                                    "PI_STATUS, '|', PI_ODKIEDYDOWN) from PingInfra order by "
                                                    "PI_INDEXINFRA, PI_INDEX"));
}

void TPingPassDesk::startPass(const TMakeClient& makeClient)
{
    TPingInfraHost host;
    host.session = S();
    host.window = &m_window;
    host.running = &m_running;
    host.closing = &m_closing;
    // The flag is read on each call, so a case may change m_own while the pass runs.
    host.ownPing = [this] { return m_own.load(); };
    host.showLamp = [this](const TPingLamp& lamp) { m_lamps.push_back(lamp); };
    host.makeClient = makeClient;
    // A fixed clock makes the times on the "Down" rows comparable with m_passTime.
    host.now = [this] { return m_passTime; };
    host.transactionRetryMs = 20;
    StartPingInfra(host);
}

void TPingPassDesk::runPass(const TMakeClient& makeClient)
{
    startPass(makeClient);
    // qWaitFor keeps processing events for up to 20 s; if the pass never clears m_running, the
    // assertion ends the case.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_running; }, 20000));
}
