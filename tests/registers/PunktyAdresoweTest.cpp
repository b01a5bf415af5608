// Coverage address points: the scopes of an addition and a removal, range
// identifiers per medium, the later row kept, stored speeds and RPT digits,
// the summary, and the window's cascade, buttons, Enter, questions, clearing
// taken back by "Anuluj", the imports' hooks, the remembered settings, and
// the window beside another workstation.
#include "registers/forms/PunktyAdresowe.h"
#include "billing/SaldoBazy.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "registers/PunktyAdresoweDane.h"
#include "registers/PunktyAdresoweSzkic.h"
#include "registers/forms/RegistersHooks.h"
#include "tests/registers/TerytRegisterFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Selects Sienkiewicza Street in Kutno as TERC, SIMC and ULIC codes, plus a house number; in this
// register the street holds the points 1, 2 and 3A.
TPaSelection sienkiewicza(const QString& number = QStringLiteral("1"))
{
    return {QStringLiteral("1002011"), QStringLiteral("0976712"), QStringLiteral("20001"), number};
}

// Uses the medium's default technology, which the window also picks when the medium changes.
TPaParams medium(const QString& m)
{
    TPaParams p;
    p.Medium = m;
    p.Technology = PaDefaultTechnology(m);
    return p;
}

const QString kFibre = QStringLiteral("światłowodowe");
const QString kRadio = QStringLiteral("radiowe (FWA)");

class PunktyAdresoweDane : public TerytRegisterTest
{
protected:
    QStringList ids()
    {
        return S()->GetQueryValuesAsList(
            QStringLiteral("select PA_IDZASIEGU from PaDodane order by PA_IDZASIEGU"));
    }
    int rows() { return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from PaDodane")); }
};

TEST_F(PunktyAdresoweDane, EachScopeTakesItsPoints)
{
    // Expected counts start from an empty table: "3A" matches one point; "3%" matches none because
    // the percent is literal; the street holds three points, the locality four, and GMINA_ALL
    // reaches the six that PaCountByTerc finds for prefix 1002.
    const struct
    {
        const char* scope;
        const char* number;
        int added;
    } cases[] = {{"NUMER", "3A", 1},   {"NUMER", "3%", 0},    {"NUMER_ALL", "", 3},  {"ULICA", "", 3},
                 {"ULICA_ALL", "", 4}, {"MIASTO", "", 4},     {"MIASTO_ALL", "", 4}, {"GMINA", "", 4},
                 {"GMINA_ALL", "", 6}, {"WOJEWODZTWO", "", 0}};
    for (const auto& c : cases) {
        // Emptying the table before each case makes Added equal to the table's row count.
        S()->ExecQuery(QStringLiteral("delete from PaDodane"));
        const TPaChangeResult r = PaChangePoints(S(), QLatin1String(c.scope), QStringLiteral("+"),
                                                 sienkiewicza(QLatin1String(c.number)), medium(kFibre));
        EXPECT_EQ(r.Added, c.added) << c.scope << " " << c.number;
        EXPECT_EQ(rows(), c.added) << c.scope;
    }
    S()->ExecQuery(QStringLiteral("delete from PaDodane"));
    // The ZEW scope takes its points from a where clause over the register with bound arguments:
    // here house 12 in locality 976800, which has no street, so street code 99999 appears in the
    // ID.
    PaChangePoints(S(), QStringLiteral("ZEW"), QStringLiteral("+"), {}, medium(kFibre),
                   QStringLiteral("where simc=:p1 and nr_porzadkowy=:p2"), {976800, QStringLiteral("12")});
    // The range ID is ID_, the medium code (SWD for fibre), then TERC, SIMC, street code and house
    // number, joined by underscores.
    EXPECT_EQ(ids(), QStringList{QStringLiteral("ID_SWD_1002022_976800_99999_12")});
    EXPECT_EQ(PaChangePoints(S(), QStringLiteral("ZEW"), QStringLiteral("+"), {}, medium(kFibre)).Added, 0)
        << "an import without a clause adds nothing";
}

// Adding the same street and medium again replaces the rows instead of duplicating them.
TEST_F(PunktyAdresoweDane, OnePointPerMediumTheLaterRowStays)
{
    PaChangePoints(S(), QStringLiteral("ULICA"), QStringLiteral("+"), sienkiewicza(), medium(kFibre));
    const int firstMax = S()->GetQueryValueAsInteger(QStringLiteral("select max(PA_INDEX) from PaDodane"));
    const TPaChangeResult again =
        PaChangePoints(S(), QStringLiteral("ULICA"), QStringLiteral("+"), sienkiewicza(), medium(kFibre));
    // Three removed and three added means each old row made way for a new one.
    EXPECT_EQ(again.Added, 3);
    EXPECT_EQ(again.Removed, 3);
    EXPECT_EQ(rows(), 3);
    // The smallest key is now one past the old largest key, so none of the old rows survived.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select min(PA_INDEX) from PaDodane")),
              firstMax + 1);
    // The same address with radio gets a separate row, because the medium code (FWA instead of
    // SWD) is part of the ID.
    PaChangePoints(S(), QStringLiteral("NUMER"), QStringLiteral("+"), sienkiewicza(), medium(kRadio));
    EXPECT_EQ(ids(), QStringList({QStringLiteral("ID_FWA_1002011_976712_20001_1"),
                                  QStringLiteral("ID_SWD_1002011_976712_20001_1"),
                                  QStringLiteral("ID_SWD_1002011_976712_20001_2"),
                                  QStringLiteral("ID_SWD_1002011_976712_20001_3A")}));
}

