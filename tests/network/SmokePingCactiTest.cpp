// The monitoring exports: the SmokePing configuration in both modes and the
// Cacti host script, whose values must load into Cacti's tables unchanged.
#include "network/SmokePingCacti.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "network/GlownyInfraQuery.h"
#include "network/forms/DeviceLinks.h"
#include "tests/network/IntruxFixture.h"
#include "tests/support/UrlRecorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

QString outFile(const QString& name)
{
    const QString dir = TestOutputDir(QStringLiteral("monitoring"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing file " + path.toUtf8());
}

QByteArray golden(const char* name)
{
    return readFile(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/monitoring/") + QLatin1String(name));
}

// SmokePing's own check ("smokeping --check") of a targets part, wrapped in
// the least General, Database, Presentation and Probes sections it asks for.
// Empty when SmokePing takes the file, else what it said.
QString smokePingRefusal(const QByteArray& targets)
{
    QTemporaryDir dir;
    for (const char* sub : {"cache", "data", "var"})
        QDir(dir.path()).mkpath(QLatin1String(sub));
    const QByteArray d = dir.path().toUtf8();
    const QByteArray config =
        "*** General ***\nowner = test\ncontact = root@localhost\nmailhost = localhost\n"
        "imgcache = " +
        d + "/cache\nimgurl = cache\ndatadir = " + d +
        "/data\n"
        "piddir = " +
        d +
        "/var\ncgiurl = http://localhost/smokeping.cgi\n"
        "smokemail = /etc/smokeping/smokemail\ntmail = /etc/smokeping/tmail\n"
        "*** Database ***\nstep = 300\npings = 20\nAVERAGE 0.5 1 28800\n"
        "*** Presentation ***\ntemplate = /etc/smokeping/basepage.html\n"
        "+ charts\nmenu = Charts\ntitle = Charts\n"
        "+ overview\nwidth = 600\nheight = 50\nrange = 10h\n"
        "+ detail\nwidth = 600\nheight = 200\n\"Last 3 Hours\" 3h\n"
        "*** Probes ***\n+ FPing\nbinary = /usr/bin/fping\n" +
        targets;
    const QString file = dir.filePath(QStringLiteral("config"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + file;
    f.write(config);
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("smokeping"), {QStringLiteral("--check"), QStringLiteral("--config=") + file});
    if (!p.waitForFinished(60000))
        return QStringLiteral("smokeping did not run (scripts/setup.sh installs it)");
    const QString out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
                   out.contains(QLatin1String("syntax OK"))
               ? QString()
               : out + QStringLiteral(" (exit %1)").arg(p.exitCode());
}

// "menu.target" of every target of the file.
QSet<QString> targetPaths(const QStringList& lines)
{
    QSet<QString> out;
    QString menu;
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1String("+ "))) menu = l.mid(2);
        if (l.startsWith(QLatin1String("++ "))) out.insert(menu + QLatin1Char('.') + l.mid(3));
    }
    return out;
}

} // namespace

