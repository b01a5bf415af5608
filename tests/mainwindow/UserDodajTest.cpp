// The subscriber editor: defaults of a new subscriber, the checks at
// "Zapisz" with their messages and focus, the tax number on exit, bandwidth
// warnings and the change note, dates, the coordinate paste and the tabs as
// the operator sees them.
#include "mainwindow/forms/UserDodaj.h"
#include "billing/SaldoBazy.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "mainwindow/UserDodajRules.h"
#include "tests/support/DeskSession.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

// ---------------------------------------------------------------- rules without the window

TEST(UserDodajRules, ClipboardCoordinatesOfThirtyToFortyFiveCharacters)
{
    // ParseClipboardCoordinates writes both parts through these pointers and returns whether the
    // clipboard text was accepted.
    QString lat, lon;
    // The length is asserted first so that an edited literal cannot quietly stop testing the lower
    // bound of the accepted 30..45 characters.
    const QString thirty = QStringLiteral("52.2297000000, 21.012200000000"); // 30 characters
    ASSERT_EQ(thirty.size(), 30);
    ASSERT_TRUE(ParseClipboardCoordinates(thirty, &lat, &lon));
    // The character before the comma is dropped, as the office's maps write it.
    EXPECT_EQ(lat, QStringLiteral("52,229700000"));
    // The longitude keeps every digit and gets a comma as its decimal separator, so
    // "21.012200000000" reads "21,012200000000".
    EXPECT_EQ(lon, QStringLiteral("21,012200000000"));
    // Twenty-nine characters, one below the accepted range, is refused.
    EXPECT_FALSE(ParseClipboardCoordinates(thirty.left(29), &lat, &lon));
    // Thirty plus sixteen is 46 characters, one past the 45 allowed, and is refused.
    EXPECT_FALSE(ParseClipboardCoordinates(thirty + QString(16, QLatin1Char('0')), &lat, &lon));
    // Thirty-five characters is inside the range, but text without the separating comma is still
    // refused.
    EXPECT_FALSE(ParseClipboardCoordinates(QString(35, QLatin1Char('1')), &lat, &lon)) << "no comma";
}

// ---------------------------------------------------------------- the window

class UserDodajEditor : public DbTest
{
protected:
    // Fixture order: the base opens the test database, the upgraded schema is loaded, the desk is
    // prepared in a temporary directory, every message box is answered by m_answer, an admin
    // session is opened, and two groups and two payment forms are seeded.
    void SetUp() override
    {
        DbTest::SetUp();
        LoadUpgradedSchema();
        // A fatal failure inside LoadUpgradedSchema only returns from that helper, so it is
        // checked here before anything uses the schema.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(m_dir.isValid());
        PrepareDesk(m_dir.path());
        // Message boxes never wait for a click. Each is answered with m_answer (Yes unless a test
        // changes it) and recorded for messages().
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        // The session is held in an optional so that TearDown can end it before the base class
        // closes the database.
        m_session.emplace(AdminSignedIn());
        // Groups 1 "Bloki" and 2 "Domy" fill the group choices. The escape test expects group 2 to
        // show as "Domy".
        S()->ExecQuery(
            QStringLiteral("insert into Grupy (GR_INDEX, GR_NAZWA) values (1, 'Bloki'), (2, 'Domy')"));
        // "przelew" is inserted first, and a new subscriber's default payment form is expected to
        // be it.
        S()->ExecQuery(
            QStringLiteral("insert into FormyPlatnosci (FP_NAZWA, FP_ILOSCDNI) values ('przelew', 14), "
                           "('gotówka', 0)"));
    }
    void TearDown() override
    {
        // Background balance recounts started by saves are awaited for up to 20000 ms, so none of
        // them runs against a database being torn down. A timeout fails the test.
        EXPECT_TRUE(TSaldoBazy::WaitAll(20000));
        LeaveDesk();
        // The session ends before DbTest::TearDown. The reverse order would close the database
        // under an open session.
        m_session.reset();
        DbTest::TearDown();
    }
    // The same form object is returned across a test, which lets widgets be compared after the
    // editor has closed.
    TFormUserDodaj* f() { return FormUserDodaj(); }
    // Fields are looked up by the name of the column they are bound to, e.g. "U_NAZWISKO".
    QLineEdit* edit(const char* field) { return f()->Edit(QString::fromLatin1(field)); }
    // The texts of every message box shown since the last TMD::ClearRecorded, in the order they
    // appeared.
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // The row is inserted straight into Userdb, bypassing the editor. Its returned index serves as
    // the id for EditUser and column().
    int addUser(const TRowValues& values) { return InsertRow(S(), "Userdb", values); }
    // Read after the save's balance recount, which rewrites the row: it clears
    // an exclusion from blocking whose day has passed.
    QString column(const char* name, int id)
    {
        // The wait is a non-fatal expectation, so the value is still read after a timeout and the
        // failure is reported alongside it.
        EXPECT_TRUE(TSaldoBazy::WaitAll(20000));
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(QLatin1String(name)), {id});
    }
    // Runs the steps inside the editor's modal loop; the steps close it.
    template <class Open> bool inEditor(Open open, std::function<void()> steps)
    {
        // The steps are queued with a zero timer so they run once open() has entered the editor's
        // modal loop. The form is the timer's context, so nothing runs if the form is gone.
        QTimer::singleShot(0, f(), [this, steps] {
            EXPECT_TRUE(f()->isVisible());
            // Modal boxes raised by the steps are answered by the fixture hook and do not block
            // here.
            steps();
            // Whatever the steps left open is cancelled, so the test never hangs.
            if (f()->isVisible()) QTimer::singleShot(0, f(), [this] { f()->reject(); });
        });
        // open() blocks until the editor closes, and its result (saved or not) is what inEditor
        // returns.
        return open();
    }
    // The button is clicked like an operator would click it, so every check tied to the click
    // runs.
    void save() { QTest::mouseClick(f()->BitBtnZapisz, Qt::LeftButton); }
    // Enter ends the edit as leaving the field does.
    static void leave(QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); }

    // Holds the desk's files for the test. QTemporaryDir removes it when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::optional<TScopedSession> m_session;
    // The answer every message box gets. mrYes accepts each confirmation, including the save
    // confirmation of a new subscriber.
    int m_answer = mrYes;
};

TEST_F(UserDodajEditor, FirstSubscriberOfAnEmptyTableGetsNumberOneAndDefaults)
{
    // The offered number is captured inside the modal loop, while the field still shows it.
    QString number;
    const bool saved =
        inEditor([] { return AddNewUser(); },
                 [&] {
                     // The title distinguishes adding from editing. The escape test checks the
                     // edit title.
                     EXPECT_EQ(f()->windowTitle(), QStringLiteral("Dodawanie nowego użytkownika"));
                     number = edit("U_NRKLIENTA")->text();
                     // A new subscriber starts with the activation date ticked and the
                     // deactivation date unticked.
                     EXPECT_TRUE(f()->DataAktywacji->Checked());
                     EXPECT_FALSE(f()->DataDeaktywacji->Checked());
                     // The own payment term stays disabled until its box is ticked. The day-field
                     // test ticks U_CZYINDYWTERMINPLATNOSCI before typing a term.
                     EXPECT_FALSE(edit("U_INDYWTERMINPLATNOSCI")->isEnabled()) << "no own payment terms yet";
                     EXPECT_EQ(f()->Combo(QStringLiteral("U_INDYWTERMINPLATNOSCIFORMA"))->currentText(),
                               QStringLiteral("przelew"));
                     // Only the surname is given. Everything else saved keeps the editor's
                     // defaults.
                     RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowak"));
                     save();
                 });
    EXPECT_TRUE(saved);
    // On an empty table the first number offered is 1.
    EXPECT_EQ(number, QStringLiteral("1"));
    // The save confirmation is the only box shown, so a new subscriber with defaults raises no
    // warning.
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral(
                  "Dane zostaną zapisane w bazie. Czy potwierdzasz zapisanie nowego użytkownika?")});
    auto row = S()->OpenQuery(QStringLiteral("select * from Userdb"));
    ASSERT_EQ(row->RecordCount(), 1);
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_NRKLIENTA"))->AsInteger(), 1);
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_LOGIN"))->AsString(), QStringLiteral("vove00001"));
    // The ticked activation date is stored as today, and the unticked deactivation date is stored
    // as an empty value.
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_DATAAKTYWACJI"))->AsDate(), QDate::currentDate());
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_DATADEAKTYWACJI"))->AsString(), QString());
    // Role 8 and the internet service flag 1 are what a new subscriber's row gets without any
    // choice being made.
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_KOR_ROLA"))->AsInteger(), 8);
    EXPECT_EQ(row->FieldByName(QStringLiteral("U_USL_INTERNET"))->AsInteger(), 1);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from UserUwagi")), 0)
        << "a new subscriber has no bandwidth note";
}

// The company choice names each issuing company as "(short name) name"; one
// without a short name shows its name alone, never "()".
TEST_F(UserDodajEditor, CompanyChoiceShowsTheShortNameOnlyWhenThereIsOne)
{
    // Each row gives a company's index, short name and two name parts, and the text the choice is
    // expected to show for it.
    const struct
    {
        int index;
        const char* shortName;
        const char* name1;
        const char* name2;
        const char* shown;
    } companies[] = {
        {1, "ABC", "Firma", "Pierwsza", "(ABC) Firma Pierwsza"},
        {2, "", "Spółka", "Druga", "Spółka Druga"},
    };
    // Existing companies are removed so that the choice can be checked against exactly these two.
    S()->ExecQuery(QStringLiteral("delete from Podmioty"));
    for (const auto& c : companies)
        S()->ExecQuery(
            QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_NAZWA1, P_NAZWA2, P_CZYAKTYWNY) "
                           "values (:p1, :p2, :p3, :p4, 1)"),
            {c.index, QString::fromUtf8(c.shortName), QString::fromUtf8(c.name1),
             QString::fromUtf8(c.name2)});
    // Items are keyed by the company index in their item data, so the order of the combo does not
    // matter.
    QMap<int, QString> shown;
    // The steps only read. inEditor's fallback reject closes the editor afterwards.
    inEditor([] { return AddNewUser(); },
             [&] {
                 QComboBox* choice = f()->Combo(QStringLiteral("U_PODMIOT"));
                 for (int i = 0; i < choice->count(); ++i)
                     shown[choice->itemData(i).toInt()] = choice->itemText(i);
             });
    // Exactly two distinct indexes: the choice holds no entry beyond the two companies.
    ASSERT_EQ(shown.size(), 2);
    for (const auto& c : companies)
        EXPECT_EQ(shown.value(c.index), QString::fromUtf8(c.shown)) << c.shown;
}

