// The upgrade path: repeated runs, an old database, interrupted runs.
#include "tests/schema/SchemaFixture.h"

#include "core/DbIni.h"
#include "core/Query.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "tests/support/LedgerCheck.h"
#include "tests/support/OtherWorkstation.h"

#include <QScopeGuard>
#include <atomic>
#include <thread>

namespace {

const QString kOldShape = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/schema/old_shape.sql");

bool isViewStatement(const QString& sql)
{
    return sql.startsWith(QLatin1String("CREATE OR REPLACE VIEW")) ||
           sql.startsWith(QLatin1String("DROP VIEW"));
}

} // namespace

TEST_F(SchemaTest, SecondForcedRunChangesNothingButTheViews)
{
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    UpgradeSchema(nullptr);
    const QStringList columns = Columns(), tables = Tables(), indexes = Indexes(), views = ViewDefinitions(),
                      triggers = Triggers();

    SchemaStatementLog().clear();
    UpgradeSchema(nullptr);
    QStringList other;
    for (const QString& sql : SchemaStatementLog())
        if (!isViewStatement(sql)) other << sql;
    EXPECT_EQ(other, QStringList());
    EXPECT_EQ(Columns(), columns);
    EXPECT_EQ(Tables(), tables);
    EXPECT_EQ(Indexes(), indexes);
    EXPECT_EQ(ViewDefinitions(), views);
    EXPECT_EQ(Triggers(), triggers);
}

// The upgrade of an early database ends with the tables and columns of a new one.
TEST_F(SchemaTest, OldShapeUpgradedMatchesAFirstStart)
{
    PlantedLedger("L", "an old database's links to invoices it does not hold");
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList freshTables = Tables();
    const QStringList freshColumns = Columns();
    // Start again on the old database in the same test database.
    S()->ExecQuery(QStringLiteral("DROP DATABASE `%1`").arg(DatabaseName()));
    S()->ExecQuery(QStringLiteral("CREATE DATABASE `%1` COLLATE utf8mb3_polish_ci").arg(DatabaseName()));
    S()->ExecQuery(QStringLiteral("USE `%1`").arg(DatabaseName()));
    UpgradeFrom(kOldShape);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(Tables(), freshTables);
    EXPECT_EQ(Columns(), freshColumns);
    QStringList views = Views(), expected = kUpgradeViews;
    std::sort(views.begin(), views.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(views, expected);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.14001"));
}

TEST_F(SchemaTest, OldShapeUpgradeCarriesTheDataOver)
{
    PlantedLedger("L", "an old database's links to invoices it does not hold");
    UpgradeFrom(kOldShape);
    ASSERT_FALSE(HasFatalFailure());
    // Values of replaced columns move to their successors.
    EXPECT_EQ(Value(QStringLiteral("select UM_DATAZAWARCIA from Umowy where UM_INDEX=1")),
              QStringLiteral("2020-02-28"));
    EXPECT_EQ(Value(QStringLiteral("select U_KOR_NAZWA from Userdb where U_INDEX=1")),
              QStringLiteral("Anna Kowalska, ul. Krótka 2, 00-002 Warszawa"));
    EXPECT_EQ(Value(QStringLiteral("select O_DATADODANIA from Oplaty where O_INDEX=1")),
              QStringLiteral("2021-05-10"));
    EXPECT_EQ(
        S()->GetQueryValuesAsList(QStringLiteral("select concat(OR_DATAROZLICZENIA, ' ', OR_SPOZNIENIE) from "
                                                 "OplatyRozliczenia order by OR_INDEX")),
        (QStringList{"2021-05-10 9", "2021-05-10 0"}));
    // Existing rows take the defaults of the new columns.
    EXPECT_EQ(
        S()->GetQueryValuesAsList(QStringLiteral("select concat_ws(' ', U_PODMIOT, U_USL_INTERNET, U_USL_TV, "
                                                 "U_USL_TELEFON, U_USL_RADIO) from Userdb order by U_INDEX")),
        (QStringList{"1 1 0 0 0", "1 1 0 0 0"}));
    EXPECT_EQ(Value(QStringLiteral(
                  "select concat(MIKROTIK_BLOKOWANIUP, '/', MIKROTIK_TYPKOLEJKIGLOWNEJ) from MTRouter")),
              QStringLiteral("16/sfq"));
    EXPECT_EQ(Value(QStringLiteral("select ZS_DATAREJESTRACJI from ZleceniaSerwisowe")),
              QStringLiteral("2021-04-01"));
    EXPECT_EQ(Value(QStringLiteral("select M_UWAGI from Mac")), QStringLiteral("antena na dachu"));
    // The first run of the node group drops the stored device-grid layouts, foreign nodes and interface
    // groups.
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select MB_NAZWA from MagazynBlob")),
              QStringList{"logo.zip"});
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select W_IDENTYFIKATOR from Wezly")),
              QStringList{"W1"});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from GrupyInterfejsow")), 0);
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW INDEX FROM Umowy WHERE Key_name='UM_NUMER'")));
    // Settings: the portal folder is one path now; a stored 0 stays.
    EXPECT_EQ(ReadIniString(0, QStringLiteral("vOVE_Kat"), QString()), QStringLiteral("klienci/dane"));
    for (const char* k : {"vOVE_Kat1", "vOVE_Kat2", "vOVE_Kat3"})
        EXPECT_EQ(ReadIniString(0, QString::fromLatin1(k), QStringLiteral("?")), QString()) << k;
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), -1), 0);
    // Statistics hold sums of money with their decimals.
    S()->ExecQuery(QStringLiteral("insert into Stat set ST_NAZWA=:p1, ST_WARTOSC=:p2"),
                   {QStringLiteral("saldo"), QStringLiteral("1234.56")});
    EXPECT_EQ(Value(QStringLiteral("select ST_WARTOSC from Stat where ST_NAZWA='saldo'")),
              QStringLiteral("1234.56"));
    EXPECT_EQ(Value(QStringLiteral("select ST_WARTOSC from Stat where ST_NAZWA='uzytkownicyall'")),
              QStringLiteral("2.00"));
}

