// The INTRUX configuration files of one router: the client line's bandwidth
// pairs, classes, MACs and links, the block list, the connection classes,
// and whole builds of an office for each agent version against golden files.
#include "network/IntruxPliki.h"
#include "core/Query.h"
#include "core/Session.h"
#include "tests/network/IntruxFixture.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace {

// The MAC given to every device in the line cases; the expected lines show it in lower case.
const QString kMac = QStringLiteral("00:1A:2B:3C:4D:5E");

// A missing file yields a marker text holding its path instead of empty bytes, so a missing file
// never compares equal to an empty one, and the failure names the path.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing file " + path.toUtf8());
}

} // namespace

class IntruxPliki : public IntruxDbTest
{
protected:
    // Subscriber 7, Kowalski Jan, active, with the columns given.
    int subscriber(const TColumns& extra = {})
    {
        // U_INDEX is fixed at 7, which shows up as the 7 prefix of client-line names and as
        // "Abonent 7" in Refused messages.
        return AddSubscriber(MergedColumns({{QStringLiteral("U_INDEX"), 7},
                                            {QStringLiteral("U_NAZWISKO"), QStringLiteral("Kowalski")},
                                            {QStringLiteral("U_IMIE"), QStringLiteral("Jan")}},
                                           extra));
    }
};

// One row of the line table: rule names the case in failure messages, router and subscriber are
// columns laid over the defaults, and client and block are the whole expected texts.
struct TLineCase
{
    const char* rule;
    TColumns router;
    TColumns subscriber;
    std::vector<std::pair<const char*, TColumns>> devices; // address and columns, MAC kMac
    const char* client;
    const char* block;
};

