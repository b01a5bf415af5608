// The gambling-domain register: reading the register document, the refresh
// rules against a loopback web server, addresses from a loopback resolver,
// and the router list the MikroTik build makes of it.
#include "network/HazardDomeny.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "tests/network/MikrotikFixture.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RouterStubs.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// One register entry in the layout the parser must read: CRLF line ends, a number in the Lp
// attribute, and an empty DataWykreslenia.
QByteArray entry(const char* lp, const char* domain, const char* date = "2017-07-01T00:00:00")
{
    return QByteArray("  <PozycjaRejestru Lp=\"") + lp + "\">\r\n    <AdresDomeny>" + domain +
           "</AdresDomeny>\r\n    <DataWpisu>" + date +
           "</DataWpisu>\r\n    <DataWykreslenia />\r\n"
           "  </PozycjaRejestru>\r\n";
}

QByteArray registerXml(const QByteArray& entries)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Rejestr "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n" +
           entries + "</Rejestr>\r\n";
}

QByteArray modificationXml(const char* when)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DataModyfikacji "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">") +
           when + "</DataModyfikacji>\r\n";
}

} // namespace

// Entries are matched by element name, so order and line breaks inside an entry do not matter; an
// entry without Lp is dropped (four in, three out), and the "T" in a date becomes a space.
TEST(HazardDomenyRegister, EntriesAreReadByElementNames)
{
    // The second entry is on one line with its elements swapped, the third has no number:
    // neither shifts the entries after it.
    const QByteArray xml =
        registerXml(entry("1", "www.example.com") +
                    "<PozycjaRejestru "
                    "Lp=\"2\"><DataWpisu>2018-02-03T04:05:06</DataWpisu><AdresDomeny>bet.pl</AdresDomeny>"
                    "</PozycjaRejestru>\r\n" +
                    "<PozycjaRejestru><AdresDomeny>bez-numeru.pl</AdresDomeny></PozycjaRejestru>\r\n" +
                    entry("4", "kasyno.com.pl"));
    const std::vector<THazardEntry> e = ParseHazardRegister(xml);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].Lp, 1);
    EXPECT_EQ(e[0].Domain, QStringLiteral("www.example.com"));
    EXPECT_EQ(e[0].Entered, QStringLiteral("2017-07-01 00:00:00"));
    EXPECT_EQ(e[1].Lp, 2);
    EXPECT_EQ(e[1].Domain, QStringLiteral("bet.pl"));
    EXPECT_EQ(e[1].Entered, QStringLiteral("2018-02-03 04:05:06"));
    EXPECT_EQ(e[2].Lp, 4);
    EXPECT_EQ(e[2].Domain, QStringLiteral("kasyno.com.pl"));
    EXPECT_TRUE(ParseHazardRegister("").empty());
    EXPECT_TRUE(ParseHazardRegister("not xml at all").empty());

    // The registrable domain, not the last two labels: "com.pl" is a public suffix.
    const std::pair<const char*, const char*> bases[] = {
        {"www.example.com", "example.com"},
        {"example.com", "example.com"},
        {"kasyno.com.pl", "kasyno.com.pl"},
        {"a.b.kasyno.com.pl", "kasyno.com.pl"},
        {"www.kasyno.pl", "kasyno.pl"},
        {"WWW.Kasyno.PL.", "kasyno.pl"},
        {"bet.example.co.uk", "example.co.uk"},
        {"com.pl", "com.pl"},
        {"localhost", "localhost"},
        {"", ""},
    };
    for (const auto& [in, out] : bases)
        EXPECT_EQ(HazardBaseDomain(QLatin1String(in)), QLatin1String(out)) << in;
}

