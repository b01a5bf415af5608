// The RouterOS lines of a MikroTik build: every line, order and rule, on a
// small ISP, plus the quoting of values RouterOS would read as syntax.
#include "network/MikrotikKonfig.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "tests/network/MikrotikIsp.h"
#include "tests/support/LedgerCheck.h"

namespace {

// Every queue add line starts with this text.
const QString kQ = QStringLiteral("/queue simple add max-limit=");

// Joins with newlines, so a search for text that must be absent covers all lines at once, and a
// failure message prints one line per entry.
QString joined(const QStringList& l)
{
    return l.join(QLatin1Char('\n'));
}

} // namespace

// Plain values pass through unchanged, including empty text, slashes, commas, colons and dots.
// Text with a space, semicolon, quote, dollar, bracket, equals sign, backslash, question mark,
// newline or parenthesis is wrapped in quotes. Inside the quotes, the quote, dollar, backslash and
// question mark get a backslash, and a newline becomes \n.
TEST(MikrotikRouterOsValue, QuotesOnlyWhatRouterOsReadsSpecially)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"ether2", "ether2"},
        {"00:1A:2B:3C:4D:5E", "00:1A:2B:3C:4D:5E"},
        {"10.0.0.2", "10.0.0.2"},
        {"a b;c", "\"a b;c\""},
        {"x\"y", "\"x\\\"y\""},
        {"p$ass", "\"p\\$ass\""},
        {"[/system reboot]", "\"[/system reboot]\""},
        {"x comment=orlix4sql_1", "\"x comment=orlix4sql_1\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"why?", "\"why\\?\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"jan(kowalski)", "\"jan(kowalski)\""},
        {"1M/10M", "1M/10M"},
        {"a b/10M", "\"a b/10M\""},
        {"10.0.0.2/32,10.0.0.3/32", "10.0.0.2/32,10.0.0.3/32"},
    };
    // Streaming the input into the failure message shows which case broke.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RouterOsValue(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

class MikrotikBuild : public MikrotikIspTest
{
protected:
    void SetUp() override
    {
        MikrotikIspTest::SetUp();
        // If the base SetUp failed fatally, the ISP is not made on top of it.
        if (HasFatalFailure()) return;
        MakeIsp(21);
    }
    TMikrotikSections build(bool full = false)
    {
        // The router dataset is re-read before each build, so rows a case has just changed are the
        // ones read by MikrotikRouterFromRow.
        SelectRouter(Router);
        return BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), full);
    }

public:
    // Runs SQL on the fixture's session and discards the result; the cases use it to alter the ISP
    // before a build.
    void exec(const QString& sql, const TArgs& args = {}) { S()->ExecQuery(sql, args); }
};

