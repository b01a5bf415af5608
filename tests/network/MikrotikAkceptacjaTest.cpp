// What a real MikroTik router would accept: every line of a build read by a
// RouterOS grammar check, devices whose lines the router would refuse left
// out and named, and the same inventory giving the same bytes every time.
#include "bench/common/Generator.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikWysylka.h"
#include "network/NetworkHooks.h"
#include "platform/FtpClient.h"
#include "tests/network/MikrotikIsp.h"
#include "tests/support/RouterOsGrammar.h"
#include "tests/support/RouterStubs.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace {

// Joins every section into one list in a fixed section order, so a grammar check can walk all
// output lines and two builds can be compared line by line, order included.
QStringList allLines(const TMikrotikSections& s)
{
    return QStringList() << s.Arp << s.Queue << s.Dhcp << s.Lists << s.Hazard << s.Nat << s.Pppoe << s.Address
                         << s.QueuesDay << s.QueuesNight;
}

} // namespace

TEST(MikrotikAkceptacjaGrammar, TheCheckItselfTellsGoodLinesFromBad)
{
    // Each case pairs a line with whether the grammar check should accept it. A value with a space
    // or parenthesis passes only when quoted, an empty value after "=" is refused, a bare word
    // inside [find ...] passes but a mangled key=value there does not, and a "set" with no [find
    // ...] selector is refused.
    const std::pair<const char*, bool> cases[] = {
        {"/ip arp add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E interface=ether2 comment=orlix4sql_15",
         true},
        {"/ip firewall address-list remove [/ip firewall address-list find list=\"hazard\"]", true},
        {"/ppp secret add name=\"a b\" password=\"x\\\"y\" service=pppoe comment=orlix4sql_1", true},
        {"/ppp secret add remote-address= name=a comment=orlix4sql_1", false},
        {"/ppp secret add name=jan(kowalski) comment=orlix4sql_1", false},
        {"/ppp secret add name=a b comment=orlix4sql_1", false},
        {"/queue simple add max-limit=\"a b\"/10M comment=orlix4sql_1", false},
        {"/ip dhcp-server lease remove [find dynamic]", true},
        {"/ip dhcp-server lease remove [find dyn=amic]", false},
        {"/queue simple set [find name=\"1_16\"] max-limit=1M/10M target=10.0.0.2/32 name=1_16", true},
        {"/queue simple set max-limit=1M/10M target=10.0.0.2/32 name=1_16", false},
    };
    // RouterOsGrammar returns an empty string for a line it accepts and a description otherwise,
    // so comparing isEmpty() with the flag catches both a wrongly refused good line and a wrongly
    // accepted bad one; the streamed line names the failing case.
    for (const auto& [line, good] : cases)
        EXPECT_EQ(RouterOsGrammar(QString::fromUtf8(line)).isEmpty(), good) << line;
}

class MikrotikAkceptacja : public MikrotikIspTest
{
protected:
    // A fatal failure in the base setup ends this setup too, so MakeIsp never runs on top of a
    // failed base.
    void SetUp() override
    {
        MikrotikIspTest::SetUp();
        if (HasFatalFailure()) return;
        MakeIsp(21);
    }
    // The router must be selected first, because the row handed to MikrotikRouterFromRow is
    // whatever Data->QMTRouter holds at that moment; full is passed unchanged to
    // BuildMikrotikSections.
    TMikrotikSections build(bool full)
    {
        SelectRouter(Router);
        return BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), full);
    }

public:
    using MikrotikIspTest::Pppoe;
    using MikrotikIspTest::S;
    // Adds a device to the fixture's Router on Ether2 with DHCP authorisation. The extra columns
    // are appended after these defaults, so a key can appear twice; device 45 below yields a PPP
    // secret line, which shows the later PPPoE value is the one that applies.
    void device(int subscriber, int index, const char* ip, const char* mac, const TColumns& extra = {})
    {
        TColumns c{{QStringLiteral("M_INDEX"), index},
                   {QStringLiteral("M_INDEXINTERFACE"), Ether2},
                   {QStringLiteral("M_INDEXAUTORYZACJA"), Dhcp}};
        c.insert(c.end(), extra.begin(), extra.end());
        AddDevice(subscriber, Router, QString::fromUtf8(ip), QString::fromUtf8(mac), c);
    }
};

