// The PIT files: every file against its golden copy, the prefix and the
// ticked sections, the field rules, the service lines (speed classes, the
// subscribers left out, one line per building), a section failing midway,
// the subscribers' coordinates, and the report window's menu and buttons.
#include "registers/RaportPit.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "registers/PitWspolrzedne.h"
#include "registers/RaportPitUslugi.h"
#include "registers/SiisLinie.h"
#include "registers/forms/RaportSiis.h"
#include "tests/registers/PitFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

namespace {

const QString kPitGolden = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/pit/");

class RaportPit : public PitTest
{
protected:
    void SetUp() override
    {
        PitTest::SetUp();
        if (HasFatalFailure()) return;
        AddPitNetwork();
        m_out = TestOutputDir(QStringLiteral("pit"));
    }
    TPitRunRequest request()
    {
        TPitRunRequest r;
        r.Context.ReportDate = QDate(2025, 12, 31);
        r.Context.Folder = m_folder;
        r.Context.Aggregate = false;
        r.Context.OnlyPePo = true;
        r.Context.Progress = [this](const QString& t) { m_progress << t; };
        r.PrefixText = QStringLiteral("abc");
        r.EmptyGsm = true;
        return r;
    }
    static TPitRunRequest only(TPitRunRequest r, bool lk, bool lb)
    {
        r.PO = r.WW = r.PE = r.UA = r.UAWP = r.EmptyGsm = false;
        r.LK = lk;
        r.LB = lb;
        return r;
    }
    QStringList written() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }
    // The lines of a written file, without the empty piece after the last CR LF.
    QStringList lines(const QString& name) const
    {
        QStringList l = QString::fromUtf8(ReadReportFile(m_folder + name)).split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        return l;
    }
    TPitServiceOptions serviceOptions(bool onlyPePo, bool aggregate) const
    {
        TPitServiceOptions o;
        o.ReportDate = QDate(2025, 12, 31);
        o.OnlyPePo = onlyPePo;
        o.Aggregate = aggregate;
        return o;
    }
    QString m_out;
    QStringList m_progress;
};

const QStringList kPitAllFiles = {QStringLiteral("abc_PIT01_PO_podmioty_obce_20251231.csv"),
                                  QStringLiteral("abc_PIT02_WW_wezly_20251231.csv"),
                                  QStringLiteral("abc_PIT03_PE_punkty_elastycznosci_20251231.csv"),
                                  QStringLiteral("abc_PIT04_LK_liniekablowe_20251231.csv"),
                                  QStringLiteral("abc_PIT05_LB_liniebezprzewodowe_20251231.csv"),
                                  QStringLiteral("abc_PIT06_UA_WP_uslugi_w_adresach20251231.csv"),
                                  QStringLiteral("abc_PIT06_UA_WP_wykluczeni20251231.log"),
                                  QStringLiteral("abc_PIT06_UA_uslugi_w_adresachKUT_20251231.csv"),
                                  QStringLiteral("abc_PIT06_UA_uslugi_w_adresachWOL_20251231.csv"),
                                  QStringLiteral("abc_PIT06_UA_wykluczeniKUT_20251231.log"),
                                  QStringLiteral("abc_PIT06_UA_wykluczeniWOL_20251231.log"),
                                  QStringLiteral("abc_PIT07_SB_stacje_bazoweGSM_20251231.csv"),
                                  QStringLiteral("abc_PIT08_ZR_zasiegiruchomychGSM_20251231.csv"),
                                  QStringLiteral("abc_PIT09_BK_budynkikolokacje_20251231.csv")};

