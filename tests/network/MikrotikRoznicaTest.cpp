// A differential send of one small change, against a loopback router that
// keeps what it was sent (the fixture compares it with MTconf after every send):
// a change of one line travels whatever the gambling list does, and a change of
// the night limits alone uploads the night file.
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikLogi.h"
#include "network/MikrotikWysylka.h"
#include "network/NetworkHooks.h"
#include "platform/FtpClient.h"
#include "tests/network/MikrotikIsp.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/RouterStubs.h"

#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

namespace {

enum class THazard
{
    OnEmptyCopy, // the list sent, the register never answered: the list stays out
    OnWithCopy,  // the list sent and refilled from the copy
    Off          // the list removed on every send
};

const char* hazardName(THazard h)
{
    return h == THazard::OnEmptyCopy  ? "list on, copy empty"
           : h == THazard::OnWithCopy ? "list on, copy"
                                      : "list off";
}

struct TOneLine
{
    const char* name;
    // Done before the full send; the change comes after it.
    std::function<void(TDedicatedSession*)> before, change;
    const char* line; // the one line of change the differential must carry
};

const TOneLine kOneLine[] = {
    {"a notice lifted", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=0 where U_INDEX=3"));
     },
     "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_18]"},
    {"a suspension lifted",
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=0 where U_INDEX=4"));
     },
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Mac set M_CZYZAWIESZONE=0 where M_INDEX=19"));
     },
     "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_19]"},
    {"an unblock with the limits kept",
     [](TDedicatedSession* s) {
         WriteIniBool(0, QStringLiteral("NieOgraniczajPasmaMT"), true);
         s->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=0 where U_INDEX=2"));
     },
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=0 where U_INDEX=2"));
     },
     "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_17]"},
    {"a PPPoE contract ended, no fixed address",
     [](TDedicatedSession* s) { s->ExecQuery(QStringLiteral("update Mac set M_IP='' where M_INDEX=18")); },
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_DATADEAKTYWACJI=CURDATE() - interval 1 day where "
                                     "U_INDEX=3"));
     },
     "/ppp secret remove [/ppp secret find comment=orlix4sql_18]"},
};

struct TNightOnly
{
    const char* name;
    std::function<void(TDedicatedSession*)> change;
    const char* night; // the night limit of queue 1_16 afterwards
};

const TNightOnly kNightOnly[] = {
    {"a typed night bandwidth",
     [](TDedicatedSession* s) {
         s->ExecQuery(
             QStringLiteral("update Userdb set U_PASMODOWNLOADNOC=20971520, U_PASMODOWNLOADNOCTXT='20M', "
                            "U_PASMOUPLOADNOC=2097152, U_PASMOUPLOADNOCTXT='2M' where U_INDEX=1"));
     },
     "max-limit=2097152/20971520"},
    {"a subscriber falling into arrears (night factor 1)",
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_MAXZALEGLOSC=10 where U_INDEX=1"));
         PlantedMoneyOf(1);
     },
     "max-limit=1048576/10485760"},
    {"the router's night correction changed",
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_KORPASMANOCTERMINOWI=200"));
     },
     "max-limit=2097152/20971520"},
};

} // namespace