TEST_F(MikrotikAkceptacja, DevicesTheRouterWouldRefuseAreLeftOutAndNamed)
{
    // Only subscriber 2 is blocked, and the router's block limit lacks its upload half.
    S()->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=0 where U_INDEX=4"));
    // With the upload half empty, the limit text becomes "/128k": the two halves are joined with a
    // slash, and the empty upload leaves it leading, as the first expected refusal shows.
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_BLOKOWANIUP=''"));
    // Subscribers 5 and 6 go straight into Userdb so that the devices added below have owners.
    for (int u : {5, 6})
        Insert(QStringLiteral("Userdb"),
               {{QStringLiteral("U_INDEX"), u},
                {QStringLiteral("U_DATAAKTYWACJI"), QStringLiteral("2020-01-01")},
                {QStringLiteral("U_DATADEAKTYWACJI"), QStringLiteral("0000-00-00")}});
    const TColumns pppoe{{QStringLiteral("M_INDEXAUTORYZACJA"), Pppoe}};
    // Two addresses in one field make a bad IP.
    device(5, 40, "10.0.0.40,10.0.0.41", "00:1A:2B:3C:4D:70");
    // A MAC one digit short.
    device(5, 41, "10.0.0.42", "00:1A:2B:3C:4D:7");
    device(6, 42, "10.0.0.43", "00:1A:2B:3C:4D:72",
           {pppoe[0], {QStringLiteral("M_LOGIN"), QStringLiteral("wisniewska\u4e2d")}});
    // Device 15 already holds this address on ether2.
    device(6, 43, "10.0.0.2", "00:1A:2B:3C:4D:73");
    // Differs from device 16's MAC only in letter case. The duplicate check ignores case, and the
    // refusal names device 16. The ARP line that stays writes the MAC in upper case.
    device(6, 44, "10.0.0.44", "00:1a:2b:3c:4d:5f");
    // Sound, but with characters the console reads as syntax.
    device(6, 45, "10.0.0.45", "00:1A:2B:3C:4D:75",
           {pppoe[0],
            {QStringLiteral("M_LOGIN"), QStringLiteral("jan(kowalski)")},
            {QStringLiteral("M_HASLO"), QStringLiteral("a b$c")}});

    const TMikrotikSections s = build(true);
    // The list is compared in order: first the router's own setting, then the refused devices in
    // index order.
    EXPECT_EQ(
        s.RefusedTexts(),
        (QStringList{
            // The router's own setting: named once, and no device loses a line for it.
            QStringLiteral("Limit pasma blokady: niepoprawny limit pasma \"/128k\""),
            QStringLiteral("Abonent 5, urządzenie 40: niepoprawny adres IP \"10.0.0.40,10.0.0.41\""),
            QStringLiteral("Abonent 5, urządzenie 41: niepoprawny adres MAC \"00:1A:2B:3C:4D:7\""),
            // Sent without the letter 1250 lacks, the login would be another subscriber's.
            QStringLiteral("Abonent 6, urządzenie 42: login PPPoE wisniewska\u4e2d zawiera znak \"\u4e2d\", "
                           "którego nie ma w stronie kodowej 1250"),
            QStringLiteral(
                "Abonent 6, urządzenie 43: adres IP 10.0.0.2 na interfejsie ether2 ma już urządzenie 15 "
                "(abonent 1)"),
            QStringLiteral("Abonent 6, urządzenie 44: adres MAC 00:1a:2b:3c:4d:5f na serwerze DHCP ether2 ma "
                           "już urządzenie 16 (abonent 1)"),
        }));
    // Devices 40 to 44 make five. The router's limit is not a device, and device 45 is accepted
    // once quoted.
    EXPECT_EQ(s.RefusedDevices, 5);
    const QStringList lines = allLines(s);
    // Only the refused lines are gone; the devices' other lines stay.
    auto has = [&](const QStringList& list, const char* part, const char* id) {
        for (const QString& l : list)
            if (l.contains(QLatin1String(part)) && l.endsWith(QLatin1String(id))) return true;
        return false;
    };
    // Each row names the section to search, a fragment, the comment id and whether such a line
    // must exist. Queue comments carry subscriber and device (orlix4sql_5_40); the other sections
    // carry the device alone. Device 40's bad IP costs it ARP, DHCP and queue. Device 41's bad MAC
    // costs only ARP and DHCP. Device 42 loses just its secret, 43 just its ARP entry, 44 just its
    // lease. Blocked subscriber 2 keeps both its queue and its block-list entry.
    const struct
    {
        const QStringList* list;
        const char* part;
        const char* id;
        bool present;
    } expected[] = {
        {&s.Queue, "max-limit=2097152/20971520 ", "orlix4sql_2_17", true},
        {&s.Lists, "list=blokuj", "orlix4sql_17", true},
        {&s.Arp, "", "orlix4sql_40", false},
        {&s.Dhcp, "", "orlix4sql_40", false},
        {&s.Queue, "", "orlix4sql_5_40", false},
        {&s.Arp, "", "orlix4sql_41", false},
        {&s.Dhcp, "", "orlix4sql_41", false},
        {&s.Queue, "target=10.0.0.42/32 ", "orlix4sql_5_41", true},
        {&s.Pppoe, "", "orlix4sql_42", false},
        {&s.Queue, "target=10.0.0.43/32 ", "orlix4sql_6_42", true},
        {&s.Queue, "target=10.0.0.2/32 ", "orlix4sql_6_43", true},
        {&s.Arp, "", "orlix4sql_43", false},
        {&s.Dhcp, "address=10.0.0.2 mac-address=00:1A:2B:3C:4D:73 ", "orlix4sql_43", true},
        {&s.Arp, "mac-address=00:1A:2B:3C:4D:5F ", "orlix4sql_44", true},
        {&s.Dhcp, "", "orlix4sql_44", false},
    };
    for (const auto& e : expected)
        EXPECT_EQ(has(*e.list, e.part, e.id), e.present) << e.part << " " << e.id;
    // The first holder of an address or MAC keeps it.
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "/ip arp add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E interface=ether2 comment=orlix4sql_15")));
    // The parenthesised login and the password with a space are quoted, and the "$" is escaped
    // with a backslash, so the console reads both as plain values.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("/ppp secret add caller-id=00:1A:2B:3C:4D:75 remote-address=10.0.0.45 "
                                      "name=\"jan(kowalski)\" password=\"a b\\$c\" service=pppoe "
                                      "comment=orlix4sql_45")));
    for (const QString& l : lines)
        EXPECT_TRUE(RouterOsGrammar(l).isEmpty()) << RouterOsGrammar(l).toStdString() << "\n"
                                                  << l.toStdString();

    // Built again: the same lines in the same order.
    const TMikrotikSections again = build(true);
    // Both the lines and the refusals must match the first build exactly, so sending the same
    // inventory twice uploads identical bytes.
    EXPECT_EQ(allLines(again), lines);
    EXPECT_EQ(again.RefusedTexts(), s.RefusedTexts());
}

