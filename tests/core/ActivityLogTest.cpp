/*
 * Tests the activity log against a test database. LogEvent and LogEventInParts write rows to the
 * Log table, each built from the operator login, the message and the network adapter address.
 * LogTempInsert writes name and value pairs to a temporary LogTemp table that only its own
 * connection sees. The time helpers turn milliseconds into elapsed and idle texts. The fixture
 * loads the schema, fixes the adapter list to one adapter and saves the process-wide operator
 * globals, then restores all of them in TearDown so no test's operator leaks into the next. Plain
 * tests cover the idle reading from real input and the assertion log file under PrivateFolder.
 */
#include "core/ActivityLog.h"

#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/LastInput.h"
#include "platform/NetworkAdapter.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fixture's adapter, "00:1a:2b:3c:4d:5e", as the tests expect it in log text: upper-case and
// joined by dashes.
const QString kMac = QStringLiteral("00-1A-2B-3C-4D-5E");

class ActivityLogTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSchema();
        // A single fixed adapter makes the address at the end of every row predictable, whatever
        // adapters the machine has.
        SetAdapterSource([] {
            return std::vector<TAdapterInfo>{{QStringLiteral("00:1a:2b:3c:4d:5e"), true, false}};
        });
        // OperatorId, OperatorLogin and OperatorRightsLevel are globals that the tests overwrite,
        // so they are kept here for TearDown.
        m_op = OperatorId;
        m_login = OperatorLogin;
        m_level = OperatorRightsLevel;
    }
    void TearDown() override
    {
        SetAdapterSource(nullptr);
        OperatorId = m_op;
        OperatorLogin = m_login;
        OperatorRightsLevel = m_level;
        DbTest::TearDown();
    }
    // One Log row as read back: operator id, rights level at the time, timestamp and the full
    // text.
    struct LogRow
    {
        int op;
        int level;
        QDateTime at;
        QString text;
    };
    std::vector<LogRow> logRows()
    {
        std::vector<LogRow> rows;
        // Ordering by LOG_INDEX gives write order, so for a split entry rows[k] is part k+1.
        auto q = S()->OpenQuery(QStringLiteral("select * from Log order by LOG_INDEX"));
        for (; !q->Eof(); q->Next())
            rows.push_back({q->FieldByName(QStringLiteral("LOG_OPERATOR"))->AsInteger(),
                            q->FieldByName(QStringLiteral("LOG_OPERATORUPRAWNIENIA"))->AsInteger(),
                            q->FieldByName(QStringLiteral("LOG_DATA"))->AsQDateTime(),
                            q->FieldByName(QStringLiteral("LOG_OPIS"))->AsString()});
        return rows;
    }
    QStringList logTemp(const QString& name)
    {
        // Values under one name, in the order they were inserted; the tests compare whole lists,
        // so that order matters.
        return S()->GetQueryValuesAsList(
            QStringLiteral("select LT_WARTOSC from LogTemp where LT_NAZWA=:p1 order by LT_INDEX"), {name});
    }

private:
    int m_op = 0;
    QString m_login;
    int m_level = 1;
};

TEST_F(ActivityLogTest, LogEventWritesLoginMessageAndAdapter)
{
    OperatorId = 1;
    OperatorLogin = QStringLiteral("admin");
    OperatorRightsLevel = 1;
    // A one-second margin on either side allows for the time between reading the clock here and
    // the row being stamped.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    LogEvent(QStringLiteral("Logowanie do systemu"));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    // The layout is the login, " : ", the message, then the adapter address in parentheses.
    EXPECT_EQ(rows[0].text, QStringLiteral("admin : Logowanie do systemu (") + kMac + QStringLiteral(")"));
    EXPECT_EQ(rows[0].op, 1);
    EXPECT_EQ(rows[0].level, 1);
    EXPECT_GE(rows[0].at, before);
    EXPECT_LE(rows[0].at, QDateTime::currentDateTime().addSecs(1));
}