// The fixture serves the register from files in a temporary directory through a TLS web server and
// points RejestrHazardowyAdres at it; the code under test adds the api/Register/... paths to that
// address.
class HazardDomeny : public MikrotikDbTest
{
protected:
    void SetUp() override
    {
        MikrotikDbTest::SetUp();
        if (HasFatalFailure()) return;
        QDir().mkpath(m_web.path() + QStringLiteral("/api/Register"));
        m_http = std::make_unique<THttpStub>(m_web.path(), THttpStub::Tls);
        // The trailing slash lets the code append "api/Register/..." without adding its own
        // separator.
        WriteIniString(0, QStringLiteral("RejestrHazardowyAdres"), m_http->Url() + QLatin1Char('/'));
    }
    // Both answers are rewritten with Truncate on every call, so one serve() sets the whole state
    // the next refresh sees.
    void serve(const QByteArray& registerBody, const QByteArray& modified)
    {
        for (const auto& [name, body] :
             {std::pair{QStringLiteral("/api/Register/index.html"), registerBody},
              std::pair{QStringLiteral("/api/Register/ModificationDate"), modified}}) {
            QFile f(m_web.path() + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(body);
        }
    }
    // Each row reads "index domain [ip]"; row 0, "Aktualizacja", holds the time of the last
    // refresh, which the three-hour rule uses.
    QStringList rows()
    {
        return S()->GetQueryValuesAsList(QStringLiteral("select concat(HD_INDEX, ' ', HD_ADRESDOMENY, ' [', "
                                                        "HD_IP, ']') from HazardDomeny order by HD_INDEX"));
    }
    // Moves the time of the last refresh back by the given hours, so the three-hour rule can be
    // passed without waiting.
    void ageUpdateRow(int hours)
    {
        S()->ExecQuery(QStringLiteral("update HazardDomeny set HD_DATAWPISU=now() - interval :p1 hour where "
                                      "HD_ADRESDOMENY='Aktualizacja'"),
                       {hours});
    }
    QTemporaryDir m_web;
    std::unique_ptr<THttpStub> m_http;
};

TEST_F(HazardDomeny, RefreshKeepsOneRowPerDomainAndAnUpdateRow)
{
    serve(registerXml(entry("1", "www.example.com") + entry("2", "example.com") + entry("3", "bet.pl")),
          modificationXml("2024-05-06T10:00:00"));
    UpdateHazardDomains();
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 example.com []", "3 bet.pl []"}));
    EXPECT_TRUE(QFile::exists(PrivateFolder + QStringLiteral("DomenyHazard.txt")));

    // Within three hours nothing changes, even with a changed register.
    serve(registerXml(entry("7", "nowa.pl")), modificationXml("2099-01-01T00:00:00"));
    // Under three hours the refresh stops before anything else, and domeny_dm.txt is not written.
    UpdateHazardDomains();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_FALSE(QFile::exists(PrivateFolder + QStringLiteral("domeny_dm.txt")));

    // Older than three hours but the register not changed since: nothing either.
    ageUpdateRow(4);
    serve(registerXml(entry("7", "nowa.pl")), modificationXml("2001-01-01T00:00:00"));
    // Old enough but the register's date is older than the last refresh: the rows stay, though
    // domeny_dm.txt is now written.
    UpdateHazardDomains();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_TRUE(QFile::exists(PrivateFolder + QStringLiteral("domeny_dm.txt")));

    // Changed and old enough: refreshed.
    serve(registerXml(entry("7", "nowa.pl")), modificationXml("2099-01-01T00:00:00"));
    UpdateHazardDomains();
    // A real refresh replaces the whole list, so entries missing from the new register are
    // removed.
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "7 nowa.pl []"}));
}

