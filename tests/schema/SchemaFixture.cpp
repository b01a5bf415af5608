/*
 * Provides the schema test fixture and its read-back helpers. SetUp prepares the test database
 * through DbTest, points the program folder and the data source entry at it, and empties the
 * schema statement log, and TearDown puts the saved data source settings back. FirstStart and
 * UpgradeFrom bring a database to the current schema by loading a starting script, running
 * UpgradeSchema and then installing the history triggers. The listing helpers read
 * information_schema into one string per object, ordered by name, so a test can take a snapshot,
 * change the database and compare whole lists. Value and Count read single results for the checks.
 */
#include "tests/schema/SchemaFixture.h"

#include "core/Query.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"

// Every base table name kept in one list; the entries are not in name order, so comparing them
// with a name-ordered listing needs a sort first.
const QStringList kCatalogueTables = {"INI",
                                      "Operator",
                                      "Log",
                                      "MagazynBlob",
                                      "MagazynBlob2",
                                      "Stat",
                                      "StatSaldo",
                                      "Szablony",
                                      "Multiszablon",
                                      "MultiszablonPozycje",
                                      "Podmioty",
                                      "UserdbAdd",
                                      "WyslaneEmail",
                                      "Userdb",
                                      "UserUwagi",
                                      "Umowy",
                                      "ZleceniaSerwisowe",
                                      "UserFvPozycje",
                                      "Grupy",
                                      "GrupyInf",
                                      "FormyPlatnosci",
                                      "TypLacza",
                                      "TypUrzadzenia",
                                      "RodzajUrzadzenia",
                                      "Autoryzacja",
                                      "Profil",
                                      "Interface",
                                      "Wan",
                                      "Uslugi",
                                      "Taryfy",
                                      "ListaSieci",
                                      "Fv",
                                      "FvPozycje",
                                      "Fvk",
                                      "FvkPozycje",
                                      "Pz",
                                      "PzPozycje",
                                      "Nota",
                                      "NotaPozycje",
                                      "Oplaty",
                                      "OplatyRozliczenia",
                                      "SaldoZO",
                                      "Oplaty_hist",
                                      "PlatnosciMasowe",
                                      "PmMD5",
                                      "OplatyVove",
                                      "FvKsef",
                                      "FvkKsef",
                                      "Ksef",
                                      "FvKsefPobrane",
                                      "KsefSynchronizacja",
                                      "KsefLimity",
                                      "Wezly",
                                      "GrupyInterfejsow",
                                      "Infrastruktura",
                                      "Infrastruktura_hist",
                                      "InfraNotatki",
                                      "Mac",
                                      "Mac_hist",
                                      "MTRouter",
                                      "MTconf",
                                      "IntruxRouter",
                                      "Skrypty",
                                      "HazardDomeny",
                                      "PingInfra",
                                      "terc",
                                      "simc",
                                      "ulic",
                                      "wmrodz",
                                      "pa",
                                      "pa_woj",
                                      "PaDodane",
                                      "PaDodaneTauron",
                                      "PaDodaneFiberhost",
                                      "PaDodaneNexera",
                                      "UserRachunki"};

// Views a finished upgrade leaves in the database. Views() returns names ordered by name while
// this list is not, so OldShapeUpgradedMatchesAFirstStart sorts both before comparing, and
// LeftoverViewsAreDroppedButTablesStartingWithVStay compares only the counts.
const QStringList kUpgradeViews = {"vUmowyLista",
                                   "vFvLista",
                                   "vFvkLista",
                                   "vPzLista",
                                   "vListaNierozliczonychDokumentow",
                                   "vListaDokumentow",
                                   "vOplatyLista",
                                   "vOplatyVove",
                                   "vUserdb",
                                   "vWezly",
                                   "vPaDodane",
                                   "vFvKsefPobrane",
                                   "vPodmioty",
                                   "vZleceniaLista",
                                   "vMac",
                                   "vMac_hist",
                                   "vInfrastruktura",
                                   "vNotyLista",
                                   "vKsef",
                                   "vPaDodaneTauron",
                                   "vPaDodaneNexera",
                                   "vPaDodaneFiberhost"};

void SchemaTest::SetUp()
{
    // The base fixture runs first, because every step below works on the database it prepares.
    DbTest::SetUp();
    // A fatal failure there leaves no usable database, so the rest of the setup is skipped rather
    // than adding failures of its own.
    if (HasFatalFailure()) return;
    // The program folder comes from the build's binary directory macro, so the code under test
    // finds its files beside the built program.
    SetProgramFolder(QStringLiteral(ORLIX_BIN_DIR));
    // The log is emptied so that each test sees only the statements it caused itself.
    SchemaStatementLog().clear();
    // ImportSqlFile takes its connection from the data source entry: point one at this test's database.
    ASSERT_TRUE(PointTestDataSource(DatabaseName(), m_odbcDir, m_savedOdbcIni));
}

void SchemaTest::TearDown()
{
    // Undoes SetUp in reverse order: the saved data source settings come back before the base
    // fixture tears the database down.
    RestoreOdbcIni(m_savedOdbcIni);
    DbTest::TearDown();
}