TEST_F(IntruxPliki, ClientAndBlockLinesFollowTheBandwidthRules)
{
    // 10 MiB down and 2 MiB up in bytes, with their texts. The expected lines show them as
    // 10486/2097, the bytes over 1000 rounded, and with a night correction of 150 as 15729/3146,
    // from 15728640 and 3145728 over 1000.
    const TColumns tenAndTwo{{QStringLiteral("U_PASMODOWNLOADDZIEN"), 10485760},
                             {QStringLiteral("U_PASMODOWNLOADDZIENTXT"), QStringLiteral("10M")},
                             {QStringLiteral("U_PASMOUPLOADDZIEN"), 2097152},
                             {QStringLiteral("U_PASMOUPLOADDZIENTXT"), QStringLiteral("2M")}};
    // Alias, so the case rows read as base columns with overrides.
    const auto with = MergedColumns;
    // Turns block handling on, with 64 down and 64 up, the pair a blocked subscriber's line
    // carries below.
    const TColumns blocks{{QStringLiteral("INTRUX_CZYBLOKADY"), 1},
                          {QStringLiteral("INTRUX_BLOKOWANIDOWN"), 64},
                          {QStringLiteral("INTRUX_BLOKOWANIUP"), 64}};
    // As the expected lines show, a device without bandwidth of its own gets a leading '-' and 0/0
    // pairs. Device bandwidth 2500 and 3500 become 2 and 4, halves going to the even neighbour.
    // The emergency cap 4M is 4194304 bytes: it replaces the 10485760 download, written in bytes
    // rather than thousands, and leaves the 2097152 upload below it untouched.
    const TLineCase cases[] = {
        {"the first device carries the subscriber's bandwidth, the second none",
         {},
         tenAndTwo,
         {{"10.0.0.2", {}}, {"10.0.0.3", {}}},
         "10.0.0.2 10486/2097 10486/2097 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n"
         "-10.0.0.3 0/0 0/0 C0 00:1a:2b:3c:4d:5e 0 0 0 7_2_KowalskiJan 0 0 0\n",
         ""},
        {"bandwidth for every address gives both devices the pairs",
         {{QStringLiteral("INTRUX_CZYPASMODLAKAZDEGOIP"), 1}},
         tenAndTwo,
         {{"10.0.0.2", {}}, {"10.0.0.3", {}}},
         "10.0.0.2 10486/2097 10486/2097 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n"
         "10.0.0.3 10486/2097 10486/2097 C0 00:1a:2b:3c:4d:5e 0 0 0 7_2_KowalskiJan 0 0 0\n",
         ""},
        {"a punctual payer's night is corrected, a debtor's is not",
         {{QStringLiteral("INTRUX_KORPASMANOCTERMINOWI"), 150}},
         with(tenAndTwo, {{QStringLiteral("U_MAXZALEGLOSC"), 0}}),
         {{"10.0.0.2", {}}},
         "10.0.0.2 10486/2097 15729/3146 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         ""},
        {"a debtor's night equals the day",
         {{QStringLiteral("INTRUX_KORPASMANOCTERMINOWI"), 150}},
         with(tenAndTwo, {{QStringLiteral("U_MAXZALEGLOSC"), 10}}),
         {{"10.0.0.2", {}}},
         "10.0.0.2 10486/2097 10486/2097 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         ""},
        {"a night text gives the night its own values, auto where it is empty",
         {{QStringLiteral("INTRUX_KORPASMANOCTERMINOWI"), 150}},
         with(tenAndTwo, {{QStringLiteral("U_PASMODOWNLOADNOC"), 20971520},
                          {QStringLiteral("U_PASMODOWNLOADNOCTXT"), QStringLiteral("20M")}}),
         {{"10.0.0.2", {}}},
         "10.0.0.2 10486/2097 20972/auto C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         ""},
        {"no bandwidth anywhere is auto",
         {},
         {},
         {{"10.0.0.2", {}}},
         "10.0.0.2 auto/auto auto/auto C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         ""},
        {"a device's own bandwidth, halves going to the even neighbour, 0 staying 0",
         {},
         {},
         {{"10.0.0.2",
           {{QStringLiteral("M_PASMODOWNLOADDZIEN"), 2500},
            {QStringLiteral("M_PASMODOWNLOADDZIENTXT"), QStringLiteral("2500")},
            {QStringLiteral("M_PASMOUPLOADDZIEN"), 3500},
            {QStringLiteral("M_PASMOUPLOADDZIENTXT"), QStringLiteral("3500")},
            {QStringLiteral("M_PASMOUPLOADNOC"), 0},
            {QStringLiteral("M_PASMOUPLOADNOCTXT"), QStringLiteral("0")}}}},
         "10.0.0.2 2/4 auto/0 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         ""},
        {"emergency limits cap what is above them and copy the day to the night",
         {{QStringLiteral("INTRUX_CZYOGRANICZAWARYJ"), 1},
          {QStringLiteral("INTRUX_PASMOAWARIADOWN"), QStringLiteral("4M")},
          {QStringLiteral("INTRUX_PASMOAWARIAUP"), QStringLiteral("4M")}},
         tenAndTwo,
         {{"10.0.0.2", {}}, {"10.0.0.3", {}}},
         "10.0.0.2 4194304/2097 4194304/2097 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n"
         "-10.0.0.3 0/0 0/0 C0 00:1a:2b:3c:4d:5e 0 0 0 7_2_KowalskiJan 0 0 0\n",
         ""},
        {"a blocked subscriber gets the block bandwidth and a C line",
         blocks,
         with(tenAndTwo, {{QStringLiteral("U_BLOKUJ"), 1}}),
         {{"10.0.0.2", {}}},
         "10.0.0.2 64/64 64/64 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         "10.0.0.2 C\n"},
        {"a suspended device of a blocked subscriber gets only the A line",
         blocks,
         {{QStringLiteral("U_BLOKUJ"), 1}},
         {{"10.0.0.2", {{QStringLiteral("M_CZYZAWIESZONE"), 1}}}},
         "10.0.0.2 64/64 64/64 C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         "10.0.0.2 A\n"},
        {"a warned subscriber gets a B line",
         blocks,
         {{QStringLiteral("U_POWIADAMIAJ"), 1}},
         {{"10.0.0.2", {}}},
         "10.0.0.2 auto/auto auto/auto C0 00:1a:2b:3c:4d:5e 0 0 0 7_1_KowalskiJan 0 0 0\n",
         "10.0.0.2 B\n"},
        {"a device without an address writes no client line and no block line",
         blocks,
         {{QStringLiteral("U_BLOKUJ"), 1}},
         {{"", {}}},
         "",
         ""},
        {"a MAC of 16 characters is 0, a second MAC follows the first",
         {},
         {},
         {{"10.0.0.2",
           {{QStringLiteral("M_MAC"), QStringLiteral("0:1A:2B:3C:4D:5E")},
            {QStringLiteral("M_MAC2"), QStringLiteral("AA:BB:CC:DD:EE:FF")}}}},
         "10.0.0.2 auto/auto auto/auto C0 0,aa:bb:cc:dd:ee:ff 0 0 0 7_1_KowalskiJan 0 0 0\n",
         ""},
        {"login, password, translation and authorisation",
         {},
         {},
         {{"10.0.0.2",
           {{QStringLiteral("M_LOGIN"), QStringLiteral("jan")},
            {QStringLiteral("M_HASLO"), QStringLiteral("Tajne1")},
            {QStringLiteral("M_BEZNAT"), 1},
            {QStringLiteral("M_INDEXAUTORYZACJA"), 99}}}},
         "10.0.0.2 auto/auto auto/auto C0 00:1a:2b:3c:4d:5e 0 PUB 0 7_1_KowalskiJan 0 jan Tajne1\n",
         ""},
    };
    // Each case first empties the router, subscriber and device tables, so no rows of an earlier
    // case remain and U_INDEX 7 is free again.
    for (const TLineCase& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from IntruxRouter"));
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Mac"));
        const int router =
            AddIntruxRouter(QStringLiteral("R"), 21, with({{QStringLiteral("INTRUX_WERSJA"), 11}}, c.router));
        const int user = subscriber(c.subscriber);
        // Devices are added in table order, and the expected lines number them 1 and 2 in that
        // order.
        for (const auto& [ip, extra] : c.devices)
            AddIntruxDevice(user, router, QString::fromUtf8(ip), kMac, extra);
        const TIntruxTexts t = Build(router);
        EXPECT_EQ(t.Client, QString::fromUtf8(c.client)) << c.rule;
        EXPECT_EQ(t.Block, QString::fromUtf8(c.block)) << c.rule;
    }
}

// The agent splits a client line at blanks and line breaks: a device whose
// line would split, or which carries what is no address or MAC, is left out
// and named; every line written keeps its field count.
TEST_F(IntruxPliki, DevicesTheAgentWouldMisreadAreLeftOutAndNamed)
{
    // Blocks and infrastructure are both on, so the build writes block lines and an infrastructure
    // line besides the client lines.
    const int router = AddIntruxRouter(QStringLiteral("R"), 21,
                                       {{QStringLiteral("INTRUX_WERSJA"), 11},
                                        {QStringLiteral("INTRUX_CZYBLOKADY"), 1},
                                        {QStringLiteral("INTRUX_CZYDOLACZINFRA"), 1}});
    // An interface name containing a blank, which would split the line.
    const int spaced =
        Insert(QStringLiteral("Interface"), {{QStringLiteral("INTERFACE_NAZWA"), QStringLiteral("ether 1")}});
    const int user = subscriber({{QStringLiteral("U_BLOKUJ"), 1}});
    // This device and the one with the short MAC are the only subscriber lines that must survive.
    const int good = AddIntruxDevice(user, router, QStringLiteral("10.0.0.2"), kMac);
    const char* const mac = "00:1A:2B:3C:4D:5E";
    const int shortMac =
        AddIntruxDevice(user, router, QStringLiteral("10.0.0.3"), QStringLiteral("0:1A:2B:3C:4D:5E"));
    struct
    {
        const char* ip;
        const char* mac;
        TColumns extra;
        const char* reason;
        // Filled in after insertion, so each Refused message can be matched to its device key.
        int key = 0;
    } refused[] = {
        {"10.0.0.4",
         mac,
         {{QStringLiteral("M_LOGIN"), QStringLiteral("pppoe 3")},
          {QStringLiteral("M_HASLO"), QStringLiteral("ab cd\nx")}},
         "login ze spacją"},
        {"10.0.0.5", mac, {{QStringLiteral("M_HASLO"), QStringLiteral("ab\tcd")}}, "hasło"},
        {"10.0.0.300", mac, {}, "niepoprawny adres IP"},
        {"10.0.0.7:80", mac, {}, "niepoprawny adres IP"},
        {"10.0.0.8", "00 1A 2B 3C 4D 5E", {}, "niepoprawny adres MAC"},
        {"10.0.0.9", "00:1A:2B:3C:4D:5G", {}, "niepoprawny adres MAC"},
        {"10.0.0.10",
         mac,
         {{QStringLiteral("M_MAC2"), QStringLiteral("AA:BB:CC:DD:EE:F\n")}},
         "niepoprawny adres MAC"},
        {"10.0.0.11", mac, {{QStringLiteral("M_INDEXINTERFACE"), spaced}}, "nazwa interfejsu"},
    };
    // Inserted in table order, which is the order their messages are expected in Refused.
    for (auto& r : refused)
        r.key = AddIntruxDevice(user, router, QString::fromUtf8(r.ip), QString::fromUtf8(r.mac), r.extra);
    // Its function holds CR, LF and a tab; the line is kept with them dropped and ends in
    // "APsektor1".
    Insert(QStringLiteral("Infrastruktura"),
           {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP Rynek")},
            {QStringLiteral("INF_IP"), QStringLiteral("10.1.0.1")},
            {QStringLiteral("INF_FUNKCJA"), QStringLiteral("AP\r\nsektor\t1")},
            {QStringLiteral("INF_CZYDODACDOINTRUXA"), 1},
            {QStringLiteral("INF_DATADODANIADOBAZY"), QStringLiteral("2020-01-01")}});
    // A login containing a line break: this row is refused and becomes the last Refused entry.
    const int badInfra = Insert(QStringLiteral("Infrastruktura"),
                                {{QStringLiteral("INF_NAZWA"), QStringLiteral("Maszt")},
                                 {QStringLiteral("INF_IP"), QStringLiteral("10.1.0.2")},
                                 {QStringLiteral("INF_LOGIN"), QStringLiteral("admin\n10.9.9.9")},
                                 {QStringLiteral("INF_CZYDODACDOINTRUXA"), 1},
                                 {QStringLiteral("INF_DATADODANIADOBAZY"), QStringLiteral("2020-01-01")}});

    const TIntruxTexts t = Build(router);
    // SkipEmptyParts drops the empty piece after the final line break.
    const QStringList lines = t.Client.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three lines: the two sound devices and AP Rynek.
    ASSERT_EQ(lines.size(), 3) << t.Client.toStdString();
    EXPECT_TRUE(t.Client.endsWith(QLatin1Char('\n')));
    for (const QString& line : lines)
        EXPECT_EQ(line.split(QLatin1Char(' ')).size(), line.contains(QLatin1String(" INF_")) ? 13 : 12)
            << line.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("10.0.0.2 "))) << good;
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("10.0.0.3 ")) &&
                lines[1].contains(QStringLiteral(" C0 0 ")))
        << "a MAC of 16 characters is still 0: " << shortMac;
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" APsektor1"))) << lines[2].toStdString();

    // One entry for each refused device, plus the refused infrastructure row.
    ASSERT_EQ(t.Refused.size(), qsizetype(std::size(refused)) + 1)
        << t.Refused.join(QLatin1Char('|')).toStdString();
    for (qsizetype i = 0; i < qsizetype(std::size(refused)); ++i) {
        // Every message names subscriber 7 and the device key before the reason.
        EXPECT_TRUE(t.Refused[i].startsWith(QStringLiteral("Abonent 7, urządzenie %1: ").arg(refused[i].key)))
            << t.Refused[i].toStdString();
        EXPECT_TRUE(t.Refused[i].contains(QString::fromUtf8(refused[i].reason)))
            << t.Refused[i].toStdString();
        EXPECT_FALSE(t.Refused[i].contains(QLatin1Char('\n'))) << t.Refused[i].toStdString();
    }
    // "ab cd" is part of the first refused device's password, so it must not appear in any
    // message.
    EXPECT_FALSE(t.Refused.join(QLatin1Char(' ')).contains(QStringLiteral("ab cd")))
        << "a password is never shown";
    EXPECT_TRUE(t.Refused.last().startsWith(
        QStringLiteral("Infrastruktura, urządzenie INF_%1: login").arg(badInfra)));
    // Blocked devices left out for their account stay blocked by their sound address.
    EXPECT_EQ(t.Block,
              QStringLiteral("10.0.0.2 C\n10.0.0.3 C\n10.0.0.4 C\n10.0.0.5 C\n10.0.0.8 C\n10.0.0.9 C\n"
                             "10.0.0.10 C\n10.0.0.11 C\n"));
}