TEST_F(MikrotikAkceptacja, AParentQueueTheRouterWouldRefuseIsLeftOut)
{
    // With the upload text empty, the parent queue's rate reads "/10M" and is refused.
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_LACZEUPTXT=''"));
    const TMikrotikSections s = build(false);
    EXPECT_EQ(s.RefusedTexts(),
              QStringList{QStringLiteral("Kolejka global: niepoprawne pasmo łącza \"/10M\"")});
    // No line anywhere may mention "global". The parent's own line is gone, and the child queues
    // must not point at it either, which the grammar check alone would not catch.
    for (const QString& l : allLines(s)) {
        EXPECT_FALSE(l.contains(QStringLiteral("global"))) << l.toStdString();
        EXPECT_TRUE(RouterOsGrammar(l).isEmpty()) << l.toStdString();
    }
}

TEST_F(MikrotikAkceptacja, APppoeAccountWithoutAnAddressHasNoEmptyRemoteAddress)
{
    // Device 18 is a PPPoE account. Emptying its address must drop remote-address from the secret
    // entirely, because "remote-address=" with no value is refused, as the grammar cases show. The
    // device itself is not refused.
    S()->ExecQuery(QStringLiteral("update Mac set M_IP='' where M_INDEX=18"));
    const TMikrotikSections s = build(false);
    EXPECT_EQ(s.Pppoe,
              QStringList{QStringLiteral("/ppp secret add caller-id=00:1A:2B:3C:4D:61 name=wisniewska "
                                         "password=k0t3k profile=abonent service=pppoe "
                                         "comment=orlix4sql_18")});
    EXPECT_TRUE(s.Refused.empty()) << s.RefusedTexts().join('\n').toStdString();
}

