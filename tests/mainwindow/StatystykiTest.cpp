// The statistics window: the statement over the helper tables, the axis
// bounds and labels, the period buttons, the extra figures, each
// workstation's own helper tables, and the window reached from the menu.
#include "mainwindow/forms/Statystyki.h"

#include "core/MenuTable.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/forms/Glowny.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/OtherWorkstation.h"

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>

TEST(StatystykiRules, AxisBoundsFollowTheMinimumAndMaximum)
{
    const struct
    {
        const char* rule;
        qint64 min, max;
        bool fromZero;
        qint64 bottom, top;
    } cases[] = {
        {"a minimum of 1000 divides by 1.05", 1000, 2000, false, 952, 2100},
        {"a minimum of 0 stays 0", 0, 100, false, 0, 105},
        {"a negative minimum multiplies by 1.05", -100, 100, false, -105, 105},
        {"a positive bottom goes to 0 with \"Skaala od 0\"", 1000, 2000, true, 0, 2100},
        {"a negative bottom stays with \"Skaala od 0\"", -100, 100, true, -105, 105},
        {"no rows: 0 to 0", 0, 0, false, 0, 0},
        {"a negative maximum divides by 1.05, staying above it", -600, -540, false, -630, -514},
        {"a maximum of -1 is its own top", -3, -1, false, -3, -1},
    };
    for (const auto& c : cases) {
        const TStatAxis a = StatAxis(c.min, c.max, c.fromZero);
        EXPECT_EQ(a.bottom, c.bottom) << c.rule;
        EXPECT_EQ(a.top, c.top) << c.rule;
    }
}

TEST(StatystykiRules, LabelsGroupThousandsByBlanks)
{
    // Thousands are separated by single blanks and the three parts by three blanks. The minus sign
    // goes before the grouped digits, as in -1 500.
    EXPECT_EQ(StatRangeLabel(0, 0, 0), QStringLiteral("Max=0   Min=0   Śr=0"));
    EXPECT_EQ(StatRangeLabel(1234567, -1500, 999), QStringLiteral("Max=1 234 567   Min=-1 500   Śr=999"));
}

// With today fixed at 2026-03-15, an unticked end gives 2026-03-13 and an unticked start binds no
// date at all. A ticked start of 2025-01-01 binds 2025-01-03, and a ticked end of 2025-12-31 binds
// 2025-12-29. The figure's name is always the last argument.
TEST(StatystykiRules, StatementBindsTheShiftedDatesAndTheFigure)
{
    const QDate today(2026, 3, 15);
    const struct
    {
        const char* rule;
        TStatRequest request;
        const char* table;
        QStringList args;
    } cases[] = {
        {"both dates unticked: up to today - 2 days",
         {1, false, false, {}},
         " Stat_temp ",
         {"2026-03-13", "uzytkownicyaktywni"}},
        {"a ticked start counts from two days after it",
         {5, true, false, {QDate(2025, 1, 1), true, QDate(2025, 12, 31), true}},
         " Stat_temp2 ",
         {"2025-01-03", "2025-12-29", "saldo"}},
        {"an unticked end is today whatever the picker shows",
         {7, false, false, {QDate(2025, 1, 1), false, QDate(2025, 6, 1), false}},
         " Stat_temp ",
         {"2026-03-13", "otwartezlecenia"}},
    };
    for (const auto& c : cases) {
        const TStatStatement st = StatStatement(c.request, today);
        EXPECT_EQ(st.table, QLatin1String(c.table)) << c.rule;
        QStringList args;
        for (const TArg& a : st.args)
            args << a.textValue();
        EXPECT_EQ(args, c.args) << c.rule;
        EXPECT_TRUE(st.where.startsWith(QStringLiteral(" where 1=1 "))) << c.rule;
        // No quote may appear in the clause, so every date and name must reach the server as a
        // bound argument.
        EXPECT_FALSE(st.where.contains(QLatin1Char('\''))) << "dates and names are bound: " << c.rule;
    }
}