TEST_F(IntruxPliki, ConnectionLimitsBecomeClassesFromVersion11)
{
    // Version 10 writes the raw count; from version 11 the count becomes a class. 250 gives C2,
    // 350 gives C4, 50 gives C0 and 949 gives C9, the count over 100 with halves going to the even
    // neighbour, while 1000 gives C0. With an emergency limit of 420, 120 connections give C4 and
    // 950 give C0, and on version 10 the limit leaves 250 as it is.
    const struct
    {
        int version, connections, emergency;
        const char* limit;
    } cases[] = {
        {11, 250, 0, "C2"},    {11, 350, 0, "C4"},    {11, 949, 0, "C9"},   {11, 1000, 0, "C0"},
        {10, 1000, 0, "1000"}, {10, 0, 0, "0"},       {11, 120, 420, "C4"}, {11, 950, 420, "C0"},
        {15, 50, 0, "C0"},     {10, 250, 420, "250"},
    };
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from IntruxRouter"));
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Mac"));
        const int router =
            AddIntruxRouter(QStringLiteral("R"), 21,
                            {{QStringLiteral("INTRUX_WERSJA"), c.version},
                             {QStringLiteral("INTRUX_CZYOGRANICZAWARYJ"), c.emergency > 0 ? 1 : 0},
                             {QStringLiteral("INTRUX_POLACZENIAAWARIA"), c.emergency}});
        AddIntruxDevice(subscriber(), router, QStringLiteral("10.0.0.2"), kMac,
                        {{QStringLiteral("M_ILOSCPOLACZEN"), c.connections}});
        // Fields are split at single blanks; index 3 comes after the address and the two bandwidth
        // pairs.
        const QStringList fields = Build(router).Client.split(QLatin1Char(' '));
        ASSERT_GE(fields.size(), 4);
        EXPECT_EQ(fields[3], QString::fromUtf8(c.limit))
            << "version " << c.version << ", " << c.connections << " connections, emergency " << c.emergency;
    }
}