TEST_F(MikrotikBuild, LinesOfEverySection)
{
    const TMikrotikSections s = build();
    EXPECT_EQ(s.Arp, (QStringList{
                         "/ip arp add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E interface=ether2 "
                         "comment=orlix4sql_15",
                         "/ip arp add address=10.0.0.3 mac-address=00:1A:2B:3C:4D:5F interface=ether2 "
                         "comment=orlix4sql_16",
                         "/ip arp add address=10.0.0.4 mac-address=00:1A:2B:3C:4D:60 interface=ether2 "
                         "comment=orlix4sql_17",
                         "/ip arp add address=10.0.0.6 mac-address=00:1A:2B:3C:4D:62 interface=ether2 "
                         "comment=orlix4sql_19",
                         "/ip arp add address=10.0.1.1 mac-address=4C:5E:0C:11:22:33 interface=ether2 "
                         "comment=orlix4sql_INF_3",
                     }));
    EXPECT_EQ(s.Dhcp.first(),
              QStringLiteral("/ip dhcp-server lease add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E "
                             "server=ether2 comment=orlix4sql_15"));
    // The parent line keeps the router's capacity texts 1M/10M, while the child lines carry
    // numbers: 1048576/10485760 is 1024*1024 by 10*1024*1024. The infrastructure's 104857600 is
    // 100 times 1048576.
    EXPECT_EQ(s.Queue,
              (QStringList{
                  "/queue simple add max-limit=1M/10M name=global priority=7/7 queue=sfq/sfq target=ether2 "
                  "total-queue=sfq comment=orlix4sql_0",
                  // Two devices on the subscriber's bandwidth: one queue named after the second.
                  "/queue simple add max-limit=1048576/10485760 parent=global "
                  "target=10.0.0.2/32,10.0.0.3/32 name=1_16 comment=orlix4sql_1_16",
                  // Blocked: the router's limits.
                  "/queue simple add max-limit=64k/128k parent=global target=10.0.0.4/32 name=2_17 "
                  "comment=orlix4sql_2_17",
                  // Bandwidth of the device itself.
                  "/queue simple add max-limit=524288/5242880 parent=global target=10.0.0.5/32 name=3_18 "
                  "comment=orlix4sql_3_18",
                  "/queue simple add max-limit=64k/128k parent=global target=10.0.0.6/32 name=4_19 "
                  "comment=orlix4sql_4_19",
                  "/queue simple add max-limit=104857600/104857600 parent=global target=10.0.1.1/32 "
                  "name=INF_3 comment=orlix4sql_INF_3",
              }));
    // Night factor 150 for a subscriber without arrears; blocked ones keep the block limits day and night.
    EXPECT_EQ(s.QueuesNight,
              (QStringList{
                  "/queue simple set [find name=\"1_16\"] max-limit=1572864/15728640 parent=global "
                  "target=10.0.0.2/32,10.0.0.3/32 name=1_16 comment=orlix4sql_1_16",
                  "/queue simple set [find name=\"2_17\"] max-limit=64k/128k parent=global "
                  "target=10.0.0.4/32 name=2_17 "
                  "comment=orlix4sql_2_17",
                  // Own bandwidth without night texts: as by day, times the night factor.
                  "/queue simple set [find name=\"3_18\"] max-limit=786432/7864320 parent=global "
                  "target=10.0.0.5/32 name=3_18 comment=orlix4sql_3_18",
                  "/queue simple set [find name=\"4_19\"] max-limit=64k/128k parent=global "
                  "target=10.0.0.6/32 name=4_19 "
                  "comment=orlix4sql_4_19",
              }));
    // By day the blocked device's set line keeps the block limits, the same as its add line.
    EXPECT_EQ(s.QueuesDay.at(1),
              QStringLiteral("/queue simple set [find name=\"2_17\"] max-limit=64k/128k parent=global "
                             "target=10.0.0.4/32 name=2_17 comment=orlix4sql_2_17"));
    // Blocked and notified: only "blokuj"; suspended: only "zawieszone".
    EXPECT_EQ(s.Lists,
              (QStringList{
                  "/ip firewall address-list add address=10.0.0.4 list=blokuj comment=orlix4sql_17",
                  "/ip firewall address-list add address=10.0.0.5 list=powiadamiaj comment=orlix4sql_18",
                  "/ip firewall address-list add address=10.0.0.6 list=zawieszone comment=orlix4sql_19",
              }));
    // One secret, for the PPPoE device only; caller-id carries its MAC.
    EXPECT_EQ(s.Pppoe, (QStringList{"/ppp secret add caller-id=00:1A:2B:3C:4D:61 remote-address=10.0.0.5 "
                                    "name=wisniewska password=k0t3k profile=abonent service=pppoe "
                                    "comment=orlix4sql_18"}));
    // A device with a public address gets a pair of NAT rules, source and destination, both tagged
    // with its device number.
    EXPECT_EQ(s.Nat, (QStringList{
                         "/ip firewall nat add action=src-nat chain=srcnat src-address=10.0.0.4 "
                         "to-addresses=193.0.2.10 comment=orlix4sql_17",
                         "/ip firewall nat add action=dst-nat chain=dstnat dst-address=193.0.2.10 "
                         "to-addresses=10.0.0.4 comment=orlix4sql_17",
                     }));
    // The public address goes on ether1 as a /32, while the devices' own lines name ether2.
    EXPECT_EQ(s.Address,
              (QStringList{"/ip address add address=193.0.2.10/32 interface=ether1 comment=orlix4sql_17"}));
    // In this ISP the hazard list is only cleared; no entries are added to it.
    EXPECT_EQ(
        s.Hazard,
        (QStringList{"/ip firewall address-list remove [/ip firewall address-list find list=\"hazard\"]"}));
}