class SmokePing : public IntruxDbTest
{
protected:
    // A network of a few hundred devices named as offices name them: a name
    // twice, "#", brackets, line breaks, Polish letters and other scripts, an
    // address with a port, addresses that are none.
    struct TAwkwardNetwork
    {
        std::vector<int> Infra;        // every device (for the Cacti grid)
        std::vector<int> InfraTargets; // those with an IPv4 address
        std::vector<int> UserTargets;  // subscriber devices with an IPv4 address
        QStringList BadAddresses;      // of devices that must be left out
    };
    TAwkwardNetwork awkwardNetwork()
    {
        TAwkwardNetwork n;
        const std::pair<const char*, const char*> odd[] = {
            {"AP #1", "10.1.0.1"},
            {"AP #2", "10.1.0.2"},
            {"AP_1", "10.1.0.14"},
            {"ap 1", "10.1.0.15"},
            {"Maszt [dach]", "10.1.0.3"},
            {"Maszt]", "10.1.0.4"},
            {"Linia1\r\nLinia2", "10.1.0.5"},
            {"Sieć główna", "10.1.0.6"},
            {"Siec glowna", "10.1.0.7"},
            {"AP Rynek", "10.1.0.8:8291"},
            {"AP Rynek", "10.1.0.9"},
            {"#", "10.1.0.10"},
            {"日本", "10.1.0.11"},
            {"Tab\there", "10.1.0.12"},
            {"O'Neil \"x\" = y", "010.001.000.013"},
            {"Zły adres", "10.1.0.abc"},
            {"Za długi", "1.2.3.4.5"},
        };
        for (const auto& [name, ip] : odd) {
            const int key = infra(QString::fromUtf8(name), QString::fromUtf8(ip));
            n.Infra.push_back(key);
            if (SmokePingHost(QString::fromUtf8(ip)).isEmpty())
                n.BadAddresses << QString::fromUtf8(ip);
            else
                n.InfraTargets.push_back(key);
        }
        for (int i = 1; i <= 280; ++i) {
            const int key = infra(i % 7 ? QStringLiteral("Węzeł %1").arg(i) : QStringLiteral("Węzeł"),
                                  QStringLiteral("10.2.%1.%2").arg(i / 200).arg(i % 200 + 1));
            n.Infra.push_back(key);
            n.InfraTargets.push_back(key);
        }
        const std::pair<const char*, const char*> users[] = {
            {"Kowalski [Jan]", "10.3.1.1"}, {"O'Brien #1", "10.3.1.2"}, {"O'Brien #1", "10.3.1.2"},
            {"Zając\nŻaneta", "10.3.1.3"},  {"Port", "10.3.1.4:80"},    {"Zły", "10.3.1.x99"},
        };
        for (const auto& [name, ip] : users) {
            const int key = subscriberDevice(QString::fromUtf8(name), QString(), QString::fromUtf8(ip));
            if (SmokePingHost(QString::fromUtf8(ip)).isEmpty())
                n.BadAddresses << QString::fromUtf8(ip);
            else
                n.UserTargets.push_back(key);
        }
        for (int i = 1; i <= 40; ++i)
            n.UserTargets.push_back(subscriberDevice(QStringLiteral("Nowak"), QStringLiteral("Jan"),
                                                     QStringLiteral("10.3.0.%1").arg(i)));
        return n;
    }
    int infra(const QString& name, const QString& ip, const TColumns& extra = {})
    {
        return Insert(
            QStringLiteral("Infrastruktura"),
            MergedColumns({{QStringLiteral("INF_NAZWA"), name}, {QStringLiteral("INF_IP"), ip}}, extra));
    }
    int subscriberDevice(const QString& surname, const QString& name, const QString& ip,
                         const TColumns& extra = {})
    {
        const int u =
            AddSubscriber({{QStringLiteral("U_NAZWISKO"), surname}, {QStringLiteral("U_IMIE"), name}});
        return Insert(QStringLiteral("Mac"), MergedColumns({{QStringLiteral("M_INDEXUSER"), u},
                                                            {QStringLiteral("M_IP"), ip},
                                                            {QStringLiteral("M_DODAJDOSMOKEPING"), 1}},
                                                           extra));
    }
    QStringList lines(int mode)
    {
        const QString file = outFile(QStringLiteral("smokeping%1.txt").arg(mode));
        EXPECT_TRUE(WriteSmokePingConfig(mode, file));
        return QString::fromLatin1(readFile(file)).split(QStringLiteral("\r\n"));
    }
};

TEST_F(SmokePing, Mode2IsTheCompleteFileOfTheGoldenCopy)
{
    infra(QStringLiteral("AP Rynek"), QStringLiteral("10.1.0.1"));
    infra(QStringLiteral("Switch (ratusz)"), QStringLiteral("10.1.0.2"));
    subscriberDevice(QStringLiteral("Kowalski"), QStringLiteral("Jan"), QStringLiteral("10.0.0.2"));
    const QString file = outFile(QStringLiteral("smokeping2.txt"));
    ASSERT_TRUE(WriteSmokePingConfig(2, file));
    EXPECT_EQ(readFile(file), golden("smokeping2.txt"));
    const QString targetsOnly = outFile(QStringLiteral("smokeping.txt"));
    ASSERT_TRUE(WriteSmokePingConfig(1, targetsOnly));
    const QByteArray mode1 = readFile(targetsOnly);
    EXPECT_TRUE(mode1.startsWith("*** Targets ***\r\nprobe = FPing\r\n"));
    // The targets part is the same in both modes.
    EXPECT_TRUE(readFile(file).endsWith(mode1));
}