TEST_F(IntruxPliki, InterfaceAndWanLinksComeFromTheirDictionaries)
{
    const int eth =
        Insert(QStringLiteral("Interface"), {{QStringLiteral("INTERFACE_NAZWA"), QStringLiteral("Eth1")}});
    const int orange =
        Insert(QStringLiteral("Wan"), {{QStringLiteral("WAN_NAZWA"), QStringLiteral("orange")}});
    const int lte = Insert(QStringLiteral("Wan"), {{QStringLiteral("WAN_NAZWA"), QStringLiteral("lte")}});
    // The interface field, index 5, is the dictionary name in lower case; the WAN field, index 7,
    // is the name in upper case.
    const struct
    {
        const char* rule;
        int force, emergencyWan;
        const char* remark;
        const char* wan;
    } cases[] = {
        {"the device's own link", 0, lte, "", "ORANGE"},
        {"the forced emergency link", 1, lte, "", "LTE"},
        {"WAN=const keeps the device's link", 1, lte, "WAN=const do końca umowy", "ORANGE"},
        {"a forced link of key 0", 1, 0, "", "0"},
    };
    // With the forced emergency link on, the router's WAN replaces the device's, unless the remark
    // contains WAN=const; a forced key of 0 is written as 0.
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from IntruxRouter"));
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Mac"));
        const int router = AddIntruxRouter(QStringLiteral("R"), 21,
                                           {{QStringLiteral("INTRUX_CZYWYMUSWANAWARIA"), c.force},
                                            {QStringLiteral("INTRUX_INDEXWANAWARIA"), c.emergencyWan}});
        AddIntruxDevice(subscriber(), router, QStringLiteral("10.0.0.2"), kMac,
                        {{QStringLiteral("M_INDEXINTERFACE"), eth},
                         {QStringLiteral("M_INDEXWAN"), orange},
                         {QStringLiteral("M_UWAGI"), QString::fromUtf8(c.remark)}});
        const QStringList fields = Build(router).Client.split(QLatin1Char(' '));
        ASSERT_GE(fields.size(), 8) << c.rule;
        EXPECT_EQ(fields[5], QStringLiteral("eth1")) << c.rule;
        EXPECT_EQ(fields[7], QString::fromUtf8(c.wan)) << c.rule;
    }
}

