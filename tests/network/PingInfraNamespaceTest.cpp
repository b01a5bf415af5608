// The ping with real ICMP, in a network namespace of the test's own: lo
// answers for 127.0.0.0/8, the addresses routed to the silent veth never do.
#include "core/DedicatedSession.h"
#include "network/PingInfra.h"
#include "platform/IcmpClient.h"
#include "tests/support/PingFixture.h"
#include "tests/support/PingNamespaceFixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

class PingInfraNamespace : public TPingNamespaceFixture<TPingPassDesk>
{
};

class PingInfraSockets : public TPingNamespaceFixture<::testing::Test>
{
};

TEST_F(PingInfraSockets, BothSocketKindsHearLoopbackAndNotTheSilentRoute)
{
    if (RanOutside()) return;
    for (TIcmpSocketKind kind : {TIcmpSocketKind::Raw, TIcmpSocketKind::Datagram}) {
        SCOPED_TRACE(kind == TIcmpSocketKind::Raw ? "raw" : "datagram");
        const std::vector<TEchoReply> r = MakeIcmpClient(kind)->Echo(
            {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.42"),
             kSilentPingPrefix + QStringLiteral("0.9"), QStringLiteral("300.1.1.1")},
            300);
        ASSERT_EQ(r.size(), 4u);
        for (int i : {0, 1}) {
            EXPECT_TRUE(EchoAnswered(r[i])) << r[i].address.toStdString();
            EXPECT_EQ(r[i].from, r[i].address);
            EXPECT_EQ(r[i].bytes, 40);
            EXPECT_GE(r[i].timeMs, 0);
        }
        EXPECT_FALSE(EchoAnswered(r[2]));
        EXPECT_TRUE(r[2].error.isEmpty()) << r[2].error.toStdString(); // silence is no error
        EXPECT_FALSE(r[3].error.isEmpty());
    }
}

TEST_F(PingInfraSockets, CallsOnSeveralThreadsKeepTheirOwnReplies)
{
    if (RanOutside()) return;
    // The editors' shared client: each caller with its own request in flight.
    std::vector<std::thread> callers;
    std::vector<TEchoReply> got(8);
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([i, &got] {
            got[size_t(i)] = SharedIcmpClient()->EchoOne(QStringLiteral("127.0.1.%1").arg(i + 1), 1000);
        });
    for (std::thread& t : callers)
        t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(EchoAnswered(got[size_t(i)])) << i;
        EXPECT_EQ(got[size_t(i)].address, QStringLiteral("127.0.1.%1").arg(i + 1));
    }
}

TEST_F(PingInfraNamespace, LoopbackIsUpTheSilentAddressUnsureThenDown)
{
    if (RanOutside()) return;
    addDevice(1, QStringLiteral("127.0.0.1"));
    addDevice(2, kSilentPingPrefix + QStringLiteral("0.1"));
    addDevice(3, kSilentPingPrefix + QStringLiteral("0.2"), 1);
    addDevice(4, QStringLiteral("10.0.300.1"));
    addDevice(5, QStringLiteral("127.0.0.5"), 0, 1);
    const auto system = [] { return MakeIcmpClient(); };

    runPass(system);
    QStringList r = rows();
    ASSERT_EQ(r.size(), 5) << r.join(QLatin1Char('\n')).toStdString();
    // The pass takes the first round's 500 ms and the second one's 1000 ms.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^0\\|[12]\\|-\\|0000-00-00 00:00:00$")).match(r[0]).hasMatch())
        << r[0].toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^1\\|\\d+\\|Up\\|0000-00-00 00:00:00$")).match(r[1]).hasMatch())
        << r[1].toStdString();
    EXPECT_EQ(r.mid(2), (QStringList{"2|-3|U?|0000-00-00 00:00:00", "3|-3|Skip|0000-00-00 00:00:00",
                                     "4|-4|Err|0000-00-00 00:00:00"}));
    EXPECT_EQ(lamps().back().color, QColor(0, 128, 0));
    EXPECT_EQ(lamps().back().hint,
              QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowiedziały"));

    runPass(system);
    r = rows();
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r.mid(2), (QStringList{"2|-1|Down|2026-03-04 05:06:07", "3|-3|Skip|0000-00-00 00:00:00",
                                     "4|-4|Err|0000-00-00 00:00:00"}));
    EXPECT_EQ(lamps().back().color, QColor(255, 0, 0));
    EXPECT_EQ(lamps().back().hint,
              QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowaidają"));
    EXPECT_TRUE(lamps().back().flash);
    EXPECT_EQ(DownDeviceCount(*S()), 1);
}
