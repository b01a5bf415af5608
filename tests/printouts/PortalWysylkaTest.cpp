// The portal upload as the main window starts it: the worker, the package and
// its log in the export folder, the FTP server on loopback receiving it in the
// configured folder, and what the main window is told.
#include "printouts/PortalWysylka.h"
#include "core/DbIni.h"
#include "core/ProgramExit.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "network/IntruxWysylka.h"
#include "platform/ZipArchive.h"
#include "tests/printouts/PortalFixture.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RouterStubs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

class PortalWysylkaTest : public PortalTest
{
protected:
    void SetUp() override
    {
        PortalTest::SetUp();
        if (HasFatalFailure()) return;
        QDir(Work()).removeRecursively();
        PortalUploadView().started = [this](int maximum) { Maximum = maximum; };
        PortalUploadView().step = [this] { ++Steps; };
        PortalUploadView().finished = [this](TPortalOutcome outcome, int failures) {
            Outcome = outcome;
            Failures = failures;
        };
    }
    void TearDown() override
    {
        StopAndJoinWorkers();
        PortalUploadView() = {};
        ProgramClosing = false;
        IntruxSendRunning = false;
        PortalTest::TearDown();
    }
    void UseServer(const TFtpRouterStub& ftp, const QString& folder,
                   const QString& password = QStringLiteral("haslo"))
    {
        SetGlobal(QStringLiteral("vOVE_Adres"), QStringLiteral("127.0.0.1"));
        SetGlobal(QStringLiteral("vOVE_WyslijFTF"), QStringLiteral("1"));
        SetGlobal(QStringLiteral("vOVE_Port"), QString::number(ftp.Port()));
        SetGlobal(QStringLiteral("vOVE_User"), QStringLiteral("vove"));
        SetGlobal(QStringLiteral("vOVE_Haslo"), password);
        SetGlobal(QStringLiteral("vOVE_Kat"), folder);
    }
    // Starts the upload as the window does, waits for it and runs its reports.
    bool Run()
    {
        const bool started = TVoveWysylka::Create();
        EXPECT_TRUE(TVoveWysylka::Wait(60000));
        StopAndJoinWorkers();
        QCoreApplication::processEvents();
        return started;
    }
    QString Zip() const { return ExportFolder + QStringLiteral("ibokdata.zip"); }
    QString Log() const { return ExportFolder + QStringLiteral("ibokdata.log"); }
    void OldPackage()
    {
        QFile f(Zip());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }

    int Maximum = -1;
    int Steps = 0;
    std::optional<TPortalOutcome> Outcome;
    int Failures = -1;
};

} // namespace

TEST(PortalWysylkaProgress, MaximumAddsATenthHalvesToEven)
{
    for (const auto& [n, max] : {std::pair{25, 27}, std::pair{15, 17}, std::pair{5, 5}, std::pair{1, 1},
                                 std::pair{0, 0}, std::pair{26, 29}, std::pair{100, 110}})
        EXPECT_EQ(PortalProgressMaximum(n), max) << n;
}