// With now at 2026-06-10 12:00, going back 730.5 days lands on 2024-06-10 at midnight. That is 365
// + 365 days, since the 2024 leap day lies before June.
TEST(StatystykiRules, PeriodButtons)
{
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    // The shown period has an unticked start and a ticked end. "Aktualny rok" keeps that end tick,
    // and reset keeps the start date while unticking both.
    const TStatPeriod shown{QDate(2026, 2, 1), false, QDate(2026, 5, 1), true};
    const struct
    {
        const char* button;
        TStatPeriod got;
        TStatPeriod want;
    } cases[] = {
        {"Poprzedni rok", StatPreviousYear(now), {QDate(2025, 1, 1), true, QDate(2025, 12, 31), true}},
        {"Aktualny rok keeps the end's tick",
         StatCurrentYear(shown, now),
         {QDate(2026, 1, 1), true, QDate(2026, 6, 10), true}},
        {"Ostatnie 2 lata", StatLastDays(730.5, now), {QDate(2024, 6, 10), true, QDate(2026, 6, 10), true}},
        {"Refresh unticks both",
         StatReset(shown, now),
         {QDate(2026, 2, 1), false, QDate(2026, 6, 10), false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.start, c.want.start) << c.button;
        EXPECT_EQ(c.got.startTicked, c.want.startTicked) << c.button;
        EXPECT_EQ(c.got.end, c.want.end) << c.button;
        EXPECT_EQ(c.got.endTicked, c.want.endTicked) << c.button;
    }
}

class Statystyki : public MainWindowDesk
{
protected:
    // Adds one Stat point; the value and date are bound as text.
    void stat(const char* name, const char* value, const char* date)
    {
        S()->ExecQuery(
            QStringLiteral("insert into Stat (ST_NAZWA, ST_WARTOSC, ST_DATAMODYFIKACJI) values (:p1, "
                           ":p2, :p3)"),
            {name, value, date});
    }
    // Builds a request with only the figure and the weekly flag set. Every other field keeps its
    // default.
    static TStatRequest figure(int f, bool weekly = false)
    {
        TStatRequest r;
        r.figure = f;
        r.weekly = weekly;
        return r;
    }
};

// With today at 2026-03-02, the cutoff is 2026-02-28. The March point drops out, leaving 999 and
// 1000: the average 999.5 shows as 1 000, and the axis runs from 999/1.05 ≈ 951 to 1000·1.05 =
// 1050. The uzytkownicyall row belongs to another figure.
TEST_F(Statystyki, SummaryOfTheMonthlyPoints)
{
    stat("uzytkownicyaktywni", "999", "2026-01-05");
    stat("uzytkownicyaktywni", "1000", "2026-02-28");
    stat("uzytkownicyaktywni", "7000", "2026-03-01");
    stat("uzytkownicyall", "90000", "2026-01-05");
    RebuildStatTables(S());
    const TStatSummary s = ReadStatSummary(S(), figure(1), QDate(2026, 3, 2));
    // Up to two days before today: March is not shown yet; the texts compare as numbers.
    EXPECT_EQ(s.label1, QStringLiteral("Max=1 000   Min=999   Śr=1 000"));
    EXPECT_EQ(s.axis.bottom, 951);
    EXPECT_EQ(s.axis.top, 1050);
    EXPECT_TRUE(s.label2.isEmpty());
    auto q = S()->OpenQuery(s.sql, s.statement.args);
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ST_LABEL"))->AsString(), QStringLiteral("2026-01"));

    // Figure 7 has no rows, so the label shows zeros and the axis spans 0 to 0.
    const TStatSummary empty = ReadStatSummary(S(), figure(7), QDate(2026, 3, 2));
    EXPECT_EQ(empty.label1, QStringLiteral("Max=0   Min=0   Śr=0"));
    EXPECT_EQ(empty.axis.bottom, 0);
    EXPECT_EQ(empty.axis.top, 0);
}

TEST_F(Statystyki, WeeklyLabelsAndTheBalanceSums)
{
    stat("saldo", "-1500", "2025-02-16");
    addUser(1, 101, QStringLiteral("Kowalski"));
    addUser(2, 102, QStringLiteral("Nowak"));
    addUser(3, 103, QStringLiteral("Wiśniewski"));
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_SALDO=case U_INDEX when 1 then 1234.40 when 2 then -250 "
                       "else -50.60 end"));
    for (int u : {1, 2, 3})
        PlantedMoneyOf(u);
    RebuildStatTables(S());
    // Weekly mode labels the point of 2025-02-16 as "2025 / 7". In label2, the overpayment 1234.40
    // shows as 1 234 and the arrears -250 + -50.60 = -300.60 show as -301.
    const TStatSummary s = ReadStatSummary(S(), figure(5, true), QDate(2026, 3, 2));
    auto q = S()->OpenQuery(s.sql, s.statement.args);
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ST_LABEL"))->AsString(), QStringLiteral("2025 / 7"));
    EXPECT_EQ(s.label2, QStringLiteral("Nadpłaty: 1 234 zł  Zaległości: -301 zł"));
    EXPECT_EQ(s.label1, QStringLiteral("Max=-1 500   Min=-1 500   Śr=-1 500"));
}

