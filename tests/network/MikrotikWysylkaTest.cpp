// A MikroTik send against a loopback router: the full script byte for byte,
// a differential that has nothing to send, a changed device, a refused
// upload that must leave the stored configuration alone, and the menu command.
#include "network/MikrotikWysylka.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikLogi.h"
#include "network/NetworkHooks.h"
#include "platform/FtpClient.h"
#include "tests/network/MikrotikIsp.h"
#include "tests/support/HttpStub.h"
#include "tests/support/RouterStubs.h"

#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads an expected script from tests/data/mikrotik under the source tree. A file that cannot be
// opened yields the bytes "missing golden file", so the comparison fails with that text in its
// output instead of comparing against an empty array.
QByteArray golden(const char* name)
{
    QFile f(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/mikrotik/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing golden file");
}

} // namespace

// Fixture for sends to Router. SetUp records every status text a send reports into m_status, so
// tests read the last one. TearDown puts the hooks back and drops the shared FTP connection before
// the base fixture is torn down.
class MikrotikSend : public MikrotikIspTest
{
protected:
    void SetUp() override
    {
        MikrotikIspTest::SetUp();
        if (HasFatalFailure()) return;
        // Level 1 is the level settings are written at (registerUp below drops to it for that);
        // tests that raise it set it back in their TearDown.
        OperatorRightsLevel = 1;
        // Saved before the hook is replaced: the new lambda captures this, and TearDown's restore
        // keeps it from outliving the fixture.
        m_savedHooks = NetworkHooks();
        NetworkHooks().sendStatusText = [this](const QString& t) { m_status << t; };
    }
    void TearDown() override
    {
        NetworkHooks() = m_savedHooks;
        SharedFtpClient().Disconnect();
        MikrotikIspTest::TearDown();
    }
    void send(bool full)
    {
        // Always Router; the multi-router tests go through MikrotikSendCommand instead.
        SelectRouter(Router);
        SendMikrotikConfig(full);
    }
    // The stored command lines, without the rows of the queue files.
    QStringList stored()
    {
        // Ordered by MC_INDEX, so equality checks see the rows in the order they were stored;
        // tests that expect another order sort both sides first.
        return S()->GetQueryValuesAsList(QStringLiteral("select MC_P1 from MTconf where MC_INDEXMT=:p1 and "
                                                        "MC_SEKCJA not in ('queuesD', 'queuesN') order by "
                                                        "MC_INDEX"),
                                         {Router});
    }
    void pointAt(const TFtpRouterStub& router)
    {
        // The statement has no where clause, so every MTRouter row gets the stub's port.
        S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_PORT=:p1"),
                       {QString::number(router.Port())});
    }
    QStringList m_status;
    TNetworkHooks m_savedHooks;
};

// Compares the three uploaded files byte for byte with the golden files; the MIKROTIK_SKRYPTADD
// line has to appear in full.auto.rsc for the first comparison to hold.
TEST_F(MikrotikSend, FullScriptArrivesAsTheGoldenFiles)
{
    TFtpRouterStub router(QStringLiteral("full"), QStringLiteral("admin"), QStringLiteral("tajne"),
                          QStringLiteral("  Script file loaded and executed successfully"));
    MakeIsp(router.Port());
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_SKRYPTADD=:p1"),
                   {QStringLiteral("/system note set note=\"Orlix\"\r\n")});
    send(true);
    EXPECT_EQ(router.File(QStringLiteral("config.auto.rsc")), golden("full.auto.rsc"));
    EXPECT_EQ(router.File(QStringLiteral("config.queuesD.rsc")), golden("queuesD.rsc"));
    EXPECT_EQ(router.File(QStringLiteral("config.queuesN.rsc")), golden("queuesN.rsc"));
    EXPECT_TRUE(router.Has(QStringLiteral("config.auto.log")));
    // The router runs the script as it arrives: the queue files it may use are there before it.
    EXPECT_EQ(router.Uploads(), (QStringList{"config.queuesD.rsc", "config.queuesN.rsc", "config.auto.rsc"}));
    ASSERT_FALSE(m_status.isEmpty());
    // The status must begin with the accepted-send text followed by today's date as yyyy-MM-dd.
    EXPECT_TRUE(m_status.last().startsWith(QStringLiteral("Wysłano konfiguracje MT: ") +
                                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))))
        << m_status.last().toStdString();
    // Stored without the removal headers, closed by the end row.
    const QStringList lines = stored();
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral(":foreach")));
    EXPECT_EQ(lines.last(), QStringLiteral("#END#"));
    // OstatniaWysylkaMikroTik is written by a send that ends this way, and by a skipped one too
    // (next test), but left as it was by a refused or stopped one (later tests).
    EXPECT_FALSE(ReadIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QString()).isEmpty());
}

TEST_F(MikrotikSend, UnchangedDifferentialSendsNothing)
{
    TFtpRouterStub router(QStringLiteral("skip"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    send(true);
    // The full send's script is removed so that its absence afterwards shows the differential
    // uploaded nothing. The setting and status list are cleared so what follows comes from the
    // differential alone.
    QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
    WriteIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QString());
    m_status.clear();
    send(false);
    EXPECT_FALSE(router.Has(QStringLiteral("config.auto.rsc")));
    ASSERT_FALSE(m_status.isEmpty());
    EXPECT_TRUE(m_status.last().startsWith(QStringLiteral("Pominięta konfiguracja MT: ") +
                                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))))
        << m_status.last().toStdString();
    EXPECT_FALSE(ReadIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QString()).isEmpty());
}

