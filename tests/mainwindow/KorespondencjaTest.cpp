// The sent e-mails: the list statement (search bound and taken literally, the
// day, the subscriber), the window's grid keys and body, and both openers.
#include "mainwindow/forms/Korespondencja.h"

#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/KorespondencjaDane.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/User.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"
#include "tests/support/SideWindowGrab.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Inserts one sent e-mail with operator 50, the operator that SetUp adds. The body defaults to
// "Treść" and the attachment list is empty unless given.
void addMail(TDedicatedSession* s, int user, const QString& when, const QString& subject,
             const QString& body = QStringLiteral("Treść"), const QString& files = QString())
{
    InsertRow(s, "WyslaneEmail",
              {{"EMW_EMAIL", "klient@orlix.test"},
               {"EMW_TEMAT", subject},
               {"EMW_TRESC", body},
               {"EMW_ZALACZNIK", files},
               {"EMW_DATAWYSYLKI", when},
               {"EMW_OPERATORID", 50},
               {"EMW_INDEXUSER", user}});
}

// Runs the list statement with its bound arguments and collects EMW_TEMAT in result order. The
// expected lists below therefore check the sort order as well as the rows.
QStringList subjects(TDedicatedSession* s, const TListSql& sql)
{
    QStringList out;
    auto q = s->OpenQuery(sql.Sql, sql.Args);
    for (q->First(); !q->Eof(); q->Next())
        out << q->FieldByName(QStringLiteral("EMW_TEMAT"))->AsString();
    return out;
}

} // namespace

class Korespondencja : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        ASSERT_FALSE(HasFatalFailure());
        // Every message box answers mrOk, so no test stops on a modal question.
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
        TMD::ClearRecorded();
        // Operator 50's surname is "Biurowa". The search case "Biurowa" finds all four mails, so
        // the search reaches the operator's name.
        InsertRow(S(), "Operator", {{"OP_INDEX", 50}, {"OP_NAZWISKO", "Biurowa"}, {"OP_IMIE", "Anna"}});
        // The day is read once, so the dates inserted here and the day passed to the list
        // statement cannot differ around midnight.
        m_today = QDate::currentDate();
        const QString today = m_today.toString(Qt::ISODate);
        const QString yesterday = m_today.addDays(-1).toString(Qt::ISODate);
        // Subscriber 5 gets today's mail with an apostrophe, a percent sign and an attachment.
        // Subscriber 6's "planXa" next to "plan_a" shows whether an underscore acts as a wildcard.
        addMail(S(), 5, today + QStringLiteral(" 09:00:00"), QStringLiteral("Rabat 50% dla O'Brien"),
                QStringLiteral("Szanowny Panie,\nw załączniku faktura."), QStringLiteral("FV_1_3_2026.pdf"));
        // The time 23:59:59 of yesterday sits right at the day boundary, so a day filter that
        // leaks past midnight would show it.
        addMail(S(), 5, yesterday + QStringLiteral(" 23:59:59"), QStringLiteral("Rabat 500 zł"));
        addMail(S(), 6, today + QStringLiteral(" 10:00:00"), QStringLiteral("plan_a"));
        addMail(S(), 6, yesterday + QStringLiteral(" 08:00:00"), QStringLiteral("planXa"));
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        DbTest::TearDown();
    }
    QDate m_today;
};