TEST_F(Statystyki, BalanceSnapshotOfTheFirstDay)
{
    const QDate day(2025, 1, 1);
    // Before any snapshot row exists, the missing-balance text is returned.
    EXPECT_EQ(BalanceSnapshotText(S(), day), QStringLiteral("Brak zapisanego salda na dzień 2025-01-01"));
    S()->ExecQuery(
        QStringLiteral("insert into StatSaldo (SLD_USERID, SLD_SALDO, SLD_DATADODANIA) values (1, 10.50, "
                       "'2025-01-01 04:00:00'), (2, -3, '2025-01-01 04:00:00'), (3, 99, '2025-01-02')"));
    // Only the rows of 2025-01-01 are summed: 10.50 + (-3) = 7.5, shown with a decimal comma. The
    // row dated 2025-01-02 is left out.
    EXPECT_EQ(BalanceSnapshotText(S(), day), QStringLiteral("Saldo na dzień 2025-01-01: 7,5 zł"));
}

TEST_F(Statystyki, CustomersWithServicesCountsTheActiveOnesAndTimesIt)
{
    addUser(1, 101, QStringLiteral("Kowalski"));
    addUser(2, 102, QStringLiteral("Nowak"));
    // Both users get internet, but TV only where U_INDEX=2, so the counts come out as 2 and 1.
    S()->ExecQuery(QStringLiteral("update Userdb set U_USL_INTERNET=1, U_USL_TV=(U_INDEX=2)"));
    const QString text = CustomersWithServicesText(S());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Aktywni klienci z usługami ogółem: 2          ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Internet = 2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Telewizja = 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Audycje radiowe = 0"))) << text.toStdString();
    // Each call writes exactly one LogTemp row named TestStat.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from LogTemp where LT_NAZWA=:p1"),
                                          {QStringLiteral("TestStat")}),
              1);
}

// Each workstation rebuilds its own helper tables: another one opening the
// window meanwhile neither drops this one's nor fails on them.
TEST_F(Statystyki, TwoWorkstationsDrawAtOnce)
{
    // This workstation builds its tables while only the 1200 point exists.
    stat("abonamenty", "1200", "2025-05-10");
    RebuildStatTables(S());
    TOtherWorkstation other(QStringLiteral("statystyki_other"), DatabaseName());
    stat("abonamenty", "1800", "2025-06-10");
    // The other workstation sees 1200 and 1800. Its second rebuild, over tables it already made,
    // must not fail.
    RebuildStatTables(other.session.get());
    RebuildStatTables(other.session.get());
    // This workstation still reads its own tables, so the 1800 point added later does not appear
    // here.
    const TStatSummary mine = ReadStatSummary(S(), figure(0), QDate(2026, 1, 1));
    const TStatSummary theirs = ReadStatSummary(other.session.get(), figure(0), QDate(2026, 1, 1));
    EXPECT_EQ(mine.label1, QStringLiteral("Max=1 200   Min=1 200   Śr=1 200"));
    EXPECT_EQ(theirs.label1, QStringLiteral("Max=1 800   Min=1 200   Śr=1 500"));
    // No table named like Stat_temp% appears in information_schema.TABLES.
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from information_schema.TABLES where "
                                                   "TABLE_SCHEMA=database() and TABLE_NAME like :p1"),
                                    {QStringLiteral("Stat_temp%")}),
        0)
        << "no table shared between workstations";
}

TEST_F(Statystyki, AllNegativeAndUnorderedRowsShowEveryPointInsideTheAxes)
{
    // The newest month first: the rows come in an order that is not the dates'.
    const char* rows[][2] = {{"-540", "2026-06-10"}, {"-600", "2026-01-10"}, {"-580", "2026-02-10"},
                             {"-570", "2026-03-10"}, {"-560", "2026-04-10"}, {"-550", "2026-05-10"}};
    for (const auto& r : rows)
        stat("saldo", r[0], r[1]);
    TFormGlowny& f = form();
    OperatorRightsLevel = 1;
    // Fixing the clock at 2026-07-01 puts the cutoff at 2026-06-29, so the June point is shown.
    // The clock is put back after the window closes so that later tests see real time.
    FormStatystyki()->Now = [] { return QDateTime(QDate(2026, 7, 1), QTime(10, 0)); };
    QList<QPointF> points;
    double bottom = 0, top = 0, left = 0, right = 0;
    // Runs inside the modal window that trigger() opens. If no such window is active, every value
    // stays at its start and the assertions fail.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormStatystyki*>(QApplication::activeModalWidget());
        if (!w) return;
        w->ComboBox1->setCurrentIndex(5);
        points = w->Series1->points();
        bottom = w->LeftAxis->min();
        top = w->LeftAxis->max();
        left = w->BottomAxis->min();
        right = w->BottomAxis->max();
        w->grab().save(TestOutputDir(QStringLiteral("statystyki")) + QStringLiteral("/saldo.png"));
        w->reject();
    });
    f.MenuAction(QStringLiteral("&Narzędzia/Statystyki"))->trigger();
    FormStatystyki()->Now = [] { return QDateTime::currentDateTime(); };
    ASSERT_EQ(points.size(), 6);
    // The axis runs from -600·1.05 = -630 up to -540/1.05 ≈ -514, so every point lies inside it.
    EXPECT_EQ(bottom, -630);
    EXPECT_EQ(top, -514);
    for (int i = 0; i < points.size(); ++i) {
        EXPECT_GE(points[i].y(), bottom) << i;
        EXPECT_LE(points[i].y(), top) << i;
        EXPECT_GE(points[i].x(), left) << i;
        EXPECT_LE(points[i].x(), right) << i;
        if (i > 0) {
            EXPECT_LT(points[i - 1].x(), points[i].x()) << "placed by date";
        }
    }
    // Sorted by date, January (-600) comes first and June (-540) last, whatever order the rows
    // were inserted in.
    EXPECT_EQ(points.first().y(), -600);
    EXPECT_EQ(points.last().y(), -540);
    EXPECT_LT(left, right);
}