TEST_F(SmokePing, TargetsAreActiveDevicesWithAnAddressUnderTheirMenus)
{
    WriteIniString(0, QStringLiteral("SmokePingMenu"), QStringLiteral("Sieć główna"));
    infra(QStringLiteral("AP Rynek"), QStringLiteral("10.1.0.1"));
    infra(QStringLiteral("Krótki adres"), QStringLiteral("10.1.2"));
    infra(QStringLiteral("Zawieszony"), QStringLiteral("10.1.0.3"),
          {{QStringLiteral("INF_CZYZAWIESZONE"), 1}});
    infra(QStringLiteral("Pasywny"), QStringLiteral("10.1.0.4"), {{QStringLiteral("INF_CZYPASYWNE"), 1}});
    QStringList l = lines(1);
    EXPECT_EQ(l.first(), QStringLiteral("*** Targets ***"));
    EXPECT_TRUE(l.contains(QStringLiteral("+ Siec_glowna")));
    EXPECT_TRUE(l.contains(QStringLiteral("host = 10.1.0.1")));
    for (const char* absent : {"host = 10.1.2", "host = 10.1.0.3", "host = 10.1.0.4", "+ Uzytkownicy"})
        EXPECT_FALSE(l.contains(QString::fromUtf8(absent))) << absent;
    // Without a qualifying subscriber device the file ends after the infrastructure targets.
    EXPECT_EQ(l.mid(l.size() - 6),
              (QStringList{"++ AP_Rynek", "menu = AP_Rynek", "title = AP_Rynek", "host = 10.1.0.1", "", ""}));

    subscriberDevice(QStringLiteral("Kowalski"), QStringLiteral("Jan"), QStringLiteral("10.0.0.2"));
    subscriberDevice(QStringLiteral("Zawieszony"), QStringLiteral("Abonent"), QStringLiteral("10.0.0.3"),
                     {{QStringLiteral("M_CZYZAWIESZONE"), 1}});
    subscriberDevice(QStringLiteral("Bez"), QStringLiteral("Flagi"), QStringLiteral("10.0.0.4"),
                     {{QStringLiteral("M_DODAJDOSMOKEPING"), 0}});
    l = lines(1);
    const qsizetype users = l.indexOf(QStringLiteral("+ Uzytkownicy"));
    ASSERT_GT(users, 0);
    EXPECT_EQ(l.mid(users + 5, 5), (QStringList{"++ Kowalski_Jan_10_0_0_2", "menu = Kowalski_Jan_10_0_0_2",
                                                "title = Kowalski_Jan_10_0_0_2", "host = 10.0.0.2", ""}));
    EXPECT_FALSE(l.contains(QStringLiteral("host = 10.0.0.3")));
    EXPECT_FALSE(l.contains(QStringLiteral("host = 10.0.0.4")));
}

// A host is an address a ping may take: not "this network", multicast or
// broadcast, nor the network's own or broadcast address: of the office's
// network that holds it, else of its /24.
TEST(SmokePingHostRule, NetworkAndBroadcastFormsAreNoHost)
{
    const auto net = [](quint32 a, int prefix) {
        const quint32 mask = ~quint32(0) << (32 - prefix);
        return std::pair<quint32, quint32>{a & mask, mask};
    };
    TOfficeNetworks office;
    office.Networks = {net(0x0A000000u, 22), net(0x0A000100u, 24), net(0xC0A80000u, 16)}; // 10.0.0.0/22,
    // 10.0.1.0/24 inside it, 192.168.0.0/16
    const struct
    {
        const char* address;
        bool host;
    } cases[] = {
        {"0.0.0.0", false},      {"0.1.2.3", false},      {"255.255.255.255", false}, {"224.0.0.5", false},
        {"240.1.1.1", false},    {"0.0.0.0:8291", false}, {"10.0.0.0", false},        {"10.0.3.255", false},
        {"10.0.2.0", true},      {"10.0.0.255", true},    {"10.0.1.0", false},        {"10.0.1.255", false},
        {"10.0.1.7", true},      {"192.168.5.0", true},   {"192.168.255.255", false}, {"172.16.4.0", false},
        {"172.16.4.255", false}, {"172.16.4.1", true},    {"010.000.002.001", true},  {"10.0.2.1:8291", true},
        {"10.0.2", false},
    };
    for (const auto& c : cases) {
        const QString address = QString::fromLatin1(c.address);
        EXPECT_EQ(!SmokePingHost(address, office).isEmpty(), c.host) << c.address;
    }
    // Without the office's networks the /24 decides.
    EXPECT_TRUE(SmokePingHost(QStringLiteral("10.0.0.255")).isEmpty());
    EXPECT_EQ(SmokePingHost(QStringLiteral("10.0.2.1:8291")), QStringLiteral("10.0.2.1"));
}

