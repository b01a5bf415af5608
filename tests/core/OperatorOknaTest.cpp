/*
 * Tests the operator windows: the colour rule for list rows, the list with its add and edit
 * editor, and the own-password dialog. Each widget test runs against the logged-in database
 * fixture and drives real widgets with QTest. Because the editor is modal, whenEditorShows must
 * queue the editor's steps before the click that opens it, and the click returns only after those
 * steps close the editor. The texts of shown messages are collected by the fixture and read with
 * shownTexts(); TMD::ClearRecorded() empties that record between steps. A TOtherWorkstation
 * session changes Operator rows while this workstation's list stays open.
 */
#include "core/forms/OperatorDodaj.h"
#include "core/forms/OperatorLista.h"
#include "core/forms/OperatorZmienHaslo.h"

#include "core/MessageBox.h"
#include "tests/core/LoginFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

// State N gives grey text and state U gives lighter grey text, both with background 0. An active
// operator (A) gets black text on a red tint that grows paler as the level rises; each case's
// comment gives the red-to-white mix and how its channel value is rounded.
TEST(OperatorListColours, ByStateAndLevel)
{
    const struct
    {
        const char* active;
        int level;
        unsigned text;
        unsigned background;
    } cases[] = {
        {"N", 1, 0x808080, 0}, {"U", 1, 0xC0C0C0, 0},
        {"A", 1, 0, 0xFF8080}, // red and white 3:3, 127.5 rounds to the even 128
        {"A", 2, 0, 0xFFAAAA}, // 3:6
        {"A", 3, 0, 0xFFB9B9}, // 3:8 (8.4 rounds to 8)
        {"A", 6, 0, 0xFFD9D9}, // 3:17 (16.8 rounds to 17)
    };
    for (const auto& c : cases) {
        // The row colour depends only on the state letter and the level, so it can be checked
        // without a window.
        const TOperatorRowColours got = OperatorRowColours(QString::fromLatin1(c.active), c.level);
        EXPECT_EQ(got.Text, c.text) << c.active << c.level;
        EXPECT_EQ(got.Background, c.background) << c.active << c.level;
    }
}

// Builds on LoginFixture, which supplies S(), addOperator, operatorValue, shownTexts and m_answer
// as these tests use them.
class OperatorOknaTest : public LoginFixture
{
protected:
    // Runs what the modal editor should do once it is on screen.
    void whenEditorShows(TFormOperatorLista& list, std::function<void(TFormOperatorDodaj&)> step)
    {
        // The editor is fetched before the button is clicked, so the queued step targets the same
        // object the list will show modally.
        TFormOperatorDodaj* editor = list.Editor();
        // A zero-time single shot runs on the first event-loop pass, which is the modal loop the
        // click starts. Because the editor is the context object, Qt drops the call if the editor
        // is destroyed first. The step is captured by copy, so the caller's std::function need not
        // outlive the call.
        QTimer::singleShot(0, editor, [editor, step] { step(*editor); });
    }
};

