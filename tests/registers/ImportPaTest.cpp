// Coverage and wholesale address points from files and from the subscribers:
// the GML groups, the subscribers' buildings and the report of those without a
// point, the wholesale lists staged and fixed and saved in place of the old
// ones, the SIIS records, and "Anuluj" of the coverage window taking any of
// them back.
#include "registers/ImportPaPliki.h"

#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/Session.h"
#include "registers/forms/ImportPaZSiis.h"
#include "registers/forms/PunktyAdresowe.h"
#include "registers/forms/RegistersHooks.h"
#include "tests/registers/TerytRegisterFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/pa-import/") + QLatin1String(name);
}

QByteArray fixtureBytes(const char* name)
{
    QFile f(fixture(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PaImport : public TerytRegisterTest
{
protected:
    void SetUp() override
    {
        TerytRegisterTest::SetUp();
        m_where = MainUserWhere;
        m_hooks = RegistersHooks();
        m_choose = BrowseForOpenFileHook;
    }
    void TearDown() override
    {
        MainUserWhere = m_where;
        RegistersHooks() = m_hooks;
        BrowseForOpenFileHook = m_choose;
        TerytRegisterTest::TearDown();
    }
    QStringList column(const char* sql) { return S()->GetQueryValuesAsList(QString::fromUtf8(sql)); }
    int count(const QString& table)
    {
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + table);
    }
    // A subscriber with TERYT codes of the service address.
    int AddTerytUser(int number, const QString& name, const QString& terc, const QString& simc,
                     const QString& ulic, const QString& house)
    {
        return InsertRow(S(), "Userdb",
                         {{"U_NRKLIENTA", number},
                          {"U_NAZWISKO", name},
                          {"U_IMIE", "Jan"},
                          {"U_ADR_NRDOMU", house},
                          {"U_CZYINNALOKALIZACJA", 0},
                          {"U_TER_JST", terc},
                          {"U_TER_SYM", simc},
                          {"U_TER_SYM_UL", ulic}});
    }
    void Stage(TBsaList list, const char* file)
    {
        StageBsaList(S(), list, fixtureBytes(file), 1, 7);
        SaveBsaList(S(), list);
        DropBsaStaging(S());
    }
    TFormPunktyAdresowe* f() { return FormPunktyAdresowe(); }
    bool open(const std::function<void()>& steps)
    {
        return InModal(
            f(), [] { return EditCoveragePoints(); }, steps);
    }

    QString m_where;
    TRegistersHooks m_hooks;
    std::function<QString(const QString&, const QString&)> m_choose;
};

// Three GML groups are read; the second group's missing street is expected as the code 99999, and
// only two of the three buildings match a row of pa.
TEST_F(PaImport, GmlGroupsGiveTheirPointsAndAnEmptyStreetIsNone)
{
    const std::vector<TPaBuilding> points = ReadGmlPoints(fixtureBytes("punkty.gml"));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].Woj, QStringLiteral("10"));
    EXPECT_EQ(points[0].Simc, QStringLiteral("0976712"));
    EXPECT_EQ(points[0].Ulic, QStringLiteral("20001"));
    EXPECT_EQ(points[0].Number, QStringLiteral("3A"));
    EXPECT_EQ(points[1].Ulic, QStringLiteral("99999"));
    const QStringList ids = PaIdsOfPoints(S(), points);
    EXPECT_EQ(ids.size(), 2) << "the third building has no point";
    // Two ids give the clause "(5,0,0)". The id carrying statement text after 7 shows up only as a
    // zero, so none of that text reaches the statement.
    EXPECT_EQ(PaIdClause({QStringLiteral("5"), QStringLiteral("7); drop table pa; --")}),
              QStringLiteral(" where id in (5,0,0) "));
}

