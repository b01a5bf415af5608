#pragma once
// A desk for the infrastructure ping's pass: a database with the devices a
// case adds and the previous pass's rows, the pass started as the main window
// starts it (a window object, the running and closing flags, the lamp
// recorded), and an echo client that answers as the case says.
#include "network/PingInfra.h"
#include "platform/IcmpClient.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class TFakeEcho : public TIcmpClient
{
public:
    // The reply to one address in the call-th round (from 0); may throw.
    using Answer = std::function<TEchoReply(int call, const QString& address)>;
    explicit TFakeEcho(Answer answer) : m_answer(std::move(answer)) {}

    struct Call
    {
        QStringList addresses;
        int timeoutMs = 0;
    };
    std::vector<Call> calls() const;
    std::vector<TEchoReply> Echo(const std::vector<QString>& addresses, int timeoutMs,
                                 const TEchoCancel& cancel) override;
    // A client of the pass's own that asks this one.
    std::unique_ptr<TIcmpClient> Handle();

private:
    Answer m_answer;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

class TPingPassDesk : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void addDevice(int index, const QString& ip, int skip = 0, int suspended = 0,
                   const QString& name = QString(), int parent = 0);
    // A row of the previous pass in this connection's temporary table.
    void addPreviousRow(int device, int time);
    // "device|time|status|since" of every row of PingInfra, by device.
    QStringList rows();

    using TMakeClient = std::function<std::unique_ptr<TIcmpClient>()>;
    void startPass(const TMakeClient& makeClient);
    void startPass(TFakeEcho& fake)
    {
        startPass([&fake] { return fake.Handle(); });
    }
    // Starts a pass and waits until it ended.
    void runPass(const TMakeClient& makeClient);
    void runPass(TFakeEcho& fake)
    {
        runPass([&fake] { return fake.Handle(); });
    }
    const std::vector<TPingLamp>& lamps() const { return m_lamps; }

    // The pass's time, as the "Down" rows carry it.
    const QDateTime m_passTime{QDate(2026, 3, 4), QTime(5, 6, 7)};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_own{true};

private:
    QObject m_window;
    std::vector<TPingLamp> m_lamps;
};
