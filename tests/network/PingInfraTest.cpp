// One pass of the infrastructure ping through a fake echo client: the rows
// each device gets, the two rounds, what keeps the previous pass, and the lamp.
#include "network/PingInfra.h"

#include "core/DedicatedSession.h"
#include "platform/IcmpClient.h"
#include "tests/support/PingFixture.h"

#include <QTest>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>

namespace {

TEchoReply Answer(const QString& address, int ms)
{
    return {address, address, 40, ms, {}};
}

TEchoReply Silence(const QString& address)
{
    return {address, {}, 0, -1, {}};
}

// socket(2) as it answers a user without either permission.
int RefuseSockets(int, int type, int)
{
    errno = (type & 0xF) == SOCK_RAW ? EPERM : EACCES;
    return -1;
}

} // namespace

class PingInfraPass : public TPingPassDesk
{
};

TEST(PingInfraEcho, ReplyCountsOnlyWithBytesFromTheAddressAsked)
{
    const struct
    {
        TEchoReply reply;
        bool counts;
    } cases[] = {
        {Answer(QStringLiteral("10.1.1.1"), 3), true},
        {Silence(QStringLiteral("10.1.1.1")), false},
        {{QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.254"), 56, 2, {}}, false}, // a router on the way
        {{QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.1"), 0, 2, {}}, false},    // no bytes
        {{QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.1"), 40, 2, QStringLiteral("EPERM")}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EchoAnswered(c.reply), c.counts) << c.reply.from.toStdString();
}

TEST(PingInfraEcho, AddressWithoutPortAndLeadingZeros)
{
    EXPECT_EQ(PingAddress(QStringLiteral("10.0.0.1:8291")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(PingAddress(QStringLiteral("010.000.001.002")), QStringLiteral("10.0.1.2"));
    EXPECT_EQ(PingAddress(QStringLiteral("192.168.1.1")), QStringLiteral("192.168.1.1"));
}

TEST(PingInfraEcho, WithoutASocketTheErrorNamesWhatIsMissing)
{
    const struct
    {
        TIcmpSocketKind kind;
        bool namesRaw, namesDatagram;
    } cases[] = {
        {TIcmpSocketKind::Auto, true, true},
        {TIcmpSocketKind::Raw, true, false},
        {TIcmpSocketKind::Datagram, false, true},
    };
    for (const auto& c : cases) {
        try {
            MakeIcmpClient(c.kind, RefuseSockets)->Echo({QStringLiteral("127.0.0.1")}, 100);
            ADD_FAILURE() << "no error";
        } catch (const EIcmpUnavailable& e) {
            const QString text = QString::fromStdString(e.what());
            EXPECT_TRUE(text.startsWith(QStringLiteral("brak uprawnień do wysyłania ICMP"))) << e.what();
            EXPECT_EQ(text.contains(QStringLiteral("setcap cap_net_raw+ep")), c.namesRaw) << e.what();
            EXPECT_EQ(text.contains(QStringLiteral("net.ipv4.ping_group_range")), c.namesDatagram)
                << e.what();
        }
    }
}

TEST(PingInfraEcho, TheEditorsSharedClientCanBeReplacedAndBroughtBack)
{
    auto fake = std::make_shared<TFakeEcho>([](int, const QString& address) { return Answer(address, 6); });
    SetSharedIcmpClient(fake);
    const std::shared_ptr<TIcmpClient> held = SharedIcmpClient();
    EXPECT_EQ(held.get(), fake.get());
    EXPECT_EQ(held->EchoOne(QStringLiteral("10.9.9.9"), 1000).timeMs, 6);
    SetSharedIcmpClient(nullptr);
    EXPECT_NE(SharedIcmpClient().get(), fake.get());
    // A caller still holding the replaced client finishes with it.
    EXPECT_TRUE(EchoAnswered(held->EchoOne(QStringLiteral("10.9.9.8"), 1000)));
}

TEST_F(PingInfraPass, EachDeviceGetsTheRowOfItsState)
{
    // index, address, excluded, suspended, previous PI_CZAS (nullopt: no row)
    const struct
    {
        int index;
        const char* ip;
        int skip, suspended;
        std::optional<int> previous;
        const char* row; // expected; nullptr: no row
    } devices[] = {
        {1, "127.0.0.1", 0, 0, 4, "1|3|Up|0000-00-00 00:00:00"},
        {2, "127.0.0.2", 0, 0, std::nullopt, "2|-3|U?|0000-00-00 00:00:00"},
        {3, "127.0.0.3", 0, 0, 12, "3|-3|U?|0000-00-00 00:00:00"},
        {4, "127.0.0.4", 0, 0, -3, "4|-1|Down|2026-03-04 05:06:07"},
        {5, "127.0.0.5", 0, 0, -1, "5|-1|Down|2026-03-04 05:06:07"},
        {6, "127.0.0.6", 1, 0, -1, "6|-3|Skip|0000-00-00 00:00:00"},
        {7, "10.0.300.1", 0, 0, std::nullopt, "7|-4|Err|0000-00-00 00:00:00"},
        {8, "127.0.0.8", 0, 1, std::nullopt, nullptr},
        {9, "127.0.0.9:8291", 0, 0, std::nullopt, "9|0|Up|0000-00-00 00:00:00"},
        {10, "127.0.0.10", 0, 0, std::nullopt, "10|-2|Err|0000-00-00 00:00:00"},
    };
    QStringList expected{QStringLiteral("0|0|-|0000-00-00 00:00:00")};
    for (const auto& d : devices) {
        addDevice(d.index, QString::fromLatin1(d.ip), d.skip, d.suspended);
        if (d.previous) addPreviousRow(d.index, *d.previous);
        if (d.row) expected << QString::fromLatin1(d.row);
    }
    TFakeEcho fake([](int, const QString& address) {
        if (address == QLatin1String("127.0.0.1")) return Answer(address, 3);
        if (address == QLatin1String("127.0.0.9")) return Answer(address, 0);
        if (address == QLatin1String("127.0.0.10"))
            return TEchoReply{address, {}, 0, -1, QStringLiteral("Operation not permitted")};
        return Silence(address);
    });
    runPass(fake);

    EXPECT_EQ(rows(), expected);
    // Round one asks every pingable device once, round two only the silent ones, with their timeouts.
    ASSERT_EQ(fake.calls().size(), 2u);
    EXPECT_EQ(fake.calls()[0].timeoutMs, 500);
    EXPECT_EQ(fake.calls()[0].addresses, (QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4",
                                                      "127.0.0.5", "127.0.0.9", "127.0.0.10"}));
    EXPECT_EQ(fake.calls()[1].timeoutMs, 1000);
    EXPECT_EQ(fake.calls()[1].addresses, (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}));
    // Yellow while the pass works, red (with a flash) for the devices down.
    ASSERT_GE(lamps().size(), 2u);
    EXPECT_EQ(lamps().front().hint, QStringLiteral("Ping Infrastruktura - praca"));
    EXPECT_EQ(lamps().front().color, QColor(255, 255, 0));
    EXPECT_EQ(lamps().back().color, QColor(255, 0, 0));
    EXPECT_EQ(lamps().back().hint,
              QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowaidają"));
    EXPECT_TRUE(lamps().back().flash);
}

TEST_F(PingInfraPass, AnswerToTheSecondRequestOnlyIsUpWithItsTime)
{
    addDevice(1, QStringLiteral("127.0.0.7"));
    TFakeEcho fake(
        [](int call, const QString& address) { return call == 0 ? Silence(address) : Answer(address, 17); });
    runPass(fake);
    EXPECT_EQ(rows(), (QStringList{"0|0|-|0000-00-00 00:00:00", "1|17|Up|0000-00-00 00:00:00"}));
    EXPECT_EQ(lamps().back().hint, QStringLiteral("Ping Infrastruktura - OK"));
    EXPECT_EQ(lamps().back().color, QColor(0, 255, 0));
}

TEST_F(PingInfraPass, AnswerFromAnotherAddressDoesNotCount)
{
    addDevice(1, QStringLiteral("127.0.0.7"));
    TFakeEcho fake([](int, const QString& address) {
        return TEchoReply{address, QStringLiteral("127.0.0.1"), 36, 1, {}};
    });
    runPass(fake);
    EXPECT_EQ(rows(), (QStringList{"0|0|-|0000-00-00 00:00:00", "1|-3|U?|0000-00-00 00:00:00"}));
    EXPECT_EQ(lamps().back().color, QColor(0, 128, 0));
    EXPECT_EQ(lamps().back().hint,
              QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowiedziały"));
}

TEST_F(PingInfraPass, ClosingMidwayKeepsThePreviousPass)
{
    addDevice(1, QStringLiteral("127.0.0.1"));
    addDevice(2, QStringLiteral("127.0.0.2"));
    addPreviousRow(1, 4);
    addPreviousRow(2, -3);
    const QStringList before = rows();
    TFakeEcho fake([this](int, const QString& address) {
        m_closing = true;
        return Silence(address);
    });
    runPass(fake);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(lamps().back().hint, QStringLiteral("Ping Infrastruktura - przerwano"));
    EXPECT_EQ(lamps().back().color, QColor(192, 192, 192));
}

TEST_F(PingInfraPass, NoPingableDeviceClearsRunningAtOnce)
{
    addDevice(1, QStringLiteral("127.0.0.1"), 0, 1);
    addDevice(2, QStringLiteral("1.2.3"));
    TFakeEcho fake([](int, const QString& address) { return Answer(address, 1); });
    startPass(fake);
    EXPECT_FALSE(m_running);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(lamps().empty());
    // Devices added later are pinged by the next pass.
    addDevice(3, QStringLiteral("127.0.0.3"));
    runPass(fake);
    EXPECT_EQ(rows(), (QStringList{"0|0|-|0000-00-00 00:00:00", "3|1|Up|0000-00-00 00:00:00"}));
}

TEST_F(PingInfraPass, AnEchoClientWithoutPermissionWritesNothingAndSaysWhy)
{
    addDevice(1, QStringLiteral("127.0.0.1"));
    addPreviousRow(1, 4);
    const QStringList before = rows();
    runPass([] { return MakeIcmpClient(TIcmpSocketKind::Auto, RefuseSockets); });
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(lamps().back().color, QColor(192, 192, 192));
    EXPECT_TRUE(lamps().back().hint.startsWith(QStringLiteral("Ping Infrastruktura - brak uprawnień")));
    EXPECT_TRUE(lamps().back().hint.contains(QStringLiteral("cap_net_raw")));
}

TEST_F(PingInfraPass, RowsOfAPassEndingAfterTheSwitchToSharedResultsAreDropped)
{
    // The agent's permanent table, hidden on this connection while the pass runs.
    S()->ExecQuery(QStringLiteral("insert into PingInfra (PI_INDEXINFRA, PI_CZAS, PI_STATUS, PI_ODKIEDYDOWN) "
                                  "values (1, 9, 'Up', '0000-00-00')"));
    addDevice(1, QStringLiteral("127.0.0.1"));
    TFakeEcho fake([this](int, const QString& address) {
        m_own = false;
        return Answer(address, 2);
    });
    runPass(fake);
    EXPECT_TRUE(rows().isEmpty()); // the temporary table got nothing
    S()->ExecQuery(PingInfraDropSql());
    EXPECT_EQ(rows(), (QStringList{"1|9|Up|0000-00-00 00:00:00"}));
}

TEST_F(PingInfraPass, RowsWaitUntilTheOperatorsTransactionEnds)
{
    addDevice(1, QStringLiteral("127.0.0.1"));
    addPreviousRow(1, -3);
    const QStringList before = rows();
    std::atomic<bool> release{false};
    TFakeEcho fake([&release](int, const QString& address) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Answer(address, 2);
    });
    startPass(fake);
    {
        // The operator edits a device meanwhile, then cancels.
        TTransactionGuard guard(S());
        addDevice(99, QStringLiteral("127.0.0.99"));
        release = true;
        QTest::qWait(300);
        EXPECT_TRUE(m_running);
        EXPECT_EQ(rows(), before);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_running; }, 5000));
    EXPECT_EQ(rows(), (QStringList{"0|0|-|0000-00-00 00:00:00", "1|2|Up|0000-00-00 00:00:00"}));
    // The rows did not commit the cancelled edit.
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select (1) from Infrastruktura where INF_INDEX=99")));
}

TEST_F(PingInfraPass, RowsNeedNoLenientSqlMode)
{
    S()->ExecQuery(PingInfraCreateSql());
    S()->ExecQuery(QStringLiteral("SET SESSION sql_mode='STRICT_ALL_TABLES'"));
    WritePingRows(*S(), {{5, -1, PingStatus::Down, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))}}, 2);
    S()->ExecQuery(QStringLiteral("SET SESSION sql_mode=''"));
    EXPECT_EQ(rows(), (QStringList{"0|2|-|0000-00-00 00:00:00", "5|-1|Down|2026-01-02 03:04:05"}));
}

TEST_F(PingInfraPass, PassLampFollowsTheWorstStatus)
{
    const struct
    {
        QStringList statuses;
        QColor color;
        const char* hint;
        bool flash;
    } cases[] = {
        {{"-", "Up", "Skip"}, QColor(0, 255, 0), "Ping Infrastruktura - OK", false},
        {{"-", "Up", "U?"},
         QColor(0, 128, 0),
         "Ping Infrastruktura - niektóre urządzenia nie odpowiedziały",
         false},
        {{"-", "U?", "Down"},
         QColor(255, 0, 0),
         "Ping Infrastruktura - niektóre urządzenia nie odpowaidają",
         true},
        {{}, QColor(192, 192, 192), "Ping Infrastruktura - status jeszcze nieustalony", false},
    };
    S()->ExecQuery(PingInfraCreateSql());
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("TRUNCATE PingInfra"));
        int device = 0;
        for (const QString& status : c.statuses)
            S()->ExecQuery(QStringLiteral("insert into PingInfra (PI_INDEXINFRA, PI_CZAS, PI_STATUS) values "
                                          "(:p1, 0, :p2)"),
                           {device++, status});
        const TPingLamp lamp = PassResultLamp(*S());
        EXPECT_EQ(lamp.color, c.color) << c.hint;
        EXPECT_EQ(lamp.hint, QString::fromUtf8(c.hint));
        EXPECT_EQ(lamp.flash, c.flash) << c.hint;
    }
}

TEST_F(PingInfraPass, DownDeviceOnNoNodeIsListedInTheHint)
{
    S()->ExecQuery(QStringLiteral("insert into Wezly (W_INDEX, W_IDENTYFIKATOR) values (1, 'W-1')"));
    addDevice(1, QStringLiteral("10.0.0.1"), 0, 0, QStringLiteral("bez-węzła"));
    addDevice(2, QStringLiteral("10.0.0.2"), 0, 0, QStringLiteral("na-węźle"));
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_INDEXWEZLA=1 where INF_INDEX=2"));
    addPreviousRow(1, -1);
    addPreviousRow(2, -1);
    S()->ExecQuery(QStringLiteral("update PingInfra set PI_STATUS='Down'"));
    const QString dashes(67, QLatin1Char('-'));
    EXPECT_EQ(DownDevicesHint(*S(), DownDeviceCount(*S())),
              QStringLiteral(" Ping Infrastruktura - niektóre urządzenia nie odpowaidają:  \r\n") + dashes +
                  QStringLiteral("\r\n   bez-węzła węzeł: \r\n   na-węźle węzeł: W-1\r\n") + dashes +
                  QStringLiteral("\r\n  Urządzeń \"Down\":  2\r\n") + dashes);
}
