// Worked values of the views: what the lists and printouts read.
#include "tests/schema/SchemaFixture.h"

#include "core/Query.h"

#include <QDate>

namespace {

// Today shifted by offset days, as yyyy-MM-dd text, so the cases stay relative to the day the test
// runs. For example, day(-2) is the date two days before today.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class ViewsTest : public SchemaTest
{
protected:
    void SetUp() override
    {
        SchemaTest::SetUp();
        // Skips FirstStart when the base setup already failed fatally.
        if (HasFatalFailure()) return;
        FirstStart();
    }
};

TEST_F(ViewsTest, SubscriberIsActiveFromActivationUntilDeactivation)
{
    struct Case
    {
        const char* name;
        QString activation, deactivation;
        const char* active;
    };
    // The expected values show that the activation day counts as active and the deactivation day
    // as inactive: deactivating today gives "0", tomorrow gives "1". With "0000-00-00" as the
    // activation date the subscriber is never active, even with a deactivation date ten days
    // ahead.
    const Case cases[] = {
        {"activated today, no deactivation", day(0), QStringLiteral("0000-00-00"), "1"},
        {"deactivated today", day(-30), day(0), "0"},
        {"deactivated tomorrow", day(-30), day(1), "1"},
        {"activation tomorrow", day(1), QStringLiteral("0000-00-00"), "0"},
        {"never activated", QStringLiteral("0000-00-00"), QStringLiteral("0000-00-00"), "0"},
        {"never activated, deactivation later", QStringLiteral("0000-00-00"), day(10), "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is stored as the surname, so the query below finds this case's row. The
        // names must therefore stay distinct.
        S()->ExecQuery(
            QStringLiteral(
                "insert into Userdb set U_NAZWISKO=:p1, U_DATAAKTYWACJI=:p2, U_DATADEAKTYWACJI=:p3"),
            {QString::fromUtf8(c.name), c.activation, c.deactivation});
        EXPECT_EQ(Value(QStringLiteral("select vU_Aktywny from vUserdb where U_NAZWISKO=:p1"),
                        {QString::fromUtf8(c.name)}),
                  QString::fromLatin1(c.active));
    }
}

TEST_F(ViewsTest, DocumentPdfNamesReplaceSlashes)
{
    // Each slash becomes an underscore and a per-table prefix is added in front. For example,
    // '12/05/2024' becomes F_12_05_2024.pdf. The correction number keeps its own K after the
    // prefix: K_K3_05_2024.pdf.
    S()->ExecQuery(QStringLiteral("insert into Fv set FV_NUMERTXT='12/05/2024'"));
    S()->ExecQuery(QStringLiteral("insert into Fvk set FVK_NUMERTXT='K3/05/2024'"));
    S()->ExecQuery(QStringLiteral("insert into Pz set PZ_NUMERTXT='7/2024'"));
    EXPECT_EQ(Value(QStringLiteral("select FV_NumerPdf from vFvLista")), QStringLiteral("F_12_05_2024.pdf"));
    EXPECT_EQ(Value(QStringLiteral("select FVK_NumerPdf from vFvkLista")),
              QStringLiteral("K_K3_05_2024.pdf"));
    EXPECT_EQ(Value(QStringLiteral("select PZ_NumerPdf from vPzLista")), QStringLiteral("P_7_2024.pdf"));
}

TEST_F(ViewsTest, OverdueDaysCountOnlyWhileSomethingIsOpen)
{
    // FV_PoTerminie is today minus the payment date. Due in 5 days gives -5, and due 3 days ago
    // gives 3.
    S()->ExecQuery(QStringLiteral("insert into Fv set FV_NUMERTXT='otwarta', FV_DATAWYSTAWIENIA=:p1, "
                                  "FV_DATAPLATNOSCI=:p2, FV_SUMABRUTTO=10, FV_KWOTADOZAPLATY=10, "
                                  "FV_KWOTADOROZLICZENIA=10"),
                   {day(-2), day(5)});
    S()->ExecQuery(QStringLiteral("insert into Fv set FV_NUMERTXT='zalegla', FV_DATAWYSTAWIENIA=:p1, "
                                  "FV_DATAPLATNOSCI=:p2, FV_SUMABRUTTO=10, FV_KWOTADOZAPLATY=10, "
                                  "FV_KWOTADOROZLICZENIA=10"),
                   {day(-20), day(-3)});
    // With nothing left to settle, FV_PoTerminie reads NULL even though the payment date is 20
    // days past. Only :p1 is used in the query.
    S()->ExecQuery(QStringLiteral("insert into Fv set FV_NUMERTXT='zaplacona', FV_DATAWYSTAWIENIA=:p1, "
                                  "FV_DATAPLATNOSCI=:p1, FV_SUMABRUTTO=10, FV_KWOTAWPLACONA=10, "
                                  "FV_KWOTADOROZLICZENIA=0"),
                   {day(-20), day(-20)});
    auto overdue = [&](const char* number) {
        return Value(QStringLiteral("select FV_PoTerminie from vFvLista where FV_NUMERTXT=:p1"),
                     {QString::fromLatin1(number)});
    };
    EXPECT_EQ(overdue("otwarta").toDouble(), -5);
    EXPECT_EQ(overdue("zalegla").toDouble(), 3);
    EXPECT_EQ(overdue("zaplacona"), QStringLiteral("NULL"));
}

TEST_F(ViewsTest, OpenDocumentsListTakesNegativeCorrectionsWithoutOverdueDays)
{
    // F1 was due 10 days ago with 50 open, so it lists as 10.0000 days overdue. F2 has nothing to
    // settle and drops out of the open list. K1 is listed with a NULL overdue value although it is
    // 5 days past due. P1 was due yesterday, giving 1.0000.
    S()->ExecQuery(
        QStringLiteral(
            "insert into Fv set FV_INDEXUSER=1, FV_NUMERTXT='F1', FV_DATAWYSTAWIENIA=:p1, "
            "FV_DATAPLATNOSCI=:p1, FV_SUMABRUTTO=50, FV_KWOTADOZAPLATY=50, FV_KWOTADOROZLICZENIA=50"),
        {day(-10), day(-10)});
    S()->ExecQuery(
        QStringLiteral("insert into Fv set FV_INDEXUSER=1, FV_NUMERTXT='F2', FV_KWOTADOROZLICZENIA=0"));
    S()->ExecQuery(
        QStringLiteral("insert into Fvk set FVK_INDEXUSER=1, FVK_NUMERTXT='K1', FVK_DATAWYSTAWIENIA=:p1, "
                       "FVK_DATAPLATNOSCI=:p1, FVK_SUMABRUTTO=-20, FVK_KWOTADOZAPLATY=-20, "
                       "FVK_KWOTADOROZLICZENIA=-20"),
        {day(-5), day(-5)});
    S()->ExecQuery(
        QStringLiteral("insert into Pz set PZ_INDEXUSER=1, PZ_NUMERTXT='P1', PZ_DATAWYSTAWIENIA=:p1, "
                       "PZ_DATAPLATNOSCI=:p1, PZ_SUMABRUTTO=5, PZ_KWOTADOZAPLATY=5, PZ_KWOTADOROZLICZENIA=5"),
        {day(-1), day(-1)});
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select concat_ws(' ', FV_Typ, FV_NUMERTXT, "
                                 "FV_KWOTADOROZLICZENIA, coalesce(FV_PoTerminie, 'NULL')) from "
                                 "vListaNierozliczonychDokumentow")),
              (QStringList{"FV F1 50.00 10.0000", "FK K1 -20.00 NULL", "PZ P1 5.00 1.0000"}));
    // This list also counts the settled F2, which gives 4.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from vListaDokumentow")), 4);
}