TEST_F(MikrotikBuild, FullBuildHeadsEverySectionWithItsRemoval)
{
    const TMikrotikSections s = build(true);
    // Dots around the :find result give ".." exactly when the comment lacks the tag, so only
    // objects tagged by this program are removed.
    EXPECT_EQ(s.Arp.first(),
              QStringLiteral(":foreach i in=[/ip arp find] do={:if (\".\" . [:find [/ip arp get $i "
                             "comment] \"orlix4sql\"] . \".\"!=\"..\") do={/ip arp remove $i}}"));
    EXPECT_EQ(s.Queue.first(),
              QStringLiteral(
                  ":foreach i in=[/queue simple find] do={:if (\".\" . [:find [/queue simple get $i comment] "
                  "\"orlix4sql\"] . \".\"!=\"..\") do={/queue simple remove $i}}"));
    // A full build opens the list section by emptying each of the three lists it fills.
    EXPECT_EQ(
        s.Lists.mid(0, 3),
        (QStringList{"/ip firewall address-list remove [/ip firewall address-list find list=\"zawieszone\"]",
                     "/ip firewall address-list remove [/ip firewall address-list find list=\"powiadamiaj\"]",
                     "/ip firewall address-list remove [/ip firewall address-list find list=\"blokuj\"]"}));
    // After the upgrade: every object of four kinds goes first, whatever the kind of send.
    WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), 1);
    // A partial build after the flag is set still starts with unconditional removal of every
    // queue, lease, ARP entry and PPPoE secret.
    const TMikrotikSections r = build(false);
    EXPECT_EQ(r.Queue.first(),
              QStringLiteral(":foreach i in=[/queue simple find] do={/queue simple remove $i;}"));
    EXPECT_EQ(r.Dhcp.first(), QStringLiteral("/ip dhcp-server lease remove [/ip dhcp-server lease find]"));
    EXPECT_EQ(r.Arp.first(), QStringLiteral("/ip arp remove [/ip arp find]"));
    EXPECT_EQ(r.Pppoe.first(), QStringLiteral("/ppp secret remove [/ppp secret find]"));
}

