// The regulator's reports against the regulator's own formats: the speed
// classes of the editor's bandwidth texts, and every PIT, SIDUSIS and SIIS
// file of a generated ISP with awkward data through the checkers of
// tests/registers/RegulatorFormats, which know the forms, not our writers.
#include "tests/registers/RegulatorFormats.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "registers/RaportPit.h"
#include "registers/RaportPitUslugi.h"
#include "registers/RaportSiisRun.h"
#include "registers/Sidusis.h"
#include "registers/SiisDane.h"
#include "registers/SiisSekcje.h"
#include "tests/registers/SiisFixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- the checkers

// True when one of the problems holds every part.
bool named(const QStringList& problems, const QStringList& parts)
{
    for (const QString& p : problems) {
        bool all = true;
        for (const QString& part : parts)
            all = all && p.contains(part);
        if (all) return true;
    }
    return false;
}

TEST(RegulatorFormatsCheckers, RefuseWhatTheFormsRefuse)
{
    TPitFormatChecker pit;
    pit.Add(QStringLiteral("PIT01_PO_podmioty_obce_20251231.csv"),
            "po01_id_podmiotu_obcego,po02_nip_pl,po03_nip_nie_pl\r\n\"PO_A\",\"526-000-11-28\",\"\"\r\n\"PO_"
            "B\",\"\","
            "\"DE 123\"\r\n");
    pit.Add(QStringLiteral("PIT05_LB_liniebezprzewodowe_20251231.csv"),
            QStringLiteral(
                "lb01_id_lb,lb02_id_punktu_poczatkowego,lb03_id_punktu_koncowego,lb04_medium_transmisyjne,"
                "lb05_nr_pozwolenia_radiowego,lb06_pasmo_radiowe,lb07_system_transmisyjny,"
                "lb08_przepustowosc,lb09_mozliwosc_udostepniania\r\n\"LB_A#-#\",\"WW_A\",\"WW_\","
                "\"radiowe na częstotliwości ogólnodostępnej\",\"\",\"5.5\",\"WiFi\",\"1\",\"Nie\"\r\n")
                .toUtf8());
    pit.Add(QStringLiteral("PIT09_BK_budynkikolokacje_20251231.csv"), "bk01_id_bk\n");
    const QStringList p = pit.Problems();
    for (const QStringList& parts :
         {QStringList{QStringLiteral("po02_nip_pl"), QStringLiteral("NIP not 10 digits")},
          QStringList{QStringLiteral("po03_nip_nie_pl"), QStringLiteral("DE 123")},
          QStringList{QStringLiteral("lb06_pasmo_radiowe"), QStringLiteral("\"5.5\"")},
          QStringList{QStringLiteral("lb08_przepustowosc"), QStringLiteral("no two-digit code")},
          QStringList{QStringLiteral("lb03_id_punktu_koncowego"), QStringLiteral("names no reported object")},
          QStringList{QStringLiteral("PIT09"), QStringLiteral("header is not the form's")},
          QStringList{QStringLiteral("PIT09"), QStringLiteral("line ends other than CR LF")}})
        EXPECT_TRUE(named(p, parts)) << parts.join(QLatin1Char(' ')).toStdString();

    const QStringList sidusis = CheckSidusisFile(
        QStringLiteral(
            "DI,Firma,10235,,118-000-00-01\r\nPO,PO_01,biuro@siec.example.pl,24 100 20 30,\r\nZS,ID 5 "
            "róg,1002011,Kutno,0976712,,99999,5,,,światłowodowe,GPON,1000,300,rzeczywisty,NIE,TAK,TAK,,"
            "PO_01\r\n")
            .toUtf8());
    for (const QStringList& parts :
         {QStringList{QStringLiteral(":1 field 5"), QStringLiteral("NIP")},
          QStringList{QStringLiteral(":2 field 4"), QStringLiteral("telephone")},
          QStringList{QStringLiteral(":3 field 2"), QStringLiteral("not an identifier")}})
        EXPECT_TRUE(named(sidusis, parts)) << parts.join(QLatin1Char(' ')).toStdString();

    const QStringList siis = CheckSiisFile(
        QStringLiteral("PO,\"Orange_Polska\"\r\nP,\"a\",\"Obca\",\"Orange Polska\"\r\n").toUtf8());
    EXPECT_TRUE(named(siis, {QStringLiteral("PO has 1 fields, the form 16")}));
    EXPECT_TRUE(named(siis, {QStringLiteral("P field 3 \"Orange Polska\": names no PO record")}));
}