TEST_F(PunktyAdresoweDane, RemovalTakesOnlyTheChosenMediumAndTechnology)
{
    PaChangePoints(S(), QStringLiteral("MIASTO"), QStringLiteral("+"), sienkiewicza(), medium(kFibre));
    PaChangePoints(S(), QStringLiteral("ULICA"), QStringLiteral("+"), sienkiewicza(), medium(kRadio));
    TPaParams gpon = medium(kFibre);
    gpon.Technology = QStringLiteral("GPON");
    // The fibre rows carry the default technology, not GPON, so a GPON removal matches none of
    // them.
    EXPECT_EQ(
        PaChangePoints(S(), QStringLiteral("ULICA_ALL"), QStringLiteral("-"), sienkiewicza(), gpon).Removed,
        0);
    // The locality's four fibre points go, and the three radio points on the street stay.
    EXPECT_EQ(
        PaChangePoints(S(), QStringLiteral("ULICA_ALL"), QStringLiteral("-"), sienkiewicza(), medium(kFibre))
            .Removed,
        4);
    EXPECT_EQ(rows(), 3);
    // ZEW with no clause selects nothing, so nothing is removed either.
    EXPECT_EQ(PaChangePoints(S(), QStringLiteral("ZEW"), QStringLiteral("-"), sienkiewicza(), medium(kRadio))
                  .Removed,
              0);
}

TEST_F(PunktyAdresoweDane, StampsSpeedsDigitsServiceKindsAndTheOperator)
{
    // OperatorId is stamped into PA_OPERATORID of each added row.
    OperatorId = 3;
    TPaParams p = medium(QStringLiteral("kablowe parowe miedziane"));
    p.Uplink = QStringLiteral("1000 Mb/s");
    p.Downlink = QStringLiteral("10000 Mb/s");
    // Only the digits of the RPT are kept, so "12 3a4" is stored as "1234".
    p.Rpt = QStringLiteral("12 3a4");
    p.Bsa = true;
    p.Wholesale = true;
    p.Retail = false;
    p.CoverageKind = 1;
    PaChangePoints(S(), QStringLiteral("NUMER"), QStringLiteral("+"), sienkiewicza(QStringLiteral("2")), p);
    auto q = S()->OpenQuery(QStringLiteral("select * from PaDodane"));
    // Speed texts are stored as whole Mb/s, so "1000 Mb/s" becomes 1000.
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_UPLINK"))->AsInteger(), 1000);
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_DOWNLINK"))->AsInteger(), 10000);
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_OPERATORBSA"))->AsString(), QStringLiteral("1234"));
    // Bsa, Wholesale and Retail are stored as 1 or 0 in their own columns, so Retail false gives 0
    // in PA_RODZAJUSLUGI_D.
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_USLUGABSA"))->AsInteger(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_RODZAJUSLUGI_H"))->AsInteger(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_RODZAJUSLUGI_D"))->AsInteger(), 0);
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_RODZAJZASIEGU"))->AsInteger(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_OPERATORID"))->AsInteger(), 3);
    // The copper-pair medium's default technology is stored, and its ID medium code is KPM.
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_TECHNOLOGIA"))->AsString(),
              QStringLiteral("100 Mb/s Fast Ethernet"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("PA_IDZASIEGU"))->AsString(),
              QStringLiteral("ID_KPM_1002011_976712_20001_2"));
    EXPECT_EQ(PaSpeeds().size(), 29);
    EXPECT_EQ(PaTechnologies(kFibre).size(), 23);
    EXPECT_EQ(PaTechnologies(QStringLiteral("kablowe współosiowe miedziane")).size(), 19);
}