TEST_F(Korespondencja, SearchIsBoundAndTakenLiterally)
{
    const struct
    {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"O'Brien", {QStringLiteral("Rabat 50% dla O'Brien")}},
        {"50%", {QStringLiteral("Rabat 50% dla O'Brien")}},
        {"50", {QStringLiteral("Rabat 50% dla O'Brien"), QStringLiteral("Rabat 500 zł")}},
        {"plan_a", {QStringLiteral("plan_a")}},
        {"\\", {}},
        {"Biurowa",
         {QStringLiteral("plan_a"), QStringLiteral("Rabat 50% dla O'Brien"), QStringLiteral("Rabat 500 zł"),
          QStringLiteral("planXa")}},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        // No text besides the search, no day ticked and subscriber 0: the statement covers every
        // subscriber and every day.
        const TListSql sql = KorespondencjaSql(typed, false, QDate(), 0);
        EXPECT_FALSE(sql.Sql.contains(typed)) << c.typed << ": the text never enters the statement";
        // Seven columns are each matched through their own bound placeholder, so the count stays
        // seven whatever is typed.
        EXPECT_EQ(sql.Sql.count(QStringLiteral(" LIKE :p")), 7) << c.typed;
        // "50%" leaves out "Rabat 500 zł" and "plan_a" leaves out "planXa", so % and _ match only
        // themselves. The full list runs plan_a, O'Brien, 500 zł, planXa: newest send time first.
        EXPECT_EQ(subjects(S(), sql), c.found) << c.typed;
    }
}

TEST_F(Korespondencja, DayAndSubscriberNarrowTheList)
{
    const struct
    {
        bool ticked;
        int user;
        QStringList found;
    } cases[] = {
        {true, 5, {QStringLiteral("Rabat 50% dla O'Brien")}},
        {false, 5, {QStringLiteral("Rabat 50% dla O'Brien"), QStringLiteral("Rabat 500 zł")}},
        {true, 0, {QStringLiteral("plan_a"), QStringLiteral("Rabat 50% dla O'Brien")}},
        {false,
         0,
         {QStringLiteral("plan_a"), QStringLiteral("Rabat 50% dla O'Brien"), QStringLiteral("Rabat 500 zł"),
          QStringLiteral("planXa")}},
    };
    // With the day ticked, only today's mails remain and yesterday's 23:59:59 is dropped.
    // Subscriber 0 means no subscriber filter.
    for (const auto& c : cases)
        EXPECT_EQ(subjects(S(), KorespondencjaSql(QString(), c.ticked, m_today, c.user)), c.found)
            << "ticked " << c.ticked << ", user " << c.user;
}

TEST_F(Korespondencja, WindowShowsBodyAndAttachmentsAndTheGridKeysSearch)
{
    TFormKorespondencja form;
    form.UserIndex = 5;
    form.show();
    QApplication::processEvents();
    // The window opens with its day ticked, so subscriber 5 sees only today's mail.
    ASSERT_EQ(form.Query()->RecordCount(), 1) << "the subscriber's mails of the ticked day";
    EXPECT_EQ(form.MemoTresc->toPlainText(), QStringLiteral("Szanowny Panie,\nw załączniku faktura."));
    EXPECT_EQ(form.LabelZalaczniki->text(), QStringLiteral("FV_1_3_2026.pdf"));
    // The search box takes at most 150 characters.
    EXPECT_EQ(form.Edit1->maxLength(), 150);

    // Unticking the day requeries, possibly later, so the count is awaited rather than read at
    // once. Subscriber 5 then has 2 mails.
    form.DateFrom->SetChecked(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Query()->RecordCount() == 2; }, 2000));

    form.DBGrid1->setFocus();
    // Characters typed on the grid go into the search box, and the list filters on them.
    QTest::keyClicks(form.DBGrid1, QStringLiteral("500"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("500"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Query()->RecordCount() == 1; }, 2000));
    EXPECT_EQ(form.FieldText(QStringLiteral("EMW_TEMAT")), QStringLiteral("Rabat 500 zł"));
    // The attachment label follows the current row and is empty for a mail without attachments.
    EXPECT_EQ(form.LabelZalaczniki->text(), QString());
    QTest::keyClick(form.DBGrid1, Qt::Key_Apostrophe);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("500")) << "the apostrophe is swallowed";
    // The picture is saved while the filter "500" is still shown.
    SaveSideWindowGrab(form, QStringLiteral("korespondencja"));
    // One Backspace on "500" empties the whole search box, not only its last character.
    QTest::keyClick(form.DBGrid1, Qt::Key_Backspace);
    EXPECT_EQ(form.Edit1->text(), QString());
    form.SzukajAction->trigger();
    EXPECT_EQ(form.SzukajAction->shortcut(), QKeySequence(Qt::Key_F11));
    // When the window is not active, focus cannot be checked, so that case passes.
    EXPECT_TRUE(form.Edit1->hasFocus() || QApplication::focusWidget() == form.Edit1 ||
                !form.isActiveWindow());
    form.reject();
}