// ---------------------------------------------------------------- speed classes

class RegulatorSpeedClasses : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        if (HasFatalFailure()) return;
        AddNetwork();
        S()->ExecQuery(QStringLiteral("delete from Userdb"));
        S()->ExecQuery(QStringLiteral("delete from Mac"));
        m_user = AddUser(QStringLiteral("Jedyny"), QStringLiteral("20003 - ul. Polna"), QStringLiteral("77"),
                         0, m_olt);
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_GEOLOK_SZEROKOSC=52.23, U_GEOLOK_DLUGOSC=19.35 where "
                           "U_INDEX=:p1"),
            {m_user});
    }
    void TearDown() override
    {
        DropSiisDerivedSets(S());
        DropPitServiceTables(S());
        SiisTest::TearDown();
    }
    // The SIIS class column (P12 .. P21) the subscriber's speed fills.
    int siisColumn()
    {
        CreateSiisDerivedSets(S(), QDate(2025, 12, 31));
        const TSiisRecords u = BuildSectionU(TSiisOptions());
        DropSiisDerivedSets(S());
        if (u.size() != 1) return -1;
        for (int field = 11; field <= 20; ++field)
            if (u[0].Fields[field - 1] == QLatin1String("1")) return field + 1;
        return 0;
    }
    QString pitClass()
    {
        TPitServiceOptions o;
        o.ReportDate = QDate(2025, 12, 31);
        o.OnlyPePo = false;
        BuildPitServiceTables(S(), 0, o);
        return S()->GetQueryValueAsString(
            QStringLiteral("select U_PasmoKod from vPitUslugi_tmp where U_INDEX=:p1"), {m_user});
    }
    int m_user = 0;
};

TEST_F(RegulatorSpeedClasses, EditorTextsLandInTheDictionarysClass)
{
    const struct
    {
        const char* plan;
        const char* typed; // as the subscriber editor takes it
        int siis;        // P14 "2 M", P15 "2-10 M", P16 "10-20 M", P18 "30 M", P20 "100 M", P21 "over 100 M"
        const char* pit; // the PIT speed dictionary, rounding down: 01 below 10 Mb/s, 02 from 10, ...
    } cases[] = {
        {"2M", "2M", 14, "01"},
        {"10M", "10M", 15, "02"},
        {"20M", "20M", 16, "03"},
        {"30M", "30M", 18, "04"},
        {"100M", "100M", 20, "11"},
        {"9728k", "9728k", 15, "01"},
        // The editor knows "k" and "M" only: one gigabit is typed 1024M.
        {"1G", "1024M", 21, "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        S()->ExecQuery(QStringLiteral("update Userdb set U_PASMODOWNLOADDZIEN=:p1 where U_INDEX=:p2"),
                       {BandwidthTextToNumber(QString::fromLatin1(c.typed)), m_user});
        EXPECT_EQ(siisColumn(), c.siis);
        EXPECT_EQ(pitClass(), QLatin1String(c.pit));
    }
}

// ---------------------------------------------------------------- a generated ISP