TEST_F(ViewsTest, SubscriberTextsFollowTheAddressRules)
{
    // A single subscriber, so each v() query below reads this row.
    S()->ExecQuery(QStringLiteral(
        "insert into Userdb set U_NRKLIENTA=12345, U_NAZWISKO='Brzęczyszczykiewicz-Nowak', "
        "U_IMIE='Grzegorz', "
        "U_ADR_ULICA='ul. Długa', U_ADR_NRDOMU='5', U_ADR_NRLOKALU='3', U_ADR_KOD='05-092', "
        "U_ADR_MIEJSCOWOSC='Łomianki Dolne', U_ADR_POCZTA='Łomianki', U_CZYADRESDOKORESP=1, "
        "U_KOR_NAZWA='Biuro', "
        "U_KOR_ULICA='ul. Krótka', U_KOR_NRDOMU='1', U_KOR_KOD='00-001', U_KOR_MIEJSCOWOSC='Warszawa', "
        "U_KOR_POCZTA='Warszawa', U_PASMODOWNLOADDZIENTXT='10M', U_PASMOUPLOADDZIENTXT='1M'"));
    auto v = [&](const char* column) {
        return Value(QStringLiteral("select %1 from vUserdb").arg(QLatin1String(column)));
    };
    EXPECT_EQ(v("vU_NazwiskoImie"), QStringLiteral("Brzęczyszczykiewicz-Nowak Grzegorz"));
    // The house and flat numbers join as "5/3". The full forms put the locality and ", " first.
    EXPECT_EQ(v("vU_ADR_UlicaNr"), QStringLiteral("ul. Długa 5/3"));
    EXPECT_EQ(v("vU_ADR_UlicaPelny"), QStringLiteral("Łomianki Dolne, ul. Długa"));
    EXPECT_EQ(v("vU_ADR_UlicaNrPelny"), QStringLiteral("Łomianki Dolne, ul. Długa 5/3"));
    // The post office, not the locality, follows the postcode, in capitals and after two spaces.
    EXPECT_EQ(v("vU_ADR_Adres"), QStringLiteral("Łomianki Dolne, ul. Długa 5/3  05-092 ŁOMIANKI"));
    EXPECT_EQ(v("vU_ADR_Adres2"),
              QStringLiteral(
                  "Brzęczyszczykiewicz-Nowak Grzegorz\r\nŁomianki Dolne, ul. Długa 5/3\r\n05-092 ŁOMIANKI"));
    // For the correspondence address the two names are the other way round: Adres2 is the
    // single-line form and Adres the CRLF form.
    EXPECT_EQ(v("vU_KOR_Adres2"), QStringLiteral("Biuro ul. Krótka 1  00-001 WARSZAWA"));
    EXPECT_EQ(v("vU_KOR_Adres"), QStringLiteral("Biuro\r\nul. Krótka 1\r\n00-001 WARSZAWA"));
    // No U_LOK fields were set, so this reads as an empty string.
    EXPECT_EQ(v("vU_LOK_Adres"), QString());
    // Only the two day bands were set, so the bracketed pair reads "-/-".
    EXPECT_EQ(v("vU_DownUpAll"), QStringLiteral("10M/1M (-/-)"));
    // At most 25 - 5 characters of the joined names, then the customer number.
    EXPECT_EQ(v("vU_NazwaSkroconaID"), QStringLiteral("Brzęczyszczykiewicz-_12345"));
    // No activation date was given, so the subscriber reads as inactive.
    EXPECT_EQ(v("vU_Aktywny"), QStringLiteral("0"));
    EXPECT_EQ(v("vU_WspolrzedneGeoStan"), QStringLiteral("-"));

    // A second row, so the query filters by surname. With no band fields, every part reads "-".
    S()->ExecQuery(QStringLiteral("insert into Userdb set U_NAZWISKO='Bez pasma'"));
    EXPECT_EQ(Value(QStringLiteral("select vU_DownUpAll from vUserdb where U_NAZWISKO='Bez pasma'")),
              QStringLiteral("-/- (-/-)"));
}