class MikrotikDifferential : public MikrotikIspTest
{
protected:
    void SetUp() override
    {
        MikrotikIspTest::SetUp();
        if (HasFatalFailure()) return;
        OperatorRightsLevel = 1;
        m_savedHooks = NetworkHooks();
        NetworkHooks().sendStatusText = [this](const QString& t) { m_status = t; };
        // The register never answers: the copy is whatever the test put there.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        WriteIniString(0, QStringLiteral("RejestrHazardowyAdres"),
                       QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    }
    void TearDown() override
    {
        NetworkHooks() = m_savedHooks;
        SharedFtpClient().Disconnect();
        OperatorRightsLevel = 0;
        MikrotikIspTest::TearDown();
    }
    void hazard(THazard h)
    {
        S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_WYSLIJHAZARD=:p1"),
                       {h == THazard::Off ? 0 : 1});
        if (h == THazard::OnWithCopy)
            for (int i = 1; i <= 2; ++i)
                Insert(QStringLiteral("HazardDomeny"),
                       {{QStringLiteral("HD_INDEX"), i},
                        {QStringLiteral("HD_ADRESDOMENY"), QStringLiteral("kasyno%1.pl").arg(i)},
                        {QStringLiteral("HD_IP"), QString()},
                        {QStringLiteral("HD_DATAWPISU"), QStringLiteral("2024-01-01 00:00:00")}});
    }
    // The status the send left and the script the router got (empty when none came).
    std::pair<QString, QString> send(bool full, TFtpRouterStub& router)
    {
        QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
        SelectRouter(Router);
        SendMikrotikConfig(full);
        return {m_status, QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))};
    }

    QString m_status;
    TNetworkHooks m_savedHooks;
};

// Each one-line change travels and is stored only once the router took it,
// with the gambling list off, on with its copy, and on with no copy (then the
// script is that line and the lease line); an unchanged differential after it
// sends nothing and stores nothing.
class MikrotikOneLineChange : public MikrotikDifferential,
                              public ::testing::WithParamInterface<std::tuple<THazard, size_t>>
{
};