// A GML file cut off mid-group must be refused by the parser and again through the window, and
// must leave PaDodane untouched.
TEST_F(PaImport, TruncatedGmlIsRefusedNamingTheLineAndAddsNothing)
{
    try {
        // The refusal message must carry "w linii 20", the line where the cut group stands.
        ReadGmlPoints(fixtureBytes("ucieta.gml"));
        FAIL() << "a truncated group was read";
    } catch (const EPaImportRefused& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("w linii 20"))) << e.what();
    }
    // The hook skips the file dialog and hands the window the truncated fixture.
    BrowseForOpenFileHook = [](const QString&, const QString&) { return fixture("ucieta.gml"); };
    // The fixture answers every question with yes, so the refusal and not a "no" is what stops the
    // import.
    m_answer = mrYes;
    EXPECT_TRUE(open([&] {
        QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    // Nothing is added even though OkBtn commits the window.
    EXPECT_EQ(count(QStringLiteral("PaDodane")), 0);
    // The first message is the import question; the second is expected to be the GML refusal.
    ASSERT_GE(Messages().size(), 2);
    EXPECT_TRUE(Messages()[1].startsWith(QStringLiteral("Plik GML kończy się")))
        << Messages()[1].toStdString();
}

// A GML import through the coverage window puts its points into PaDodane while the window is open,
// and BitBtn1 ("Anuluj") removes them again.
TEST_F(PaImport, GmlThroughTheWindowAddsAndAnulujTakesItBack)
{
    // The hook checks the dialog title and filter exactly as the window passes them, closing ")"
    // included.
    BrowseForOpenFileHook = [](const QString& title, const QString& filter) {
        EXPECT_EQ(title, QStringLiteral("Wybierz plik z punktami adresowymi w formacie gml)"));
        EXPECT_EQ(filter, QStringLiteral("pliki GML|*.gml"));
        return fixture("punkty.gml");
    };
    m_answer = mrYes;
    int during = 0;
    EXPECT_FALSE(open([&] {
        QTest::mouseClick(f()->SpeedButtonEx7, Qt::LeftButton);
        // The count is taken inside the modal run, after the import and before the cancel. It
        // shows the rows are already written at that point.
        during = count(QStringLiteral("PaDodane"));
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    EXPECT_EQ(during, 2);
    EXPECT_EQ(count(QStringLiteral("PaDodane")), 0) << "cancelled";
    // Exactly two questions are expected: the file question, then the count of points to add. No
    // third message follows the cancel.
    EXPECT_EQ(Messages(),
              QStringList({QStringLiteral("Czy chcesz zaimportować punkty adresowe z pliku ") +
                               fixture("punkty.gml") + QLatin1Char('?'),
                           QStringLiteral("Czy chcesz dodać 2 zaimportowanych punktów adresowych?")}));
}

// Subscribers' TERYT service addresses are turned into pa ids. Addresses with no point go into a
// report, and the same work runs from the window with a report file.
TEST_F(PaImport, SubscribersBuildingsFoundAndTheOthersReported)
{
    // Adds pa row 900 so that Borek's house "5-7" on street 20003 has a point to match.
    S()->ExecQuery(
        QStringLiteral("insert into pa values (900, 1002011, 976712, 20003, '5-7', 52.2, 19.3, '10')"));
    // Adamski's house is "3a" in lower case, yet the count below includes the point "3A".
    const int a = AddTerytUser(41, QStringLiteral("Adamski"), QStringLiteral("1002011"),
                               QStringLiteral("0976712"), QStringLiteral("20001"), QStringLiteral("3a"));
    const int b = AddTerytUser(42, QStringLiteral("Borek"), QStringLiteral("1002011"),
                               QStringLiteral("0976712"), QStringLiteral("20003"), QStringLiteral("5-7"));
    const int c = AddTerytUser(43, QStringLiteral("Cichy"), QStringLiteral("1002011"),
                               QStringLiteral("0976712"), QStringLiteral("20001"), QStringLiteral("77"));
    const int d = AddTerytUser(44, QStringLiteral("Dudek"), QStringLiteral("1002022"),
                               QStringLiteral("0976800"), QStringLiteral("99999"), QStringLiteral("10"));
    // Limits the import to the four subscribers just added, by their U_INDEX values.
    const QString where = QStringLiteral(" WHERE U_INDEX in (%1,%2,%3,%4) ").arg(a).arg(b).arg(c).arg(d);
    // With false only each subscriber's own building is looked up. Adamski, Borek and Dudek's
    // village point match, and Cichy's house 77 has none.
    TPaFromUsers r = PaIdsFromUsers(S(), where, false);
    EXPECT_EQ(r.Count, 3) << "3A, 5-7 and the village's 10";
    ASSERT_EQ(r.Report.size(), 1);
    // A report line gives the built id, "-> ?", then the subscriber's number and full name.
    EXPECT_EQ(r.Report[0], QStringLiteral("id_1002011_0976712_20001_77   -> ?  (43) Cichy Jan"));
    // The work table used for the lookup must no longer exist afterwards, so querying it throws.
    EXPECT_THROW(S()->IsQueryEmpty(QStringLiteral("select 1 from PaTabelaUserow")), EDatabaseError);

    // The whole street: Sienkiewicza's three and Polna's two; the village without a street gives nothing.
    r = PaIdsFromUsers(S(), where, true);
    // With true every point of each subscriber's street counts, here 3 + 2 = 5. Dudek's village
    // without a street now gives nothing and is reported.
    EXPECT_EQ(r.Count, 5);
    ASSERT_EQ(r.Report.size(), 2);
    EXPECT_TRUE(r.Report[0].startsWith(QStringLiteral("id_1002022_0976800_99999_10   -> ?  (44) Dudek")));
    // The second report line is the warning that whole streets were imported.
    EXPECT_TRUE(r.Report[1].startsWith(QStringLiteral(" Uwaga! Przy imporcie całych ulic")));

    // Through the window: the report in the private folder, the question naming it.
    MainUserWhere = where;
    m_answer = mrYes;
    // The window's subscriber import reads MainUserWhere, so it covers the same four subscribers
    // as the direct call.
    EXPECT_TRUE(open([&] {
        QTest::mouseClick(f()->SpeedButtonEx8, Qt::LeftButton);
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    // OkBtn keeps the 3 points, the same count as the call with false.
    EXPECT_EQ(count(QStringLiteral("PaDodane")), 3);
    const QString report = PrivateFolder + QStringLiteral("WykluczonePA_Importzbazyklientow.txt");
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_TRUE(
        Messages()[0].startsWith(QStringLiteral("Czy chcesz dodać 3 zaimportowanych punktów adresowych?")));
    // The question ends with the path of the report file, which is written into PrivateFolder.
    EXPECT_TRUE(Messages()[0].endsWith(report)) << Messages()[0].toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("(43) Cichy Jan"));
}

// Four Tauron lists share PaDodaneTauron. Each save replaces only the rows of its own list, and
// new rows are keyed above the current highest PA_INDEX.
TEST_F(PaImport, TauronListsReplaceOnlyTheirOwnRowsKeyedAfterTheHighest)
{
    Stage(TBsaList::TauronBsa, "tauron_B.csv");
    Stage(TBsaList::TauronBsaUzup, "tauron_C.csv");
    Stage(TBsaList::TauronKpo, "tauron_K.csv");
    Stage(TBsaList::TauronKpoUzup, "tauron_D.csv");
    // The keys run 1, 2, 4, 5, 6, 7, 8 across the four lists in staging order. Mixed house numbers
    // such as "12-3" and "3A" are kept as text.
    EXPECT_EQ(
        column("select concat(PA_INDEX, ' ', PA_IDZASIEGU, ' ', PA_NR_PORZADKOWY, ' ', PA_DOWNLINK, '/', "
               "PA_UPLINK) from PaDodaneTauron order by PA_INDEX"),
        QStringList({"1 B001 1 1000/300", "2 B-002 12-3 600/200", "4 B004 3A 1000/300", "5 C001 2 1000/300",
                     "6 C002 5 1000/300", "7 K001 1 300/100", "8 D001 2 300/100"}));
    // A trailing backslash in the file is not taken as an escape, so the street keeps it.
    EXPECT_EQ(column("select PA_ULICA from PaDodaneTauron where PA_IDZASIEGU='B004'"),
              QStringList(QStringLiteral("ul. Polna\\")))
        << "a value ending in a backslash is stored as written";
    // The notes column joins the file's note with " ; " and a "from->to" pair, here "uwaga" and
    // u27->u29.
    EXPECT_EQ(column("select concat(PA_MEDIUM, '|', PA_TECHNOLOGIA, '|', PA_OPERATORBSA, '|', PA_UWAGI) from "
                     "PaDodaneTauron where PA_INDEX=1"),
              QStringList(QStringLiteral("światłowodowe|1 Gigabit Ethernet|10235|uwaga ; u27->u29")));

    // The second supplement file stages one row.
    const qint64 staged = StageBsaList(S(), TBsaList::TauronBsaUzup, fixtureBytes("tauron_C2.csv"), 1, 7);
    EXPECT_EQ(staged, 1);
    // The save returns the net change: the two C rows (keys 5 and 6) go and C101 comes in, so 1 −
    // 2 = −1.
    EXPECT_EQ(SaveBsaList(S(), TBsaList::TauronBsaUzup), -1) << "two C rows out, one in";
    // C101 takes key 9, one above the highest remaining key 8, and the other lists' rows keep
    // their keys.
    EXPECT_EQ(column("select concat(PA_INDEX, ' ', PA_IDZASIEGU) from PaDodaneTauron order by PA_INDEX"),
              QStringList({"1 B001", "2 B-002", "4 B004", "7 K001", "8 D001", "9 C101"}));

    // A refused insert keeps the list's old rows.
    S()->ExecQuery(QStringLiteral("update temp_pa_tauron set PA_INDEX=1"));
    // The staging table was not dropped after the last save, so it still holds C101. With its key
    // forced to 1 it collides with B001, the save throws, and C101 from the earlier save remains.
    EXPECT_THROW(SaveBsaList(S(), TBsaList::TauronBsaUzup), EDatabaseError);
    EXPECT_EQ(count(QStringLiteral("PaDodaneTauron where PA_IDZASIEGU='C101'")), 1);
    DropBsaStaging(S());
}

// Quotes, backslashes and statement-like text in a Tauron line must come back unchanged from the
// live table.
TEST_F(PaImport, StagedTextIsStoredAsWrittenWhateverItsQuotes)
{
    // One Tauron line of the published layout with the street and the notes
    // full of what a statement's text must not take as its own (no ";": it separates the fields).
    const QString street = QStringLiteral("ul. O'Brien \"Mała\" \\' ), (0, 'x");
    const QString note = QStringLiteral("x'), (0, 'y') -- \\");
    // A 33-field Tauron line. Only the fields this test needs are filled; the others stay empty
    // between the separators.
    QStringList f(33);
    f[1] = QStringLiteral("123");
    f[2] = QStringLiteral("B100");
    f[3] = note;
    f[8] = QStringLiteral("1002011");
    f[10] = QStringLiteral("0976712");
    f[11] = street;
    f[12] = QStringLiteral("20001");
    f[13] = QStringLiteral("7");
    f[14] = QStringLiteral("52,2311");
    f[15] = QStringLiteral("19,3542");
    f[18] = QStringLiteral("1000/300");
    // The header line is skipped, so the one data line is the file's second line, encoded in code
    // page 1250.
    const QByteArray file =
        StringToCp1250(QStringLiteral("naglowek\r\n") + f.join(QLatin1Char(';')) + QStringLiteral("\r\n"));
    EXPECT_EQ(StageBsaList(S(), TBsaList::TauronBsa, file, 1, 7), 1);
    SaveBsaList(S(), TBsaList::TauronBsa);
    DropBsaStaging(S());
    EXPECT_EQ(column("select PA_ULICA from PaDodaneTauron"), QStringList(street));
    // The note's empty "from->to" parts still add " ; ->" to the stored notes.
    EXPECT_EQ(column("select PA_UWAGI from PaDodaneTauron"), QStringList(note + QStringLiteral(" ; ->")));
}

// House numbers must match as exact text in both the GML and the SIIS lookups.
TEST_F(PaImport, HouseNumbersAreComparedAsWrittenNotAsPatterns)
{
    // "%" and "_" are house-number text, not wildcards matching "1", "2" and "3A".
    const std::vector<TPaBuilding> points{
        {"10", "0976712", "20001", "%"}, {"10", "0976712", "20001", "3_"}, {"10", "0976712", "20001", "3A"}};
    // Of "%", "3_" and "3A", only "3A" finds a point.
    EXPECT_EQ(PaIdsOfPoints(S(), points).size(), 1u);
    // A "%" house number in a SIIS building id finds no point.
    EXPECT_TRUE(PaIdsOfSiisBuildings(S(), {QStringLiteral("zs_1002011_0976712_20001_%")}, false).isEmpty());
    EXPECT_EQ(PaIdsOfSiisBuildings(S(), {QStringLiteral("zs_1002011_0976712_20001_3A")}, false).size(), 1);
}

// UTF-8 with or without its byte order mark must stage the same Polish texts as a code page 1250
// file of the same content.
TEST_F(PaImport, AListInUtf8WithOrWithoutItsMarkStoresTheSameTextsAsCodePage1250)
{
    QStringList f(33);
    f[1] = QStringLiteral("123");
    f[2] = QStringLiteral("B100");
    f[6] = QStringLiteral("łódzki wschodni");
    f[7] = QStringLiteral("Łódź");
    f[8] = QStringLiteral("1002011");
    f[9] = QStringLiteral("Łódź");
    f[10] = QStringLiteral("0976712");
    f[11] = QStringLiteral("ul. Żeromskiego");
    f[12] = QStringLiteral("20001");
    f[13] = QStringLiteral("7");
    f[14] = QStringLiteral("52,2311");
    f[15] = QStringLiteral("19,3542");
    f[18] = QStringLiteral("1000/300");
    const QString text = QStringLiteral("nagłówek\r\n") + f.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"code page 1250", StringToCp1250(text)},
    };
    // Each pass saves over the TauronBsa rows, so the live table holds just that pass's one row
    // when it is checked.
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(StageBsaList(S(), TBsaList::TauronBsa, file.bytes, 1, 7), 1);
        SaveBsaList(S(), TBsaList::TauronBsa);
        DropBsaStaging(S());
        EXPECT_EQ(column("select concat_ws('|', PA_POWIAT, PA_GMINA, PA_MIEJSCOWOSC, PA_ULICA) from "
                         "PaDodaneTauron"),
                  QStringList(QStringLiteral("łódzki wschodni|Łódź|Łódź|ul. Żeromskiego")));
    }
}

TEST_F(PaImport, ListsLongerThanOneStatementKeepEveryLineInOrder)
{
    // 1201 lines: two full statements of rows and one of a single row.
    QString text = QStringLiteral("naglowek\r\n");
    // Line i carries B<i> as its id and i as its house number.
    for (int i = 1; i <= 1201; ++i)
        text += QStringLiteral(";123;B%1;;;;;;1002011;;0976712;ul. "
                               "Polna;20001;%1;52,2311;19,3542;;;1000/300;;;;;;;;;;;;;;\r\n")
                    .arg(i);
    EXPECT_EQ(StageBsaList(S(), TBsaList::TauronBsa, StringToCp1250(text), 1, 7), 1201);
    SaveBsaList(S(), TBsaList::TauronBsa);
    DropBsaStaging(S());
    // The sum counts rows whose house number equals their key. 1201 of 1201 means line i got key
    // i, so nothing was lost or reordered across statements.
    EXPECT_EQ(column("select concat(count(*), ' ', min(PA_INDEX), ' ', max(PA_INDEX), ' ', "
                     "sum(PA_NR_PORZADKOWY=PA_INDEX)) from PaDodaneTauron"),
              QStringList(QStringLiteral("1201 1 1201 1201")));
}

// The Fiberhost and Nexera lists each replace their whole table, whichever list was loaded before.
TEST_F(PaImport, FiberhostAndNexeraListsReplaceTheWholeTable)
{
    Stage(TBsaList::FiberhostPopc1, "fiberhost_popc1.csv");
    EXPECT_EQ(
        column("select concat(PA_IDZASIEGU, ' ', PA_NR_PORZADKOWY, ' ', PA_DOWNLINK, ' ', PA_SZEROKOSC_GEO, "
               "' ', PA_OPERATORBSA) from PaDodaneFiberhost order by PA_INDEX"),
        QStringList({"FH1-1 1 500 52.231100 2221", "FH1-2 2-4 500 52.231100 2221"}));
    Stage(TBsaList::FiberhostPopc3, "fiberhost_popc3.csv");
    EXPECT_EQ(
        column("select concat(PA_IDZASIEGU, ' ', PA_DOWNLINK, '/', PA_UPLINK) from PaDodaneFiberhost order "
               "by PA_INDEX"),
        QStringList({"FH3-1 1000/1000", "FH3-2 1000/1000"}))
        << "POPC3 after POPC1 leaves only POPC3";

    // Nexera rows are read back sorted by id. The file holds one id twice and only the later
    // line's latitude is kept.
    Stage(TBsaList::Nexera, "nexera.csv");
    EXPECT_EQ(
        column("select concat(PA_IDZASIEGU, ' ', PA_SZEROKOSC_GEO, ' ', PA_OPERATORBSA) from PaDodaneNexera "
               "order by PA_IDZASIEGU"),
        QStringList(
            {"NX_1002011_0976712_20001_1 52.900000 12808", "NX_1002011_0976712_20001_2 52.100000 12808"}))
        << "the later line of an id stays";

    // A failing save keeps the old list: the staged rows collide on their key.
    StageBsaList(S(), TBsaList::FiberhostPopc1, fixtureBytes("fiberhost_popc1.csv"), 1, 7);
    // Every staged row now has key 1, so inserting them collides and the save must throw.
    S()->ExecQuery(QStringLiteral("update temp_pa_fiberhost set PA_INDEX=1"));
    EXPECT_THROW(SaveBsaList(S(), TBsaList::FiberhostPopc1), EDatabaseError);
    EXPECT_EQ(column("select PA_IDZASIEGU from PaDodaneFiberhost order by PA_INDEX"),
              QStringList({"FH3-1", "FH3-2"}));
    DropBsaStaging(S());
    // After the failed save the session must not be left inside a transaction, and the old POPC3
    // rows stay.
    EXPECT_FALSE(S()->InTransaction());
}

// Coordinates written with a decimal comma, as the Tauron and Nexera lists
// write them, keep their decimals (as POPC1's always did).
TEST_F(PaImport, TauronAndNexeraCoordinatesTakeTheDecimalComma)
{
    // Each case gives a latitude and longitude. A stored value is the pair expected in the table
    // with six decimals, and nullptr means the line is refused.
    const struct
    {
        const char *lat, *lon, *stored;
    } cases[] = {{"52,3434", "19,0012", "52.343400 19.001200"},
                 {"52.3434", "19.0012", "52.343400 19.001200"},
                 {"50", "21,5", "50.000000 21.500000"},
                 // Refused naming line 2: the columns would keep 99.999999 or 52.
                 {"5223,11", "19,3542", nullptr},
                 {"95,1", "19,3542", nullptr},
                 {"52,3434", "190,5", nullptr},
                 {"52,3434", "120,5", nullptr},
                 {"52.", "19,3542", nullptr},
                 {"52,3434", ",5", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lat);
        SCOPED_TRACE(c.lon);
        // A Tauron line with latitude in field 14 and longitude in field 15.
        QStringList tauron(33);
        tauron[2] = QStringLiteral("B1");
        tauron[8] = QStringLiteral("1002011");
        tauron[10] = QStringLiteral("0976712");
        tauron[12] = QStringLiteral("20001");
        tauron[13] = QStringLiteral("7");
        tauron[14] = QString::fromLatin1(c.lat);
        tauron[15] = QString::fromLatin1(c.lon);
        tauron[18] = QStringLiteral("1000/300");
        const QByteArray tauronFile = StringToCp1250(QStringLiteral("naglowek\r\n") +
                                                     tauron.join(QLatin1Char(';')) + QStringLiteral("\r\n"));
        // A Nexera file starts with a "Nexera" line and a header line; latitude and longitude are
        // its last two fields.
        const QString nexera =
            QStringLiteral("Nexera\r\nnaglowek\r\n;;;1002011;;0976712;;20001;;1;NX;;;;;%1;%2\r\n")
                .arg(QString::fromLatin1(c.lat), QString::fromLatin1(c.lon));
        if (!c.stored) {
            // Both formats must refuse a bad pair with a message naming the row ("wiersz") and the
            // geographic field.
            for (const auto& [list, bytes] : {std::pair{TBsaList::TauronBsa, tauronFile},
                                              std::pair{TBsaList::Nexera, StringToCp1250(nexera)}}) {
                try {
                    StageBsaList(S(), list, bytes, 1, 7);
                    ADD_FAILURE() << "stored";
                } catch (const EPaImportRefused& e) {
                    const QString said = QString::fromUtf8(e.what());
                    EXPECT_TRUE(said.contains(QStringLiteral("wiersz ")) &&
                                said.contains(QStringLiteral("geograficzna")))
                        << e.what();
                }
                // Staging is dropped after each refusal so the next attempt starts without a
                // staging table.
                DropBsaStaging(S());
            }
            continue;
        }
        // An accepted pair must store the same value from both the Tauron and the Nexera list.
        ASSERT_EQ(StageBsaList(S(), TBsaList::TauronBsa, tauronFile, 1, 7), 1);
        SaveBsaList(S(), TBsaList::TauronBsa);
        DropBsaStaging(S());
        EXPECT_EQ(column("select concat(PA_SZEROKOSC_GEO, ' ', PA_DLUGOSC_GEO) from PaDodaneTauron"),
                  QStringList(QString::fromLatin1(c.stored)));

        StageBsaList(S(), TBsaList::Nexera, StringToCp1250(nexera), 1, 7);
        SaveBsaList(S(), TBsaList::Nexera);
        DropBsaStaging(S());
        EXPECT_EQ(column("select concat(PA_SZEROKOSC_GEO, ' ', PA_DLUGOSC_GEO) from PaDodaneNexera"),
                  QStringList(QString::fromLatin1(c.stored)));
    }
}

// Wholesale imports run from the coverage window's hooks, ask before saving, and are rolled back
// by "Anuluj": Tauron ends empty and Fiberhost gets back its POPC3 rows.
TEST_F(PaImport, WholesaleMenuItemsAskAndAnulujRestoresTheTables)
{
    // POPC3 is live beforehand, so the later POPC1 import has rows to replace and "Anuluj" has
    // rows to restore.
    Stage(TBsaList::FiberhostPopc3, "fiberhost_popc3.csv");
    BrowseForOpenFileHook = [](const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("pliki CSV|*.csv"));
        return fixture("tauron_B.csv");
    };
    m_answer = mrYes;
    int tauronDuring = 0;
    EXPECT_FALSE(open([&] {
        // The import hook takes the window and the list's name, and the name appears in the
        // question text.
        RegistersHooks().importPaBsa(*f(), QStringLiteral("Tauron-BSA"));
        tauronDuring = count(QStringLiteral("PaDodaneTauron"));
        BrowseForOpenFileHook = [](const QString&, const QString&) { return fixture("fiberhost_popc1.csv"); };
        RegistersHooks().importPaBsa(*f(), QStringLiteral("Fiberhost-BSA POPC1"));
        QTest::mouseClick(f()->BitBtn1, Qt::LeftButton);
    }));
    // Tauron's three rows are in the table while the window is still open.
    EXPECT_EQ(tauronDuring, 3);
    // The balance run is only flagged as wanted, to run once the window's work is committed.
    EXPECT_TRUE(f()->BalanceRunWanted()) << "the balance run waits for the commit";
    EXPECT_EQ(count(QStringLiteral("PaDodaneTauron")), 0);
    EXPECT_EQ(column("select PA_IDZASIEGU from PaDodaneFiberhost order by PA_INDEX"),
              QStringList({"FH3-1", "FH3-2"}));
    // Tauron is asked about adding with removal of duplicates. Fiberhost is asked about replacing
    // its current 2 points with the 2 imported ones.
    EXPECT_EQ(
        Messages(),
        QStringList(
            {QStringLiteral("Czy chcesz zaimportować punkty adresowe Tauron-BSA z pliku ") +
                 fixture("tauron_B.csv") + QLatin1Char('?'),
             QStringLiteral("Czy chcesz dodać 3 zaimportowanych punktów adresowych?\r\nDuplikaty wpisów "
                            "zostaną usunięte z bazy"),
             QStringLiteral("Dodano 3 nowych punktów adresowych do tabeli BSA-Tauron"),
             QStringLiteral("Czy chcesz zaimportować punkty adresowe Fiberhost-BSA POPC1 z pliku ") +
                 fixture("fiberhost_popc1.csv") + QLatin1Char('?'),
             QStringLiteral("Czy chcesz zastąpić 2 punktów adresowych tabeli BSA-Fiberhost 2 zaimportowanymi "
                            "punktami adresowymi?"),
             QStringLiteral("Dodano 2 punktów adresowych do tabeli BSA-Fiberhost")}));
    // No Fiberhost staging table remains after the window closes.
    EXPECT_THROW(S()->IsQueryEmpty(QStringLiteral("select 1 from temp_pa_fiberhost")), EDatabaseError);
}

// SplitSiisLine turns a comma inside quotes into a blank, strips the quotes, and returns at most
// 49 fields.
TEST(PaZSiisLine, QuotedCommaBecomesABlankAndFieldsStopAt49)
{
    EXPECT_EQ(SplitSiisLine(QStringLiteral("ZS,\"a,b\",\"c\"")), QStringList({"ZS", "a b", "c"}));
    QStringList many;
    for (int i = 1; i <= 52; ++i)
        many << QStringLiteral("\"%1\"").arg(i);
    // 52 quoted fields go in. Slots up to 48 hold their own values, the last slot holds field 52,
    // and fields 49–51 do not appear.
    const QStringList f = SplitSiisLine(many.join(QLatin1Char(',')));
    ASSERT_EQ(f.size(), 49);
    EXPECT_EQ(f[47], QStringLiteral("48"));
    EXPECT_EQ(f[48], QStringLiteral("52"));
}

using PaZSiis = PaImport;

// Only SIIS rows whose medium and technology equal the given texts exactly count as buildings.
TEST_F(PaZSiis, BuildingsOfTheExactMediumAndTechnology)
{
    const QStringList buildings =
        ReadSiisBuildings(fixtureBytes("siis.csv"), QStringLiteral("światłowodowe"), QStringLiteral("GPON"));
    EXPECT_EQ(buildings, QStringList({"zs_1002011_0976712_20001_3A", "zs_1002022_0976800_99999_10"}))
        << "a medium differing only in case is another medium";
    // Without whole streets, the building on a village without a street finds no point. With whole
    // streets, Sienkiewicza gives three and the village gives two, five in all.
    EXPECT_EQ(PaIdsOfSiisBuildings(S(), buildings, false).size(), 1) << "no point without a street";
    EXPECT_EQ(PaIdsOfSiisBuildings(S(), buildings, true).size(), 5)
        << "Sienkiewicza's three, the village's two";
    EXPECT_TRUE(
        ReadSiisBuildings(fixtureBytes("siis.csv"), QStringLiteral("radiowe (FWA)"), QStringLiteral("GPON"))
            .isEmpty());
}

// The SIIS import runs through a nested modal window opened from the coverage window. It adds
// points when something matches and otherwise says nothing fits.
TEST_F(PaZSiis, WindowAddsThroughTheCoverageWindowOrSaysNothingFits)
{
    BrowseForOpenFileHook = [](const QString& title, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Wybierz plik z danymi SIIS)"));
        return fixture("siis.csv");
    };
    m_answer = mrYes;
    int during = 0;
    QString parameters;
    EXPECT_TRUE(open([&] {
        f()->ComboBox1->setCurrentText(QStringLiteral("światłowodowe"));
        // Calls the medium change handler by hand after setting the text, so the technology box is
        // filled before GPON is picked.
        f()->ComboBox1Change();
        f()->ComboBox2->setCurrentText(QStringLiteral("GPON"));
        // The SIIS window is modal and the click below blocks until it closes. A zero-delay timer
        // drives it from inside its own event loop.
        QTimer::singleShot(0, [&] {
            TFormImportPaZSiis* w = FormImportPaZSiis();
            parameters = w->Label1->text();
            w->SpeedButtonEx1Click();
            w->CheckBox1->setChecked(true);
            w->OkBtnClick();
            // Rejects the window if OkBtnClick left it open, so the blocked click returns and the
            // test cannot hang.
            if (w->isVisible()) w->reject();
        });
        QTest::mouseClick(f()->SpeedButtonEx1, Qt::LeftButton);
        during = count(QStringLiteral("PaDodane"));
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    // The SIIS window's label starts with the chosen medium and technology.
    EXPECT_TRUE(parameters.startsWith(QStringLiteral("światłowodowe - GPON - "))) << parameters.toStdString();
    EXPECT_EQ(during, 5);
    // The first message asks whether to add the SIIS points.
    EXPECT_EQ(Messages().first(), QStringLiteral("Czy chcesz dodać punkty adresowye SIIS?"));

    // Another technology: nothing fits.
    EXPECT_TRUE(open([&] {
        // The medium from the previous run stays selected; only the technology changes, to one
        // that no row of the fixture has.
        f()->ComboBox2->setCurrentText(QStringLiteral("NGPON1 (XGPON)"));
        QTimer::singleShot(0, [] {
            TFormImportPaZSiis* w = FormImportPaZSiis();
            w->SpeedButtonEx1Click();
            w->OkBtnClick();
            if (w->isVisible()) w->reject();
        });
        QTest::mouseClick(f()->SpeedButtonEx1, Qt::LeftButton);
        QTest::mouseClick(f()->OkBtn, Qt::LeftButton);
    }));
    // The run with nothing matching ends with the "nothing found in SIIS" message.
    EXPECT_TRUE(Messages().contains(QStringLiteral("Nie znaleziono pasujących punktów adresowych w SIIS")))
        << Messages().join(QLatin1Char('|')).toStdString();
}

} // namespace

namespace {

// Reads the SIIS file kept under tests/data/siis rather than the pa-import fixture. Its GPON
// building 1 must map to the pa point for house 1.
TEST_F(PaZSiis, ReportRunsOwnFileIsReadBack)
{
    QFile golden(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/siis/siis.csv"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QStringList buildings =
        ReadSiisBuildings(golden.readAll(), QStringLiteral("światłowodowe"), QStringLiteral("GPON"));
    EXPECT_TRUE(buildings.contains(QStringLiteral("zs_1002011_0976712_20001_1")))
        << buildings.join(QLatin1Char(' ')).toStdString();
    // Building 3 of that file is a radio building, so the fibre and GPON filter drops it.
    EXPECT_FALSE(buildings.contains(QStringLiteral("zs_1002011_0976712_20001_3"))) << "a radio building";
    const QString point = S()->GetQueryValueAsString(
        QStringLiteral("select id from pa where simc=976712 and ulic=20001 and nr_porzadkowy='1'"));
    EXPECT_TRUE(PaIdsOfSiisBuildings(S(), buildings, false).contains(point));
}

} // namespace

// A wholesale list is staged on disk, without asking the server for memory
// by its line count; empty lines give no rows; a file longer than any real
// list is refused before anything is staged.
TEST_F(PaImport, WholesaleListStagingSkipsEmptyLinesAndRefusesOversizedFiles)
{
    // The session's heap table limit is read first, to show staging does not raise it.
    const qint64 heap =
        S()->GetQueryValueAsString(QStringLiteral("select @@session.max_heap_table_size")).toLongLong();
    QString text = QStringLiteral("naglowek\r\n");
    for (int i = 1; i <= 3; ++i)
        text += QStringLiteral(";123;B%1;;;;;;1002011;;0976712;ul. "
                               "Polna;20001;%1;52,2311;19,3542;;;1000/300;;;;;;;;;;;;;;\r\n"
                               "\r\n   \r\n")
                    .arg(i);
    // Three data lines with blank and space-only lines between them stage exactly three rows.
    EXPECT_EQ(StageBsaList(S(), TBsaList::TauronBsa, StringToCp1250(text), 1, 7), 3);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select @@session.max_heap_table_size")).toLongLong(),
              heap);
    // The staging table's definition must not use the MEMORY engine.
    const auto create = S()->OpenQuery(QStringLiteral("SHOW CREATE TABLE temp_pa_tauron"));
    EXPECT_FALSE(create->Fields(1)->AsString().contains(QStringLiteral("MEMORY")))
        << create->Fields(1)->AsString().toStdString();
    DropBsaStaging(S());

    QByteArray huge = "naglowek\r\n";
    // The header plus kBsaListMaxLines lines of junk is longer than the limit, so the file is
    // refused before any line is parsed or staged.
    huge += QByteArray("x\n").repeated(int(kBsaListMaxLines));
    try {
        StageBsaList(S(), TBsaList::FiberhostPopc1, huge, 1, 7);
        ADD_FAILURE() << "an oversized list was staged";
    } catch (const EPaImportRefused& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Plik nie został zaimportowany")))
            << e.what();
    }
    // Refused before the staging table was made.
    EXPECT_ANY_THROW(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from temp_pa_fiberhost")));
}

// The speed of a wholesale list is read by the program: a damaged one is
// refused by its line before anything is staged, the live rows stay.
TEST_F(PaImport, SpeedsAreReadByTheProgramOrTheListIsRefusedByItsLine)
{
    // Live Tauron B and Fiberhost POPC1 rows exist first, so a refused list can be shown to leave
    // them unchanged.
    Stage(TBsaList::TauronBsa, "tauron_B.csv");
    Stage(TBsaList::FiberhostPopc1, "fiberhost_popc1.csv");
    const QStringList tauronBefore = column("select concat(PA_IDZASIEGU, ' ', PA_DOWNLINK, '/', PA_UPLINK) "
                                            "from PaDodaneTauron order by PA_INDEX");
    const QStringList popcBefore = column("select concat(PA_IDZASIEGU, ' ', PA_DOWNLINK, '/', PA_UPLINK) "
                                          "from PaDodaneFiberhost order by PA_INDEX");
    // Builds a one-line Tauron B file with the given text in field 18, the downlink/uplink speed
    // field.
    const auto tauronLine = [](const QString& speed) {
        QStringList f(33);
        f[2] = QStringLiteral("B900");
        f[8] = QStringLiteral("1002011");
        f[10] = QStringLiteral("0976712");
        f[12] = QStringLiteral("20001");
        f[13] = QStringLiteral("7");
        f[14] = QStringLiteral("52,2311");
        f[15] = QStringLiteral("19,3542");
        f[18] = speed;
        return StringToCp1250(QStringLiteral("naglowek\r\n") + f.join(QLatin1Char(';')) +
                              QStringLiteral("\r\n"));
    };
    // Only digits, optionally split by spaces, around one "/" are accepted. Letter O for zero, a
    // missing or extra part, a decimal comma, a sign or an out-of-range number are refused.
    const struct
    {
        const char* speed;
        const char* stored; // nullptr: refused naming line 2
    } cases[] = {
        {"1000/300", "B900 1000/300"},
        {"1 000/300", "B900 1000/300"},
        {"1000/3OO", nullptr},
        {"abc", nullptr},
        {"1000", nullptr},
        {"1000/300/1", nullptr},
        {"1000,5/300", nullptr},
        {"-1000/300", nullptr},
        {"99999999999/1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        try {
            StageBsaList(S(), TBsaList::TauronBsa, tauronLine(QString::fromUtf8(c.speed)), 1, 7);
            // Reaching this point means staging succeeded, which is only allowed for cases with a
            // stored value.
            ASSERT_NE(c.stored, nullptr);
            SaveBsaList(S(), TBsaList::TauronBsa);
            EXPECT_EQ(
                column("select concat(PA_IDZASIEGU, ' ', PA_DOWNLINK, '/', PA_UPLINK) from PaDodaneTauron "
                       "where PA_IDZASIEGU like 'B%'"),
                QStringList(QString::fromUtf8(c.stored)));
        } catch (const EPaImportRefused& e) {
            EXPECT_EQ(c.stored, nullptr) << e.what();
            // The refusal names row 2, the first data line after the header, and the speed
            // ("prędkość").
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("wiersz 2")), -1) << e.what();
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("prędkość")), -1) << e.what();
            // The live Tauron rows are exactly the ones from before the attempt.
            EXPECT_EQ(
                column("select concat(PA_IDZASIEGU, ' ', PA_DOWNLINK, '/', PA_UPLINK) from PaDodaneTauron "
                       "order by PA_INDEX"),
                tauronBefore);
        }
        DropBsaStaging(S());
        // A successful save replaced the B rows with B900, so the fixture list is staged again to
        // restore the rows the next refused case compares against.
        if (c.stored) Stage(TBsaList::TauronBsa, "tauron_B.csv");
    }
    // POPC1: one speed for both directions.
    const QString popc = QString::fromUtf8(fixtureBytes("fiberhost_popc1.csv"));
    // POPC1 holds one speed for both directions. Each damaged value replaces that field in the
    // first data line.
    for (const char* speed : {"5OO", "abc", "5 0 0"}) {
        SCOPED_TRACE(speed);
        const QStringList lines = popc.split(QStringLiteral("\r\n"));
        QStringList damaged = lines;
        // Field 13 of the first data line holds the POPC1 speed.
        QStringList f = damaged[1].split(QLatin1Char(';'));
        f[13] = QString::fromUtf8(speed);
        damaged[1] = f.join(QLatin1Char(';'));
        EXPECT_THROW(StageBsaList(S(), TBsaList::FiberhostPopc1,
                                  StringToCp1250(damaged.join(QStringLiteral("\r\n"))), 1, 7),
                     EPaImportRefused);
        DropBsaStaging(S());
        // After each refusal the live Fiberhost rows equal the ones saved at the start.
        EXPECT_EQ(
            column("select concat(PA_IDZASIEGU, ' ', PA_DOWNLINK, '/', PA_UPLINK) from PaDodaneFiberhost "
                   "order by PA_INDEX"),
            popcBefore);
    }
}