TEST_F(UserDodajEditor, NumberSavedMeanwhileElsewhereIsRefusedAndTheEditorStaysOpen)
{
    // With 7 the highest number, the editor offers 8.
    addUser({{"U_NRKLIENTA", 7}, {"U_NAZWISKO", "Pierwszy"}});
    bool stillOpen = false;
    QWidget* focused = nullptr;
    const bool saved = inEditor([] { return AddNewUser(); },
                                [&] {
                                    // The offered number is the highest stored number plus one.
                                    EXPECT_EQ(edit("U_NRKLIENTA")->text(), QStringLiteral("8"));
                                    RetypeField(edit("U_NAZWISKO"), QStringLiteral("Drugi"));
                                    // A second connection commits number 8 while the editor is
                                    // open, which the check at "Zapisz" must find.
                                    SecondConnection other(DatabaseName());
                                    other.session->ExecQuery(QStringLiteral(
                                        "insert into Userdb (U_NRKLIENTA, U_NAZWISKO) values (8, 'Obcy')"));
                                    // The third tab is shown before saving. The refusal has to
                                    // bring the number field back into focus from another page.
                                    f()->PageControl1->setCurrentIndex(2);
                                    save();
                                    // Both values are taken right after the refused click, while
                                    // the editor is still in its loop.
                                    stillOpen = f()->isVisible();
                                    focused = f()->focusWidget();
                                    // A free number typed after the refusal is saved on the next
                                    // click, with the surname typed earlier.
                                    RetypeField(edit("U_NRKLIENTA"), QStringLiteral("9"));
                                    save();
                                });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focused, edit("U_NRKLIENTA"));
    EXPECT_TRUE(saved);
    // The refusal comes first. Any later box comes after it.
    EXPECT_EQ(messages().first(), QStringLiteral("Klient o tym numerze jest już w bazie"));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_NAZWISKO from Userdb where U_NRKLIENTA=9")),
              QStringLiteral("Drugi"));
}

// Another workstation numbers a subscriber past the wait: this save is
// refused with the numbering's words, the editor opens again with what was
// typed, and the next "Zapisz" stores it.
TEST_F(UserDodajEditor, ACustomerNumberingHeldElsewhereKeepsTheEditorOpenWithWhatWasTyped)
{
    // The numbering lock wait is cut to 1 so the refusal comes quickly, and the guard puts the old
    // value back even if an assertion ends the test early.
    const int wait = NumberingLockWaitSeconds;
    NumberingLockWaitSeconds = 1;
    const auto restore = qScopeGuard([wait] { NumberingLockWaitSeconds = wait; });
    TOtherWorkstation other(QStringLiteral("userbusy"), DatabaseName());
    // The lock name is the database's lock prefix, a dot and CustomerNumberingLock, the same lock
    // the editor's numbering asks for.
    const QString name =
        DatabaseLockPrefix(other.session.get()) + QLatin1Char('.') + QLatin1String(CustomerNumberingLock);
    // GET_LOCK with timeout 0 returns 1 only if taken at once, so the other workstation surely
    // holds the lock before the editor saves.
    ASSERT_EQ(other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {name}), 1);
    QStringList said;
    // When the numbering refusal appears, the other workstation releases the lock, so the editor's
    // second "Zapisz" can take it.
    TMD::SetTestHook([&](const TMD::Shown& m) {
        said << m.text;
        if (m.text.startsWith(QStringLiteral("Nie można pobrać kolejnego numeru")))
            other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {name});
        return m_answer;
    });
    // Restores the fixture's plain hook at scope end, because the lambda above captures locals
    // that go out of scope.
    const auto fixtureHook =
        qScopeGuard([this] { TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; }); });
    QString surnameAtSecondShow;
    bool saved = false;
    // Each step list entry runs on one showing of the editor, in order. The count returned is
    // checked below.
    const int shows = AnswerEachShowing([this] { return f(); },
                                        {[&] {
                                             RetypeField(edit("U_NAZWISKO"), QStringLiteral("Cierpliwy"));
                                             save();
                                         },
                                         [&] {
                                             // On the second showing the field must still hold the
                                             // surname typed before the refusal.
                                             surnameAtSecondShow = edit("U_NAZWISKO")->text();
                                             save();
                                         }},
                                        [&] { saved = AddNewUser(); });
    EXPECT_TRUE(saved);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(surnameAtSecondShow, QStringLiteral("Cierpliwy"));
    // The refusal is shown exactly once. A second one would mean the lock was still held on the
    // retry.
    EXPECT_TRUE(said.filter(QStringLiteral("Nie można pobrać kolejnego numeru")).size() == 1)
        << said.join(QLatin1Char('|')).toStdString();
    // Exactly one row is saved, so the refused attempt inserted nothing.
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Userdb where U_NAZWISKO='Cierpliwy'")),
              1);
}

// Desk B saves the number desk A offered, and made its sub-account of with
// "Generuj", while A's confirmation is on screen: A's subscriber is saved with
// the next free number, told, and that number's account and portal login,
// never B's, in neither of his two account fields nor as a login typed.
TEST_F(UserDodajEditor, ANumberTakenElsewhereDuringTheConfirmationLeavesItsAccountBehind)
{
    // A bank number and a client-in-bank number let "Generuj" build virtual accounts from customer
    // numbers.
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10901014"));
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0712"));
    // With 7 stored, the editor offers 8, the number the other desk takes in every case.
    addUser({{"U_NRKLIENTA", 7}, {"U_NAZWISKO", "Pierwszy"}});
    const struct
    {
        const char* name;
        bool swapped; // "Zamień" moved the account to "Rachunek dodatkowy"
        bool login;   // the login of the number typed by hand
    } cases[] = {{"first field", false, false}, {"second field", true, false}, {"login typed", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows from the previous case are removed, leaving only 7, so each case starts with 8
        // offered.
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_NRKLIENTA<>7"));
        QStringList said;
        bool taken = false;
        // At the first save confirmation, the other desk inserts number 8 with 8's account and
        // portal login. `taken` keeps that to a single insert.
        TMD::SetTestHook([&](const TMD::Shown& m) {
            said << m.text;
            if (!taken && m.text.startsWith(QStringLiteral("Dane zostaną zapisane"))) {
                taken = true;
                SecondConnection other(DatabaseName());
                other.session->ExecQuery(
                    QStringLiteral("insert into Userdb (U_NRKLIENTA, U_NAZWISKO, U_NRRACHUNKU1, U_LOGIN) "
                                   "values (8, 'Obcy', :p1, :p2)"),
                    {MakeVirtualAccountNrb(8), PortalLoginOf(8)});
            }
            return m_answer;
        });
        const auto fixtureHook =
            qScopeGuard([this] { TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; }); });
        QString generated, reopened;
        bool saved = false;
        // The second step only records what a reopened editor would show, then cancels. The
        // expectation of one showing means it should not run.
        const int shows = AnswerEachShowing([this] { return f(); },
                                            {[&] {
                                                 // "Generuj" makes the account of the offered number
                                                 // 8, checked against MakeVirtualAccountNrb(8) below.
                                                 QTest::mouseClick(f()->ButtonGeneruj, Qt::LeftButton);
                                                 generated = edit("U_NRRACHUNKU1")->text();
                                                 if (c.swapped)
                                                     QTest::mouseClick(f()->ButtonZamien, Qt::LeftButton);
                                                 if (c.login) RetypeField(edit("U_LOGIN"), PortalLoginOf(8));
                                                 RetypeField(edit("U_NAZWISKO"), QStringLiteral("Drugi"));
                                                 save();
                                             },
                                             [&] {
                                                 // The number and account are joined with "|" so a
                                                 // reopened state shows in one failure message.
                                                 reopened = edit("U_NRKLIENTA")->text() + QLatin1Char('|') +
                                                            edit("U_NRRACHUNKU1")->text();
                                                 f()->reject();
                                             }},
                                            [&] { saved = AddNewUser(); });
        EXPECT_TRUE(saved) << reopened.toStdString();
        // One showing: the save went on with the next number instead of reopening the editor.
        EXPECT_EQ(shows, 1) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(generated, MakeVirtualAccountNrb(8));
        // The operator is told that 8 was replaced by 9, in the text NumberReplacedMessage builds.
        EXPECT_TRUE(said.contains(NumberReplacedMessage({QStringLiteral("8"), QStringLiteral("9")})))
            << said.join(QLatin1Char('|')).toStdString();
        // Even after "Zamień" moved the account to the second field, the row holds 9's account in
        // the first field, an empty second field and 9's login.
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral(
                      "select concat_ws('|', U_NRKLIENTA, U_NRRACHUNKU1, U_NRRACHUNKU2, U_LOGIN) "
                      "from Userdb where U_NAZWISKO='Drugi'")),
                  QStringLiteral("9|%1||%2").arg(MakeVirtualAccountNrb(9), PortalLoginOf(9)))
            << said.join(QLatin1Char('|')).toStdString();
    }
}

