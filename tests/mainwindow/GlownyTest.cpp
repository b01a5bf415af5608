// The main window driven as an operator does: search, filters, title sort,
// keys of the grid, ticks, the card, and what its show and close leave behind.
#include "mainwindow/forms/Glowny.h"

#include "billing/SaldoBazy.h"
#include "billing/forms/FvUser.h"
#include "billing/forms/FvWystaw.h"
#include "billing/forms/PzWystaw.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/FolderyProgramu.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Operatorzy.h"
#include "core/Podmioty.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/User.h"
#include "payments/KsiegowaniePm.h"
#include "payments/forms/ImportPlatnosciMasowych.h"
#include "platform/NetworkAdapter.h"
#include "printouts/DrukWezwanieDoZaplaty.h"
#include "registers/forms/UmowyLista.h"
#include "registers/forms/ZleceniaLista.h"
#include "tests/support/DeskSession.h"
#include "tests/support/LedgerPlant.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/TestDb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

// Writes one byte so the file exists and is not empty. ASSERT_TRUE in a void helper only returns
// from the helper, so a failed open reports the failure but does not stop the calling test.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// Each test builds on the desk fixture's database and session. SetUp adds two groups and five
// subscribers with known balances, so every count and order the tests expect can be traced back to
// the rows below.
class GlownyTest : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // When the base setup has already failed fatally, the inserts are skipped so that they do
        // not pile further errors on top of the first one.
        if (HasFatalFailure()) return;

        // Group 1 'Bloki' and group 2 'Domy'. Tests rely on there being exactly two top-level
        // items and on 'Bloki' sorting first.
        S()->ExecQuery(
            QStringLiteral("insert into Grupy (GR_INDEX, GR_NAZWA) values (1, 'Bloki'), (2, 'Domy')"));
        // grupa 0 means no group (subscribers 4 and 5). poczekalnia 1 puts subscriber 4 in the
        // waiting room, so the default grid shows four of the five rows. saldo is in whole units.
        struct Row
        {
            int id;
            const char* nazwisko;
            const char* imie;
            int grupa;
            int poczekalnia;
            int saldo;
        };
        // The balances 10, -5, 30, 0 and 20 fix the later expectations. Ascending by balance among
        // the shown ids 1, 2, 3 and 5 starts with Nowak (id 2, -5). Descending starts with Adamski
        // (id 3, 30). 'Bloki' holds ids 1 and 3, which gives two rows.
        const Row rows[] = {{1, "Kowalski", "Jan", 1, 0, 10},
                            {2, "Nowak", "Ewa", 2, 0, -5},
                            {3, "Adamski", "Piotr", 1, 0, 30},
                            {4, "Zieliński", "Adam", 0, 1, 0},
                            {5, "Wiśniewska", "Ola", 0, 0, 20}};
        for (const Row& r : rows) {
            // The customer number is 100 + id, so subscriber 3 gets 103. All rows share the
            // activation date and town, so only name, group, waiting room and balance tell them
            // apart.
            S()->ExecQuery(
                QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_GRUPA1, "
                               "U_POCZEKALNIA, U_DATAAKTYWACJI, U_ADR_MIEJSCOWOSC) values (:p1, "
                               ":p2, :p3, :p4, :p5, :p6, '2020-01-01', 'Kraków')"),
                {r.id, 100 + r.id, r.nazwisko, r.imie, r.grupa, r.poczekalnia});
            // The balance is planted per subscriber after the row exists. Amount4::fromInt takes
            // whole units, unlike the raw values used in Screenshot.
            PlantBalance(S(), r.id, Amount4::fromInt(r.saldo));
        }
    }
    void TearDown() override
    {
        // Tests install an openUserCard hook that captures a local list by reference. Clearing it
        // here keeps a later test from calling into a finished test's stack.
        MainWindowHooks().openUserCard = nullptr;
        MainWindowDesk::TearDown();
    }

    // Returns -1 when the grid has no model, so "no model" cannot be mistaken for an empty result.
    int rows() { return form().DBGrid1->model() ? form().DBGrid1->model()->rowCount() : -1; }
    // The class of the modal window a command opens (closed again at once); empty when none.
    static QString ModalOpenedBy(const std::function<void()>& open)
    {
        QString shown;
        // open() blocks while a modal dialog runs its own event loop. This zero-delay timer fires
        // inside that loop, reads the active dialog's class and rejects it so open() returns. If
        // no QDialog is active when the timer fires, shown stays empty.
        QTimer::singleShot(0, [&shown] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        open();
        return shown;
    }
    // Lets the 300 ms search delay run out.
    // The search runs when the typing delay has passed; a slow (sanitizer) build may take longer.
    void waitSearch()
    {
        // 350 ms covers the 300 ms delay, then the wait polls for up to 10 s until the search
        // timer has stopped. The final 20 ms lets the refresh it triggered reach the grid before
        // the test counts rows.
        QTest::qWait(350);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form().TimerSzukajUser->isActive(); }, 10000));
        QTest::qWait(20);
    }
    QPoint titlePoint(int column)
    {
        QHeaderView* h = form().DBGrid1->horizontalHeader();
        // Gives the centre of the column's title in header-viewport coordinates.
        // sectionViewportPosition already accounts for horizontal scrolling, so a click lands on
        // the right title even when the grid is scrolled.
        return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    }
    // Reads the current record of QUserdb, the dataset behind DBGrid1, so the value follows the
    // grid's cursor rather than any selection.
    int currentId() { return Data->QUserdb->FieldByName(QStringLiteral("U_INDEX"))->AsInteger(); }
};