TEST_F(OperatorOknaTest, AddedOperatorGetsTheDefaultPasswordAndCanLogIn)
{
    TFormOperatorLista list;
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Lista Operatorów"));
    // The fixture's database starts with a single operator, the admin account that the next test
    // edits.
    ASSERT_EQ(list.DBGrid3->model()->rowCount(), 1);
    EXPECT_EQ(list.DBGrid3->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Login"));

    QString caption;
    QStringList errorsWhileOpen;
    whenEditorShows(list, [&](TFormOperatorDodaj& e) {
        caption = e.windowTitle();
        QTest::keyClicks(e.OpLogin, QStringLiteral("jko"));
        QTest::keyClicks(e.OpNazwisko, QStringLiteral("Kowalski"));
        // Three letters fall below the four-character minimum, so the editor refuses the save,
        // shows one message and stays open.
        QTest::mouseClick(e.ZapiszBtn, Qt::LeftButton); // login too short: stays open
        errorsWhileOpen = shownTexts();
        EXPECT_TRUE(e.isVisible());
        // keyClicks appends to the existing text, so the login becomes "jkowal".
        QTest::keyClicks(e.OpLogin, QStringLiteral("wal"));
        // Combo index 2 is stored as level 3, as checked below.
        e.OpPoziom->setCurrentIndex(2);
        QTest::mouseClick(e.ZapiszBtn, Qt::LeftButton);
    });
    // This click blocks inside the editor's modal loop until the queued step saves and closes it.
    // The expectations below therefore see the result.
    QTest::mouseClick(list.DodajBtn, Qt::LeftButton);

    EXPECT_EQ(caption, QStringLiteral("Operator - dodawanie"));
    EXPECT_EQ(errorsWhileOpen, QStringList{QStringLiteral("Login musi mieć przynajmniej 4 znaki")});
    const int id =
        S()->GetQueryValueAsInteger(QStringLiteral("select OP_INDEX from Operator where OP_LOGIN='jkowal'"));
    ASSERT_GT(id, 0);
    // A new operator gets the hash of the default password "mewra" salted with the login, which is
    // why the login succeeds below.
    EXPECT_EQ(operatorValue(id, "OP_HASLO"),
              OperatorPasswordHash(QStringLiteral("mewra"), QStringLiteral("jkowal")));
    EXPECT_EQ(operatorValue(id, "OP_AKTYWNY"), QStringLiteral("A"));
    EXPECT_EQ(operatorValue(id, "OP_POZIOMUPRAWNIEN"), QStringLiteral("3"));
    // The statistics flag is stored as 0 when the form does not grant it.
    EXPECT_EQ(operatorValue(id, "OP_CZYSTATYSTYKI"), QStringLiteral("0"));
    EXPECT_EQ(list.DBGrid3->model()->rowCount(), 2);
    EXPECT_TRUE(CheckLogin(QStringLiteral("jkowal"), QStringLiteral("mewra")).Succeeded);
}

TEST_F(OperatorOknaTest, AdminCannotLoseItsFlagLevelOrPassword)
{
    TFormOperatorLista list;
    list.show();
    // Locate moves the list's current record, so the Edit button opens the admin row.
    ASSERT_TRUE(Data->QOperator->Locate(QStringLiteral("OP_LOGIN"), QStringLiteral("admin")));
    bool activeEnabled = true, levelEnabled = true, resetEnabled = true, statsEnabled = true;
    QString caption, passwordLabel;
    whenEditorShows(list, [&](TFormOperatorDodaj& e) {
        caption = e.windowTitle();
        passwordLabel = e.DomyslneHaslo->text();
        activeEnabled = e.OpAktywny->isEnabled();
        levelEnabled = e.OpPoziom->isEnabled();
        resetEnabled = e.ResetBtn->isEnabled();
        statsEnabled = e.OpStatystyki->isEnabled();
        // A surname is changed and then Cancel is pressed. The checks below show nothing was
        // written and the dataset is back in browse state.
        e.OpNazwisko->setText(QStringLiteral("Zmienione"));
        QTest::mouseClick(e.AnulujBtn, Qt::LeftButton);
    });
    QTest::mouseClick(list.EdytujBtn, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Operator - edycja"));
    EXPECT_EQ(passwordLabel, QStringLiteral("admin"));
    EXPECT_FALSE(activeEnabled);
    EXPECT_FALSE(levelEnabled);
    EXPECT_FALSE(resetEnabled);
    EXPECT_FALSE(statsEnabled); // only the service session may grant statistics
    EXPECT_EQ(Data->QOperator->State(), dsBrowse);
    EXPECT_EQ(operatorValue(1, "OP_NAZWISKO"), QStringLiteral("Administrator"));
}

// The hash is salted with the login, so renaming without the reset button leaves a hash that
// matches neither the old password nor the default one. With the reset button, the default
// password works under the new login.
TEST_F(OperatorOknaTest, RenamedLoginNeedsTheResetButton)
{
    const int id = addOperator(QStringLiteral("jkowal"), QStringLiteral("tajne1"), QStringLiteral("A"), 3);
    TFormOperatorLista list;
    list.show();
    // The second pass relocates the same row by index; by then it holds the login written in the
    // first pass.
    for (const bool reset : {false, true}) {
        ASSERT_TRUE(Data->QOperator->Locate(QStringLiteral("OP_INDEX"), id));
        const QString newLogin = reset ? QStringLiteral("jkowal3") : QStringLiteral("jkowal2");
        whenEditorShows(list, [&](TFormOperatorDodaj& e) {
            e.OpLogin->setText(newLogin);
            if (reset) QTest::mouseClick(e.ResetBtn, Qt::LeftButton);
            QTest::mouseClick(e.ZapiszBtn, Qt::LeftButton);
        });
        QTest::mouseClick(list.EdytujBtn, Qt::LeftButton);
        EXPECT_EQ(operatorValue(id, "OP_LOGIN"), newLogin);
        // The old password "tajne1" fails in both passes, because its hash was made with the old
        // login.
        EXPECT_EQ(CheckLogin(newLogin, QStringLiteral("tajne1")).Succeeded, false) << reset;
        EXPECT_EQ(CheckLogin(newLogin, QStringLiteral("mewra")).Succeeded, reset) << reset;
    }
}

// Another workstation adds "jkowal" and deletes "mnowak" while this one's
// list is open: a login an active operator holds is refused when added or
// renamed to; a deleted operator's login is free again.
TEST_F(OperatorOknaTest, TwoWorkstationsNeverGiveOneLoginToTwoActiveOperators)
{
    // This is the row that the rename case tries to change to a login that is already taken.
    const int own = addOperator(QStringLiteral("anowak"), QStringLiteral("tajne1"), QStringLiteral("A"), 3);
    TFormOperatorLista list;
    list.show();
    // A separate session inserts rows that this list has not read. The editor can only refuse a
    // duplicate by checking the database at save time.
    TOtherWorkstation other(QStringLiteral("operatorother"), DatabaseName());
    // "jkowal" is inserted as active (A). "mnowak" is inserted as deleted (U), so its login must
    // be free to reuse.
    for (const auto& [login, active] : {std::pair{"jkowal", "A"}, std::pair{"mnowak", "U"}})
        other.session->ExecQuery(
            QStringLiteral("insert into Operator set OP_LOGIN=:p1, OP_HASLO='', OP_AKTYWNY=:p2, "
                           "OP_POZIOMUPRAWNIEN=3, OP_NAZWISKO='Inny', OP_CZYSTATYSTYKI=0"),
            {QString::fromLatin1(login), QString::fromLatin1(active)});
    const struct
    {
        const char* rule;
        bool rename;
        const char* login;
        bool refused;
    } cases[] = {
        {"adding an active operator's login", false, "jkowal", true},
        {"renaming to an active operator's login", true, "jkowal", true},
        {"adding a deleted operator's login", false, "mnowak", false},
    };
    for (const auto& c : cases) {
        // Clearing the record first makes shownTexts() hold only this case's messages.
        TMD::ClearRecorded();
        if (c.rename) {
            ASSERT_TRUE(Data->QOperator->Locate(QStringLiteral("OP_INDEX"), own));
        }
        bool stayedOpen = false;
        whenEditorShows(list, [&](TFormOperatorDodaj& e) {
            e.OpLogin->setText(QString::fromLatin1(c.login));
            if (!c.rename) e.OpNazwisko->setText(QStringLiteral("Nowy"));
            QTest::mouseClick(e.ZapiszBtn, Qt::LeftButton);
            // A refused save leaves the editor visible. The step then cancels so that the modal
            // loop ends and the test continues.
            stayedOpen = e.isVisible();
            if (stayedOpen) QTest::mouseClick(e.AnulujBtn, Qt::LeftButton);
        });
        QTest::mouseClick(c.rename ? list.EdytujBtn : list.DodajBtn, Qt::LeftButton);
        EXPECT_EQ(stayedOpen, c.refused) << c.rule;
        EXPECT_EQ(shownTexts(), c.refused
                                    ? QStringList{QStringLiteral("Operator o takim loginie już istnieje")}
                                    : QStringList())
            << c.rule;
        // Exactly one active row per login: a refused case keeps only the other workstation's row,
        // and the accepted "mnowak" case adds one active row beside the deleted one.
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from Operator where OP_LOGIN=:p1 and OP_AKTYWNY='A'"),
                      {QString::fromLatin1(c.login)}),
                  1)
            << c.rule;
    }
    // Both refused cases, and the rename in particular, must leave this operator's own login
    // untouched.
    EXPECT_EQ(operatorValue(own, "OP_LOGIN"), QStringLiteral("anowak"));
}