TEST_F(RaportPit, EveryFileMatchesItsGoldenCopy)
{
    RunPitReport(request());
    ASSERT_EQ(written(), kPitAllFiles);
    // All of them are kept for a look before the first difference stops the test.
    for (const QString& name : kPitAllFiles) {
        QFile::remove(m_out + QLatin1Char('/') + name);
        QFile::copy(m_folder + name, m_out + QLatin1Char('/') + name);
    }
    for (const QString& name : kPitAllFiles) {
        const QByteArray bytes = ReadReportFile(m_folder + name);
        const QByteArray expected = ReadReportFile(kPitGolden + name);
        ASSERT_FALSE(expected.isEmpty()) << name.toStdString();
        EXPECT_EQ(bytes.toStdString(), expected.toStdString()) << name.toStdString();
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << name.toStdString();
        EXPECT_TRUE(bytes.endsWith("\r\n")) << name.toStdString();
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << name.toStdString();
    }
    EXPECT_EQ(lines(kPitAllFiles[0]).value(0),
              QStringLiteral("po01_id_podmiotu_obcego,po02_nip_pl,po03_nip_nie_pl"));
    // A double quote inside a value is doubled, so the field ends where it should.
    EXPECT_EQ(lines(kPitAllFiles[0]).value(2),
              QStringLiteral("\"PO_Carrier \"\"Nord\"\"\",\"\",\"DE123456789\""));

    for (const char* line :
         {"Początek generowania plików", "Start sekcji PO", "PO Wygenerowanych wpisów: 4", "Start sekcji LK",
          "LK Wygenerowanych wpisów: 3", "Start sekcji UA", "Ilość użytkowników raportowanych do UA: 4",
          "Ilość użytkowników raportowanych do UA: 1", "Start sekcji GSM - puste pliki",
          "Wygenerowano puste pliki dla GSM i kolokacji", "Start sekcji UA_WP",
          "Ilość użytkowników raportowanych do UA_WP: 5", "Koniec"})
        EXPECT_TRUE(m_progress.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Użytkownicy wykluczeni z UA zapisani w pliku: ") +
                                    m_folder + QStringLiteral("abc_PIT06_UA_wykluczeniKUT_20251231.log")));
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from LogTemp where LT_NAZWA='RaportPit '")));
    // The service sets are gone with the run.
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from vPitUslugi_tmp")), std::exception);
}

TEST_F(RaportPit, ThePrefixAndTheTickedSectionsNameTheFiles)
{
    struct Case
    {
        const char* prefix;
        bool lk, lb;
        QStringList files;
    };
    const Case cases[] = {
        {"abc", false, true, {QStringLiteral("abc_PIT05_LB_liniebezprzewodowe_20251231.csv")}},
        {"", true, false, {QStringLiteral("PIT04_LK_liniekablowe_20251231.csv")}},
        {"  x y  ",
         true,
         true,
         {QStringLiteral("x y_PIT04_LK_liniekablowe_20251231.csv"),
          QStringLiteral("x y_PIT05_LB_liniebezprzewodowe_20251231.csv")}},
    };
    for (const Case& c : cases) {
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        TPitRunRequest r = only(request(), c.lk, c.lb);
        r.PrefixText = QString::fromUtf8(c.prefix);
        RunPitReport(r);
        EXPECT_EQ(written(), c.files) << c.prefix;
    }
    EXPECT_EQ(PitFilePrefix(QStringLiteral("abc")), QStringLiteral("abc_"));
    EXPECT_EQ(PitFilePrefix(QStringLiteral("   ")), QString());
}