// A customer number changed in the editor to one a copy still open on
// another workstation holds (not committed yet) is refused as a taken one,
// and the editor opens again with what was typed.
TEST_F(UserDodajEditor, ANumberChangedToOneHeldUncommittedElsewhereIsRefused)
{
    const int id = addUser({{"U_NRKLIENTA", 7}, {"U_NAZWISKO", "Pierwszy"}});
    TOtherWorkstation other(QStringLiteral("usercopy"), DatabaseName());
    // The guard keeps the other workstation's transaction open, so its row with number 9 stays
    // uncommitted while the editor saves.
    TTransactionGuard otherEditor(other.session.get());
    other.session->ExecQuery(
        QStringLiteral("insert into Userdb (U_NRKLIENTA, U_NAZWISKO) values (9, 'DUPLIKAT --- Obcy')"));
    QString numberAtSecondShow;
    bool saved = false;
    const int shows = AnswerEachShowing([this] { return f(); },
                                        {[&] {
                                             // First showing: the subscriber's number is changed
                                             // to the one held uncommitted, and "Zapisz" is
                                             // refused.
                                             RetypeField(edit("U_NRKLIENTA"), QStringLiteral("9"));
                                             save();
                                         },
                                         [&] {
                                             // Second showing: the refused number is still in the
                                             // field, and 10 is then typed and saved.
                                             numberAtSecondShow = edit("U_NRKLIENTA")->text();
                                             RetypeField(edit("U_NRKLIENTA"), QStringLiteral("10"));
                                             save();
                                         }},
                                        [&] { saved = EditUser(id); });
    // The other transaction is committed only after the editor has closed, so every check at
    // "Zapisz" met the row uncommitted.
    otherEditor.commit();
    EXPECT_TRUE(saved);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(numberAtSecondShow, QStringLiteral("9"));
    EXPECT_TRUE(messages().contains(QStringLiteral("Klient o tym numerze jest już w bazie")))
        << messages().join(QLatin1Char('|')).toStdString();
    // column() waits for the balance recount before reading the number stored by the second save.
    EXPECT_EQ(column("U_NRKLIENTA", id), QStringLiteral("10"));
}

TEST_F(UserDodajEditor, FieldPutBackAfterARefusalIsCheckedAndSavedAsItReads)
{
    // Number 7 belongs to another subscriber, so typing it into subscriber 5 is refused.
    addUser({{"U_NRKLIENTA", 7}, {"U_NAZWISKO", "Pierwszy"}});
    const int id = addUser({{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}});
    // Each case first types values that one check refuses, then puts back the row's own values "5"
    // and "Nowak".
    struct TCase
    {
        const char* Number; // typed first, then put back to 5
        const char* Name;   // typed first, then put back to "Nowak"
        const char* Refusal;
    };
    const TCase cases[] = {
        {"7", "Nowak", "Klient o tym numerze jest już w bazie"},
        {"9", "", "Proszę wpisać nazwisko/nazwę klienta"},
    };
    for (const TCase& c : cases) {
        // Messages are cleared per case so that each case sees only its own boxes.
        TMD::ClearRecorded();
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        RetypeField(edit("U_NRKLIENTA"), QString::fromUtf8(c.Number));
                                        RetypeField(edit("U_NAZWISKO"), QString::fromUtf8(c.Name));
                                        // The first save is refused, and the editor stays open for
                                        // the values to be put back.
                                        save();
                                        RetypeField(edit("U_NRKLIENTA"), QStringLiteral("5"));
                                        RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowak"));
                                        // The restored values are checked as they read now, and
                                        // the save goes through.
                                        save();
                                    });
        EXPECT_TRUE(saved) << c.Refusal;
        // Only the refusal is recorded: saving an edited subscriber raises no other box here.
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.Refusal)});
        EXPECT_EQ(column("concat(U_NRKLIENTA, '|', U_NAZWISKO)", id), QStringLiteral("5|Nowak")) << c.Refusal;
    }
}

TEST_F(UserDodajEditor, SaveWritesOnlyWhatTheOperatorChanged)
{
    // One year ahead, so the balance recount, which clears an exclusion whose day has passed,
    // keeps it.
    const QString extended = QDate::currentDate().addYears(1).toString(Qt::ISODate);
    // The bandwidth texts and their byte values agree: 10M is 10485760 (10×1024×1024) and 2M is
    // 2097152.
    const int id = addUser({{"U_NRKLIENTA", 3},
                            {"U_NAZWISKO", "Kowal"},
                            {"U_DATAWYKLUCZENIAZBLOKAD", "2024-06-01"},
                            {"U_ODKIEDYWYKLUCZONYZBLOKAD", "2024-04-01"},
                            {"U_PASMODOWNLOADDZIENTXT", "10M"},
                            {"U_PASMODOWNLOADDZIEN", 10485760},
                            {"U_PASMOUPLOADNOCTXT", "2M"},
                            {"U_PASMOUPLOADNOC", 2097152}});
    const bool saved = inEditor(
        [id] { return EditUser(id); },
        [&] {
            // Another workstation extends the exclusion and raises the bandwidth meanwhile.
            TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
            // The other workstation changes the exclusion dates and the day download while the
            // editor shows the older values.
            other.session->ExecQuery(
                QStringLiteral("update Userdb set U_DATAWYKLUCZENIAZBLOKAD=:p1, "
                               "U_ODKIEDYWYKLUCZONYZBLOKAD='2024-12-01', U_PASMODOWNLOADDZIENTXT='20M', "
                               "U_PASMODOWNLOADDZIEN=20971520 where U_INDEX=:p2"),
                {extended, id});
            RetypeField(edit("U_NAZWISKO"), QStringLiteral("Kowalski"));
            // The operator changes only the surname and the night upload.
            RetypeField(edit("U_PASMOUPLOADNOCTXT"), QStringLiteral("1M"));
            save();
        });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("U_NAZWISKO", id), QStringLiteral("Kowalski"));
    // The exclusion dates and the day download are left as the other workstation wrote them,
    // because the operator did not touch them.
    EXPECT_EQ(column("concat(U_DATAWYKLUCZENIAZBLOKAD, '|', U_ODKIEDYWYKLUCZONYZBLOKAD)", id),
              extended + QStringLiteral("|2024-12-01"));
    EXPECT_EQ(column("concat(U_PASMODOWNLOADDZIENTXT, '|', U_PASMODOWNLOADDZIEN)", id),
              QStringLiteral("20M|20971520"));
    // The night upload stored its text and the value read from it: 1M is 1048576 (1024×1024).
    EXPECT_EQ(column("concat(U_PASMOUPLOADNOCTXT, '|', U_PASMOUPLOADNOC)", id), QStringLiteral("1M|1048576"));
}

// What documents and money take from the subscriber (his subscription,
// company, accounts, buyer's data), changed or the subscriber deleted on
// another workstation while his editor is open: "Zapisz" writes nothing and
// names him; what only the other workstation changed stays.
TEST_F(UserDodajEditor, MoneyDataChangedElsewhereWhileTheEditorIsOpenRefusesTheSave)
{
    // Each case gives the other workstation's SQL (with :p1 the subscriber's index) and the
    // refusal, where %1 becomes the customer number.
    const struct
    {
        const char* name;
        const char* sql; // the other workstation's, :p1 the subscriber
        const char* refusal;
    } cases[] = {
        {"SubscriptionChanged", "update Userdb set U_KWOTAABONAMENTU=80 where U_INDEX=:p1",
         "Użytkownik nr %1 został w międzyczasie zmieniony na innym stanowisku. Zmiany danych użytkownika "
         "nie "
         "zostały zapisane."},
        {"SecondAccountChanged",
         "update Userdb set U_NRRACHUNKU2='12345678901234567890123456' where U_INDEX=:p1",
         "Użytkownik nr %1 został w międzyczasie zmieniony na innym stanowisku. Zmiany danych użytkownika "
         "nie "
         "zostały zapisane."},
        {"Deleted", "delete from Userdb where U_INDEX=:p1",
         "Użytkownik nr %1 został w międzyczasie usunięty na innym stanowisku. Zmiany danych użytkownika nie "
         "zostały zapisane."},
    };
    // Each case adds its own subscriber, numbered 41, 42 and 43, so a deleted or changed row never
    // carries over.
    int number = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMD::ClearRecorded();
        // A subscription of 50 is stored, so the other workstation's 80 is a real change.
        const int id =
            addUser({{"U_NRKLIENTA", ++number}, {"U_NAZWISKO", "Kowal"}, {"U_KWOTAABONAMENTU", 50}});
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
                                        other.session->ExecQuery(QString::fromUtf8(c.sql), {id});
                                        RetypeField(edit("U_NAZWISKO"), QStringLiteral("Kowalski"));
                                        save();
                                    });
        EXPECT_FALSE(saved);
        // The refused save leaves no transaction open on the editor's session.
        EXPECT_FALSE(S()->InTransaction());
        // The refusal names the subscriber by his customer number, the one just incremented.
        EXPECT_TRUE(messages().contains(QString::fromUtf8(c.refusal).arg(number)))
            << messages().join('|').toStdString();
        // No row took the operator's surname, so nothing of the edit was written.
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from Userdb where U_NAZWISKO='Kowalski'")),
                  0);
    }
}

