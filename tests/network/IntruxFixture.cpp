/*
 * Fixture helpers for the INTRUX tests, built on the MikroTik fixture's Insert, AddSubscriber and
 * MergedColumns. They insert router, device and infrastructure rows, read a router back as
 * TIntruxRouter and run BuildIntruxTexts on it. SetUp swaps the network hooks' clock for the fixed
 * m_now, and TearDown puts the saved hooks back, so date lines in built files are the same on
 * every run. A test adds a router first, then subscribers and devices that point at its key, and
 * then calls Build or WriteIntruxFiles with Router(key).
 */
#include "tests/network/IntruxFixture.h"

#include "core/Query.h"

void IntruxDbTest::SetUp()
{
    MikrotikDbTest::SetUp();
    // Nothing more is set up when the base fixture has already failed fatally.
    if (HasFatalFailure()) return;
    // The whole hook set is copied before the clock is replaced, so TearDown restores every hook
    // and not only now.
    m_savedHooks = NetworkHooks();
    // The lambda captures this, so it can only be called while the fixture is alive; TearDown
    // removes it.
    NetworkHooks().now = [this] { return m_now; };
}

void IntruxDbTest::TearDown()
{
    // Restored before the base TearDown, so no hook still calls into this fixture after this
    // point.
    NetworkHooks() = m_savedHooks;
    MikrotikDbTest::TearDown();
}

int IntruxDbTest::AddIntruxRouter(const QString& name, int port, const TColumns& extra, const QString& login,
                                  const QString& password)
{
    // Defaults come first and extra is merged over them; the line tests pass INTRUX_WERSJA 11 this
    // way to replace the default 15. Both emergency bandwidths default to empty strings, and the
    // three corrections default to 100.
    const TColumns columns = MergedColumns({{QStringLiteral("INTRUX_NAZWA"), name},
                                            {QStringLiteral("INTRUX_IP"), QStringLiteral("127.0.0.1")},
                                            {QStringLiteral("INTRUX_PORT"), QString::number(port)},
                                            {QStringLiteral("INTRUX_LOGIN"), login},
                                            {QStringLiteral("INTRUX_HASLO"), password},
                                            {QStringLiteral("INTRUX_WERSJA"), 15},
                                            {QStringLiteral("INTRUX_CZYAKTYWNY"), 1},
                                            {QStringLiteral("INTRUX_KORPASMADOWN"), 100},
                                            {QStringLiteral("INTRUX_KORPASMAUP"), 100},
                                            {QStringLiteral("INTRUX_KORPASMANOCTERMINOWI"), 100},
                                            {QStringLiteral("INTRUX_PASMOAWARIADOWN"), QString()},
                                            {QStringLiteral("INTRUX_PASMOAWARIAUP"), QString()}},
                                           extra);
    // Returns the key of the new IntruxRouter row, which devices and infrastructure refer to.
    return Insert(QStringLiteral("IntruxRouter"), columns);
}

int IntruxDbTest::AddIntruxDevice(int subscriber, int router, const QString& ip, const QString& mac,
                                  const TColumns& extra)
{
    // The defaults make the device a candidate for the router: flagged with M_CZYDODACDOINTRUXA 1
    // and connected since 2020-01-01, before m_now. The office passes 0 or 2999-01-01 in extra to
    // keep a device out.
    const TColumns columns =
        MergedColumns({{QStringLiteral("M_INDEXUSER"), subscriber},
                       {QStringLiteral("M_INDEXINTRUX"), router},
                       {QStringLiteral("M_IP"), ip},
                       {QStringLiteral("M_MAC"), mac},
                       {QStringLiteral("M_CZYDODACDOINTRUXA"), 1},
                       {QStringLiteral("M_DATAPODLACZENIA"), QStringLiteral("2020-01-01")}},
                      extra);
    return Insert(QStringLiteral("Mac"), columns);
}

TIntruxRouter IntruxDbTest::Router(int index)
{
    // Fetches one row by key; IntruxRouterFromRow reads the current row of the open query.
    auto q = S()->OpenQuery(QStringLiteral("select * from IntruxRouter where INTRUX_INDEX=:p1"), {index});
    return IntruxRouterFromRow(*q);
}