class RegulatorFormatsOfAGeneratedIsp : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* t : {"terc", "simc", "ulic", "wmrodz", "PaDodane"})
            S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
        TGeneratorOptions o;
        o.subscribers = 300;
        o.secondCompanyEvery = 4;
        GenerateIsp(S(), o);
        m_out = TestOutputDir(QStringLiteral("regulator-formats"));
        prepare();
    }
    int node(const char* identifier)
    {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select W_INDEX from Wezly where W_IDENTYFIKATOR=:p1"),
            {QString::fromUtf8(identifier)});
    }
    // What the office fills in before the reports, then the awkward rows.
    void prepare()
    {
        TDedicatedSession* s = S();
        const int orange = node("Orange Polska");
        // A cable joint without an interface group between the second node and
        // the cable, and a node hanging by radio under a foreign entity.
        m_joint = InsertRow(s, "Wezly",
                            {{"W_TYPREKORDU", "WW"},
                             {"W_IDENTYFIKATOR", "Mufa Leśna"},
                             {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
                             {"W_TYPOBIEKTU", "studnia kablowa"},
                             {"W_INDEXWEZLANADRZEDNEGO", node("WW-002")},
                             {"W_POL_RODZAJ", 1},
                             {"W_POL_WLASNOSC", "Własna"},
                             {"W_POL_MEDIUMKABLOWO", "światłowodowe"},
                             {"W_POL_DLKABLA", 350}});
        m_underForeign = InsertRow(s, "Wezly",
                                   {{"W_TYPREKORDU", "WW"},
                                    {"W_IDENTYFIKATOR", "Przyłącze Orange"},
                                    {"W_WLASNOSCSTRUKTURY", "Węzeł własny"},
                                    {"W_TYPOBIEKTU", "budynek"},
                                    {"W_INDEXWEZLANADRZEDNEGO", orange},
                                    {"W_POL_RODZAJ", 0},
                                    {"W_POL_WLASNOSC", "Własna"},
                                    {"W_POL_MEDIUMBEZPRZ", "radiowe na częstotliwości ogólnodostępnej"},
                                    {"W_POL_PASMORADIOWE", "5,5"},
                                    {"W_POL_SYSTEMTRNSMIS", "Radiolinia"}});
        for (const int added : {m_joint, m_underForeign})
            s->ExecQuery(
                QStringLiteral(
                    "update Wezly n join Wezly w on w.W_IDENTYFIKATOR='WW-002' set n.W_TER_JST=w.W_TER_JST, "
                    "n.W_TER_SYM=w.W_TER_SYM, n.W_TER_SYM_UL=w.W_TER_SYM_UL, n.W_ADR_NRDOMU=w.W_ADR_NRDOMU, "
                    "n.W_ADR_KOD=w.W_ADR_KOD, n.W_GEO_SZEROKOSC=w.W_GEO_SZEROKOSC+0.002, "
                    "n.W_GEO_DLUGOSC=w.W_GEO_DLUGOSC+0.002 where n.W_INDEX=:p1"),
                {added});
        s->ExecQuery(QStringLiteral(
            "update Wezly set W_MEDIUMTRANSMISYJNEWEZLA='światłowodowe', W_TECHNOLOGIADOSTEPOWA='GPON', "
            "W_USLUGITRANSMISJI='IP Transport', W_POL_RODZAJTRAKTU='Linia kablowa umieszczona w kanalizacji "
            "kablowej (w tym w rurociągu kablowym, mikrokanalizacji)', W_POL_WLOKNAILOSC=24, "
            "W_POL_WLOKNAZAJETE=4, W_POL_WLOKNADOUDOSTEPNIENIA=8, W_POL_PRZEPUSTOWOSC='1000 Mb/s 20', "
            "W_POL_PUNKTYZALAMANIA='' where W_TYPREKORDU='WW'"));
        // The multi-company file takes medium and technology from the devices.
        s->ExecQuery(QStringLiteral("update Infrastruktura set INF_PIT_MEDIUM_PO='światłowodowe', "
                                    "INF_PIT_TECHNOLOGIA_PO='GPON'"));
        // A node whose break points were typed badly.
        s->ExecQuery(
            QStringLiteral("update Wezly set W_POL_PUNKTYZALAMANIA=:p1 where W_IDENTYFIKATOR='WW-002'"),
            {QStringLiteral("20.85000 52.31000, zły punkt\r\n")});
        // A band typed with a point.
        s->ExecQuery(
            QStringLiteral("update Wezly set W_POL_PASMORADIOWE='5.5' where W_IDENTYFIKATOR='WW-003'"));
        // The reporting entity's NIP with dashes, two telephones as an office
        // writes them, a price list address with a comma, quotes in its name.
        s->ExecQuery(QStringLiteral(
            "update Wezly set W_EX_NIP='118-000-00-01', W_EX_TELEFON='+48 22 100-20-30, 601 200 300', "
            "W_EX_WWWCENNIK='https://siec.example.pl/cennik?pakiety=100,300', "
            "W_EX_NAZWAPODMIOTU='Sieć \"Kampinoska\" Sp. z o.o.' where W_TYPREKORDU='DP'"));
        // "Orange Polska" (a blank in its id) with a foreign tax id, and a device
        // of ours hanging under it.
        s->ExecQuery(QStringLiteral("update Wezly set W_EX_NIP='FR 12-345 678 901', W_EX_CZYPOZAPL=1 where "
                                    "W_INDEX=:p1"),
                     {orange});
        s->ExecQuery(
            QStringLiteral("update Wezly set W_WLASNOSCSTRUKTURY='Węzeł współdzielony z innym podmiotem', "
                           "W_INDEXPODMIOTUOBCEGO=:p1 where W_IDENTYFIKATOR='WW-003'"),
            {orange});
        const QString firstAccess = QStringLiteral(
            "select min(INF_INDEX) from Infrastruktura where INF_INDEX in (select M_INDEXMIEJSCEPODLACZENIA "
            "from Mac) and INF_INDEXWEZLA=(select W_INDEX from Wezly where W_IDENTYFIKATOR=:p1)");
        s->ExecQuery(
            QStringLiteral("update Infrastruktura set INF_INDEXWEZLA=:p1, INF_PIT_MEDIUM_PO='radiowe', "
                           "INF_PIT_TECHNOLOGIA_PO='WiFi – 5 GHz' where INF_INDEX=:p2"),
            {orange, s->GetQueryValueAsInteger(firstAccess, {QStringLiteral("WW-001")})});
        // A flexibility point on a cable from the second node, its break points
        // typed right, with a device of its own.
        const int second = node("WW-002");
        m_pe =
            InsertRow(s, "Wezly",
                      {{"W_TYPREKORDU", "PE"},
                       {"W_IDENTYFIKATOR", "Szafa Kampinos"},
                       {"W_WLASNOSCSTRUKTURY", "Punkt elastyczności"},
                       {"W_INDEXWEZLANADRZEDNEGO", second},
                       {"W_PE_TYP", "Szafa kablowa 01"},
                       {"W_PE_CZYPDU", 1},
                       {"W_PE_RODZAJUSLUGPDU", "Dostęp do ciemnych włókien 02"},
                       {"W_MEDIUMTRANSMISYJNEWEZLA", "światłowodowe"},
                       {"W_TECHNOLOGIADOSTEPOWA", "GPON"},
                       {"W_POL_RODZAJ", 1},
                       {"W_POL_MEDIUMKABLOWO", "światłowodowe"},
                       {"W_POL_RODZAJTRAKTU", "Linia kablowa podziemna (umieszczona bezpośrednio w ziemi)"},
                       {"W_POL_WLOKNAILOSC", 12},
                       {"W_POL_PUNKTYZALAMANIA", "20.85000 52.31000,\r\n20.86000 52.32000,"}});
        s->ExecQuery(
            QStringLiteral(
                "update Wezly pe join Wezly w on w.W_INDEX=pe.W_INDEXWEZLANADRZEDNEGO set "
                "pe.W_TER_JST=w.W_TER_JST, pe.W_TER_SYM=w.W_TER_SYM, pe.W_TER_SYM_UL=w.W_TER_SYM_UL, "
                "pe.W_ADR_NRDOMU=w.W_ADR_NRDOMU, pe.W_GEO_SZEROKOSC=w.W_GEO_SZEROKOSC+0.001, "
                "pe.W_GEO_DLUGOSC=w.W_GEO_DLUGOSC+0.001 where pe.W_INDEX=:p1"),
            {m_pe});
        s->ExecQuery(QStringLiteral("update Infrastruktura set INF_INDEXWEZLA=:p1 where INF_INDEX=:p2"),
                     {m_pe, s->GetQueryValueAsInteger(firstAccess, {QStringLiteral("WW-002")})});
        // Customer numbers above 10000 among the subscribers left out for want of coordinates.
        s->ExecQuery(QStringLiteral("update Userdb set U_NRKLIENTA=12345+U_INDEX, U_GEOLOK_SZEROKOSC=0 where "
                                    "U_POCZEKALNIA=0 and U_INDEX % 50 = 7"));
        // Two companies with one code, and a third without any, with subscribers of its own.
        s->ExecQuery(QStringLiteral("update Podmioty set P_SKROT=(select c from (select P_SKROT as c from "
                                    "Podmioty where P_INDEX=1) x) where P_INDEX=2"));
        s->ExecQuery(
            QStringLiteral("create temporary table PodmiotTrzeci select * from Podmioty where P_INDEX=2"));
        s->ExecQuery(QStringLiteral("update PodmiotTrzeci set P_INDEX=3, P_SKROT='', P_NIP='7740001454'"));
        s->ExecQuery(QStringLiteral("insert into Podmioty select * from PodmiotTrzeci"));
        s->ExecQuery(QStringLiteral("drop temporary table PodmiotTrzeci"));
        s->ExecQuery(QStringLiteral("update Userdb set U_PODMIOT=3 where U_PODMIOT=1 and U_INDEX % 9 = 5"));
        // Coverage points of the subscribers, one id holding a comma and a blank, one over a wholesale line.
        s->ExecQuery(QStringLiteral(
            "insert into PaDodane (PA_IDZASIEGU, PA_TERC, PA_SIMC, PA_ULIC, PA_NR_PORZADKOWY, "
            "PA_SZEROKOSC_GEO, PA_DLUGOSC_GEO, PA_MEDIUM, PA_TECHNOLOGIA, PA_DOWNLINK, PA_UPLINK, "
            "PA_RODZAJZASIEGU, PA_RODZAJUSLUGI_H, PA_RODZAJUSLUGI_D, PA_USLUGABSA, PA_OPERATORBSA) select "
            "concat('ZAS_', U_INDEX), left(U_TER_JST, 7), U_TER_SYM, left(U_TER_SYM_UL, 5), U_ADR_NRDOMU, "
            "U_GEOLOK_SZEROKOSC, U_GEOLOK_DLUGOSC, 'światłowodowe', 'GPON', 1000, 300, 0, 0, 1, 0, '' from "
            "Userdb where char_length(U_TER_SYM_UL)>4 order by U_INDEX limit 40"));
        s->ExecQuery(
            QStringLiteral("update PaDodane set PA_IDZASIEGU='Kampinos, Główna 5' where PA_INDEX=(select "
                           "m from (select min(PA_INDEX) as m from PaDodane) x)"));
        s->ExecQuery(QStringLiteral("update PaDodane set PA_USLUGABSA=1, PA_OPERATORBSA='10235' where "
                                    "PA_INDEX=(select m from (select max(PA_INDEX) as m from PaDodane) x)"));
        // Two ids the file writes alike, one id at two addresses.
        const QStringList points = s->GetQueryValuesAsList(
            QStringLiteral("select PA_INDEX from PaDodane order by PA_INDEX limit 5 offset 2"));
        const char* const ids[] = {"ZS 12", "ZS_12", "ZAS_dwa", "ZAS_dwa"};
        for (int i = 0; i < 4; ++i)
            s->ExecQuery(QStringLiteral("update PaDodane set PA_IDZASIEGU=:p1 where PA_INDEX=:p2"),
                         {QString::fromLatin1(ids[i]), points.value(i).toInt()});
    }
    QStringList written() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }
    int m_pe = 0, m_joint = 0, m_underForeign = 0;
    QString m_out;
};