// Neither file takes an address that is no host's: the device is named in the log instead.
TEST_F(SmokePing, NoFileTakesANetworkOrBroadcastAddressAsAHost)
{
    S()->ExecQuery(
        QStringLiteral("insert into ListaSieci (SIEC_NAZWA, SIEC_OPIS, SIEC_IP, SIEC_MASKA) values "
                       "('Szkielet', '', '10.4.0.0', 23)"));
    const int zero = infra(QStringLiteral("Bez adresu"), QStringLiteral("0.0.0.0"));
    const int network = infra(QStringLiteral("Sieć"), QStringLiteral("10.4.0.0"));
    const int broadcast = infra(QStringLiteral("Rozgłoszenie"), QStringLiteral("10.4.1.255"));
    const int inside = infra(QStringLiteral("W środku"), QStringLiteral("10.4.0.255"));
    subscriberDevice(QStringLiteral("Kowalski"), QStringLiteral("Jan"), QStringLiteral("0.0.0.0"));
    const QStringList l = lines(1);
    const QStringList hosts = l.filter(QRegularExpression(QStringLiteral("^host = ")));
    EXPECT_EQ(hosts, QStringList{QStringLiteral("host = 10.4.0.255")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                          {QStringLiteral("%nie jest adresem hosta%")}),
              4);

    MainInfraWhere = InfraWhereText({QString::number(zero), QString::number(network),
                                     QString::number(broadcast), QString::number(inside)});
    const auto clear = qScopeGuard([] { MainInfraWhere.clear(); });
    const QString file = outFile(QStringLiteral("Cacti-hosty.sql"));
    ASSERT_TRUE(WriteCactiHostsSql(file));
    const QString text = Cp1250ToString(readFile(file));
    EXPECT_EQ(text.count(QStringLiteral("INSERT INTO `cacti`.`host` ")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("'10.4.0.255'")));
    for (const char* none : {"'0.0.0.0'", "'10.4.0.0'", "'10.4.1.255'"})
        EXPECT_FALSE(text.contains(QLatin1String(none))) << none;
}

TEST_F(SmokePing, AnAwkwardNetworkPassesSmokePingsOwnCheck)
{
    WriteIniString(0, QStringLiteral("SmokePingMenu"), QStringLiteral("Sieć [główna] #1"));
    WriteIniString(0, QStringLiteral("SmokePingMenuUser"), QStringLiteral("Sieć główna 1"));
    const TAwkwardNetwork n = awkwardNetwork();
    const QString file = outFile(QStringLiteral("smokeping-siec.txt"));
    ASSERT_TRUE(WriteSmokePingConfig(1, file));
    const QByteArray bytes = readFile(file);
    EXPECT_EQ(smokePingRefusal(bytes), QString());

    const QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("+ Siec_glowna_1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("+ Siec_glowna_1_2"))) << "the second menu of the same name";
    // One target per device with an address, each name once within its menu.
    const QStringList hosts = lines.filter(QRegularExpression(QStringLiteral("^host = ")));
    EXPECT_EQ(hosts.size(), qsizetype(n.InfraTargets.size() + n.UserTargets.size()));
    EXPECT_EQ(targetPaths(lines).size(), hosts.size());
    static const QRegularExpression allowed(QStringLiteral("^(\\+\\+?) [-_0-9a-zA-Z]+$"));
    for (const QString& l : lines)
        if (l.startsWith(QLatin1Char('+'))) {
            EXPECT_TRUE(allowed.match(l).hasMatch()) << l.toStdString();
        }
    // "AP #1", "AP_1" and "ap 1" are three targets; "#" no longer cuts a name short.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\+\\+ (AP|ap)_1(_[0-9]+)?$"))).size(), 3);
    for (const char* present : {"++ AP_2", "++ Maszt_dach", "++ Linia1__Linia2", "++ Tab_here",
                                "++ Siec_glowna", "++ Siec_glowna_2", "host = 10.1.0.8", "host = 10.1.0.13",
                                "host = 10.3.1.4", "++ Wezel", "++ Wezel_40", "++ Wezel_2_2"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(present))) << present;
    for (const QString& bad : n.BadAddresses) {
        EXPECT_FALSE(bytes.contains(bad.toLatin1())) << bad.toStdString();
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                      {QStringLiteral("%\"") + bad + QStringLiteral("\" nie jest adresem IPv4%")}),
                  1)
            << "a log line names " << bad.toStdString();
    }
    // The complete file holds the same targets part.
    const QString complete = outFile(QStringLiteral("smokeping2-siec.txt"));
    ASSERT_TRUE(WriteSmokePingConfig(2, complete));
    EXPECT_TRUE(readFile(complete).endsWith(bytes));
}

