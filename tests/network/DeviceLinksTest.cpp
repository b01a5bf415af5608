// The jumps from a device to its tools: the addresses handed to the desktop
// (URL recorder) and the programs started (stand-ins first on PATH that write
// down their arguments and the password variable).
#include "network/forms/DeviceLinks.h"

#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"
#include "tests/support/UrlRecorder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes "<name>" then "ARG:<arg>" per argument and "SSHPASS:<value>" into $ORLIX_FAKE_LOG.
const char kRecorder[] = "#!/bin/sh\n"
                         "{ printf 'CALL:%s\\n' \"$(basename \"$0\")\"\n"
                         "  for a in \"$@\"; do printf 'ARG:%s\\n' \"$a\"; done\n"
                         "  printf 'SSHPASS:%s\\nEND\\n' \"$SSHPASS\"; } >> \"$ORLIX_FAKE_LOG\"\n";

} // namespace

class DeviceLinks : public DbTest
{
protected:
    // The fixture's schema comes first; a fatal failure while loading it only leaves the helper,
    // so the next line stops SetUp before PATH, the private folder or the message hook are
    // changed.
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(m_dir.isValid());
        // PATH, the log variable and PrivateFolder are process-wide, so they are saved here and
        // put back in TearDown for the tests that run after this one.
        m_savedPath = qgetenv("PATH");
        m_savedLog = qgetenv("ORLIX_FAKE_LOG");
        m_savedPrivate = PrivateFolder;
        // The trailing slash is needed because the code under test appends file names directly, as
        // the Winbox test shows with PrivateFolder + "winbox.exe".
        PrivateFolder = m_dir.filePath(QStringLiteral("priv")) + QLatin1Char('/');
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        // Every recorder script appends to the file named by this variable, so all programs
        // started during a test write to calls.log.
        qputenv("ORLIX_FAKE_LOG", log().toUtf8());
        // By default the terminal, sshpass and wine are all found; a test that needs one of them
        // missing calls tools() again with a shorter list.
        tools({"x-terminal-emulator", "sshpass", "wine"});
        // Every message box is answered OK at once, so no dialog blocks the test, and what it
        // would have shown is kept for messages().
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        qputenv("PATH", m_savedPath);
        qputenv("ORLIX_FAKE_LOG", m_savedLog);
        PrivateFolder = m_savedPrivate;
        // The hook and the recorded boxes are global, so they are cleared here as well as in
        // SetUp.
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    QString log() const { return m_dir.filePath(QStringLiteral("calls.log")); }
    // Only these stand-ins are on PATH (plus the shell the scripts need).
    void tools(std::initializer_list<const char*> names)
    {
        // Each call makes a new directory (bin1, bin2, ...) instead of reusing one, so a tool
        // written by an earlier call cannot be found afterwards; for example tools({}) leaves the
        // new directory empty and no terminal is found.
        const QString bin = m_dir.filePath(QStringLiteral("bin%1").arg(++m_binNo));
        QDir().mkpath(bin);
        for (const char* name : names) {
            QFile f(bin + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kRecorder);
            f.close();
            // Without ExeOwner the shell refuses to run the script and the program would count as
            // missing.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH is replaced, not extended: the new directory comes first, and /usr/bin and /bin
        // stay only so that sh, basename and printf used by the script can be found.
        qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
    }
    // The lines of the one call written down (waits for the detached stand-in).
    QStringList call()
    {
        QStringList lines;
        (void)QTest::qWaitFor(
            [&] {
                QFile f(log());
                if (!f.open(QIODevice::ReadOnly)) return false;
                lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                return lines.contains(QStringLiteral("END"));
            },
            5000);
        // The script appends, so the log is removed to let the next call() see only the next
        // program's lines.
        QFile::remove(log());
        return lines;
    }
    QStringList messages() const
    {
        // The texts of all boxes shown since the last ClearRecorded, in order.
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // The port is a TArg so a test can pass TArg() for a port never set as well as a number;
    // winbox and https are the flag columns the console chooser reads.
    int device(const char* ip, const TArg& port, int winbox = 0, int https = 0, const char* name = "AP1")
    {
        return InsertRow(S(), "Infrastruktura",
                         {{"INF_IP", ip},
                          {"INF_PORT", port},
                          {"INF_CZYUZYWACWINBOX", winbox},
                          {"INF_CZYHTTPS", https},
                          {"INF_NAZWA", name}});
    }

    QTemporaryDir m_dir;
    QByteArray m_savedPath, m_savedLog;
    QString m_savedPrivate;
    int m_binNo = 0;
    // Only http and https addresses are collected in Urls; the tests clear Urls before each open
    // so they can count exactly what one call handed out.
    TUrlRecorder m_urls{{QStringLiteral("http"), QStringLiteral("https")}};
};

TEST_F(DeviceLinks, ConsoleKeepsThePasswordInTheEnvironmentOfSshpass)
{
    // Section 1 holds the console login; PuttyPort 2222 must reach ssh as "-p 2222".
    WriteIniString(1, QStringLiteral("PuttyUser"), QStringLiteral("admin"));
    WriteIniString(1, QStringLiteral("PuttyHaslo"), QStringLiteral("tajne hasło"));
    WriteIniInteger(1, QStringLiteral("PuttyPort"), 2222);
    RunPutty(QStringLiteral("10.0.0.1"));
    const QStringList lines = call();
    // The password reaches sshpass only through the SSHPASS variable ("-e" makes sshpass read it
    // from there), while "--" ends ssh's options before user@host.
    EXPECT_EQ(lines,
              (QStringList{"CALL:x-terminal-emulator", "ARG:-e", "ARG:sshpass", "ARG:-e", "ARG:ssh", "ARG:-p",
                           "ARG:2222", "ARG:--", "ARG:admin@10.0.0.1", "SSHPASS:tajne hasło", "END"}));
    // The ARG lines are joined and searched as one text, so the password must not appear in any
    // argument, not even as part of one.
    EXPECT_FALSE(
        lines.filter(QStringLiteral("ARG:")).join(QLatin1Char('|')).contains(QStringLiteral("tajne")));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(DeviceLinks, ConsoleWithoutSshpassLetsSshAskAndPassesNoPassword)
{
    WriteIniString(1, QStringLiteral("PuttyUser"), QStringLiteral("admin"));
    WriteIniString(1, QStringLiteral("PuttyHaslo"), QStringLiteral("tajne"));
    // Only the terminal is on PATH now: without sshpass, ssh is called directly and left to ask
    // for the password itself, SSHPASS stays empty, and with no PuttyPort written the port is 22.
    tools({"x-terminal-emulator"});
    RunPutty(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(call(), (QStringList{"CALL:x-terminal-emulator", "ARG:-e", "ARG:ssh", "ARG:-p", "ARG:22",
                                   "ARG:--", "ARG:admin@10.0.0.1", "SSHPASS:", "END"}));
    // A host that starts with "-" stays a host: ssh reads no option after "--".
    WriteIniString(1, QStringLiteral("PuttyUser"), QString());
    RunPutty(QStringLiteral("-oProxyCommand=touch /tmp/x"));
    EXPECT_EQ(call(), (QStringList{"CALL:x-terminal-emulator", "ARG:-e", "ARG:ssh", "ARG:-p", "ARG:22",
                                   "ARG:--", "ARG:-oProxyCommand=touch /tmp/x", "SSHPASS:", "END"}));
}

TEST_F(DeviceLinks, ConsoleRefusesAnEmptyHostAndSaysWhenNoTerminalStarts)
{
    // A host of blanks only counts as empty: an error box is shown and nothing is started.
    RunPutty(QStringLiteral("  "));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Nie mogę się połączyć z wybranym adresem")});
    EXPECT_EQ(TMD::Recorded()[0].kind, mtError);
    TMD::ClearRecorded();
    // An empty tool directory means no terminal can be found, which gives a different message.
    tools({});
    RunPutty(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Nie znalazłem putty.exe")});
}

TEST_F(DeviceLinks, WebPageOfADeviceByItsPortAndHttpsFlag)
{
    // Expected page per port and https flag: port 443 or a set flag gives https without a port
    // (8443 with the flag drops its port too); 0 or a port never set gives plain http with no
    // port; any other port, even 80, is written out, e.g. 8080 gives ":8080".
    const struct
    {
        TArg port;
        int https;
        const char* url;
    } cases[] = {
        {443, 0, "https://10.0.0.9"},  {8443, 1, "https://10.0.0.9"},  {8080, 0, "http://10.0.0.9:8080"},
        {0, 0, "http://10.0.0.9"},     {TArg(), 0, "http://10.0.0.9"}, // a port never set
        {80, 0, "http://10.0.0.9:80"},
    };
    for (const auto& c : cases) {
        // Each case inserts its own device row, so every open reads exactly the port and flag of
        // that case.
        const int d = device("10.0.0.9", c.port, 0, c.https);
        m_urls.Urls.clear();
        OpenDeviceConsole(kDeviceKindInfra, d);
        ASSERT_EQ(m_urls.Urls.size(), 1) << c.url;
        EXPECT_EQ(m_urls.Urls[0].toString(), QLatin1String(c.url));
    }
    // Subscriber devices (kind Mac) use the M_ columns and follow the same port rule: 8080 is kept
    // in the address.
    const int mac = InsertRow(S(), "Mac", {{"M_IP", "10.9.9.9"}, {"M_PORT", 8080}, {"M_CZYUZYWACWINBOX", 0}});
    m_urls.Urls.clear();
    OpenDeviceConsole(kDeviceKindMac, mac);
    ASSERT_EQ(m_urls.Urls.size(), 1);
    EXPECT_EQ(m_urls.Urls[0].toString(), QStringLiteral("http://10.9.9.9:8080"));
    m_urls.Urls.clear();
    // An unknown device kind opens nothing and shows no message.
    OpenDeviceConsole(QLatin1Char('X'), mac);
    EXPECT_TRUE(m_urls.Urls.isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(DeviceLinks, WinboxRunsUnderWineWithTheOperatorsLogin)
{
    // Winbox takes the separate WinboxUser/WinboxHaslo settings of section 1, not the console's.
    WriteIniString(1, QStringLiteral("WinboxUser"), QStringLiteral("serwis"));
    WriteIniString(1, QStringLiteral("WinboxHaslo"), QStringLiteral("x y"));
    const int d = device("10.0.0.7", 8291, 1);
    OpenDeviceConsole(kDeviceKindInfra, d);
    // Winbox runs under wine from the private folder with "address:port", user and password as
    // separate arguments; "x y" stays one argument despite the space, and no web page is opened.
    EXPECT_EQ(call(), (QStringList{"CALL:wine", "ARG:" + PrivateFolder + "winbox.exe", "ARG:10.0.0.7:8291",
                                   "ARG:serwis", "ARG:x y", "SSHPASS:", "END"}));
    EXPECT_TRUE(m_urls.Urls.isEmpty());
    // With wine missing from PATH, the Winbox device shows a message asking for wine instead of
    // starting anything.
    tools({"x-terminal-emulator"});
    OpenDeviceConsole(kDeviceKindInfra, d);
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Do uruchomienia winbox.exe potrzebny jest program wine.")});
}

TEST_F(DeviceLinks, CactiAndSmokePingAddressesFromTheSettings)
{
    OpenCactiGraph(7);
    EXPECT_TRUE(m_urls.Urls.isEmpty()) << "no Cacti address set";
    WriteIniString(0, QStringLiteral("CactiAdres"), QStringLiteral("cacti.lan"));
    OpenCactiGraph(7);
    WriteIniString(0, QStringLiteral("CactiAdres"), QStringLiteral("https://cacti.lan/cacti/"));
    OpenCactiGraph(7);
    ASSERT_EQ(m_urls.Urls.size(), 2);
    EXPECT_EQ(m_urls.Urls[0].toString(),
              QStringLiteral("http://cacti.lan/graph_view.php?action=preview&host_id=1007"));
    EXPECT_EQ(m_urls.Urls[1].toString(),
              QStringLiteral("https://cacti.lan/cacti/graph_view.php?action=preview&host_id=1007"));

    m_urls.Urls.clear();
    const int d = device("10.0.0.2", 0, 0, 0, "AP Rynek");
    // Without a SmokePing address nothing opens, so Urls is still empty; after it is written, an
    // infrastructure device's target is "Infrastruktura." plus its name passed through
    // ToIdentifierText.
    OpenSmokePingTarget(kDeviceKindInfra, d);
    EXPECT_TRUE(m_urls.Urls.isEmpty()) << "no SmokePing address set";
    WriteIniString(0, QStringLiteral("SmokePingAdres"), QStringLiteral("smoke.lan/smokeping.cgi"));
    OpenSmokePingTarget(kDeviceKindInfra, d);
    const int user =
        InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "Nowak"}, {"U_IMIE", "Jan"}});
    const int mac = InsertRow(S(), "Mac", {{"M_INDEXUSER", user}, {"M_IP", "10.5.0.1"}});
    // For a subscriber device the target is "Uzytkownicy." plus the first 35 characters of the
    // subscriber's name and ".<IP>", all passed through ToIdentifierText; device 999 has no row,
    // so only two addresses are collected.
    OpenSmokePingTarget(kDeviceKindMac, mac);
    OpenSmokePingTarget(kDeviceKindInfra, 999); // no such device: no name, nothing opened
    ASSERT_EQ(m_urls.Urls.size(), 2);
    EXPECT_EQ(m_urls.Urls[0].toString(),
              QStringLiteral("http://smoke.lan/smokeping.cgi?target=Infrastruktura.") +
                  ToIdentifierText(QStringLiteral("AP Rynek")));
    // The name is read from the same view the code uses, so the test does not depend on how that
    // view formats surname and first name.
    const QString userName = S()->GetQueryValueAsString(
        QStringLiteral("select vU_NazwiskoImie from vUserdb where U_INDEX=:p1"), {user});
    EXPECT_EQ(m_urls.Urls[1].toString(),
              QStringLiteral("http://smoke.lan/smokeping.cgi?target=Uzytkownicy.") +
                  ToIdentifierText(userName.left(35) + QStringLiteral(".10.5.0.1")));
}

TEST_F(DeviceLinks, GponPageOfAnOnuAndOfAnOlt)
{
    const int olt = device("10.20.0.1", 0, 0, 0, "OLT");
    // The ONU hangs on the OLT at port 3 with ONU number 17; the second ONU has no port, and the
    // third hangs on a device whose IP has only three parts.
    const int onu = InsertRow(
        S(), "Mac", {{"M_INDEXMIEJSCEPODLACZENIA", olt}, {"M_PORTPODLACZENIADOINFRA", 3}, {"M_NRONU", 17}});
    const int onuNoPort = InsertRow(S(), "Mac", {{"M_INDEXMIEJSCEPODLACZENIA", olt}, {"M_NRONU", 4}});
    const int bad = device("10.20.0", 0, 0, 0, "zły");
    const int onuBad = InsertRow(S(), "Mac", {{"M_INDEXMIEJSCEPODLACZENIA", bad}, {"M_NRONU", 1}});
    // The section B setting "/terminal/" replaces the "/onu/" part of the ONU path, as the ONU_B
    // case expects.
    WriteIniString(0, QStringLiteral("GponSekcjaOnuB"), QStringLiteral("/terminal/"));
    const struct
    {
        const char* section;
        int index;
        const char* url; // "" = nothing opened
    } cases[] = {
        {"ONU_A", onu, "http://111.222.333.444:8080/#!/pl/olt/10.20.0.1/port/3/onu/17"},
        {"ONU_B", onu, "http://555.666.777.888:8080/#!/pl/olt/10.20.0.1/port/3/terminal/17"},
        {"ONU_A", onuNoPort, "http://111.222.333.444:8080/#!/pl/olt/10.20.0.1/onu/4"},
        {"OLT_A", olt, "http://111.222.333.444:8080/#!/pl/olt/10.20.0.1"},
        {"OLT_B", olt, "http://555.666.777.888:8080/#!/pl/olt/10.20.0.1"},
        {"ONU_A", onuBad, ""},
        {"OLT_A", bad, ""},
        {"ONU_C", onu, ""},
    };
    for (const auto& c : cases) {
        // The address function and the open function are checked against the same row, so the
        // address that is opened is always the one that is computed.
        EXPECT_EQ(GponPageAddress(QLatin1String(c.section), c.index), QLatin1String(c.url)) << c.section;
        m_urls.Urls.clear();
        OpenGponOnuPage(QLatin1String(c.section), c.index);
        // Testing the first character tells the "nothing opened" cases apart from the ones that
        // expect exactly one address.
        if (*c.url) {
            ASSERT_EQ(m_urls.Urls.size(), 1) << c.url;
            EXPECT_EQ(m_urls.Urls[0].toString(), QLatin1String(c.url));
        } else {
            EXPECT_TRUE(m_urls.Urls.isEmpty()) << c.section;
        }
    }
    EXPECT_TRUE(messages().isEmpty());
}
