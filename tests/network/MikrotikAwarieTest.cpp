// What a send must leave when the router fails it part-way: a differential
// refused after some of its lines, or whose log never came though it ran,
// leaves its objects marked unknown, so the office taking the change back
// before the next send still reaches the router; a parent queue sent again
// takes the queues under it along. And a router that does not answer is
// named to the operator whole, in Polish.
#include "core/MessageBox.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikWysylka.h"
#include "tests/network/MikrotikWalk.h"

#include <QTcpServer>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct TFailedChange
{
    const char* name;
    std::function<void(TDedicatedSession*)> before, change, takeBack;
    const char* fault; // how the router fails the differential carrying the change
};

void setBlock(TDedicatedSession* s, int on)
{
    s->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=:p1 where U_INDEX=1"), {on});
}

void setNotice(TDedicatedSession* s, int on)
{
    s->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=:p1 where U_INDEX=1"), {on});
}

void setLink(TDedicatedSession* s, const char* rate)
{
    s->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_LACZEUPTXT=:p1, MIKROTIK_LACZEDOWNTXT=:p2"),
                 {QString::fromLatin1(rate), QString::fromLatin1(rate)});
}

void setDevice(TDedicatedSession* s, int device, const char* column, const char* value)
{
    s->ExecQuery(QStringLiteral("update Mac set %1=:p1 where M_INDEX=:p2").arg(QLatin1String(column)),
                 {QString::fromLatin1(value), device});
}

// Subscriber 1 has two devices: a block or notice of him is a lease line and two
// removals and additions, so "refuse 4" stops after his first device's entry.
const TFailedChange kFailedChanges[] = {
    {"a block refused after its first entry, then lifted", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setBlock(s, 1); }, [](TDedicatedSession* s) { setBlock(s, 0); }, "refuse 4"},
    {"a block whose log never came, then lifted", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setBlock(s, 1); }, [](TDedicatedSession* s) { setBlock(s, 0); }, "lost"},
    {"a notice whose log never came, then lifted", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setNotice(s, 1); }, [](TDedicatedSession* s) { setNotice(s, 0); }, "lost"},
    {"a lifted notice refused after its removal, then set again",
     [](TDedicatedSession* s) { setNotice(s, 1); }, [](TDedicatedSession* s) { setNotice(s, 0); },
     [](TDedicatedSession* s) { setNotice(s, 1); }, "refuse 3"},
    // Found by the walk (seed 4, step 137): the queues under the parent went again unmarked.
    {"the link changed and the script stopped after the parent queue", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setLink(s, "20M"); }, [](TDedicatedSession*) {}, "refuse 4"},
    {"the link changed and sent whole", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setLink(s, "20M"); }, [](TDedicatedSession*) {}, ""},
    // A key RouterOS holds once, given to an earlier device while the router may hold it for a
    // later one: the one the router may hold keeps it, or every send stops at the earlier's line.
    {"an address that may be on the router taken by an earlier device", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 16, "M_IP", "10.0.0.50"); },
     [](TDedicatedSession* s) { setDevice(s, 15, "M_IP", "10.0.0.50"); }, "lost"},
    {"a MAC that may be on the router taken by an earlier device", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 16, "M_MAC", "02:00:00:00:00:50"); },
     [](TDedicatedSession* s) { setDevice(s, 15, "M_MAC", "02:00:00:00:00:50"); }, "lost"},
    {"a PPPoE password refused, then changed again", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 18, "M_HASLO", "nowe1"); },
     [](TDedicatedSession* s) { setDevice(s, 18, "M_HASLO", "nowe2"); }, "refuse 3"},
    {"a PPPoE login whose log never came, then taken back", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 18, "M_LOGIN", "nowak2"); },
     [](TDedicatedSession* s) { setDevice(s, 18, "M_LOGIN", "wisniewska"); }, "lost"},
    {"a public address refused between its two rules, then taken back", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 17, "M_PUBIP", "193.0.2.11"); },
     [](TDedicatedSession* s) { setDevice(s, 17, "M_PUBIP", "193.0.2.10"); }, "refuse 4"},
    {"the link taken off, refused after the parent queue's removal, then set again",
     [](TDedicatedSession*) {}, [](TDedicatedSession* s) { setLink(s, "0"); },
     [](TDedicatedSession* s) { setLink(s, "20M"); }, "refuse 3"},
    {"the link taken off, lost, then set again", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setLink(s, "0"); }, [](TDedicatedSession* s) { setLink(s, "20M"); }, "lost"},
    // A device the office refuses now stays on the router as stored, its address with it.
    {"a device refused by the office keeps its address, another takes it", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 16, "M_MAC", "ZZ"); },
     [](TDedicatedSession* s) { setDevice(s, 15, "M_IP", "10.0.0.3"); }, ""},
    {"a device refused by the office keeps its MAC, another takes it", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 16, "M_IP", "10.0.0.999"); },
     [](TDedicatedSession* s) { setDevice(s, 15, "M_MAC", "00:1A:2B:3C:4D:5F"); }, ""},
    {"a public address removed, lost, then given again", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) { setDevice(s, 17, "M_PUBIP", ""); },
     [](TDedicatedSession* s) { setDevice(s, 17, "M_PUBIP", "193.0.2.10"); }, "lost"},
};

} // namespace

class MikrotikFailedChange : public MikrotikWalkTest, public ::testing::WithParamInterface<TFailedChange>
{
};