// The device links open exactly the targets the file carries, suffixes of
// repeated names and the menu's cleaned name included.
TEST_F(SmokePing, DeviceLinksOpenTheTargetsOfTheFile)
{
    WriteIniString(0, QStringLiteral("SmokePingMenu"), QStringLiteral("Sieć główna"));
    WriteIniString(0, QStringLiteral("SmokePingAdres"), QStringLiteral("smoke.lan/smokeping.cgi"));
    const TAwkwardNetwork n = awkwardNetwork();
    const QSet<QString> paths = targetPaths(lines(1));
    TUrlRecorder urls{{QStringLiteral("http")}};
    for (int key : n.InfraTargets)
        OpenSmokePingTarget(kDeviceKindInfra, key);
    for (int key : n.UserTargets)
        OpenSmokePingTarget(kDeviceKindMac, key);
    ASSERT_EQ(urls.Urls.size(), qsizetype(n.InfraTargets.size() + n.UserTargets.size()));
    QSet<QString> opened;
    for (const QUrl& url : urls.Urls) {
        const QString target = QUrlQuery(url).queryItemValue(QStringLiteral("target"));
        EXPECT_TRUE(paths.contains(target)) << target.toStdString();
        opened.insert(target);
    }
    EXPECT_EQ(opened, paths) << "every target once";
    EXPECT_TRUE(opened.contains(QStringLiteral("Siec_glowna.AP_2")));
}

class Cacti : public SmokePing
{
protected:
    QString script(const QString& name = QStringLiteral("Cacti.sql"))
    {
        const QString file = outFile(name);
        EXPECT_TRUE(WriteCactiHostsSql(file));
        return Cp1250ToString(readFile(file));
    }
    void TearDown() override
    {
        MainInfraWhere.clear();
        SmokePing::TearDown();
    }
};

TEST_F(Cacti, HostsOfTheGridEqualTheGoldenScript)
{
    S()->ExecQuery(QStringLiteral("insert into Infrastruktura (INF_INDEX, INF_NAZWA, INF_IP) values "
                                  "(5, 'AP Rynek', '10.1.0.1'), (6, 'Poza siatką', '10.1.0.2'), "
                                  "(7, 'Pasywny (ratusz)', '10.1.0.3')"));
    S()->ExecQuery(QStringLiteral("update Infrastruktura set INF_CZYPASYWNE=1 where INF_INDEX=7"));
    MainInfraWhere = InfraWhereText({QStringLiteral("5"), QStringLiteral("7")});
    const QString text = script();
    EXPECT_EQ(StringToCp1250(text), golden("Cacti.sql"));
    EXPECT_TRUE(text.contains(QStringLiteral("VALUES (1005, '1', 'AP_Rynek', '10.1.0.1', ")));
    EXPECT_TRUE(text.contains(QStringLiteral("(`host_id`, `snmp_query_id`, `sort_field`, `title_format`, "
                                             "`reindex_method`) VALUES ('1005', '1', ")));
    EXPECT_FALSE(text.contains(QStringLiteral("1006")));
}