// Builds and sends to a loopback router, and hears what the operator is told.
class MikrotikAkceptacjaSend : public MikrotikAkceptacja
{
protected:
    void SetUp() override
    {
        MikrotikAkceptacja::SetUp();
        if (HasFatalFailure()) return;
        // The hooks are saved before any are replaced, so TearDown can put back exactly what the
        // next test expects.
        m_savedHooks = NetworkHooks();
        // Every operator message is recorded and answered with OK, so a send never waits on a
        // dialog.
        NetworkHooks().sendOperatorTalk.message = [this](const QString& text, unsigned char, TMsgDlgButtons) {
            m_told << text;
            return int(mrOk);
        };
    }
    void TearDown() override
    {
        // The hooks are restored first. The shared FTP client is disconnected before the base
        // teardown runs.
        NetworkHooks() = m_savedHooks;
        SharedFtpClient().Disconnect();
        MikrotikAkceptacja::TearDown();
    }
    void send(const TFtpRouterStub& router, bool full)
    {
        // The stub's port goes into the router row before SelectRouter. Selecting first would hand
        // SendMikrotikConfig the old port.
        S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_PORT=:p1"),
                       {QString::number(router.Port())});
        SelectRouter(Router);
        SendMikrotikConfig(full);
    }
    // What the operator was told about refused lines; empty when nothing.
    QString refusalMessage() const
    {
        for (const QString& t : m_told)
            if (t.contains(QStringLiteral("wiersze pominięte"))) return t;
        return QString();
    }
    static QStringList scriptLines(const TFtpRouterStub& router)
    {
        // The uploaded script is read as Latin-1 and split on CRLF, with empty pieces dropped, so
        // a trailing line break adds no empty line.
        return QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QStringList m_told;
    TNetworkHooks m_savedHooks;
};