TEST_F(PunktyAdresoweDane, CascadeListsCountsAndSummary)
{
    // Cascade items read "name (code)"; PaItemCode pulls the code back out of the last
    // parentheses.
    EXPECT_EQ(PaVoivodeships(S()), QStringList{QStringLiteral("ŁÓDZKIE (10)")});
    EXPECT_EQ(PaCounties(S(), QStringLiteral("10")), QStringList{QStringLiteral("kutnowski (02)")});
    EXPECT_EQ(PaCommunes(S(), QStringLiteral("10"), QStringLiteral("02")),
              QStringList({QStringLiteral("Krzyżanów - gmina wiejska - (022)"),
                           QStringLiteral("Kutno - gmina miejska - (011)")}));
    EXPECT_EQ(PaItemCode(QStringLiteral("Kutno - gmina miejska - (011)")), QStringLiteral("011"));
    EXPECT_EQ(PaLocalities(S(), QStringLiteral("10"), QStringLiteral("02"), QStringLiteral("01"),
                           QStringLiteral("1")),
              QStringList{QStringLiteral("Kutno -  (0976712)")});
    // The street filter is literal too: "O'B" finds one street, while "5_" finds none because "_"
    // is not a wildcard.
    EXPECT_EQ(PaStreets(S(), QStringLiteral("0976712"), QStringLiteral("O'B")).size(), 1);
    EXPECT_TRUE(PaStreets(S(), QStringLiteral("0976712"), QStringLiteral("5_")).isEmpty());
    EXPECT_EQ(PaPointNumbers(S(), QStringLiteral("0976800"), QStringLiteral("99999")),
              QStringList({QStringLiteral("10"), QStringLiteral("12")}));
    PaChangePoints(S(), QStringLiteral("GMINA_ALL"), QStringLiteral("+"), sienkiewicza(), medium(kFibre));
    // Counts go by TERC prefix: voivodeship 10 and county 1002 both hold the six points, and the
    // commune 1002011 holds four.
    EXPECT_EQ(PaCountByTerc(S(), QStringLiteral("10")), 6);
    EXPECT_EQ(PaCountByTerc(S(), QStringLiteral("1002")), 6);
    EXPECT_EQ(PaCountByTerc(S(), QStringLiteral("1002011")), 4);
    EXPECT_EQ(PaCountBySimc(S(), QStringLiteral("0976800")), 2);
    EXPECT_EQ(PaSummaryText(S()), QStringLiteral("Ilość PA w bazie: 6"));
    S()->ExecQuery(QStringLiteral("insert into PaDodaneNexera (PA_IDZASIEGU) values ('a'), ('b')"));
    // Rows in PaDodaneNexera are reported as an extra "+2" part of the summary, beside the six in
    // PaDodane.
    EXPECT_EQ(PaSummaryText(S()), QStringLiteral("Ilość PA w bazie: 6   +2 w Nexera-BSA"));
    EXPECT_EQ(PaGroupedNumber(1234567), QStringLiteral("1 234 567"));
    EXPECT_EQ(PaGroupedNumber(999), QStringLiteral("999"));
    EXPECT_EQ(PaVoivodeships(S()).size(), 1);
    S()->ExecQuery(QStringLiteral("delete from pa_woj"));
    // With pa_woj empty, the list shows one placeholder item with code 00, so the cascade still
    // has an item to select.
    EXPECT_EQ(PaVoivodeships(S()), QStringList{QStringLiteral("Brak baz PA i/lub TERYT (00)")});
}