TEST_F(Cacti, AnEmptyGridWritesNoHost)
{
    Insert(QStringLiteral("Infrastruktura"), {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP")}});
    MainInfraWhere.clear();
    EXPECT_FALSE(script(QStringLiteral("Cacti-bez-siatki.sql")).contains(QStringLiteral("INSERT")));
    MainInfraWhere = InfraWhereText({});
    EXPECT_FALSE(script(QStringLiteral("Cacti-pusta-siatka.sql")).contains(QStringLiteral("INSERT")));
}

// Names are the operator's text: whatever they hold, the script loads; an
// address that is none (quotes and all) is left out, not sent to Cacti.
TEST_F(Cacti, ValuesWithQuotesLoadIntoCactiUnchanged)
{
    const QString ip = QStringLiteral("10.0.0.1");
    const int dev = Insert(QStringLiteral("Infrastruktura"),
                           {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP' \\\r\ndrop")},
                            {QStringLiteral("INF_IP"), QStringLiteral("10.0.0.1:8291")}});
    const int quoted = Insert(QStringLiteral("Infrastruktura"),
                              {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP2")},
                               {QStringLiteral("INF_IP"), QStringLiteral("10.0.0.1' x\\'")}});
    MainInfraWhere = InfraWhereText({QString::number(dev), QString::number(quoted)});
    QString sql = script(QStringLiteral("Cacti-cudzyslowy.sql"));
    // A scratch schema of this test's own in place of the shared "cacti".
    const QString schema = DatabaseName() + QStringLiteral("_cacti");
    S()->ExecQuery(QStringLiteral("drop database if exists ") + schema);
    S()->ExecQuery(QStringLiteral("create database ") + schema);
    S()->ExecQuery(
        QStringLiteral(
            "create table %1.host (id int primary key, host_template_id int, description varchar(150), "
            "hostname varchar(250), notes text, snmp_community varchar(100), snmp_version int, "
            "snmp_username varchar(50), snmp_password varchar(50), snmp_auth_protocol char(6), "
            "snmp_priv_passphrase varchar(200), snmp_priv_protocol char(6), snmp_context varchar(64), "
            "snmp_port int, snmp_timeout int, availability_method int, ping_method int, ping_port int, "
            "ping_timeout int, ping_retries int, max_oids int, device_threads int, disabled char(2), "
            "status int, status_event_count int, status_fail_date timestamp(6) null, status_rec_date "
            "timestamp(6) null, status_last_error varchar(255), min_time decimal(10,5), max_time "
            "decimal(10,5), cur_time decimal(10,5), avg_time decimal(10,5), total_polls int, "
            "failed_polls int, availability decimal(8,5))")
            .arg(schema));
    S()->ExecQuery(
        QStringLiteral("create table %1.host_snmp_query (host_id int, snmp_query_id int, sort_field "
                       "varchar(50), title_format varchar(50), reindex_method int)")
            .arg(schema));
    sql.replace(QStringLiteral("`cacti`."), QLatin1Char('`') + schema + QStringLiteral("`."));
    int statements = 0;
    for (const QString& line : sql.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty() || line.startsWith(QStringLiteral("--"))) continue;
        S()->ExecQueryNoParamCheck(line);
        ++statements;
    }
    EXPECT_EQ(statements, 2);
    auto q = S()->OpenQuery(QStringLiteral("select hostname, description, notes from ") + schema +
                                QStringLiteral(".host where id=:p1"),
                            {dev + 1000});
    ASSERT_FALSE(q->IsEmpty());
    EXPECT_EQ(q->FieldByName(QStringLiteral("hostname"))->AsString(), ip);
    EXPECT_EQ(q->FieldByName(QStringLiteral("notes"))->AsString(),
              QStringLiteral("Orlix6KSeF 2026-03-14 10:20:30"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + schema +
                                              QStringLiteral(".host_snmp_query where host_id=:p1"),
                                          {dev + 1000}),
              1);
    S()->ExecQuery(QStringLiteral("drop database ") + schema);
}

// Cacti's own schema, which scripts/setup.sh takes from Debian's cacti package.
QString cactiSchema()
{
    return qEnvironmentVariable("ORLIX_CACTI_SCHEMA", QStringLiteral("/usr/local/share/orlix6/cacti.sql"));
}

// The script as the operator runs it: the mariadb client, into a database
// made from Cacti's schema (with Cacti's strict SQL mode), twice.
TEST_F(Cacti, TheScriptLoadsIntoCactisOwnSchemaAndRunsAgain)
{
    ASSERT_TRUE(QFile::exists(cactiSchema()))
        << "run scripts/setup.sh: missing " << cactiSchema().toStdString();
    const TAwkwardNetwork n = awkwardNetwork();
    QStringList keys;
    for (int k : n.Infra)
        keys << QString::number(k);
    MainInfraWhere = InfraWhereText(keys);
    const QString file = outFile(QStringLiteral("Cacti-siec.sql"));
    ASSERT_TRUE(WriteCactiHostsSql(file));

    const QString schema = DatabaseName() + QStringLiteral("_cacti");
    S()->ExecQuery(QStringLiteral("drop database if exists ") + schema);
    S()->ExecQuery(QStringLiteral("create database ") + schema);
    const auto dropSchema = qScopeGuard([&] { S()->ExecQuery(QStringLiteral("drop database ") + schema); });
    RunClientScript(schema, cactiSchema());
    ASSERT_FALSE(HasFatalFailure());
    // This test's own database in place of the shared "cacti".
    QByteArray sql = readFile(file);
    sql.replace("`cacti`.", "`" + schema.toUtf8() + "`.");
    const QString ours = outFile(QStringLiteral("Cacti-siec-") + schema + QStringLiteral(".sql"));
    {
        QFile f(ours);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(sql);
    }
    const QString hosts = QStringLiteral("select count(*) from ") + schema + QStringLiteral(".host");
    const QString queries =
        QStringLiteral("select count(*) from ") + schema + QStringLiteral(".host_snmp_query");
    const int before = S()->GetQueryValueAsInteger(hosts);
    RunClientScript(schema, ours);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(S()->GetQueryValueAsInteger(hosts), before + int(n.InfraTargets.size()));
    // Every host name is a bare address: no port, no blank, nothing Cacti could not poll.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + schema +
                                          QStringLiteral(".host where id>1000 and hostname not regexp "
                                                         "'^[0-9]{1,3}([.][0-9]{1,3}){3}$'")),
              0);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select hostname from ") + schema +
                                         QStringLiteral(".host where description='AP_Rynek' order by id "
                                                        "limit 1")),
              QStringLiteral("10.1.0.8"))
        << "the port of \"10.1.0.8:8291\" stripped";
    // The devices left out are named in the log.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                          {QStringLiteral("%Cacti: pominięto urządzenie %")}),
              int(n.Infra.size() - n.InfraTargets.size()));
    for (int k : {n.Infra.front(), n.Infra.back()})
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select disabled from ") + schema +
                                                 QStringLiteral(".host where id=:p1"),
                                             {k + 1000}),
                  QString())
            << "enabled, as Cacti writes it";
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + schema +
                                          QStringLiteral(".host where id>1000 and hostname<>''")),
              int(n.InfraTargets.size()));
    const int queriesAfter = S()->GetQueryValueAsInteger(queries);

    // A second run adds nothing and fails nothing; a host changed in Cacti keeps the change.
    S()->ExecQuery(QStringLiteral("update ") + schema +
                       QStringLiteral(".host set disabled='on' where id=:p1"),
                   {n.Infra.front() + 1000});
    RunClientScript(schema, ours);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(S()->GetQueryValueAsInteger(hosts), before + int(n.InfraTargets.size()));
    EXPECT_EQ(S()->GetQueryValueAsInteger(queries), queriesAfter);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select disabled from ") + schema +
                                             QStringLiteral(".host where id=:p1"),
                                         {n.Infra.front() + 1000}),
              QStringLiteral("on"));
}

TEST(SqlScriptLiteral, EveryLiteralEndsWhereItShould)
{
    const struct
    {
        const char* text;
        const char* literal;
    } cases[] = {
        {"10.0.0.1", "'10.0.0.1'"}, {"O'Neil", "'O''Neil'"},  {"a\\", "'a\\\\'"},
        {"a\\'b", "'a\\\\''b'"},    {"a\r\nb", "'a\\r\\nb'"}, {"", "''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlScriptLiteral(QString::fromUtf8(c.text)), QString::fromUtf8(c.literal)) << c.text;
}