TEST_F(ViewsTest, ContractKindsAndCoverageTexts)
{
    // Kinds 0 to 3 are given numbers 1 to 4, so ordering by UM_NUMER lists them in kind order: 0
    // UM, 1 AN, 2 PZO, 3 INF.
    for (int kind = 0; kind <= 3; ++kind)
        S()->ExecQuery(QStringLiteral("insert into Umowy set UM_NUMER=:p1, UM_CZYANEKS=:p2"),
                       {kind + 1, kind});
    EXPECT_EQ(
        S()->GetQueryValuesAsList(QStringLiteral("select UM_CzyAneksTyp from vUmowyLista order by UM_NUMER")),
        (QStringList{"UM", "AN", "PZO", "INF"}));

    // Street 99999 reads "brak" and street 1234 reads "0". The bands show as "down/upMb/s".
    // Coverage kind 0 reads "rzeczywisty" and kind 1 reads "teoretyczny", both in quotes.
    S()->ExecQuery(QStringLiteral("insert into PaDodane set PA_ULIC=99999, PA_DOWNLINK=300, PA_UPLINK=50, "
                                  "PA_RODZAJZASIEGU=0"));
    S()->ExecQuery(QStringLiteral("insert into PaDodane set PA_ULIC=1234, PA_DOWNLINK=100, PA_UPLINK=10, "
                                  "PA_RODZAJZASIEGU=1"));
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select concat_ws(' ', PA_ULICA, PA_PASMO, PA_RODZAJZASIEGU) "
                                 "from vPaDodane order by PA_INDEX")),
              (QStringList{"brak 300/50Mb/s \"rzeczywisty\"", "0 100/10Mb/s \"teoretyczny\""}));
}

TEST_F(ViewsTest, NodeCountsSubscribersOfItsWorkingDevices)
{
    // AP2 hangs off AP1. User 1 is on both devices, users 2 and 3 are on AP2, and user 3 is
    // suspended.
    S()->ExecQuery(
        QStringLiteral("insert into Wezly set W_INDEX=1, W_IDENTYFIKATOR='W1', W_TYPREKORDU='PE'"));
    S()->ExecQuery(
        QStringLiteral("insert into Infrastruktura set INF_INDEX=10, INF_NAZWA='AP1', INF_INDEXWEZLA=1"));
    S()->ExecQuery(
        QStringLiteral("insert into Infrastruktura set INF_INDEX=11, INF_NAZWA='AP2', INF_INDEXWEZLA=1, "
                       "INF_MIEJSCEPODLACZENIA=10"));
    S()->ExecQuery(
        QStringLiteral("insert into Mac (M_INDEXUSER, M_INDEXMIEJSCEPODLACZENIA, M_CZYZAWIESZONE) values "
                       "(1, 10, 0), (1, 11, 0), (2, 11, 0), (3, 11, 1)"));
    // The node counts distinct users who are not suspended, 1 and 2, which gives 2. Its PE name is
    // "PE_" followed by the identifier.
    EXPECT_EQ(Value(QStringLiteral("select concat(W_IluUserow, ' ', W_NazwaPE) from vWezly")),
              QStringLiteral("2 PE_W1"));
    // AP2's count of 3 includes the suspended user 3. Its connection point shows the parent
    // device's name.
    EXPECT_EQ(Value(QStringLiteral(
                  "select concat(INF_IluUserow, ' ', INF_MiejscePodlaczeniaTxt) from vInfrastruktura "
                  "where INF_INDEX=11")),
              QStringLiteral("3 AP1"));
}