class PunktyAdresoweWindow : public TerytRegisterTest
{
protected:
    void SetUp() override
    {
        TerytRegisterTest::SetUp();
        // The hooks are copied before a test and restored in TearDown, so a test that replaces
        // them does not affect later tests.
        m_hooks = RegistersHooks();
    }
    void TearDown() override
    {
        RegistersHooks() = m_hooks;
        TerytRegisterTest::TearDown();
    }
    TRegistersHooks m_hooks;
    TFormPunktyAdresowe* f() { return FormPunktyAdresowe(); }
    // Runs EditCoveragePoints modally with steps executed inside the window; in these tests it
    // returns true after OkBtn with a Yes answer and false after BitBtn1.
    bool open(const std::function<void()>& steps, const std::function<void()>& afterCommit = {})
    {
        return InModal(
            f(), [afterCommit] { return EditCoveragePoints(afterCommit); }, steps);
    }
    int rows(const char* table = "PaDodane")
    {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + QLatin1String(table));
    }
    // Selects a list row by its exact text.
    static void select(QListWidget* l, const QString& text) { l->setCurrentRow(ListItems(l).indexOf(text)); }
    // Looks up a clear-menu action by its exact caption; returns null if none matches, and the
    // caller asserts on that.
    QAction* clearItem(const QString& caption)
    {
        for (QAction* a : f()->ClearMenu->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
};

TEST_F(PunktyAdresoweWindow, LocalityWithoutStreetsListsItsPointsAndEnterAddsTheLastOne)
{
    QStringList points, streets;
    int afterEnter = -1, rowAfterEnter = -1, afterAll = -1;
    QString counters;
    bool refreshed = false;
    m_answer = mrYes;
    ASSERT_TRUE(open(
        [&] {
            // On first show the cascade selects the first item at each level, so the commune is
            // Krzyżanów, which has no streets.
            EXPECT_EQ(f()->ListBox1->currentItem()->text(), QStringLiteral("ŁÓDZKIE (10)"));
            EXPECT_EQ(f()->ListBox3->currentItem()->text(),
                      QStringLiteral("Krzyżanów - gmina wiejska - (022)"));
            streets = ListItems(f()->ListBox4);
            points = ListItems(f()->ListBox7);
            // Enter on row 1 adds only point "12", and the selection stays on it.
            f()->ListBox7->setCurrentRow(1);
            f()->ListBox7->setFocus();
            QTest::keyClick(f()->ListBox7, Qt::Key_Return);
            afterEnter = rows();
            rowAfterEnter = f()->ListBox7->currentRow();
            // AddAll then adds the other point, so two rows in total.
            QTest::mouseClick(f()->PointButtons.AddAll, Qt::LeftButton);
            afterAll = rows();
            counters = QStringList({f()->Label13->text(), f()->Label14->text(), f()->Label15->text(),
                                    f()->Label16->text()})
                           .join(QLatin1Char('/'));
            QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
        },
        [&] { refreshed = true; }));
    EXPECT_TRUE(streets.isEmpty());
    EXPECT_EQ(points, QStringList({QStringLiteral("10"), QStringLiteral("12")}));
    EXPECT_EQ(afterEnter, 1);
    EXPECT_EQ(rowAfterEnter, 1) << "the last item stays selected";
    EXPECT_EQ(afterAll, 2);
    EXPECT_EQ(counters, QStringLiteral("2/2/2/2"));
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(rows(), 2);
    // Only the save question was asked, and the commit wrote exactly one log entry.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(
                              "Czy chcesz zapisać dodane Punkty adresowe zasiegów w bazie programu?")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Uzgodnienie punktów adresowych dla SIDUSIS zatwierdzone%")}),
              1);
}