TEST_P(MikrotikOneLineChange, TravelsWhateverTheGamblingList)
{
    const auto [h, index] = GetParam();
    const TOneLine& c = kOneLine[index];
    SCOPED_TRACE(std::string(hazardName(h)) + ": " + c.name);
    TFtpRouterStub router(QStringLiteral("roznica"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(h);
    c.before(S());
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    c.change(S());
    const auto [status, script] = send(false, router);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    EXPECT_TRUE(script.contains(QLatin1String(c.line) + QStringLiteral("\r\n"))) << script.toStdString();
    if (h == THazard::OnEmptyCopy) {
        EXPECT_EQ(script, QStringLiteral("/ip dhcp-server lease remove [find dynamic]\r\n") +
                              QLatin1String(c.line) + QStringLiteral("\r\n"));
    }
    const auto [again, nothing] = send(false, router);
    if (h == THazard::OnWithCopy) {
        // The list is refilled from the copy on every send.
        EXPECT_TRUE(again.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << again.toStdString();
        EXPECT_FALSE(nothing.contains(QLatin1String(c.line)));
    } else {
        EXPECT_TRUE(again.startsWith(QStringLiteral("Pominięta konfiguracja MT: "))) << again.toStdString();
        EXPECT_TRUE(nothing.isEmpty()) << nothing.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, MikrotikOneLineChange,
                         ::testing::Combine(::testing::Values(THazard::OnEmptyCopy, THazard::OnWithCopy,
                                                              THazard::Off),
                                            ::testing::Range(size_t(0), std::size(kOneLine))),
                         [](const auto& info) {
                             const THazard h = std::get<0>(info.param);
                             return std::string(h == THazard::OnEmptyCopy  ? "HazardEmptyCopy"
                                                : h == THazard::OnWithCopy ? "HazardCopy"
                                                                           : "HazardOff") +
                                    "_" + std::to_string(std::get<1>(info.param));
                         });

// The night limits live only in the night file: a change of them alone
// uploads it, the router's night file is the one built, and the next
// differential has nothing to send.
class MikrotikNightOnlyChange : public MikrotikDifferential, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(MikrotikNightOnlyChange, UploadsTheNightFile)
{
    const TNightOnly& c = kNightOnly[GetParam()];
    SCOPED_TRACE(c.name);
    TFtpRouterStub router(QStringLiteral("noc"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    const QByteArray day = router.File(QStringLiteral("config.queuesD.rsc"));
    const QByteArray nightBefore = router.File(QStringLiteral("config.queuesN.rsc"));
    c.change(S());
    const auto [status, script] = send(false, router);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    const QByteArray night = router.File(QStringLiteral("config.queuesN.rsc"));
    EXPECT_NE(night, nightBefore);
    EXPECT_EQ(router.File(QStringLiteral("config.queuesD.rsc")), day);
    QString queue;
    for (const QString& l : QString::fromLatin1(night).split(QStringLiteral("\r\n")))
        if (l.contains(QStringLiteral("[find name=\"1_16\"]"))) queue = l;
    EXPECT_TRUE(queue.contains(QLatin1String(c.night) + QLatin1Char(' '))) << queue.toStdString();
    QFile built(RouterLocalFile(QStringLiteral("config.queuesN"), QStringLiteral("127.0.0.1"),
                                QStringLiteral(".rsc")));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    EXPECT_EQ(built.readAll(), night);
    const auto [again, nothing] = send(false, router);
    EXPECT_TRUE(again.startsWith(QStringLiteral("Pominięta konfiguracja MT: "))) << again.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Changes, MikrotikNightOnlyChange,
                         ::testing::Range(size_t(0), std::size(kNightOnly)));

// Two routers changed at once by the menu command: one loses a device to the
// other and a notice, the other gets the device and a new night correction.
// Each router ends with what MTconf stores for it (the fixture's check after
// every send), and the next command has nothing to send to either.
TEST_F(MikrotikDifferential, TwoRoutersChangedAtOnceAndADeviceMovedBetweenThem)
{
    TFtpRouterStub centrum(QStringLiteral("dwa-centrum"), QStringLiteral("admin"), QStringLiteral("tajne"));
    TFtpRouterStub zachod(QStringLiteral("dwa-zachod"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(centrum.Port());
    const int west = AddRouter(
        QStringLiteral("Zachód"), zachod.Port(),
        {{QStringLiteral("MIKROTIK_CZYBLOKADY"), 1}, {QStringLiteral("MIKROTIK_KORPASMANOCTERMINOWI"), 150}});
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_CZYAKTYWNY=1"));
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QStringList statuses;
    NetworkHooks().sendStatusText = [&](const QString& t) { statuses << t; };
    const auto command = [&](bool full) {
        statuses.clear();
        MikrotikSendCommand(full);
        QStringList ends;
        for (const QString& s : statuses)
            if (!s.startsWith(QStringLiteral("Nawiązywanie"))) ends << s.left(s.indexOf(QLatin1Char(':')));
        return ends;
    };
    const QStringList sent{QStringLiteral("Wysłano konfiguracje MT"),
                           QStringLiteral("Wysłano konfiguracje MT")};
    ASSERT_EQ(command(true), sent);
    S()->ExecQuery(QStringLiteral("update Mac set M_INDEXMT=:p1 where M_INDEX=15"), {west});
    S()->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=0 where U_INDEX=3"));
    S()->ExecQuery(
        QStringLiteral("update MTRouter set MIKROTIK_KORPASMANOCTERMINOWI=120 where MIKROTIK_INDEX=:p1"),
        {west});
    EXPECT_EQ(command(false), sent);
    EXPECT_TRUE(QString::fromLatin1(centrum.File(QStringLiteral("config.auto.rsc")))
                    .contains(QStringLiteral("/ip arp remove [/ip arp find comment=orlix4sql_15]")));
    EXPECT_TRUE(QString::fromLatin1(zachod.File(QStringLiteral("config.auto.rsc")))
                    .contains(QStringLiteral("/ip arp add address=10.0.0.2 ")));
    EXPECT_EQ(command(false), (QStringList{QStringLiteral("Pominięta konfiguracja MT"),
                                           QStringLiteral("Pominięta konfiguracja MT")}));
}

// A transfer cut after the day file, before the night file came whole: the
// router holds a new day file and a cut night one, so its state is unknown and
// the next send, asked as a differential, is a full one that makes it whole.
TEST_F(MikrotikDifferential, AnUploadCutBetweenTheDayAndTheNightFileMakesTheNextSendFull)
{
    TFtpRouterStub router(QStringLiteral("ciecie"), QStringLiteral("admin"), QStringLiteral("tajne"));
    TFtpRouterStub cutting(QStringLiteral("ciecie-noc"), QStringLiteral("admin"), QStringLiteral("tajne"),
                           QStringLiteral("  Script file loaded and executed successfully\r\n"), false, 40,
                           QStringLiteral("config.queuesN.rsc"));
    MakeIsp(router.Port());
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_KORPASMANOCTERMINOWI=200"));
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_PORT=:p1"),
                   {QString::number(cutting.Port())});
    const auto [status, script] = send(false, cutting);
    EXPECT_TRUE(status.endsWith(
        QStringLiteral("Stan routera nieznany: następna wysyłka konfiguracji MT będzie pełna")))
        << status.toStdString();
    EXPECT_EQ(cutting.Uploads(), QStringList{QStringLiteral("config.queuesD.rsc")});
    EXPECT_TRUE(MikrotikFullSendDue(Router));

    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_PORT=:p1"), {QString::number(router.Port())});
    const auto [after, full] = send(false, router);
    EXPECT_TRUE(after.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << after.toStdString();
    EXPECT_TRUE(full.contains(QStringLiteral(":foreach i in=[/ip arp find]"))) << "a full script";
    EXPECT_FALSE(MikrotikFullSendDue(Router));
    EXPECT_TRUE(send(false, router).first.startsWith(QStringLiteral("Pominięta konfiguracja MT: ")));
}

namespace {

// Changes beside the ones above, each alone, with the gambling list off (its
// removal the only other line): each must travel and leave the router as stored.
const TOneLine kBeside[] = {
    {"a subscriber blocked", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=1 where U_INDEX=1"));
     },
     "/ip firewall address-list add address=10.0.0.2 list=blokuj comment=orlix4sql_15"},
    {"a subscriber unblocked, not notified",
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=0 where U_INDEX=2"));
     },
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=0 where U_INDEX=2"));
     },
     "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_17]"},
    {"a PPPoE secret's password", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Mac set M_HASLO='n0wyK0t' where M_INDEX=18"));
     },
     "password=n0wyK0t"},
    {"a DHCP lease's MAC address", [](TDedicatedSession*) {},
     [](TDedicatedSession* s) {
         s->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:99' where M_INDEX=16"));
     },
     "/ip dhcp-server lease add address=10.0.0.3 "},
};

} // namespace

class MikrotikChangeBeside : public MikrotikDifferential, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(MikrotikChangeBeside, TravelsWithTheGamblingListOff)
{
    const TOneLine& c = kBeside[GetParam()];
    SCOPED_TRACE(c.name);
    TFtpRouterStub router(QStringLiteral("obok"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(THazard::Off);
    c.before(S());
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    c.change(S());
    const auto [status, script] = send(false, router);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    EXPECT_TRUE(script.contains(QLatin1String(c.line))) << script.toStdString();
    const auto [again, nothing] = send(false, router);
    EXPECT_TRUE(again.startsWith(QStringLiteral("Pominięta konfiguracja MT: "))) << again.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Changes, MikrotikChangeBeside, ::testing::Range(size_t(0), std::size(kBeside)));

// A router whose lines were stored before the queue files had rows of their
// own: the first differential with nothing changed uploads the files once (the
// router may hold older ones), the one after it has nothing to send.
TEST_F(MikrotikDifferential, StoredLinesWithoutFileRowsSendTheFilesOnce)
{
    TFtpRouterStub router(QStringLiteral("stary"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(THazard::Off);
    MikrotikSentHook() = nullptr; // the rows are taken away below, as an older version stored them
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    S()->ExecQuery(QStringLiteral("delete from MTconf where MC_SEKCJA in ('queuesD', 'queuesN')"));
    MikrotikSentHook() = [this](const TMikrotikRouter& r, TMikrotikSendOutcome) {
        CheckRouterAgreesWithStored(r.Index);
    };
    const qsizetype before = router.Uploads().size();
    const auto [status, script] = send(false, router);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    EXPECT_EQ(router.Uploads().mid(before),
              (QStringList{QStringLiteral("config.queuesD.rsc"), QStringLiteral("config.queuesN.rsc"),
                           QStringLiteral("config.auto.rsc")}));
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from MTconf where MC_SEKCJA in ('queuesD', 'queuesN')")),
              2);
    EXPECT_TRUE(send(false, router).first.startsWith(QStringLiteral("Pominięta konfiguracja MT: ")));
}

// The router refuses the script after the queue files came whole: the files
// are the router's (its scheduler imports them), the refused line change is
// not, and goes again with the next differential.
TEST_F(MikrotikDifferential, AScriptRefusedAfterTheFilesSendsItsLinesAgain)
{
    TFtpRouterStub router(QStringLiteral("odmowa"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(THazard::Off);
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_KORPASMANOCTERMINOWI=200"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=0 where U_INDEX=3"));
    router.SetLogText(QStringLiteral("  expected end of command (line 2 column 1)\r\n"));
    const auto [refused, first] = send(false, router);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Błąd konfiguracji MT: "))) << refused.toStdString();
    router.SetLogText(QStringLiteral("  Script file loaded and executed successfully\r\n"));
    const auto [status, script] = send(false, router);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral(
        "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_18]")))
        << script.toStdString();
    EXPECT_TRUE(send(false, router).first.startsWith(QStringLiteral("Pominięta konfiguracja MT: ")));
}

// Another workstation building or sending to the router: this one waits and
// builds only after it, so its differential is against what the other stored
// (a change made meanwhile is in it), and the router agrees with MTconf.
TEST_F(MikrotikDifferential, ASendWaitsForAnotherWorkstationsSendToTheRouter)
{
    TFtpRouterStub router(QStringLiteral("dwa-stanowiska"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(THazard::Off);
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    SecondConnection other(DatabaseName());
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                    {MikrotikSendLockName(Router)}),
              1);
    int waits = 0;
    NetworkHooks().sendStatusText = [&](const QString& t) {
        m_status = t;
        if (!t.endsWith(QStringLiteral(" wysyła inne stanowisko - oczekiwanie..."))) return;
        if (++waits > 1) return;
        // What the other workstation sent and stored meanwhile, then its lock let go.
        other.session->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=0 where U_INDEX=3"));
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {MikrotikSendLockName(Router)});
    };
    const auto [status, script] = send(false, router);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral(
        "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_18]")))
        << script.toStdString();
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"),
                                                    {MikrotikSendLockName(Router)}),
              1)
        << "let go after the send";
}