// A line stored twice (an earlier send cut short) that is still built once
// stays on the router: no removal of its object goes out.
TEST_F(MikrotikSend, LineStoredTwiceAndStillBuiltIsKept)
{
    TFtpRouterStub router(QStringLiteral("twice"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    send(true);
    // Copies the stored row with an id and the lowest MC_INDEX into a new row with the same
    // section, id, line and router.
    S()->ExecQuery(
        QStringLiteral("insert into MTconf (MC_ID, MC_SEKCJA, MC_P1, MC_INDEXMT) select MC_ID, "
                       "MC_SEKCJA, MC_P1, MC_INDEXMT from MTconf where MC_INDEXMT=:p1 and MC_ID<>'' "
                       "order by MC_INDEX limit 1"),
        {Router});
    QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
    send(false);
    // No file at all: neither a removal nor any other line went out.
    EXPECT_FALSE(router.Has(QStringLiteral("config.auto.rsc")))
        << router.File(QStringLiteral("config.auto.rsc")).toStdString();
}

TEST_F(MikrotikSend, ChangedMacTravelsAsRemovalThenNewLine)
{
    TFtpRouterStub router(QStringLiteral("diff"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    send(true);
    // Only device 15's MAC changes; the expected text below is the whole differential, in order.
    S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:99' where M_INDEX=15"));
    send(false);
    // Each changed object goes as a removal by its comment followed by its new add line, the ARP
    // entry first and then the DHCP lease, with the dynamic-lease and hazard-list removals
    // alongside.
    EXPECT_EQ(QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc"))),
              QStringLiteral(
                  "/ip arp remove [/ip arp find comment=orlix4sql_15]\r\n"
                  "/ip arp add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:99 interface=ether2 "
                  "comment=orlix4sql_15\r\n"
                  "/ip dhcp-server lease remove [find dynamic]\r\n"
                  "/ip dhcp-server lease remove [/ip dhcp-server lease find comment=orlix4sql_15]\r\n"
                  "/ip dhcp-server lease add address=10.0.0.2 mac-address=00:1A:2B:3C:4D:99 "
                  "server=ether2 comment=orlix4sql_15\r\n"
                  "/ip firewall address-list remove [/ip firewall address-list find list=\"hazard\"]\r\n"));

    // A public address taken away: one NAT removal for the two rules, one address removal.
    S()->ExecQuery(QStringLiteral("update Mac set M_PUBIP='' where M_INDEX=17"));
    send(false);
    const QString script = QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")));
    EXPECT_EQ(script.count(QStringLiteral(":if ([/ip firewall nat find comment=orlix4sql_17] != \"\" )")), 1)
        << script.toStdString();
    EXPECT_TRUE(
        script.contains(QStringLiteral("/ip address remove [/ip address find comment=orlix4sql_17]")));

    // A new subscriber queue under the parent: the parent, when new too, comes first.
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_LACZEUPTXT='2M'"));
    S()->ExecQuery(QStringLiteral("update Mac set M_IP='10.0.0.9' where M_INDEX=18"));
    send(false);
    const QString next = QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")));
    // indexOf returns -1 when a text is missing, so parent >= 0 together with child > parent
    // requires both lines and the parent first.
    const qsizetype parent = next.indexOf(QStringLiteral("name=global"));
    const qsizetype child = next.indexOf(QStringLiteral("target=10.0.0.9/32"));
    EXPECT_TRUE(parent >= 0 && child > parent) << next.toStdString();
}

TEST_F(MikrotikSend, DifferentialSendsStoreWhatAFullSendWould)
{
    TFtpRouterStub router(QStringLiteral("store"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    send(true);
    // A changed line, a vanished device and a new public address, one send each.
    S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:99' where M_INDEX=15"));
    send(false);
    S()->ExecQuery(QStringLiteral("update Mac set M_CZYDODACDOMT=0 where M_INDEX=18"));
    send(false);
    S()->ExecQuery(QStringLiteral("update Mac set M_PUBIP='' where M_INDEX=17"));
    send(false);
    // What the three differentials stored is compared with what a full send stores for the same
    // database. Both lists are sorted, so only their contents must match, not their MC_INDEX
    // order.
    QStringList afterDiffs = stored();
    send(true);
    QStringList afterFull = stored();
    afterDiffs.sort();
    afterFull.sort();
    EXPECT_EQ(afterDiffs, afterFull);
    // Nothing left to send: the stored lines are what the router has.
    QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
    // 98 is stored after this send, so changing back to 99 differs from the stored line and must
    // travel, although 99 was stored two sends earlier.
    S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:98' where M_INDEX=15"));
    send(false);
    S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:99' where M_INDEX=15"));
    send(false);
    EXPECT_TRUE(QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))
                    .contains(QStringLiteral("mac-address=00:1A:2B:3C:4D:99")))
        << "a line back to an earlier value travels again";
}

TEST_F(MikrotikSend, RefusedUploadLeavesTheStoredConfiguration)
{
    TFtpRouterStub router(QStringLiteral("ok"), QStringLiteral("admin"), QStringLiteral("tajne"));
    // The true argument is what makes this stub refuse the upload; it is given no log text.
    TFtpRouterStub refusing(QStringLiteral("refused"), QStringLiteral("admin"), QStringLiteral("tajne"),
                            QString(), true);
    MakeIsp(router.Port());
    send(true);
    const QStringList before = stored();
    // A fixed old value, so an untouched setting after the refused send can be told from a
    // rewritten one.
    const QString last = QStringLiteral("2001-01-01 00:00:00");
    WriteIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), last);

    S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:99' where M_INDEX=15"));
    pointAt(refusing);
    send(false);
    // The stored rows equal those from before the send: nothing of the refused differential was
    // stored.
    EXPECT_EQ(stored(), before);
    ASSERT_FALSE(m_status.isEmpty());
    EXPECT_TRUE(m_status.last().startsWith(QStringLiteral("Błąd przy połączeniu 127.0.0.1 ")))
        << m_status.last().toStdString();
    EXPECT_EQ(ReadIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QString()), last);
    // Exactly one Log row carries the connection error for the refused send.
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                    {QStringLiteral("%Centrum MikroTik - Błąd przy połączeniu 127.0.0.1 %")}),
        1);

    // The change the router never got travels with the next send.
    pointAt(router);
    send(false);
    EXPECT_TRUE(QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))
                    .contains(QStringLiteral("mac-address=00:1A:2B:3C:4D:99")));
    EXPECT_NE(stored(), before);
}