// The package lands in the folder of "/a//b/" (empty segments skipped, the
// folders made), byte for byte as made; the run is green and remembered.
TEST_F(PortalWysylkaTest, PackageReachesTheConfiguredFolder)
{
    TFtpRouterStub ftp(QStringLiteral("portal/ftp"), QStringLiteral("vove"), QStringLiteral("haslo"));
    UseServer(ftp, QStringLiteral("/a//b/"));
    SetGlobal(QStringLiteral("vOVE_WysylajInfoadmin"), QStringLiteral("1"));
    const int jan = AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    AddPortalUser(102, QStringLiteral("Nowak"), QStringLiteral("Anna"), QStringLiteral("anna"));
    AddDocument('F', jan, QStringLiteral("FV/1/2025"), "10.00", "10.00", QDate(2025, 3, 1),
                QDate(2025, 3, 15));
    OldPackage();

    ASSERT_TRUE(Run());
    ASSERT_TRUE(Outcome.has_value());
    EXPECT_EQ(*Outcome, TPortalOutcome::Sent);
    EXPECT_EQ(PortalOutcomeColor(*Outcome), QColor(0, 255, 0));
    EXPECT_EQ(Maximum, 2);
    EXPECT_EQ(Steps, 2 + 9);
    const QByteArray sent = ftp.File(QStringLiteral("a/b/ibokdata.zip"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent, Bytes(Zip()));
    EXPECT_EQ(QDir(ftp.Root() + QStringLiteral("/a/b")).entryList(QDir::Files),
              QStringList{QStringLiteral("ibokdata.zip")});
    const QStringList entries = TZipArchiver::EntryNames(Zip());
    for (const char* name : {"klienci.vbk", "admin.vbk", ".htaccess", "101/faktury.vbk", "101/.htaccess2",
                             "102/infoadmin.vbk", "102/oplaty.vbk"})
        EXPECT_TRUE(entries.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(QFileInfo::exists(Work())) << "the work folder is gone after the run";
    const QStringList log = Lines(Log());
    EXPECT_TRUE(log.filter(QStringLiteral("Ilość klientów przesłanych w sesji uploadu: 2")).size() == 1);
    EXPECT_TRUE(log.filter(QStringLiteral(" Plik wysłany")).size() == 1);
    EXPECT_FALSE(ReadIniString(0, QStringLiteral("VoveOstatniaWysylka"), QString()).isEmpty());
    // Left for a look: the package as the server got it and the run log.
    const QString out = TestOutputDir(QStringLiteral("portal"));
    QFile::remove(out + QStringLiteral("/ibokdata.log"));
    QFile::copy(Log(), out + QStringLiteral("/ibokdata.log"));
}

TEST_F(PortalWysylkaTest, WithoutFtpThePackageAndLogAreMadeOnly)
{
    TFtpRouterStub ftp(QStringLiteral("portal/ftp-off"), QStringLiteral("vove"), QStringLiteral("haslo"));
    UseServer(ftp, QString());
    SetGlobal(QStringLiteral("vOVE_WyslijFTF"), QStringLiteral("0"));
    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    SetGlobal(QStringLiteral("VoveOstatniaWysylka"), QStringLiteral("2025-01-01 08:00:00"));
    ASSERT_TRUE(Run());
    // Told as written, with the place, never as sent.
    EXPECT_EQ(Outcome, TPortalOutcome::Written);
    EXPECT_EQ(PortalOutcomeHint(*Outcome, 0), QStringLiteral("vOVE - pakiet zapisany, bez wysyłki FTP"));
    EXPECT_TRUE(QFileInfo::exists(Zip()));
    EXPECT_TRUE(QFileInfo::exists(Log()));
    EXPECT_TRUE(ftp.Uploads().isEmpty());
    EXPECT_TRUE(Lines(Log()).filter(QStringLiteral("Łącze z FTP")).isEmpty()) << "no connection tried";
    const QString written = QStringLiteral("vOVE Zapisano konfiguracje w pliku %1 (bez wysyłki FTP)")
                                .arg(QDir::toNativeSeparators(Zip()));
    EXPECT_EQ(Lines(Log()).filter(written).size(), 1);
    const QStringList logged = S()->GetQueryValuesAsList(
        QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like :p1"), {QStringLiteral("%vOVE%")});
    ASSERT_EQ(logged.size(), 1) << logged.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(logged[0].contains(written)) << logged[0].toStdString();
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VoveOstatniaWysylka"), QString()),
              QStringLiteral("2025-01-01 08:00:00"));
}

// A transfer cut half-way leaves the portal's live package as it was and no
// half file behind: the package goes under a temporary name, renamed when whole.
TEST_F(PortalWysylkaTest, CutTransferLeavesTheLivePackageWhole)
{
    TFtpRouterStub ftp(QStringLiteral("portal/ftp-cut"), QStringLiteral("vove"), QStringLiteral("haslo"),
                       QString(), false, 512);
    UseServer(ftp, QString());
    {
        QFile live(ftp.Root() + QStringLiteral("/ibokdata.zip"));
        ASSERT_TRUE(live.open(QIODevice::WriteOnly));
        live.write("live");
    }
    for (int i = 1; i <= 5; ++i)
        AddPortalUser(100 + i, QStringLiteral("Abonent"), QString::number(i), QStringLiteral("u%1").arg(i));
    ASSERT_TRUE(Run());
    ASSERT_GT(QFileInfo(Zip()).size(), 512) << "the package is larger than what gets through";
    EXPECT_EQ(Outcome, TPortalOutcome::Failed);
    EXPECT_EQ(ftp.File(QStringLiteral("ibokdata.zip")), QByteArray("live"));
    EXPECT_EQ(QDir(ftp.Root()).entryList(QDir::Files), QStringList{QStringLiteral("ibokdata.zip")});
    EXPECT_EQ(Lines(Log()).filter(QStringLiteral(" Plik wysłany")).size(), 0);
}

TEST_F(PortalWysylkaTest, RefusedLoginIsRedAndKeepsTheLastUpload)
{
    TFtpRouterStub ftp(QStringLiteral("portal/ftp-refused"), QStringLiteral("vove"), QStringLiteral("haslo"));
    UseServer(ftp, QStringLiteral("dane"), QStringLiteral("zle"));
    SetGlobal(QStringLiteral("VoveOstatniaWysylka"), QStringLiteral("2025-01-01 08:00:00"));
    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Outcome, TPortalOutcome::Failed);
    EXPECT_EQ(PortalOutcomeHint(TPortalOutcome::Failed, 0), QStringLiteral("vOVE - Błąd wysyłki"));
    EXPECT_TRUE(QFileInfo::exists(Zip())) << "the package stays for the next try";
    const QStringList log = Lines(Log());
    EXPECT_EQ(log.filter(QStringLiteral(" Błąd!  127.0.0.1 ")).size(), 1) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral(" Operacja przerwana")).size(), 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VoveOstatniaWysylka"), QString()),
              QStringLiteral("2025-01-01 08:00:00"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from LogTemp where LT_NAZWA='vOVE - Błąd! (wysyłka FTP)'")),
              1);
}