TEST_F(GlownyTest, OpensOnTheSubscriberTabWithTheGrid)
{
    TFormGlowny& f = form();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Orlix6 KSeF (v6.14) "));
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Użytkownicy"));
    // The grid has 25 columns, and column 1 carries the name title. Other tests address columns by
    // index (7 for Saldo), so the layout is pinned here.
    ASSERT_EQ(f.DBGrid1->model()->columnCount(), 25);
    EXPECT_EQ(f.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Nazwisko / Nazwa firmy"));
    EXPECT_EQ(rows(), 4) << "the waiting room is not shown";
    // The four shown ids plus the 0 that the list ends with are separated by four commas, so a
    // fifth comma would mean the waiting-room subscriber had leaked into the id list.
    EXPECT_EQ(MainUserIdList.count(QLatin1Char(',')), 4) << MainUserIdList.toStdString();
    EXPECT_TRUE(MainUserIdList.endsWith(QStringLiteral(",0) ")));
    EXPECT_EQ(f.GrupyUserListView->topLevelItemCount(), 2);
    // The waiting-room button counts subscriber 4, the only row with U_POCZEKALNIA=1.
    EXPECT_EQ(f.SpeedButtonEx9->text(), QStringLiteral("Poczekalnia (1)"));
    // The third status panel shows the operator's login and rights level;
    // SecondRefreshTimerRechecksTheOperator sees it change to "admin (4)".
    EXPECT_EQ(f.StatusPanels[2]->text(), QStringLiteral("admin (1)"));
    EXPECT_EQ(f.StatusPanels[0]->text(), QStringLiteral("  Użytkownicy: 4"));
    EXPECT_FALSE(TFormGlowny::Closing);
    // The program's own folders lie in the user's folder; the program folder gets none.
    EXPECT_TRUE(QDir(ExportFolder).exists());
    EXPECT_EQ(ExportFolder, UserDataFolder() + QStringLiteral("orlix_eksporty/"));
    EXPECT_EQ(ArchiveFolder, UserDataFolder() + QStringLiteral("orlix_archiwizacja/"));
    EXPECT_EQ(PrivateFolder, UserDataFolder() + QStringLiteral("orlix_priv/"));
    EXPECT_TRUE(QDir(PrivateFolder).exists());
    EXPECT_TRUE(QDir(ArchiveFolder).exists());
    // After the start, the program folder holds only dane_uzytkownika, so the start created none
    // of its own folders there.
    EXPECT_EQ(QDir(ProgramFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("dane_uzytkownika")});
}

// A folder the program cannot write to is said at start: without the private
// folder the program does not start; an export or archive folder of the
// settings that cannot be written to is a warning, and the window opens.
TEST_F(GlownyTest, FoldersThatCannotBeWrittenToAreSaidAtStart)
{
    // A file where a folder should be stops even root, who may write anywhere.
    const QString blocked = m_dir.path() + QStringLiteral("/plik");
    // An empty regular file is created. Any folder path under it then fails to be made, whatever
    // the process's rights.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Points the user folder below the file, so creating the private folder is impossible.
    SetUserDataFolder(blocked + QStringLiteral("/orlix6"));
    // The form is built and destroyed inside the lambda. Its constructor ends the start by
    // throwing EProgramExit, whose code is returned. -1 means the constructor finished normally.
    const auto halted = [] {
        try {
            TFormGlowny f;
        } catch (const EProgramExit& e) {
            return e.code;
        }
        return -1;
    };
    EXPECT_EQ(halted(), 11);
    // Exactly one box is recorded, and it is an error, so the private-folder failure is not also
    // reported as a warning.
    ASSERT_EQ(TMD::Recorded().size(), 1u);
    EXPECT_EQ(TMD::Recorded()[0].kind, mtError);
    EXPECT_EQ(TMD::Recorded()[0].text,
              QStringLiteral("Nie można utworzyć katalogu prywatnego programu:\r\n") + blocked +
                  QStringLiteral("/orlix6/orlix_priv/\r\n(w tym miejscu jest plik, nie katalog).\r\nProgram "
                                 "zapisuje tam swoje pliki i bez niego nie zostanie uruchomiony."));

    // A writable user folder is restored and the recorded boxes are cleared, so the second start
    // is judged on its own messages.
    SetUserDataFolder(m_dir.path() + QStringLiteral("/dane_uzytkownika"));
    TMD::ClearRecorded();
    // Only the operator's export folder now points under the file; the private and archive folders
    // are writable.
    WriteIniString(OperatorId, QStringLiteral("KatalogEksportow"), blocked + QStringLiteral("/eksport"));
    form();
    QStringList warnings;
    // Only warnings are kept, because the start may show other kinds of box that this test does
    // not pin.
    for (const TMD::Shown& shown : TMD::Recorded())
        if (shown.kind == mtWarning) warnings << shown.text;
    EXPECT_TRUE(warnings.contains(QStringLiteral("Katalog eksportów i wydruków PDF ") + blocked +
                                  QStringLiteral("/eksport/ jest niedostępny (w tym miejscu jest plik, nie "
                                                 "katalog). Proszę wskazać inny w konfiguracji programu.")))
        << warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QDir(ArchiveFolder).exists());
}

// Older installations left the program's own folders 0755 (in the program
// folder, where they are no longer used, but still hold what was written):
// the start makes them the owner's only and says so once in the log.
TEST_F(GlownyTest, StartTightensTheProgramsOwnFoldersOnce)
{
    // The three folders are made in the program folder with mode 0755 to stand for what older
    // installations left behind.
    const QStringList own = {ProgramFolder() + QStringLiteral("orlix_priv"),
                             ProgramFolder() + QStringLiteral("orlix_eksporty"),
                             ProgramFolder() + QStringLiteral("orlix_archiwizacja")};
    for (const QString& folder : own) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    form();
    for (const QString& folder : own) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The 0777 mask drops the file-type bits from st_mode, so only the permission bits are
        // compared with 0700 (owner only).
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    // Counts the log rows that contain the tightening message; LIKE with % on both ends matches it
    // anywhere in LOG_OPIS.
    const auto lines = [this] {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {QStringLiteral("%Foldery programu dostępne odtąd tylko dla "
                                                           "właściciela (0700): orlix_priv, orlix_eksporty, "
                                                           "orlix_archiwizacja%")});
    };
    EXPECT_EQ(lines(), 1);
    // Applying the settings again finds every folder already at 0700, so the count stays 1.
    ApplyWorkstationSettings();
    EXPECT_EQ(lines(), 1) << "nothing left to tighten, nothing logged";
}

TEST_F(GlownyTest, ShowWithoutLoginOpensNothing)
{
    // With the login marked as failed, showing the window leaves the subscriber dataset closed and
    // both the start and refresh timers stopped.
    LoginSucceeded = false;
    TFormGlowny& f = form();
    EXPECT_FALSE(Data->QUserdb->Active());
    EXPECT_FALSE(f.TimerPoStarcie->isActive());
    EXPECT_FALSE(f.TimerRefresh->isActive());
}

TEST_F(GlownyTest, SearchBoxAndTypingInTheGrid)
{
    TFormGlowny& f = form();
    QTest::keyClicks(f.Edit1, QStringLiteral("Kowal"));
    // Typing only restarts the delay timer, so the grid still shows all four rows right after the
    // keys.
    EXPECT_EQ(rows(), 4) << "nothing happens before the delay";
    waitSearch();
    // Only Kowalski matches "Kowal".
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(f.SpeedButtonEx2->isEnabled());

    f.Edit1->clear();
    waitSearch();
    EXPECT_EQ(rows(), 4);
    f.DBGrid1->setFocus();
    // Keys typed into the grid are sent to the search box, and the same delayed search then runs.
    QTest::keyClicks(f.DBGrid1, QStringLiteral("Nowak"));
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("Nowak"));
    waitSearch();
    EXPECT_EQ(rows(), 1);
    // After the filter the grid's cursor stands on Nowak, id 2.
    EXPECT_EQ(currentId(), 2);
    // Escape in the grid clears the search text and does not close the window.
    QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
    EXPECT_TRUE(f.Edit1->text().isEmpty());
    EXPECT_TRUE(f.isVisible()) << "Escape does not close the desk";
    waitSearch();
    EXPECT_EQ(rows(), 4);

    // In exclude mode "Kowal" removes Kowalski from the four shown rows, leaving 3.
    f.CheckBox8->setChecked(true); // exclude mode
    QTest::keyClicks(f.Edit1, QStringLiteral("Kowal"));
    waitSearch();
    EXPECT_EQ(rows(), 3);
}