void SchemaTest::FirstStart(bool realScript)
{
    // With realScript the shipped orlix6.sql is loaded; otherwise LoadSchema builds the starting
    // schema.
    if (realScript)
        RunScript(QStringLiteral(ORLIX_SOURCE_DIR "/sql/orlix6.sql"));
    else
        LoadSchema();
    // The upgrade is skipped when loading failed fatally, since upgrading a half-loaded schema
    // would only add further failures.
    if (HasFatalFailure()) return;
    UpgradeSchema(nullptr);
    // The triggers are made after the upgrade, so they are created over the upgraded tables.
    CreateHistoryTriggers();
}

void SchemaTest::UpgradeFrom(const QString& script)
{
    // Loads a given starting script, such as the old_shape.sql of the upgrade tests, then takes
    // the same upgrade and trigger steps as FirstStart.
    RunScript(script);
    if (HasFatalFailure()) return;
    UpgradeSchema(nullptr);
    CreateHistoryTriggers();
}

QString SchemaTest::schemaOrCurrent(const QString& schema) const
{
    // An empty name stands for the test's own database, so Columns() with no argument reads the
    // current test schema.
    return schema.isEmpty() ? DatabaseName() : schema;
}

QStringList SchemaTest::Columns(const QString& schema) const
{
    // One line per column of base tables only; the join with TABLES keeps view columns out.
    // concat_ws skips NULL arguments, so a NULL default or collation is written as '-' to keep
    // every field in its place. The order by table and column name lets two snapshots compare line
    // by line.
    return S()->GetQueryValuesAsList(
        QStringLiteral(
            "select concat_ws(' | ', c.TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
            "coalesce(COLUMN_DEFAULT, '-'), EXTRA, coalesce(COLLATION_NAME, '-')) from "
            "information_schema.COLUMNS c join information_schema.TABLES t on "
            "t.TABLE_SCHEMA=c.TABLE_SCHEMA and t.TABLE_NAME=c.TABLE_NAME where c.TABLE_SCHEMA=:p1 and "
            "t.TABLE_TYPE='BASE TABLE' order by c.TABLE_NAME, COLUMN_NAME"),
        {schemaOrCurrent(schema)});
}

QStringList SchemaTest::Tables(const QString& schema) const
{
    // One line per base table with its engine and collation, so a change of either shows up in a
    // comparison.
    return S()->GetQueryValuesAsList(
        QStringLiteral(
            "select concat_ws(' | ', TABLE_NAME, ENGINE, TABLE_COLLATION) from information_schema.TABLES "
            "where TABLE_SCHEMA=:p1 and TABLE_TYPE='BASE TABLE' order by TABLE_NAME"),
        {schemaOrCurrent(schema)});
}

QStringList SchemaTest::Indexes(const QString& schema) const
{
    // Rows of STATISTICS are grouped into one line per index, with its columns joined in key order
    // by SEQ_IN_INDEX. For example, an index over A then B reads "T | I | 1 | A,B".
    return S()->GetQueryValuesAsList(
        QStringLiteral(
            "select concat_ws(' | ', TABLE_NAME, INDEX_NAME, NON_UNIQUE, group_concat(COLUMN_NAME order by "
            "SEQ_IN_INDEX)) from information_schema.STATISTICS where TABLE_SCHEMA=:p1 group by "
            "TABLE_NAME, INDEX_NAME, NON_UNIQUE order by TABLE_NAME, INDEX_NAME"),
        {schemaOrCurrent(schema)});
}

QStringList SchemaTest::Views(const QString& schema) const
{
    // View names only; unlike ViewDefinitions, these lists can be taken for any schema.
    return S()->GetQueryValuesAsList(QStringLiteral("select TABLE_NAME from information_schema.VIEWS where "
                                                    "TABLE_SCHEMA=:p1 order by TABLE_NAME"),
                                     {schemaOrCurrent(schema)});
}

QStringList SchemaTest::ViewDefinitions() const
{
    // The definition text follows each name, so a replaced view whose body changed no longer
    // matches an earlier snapshot.
    return S()->GetQueryValuesAsList(
        QStringLiteral("select concat(TABLE_NAME, ': ', VIEW_DEFINITION) from "
                       "information_schema.VIEWS where TABLE_SCHEMA=:p1 order by "
                       "TABLE_NAME"),
        {DatabaseName()});
}

QStringList SchemaTest::Triggers() const
{
    // Name, timing, event and watched table of each trigger in the test database; tests compare
    // both the count and the content.
    return S()->GetQueryValuesAsList(
        QStringLiteral(
            "select concat_ws(' | ', TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE) "
            "from information_schema.TRIGGERS where TRIGGER_SCHEMA=:p1 order by TRIGGER_NAME"),
        {DatabaseName()});
}

QString SchemaTest::Value(const QString& sql, const TArgs& args) const
{
    auto q = S()->OpenQuery(sql, args);
    // No row, or a NULL in the first field, both read as the string "NULL", so a check can compare
    // a missing value like any other text.
    if (q->IsEmpty() || q->Fields(0)->IsNull()) return QStringLiteral("NULL");
    // The first field's bytes are decoded as UTF-8 so that text with Polish letters compares
    // correctly.
    return QString::fromUtf8(q->Fields(0)->AsBytes());
}

int SchemaTest::Count(const QString& sql, const TArgs& args) const
{
    // The result is the first value of the query taken as an integer, which suits count(*) checks.
    return S()->GetQueryValueAsInteger(sql, args);
}