TEST_F(PunktyAdresoweWindow, StreetsOfTwoMediaAndTheCountyQuestion)
{
    QStringList idsWhileOpen;
    int afterNo = -1;
    m_answer = mrYes;
    ASSERT_TRUE(open([&] {
        select(f()->ListBox3, QStringLiteral("Kutno - gmina miejska - (011)"));
        select(f()->ListBox4, QStringLiteral("ul. Henryka Sienkiewicza -  (20001)"));
        // The second AddOne replaces the first three fibre rows instead of adding three more.
        QTest::mouseClick(f()->StreetButtons.AddOne, Qt::LeftButton);
        QTest::mouseClick(f()->StreetButtons.AddOne, Qt::LeftButton);
        // Switching the medium to radio resets the technology to its default, LTE.
        f()->ComboBox1->setCurrentText(kRadio);
        EXPECT_EQ(f()->ComboBox2->currentText(), QStringLiteral("LTE"));
        QTest::mouseClick(f()->StreetButtons.AddOne, Qt::LeftButton);
        f()->ComboBox1->setCurrentText(kFibre);
        // RemoveAll with fibre selected removes only the fibre rows, leaving the three radio rows.
        QTest::mouseClick(f()->StreetButtons.RemoveAll, Qt::LeftButton);
        idsWhileOpen =
            S()->GetQueryValuesAsList(QStringLiteral("select PA_IDZASIEGU from PaDodane order by 1"));
        // Answering No to the county question adds nothing, so the row count stays at 3.
        m_answer = mrNo;
        QTest::mouseClick(f()->CountyButtons.AddAll, Qt::LeftButton);
        afterNo = rows();
        m_answer = mrYes;
        f()->grab().save(TestOutputDir(QStringLiteral("teryt-windows")) +
                         QStringLiteral("/PunktyAdresowe.png"));
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    EXPECT_EQ(idsWhileOpen, QStringList({QStringLiteral("ID_FWA_1002011_976712_20001_1"),
                                         QStringLiteral("ID_FWA_1002011_976712_20001_2"),
                                         QStringLiteral("ID_FWA_1002011_976712_20001_3A")}));
    EXPECT_EQ(afterNo, 3);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Czy chcesz dodać punkty adresowe z całego powiatu?")));
}

TEST_F(PunktyAdresoweWindow, ClearingThenCancelBringsTheRowsBack)
{
    // Six fibre points and one Tauron row are committed before the window opens.
    PaChangePoints(S(), QStringLiteral("GMINA_ALL"), QStringLiteral("+"), sienkiewicza(), medium(kFibre));
    S()->ExecQuery(QStringLiteral("insert into PaDodaneTauron (PA_IDZASIEGU) values ('t1')"));
    int whileOpen = -1, tauronWhileOpen = -1;
    QString summary;
    m_answer = mrYes;
    EXPECT_FALSE(open([&] {
        QAction* all = clearItem(QStringLiteral("Wyczyść wszytkie bazy PA"));
        ASSERT_TRUE(all);
        // The clear empties PaDodane and PaDodaneTauron within the window's pending changes;
        // BitBtn1 then discards those changes, and both tables get their rows back.
        all->trigger();
        whileOpen = rows();
        tauronWhileOpen = rows("PaDodaneTauron");
        summary = f()->Label7->text();
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    EXPECT_EQ(whileOpen, 0);
    EXPECT_EQ(tauronWhileOpen, 0);
    EXPECT_EQ(summary, QStringLiteral("Ilość PA w bazie: 0"));
    EXPECT_EQ(rows(), 6);
    EXPECT_EQ(rows("PaDodaneTauron"), 1);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Czy chcesz usunąć wszytkie dodane punkty adresowe?")});
}

// Another workstation edits coverage points while the window has changes of
// its own: it does not wait for the window, and "Zapisz" writes the window's
// additions and removals beside what the other workstation committed, or,
// when the other workstation changed or deleted a point the window removes,
// refuses the whole batch and names the point.
class PunktyAdresoweBesideAnotherDesk : public PunktyAdresoweWindow
{
protected:
    void SetUp() override
    {
        PunktyAdresoweWindow::SetUp();
        if (HasFatalFailure()) return;
        desk = std::make_unique<TOtherWorkstation>(QStringLiteral("desk2"), DatabaseName());
        // The other desk's lock wait is capped, so if the window held locks, commitElsewhere would
        // report an error rather than hang the test.
        desk->WaitForLocksAtMost(2);
        // Fibre over the whole county: Sienkiewicza's three points and three others.
        PaChangePoints(S(), QStringLiteral("GMINA_ALL"), QStringLiteral("+"), sienkiewicza(), medium(kFibre));
    }
    void TearDown() override
    {
        desk.reset();
        PunktyAdresoweWindow::TearDown();
    }
    // Commits one statement in a transaction of its own on the other desk; a database error
    // becomes a test failure and returns false.
    bool commitElsewhere(const QString& sql)
    {
        try {
            TTransactionGuard tx(desk->session.get());
            desk->session->ExecQuery(sql);
            tx.commit();
            return true;
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.Message().toStdString();
            return false;
        }
    }
    // Sienkiewicza changes from fibre to radio, then the other desk does its part.
    bool changeMediumWhile(const std::function<void()>& elsewhere)
    {
        m_answer = mrYes;
        return open([&] {
            select(f()->ListBox3, QStringLiteral("Kutno - gmina miejska - (011)"));
            select(f()->ListBox4, QStringLiteral("ul. Henryka Sienkiewicza -  (20001)"));
            f()->ComboBox1->setCurrentText(kFibre); // the last closing's medium comes back
            // Removes the street's three fibre points, then adds them as radio points.
            QTest::mouseClick(f()->StreetButtons.RemoveOne, Qt::LeftButton);
            f()->ComboBox1->setCurrentText(kRadio);
            QTest::mouseClick(f()->StreetButtons.AddOne, Qt::LeftButton);
            // No transaction is open while the window edits, which is why the other desk's
            // statements are not blocked.
            EXPECT_FALSE(S()->InTransaction());
            elsewhere();
            QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
        });
    }
    // The where text is pasted into the SQL as is; callers pass only fixed literal conditions.
    QStringList ids(const char* where)
    {
        return S()->GetQueryValuesAsList(
            QStringLiteral("select PA_IDZASIEGU from PaDodane where %1 order by 1")
                .arg(QLatin1String(where)));
    }

    std::unique_ptr<TOtherWorkstation> desk;
};

TEST_F(PunktyAdresoweBesideAnotherDesk, OtherDeskDoesNotWaitAndZapiszWritesBesideIt)
{
    ASSERT_TRUE(changeMediumWhile([&] {
        EXPECT_TRUE(
            commitElsewhere(QStringLiteral("update PaDodane set PA_DOWNLINK=300 where PA_ULIC<>20001")));
        EXPECT_TRUE(commitElsewhere(
            QStringLiteral("delete from PaDodane where PA_ULIC<>20001 order by PA_INDEX desc limit 1")));
        // Under the key the window's first new point has in its copy.
        EXPECT_TRUE(commitElsewhere(QStringLiteral(
            "insert into PaDodane (PA_IDZASIEGU, PA_MEDIUM, PA_TECHNOLOGIA) values ('ID_INNE_1', '', '')")));
    }));
    EXPECT_EQ(ids("PA_ULIC=20001"), QStringList({QStringLiteral("ID_FWA_1002011_976712_20001_1"),
                                                 QStringLiteral("ID_FWA_1002011_976712_20001_2"),
                                                 QStringLiteral("ID_FWA_1002011_976712_20001_3A")}));
    // Of the three other fibre points, the other desk deleted one and two remain.
    EXPECT_EQ(ids("PA_ULIC<>20001 and PA_IDZASIEGU like 'ID_SWD%'").size(), 2);
    EXPECT_EQ(ids("PA_DOWNLINK=300").size(), 2) << "the other desk's change stays";
    EXPECT_EQ(ids("PA_IDZASIEGU='ID_INNE_1'").size(), 1) << "the other desk's point stays";
    // Six rows: three radio points, two fibre points and the other desk's point.
    EXPECT_EQ(rows(), 6);
    // The new radio points received keys distinct from ID_INNE_1's, even though that row took the
    // key the window's copy expected.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(distinct PA_INDEX) from PaDodane")),
              6);
}

TEST_F(PunktyAdresoweBesideAnotherDesk, PointChangedOrDeletedElsewhereRefusesTheWholeBatch)
{
    const struct
    {
        const char* rule;
        const char* elsewhere;
    } cases[] = {
        {"a removed point changed", "update PaDodane set PA_DOWNLINK=300 where PA_NR_PORZADKOWY='2' and "
                                    "PA_ULIC=20001"},
        {"a removed point deleted", "delete from PaDodane where PA_NR_PORZADKOWY='2' and PA_ULIC=20001"},
        // Text columns compare without regard to case: that alone is a change too.
        {"a removed point's medium changed in case only",
         "update PaDodane set PA_MEDIUM=upper(PA_MEDIUM) where PA_NR_PORZADKOWY='2' and PA_ULIC=20001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PaDodane"));
        // Each case restarts from the six fibre points.
        PaChangePoints(S(), QStringLiteral("GMINA_ALL"), QStringLiteral("+"), sienkiewicza(), medium(kFibre));
        TMD::ClearRecorded();
        EXPECT_FALSE(
            changeMediumWhile([&] { EXPECT_TRUE(commitElsewhere(QString::fromUtf8(c.elsewhere))); }));
        // Exactly one refusal is shown, and it names the table and ID of point 2.
        const QStringList refusals = Messages().filter(QStringLiteral("Punktów adresowych nie zapisano"));
        ASSERT_EQ(refusals.size(), 1) << Messages().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(refusals[0].contains(QStringLiteral("PaDodane ID_SWD_1002011_976712_20001_2)")))
            << refusals[0].toStdString();
        // Nothing of the batch: the other fibre points stay, no radio point came.
        EXPECT_EQ(ids("PA_ULIC=20001 and PA_NR_PORZADKOWY<>'2'"),
                  QStringList({QStringLiteral("ID_SWD_1002011_976712_20001_1"),
                               QStringLiteral("ID_SWD_1002011_976712_20001_3A")}));
        EXPECT_TRUE(ids("PA_IDZASIEGU like 'ID_FWA%'").isEmpty());
        // After the refusal, no transaction is left open on the window's session.
        EXPECT_FALSE(S()->InTransaction());
    }
}

// An import replaces a point under its own key (the wholesale lists key by
// line) with one that differs only in the letters' case: "Zapisz" writes it.
TEST_F(PunktyAdresoweBesideAnotherDesk, PointReplacedByOneDifferingInCaseIsWritten)
{
    {
        // The draft is taken before the edit, so the later "3a" row counts as a replacement when
        // the draft is written.
        TPaDraft draft(S());
        S()->ExecQuery(
            QStringLiteral("update PaDodane set PA_NR_PORZADKOWY='3a' where PA_NR_PORZADKOWY='3A'"));
        draft.EndEditing();
        TTransactionGuard tx(S());
        draft.Write();
        tx.commit();
    }
    // Only "3a" remains: the row that differs in case alone was written, not refused.
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select PA_NR_PORZADKOWY from PaDodane where PA_NR_PORZADKOWY like '3%'")),
              QStringList{QStringLiteral("3a")});
}

TEST_F(PunktyAdresoweWindow, SettingsComeBackOnTheNextShow)
{
    EXPECT_FALSE(open([&] {
        f()->ComboBox1->setCurrentText(kRadio);
        f()->ComboBox2->setCurrentText(QStringLiteral("NR SA"));
        f()->ComboBox3->setCurrentText(QStringLiteral("20 Mb/s"));
        f()->CheckBox1->setChecked(true);
        f()->CheckBox2->setChecked(false);
        f()->RadioTeoretyczny->setChecked(true);
        f()->CheckBox4->setChecked(true);
        f()->Edit1->setText(QStringLiteral("10235"));
        f()->ListBox3->setCurrentRow(1);
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    // The closing with BitBtn1 still saved the settings; the technology is stored per operator
    // under PA_2.
    EXPECT_EQ(ReadIniString(OperatorId, QStringLiteral("PA_2"), QString()), QStringLiteral("NR SA"));
    QStringList seen;
    EXPECT_FALSE(open([&] {
        seen << f()->ComboBox1->currentText() << f()->ComboBox2->currentText()
             << f()->ComboBox3->currentText() << f()->ComboBox4->currentText()
             << QString::number(f()->CheckBox1->isChecked()) << QString::number(f()->CheckBox2->isChecked())
             << QString::number(f()->RadioTeoretyczny->isChecked())
             << QString::number(f()->CheckBox4->isChecked()) << f()->Edit1->text()
             << f()->ListBox3->currentItem()->text() << f()->ListBox5->currentItem()->text();
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    EXPECT_EQ(seen, QStringList({kRadio, QStringLiteral("NR SA"), QStringLiteral("20 Mb/s"),
                                 QStringLiteral("100 Mb/s"), QStringLiteral("1"), QStringLiteral("0"),
                                 QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("10235"),
                                 QStringLiteral("Kutno - gmina miejska - (011)"),
                                 QStringLiteral("Kutno -  (0976712)")}));
}

// A null hook leads to a message naming the missing import; the GML hook adds the four points of
// locality 976712 through the ZEW scope.
TEST_F(PunktyAdresoweWindow, ImportsGoThroughTheirHooksOrReportTheMissingPart)
{
    RegistersHooks().importPaFromUsers = nullptr;
    int addedByHook = -1;
    RegistersHooks().importPaGml = [&](TFormPunktyAdresowe& w) {
        addedByHook = int(w.ChangePointsEx(QStringLiteral("ZEW"), QStringLiteral("+"),
                                           QStringLiteral("where simc=:p1"), {976712})
                              .Added);
    };
    QString summary;
    EXPECT_FALSE(open([&] {
        // SpeedButtonEx7 runs the GML hook, and SpeedButtonEx8 runs the hook that is null here.
        QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
        summary = f()->Label7->text();
        QTest::mouseClick(f()->SpeedButtonEx8, Qt::LeftButton);
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    EXPECT_EQ(addedByHook, 4);
    EXPECT_EQ(summary, QStringLiteral("Ilość PA w bazie: 4"));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("Importuj z tabeli klientów")));
    // BitBtn1 discards the imported rows, so nothing reaches PaDodane.
    EXPECT_EQ(rows(), 0) << "cancelled";
}

TEST_F(PunktyAdresoweWindow, AnImportsBalanceRunStartsOnlyAfterTheCommit)
{
    AddAddress(QStringLiteral("Kutno"), QStringLiteral("Polna"));
    RegistersHooks().importPaGml = [](TFormPunktyAdresowe& w) { w.RequestBalanceRunAfterCommit(); };
    int runningWhileOpen = -1;
    m_answer = mrYes;
    ASSERT_TRUE(open([&] {
        QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
        // The requested balance run does not start while the window is still open.
        runningWhileOpen = TSaldoBazy::Running();
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    EXPECT_EQ(runningWhileOpen, 0);
    // Waits up to 20000 ms for the balance runs to finish.
    ASSERT_TRUE(TSaldoBazy::WaitAll(20000));
    EXPECT_EQ(rows("UserdbAdd"), 1) << "the run for every subscriber rebuilt the cache";

    // The next opening starts without the request.
    RegistersHooks().importPaGml = nullptr;
    S()->ExecQuery(QStringLiteral("delete from UserdbAdd"));
    ASSERT_TRUE(open([&] { QTest::mouseClick(f()->OkBtn, Qt::LeftButton); }));
    ASSERT_TRUE(TSaldoBazy::WaitAll(20000));
    // The request does not carry over to the next opening, so no run rebuilds the cache.
    EXPECT_EQ(rows("UserdbAdd"), 0);
}

TEST_F(PunktyAdresoweWindow, WithoutTheRegisterTheEntryWarnsAndOpensNothing)
{
    Data->TerytAvailable = false;
    // Without the register, the entry only warns and returns false.
    EXPECT_FALSE(EditCoveragePoints());
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana")});
}

} // namespace