// A router that takes queues and the arrears lists only: devices without an
// interface (which only ARP and DHCP need) and a block limit the router would
// refuse cost no subscriber its queue and no blocked subscriber its entry.
TEST_F(MikrotikAkceptacjaSend, AQueuesOnlyRouterWithoutInterfacesSendsEveryQueueAndBlockEntry)
{
    TFtpRouterStub router(QStringLiteral("queues-only"), QStringLiteral("admin"), QStringLiteral("tajne"));
    // ARP, DHCP and PPPoE sending are switched off. The block limit "64 k" has a space, which the
    // router would refuse, so the refusal shows "64 k/128k".
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_WYSLIJARP=0, MIKROTIK_WYSLIJDHCP=0, "
                                  "MIKROTIK_WYSLIJPPPOE=0, MIKROTIK_BLOKOWANIUP='64 k'"));
    // A network of a few hundred devices, every fourth subscriber blocked, none with an interface.
    for (int u = 0; u < 150; ++u) {
        // Every subscriber with u % 4 == 1 is blocked: 38 of the 150 (1, 5, … 149). These are all
        // odd, so each gets two devices.
        const int subscriber =
            AddSubscriber({{QStringLiteral("U_BLOKUJ"), u % 4 == 1 ? 1 : 0},
                           {QStringLiteral("U_PASMODOWNLOADDZIEN"), 10485760},
                           {QStringLiteral("U_PASMODOWNLOADDZIENTXT"), QStringLiteral("10M")},
                           {QStringLiteral("U_PASMOUPLOADDZIEN"), 1048576},
                           {QStringLiteral("U_PASMOUPLOADDZIENTXT"), QStringLiteral("1M")}});
        // Even u gets one device and odd u two, giving 75 + 150 = 225 devices, each with its own
        // 10.2.u.(d+10) address.
        for (int d = 0; d < 1 + u % 2; ++d)
            AddDevice(subscriber, Router, QStringLiteral("10.2.%1.%2").arg(u).arg(d + 10),
                      QStringLiteral("02:00:00:00:%1:%2").arg(u, 2, 16, QLatin1Char('0')).arg(d + 10),
                      {{QStringLiteral("M_INDEXAUTORYZACJA"), Dhcp}});
    }
    // Every device and infrastructure row loses its interface, the fixture's own rows included, so
    // no line may depend on an interface.
    S()->ExecQuery(QStringLiteral("update Mac set M_INDEXINTERFACE=0"));
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_INDEXINTERFACE=0"));

    send(router, true);
    const QStringList script = scriptLines(router);
    const QString text = script.join(QLatin1Char('\n'));
    // Each connected device and infrastructure address must appear in some queue's target. It may
    // stand anywhere in a comma-separated target list, followed by /32 and then a comma or space.
    // The address is escaped so its dots match only dots.
    const QStringList devices = S()->GetQueryValuesAsList(QStringLiteral(
        "select M_IP from Mac where M_DATAPODLACZENIA<=CURDATE() union select INF_IP from Infrastruktura"));
    // 225 generated devices plus the fixture's own, so more than 225 shows the query found them.
    ASSERT_GT(devices.size(), 225);
    for (const QString& ip : devices)
        EXPECT_TRUE(
            text.contains(QRegularExpression(QStringLiteral("^/queue simple add .*target=([^ ]*,)?") +
                                                 QRegularExpression::escape(ip) + QStringLiteral("/32[, ]"),
                                             QRegularExpression::MultilineOption)))
            << ip.toStdString();
    const QStringList blocked = S()->GetQueryValuesAsList(
        QStringLiteral("select M_IP from Mac join Userdb on U_INDEX=M_INDEXUSER where U_BLOKUJ=1 and "
                       "M_CZYZAWIESZONE=0 and M_DATAPODLACZENIA<=CURDATE()"));
    // The 76 generated blocked devices alone exceed 50.
    ASSERT_GT(blocked.size(), 50);
    for (const QString& ip : blocked)
        EXPECT_TRUE(text.contains(QStringLiteral("/ip firewall address-list add address=") + ip +
                                  QStringLiteral(" list=blokuj ")))
            << ip.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("/ip arp add")));
    EXPECT_FALSE(text.contains(QStringLiteral("/ip dhcp-server lease add")));
    for (const QString& l : script)
        EXPECT_TRUE(RouterOsGrammar(l).isEmpty()) << RouterOsGrammar(l).toStdString() << "\n"
                                                  << l.toStdString();
    // The parent queue (its target is the interfaces) and the block limit are the router's: said
    // once each, for no device.
    EXPECT_EQ(refusalMessage().toStdString(),
              QStringLiteral("Centrum: wiersze pominięte w konfiguracji MikroTik (router by ich nie przyjął)"
                             "\r\n\r\nKolejka global: brak interfejsów - liczba: 1"
                             "\r\n  Kolejka global: brak interfejsów"
                             "\r\n\r\nLimit pasma blokady: niepoprawny limit pasma \"64 k/128k\" - liczba: 1"
                             "\r\n  Limit pasma blokady: niepoprawny limit pasma \"64 k/128k\"")
                  .toStdString());
}