// A run that stopped after a group's guard column: the next run completes the group.
TEST_F(SchemaTest, InterruptedGroupsCompleteAtTheNextRun)
{
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList columns = Columns(), indexes = Indexes();
    // Group 18 (guard UM_CZYANEKS), group 24 (an index), group 43 (a type change after its guard),
    // group 30 (outer group, guard column added last) and a KSeF column.
    S()->ExecQuery(QStringLiteral("ALTER TABLE Umowy DROP COLUMN UM_ANEKSOPIS"));
    S()->ExecQuery(QStringLiteral("ALTER TABLE MTRouter DROP COLUMN MIKROTIK_WYSLIJPPPOE"));
    S()->ExecQuery(QStringLiteral("ALTER TABLE Mac DROP INDEX M_MAC2"));
    S()->ExecQuery(QStringLiteral("ALTER TABLE Stat MODIFY ST_WARTOSC VARCHAR(200) NOT NULL"));
    S()->ExecQuery(QStringLiteral("ALTER TABLE Wezly DROP COLUMN W_EX_KRS"));
    S()->ExecQuery(QStringLiteral("ALTER TABLE Fvk DROP COLUMN FVK_KOR_JST"));
    UpgradeSchema(nullptr);
    EXPECT_EQ(Columns(), columns);
    // The index comes back under the name the upgrade gives it.
    EXPECT_TRUE(SchemaIndexOnColumn(QStringLiteral("Mac"), QStringLiteral("M_MAC2")));
    EXPECT_EQ(Indexes().size(), indexes.size());
}

TEST_F(SchemaTest, LeftoverViewsAreDroppedButTablesStartingWithVStay)
{
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    S()->ExecQuery(QStringLiteral("CREATE TABLE vTabela (x int) ENGINE = InnoDB"));
    S()->ExecQuery(QStringLiteral("INSERT INTO vTabela VALUES (7)"));
    S()->ExecQuery(QStringLiteral("CREATE OR REPLACE VIEW vSiis AS select * from Wezly limit 1"));
    const QString made =
        S()->GetQueryValueAsString(QStringLiteral("select VIEW_DEFINITION from information_schema.VIEWS "
                                                  "where TABLE_SCHEMA=DATABASE() and TABLE_NAME='vSiis'"));
    UpgradeSchema(nullptr);
    EXPECT_EQ(Value(QStringLiteral("select x from vTabela")), QStringLiteral("7"));
    EXPECT_FALSE(Views().contains(QStringLiteral("vSiis")));
    EXPECT_EQ(Views().size(), kUpgradeViews.size());
    // The office may have made it: what went is in the log, whole, in parts.
    EXPECT_EQ(
        Value(QStringLiteral("select count(*) from Log where LOG_OPIS like '%usuwa widok vSiis, którego "
                             "ta wersja programu nie używa%'")),
        QStringLiteral("1"));
    // Each line: "<operator> : Definicja widoku vSiis (i/n): <part> (<adapter>)".
    QString definition;
    for (const QString& line :
         S()->GetQueryValuesAsList(QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like '%Definicja "
                                                  "widoku vSiis (%' order by LOG_INDEX"))) {
        const QString rest = line.mid(line.indexOf(QStringLiteral("): ")) + 3);
        definition += rest.left(rest.lastIndexOf(QStringLiteral(" (")));
    }
    EXPECT_FALSE(made.isEmpty());
    EXPECT_EQ(definition, made);
}