// The card's command lists the subscriber's mails under the subscriber's name.
class KorespondencjaCard : public Korespondencja
{
protected:
    // Builds the global data module with a logged-in operator and two subscribers. It opens
    // QUserdb ordered by index so the card can find subscriber 5.
    void SetUp() override
    {
        Korespondencja::SetUp();
        m_data = std::make_unique<TData>();
        Data = m_data.get();
        OperatorId = 1;
        OperatorRightsLevel = 1;
        S()->ExecQuery(QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_IMIE) values "
                                      "(5, 105, 'Lis', 'Ewa'), (6, 106, 'Kot', 'Jan')"));
        Data->QUserdb->SetSQL(QStringLiteral("select * from vUserdb order by U_INDEX"));
        Data->QUserdb->Open();
    }
    void TearDown() override
    {
        // The module is destroyed first and only then is the global pointer cleared, so no code
        // reaches a deleted module through Data.
        m_data.reset();
        Data = nullptr;
        OperatorId = 0;
        Korespondencja::TearDown();
    }
    std::unique_ptr<TData> m_data;
};

TEST_F(KorespondencjaCard, CardListsTheSubscribersMailsOfTheTickedDay)
{
    TFormUser card;
    card.UserIndex = 5;
    card.show();
    QApplication::processEvents();
    int rows = -1;
    QString caption;
    int user = -1;
    // The menu command blocks in the window's modal loop. This timer fires inside that loop, reads
    // the window and rejects it, so trigger returns.
    QTimer::singleShot(0, [&] {
        TFormKorespondencja* f = FormKorespondencja();
        rows = f->Query()->RecordCount();
        caption = f->windowTitle();
        user = f->UserIndex;
        f->reject();
    });
    card.MenuItem(QStringLiteral("Lista wysłanych wiadomości"))->trigger();
    EXPECT_EQ(user, 5);
    // The caption is "Korespondencja" followed by the card subscriber's surname and first name.
    EXPECT_EQ(caption, QStringLiteral("Korespondencja Lis Ewa"));
    // One row: only subscriber 5's mail from today, because the day is ticked by default.
    EXPECT_EQ(rows, 1);
    card.hide();
}

class KorespondencjaDesk : public MainWindowDesk
{
};

// The desk fixture has none of the Korespondencja mails, only the two added here. Subscriber 9 has
// no Userdb row, yet its mail is still counted.
TEST_F(KorespondencjaDesk, MainMenuListsEverybodysMails)
{
    addUser(5, 105, QStringLiteral("Lis"));
    addMail(S(), 5, QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 09:00:00"),
            QStringLiteral("Faktura"));
    addMail(S(), 9, QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 10:00:00"),
            QStringLiteral("Przypomnienie"));
    TFormGlowny& f = form();
    int rows = -1;
    QString caption;
    QTimer::singleShot(0, [&] {
        TFormKorespondencja* k = FormKorespondencja();
        rows = k->Query()->RecordCount();
        caption = k->windowTitle();
        k->reject();
    });
    f.MenuAction(QStringLiteral("&Plik/Pokaż korespondencje"))->trigger();
    // Opened from the main menu, the caption carries no name and the list has no subscriber
    // filter.
    EXPECT_EQ(caption, QStringLiteral("Korespondencja"));
    EXPECT_EQ(rows, 2);
}