TEST_F(MikrotikSend, QuotedLoginKeepsItsLineAndId)
{
    TFtpRouterStub router(QStringLiteral("quoted"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    // A login with a space and a semicolon, and a password holding a quote and the text
    // comment=orlix4sql_1; the expected line quotes both values, escapes the quote, and ends with
    // comment=orlix4sql_18.
    S()->ExecQuery(QStringLiteral("update Mac set M_LOGIN=:p1, M_HASLO=:p2 where M_INDEX=18"),
                   {QStringLiteral("a b;c"), QStringLiteral("x\"y comment=orlix4sql_1")});
    send(true);
    EXPECT_TRUE(QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))
                    .contains(QStringLiteral(
                        " name=\"a b;c\" password=\"x\\\"y comment=orlix4sql_1\" profile=abonent "
                        "service=pppoe comment=orlix4sql_18\r\n")));
    // MC_ID follows the device, orlix4sql_18, not the comment= text inside the password.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select MC_ID from MTconf where MC_SEKCJA='pppoe'")),
              QStringLiteral("orlix4sql_18"));
    // Compared unchanged next time: nothing to send.
    QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
    // The stored quoted line must compare equal to the rebuilt one, or this differential would
    // upload it again.
    send(false);
    EXPECT_FALSE(router.Has(QStringLiteral("config.auto.rsc")));
    // A changed password removes the account by its own id.
    S()->ExecQuery(QStringLiteral("update Mac set M_HASLO='nowe' where M_INDEX=18"));
    send(false);
    // The script opens with the dynamic-lease removal, then removes the secret by orlix4sql_18,
    // the device's own comment.
    EXPECT_TRUE(
        QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))
            .startsWith(QStringLiteral("/ip dhcp-server lease remove [find dynamic]\r\n"
                                       "/ppp secret remove [/ppp secret find comment=orlix4sql_18]\r\n")));
}