TEST_F(RegulatorFormatsOfAGeneratedIsp, EveryFilePassesTheRegulatorsFormats)
{
    QStringList progress;
    TPitRunRequest pit;
    pit.Context.ReportDate = QDate(2025, 6, 30);
    pit.Context.Folder = m_folder;
    pit.Context.Aggregate = false;
    pit.Context.OnlyPePo = false;
    pit.Context.Progress = [&progress](const QString& t) { progress << t; };
    pit.EmptyGsm = true;
    RunPitReport(pit);
    EXPECT_TRUE(progress.contains(QStringLiteral("Koniec"))) << "every file finished";

    QStringList sidusisProgress, siisProgress;
    TSidusisRequest sidusis;
    sidusis.Folder = m_folder;
    sidusis.Progress = [&sidusisProgress](const QString& t) { sidusisProgress << t; };
    const TSidusisResult sidusisFiles = RunSidusisReport(sidusis);

    TSiisRunRequest siis;
    siis.Options.Progress = [&siisProgress](const QString& t) { siisProgress << t; };
    siis.ReportDate = QDate(2025, 6, 30);
    const QStringList codes = SiisSectionOrder();
    siis.Sections = QSet<QString>(codes.begin(), codes.end());
    siis.Folder = m_folder;
    const TSiisRunResult siisFile = RunSiisReport(siis);

    for (const QString& name : written())
        QFile::copy(m_folder + name, m_out + QLatin1Char('/') + name);

    TPitFormatChecker checker;
    int pitFiles = 0;
    for (const QString& name : written())
        if (name.startsWith(QStringLiteral("PIT")) && name.endsWith(QStringLiteral(".csv"))) {
            checker.Add(name, ReadReportFile(m_folder + name));
            ++pitFiles;
        }
    EXPECT_EQ(pitFiles, 12) << written().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(checker.Problems().isEmpty()) << checker.Problems().join(QLatin1Char('\n')).toStdString();
    for (const char* form : {"PIT01", "PIT02", "PIT03", "PIT04", "PIT05", "PIT06"})
        EXPECT_GT(checker.Lines(QLatin1String(form)), 0) << form;
    const QStringList sidusisProblems = CheckSidusisFile(ReadReportFile(sidusisFiles.CsvPath));
    EXPECT_TRUE(sidusisProblems.isEmpty()) << sidusisProblems.join(QLatin1Char('\n')).toStdString();
    const QStringList siisProblems = CheckSiisFile(ReadReportFile(siisFile.CsvPath));
    EXPECT_TRUE(siisProblems.isEmpty()) << siisProblems.join(QLatin1Char('\n')).toStdString();

    // The malformed break points cost their line those points and are named with the node.
    EXPECT_TRUE(
        progress.contains(QStringLiteral("LK: węzeł \"WW-002\" ma błędne punkty załamania \"20.85000 "
                                         "52.31000, zły punkt\"; linia zapisana bez punktów: \"zły punkt\"")))
        << progress.join(QLatin1Char('\n')).toStdString();
    const QString lk =
        QString::fromUtf8(ReadReportFile(m_folder + QStringLiteral("PIT04_LK_liniekablowe_20250630.csv")));
    const qsizetype bad = lk.indexOf(QStringLiteral("LK_WW-002#-#WW-001\",\"WW_WW-002\",\"LINESTRING("));
    ASSERT_GE(bad, 0);
    EXPECT_TRUE(lk.mid(bad).contains(QRegularExpression(
        QStringLiteral("\\ALK_[^\\r]*\"LINESTRING\\([0-9. ]+,20\\.85000 52\\.31000,[0-9. ]+\\)\""))))
        << "start, the one good point, end";
    EXPECT_TRUE(lk.contains(QStringLiteral(",20.85000 52.31000,20.86000 52.32000,")));
    // The top of the tree has no line.
    const QString lb = QString::fromUtf8(
        ReadReportFile(m_folder + QStringLiteral("PIT05_LB_liniebezprzewodowe_20250630.csv")));
    EXPECT_FALSE(lb.contains(QStringLiteral("LB_WW-001#")));
    EXPECT_TRUE(lb.contains(QStringLiteral("\"5.50000\"")));
    const QString po =
        QString::fromUtf8(ReadReportFile(m_folder + QStringLiteral("PIT01_PO_podmioty_obce_20250630.csv")));
    EXPECT_TRUE(po.contains(QStringLiteral("\"PO_Orange Polska\",\"\",\"FR12345678901\"")));

    // Two companies with one code and one without: three files, the second
    // and third named by their numbers, and a word in the log for each.
    const QStringList ua = written().filter(QStringLiteral("PIT06_UA_uslugi_w_adresach"));
    EXPECT_EQ(ua.size(), 3) << ua.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(written().filter(QStringLiteral("PIT06_UA_wykluczeni")).size(), 3);
    EXPECT_EQ(progress.filter(QStringLiteral("ma też inny podmiot")).size(), 1);
    EXPECT_EQ(progress.filter(QStringLiteral("Podmiot nr 3 nie ma skrótu nazwy")).size(), 1);
    // In the file of all companies the three stay three entities, each one PIT01 lists.
    QSet<QString> entitiesOfAll;
    const QStringList all =
        QString::fromUtf8(
            ReadReportFile(m_folder + written().filter(QStringLiteral("PIT06_UA_WP_uslugi")).value(0)))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : all.mid(1))
        entitiesOfAll.insert(line.split(QStringLiteral("\",\"")).value(2));
    EXPECT_EQ(entitiesOfAll.size(), 3)
        << QStringList(entitiesOfAll.begin(), entitiesOfAll.end()).join(QLatin1Char(' ')).toStdString();
    for (const QString& entity : entitiesOfAll)
        EXPECT_TRUE(po.contains(QLatin1Char('"') + entity + QStringLiteral("\",\""))) << entity.toStdString();
    EXPECT_TRUE(entitiesOfAll.contains(QStringLiteral("PO_P3")));
    EXPECT_TRUE(po.contains(QStringLiteral("\"PO_P3\",\"7740001454\",\"\"")));

    // Customer numbers above 10000 stay whole in the log of the subscribers left out.
    QString excluded;
    for (const QString& name : written().filter(QStringLiteral("PIT06_UA_wykluczeni")))
        excluded += QString::fromUtf8(ReadReportFile(m_folder + name));
    EXPECT_TRUE(excluded.contains(QRegularExpression(QStringLiteral("\r\n123\\d\\d "))))
        << excluded.left(400).toStdString();

    // SIDUSIS: the id with a comma and a blank keeps its one field; the first
    // telephone with its "+"; the price list's comma encoded, not a blank; the
    // name without the quotes an unquoted field can't hold.
    const QString sidusisText = QString::fromUtf8(ReadReportFile(sidusisFiles.CsvPath));
    EXPECT_TRUE(sidusisText.contains(QStringLiteral("\r\nZS,Kampinos__Główna_5,")));
    EXPECT_TRUE(
        sidusisText.startsWith(QStringLiteral("DI,Sieć Kampinoska Sp. z o.o.,10235,,1180000001\r\n")));
    EXPECT_TRUE(sidusisText.contains(QStringLiteral("\r\nPO,PO_01,biuro@siec.example.pl,+48221002030,https://"
                                                    "siec.example.pl/cennik?pakiety=100%2C300\r\n")));
    // "ZS 12" and "ZS_12" are one id in the file: written once, the clash named;
    // the id at two addresses written once and named.
    EXPECT_EQ(sidusisText.count(QStringLiteral("\r\nZS,ZS_12,")), 1);
    EXPECT_EQ(sidusisText.count(QStringLiteral("\r\nZS,ZAS_dwa,")), 1);
    EXPECT_EQ(sidusisFiles.Clashes, 1);
    const QString sidusisLog = sidusisProgress.join(QLatin1Char('\n'));
    EXPECT_EQ(sidusisProgress.filter(QStringLiteral("powtarza identyfikator")).size(), 1)
        << sidusisLog.toStdString();
    EXPECT_TRUE(sidusisLog.contains(QStringLiteral("\"ZS 12\""))) << sidusisLog.toStdString();
    EXPECT_TRUE(sidusisLog.contains(
        QStringLiteral("Identyfikator zasięgu \"ZAS_dwa\" jest przypisany do 2 adresów: zapisano pierwszy")))
        << sidusisLog.toStdString();

    // SIIS: the joint without an interface group is a node of the file with its
    // links; the links to a flexibility point and to a foreign entity are left
    // out and named, and so are the subscribers counted at the foreign entity.
    const QString siisLog = siisProgress.join(QLatin1Char('\n'));
    for (const QString& line :
         {QStringLiteral(
              "P: pominięto połączenie \"Przyłącze Orange\" - \"Orange Polska\": \"Orange Polska\" – "
              "podmiot obcy nie jest węzłem"),
          QStringLiteral(
              "LB: pominięto połączenie \"Przyłącze Orange\" - \"Orange Polska\": \"Orange Polska\" – "
              "podmiot obcy nie jest węzłem"),
          QStringLiteral(
              "LK: pominięto połączenie \"Szafa Kampinos\" - \"WW-002\": \"Szafa Kampinos\" – punkt "
              "elastyczności nie jest węzłem raportu SIIS")})
        EXPECT_TRUE(siisProgress.contains(line)) << line.toStdString() << "\n" << siisLog.toStdString();
    EXPECT_EQ(
        siisProgress.filter(QStringLiteral("ZS, U: pominięto abonentów węzła \"Orange Polska\"")).size(), 1)
        << siisLog.toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral(
        "LB: pominięto linię węzła \"Przyłącze Orange\": jej koniec \"Orange Polska\" nie jest węzłem ani "
        "punktem elastyczności (rodzaj \"PO\")")))
        << progress.join(QLatin1Char('\n')).toStdString();
    // SIIS: the entity's NIP as digits, the capacity as a number, and 100M plans in the 100 M class.
    const QString siisText = QString::fromUtf8(ReadReportFile(siisFile.CsvPath));
    EXPECT_TRUE(
        siisText.startsWith(QStringLiteral("DP,\"Sieć \"\"Kampinoska\"\" Sp. z o.o.\",\"1180000001\",")));
    EXPECT_TRUE(siisText.contains(QStringLiteral("\r\nWW,\"Mufa_Leśna\",")));
    EXPECT_TRUE(siisText.contains(QStringLiteral("\r\nLK,\"Mufa_Leśna#+LK+#WW-002\",")));
    EXPECT_TRUE(siisText.contains(QStringLiteral("\r\nWW,\"Przyłącze_Orange\",")));
    EXPECT_TRUE(siisText.contains(QStringLiteral("\"Orange_Polska\"")));
    int hundred = 0;
    for (const QString& line : siisText.split(QStringLiteral("\r\n")))
        if (line.startsWith(QStringLiteral("U,")))
            hundred += line.split(QStringLiteral("\",\"")).value(18).toInt();
    EXPECT_GT(hundred, 0) << "subscribers of 100M plans in the = 100 M class";
}

// The SIIS file of the generated ISP with its awkward rows, byte for byte as
// it has been written: how the sets are built may change, the file may not.
TEST_F(RegulatorFormatsOfAGeneratedIsp, TheSiisFileMatchesItsGoldenCopy)
{
    TSiisRunRequest siis;
    siis.ReportDate = QDate(2025, 6, 30);
    const QStringList codes = SiisSectionOrder();
    siis.Sections = QSet<QString>(codes.begin(), codes.end());
    siis.Folder = m_folder;
    const TSiisRunResult written = RunSiisReport(siis);
    const QByteArray bytes = ReadReportFile(written.CsvPath);
    QFile::remove(m_out + QStringLiteral("/generated_isp_siis.csv"));
    QFile::copy(written.CsvPath, m_out + QStringLiteral("/generated_isp_siis.csv"));
    const QByteArray expected =
        ReadReportFile(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/siis/generated_isp_siis.csv"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(bytes.toStdString(), expected.toStdString());
    // The sections of the subscribers' sets and of the radio stations have rows to compare.
    for (const char* code : {"\r\nZS,", "\r\nU,", "\r\nZ,"})
        EXPECT_TRUE(bytes.contains(code)) << code;
}

} // namespace