TEST_F(UserDodajEditor, RefusalsInOrderWithTheirFocus)
{
    const int id = addUser({{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}});
    // Each case makes one field fail and gives the first message expected and the field that must
    // hold focus afterwards.
    struct TCase
    {
        const char* Field;
        const char* Typed;
        const char* Message;
        const char* Focus;
    };
    const TCase cases[] = {
        {"U_NRKLIENTA", "", "Proszę wpisać numer klienta", "U_NRKLIENTA"},
        {"U_NAZWISKO", "  ", "Proszę wpisać nazwisko/nazwę klienta", "U_NAZWISKO"},
        {"U_NIP", "1234567890", "NIP: „1234567890” ma błędną cyfrę kontrolną.", "U_NIP"},
        // Every key of "1G5" is one a bandwidth takes; the whole is no bandwidth.
        {"U_PASMOUPLOADNOCTXT", "1G5",
         "Nieprawidłowa wartość pasma \"1G5\" w opcji \"Pasmo Upload Noc\". Proszę wpisać liczbę, a po niej "
         "k "
         "lub M (np. 512k, 20M).",
         "U_PASMOUPLOADNOCTXT"},
    };
    for (const TCase& c : cases) {
        TMD::ClearRecorded();
        QWidget* focused = nullptr;
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        // Only the field of the case is retyped. The rest keep the
                                        // row's valid values, so exactly one check fails.
                                        RetypeField(edit(c.Field), QString::fromUtf8(c.Typed));
                                        save();
                                        // Focus is read right after the refused click, before
                                        // inEditor cancels the editor left open.
                                        focused = f()->focusWidget();
                                    });
        EXPECT_FALSE(saved) << c.Field;
        ASSERT_FALSE(messages().isEmpty()) << c.Field;
        // Only the first message is compared. It has to be the refusal of the field typed.
        EXPECT_EQ(messages().first(), QString::fromUtf8(c.Message));
        EXPECT_EQ(focused, edit(c.Focus)) << c.Field;
    }
    // After every refused case the row still has its original surname.
    EXPECT_EQ(column("U_NAZWISKO", id), QStringLiteral("Nowak"));
}

// A day field that does not read as whole days is refused in Polish naming
// the field, with the editor open: the other changes typed stay and are saved
// once the field reads. Every typed key stays in the field (a dropped "O"
// would leave another number shown), the customer number's too.
TEST_F(UserDodajEditor, DayFieldsReadWholeDaysOrAreRefusedWithTheEditorOpen)
{
    const int id = addUser({{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}});
    struct TCase
    {
        const char* Field;
        const char* Typed;
        const char* Message;
    };
    // Covered forms: a decimal comma, the letter O typed for zero, letters, a negative term
    // outside 0..999, and the customer number with a letter.
    const TCase cases[] = {
        {"U_OPOZNIENIEBLOKADY", "7,5", "Dodatkowe opóźnienie blokady (dni): „7,5” nie jest liczbą całkowitą"},
        {"U_WYPRZEDZENIEPOWIADOMIEN", "1O",
         "Dodatkowe wyprzedzenie powiadomień (dni): „1O” nie jest liczbą całkowitą"},
        {"U_OPOZNIENIEBLOKADY", "abc", "Dodatkowe opóźnienie blokady (dni): „abc” nie jest liczbą całkowitą"},
        {"U_INDYWTERMINPLATNOSCI", "3O", "Termin (dni): „3O” nie jest liczbą całkowitą"},
        {"U_INDYWTERMINPLATNOSCI", "-3", "Termin (dni): -3 jest poza zakresem 0..999"},
        {"U_INDYWTERMINPLATNOSCI", "1,4", "Termin (dni): „1,4” nie jest liczbą całkowitą"},
        {"U_NRKLIENTA", "1O", "Nr klienta: „1O” nie jest liczbą całkowitą"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        TMD::ClearRecorded();
        QWidget* focused = nullptr;
        bool openAfterRefusal = false;
        const bool saved = inEditor(
            [id] { return EditUser(id); },
            [&] {
                // A second change is typed so that it can be shown to survive the refusal.
                RetypeField(edit("U_NAZWISKO"), QStringLiteral("Kowalska"));
                // The own term is typed with its box ticked.
                f()->findChild<QCheckBox*>(QStringLiteral("U_CZYINDYWTERMINPLATNOSCI"))->setChecked(true);
                RetypeField(edit(c.Field), QString::fromUtf8(c.Typed));
                EXPECT_EQ(edit(c.Field)->text(), QString::fromUtf8(c.Typed)) << "every key stays";
                save();
                focused = f()->focusWidget();
                openAfterRefusal = f()->isVisible();
                // "12" reads in every one of these fields, customer number included, since only
                // number 5 is taken.
                edit(c.Field)->setText(QStringLiteral("12"));
                save();
            });
        EXPECT_TRUE(openAfterRefusal);
        EXPECT_EQ(focused, edit(c.Field));
        EXPECT_TRUE(saved);
        // Only the refusal is shown: the second save raises no box.
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.Message)});
        // The column of the case is spliced into the expression, so one read returns
        // "surname|value".
        EXPECT_EQ(column((std::string("concat(U_NAZWISKO, '|', ") + c.Field + ")").c_str(), id),
                  QStringLiteral("Kowalska|12"));
        // The surname is put back so that the next case starts from "Nowak".
        S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='Nowak' where U_INDEX=:p1"), {id});
    }
}

// A coordinate goes to its column as the program reads it: one the column
// cannot hold is refused naming the field, with the editor open on its page
// and the other changes typed kept (the server rounded it without a word).
TEST_F(UserDodajEditor, CoordinateThatDoesNotReadIsRefusedWithTheEditorOpen)
{
    const int id = addUser({{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}});
    // An empty message means the typed value is saved at once. stored is what the row reads after
    // the case.
    const struct
    {
        const char* typed;
        const char* message; // "" = saved
        const char* stored;
    } cases[] = {
        {"52,22971234", "Szer.: '52,22971234' nie jest poprawną liczbą: więcej niż 7 miejsc po przecinku",
         "Kowalska|52.2297000"},
        {"52,2297O", "Szer.: '52,2297O' nie jest poprawną liczbą: „O” nie jest cyfrą", "Kowalska|52.2297000"},
        {"52.229", "", "Kowalska|52.2290000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Surname and latitude are reset before each case so the stored expectation does not
        // depend on the previous case.
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_NAZWISKO='Nowak', U_GEOLOK_SZEROKOSC=0 where U_INDEX=:p1"),
            {id});
        TMD::ClearRecorded();
        QWidget* focused = nullptr;
        bool open = false;
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        RetypeField(edit("U_NAZWISKO"), QStringLiteral("Kowalska"));
                                        edit("U_GEOLOK_SZEROKOSC")->setText(QString::fromUtf8(c.typed));
                                        save();
                                        open = f()->isVisible();
                                        focused = f()->focusWidget();
                                        // An accepted value closed the editor, and nothing remains
                                        // to mend.
                                        if (!open) return;
                                        // A value that reads, with a comma as separator, is typed
                                        // in place of the refused one.
                                        edit("U_GEOLOK_SZEROKOSC")->setText(QStringLiteral("52,2297"));
                                        save();
                                    });
        EXPECT_TRUE(saved);
        if (*c.message) {
            EXPECT_TRUE(open);
            EXPECT_EQ(focused, edit("U_GEOLOK_SZEROKOSC"));
            EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_FALSE(open);
            EXPECT_EQ(messages(), QStringList{});
        }
        // A refused case ends with the mended 52,2297 stored. "52.229" shows a dot is read too and
        // is stored as 52.2290000.
        EXPECT_EQ(column("concat(U_NAZWISKO, '|', U_GEOLOK_SZEROKOSC)", id), QString::fromUtf8(c.stored));
    }
}

TEST_F(UserDodajEditor, NipWithDashesMatchesTheStoredDigitsAndIsOnlyAWarning)
{
    // Another subscriber already holds the tax number, stored as bare digits.
    addUser({{"U_NRKLIENTA", 1}, {"U_NAZWISKO", "Firma"}, {"U_NIP", "5260001246"}});
    const int id = addUser({{"U_NRKLIENTA", 2}, {"U_NAZWISKO", "Druga"}});
    QString colour;
    const bool saved = inEditor([id] { return EditUser(id); },
                                [&] {
                                    // The same number with dashes is typed for a second
                                    // subscriber.
                                    RetypeField(edit("U_NIP"), QStringLiteral("526-000-12-46"));
                                    // Pressing Enter runs the check done on leaving the field,
                                    // which marks a duplicate.
                                    leave(edit("U_NIP"));
                                    // The style sheet is read after leaving. A duplicate tax
                                    // number turns the field red.
                                    colour = edit("U_NIP")->styleSheet();
                                    save();
                                });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(colour.contains(QStringLiteral("red")));
    // The duplicate gives one message and the save still goes through: it is only a warning.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Klient o tym numerze NIP jest już w bazie")});
    // The dashed form is stored as its digits, 5260001246.
    EXPECT_EQ(column("U_NIP", id), QStringLiteral("5260001246"));
}