TEST_F(GlownyTest, StateGroupsAndWaitingRoom)
{
    TFormGlowny& f = form();
    // The fourth radio button (index 3) selects the waiting room, so only subscriber 4 is listed.
    QTest::mouseClick(f.RadioGroup1->findChildren<QRadioButton*>().at(3), Qt::LeftButton);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(currentId(), 4);
    f.SpeedButtonEx9->click(); // "Poczekalnia" pressed while showing it: back to the active ones
    EXPECT_EQ(f.RadioGroup1Index(), 1);
    EXPECT_EQ(rows(), 4);

    // A click on a group's name ticks it.
    QTreeWidgetItem* bloki = f.GrupyUserListView->topLevelItem(0);
    ASSERT_EQ(bloki->text(0), QStringLiteral("Bloki"));
    // The click goes 20 px left of the row's right edge, on the group's name rather than its check
    // box, so the name's own click handling is what ticks it.
    const QRect r = f.GrupyUserListView->visualItemRect(bloki);
    QTest::mouseClick(f.GrupyUserListView->viewport(), Qt::LeftButton, {},
                      QPoint(r.right() - 20, r.center().y()));
    // The short wait lets the filter refresh reach the grid before the rows are counted.
    QTest::qWait(20);
    EXPECT_EQ(bloki->checkState(0), Qt::Checked);
    // 'Bloki' holds subscribers 1 and 3, so ticking it leaves two rows.
    EXPECT_EQ(rows(), 2);
    // The column title switches to exclusion.
    QHeaderView* h = f.GrupyUserListView->header();
    // A click near the left of the group list's header switches to exclusion. The count stays 2 by
    // coincidence: the four active ids 1, 2, 3 and 5 minus 'Bloki' (1 and 3) leave 2 and 5.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(20, h->height() / 2));
    EXPECT_EQ(f.GrupyUserListView->headerItem()->text(0), QStringLiteral("Wyklucz użytkowników z grupy"));
    EXPECT_EQ(rows(), 2);
    // Red text is how the list shows that exclusion is on.
    EXPECT_EQ(f.GrupyUserListView->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(GlownyTest, TitleClickCyclesTheSort)
{
    TFormGlowny& f = form();
    QHeaderView* h = f.DBGrid1->horizontalHeader();
    // Column 7 is the balance column; the ASSERT stops the test if the layout moves it.
    const int saldo = 7;
    ASSERT_EQ(f.DBGrid1->model()->headerData(saldo, Qt::Horizontal).toString(), QStringLiteral("Saldo"));
    // Each click moves one step through the cycle ascending, descending, none. The tiebreak by
    // name and first name always follows the balance. firstId is -1 where no order makes a first
    // row predictable.
    const struct
    {
        const char* title;
        const char* order;
        int firstId;
    } steps[] = {{"Saldo+", " order by U_SALDO ASC, U_NAZWISKO ASC, U_IMIE ASC ", 2},
                 {"Saldo-", " order by U_SALDO DESC, U_NAZWISKO ASC, U_IMIE ASC ", 3},
                 {"Saldo", "", -1}};
    // Stored state says ascending by customer number: start from there.
    EXPECT_EQ(f.UserSort.Order, 1);
    for (const auto& s : steps) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, titlePoint(saldo));
        EXPECT_EQ(f.DBGrid1->model()->headerData(saldo, Qt::Horizontal).toString(),
                  QString::fromUtf8(s.title));
        EXPECT_EQ(MainUserOrderBy, QString::fromLatin1(s.order));
        if (s.firstId > 0) {
            // First() moves to the top of the re-sorted dataset, so currentId reads the first row
            // in the new order: -5 (id 2) ascending, 30 (id 3) descending.
            Data->QUserdb->First();
            EXPECT_EQ(currentId(), s.firstId) << s.title;
        }
    }
    // After the full cycle, a further click on the same title is checked only by its colour in
    // ForegroundRole, which is red.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, titlePoint(saldo));
    EXPECT_EQ(f.DBGrid1->model()->headerData(saldo, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
}

TEST_F(GlownyTest, EnterAndDoubleClickOpenTheCard)
{
    TFormGlowny& f = form();
    QList<int> opened;
    // The hook records the id instead of opening the card; TearDown clears it again.
    MainWindowHooks().openUserCard = [&opened](int id) { opened << id; };
    f.DBGrid1->setFocus();
    // Moving one row down makes sure the Enter opens the current row's card and not simply the
    // first row's.
    QTest::keyClick(f.DBGrid1, Qt::Key_Down);
    const int id = currentId();
    QTest::keyClick(f.DBGrid1, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], id);
    EXPECT_TRUE(f.Edit1->text().isEmpty()) << "Enter is not typed into the search";

    // The double click lands on row 2, column 1. It first moves the cursor there, so the opened id
    // is compared with currentId read afterwards.
    const QRect cell = f.DBGrid1->visualRect(f.DBGrid1->model()->index(2, 1));
    QTest::mouseDClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], currentId());
}

TEST_F(GlownyTest, CtrlClickTicksAndUnticks)
{
    TFormGlowny& f = form();
    // A Ctrl-click on row 1, column 2 ticks that subscriber. Label4 shows the tick count, and
    // U_ZAZNACZONY_TEMP stores the tick in the database.
    const QRect cell = f.DBGrid1->visualRect(f.DBGrid1->model()->index(1, 2));
    QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    EXPECT_EQ(f.Label4->text(), QStringLiteral("1"));
    const int id = currentId();
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select U_ZAZNACZONY_TEMP from Userdb where U_INDEX=:p1"), {id}),
              1);
    // The same Ctrl-click again unticks the subscriber, and the cursor stays on the same
    // subscriber.
    QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    EXPECT_EQ(f.Label4->text(), QStringLiteral("0"));
    EXPECT_EQ(currentId(), id);
}

TEST_F(GlownyTest, ACommandWithoutItsPartReportsIt)
{
    TFormGlowny& f = form();
    // A command whose window is not installed reports a program fault, not success.
    const auto saved = std::exchange(MainWindowHooks().openDeviceList, nullptr);
    QAction* a = f.MenuAction(QStringLiteral("Listy/Urządzenia - lista"));
    ASSERT_NE(a, nullptr);
    a->trigger();
    // The hook is put back before the ASSERTs, since a failing ASSERT returns at once and would
    // otherwise leave it cleared for later tests.
    MainWindowHooks().openDeviceList = saved;
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, ProgramPartMissingText(QStringLiteral("Urządzenia - lista")));
    EXPECT_NE(f.MenuAction(QStringLiteral("&Plik/Zakończ")), nullptr);
    EXPECT_NE(f.MenuAction(QStringLiteral("&Opcje/Funkcje pomocnicze/Techniczne/Zakończ transakcję")),
              nullptr);
}

// The contract and order lists open from the menu "Listy" and the side buttons.
TEST_F(GlownyTest, ContractAndOrderListsOpenFromMenuAndSideButtons)
{
    TFormGlowny& f = form();
    const struct
    {
        std::function<void()> press;
        QDialog* list;
    } cases[] = {
        {[&] { f.MenuAction(QStringLiteral("Listy/Umowy - lista"))->trigger(); }, FormUmowyLista()},
        {[&] { f.MenuAction(QStringLiteral("Listy/Zlecenia serwisowe - lista"))->trigger(); },
         FormZleceniaLista()},
        {[&] { QTest::mouseClick(f.SpeedButtonEx29, Qt::LeftButton); }, FormZleceniaLista()},
    };
    for (const auto& c : cases) {
        bool shown = false;
        // The timer is given the list dialog as its context, so it runs only while that object
        // lives. It fires inside the dialog's modal loop, notes whether the dialog is visible and
        // rejects it so press() returns.
        QTimer::singleShot(0, c.list, [&shown, list = c.list] {
            shown = list->isVisible();
            list->reject();
        });
        c.press();
        EXPECT_TRUE(shown) << c.list->windowTitle().toStdString();
    }
    // None of the three commands showed a message box.
    EXPECT_TRUE(TMD::Recorded().isEmpty());
}