TEST_F(MikrotikSend, ChangeOfLetterCaseTravels)
{
    // RouterOS passwords tell upper from lower case: such a change is a change.
    TFtpRouterStub router(QStringLiteral("case"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    send(true);
    S()->ExecQuery(QStringLiteral("update Mac set M_HASLO='K0T3K' where M_INDEX=18"));
    send(false);
    const QString script = QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")));
    const qsizetype removal =
        script.indexOf(QStringLiteral("/ppp secret remove [/ppp secret find comment=orlix4sql_18]\r\n"));
    const qsizetype added = script.indexOf(QStringLiteral(" password=K0T3K "));
    // indexOf gives -1 for a missing line, so removal >= 0 with added > removal requires both
    // lines and the removal first.
    EXPECT_TRUE(removal >= 0 && added > removal) << script.toStdString();
    const QString stored = this->stored().join(QLatin1Char('\n'));
    EXPECT_TRUE(stored.contains(QStringLiteral(" password=K0T3K "))) << stored.toStdString();
    // The stored line keeps the letters as sent, not a lower-cased form.
    EXPECT_FALSE(stored.contains(QStringLiteral(" password=k0t3k "))) << stored.toStdString();
}

TEST_F(MikrotikSend, FirstDifferentialSendsEverythingWithoutHeaders)
{
    TFtpRouterStub router(QStringLiteral("first"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    // With nothing stored yet for this router, this differential is its first send.
    send(false);
    const QString script = QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")));
    // No :foreach removal headers, yet the INF_3 object is there: everything built went out, and
    // the lines were stored afterwards.
    EXPECT_FALSE(script.contains(QStringLiteral(":foreach")));
    EXPECT_TRUE(script.contains(QStringLiteral("comment=orlix4sql_INF_3")));
    EXPECT_FALSE(stored().isEmpty());
}

TEST_F(MikrotikSend, MenuCommandsAndTheRebuildSetting)
{
    TFtpRouterStub router(QStringLiteral("menu"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    // The rebuild setting starts at 1; the passes below expect 2, then 0, then 0.
    WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), 1);
    // Answers yes to every question so the command goes on, while the shown texts are recorded for
    // the checks.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    struct Step
    {
        const char* question;
        bool rebuildLines;
        int settingAfter;
    } steps[] = {
        {"Czy chcesz wysłać pełną konfigurację MikroTik?", true, 2},
        {"Czy chcesz wysłać pełną konfigurację MikroTik?", false, 0},
        {"Czy chcesz wysłać różnicową konfigurację MikroTik?", false, 0},
    };
    // Each pass removes the last script, so a missing file means nothing was uploaded, and clears
    // the recorded messages, so first() is this pass's question.
    for (const Step& s : steps) {
        TMD::ClearRecorded();
        QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
        if (s.settingAfter == 0 && !s.rebuildLines)
            S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:98' where M_INDEX=16"));
        // Called with false each time; by the table, the first question asks for a full send in
        // the first two passes and for a differential one in the third.
        MikrotikSendCommand(false);
        ASSERT_FALSE(TMD::Recorded().isEmpty());
        EXPECT_EQ(TMD::Recorded().first().text, QString::fromUtf8(s.question));
        // The wipe-all ARP line travels only in the first pass, while the setting was 1; that pass
        // leaves it at 2, and the second full send goes without the line and leaves 0.
        EXPECT_EQ(QString::fromLatin1(router.File(QStringLiteral("config.auto.rsc")))
                      .contains(QStringLiteral("/ip arp remove [/ip arp find]\r\n")),
                  s.rebuildLines)
            << s.question;
        // Default -1, so a missing setting fails the check instead of passing as 0.
        EXPECT_EQ(ReadIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), -1), s.settingAfter);
    }
    // An inactive router is left alone.
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_CZYAKTYWNY=0"));
    QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
    MikrotikSendCommand(true);
    EXPECT_FALSE(router.Has(QStringLiteral("config.auto.rsc")));
}

// RouterOS stops a script at its first failing line: the stored configuration
// stays as it was, the router's line is shown, and the next differential
// sends the whole change again; a success log stores it.
TEST_F(MikrotikSend, ARouterThatStopsAtALineKeepsTheStoredConfiguration)
{
    TFtpRouterStub router(QStringLiteral("stops"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(router.Port());
    send(true);
    const QStringList before = stored();
    const QString last = QStringLiteral("2001-01-01 00:00:00");
    WriteIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), last);
    QColor lamp;
    // Keeps the last lamp colour shown; the stopped script must leave it red.
    NetworkHooks().indicatorShow = [&lamp](const QColor& c, const QString&) { lamp = c; };

    // The stub writes this as the script's log: the failure text, then the line it stopped at.
    router.SetLogText(QStringLiteral("failure: already have such address\r\nline 4\r\n"));
    S()->ExecQuery(QStringLiteral("update Mac set M_MAC='00:1A:2B:3C:4D:99' where M_INDEX=15"));
    // Device 50 is added next to the MAC change, so the script holds both a changed object and a
    // new one.
    AddDevice(3, Router, QStringLiteral("10.0.0.50"), QStringLiteral("00:1A:2B:3C:4D:50"),
              {{QStringLiteral("M_INDEX"), 50},
               {QStringLiteral("M_INDEXINTERFACE"), Ether2},
               {QStringLiteral("M_INDEXAUTORYZACJA"), Dhcp}});
    send(false);
    // The lines before the refused one ran: every object of the script is marked as not
    // known, the rest stays as stored.
    QStringList plain;
    // Lines without the #NIEZNANY# marker must all have been stored before the send; only marked
    // lines may be new.
    for (const QString& line : stored())
        if (!line.startsWith(QStringLiteral("#NIEZNANY# "))) plain << line;
    for (const QString& line : plain)
        EXPECT_TRUE(before.contains(line)) << line.toStdString();
    EXPECT_TRUE(stored().contains(QStringLiteral(
        "#NIEZNANY# /ip arp add address=10.0.0.50 mac-address=00:1A:2B:3C:4D:50 interface=ether2 "
        "comment=orlix4sql_50")))
        << stored().join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(m_status.isEmpty());
    // The status joins the log's two lines with one space.
    EXPECT_EQ(m_status.last(),
              QStringLiteral("Błąd konfiguracji MT: failure: already have such address line 4"));
    // QColor(255, 0, 0) is the error lamp; the waiting lamp in a later test must differ from it.
    EXPECT_EQ(lamp, QColor(255, 0, 0));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QString()), last);
    // One Log row carries the router's two lines, followed by " (".
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
            {QStringLiteral(
                "%Centrum MikroTik - Błąd konfiguracji: failure: already have such address line 4 (%")}),
        1);
    // Kept to compare with what the next, accepted send uploads.
    const QByteArray refused = router.File(QStringLiteral("config.auto.rsc"));
    // A new object is removed before it is added: the stopped script may have added it.
    const QString text = QString::fromLatin1(refused);
    const qsizetype removal =
        text.indexOf(QStringLiteral("/ip arp remove [/ip arp find comment=orlix4sql_50]\r\n"
                                    "/ip arp add address=10.0.0.50 "));
    EXPECT_GE(removal, 0) << text.toStdString();

    // The same change goes again, and this time the router takes it.
    router.SetLogText(QStringLiteral("  Script file loaded and executed successfully\r\n"));
    send(false);
    // Splits on CRLF and sorts, so the comparison ignores line order; the empty piece after the
    // final CRLF appears on both sides.
    const auto lines = [](const QByteArray& script) {
        QStringList l = QString::fromLatin1(script).split(QStringLiteral("\r\n"));
        l.sort();
        return l;
    };
    // The accepted send carries the same lines as the stopped one, since the change was not stored
    // in between.
    EXPECT_EQ(lines(router.File(QStringLiteral("config.auto.rsc"))), lines(refused));
    EXPECT_NE(stored(), before);
    EXPECT_TRUE(m_status.last().startsWith(QStringLiteral("Wysłano konfiguracje MT: ")))
        << m_status.last().toStdString();
    EXPECT_NE(ReadIniString(0, QStringLiteral("OstatniaWysylkaMikroTik"), QString()), last);
    // A third differential after the accepted one finds nothing left to upload.
    QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
    send(false);
    EXPECT_FALSE(router.Has(QStringLiteral("config.auto.rsc")));
}

// ---------------------------------------------------------------- never half-configured

namespace {

// Log text the stub writes for a script it takes whole.
const char* const kAccepted = "  Script file loaded and executed successfully\r\n";
// Log text for a script stopped at its third line, the failure first and the line number after it.
const char* const kStoppedAtLine3 = "failure: already have such address\r\nline 3\r\n";

// One run of the menu command and what it must show.
struct TSendStep
{
    bool full;            // the command chosen
    const char* log;      // the router's answer to the script; "" writes an empty log
    const char* status;   // the start of the status text the send ends with
    bool wipesEverything; // the rebuild lines: every queue, ARP entry, lease and secret, hand-made too
    bool allLines;        // every line of a full build travels, its removal headers first
};

// A scenario's operator level and starting rebuild setting, then steps run in order on one stub,
// each seeing what the earlier ones stored.
struct TSendScenario
{
    const char* name;
    int level;   // the operator's rights level
    int rebuild; // MikroTikPrzebudowa_4_23 before the first send
    std::vector<TSendStep> steps;
};

} // namespace