// The program closing stops the run at the next subscriber: silver, no package, no new log.
TEST_F(PortalWysylkaTest, ClosingStopsBeforeThePackage)
{
    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    OldPackage();
    ProgramClosing = true;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Outcome, TPortalOutcome::Interrupted);
    EXPECT_EQ(PortalOutcomeColor(*Outcome), QColor(192, 192, 192));
    EXPECT_FALSE(QFileInfo::exists(Zip()));
    EXPECT_FALSE(QFileInfo::exists(Log()));
    EXPECT_FALSE(PortalUploadRunning.load());
}

// Nothing to send, or an INTRUX send on its way: nothing changes, the last package stays.
TEST_F(PortalWysylkaTest, RefusedRunsKeepTheLastPackage)
{
    OldPackage();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(Outcome.has_value());
    EXPECT_EQ(Maximum, -1);
    EXPECT_EQ(Bytes(Zip()), QByteArray("old"));

    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    IntruxSendRunning = true;
    EXPECT_FALSE(Run());
    EXPECT_FALSE(Outcome.has_value());
    EXPECT_EQ(Bytes(Zip()), QByteArray("old"));
    EXPECT_FALSE(PortalUploadRunning.load());
}

// Another workstation's upload holds the database's upload lock: this one
// starts nothing (its last package stays, nothing reaches the server) and
// says the upload runs elsewhere; once that one ends, the next goes.
TEST_F(PortalWysylkaTest, AnUploadRunningOnAnotherWorkstationKeepsThisOneFromStarting)
{
    TFtpRouterStub ftp(QStringLiteral("portal/ftp-elsewhere"), QStringLiteral("vove"),
                       QStringLiteral("haslo"));
    UseServer(ftp, QStringLiteral("ibok"));
    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    OldPackage();
    TOtherWorkstation other(QStringLiteral("vove_other"), DatabaseName());
    const QString lock = PortalUploadLockName(other.session.get());
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock}), 1);

    ASSERT_TRUE(Run());
    ASSERT_TRUE(Outcome.has_value());
    EXPECT_EQ(*Outcome, TPortalOutcome::Elsewhere);
    EXPECT_EQ(PortalOutcomeHint(*Outcome, 0), QStringLiteral("vOVE - wysyłka trwa na innym stanowisku"));
    EXPECT_EQ(Maximum, -1) << "the progress never started";
    EXPECT_EQ(Bytes(Zip()), QByteArray("old"));
    EXPECT_TRUE(ftp.File(QStringLiteral("ibok/ibokdata.zip")).isEmpty());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                          {QLatin1Char('%') + PortalUploadElsewhereText + QLatin1Char('%')}),
              1);
    EXPECT_FALSE(PortalUploadRunning.load());

    other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {lock});
    Outcome.reset();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(Outcome.has_value());
    EXPECT_EQ(*Outcome, TPortalOutcome::Sent);
    EXPECT_EQ(ftp.File(QStringLiteral("ibok/ibokdata.zip")), Bytes(Zip()));
    // The lock went with the run's connection: another workstation may take it now.
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"), {lock}), 1);
}