// "Wystaw fakturę" and "Wystaw PZ" (button and menu) open their editors on a
// new document of the current subscriber; cancelling leaves nothing behind.
TEST_F(GlownyTest, IssueButtonsOpenTheEditorForTheCurrentSubscriber)
{
    TFormGlowny& f = form();
    f.DBGrid1->setFocus();
    // The second subscriber is chosen, so the new document must belong to the current row and not
    // to the first.
    QTest::keyClick(f.DBGrid1, Qt::Key_Down);
    const int id = currentId();
    ASSERT_NE(f.SpeedButtonEx21, nullptr);
    ASSERT_NE(f.SpeedButtonEx23, nullptr);
    QAction* menuPz = f.MenuAction(QStringLiteral("&Baza użytkowników/Wystaw polecenie zapłaty"));
    ASSERT_NE(menuPz, nullptr);
    // Level 3 is enough for issuing a PZ; OwnCommandsCheckRightsBeforeAnythingElse shows level 4
    // is refused.
    OperatorRightsLevel = 3;
    struct Case
    {
        const char* rule;
        std::function<void()> press;
        QDialog* editor;
        const char* caption;
        const char* table;
        const char* owner;
    } cases[] = {
        {"invoice button", [&] { QTest::mouseClick(f.SpeedButtonEx21, Qt::LeftButton); }, FormFvWystaw(),
         "Wystawianie nowej faktury", "Fv", "FV_INDEXUSER"},
        {"demand button", [&] { QTest::mouseClick(f.SpeedButtonEx23, Qt::LeftButton); }, FormPzWystaw(),
         "Wystawianie nowego polecenia zapłaty", "Pz", "PZ_INDEXUSER"},
        {"demand menu item", [&] { menuPz->trigger(); }, FormPzWystaw(),
         "Wystawianie nowego polecenia zapłaty", "Pz", "PZ_INDEXUSER"},
    };
    for (const Case& c : cases) {
        QString caption;
        int owner = 0;
        // While the editor is open, this reads the largest owner id in the document table. The
        // test then expects it to be the current subscriber, which holds as long as the editor's
        // new document is the only row.
        QTimer::singleShot(0, c.editor, [&] {
            caption = c.editor->windowTitle();
            owner = S()->GetQueryValueAsInteger(QStringLiteral("select %1 from %2 order by 1 desc limit 1")
                                                    .arg(QLatin1String(c.owner), QLatin1String(c.table)));
            c.editor->reject();
        });
        c.press();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.rule;
        EXPECT_EQ(owner, id) << c.rule;
        // After Cancel the document table is empty, so cancelling removed the draft row that was
        // there while the editor was open.
        EXPECT_EQ(S()->GetQueryValueAsInteger(
                      QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))),
                  0)
            << c.rule;
        EXPECT_EQ(currentId(), id) << c.rule;
    }
}

TEST_F(GlownyTest, CloseCleansThePrivateFolderAndKeepsTheState)
{
    TFormGlowny& f = form();
    QHeaderView* h = f.DBGrid1->horizontalHeader();
    // One click on the balance title sorts ascending by balance; that is the state the next show
    // must restore.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, titlePoint(7));
    // CheckBox2 is ticked and unticked, and CheckBox6 is left ticked; only CheckBox6's state is
    // checked after the reopen.
    f.CheckBox2->setChecked(true);
    f.CheckBox2->setChecked(false);
    f.CheckBox6->setChecked(true);
    // Six files are put in the private folder. After the close only d.pdf remains, so the close
    // deletes the other five and keeps the PDF.
    for (const char* name : {"plik", "a.xml", "b.BAT", "c.txt", "d.pdf", "e.jpg"})
        touch(PrivateFolder + QLatin1String(name));
    // The hook answers Yes to every box, including the closing question named beside it.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; }); // "Czy na pewno chcesz zamknąć program?"
    f.close();
    QStringList left = QDir(PrivateFolder).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("d.pdf")});
    EXPECT_FALSE(Data->QUserdb->Active());
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                          {QStringLiteral("%Wylogowanie z systemu operatora admin (ID1)%")}),
              1);

    // The next show restores the sort and the filters.
    delete m_form;
    m_form = nullptr;
    TFormGlowny& again = form();
    EXPECT_EQ(again.UserSort.Fields[0], QStringLiteral("U_SALDO"));
    EXPECT_EQ(again.UserSort.Order, 1);
    EXPECT_TRUE(again.CheckBox6->isChecked());
    EXPECT_EQ(MainUserOrderBy, QStringLiteral(" order by U_SALDO ASC, U_NAZWISKO ASC, U_IMIE ASC "));
}

TEST_F(GlownyTest, DefaultPasswordIsAskedForOnceAfterTheShow)
{
    // The poll counts and closes each modal widget it finds every 20 ms. The 400 ms wait gives
    // many chances, so a repeated password question would make the count exceed 1.
    DefaultPasswordInUse = true;
    int asked = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&asked] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++asked;
            w->close();
        }
    });
    poll.start(20);
    form();
    QTest::qWait(400);
    // The flag is reset before the check so that a failed EXPECT does not leave it set for later
    // tests.
    DefaultPasswordInUse = false;
    EXPECT_EQ(asked, 1);
}