TIntruxTexts IntruxDbTest::Build(int router)
{
    TIntruxTexts texts;
    // A build returning false fails the test without stopping it, and the texts filled so far are
    // still returned.
    EXPECT_TRUE(BuildIntruxTexts(*S(), Router(router), texts));
    return texts;
}

void IntruxDbTest::MakeIntruxOffice(int router)
{
    // The date on which every infrastructure row below was added to the database.
    const QString since = QStringLiteral("2020-01-01");
    // Dictionary rows for the interface, WAN and authorisation links that devices point at by key.
    const int eth =
        Insert(QStringLiteral("Interface"), {{QStringLiteral("INTERFACE_NAZWA"), QStringLiteral("Eth1")}});
    const int wan = Insert(QStringLiteral("Wan"), {{QStringLiteral("WAN_NAZWA"), QStringLiteral("orange")}});
    const int ppp =
        Insert(QStringLiteral("Autoryzacja"), {{QStringLiteral("AUT_NAZWA"), QStringLiteral("PPPoE")}});
    // Two devices of one subscriber with its own bandwidth; the night a punctual payer gets more.
    const int kowalski = AddSubscriber({{QStringLiteral("U_NAZWISKO"), QStringLiteral("Kowalski")},
                                        {QStringLiteral("U_IMIE"), QStringLiteral("Jan")},
                                        {QStringLiteral("U_PASMODOWNLOADDZIEN"), 10485760},
                                        {QStringLiteral("U_PASMODOWNLOADDZIENTXT"), QStringLiteral("10M")},
                                        {QStringLiteral("U_PASMOUPLOADDZIEN"), 2097152},
                                        {QStringLiteral("U_PASMOUPLOADDZIENTXT"), QStringLiteral("2M")},
                                        {QStringLiteral("U_MAXZALEGLOSC"), 0},
                                        {QStringLiteral("U_POWIADAMIAJ"), 1}});
    // The first device carries a second MAC, a PPPoE login and password, a public IP with
    // surrounding blanks, a SNAT address, the SmokePing flag and all three links.
    AddIntruxDevice(kowalski, router, QStringLiteral("10.0.0.2"), QStringLiteral("00:1A:2B:3C:4D:5E"),
                    {{QStringLiteral("M_MAC2"), QStringLiteral("00:1A:2B:3C:4D:5F")},
                     {QStringLiteral("M_ILOSCPOLACZEN"), 250},
                     {QStringLiteral("M_INDEXINTERFACE"), eth},
                     {QStringLiteral("M_INDEXWAN"), wan},
                     {QStringLiteral("M_INDEXAUTORYZACJA"), ppp},
                     {QStringLiteral("M_LOGIN"), QStringLiteral("jan")},
                     {QStringLiteral("M_HASLO"), QStringLiteral("Haslo1")},
                     {QStringLiteral("M_PUBIP"), QStringLiteral(" 83.1.2.3 ")},
                     {QStringLiteral("M_SNAT"), QStringLiteral("83.1.2.1")},
                     {QStringLiteral("M_DODAJDOSMOKEPING"), 1}});
    // MAC written without separators, 1000 connections and M_BEZNAT set.
    AddIntruxDevice(kowalski, router, QStringLiteral("10.0.0.3"), QStringLiteral("001A2B3C4D60"),
                    {{QStringLiteral("M_ILOSCPOLACZEN"), 1000}, {QStringLiteral("M_BEZNAT"), 1}});
    // A blocked subscriber in arrears whose device carries its own bandwidth.
    const int nowak = AddSubscriber({{QStringLiteral("U_NAZWISKO"), QStringLiteral("Nowak-Żółć")},
                                     {QStringLiteral("U_IMIE"), QStringLiteral("Łucja")},
                                     {QStringLiteral("U_MAXZALEGLOSC"), 30},
                                     {QStringLiteral("U_BLOKUJ"), 1}});
    // Own day bandwidth of 512k down and 0 up, 350 connections, and the authorisation key given as
    // the text "0".
    AddIntruxDevice(nowak, router, QStringLiteral("10.0.1.2"), QStringLiteral("00:00:00:00:00:00"),
                    {{QStringLiteral("M_PASMODOWNLOADDZIEN"), 524288},
                     {QStringLiteral("M_PASMODOWNLOADDZIENTXT"), QStringLiteral("512k")},
                     {QStringLiteral("M_PASMOUPLOADDZIEN"), 0},
                     {QStringLiteral("M_PASMOUPLOADDZIENTXT"), QStringLiteral("0")},
                     {QStringLiteral("M_ILOSCPOLACZEN"), 350},
                     {QStringLiteral("M_INDEXAUTORYZACJA"), QStringLiteral("0")}});
    // Suspended and without a MAC, with 949 connections.
    AddIntruxDevice(nowak, router, QStringLiteral("10.0.1.3"), QString(),
                    {{QStringLiteral("M_CZYZAWIESZONE"), 1}, {QStringLiteral("M_ILOSCPOLACZEN"), 949}});
    // Not this router's, not flagged, not yet connected: none of them appears.
    AddIntruxDevice(nowak, router + 1, QStringLiteral("10.9.0.1"), QString());
    AddIntruxDevice(nowak, router, QStringLiteral("10.9.0.2"), QString(),
                    {{QStringLiteral("M_CZYDODACDOINTRUXA"), 0}});
    AddIntruxDevice(nowak, router, QStringLiteral("10.9.0.3"), QString(),
                    {{QStringLiteral("M_DATAPODLACZENIA"), QStringLiteral("2999-01-01")}});

    // Adds an Infrastruktura row. extra is appended after the three common columns instead of
    // being merged, so it must not repeat them.
    const auto infra = [&](const QString& name, const QString& ip, const TColumns& extra) {
        TColumns c{{QStringLiteral("INF_NAZWA"), name},
                   {QStringLiteral("INF_IP"), ip},
                   {QStringLiteral("INF_DATADODANIADOBAZY"), since}};
        c.insert(c.end(), extra.begin(), extra.end());
        return Insert(QStringLiteral("Infrastruktura"), c);
    };
    // The row meant to qualify fully: flagged, on this router, monitored, with its own bandwidth,
    // connection count, MAC, links and public IP.
    infra(QStringLiteral("AP Rynek"), QStringLiteral("10.1.0.1"),
          {{QStringLiteral("INF_CZYDODACDOINTRUXA"), 1},
           {QStringLiteral("INF_INDEXINTRUX"), router},
           {QStringLiteral("INF_CZYINTRUXMONITORING"), 1},
           {QStringLiteral("INF_FUNKCJA"), QStringLiteral("Punkt dostępowy")},
           {QStringLiteral("INF_PASMODOWNLOADDZIEN"), 20971520},
           {QStringLiteral("INF_PASMODOWNLOADDZIENTXT"), QStringLiteral("20M")},
           {QStringLiteral("INF_PASMOUPLOADDZIEN"), 5242880},
           {QStringLiteral("INF_PASMOUPLOADDZIENTXT"), QStringLiteral("5M")},
           {QStringLiteral("INF_ILOSCPOLACZEN"), 2000},
           {QStringLiteral("INF_MAC"), QStringLiteral("AA:BB:CC:DD:EE:01")},
           {QStringLiteral("INF_INDEXINTERFACE"), eth},
           {QStringLiteral("INF_INDEXWAN"), wan},
           {QStringLiteral("INF_PUBIP"), QStringLiteral("83.1.2.9")}});
    // The next three differ from AP Rynek in one respect each: not flagged, flagged for another
    // router's key, suspended.
    infra(QStringLiteral("Switch Ratusz"), QStringLiteral("10.1.0.2"),
          {{QStringLiteral("INF_CZYINTRUXMONITORING"), 1}, {QStringLiteral("INF_CZYDODACDOINTRUXA"), 0}});
    infra(QStringLiteral("Obcy router"), QStringLiteral("10.1.0.3"),
          {{QStringLiteral("INF_CZYINTRUXMONITORING"), 1},
           {QStringLiteral("INF_CZYDODACDOINTRUXA"), 1},
           {QStringLiteral("INF_INDEXINTRUX"), router + 1}});
    infra(QStringLiteral("Zawieszony"), QStringLiteral("10.1.0.4"),
          {{QStringLiteral("INF_CZYINTRUXMONITORING"), 1},
           {QStringLiteral("INF_CZYDODACDOINTRUXA"), 1},
           {QStringLiteral("INF_INDEXINTRUX"), router},
           {QStringLiteral("INF_CZYZAWIESZONE"), 1}});
}
