#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/FolderyProgramu.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/StartupProgress.h"
#include "core/WorkerThreads.h"
#include "mainwindow/forms/Glowny.h"
#include "platform/OdbcDataSource.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString kNoConnectionHead = QStringLiteral("Nie moge połączyć sie z bazą danych!\r\n");
const QString kNoConnectionTail = QStringLiteral("Aplikacja zostanie zamknięta.");
const QString kMissingScript = QStringLiteral(
    "Nie odnaleziono pliku orlix6.sql ze strukturą tabel do utworzenia w bazie danych.\r\nAplikacja zostanie "
    "zamknięta.\r\n");

int exitCodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EProgramExit& e) {
        return e.code;
    }
    return -1;
}

} // namespace

// Each test has its own data source file, program folder and database.
class StartupTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        qputenv("ODBCINI", (m_dir.path() + QStringLiteral("/odbc.ini")).toUtf8());
        SetProgramFolder(m_dir.path());
        SetUserDataFolder(m_dir.path() + QStringLiteral("/dane_uzytkownika"));
        QFile::copy(QStringLiteral(ORLIX_SOURCE_DIR "/sql/orlix6.sql"),
                    m_dir.path() + QStringLiteral("/orlix6.sql"));
        QFile::copy(QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql"),
                    m_dir.path() + QStringLiteral("/TerytStruktura.sql"));
        writeDataSource(QStringLiteral("Socket=") + TestServerParams().socket);
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
        TFormGlowny::Closing = false;
    }
    void TearDown() override
    {
        m_data.reset();
        TMD::ClearTestHook();
        SetProgramTerminator(nullptr);
        qunsetenv("ODBCINI");
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        DbTest::TearDown();
    }

    void writeDataSource(const QString& where, const QString& extra = QString())
    {
        QFile f(m_dir.path() + QStringLiteral("/odbc.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const TConnectionParams p = TestServerParams();
        f.write(QStringLiteral("[ORLIX4SQL]\nServer=localhost\n%1\nDatabase=%2\nUser=%3\nPassword=%4\n%5\n")
                    .arg(where, DatabaseName(), p.user, p.password, extra)
                    .toUtf8());
    }

    TData& data()
    {
        if (!m_data) m_data = std::make_unique<TData>();
        return *m_data;
    }
    // A subscriber whose balance of 1234,56 is a payment that paid nothing
    // yet, so a balance recount leaves it as it is.
    void plantBalance()
    {
        S()->ExecQuery(QStringLiteral("insert into Userdb set U_NAZWISKO='x', U_SALDO=1234.56"));
        S()->ExecQuery(QStringLiteral("insert into Oplaty set O_INDEXUSER=last_insert_id(), O_KWOTA=1234.56, "
                                      "O_KWOTADOROZLICZENIA=1234.56, O_DATAWPLATY='2025-01-10'"));
    }
    QStringList shownTexts() const
    {
        QStringList out;
        for (const auto& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TData> m_data;
    int m_answer = 0;
};

// The message names the file and server tried, so a wrong home folder or
// server shows at once.
TEST_F(StartupTest, NoConnectionEndsWithCode11)
{
    writeDataSource(QStringLiteral("Socket=/nonexistent/mysqld.sock"));
    EXPECT_EQ(exitCodeOf([&] { data().DataCreate(); }), 11);
    EXPECT_EQ(shownTexts(),
              QStringList{kNoConnectionHead +
                          QStringLiteral("Źródło danych ORLIX4SQL z pliku %1/odbc.ini\r\nSerwer: localhost "
                                         "(gniazdo /nonexistent/mysqld.sock), baza %2, użytkownik %3\r\n")
                              .arg(m_dir.path(), DatabaseName(), TestServerParams().user) +
                          kNoConnectionTail});
}

TEST_F(StartupTest, MissingDataSourceEndsWithCode11)
{
    QFile::remove(m_dir.path() + QStringLiteral("/odbc.ini"));
    EXPECT_EQ(exitCodeOf([&] { data().DataCreate(); }), 11);
    EXPECT_EQ(
        shownTexts(),
        QStringList{kNoConnectionHead +
                    QStringLiteral("Brak źródła danych ORLIX4SQL w pliku %1/odbc.ini\r\n").arg(m_dir.path()) +
                    kNoConnectionTail});
}

TEST_F(StartupTest, OnlyAServerClockMoreThanTwoHoursAheadEndsTheProgram)
{
    struct Case
    {
        const char* rule;
        int offsetSeconds;
        int exitCode;
    };
    const Case cases[] = {
        {"1 h 58 min ahead passes", 7080, -1},
        {"2 h 1 min ahead ends", 7260, 11},
        {"workstation 5 h ahead passes", -18000, -1},
    };
    for (const Case& c : cases) {
        writeDataSource(QStringLiteral("Socket=") + TestServerParams().socket,
                        QStringLiteral("InitStmt=SET timestamp=UNIX_TIMESTAMP()+%1").arg(c.offsetSeconds));
        TMD::ClearRecorded();
        EXPECT_EQ(exitCodeOf([&] { data().DataCreate(); }), c.exitCode) << c.rule;
        if (c.exitCode == 11) {
            EXPECT_TRUE(shownTexts().value(0).startsWith(QStringLiteral("Różnica czasu systemowego serwera")))
                << c.rule;
        }
        m_data.reset();
    }
}

TEST_F(StartupTest, FirstStartCreatesTheSchemaAndStampsTheVersion)
{
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    EXPECT_TRUE(data().StartupDone);
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLE STATUS LIKE :p1"), {"Userdb"}));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.14001"));
    EXPECT_TRUE(ReadIniBool(0, QStringLiteral("Triggery_v6.14"), false));
    EXPECT_TRUE(data().QOperator->Active());
    // A second start the same day writes the statistics only once.
    m_data.reset();
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Stat")), 9);
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
}

// Two workstations started on one empty database: the second waits for the
// first's start and finds the schema, the operator and the day's statistics
// made. Each workstation is a process of its own running the start as the
// program does; the child runs this test again with ORLIX_START_FOLDER set.
TEST_F(StartupTest, TwoWorkstationsOnAnEmptyDatabaseMakeOneSchemaOneAdminOneDay)
{
    const QString folder = qEnvironmentVariable("ORLIX_START_FOLDER");
    if (!folder.isEmpty()) {
        // The child: the parent's data source and program folder, so the parent's database.
        qputenv("ODBCINI", (folder + QStringLiteral("/odbc.ini")).toUtf8());
        SetProgramFolder(folder);
        const int code = exitCodeOf([&] {
            data().DataCreate();
            data().RunStartupSequence(nullptr);
        });
        EXPECT_EQ(code, -1) << shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(data().StartupDone);
        // The login window comes next: "admin" with its first password gets in.
        EXPECT_TRUE(CheckLogin(QStringLiteral("admin"), DefaultOperatorPassword).Succeeded);
        EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLIX_START_FOLDER"), m_dir.path());
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=StartupTest.") +
                  QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())});
    }
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Operator")), 1);
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Operator where OP_LOGIN='admin' "
                                                   "and OP_AKTYWNY='A'")),
        1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Stat")), 9);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(distinct ST_NAZWA) from Stat")), 9);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.14001"));
}