TEST_F(Statystyki, CommandOpensTheChartAndSavesItAsBitmap)
{
    // Six monthly points, 100 to 600, each on the 10th, from January to June 2026.
    for (int m = 1; m <= 6; ++m)
        stat("uzytkownicyaktywni", QByteArray::number(100 * m).constData(),
             QStringLiteral("2026-%1-10").arg(m, 2, 10, QLatin1Char('0')).toLatin1().constData());
    TFormGlowny& f = form();
    QAction* command = f.MenuAction(QStringLiteral("&Narzędzia/Statystyki"));
    ASSERT_NE(command, nullptr);
    // Level 1, refused to weaker operators as every guarded command of the menu.
    EXPECT_EQ(f.MenuTable().find(QStringLiteral("&Narzędzia/Statystyki"))->level, 1);

    OperatorRightsLevel = 1;
    TMD::ClearRecorded();
    const QString dir = TestOutputDir(QStringLiteral("statystyki"));
    const QString bmp = dir + QStringLiteral("/statystyki.bmp");
    QFile::remove(bmp);
    // Returning a fixed path replaces the file dialog. The hook is cleared after the window
    // closes.
    TFormStatystyki::ChooseBitmapFile = [&bmp](QWidget*, const QString&) { return bmp; };
    FormStatystyki()->Now = [] { return QDateTime(QDate(2026, 7, 1), QTime(10, 0)); };
    QString title, label1;
    int points = -1, afterPreviousYear = -1;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormStatystyki*>(QApplication::activeModalWidget());
        if (!w) return;
        w->ComboBox1->setCurrentIndex(1);
        title = w->Chart->title();
        label1 = w->Label1->text();
        points = int(w->Series1->count());
        w->ZapiszjakoBMP1Click();
        // Lets pending events run before the window is grabbed.
        QApplication::processEvents();
        w->grab().save(dir + QStringLiteral("/statystyki.png"));
        // No points exist in 2025, so the series is empty afterwards and the pickers are left at
        // 2025-01-01 to 2025-12-31, ticked.
        w->SpeedButtonEx3->click(); // "Poprzedni rok": nothing in 2025
        afterPreviousYear = int(w->Series1->count());
        w->reject();
    });
    command->trigger();
    TFormStatystyki::ChooseBitmapFile = nullptr;
    FormStatystyki()->Now = [] { return QDateTime::currentDateTime(); };
    EXPECT_EQ(title, QStringLiteral("UŻYTKOWNICY AKTYWNI"));
    // The average of 100 to 600 is 350.
    EXPECT_EQ(label1, QStringLiteral("Max=600   Min=100   Śr=350"));
    EXPECT_EQ(points, 6);
    EXPECT_EQ(afterPreviousYear, 0);
    QImage saved(bmp);
    EXPECT_FALSE(saved.isNull());
    EXPECT_TRUE(FormStatystyki()->DateTimePicker1->Checked());
    EXPECT_EQ(FormStatystyki()->DateTimePicker1->Date(), QDate(2025, 1, 1));
    EXPECT_EQ(FormStatystyki()->DateTimePicker2->Date(), QDate(2025, 12, 31));
    // The whole session, including the bitmap save, must show no message box.
    EXPECT_TRUE(TMD::Recorded().isEmpty()) << TMD::Recorded().value(0).text.toStdString();
    // The next opening starts again from the dates as they were left.
    FormStatystyki()->SpeedButtonEx4Click();
}