TEST_F(GlownyTest, Screenshot)
{
    // 34 more subscribers (ids 6 to 39) are added. Their flags vary by i modulo 7, 11, 6 and 9,
    // their town by i modulo 3, and their group alternates between 1 and 2.
    for (int i = 6; i < 40; ++i) {
        S()->ExecQuery(
            QStringLiteral("insert into Userdb (U_INDEX, U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_ADR_ULICA, "
                           "U_ADR_NRDOMU, U_ADR_MIEJSCOWOSC, U_TEL1, U_KWOTAABONAMENTU, U_DATAAKTYWACJI, "
                           "U_POWIADAMIAJ, U_BLOKUJ, U_CZYFIRMA, U_ZAZNACZONY_TEMP, U_GRUPA1) values (:p1, "
                           ":p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, '2021-03-01', :p10, :p11, :p12, :p13, "
                           ":p14)"),
            {i, 1000 + i, QStringLiteral("Nazwisko%1").arg(i), QStringLiteral("Imię"),
             QStringLiteral("Długa"), QString::number(i),
             i % 3 ? QStringLiteral("Kraków") : QStringLiteral("Wieliczka"),
             QStringLiteral("600 100 %1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("79.99"),
             int(i % 7 == 0), int(i % 11 == 0), int(i % 6 == 0), int(i % 9 == 0), 1 + i % 2});
        // Every fifth owes a month's 79,99 past its due date, the others a little or nothing.
        if (i % 5 == 0)
            PlantUnpaidInvoice(S(), i, Amount4::fromRaw(799900), QDate::currentDate().addDays(-20));
        else
            PlantBalance(S(), i, Amount4::fromRaw(-105000 * (i % 4)));
    }
    TFormGlowny& f = form();
    // A fixed size makes the saved image comparable between runs; the wait lets the layout settle
    // before grab().
    f.resize(1366, 768);
    QTest::qWait(50);
    const QString dir = TestOutputDir(QStringLiteral("mainwindow"));
    EXPECT_TRUE(f.grab().save(dir + QStringLiteral("/glowny.png")));
}

// A window's own handler that meets a lost connection ends the program with
// code 10 after the critical box, as an error no code caught does; the program
// must not go on with a dead session. Run in a child process: it really ends.
TEST_F(GlownyTest, LostConnectionInAButtonHandlerEndsTheProgram)
{
    // The threadsafe style runs the death statement in a fresh process that re-executes the test
    // binary, so the form is rebuilt in the child before it is killed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TFormGlowny& f = form();
    auto killThenRefresh = [&f] {
        // The box's text goes to the error stream, where the parent reads it.
        TMD::SetTestHook([](const TMD::Shown& s) {
            std::fprintf(stderr, "BOX[%s]\n", s.text.toUtf8().constData());
            return mrOk;
        });
        // Without a terminator hook the program's own termination applies, so the child process
        // really exits.
        SetProgramTerminator(nullptr);
        // Killing the session's own server thread makes the next query in the click handler fail
        // on a lost connection.
        KillServerSession(GlobalSession()->Database()->ServerThreadId());
        QTest::mouseClick(f.SpeedButtonEx1, Qt::LeftButton);
        // These lines run only if the handler returned. They exit with 0, which fails
        // ExitedWithCode(10), and _Exit skips destructors and atexit handlers.
        std::fprintf(stderr, "the program went on\n");
        std::_Exit(0);
    };
    EXPECT_EXIT(killThenRefresh(), ::testing::ExitedWithCode(10),
                "BOX\\[      BŁĄD KRYTYCZNY!.*Utracono połączenie z bazą danych z powodu poniższego błędu:.*"
                "Aplikacja zostanie teraz zamknięta, niezapisane zmiany zostaną utracone\\.");
}

// The second refresh timer re-reads the signed-in operator: a level lowered at
// another workstation takes effect, a deactivation signs the operator out.
TEST_F(GlownyTest, SecondRefreshTimerRechecksTheOperator)
{
    TFormGlowny& f = form();
    // The window is made active, and the ASSERT confirms it before the timer is relied on.
    f.activateWindow();
    QTest::qWait(20);
    ASSERT_TRUE(f.isActiveWindow());
    std::vector<int> codes;
    // The terminator records the exit codes instead of ending the process; the test process keeps
    // running.
    SetProgramTerminator([&codes](int code) { codes.push_back(code); });
    // The change comes through a second connection to the same database, like an edit at another
    // workstation.
    SecondConnection other(DatabaseName());
    other.session->ExecQuery(QStringLiteral("update Operator set OP_POZIOMUPRAWNIEN=4 where OP_INDEX=1"));
    // A 10 ms interval makes the re-check run at once instead of after its normal period.
    f.TimerRefresh2->setInterval(10);
    EXPECT_TRUE(QTest::qWaitFor([] { return OperatorRightsLevel == 4; }, 10000));
    // Lowering the level alone does not end the program.
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(OperatorRightsLevel, 4);
    EXPECT_EQ(f.StatusPanels[2]->text(), QStringLiteral("admin (4)"));

    other.session->ExecQuery(QStringLiteral("update Operator set OP_AKTYWNY='N' where OP_INDEX=1"));
    EXPECT_TRUE(QTest::qWaitFor([&codes] { return !codes.empty(); }, 10000));
    // The timer is stopped and the terminator cleared before the ASSERT, because the lambda holds
    // a reference to the local codes vector.
    f.TimerRefresh2->stop();
    SetProgramTerminator(nullptr);
    ASSERT_FALSE(codes.empty());
    // Deactivating the operator makes the re-check call the terminator with code 11.
    EXPECT_EQ(codes.front(), 11);
}

// The window's own commands check the rights before they open anything.
TEST_F(GlownyTest, OwnCommandsCheckRightsBeforeAnythingElse)
{
    TFormGlowny& f = form();
    // Each case sets a level one step short of the requirement: a larger number means fewer
    // rights, so PZ needs 3 and 4 is refused. Exactly one box with the refusal text must appear.
    struct Case
    {
        const char* rule;
        QPushButton* button;
        int level;
        QString shown;
    } cases[] = {
        {"PZ refused below level 3", f.SpeedButtonEx23, 4, RightDeniedMessage(3)},
        {"invoicing refused below level 1", f.SpeedButtonEx20, 2, RightDeniedMessage(1)},
        {"bulk payments refused below level 2", f.SpeedButtonPm, 3, RightDeniedMessage(2)},
    };
    for (const Case& c : cases) {
        TMD::ClearRecorded();
        OperatorRightsLevel = c.level;
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(TMD::Recorded().size(), 1) << c.rule;
        EXPECT_EQ(TMD::Recorded()[0].text, c.shown) << c.rule;
    }

    // At level 1 the button and the menu command open the invoicing run's window.
    OperatorRightsLevel = 1;
    const std::function<void()> opens[] = {
        [&f] { QTest::mouseClick(f.SpeedButtonEx20, Qt::LeftButton); },
        [&f] { f.MenuAction(QStringLiteral("&Narzędzia/Automatyczne generowanie faktur"))->trigger(); }};
    for (const auto& open : opens) {
        TMD::ClearRecorded();
        const QString shown = ModalOpenedBy(open);
        EXPECT_EQ(shown, QStringLiteral("TFormFvAutomat"));
        EXPECT_TRUE(TMD::Recorded().isEmpty());
    }

    // At level 2 "Płatności masowe" (button and menu) opens the bank import
    // window under its lock, which is free again once the window closes.
    OperatorRightsLevel = 2;
    const std::function<void()> payments[] = {
        [&f] { QTest::mouseClick(f.SpeedButtonPm, Qt::LeftButton); },
        [&f] { f.MenuAction(QStringLiteral("&Narzędzia/Płatności masowe"))->trigger(); }};
    for (const auto& open : payments) {
        TMD::ClearRecorded();
        QString shown;
        int lockFree = -1;
        const QString db = DatabaseName();
        // Inside the import window's modal loop, a separate connection tests the named lock.
        // IS_FREE_LOCK returns 0 while this session holds the lock.
        QTimer::singleShot(0, [&shown, &lockFree, &db] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = QString::fromLatin1(dialog->metaObject()->className());
            SecondConnection other(db);
            lockFree = other.session->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"),
                                                             {PmAutomatLockName()});
            dialog->reject();
        });
        open();
        EXPECT_EQ(shown, QStringLiteral("TFormImportPlatnosciMasowych"));
        EXPECT_EQ(lockFree, 0) << "the window is open under the lock";
        EXPECT_TRUE(TMD::Recorded().isEmpty()) << TMD::Recorded().value(0).text.toStdString();
        // After the window closes, the main session sees the lock free again (1).
        EXPECT_EQ(
            S()->GetQueryValueAsInteger(QStringLiteral("select IS_FREE_LOCK(:p1)"), {PmAutomatLockName()}),
            1);
    }
}