TEST(RaportPitFields, CoordinatesHaveTwoIntegerDigitsAndFiveDecimals)
{
    const std::pair<double, const char*> cases[] = {
        {9.5, "09.50000"},    {0, "00.00000"},     {52.2301234, "52.23012"}, {19.356789, "19.35679"},
        {123.4, "123.40000"}, {-9.5, "-09.50000"}, {0.000001, "00.00000"},   {-0.000001, "00.00000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(PitCoordinate(value), QLatin1String(text)) << value;
}

TEST(RaportPitFields, TheLineStringIsWellFormedHoweverTheBreakPointsEnd)
{
    const QString expected =
        QStringLiteral("LINESTRING(19.36000 52.23000,19.93658 50.06143,19.93700 50.06200,09.50000 52.25000)");
    for (const char* stored :
         {"19.93658 50.06143,19.937 50.062", "19.93658 50.06143,19.937 50.062,",
          "19.93658 50.06143,\r\n19.937 50.062,\r\n", " 19.93658  50.06143 ,\n19.937\t50.062"})
        EXPECT_EQ(PitLineString(19.36, 52.23, QString::fromUtf8(stored), 9.5, 52.25), expected) << stored;
    EXPECT_EQ(PitLineString(19.36, 52.23, QString(), 0, 0),
              QStringLiteral("LINESTRING(19.36000 52.23000,00.00000 00.00000)"));
    // A break point that is no pair of numbers is left out and named.
    const struct
    {
        const char* stored;
        QStringList faulty;
    } bad[] = {{"19.93658", {QStringLiteral("19.93658")}},
               {"19.93658 50.06143 7", {QStringLiteral("19.93658 50.06143 7")}},
               {"abc def,", {QStringLiteral("abc def")}},
               {"19.93658 50.06143, zły punkt,\r\n19.937 50.062", {QStringLiteral("zły punkt")}},
               // Numbers that are no place: an exponent, no number at all, out of range.
               {"1.993658e1 50.06143", {QStringLiteral("1.993658e1 50.06143")}},
               {"nan 50.06143", {QStringLiteral("nan 50.06143")}},
               {"19.93658 inf", {QStringLiteral("19.93658 inf")}},
               {"190.5 50.06143", {QStringLiteral("190.5 50.06143")}},
               {"19.93658 95.06143", {QStringLiteral("19.93658 95.06143")}},
               {"+19.93658 50.06143", {QStringLiteral("+19.93658 50.06143")}},
               // A decimal comma: no piece of it is a point ("5 52" is not 19,5 52,1).
               {"19,5 52,1, 19,6 52,2",
                {QStringLiteral("19"), QStringLiteral("5 52"), QStringLiteral("1"), QStringLiteral("19"),
                 QStringLiteral("6 52"), QStringLiteral("2")}},
               {"19.5 52,1, 19.6 52.2", {QStringLiteral("19.5 52"), QStringLiteral("1")}}};
    for (const auto& b : bad) {
        QStringList faulty;
        const QString line = PitLineString(19.36, 52.23, QString::fromUtf8(b.stored), 9.5, 52.25, &faulty);
        EXPECT_EQ(faulty, b.faulty) << b.stored;
        EXPECT_TRUE(line.startsWith(QStringLiteral("LINESTRING(19.36000 52.23000,"))) << b.stored;
        EXPECT_TRUE(line.endsWith(QStringLiteral(",09.50000 52.25000)"))) << b.stored;
    }
    EXPECT_EQ(PitLineString(19.36, 52.23, QStringLiteral("19.93658 50.06143, zły punkt,\r\n19.937 50.062"),
                            9.5, 52.25),
              expected);
}

TEST(RaportPitFields, BandsTaxIdsAndCompanyCodes)
{
    for (const auto& [stored, written] :
         {std::pair{"5.5", "5.50000"}, std::pair{"5,5", "5.50000"}, std::pair{"17,1", "17.10000"},
          std::pair{"2.4", "2.40000"}, std::pair{"x,y", "x.y"}})
        EXPECT_EQ(PitBandText(QString::fromUtf8(stored)), QLatin1String(written)) << stored;

    // A company's part of its file names: safe for a file system, one per company.
    QStringList taken;
    const struct
    {
        const char* code;
        int company;
        const char* part;
        bool noted;
    } codes[] = {{"KUT", 1, "KUT", false},  {"", 2, "P2", true},      {"KUT", 3, "KUT_3", true},
                 {"kut", 4, "kut_4", true}, {"A/B", 5, "A_B", false}, {" WOL ", 6, "WOL", false}};
    for (const auto& c : codes) {
        QString note;
        EXPECT_EQ(PitCompanyFileCode(QString::fromUtf8(c.code), c.company, taken, &note),
                  QLatin1String(c.part))
            << c.code;
        EXPECT_EQ(!note.isEmpty(), c.noted) << c.code;
    }
}

TEST(RaportPitFields, LinkIdsAndShortFields)
{
    EXPECT_EQ(PitLinkId(QStringLiteral("LB_"), QStringLiteral("Węzeł Główny"), QString()),
              QStringLiteral("LB_Węzeł_Główny#-#"));
    const QString longId =
        PitLinkId(QStringLiteral("LK_"), QString(60, QLatin1Char('a')), QString(60, QLatin1Char('b')));
    EXPECT_EQ(longId.size(), 103);
    EXPECT_TRUE(longId.endsWith(QStringLiteral("#-#") + QString(37, QLatin1Char('b'))));
    EXPECT_EQ(PitLastTwo(QStringLiteral("Szafa - 02")), QStringLiteral("02"));
    EXPECT_EQ(PitLastTwo(QStringLiteral("7")), QStringLiteral("7"));
    EXPECT_EQ(PitTechnology(QStringLiteral("WiFi – 5 GHz")), QStringLiteral("WiFi - 5 GHz"));
    EXPECT_EQ(PitStreetCode(QStringLiteral("99999")), QString());
    EXPECT_EQ(PitStreetCode(QStringLiteral("20001")), QStringLiteral("20001"));
}

TEST_F(RaportPit, SpeedsGiveTheirClassesAndSubscribersWithoutOneAreNowhere)
{
    ASSERT_EQ(BuildPitServiceTables(S(), 1, serviceOptions(true, false)), 4);
    struct Case
    {
        int user;
        const char* mb;
        const char* code;
    };
    for (const Case& c : {Case{m_five, "5", "01"}, Case{m_ten, "10", "02"}, Case{m_thousand, "1000", "20"},
                          Case{m_foreign, "100", "11"}}) {
        std::unique_ptr<TQuery> q = S()->OpenQuery(
            QStringLiteral(
                "select U_PasmoMb, U_PasmoKod, U_PIT_IDUSLUGI from vPitUslugi_tmp where U_INDEX=:p1"),
            {c.user});
        ASSERT_FALSE(q->IsEmpty()) << c.user;
        EXPECT_EQ(q->FieldByName(QStringLiteral("U_PasmoMb"))->AsString(), QLatin1String(c.mb));
        EXPECT_EQ(q->FieldByName(QStringLiteral("U_PasmoKod"))->AsString(), QLatin1String(c.code));
        EXPECT_TRUE(q->FieldByName(QStringLiteral("U_PIT_IDUSLUGI"))
                        ->AsString()
                        .endsWith(QLatin1Char('_') + QLatin1String(c.code)));
    }
    for (const char* table : {"vPitUslugi_tmp", "vPitUslugi_tmp_wykluczeni"})
        EXPECT_TRUE(S()->IsQueryEmpty(
            QStringLiteral("select 1 from %1 where U_INDEX=:p1").arg(QLatin1String(table)), {m_noSpeed}))
            << table;
    // The excluded are the company's own.
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select vU_NazwiskoImie from vPitUslugi_tmp_wykluczeni order by U_INDEX")),
              (QStringList{QStringLiteral("Bezwspółrzędny Jan"), QStringLiteral("Bezurządzeniowy Jan")}));
}

TEST_F(RaportPit, OnlySubscribersUnderAFlexibilityPointOrAForeignEntityWhenAsked)
{
    const QString sql = QStringLiteral("select 1 from vPitUslugi_tmp where U_INDEX=:p1");
    EXPECT_EQ(BuildPitServiceTables(S(), 1, serviceOptions(true, false)), 4);
    EXPECT_TRUE(S()->IsQueryEmpty(sql, {m_ordinary}));
    EXPECT_EQ(BuildPitServiceTables(S(), 1, serviceOptions(false, false)), 5);
    EXPECT_FALSE(S()->IsQueryEmpty(sql, {m_ordinary}));
}

TEST_F(RaportPit, OneLinePerBuildingWhenAggregated)
{
    // Two classes in Sienkiewicza 3.
    const QString sql =
        QStringLiteral("select U_IleUserow from PitUslugi_tmp where U_TERYT_PA like :p1 order by "
                       "U_PIT_IDPUNKTUADRES");
    const QString building = QStringLiteral("AD1_1002011_0976712_20001_3");
    BuildPitServiceTables(S(), 1, serviceOptions(true, true));
    EXPECT_EQ(S()->GetQueryValuesAsList(sql, {building}), QStringList{QStringLiteral("2")});
    BuildPitServiceTables(S(), 1, serviceOptions(true, false));
    EXPECT_EQ(S()->GetQueryValuesAsList(sql, {building}),
              (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
}

TEST_F(RaportPit, OneCompanyWritesOneServiceFileNamedByItsCode)
{
    S()->ExecQuery(QStringLiteral("delete from Podmioty where P_INDEX=2"));
    TPitRunRequest r = only(request(), false, false);
    r.PrefixText.clear();
    r.UA = r.UAWP = true;
    RunPitReport(r);
    EXPECT_EQ(written(), (QStringList{QStringLiteral("PIT06_UA_WP_uslugi_w_adresach20251231.csv"),
                                      QStringLiteral("PIT06_UA_WP_wykluczeni20251231.log"),
                                      QStringLiteral("PIT06_UA_uslugi_w_adresachKUT_20251231.csv"),
                                      QStringLiteral("PIT06_UA_wykluczeniKUT_20251231.log")}));
}

TEST_F(RaportPit, ABreakPointTypedBadlyCostsItsLineThatPointNotTheRun)
{
    S()->ExecQuery(
        QStringLiteral("update Wezly set W_POL_PUNKTYZALAMANIA='19.9 50.0, zły punkt' where W_INDEX=:p1"),
        {m_sharedNode});
    RunPitReport(request());
    EXPECT_EQ(written(), kPitAllFiles) << "every file finished";
    EXPECT_TRUE(m_progress.contains(QStringLiteral(
        "LK: węzeł \"WW-2\" ma błędne punkty załamania \"19.9 50.0, zły punkt\"; linia zapisana bez punktów: "
        "\"zły punkt\"")));
    const QStringList lk = lines(QStringLiteral("abc_PIT04_LK_liniekablowe_20251231.csv"));
    ASSERT_EQ(lk.size(), 4);
    EXPECT_TRUE(lk[3].startsWith(QStringLiteral("\"LK_WW-2#-#Maszt_Polna\",\"WW_WW-2\",\"LINESTRING(19.36200 "
                                                "52.23200,19.90000 50.00000,")))
        << lk[3].toStdString();
    EXPECT_TRUE(m_progress.contains(QStringLiteral("Koniec")));
}

// PIT01 names every company as an entity of the file of all companies: one
// without its tax id is named in the log and among the run's notes (as a
// foreign entity without one is), the file still naming it for its lines.
TEST_F(RaportPit, AnEntityWithoutItsTaxIdIsNamedInTheLogAndAmongTheNotes)
{
    S()->ExecQuery(QStringLiteral("update Podmioty set P_NIP=:p1 where P_INDEX=2"),
                   {QStringLiteral("774-00-01-454")});
    S()->ExecQuery(QStringLiteral("update Wezly set W_EX_NIP='' where W_INDEX=:p1"), {m_poHome});
    const QStringList notes = RunPitReport(request());
    const QStringList expected{
        QStringLiteral("PO: podmiot obcy \"PO_Operator Obcy\" nie ma numeru NIP: plik PIT01 wymienia go bez "
                       "wymaganego NIP. Uzupełnij NIP w danych podmiotu."),
        QStringLiteral("PO: firma nr 1 (\"PO_KUT\") nie ma numeru NIP: plik PIT01 wymienia ją bez wymaganego "
                       "NIP. Uzupełnij NIP w danych firmy.")};
    EXPECT_EQ(notes, expected);
    for (const QString& note : expected)
        EXPECT_TRUE(m_progress.contains(note)) << note.toStdString();
    const QStringList po = lines(QStringLiteral("abc_PIT01_PO_podmioty_obce_20251231.csv"));
    EXPECT_TRUE(po.contains(QStringLiteral("\"PO_KUT\",\"\",\"\"")));
    EXPECT_TRUE(po.contains(QStringLiteral("\"PO_WOL\",\"7740001454\",\"\"")));

    // Without the file of all companies PIT01 names no company.
    TPitRunRequest r = request();
    r.UAWP = false;
    EXPECT_EQ(RunPitReport(r), QStringList{expected[0]});
}

TEST_F(RaportPit, ASectionFailingMidwayLeavesNoHalfFileAndStopsTheRun)
{
    // The cable lines can't be read: their end column is gone, the other sections don't read it.
    S()->ExecQuery(QStringLiteral("alter table Wezly drop column W_POL_INDEXPODLKABLOWEJ"));
    S()->ExecQuery(QStringLiteral(
        "CREATE OR REPLACE VIEW vWezly AS select Wezly.*, 0 as W_IluUserow, concat(W_TYPREKORDU, '_', "
        "W_IDENTYFIKATOR) as W_NazwaPE, left(W_TER_SYM, 7) as W_Simc, left(W_TER_JST, 7) as W_Terc, "
        "left(W_TER_SYM_UL, 5) as W_Ulic from Wezly"));
    const QString lk = QStringLiteral("abc_PIT04_LK_liniekablowe_20251231.csv");
    QFile old(m_folder + lk);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("poprzedni\r\n");
    old.close();
    EXPECT_THROW(RunPitReport(request()), std::exception);
    EXPECT_EQ(written(), (QStringList{kPitAllFiles[0], kPitAllFiles[1], kPitAllFiles[2], lk}))
        << "no temporary file stays, nothing after the failing section";
    EXPECT_EQ(ReadReportFile(m_folder + lk), QByteArray("poprzedni\r\n"));
    EXPECT_FALSE(m_progress.contains(QStringLiteral("Koniec")));
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from vPitUslugi_tmp")), std::exception);
}

// ---------------------------------------------------------------- coordinates

class PitWspolrzedne : public PitTest
{
protected:
    void SetUp() override
    {
        PitTest::SetUp();
        if (HasFatalFailure()) return;
        // Kutno: two points at Sienkiewicza 3 (the first one counts), one at Polna 7.
        for (const auto& [id, ulic, nr, lat] : {std::tuple{12, 20001, "3", "52.111111111111111"},
                                                std::tuple{11, 20001, "3", "52.222222222222222"},
                                                std::tuple{13, 20003, "7", "52.333333333333333"}})
            S()->ExecQuery(
                QStringLiteral("insert into pa (id, terc, simc, ulic, nr_porzadkowy, szerokosc_geo, "
                               "dlugosc_geo, woj_txt) values (:p1, 1002011, 976712, :p2, :p3, :p4, "
                               "19.4, '10')"),
                {id, ulic, QString::fromUtf8(nr), QString::fromUtf8(lat)});
        m_at3 = AddUser(QStringLiteral("Trzeci"), kSienkiewicza, QStringLiteral("3"), 0, 0);
        m_elsewhere = AddUser(QStringLiteral("Gdzieindziej"), kSienkiewicza, QStringLiteral("99"), 0, 0);
        S()->ExecQuery(QStringLiteral("update Userdb set U_CZYINNALOKALIZACJA=1, U_LOK_NRDOMU='7', "
                                      "U_TER_SYM_UL=:p1 where U_INDEX=:p2"),
                       {kPolna, m_elsewhere});
        m_byHand = AddUser(QStringLiteral("Ręczny"), kSienkiewicza, QStringLiteral("3"), 0, 0);
        S()->ExecQuery(QStringLiteral("update Userdb set U_WSPGEORECZNIE=1 where U_INDEX=:p1"), {m_byHand});
        m_handSet = AddUser(QStringLiteral("Wpisany"), kSienkiewicza, QStringLiteral("3"), 0, 0);
        S()->ExecQuery(QStringLiteral("update Userdb set U_WSPGEORECZNIE=1, U_GEOLOK_SZEROKOSC=50.5, "
                                      "U_GEOLOK_DLUGOSC=20.5 where U_INDEX=:p1"),
                       {m_handSet});
        m_nowhere = AddUser(QStringLiteral("Nieznany"), kPolna, QStringLiteral("200"), 0, 0);
    }
    QString place(int user)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral(
                "select concat(U_GEOLOK_SZEROKOSC, ' ', U_GEOLOK_DLUGOSC) from Userdb where U_INDEX=:p1"),
            {user});
    }
    int m_at3 = 0, m_elsewhere = 0, m_byHand = 0, m_handSet = 0, m_nowhere = 0;
};

TEST_F(PitWspolrzedne, SubscribersGetThePointOfTheirAddressOnce)
{
    EXPECT_EQ(AssignPitCoordinates(S()), 2);
    EXPECT_EQ(place(m_at3), QStringLiteral("52.2222222 19.4000000")) << "the point of the lowest id";
    EXPECT_EQ(place(m_elsewhere), QStringLiteral("52.3333333 19.4000000")) << "the service place's number";
    EXPECT_EQ(place(m_byHand), QStringLiteral("0.0000000 0.0000000"));
    EXPECT_EQ(place(m_nowhere), QStringLiteral("0.0000000 0.0000000"));
    EXPECT_FALSE(
        S()->IsQueryEmpty(QStringLiteral("select 1 from LogTemp where LT_NAZWA='Przypisywanie WSP Userzy'")));
    EXPECT_EQ(AssignPitCoordinates(S()), 0);
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from PitUserdb_temp")), std::exception);
}

TEST_F(PitWspolrzedne, ClearingWritesZeroEvenOnAStrictServerAndKeepsHandSetOnes)
{
    AssignPitCoordinates(S());
    S()->ExecQuery(QStringLiteral("set session sql_mode='STRICT_ALL_TABLES'"));
    ClearPitCoordinates(S());
    S()->ExecQuery(QStringLiteral("set session sql_mode='NO_AUTO_VALUE_ON_ZERO'"));
    EXPECT_EQ(place(m_at3), QStringLiteral("0.0000000 0.0000000"));
    EXPECT_EQ(place(m_elsewhere), QStringLiteral("0.0000000 0.0000000"));
    EXPECT_EQ(place(m_handSet), QStringLiteral("50.5000000 20.5000000"));
}

// ---------------------------------------------------------------- the window

class RaportPitWindow : public RaportPit
{
protected:
    void SetUp() override
    {
        RaportPit::SetUp();
        if (HasFatalFailure()) return;
        m_form = new TFormRaportSIIS();
        m_form->show();
    }
    void TearDown() override
    {
        if (m_form) {
            m_form->hide();
            delete m_form;
        }
        RaportPit::TearDown();
    }
    TFormRaportSIIS* m_form = nullptr;
};

TEST_F(RaportPitWindow, TheMenuRunWritesTheTickedFilesWithTheWindowsOptions)
{
    m_form->DateTimePicker2->SetDate(QDate(2025, 12, 31));
    m_form->Edit2->setText(QStringLiteral(" abc "));
    for (QCheckBox* box : {m_form->CheckBox18, m_form->CheckBox19, m_form->CheckBox21, m_form->CheckBox24,
                           m_form->CheckBox23, m_form->CheckBox25, m_form->CheckBox22})
        box->setChecked(false);
    m_form->CheckBox26->setChecked(true);
    m_form->CheckBox17->setChecked(true);
    m_form->CheckBox20->setChecked(false);
    TMD::ClearRecorded();
    m_form->RaportPIT1->trigger();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Pliki wygenerowane w ") + m_folder});
    EXPECT_EQ(written(), (QStringList{QStringLiteral("abc_PIT06_UA_uslugi_w_adresachKUT_20251231.csv"),
                                      QStringLiteral("abc_PIT06_UA_uslugi_w_adresachWOL_20251231.csv"),
                                      QStringLiteral("abc_PIT06_UA_wykluczeniKUT_20251231.log"),
                                      QStringLiteral("abc_PIT06_UA_wykluczeniWOL_20251231.log")}));
    // Aggregated, and the ordinary node's subscriber in: Sienkiewicza 3 once, with two users.
    const QStringList ua = lines(QStringLiteral("abc_PIT06_UA_uslugi_w_adresachKUT_20251231.csv"));
    EXPECT_EQ(ua.size(), 5);
    EXPECT_TRUE(ua.value(1).startsWith(QStringLiteral("\"AD1_1002011_0976712_20001_3_01\",")));
    EXPECT_TRUE(ua.value(1).endsWith(QStringLiteral(",\"01\",\"2\"")));
    EXPECT_TRUE(m_form->SpeedButtonEx7->isEnabled());
    EXPECT_EQ(m_form->PageControl1->currentWidget(), m_form->TabSheet5);
    const QString memo = m_form->Memo3->toPlainText();
    for (const char* line :
         {"  Start\n", "  Start sekcji UA\n", "  UA Wygenerowanych wpisów: 5\n", "  Koniec"})
        EXPECT_TRUE(memo.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(m_form->grab().save(m_out + QStringLiteral("/raport_pit_okno.png")));
}

TEST_F(RaportPitWindow, WithoutTheRegisterOrWithAFailingSectionItSaysSo)
{
    Data->TerytAvailable = false;
    TMD::ClearRecorded();
    m_form->RaportPIT1->trigger();
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Brak dostępu do bazy TERYT lub baza niezaimportowana")});
    EXPECT_TRUE(written().isEmpty());

    Data->TerytAvailable = true;
    S()->ExecQuery(QStringLiteral("alter table Infrastruktura drop column INF_PIT_MEDIUM_PO"));
    m_form->DateTimePicker2->SetDate(QDate(2025, 12, 31));
    m_form->Edit2->setText(QString());
    TMD::ClearRecorded();
    m_form->RaportPIT1->trigger();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Błąd podczas generowania Raportu PIT")});
    EXPECT_TRUE(
        m_form->Memo3->toPlainText().contains(QStringLiteral("  Błąd podczas generowania Raportu PIT")));
    EXPECT_TRUE(m_form->SpeedButtonEx7->isEnabled());
    const QStringList files = written();
    EXPECT_TRUE(files.contains(QStringLiteral("PIT05_LB_liniebezprzewodowe_20251231.csv")));
    EXPECT_FALSE(files.contains(QStringLiteral("PIT06_UA_uslugi_w_adresachKUT_20251231.csv")));
    EXPECT_FALSE(files.contains(QStringLiteral("PIT06_UA_WP_uslugi_w_adresach20251231.csv")));
}

// The run's notes come with its end: the files are written, what the
// regulator will not take is named, the rest is in the log.
TEST_F(RaportPitWindow, TheEndOfTheRunNamesTheCompaniesWithoutATaxId)
{
    m_form->DateTimePicker2->SetDate(QDate(2025, 12, 31));
    m_form->Edit2->setText(QString());
    TMD::ClearRecorded();
    m_form->RaportPIT1->trigger();
    ASSERT_EQ(Messages().size(), 1);
    const QString box = Messages()[0];
    EXPECT_TRUE(box.startsWith(QStringLiteral("Pliki wygenerowane w ") + m_folder +
                               QStringLiteral("\r\nUwagi: 2\r\n")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("PO: firma nr 1 (\"PO_KUT\") nie ma numeru NIP")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("PO: firma nr 2 (\"PO_WOL\") nie ma numeru NIP")))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral("Szczegóły w logu."))) << box.toStdString();
    EXPECT_EQ(TMD::Recorded().at(0).kind, mtWarning);
    EXPECT_TRUE(m_form->Memo3->toPlainText().contains(QStringLiteral("PO: firma nr 2 (\"PO_WOL\")")));
}

