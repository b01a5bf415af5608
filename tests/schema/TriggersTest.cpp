// History triggers: which changes leave a history row.
#include "tests/schema/SchemaFixture.h"

#include "core/Query.h"
#include "core/RachunkiKlientow.h"
#include "core/SchemaUpgrade.h"
#include "tests/support/OtherWorkstation.h"

#include <atomic>
#include <thread>

class TriggersTest : public SchemaTest
{
protected:
    // Each test starts from a full first start with the history triggers installed, plus one
    // device, one infrastructure item and one payment with known values.
    void SetUp() override
    {
        SchemaTest::SetUp();
        if (HasFatalFailure()) return;
        FirstStart();
        if (HasFatalFailure()) return;
        S()->ExecQuery(QStringLiteral("insert into Mac set M_INDEX=5, M_INDEXUSER=1, M_IP='10.0.0.5', "
                                      "M_MAC='00:11:22:33:44:55', M_UWAGI='a', M_PASMODOWNLOADDZIEN=1"));
        S()->ExecQuery(
            QStringLiteral("insert into Infrastruktura set INF_INDEX=7, INF_NAZWA='AP', INF_IP='10.1.0.1'"));
        // Payment 9 starts with an amount of 50 that is still fully open, which is the case the
        // combined amount change below keeps in step.
        S()->ExecQuery(QStringLiteral("insert into Oplaty set O_INDEX=9, O_INDEXUSER=1, O_KWOTA=50, "
                                      "O_KWOTADOROZLICZENIA=50, O_DATAWPLATY='2024-05-12'"));
    }
};

TEST_F(TriggersTest, OnlyTrackedColumnsWriteHistory)
{
    // One change, the count query for the table it should touch, and the number of history rows
    // that change must leave.
    struct Case
    {
        const char* change;
        const char* historyCount;
        int rows;
    };
    const Case cases[] = {
        {"update Mac set M_UWAGI='b' where M_INDEX=5", "select count(*) from Mac_hist", 0},
        {"update Mac set M_PASMODOWNLOADDZIEN=2 where M_INDEX=5", "select count(*) from Mac_hist", 0},
        {"update Mac set M_IP='10.0.0.6' where M_INDEX=5", "select count(*) from Mac_hist", 1},
        {"update Oplaty set O_KWOTADOROZLICZENIA=0 where O_INDEX=9", "select count(*) from Oplaty_hist", 0},
        // The amount and, in step with it, the open amount of the payment without links.
        {"update Oplaty set O_KWOTA=60, O_KWOTADOROZLICZENIA=60 where O_INDEX=9",
         "select count(*) from Oplaty_hist", 1},
        {"update Infrastruktura set INF_UWAGI='x' where INF_INDEX=7",
         "select count(*) from Infrastruktura_hist", 0},
        // A port set where there was none is a change too.
        {"update Infrastruktura set INF_PORT=8291 where INF_INDEX=7",
         "select count(*) from Infrastruktura_hist", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // All three history tables are emptied before each case, so a count reflects that case's
        // change alone.
        S()->ExecQuery(QStringLiteral("delete from Mac_hist"));
        S()->ExecQuery(QStringLiteral("delete from Oplaty_hist"));
        S()->ExecQuery(QStringLiteral("delete from Infrastruktura_hist"));
        S()->ExecQuery(QString::fromLatin1(c.change));
        // Changing M_UWAGI or M_PASMODOWNLOADDZIEN leaves no row, while changing M_IP leaves one:
        // only tracked columns write history.
        EXPECT_EQ(Count(QString::fromLatin1(c.historyCount)), c.rows);
    }
}

TEST_F(TriggersTest, UpdateAndDeleteKeepTheOldValues)
{
    S()->ExecQuery(QStringLiteral("update Mac set M_IP='10.0.0.6' where M_INDEX=5"));
    S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=5"));
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select concat_ws(' ', M_AKCJA, M_INDEXOLD, M_INDEXUSER, M_IP, "
                                 "M_MAC) from Mac_hist order by M_INDEX")),
              (QStringList{"U 5 1 10.0.0.5 00:11:22:33:44:55", "D 5 1 10.0.0.6 00:11:22:33:44:55"}));
    // History rows carry the time of the change.
    EXPECT_EQ(Count(QStringLiteral(
                  "select count(*) from Mac_hist where M_DATAMODYFIKACJI > NOW() - INTERVAL 1 HOUR")),
              2);

    S()->ExecQuery(QStringLiteral("delete from Oplaty where O_INDEX=9"));
    // The deleted payment's amount comes back as 50.00, in the column's two-decimal form.
    EXPECT_EQ(Value(QStringLiteral("select concat_ws(' ', O_AKCJA, O_INDEXOLD, O_KWOTA, O_DATAWPLATY) from "
                                   "Oplaty_hist")),
              QStringLiteral("D 9 50.00 2024-05-12"));
    S()->ExecQuery(QStringLiteral("delete from Infrastruktura where INF_INDEX=7"));
    EXPECT_EQ(Value(QStringLiteral("select concat_ws(' ', INF_AKCJA, INF_INDEXOLD, INF_NAZWA, INF_IP) from "
                                   "Infrastruktura_hist")),
              QStringLiteral("D 7 AP 10.1.0.1"));
}

TEST_F(TriggersTest, CreatingThemAgainReplacesThem)
{
    // Installed a second time over the set FirstStart made.
    CreateHistoryTriggers();
    // The count equals the one a single install gives, so installing again replaced the triggers
    // instead of adding to them.
    EXPECT_EQ(Triggers().size(), 6 + AccountKeyTriggerStatements().size());
    S()->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=5"));
    // Exactly one history row shows that a single trigger fires per delete, not a duplicate pair.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Mac_hist")), 1);
}

// The triggers are installed while other workstations work: a device changed
// on another workstation meanwhile gets its history row every time.
TEST_F(TriggersTest, ChangesOfAnotherWorkstationKeepTheirHistoryWhileTheTriggersAreInstalled)
{
    TOtherWorkstation other(QStringLiteral("devicedesk"), DatabaseName());
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    QString error;
    std::thread desk([&] {
        try {
            for (int n = 0; !stop || n < 20; ++n) {
                other.session->ExecQuery(QStringLiteral("update Mac set M_IP=:p1 where M_INDEX=5"),
                                         {QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250 + 1)});
                ++changes;
            }
        } catch (const std::exception& e) {
            // The error is kept for the main thread, because an exception must not leave the
            // worker thread.
            error = QString::fromUtf8(e.what());
        }
    });
    // Five reinstalls while the other session keeps updating, so some updates fall between
    // dropping and re-creating a trigger.
    for (int i = 0; i < 5; ++i)
        CreateHistoryTriggers();
    stop = true;
    // The worker is joined before the counters are read, so changes holds its final value.
    desk.join();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Each counted update must have exactly one U row; a change missed during reinstalling would
    // make the count fall short.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Mac_hist where M_AKCJA='U'")), changes.load());
    EXPECT_EQ(Triggers().size(), 6 + AccountKeyTriggerStatements().size());
}