// Nothing rewrites the tax id before its reader: the field keeps what was
// typed on leaving it, and "Zapisz" stores the id the one reader reads,
// whole, or refuses naming the field with the editor open. The same for the
// accounts, kept in their one grouped form.
TEST_F(UserDodajEditor, TaxIdsAndAccountsTypedAreStoredAsTheOneReaderReadsThemOrRefused)
{
    // Stored "" marks a refused case, and Message is then the first box expected. Pasted cases go
    // through the clipboard and Ctrl+V.
    struct TCase
    {
        const char* Field;
        const char* Typed;
        const char* Stored;  // "" refused
        const char* Message; // the refusal
        bool Pasted = false; // Ctrl+V of the text, not keys
    };
    // Readings include prefixes dropped ("nr NIP", "VAT UE PL"), foreign ids kept with their
    // country code ("DE 123 456 789" becomes DE123456789), and accounts stored in 2+4×6 digit
    // groups.
    const TCase cases[] = {
        {"U_NIP", "NIP 526-104-08-28", "5261040828", ""},
        {"U_NIP", "ATU12345678", "ATU12345678", ""},
        {"U_NIP", "NL123456789B01", "NL123456789B01", ""},
        {"U_NIP", "ESX1234567X", "ESX1234567X", ""},
        {"U_NIP", "CHE-123.456.789", "CHE-123.456.789", ""},
        {"U_NIP", "nr NIP 526-104-08-28", "5261040828", ""},
        {"U_NIP", "VAT UE PL 526-104-08-28", "5261040828", ""},
        {"U_NIP", "USt-IdNr. DE 123 456 789", "DE123456789", ""},
        {"U_NIP", "UA 1234567890", "UA1234567890", ""},
        {"U_NIP2", "NIP 526-104-08-28", "5261040828", ""},
        {"U_NIP2", "ATU12345678", "ATU12345678", ""},
        {"U_NIP2", "pl 526-000-12-46", "5260001246", ""},
        {"U_NIP", "526-104-08-29", "", "NIP: „526-104-08-29” ma błędną cyfrę kontrolną."},
        {"U_NIP", "PESEL 85010112345", "",
         "NIP: „PESEL 85010112345”: „PESEL” nie jest kodem kraju ani oznaczeniem numeru NIP lub VAT."},
        {"U_NIP2", "NIPPL5261040828", "",
         "NIP odbiorcy (adres do korespondencji): „NIPPL5261040828”: „NIPPL” nie jest kodem kraju ani "
         "oznaczeniem numeru NIP lub VAT."},
        {"U_NIP", "AT12345678", "",
         "NIP: „AT12345678” nie jest numerem VAT UE kraju AT (po kodzie „AT” nie ma numeru zapisanego tak, "
         "jak ten kraj go nadaje)."},
        {"U_NRRACHUNKU1", "PL61109010140000071219812874", "61 1090 1014 0000 0712 1981 2874", ""},
        {"U_NRRACHUNKU2", "27-1140-2004-0000-3002-0135-5387", "27 1140 2004 0000 3002 0135 5387", ""},
        // The id as kept must fit the column: nothing is cut off by the server.
        {"U_NIP", "US 1234567890123456789", "",
         "NIP: „US 1234567890123456789” zapisany jako „US1234567890123456789” ma 21 znaków, a pole mieści "
         "20."},
        {"U_NRRACHUNKU1", "61 1090 1014 0000 0712 1981 2875", "",
         "Rachunek podstawowy: numer rachunku „61 1090 1014 0000 0712 1981 2875” ma błędne cyfry kontrolne."},
        {"U_NRRACHUNKU2", "61 1090 1014 0000 0712 1981 287", "",
         "Rachunek dodatkowy: numer rachunku „61 1090 1014 0000 0712 1981 287” ma 25 cyfr, a ma ich 26."},
        // Pasted longer than the field once let in: read whole, never the first characters of it
        // (a number right-aligned in a listing, an id copied with what follows it).
        {"U_NIP", "                                                  UA 1234567890", "UA1234567890", "",
         true},
        {"U_NRRACHUNKU2", "                    81 1090 1014 0000 0712 1981 2999",
         "81 1090 1014 0000 0712 1981 2999", "", true},
        {"U_NIP", "NIP: 526-104-08-28, REGON: 012345678, KRS: 0000012345, tel. 22 123", "",
         "NIP: „NIP: 526-104-08-28, REGON: 012345678, KRS: 0000012345, tel. 22 123” nie jest "
         "numerem NIP (znak „,”).",
         true},
    };
    // Every field of the window bound to a tax id or account column has its
    // rows here and its reader in SubscriberIdFields: a new one fails until it has.
    QSet<QString> rowed, read;
    for (const TCase& c : cases)
        rowed.insert(QString::fromLatin1(c.Field));
    // Inside this loop `f` is the field description and hides the fixture's f(). Below, f() is the
    // editor again.
    for (const TSubscriberIdField& f : SubscriberIdFields())
        read.insert(f.Column);
    // Any line edit named like a tax id or account column is covered, whatever its suffix.
    static const QRegularExpression idColumn(QStringLiteral("^U_(NIP|NRRACHUNKU)"));
    for (QLineEdit* e : f()->findChildren<QLineEdit*>()) {
        if (!idColumn.match(e->objectName()).hasMatch()) continue;
        EXPECT_TRUE(rowed.contains(e->objectName())) << e->objectName().toStdString() << " has no row";
        EXPECT_TRUE(read.contains(e->objectName())) << e->objectName().toStdString() << " has no reader";
    }
    // The two sets match both ways, so no reader lacks rows and no row names a field without a
    // reader.
    EXPECT_EQ(rowed, read);
    // Each case uses a new subscriber numbered from 101 upward, so a value stored in one case
    // cannot clash with the next.
    int number = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        const int id = addUser({{"U_NRKLIENTA", ++number}, {"U_NAZWISKO", "Firma"}});
        TMD::ClearRecorded();
        QString shown;
        QWidget* focused = nullptr;
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        // Pasting goes through the field's own paste handling,
                                        // including any limit on its length, unlike RetypeField.
                                        if (c.Pasted) {
                                            QApplication::clipboard()->setText(QString::fromUtf8(c.Typed));
                                            edit(c.Field)->clear();
                                            edit(c.Field)->setFocus();
                                            QTest::keyClick(edit(c.Field), Qt::Key_V, Qt::ControlModifier);
                                        } else {
                                            RetypeField(edit(c.Field), QString::fromUtf8(c.Typed));
                                        }
                                        leave(edit(c.Field));
                                        // The text is read after leaving, to show leaving the
                                        // field changed nothing.
                                        shown = edit(c.Field)->text();
                                        save();
                                        focused = f()->focusWidget();
                                    });
        // Leaving the field changes nothing of what was typed.
        EXPECT_EQ(shown, QString::fromUtf8(c.Typed));
        // A case is saved exactly when it has a stored value.
        EXPECT_EQ(saved, *c.Stored != 0);
        if (*c.Stored) {
            EXPECT_EQ(column(c.Field, id), QString::fromUtf8(c.Stored));
        } else {
            // value(0) yields an empty string when no box was shown, so the comparison fails
            // instead of indexing past the end.
            EXPECT_EQ(messages().value(0), QString::fromUtf8(c.Message));
            EXPECT_EQ(focused, edit(c.Field));
            // A refused value leaves the column empty, as the new row was inserted without it.
            EXPECT_EQ(column(c.Field, id), QString());
        }
    }
}

// PESEL and the ID card are kept as typed, whole: a text pasted longer than
// the column is refused naming the field, with the editor open, never stored
// cut to its first characters.
TEST_F(UserDodajEditor, PeselAndIdCardArePastedWholeOrRefusedNamingTheField)
{
    const struct
    {
        const char* Field;
        const char* Pasted;
        const char* Stored;  // "" refused
        const char* Message; // the refusal
    } cases[] = {
        {"U_PESEL", "85010112345", "85010112345", ""},
        {"U_NRDOWODU", "ABC 123456", "ABC 123456", ""},
        {"U_PESEL", "PESEL: 85010112345, ur. 01.01.1985 w Krakowie", "",
         "PESEL: „PESEL: 85010112345, ur. 01.01.1985 w Krakowie” ma 45 znaków, a pole mieści 30."},
        {"U_NRDOWODU", "ABC 123456 wydany przez Prezydenta Miasta Krakowa", "",
         "Nr dowodu: „ABC 123456 wydany przez Prezydenta Miasta Krakowa” ma 49 znaków, a pole mieści 30."},
    };
    int number = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Pasted);
        // The field starts as "stary", so a refusal can be shown to keep the old value.
        const int id = addUser({{"U_NRKLIENTA", ++number}, {"U_NAZWISKO", "Kowal"}, {c.Field, "stary"}});
        TMD::ClearRecorded();
        QWidget* focused = nullptr;
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        QApplication::clipboard()->setText(QString::fromUtf8(c.Pasted));
                                        edit(c.Field)->setFocus();
                                        // Ctrl+A selects the old value so that the paste replaces
                                        // it.
                                        QTest::keyClick(edit(c.Field), Qt::Key_A, Qt::ControlModifier);
                                        QTest::keyClick(edit(c.Field), Qt::Key_V, Qt::ControlModifier);
                                        save();
                                        focused = f()->focusWidget();
                                    });
        EXPECT_EQ(saved, *c.Stored != 0);
        if (*c.Stored) {
            EXPECT_EQ(column(c.Field, id), QString::fromUtf8(c.Stored));
        } else {
            // The message gives the pasted length against the column's 30, e.g. 45 characters.
            EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.Message)});
            EXPECT_EQ(focused, edit(c.Field));
            // The refusal wrote nothing, and the old value remains.
            EXPECT_EQ(column(c.Field, id), QStringLiteral("stary"));
        }
    }
}

// An account is one whatever way it is written: another subscriber's account
// typed with "PL" and without blanks is refused naming its holder.
TEST_F(UserDodajEditor, AnAccountAnotherHoldsIsRefusedWhateverItsWrittenForm)
{
    // Subscriber number 1 holds the account in its grouped form.
    addUser({{"U_NRKLIENTA", 1},
             {"U_NAZWISKO", "Pierwszy"},
             {"U_NRRACHUNKU1", "61 1090 1014 0000 0712 1981 2874"}});
    const int id = addUser({{"U_NRKLIENTA", 2}, {"U_NAZWISKO", "Drugi"}});
    // The same account with a "PL" prefix and without blanks, then with dashes.
    for (const char* typed : {"PL61109010140000071219812874", "61-1090-1014-0000-0712-1981-2874"}) {
        TMD::ClearRecorded();
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        RetypeField(edit("U_NRRACHUNKU2"), QString::fromLatin1(typed));
                                        save();
                                    });
        EXPECT_FALSE(saved) << typed;
        // The refusal quotes the account in its grouped form and names holder number 1. The rest
        // of the text is not compared.
        EXPECT_TRUE(
            messages().value(0).startsWith(QStringLiteral("Rachunek 61 1090 1014 0000 0712 1981 2874 ma "
                                                          "już klient nr 1")))
            << messages().join(QLatin1Char('|')).toStdString();
        // The second account field of subscriber 2 stays empty.
        EXPECT_EQ(column("U_NRRACHUNKU2", id), QString());
    }
}

