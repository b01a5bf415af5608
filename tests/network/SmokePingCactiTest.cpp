// The monitoring exports: the SmokePing configuration in both modes and the
// Cacti host script, whose values must load into Cacti's tables unchanged.
#include "network/SmokePingCacti.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Query.h"
#include "network/GlownyInfraQuery.h"
#include "tests/network/IntruxFixture.h"

#include <QDir>
#include <QFile>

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

} // namespace

class SmokePing : public IntruxDbTest
{
protected:
    int infra(const QString& name, const QString& ip, const TColumns& extra = {})
    {
        return Insert(
            QStringLiteral("Infrastruktura"),
            MergedColumns({{QStringLiteral("INF_NAZWA"), name}, {QStringLiteral("INF_IP"), ip}}, extra));
    }
    void subscriberDevice(const QString& surname, const QString& name, const QString& ip,
                          const TColumns& extra = {})
    {
        const int u =
            AddSubscriber({{QStringLiteral("U_NAZWISKO"), surname}, {QStringLiteral("U_IMIE"), name}});
        Insert(QStringLiteral("Mac"), MergedColumns({{QStringLiteral("M_INDEXUSER"), u},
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

// Addresses and names are the operator's text: whatever they hold, the script
// loads and Cacti gets them as they were typed.
TEST_F(Cacti, ValuesWithQuotesLoadIntoCactiUnchanged)
{
    const QString ip = QStringLiteral("10.0.0.1' x\\'");
    const int dev =
        Insert(QStringLiteral("Infrastruktura"),
               {{QStringLiteral("INF_NAZWA"), QStringLiteral("AP\r\ndrop")}, {QStringLiteral("INF_IP"), ip}});
    MainInfraWhere = InfraWhereText({QString::number(dev)});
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