// The device editor's "Wyślij" to a router another workstation is sending
// to waits for that send, as a configuration's send does (the same lock).
TEST_F(MikrotikDifferential, TheDeviceEditorsScriptWaitsForAnotherWorkstationsSend)
{
    TFtpRouterStub router(QStringLiteral("edytor-czeka"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    WriteIniString(0, QStringLiteral("MtLoginDomyslny"), QStringLiteral("admin"));
    WriteIniString(0, QStringLiteral("MtHasloDomyslne"), QStringLiteral("tajne"));
    WriteIniString(0, QStringLiteral("MtPortDomyslny"), QString::number(router.Port()));
    SecondConnection other(DatabaseName());
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                    {MikrotikSendLockName(Router)}),
              1);
    int waits = 0;
    NetworkHooks().sendStatusText = [&](const QString& t) {
        if (!t.endsWith(QStringLiteral(" wysyła inne stanowisko - oczekiwanie..."))) return;
        if (++waits > 1) return;
        EXPECT_TRUE(router.Uploads().isEmpty()) << "sent while the other workstation sends";
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {MikrotikSendLockName(Router)});
    };
    QString answer;
    SendMikrotikScript(QStringLiteral("127.0.0.1"), QStringLiteral("/beep\r\n"), answer);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(answer, QStringLiteral("  Script file loaded and executed successfully\r\n"));
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"),
                                                    {MikrotikSendLockName(Router)}),
              1)
        << "let go after the send";
}