TEST_F(HazardDomeny, UnreachableOrEmptyRegisterLeavesTheTable)
{
    serve(registerXml(entry("1", "bet.pl")), modificationXml("2024-05-06T10:00:00"));
    UpdateHazardDomains();
    ageUpdateRow(4);
    // An empty register, even a newer one, never empties the table.
    serve(registerXml(QByteArray()), modificationXml("2099-01-01T00:00:00"));
    UpdateHazardDomains();
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 bet.pl []"}));

    // Nobody listening: the modification date falls back to 2017-01-01.
    QTcpServer closed;
    // Listening on port 0 gets a free port; closing it right away means a connection there is
    // refused.
    closed.listen(QHostAddress::LocalHost, 0);
    WriteIniString(0, QStringLiteral("RejestrHazardowyAdres"),
                   QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(GetRegisterModificationDate(), QDateTime(QDate(2017, 1, 1), QTime(0, 0)));
    UpdateHazardDomains();
    // The register cannot be read, so the table keeps its two rows.
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(HazardDomeny, AddressesFromTheResolverAndTheRouterList)
{
    TDnsStub dns({QStringLiteral("bet.pl,203.0.113.3"), QStringLiteral("example.com,198.51.100.9")});
    WriteIniString(0, QStringLiteral("DnsSerwerAdres"), QStringLiteral("127.0.0.1"));
    WriteIniInteger(0, QStringLiteral("DnsSerwerPort"), dns.Port());
    EXPECT_EQ(ResolveHostAddress(QStringLiteral("bet.pl")), QStringLiteral("203.0.113.3"));
    EXPECT_EQ(ResolveHostAddress(QStringLiteral("nieznana.pl")), QStringLiteral("0.0.0.0"));

    WriteIniBool(0, QStringLiteral("DomenyHazardoweIP"), true);
    serve(registerXml(entry("1", "www.bet.pl") + entry("2", "nieznana.pl") + entry("3", "example.com")),
          modificationXml("2024-05-06T10:00:00"));
    // With DomenyHazardoweIP on, a resolved address is stored with "?" until the next refresh
    // finds it again, and a name that does not resolve is stored with no address.
    UpdateHazardDomains();
    // An unresolved domain stays, by name; an address waits for the next refresh to confirm it.
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 bet.pl [?203.0.113.3]", "2 nieznana.pl []",
                                   "3 example.com [?198.51.100.9]"}));

    const int router = AddRouter(QStringLiteral("R1"), 21, {{QStringLiteral("MIKROTIK_WYSLIJHAZARD"), 1}});
    // SelectRouter must come before reading QMTRouter, since the sections are built from the row
    // under that cursor.
    auto hazard = [&] {
        SelectRouter(router);
        return BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), false).Hazard;
    };
    // The router list starts by removing every "hazard" entry, then adds one per domain commented
    // orlix4sql_<index>; a "?" address is not used yet, so the name goes out, and lines are
    // ordered by the address text.
    EXPECT_EQ(hazard(),
              (QStringList{
                  "/ip firewall address-list remove [/ip firewall address-list find list=\"hazard\"]",
                  "/ip firewall address-list add address=bet.pl list=hazard comment=orlix4sql_1",
                  "/ip firewall address-list add address=example.com list=hazard comment=orlix4sql_3",
                  "/ip firewall address-list add address=nieznana.pl list=hazard comment=orlix4sql_2",
              }));

    // The next refresh finds the same addresses: now they go to the router.
    ageUpdateRow(4);
    serve(registerXml(entry("1", "www.bet.pl") + entry("2", "nieznana.pl") + entry("3", "example.com")),
          modificationXml("2099-01-01T00:00:00"));
    UpdateHazardDomains();
    // The same addresses found a second time lose the "?", and from then on the router gets the
    // addresses instead of the names.
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 bet.pl [203.0.113.3]", "2 nieznana.pl []",
                                   "3 example.com [198.51.100.9]"}));
    EXPECT_EQ(hazard(),
              (QStringList{
                  "/ip firewall address-list remove [/ip firewall address-list find list=\"hazard\"]",
                  "/ip firewall address-list add address=198.51.100.9 list=hazard comment=orlix4sql_3",
                  "/ip firewall address-list add address=203.0.113.3 list=hazard comment=orlix4sql_1",
                  "/ip firewall address-list add address=nieznana.pl list=hazard comment=orlix4sql_2",
              }));

    // A router without the list gets only the removal; the register's copy stays for the others.
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_WYSLIJHAZARD=0"));
    SelectRouter(router);
    const TMikrotikSections off = BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), false);
    EXPECT_EQ(off.Hazard.size(), 1);
    EXPECT_EQ(rows().size(), 4);
}