class MikrotikRouterNeverHalfConfigured : public MikrotikSend
{
protected:
    void TearDown() override
    {
        MikrotikConfirmTimeoutMs = 15000;
        MikrotikConfirmPerLineUs = 2000;
        SetMikrotikAwaitingConfirmation(QStringLiteral("127.0.0.1"), false);
        OperatorRightsLevel = 1;
        MikrotikSend::TearDown();
    }
    // Splits a script into its CRLF lines, dropping empty ones, so a trailing CRLF adds no entry.
    static QStringList lines(const QByteArray& script)
    {
        return QString::fromLatin1(script).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

TEST_F(MikrotikRouterNeverHalfConfigured, EverySendLeavesTheRouterWholeOrSaysWhatComesNext)
{
    // The status ends with this suffix after a full send whose log was not the accepted text; that
    // same step must leave MikrotikFullSendDue set.
    const QString fullDue =
        QStringLiteral(" - Stan routera nieznany: następna wysyłka konfiguracji MT będzie pełna");
    const TSendScenario scenarios[] = {
        {"a full send stopped half-way is followed by a full one",
         1,
         0,
         {{true, kAccepted, "Wysłano konfiguracje MT: ", false, true},
          {true, kStoppedAtLine3, "Błąd konfiguracji MT: failure: already have such address line 3 - Stan",
           false, true},
          {false, kAccepted, "Wysłano konfiguracje MT: ", false, true},
          {false, kAccepted, "Pominięta konfiguracja MT: ", false, false}}},
        {"a level-3 operator's rebuild happens once",
         3,
         1,
         {{false, kAccepted, "Wysłano konfiguracje MT: ", true, true},
          {false, kAccepted, "Wysłano konfiguracje MT: ", false, true},
          {false, kAccepted, "Pominięta konfiguracja MT: ", false, false}}},
        {"an unconfirmed full send is waited for, then followed by a full one",
         1,
         0,
         {{true, "", "Brak jeszcze potwierdzenia konfiguracji MT: ", false, true},
          {false, kAccepted, "Wysłano konfiguracje MT: ", false, true}}},
    };
    QStringList every; // the lines of an accepted full build of this office
    {
        // Its own stub inside a block, destroyed before the scenarios. Requiring more than 20
        // lines keeps the whole-build check from passing on a near-empty build.
        TFtpRouterStub router(QStringLiteral("whole-reference"), QStringLiteral("admin"),
                              QStringLiteral("tajne"));
        MakeIsp(router.Port());
        send(true);
        every = lines(router.File(QStringLiteral("config.auto.rsc")));
        ASSERT_GT(every.size(), 20);
    }
    // Yes to every question; 600 ms and no per-line time make a send with no log stop waiting
    // quickly.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    MikrotikConfirmTimeoutMs = 600;
    MikrotikConfirmPerLineUs = 0;
    for (const TSendScenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // Each scenario starts with nothing stored and a fresh stub, so none inherits lines from
        // the one before.
        S()->ExecQuery(QStringLiteral("delete from MTconf"));
        TFtpRouterStub router(QStringLiteral("whole"), QStringLiteral("admin"), QStringLiteral("tajne"));
        pointAt(router);
        // The setting is written at level 1, then the scenario's level applies to its sends.
        OperatorRightsLevel = 1;
        WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), sc.rebuild);
        OperatorRightsLevel = sc.level;
        int n = 0;
        for (const TSendStep& step : sc.steps) {
            SCOPED_TRACE(++n);
            router.SetLogText(QString::fromLatin1(step.log));
            QFile::remove(router.Root() + QStringLiteral("/config.auto.rsc"));
            m_status.clear();
            MikrotikSendCommand(step.full);
            ASSERT_FALSE(m_status.isEmpty());
            EXPECT_TRUE(m_status.last().startsWith(QString::fromUtf8(step.status)))
                << m_status.last().toStdString();
            // A file that is absent reads as empty, so sent is empty when nothing was uploaded.
            const QStringList sent = lines(router.File(QStringLiteral("config.auto.rsc")));
            EXPECT_EQ(sent.contains(QStringLiteral("/ip arp remove [/ip arp find]")), step.wipesEverything);
            // Whole only when something arrived and every line of the reference build is in it; a
            // skipped send counts as not whole.
            bool whole = !sent.isEmpty();
            for (const QString& l : every)
                whole = whole && sent.contains(l);
            EXPECT_EQ(whole, step.allLines);
            // Unknown only for a full send whose log is not the accepted text: step 2 of the first
            // scenario (stopped) and step 1 of the third (empty log).
            const bool unknown = QString::fromUtf8(step.log) != QLatin1String(kAccepted) && step.full;
            EXPECT_EQ(m_status.last().endsWith(fullDue), unknown) << m_status.last().toStdString();
            EXPECT_EQ(MikrotikFullSendDue(Router), unknown);
        }
    }
    // Two Log rows, one for each of those two steps; Log is not cleared between scenarios, so the
    // count covers all three.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                          {QStringLiteral("%Stan routera nieznany: następna wysyłka%")}),
              2);
}