// The document lists open from their menu items, side buttons and the grid's
// context menu after the rights check of each.
TEST_F(GlownyTest, DocumentListsOpenTheirWindowsAfterTheRightsCheck)
{
    TFormGlowny& f = form();
    // Finds a context-menu action by its exact caption and returns nullptr when none matches.
    const auto gridAction = [&f](const char* caption) {
        for (QAction* a : f.PopupMenu1->actions())
            if (a->text() == QString::fromUtf8(caption)) return a;
        return static_cast<QAction*>(nullptr);
    };
    struct Case
    {
        const char* rule;
        std::function<void()> press;
        int level;
        const char* window;
    };
    // Both actions are checked here because the cases below dereference them without a check.
    ASSERT_NE(gridAction("Pokaz faktury"), nullptr);
    ASSERT_NE(gridAction("Pokaż PZ"), nullptr);
    const Case cases[] = {
        {"invoice list button", [&] { QTest::mouseClick(f.SpeedButtonListaFaktur, Qt::LeftButton); }, 2,
         "TFormFvLista"},
        {"invoice list menu", [&] { f.MenuAction(QStringLiteral("Listy/Faktury - lista"))->trigger(); }, 2,
         "TFormFvLista"},
        {"correction list menu", [&] { f.MenuAction(QStringLiteral("Listy/Korekty - lista"))->trigger(); }, 3,
         "TFormFvKorektaLista"},
        {"demand list button", [&] { QTest::mouseClick(f.SpeedButtonListaPz, Qt::LeftButton); }, 2,
         "TFormPzLista"},
        {"demand list menu",
         [&] { f.MenuAction(QStringLiteral("Listy/Polecenia zapłaty - lista"))->trigger(); }, 2,
         "TFormPzLista"},
        {"payments button", [&] { QTest::mouseClick(f.SpeedButtonListaWplat, Qt::LeftButton); }, 2,
         "TFormOplatyLista"},
        {"payments menu", [&] { f.MenuAction(QStringLiteral("Listy/Opłaty (KP) - lista"))->trigger(); }, 2,
         "TFormOplatyLista"},
        {"subscriber's invoices", [&] { gridAction("Pokaz faktury")->trigger(); }, 3, "TFormFvUser"},
        {"subscriber's demands", [&] { gridAction("Pokaż PZ")->trigger(); }, 3, "TFormPzUser"},
    };
    for (const Case& c : cases) {
        // One level above the requirement is refused with the message naming the required level.
        // At exactly that level, the command opens its window and shows no box.
        OperatorRightsLevel = c.level + 1;
        TMD::ClearRecorded();
        c.press();
        ASSERT_EQ(TMD::Recorded().size(), 1) << c.rule;
        EXPECT_EQ(TMD::Recorded()[0].text, RightDeniedMessage(c.level)) << c.rule;

        OperatorRightsLevel = c.level;
        TMD::ClearRecorded();
        QString shown;
        // Fires inside the window's modal loop, records its class and rejects it so press()
        // returns.
        QTimer::singleShot(0, [&shown] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        c.press();
        EXPECT_EQ(shown, QString::fromUtf8(c.window)) << c.rule;
        EXPECT_TRUE(TMD::Recorded().isEmpty()) << c.rule;
    }
}

// "Wydruk faktur" opens the bulk output window, "Kopia elektroniczna (EJ)" its check.
TEST_F(GlownyTest, BulkOutputAndElectronicCopyCommandsOpenTheirWindows)
{
    TFormGlowny& f = form();
    QPushButton* bulk = nullptr;
    // The button is found by its caption; if several match, the last one found is used.
    for (QPushButton* b : f.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Wydruk faktur")) bulk = b;
    ASSERT_NE(bulk, nullptr);
    QAction* ej = f.MenuAction(QStringLiteral("&Narzędzia/Kopia elektroniczna (EJ)"));
    ASSERT_NE(ej, nullptr);
    const std::pair<std::function<void()>, const char*> opens[] = {
        {[bulk] { QTest::mouseClick(bulk, Qt::LeftButton); }, "TFormWydrukDokumentow"},
        {[ej] { ej->trigger(); }, "TFormKopiaElektronicznaWeryfikacja"}};
    for (const auto& [open, expected] : opens) {
        TMD::ClearRecorded();
        const QString shown = ModalOpenedBy(open);
        EXPECT_EQ(shown, QString::fromLatin1(expected));
        EXPECT_TRUE(TMD::Recorded().isEmpty());
    }
}

TEST_F(GlownyTest, GamblingDomainsAskFirst)
{
    TFormGlowny& f = form();
    QAction* a = f.MenuAction(QStringLiteral("&Opcje/Uaktualnij listę domen hazardowych"));
    ASSERT_NE(a, nullptr);
    const QString question =
        QStringLiteral("Czy chcesz pobrać aktualną listę domen blokowanych na podstawie Ustawy Hazardowej?");
    // Answering No ends the command after its one confirmation box.
    TMD::SetTestHook([](const TMD::Shown&) { return mrNo; });
    a->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_EQ(TMD::Recorded()[0].text, question);
    EXPECT_EQ(TMD::Recorded()[0].kind, mtConfirmation);

    // The register asked on a loopback port nobody listens on: nothing leaves the machine.
    QTcpServer closed;
    // Port 0 lets the system pick a free loopback port. Closing the server right after writing the
    // address means the download is refused at once.
    closed.listen(QHostAddress::LocalHost, 0);
    WriteIniString(0, QStringLiteral("RejestrHazardowyAdres"),
                   QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    TMD::ClearRecorded();
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    a->trigger();
    // With Yes, two boxes appear: the question, then the report that nothing changed.
    ASSERT_EQ(TMD::Recorded().size(), 2);
    EXPECT_EQ(TMD::Recorded()[0].text, question);
    // Nothing came back: the list stayed as it was, and the operator is told why.
    EXPECT_EQ(TMD::Recorded()[1].text,
              QStringLiteral("Lista domen nie została zmieniona: rejestr nie odpowiedział lub jego odpowiedź "
                             "jest pusta albo nieczytelna"));
}

TEST_F(GlownyTest, VersionPanelDoubleClickOpensTheTimingLog)
{
    TFormGlowny& f = form();
    ASSERT_NE(f.ThemedPanel20, nullptr);
    QString opened;
    QTimer poll;
    // The double click opens a modal window and blocks. The poll, running inside its loop, records
    // the class and closes it so mouseDClick returns.
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
    poll.start(20);
    QTest::mouseDClick(f.ThemedPanel20, Qt::LeftButton);
    poll.stop();
    EXPECT_EQ(opened, QStringLiteral("TFormLogTemp"));
}

// A group added in the dictionaries shows in the filter list at once and the
// operator's checks stay; the card's last look renames the order-list button.
TEST_F(GlownyTest, GroupEditsAndTheCardUpdateTheMainWindow)
{
    TFormGlowny& f = form();
    ASSERT_EQ(f.GrupyUserListView->topLevelItemCount(), 2);
    // 'Bloki' is ticked before the new group exists, so the check must survive the list being
    // rebuilt.
    f.GrupyUserListView->topLevelItem(0)->setCheckState(0, Qt::Checked); // "Bloki"
    // The group is appended through the shared QGrupy dataset, and the filter list picks it up.
    // 'Altany' sorts ahead of the existing names.
    TQuery* g = Data->QGrupy.get();
    g->RequestLive = true;
    g->Open();
    g->Append();
    g->FieldByName(QStringLiteral("GR_NAZWA"))->SetAsString(QStringLiteral("Altany"));
    g->Post();
    QStringList names;
    QStringList checked;
    for (int i = 0; i < f.GrupyUserListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = f.GrupyUserListView->topLevelItem(i);
        names << item->text(0);
        if (item->checkState(0) == Qt::Checked) checked << item->text(0);
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Altany"), QStringLiteral("Bloki"), QStringLiteral("Domy")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("Bloki")});

    ASSERT_TRUE(MainWindowHooks().ordersListCaptionChanged);
    // The window installs this hook; calling it with a caption renames the order-list button.
    MainWindowHooks().ordersListCaptionChanged(QStringLiteral("Lista zleceń (3)"));
    EXPECT_EQ(f.SpeedButtonEx29->text(), QStringLiteral("Lista zleceń (3)"));
}

// The steps after the show: company 1 is made current afresh, the address
// register is checked with its log line, and a subscriber table that lost its
// indexes is reported.
TEST_F(GlownyTest, PostStartStepsCheckCompanyRegisterAndIndexes)
{
    // Collects the names of every non-primary index on Userdb and drops each one, so the start's
    // index check finds the table bare.
    auto q = S()->OpenQuery(
        QStringLiteral("select distinct INDEX_NAME from information_schema.STATISTICS where "
                       "TABLE_SCHEMA=database() and TABLE_NAME='Userdb' and INDEX_NAME<>'PRIMARY'"));
    QStringList indexes;
    for (q->First(); !q->Eof(); q->Next())
        indexes << q->Fields(0)->AsString();
    for (const QString& index : indexes)
        S()->ExecQuery(QStringLiteral("alter table Userdb drop index `%1`").arg(index));
    // The current company is zeroed, so the post-start step visibly sets it back to 1.
    CurrentPodmiotId = 0;

    form();
    // 150 ms lets the steps queued after the show run before the log and boxes are inspected.
    QTest::qWait(150);
    EXPECT_EQ(CurrentPodmiotId, 1);
    const auto logged = [this](const QString& text) {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {QStringLiteral("%") + text + QStringLiteral("%")});
    };
    EXPECT_EQ(logged(QStringLiteral("Podłączenie bazy TERYT/SIDUSIS - ")), 1);
    EXPECT_EQ(logged(QStringLiteral("W tabelach prawdopodobnie brakuje indexów!")), 1);
    QStringList warnings;
    for (const TMD::Shown& s : TMD::Recorded())
        if (s.kind == mtWarning) warnings << s.text;
    // The missing-index warning is the only warning box the start shows.
    EXPECT_EQ(warnings,
              QStringList{QStringLiteral("W tabelach prawdopodobnie brakuje indexów!\r\nAplikacja może "
                                         "działać wolniej.\r\nNależy zdefiniować brakujące indexy.")});
}

// Saved settings take effect at once: a new export folder is used and made.
TEST_F(GlownyTest, WorkstationSettingsTakeEffectAtOnce)
{
    form();
    const QString folder = m_dir.path() + QStringLiteral("/eksport");
    // The operator's export folder is changed and then applied without a restart.
    WriteIniString(OperatorId, QStringLiteral("KatalogEksportow"), folder);
    ApplyWorkstationSettings();
    // Up to 20 s is given for TSaldoBazy's pending work to finish before the folder is checked.
    EXPECT_TRUE(TSaldoBazy::WaitAll(20000));
    // The stored folder gains a trailing slash, and the folder is created on disk.
    EXPECT_EQ(ExportFolder, folder + QLatin1Char('/'));
    EXPECT_TRUE(QDir(folder).exists());
}

// The settings, about, archive, restore and script commands open their
// windows or ask their first question.
TEST_F(GlownyTest, SettingsAboutArchiveAndScriptCommandsOpenTheirWindows)
{
    TFormGlowny& f = form();
    // A company name is written under id 0 before the configuration and about windows open.
    WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma testowa"));
    const struct
    {
        const char* path;
        const char* window;
    } windows[] = {{"&Opcje/Konfiguracja", "TFormKonfiguracja"}, {"Po&moc/O programie", "TFormOProgramie"}};
    for (const auto& w : windows) {
        QString shown;
        QTimer poll;
        // Each window is modal and blocks trigger(). The poll, running every 20 ms inside its
        // loop, records its class and rejects it.
        QObject::connect(&poll, &QTimer::timeout, [&shown] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = QString::fromLatin1(d->metaObject()->className());
                d->reject();
            }
        });
        poll.start(20);
        QAction* a = f.MenuAction(QString::fromUtf8(w.path));
        ASSERT_NE(a, nullptr) << w.path;
        a->trigger();
        poll.stop();
        EXPECT_EQ(shown, QString::fromLatin1(w.window)) << w.path;
    }

    // The file commands ask for their file first; cancelling ends them.
    QStringList titles;
    // The file chooser is replaced: it records the title it was asked with and returns an empty
    // path, which the commands treat as a cancel.
    TFormGlowny::ChooseOpenFile = [&titles](const QString& title, const QString&) {
        titles << title;
        return QString();
    };
    f.MenuAction(QStringLiteral("&Plik/Dearchiwizacja"))->trigger();
    // Running any SQL file takes the highest rights.
    const int level = OperatorRightsLevel;
    OperatorRightsLevel = 0;
    f.MenuAction(QStringLiteral("&Plik/Wczytaj i wykonaj plik SQL/Przez mysql"))->trigger();
    OperatorRightsLevel = level;
    TFormGlowny::ChooseOpenFile = nullptr;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Plik ze spakowanym archiwum bazy"),
                                   QStringLiteral("Wybierz plik SQL")}));

    TMD::ClearRecorded();
    // Answering No ends the archive command after its first question.
    TMD::SetTestHook([](const TMD::Shown&) { return mrNo; });
    f.MenuAction(QStringLiteral("&Plik/Archiwizacja"))->trigger();
    ASSERT_EQ(TMD::Recorded().size(), 1);
    EXPECT_TRUE(
        TMD::Recorded()[0].text.startsWith(QStringLiteral("Czy chcesz wykonać archiwizację bazy MySQL\r\n")));
    EXPECT_NE(f.Shape6, nullptr);
}