TEST_F(ActivityLogTest, LogEventBeforeLoginHasNoLogin)
{
    // With no one logged in the login is empty, so the text starts directly with " : ".
    OperatorId = 0;
    OperatorLogin.clear();
    OperatorRightsLevel = 0;
    LogEvent(QStringLiteral("Start programu"));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, QStringLiteral(" : Start programu (") + kMac + QStringLiteral(")"));
    EXPECT_EQ(rows[0].op, 0);
    EXPECT_EQ(rows[0].level, 0);
}

TEST_F(ActivityLogTest, LogEventCutsLongTextsAndTakesQuotesAsText)
{
    OperatorLogin = QStringLiteral("admin");
    // The quotes and SQL-like words must be stored as plain text, so the Log table survives. The
    // 300 extra characters push the row past 255, and the cut keeps the start of the text.
    LogEvent(QStringLiteral("Usunięto 'x'); drop table Log; -- ") + QString(300, QLatin1Char('y')));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text.size(), 255);
    EXPECT_TRUE(rows[0].text.startsWith(QStringLiteral("admin : Usunięto 'x'); drop table Log; -- yyy")));
}

// A mail server's refusal quoted in the log may hold a character beyond
// U+FFFF: the row is kept with U+FFFD for it, never dropped.
TEST_F(ActivityLogTest, LogEventKeepsARowWhoseTextHasACharacterTheTableDoesNot)
{
    OperatorLogin = QStringLiteral("admin");
    LogEvent(QStringLiteral("Mail Błąd 2 (Odmowa połączenia): 554 5.7.1 Nie \U0001F600 dziś"));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    // Only the one character outside the Basic Multilingual Plane becomes U+FFFD; the Polish
    // letters around it are kept.
    EXPECT_EQ(rows[0].text,
              QStringLiteral("admin : Mail Błąd 2 (Odmowa połączenia): 554 5.7.1 Nie \uFFFD dziś (") + kMac +
                  QStringLiteral(")"));
}

// A text longer than a row goes whole into as many rows as it needs, each
// kept whole inside the login and address around it, however long the login.
TEST_F(ActivityLogTest, LogEventInPartsKeepsTheWholeTextInRowsNoneCut)
{
    // A doubled quote, typographic quotes and 500 filler characters: far longer than one row, so
    // it must be split.
    const QString statement = QStringLiteral("insert Userdb (U_UWAGI) values ('O''Brien „Kowal” ") +
                              QString(500, QLatin1Char('x')) + QStringLiteral("') -- Duplicate entry");
    // Logins of 5, 50 and 120 characters leave less and less room per row for the text. The last
    // case, with empty text, must write no row at all.
    const struct
    {
        int login;
        const char* head;
        QString text;
        int rows; // -1: as many as it takes
    } cases[] = {
        {5, "Import z pliku txt: wiersz 4", QStringLiteral("Duplicate entry '7'"), 1},
        {5, "Import z pliku txt: wiersz 4", statement, -1},
        {50, "Import z pliku txt: wiersz 123456", statement, -1},
        {120, "Definicja widoku vSiisWlasnyBardzoDlugiejNazwy", statement, -1},
        {5, "Definicja widoku vPusty", QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        SCOPED_TRACE(c.head);
        // Log is emptied for each case, so the rows counted belong only to this case.
        S()->ExecQuery(QStringLiteral("delete from Log"));
        OperatorLogin = QString(c.login, QLatin1Char('o'));
        LogEventInParts(QString::fromUtf8(c.head), c.text);
        const auto rows = logRows();
        // The exact row count is checked only where it is known in advance.
        if (c.rows >= 0) {
            EXPECT_EQ(rows.size(), size_t(c.rows));
        }
        QString whole;
        for (size_t k = 0; k < rows.size(); ++k) {
            const QString& row = rows[k].text;
            // Each row starts with "login : head (k/n): ", where k counts from 1 and n is the
            // number of rows. For example, the second of three rows for login "ooooo" starts
            // "ooooo : Import z pliku txt: wiersz 4 (2/3): ".
            const QString start = OperatorLogin + QStringLiteral(" : ") + QString::fromUtf8(c.head) +
                                  QStringLiteral(" (%1/%2): ").arg(k + 1).arg(rows.size());
            const QString end = QStringLiteral(" (") + kMac + QStringLiteral(")");
            EXPECT_LE(row.size(), 255);
            ASSERT_TRUE(row.startsWith(start) && row.endsWith(end)) << row.toStdString();
            // The piece between the prefix and the address suffix. Joining the pieces must give
            // back the exact text, so no character may be lost or repeated at a split.
            whole += row.mid(start.size(), row.size() - start.size() - end.size());
        }
        EXPECT_EQ(whole, c.text);
    }
}

TEST_F(ActivityLogTest, LogEventNeverRaises)
{
    // With the Log table gone every insert fails, and LogEvent must swallow that failure instead
    // of passing it on.
    S()->ExecQuery(QStringLiteral("drop table Log"));
    EXPECT_NO_THROW(LogEvent(QStringLiteral("bez tabeli")));
}

TEST_F(ActivityLogTest, LogEventDetailedFollowsTheSetting)
{
    OperatorLogin = QStringLiteral("admin");
    // While the SzczegoloweLogi setting is unset or false nothing is written. Because the setting
    // is read on each call, only the message logged while it was true appears.
    LogEventDetailed(QStringLiteral("szczegół 1"));
    EXPECT_TRUE(logRows().empty()) << "unset: nothing written";
    WriteIniBool(0, QStringLiteral("SzczegoloweLogi"), true);
    LogEventDetailed(QStringLiteral("szczegół 2"));
    WriteIniBool(0, QStringLiteral("SzczegoloweLogi"), false);
    LogEventDetailed(QStringLiteral("szczegół 3"));
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u) << "read on every call";
    EXPECT_TRUE(rows[0].text.contains(QStringLiteral("szczegół 2")));
}