// A tax id stored before, which the reader refuses, does not lock the rest of
// the subscriber's data: only a value typed here is refused.
TEST_F(UserDodajEditor, AnOldTaxIdLeftAloneDoesNotLockTheRestOfTheRow)
{
    // A tax id the reader refuses is stored before the editor opens.
    const int id = addUser({{"U_NRKLIENTA", 2}, {"U_NAZWISKO", "Stary"}, {"U_NIP", "NI5261040828x"}});
    const bool saved = inEditor([id] { return EditUser(id); },
                                [&] {
                                    RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowy"));
                                    save();
                                });
    EXPECT_TRUE(saved);
    // The untouched tax id is written back as it was, next to the new surname.
    EXPECT_EQ(column("concat(U_NAZWISKO, '|', U_NIP)", id), QStringLiteral("Nowy|NI5261040828x"));
}

TEST_F(UserDodajEditor, LowBandwidthWarnsAndItsChangeLeavesOneNote)
{
    const int id = addUser({{"U_NRKLIENTA", 3},
                            {"U_NAZWISKO", "Kowal"},
                            {"U_PASMODOWNLOADDZIENTXT", "10M"},
                            {"U_PASMODOWNLOADDZIEN", 10485760},
                            {"U_PASMODOWNLOADNOCTXT", "20M"},
                            {"U_PASMODOWNLOADNOC", 20971520}});
    const QString warning = QStringLiteral(
        "Przynajmniej jedna z wartości pasma przydzielonego dla użytkownika jest bardzo niska");
    // Each case gives the night download typed and whether the low-bandwidth warning is expected.
    // 128000 does not warn while 127999 does, so 128000 is the lowest value without a warning.
    // 100k lies below it, and an empty field does not warn.
    const std::pair<const char*, bool> cases[] = {
        {"100k", true}, {"125M", false}, {"", false}, {"128000", false}, {"127999", true}};
    int notes = 0;
    // Each case types a different value than the one before, so each save is a change.
    for (const auto& [typed, warns] : cases) {
        TMD::ClearRecorded();
        const QString bandwidth = QString::fromLatin1(typed);
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        RetypeField(edit("U_PASMODOWNLOADNOCTXT"), bandwidth);
                                        save();
                                    });
        EXPECT_TRUE(saved) << typed;
        EXPECT_EQ(messages().contains(warning), warns) << typed;
        // Every case is saved as a change, so each is expected to add one note.
        ++notes;
    }
    // The last case's plain number is stored as it reads: 127999.
    EXPECT_EQ(column("U_PASMODOWNLOADNOC", id), QStringLiteral("127999"));
    // The day download, never typed, keeps its value.
    EXPECT_EQ(column("U_PASMODOWNLOADDZIEN", id), QStringLiteral("10485760"));
    auto uwagi =
        S()->OpenQuery(QStringLiteral("select UU_TRESC, UU_INDEXUSER from UserUwagi order by UU_INDEX"));
    // Notes are counted against the saves: one per change.
    ASSERT_EQ(uwagi->RecordCount(), notes) << "one note per saved change";
    // The first note records the night download going from 20M to 100k, with the untouched 10M
    // beside it.
    EXPECT_TRUE(
        uwagi->FieldByName(QStringLiteral("UU_TRESC"))
            ->AsString()
            .startsWith(QStringLiteral("Zmiana pasma z: 10M /  (20M / ) na: 10M /  (100k / )  godz.:")));
    // Saving again without a change writes no further note.
    inEditor([id] { return EditUser(id); }, [&] { save(); });
    // The count is unchanged after the save without a change.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from UserUwagi")), notes);
}

// The bandwidth fields take only their keys; the customer number keeps every
// key, and "Generuj" refuses a number that does not read instead of making
// the sub-account of customer 0 (or 42) out of "4a2".
TEST_F(UserDodajEditor, BandwidthFieldsTakeTheirKeysAndTheCustomerNumberKeepsEveryKey)
{
    const int id = addUser({{"U_NRKLIENTA", 3}, {"U_NAZWISKO", "Kowal"}});
    TMD::ClearRecorded();
    inEditor([id] { return EditUser(id); },
             [&] {
                 // The bandwidth field drops keys it does not take.
                 QLineEdit* band = edit("U_PASMOUPLOADDZIENTXT");
                 band->clear();
                 band->setFocus();
                 // "12xkM-5" becomes "12kM5": x and - are dropped, while digits, k and M are kept
                 // in whatever order they were typed.
                 QTest::keyClicks(band, QStringLiteral("12xkM-5"));
                 EXPECT_EQ(band->text(), QStringLiteral("12kM5"));
                 QLineEdit* nr = edit("U_NRKLIENTA");
                 nr->clear();
                 // The number field keeps every key, so "4a2" stays as typed and is refused
                 // instead of read as some other number.
                 QTest::keyClicks(nr, QStringLiteral("4a2"));
                 EXPECT_EQ(nr->text(), QStringLiteral("4a2"));
                 // The account is taken before "Generuj" to show that the click left it unchanged.
                 const QString account = edit("U_NRRACHUNKU1")->text();
                 QTest::mouseClick(f()->ButtonGeneruj, Qt::LeftButton);
                 EXPECT_EQ(edit("U_NRRACHUNKU1")->text(), account);
             });
    // The refusal from "Generuj" is the only box, since the steps never save.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Nr klienta: „4a2” nie jest liczbą całkowitą")});
}

TEST_F(UserDodajEditor, DatesUntickedAreEmptyAndTheExclusionStartFollows)
{
    // A month ahead, so the balance recount keeps the exclusion.
    const QDate until = QDate::currentDate().addMonths(1);
    // The deactivation date is stored and the activation date is not, so the ticks can be checked
    // against them.
    const int id = addUser({{"U_NRKLIENTA", 3},
                            {"U_NAZWISKO", "Kowal"},
                            {"U_DATADEAKTYWACJI", "2024-05-01"},
                            {"U_DATAWYKLUCZENIAZBLOKAD", "2024-06-01"},
                            {"U_ODKIEDYWYKLUCZONYZBLOKAD", "2024-04-01"}});
    inEditor([id] { return EditUser(id); },
             [&] {
                 // Each date's tick follows whether the row has that date.
                 EXPECT_TRUE(f()->DataDeaktywacji->Checked());
                 EXPECT_FALSE(f()->DataAktywacji->Checked());
                 f()->DataDeaktywacji->SetChecked(false);
                 // Setting a new exclusion date moves the exclusion start to today, as checked
                 // below.
                 f()->DataWykluczenia->SetDate(until);
                 save();
             });
    EXPECT_EQ(column("U_DATADEAKTYWACJI", id), QString());
    EXPECT_EQ(column("U_DATAWYKLUCZENIAZBLOKAD", id), until.toString(Qt::ISODate));
    EXPECT_EQ(column("U_ODKIEDYWYKLUCZONYZBLOKAD", id), QDate::currentDate().toString(Qt::ISODate));
    // The start is set back to an old date, to show the next save clears it.
    S()->ExecQuery(QStringLiteral("update Userdb set U_ODKIEDYWYKLUCZONYZBLOKAD='2024-04-01'"));
    inEditor([id] { return EditUser(id); },
             [&] {
                 // Unticking the exclusion empties both the exclusion date and its start.
                 f()->DataWykluczenia->SetChecked(false);
                 save();
             });
    EXPECT_EQ(column("U_DATAWYKLUCZENIAZBLOKAD", id), QString());
    EXPECT_EQ(column("U_ODKIEDYWYKLUCZONYZBLOKAD", id), QString());
}

TEST_F(UserDodajEditor, CoordinatePasteIgnoresATwentyNineCharacterClipboard)
{
    const int id = addUser({{"U_NRKLIENTA", 3}, {"U_NAZWISKO", "Kowal"}});
    inEditor([id] { return EditUser(id); },
             [&] {
                 // Twenty-nine characters, one short of the accepted range.
                 QApplication::clipboard()->setText(QStringLiteral("52.2297000000, 21.01220000000")); // 29
                 QTest::mouseClick(f()->ButtonWklejWsp, Qt::LeftButton);
                 // The ignored paste leaves the latitude at 0 and the manual-coordinates box
                 // unticked.
                 EXPECT_EQ(edit("U_GEOLOK_SZEROKOSC")->text(), QStringLiteral("0"));
                 EXPECT_FALSE(f()->Check(QStringLiteral("U_WSPGEORECZNIE"))->isChecked());
                 QApplication::clipboard()->setText(QStringLiteral("52.2297000000, 21.012200000000"));
                 QTest::mouseClick(f()->ButtonWklejWsp, Qt::LeftButton);
                 // An accepted paste also ticks the box marking the coordinates as entered by
                 // hand.
                 EXPECT_TRUE(f()->Check(QStringLiteral("U_WSPGEORECZNIE"))->isChecked());
                 save();
             });
    EXPECT_EQ(column("U_GEOLOK_SZEROKOSC", id), QStringLiteral("52,2297"));
    EXPECT_EQ(column("U_GEOLOK_DLUGOSC", id), QStringLiteral("21,0122"));
    EXPECT_EQ(column("U_WSPGEORECZNIE", id), QStringLiteral("1"));
    // A map's fifteen decimals are shown as the seven the columns keep, and saved.
    const bool saved = inEditor(
        [id] { return EditUser(id); },
        [&] {
            QApplication::clipboard()->setText(QStringLiteral("52.229775534640451, 21.0117812345678"));
            QTest::mouseClick(f()->ButtonWklejWsp, Qt::LeftButton);
            // The latitude shows seven decimals, as "52,2297755".
            EXPECT_EQ(edit("U_GEOLOK_SZEROKOSC")->text(), QStringLiteral("52,2297755"));
            save();
        });
    EXPECT_TRUE(saved);
    EXPECT_EQ(column("concat(U_GEOLOK_SZEROKOSC, '|', U_GEOLOK_DLUGOSC)", id),
              QStringLiteral("52.2297755|21.0117812"));
}