// "No confirmation yet" is not a refusal: its own words and lamp, the stored
// lines wait, and the state poll turns the lamp green when the log comes.
TEST_F(MikrotikRouterNeverHalfConfigured, AnUnconfirmedSendTurnsGreenWhenTheLogArrives)
{
    // Constructed with no log text, so the script is left unconfirmed.
    TFtpRouterStub router(QStringLiteral("late"), QStringLiteral("admin"), QStringLiteral("tajne"),
                          QString());
    MakeIsp(router.Port());
    // 500 ms and no per-line time, so the send stops waiting quickly.
    MikrotikConfirmTimeoutMs = 500;
    MikrotikConfirmPerLineUs = 0;
    std::vector<std::pair<QColor, QString>> lamp;
    NetworkHooks().indicatorShow = [&lamp](const QColor& c, const QString& hint) {
        lamp.push_back({c, hint});
    };
    send(false);
    ASSERT_FALSE(lamp.empty());
    // The lamp for a send still waiting: the send's last lamp must have this colour, and it must
    // not be the error red.
    const TIndicatorLook waiting = MikrotikAwaitingLook();
    EXPECT_EQ(lamp.back().first, waiting.Color);
    EXPECT_NE(waiting.Color, QColor(255, 0, 0));
    EXPECT_TRUE(m_status.last().startsWith(QStringLiteral("Brak jeszcze potwierdzenia konfiguracji MT: ")));
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                    {QStringLiteral("%Centrum MikroTik - brak jeszcze potwierdzenia%")}),
        1);
    EXPECT_TRUE(stored().isEmpty()) << "stored only once the router confirms";

    // Host, port, user and password of the stub, as the state poll is given them.
    const TRouterFtp ftp{QStringLiteral("127.0.0.1"), QString::number(router.Port()), QStringLiteral("admin"),
                         QStringLiteral("tajne")};
    // Clears the recorded lamps, runs one poll, lets queued events run, and returns the last
    // colour shown, or an invalid QColor when none was shown.
    const auto poll = [&] {
        lamp.clear();
        MikrotikStatusThreadProc(ftp, true);
        QCoreApplication::processEvents();
        return lamp.empty() ? QColor() : lamp.back().first;
    };
    EXPECT_EQ(poll(), waiting.Color) << "still running: waiting, not failed";
    // Writes the accepted log by hand where the router leaves it; the next poll must turn the lamp
    // green and clear the awaiting mark.
    QFile log(router.Root() + QStringLiteral("/config.auto.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    log.write(kAccepted);
    log.close();
    EXPECT_EQ(poll(), QColor(0, 255, 0));
    EXPECT_FALSE(MikrotikAwaitingConfirmation(QStringLiteral("127.0.0.1")));
}

TEST(MikrotikConfirmWait, GrowsWithTheScriptUpToItsLimit)
{
    const std::pair<qint64, qint64> cases[] = {{0, 15000}, {10, 15020}, {50000, 115000}, {1000000, 300000}};
    for (const auto& [lines, ms] : cases)
        EXPECT_EQ(MikrotikConfirmWaitMs(lines), ms) << lines;
}

TEST_F(MikrotikSend, TheCommandWithoutAnActiveRouterSaysSoAndLogsIt)
{
    // MakeIsp is not called here, so there is no router at all; exactly one message and one Log
    // row must say so.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    TMD::ClearRecorded();
    MikrotikSendCommand(false);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(
        TMD::Recorded().first().text,
        QStringLiteral("Konfiguracja MikroTik nie została wysłana: brak aktywnego routera MikroTik. Dodaj "
                       "router w konfiguracji programu (zakładka MikroTik) i zaznacz go jako aktywny."));
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                    {QStringLiteral("%MikroTik - konfiguracja nie została wysłana: brak "
                                                    "aktywnego routera%")}),
        1);
}

// ---------------------------------------------------------------- the command over several routers

namespace {

// Where the command finds the router "Centrum" at one step.
enum class TRouterThere
{
    Answers,    // a router that takes the files and confirms
    Cuts,       // its line breaks after cutBytes of every upload
    ClosedPort, // nothing listens
    NoPassword  // the router's row has no password: nothing is built
};

// What reaches Centrum at one step.
enum class TArrives
{
    Nothing,
    Cut,
    Whole
};

// One menu command run, and what Centrum and the second router must show after it.
struct TCommandStep
{
    bool full; // the command chosen
    TRouterThere there;
    int cutBytes;
    bool registerUp;  // the register's stand-in answers (the copy is old enough to be refreshed)
    TArrives arrives; // at Centrum
    int hazardLines;  // Centrum's list: -1 left out of the script, else the entries after its removal
    bool told;        // the operator was told the list was left out
    bool fullSend;    // Centrum's script is a full one
    bool wipe;        // ... with the rebuild's wipe-all lines
    bool fullDue;     // Centrum is marked for a full send afterwards
    int step;         // Centrum's rebuild step afterwards
    int secondStep;   // the second router's rebuild step afterwards
};

struct TCommandScenario
{
    std::string name;
    int rebuild; // MikroTikPrzebudowa_4_23 at the start
    std::vector<TCommandStep> steps;
};

constexpr int kDomains = 30;
// Short names for the scenario tables.
const TArrives kNothing = TArrives::Nothing, kCut = TArrives::Cut, kWhole = TArrives::Whole;
const TRouterThere kAnswers = TRouterThere::Answers, kCuts = TRouterThere::Cuts,
                   kClosed = TRouterThere::ClosedPort, kNoPassword = TRouterThere::NoPassword;

} // namespace