// A refused line in a differential send: what the router has for the device
// stays, on the router and in the stored configuration, and the operator
// hears of every device concerned; the next send has nothing to add.
TEST_F(MikrotikAkceptacjaSend, ADeviceRefusedInADifferentialKeepsWhatTheRouterHas)
{
    struct Case
    {
        const char* what;
        std::function<void(MikrotikAkceptacjaSend&)> change;
        QStringList keptIds; // MC_ID of the lines that must stay as stored
        QStringList named;   // in the operator's message
    };
    // Each case breaks one key check during a differential: a duplicate MAC, a bad MAC, a bad IP,
    // a duplicate PPPoE login. Each lists the stored lines that must survive untouched.
    const Case cases[] = {
        {"a new device of another subscriber given the MAC of device 17",
         [](MikrotikAkceptacjaSend& t) { t.device(1, 50, "10.0.0.50", "00:1a:2b:3c:4d:60"); },
         {"orlix4sql_17", "orlix4sql_2_17"},
         {"Abonent 1, urządzenie 50: adres MAC 00:1a:2b:3c:4d:60 na serwerze DHCP ether2 ma już "
          "urządzenie 17 (abonent 2)"}},
        {"a typo in the MAC of device 15",
         [](MikrotikAkceptacjaSend& t) {
             t.S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:5' where M_INDEX=15"));
         },
         {"orlix4sql_15"},
         {"Abonent 1, urządzenie 15: niepoprawny adres MAC \"00:1A:2B:3C:4D:5\""}},
        {"a typo in the address of device 17",
         [](MikrotikAkceptacjaSend& t) {
             t.S()->ExecQuery(QStringLiteral("update Mac set M_IP='10.0.0.4.' where M_INDEX=17"));
         },
         {"orlix4sql_17", "orlix4sql_2_17"},
         {"Abonent 2, urządzenie 17: niepoprawny adres IP \"10.0.0.4.\""}},
        {"a PPPoE login taken from another device",
         [](MikrotikAkceptacjaSend& t) {
             t.device(2, 51, "10.0.0.51", "00:1A:2B:3C:4D:51",
                      {{QStringLiteral("M_INDEXAUTORYZACJA"), t.Pppoe},
                       {QStringLiteral("M_LOGIN"), QStringLiteral("wisniewska")}});
         },
         {"orlix4sql_18"},
         {"Abonent 2, urządzenie 51: login PPPoE wisniewska (po zamianie na stronę kodową 1250) ma już "
          "urządzenie 18 (abonent 3)"}},
    };
    // Full send, snapshot of the kept stored lines, change, differential send, checks, then a
    // second differential that must upload nothing. TearDown and SetUp are called by hand at the
    // end, so the next case gets its hooks and fixture set up again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFtpRouterStub router(QStringLiteral("kept"), QStringLiteral("admin"), QStringLiteral("tajne"));
        // The MC_ID values are joined into a quoted IN list: {"orlix4sql_17", "orlix4sql_2_17"}
        // gives in ('orlix4sql_17','orlix4sql_2_17'). Ordering by MC_P1 keeps the before and after
        // lists comparable.
        const QString ids = QStringLiteral("select MC_SEKCJA, MC_P1 from MTconf where MC_INDEXMT=:p1 and "
                                           "MC_ID in ('") +
                            c.keptIds.join(QStringLiteral("','")) + QStringLiteral("') order by MC_P1");
        send(router, true);
        const QStringList before = S()->GetQueryValuesAsList(ids, {Router});
        // At least one stored row per kept id, so the later equality is not met by two empty
        // lists.
        ASSERT_GE(before.size(), c.keptIds.size());
        c.change(*this);
        // Messages from the full send are cleared, so refusalMessage reports only the
        // differential.
        m_told.clear();
        // The file is removed, so the lines read afterwards are only what this send uploaded.
        QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
        send(router, false);
        const QStringList script = scriptLines(router);
        // A kept id may appear neither inside a find selector (comment=id]) nor as an add's
        // closing comment, so nothing removes or re-adds the device's lines on the router.
        for (const QString& id : c.keptIds)
            for (const QString& l : script)
                EXPECT_FALSE(l.contains(QStringLiteral("comment=") + id + QLatin1Char(']')) ||
                             l.endsWith(QStringLiteral("comment=") + id))
                    << l.toStdString();
        for (const QString& l : script)
            EXPECT_TRUE(RouterOsGrammar(l).isEmpty()) << l.toStdString();
        EXPECT_EQ(S()->GetQueryValuesAsList(ids, {Router}), before);
        const QString told = refusalMessage();
        for (const QString& n : c.named)
            EXPECT_TRUE(told.contains(n)) << told.toStdString();

        // Refused again, nothing new: nothing travels.
        QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
        send(router, false);
        // With the file removed beforehand, its absence shows the repeated refusal uploaded
        // nothing. The stored rows stay as they were.
        EXPECT_FALSE(router.Has(QStringLiteral("config.auto.rsc")))
            << router.File(QStringLiteral("config.auto.rsc")).toStdString();
        EXPECT_EQ(S()->GetQueryValuesAsList(ids, {Router}), before);
        TearDown();
        SetUp();
    }
}