TEST_F(GlownyTest, EditAndAddOpenTheSubscriberEditor)
{
    TFormGlowny& f = form();
    f.DBGrid1->setFocus();
    QTest::keyClick(f.DBGrid1, Qt::Key_Down);
    const int id = currentId();
    // The name and modification date are joined into one string, so any change made by either
    // editor would show in the later comparison.
    const QString before = S()->GetQueryValueAsString(
        QStringLiteral("select concat_ws('|', U_NAZWISKO, U_DATAMODYFIKACJI) from Userdb where U_INDEX=:p1"),
        {id});
    struct TCase
    {
        const char* Menu;
        const char* Caption;
    };
    for (const TCase& c : {TCase{"&Baza użytkowników/Edytuj", "Edycja danych użytkownika"},
                           TCase{"&Baza użytkowników/Dodaj", "Dodawanie nowego użytkownika"}}) {
        QString shown;
        // Inside each editor's modal loop, the timer records the window caption and presses Escape
        // to leave it without saving.
        QTimer::singleShot(0, [&shown] {
            QWidget* w = QApplication::activeModalWidget();
            shown = w ? w->windowTitle() : QString();
            // Esc leaves everything as it was.
            if (w) QTest::keyClick(w, Qt::Key_Escape);
        });
        QAction* a = f.MenuAction(QString::fromUtf8(c.Menu));
        ASSERT_TRUE(a) << c.Menu;
        a->trigger();
        EXPECT_EQ(shown, QString::fromUtf8(c.Caption)) << c.Menu;
    }
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral(
                      "select concat_ws('|', U_NAZWISKO, U_DATAMODYFIKACJI) from Userdb where U_INDEX=:p1"),
                  {id}),
              before);
    // Still five subscribers, so cancelling the Add editor created no row.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")), 5);
    EXPECT_TRUE(TMD::Recorded().isEmpty());
}