TEST_F(UserDodajEditor, EscapeLeavesTheRowAsItWas)
{
    const int id = addUser({{"U_NRKLIENTA", 3}, {"U_NAZWISKO", "Kowal"}, {"U_GRUPA2", 2}});
    // The modification date is part of the snapshot, so even a write of unchanged values would
    // show.
    const QString before = column("concat_ws('|', U_NAZWISKO, U_GRUPA2, U_DATAMODYFIKACJI)", id);
    const bool saved =
        inEditor([id] { return EditUser(id); },
                 [&] {
                     EXPECT_EQ(f()->windowTitle(), QStringLiteral("Edycja danych użytkownika"));
                     // The address group's title carries the row's index.
                     EXPECT_EQ(f()->GroupDaneAdresowe->title(), QStringLiteral("Parametry (ID:%1)").arg(id));
                     // Group 2 is shown by its name, "Domy".
                     EXPECT_EQ(f()->Combo(QStringLiteral("U_GRUPA2"))->currentText(), QStringLiteral("Domy"));
                     RetypeField(edit("U_NAZWISKO"), QStringLiteral("Zmieniony"));
                     // Escape in the field cancels the editor with the surname changed.
                     QTest::keyClick(edit("U_NAZWISKO"), Qt::Key_Escape);
                 });
    EXPECT_FALSE(saved);
    EXPECT_EQ(column("concat_ws('|', U_NAZWISKO, U_GRUPA2, U_DATAMODYFIKACJI)", id), before);
    // The form's query on Userdb is closed after the cancel.
    EXPECT_FALSE(f()->QUserdb->Active());
}

TEST_F(UserDodajEditor, GroupClearAndAccountSwapAreSaved)
{
    const int id = addUser({{"U_NRKLIENTA", 3},
                            {"U_NAZWISKO", "Kowal"},
                            {"U_GRUPA1", 1},
                            {"U_NRRACHUNKU1", "61 1090 1014 0000 0712 1981 2874"},
                            {"U_NRRACHUNKU2", "27 1140 2004 0000 3002 0135 5387"}});
    inEditor([id] { return EditUser(id); },
             [&] {
                 // The first group's clear button is pressed.
                 QTest::mouseClick(f()->ButtonGrupaClear[0], Qt::LeftButton);
                 // "Zamień" swaps the two accounts.
                 QTest::mouseClick(f()->ButtonZamien, Qt::LeftButton);
                 save();
             });
    // A cleared group is stored as 0.
    EXPECT_EQ(column("U_GRUPA1", id), QStringLiteral("0"));
    EXPECT_EQ(column("concat(U_NRRACHUNKU1, '/', U_NRRACHUNKU2)", id),
              QStringLiteral("27 1140 2004 0000 3002 0135 5387/61 1090 1014 0000 0712 1981 2874"));
}

TEST_F(UserDodajEditor, RightsBelowThreeRefuseTheEdit)
{
    const int id = addUser({{"U_NRKLIENTA", 3}, {"U_NAZWISKO", "Kowal"}});
    // With rights level 4, both editing a row and the call with index 0 return false, and the
    // editor is never shown.
    OperatorRightsLevel = 4;
    EXPECT_FALSE(EditUser(id));
    EXPECT_FALSE(EditUser(0));
    EXPECT_FALSE(f()->isVisible());
}

TEST_F(UserDodajEditor, TabsAsTheOperatorSeesThem)
{
    // A long hyphenated surname puts the address layout under load.
    const int id = addUser({{"U_NRKLIENTA", 3}, {"U_NAZWISKO", "Kowalski-Wiśniewski"}, {"U_IMIE", "Jan"}});
    // Screenshots of each tab go to the test output directory.
    const QString dir = TestOutputDir(QStringLiteral("mainwindow"));
    inEditor([id] { return EditUser(id); },
             [&] {
                 for (int i = 0; i < f()->PageControl1->count(); ++i) {
                     f()->PageControl1->setCurrentIndex(i);
                     // Events are processed so that the shown page is laid out before its geometry
                     // is read.
                     QApplication::processEvents();
                     QWidget* page = f()->PageControl1->currentWidget();
                     // Every control fits its page: nothing is cut off at the edges.
                     for (QGroupBox* w : page->findChildren<QGroupBox*>()) {
                         if (!w->isVisible()) continue;
                         // The box's rectangle is mapped into the page's coordinates, to compare
                         // with the page's own rectangle.
                         const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
                         EXPECT_TRUE(page->rect().contains(r))
                             << "tab " << i << " box " << qPrintable(w->title());
                         // A box smaller than its minimum size hint would cut off what it holds.
                         EXPECT_GE(w->height(), w->minimumSizeHint().height()) << qPrintable(w->title());
                         EXPECT_GE(w->width(), w->minimumSizeHint().width()) << qPrintable(w->title());
                     }
                     // One screenshot per tab, numbered from 1, e.g. "UserDodaj-tab1.png".
                     EXPECT_TRUE(f()->grab().save(dir + QStringLiteral("/UserDodaj-tab%1.png").arg(i + 1)));
                 }
             });
}

// A new subscriber gets the 26-digit virtual account the settings make; a
// setting that cannot make one leaves the field empty and says so.
TEST_F(UserDodajEditor, NewSubscriberGetsItsVirtualAccountOrIsToldWhyNot)
{
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0712"));
    WriteIniString(0, QStringLiteral("U_Sub_Prefix"), QStringLiteral("0000"));
    // Each case gives the bank number and whether an account can be made from it: 8 digits can,
    // "1234" cannot.
    struct
    {
        const char* bank;
        bool made;
    } cases[] = {{"10901014", true}, {"1234", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bank);
        WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QString::fromLatin1(c.bank));
        TMD::ClearRecorded();
        const bool saved = inEditor([] { return AddNewUser(); },
                                    [&] {
                                        RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowak"));
                                        save();
                                    });
        ASSERT_TRUE(saved);
        // The subscriber just saved is the one with the highest index.
        const int id = S()->GetQueryValueAsInteger(QStringLiteral("select max(U_INDEX) from Userdb"));
        const QString number = column("U_NRKLIENTA", id);
        const QString account = column("U_NRRACHUNKU1", id);
        // The first box is the save confirmation. The second, if any, must be the notice naming
        // the new subscriber's number.
        const bool told =
            messages().size() == 2 &&
            messages()[1] == QStringLiteral("Nie można utworzyć numeru rachunku wirtualnego dla "
                                            "klienta nr %1: sprawdź w konfiguracji numer "
                                            "rozliczeniowy banku (8 cyfr), numer klienta w banku "
                                            "(4 cyfry) i prefix. Rachunek nie został przypisany.")
                                 .arg(number);
        if (c.made) {
            EXPECT_TRUE(IsValidNrb(account)) << account.toStdString();
            EXPECT_EQ(DigitsOnly(account).size(), 26);
            // After the two check digits come the bank number and the client-in-bank number:
            // "10901014" then "0712" gives "109010140712".
            EXPECT_EQ(DigitsOnly(account).mid(2, 12), QStringLiteral("109010140712"));
            EXPECT_FALSE(told);
        } else {
            EXPECT_EQ(account, QString());
            EXPECT_TRUE(told) << messages().join(QLatin1Char('|')).toStdString();
        }
    }
}

// While the editor shows a refused coordinate another workstation changes
// the subscriber's e-mail and block delay, fields left alone here: the
// operator mends the coordinate and saves; his changes go and theirs stay.
TEST_F(UserDodajEditor, ARefusedFieldMendedAfterAnotherWorkstationChangedTheRowKeepsTheirChanges)
{
    // A block delay of 3 is stored so the other workstation's 9 is a visible change.
    const int id = addUser({{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}, {"U_OPOZNIENIEBLOKADY", 3}});
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // Caps how long the other workstation waits for locks, so a row held by the editor shows as a
    // failed update instead of a hang.
    other.WaitForLocksAtMost(2);
    TMD::ClearRecorded();
    const bool saved =
        inEditor([id] { return EditUser(id); },
                 [&] {
                     RetypeField(edit("U_NAZWISKO"), QStringLiteral("Kowalska"));
                     edit("U_GEOLOK_SZEROKOSC")->setText(QStringLiteral("52,2297O"));
                     save();
                     EXPECT_TRUE(f()->isVisible());
                     // The refused save wrote nothing. The row still has the old surname and a
                     // zero latitude.
                     EXPECT_EQ(column("concat(U_NAZWISKO, '|', U_GEOLOK_SZEROKOSC)", id),
                               QStringLiteral("Nowak|0.0000000"));
                     // The other workstation's update goes through while the editor is open after
                     // its refusal.
                     EXPECT_NO_THROW(other.session->ExecQuery(
                         QStringLiteral("update Userdb set U_EMAIL='a@b.pl', U_OPOZNIENIEBLOKADY=9 where "
                                        "U_INDEX=:p1"),
                         {id}));
                     // The mended value reads, and the second save goes through.
                     edit("U_GEOLOK_SZEROKOSC")->setText(QStringLiteral("52,2297"));
                     save();
                 });
    EXPECT_TRUE(saved);
    EXPECT_EQ(messages(),
              QStringList{QStringLiteral("Szer.: '52,2297O' nie jest poprawną liczbą: „O” nie jest cyfrą")});
    // The operator's surname and latitude are stored next to the other workstation's e-mail and
    // block delay.
    EXPECT_EQ(column("concat_ws('|', U_NAZWISKO, U_GEOLOK_SZEROKOSC, U_EMAIL, U_OPOZNIENIEBLOKADY)", id),
              QStringLiteral("Kowalska|52.2297000|a@b.pl|9"));
}