TEST_F(OperatorOknaTest, DeleteButtonAsksAndMarksTheOperator)
{
    const int id = addOperator(QStringLiteral("jkowal"), QStringLiteral("tajne1"), QStringLiteral("A"), 3);
    TFormOperatorLista list;
    list.show();
    ASSERT_TRUE(Data->QOperator->Locate(QStringLiteral("OP_INDEX"), id));
    // This answers the confirmation question with yes, so the delete goes ahead.
    m_answer = mrYes;
    QTest::mouseClick(list.UsunBtn, Qt::LeftButton);
    // Deleting marks the row U instead of removing it. The grid still shows two rows: admin and
    // jkowal.
    EXPECT_EQ(operatorValue(id, "OP_AKTYWNY"), QStringLiteral("U"));
    EXPECT_EQ(list.DBGrid3->model()->rowCount(), 2);
    // The grid shows the deleted operator in light grey.
    const int row = Data->QOperator->RecNo() - 1;
    // RecNo counts from 1, so the current record's grid row is one less.
    const QVariant fg = list.DBGrid3->model()->data(list.DBGrid3->model()->index(row, 0), Qt::ForegroundRole);
    // This is the text colour the colour rule gives to state U.
    EXPECT_EQ(fg.value<QBrush>().color(), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(OperatorOknaTest, OwnPasswordChange)
{
    const int id = addOperator(QStringLiteral("jkowal"), QStringLiteral("tajne1"), QStringLiteral("A"), 3);
    // The dialog serves the operator the login signed in.
    ApplyLoginToSession(CheckLogin(QStringLiteral("jkowal"), QStringLiteral("tajne1")));
    // The dialog serves the operator the login signed in as, so the session and LoginDialogLogin
    // both name "jkowal".
    LoginDialogLogin = QStringLiteral("jkowal");
    TFormOperatorZmienHaslo dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Zmień hasło"));
    EXPECT_EQ(dlg.Login->text(), QStringLiteral("jkowal"));

    QTest::keyClicks(dlg.Edit3, QStringLiteral("tajne1"));
    // Four characters is below the five-character minimum, so the dialog stays open with a
    // message.
    QTest::keyClicks(dlg.Edit1, QStringLiteral("abcd"));
    QTest::keyClicks(dlg.Edit2, QStringLiteral("abcd"));
    QTest::mouseClick(dlg.ZapiszBtn, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Nowe hasło jest zbyt krótkie (minimum 5 znaków)!")});

    TMD::ClearRecorded();
    // The new characters are appended to "abcd" in both fields, giving "abcde", which is long
    // enough.
    QTest::keyClicks(dlg.Edit1, QStringLiteral("e"));
    QTest::keyClicks(dlg.Edit2, QStringLiteral("e"));
    // The contact data are saved in the same click as the password.
    dlg.OpTelefon->setText(QStringLiteral("600100200"));
    QTest::mouseClick(dlg.ZapiszBtn, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Hasło zostało zmienione")});
    EXPECT_TRUE(CheckLogin(QStringLiteral("jkowal"), QStringLiteral("abcde")).Succeeded);
    EXPECT_FALSE(CheckLogin(QStringLiteral("jkowal"), QStringLiteral("tajne1")).Succeeded);
    EXPECT_EQ(operatorValue(id, "OP_TELEFON"), QStringLiteral("600100200"));

    // With no password typed only the contact data are saved; the edits start empty.
    TMD::ClearRecorded();
    dlg.show();
    // Showing the dialog again starts with the current-password field empty.
    EXPECT_TRUE(dlg.Edit3->text().isEmpty());
    dlg.OpEmail->setText(QStringLiteral("jan@example.pl"));
    QTest::mouseClick(dlg.ZapiszBtn, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    // No message is shown when only contact data are saved.
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    EXPECT_EQ(operatorValue(id, "OP_EMAIL"), QStringLiteral("jan@example.pl"));
    EXPECT_TRUE(CheckLogin(QStringLiteral("jkowal"), QStringLiteral("abcde")).Succeeded);
}

// A deleted or deactivated operator's login given to a new colleague, who
// logs in with the default password: the dialog that follows changes the
// colleague's row, whatever the namesake's state and password. The colleague
// was added on another workstation after this one had read its operator list.
TEST_F(OperatorOknaTest, OwnPasswordOfAReusedLoginChangesTheSignedInRow)
{
    const struct
    {
        const char* rule;
        const char* state;
        const char* password;
    } cases[] = {
        {"deleted namesake with the default password", "U", "mewra"},
        {"deleted namesake with a password of its own", "U", "stare99"},
        {"inactive namesake", "N", "mewra"},
    };
    const QString login = QStringLiteral("jkowal");
    TOtherWorkstation other(QStringLiteral("operatordesk"), DatabaseName());
    TFormOperatorZmienHaslo dlg;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Every row with the login is removed, including those from the previous pass, so each
        // case starts with one namesake and one colleague.
        S()->ExecQuery(QStringLiteral("delete from Operator where OP_LOGIN=:p1"), {login});
        const int namesake =
            addOperator(login, QString::fromLatin1(c.password), QString::fromLatin1(c.state), 3);
        const QString namesakeHash = operatorValue(namesake, "OP_HASLO");
        other.session->ExecQuery(
            QStringLiteral("insert into Operator set OP_LOGIN=:p1, OP_HASLO=:p2, OP_AKTYWNY='A', "
                           "OP_POZIOMUPRAWNIEN=3, OP_NAZWISKO='Nowak'"),
            {login, OperatorPasswordHash(DefaultOperatorPassword, login)});
        // The colleague is the row just inserted by the other session, and it is the one the login
        // must select.
        const int colleague = int(other.session->LastInsertId());

        // A deleted namesake that keeps the default password has the same hash as the colleague.
        // Login must still pick the active colleague's row.
        const TLoginOutcome in = CheckLogin(login, DefaultOperatorPassword);
        ASSERT_TRUE(in.Succeeded);
        ASSERT_EQ(in.Row.Index, colleague);
        ApplyLoginToSession(in);
        LoginDialogLogin = login;
        TMD::ClearRecorded();
        dlg.show();
        EXPECT_EQ(dlg.Login->text(), login);
        QTest::keyClicks(dlg.Edit3, DefaultOperatorPassword);
        QTest::keyClicks(dlg.Edit1, QStringLiteral("nowe123"));
        QTest::keyClicks(dlg.Edit2, QStringLiteral("nowe123"));
        dlg.OpTelefon->setText(QStringLiteral("600700800"));
        QTest::mouseClick(dlg.ZapiszBtn, Qt::LeftButton);
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Hasło zostało zmienione")});
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(operatorValue(colleague, "OP_HASLO"),
                  OperatorPasswordHash(QStringLiteral("nowe123"), login));
        EXPECT_EQ(operatorValue(colleague, "OP_TELEFON"), QStringLiteral("600700800"));
        // The namesake keeps its hash and gets no phone number: the dialog only changes the
        // signed-in row.
        EXPECT_EQ(operatorValue(namesake, "OP_HASLO"), namesakeHash);
        EXPECT_EQ(operatorValue(namesake, "OP_TELEFON"), QString());
        EXPECT_FALSE(CheckLogin(login, DefaultOperatorPassword).Succeeded);
        EXPECT_TRUE(CheckLogin(login, QStringLiteral("nowe123")).Succeeded);
        // Hiding the dialog lets the next pass show it afresh with empty edits.
        dlg.hide();
    }
}