// In address mode a listed domain's owner must not choose what the
// subscribers lose: a private, loopback or the office's own address is not
// taken, the domain stays blocked by its name; an address that moved between
// refreshes is not taken yet.
TEST_F(HazardDomeny, AddressesADomainOwnerMayNotChoose)
{
    TDnsStub dns({QStringLiteral("kasyno.pl,203.0.113.5"), QStringLiteral("prywatny.pl,10.0.0.1"),
                  QStringLiteral("petla.pl,127.0.0.1"), QStringLiteral("abonent.pl,203.0.113.77"),
                  QStringLiteral("siec.pl,198.51.100.20"), QStringLiteral("kasyno.com.pl,203.0.113.6")});
    WriteIniString(0, QStringLiteral("DnsSerwerAdres"), QStringLiteral("127.0.0.1"));
    WriteIniInteger(0, QStringLiteral("DnsSerwerPort"), dns.Port());
    WriteIniBool(0, QStringLiteral("DomenyHazardoweIP"), true);
    const int router = AddRouter(QStringLiteral("R1"), 21, {{QStringLiteral("MIKROTIK_WYSLIJHAZARD"), 1}});
    // The subscriber device's public address is one of the resolver's answers, so a domain
    // resolving to it must be refused.
    AddDevice(AddSubscriber(), router, QStringLiteral("10.0.0.9"), QStringLiteral("00:1A:2B:3C:4D:5E"),
              {{QStringLiteral("M_PUBIP"), QStringLiteral("203.0.113.77")}});
    // The /24 network covers the address siec.pl resolves to, so that answer is refused as the
    // office's own.
    Insert(QStringLiteral("ListaSieci"), {{QStringLiteral("SIEC_NAZWA"), QStringLiteral("Szkielet")},
                                          {QStringLiteral("SIEC_IP"), QStringLiteral("198.51.100.0")},
                                          {QStringLiteral("SIEC_MASKA"), 24}});
    // A network row without a prefix length refuses nothing.
    Insert(QStringLiteral("ListaSieci"), {{QStringLiteral("SIEC_NAZWA"), QStringLiteral("Pusta")},
                                          {QStringLiteral("SIEC_IP"), QStringLiteral("0.0.0.0")},
                                          {QStringLiteral("SIEC_MASKA"), 0}});
    const THazardAddressFilter filter;
    // Refused: private, shared, loopback, link-local, multicast, broadcast and zero addresses, a
    // subscriber's public or private address, one inside a listed network, an empty string and a
    // name; only the public address passes.
    const std::pair<const char*, bool> addresses[] = {
        {"203.0.113.5", true},      {"10.0.0.1", false},  {"172.20.1.1", false},   {"192.168.1.1", false},
        {"100.64.0.1", false},      {"127.0.0.1", false}, {"169.254.1.1", false},  {"224.0.0.251", false},
        {"255.255.255.255", false}, {"0.0.0.0", false},   {"203.0.113.77", false}, {"198.51.100.20", false},
        {"10.0.0.9", false},        {"", false},          {"kasyno.pl", false},
    };
    for (const auto& [address, allowed] : addresses)
        EXPECT_EQ(filter.Allowed(QLatin1String(address)), allowed) << address;

    serve(registerXml(entry("1", "www.kasyno.pl") + entry("2", "prywatny.pl") + entry("3", "petla.pl") +
                      entry("4", "abonent.pl") + entry("5", "siec.pl") + entry("6", "kasyno.com.pl")),
          modificationXml("2024-05-06T10:00:00"));
    UpdateHazardDomains();
    // The domains whose answer is refused are stored with no address and stay blocked by name; the
    // two allowed answers are stored as pending with "?".
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 kasyno.pl [?203.0.113.5]", "2 prywatny.pl []",
                                   "3 petla.pl []", "4 abonent.pl []", "5 siec.pl []",
                                   "6 kasyno.com.pl [?203.0.113.6]"}));
    SelectRouter(router);
    const QStringList list = BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), false).Hazard;
    // petla.pl resolved to loopback, so the router blocks it by name and the loopback address
    // never appears in the list.
    EXPECT_TRUE(list.contains(
        QStringLiteral("/ip firewall address-list add address=petla.pl list=hazard comment=orlix4sql_3")))
        << list.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(list.join(QLatin1Char('\n')).contains(QStringLiteral("127.0.0.1")));

    // The address of kasyno.pl moved meanwhile: it waits again; kasyno.com.pl is confirmed.
    TDnsStub moved({QStringLiteral("kasyno.pl,203.0.113.50"), QStringLiteral("kasyno.com.pl,203.0.113.6")});
    WriteIniInteger(0, QStringLiteral("DnsSerwerPort"), moved.Port());
    ageUpdateRow(4);
    serve(registerXml(entry("1", "www.kasyno.pl") + entry("6", "kasyno.com.pl")),
          modificationXml("2099-01-01T00:00:00"));
    UpdateHazardDomains();
    // A pending address that differs on the next lookup is replaced and stays pending; one found
    // unchanged is confirmed, and domains left out of the register are removed.
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 kasyno.pl [?203.0.113.50]",
                                   "6 kasyno.com.pl [203.0.113.6]"}));
}