TEST_F(IntruxPliki, ConnectionClassesFromVersion11)
{
    const int v11 = AddIntruxRouter(QStringLiteral("R11"), 21, {{QStringLiteral("INTRUX_WERSJA"), 11}});
    const int v10 = AddIntruxRouter(QStringLiteral("R10"), 21, {{QStringLiteral("INTRUX_WERSJA"), 10}});
    // Version 11 writes ten classes, C0 to C9, where Cn holds n×100 and n×10, as C3 and C9 show;
    // version 10 writes none.
    const QStringList lines = Build(v11).Classes.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("C0=\"0;0\""));
    EXPECT_EQ(lines[3], QStringLiteral("C3=\"300;30\""));
    EXPECT_EQ(lines[9], QStringLiteral("C9=\"900;90\""));
    EXPECT_TRUE(Build(v10).Classes.isEmpty());
}

TEST_F(IntruxPliki, AMalformedEmergencyBandwidthFailsTheBuild)
{
    const int router = AddIntruxRouter(QStringLiteral("R"), 21,
                                       {{QStringLiteral("INTRUX_CZYOGRANICZAWARYJ"), 1},
                                        {QStringLiteral("INTRUX_PASMOAWARIAUP"), QStringLiteral("k")}});
    AddIntruxDevice(subscriber(), router, QStringLiteral("10.0.0.2"), kMac);
    TIntruxTexts t;
    EXPECT_ANY_THROW(BuildIntruxTexts(*S(), Router(router), t));
}