TEST_P(MikrotikFailedChange, TheNextCleanSendLeavesTheRouterAsBuilt)
{
    const TFailedChange& c = GetParam();
    SCOPED_TRACE(c.name);
    c.before(S());
    ASSERT_EQ(sendTo(Router, true), TMikrotikSendOutcome::Sent);
    c.change(S());
    stub(Router).SetFault(QString::fromLatin1(c.fault));
    sendTo(Router, false);
    stub(Router).SetFault(QString());
    c.takeBack(S());
    const std::string why = settle();
    EXPECT_TRUE(why.empty()) << why;
}

INSTANTIATE_TEST_SUITE_P(Rows, MikrotikFailedChange, ::testing::ValuesIn(kFailedChanges),
                         [](const ::testing::TestParamInfo<TFailedChange>& i) {
                             return std::to_string(i.index);
                         });

TEST_F(MikrotikWalkTest, ARouterThatDoesNotAnswerIsNamedWholeInPolish)
{
    // A port nothing listens on.
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    S()->ExecQuery(
        QStringLiteral(
            "update MTRouter set MIKROTIK_PORT=:p1, MIKROTIK_CZYAKTYWNY=1 where MIKROTIK_INDEX=:p2"),
        {QString::number(port), Router});
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_CZYAKTYWNY=0 where MIKROTIK_INDEX<>:p1"),
                   {Router});
    OperatorRightsLevel = 1;
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    TMD::ClearRecorded();
    MikrotikSendCommand(false);
    OperatorRightsLevel = 0;
    QString shown;
    for (const TMD::Shown& m : TMD::Recorded())
        shown += m.text + QLatin1Char('\n');
    EXPECT_TRUE(
        shown.contains(QStringLiteral("Błąd przy połączeniu 127.0.0.1 Połączenie z serwerem FTP (port %1) "
                                      "nie powiodło się: serwer nie odpowiada lub odrzuca połączenie")
                           .arg(port)))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Failed"))) << shown.toStdString();
}

TEST_F(MikrotikWalkTest, EachFailedRouterIsNamedInTheOperatorsMessage)
{
    // The main router refuses the script at its first line; the other does not answer.
    int port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_PORT=:p1 where MIKROTIK_INDEX=:p2"),
                   {QString::number(port), m_router2});
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_CZYAKTYWNY=(MIKROTIK_INDEX in (:p1, :p2))"),
                   {Router, m_router2});
    stub(Router).SetFault(QStringLiteral("refuse 1"));
    OperatorRightsLevel = 1;
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    TMD::ClearRecorded();
    MikrotikSendCommand(true);
    OperatorRightsLevel = 0;
    stub(Router).SetFault(QString());
    QString shown;
    for (const TMD::Shown& m : TMD::Recorded())
        if (m.text.contains(QStringLiteral("Błąd"))) shown = m.text;
    EXPECT_TRUE(shown.contains(QStringLiteral("Centrum: Błąd konfiguracji MT: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Filia: Błąd przy połączeniu 127.0.0.1 ")))
        << shown.toStdString();
}

TEST_F(MikrotikWalkTest, AnAddressAKeptDeviceMayHoldIsNotGivenToAnother)
{
    ASSERT_EQ(sendTo(Router, true), TMikrotikSendOutcome::Sent);
    // The change ran whole, its log never came: the router may hold 10.0.0.50 for device 16.
    setDevice(S(), 16, "M_IP", "10.0.0.50");
    stub(Router).SetFault(QStringLiteral("lost"));
    sendTo(Router, false);
    stub(Router).SetFault(QString());
    // Device 16 is refused now (the router keeps its entry); device 15 is given its address.
    setDevice(S(), 16, "M_MAC", "ZZ");
    setDevice(S(), 15, "M_IP", "10.0.0.50");
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    TMD::ClearRecorded();
    EXPECT_EQ(sendTo(Router, false), TMikrotikSendOutcome::Sent);
    QString shown;
    for (const TMD::Shown& m : TMD::Recorded())
        shown += m.text + QLatin1Char('\n');
    EXPECT_TRUE(
        shown.contains(QStringLiteral("adres IP 10.0.0.50 na interfejsie ether2 ma już urządzenie 16")))
        << shown.toStdString();
    // Device 16 put right: both go as built.
    setDevice(S(), 16, "M_MAC", "00:1A:2B:3C:4D:5F");
    setDevice(S(), 16, "M_IP", "10.0.0.60");
    const std::string why = settle();
    EXPECT_TRUE(why.empty()) << why;
}

TEST_F(MikrotikWalkTest, ARouterRefusingAgainAndAgainLeavesOneMarkPerObject)
{
    ASSERT_EQ(sendTo(Router, true), TMikrotikSendOutcome::Sent);
    setBlock(S(), 1);
    const auto marks = [&] {
        return S()
            ->GetQueryValuesAsList(
                QStringLiteral("select MC_P1 from MTconf where MC_INDEXMT=:p1 and MC_P1 like '#NIEZNANY#%'"),
                {Router})
            .size();
    };
    stub(Router).SetFault(QStringLiteral("refuse 1"));
    sendTo(Router, false);
    const qsizetype once = marks();
    EXPECT_GT(once, 0);
    for (int i = 0; i < 3; ++i)
        sendTo(Router, false);
    stub(Router).SetFault(QString());
    EXPECT_EQ(marks(), once);
    const std::string why = settle();
    EXPECT_TRUE(why.empty()) << why;
}