TEST(MikrotikRefusalMessage, GroupsByReasonWithTheCountAndTheFirstDevices)
{
    std::vector<TMikrotikRefusal> refused;
    for (int i = 1; i <= 7; ++i)
        refused.push_back({QStringLiteral("brak interfejsu"),
                           QStringLiteral("Abonent %1, urządzenie %2: brak interfejsu").arg(i).arg(100 + i)});
    // The MAC refusal is placed third, so the two reasons are interleaved in the input.
    refused.insert(refused.begin() + 2,
                   {QStringLiteral("niepoprawny adres MAC"),
                    QStringLiteral("Abonent 9, urządzenie 9: niepoprawny adres MAC \"x\"")});
    // Groups keep the order in which each reason first appears. Each group is headed by its count,
    // and at most five entries are listed: 7 − 5 leaves "... i 2 kolejnych". The first member of
    // each refusal is the group key; the second is the text listed.
    EXPECT_EQ(
        MikrotikRefusalMessage(QStringLiteral("MT-01"), refused),
        QStringLiteral("MT-01: wiersze pominięte w konfiguracji MikroTik (router by ich nie przyjął)\r\n"
                       "\r\nbrak interfejsu - liczba: 7"
                       "\r\n  Abonent 1, urządzenie 101: brak interfejsu"
                       "\r\n  Abonent 2, urządzenie 102: brak interfejsu"
                       "\r\n  Abonent 3, urządzenie 103: brak interfejsu"
                       "\r\n  Abonent 4, urządzenie 104: brak interfejsu"
                       "\r\n  Abonent 5, urządzenie 105: brak interfejsu"
                       "\r\n  ... i 2 kolejnych (w dzienniku zdarzeń)"
                       "\r\n\r\nniepoprawny adres MAC - liczba: 1"
                       "\r\n  Abonent 9, urządzenie 9: niepoprawny adres MAC \"x\""));
}

// The day and night files name each queue they change, and only queues the
// main script adds, on every router of a generated 2,000-subscriber network.
class MikrotikDayNightFilesOfAGeneratedNetwork : public MikrotikDbTest
{
};

TEST_F(MikrotikDayNightFilesOfAGeneratedNetwork, EverySetLineNamesAQueueTheMainScriptAdds)
{
    TGeneratorOptions o;
    o.subscribers = 2000;
    GenerateIsp(S(), o);
    // Queue sending is switched on for every generated router.
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_WYSLIJKOLEJKI=1"));
    // Captures the name of each queue the main script adds.
    static const QRegularExpression added(QStringLiteral(R"(^/queue simple add .* name=(\S+) comment=)"));
    // Captures the name inside the find selector and the name= value, so a set line must both
    // target and keep a queue name.
    static const QRegularExpression set(QStringLiteral(
        R"re(^/queue simple set \[find name="([^"]+)"\] max-limit=\S+ .* name=(\S+) comment=)re"));
    auto routers = S()->OpenQuery(QStringLiteral("select * from MTRouter order by MIKROTIK_INDEX"));
    qint64 setLines = 0;
    for (routers->First(); !routers->Eof(); routers->Next()) {
        const TMikrotikRouter r = MikrotikRouterFromRow(*routers);
        const TMikrotikSections s = BuildMikrotikSections(r, true);
        QSet<QString> queues;
        for (const QString& l : s.Queue) {
            const QRegularExpressionMatch m = added.match(l);
            if (m.hasMatch()) queues.insert(m.captured(1));
        }
        // Both files are measured against the day file's size, so the night file must have the
        // same number of lines.
        for (const QStringList* file : {&s.QueuesDay, &s.QueuesNight}) {
            EXPECT_EQ(file->size(), s.QueuesDay.size()) << "one line per queue, day and night";
            for (const QString& l : *file) {
                ++setLines;
                EXPECT_TRUE(RouterOsGrammar(l).isEmpty()) << l.toStdString();
                const QRegularExpressionMatch m = set.match(l);
                ASSERT_TRUE(m.hasMatch()) << l.toStdString();
                // The targeted queue must be one this router's main script adds, not merely one
                // that exists somewhere in the network.
                EXPECT_TRUE(queues.contains(m.captured(1)))
                    << r.Name.toStdString() << ": " << l.toStdString();
                EXPECT_EQ(m.captured(1), m.captured(2)) << l.toStdString();
            }
        }
    }
    // Counts set lines over both files on every router. More than 3000 shows the generated
    // network's queues were not mostly dropped before the checks above ran.
    EXPECT_GT(setLines, 2 * 1500) << "the generated network's queues are all there";
}