// A workstation that finds the start's lock held waits, says so on the
// splash, and goes on once the other lets it go.
TEST_F(StartupTest, StartWaitsWhileAnotherWorkstationPreparesTheDatabase)
{
    struct Splash : TStartupProgress
    {
        int max = 0;
        QStringList texts;
        std::function<void()> onWait;
        void Begin(int steps) override { max = steps; }
        int GetProgressMax() const override { return max; }
        void SetProgressMax(int m) override { max = m; }
        void StepProgress(const QString& text) override { texts << text; }
        void SetStepText(const QString& text) override
        {
            texts << text;
            if (onWait) std::exchange(onWait, nullptr)();
        }
    } splash;
    data().DataCreate();
    TOtherWorkstation other(QStringLiteral("startother"), DatabaseName());
    const QString lock = StartupLockName(GlobalSession());
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock}), 1);
    splash.onWait = [&] { other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {lock}); };
    data().RunStartupSequence(&splash);
    EXPECT_TRUE(data().StartupDone);
    ASSERT_GE(splash.texts.size(), 2);
    EXPECT_EQ(splash.texts.value(0), StartupWaitingText);
    EXPECT_EQ(splash.texts.value(1), QStringLiteral("Status bazy"));
    // Released after the day's statistics: another workstation gets it at once.
    EXPECT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock}), 1);
}