TEST_F(RaportPitWindow, TheCoordinateButtonsFillAndClearAfterTheQuestion)
{
    S()->ExecQuery(
        QStringLiteral("insert into pa (id, terc, simc, ulic, nr_porzadkowy, szerokosc_geo, dlugosc_geo, "
                       "woj_txt) values (1, 1002011, 976712, 20003, '8', 52.5, 19.5, '10')"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_GEOLOK_SZEROKOSC=0 where U_INDEX=:p1"), {m_noSpeed});
    TMD::ClearRecorded();
    m_form->SpeedButtonEx13->click();
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Przypisano do klientów 1 nowych współrzędnych geograficznych")});

    const QString set = QStringLiteral("select count(*) from Userdb where U_GEOLOK_SZEROKOSC<>0");
    const int before = S()->GetQueryValueAsInteger(set);
    ASSERT_GT(before, 0);
    m_answer = mrNo;
    TMD::ClearRecorded();
    m_form->SpeedButtonEx14->click();
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("Czy chcesz usunąć wszystkie współrzędne geograficzne klientów?")});
    EXPECT_EQ(S()->GetQueryValueAsInteger(set), before);
    m_answer = mrYes;
    TMD::ClearRecorded();
    m_form->SpeedButtonEx14->click();
    EXPECT_EQ(Messages().size(), 1) << "no message follows";
    EXPECT_EQ(S()->GetQueryValueAsInteger(set), 0);
}

} // namespace