namespace {

// The modal window a command opens: its class, caption and the subscriber's
// name it shows (Label10 or LabelNazwa); Act runs inside it before it closes.
struct TOpened
{
    // window is the dialog's class name, caption its title, and name the subscriber's name text
    // from one of its labels; all stay empty when no dialog was found.
    QString window, caption, name;
};
TOpened openedBy(const std::function<void()>& command, const std::function<void(QDialog*)>& act = {})
{
    TOpened o;
    // This runs inside the dialog's modal loop. When both labels exist, LabelNazwa wins because it
    // is read second. act may close the dialog itself, so reject is called only if it is still
    // visible.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        o.window = QString::fromLatin1(dialog->metaObject()->className());
        o.caption = dialog->windowTitle();
        for (const char* label : {"Label10", "LabelNazwa"})
            if (auto* l = dialog->findChild<QLabel*>(QLatin1String(label))) o.name = l->text();
        if (act) act(dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    command();
    return o;
}

} // namespace

// The main menu's interest-note commands work for every subscriber of the main grid.
TEST_F(GlownyTest, InterestNoteCommandsOpenTheirWindows)
{
    TFormGlowny& f = form();
    const struct
    {
        const char* command;
        const char* window;
        const char* caption;
    } cases[] = {{"Listy/Noty odsetkowe - lista", "TFormNotaOdsetkowaLista", "Noty odsetkowe - lista"},
                 {"&Narzędzia/Automatyczne generowanie not odsetkowych", "TFormNotyOdsetkowe",
                  "Noty odsetkowe - generowanie"}};
    for (const auto& c : cases) {
        QAction* a = f.MenuAction(QString::fromUtf8(c.command));
        ASSERT_NE(a, nullptr) << c.command;
        // Opened from the main menu, neither window shows a subscriber's name.
        const TOpened o = openedBy([a] { a->trigger(); });
        EXPECT_EQ(o.window, QLatin1String(c.window)) << c.command;
        EXPECT_EQ(o.caption, QString::fromUtf8(c.caption)) << c.command;
        EXPECT_EQ(o.name, QString()) << c.command;
    }
    EXPECT_TRUE(TMD::Recorded().isEmpty());
}

// From one subscriber's invoices the payment call and the note are his,
// wherever the main grid stands.
TEST_F(GlownyTest, PaymentCallAndNoteFromTheInvoicesWindowAreForItsSubscriber)
{
    TFormGlowny& f = form();
    f.DBGrid1->setFocus();
    const int onGrid = currentId();
    // The window is opened for a subscriber other than the grid's current one, so it can be seen
    // whose data each window uses.
    const int other = onGrid == 2 ? 3 : 2;
    const QString name = S()->GetQueryValueAsString(
        QStringLiteral("select vU_NazwiskoImie from vUserdb where U_INDEX=:p1"), {other});
    // That subscriber's U_MAXZALEGLOSCFV is set to 1, and a template of kind 'W' named 'Wzór' is
    // stored with a name tag in its text.
    S()->ExecQuery(QStringLiteral("update Userdb set U_MAXZALEGLOSCFV=1 where U_INDEX=:p1"), {other});
    S()->ExecQuery(
        QStringLiteral("insert into Szablony (SZ_RODZAJ, SZ_NAZWA, SZ_TEMAT, SZ_TRESC) values ('W', "
                       "'Wzór', 'Wezwanie', 'Dla <#USERNAZWA>')"));
    // This operator setting preselects the 'Wzór' template in the payment-call window.
    WriteIniString(OperatorId, QStringLiteral("TFormWezwanieComboBox1"), QStringLiteral("Wzór"));
    TFormFvUser w;
    w.UserIndex = other;
    w.show();
    const TOpened call =
        openedBy([&w] { w.Wezwanie(); },
                 [](QDialog* d) {
                     // OK in the payment-call window prints it; the print's title then carries the
                     // other subscriber's id.
                     QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
                 });
    EXPECT_EQ(call.window, QStringLiteral("TFormWezwanie"));
    EXPECT_EQ(call.name, name);
    ASSERT_NE(FormDrukWezwanieDoZaplaty()->LastDocument, nullptr);
    EXPECT_EQ(FormDrukWezwanieDoZaplaty()->LastDocument->title, QStringLiteral("WEZWANIE_%1").arg(other));
    // Open report previews are closed, so the next modal window the helper finds is the note
    // window.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("TFormPodgladRaportu")) top->close();
    const TOpened note = openedBy([&w] { w.NotaOdsetkowa(); });
    EXPECT_EQ(note.window, QStringLiteral("TFormNotyOdsetkowe"));
    EXPECT_EQ(note.name, name);
    // Neither command moved the main grid's cursor.
    EXPECT_EQ(currentId(), onGrid);
    EXPECT_TRUE(TMD::Recorded().isEmpty());
    w.hide();
}

// A company setting the program refuses ("Limit kwoty kontraktów" stored as
// "1O") is told when the program starts, and the start goes on: the idle and
// blinking timers run as on any start.
TEST_F(GlownyTest, ARefusedCompanySettingIsToldAndTheStartGoesOn)
{
    // "1O" holds a letter O, so the stored value is refused.
    WriteIniString(0, QStringLiteral("LimitKwoty"), QStringLiteral("1O"));
    TMD::SetTestHook([](const TMD::Shown&) { return int(mrOk); });
    // The guard clears the hook even if an ASSERT returns early.
    const auto unhook = qScopeGuard([] { TMD::ClearTestHook(); });
    TMD::ClearRecorded();
    TFormGlowny& f = form();
    QStringList shown;
    for (const TMD::Shown& s : TMD::Recorded())
        shown << s.text;
    EXPECT_TRUE(shown.join(u'|').contains(QStringLiteral("Limit kwoty kontraktów: '1O'")))
        << shown.join(u'|').toStdString();
    // Both timers are running, so the refused setting did not stop the start.
    EXPECT_TRUE(f.TimerIdle->isActive());
    EXPECT_TRUE(f.TimerMruganiePrzyciskow->isActive());
}

// The company box tells companies by their keys: one without a short name,
// and one sharing another's, are themselves to the company filter and to the
// bulk payments, which work under the chosen company's settings.
TEST_F(GlownyTest, TheCompanyBoxChoosesTheCompanyForTheFilterAndTheBulkPayments)
{
    // Two of these companies share the short name 'Sieć' and two have an empty one, so only their
    // keys can tell them apart.
    S()->ExecQuery(QStringLiteral("insert into Podmioty (P_INDEX, P_SKROT, P_CZYAKTYWNY) values "
                                  "(2, 'Sieć', 1), (3, '', 1), (4, 'Sieć', 1), (5, '', 1)"));
    // Each of these companies one active subscriber.
    const std::pair<int, int> owners[] = {{1, 2}, {2, 3}, {3, 4}, {5, 5}};
    for (const auto& [user, company] : owners)
        S()->ExecQuery(QStringLiteral("update Userdb set U_PODMIOT=:p1 where U_INDEX=:p2"), {company, user});
    TFormGlowny& f = form();
    OperatorRightsLevel = 2;
    // Companies 2 to 5 are the last four items, after the settings' own.
    const int first = f.ComboBox3->count() - 4;
    ASSERT_GE(first, 0);
    // Turning on CheckBox20 makes the combo's choice filter the grid, so each choice leaves
    // exactly one row.
    f.CheckBox20->setChecked(true);
    const struct
    {
        int company, user;
    } cases[] = {{4, 3}, {2, 1}, {5, 5}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company);
        f.ComboBox3->setCurrentIndex(first + c.company - 2);
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(currentId(), c.user);
        int current = -1;
        QTimer::singleShot(0, [&current] {
            auto* dialog = qobject_cast<TFormImportPlatnosciMasowych*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // CurrentPodmiotId is read while the import window is open, so it shows the company
            // the bulk payments work under.
            current = CurrentPodmiotId;
            dialog->reject();
        });
        f.MenuAction(QStringLiteral("&Narzędzia/Płatności masowe"))->trigger();
        EXPECT_EQ(current, c.company);
    }
    // The current company is set back to 1 so that later code does not run under whichever company
    // was chosen last.
    SetCurrentPodmiot(1);
}