// "Nr klienta" is read once at "Zapisz", 1..2147483647: a number below one or
// past the column is refused naming the field, the editor stays open and the
// subscriber keeps his number (never renumbered to the next free one); a new
// subscriber's typed number is held to the same; "Generuj" reads it the same
// way and makes no sub-account of customer 0.
TEST_F(UserDodajEditor, CustomerNumberTypedIsReadOnceOneOrMore)
{
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10901014"));
    const int id = addUser({{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}});
    // The range suffix shared by every out-of-range message.
    const QString range = QStringLiteral(" jest poza zakresem 1..2147483647");
    // Each case gives the text, whether a new subscriber is added, the number expected afterwards,
    // and the expected message (empty if the save succeeds).
    const struct
    {
        const char* typed; // UTF-8
        bool newSubscriber;
        const char* stored; // the subscriber's number after the save; nullptr: nothing written
        QString message;
        // Inputs include "-0", which is read and named as 0, and 2147483648, one past the column's
        // highest number.
        bool pasted = false; // Ctrl+V of the text, not keys
    } cases[] = {
        {"-12", false, "5", QStringLiteral("Nr klienta: -12") + range},
        {"-5", false, "5", QStringLiteral("Nr klienta: -5") + range},
        {"-0", false, "5", QStringLiteral("Nr klienta: 0") + range},
        {"0", false, "5", QStringLiteral("Nr klienta: 0") + range},
        {"-999999999", false, "5", QStringLiteral("Nr klienta: -999999999") + range},
        {"2147483648", false, "5", QStringLiteral("Nr klienta: 2147483648") + range},
        {"0", true, nullptr, QStringLiteral("Nr klienta: 0") + range},
        {"-3", true, nullptr, QStringLiteral("Nr klienta: -3") + range},
        {" 007 ", false, "7", QString()},
        {"\xc2\xa0"
         "7\xc2\xa0",
         false, "7", QString()}, // no-break spaces around
        {"\xe2\x80\x89"
         "07",
         true, "7", QString()}, // a thin space before
        {"7\n", false, "7", QString(), true},
        {" 7 ", true, "7", QString(), true},
        // Right-aligned in a listing: read whole, not cut to the field's first characters ("0").
        {"                   07", false, "7", QString(), true},
        {"                   07", true, "7", QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.newSubscriber ? " new" : " edited"));
        // The row count before the case shows later that a refused case inserted nothing.
        const int before = S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb"));
        QString generated, account;
        TMD::ClearRecorded();
        const auto steps = [&] {
            if (c.pasted) {
                QApplication::clipboard()->setText(QString::fromUtf8(c.typed));
                edit("U_NRKLIENTA")->clear();
                edit("U_NRKLIENTA")->setFocus();
                QTest::keyClick(edit("U_NRKLIENTA"), Qt::Key_V, Qt::ControlModifier);
            } else {
                RetypeField(edit("U_NRKLIENTA"), QString::fromUtf8(c.typed));
            }
            // The account is kept, "Generuj" is clicked and its result recorded, then the account
            // is put back, so the save does not depend on what "Generuj" made.
            account = edit("U_NRRACHUNKU1")->text();
            QTest::mouseClick(f()->ButtonGeneruj, Qt::LeftButton);
            generated = edit("U_NRRACHUNKU1")->text();
            edit("U_NRRACHUNKU1")->setText(account);
            RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowak"));
            save();
        };
        // The same steps run in an added or an edited subscriber's editor.
        const bool saved = c.newSubscriber ? inEditor([] { return AddNewUser(); }, steps)
                                           : inEditor([id] { return EditUser(id); }, steps);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(saved);
            // An accepted number reads as 7, and "Generuj" makes 7's account.
            EXPECT_EQ(generated, MakeVirtualAccountNrb(7));
        } else {
            EXPECT_FALSE(saved) << "the editor stays open on the refusal";
            // Once for "Generuj", once for "Zapisz".
            EXPECT_EQ(messages(), (QStringList{c.message, c.message}));
            // After a refused number the account field is left as it was.
            EXPECT_EQ(generated, account) << "no sub-account made of a number refused";
        }
        // The new subscriber's number is read from the newest row other than the fixture's, after
        // the recount, and that row is then removed.
        if (c.stored && c.newSubscriber) {
            EXPECT_TRUE(TSaldoBazy::WaitAll(20000));
            EXPECT_EQ(S()->GetQueryValueAsString(
                          QStringLiteral("select U_NRKLIENTA from Userdb where U_INDEX<>:p1 order by U_INDEX "
                                         "desc limit 1"),
                          {id}),
                      QString::fromLatin1(c.stored));
            S()->ExecQuery(QStringLiteral("delete from Userdb where U_INDEX<>:p1"), {id});
        } else if (c.stored) {
            EXPECT_EQ(column("U_NRKLIENTA", id), QString::fromLatin1(c.stored));
        }
        // Apart from an added subscriber that was saved, the number of rows is unchanged.
        if (!(c.stored && c.newSubscriber)) {
            EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")), before);
        }
        // The edited subscriber goes back to 5, since accepted cases renumbered him to 7.
        S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=5 where U_INDEX=:p1"), {id});
    }
}

// A subscriber numbered 2147483647, the column's last number, leaves no number
// past the highest: a new one is offered, and saved with, the lowest number
// nobody has, never a taken one nor one past the column.
TEST_F(UserDodajEditor, AfterTheColumnsLastNumberANewSubscriberGetsTheLowestUnusedOne)
{
    // The highest possible number is taken, along with 1, 2 and 4, so the lowest number nobody has
    // is 3.
    for (const int number : {2147483647, 1, 2, 4})
        addUser({{"U_NRKLIENTA", number}, {"U_NAZWISKO", "Stary"}});
    QString offered;
    const bool saved = inEditor([] { return AddNewUser(); },
                                [&] {
                                    offered = edit("U_NRKLIENTA")->text();
                                    RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowak"));
                                    save();
                                });
    EXPECT_TRUE(saved) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(offered, QStringLiteral("3"));
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select U_NRKLIENTA from Userdb where U_NAZWISKO='Nowak'")),
        QStringLiteral("3"));
    // With 3 now taken as well, the next free number is 5.
    EXPECT_EQ(NextFreeCustomerNumber(), 5);
}

// Numbers below one left by old data are no base for a new subscriber's: he
// is offered 1, which the save reads and keeps.
TEST_F(UserDodajEditor, ANewSubscriberAfterNumbersBelowOneIsOfferedOne)
{
    // Only a negative number exists, so the offer starts from 1.
    addUser({{"U_NRKLIENTA", -4}, {"U_NAZWISKO", "Stary"}});
    QString offered;
    const bool saved = inEditor([] { return AddNewUser(); },
                                [&] {
                                    offered = edit("U_NRKLIENTA")->text();
                                    RetypeField(edit("U_NAZWISKO"), QStringLiteral("Nowak"));
                                    save();
                                });
    EXPECT_TRUE(saved);
    EXPECT_EQ(offered, QStringLiteral("1"));
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select U_NRKLIENTA from Userdb where U_NAZWISKO='Nowak'")),
        QStringLiteral("1"));
}

TEST_F(UserDodajEditor, ACustomerNumberThatIsNoWholeNumberIsRefusedByGenerujAndTheSave)
{
    // The bank number is set so that "Generuj" would make an account if the number read.
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10901014"));
    const int id = addUser({{"U_NRKLIENTA", 5}, {"U_NAZWISKO", "Nowak"}});
    // Forms the save's reader refuses, each with a reason given beside it where one is given.
    const char* const typed[] = {
        "1 234",       // the save's binder reads no blank between thousands
        "12345678901", // more than the column holds, not its first ten digits
        "21474836470",
        "1\xc2\xa0"
        "234", // a no-break space between thousands
        "1\xe2\x80\x89"
        "234",                      // a thin space between thousands
        "\xef\xbc\x91\xef\xbc\x92", // full-width "12"
        "\xd9\xa1\xd9\xa2",         // Arabic-Indic "12"
        "+5",
        "5.0",
        "5,0",
        "1e3",
        "0x10",
        "12a",
        "\xe2\x88\x92"
        "5", // a typographic minus
    };
    for (const char* t : typed) {
        SCOPED_TRACE(t);
        TMD::ClearRecorded();
        QString generated;
        const bool saved = inEditor([id] { return EditUser(id); },
                                    [&] {
                                        RetypeField(edit("U_NRKLIENTA"), QString::fromUtf8(t));
                                        // The account is cleared so that any text after "Generuj"
                                        // must have been made by it.
                                        edit("U_NRRACHUNKU1")->clear();
                                        QTest::mouseClick(f()->ButtonGeneruj, Qt::LeftButton);
                                        generated = edit("U_NRRACHUNKU1")->text();
                                        save();
                                    });
        EXPECT_FALSE(saved);
        EXPECT_EQ(generated, QString());
        const QStringList shown = messages();
        // Exactly two boxes: "Generuj" refused the number, then "Zapisz" refused it.
        ASSERT_EQ(shown.size(), 2) << shown.join(QStringLiteral(" || ")).toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Nr klienta"))) << shown[0].toStdString();
        // The refusal quotes the text as typed.
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(t))) << shown[0].toStdString();
        EXPECT_EQ(shown[1], shown[0]);
        // The row keeps number 5 and no account. ifnull turns a NULL account into an empty string
        // for the comparison.
        EXPECT_EQ(column("concat(U_NRKLIENTA, '|', ifnull(U_NRRACHUNKU1, ''))", id), QStringLiteral("5|"));
    }
}
