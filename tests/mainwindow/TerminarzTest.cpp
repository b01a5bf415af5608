// Calendar reminders: the reminder text of a day, the subscriber's entry
// dialog and the main window's "Pokaż stan terminarza" as the program wires it.
#include "mainwindow/forms/Terminarz.h"

#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/TerminarzDane.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SideWindowGrab.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// The fixed "today" passed to BuildTerminarzList. It keeps the due/not-due split independent of
// the machine's clock: user rows are dated back from it and device rows sit on it.
const QDate kTerminarzDzien(2026, 3, 10);

} // namespace

// Fixture on a database loaded with the upgraded schema. Its helpers insert subscriber and device
// rows that carry a reminder date and a note in the columns the list reads.
class Terminarz : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The Userdb and Infrastruktura reminder columns the helpers fill come from this schema,
        // so it must be loaded before any helper runs.
        LoadUpgradedSchema();
    }
    // Returns what InsertRow gives back, which the dialog test uses as the row's U_INDEX. The
    // operator id 4 lets that test check that saving in the dialog leaves the operator alone.
    int user(const QString& surname, const QString& name, const QString& date, const QString& note)
    {
        return InsertRow(S(), "Userdb",
                         {{"U_NAZWISKO", surname},
                          {"U_IMIE", name},
                          {"U_TERMINARZDATA", date},
                          {"U_TERMINARZOPIS", note},
                          {"U_OPERATORID", 4}});
    }
    // Device rows are never looked up again, so InsertRow's result is dropped.
    void device(const QString& name, const QString& date, const QString& note)
    {
        InsertRow(S(), "Infrastruktura",
                  {{"INF_NAZWA", name}, {"INF_TERMINARZDATA", date}, {"INF_TERMINARZOPIS", note}});
    }
    // Counts the kCrLf-separated lines that begin with prefix. For example, "H\r\n 2026-03-10
    // x\r\n" splits into "H", " 2026-03-10 x" and "", so prefix " 2026-" gives 1. The empty piece
    // after the last CrLf never matches a non-empty prefix.
    static int lines(const QString& text, const QString& prefix)
    {
        int n = 0;
        for (const QString& l : text.split(kCrLf))
            if (l.startsWith(prefix)) ++n;
        return n;
    }
};

// From the cases: at most 20 subscriber lines and 15 device lines are listed, and each list that
// is cut short gets one " [...]" line. With 21 subscribers there are 20 lines and 1 marker; with
// 25 subscribers and 16 devices both lists are cut, giving 2 markers.
TEST_F(Terminarz, ListCountsAndMarkersFollowTheLimits)
{
    const struct
    {
        int users;
        int devices;
        int userLines;
        int deviceLines;
        int markers;
    } cases[] = {
        {0, 0, 0, 0, 0},   {20, 0, 20, 0, 0}, {21, 0, 20, 0, 1},   {25, 0, 20, 0, 1},
        {0, 15, 0, 15, 0}, {0, 16, 0, 15, 1}, {25, 16, 20, 15, 2},
    };
    for (const auto& c : cases) {
        // Each case starts from empty tables, since rows left from the previous case would add to
        // its counts.
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Infrastruktura"));
        // Subscriber i is dated i days before the fixed day, so every one is due. Even the 24th
        // (2026-02-14) still begins " 2026-", which the line count relies on.
        for (int i = 0; i < c.users; ++i)
            user(QStringLiteral("Nowak%1").arg(i), QStringLiteral("Jan"),
                 kTerminarzDzien.addDays(-i).toString(Qt::ISODate), QStringLiteral("zadzwonić"));
        for (int i = 0; i < c.devices; ++i)
            device(QStringLiteral("Maszt%1").arg(i), kTerminarzDzien.toString(Qt::ISODate),
                   QStringLiteral("przegląd"));
        const QString text = BuildTerminarzList(kTerminarzDzien);
        const std::string at = "users " + std::to_string(c.users) + ", devices " + std::to_string(c.devices);
        // Only entry lines begin with " 2026-". The list headers, the empty line and the " [...]"
        // marker do not, so they stay out of this count.
        EXPECT_EQ(lines(text, QStringLiteral(" 2026-")), c.userLines + c.deviceLines) << at;
        EXPECT_EQ(text.count(QStringLiteral(" Nowak")), c.userLines) << at;
        EXPECT_EQ(text.count(QStringLiteral(" Maszt")), c.deviceLines) << at;
        // The marker is counted together with its CrLf, so it must close a line.
        EXPECT_EQ(text.count(QStringLiteral(" [...]") + kCrLf), c.markers) << at;
        // An empty string is how the list says nothing is due; any due row makes it non-empty.
        EXPECT_EQ(text.isEmpty(), c.users + c.devices == 0) << at;
    }
}