TEST_F(ActivityLogTest, LogTempBelongsToTheConnection)
{
    LogTempInsert(QStringLiteral("Start"), QStringLiteral("12 ms"));
    LogTempInsert(QStringLiteral("Start"), QStringLiteral("15 ms"));
    EXPECT_EQ(logTemp(QStringLiteral("Start")), QStringList({"12 ms", "15 ms"}));
    // A second connection named "inny" does not see the temporary table, so counting its rows
    // fails with EDatabaseError.
    TDedicatedSession other(QStringLiteral("inny"));
    EXPECT_THROW(other.GetQueryValueAsInteger(QStringLiteral("select count(*) from LogTemp")), EDatabaseError)
        << "another connection has no such table";
}

TEST_F(ActivityLogTest, LogTempInsertPassesDatabaseErrorsOn)
{
    // A table of that name but another shape already on the connection: the insert fails and says so.
    S()->ExecQuery(QStringLiteral("create temporary table LogTemp (X int)"));
    EXPECT_THROW(LogTempInsert(QStringLiteral("a"), QStringLiteral("b")), EDatabaseError);
}

TEST_F(ActivityLogTest, FullLogTempMakesRoomAndKeepsTheNewestRows)
{
    // The smallest memory table the server allows fills after a few dozen rows.
    S()->ExecQuery(QStringLiteral("drop temporary table if exists LogTemp"));
    // LogTemp was dropped just before, so the next insert recreates it under this 16384-byte
    // limit. A memory table takes the limit that was in force when it was created.
    S()->ExecQuery(QStringLiteral("set session max_heap_table_size=16384"));
    const QString long200(200, QLatin1Char('x'));
    for (int i = 0; i < 400; ++i)
        ASSERT_NO_THROW(LogTempInsert(QStringLiteral("krok %1").arg(i), long200)) << i;
    // Resets the limit for later statements; the LogTemp table already created keeps its small
    // size.
    S()->ExecQuery(QStringLiteral("set session max_heap_table_size=default"));
    const int rows = S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from LogTemp"));
    // Fewer than 400 rows shows that the table filled and older rows were removed to make room.
    EXPECT_LT(rows, 400) << "the table never filled: the case proves nothing";
    EXPECT_GT(rows, 0);
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select LT_NAZWA from LogTemp order by LT_INDEX desc limit 1")),
              QStringLiteral("krok 399"));
    // What stays is the newest run of steps, without gaps.
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select max(LT_INDEX)-min(LT_INDEX)+1 from LogTemp")),
        rows);
    // Dropped so that later tests on this connection do not inherit the undersized table.
    S()->ExecQuery(QStringLiteral("drop temporary table LogTemp"));
}

