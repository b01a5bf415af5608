// TERYT matching: the register's locality lines and candidate streets, the
// bulk assignments over main addresses, service locations and nodes, names
// with quotes and wildcards taken literally, and the window's chain, buttons,
// transaction and the balance run after the commit.
#include "registers/forms/UzgodnijTeryt.h"
#include "billing/SaldoBazy.h"
#include "core/DbError.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "registers/UzgodnijTerytDane.h"
#include "tests/registers/TerytRegisterFixture.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/TestDb.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>

namespace {

// Groups the tests that call the matching functions directly on the session with no window open;
// the rows and register lines come from TerytRegisterTest.
class UzgodnijTerytDane : public TerytRegisterTest
{
};

TEST_F(UzgodnijTerytDane, LocalityLinesHoldCodesNamesAndKinds)
{
    // A locality line is code - code - name, province, with the kinds after a '|'; TerytLineSimc
    // takes one code out of such a line.
    EXPECT_EQ(TerytLocalityLines(S(), QStringLiteral("Kutno")), QStringList{KutnoLine()});
    EXPECT_EQ(TerytLineSimc(KutnoLine()), QStringLiteral("0976712"));
    // The capital brings its districts along.
    const QStringList warszawa = TerytLocalityLines(S(), QStringLiteral("Warszawa"));
    // The search for Warszawa yields the city line first and then the district line of Mokotów,
    // two lines here.
    ASSERT_EQ(warszawa.size(), 2);
    EXPECT_TRUE(warszawa[0].startsWith(QStringLiteral("1465011 - 0918123 - Warszawa, mazowieckie")));
    EXPECT_TRUE(warszawa[1].startsWith(QStringLiteral("1465088 - 0918200 - Mokotów")));
    EXPECT_TRUE(warszawa[1].endsWith(QStringLiteral("| dzielnica, dzielnica m. st. Warszawy")));
    // Wildcards in an own name are letters.
    EXPECT_TRUE(TerytLocalityLines(S(), QStringLiteral("Kut%")).isEmpty());
    // An underscore is LIKE's one-character wildcard, so an empty result shows K_tno was compared
    // letter for letter against Kutno.
    EXPECT_TRUE(TerytLocalityLines(S(), QStringLiteral("K_tno")).isEmpty());
}

TEST_F(UzgodnijTerytDane, CandidatesAreStreetsOfTheCountyHoldingTheTextLiterally)
{
    // Each case picks a locality line by key, gives the text typed for the street and lists the
    // candidates expected.
    const struct
    {
        const char* line;
        const char* text;
        QStringList expected;
    } cases[] = {
        {"kutno", "Sienkiewicza", {QStringLiteral("20001 - ul. Henryka Sienkiewicza")}},
        {"kutno", "ul. Mickiewicza", {}}, // the register has the first name in between
        {"kutno", "O'Brien", {QStringLiteral("20004 - ul. Williama O'Briena")}},
        {"kutno", "50", {QStringLiteral("20005 - ul. 50-lecia")}},
        {"kutno", "50%", {}},
        {"kutno", "_olna", {}},
        {"kutno", "Puławska", {}}, // another county
        {"capital", "Puławska", {QStringLiteral("30001 - ul. Puławska")}},
    };
    // value(0) yields an empty string rather than failing when no line is found, so a missing
    // capital shows up as failed cases below.
    const QString capital = TerytLocalityLines(S(), QStringLiteral("Warszawa")).value(0);
    for (const auto& c : cases) {
        // Any key other than kutno selects the capital line together with the locality name
        // Warszawa.
        const bool kutno = QLatin1String(c.line) == QLatin1String("kutno");
        EXPECT_EQ(TerytCandidates(S(), kutno ? KutnoLine() : capital,
                                  kutno ? QStringLiteral("Kutno") : QStringLiteral("Warszawa"),
                                  QString::fromUtf8(c.text)),
                  c.expected)
            << c.text;
    }
    // An empty text filters nothing, so every one of the seven streets held for Kutno is offered.
    EXPECT_EQ(TerytCandidates(S(), KutnoLine(), QStringLiteral("Kutno"), QString()).size(), 7);
}

TEST_F(UzgodnijTerytDane, OwnNamesComeFromTheAddressThatCounts)
{
    AddAddress(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
    AddServiceLocation(QStringLiteral("Kutno"), QStringLiteral("Polna"));
    // With 0 as the last argument this row is listed under its main address Żychlin, Łąkowa, so
    // its service-location street Nieużywana appears nowhere below.
    AddServiceLocation(QStringLiteral("Kutno"), QStringLiteral("Nieużywana"), QStringLiteral("Żychlin"),
                       QStringLiteral("Łąkowa"), 0);
    AddNode(QStringLiteral("Kutno"), QStringLiteral("żż_Wolności"));
    // This node, passed PO as a third argument, is left out: Obce is absent from the expected
    // localities.
    AddNode(QStringLiteral("Obce"), QStringLiteral("Długa"), QStringLiteral("PO"));
    AddAddress(QStringLiteral("O'Brien"), QStringLiteral("50%"));
    // The list is sorted and holds each name once, though several rows carry Kutno.
    EXPECT_EQ(TerytOwnLocalities(S()),
              QStringList({QStringLiteral("Kutno"), QStringLiteral("O'Brien"), QStringLiteral("Żychlin")}));
    EXPECT_EQ(TerytOwnStreets(S(), QStringLiteral("Kutno")),
              QStringList(
                  {QStringLiteral("Polna"), QStringLiteral("Sienkiewicza"), QStringLiteral("żż_Wolności")}));
    EXPECT_EQ(TerytOwnStreets(S(), QStringLiteral("O'Brien")), QStringList{QStringLiteral("50%")});
}

TEST_F(UzgodnijTerytDane, AssignmentReachesMainAddressServiceLocationAndNodeOnly)
{
    const int main = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
    const int service = AddServiceLocation(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
    // Its service location fields are stale: its main address counts.
    const int stale = AddServiceLocation(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"),
                                         QStringLiteral("Łódź"), QStringLiteral("Piotrkowska"), 0);
    const int node = AddNode(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
    // The arguments are the locality line, the chosen candidate line, then the own locality and
    // street whose rows get the codes and the register's street name.
    TerytAssignStreet(S(), KutnoLine(), QStringLiteral("20001 - ul. Henryka Sienkiewicza"),
                      QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
    for (int u : {main, service}) {
        EXPECT_EQ(UserText(u, "U_TER_JST"), KutnoLine());
        EXPECT_EQ(UserText(u, "U_TER_SYM"), QStringLiteral("0976712"));
        EXPECT_EQ(UserText(u, "U_TER_SYM_UL"), QStringLiteral("20001 - ul. Henryka Sienkiewicza"));
    }
    // A main address gets the register's name in U_ADR_ULICA, while the service location below
    // gets it in U_LOK_ULICA and keeps its main street Piotrkowska.
    EXPECT_EQ(UserText(main, "U_ADR_ULICA"), QStringLiteral("ul. Henryka Sienkiewicza"));
    EXPECT_EQ(UserText(service, "U_LOK_ULICA"), QStringLiteral("ul. Henryka Sienkiewicza"));
    EXPECT_EQ(UserText(service, "U_ADR_ULICA"), QStringLiteral("Piotrkowska"));
    // The stale row is matched by its main address in Łódź, so a Kutno assignment leaves its codes
    // and street untouched.
    EXPECT_EQ(UserText(stale, "U_TER_SYM_UL"), QString());
    EXPECT_EQ(UserText(stale, "U_LOK_ULICA"), QStringLiteral("Sienkiewicza"));
    EXPECT_EQ(NodeText(node, "W_TER_SYM_UL"), QStringLiteral("20001 - ul. Henryka Sienkiewicza"));
    EXPECT_EQ(NodeText(node, "W_ADR_ULICA"), QStringLiteral("ul. Henryka Sienkiewicza"));
    // The stale row is the one user location left unmatched; the only node was matched, so
    // infrastructure shows 0.
    EXPECT_EQ(TerytRemainingText(S()),
              QStringLiteral(
                  "Pozostało nieuzgodnionych 1 lokalizacji użytkowników oraz 0 lokalizacji infrastruktury"));
}

TEST_F(UzgodnijTerytDane, OwnStreetNameNoStreetAndPostponeWriteTheirLines)
{
    // Both Polna and ul. Polna end as ul. Polna, so the own name does not get a second prefix.
    const struct
    {
        const char* street;
        char action; // 'W' own name, 'B' no street, 'Z' postponed twice
        const char* line;
        const char* name;
    } cases[] = {{"Polna", 'W', "99998 - ul. Polna", "ul. Polna"},
                 {"ul. Polna", 'W', "99998 - ul. Polna", "ul. Polna"},
                 {"Zagrodowa", 'B', "99999 - BRAK ULICY", "Zagrodowa"},
                 {"Kręta", 'Z', "", "żż_żż_Kręta"}};
    for (const auto& c : cases) {
        const QString street = QString::fromUtf8(c.street);
        const int u = AddAddress(QStringLiteral("Kutno"), street);
        if (c.action == 'W') TerytAssignOwnStreetName(S(), KutnoLine(), QStringLiteral("Kutno"), street);
        if (c.action == 'B') TerytAssignNoStreet(S(), KutnoLine(), QStringLiteral("Kutno"), street);
        if (c.action == 'Z') {
            TerytPostponeStreet(S(), QStringLiteral("Kutno"), street);
            // Postponing the already postponed name prefixes it once more, giving żż_żż_Kręta, and
            // still writes no line.
            TerytPostponeStreet(S(), QStringLiteral("Kutno"), QStringLiteral("żż_") + street);
        }
        EXPECT_EQ(UserText(u, "U_TER_SYM_UL"), QString::fromUtf8(c.line)) << c.street;
        EXPECT_EQ(UserText(u, "U_ADR_ULICA"), QString::fromUtf8(c.name)) << c.street;
        // Rows are deleted after each case, so the next case's street is the only one present.
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
    }
}

TEST_F(UzgodnijTerytDane, RenameTakesPostOfficesOfThatNameAndClearingEmptiesTheCodes)
{
    const int u = AddAddress(QStringLiteral("Kutnoo"), QStringLiteral("Polna"));
    // The post office matches the old locality name, so the rename below carries it along.
    S()->ExecQuery(QStringLiteral("update Userdb set U_ADR_POCZTA='Kutnoo' where U_INDEX=:p1"), {u});
    const int other = AddAddress(QStringLiteral("Łąki"), QStringLiteral("Polna"));
    // Kutnoo 2 is not exactly the old name, so this post office keeps its text.
    S()->ExecQuery(QStringLiteral("update Userdb set U_ADR_POCZTA='Kutnoo 2' where U_INDEX=:p1"), {other});
    const int node = AddNode(QStringLiteral("Kutnoo"), QStringLiteral("Polna"));
    TerytRenameLocality(S(), QStringLiteral("Kutnoo"), QStringLiteral("Kutno"));
    EXPECT_EQ(UserText(u, "U_ADR_MIEJSCOWOSC"), QStringLiteral("Kutno"));
    EXPECT_EQ(UserText(u, "U_ADR_POCZTA"), QStringLiteral("Kutno"));
    EXPECT_EQ(UserText(other, "U_ADR_POCZTA"), QStringLiteral("Kutnoo 2"));
    EXPECT_EQ(NodeText(node, "W_ADR_MIEJSCOWOSC"), QStringLiteral("Kutno"));

    TerytAssignNoStreet(S(), KutnoLine(), QStringLiteral("Kutno"), QStringLiteral("Polna"));
    TerytAssignNoStreet(S(), KutnoLine(), QStringLiteral("Łąki"), QStringLiteral("Polna"));
    // Clearing Kutno empties the codes of Kutno's subscriber and node, while the Łąki row keeps
    // its no-street line until everything is cleared.
    TerytClearLocality(S(), QStringLiteral("Kutno"));
    EXPECT_EQ(UserText(u, "U_TER_SYM_UL"), QString());
    EXPECT_EQ(NodeText(node, "W_TER_JST"), QString());
    EXPECT_EQ(UserText(other, "U_TER_SYM_UL"), kTerytNoStreetLine);
    TerytClearAll(S());
    EXPECT_EQ(UserText(other, "U_TER_SYM_UL"), QString());
}

class UzgodnijTerytWindow : public TerytRegisterTest
{
protected:
    // Returns the window on which every step below clicks; open() runs MatchAddressesToTeryt
    // modally against this same form.
    TFormUzgodnijTeryt* f() { return FormUzgodnijTeryt(); }
    // Runs the entry point with the window shown modally and the given steps performed inside it;
    // it returns true in the tests that save with OkBtn and a yes, and false in those that cancel
    // or are refused.
    bool open(const std::function<void()>& steps)
    {
        return InModal(
            f(), [] { return MatchAddressesToTeryt(); }, steps);
    }
    // Counts Log rows whose description contains the text; the text is wrapped in % so LIKE
    // matches it anywhere in LOG_OPIS.
    int logged(const QString& text)
    {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                           {QLatin1Char('%') + text + QLatin1Char('%')});
    }
};

// Covers the chain after an assignment: each following street with exactly one candidate is
// assigned in turn, and the first street without a single candidate stops the chain with the
// filter open.
TEST_F(UzgodnijTerytWindow, ChainAssignsSingleCandidatesAndOpensTheFilterWhenNoneIsLeft)
{
    const int a = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Kościuszki"), QStringLiteral("1"));
    const int b = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"), QStringLiteral("1"));
    const int service = AddServiceLocation(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
    const int c = AddAddress(QStringLiteral("Kutno"), QStringLiteral("ul. Mickiewicza"));
    // A wholesale point at b's address: the balance run after the commit finds it.
    S()->ExecQuery(
        QStringLiteral("insert into PaDodaneTauron set PA_TERC=1002011, PA_SIMC=976712, PA_ULIC=20001, "
                       "PA_NR_PORZADKOWY='1', PA_IDZASIEGU='TAURON_1', PA_MEDIUM='', PA_TECHNOLOGIA=''"));
    // The question asked at OkBtn gets a yes, so the batch is saved and the balance run starts.
    m_answer = mrYes;
    QStringList candidatesLeft, streetsLeft;
    bool filterOn = false, filterFocused = false;
    ASSERT_TRUE(open([&] {
        // On opening, the window picks the only locality, its register line, its first own street
        // in sort order and that street's single candidate.
        EXPECT_EQ(ListItems(f()->ListBox1), QStringList{QStringLiteral("Kutno")});
        EXPECT_EQ(f()->ListBox2->currentItem()->text(), KutnoLine());
        EXPECT_EQ(f()->ListBox3->currentItem()->text(), QStringLiteral("Kościuszki"));
        EXPECT_EQ(f()->ListBox4->currentItem()->text(), QStringLiteral("20006 - ul. Tadeusza Kościuszki"));
        // SpeedButtonEx10 assigns the chosen candidate; the chain also assigns Sienkiewicza and
        // stops at ul. Mickiewicza, which has no candidate because of the first name in between.
        QTest::mouseClick(f()->SpeedButtonEx10, Qt::LeftButton);
        streetsLeft = ListItems(f()->ListBox3);
        candidatesLeft = ListItems(f()->ListBox4);
        // The filter must be both checked and enabled; with Edit3 still empty it hides nothing,
        // which is why all seven streets stay listed.
        filterOn = f()->CheckBox1->isChecked() && f()->Edit3->isEnabled();
        filterFocused = f()->focusWidget() == f()->Edit3;
        // Only c is left at this point; the main address b and its service location are counted as
        // matched.
        EXPECT_TRUE(f()->Label7->text().startsWith(QStringLiteral("Pozostało nieuzgodnionych 1 lokalizacji")))
            << f()->Label7->text().toStdString();
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    EXPECT_EQ(streetsLeft, QStringList{QStringLiteral("ul. Mickiewicza")});
    EXPECT_EQ(candidatesLeft.size(), 7) << "every street of the locality";
    EXPECT_TRUE(filterOn);
    EXPECT_TRUE(filterFocused);
    EXPECT_EQ(UserText(a, "U_ADR_ULICA"), QStringLiteral("ul. Tadeusza Kościuszki"));
    EXPECT_EQ(UserText(b, "U_ADR_ULICA"), QStringLiteral("ul. Henryka Sienkiewicza"));
    EXPECT_EQ(UserText(service, "U_LOK_ULICA"), QStringLiteral("ul. Henryka Sienkiewicza"));
    EXPECT_EQ(UserText(c, "U_TER_SYM_UL"), QString());
    // Saving asks exactly one question; any other box shown would make this list longer.
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Czy chcesz zapisać dodane uzgodnienia TERYT w bazie programu?")});
    EXPECT_EQ(logged(QStringLiteral("Uzgodnienie z bazą TERYT zatwierdzone")), 1);
    // Waits up to 20000 for the balance runs started by the commit; the lookup below passes only
    // if the run read b's codes after they were written.
    ASSERT_TRUE(TSaldoBazy::WaitAll(20000));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select UADD_TAURONBSA from UserdbAdd where "
                                                        "UADD_INDEXUSER=:p1"),
                                         {b}),
              QStringLiteral("TAURON_1"))
        << "the balance run read the committed codes";
}

// Every kind of change made in the window, an assignment, an own name and no street, must vanish
// when the window is cancelled.
TEST_F(UzgodnijTerytWindow, CancelTakesBackEveryChangeOfTheOpening)
{
    const int a = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
    const int b = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Bagienna"));
    const int c = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Zagrodowa"));
    QString whileOpen;
    QStringList streetsWhileOpen;
    EXPECT_FALSE(open([&] {
        f()->ListBox3->setCurrentRow(ListItems(f()->ListBox3).indexOf(QStringLiteral("Sienkiewicza")));
        QTest::mouseClick(f()->SpeedButtonEx10, Qt::LeftButton);
        f()->ListBox3->setCurrentRow(ListItems(f()->ListBox3).indexOf(QStringLiteral("Bagienna")));
        // SpeedButtonEx1 settles Bagienna under its own name, and SpeedButtonEx7 below marks
        // Zagrodowa as having no street, the same meanings checked in the buttons test.
        QTest::mouseClick(f()->SpeedButtonEx1, Qt::LeftButton);
        f()->ListBox3->setCurrentRow(ListItems(f()->ListBox3).indexOf(QStringLiteral("Zagrodowa")));
        QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
        whileOpen = UserText(c, "U_TER_SYM_UL");
        streetsWhileOpen = ListItems(f()->ListBox3);
        // BitBtn1 leaves without saving, so open() returns false and the log gets the cancellation
        // line.
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    // The window showed its changes while the shared rows waited for "Zapisz".
    EXPECT_EQ(whileOpen, QString());
    // All three streets were settled in the window, so none is left to match.
    EXPECT_TRUE(streetsWhileOpen.isEmpty());
    for (int u : {a, b, c})
        EXPECT_EQ(UserText(u, "U_TER_SYM_UL"), QString());
    // The own-name rewrite to ul. Bagienna was rolled back along with the codes.
    EXPECT_EQ(UserText(b, "U_ADR_ULICA"), QStringLiteral("Bagienna"));
    EXPECT_EQ(logged(QStringLiteral("Uzgodnienie z bazą TERYT anulowane")), 1);
}

// Another workstation edits the subscribers and nodes the open window has
// matched: it does not wait for the window, and "Zapisz" then writes every
// match, or, when the other workstation changed an address the matching
// changes, or deleted its row, refuses the whole batch and names them.
class UzgodnijTerytBesideAnotherDesk : public UzgodnijTerytWindow
{
protected:
    // Adds a second session on the same database beside the window's session; the other desk's
    // lock waits are capped, so a row held by the window shows as an error instead of a hung test.
    void SetUp() override
    {
        UzgodnijTerytWindow::SetUp();
        // A failed base setup leaves no database to connect to, so the second session is not
        // created.
        if (HasFatalFailure()) return;
        desk = std::make_unique<TOtherWorkstation>(QStringLiteral("desk2"), DatabaseName());
        desk->WaitForLocksAtMost(2);
    }
    void TearDown() override
    {
        // The second session is released before the base teardown runs.
        desk.reset();
        UzgodnijTerytWindow::TearDown();
    }
    // What the other desk commits; false when it had to wait for a lock.
    bool commitElsewhere(const QString& sql, const TArgs& args)
    {
        try {
            // The guard commits only after the statement succeeds; on an exception nothing of the
            // other desk's statement is committed and the test records the database error.
            TTransactionGuard tx(desk->session.get());
            desk->session->ExecQuery(sql, args);
            tx.commit();
            return true;
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.Message().toStdString();
            return false;
        }
    }
    // The window matches Sienkiewicza (a subscriber and a node) and marks
    // Zagrodowa as having no street, then the other desk does its part.
    bool matchWhile(const std::function<void()>& elsewhere)
    {
        m_answer = mrYes;
        // The steps run while the window is open: one chain assignment, one no-street mark, the
        // other desk's commit, then OkBtn with a yes.
        return open([&] {
            EXPECT_EQ(f()->ListBox3->currentItem()->text(), QStringLiteral("Sienkiewicza"));
            QTest::mouseClick(f()->SpeedButtonEx10, Qt::LeftButton);
            // After Sienkiewicza is assigned, only Zagrodowa remains, so the no-street click below
            // applies to it.
            EXPECT_EQ(ListItems(f()->ListBox3), QStringList{QStringLiteral("Zagrodowa")});
            QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
            // The window holds no open transaction while it waits, which is what lets the other
            // desk commit at once.
            EXPECT_FALSE(S()->InTransaction());
            elsewhere();
            QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
        });
    }
    void addAddresses()
    {
        a = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
        b = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Zagrodowa"));
        node = AddNode(QStringLiteral("Kutno"), QStringLiteral("Sienkiewicza"));
        // The refusal names a subscriber by this client number and a node by this identifier, so
        // the expected texts below depend on these two updates.
        S()->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=17 where U_INDEX=:p1"), {a});
        S()->ExecQuery(QStringLiteral("update Wezly set W_IDENTYFIKATOR='W-Kutno-1' where W_INDEX=:p1"),
                       {node});
    }

    std::unique_ptr<TOtherWorkstation> desk;
    // Row keys written by addAddresses for the current case and read by the checks after the
    // window closes.
    int a = 0, b = 0, node = 0;
};

// Changes to columns the matching leaves alone must not block the other desk or the save.
TEST_F(UzgodnijTerytBesideAnotherDesk, OtherDeskDoesNotWaitAndZapiszWritesEveryMatch)
{
    addAddresses();
    ASSERT_TRUE(matchWhile([&] {
        // Columns the matching leaves alone, of the very rows it matched.
        EXPECT_TRUE(
            commitElsewhere(QStringLiteral("update Userdb set U_ADR_NRDOMU='7' where U_INDEX in (:p1, "
                                           ":p2)"),
                            {a, b}));
        EXPECT_TRUE(
            commitElsewhere(QStringLiteral("update Wezly set W_ADR_NRDOMU='3' where W_INDEX=:p1"), {node}));
    }));
    EXPECT_EQ(UserText(a, "U_ADR_ULICA"), QStringLiteral("ul. Henryka Sienkiewicza"));
    EXPECT_EQ(UserText(a, "U_TER_SYM_UL"), QStringLiteral("20001 - ul. Henryka Sienkiewicza"));
    EXPECT_EQ(UserText(b, "U_TER_SYM_UL"), kTerytNoStreetLine);
    EXPECT_EQ(NodeText(node, "W_TER_SYM_UL"), QStringLiteral("20001 - ul. Henryka Sienkiewicza"));
    EXPECT_EQ(NodeText(node, "W_ADR_ULICA"), QStringLiteral("ul. Henryka Sienkiewicza"));
    // What the other desk committed stays.
    EXPECT_EQ(UserText(a, "U_ADR_NRDOMU"), QStringLiteral("7"));
    EXPECT_EQ(NodeText(node, "W_ADR_NRDOMU"), QStringLiteral("3"));
    EXPECT_EQ(logged(QStringLiteral("Uzgodnienie z bazą TERYT zatwierdzone")), 1);
    ASSERT_TRUE(TSaldoBazy::WaitAll(20000));
}

// Each case is a change committed by the other desk that clashes with the batch: the whole batch
// must be refused and only that row named.
TEST_F(UzgodnijTerytBesideAnotherDesk, AddressChangedOrRowDeletedElsewhereRefusesTheWholeBatch)
{
    const struct
    {
        const char* rule;
        const char* elsewhere;
        const char* named;
    } cases[] = {
        {"a matched street renamed", "update Userdb set U_ADR_ULICA='Sienkiewicza 2' where U_INDEX=:p1",
         "abonent nr 17 (Nowak)"},
        {"a matched subscriber moved to a service location",
         "update Userdb set U_CZYINNALOKALIZACJA=1 where U_INDEX=:p1", "abonent nr 17 (Nowak)"},
        {"a matched node deleted", "delete from Wezly where W_INDEX=:p1", "węzeł W-Kutno-1"},
        {"a matched node's codes set", "update Wezly set W_TER_SYM_UL='99999 - BRAK ULICY' where W_INDEX=:p1",
         "węzeł W-Kutno-1"},
        // The address columns compare without regard to case: a change of case
        // alone is a change too, and would be overwritten.
        {"a matched street's case changed", "update Userdb set U_ADR_ULICA='SIENKIEWICZA' where U_INDEX=:p1",
         "abonent nr 17 (Nowak)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each case starts from empty tables, so the log count and the refusal list below belong
        // to that case alone.
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Wezly"));
        S()->ExecQuery(QStringLiteral("delete from Log"));
        addAddresses();
        const QString sql = QString::fromUtf8(c.elsewhere);
        // Recorded boxes are cleared, so Messages() below holds only this case's boxes.
        TMD::ClearRecorded();
        EXPECT_FALSE(matchWhile(
            [&] { EXPECT_TRUE(commitElsewhere(sql, {sql.contains(QLatin1String("Wezly")) ? node : a})); }));
        const QStringList refusals = Messages().filter(QStringLiteral("Uzgodnień TERYT nie zapisano"));
        ASSERT_EQ(refusals.size(), 1) << Messages().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(refusals[0].contains(QString::fromUtf8(c.named))) << refusals[0].toStdString();
        // Exactly one subscriber or node is named, the one changed elsewhere; unchanged rows of
        // the batch are not listed.
        EXPECT_EQ(refusals[0].count(QStringLiteral("abonent")) + refusals[0].count(QStringLiteral("węzeł")),
                  1)
            << "only the row changed elsewhere is named";
        // Nothing of the batch: not the other street, not the other rows of the street.
        EXPECT_EQ(UserText(b, "U_TER_SYM_UL"), QString());
        // A register line starting with 2 or a street name starting with ul. would mean part of
        // the batch was written to subscribers despite the refusal.
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                      "select count(*) from Userdb where U_TER_SYM_UL like '2%' or U_ADR_ULICA like 'ul.%'")),
                  0);
        // The same check for nodes: the node's matched codes and street name must not have been
        // written either.
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                      "select count(*) from Wezly where W_TER_SYM_UL like '2%' or W_ADR_ULICA like 'ul.%'")),
                  0);
        EXPECT_EQ(logged(QStringLiteral("Uzgodnienie z bazą TERYT anulowane")), 1);
        // The refusal leaves no transaction open on the window's session.
        EXPECT_FALSE(S()->InTransaction());
    }
}

// Checks the list after each button: a settled street leaves the list, while a postponed one stays
// under its prefixed name.
TEST_F(UzgodnijTerytWindow, ButtonsSettleOrPostponeTheChosenStreet)
{
    AddAddress(QStringLiteral("Kutno"), QStringLiteral("Polna"));
    const int b = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Zagrodowa"));
    const int c = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Bagienna"));
    QStringList afterOwnName, afterPostpone;
    m_answer = mrYes;
    ASSERT_TRUE(open([&] {
        f()->ListBox3->setCurrentRow(ListItems(f()->ListBox3).indexOf(QStringLiteral("Polna")));
        // SpeedButtonEx1 settles Polna under its own name, writing the line and name that the
        // count at the end looks for.
        QTest::mouseClick(f()->SpeedButtonEx1, Qt::LeftButton);
        afterOwnName = ListItems(f()->ListBox3);
        f()->ListBox3->setCurrentRow(ListItems(f()->ListBox3).indexOf(QStringLiteral("Bagienna")));
        // SpeedButtonEx8 renames Bagienna to żż_Bagienna; the name stays in the list and now sorts
        // after Zagrodowa.
        QTest::mouseClick(f()->SpeedButtonEx8, Qt::LeftButton);
        afterPostpone = ListItems(f()->ListBox3);
        // Row 0 is now Zagrodowa, which SpeedButtonEx7 marks as having no street.
        f()->ListBox3->setCurrentRow(0);
        QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    EXPECT_EQ(afterOwnName, QStringList({QStringLiteral("Bagienna"), QStringLiteral("Zagrodowa")}));
    EXPECT_EQ(afterPostpone, QStringList({QStringLiteral("Zagrodowa"), QStringLiteral("żż_Bagienna")}));
    EXPECT_EQ(UserText(b, "U_TER_SYM_UL"), kTerytNoStreetLine);
    EXPECT_EQ(UserText(b, "U_ADR_ULICA"), QStringLiteral("Zagrodowa"));
    EXPECT_EQ(UserText(c, "U_ADR_ULICA"), QStringLiteral("żż_Bagienna"));
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Userdb where U_TER_SYM_UL='99998 - ul. Polna' and "
                                 "U_ADR_ULICA='ul. Polna'")),
              1);
}

// The capital shows its district line in ListBox2, and names holding a quote or a percent sign are
// looked up as plain text.
TEST_F(UzgodnijTerytWindow, CapitalListsItsDistrictsAndQuotedNamesWork)
{
    AddAddress(QStringLiteral("Warszawa"), QStringLiteral("Puławska"));
    AddAddress(QStringLiteral("Kutno"), QStringLiteral("O'Brien"));
    AddAddress(QStringLiteral("Kutno"), QStringLiteral("50%"));
    QStringList localities, obrien, percent, filtered;
    EXPECT_FALSE(open([&] {
        // Choosing Warszawa in ListBox1 refills ListBox2 with the city line followed by the
        // district line.
        f()->ListBox1->setCurrentRow(ListItems(f()->ListBox1).indexOf(QStringLiteral("Warszawa")));
        localities = ListItems(f()->ListBox2);
        f()->ListBox1->setCurrentRow(ListItems(f()->ListBox1).indexOf(QStringLiteral("Kutno")));
        f()->ListBox3->setCurrentRow(ListItems(f()->ListBox3).indexOf(QStringLiteral("O'Brien")));
        obrien = ListItems(f()->ListBox4);
        f()->ListBox3->setCurrentRow(ListItems(f()->ListBox3).indexOf(QStringLiteral("50%")));
        percent = ListItems(f()->ListBox4);
        // Checking the filter and typing Wolno narrows the candidates of 50% to the one street
        // whose name contains it.
        f()->CheckBox1->setChecked(true);
        QTest::keyClicks(f()->Edit3, QStringLiteral("Wolno"));
        filtered = ListItems(f()->ListBox4);
        // Saves a picture of the window as it stands, with filter text and lists, into the test
        // output folder.
        f()->grab().save(TestOutputDir(QStringLiteral("teryt-windows")) +
                         QStringLiteral("/UzgodnijTeryt.png"));
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    ASSERT_EQ(localities.size(), 2);
    EXPECT_TRUE(localities[1].contains(QStringLiteral("Mokotów")));
    EXPECT_EQ(obrien, QStringList{QStringLiteral("20004 - ul. Williama O'Briena")});
    // 50% finds nothing although ul. 50-lecia exists, so the percent sign is not treated as a
    // wildcard.
    EXPECT_TRUE(percent.isEmpty());
    EXPECT_EQ(filtered, QStringList{QStringLiteral("20007 - pl. Wolności")});
}

// Removal buttons ask first, and a no to the save question at OkBtn leaves the window open rather
// than closing it.
TEST_F(UzgodnijTerytWindow, RemovalsAskAndNoToTheCloseQuestionKeepsTheWindowOpen)
{
    const int a = AddAddress(QStringLiteral("Kutno"), QStringLiteral("Zagrodowa"));
    TerytAssignNoStreet(S(), KutnoLine(), QStringLiteral("Kutno"), QStringLiteral("Zagrodowa"));
    bool openAfterNo = false;
    QString afterNoToRemoval;
    EXPECT_FALSE(open([&] {
        // SpeedButtonEx9 asks about removing Kutno's matches; the no keeps the no-street line read
        // right after.
        m_answer = mrNo;
        QTest::mouseClick(f()->SpeedButtonEx9, Qt::LeftButton);
        afterNoToRemoval = UserText(a, "U_TER_SYM_UL");
        // The save question gets the same no, so the window stays visible for the rest of the
        // steps.
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
        openAfterNo = f()->isVisible();
        m_answer = mrYes;
        // SpeedButtonEx15 with a yes clears every match in the window, bringing Zagrodowa back
        // into the street list; the cancel that follows puts the stored line back.
        QTest::mouseClick(f()->SpeedButtonEx15, Qt::LeftButton);
        EXPECT_EQ(ListItems(f()->ListBox3), QStringList{QStringLiteral("Zagrodowa")});
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    EXPECT_EQ(afterNoToRemoval, kTerytNoStreetLine);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(Messages(),
              QStringList({QStringLiteral("Czy chcesz usunąć uzgodnienia TERYT dla miejscowości Kutno ?"),
                           QStringLiteral("Czy chcesz zapisać dodane uzgodnienia TERYT w bazie programu?"),
                           QStringLiteral("Czy chcesz usunąć uzgodnienia TERYT dla całej bazy?")}));
    EXPECT_EQ(UserText(a, "U_TER_SYM_UL"), kTerytNoStreetLine) << "cancelled";
}

TEST_F(UzgodnijTerytWindow, DoubleClicksFillTheRenameFieldsAndTheLabelRenames)
{
    const int u = AddAddress(QStringLiteral("Kutnoo"), QStringLiteral("Polna"));
    AddAddress(QStringLiteral("Kutno"), QStringLiteral("Polna"));
    QStringList afterHalf, after;
    QString street;
    m_answer = mrYes;
    ASSERT_TRUE(open([&] {
        // Emits the double-click signal for the named item directly instead of simulating mouse
        // events.
        auto doubleClick = [this](const QString& text) {
            emit f()->ListBox1->itemDoubleClicked(
                f()->ListBox1->item(ListItems(f()->ListBox1).indexOf(text)));
        };
        doubleClick(QStringLiteral("Kutnoo"));
        // With only Edit1 filled, the label click renames nothing, so both localities stay listed.
        QTest::mouseClick(f()->LabelZamien, Qt::LeftButton); // one name only: nothing renamed
        afterHalf = ListItems(f()->ListBox1);
        doubleClick(QStringLiteral("Kutno"));
        // The first double-click filled Edit1 with the source name and the second filled Edit2
        // with the target name.
        EXPECT_EQ(f()->Edit1->text(), QStringLiteral("Kutnoo"));
        EXPECT_EQ(f()->Edit2->text(), QStringLiteral("Kutno"));
        // The rename merges Kutnoo into Kutno, leaving a single locality whose Polna now has its
        // candidate selected.
        QTest::mouseClick(f()->LabelZamien, Qt::LeftButton);
        after = ListItems(f()->ListBox1);
        // The null check turns a missing selection into an empty string instead of a crash.
        street = f()->ListBox4->currentItem() ? f()->ListBox4->currentItem()->text() : QString();
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    EXPECT_EQ(afterHalf, QStringList({QStringLiteral("Kutno"), QStringLiteral("Kutnoo")}));
    EXPECT_EQ(after, QStringList{QStringLiteral("Kutno")});
    EXPECT_EQ(street, QStringLiteral("20003 - ul. Polna"));
    EXPECT_EQ(UserText(u, "U_ADR_MIEJSCOWOSC"), QStringLiteral("Kutno"));
    EXPECT_EQ(UserText(u, "U_ADR_POCZTA"), QStringLiteral("Kutno"));
}

// The most common rename is one of case ("KUTNO" to the register's "Kutno"):
// the address columns compare without regard to case, yet "Zapisz" writes it.
TEST_F(UzgodnijTerytWindow, RenameChangingOnlyTheCaseIsWrittenAtZapisz)
{
    // Locality and post office are both in capitals; only their case differs from the register's
    // name.
    const int u = AddAddress(QStringLiteral("KUTNO"), QStringLiteral("Polna"));
    const int node = AddNode(QStringLiteral("KUTNO"), QStringLiteral("Polna"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_ADR_POCZTA='KUTNO' where U_INDEX=:p1"), {u});
    m_answer = mrYes;
    ASSERT_TRUE(open([&] {
        f()->Edit1->setText(QStringLiteral("KUTNO"));
        f()->Edit2->setText(QStringLiteral("Kutno"));
        // SpeedButtonEx11 renames using the two fields filled by hand.
        QTest::mouseClick(f()->SpeedButtonEx11, Qt::LeftButton);
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    EXPECT_EQ(UserText(u, "U_ADR_MIEJSCOWOSC"), QStringLiteral("Kutno"));
    EXPECT_EQ(UserText(u, "U_ADR_POCZTA"), QStringLiteral("Kutno"));
    EXPECT_EQ(NodeText(node, "W_ADR_MIEJSCOWOSC"), QStringLiteral("Kutno"));
    ASSERT_TRUE(TSaldoBazy::WaitAll(20000));
}

// A connection the server dropped while the window waited (an idle desk) is
// not a refusal of the matches: "Zapisz" does not show it as one and let the
// program go on with a dead session; it reaches the caller, whose guard ends
// the program with the critical box, as everywhere else.
TEST_F(UzgodnijTerytWindow, ConnectionLostBeforeZapiszIsNotPassedOffAsARefusal)
{
    // The death test runs in a new child process, so the killed connection and the forced exit
    // never touch the parent's session.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AddAddress(QStringLiteral("Kutno"), QStringLiteral("Zagrodowa"));
    auto lostThenZapisz = [this] {
        // Every box in the child is answered yes and its text printed to stderr, so the output
        // shows what was shown before the exit.
        TMD::SetTestHook([](const TMD::Shown& s) {
            std::fprintf(stderr, "BOX[%s]\n", s.text.toUtf8().constData());
            return mrYes;
        });
        try {
            open([this] {
                QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
                // Ends the window's connection on the server side, so the save at OkBtn runs on a
                // dead session.
                KillServerSession(GlobalSession()->Database()->ServerThreadId());
                QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
            });
        } catch (const EDatabaseError& e) {
            std::fprintf(stderr, "lost=%d\n", int(IsConnectionLostError(e)));
            std::_Exit(3);
        }
        // Reached only if open() returned without throwing; exit code 0 then fails the expectation
        // below.
        std::fprintf(stderr, "the program went on\n");
        std::_Exit(0);
    };
    EXPECT_EXIT(lostThenZapisz(), ::testing::ExitedWithCode(3), "lost=1");
}

TEST_F(UzgodnijTerytWindow, WithoutTheRegisterTheEntryWarnsAndOpensNothing)
{
    // With the register marked unavailable, the entry shows only the warning, opens no window,
    // returns false and starts no transaction.
    Data->TerytAvailable = false;
    EXPECT_FALSE(MatchAddressesToTeryt());
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana")});
    EXPECT_FALSE(S()->InTransaction());
}

} // namespace