// Two router records naming one device: another desk sending to it under
// the other record holds this send back, so the two never interleave on the
// device.
TEST_F(MikrotikDifferential, ASendWaitsForAnotherDesksSendToTheSameDeviceUnderAnotherRecord)
{
    TFtpRouterStub router(QStringLiteral("dwa-rekordy"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(THazard::Off);
    const int twin = AddRouter(QStringLiteral("Centrum-zapas"), router.Port());
    ASSERT_NE(twin, Router);
    SecondConnection other(DatabaseName());
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                    {MikrotikSendLockName(twin)}),
              1);
    int waits = 0;
    NetworkHooks().sendStatusText = [&](const QString& t) {
        m_status = t;
        if (!t.endsWith(QStringLiteral(" wysyła inne stanowisko - oczekiwanie..."))) return;
        if (++waits > 1) return;
        EXPECT_TRUE(router.Uploads().isEmpty()) << "sent while the other desk sends to the device";
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {MikrotikSendLockName(twin)});
    };
    const auto [status, script] = send(true, router);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    for (const int record : {Router, twin})
        EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"),
                                                        {MikrotikSendLockName(record)}),
                  1)
            << "let go after the send: " << record;
}

// The other record's address with a tab, a line end or no-break spaces
// pasted with it still names the same device.
TEST_F(MikrotikDifferential, ASendWaitsForTheSameDeviceUnderARecordWhoseAddressCarriesBlanks)
{
    TFtpRouterStub router(QStringLiteral("biale-znaki"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(THazard::Off);
    const int twin = AddRouter(QStringLiteral("Centrum-zapas"), router.Port());
    ASSERT_NE(twin, Router);
    SecondConnection other(DatabaseName());
    const struct
    {
        const char* rule;
        QString ip;
    } cases[] = {
        {"a tab after", QStringLiteral("127.0.0.1\t")},
        {"a tab and a blank before", QStringLiteral("\t 127.0.0.1")},
        {"CR LF after", QStringLiteral("127.0.0.1\r\n")},
        {"no-break spaces", QStringLiteral("\u00A0127.0.0.1\u00A0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_IP=:p1 where MIKROTIK_INDEX=:p2"),
                       {c.ip, twin});
        ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                        {MikrotikSendLockName(twin)}),
                  1);
        const qsizetype uploads = router.Uploads().size();
        int waits = 0;
        NetworkHooks().sendStatusText = [&](const QString& t) {
            m_status = t;
            if (!t.endsWith(QStringLiteral(" wysyła inne stanowisko - oczekiwanie..."))) return;
            if (++waits > 1) return;
            EXPECT_EQ(router.Uploads().size(), uploads) << "sent while the other desk sends to the device";
            other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {MikrotikSendLockName(twin)});
        };
        const auto [status, script] = send(true, router);
        EXPECT_EQ(waits, 1);
        EXPECT_TRUE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
        other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {MikrotikSendLockName(twin)});
        NetworkHooks().sendStatusText = [this](const QString& t) { m_status = t; };
    }
}