// An operator with a long login upgrading: each row of a dropped view's
// definition still fits the log whole, so the view can be made again.
TEST_F(SchemaTest, ADroppedViewsDefinitionReachesTheLogWholeWhateverTheLogin)
{
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    const QString savedLogin = OperatorLogin;
    OperatorLogin = QString(100, QLatin1Char('o'));
    const auto restore = qScopeGuard([&] { OperatorLogin = savedLogin; });
    S()->ExecQuery(QStringLiteral("CREATE OR REPLACE VIEW vWlasnyZestawienieKlientow AS select U_INDEX, "
                                  "U_NAZWISKO, U_IMIE, U_ADR_POCZTA, U_ADR_KOD from Userdb where U_NAZWISKO "
                                  "like 'Kowal%' and U_ADR_POCZTA in ('Kraków', 'Wrocław', 'Gdańsk')"));
    const QString made =
        S()->GetQueryValueAsString(QStringLiteral("select VIEW_DEFINITION from information_schema.VIEWS "
                                                  "where TABLE_SCHEMA=DATABASE() and TABLE_NAME=:p1"),
                                   {QStringLiteral("vWlasnyZestawienieKlientow")});
    UpgradeSchema(nullptr);
    QString definition;
    for (const QString& line : S()->GetQueryValuesAsList(
             QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like '%Definicja widoku "
                            "vWlasnyZestawienieKlientow (%' order by LOG_INDEX"))) {
        const QString rest = line.mid(line.indexOf(QStringLiteral("): ")) + 3);
        EXPECT_TRUE(rest.endsWith(QLatin1Char(')'))) << line.toStdString();
        definition += rest.left(rest.lastIndexOf(QStringLiteral(" (")));
    }
    EXPECT_FALSE(made.isEmpty());
    EXPECT_EQ(definition, made);
}

TEST_F(SchemaTest, PortalFolderPartsMergeIntoOnePath)
{
    LoadSchema();
    ASSERT_FALSE(HasFatalFailure());
    struct Case
    {
        const char *k1, *k2, *k3, *merged;
    };
    const Case cases[] = {
        {"a", "", "c", "a/c"}, {"a", "b", "c", "a/b/c"}, {"a", "", "", "a"}, {"", "b", "c", "old"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merged);
        WriteIniString(0, QStringLiteral("vOVE_Kat"), QStringLiteral("old"));
        WriteIniString(0, QStringLiteral("vOVE_Kat1"), QString::fromUtf8(c.k1));
        WriteIniString(0, QStringLiteral("vOVE_Kat2"), QString::fromUtf8(c.k2));
        WriteIniString(0, QStringLiteral("vOVE_Kat3"), QString::fromUtf8(c.k3));
        UpgradeSchema(nullptr);
        EXPECT_EQ(ReadIniString(0, QStringLiteral("vOVE_Kat"), QString()), QString::fromUtf8(c.merged));
        // Nothing is merged when the first part is empty: the parts stay as they were.
        const bool merged = *c.k1 != 0;
        EXPECT_EQ(ReadIniString(0, QStringLiteral("vOVE_Kat3"), QString()),
                  merged ? QString() : QString::fromUtf8(c.k3));
    }
}

// Another workstation reads every view in a loop while this one upgrades the
// schema three times: the views are replaced in place, so not one read fails.
TEST_F(SchemaTest, ViewsStayReadableForAnotherWorkstationThroughUpgrades)
{
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    TOtherWorkstation other(QStringLiteral("viewreader"), DatabaseName());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, failures{0};
    QString firstError;
    std::thread reader([&] {
        // At least one full round after the last upgrade, so every view is read after it too.
        int roundsAfter = 0;
        while (!stop || roundsAfter++ < 1) {
            for (const QString& view : kUpgradeViews) {
                try {
                    other.session->GetQueryValueAsString(
                        QStringLiteral("select count(*) from `%1`").arg(view));
                    ++reads;
                } catch (const std::exception& e) {
                    if (failures++ == 0) firstError = QString::fromUtf8(e.what());
                }
            }
        }
    });
    for (int i = 0; i < 3; ++i)
        UpgradeSchema(nullptr);
    // Reads made while the upgrades ran, not only the round after them.
    const int readsDuringUpgrades = reads;
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0) << firstError.toStdString();
    EXPECT_GT(readsDuringUpgrades, 2 * int(kUpgradeViews.size()));
}

// Views the office made over the program's views (one not named like the
// program's) are still there and readable after the upgrade replaced the
// views under them.
TEST_F(SchemaTest, TheOfficesViewsOverTheProgramsViewsSurviveTheUpgrade)
{
    FirstStart();
    ASSERT_FALSE(HasFatalFailure());
    S()->ExecQuery(QStringLiteral("insert into Userdb (U_NRKLIENTA, U_NAZWISKO, U_LOGIN) values (7, 'Nowak', "
                                  "'vove00007')"));
    const struct
    {
        const char* name;
        const char* definition;
    } views[] = {{"raport_loginy", "select U_NRKLIENTA, U_LOGIN from vUserdb"},
                 {"raport_faktury", "select count(*) as ile from vFvLista"}};
    for (const auto& v : views)
        S()->ExecQuery(
            QStringLiteral("CREATE VIEW %1 AS %2").arg(QLatin1String(v.name), QLatin1String(v.definition)));
    UpgradeSchema(nullptr);
    EXPECT_EQ(Value(QStringLiteral("select U_LOGIN from raport_loginy where U_NRKLIENTA=7")),
              QStringLiteral("vove00007"));
    EXPECT_EQ(Value(QStringLiteral("select ile from raport_faktury")), QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from Log where LOG_OPIS like '%raport_%'")),
              QStringLiteral("0"));
    for (const auto& v : views)
        S()->ExecQuery(QStringLiteral("DROP VIEW %1").arg(QLatin1String(v.name)));
}