class MikrotikSendCommandOverRouters : public MikrotikSend
{
protected:
    void SetUp() override
    {
        MikrotikSend::SetUp();
        if (HasFatalFailure()) return;
        QDir().mkpath(m_web.path() + QStringLiteral("/api/Register"));
        // Enough domains that a differential script is longer than the queue files.
        QByteArray entries;
        // Entries numbered 1 to kDomains, one per CRLF line.
        for (int i = 1; i <= kDomains; ++i)
            entries += QStringLiteral("<PozycjaRejestru Lp=\"%1\"><AdresDomeny>www.kasyno%1.pl</AdresDomeny>"
                                      "<DataWpisu>2017-07-01T00:00:00</DataWpisu></PozycjaRejestru>\r\n")
                           .arg(i)
                           .toLatin1();
        writeWeb(QStringLiteral("/api/Register/index.html"),
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Rejestr>\r\n" + entries + "</Rejestr>\r\n");
        // A modification date later than any stored copy, so every build sees the register as
        // changed.
        writeWeb(QStringLiteral("/api/Register/ModificationDate"),
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DataModyfikacji>2099-01-01T00:00:00"
                 "</DataModyfikacji>\r\n");
        TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
        MikrotikConfirmTimeoutMs = 600;
        MikrotikConfirmPerLineUs = 0;
    }
    void TearDown() override
    {
        MikrotikConfirmTimeoutMs = 15000;
        MikrotikConfirmPerLineUs = 2000;
        OperatorRightsLevel = 1;
        MikrotikSend::TearDown();
    }
    // ASSERT_TRUE returns from this helper on a failed open, not from the test.
    void writeWeb(const QString& name, const QByteArray& body)
    {
        QFile f(m_web.path() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }
    void registerUp(bool up)
    {
        m_register.reset();
        QString url = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
        if (up) {
            m_register = std::make_unique<THttpStub>(m_web.path(), THttpStub::Tls);
            url = m_register->Url();
        }
        // A setting: the administrator's to write.
        const int level = std::exchange(OperatorRightsLevel, 1);
        WriteIniString(0, QStringLiteral("RejestrHazardowyAdres"), url);
        OperatorRightsLevel = level;
        // Older than three hours and the register changed since: every build asks it.
        S()->ExecQuery(QStringLiteral("update HazardDomeny set HD_DATAWPISU=now() - interval 4 hour where "
                                      "HD_ADRESDOMENY='Aktualizacja'"));
    }
    // Listens on a port the system picks, reads its number, and closes on return, so nothing
    // listens there afterwards.
    static int closedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }
    // Port and password of one router; an empty password is the NoPassword case.
    void setRouter(int router, int port, const QString& password)
    {
        S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_PORT=:p1, MIKROTIK_HASLO=:p2 where "
                                      "MIKROTIK_INDEX=:p3"),
                       {QString::number(port), password, router});
    }
    int domainsInCopy()
    {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from HazardDomeny where HD_INDEX>0"));
    }
    static QStringList lines(const QByteArray& script)
    {
        return QString::fromLatin1(script).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QTemporaryDir m_web;
    std::unique_ptr<THttpStub> m_register;
};