// The refresh builds the new list beside the old one: failing half-way, the
// routers keep getting the previous list whole, and the next refresh succeeds.
TEST_F(HazardDomeny, ARefreshFailingHalfWayLeavesThePreviousListWhole)
{
    serve(registerXml(entry("1", "bet.pl") + entry("2", "kasyno.pl")),
          modificationXml("2024-05-06T10:00:00"));
    UpdateHazardDomains();
    const QStringList before = rows();
    ASSERT_EQ(before, (QStringList{"0 Aktualizacja []", "1 bet.pl []", "2 kasyno.pl []"}));

    QByteArray many;
    // With 1200 entries the new list takes several insert statements, so a failure can be made to
    // happen between them.
    for (int i = 1; i <= 1200; ++i)
        many +=
            entry(QByteArray::number(i).constData(), ("domena" + QByteArray::number(i) + ".pl").constData());
    ageUpdateRow(4);
    serve(registerXml(many), modificationXml("2099-01-01T00:00:00"));
    int inserts = 0;
    // The hook sees every statement; it throws on the second insert as if the connection were lost
    // half-way.
    HazardStatementHook() = [&inserts](const QString& sql) {
        // The second of three inserts: the connection is lost half-way.
        if (sql.startsWith(QLatin1String("insert")) && ++inserts == 2)
            throw EDatabaseError(QStringLiteral("Lost connection to server during query"));
    };
    // The guard clears the hook on any exit, so the throwing hook cannot reach a later test.
    const auto clearHook = qScopeGuard([] { HazardStatementHook() = nullptr; });
    EXPECT_THROW(UpdateHazardDomains(), EDatabaseError);
    EXPECT_EQ(inserts, 2);
    // All entries after the update row, and their number, are as before the failed refresh.
    EXPECT_EQ(rows().mid(1), before.mid(1)) << "the previous list, whole";
    EXPECT_EQ(rows().size(), before.size());

    HazardStatementHook() = nullptr;
    UpdateHazardDomains();
    // The next refresh, without the hook, stores all 1200 entries plus the update row.
    EXPECT_EQ(rows().size(), 1201);
    EXPECT_EQ(rows().front(), QStringLiteral("0 Aktualizacja []"));
    // The escaped "_" is matched literally, so this finds any table named "HazardDomeny_" plus a
    // suffix left by the failed refresh.
    EXPECT_TRUE(S()->IsQueryEmpty(
        QStringLiteral("select (1) from information_schema.tables where table_schema=database() "
                       "and table_name like 'HazardDomeny\\_%'")))
        << "no work table left behind";
}