// The expected text shows the format. Dates are newest first. The "surname name" part is cut to 25
// characters: "Wiśniewska-Kowalczykowa Aleksandra" becomes "Wiśniewska-Kowalczykowa A". The note
// is cut to 40 characters, ending at "usługi". The 2026-03-11 row lies after the fixed day and the
// "0000-00-00" row has no date, so neither appears.
TEST_F(Terminarz, SubscriberLinesComeNewestFirstWithTheirCutsAndOnlyDueOnes)
{
    user(QStringLiteral("Wiśniewska-Kowalczykowa"), QStringLiteral("Aleksandra"),
         QStringLiteral("2026-03-01"),
         QStringLiteral("Oddzwonić w sprawie przeniesienia usługi na nowy adres"));
    user(QStringLiteral("Lis"), QStringLiteral("Ewa"), QStringLiteral("2026-03-10"),
         QStringLiteral("router"));
    user(QStringLiteral("Jutro"), QStringLiteral("Adam"), QStringLiteral("2026-03-11"),
         QStringLiteral("później"));
    user(QStringLiteral("Pusty"), QStringLiteral("Piotr"), QStringLiteral("0000-00-00"),
         QStringLiteral("nic"));
    EXPECT_EQ(
        BuildTerminarzList(kTerminarzDzien).toStdString(),
        QStringLiteral("Lista użytkowników z terminarzem:\r\n"
                       " 2026-03-10 Lis Ewa -> router  \r\n"
                       " 2026-03-01 Wiśniewska-Kowalczykowa A -> Oddzwonić w sprawie przeniesienia usługi  "
                       "\r\n")
            .toStdString());
}

// A device list is preceded by an empty line even when no subscriber list comes before it. Its
// name is cut to 25 characters, "Wieża ciśnień przy ulicy ", and that trailing space gives the
// double space before "->".
TEST_F(Terminarz, OnlyDevicesDueStartWithAnEmptyLine)
{
    device(QStringLiteral("Wieża ciśnień przy ulicy Długiej 12"), QStringLiteral("2026-03-09"),
           QStringLiteral("wymiana zasilacza"));
    EXPECT_EQ(BuildTerminarzList(kTerminarzDzien).toStdString(),
              QStringLiteral("\r\nLista urządzeń z terminarzem:\r\n"
                             " 2026-03-09 Wieża ciśnień przy ulicy  -> wymiana zasilacza  \r\n")
                  .toStdString());
}