TEST(ActivityLogFormat, ElapsedTimeText)
{
    const struct
    {
        qint64 ms;
        const char* text;
    } cases[] = {{0, "0 ms"},        {2999, "2999 ms"},  {3000, "3000 ms"},    {3001, "3,00 s"},
                 {3500, "3,50 s"},   {3505, "3,51 s"},   {3504, "3,50 s"},     {120000, "120,00 s"},
                 {120001, "2,00 m"}, {150000, "2,50 m"}, {3600000, "60,00 m"}, {7230000, "120,50 m"}};
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedTimeText(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

// Like the elapsed text, but with one decimal and hours above 3600000 ms. For example, 3050 ms
// gives "3,1 s", 5400000 ms gives "1,5 h" and 36000000000 ms gives "10000,0 h".
TEST(ActivityLogFormat, IdleTimeText)
{
    const struct
    {
        qint64 ms;
        const char* text;
    } cases[] = {{1, "1 ms"},         {3000, "3000 ms"},           {3001, "3,0 s"},     {3050, "3,1 s"},
                 {120000, "120,0 s"}, {150000, "2,5 m"},           {3600000, "60,0 m"}, {3600001, "1,0 h"},
                 {5400000, "1,5 h"},  {36000000000LL, "10000,0 h"}};
    for (const auto& c : cases)
        EXPECT_EQ(IdleTimeText(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

TEST_F(ActivityLogTest, LogElapsedTimeGivesRunningTotals)
{
    // Backdating the start by 3500 ms makes the first value at least "3,50 s" plus the few
    // milliseconds that pass before it is read. At 150000 ms those extra milliseconds vanish in
    // the rounding: 150010 ms is 2.5002 minutes, which is still "2,50 m".
    SetStopwatchStartTime(QDateTime::currentDateTime().addMSecs(-3500));
    LogElapsedTime(QStringLiteral("Krok"));
    SetStopwatchStartTime(QDateTime::currentDateTime().addMSecs(-150000));
    LogElapsedTime(QStringLiteral("Krok"));
    // Hundredths of a second pass between setting the start and reading the clock.
    const QStringList steps = logTemp(QStringLiteral("Krok"));
    ASSERT_EQ(steps.size(), 2);
    // Accepts 3,50 to 3,99 s, since the delay before the clock is read only adds time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3,[5-9]\\d s$")).match(steps[0]).hasMatch())
        << steps[0].toStdString();
    EXPECT_EQ(steps[1], QStringLiteral("2,50 m"));

    // StartStopwatch then a 30 ms wait: each LogElapsedTime records the total since that start, so
    // the values only grow.
    StartStopwatch();
    const QDateTime start = StopwatchStartTime();
    WaitProcessingMessages(30);
    LogElapsedTime(QStringLiteral("Bieg"));
    LogElapsedTime(QStringLiteral("Bieg"));
    EXPECT_EQ(StopwatchStartTime(), start) << "the stopwatch is not reset";
    const QStringList runs = logTemp(QStringLiteral("Bieg"));
    ASSERT_EQ(runs.size(), 2);
    // chopped(3) removes " ms"; this works only while the totals stay under 3000 ms, where the
    // text is whole milliseconds.
    EXPECT_GE(runs[0].chopped(3).toInt(), 30);
    EXPECT_GE(runs[1].chopped(3).toInt(), runs[0].chopped(3).toInt());
}

TEST_F(ActivityLogTest, LogIdleTime)
{
    // A null start or a start in the future returns 0 and writes nothing under "Nieaktywnosc", as
    // the check below confirms.
    SetIdleStopwatchStart(QDateTime());
    EXPECT_EQ(LogIdleTime(), 0) << "never started: the interval is beyond the bound";
    SetIdleStopwatchStart(QDateTime::currentDateTime().addSecs(60));
    EXPECT_EQ(LogIdleTime(), 0) << "not above 0";
    LogTempInsert(QStringLiteral("x"), QStringLiteral("y")); // the table exists from here
    EXPECT_TRUE(logTemp(QStringLiteral("Nieaktywnosc")).isEmpty());

    // 95400 ms returns 95, the whole seconds, and logs "95,4 s". 5400000 ms returns 5400 and logs
    // "1,5 h".
    SetIdleStopwatchStart(QDateTime::currentDateTime().addMSecs(-95400));
    EXPECT_EQ(LogIdleTime(), 95) << "whole seconds, the fraction cut off";
    SetIdleStopwatchStart(QDateTime::currentDateTime().addMSecs(-5400000));
    EXPECT_EQ(LogIdleTime(), 5400);
    EXPECT_EQ(logTemp(QStringLiteral("Nieaktywnosc")), QStringList({"95,4 s", "1,5 h"}));

    // StartIdleStopwatch sets the start to now, which is checked to within a second.
    StartIdleStopwatch();
    EXPECT_LE(qAbs(IdleStopwatchStart().msecsTo(QDateTime::currentDateTime())), 1000);
}

// Shows a real widget, so unlike the console tests it needs a windowing platform.
TEST(ActivityLogIdle, GetIdleSecondsCountsFromTheLastInput)
{
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // 1100 ms without input guarantees at least one whole idle second.
    WaitProcessingMessages(1100);
    EXPECT_GE(GetIdleSeconds(), 1) << "no input for more than a second";
    // A key click counts as input, so the idle time drops back to zero.
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(GetIdleSeconds(), 0);
    EXPECT_LT(MsSinceLastInput(), 500);
}

// AssertionLogFile is PrivateFolder followed by "QV_error.log". The "priv" folder does not exist
// yet, so the first write has to create it.
TEST(ActivityLogAssertion, LineFormatAndFileErrors)
{
    QTemporaryDir dir;
    const QString was = PrivateFolder;
    PrivateFolder = dir.path() + QStringLiteral("/priv/");
    EXPECT_EQ(AssertionLogFile(), dir.path() + QStringLiteral("/priv/QV_error.log"));
    // Each line holds date and time, the file name, ": ", the message, then " w linii " and the
    // line number, and ", adres błędu: $" with the address in upper-case hex. So 0x4A3F0C is
    // written as "$4A3F0C" and 0 as "$0".
    LogAssertionError(QStringLiteral("Brak rekordu"), QStringLiteral("Glowny.cpp"), 812, 0x4A3F0C);
    LogAssertionError(QStringLiteral("Drugi"), QStringLiteral("User.cpp"), 7, 0);
    QFile f(AssertionLogFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two lines after two calls shows that the file is appended to, not rewritten.
    ASSERT_EQ(lines.size(), 2) << "appended";
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Glowny\\.cpp: Brak rekordu "
                                   "w linii 812, adres błędu: \\$4A3F0C$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" User.cpp: Drugi w linii 7, adres błędu: $0")));

    // A private "folder" that is a file: the line cannot be written, and says so.
    QFile blocker(dir.path() + QStringLiteral("/plik"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path through a regular file cannot be a folder, so the write fails and raises EInOutError.
    PrivateFolder = dir.path() + QStringLiteral("/plik/");
    EXPECT_THROW(LogAssertionError(QStringLiteral("x"), QStringLiteral("y"), 1, 1), EInOutError);
    PrivateFolder = was;
}

} // namespace