TEST_F(MikrotikBuild, RulesThatChangeSingleLines)
{
    struct Case
    {
        const char* rule;
        std::function<void(MikrotikBuild&)> change;
        // A pointer to member that picks which section of the build a case checks.
        QStringList TMikrotikSections::*list;
        // Null when a case only checks that some text is absent.
        const char* expected; // a line the list must hold, or none
        const char* absent;   // text no line of the list may hold
    };
    const Case cases[] = {
        {"no uplink capacity, no parent queue",
         [](MikrotikBuild& t) {
             // With both capacity texts '0' no parent queue is made, and children lose
             // parent=global; the absent text "global" is checked against every line.
             t.exec(QStringLiteral("update MTRouter set MIKROTIK_LACZEUPTXT='0', MIKROTIK_LACZEDOWNTXT='0'"));
         },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=1048576/10485760 target=10.0.0.2/32,10.0.0.3/32 name=1_16 "
         "comment=orlix4sql_1_16",
         "global"},
        {"one capacity 0 still makes the parent",
         [](MikrotikBuild& t) { t.exec(QStringLiteral("update MTRouter set MIKROTIK_LACZEUPTXT='0'")); },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=0/10M name=global priority=7/7 queue=sfq/sfq target=ether2 "
         "total-queue=sfq "
         "comment=orlix4sql_0",
         nullptr},
        {"the parent covers the interfaces of every device on the router, active or not, by name",
         [](MikrotikBuild& t) {
             // The interfaces are named here so the parent target can be shown to list names in
             // sorted order, "bridge1,ether2,vlan7".
             for (const char* name : {"vlan7", "bridge1", "wlan0"})
                 t.exec(QStringLiteral("insert into Interface (INTERFACE_NAZWA) values (:p1)"),
                        {QString::fromLatin1(name)});
             const QString move = QStringLiteral(
                 "update Mac set M_INDEXINTERFACE=(select INTERFACE_INDEX from Interface where "
                 "INTERFACE_NAZWA=:p1) where M_INDEX=:p2");
             // The shared update moves devices 19 and 18 onto vlan7 and bridge1 by looking up the
             // interface key by name.
             t.exec(move, {QStringLiteral("vlan7"), 19});
             t.exec(move, {QStringLiteral("bridge1"), 18});
             // Device 19's subscriber left: its lines go, its interface stays under the parent.
             t.exec(QStringLiteral("update Userdb set U_DATADEAKTYWACJI='2020-02-01' where U_INDEX=4"));
         },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=1M/10M name=global priority=7/7 queue=sfq/sfq "
         "target=bridge1,ether2,vlan7 total-queue=sfq comment=orlix4sql_0",
         "4_19"},
        {"one night text of the subscriber: the other direction as by day, times the night factor",
         [](MikrotikBuild& t) {
             // With only the download night text set, download is 4194304 and upload is the day
             // 1048576 times 1.5, which is 1572864.
             t.exec(QStringLiteral("update Userdb set U_PASMODOWNLOADNOC=4194304, U_PASMODOWNLOADNOCTXT='4M' "
                                   "where U_INDEX=1"));
         },
         &TMikrotikSections::QueuesNight,
         "/queue simple set [find name=\"1_16\"] max-limit=1572864/4194304 parent=global "
         "target=10.0.0.2/32,10.0.0.3/32 name=1_16 comment=orlix4sql_1_16",
         "max-limit=0"},
        {"the device's own night values where it has them, as by day where it has not",
         [](MikrotikBuild& t) {
             // Upload takes the device's own 262144; download has no night value, so it is the day
             // 5242880 times 1.5, which is 7864320.
             t.exec(QStringLiteral("update Mac set M_PASMOUPLOADNOC=262144, M_PASMOUPLOADNOCTXT='256k' "
                                   "where M_INDEX=18"));
         },
         &TMikrotikSections::QueuesNight,
         "/queue simple set [find name=\"3_18\"] max-limit=262144/7864320 parent=global target=10.0.0.5/32 "
         "name=3_18 comment=orlix4sql_3_18",
         "max-limit=0"},
        {"a device in arrears: the night as the day",
         [](MikrotikBuild& t) {
             // The arrears limit of 30 is set for subscriber 3, so the night line keeps the day's
             // 524288/5242880 and the factor is not applied.
             t.exec(QStringLiteral("update Userdb set U_MAXZALEGLOSC=30 where U_INDEX=3"));
             PlantedMoneyOf(3);
         },
         &TMikrotikSections::QueuesNight,
         "/queue simple set [find name=\"3_18\"] max-limit=524288/5242880 parent=global target=10.0.0.5/32 "
         "name=3_18 comment=orlix4sql_3_18",
         "max-limit=0"},
        {"arrears: night equals day",
         [](MikrotikBuild& t) { t.exec(QStringLiteral("update Userdb set U_BLOKUJ=0 where U_INDEX=2")); },
         &TMikrotikSections::QueuesNight,
         "/queue simple set [find name=\"2_17\"] max-limit=2097152/20971520 parent=global target=10.0.0.4/32 "
         "name=2_17 "
         "comment=orlix4sql_2_17",
         nullptr},
        {"unlimited blocked subscribers keep their bandwidth",
         [](MikrotikBuild&) { WriteIniBool(0, QStringLiteral("NieOgraniczajPasmaMT"), true); },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=2097152/20971520 parent=global target=10.0.0.4/32 name=2_17 "
         "comment=orlix4sql_2_17",
         "64k/128k"},
        {"the block list entry stays without limits",
         [](MikrotikBuild&) { WriteIniBool(0, QStringLiteral("NieOgraniczajPasmaMT"), true); },
         &TMikrotikSections::Lists,
         "/ip firewall address-list add address=10.0.0.4 list=blokuj comment=orlix4sql_17", nullptr},
        {"a device without an address adds no target",
         [](MikrotikBuild& t) { t.exec(QStringLiteral("update Mac set M_IP='' where M_INDEX=16")); },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=1048576/10485760 parent=global target=10.0.0.2/32 name=1_16 "
         "comment=orlix4sql_1_16",
         "/32,"},
        {"a MAC of 16 characters leaves out the device's ARP line",
         [](MikrotikBuild& t) {
             // One character short of a full MAC; the next two cases use the same change to show
             // the lease also goes while the queue stays.
             t.exec(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:5' where M_INDEX=15"));
         },
         &TMikrotikSections::Arp,
         "/ip arp add address=10.0.0.3 mac-address=00:1A:2B:3C:4D:5F interface=ether2 comment=orlix4sql_16",
         "orlix4sql_15"},
        {"a MAC of 16 characters leaves out the device's lease",
         [](MikrotikBuild& t) {
             t.exec(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:5' where M_INDEX=15"));
         },
         &TMikrotikSections::Dhcp,
         "/ip dhcp-server lease add address=10.0.0.3 mac-address=00:1A:2B:3C:4D:5F server=ether2 "
         "comment=orlix4sql_16",
         "orlix4sql_15"},
        {"a MAC of 16 characters keeps the device in its queue",
         [](MikrotikBuild& t) {
             t.exec(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:5' where M_INDEX=15"));
         },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=1048576/10485760 parent=global target=10.0.0.2/32,10.0.0.3/32 "
         "name=1_16 comment=orlix4sql_1_16",
         nullptr},
        {"a device without an interface loses its ARP line",
         [](MikrotikBuild& t) {
             // Interface key 0 means no interface; ARP and lease lines go, but the queue stays.
             t.exec(QStringLiteral("update Mac set M_INDEXINTERFACE=0 where M_INDEX=16"));
         },
         &TMikrotikSections::Arp,
         "/ip arp add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E interface=ether2 comment=orlix4sql_15",
         "orlix4sql_16"},
        {"a device without an interface loses its lease",
         [](MikrotikBuild& t) {
             t.exec(QStringLiteral("update Mac set M_INDEXINTERFACE=0 where M_INDEX=16"));
         },
         &TMikrotikSections::Dhcp,
         "/ip dhcp-server lease add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:5E server=ether2 "
         "comment=orlix4sql_15",
         "orlix4sql_16"},
        {"a device without an interface keeps its queue",
         [](MikrotikBuild& t) {
             t.exec(QStringLiteral("update Mac set M_INDEXINTERFACE=0 where M_INDEX=16"));
         },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=1048576/10485760 parent=global target=10.0.0.2/32,10.0.0.3/32 "
         "name=1_16 comment=orlix4sql_1_16",
         nullptr},
        {"a device without a WAN loses only its public address",
         [](MikrotikBuild& t) { t.exec(QStringLiteral("update Mac set M_INDEXWAN=0 where M_INDEX=17")); },
         &TMikrotikSections::Nat,
         "/ip firewall nat add action=src-nat chain=srcnat src-address=10.0.0.4 to-addresses=193.0.2.10 "
         "comment=orlix4sql_17",
         nullptr},
        {"a device without a WAN has no address line",
         [](MikrotikBuild& t) { t.exec(QStringLiteral("update Mac set M_INDEXWAN=0 where M_INDEX=17")); },
         &TMikrotikSections::Address, nullptr, "orlix4sql_17"},
        {"a PPPoE login is not looked at while PPPoE is not sent",
         [](MikrotikBuild& t) {
             // With PPPoE not sent, an empty login still leaves the device's queue in the build.
             t.exec(QStringLiteral("update MTRouter set MIKROTIK_WYSLIJPPPOE=0"));
             t.exec(QStringLiteral("update Mac set M_LOGIN='' where M_INDEX=18"));
         },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=524288/5242880 parent=global target=10.0.0.5/32 name=3_18 "
         "comment=orlix4sql_3_18",
         nullptr},
        {"no caller-id without the MAC switch",
         [](MikrotikBuild& t) { t.exec(QStringLiteral("update MTRouter set MIKROTIK_WYSLIJMACDOPPPOE=0")); },
         &TMikrotikSections::Pppoe,
         "/ppp secret add remote-address=10.0.0.5 name=wisniewska password=k0t3k profile=abonent "
         "service=pppoe "
         "comment=orlix4sql_18",
         "caller-id"},
        {"a login and password RouterOS would misread are quoted",
         [](MikrotikBuild& t) {
             // The quoting rules checked on RouterOsValue are applied to login and password in the
             // PPPoE line.
             t.exec(QStringLiteral("update Mac set M_LOGIN=:p1, M_HASLO=:p2 where M_INDEX=18"),
                    {QStringLiteral("a b;c"), QStringLiteral("x\"y comment=1")});
         },
         &TMikrotikSections::Pppoe,
         "/ppp secret add caller-id=00:1A:2B:3C:4D:61 remote-address=10.0.0.5 name=\"a b;c\" "
         "password=\"x\\\"y comment=1\" profile=abonent service=pppoe comment=orlix4sql_18",
         nullptr},
        {"suspended infrastructure is left out",
         [](MikrotikBuild& t) { t.exec(QStringLiteral("update Infrastruktura set INF_CZYZAWIESZONE=1")); },
         &TMikrotikSections::Arp,
         "/ip arp add address=10.0.0.6 mac-address=00:1A:2B:3C:4D:62 interface=ether2 "
         "comment=orlix4sql_19",
         "INF_3"},
        {"upload and download corrections",
         [](MikrotikBuild& t) {
             // The corrections are percentages: 524288 at 50 gives 262144, and 5242880 at 75 gives
             // 3932160.
             t.exec(QStringLiteral("update MTRouter set MIKROTIK_KORPASMAUP=50, MIKROTIK_KORPASMADOWN=75"));
         },
         &TMikrotikSections::Queue,
         "/queue simple add max-limit=262144/3932160 parent=global target=10.0.0.5/32 name=3_18 "
         "comment=orlix4sql_3_18",
         nullptr},
    };
    for (const Case& c : cases) {
        c.change(*this);
        const TMikrotikSections s = build();
        // Picks the checked section out of the build through the case's member pointer.
        const QStringList& lines = s.*(c.list);
        if (c.expected) {
            // On failure, prints the rule and the whole list, so the line that came out instead
            // can be seen.
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.expected))) << c.rule << "\n"
                                                                       << joined(lines).toStdString();
        }
        if (c.absent) {
            // Searches the joined list, so the absent text may not appear in any line, nor span
            // two lines.
            EXPECT_FALSE(joined(lines).contains(QString::fromUtf8(c.absent))) << c.rule;
        }
        // Each rule on the fixture as made.
        TearDown();
        // Rebuilding the fixture gives each case a fresh ISP, so changes never add up; the
        // framework's own TearDown still runs after the last case.
        SetUp();
    }
}