// A date field holding a day that does not exist stops every run of the
// window with its reason: never a report of the last day the field read.
TEST_F(RaportPitWindow, EveryRunConfirmsItsDateFieldsFirst)
{
    Data->TerytAvailable = true;
    const std::pair<const char*, QAction*> runs[] = {
        {"Raport PIT", m_form->RaportPIT1}, {"SIIS", m_form->RaportSIIS1}, {"Fxx", m_form->ZestawieniaFxx1}};
    for (const auto& [name, run] : runs) {
        for (TDateTimePicker* picker : {m_form->DateTimePicker1, m_form->DateTimePicker2}) {
            SCOPED_TRACE(std::string(name) + " " + picker->objectName().toStdString());
            m_form->DateTimePicker1->SetDate(QDate(2025, 12, 31));
            m_form->DateTimePicker2->SetDate(QDate(2025, 12, 31));
            TDateEdit* e = picker->DateEdit();
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, QStringLiteral("2026-02-30"));
            TMD::ClearRecorded();
            run->trigger();
            const QStringList said = Messages();
            ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(said[0].contains(QStringLiteral("luty 2026 ma 28 dni"))) << said[0].toStdString();
            EXPECT_TRUE(written().isEmpty());
            picker->SetDate(QDate(2025, 12, 31));
        }
    }
}