TEST_F(IntruxPliki, AnAbortedBuildWritesNothing)
{
    const int router = AddIntruxRouter(QStringLiteral("R"), 21);
    AddIntruxDevice(subscriber(), router, QStringLiteral("10.0.0.2"), kMac);
    const QString folder = PrivateFolder;
    // The callback answering true aborts the write, and the folder is left without any file.
    EXPECT_FALSE(WriteIntruxFiles(*S(), Router(router), folder, TSmokePingMenus(), [] { return true; }));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(IntruxPliki, TheSmokePingFileIsWrittenForVersions11And15Only)
{
    const QString folder = PrivateFolder;
    const int router = AddIntruxRouter(QStringLiteral("R"), 21, {{QStringLiteral("INTRUX_WERSJA"), 11}});
    const QString file = IntruxLocalFile(TIntruxFile::SmokePing, QStringLiteral("127.0.0.1"), folder);
    // The local name carries the router's address in parentheses.
    EXPECT_EQ(file, folder + QStringLiteral("smokeping_qv (127.0.0.1).cfg"));
    ASSERT_TRUE(WriteIntruxFiles(*S(), Router(router), folder, TSmokePingMenus()));
    EXPECT_TRUE(readFile(file).startsWith("*** Targets ***\r\n"));
    // An upgraded router must not get the file an earlier build left.
    S()->ExecQuery(QStringLiteral("update IntruxRouter set INTRUX_WERSJA=12"));
    ASSERT_TRUE(WriteIntruxFiles(*S(), Router(router), folder, TSmokePingMenus()));
    // At version 12 the file from the earlier build is removed, and the upload list names four
    // files without the SmokePing one.
    EXPECT_FALSE(QFile::exists(file));
    QStringList remote;
    for (const auto& [local, name] : IntruxUploads(Router(router), folder))
        remote << name;
    EXPECT_EQ(remote, (QStringList{"client.cfg", "mserv_qv.cfg", "ipf.cfg", "climit.cfg"}));
    S()->ExecQuery(QStringLiteral("update IntruxRouter set INTRUX_WERSJA=15"));
    ASSERT_TRUE(WriteIntruxFiles(*S(), Router(router), folder, TSmokePingMenus()));
    // Version 15 writes the file again, opening with a different section than the one version 11
    // writes.
    EXPECT_TRUE(readFile(file).startsWith("*** General ***\r\n"));
}

// A whole office for each agent version, file by file against the golden files.
TEST_F(IntruxPliki, OfficeFilesEqualTheGoldenFilesOfEachVersion)
{
    // Blocks, public IPs, infrastructure and the monitoring file are all on, so the office feeds
    // every kind of file.
    const int router = AddIntruxRouter(QStringLiteral("Główny"), 21,
                                       {{QStringLiteral("INTRUX_CZYBLOKADY"), 1},
                                        {QStringLiteral("INTRUX_BLOKOWANIDOWN"), 64},
                                        {QStringLiteral("INTRUX_BLOKOWANIUP"), 32},
                                        {QStringLiteral("INTRUX_CZYPUBIP"), 1},
                                        {QStringLiteral("INTRUX_CZYDOLACZINFRA"), 1},
                                        {QStringLiteral("INTRUX_CZYPLIKMONITORINGU"), 1}});
    MakeIntruxOffice(router);
    const TIntruxFile all[] = {TIntruxFile::Client,  TIntruxFile::Block,      TIntruxFile::PubIp,
                               TIntruxFile::Classes, TIntruxFile::Monitoring, TIntruxFile::SmokePing};
    for (int version : {8, 10, 11, 15}) {
        S()->ExecQuery(QStringLiteral("update IntruxRouter set INTRUX_WERSJA=:p1"), {version});
        const QString out = TestOutputDir(QStringLiteral("intrux/files-v%1").arg(version)) + QLatin1Char('/');
        // The output folder is emptied first, so a file left by an earlier run cannot stand in for
        // a missing one.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ASSERT_TRUE(WriteIntruxFiles(*S(), Router(router), out, TSmokePingMenus()));
        for (TIntruxFile f : all) {
            const QString built = IntruxLocalFile(f, QStringLiteral("127.0.0.1"), out);
            // The golden file lies in the source tree under the version's folder, named as on the
            // router.
            const QString golden =
                QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/intrux/v%1/").arg(version) + IntruxRemoteName(f);
            // A file must exist exactly where its golden file exists, so a version that writes a
            // file it should not write fails.
            EXPECT_EQ(QFile::exists(built), QFile::exists(golden)) << built.toStdString();
            if (QFile::exists(golden)) {
                EXPECT_EQ(readFile(built), readFile(golden)) << built.toStdString();
            }
        }
    }
}