// The menu command over two routers, Centrum sending the gambling-domain list
// and Zachód not: the list is never emptied on Centrum (the register stand-in
// down or not), a transfer cut after any number of bytes makes the next send a
// full one, and the rebuild after the upgrade moves on for a router only when
// that router confirmed its send.
TEST_F(MikrotikSendCommandOverRouters, EveryRouterEndsWholeOrMarkedWhateverFails)
{
    // The line that empties Centrum's hazard list before its entries; it is present exactly when
    // the list travels.
    const QString removal =
        QStringLiteral("/ip firewall address-list remove [/ip firewall address-list find list=\"hazard\"]");
    const QString wipe = QStringLiteral("/ip arp remove [/ip arp find]");
    // A :foreach header; exactly one of them marks a full script.
    const QString fullHeader = QStringLiteral(":foreach i in=[/ip arp find] do=");
    // Fields in TCommandStep order: full, there, cutBytes, registerUp, arrives, hazardLines, told,
    // fullSend, wipe, fullDue, step, secondStep. In the closed-port scenario, with rebuild 1,
    // Centrum stays at step 1 while the second router, which confirmed, moves to 2. The next send
    // takes Centrum to 2 and the second router to 0, and Centrum reaches 0 one send later.
    std::vector<TCommandScenario> scenarios = {
        {"the list survives a register that stops answering",
         0,
         {{true, kAnswers, 0, true, kWhole, kDomains, false, true, false, false, 0, 0},
          {false, kAnswers, 0, false, kWhole, kDomains, false, false, false, false, 0, 0},
          {false, kAnswers, 0, false, kWhole, kDomains, false, false, false, false, 0, 0},
          {false, kAnswers, 0, true, kWhole, kDomains, false, false, false, false, 0, 0}}},
        {"a register that never answered: the list stays out and the operator is told",
         0,
         {{true, kAnswers, 0, false, kWhole, -1, true, true, false, false, 0, 0},
          // Nothing else changed: without the list the differential has nothing to send.
          {false, kAnswers, 0, false, kNothing, -1, true, false, false, false, 0, 0},
          {false, kAnswers, 0, true, kWhole, kDomains, false, false, false, false, 0, 0}}},
        {"a closed port leaves the rebuild step where it was",
         1,
         {{false, kClosed, 0, true, kNothing, kDomains, false, true, true, false, 1, 2},
          {false, kAnswers, 0, true, kWhole, kDomains, false, true, true, false, 2, 0},
          {false, kAnswers, 0, true, kWhole, kDomains, false, true, false, false, 0, 0},
          {false, kAnswers, 0, true, kWhole, kDomains, false, false, false, false, 0, 0}}},
        {"a router without a password leaves the rebuild step where it was",
         1,
         {{false, kNoPassword, 0, true, kNothing, kDomains, false, true, true, false, 1, 2},
          {false, kAnswers, 0, true, kWhole, kDomains, false, true, true, false, 2, 0}}},
    };
    // Every upload cut after so many bytes: in the day queues (the script never
    // leaves), early and late in the script. A full send and a differential one.
    for (const int cut : {100, 1000, 2000})
        for (const bool full : {true, false})
            scenarios.push_back(
                {std::string(full ? "a full" : "a differential") + " send cut after " + std::to_string(cut) +
                     " bytes",
                 0,
                 {{true, kAnswers, 0, true, kWhole, kDomains, false, true, false, false, 0, 0},
                  {full, kCuts, cut, true, cut < 500 ? kNothing : kCut, kDomains, false, full, false, true, 0,
                   0},
                  {false, kAnswers, 0, true, kWhole, kDomains, false, true, false, false, 0, 0},
                  {false, kAnswers, 0, true, kWhole, kDomains, false, false, false, false, 0, 0}}});

    // Centrum's stub lasts the whole test; MakeIsp is given its port, and Router is then set to
    // send the hazard list.
    TFtpRouterStub centrum(QStringLiteral("cmd-centrum"), QStringLiteral("admin"), QStringLiteral("tajne"));
    TFtpRouterStub zachod(QStringLiteral("cmd-zachod"), QStringLiteral("admin"), QStringLiteral("tajne"));
    MakeIsp(centrum.Port());
    S()->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_WYSLIJHAZARD=1 where MIKROTIK_INDEX=:p1"),
                   {Router});
    // Named after Centrum: its build comes second, after Centrum's had the list.
    const int second =
        AddRouter(QStringLiteral("Zachód"), zachod.Port(),
                  {{QStringLiteral("MIKROTIK_WYSLIJARP"), 1}, {QStringLiteral("MIKROTIK_CZYAKTYWNY"), 1}});
    // A device on the second router, so its build has a line of its own.
    AddDevice(3, second, QStringLiteral("10.5.0.2"), QStringLiteral("00:1A:2B:3C:5D:02"),
              {{QStringLiteral("M_INDEXINTERFACE"), Ether2}, {QStringLiteral("M_INDEXAUTORYZACJA"), Dhcp}});

    for (const TCommandScenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // Each scenario starts with nothing stored, no local copy of the list and no rebuild
        // settings, so copy below starts at 0.
        S()->ExecQuery(QStringLiteral("delete from MTconf"));
        S()->ExecQuery(QStringLiteral("delete from HazardDomeny"));
        S()->ExecQuery(QStringLiteral("delete from INI where I_IDENT like 'MikroTikPrzebudowa%'"));
        WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), sc.rebuild);
        // The operators who send are not administrators: the command's own state moves on for them too.
        OperatorRightsLevel = 3;
        int n = 0, copy = 0;
        for (const TCommandStep& step : sc.steps) {
            SCOPED_TRACE(++n);
            registerUp(step.registerUp);
            std::unique_ptr<TFtpRouterStub> cutting;
            int port = centrum.Port();
            // A cutting stub for this step only, with the accepted log text and the step's byte
            // limit; Centrum's row points at it until the next step.
            if (step.there == kCuts) {
                cutting = std::make_unique<TFtpRouterStub>(QStringLiteral("cmd-cut"), QStringLiteral("admin"),
                                                           QStringLiteral("tajne"),
                                                           QStringLiteral("  Script file loaded and executed "
                                                                          "successfully\r\n"),
                                                           false, step.cutBytes);
                port = cutting->Port();
            }
            if (step.there == kClosed) port = closedPort();
            // Port and password are set every step, so a closed port or an empty password lasts
            // only one step.
            setRouter(Router, port, step.there == kNoPassword ? QString() : QStringLiteral("tajne"));
            for (const TFtpRouterStub* r : {&centrum, &zachod})
                QFile::remove(r->Root() + QStringLiteral("/config.auto.rsc"));
            m_status.clear();
            TMD::ClearRecorded();
            MikrotikSendCommand(step.full);

            // Centrum's files are read from the cutting stub when the step had one.
            const TFtpRouterStub& at = cutting ? *cutting : centrum;
            const QByteArray script = at.File(QStringLiteral("config.auto.rsc"));
            // Any bytes at all count as arrived, a cut script included.
            EXPECT_EQ(!script.isEmpty(), step.arrives != kNothing) << script.size();
            if (step.there == kCuts) {
                // The router holds a file cut where the line broke: the day queues or the script.
                const QByteArray day = at.File(QStringLiteral("config.queuesD.rsc"));
                // Cut 100 ends inside the day-queue file, uploaded first, so the script never
                // arrives and that file holds 100 bytes; cuts 1000 and 2000 land in the script,
                // which then holds exactly that many bytes.
                EXPECT_EQ(step.arrives == kCut ? script.size() : day.size(), step.cutBytes);
                EXPECT_TRUE(
                    m_status.join(QLatin1Char('\n')).contains(QStringLiteral("Błąd przy połączeniu")));
            }
            if (step.arrives == kWhole) {
                const QStringList sent = lines(script);
                // Entries are the lines with list=hazard comment=; -1 in the table means none,
                // compared as 0.
                const qsizetype entries = sent.filter(QStringLiteral(" list=hazard comment=")).size();
                EXPECT_EQ(sent.contains(removal), step.hazardLines >= 0);
                EXPECT_EQ(entries, qMax(step.hazardLines, 0));
                EXPECT_EQ(sent.contains(wipe), step.wipe);
                EXPECT_EQ(sent.filter(fullHeader).size() == 1, step.fullSend);
                // A full script must end with an /ip address add line; a differential one is not
                // checked for it.
                EXPECT_TRUE(sent.last().startsWith(QStringLiteral("/ip address add")) || !step.fullSend);
            }
            bool told = false;
            for (const TMD::Shown& shown : TMD::Recorded())
                told = told || shown.text.startsWith(
                                   QStringLiteral("Centrum: lista domen hazardowych nie została wysłana"));
            EXPECT_EQ(told, step.told);
            // The router without the list never takes the copy from the one that sends it.
            EXPECT_GE(domainsInCopy(), copy);
            // Remembered for the next step's check.
            copy = domainsInCopy();
            const QStringList other = lines(zachod.File(QStringLiteral("config.auto.rsc")));
            EXPECT_TRUE(other.filter(QStringLiteral(" list=hazard ")).isEmpty());
            // By the tables, only a cut sets the full-send mark, and the next send to Centrum goes
            // full and clears it.
            EXPECT_EQ(MikrotikFullSendDue(Router), step.fullDue);
            // Rebuild steps of both routers after the command: each moves on only when its own
            // router confirmed.
            EXPECT_EQ(MikrotikRebuildStep(Router), step.step);
            EXPECT_EQ(MikrotikRebuildStep(second), step.secondStep);
        }
        // Back to 1, so the next scenario's rebuild setting is written at that level.
        OperatorRightsLevel = 1;
    }
}