// A refresh says whether the list changed and, when not, why: the menu shows it.
TEST_F(HazardDomeny, ARefreshThatChangesNothingSaysWhy)
{
    // UpdateHazardDomains returns its outcome and HazardUpdateMessage turns it into the text shown
    // in the menu.
    const auto message = [] { return HazardUpdateMessage(UpdateHazardDomains()); };
    serve(registerXml(entry("1", "bet.pl")), modificationXml("2024-05-06T10:00:00"));
    EXPECT_EQ(message(), QStringLiteral("Zakończono aktualizację listy domen"));
    struct
    {
        const char* rule;
        int ageHours;
        QByteArray registerBody;
        const char* modified;
        bool lockedElsewhere;
        const char* said;
    } cases[] = {
        {"within three hours", 1, registerXml(entry("7", "nowa.pl")), "2099-01-01T00:00:00", false,
         "Lista domen nie została zmieniona: ostatnia aktualizacja była mniej niż 3 godziny temu"},
        {"register not changed", 4, registerXml(entry("7", "nowa.pl")), "2001-01-01T00:00:00", false,
         "Lista domen nie została zmieniona: rejestr nie zmienił się od ostatniej aktualizacji"},
        {"empty answer", 4, registerXml(QByteArray()), "2099-01-01T00:00:00", false,
         "Lista domen nie została zmieniona: rejestr nie odpowiedział lub jego odpowiedź jest pusta albo "
         "nieczytelna"},
        {"another workstation refreshing", 4, registerXml(entry("7", "nowa.pl")), "2099-01-01T00:00:00", true,
         "Lista domen nie została zmieniona: listę aktualizuje w tej chwili inne stanowisko"},
    };
    // A one-second lock wait makes the locked case give up quickly; the guard puts back 60 s.
    HazardLockWaitSeconds = 1;
    const auto restore = qScopeGuard([] { HazardLockWaitSeconds = 60; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        ageUpdateRow(c.ageHours);
        serve(c.registerBody, modificationXml(c.modified));
        std::unique_ptr<TOtherWorkstation> other;
        if (c.lockedElsewhere) {
            // A second session on the same database takes the refresh lock under the name this
            // database uses; GET_LOCK with timeout 0 returns 1 only if it got the lock.
            other = std::make_unique<TOtherWorkstation>(QStringLiteral("hazard-other"), DatabaseName());
            EXPECT_EQ(other->session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                             {HazardLockName(other->session.get())}),
                      1);
        }
        EXPECT_EQ(message(), QString::fromUtf8(c.said));
        // None of the four reasons changes the table: bet.pl from the first refresh stays.
        EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 bet.pl []"}));
    }
}

// The refresh's lock is the database's own: a refresh of another database on
// the same server, or a lock by the old server-wide name, does not hold it up.
TEST_F(HazardDomeny, AnotherDatabasesRefreshDoesNotHoldThisOneUp)
{
    const QString otherDb = DatabaseName() + QStringLiteral("_inna");
    S()->ExecQuery(QStringLiteral("create database `%1`").arg(otherDb));
    // The scope guard drops the extra database however the test ends.
    const auto drop = qScopeGuard([&] { S()->ExecQuery(QStringLiteral("drop database `%1`").arg(otherDb)); });
    serve(registerXml(entry("1", "bet.pl")), modificationXml("2024-05-06T10:00:00"));
    HazardLockWaitSeconds = 1;
    const auto restore = qScopeGuard([] { HazardLockWaitSeconds = 60; });
    {
        TOtherWorkstation other(QStringLiteral("hazard-other-db"), otherDb);
        // The lock name depends on the database, so the other database's session gets a different
        // name.
        ASSERT_NE(HazardLockName(other.session.get()), HazardLockName(S()));
        EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                        {HazardLockName(other.session.get())}),
                  1);
        // Holding the old server-wide name "orlix_hazard" as well must not block this database's
        // refresh.
        EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK('orlix_hazard', 0)")),
                  1);
        EXPECT_EQ(HazardUpdateMessage(UpdateHazardDomains()),
                  QStringLiteral("Zakończono aktualizację listy domen"));
    }
    EXPECT_EQ(rows(), (QStringList{"0 Aktualizacja []", "1 bet.pl []"}));
}