// A worker (the balance run) opens its connection from the data module's
// database: closing the module stops and joins it before the database goes.
TEST_F(StartupTest, ClosingTheDataModuleEndsItsWorkersFirst)
{
    data().DataCreate();
    std::atomic<bool> opened{false};
    StartWorker([&opened](const std::atomic<bool>& stop) {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        try {
            TDedicatedSession s(QStringLiteral("Worker"));
            opened = true;
        } catch (...) {
        }
    });
    m_data.reset();
    const int left = RunningWorkers();
    StopAndJoinWorkers();
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(opened);
}

TEST_F(StartupTest, MissingSchemaScriptEndsWithCode11)
{
    QFile::remove(m_dir.path() + QStringLiteral("/orlix6.sql"));
    data().DataCreate();
    EXPECT_EQ(exitCodeOf([&] { data().RunStartupSequence(nullptr); }), 11);
    EXPECT_EQ(shownTexts(), QStringList{kMissingScript});
}

TEST_F(StartupTest, ScriptThatFailsDoesNotPassForACreatedSchema)
{
    QFile f(m_dir.path() + QStringLiteral("/orlix6.sql"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("this is not sql;\n");
    f.close();
    data().DataCreate();
    EXPECT_EQ(exitCodeOf([&] { data().RunStartupSequence(nullptr); }), 11);
    // The client's own message says which line failed.
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts()[0].startsWith(QStringLiteral("Błąd tworzenia struktury bazy danych:\r\n")));
    EXPECT_TRUE(shownTexts()[0].contains(QStringLiteral("this is not sql")));
    EXPECT_TRUE(shownTexts()[0].endsWith(QStringLiteral("Aplikacja zostanie zamknięta.")));
}

namespace {

// The base script cut where a killed start (program and client) stopped it:
// before the n-th occurrence of a statement's opening words.
QByteArray cutBefore(const QByteArray& script, const QByteArray& opening, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = script.indexOf(opening, at + 1);
        if (at < 0) return QByteArray();
    }
    return script.left(at);
}

const QString kIncompleteHead = QStringLiteral(
    "Struktura bazy danych jest niekompletna (przerwane tworzenie bazy przy pierwszym uruchomieniu "
    "programu) i nie udało się jej uzupełnić.\r\n");

} // namespace