// Two subscribers sharing a customer number are left out and reported: the
// others still go, the run is orange with the count.
TEST_F(PortalWysylkaTest, SubscriberFailuresUploadAndWarn)
{
    TFtpRouterStub ftp(QStringLiteral("portal/ftp-warn"), QStringLiteral("vove"), QStringLiteral("haslo"));
    UseServer(ftp, QString());
    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    AddPortalUser(101, QStringLiteral("Nowak"), QStringLiteral("Anna"), QStringLiteral("anna"));
    AddPortalUser(102, QStringLiteral("Zieliński"), QStringLiteral("Piotr"), QStringLiteral("piotr"));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Outcome, TPortalOutcome::SentWithErrors);
    EXPECT_EQ(Failures, 2);
    EXPECT_EQ(PortalOutcomeHint(*Outcome, Failures), QStringLiteral("vOVE - wysyłka z błędami: 2"));
    EXPECT_FALSE(ftp.File(QStringLiteral("ibokdata.zip")).isEmpty());
    const QStringList entries = TZipArchiver::EntryNames(Zip());
    EXPECT_TRUE(entries.contains(QStringLiteral("102/faktury.vbk")));
    EXPECT_FALSE(entries.contains(QStringLiteral("101/faktury.vbk")));
    EXPECT_EQ(Lines(Log()).filter(QStringLiteral("Zdublowany numer klienta 101")).size(), 2);
}

TEST_F(PortalWysylkaTest, TwentyFiveSubscribersGiveMaximum27)
{
    for (int i = 1; i <= 25; ++i)
        AddPortalUser(i, QStringLiteral("Abonent"), QString::number(i), QStringLiteral("u%1").arg(i));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Maximum, 27);
    // No server set: the package is made, not sent.
    EXPECT_EQ(Outcome, TPortalOutcome::Written);
}

// A stored port that is no port stops the upload naming the setting, before
// anything goes out: never an upload to FTP's 21 instead. The package stays.
TEST_F(PortalWysylkaTest, AStoredPortThatIsNoPortIsNamedAndNothingGoesOut)
{
    TFtpRouterStub ftp(QStringLiteral("portal/ftp-port"), QStringLiteral("vove"), QStringLiteral("haslo"));
    const QString setting = QStringLiteral("Port (Ustawienia konta FTP dla usługi vOVE): ");
    const struct
    {
        QString stored;
        QString reason;
    } cases[] = {
        {QString::number(ftp.Port() + 65536),
         QStringLiteral("%1 jest poza zakresem 1..65535").arg(ftp.Port() + 65536)},
        {QStringLiteral("0"), QStringLiteral("0 jest poza zakresem 1..65535")},
        {QStringLiteral("2l"), QStringLiteral("„2l” nie jest liczbą całkowitą")},
        {QStringLiteral("80,5"), QStringLiteral("„80,5” nie jest liczbą całkowitą")},
    };
    AddPortalUser(101, QStringLiteral("Kowalski"), QStringLiteral("Jan"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        UseServer(ftp, QString());
        SetGlobal(QStringLiteral("vOVE_Port"), c.stored);
        Outcome.reset();
        ASSERT_TRUE(Run());
        EXPECT_EQ(Outcome, TPortalOutcome::Failed);
        EXPECT_TRUE(QFileInfo::exists(Zip())) << "the package stays for the next try";
        const QStringList log = Lines(Log());
        EXPECT_EQ(log.filter(QStringLiteral(" Błąd!  ") + setting + c.reason).size(), 1)
            << log.join('\n').toStdString();
        EXPECT_EQ(log.filter(QStringLiteral("Łącze z FTP")).size(), 0) << "nothing goes out";
        EXPECT_TRUE(ftp.File(QStringLiteral("ibokdata.zip")).isEmpty());
    }
}