TEST_F(Terminarz, DialogSavesTheTickedDateAndStampsOnlyTheModification)
{
    const int u = user(QStringLiteral("Lis"), QStringLiteral("Ewa"), QStringLiteral("2026-03-01"),
                       QStringLiteral("stary opis"));
    // Every row gets an old modification stamp, so the later greater-than check proves that saving
    // wrote a fresh one.
    S()->ExecQuery(QStringLiteral("update Userdb set U_DATAMODYFIKACJI='2020-01-01 00:00:00'"));
    TFormTerminarz form;
    // The checks right after show() find this row's name, date and tick in the widgets, so
    // UserIndex has to be set before showing.
    form.UserIndex = u;
    form.show();
    EXPECT_EQ(form.LabelNazwisko->text(), QStringLiteral("Lis Ewa"));
    EXPECT_TRUE(form.DateTimePicker1->Checked());
    EXPECT_EQ(form.DateTimePicker1->Date(), QDate(2026, 3, 1));
    EXPECT_EQ(form.EditOpis->maxLength(), 150);
    form.DateTimePicker1->SetDate(QDate(2026, 4, 2));
    form.EditOpis->setText(QStringLiteral("nowy opis"));
    form.ZapiszBtn->click();
    // Saving also closes the dialog; the later show() calls reopen the same object.
    EXPECT_FALSE(form.isVisible());
    auto row = S()->OpenQuery(QStringLiteral("select * from Userdb where U_INDEX=:p1"), {u});
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_TERMINARZDATA"))->AsString(), QStringLiteral("2026-04-02"));
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_TERMINARZOPIS"))->AsString(), QStringLiteral("nowy opis"));
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_OPERATORID"))->AsInteger(), 4) << "the operator stays";
    // The stamp was set to 2020, so a date after 2025 means the save rewrote it.
    EXPECT_GT(row->FieldByName(QStringLiteral("U_DATAMODYFIKACJI"))->AsDate(), QDate(2025, 1, 1));

    // Unticked, the date is cleared; the clear button also empties the note.
    form.show();
    form.ClearBtn->click();
    EXPECT_FALSE(form.DateTimePicker1->Checked());
    form.ZapiszBtn->click();
    row = S()->OpenQuery(QStringLiteral("select * from Userdb where U_INDEX=:p1"), {u});
    // An unticked picker is stored as an empty date, and with no dated row left the list below
    // comes back empty.
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_TERMINARZDATA"))->AsString(), QString());
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_TERMINARZOPIS"))->AsString(), QString());
    EXPECT_EQ(BuildTerminarzList(kTerminarzDzien), QString());

    // "Anuluj" leaves the row as it was.
    form.show();
    form.DateTimePicker1->SetChecked(true);
    form.EditOpis->setText(QStringLiteral("porzucony"));
    SaveSideWindowGrab(form, QStringLiteral("terminarz"));
    form.AnulujBtn->click();
    // The note is still the empty one left by the clear-and-save above, not "porzucony".
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select U_TERMINARZOPIS from Userdb where U_INDEX=:p1"), {u}),
              QString());
}

// Main-window fixture with the program's hooks installed. Every message box answers mrOk at once
// and is recorded, so the menu action's text can be read back.
class TerminarzDesk : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        InstallProgramHooks();
        MainWindowHooks().askForCompanyName = nullptr;
        // The hook returns without waiting for anyone, so a shown box never blocks the test.
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        // The hook and the record are removed before the base TearDown, so later tests do not
        // inherit them.
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }
};

TEST_F(TerminarzDesk, ShowStateSaysNothingIsDueThenListsTheDueEntry)
{
    TFormGlowny& f = form();
    // Opening the window may already have recorded messages, so the record is emptied before the
    // menu action.
    TMD::ClearRecorded();
    f.MenuAction(QStringLiteral("&Baza użytkowników/Pokaż stan terminarza"))->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, QStringLiteral("Brak aktualnych lub spóźnionych zadań terminarza"));

    addUser(5, 105, QStringLiteral("Lis"));
    // The reminder date is the database's CURDATE(), so the entry is due whatever day the test
    // runs on.
    S()->ExecQuery(QStringLiteral("update Userdb set U_IMIE='Ewa', U_TERMINARZDATA=CURDATE(), "
                                  "U_TERMINARZOPIS='router' where U_INDEX=5"));
    TMD::ClearRecorded();
    f.MenuAction(QStringLiteral("&Baza użytkowników/Pokaż stan terminarza"))->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    // Only the start and end of the text are compared, because the line's date is the day of the
    // run.
    EXPECT_TRUE(TMD::Recorded()[0].text.startsWith(QStringLiteral("Lista użytkowników z terminarzem:\r\n ")));
    EXPECT_TRUE(TMD::Recorded()[0].text.endsWith(QStringLiteral(" Lis Ewa -> router  \r\n")));
}