// A first start killed part-way through the base script: the next start
// finishes the script under the start's lock, and "admin" gets in with its
// first password onto a database with every base row.
TEST_F(StartupTest, FirstStartCutShortIsFinishedByTheNextStart)
{
    QFile full(QStringLiteral(ORLIX_SOURCE_DIR "/sql/orlix6.sql"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray script = full.readAll();
    const struct
    {
        const char* where;
        QByteArray cut;
        int tables; // base tables the cut script leaves
        int marked; // the script ran again to its end
    } cases[] = {
        {"after its 16th table", cutBefore(script, "\nCREATE TABLE", 17), 16, 1},
        {"after its tables, before its rows", cutBefore(script, "\nINSERT", 1), 45, 1},
        {"after its first row", cutBefore(script, "\nINSERT", 2), 45, 1},
        // Every base row is in and the administrator last: as a database of an
        // older version it counts as made, and the script is not run again.
        {"after the administrator, before the mark", script.left(script.lastIndexOf("\nINSERT")), 45, 0},
    };
    TOtherWorkstation other(QStringLiteral("firststart"), DatabaseName());
    TDedicatedSession* o = other.session.get();
    auto count = [o](const char* sql) { return o->GetQueryValueAsInteger(QString::fromLatin1(sql)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_FALSE(c.cut.isEmpty());
        // A fresh database for each cut.
        for (const QString& v : o->GetQueryValuesAsList(QStringLiteral(
                 "select TABLE_NAME from information_schema.VIEWS where TABLE_SCHEMA=database()")))
            o->ExecQuery(QStringLiteral("DROP VIEW IF EXISTS `%1`").arg(v));
        for (const QString& t : o->GetQueryValuesAsList(QStringLiteral(
                 "select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA=database()")))
            o->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(t));
        const QString cutPath = m_dir.path() + QStringLiteral("/cut.sql");
        QFile cut(cutPath);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(c.cut);
        cut.close();
        RunClientScript(DatabaseName(), cutPath);
        ASSERT_EQ(count("select count(*) from information_schema.TABLES where TABLE_SCHEMA=database()"),
                  c.tables);

        m_data.reset();
        TMD::ClearRecorded();
        int code = -1;
        try {
            code = exitCodeOf([&] {
                data().DataCreate();
                data().RunStartupSequence(nullptr);
            });
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the start failed: " << e.what();
            continue;
        }
        EXPECT_EQ(code, -1) << shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(data().StartupDone);
        EXPECT_TRUE(CheckLogin(QStringLiteral("admin"), DefaultOperatorPassword).Succeeded);
        EXPECT_EQ(count("select count(*) from Operator"), 1);
        EXPECT_EQ(count("select count(*) from FormyPlatnosci"), 6);
        EXPECT_EQ(count("select count(*) from Wan"), 1);
        EXPECT_EQ(count("select count(*) from INI where I_IDENT='StrukturaBazyUtworzona'"), c.marked);
        EXPECT_EQ(o->GetQueryValueAsString(QStringLiteral(
                      "select I_VALUE from INI where I_FILENAME='app' and I_IDENT='VerQv_VerView'")),
                  QStringLiteral("v6.14001"));
        m_data.reset();
    }
}

// When the script cannot finish the structure the start says so, and what to
// do, instead of a login window nobody can get past.
TEST_F(StartupTest, IncompleteStructureThatCannotBeFinishedIsExplained)
{
    QFile full(QStringLiteral(ORLIX_SOURCE_DIR "/sql/orlix6.sql"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray script = full.readAll();
    const QString cutPath = m_dir.path() + QStringLiteral("/cut.sql");
    QFile cut(cutPath);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(cutBefore(script, "\nINSERT", 1));
    cut.close();
    RunClientScript(DatabaseName(), cutPath);

    const struct
    {
        const char* rule;
        QByteArray programScript; // empty: no script beside the program
        const char* reason;
    } cases[] = {
        {"no script beside the program", QByteArray(),
         "Nie odnaleziono pliku orlix6.sql w folderze programu."},
        {"the script fails", QByteArray("this is not sql;\n"), "this is not sql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        QFile::remove(m_dir.path() + QStringLiteral("/orlix6.sql"));
        if (!c.programScript.isEmpty()) {
            QFile f(m_dir.path() + QStringLiteral("/orlix6.sql"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.programScript);
        }
        m_data.reset();
        TMD::ClearRecorded();
        data().DataCreate();
        EXPECT_EQ(exitCodeOf([&] { data().RunStartupSequence(nullptr); }), 11);
        ASSERT_EQ(shownTexts().size(), 1);
        const QString text = shownTexts()[0];
        EXPECT_TRUE(text.startsWith(kIncompleteHead)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("usunąć wszystkie tabele z bazy danych")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Aplikacja zostanie zamknięta."))) << text.toStdString();
        EXPECT_FALSE(data().StartupDone);
    }
}

// A database made by an older version has no mark: with its subscribers'
// table and an operator it still counts as made. The script is not run on it
// (none lies beside the program here), so a payment form the office removed
// stays removed.
TEST_F(StartupTest, DatabaseOfAnOlderVersionWithoutTheMarkCountsAsMade)
{
    LoadSchema();
    S()->ExecQuery(QStringLiteral("delete from INI where I_IDENT='StrukturaBazyUtworzona'"));
    S()->ExecQuery(QStringLiteral("delete from FormyPlatnosci where FP_INDEX=3"));
    QFile::remove(m_dir.path() + QStringLiteral("/orlix6.sql"));
    data().DataCreate();
    EXPECT_EQ(exitCodeOf([&] { data().RunStartupSequence(nullptr); }), -1);
    EXPECT_TRUE(data().StartupDone);
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from FormyPlatnosci")), 5);
    EXPECT_TRUE(CheckLogin(QStringLiteral("admin"), DefaultOperatorPassword).Succeeded);
}

TEST_F(StartupTest, NewerDatabaseAsksAndStopsOnYes)
{
    LoadSchema();
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("v6.15001"));
    data().DataCreate();
    m_answer = mrYes;
    EXPECT_EQ(exitCodeOf([&] { data().RunStartupSequence(nullptr); }), 11);
    ASSERT_EQ(shownTexts().size(), 2);
    EXPECT_TRUE(shownTexts()[0].startsWith(QStringLiteral("Podłączasz się do bazy starszą wersją programu")));
    EXPECT_EQ(shownTexts()[1], QStringLiteral("Aplikacja zostanie awaryjnie zamknięta."));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.15001"));
}

TEST_F(StartupTest, NewerDatabaseRunsTheUpgradeOnNo)
{
    LoadSchema();
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("v6.15001"));
    data().DataCreate();
    m_answer = mrNo;
    data().RunStartupSequence(nullptr);
    EXPECT_TRUE(data().StartupDone);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.14001"));
}

TEST_F(StartupTest, StatisticsDayIsRecordedOnlyAfterTheCommit)
{
    LoadSchema();
    // An up-to-date database, so that only the statistics meet the missing table.
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("v6.14001"));
    WriteIniBool(0, QStringLiteral("Triggery_v6.14"), true);
    S()->ExecQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS FvKsef (x int)"));
    S()->ExecQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS UserdbAdd (x int)"));
    S()->ExecQuery(
        QStringLiteral("CREATE TABLE IF NOT EXISTS Stat (ST_INDEX int NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                       "ST_NAZWA varchar(50) NOT NULL, ST_WARTOSC decimal(16,2) NOT NULL)"));
    plantBalance();
    S()->ExecQuery(QStringLiteral("drop table Infrastruktura"));
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("StatData"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Stat")), 0);
}

TEST_F(StartupTest, StatisticsSumsKeepTheirDecimals)
{
    LoadSchema();
    plantBalance();
    // Today's balance recount done: the statistics run alone.
    WriteIniString(0, QStringLiteral("SaldoZalegleData"),
                   QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    EXPECT_EQ(S()->GetQueryValueAsFloat(QStringLiteral("select ST_WARTOSC from Stat where ST_NAZWA='saldo'")),
              1234.56);
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select ST_WARTOSC from Stat where ST_NAZWA='uzytkownicyall'")),
              1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("StatData"), QString()),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST_F(StartupTest, StatisticsDateThatIsNoDateIsReported)
{
    LoadSchema();
    WriteIniString(0, QStringLiteral("StatData"), QStringLiteral("kiedyś"));
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Błąd zapisu statystyk")));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("StatData"), QString()),
              QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
}

TEST_F(StartupTest, LostConnectionEndsWithCode10)
{
    data().DataCreate();
    int code = -1;
    SetProgramTerminator([&](int c) { code = c; });
    // Killed from outside, as an administrator would.
    KillServerSession(GlobalSession()->Database()->ServerThreadId());
    try {
        GlobalSession()->GetQueryValueAsInteger(QStringLiteral("select 1"));
        FAIL() << "the killed connection still answered";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(IsConnectionLostError(e));
        TData::ApplicationException(e);
    }
    EXPECT_EQ(code, 10);
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_TRUE(TMD::Recorded()[0].text.startsWith(
        QStringLiteral("      BŁĄD KRYTYCZNY!\r\n\r\nUtracono połączenie")));
}

TEST_F(StartupTest, ErrorStackDecidesAboutTheLostConnection)
{
    struct Case
    {
        const char* rule;
        std::vector<int> codes;
        int exitCode;
    };
    const Case cases[] = {
        {"lost only as the third entry", {1146, 1064, 9218}, 10},
        {"client says gone away", {2006}, 10},
        {"other engine errors go on", {1146, 1064}, -1},
    };
    for (const Case& c : cases) {
        int code = -1;
        SetProgramTerminator([&](int x) { code = x; });
        TFormGlowny::Closing = false;
        TData::ApplicationException(
            EDatabaseError(QStringLiteral("boom"), QStringLiteral("EDBEngineError"), c.codes));
        EXPECT_EQ(code, c.exitCode) << c.rule;
        if (c.exitCode < 0) {
            EXPECT_TRUE(TFormGlowny::Closing) << c.rule;
            EXPECT_EQ(TMD::Recorded().last().text, QStringLiteral("boom")) << c.rule;
        }
    }
}

TEST_F(StartupTest, DataSourceIsWrittenOnlyWhenMissing)
{
    QFile::remove(m_dir.path() + QStringLiteral("/odbc.ini"));
    ASSERT_EQ(CreateOdbcDataSource(QStringLiteral("ORLIX4SQL")), 1);
    TOdbcEntry e = ReadOdbcDataSource(QStringLiteral("ORLIX4SQL"));
    EXPECT_EQ(e.value(QStringLiteral("User")), QStringLiteral("root"));
    EXPECT_EQ(e.value(QStringLiteral("Port")), QStringLiteral("3306"));
    EXPECT_EQ(e.value(QStringLiteral("Driver")),
              OdbcDriverInstalled(OdbcDriverName) ? OdbcDriverName : QString());
    // An existing entry is never changed, whatever it holds.
    QFile f(m_dir.path() + QStringLiteral("/odbc.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[ORLIX4SQL]\nServer=db.example\nPassword=changed\n");
    f.close();
    EXPECT_EQ(CreateOdbcDataSource(QStringLiteral("ORLIX4SQL")), 0);
    e = ReadOdbcDataSource(QStringLiteral("ORLIX4SQL"));
    EXPECT_EQ(e.value(QStringLiteral("Password")), QStringLiteral("changed"));
    EXPECT_EQ(e.value(QStringLiteral("Server")), QStringLiteral("db.example"));
}

TEST_F(StartupTest, DataSourceWithoutAKnownDriverHasNoDriverValue)
{
    QFile::remove(m_dir.path() + QStringLiteral("/odbc.ini"));
    EXPECT_EQ(CreateOdbcDataSource(QStringLiteral("ORLIX4SQL"), false), 1);
    EXPECT_EQ(ReadOdbcDataSource(QStringLiteral("ORLIX4SQL")).value(QStringLiteral("Driver")), QString());
}

// Ending the program (a lost connection, a failed login, a restored archive)
// stops and joins the workers first: a balance run rolls back instead of
// being cut off mid-way.
TEST(ProgramEnd, EndingTheProgramJoinsItsWorkersFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this body again in a new process, which inherits
    // the parent's folder through the environment.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (qEnvironmentVariableIsEmpty("ORLIX_WORKER_END_DIR"))
        qputenv("ORLIX_WORKER_END_DIR", dir.path().toUtf8());
    const QString marker = qEnvironmentVariable("ORLIX_WORKER_END_DIR") + QStringLiteral("/stopped");
    EXPECT_EXIT(
        {
            SetProgramTerminator(nullptr);
            StartWorker([marker](const std::atomic<bool>& stop) {
                while (!stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QFile f(marker);
                if (f.open(QIODevice::WriteOnly)) f.write("x");
            });
            TerminateProgram(11);
        },
        ::testing::ExitedWithCode(11), "");
    EXPECT_TRUE(QFile::exists(marker)) << "the worker was stopped and joined before the exit";
    qunsetenv("ORLIX_WORKER_END_DIR");
}

// A start killed inside the address-register script, before any of its
// statements: the next start runs the script to its end and marks it.
TEST_F(StartupTest, AddressScriptCutShortIsFinishedByTheNextStart)
{
    QFile full(QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray script = full.readAll();
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    ASSERT_TRUE(data().StartupDone);
    const QStringList tables{QStringLiteral("terc"), QStringLiteral("simc"), QStringLiteral("ulic"),
                             QStringLiteral("wmrodz")};
    TOtherWorkstation other(QStringLiteral("terytcut"), DatabaseName());
    TDedicatedSession* o = other.session.get();
    auto present = [o, &tables] {
        return o->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA=database() and "
                           "TABLE_NAME in (:p1, :p2, :p3, :p4)"),
            {tables[0], tables[1], tables[2], tables[3]});
    };
    auto marked = [o] {
        return o->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from INI where I_IDENT='StrukturaTerytUtworzona'"));
    };
    ASSERT_EQ(present(), 4);
    ASSERT_EQ(marked(), 1);
    // Before each statement: each table, and the mark after the last one.
    std::vector<std::pair<QByteArray, int>> cuts;
    for (int n = 1; n <= 4; ++n)
        cuts.emplace_back(cutBefore(script, "\nCREATE TABLE", n), n - 1);
    cuts.emplace_back(cutBefore(script, "\nINSERT", 1), 4);
    for (const auto& [cut, tablesLeft] : cuts) {
        SCOPED_TRACE(tablesLeft);
        ASSERT_FALSE(cut.isEmpty());
        for (const QString& t : tables)
            o->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(t));
        o->ExecQuery(QStringLiteral("delete from INI where I_IDENT='StrukturaTerytUtworzona'"));
        const QString cutPath = m_dir.path() + QStringLiteral("/terytcut.sql");
        QFile f(cutPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cut);
        f.close();
        RunClientScript(DatabaseName(), cutPath);
        ASSERT_EQ(present(), tablesLeft);
        ASSERT_EQ(marked(), 0);
        // The program's next version starts on it.
        o->ExecQuery(QStringLiteral("update INI set I_VALUE='v6.13000' where I_FILENAME='app' and "
                                    "I_IDENT='VerQv_VerView'"));
        m_data.reset();
        TMD::ClearRecorded();
        const int code = exitCodeOf([&] {
            data().DataCreate();
            data().RunStartupSequence(nullptr);
        });
        EXPECT_EQ(code, -1);
        EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(present(), 4);
        EXPECT_EQ(marked(), 1);
    }
}

// The "older version" question waits for the operator without the start's
// lock: another workstation's start goes on meanwhile.
TEST_F(StartupTest, TheOlderVersionQuestionHoldsNoStartLock)
{
    LoadSchema();
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("v6.15001"));
    data().DataCreate();
    TOtherWorkstation other(QStringLiteral("startother"), DatabaseName());
    const QString lock = StartupLockName(GlobalSession());
    int otherGot = -1;
    TMD::SetTestHook([&](const TMD::Shown& s) {
        if (s.text.startsWith(QStringLiteral("Podłączasz się do bazy starszą wersją programu"))) {
            otherGot =
                other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock});
            other.session->GetQueryValueAsInteger(QStringLiteral("select RELEASE_LOCK(:p1)"), {lock});
        }
        return mrNo;
    });
    EXPECT_EQ(exitCodeOf([&] { data().RunStartupSequence(nullptr); }), -1);
    EXPECT_EQ(otherGot, 1);
    EXPECT_TRUE(data().StartupDone);
}

// A register script that fails (its client reports an error, nothing killed)
// leaves the version unstamped and the operator told, after the start's lock
// is released; the next start runs it again and stamps the version.
TEST_F(StartupTest, AFailedRegisterScriptRunsAgainAtTheNextStart)
{
    QFile full(QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray script = full.readAll();
    const QString inFolder = m_dir.path() + QStringLiteral("/TerytStruktura.sql");
    const auto writeScript = [&](const QByteArray& text) {
        QFile f(inFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // Its tables made, a statement failing before the closing mark.
    const qsizetype mark = script.indexOf("\nINSERT");
    ASSERT_GT(mark, 0);
    writeScript(script.left(mark) + "\nINSERT INTO NieMaTakiejTabeli VALUES (1);\n" + script.mid(mark));
    const QString lock = StartupLockName(GlobalSession());
    TOtherWorkstation other(QStringLiteral("terytfail"), DatabaseName());
    int otherGot = -1;
    TMD::SetTestHook([&](const TMD::Shown& s) {
        if (s.text.contains(QStringLiteral("TERYT"))) {
            otherGot =
                other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock});
            other.session->GetQueryValueAsInteger(QStringLiteral("select RELEASE_LOCK(:p1)"), {lock});
        }
        return int(mrOk);
    });
    EXPECT_EQ(exitCodeOf([&] {
                  data().DataCreate();
                  data().RunStartupSequence(nullptr);
              }),
              -1);
    const QStringList shown = shownTexts().filter(QStringLiteral("TERYT"));
    ASSERT_EQ(shown.size(), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("NieMaTakiejTabeli"))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("przy następnym uruchomieniu")));
    EXPECT_EQ(otherGot, 1) << "the message waits without the start's lock";
    EXPECT_NE(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.14001"));

    writeScript(script);
    m_data.reset();
    TMD::ClearRecorded();
    TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
    EXPECT_EQ(exitCodeOf([&] {
                  data().DataCreate();
                  data().RunStartupSequence(nullptr);
              }),
              -1);
    EXPECT_TRUE(shownTexts().filter(QStringLiteral("TERYT")).isEmpty());
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from INI where I_IDENT='StrukturaTerytUtworzona'")),
              1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.14001"));
}

// "Błąd zapisu statystyk" waits for the operator without the start's lock.
TEST_F(StartupTest, TheStatisticsErrorHoldsNoStartLock)
{
    LoadSchema();
    WriteIniString(0, QStringLiteral("StatData"), QStringLiteral("kiedyś"));
    data().DataCreate();
    TOtherWorkstation other(QStringLiteral("statother"), DatabaseName());
    const QString lock = StartupLockName(GlobalSession());
    int otherGot = -1;
    TMD::SetTestHook([&](const TMD::Shown& s) {
        if (s.text == QStringLiteral("Błąd zapisu statystyk")) {
            otherGot =
                other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {lock});
            other.session->GetQueryValueAsInteger(QStringLiteral("select RELEASE_LOCK(:p1)"), {lock});
        }
        return int(mrOk);
    });
    EXPECT_EQ(exitCodeOf([&] { data().RunStartupSequence(nullptr); }), -1);
    EXPECT_EQ(otherGot, 1);
    EXPECT_TRUE(data().StartupDone);
}

// A restore cut short left its own tables beside the live ones: the next
// start drops them, unless a restore of the database runs on another desk
// right now (it holds the restore's lock), whose tables it leaves alone.
TEST_F(StartupTest, AStartDropsACutRestoresTablesUnlessARestoreRunsOnAnotherDesk)
{
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    ASSERT_TRUE(data().StartupDone);
    const auto leftovers = [this] {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA=database() and "
                           "(TABLE_NAME like '\\_dearch\\_%' or TABLE_NAME like '\\_stare\\_%')"));
    };
    for (const char* t : {"_dearch_Userdb", "_dearch_Oplaty", "_stare_Userdb"})
        S()->ExecQueryNoParamCheck(QStringLiteral("CREATE TABLE `%1` LIKE Oplaty").arg(QLatin1String(t)));
    {
        TOtherWorkstation other(QStringLiteral("dearchiwizacja"), DatabaseName());
        ASSERT_EQ(other.session->GetQueryValueAsInteger(
                      QStringLiteral("select get_lock(concat('orlix-dearchiwizacja-', md5(database())), 0)")),
                  1);
        m_data.reset();
        data().DataCreate();
        data().RunStartupSequence(nullptr);
        EXPECT_EQ(leftovers(), 3);
    }
    m_data.reset();
    data().DataCreate();
    data().RunStartupSequence(nullptr);
    EXPECT_EQ(leftovers(), 0);
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
}