// A differential the router never ran (a subscriber blocked), and while it
// waits for its log the device editor's script to the same router runs: the
// differential takes no other script's log for its own, so it is not stored
// as sent, the next differential carries the change, and the router agrees
// with what is stored.
TEST_F(MikrotikDifferential, ADifferentialDoesNotTakeTheDeviceEditorsLogForItsOwn)
{
    TFtpRouterStub router(QStringLiteral("cudzy-log"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    hazard(THazard::Off);
    WriteIniString(0, QStringLiteral("MtLoginDomyslny"), QStringLiteral("admin"));
    WriteIniString(0, QStringLiteral("MtHasloDomyslne"), QStringLiteral("tajne"));
    WriteIniString(0, QStringLiteral("MtPortDomyslny"), QString::number(router.Port()));
    const int saved = MikrotikConfirmTimeoutMs;
    MikrotikConfirmTimeoutMs = 2500;
    ASSERT_TRUE(send(true, router).first.startsWith(QStringLiteral("Wysłano konfiguracje MT: ")));
    CheckRouterAgreesWithStored(Router);
    S()->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=0 where U_INDEX=3"));
    router.SetFault(QStringLiteral("unrun"));
    QString editorAnswer;
    bool editorSent = false;
    NetworkHooks().sendStatusText = [&](const QString& t) {
        m_status = t;
        if (t != QStringLiteral("Nawiązywanie połączenia z serwerem...") || editorSent) return;
        editorSent = true;
        // Another desk's "Wyślij" while this differential waits for its log.
        QTimer::singleShot(800, [&] {
            router.SetFault(QString());
            SendMikrotikScript(QStringLiteral("127.0.0.1"), QStringLiteral("/beep\r\n"), editorAnswer);
        });
    };
    const auto [status, script] = send(false, router);
    MikrotikConfirmTimeoutMs = saved;
    ASSERT_TRUE(editorSent);
    EXPECT_EQ(editorAnswer, QStringLiteral("  Script file loaded and executed successfully\r\n"));
    EXPECT_FALSE(status.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << status.toStdString();
    CheckRouterAgreesWithStored(Router);
    NetworkHooks().sendStatusText = [this](const QString& t) { m_status = t; };
    const auto [again, carried] = send(false, router);
    EXPECT_TRUE(again.startsWith(QStringLiteral("Wysłano konfiguracje MT: "))) << again.toStdString();
    EXPECT_TRUE(carried.contains(QStringLiteral(
        "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_18]")))
        << carried.toStdString();
    CheckRouterAgreesWithStored(Router);
}

// A device moved to another router, nothing else changed, the gambling list
// off: the old router's removal of it is a change of its own and travels, the
// new router gets the device, and the next command has nothing to send.
TEST_F(MikrotikDifferential, ADeviceMovedAwayIsRemovedFromTheOldRouter)
{
    TFtpRouterStub centrum(QStringLiteral("przeniesienie-centrum"), QStringLiteral("admin"),
                           QStringLiteral("tajne"));
    TFtpRouterStub zachod(QStringLiteral("przeniesienie-zachod"), QStringLiteral("admin"),
                          QStringLiteral("tajne"));
    MakeIsp(centrum.Port());
    const int west =
        AddRouter(QStringLiteral("Zachód"), zachod.Port(), {{QStringLiteral("MIKROTIK_CZYBLOKADY"), 1}});
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_CZYAKTYWNY=1, MIKROTIK_WYSLIJHAZARD=0"));
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    QStringList statuses;
    NetworkHooks().sendStatusText = [&](const QString& t) { statuses << t; };
    const auto command = [&](bool full) {
        statuses.clear();
        MikrotikSendCommand(full);
        QStringList ends;
        for (const QString& s : statuses)
            if (!s.startsWith(QStringLiteral("Nawiązywanie"))) ends << s.left(s.indexOf(QLatin1Char(':')));
        return ends;
    };
    const QStringList sent{QStringLiteral("Wysłano konfiguracje MT"),
                           QStringLiteral("Wysłano konfiguracje MT")};
    ASSERT_EQ(command(true), sent);
    S()->ExecQuery(QStringLiteral("update Mac set M_INDEXMT=:p1 where M_INDEX=19"), {west});
    EXPECT_EQ(command(false), sent);
    const QString old = QString::fromLatin1(centrum.File(QStringLiteral("config.auto.rsc")));
    for (const char* removal :
         {"/ip arp remove [/ip arp find comment=orlix4sql_19]",
          "/ip firewall address-list remove [/ip firewall address-list find comment=orlix4sql_19]"})
        EXPECT_TRUE(old.contains(QLatin1String(removal))) << old.toStdString();
    EXPECT_TRUE(QString::fromLatin1(zachod.File(QStringLiteral("config.auto.rsc")))
                    .contains(QStringLiteral("list=zawieszone comment=orlix4sql_19")));
    EXPECT_EQ(command(false), (QStringList{QStringLiteral("Pominięta konfiguracja MT"),
                                           QStringLiteral("Pominięta konfiguracja MT")}));
}
