// The JPK files: every file a case writes must pass the tax office's schema
// (offline copies) and hold the texts the case names.
#include "ksef/Jpk.h"
#include "core/Amount4.h"
#include "core/DbIni.h"
#include "core/Session.h"
#include "ksef/JpkCommon.h"
#include "tests/registers/RegistersFixture.h"
#include "tests/support/TypedIdentifiers.h"
#include "tests/support/XmlSchemaCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

namespace {

using TWriter = void (*)(const QString&, int, QString&, const QDate&, const QDate&);

TWriter writerOf(const QString& kind)
{
    if (kind == QLatin1String("V7M3")) return WriteJpkV7M3;
    if (kind == QLatin1String("V7M2")) return WriteJpkV7M2;
    if (kind == QLatin1String("V7K2")) return WriteJpkV7K2;
    if (kind == QLatin1String("FA4")) return WriteJpkFa4;
    return WriteJpkVat3;
}

struct TJpkCase
{
    const char* Name;
    const char* Kind; // V7M3, V7M2, V7K2, FA4, VAT3
    std::vector<TDocSpec> Docs;
    std::vector<QString> Present;
    std::vector<QString> Absent;
    QDate From = QDate(2026, 3, 1), To = QDate(2026, 3, 31);
    int Podmiot = 1;
    const char* FileName = nullptr; // expected file name, when the case pins it
};

void PrintTo(const TJpkCase& c, std::ostream* os)
{
    *os << c.Name;
}

TDocSpec doc(std::array<const char*, 9> sums, char kind = 'F')
{
    TDocSpec d;
    d.Kind = kind;
    d.Sums = sums;
    return d;
}

template <class F> TDocSpec with(TDocSpec d, F f)
{
    f(d);
    return d;
}

const QString crlf = QStringLiteral("\r\n");

std::vector<TJpkCase> cases()
{
    std::vector<TJpkCase> c;
    c.push_back(
        {"V7M3EmptyPeriod",
         "V7M3",
         {},
         {QStringLiteral("<PozycjeSzczegolowe>\r\n<P_38>0</P_38>\r\n<P_51>0</P_51>\r\n</PozycjeSzczegolowe>"),
          QStringLiteral("<SprzedazCtrl><LiczbaWierszySprzedazy>0</LiczbaWierszySprzedazy><PodatekNalezny>0"
                         "</PodatekNalezny></SprzedazCtrl>"),
          QStringLiteral("<NazwaSystemu>Orlix6KSeF_v6.14_Orlix4SQL</NazwaSystemu>"),
          QStringLiteral("<Rok>2026</Rok>\r\n<Miesiac>3</Miesiac>"), QStringLiteral("</Ewidencja></JPK>")},
         {QStringLiteral("<SprzedazWiersz>"), QStringLiteral("<P_10>")},
         QDate(2026, 3, 1),
         QDate(2026, 3, 31),
         1,
         "JPK_V7M3_Orlix6KSeF_Orlix4SQL.xml"});
    c.push_back(
        {"V7M3EveryVatGroup",
         "V7M3",
         {doc({"10", "20", "30", "100", "5", "100", "8", "100", "23"}),
          doc({"0", "0", "0", "100", "5", "0", "0", "0", "0"}),
          doc({"0", "0", "50", "0", "0", "0", "0", "0", "0"}),
          doc({"0", "0", "0", "10", "0", "0", "0", "0", "0"})},
         {QStringLiteral(
              "<K_10>10</K_10>\r\n<K_11>20</K_11>\r\n<K_13>30</K_13>\r\n<K_15>100</K_15>\r\n<K_16>5"
              "</K_16>\r\n<K_17>100</K_17>\r\n<K_18>8</K_18>\r\n<K_19>100</K_19>\r\n<K_20>23</K_20>"),
          QStringLiteral("<BFK>1</BFK>\r\n<K_15>100</K_15>\r\n<K_16>5</K_16>\r\n</SprzedazWiersz>"),
          QStringLiteral("<BFK>1</BFK>\r\n<K_13>50</K_13>\r\n</SprzedazWiersz>"),
          QStringLiteral("<K_15>10</K_15>\r\n<K_16>0</K_16>\r\n</SprzedazWiersz>"),
          QStringLiteral(
              "<P_10>10</P_10>\r\n<P_11>20</P_11>\r\n<P_13>80</P_13>\r\n<P_15>210</P_15>\r\n<P_16>10"
              "</P_16>\r\n<P_17>100</P_17>\r\n<P_18>8</P_18>\r\n<P_19>100</P_19>\r\n<P_20>23</P_20>"
              "\r\n<P_37>520</P_37>\r\n<P_38>41</P_38>\r\n<P_51>41</P_51>\r\n</PozycjeSzczegolowe>"),
          QStringLiteral(
              "<LiczbaWierszySprzedazy>4</LiczbaWierszySprzedazy><PodatekNalezny>41</PodatekNalezny>")},
         {}});
    c.push_back(
        {"V7M3ProceduresAndGtu",
         "V7M3",
         {with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
               [](TDocSpec& d) {
                   d.Fp = d.Ee = d.Tp = 1;
                   d.Gtu = {12, 3, 12};
               }),
          with(doc({"0", "0", "0", "0", "0", "0", "0", "10", "2.3"}), [](TDocSpec& d) { d.Gtu = {3}; })},
         {QStringLiteral("<BFK>1</BFK>\r\n<TypDokumentu>FP</TypDokumentu>\r\n<GTU_03>1</GTU_03>\r\n<GTU_12>1"
                         "</GTU_12>\r\n<WSTO_EE>1</WSTO_EE>\r\n<TP>1</TP>\r\n<K_19>100</K_19>"),
          QStringLiteral("<BFK>1</BFK>\r\n<GTU_03>1</GTU_03>\r\n<K_19>10</K_19>\r\n<K_20>2.3</K_20>"),
          QStringLiteral("<P_19>10</P_19>\r\n<P_20>2</P_20>\r\n<P_37>10</P_37>\r\n<P_38>2</P_38>"),
          QStringLiteral(
              "<LiczbaWierszySprzedazy>2</LiczbaWierszySprzedazy><PodatekNalezny>2.3</PodatekNalezny>")},
         {}});
    c.push_back({"V7M3KsefMarkers",
                 "V7M3",
                 {with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                       [](TDocSpec& d) {
                           d.NrKsef = QStringLiteral("5261040828-20260310-0100001AF629-AF");
                           d.KsefStatus = QStringLiteral("OFFLINE");
                       }),
                  with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                       [](TDocSpec& d) { d.KsefStatus = QStringLiteral("OFFLINE"); }),
                  doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"})},
                 {QStringLiteral(
                      "<DataSprzedazy>2026-03-10</DataSprzedazy><NrKSeF>5261040828-20260310-0100001AF629-AF"
                      "</NrKSeF>\r\n"),
                  QStringLiteral("<DataSprzedazy>2026-03-10</DataSprzedazy><OFF>1</OFF>\r\n"),
                  QStringLiteral("<DataSprzedazy>2026-03-10</DataSprzedazy><BFK>1</BFK>\r\n")},
                 {}});
    c.push_back(
        {"V7M3CorrectionsOutweighInvoices",
         "V7M3",
         {doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
          doc({"0", "0", "0", "0", "0", "0", "0", "-300", "-69"}, 'K')},
         {QStringLiteral(
              "<P_19>-200</P_19>\r\n<P_20>-46</P_20>\r\n<P_37>-200</P_37>\r\n<P_38>-46</P_38>\r\n<P_51>0"
              "</P_51>\r\n<P_53>46</P_53>\r\n<P_62>46</P_62>\r\n"),
          QStringLiteral(
              "<BFK>1</BFK>\r\n<K_10>0</K_10>\r\n<K_11>0</K_11>\r\n<K_13>0</K_13>\r\n<K_15>0</K_15>\r\n"
              "<K_16>0</K_16>\r\n<K_17>0</K_17>\r\n<K_18>0</K_18>\r\n<K_19>-300</K_19>\r\n<K_20>-69"
              "</K_20>"),
          QStringLiteral("<LpSprzedazy>2</LpSprzedazy>"),
          QStringLiteral("<PodatekNalezny>-46</PodatekNalezny>")},
         {}});
    // Worked by hand: P_17 50.45 -> 50, P_18 4.4 -> 4, P_19 100.4 - 300.3 = -199.9 -> -200,
    // P_20 23.4 - 69 = -45.6 -> -46; P_37 = 50 - 200 = -150 (the rounded total would be
    // -149), P_38 = 4 - 46 = -42 (the rounded total -41), P_53 = P_48 - P_38 = 42.
    const std::vector<TDocSpec> correctionPeriod = {
        doc({"0", "0", "0", "0", "0", "50.45", "4.4", "100.4", "23.4"}),
        doc({"0", "0", "0", "0", "0", "0", "0", "-300.3", "-69"}, 'K')};
    const QString correctionPeriodFields = QStringLiteral(
        "<P_17>50</P_17>\r\n<P_18>4</P_18>\r\n<P_19>-200</P_19>\r\n<P_20>-46</P_20>\r\n<P_37>-150</P_37>\r\n"
        "<P_38>-42</P_38>\r\n<P_51>0</P_51>\r\n<P_53>42</P_53>\r\n<P_62>42</P_62>\r\n</PozycjeSzczegolowe>");
    c.push_back(
        {"V7M3TotalsAreSumsOfTheWrittenFields", "V7M3", correctionPeriod, {correctionPeriodFields}, {}});
    c.push_back({"V7M2TotalsAreSumsOfTheWrittenFields",
                 "V7M2",
                 {with(correctionPeriod[0], [](TDocSpec& d) { d.Date = QStringLiteral("2025-03-10"); }),
                  with(correctionPeriod[1], [](TDocSpec& d) { d.Date = QStringLiteral("2025-03-10"); })},
                 {correctionPeriodFields},
                 {},
                 QDate(2025, 3, 1),
                 QDate(2025, 3, 31)});
    c.push_back(
        {"V7M3PositiveTaxFromRoundedFields",
         "V7M3",
         {doc({"0", "0", "0", "0", "0", "100.4", "8.4", "100.4", "23.4"})},
         {QStringLiteral("<P_17>100</P_17>\r\n<P_18>8</P_18>\r\n<P_19>100</P_19>\r\n<P_20>23</P_20>\r\n"
                         "<P_37>200</P_37>\r\n<P_38>31</P_38>\r\n<P_51>31</P_51>\r\n</PozycjeSzczegolowe>")},
         {}});
    c.push_back(
        {"V7M3HalvesRoundAwayFromZero",
         "V7M3",
         {doc({"0.4", "0.5", "0", "0", "0", "0", "0", "0", "0"}),
          doc({"0", "0", "-0.5", "0", "0", "0", "0", "0", "0"}, 'K')},
         {QStringLiteral("<PozycjeSzczegolowe>\r\n<P_11>1</P_11>\r\n<P_13>-1</P_13>\r\n<P_38>0</P_38>"),
          QStringLiteral("<K_10>0.4</K_10>\r\n<K_11>0.5</K_11>\r\n</SprzedazWiersz>")},
         {QStringLiteral("<P_10>")}});
    c.push_back(
        {"V7M3OtherCompanyFile",
         "V7M3",
         {with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}), [](TDocSpec& d) { d.Podmiot = 2; }),
          doc({"0", "0", "0", "0", "0", "0", "0", "300", "69"})},
         {QStringLiteral(
              "<LiczbaWierszySprzedazy>1</LiczbaWierszySprzedazy><PodatekNalezny>23</PodatekNalezny>"),
          QStringLiteral("<PelnaNazwa>ABC sp. j.</PelnaNazwa>"),
          QStringLiteral("<Email>abc@siec.pl</Email>")},
         {},
         QDate(2026, 3, 1),
         QDate(2026, 3, 31),
         2,
         "JPK_V7M3_Orlix6KSeF_Orlix4SQL_ABC.xml"});
    c.push_back({"V7M3TextsEscaped",
                 "V7M3",
                 {with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                       [](TDocSpec& d) {
                           d.Nazwisko = QStringLiteral("Alfa & Syn");
                           d.Imie.clear();
                           d.Number = QStringLiteral("FV/1<2>&3");
                       }),
                  with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                       [](TDocSpec& d) { d.Nip = QStringLiteral("-"); })},
                 {QStringLiteral("<NrKontrahenta>5260001246</NrKontrahenta><NazwaKontrahenta>Alfa &amp; Syn"
                                 "</NazwaKontrahenta><DowodSprzedazy>FV/1&lt;2&gt;&amp;3</DowodSprzedazy>"),
                  QStringLiteral("<NrKontrahenta>brak</NrKontrahenta>"),
                  QStringLiteral("<PelnaNazwa>Sieć &amp; Spółka sp. z o.o.</PelnaNazwa>")},
                 {}});
    // A name pasted with a vertical tab or a form feed: the file stays well-formed
    // in every structure, whether its names are escaped or cleaned.
    for (const char* kind : {"V7M3", "VAT3", "FA4"}) {
        c.push_back(
            {kind == QLatin1String("V7M3")   ? "V7M3ControlCharactersDropped"
             : kind == QLatin1String("VAT3") ? "Vat3ControlCharactersDropped"
                                             : "Fa4ControlCharactersDropped",
             kind,
             {with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                   [](TDocSpec& d) {
                       d.Nazwisko = QStringLiteral("Nowak\vSerwis\x0c");
                       d.Imie = QStringLiteral("Jan\x01");
                       d.Ulica = QStringLiteral("Długa\x1f");
                   })},
             {QStringLiteral("NowakSerwis")},
             {QStringLiteral("\v"), QStringLiteral("\x0c"), QStringLiteral("\x01"), QStringLiteral("\x1f")}});
    }
    // The FP row is out of the declaration and PodatekNalezny: its type says why.
    c.push_back(
        {"V7M2CleansNamesAndMarksFpWithoutKsef",
         "V7M2",
         {with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
               [](TDocSpec& d) {
                   d.Date = QStringLiteral("2025-03-10");
                   d.Nazwisko = QStringLiteral("Alfa & Co/PL");
                   d.Imie.clear();
                   d.Fp = 1;
                   d.NrKsef = QStringLiteral("5261040828-20250310-0100001AF629-AF");
               })},
         {QStringLiteral("<NazwaKontrahenta>Alfa  CoPL</NazwaKontrahenta>"),
          QStringLiteral("<PelnaNazwa>Sieć  Spółka sp. z o.o.</PelnaNazwa>"),
          QStringLiteral("<P_38>0</P_38>"), QStringLiteral("<PodatekNalezny>0</PodatekNalezny>"),
          QStringLiteral("kodSystemowy=\"VAT-7 (22)\""),
          QStringLiteral("<DataSprzedazy>2025-03-10</DataSprzedazy>\r\n<TypDokumentu>FP</TypDokumentu>"
                         "\r\n<K_19>100</K_19>")},
         {QStringLiteral("NrKSeF"), QStringLiteral("<BFK>")},
         QDate(2025, 3, 1),
         QDate(2025, 3, 31),
         1,
         "JPK_V7M_Orlix6KSeF_Orlix4SQL.xml"});
    auto on = [](const char* date, std::array<const char*, 9> sums) {
        return with(doc(sums), [&](TDocSpec& d) { d.Date = QLatin1String(date); });
    };
    c.push_back(
        {"V7K2QuarterInItsLastMonth",
         "V7K2",
         {on("2024-01-15", {"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
          on("2024-03-31", {"0", "0", "0", "0", "0", "0", "0", "200", "46"}),
          on("2024-04-01", {"0", "0", "0", "0", "0", "0", "0", "900", "207"})},
         {QStringLiteral("<Rok>2024</Rok>\r\n<Miesiac>3</Miesiac>\r\n</Naglowek>"),
          QStringLiteral(
              ">VAT-7K</KodFormularzaDekl>\r\n<WariantFormularzaDekl>16</WariantFormularzaDekl>\r\n"
              "<Kwartal>1</Kwartal>\r\n</Naglowek>"),
          QStringLiteral("<P_19>300</P_19>\r\n<P_20>69</P_20>"),
          QStringLiteral(
              "<LiczbaWierszySprzedazy>1</LiczbaWierszySprzedazy><PodatekNalezny>46</PodatekNalezny>")},
         {},
         QDate(2024, 3, 1),
         QDate(2024, 3, 31),
         1,
         "JPK_V7K_Orlix6KSeF_Orlix4SQL.xml"});
    c.push_back({"V7K2NoDeclarationMidQuarter",
                 "V7K2",
                 {on("2024-02-29", {"0", "0", "0", "0", "0", "0", "0", "100", "23"})},
                 {QStringLiteral("</Podmiot1>\r\n<Ewidencja>"), QStringLiteral("<Miesiac>2</Miesiac>")},
                 {QStringLiteral("<Deklaracja>"), QStringLiteral("Kwartal")},
                 QDate(2024, 2, 1),
                 QDate(2024, 2, 29)});
    auto addressed = [](char kind, std::array<const char*, 9> sums) {
        return with(doc(sums, kind), [](TDocSpec& d) {
            d.Ulica = QStringLiteral("Mała <b>");
            d.NrLokalu.clear();
        });
    };
    c.push_back(
        {"Vat3RegisterWithFpAndAddresses",
         "VAT3",
         {with(addressed('F', {"0", "0", "0", "0", "0", "0", "0", "5000", "1150"}),
               [](TDocSpec& d) { d.Fp = 1; }),
          addressed('K', {"0", "0", "0", "0", "0", "1000", "84.5", "0", "0"})},
         {QStringLiteral("<tns:AdresKontrahenta>Mała &lt;b&gt; 5 00-001 Warszawa</tns:AdresKontrahenta>"),
          QStringLiteral("<tns:AdresKontrahenta>Mała b 5 00-001 Warszawa</tns:AdresKontrahenta>"),
          QStringLiteral("<tns:K_10>0</tns:K_10><tns:K_11>0</tns:K_11>"),
          QStringLiteral("<tns:SprzedazCtrl><tns:LiczbaWierszySprzedazy>2</tns:LiczbaWierszySprzedazy>"
                         "<tns:PodatekNalezny>1234.50</tns:PodatekNalezny></tns:SprzedazCtrl></tns:JPK>\r\n"),
          QStringLiteral("<tns:Email>biuro@siec.pl</tns:Email>")},
         {QStringLiteral("\n<")},
         QDate(2026, 3, 1),
         QDate(2026, 3, 31),
         1,
         "JPK_VAT_Orlix6KSeF_Orlix4SQL_.xml"});
    c.push_back({"Vat3HalfZlotyTax",
                 "VAT3",
                 {doc({"0", "0", "0", "0", "0", "0", "0", "2.17", "0.5"})},
                 {QStringLiteral("<tns:PodatekNalezny>.50</tns:PodatekNalezny>")},
                 {}});
    c.push_back({"Vat3EmptyPeriod",
                 "VAT3",
                 {},
                 {QStringLiteral("</tns:Podmiot1></tns:JPK>\r\n")},
                 {QStringLiteral("SprzedazCtrl")}});
    c.push_back(
        {"Fa4InvoicesWithLines",
         "FA4",
         {with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
               [](TDocSpec& d) {
                   d.Nazwisko = QStringLiteral("Alfa & Syn");
                   d.Imie.clear();
               }),
          with(doc({"0", "0", "50", "0", "0", "0", "0", "0", "0"}),
               [](TDocSpec& d) { d.Nip = QStringLiteral("-"); }),
          doc({"7", "0", "0", "0", "0", "0", "0", "0", "0"}),
          doc({"0", "3.5", "0", "0", "0", "0", "0", "0", "0"}),
          doc({"0", "0", "0", "0", "0", "0", "0", "-100", "-23"}, 'K')},
         {QStringLiteral("<tns:P_3A>Alfa  Syn</tns:P_3A>"),
          QStringLiteral("<tns:P_3B>Długa 5/3, 00-001 Warszawa</tns:P_3B>"),
          QStringLiteral("<tns:P_3C>Sieć  Spółka sp. z o.o.</tns:P_3C>"),
          QStringLiteral("<tns:P_3D>Polna 7, 00-950 Warszawa</tns:P_3D>"),
          QStringLiteral("<tns:P_13_1>100</tns:P_13_1>\r\n        <tns:P_14_1>23</tns:P_14_1>\r\n        "
                         "<tns:P_15>123</tns:P_15>"),
          QStringLiteral(
              "<tns:P_4B>5261040828</tns:P_4B>\r\n        <tns:P_6>2026-03-10</tns:P_6>\r\n        "
              "<tns:P_13_6>50</tns:P_13_6>\r\n        <tns:P_15>50</tns:P_15>"),
          QStringLiteral("<tns:P_13_7>7</tns:P_13_7>"), QStringLiteral("<tns:P_13_5>3.5</tns:P_13_5>"),
          QStringLiteral("<tns:P_7>Internet, pakiet 100/20</tns:P_7>"),
          QStringLiteral("<tns:LiczbaFaktur>4</tns:LiczbaFaktur>\r\n        <tns:WartoscFaktur>183.50"
                         "</tns:WartoscFaktur>"),
          QStringLiteral("<tns:LiczbaWierszyFaktur>4</tns:LiczbaWierszyFaktur>\r\n        "
                         "<tns:WartoscWierszyFaktur>183.50</tns:WartoscWierszyFaktur>")},
         {QStringLiteral("KOR/"), QStringLiteral("<tns:P_14_3>")},
         QDate(2026, 3, 1),
         QDate(2026, 3, 31),
         1,
         "JPK_FA4_Orlix6KSeF_Orlix4SQL.xml"});
    return c;
}

class JpkFiles : public RegistersTest, public ::testing::WithParamInterface<TJpkCase>
{
};

TEST_P(JpkFiles, ValidAgainstTheSchemaAndHoldsTheCaseTexts)
{
    const TJpkCase& c = GetParam();
    AddPodmiot(2, QStringLiteral("ABC"));
    for (const TDocSpec& d : c.Docs)
        AddDoc(d);
    QString fileName;
    writerOf(QLatin1String(c.Kind))(QString(), c.Podmiot, fileName, c.From, c.To);
    ASSERT_NE(fileName, QStringLiteral("0"));
    if (c.FileName) {
        EXPECT_EQ(QFileInfo(fileName).fileName(), QLatin1String(c.FileName));
    }
    // Keep each case's file for inspection.
    const QString kept = OutDir() + QLatin1Char('/') + QLatin1String(c.Name) + QStringLiteral(".xml");
    QFile::remove(kept);
    ASSERT_TRUE(QFile::rename(fileName, kept));
    const QByteArray xml = ReadFile(kept);
    EXPECT_EQ(SchemaErrors(xml, JpkSchema(QLatin1String(c.Kind))), QString()) << kept.toStdString();
    const QString text = QString::fromUtf8(xml);
    for (const QString& p : c.Present)
        EXPECT_TRUE(text.contains(p)) << "missing: " << p.toStdString();
    for (const QString& a : c.Absent)
        EXPECT_FALSE(text.contains(a)) << "unexpected: " << a.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, JpkFiles, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<TJpkCase>& i) {
                             return std::string(i.param.Name);
                         });

// ---------------------------------------------------------------- refusals

struct TRefusal
{
    const char* Name;
    const char* Kind;
    const char* Key;   // setting changed (scope 0)
    const char* Value; // its value
    const char* Named; // what the message must name
    QDate From = QDate(2026, 3, 1);
    QDate To = QDate(); // invalid: the last day of From's month
};

void PrintTo(const TRefusal& r, std::ostream* os)
{
    *os << r.Name;
}

class JpkRefusals : public RegistersTest, public ::testing::WithParamInterface<TRefusal>
{
};

TEST_P(JpkRefusals, RefusedBeforeWritingWithTheSettingOrPeriodNamed)
{
    const TRefusal& r = GetParam();
    WriteIniString(0, QLatin1String(r.Key), QString::fromUtf8(r.Value));
    AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                [&](TDocSpec& d) { d.Date = r.From.toString(Qt::ISODate); }));
    QString fileName;
    try {
        writerOf(QLatin1String(r.Kind))(QString(), 1, fileName, r.From,
                                        r.To.isValid() ? r.To : r.From.addMonths(1).addDays(-1));
        FAIL() << "not refused";
    } catch (const EJpkRefused& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String(r.Named))) << e.Message().toStdString();
    }
    EXPECT_EQ(fileName, QStringLiteral("0"));
    EXPECT_TRUE(QDir(ExportDir()).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpkRefusals,
    ::testing::Values(TRefusal{"OfficeCodeUnset", "V7M3", "U_KodUS", "0000", "U_KodUS"},
                      TRefusal{"OfficeCodeUnsetFa4", "FA4", "U_KodUS", "0000", "U_KodUS"},
                      TRefusal{"NipShort", "V7M2", "U_NIP", "526-104-08", "U_NIP", QDate(2025, 3, 1)},
                      TRefusal{"NipShortVat3", "VAT3", "U_NIP", "52610408", "U_NIP"},
                      TRefusal{"NoEmail", "V7K2", "U_EmailJPK", "", "U_EmailJPK", QDate(2024, 3, 1)},
                      TRefusal{"V7M3Before2026", "V7M3", "U_KodUS", "1471", "2025-12-01", QDate(2025, 12, 1)},
                      // A declaration file is one calendar month's, whatever the dates chosen.
                      TRefusal{"V7M3PartOfAMonth", "V7M3", "U_KodUS", "1471", "od 2026-03-01 do 2026-03-30",
                               QDate(2026, 3, 1), QDate(2026, 3, 30)},
                      TRefusal{"V7M2TwoMonths", "V7M2", "U_KodUS", "1471", "od 2025-03-01 do 2025-04-30",
                               QDate(2025, 3, 1), QDate(2025, 4, 30)},
                      TRefusal{"V7K2WholeQuarter", "V7K2", "U_KodUS", "1471", "od 2024-01-01 do 2024-03-31",
                               QDate(2024, 1, 1), QDate(2024, 3, 31)},
                      TRefusal{"V7K2FromMidMonth", "V7K2", "U_KodUS", "1471", "od 2024-12-15 do 2024-12-31",
                               QDate(2024, 12, 15), QDate(2024, 12, 31)}),
    [](const ::testing::TestParamInfo<TRefusal>& i) { return std::string(i.param.Name); });

// The buyer and the company as every JPK file reads them: "PL" and a NIP is
// that NIP, an EU number keeps its prefix apart, a NIP of nine digits and a
// company without its name (or with the instruction for one), a NIP with a
// wrong check digit or, where the file carries it, no address refuse the
// file naming what is wrong; nothing is written.
TEST_F(RegistersTest, JpkFilesNameTheBuyerAndTheCompanyRightOrRefuse)
{
    struct TCase
    {
        const char* rule;
        const char* buyerNip;
        std::vector<std::pair<const char*, const char*>> settings;
        const char* kind;
        const char* expected; // present in the file, or in the refusal when refused
        bool refused;
    };
    const TCase cases[] = {
        {"PL-prefixed NIP (V7)",
         "PL 526-104-08-28",
         {},
         "V7M3",
         "<NrKontrahenta>5261040828</NrKontrahenta>",
         false},
        {"PL-prefixed NIP (FA)", "PL5261040828", {}, "FA4", "<tns:P_5B>5261040828</tns:P_5B>", false},
        {"PL-prefixed NIP has no EU code", "PL5261040828", {}, "FA4", "<tns:P_5A>", false},
        {"EU buyer (FA)", "DE123456789", {}, "FA4", "<tns:P_5A>DE</tns:P_5A>", false},
        {"EU buyer (VAT)",
         "ATU12345678",
         {},
         "VAT3",
         "<tns:NrKontrahenta>ATU12345678</tns:NrKontrahenta>",
         false},
        // The word "NIP" in front is no country (NI is Nicaragua).
        {"NIP before the number (V7)", "NIP 526-104-08-28", {}, "V7M3", "<NrKontrahenta>5261040828</", false},
        {"NIP: before the number (VAT)",
         "NIP: 5261040828",
         {},
         "VAT3",
         "<tns:NrKontrahenta>5261040828</",
         false},
        {"NIP before the number (FA)", "NIP 526-104-08-28", {}, "FA4", "<tns:P_5B>5261040828</", false},
        // A number of another country goes with its code where the file has a field for it.
        // JPK_V7 knows Greece as EL only: "GR" typed before the number is refused by its schema.
        {"Greek buyer typed with GR (V7M3)",
         "GR123456789",
         {},
         "V7M3",
         "<KodKrajuNadaniaTIN>EL</KodKrajuNadaniaTIN><NrKontrahenta>123456789</",
         false},
        {"Greek buyer typed with GR (FA)", "GR123456789", {}, "FA4", "<tns:P_5A>EL</tns:P_5A>", false},
        {"a NIP no office gives (V7)", "1000000006", {}, "V7M3", "nie jest numerem nadawanym jako NIP", true},
        {"EU buyer (V7M3)",
         "DE123456789",
         {},
         "V7M3",
         "<KodKrajuNadaniaTIN>DE</KodKrajuNadaniaTIN><NrKontrahenta>123456789</",
         false},
        {"EU buyer (V7K2)",
         "DE123456789",
         {},
         "V7K2",
         "<KodKrajuNadaniaTIN>DE</KodKrajuNadaniaTIN><NrKontrahenta>123456789</",
         false},
        {"EU buyer keeps its code (VAT)",
         "DE123456789",
         {},
         "VAT3",
         "<tns:NrKontrahenta>DE123456789</",
         false},
        {"Swiss UID (V7)",
         "CHE-123.456.789",
         {},
         "V7M3",
         "<KodKrajuNadaniaTIN>CH</KodKrajuNadaniaTIN><NrKontrahenta>CHE-123.456.789</",
         false},
        {"buyer's wrong check digit (V7)", "526-104-08-29", {}, "V7M3", "ma błędną cyfrę kontrolną", true},
        {"buyer's wrong check digit (VAT)", "5261040829", {}, "VAT3", "ma błędną cyfrę kontrolną", true},
        {"buyer's wrong check digit (FA)", "PL5261040829", {}, "FA4", "ma błędną cyfrę kontrolną", true},
        {"eleven digits (V7)", "52610408281", {}, "V7M3", "ma 11 cyfr", true},
        {"foreign buyer",
         "UA1234567890",
         {},
         "V7M3",
         "<KodKrajuNadaniaTIN>UA</KodKrajuNadaniaTIN><NrKontrahenta>1234567890</NrKontrahenta>",
         false},
        {"no NIP", "", {}, "V7M3", "<NrKontrahenta>brak</NrKontrahenta>", false},
        // Another country's id keeps its code where the file has no field for it:
        // without it the digits read as a Polish NIP.
        {"non-EU buyer keeps its code (VAT)",
         "UA 1234567890",
         {},
         "VAT3",
         "<tns:NrKontrahenta>UA1234567890</tns:NrKontrahenta>",
         false},
        {"non-EU buyer keeps its code (FA)",
         "UA 1234567890",
         {},
         "FA4",
         "<tns:P_5B>UA1234567890</tns:P_5B>",
         false},
        {"non-EU buyer has no EU code (FA)", "UA 1234567890", {}, "FA4", "<tns:P_5A>", false},
        // Label words are no country (NR Nauru, VA Vatican, US).
        {"nr NIP before the number (V7)",
         "nr NIP 526-104-08-28",
         {},
         "V7M3",
         "<NrKontrahenta>5261040828</NrKontrahenta>",
         false},
        {"nr NIP has no country (V7)", "nr NIP 526-104-08-28", {}, "V7M3", "<KodKrajuNadaniaTIN>", false},
        {"VAT UE PL before the number (FA)",
         "VAT UE PL5261040828",
         {},
         "FA4",
         "<tns:P_5B>5261040828</",
         false},
        {"VAT UE PL has no EU code (FA)", "VAT UE PL5261040828", {}, "FA4", "<tns:P_5A>", false},
        {"USt-IdNr. before a German number (VAT)",
         "USt-IdNr.DE123456789",
         {},
         "VAT3",
         "<tns:NrKontrahenta>DE123456789</",
         false},
        {"VATID before a German number (V7)",
         "VATID DE123456789",
         {},
         "V7M3",
         "<KodKrajuNadaniaTIN>DE</KodKrajuNadaniaTIN><NrKontrahenta>123456789</",
         false},
        {"PESEL for a tax id (V7)", "PESEL 85010112345", {}, "V7M3", "„PESEL” nie jest kodem kraju", true},
        {"KRS for a tax id (FA)", "KRS 0000123456", {}, "FA4", "„KRS” nie jest kodem kraju", true},
        {"an Austrian number without its U (VAT)",
         "AT12345678",
         {},
         "VAT3",
         "nie jest numerem VAT UE kraju AT",
         true},
        {"nine digits (V7)", "526-104-08-2", {}, "V7M3", "NIP nabywcy „526-104-08-2” ma 9 cyfr", true},
        {"nine digits (FA)", "526104082", {}, "FA4", "NIP nabywcy „526104082” ma 9 cyfr", true},
        {"nine digits (VAT)", "526104082", {}, "VAT3", "NIP nabywcy „526104082” ma 9 cyfr", true},
        {"the instruction for a name",
         "",
         {{"U_Nazwa1", ""}, {"U_Nazwa2", "Proszę wpisać swoją nazwę firmy"}},
         "FA4",
         "Nazwa firmy",
         true},
        {"no name (V7)", "", {{"U_Nazwa1", ""}, {"U_Nazwa2", ""}}, "V7M3", "Nazwa firmy", true},
        {"no name (VAT)", "", {{"U_Nazwa1", ""}, {"U_Nazwa2", ""}}, "VAT3", "Nazwa firmy", true},
        {"line one and the instruction",
         "",
         {{"U_Nazwa2", "Proszę wpisać swoją nazwę firmy"}},
         "FA4",
         "<tns:PelnaNazwa>Sieć  Spółka</tns:PelnaNazwa>",
         false},
        {"wrong check digit",
         "",
         {{"U_NIP", "1234567890"}},
         "V7M3",
         "NIP („1234567890” ma błędną cyfrę kontrolną)",
         true},
        // Kept so by an older save: read by the one reader, as every editor reads it.
        {"company NIP with its label",
         "",
         {{"U_NIP", "NIP 526-104-08-28"}},
         "V7M3",
         "<NIP>5261040828</NIP>",
         false},
        {"company NIP with blanks",
         "",
         {{"U_NIP", " 526 104 08 28 "}},
         "V7M3",
         "<NIP>5261040828</NIP>",
         false},
        {"no address (FA)", "", {{"U_Ulica", ""}, {"U_NrDomu", ""}}, "FA4", "Ulica / Nr domu", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        SetValidSeller();
        for (const auto& [key, value] : c.settings)
            WriteIniString(0, QLatin1String(key), QString::fromUtf8(value));
        S()->ExecQuery(QStringLiteral("delete from Fv"));
        S()->ExecQuery(QStringLiteral("delete from FvPozycje"));
        AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                    [&](TDocSpec& d) { d.Nip = QString::fromUtf8(c.buyerNip); }));
        QString fileName;
        // An element's opening alone: the file must not have it.
        const bool absent =
            QByteArray(c.expected) == "<tns:P_5A>" || QByteArray(c.expected) == "<KodKrajuNadaniaTIN>";
        try {
            writerOf(QLatin1String(c.kind))(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
            ASSERT_NE(fileName, QStringLiteral("0"));
            const QByteArray xml = ReadFile(fileName);
            QFile::remove(fileName);
            EXPECT_FALSE(c.refused) << "written: " << xml.constData();
            EXPECT_EQ(SchemaErrors(xml, JpkSchema(QLatin1String(c.kind))), QString());
            EXPECT_EQ(QString::fromUtf8(xml).contains(QString::fromUtf8(c.expected)), !absent)
                << xml.constData();
        } catch (const EJpkRefused& e) {
            EXPECT_TRUE(c.refused) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.expected))) << e.Message().toStdString();
            EXPECT_EQ(fileName, QStringLiteral("0"));
            EXPECT_TRUE(QDir(ExportDir()).entryList(QDir::Files).isEmpty());
        }
    }
}

// A not-taxed service to a buyer named by an EU VAT number, which FA(3)
// sends as "np II" (art. 100 ust. 1 pkt 4), counts in K_11 and in K_12 of
// its row (JPK_V7 and the older JPK_VAT), and in P_11 and P_12 of the
// declaration (monthly from the rows, quarterly from the quarter's sums); any
// other not-taxed sale in K_11 alone. A Northern Ireland number ("XI") names
// a buyer of goods only: its service is no EU service. P_12 is the rows'
// K_12 sum whenever that is non-zero, even where a Polish correction takes
// P_11 to zero or below P_12.
// Each file passes its schema.
TEST_F(RegistersTest, JpkFilesPutAnEuBuyersServiceInK12AsWell)
{
    struct TNp
    {
        const char* net;
        const char* buyerNip;
        char kind = 'F';
    };
    const struct
    {
        const char* rule;
        std::vector<TNp> docs;
        const char* kind;
        std::vector<const char*> present, absent;
    } cases[] = {
        {"EU VAT buyer (V7M3)",
         {{"100", "DE123456789"}},
         "V7M3",
         {"<K_11>100</K_11>", "<K_12>100</K_12>", "<P_11>100</P_11>", "<P_12>100</P_12>"},
         {}},
        {"EU VAT buyer, quarterly declaration (V7K2)",
         {{"100", "ATU12345678"}},
         "V7K2",
         {"<K_11>100</K_11>", "<K_12>100</K_12>", "<P_11>100</P_11>", "<P_12>100</P_12>"},
         {}},
        {"buyer outside the EU (V7M3)",
         {{"100", "UA1234567890"}},
         "V7M3",
         {"<K_11>100</K_11>", "<P_11>100</P_11>"},
         {"<K_12>", "<P_12>"}},
        {"Polish buyer (V7M3)", {{"100", "5260001246"}}, "V7M3", {"<K_11>100</K_11>"}, {"<K_12>", "<P_12>"}},
        {"Northern Ireland buyer (V7M3)",
         {{"100", "XI123456789"}},
         "V7M3",
         {"<K_11>100</K_11>", "<P_11>100</P_11>"},
         {"<K_12>", "<P_12>"}},
        {"Northern Ireland buyer (VAT3)",
         {{"100", "XI123456789"}},
         "VAT3",
         {"<tns:K_11>100</tns:K_11>"},
         {"<tns:K_12>"}},
        {"EU +150, Polish correction -100 (V7M3)",
         {{"150", "DE123456789"}, {"-100", "5260001246", 'K'}},
         "V7M3",
         {"<K_12>150</K_12>", "<P_11>50</P_11>", "<P_12>150</P_12>"},
         {}},
        {"EU +100, Polish correction -100 (V7M3)",
         {{"100", "DE123456789"}, {"-100", "5260001246", 'K'}},
         "V7M3",
         {"<K_12>100</K_12>", "<P_11>0</P_11>", "<P_12>100</P_12>"},
         {}},
        {"EU +100, Polish correction -100, quarterly (V7K2)",
         {{"100", "DE123456789"}, {"-100", "5260001246", 'K'}},
         "V7K2",
         {"<K_12>100</K_12>", "<P_11>0</P_11>", "<P_12>100</P_12>"},
         {}},
        {"EU VAT buyer (VAT3)",
         {{"100", "DE123456789"}},
         "VAT3",
         {"<tns:K_11>100</tns:K_11><tns:K_12>100</tns:K_12>"},
         {}},
        {"Polish buyer (VAT3)",
         {{"100", "5260001246"}},
         "VAT3",
         {"<tns:K_11>100</tns:K_11>"},
         {"<tns:K_12>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        SetValidSeller();
        S()->ExecQuery(QStringLiteral("delete from Fv"));
        S()->ExecQuery(QStringLiteral("delete from FvPozycje"));
        S()->ExecQuery(QStringLiteral("delete from Fvk"));
        S()->ExecQuery(QStringLiteral("delete from FvkPozycje"));
        for (const TNp& np : c.docs)
            AddDoc(with(doc({"0", np.net, "0", "0", "0", "0", "0", "0", "0"}, np.kind),
                        [&](TDocSpec& d) { d.Nip = QString::fromUtf8(np.buyerNip); }));
        QString fileName;
        writerOf(QLatin1String(c.kind))(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
        ASSERT_NE(fileName, QStringLiteral("0"));
        const QByteArray xml = ReadFile(fileName);
        QFile::remove(fileName);
        EXPECT_EQ(SchemaErrors(xml, JpkSchema(QLatin1String(c.kind))), QString());
        for (const char* p : c.present)
            EXPECT_TRUE(xml.contains(p)) << p << "\n" << xml.constData();
        for (const char* a : c.absent)
            EXPECT_FALSE(xml.contains(a)) << a << "\n" << xml.constData();
    }
}

// Generated buyers, Polish, of every member state and of other countries,
// written with and without labels: each tax file is valid by its schema and
// names the buyer whole, as the one reader reads him.
TEST_F(RegistersTest, JpkFilesOfGeneratedBuyersAreValidAndNameTheBuyerWhole)
{
    std::mt19937 rng(20261217);
    struct TBuyer
    {
        QString typed, code, number; // code empty: a Polish NIP
        bool eu = false;
    };
    std::vector<TBuyer> buyers;
    // Forms the document's column holds (20 characters): the subscriber's id
    // comes to it as the editor and the import keep it, shorter still.
    const auto fitting = [](QStringList forms) {
        forms.removeIf([](const QString& f) { return f.size() > 20; });
        return forms;
    };
    for (int i = 0; i < 4; ++i) {
        const QString nip = typed::RandomNip(rng);
        const QStringList forms = fitting(typed::NipForms(nip));
        buyers.push_back({forms[size_t(rng() % forms.size())], QString(), nip});
    }
    for (const auto& [code, shape] : typed::EuVatShapes()) {
        if (rng() % 3) continue;
        const QString number = typed::RandomOfShape(shape, rng);
        const QStringList forms = fitting(typed::EuVatForms(code, number));
        buyers.push_back({forms[size_t(rng() % forms.size())], code, number, true});
    }
    for (const char* code : {"UA", "NO", "US"}) {
        const QString number = typed::RandomOfShape(QStringLiteral("dddddddddd"), rng);
        const QStringList forms = fitting(typed::ForeignForms(QString::fromLatin1(code), number));
        buyers.push_back({forms[size_t(rng() % forms.size())], QString::fromLatin1(code), number});
    }
    SetValidSeller();
    for (const TBuyer& b : buyers) {
        SCOPED_TRACE(b.typed.toStdString());
        S()->ExecQuery(QStringLiteral("delete from Fv"));
        S()->ExecQuery(QStringLiteral("delete from FvPozycje"));
        AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                    [&](TDocSpec& d) { d.Nip = b.typed; }));
        const QString whole = b.code + b.number;
        const struct
        {
            const char* kind;
            QString expected;
        } files[] = {
            {"V7M3", b.code.isEmpty()
                         ? QStringLiteral("<NrKontrahenta>%1</").arg(b.number)
                         : QStringLiteral("<KodKrajuNadaniaTIN>%1</KodKrajuNadaniaTIN><NrKontrahenta>%2</")
                               .arg(b.code, b.number)},
            {"VAT3", QStringLiteral("<tns:NrKontrahenta>%1</").arg(whole)},
            {"FA4", b.eu ? QStringLiteral("<tns:P_5A>%1</tns:P_5A>").arg(b.code) +
                               QStringLiteral("<tns:P_5B>%1</").arg(b.number)
                         : QStringLiteral("<tns:P_5B>%1</").arg(whole)},
        };
        for (const auto& f : files) {
            QString fileName;
            writerOf(QLatin1String(f.kind))(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
            const QByteArray xml = ReadFile(fileName);
            QFile::remove(fileName);
            EXPECT_EQ(SchemaErrors(xml, JpkSchema(QLatin1String(f.kind))), QString()) << f.kind;
            const QString flat = QString::fromUtf8(xml).replace(QRegularExpression(QStringLiteral(">\\s+<")),
                                                                QStringLiteral("><"));
            EXPECT_TRUE(flat.contains(f.expected)) << f.kind << " " << f.expected.toStdString() << "\n"
                                                   << xml.constData();
        }
    }
}

// An exempt sale is written with P_19 and its basis; without a basis in the
// settings JPK_FA is refused naming it.
TEST_F(RegistersTest, JpkFa4ExemptSaleCarriesItsBasisOrIsRefused)
{
    AddDoc(doc({"50", "0", "0", "0", "0", "0", "0", "0", "0"}));
    QString fileName;
    WriteJpkFa4(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
    ASSERT_NE(fileName, QStringLiteral("0"));
    const QByteArray xml = ReadFile(fileName);
    QFile::remove(fileName);
    EXPECT_EQ(SchemaErrors(xml, JpkSchema(QStringLiteral("FA4"))), QString());
    EXPECT_TRUE(xml.contains("<tns:P_19>true</tns:P_19>"));
    EXPECT_TRUE(xml.contains("<tns:P_19A>art. 113 ust. 1 ustawy o VAT</tns:P_19A>"));
    WriteIniBool(0, QStringLiteral("DrukujZwolnienieVat"), false);
    fileName.clear();
    try {
        WriteJpkFa4(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
        FAIL() << "not refused";
    } catch (const EJpkRefused& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nie wskazano podstawy zwolnienia")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(fileName, QStringLiteral("0"));
}

// A stored line whose rate the program has no group for ("22%" of an old
// database, an empty one) counts its sale in no field: the declaration file
// is refused naming the documents, and written once the rates are mended.
TEST_F(RegistersTest, JpkV7WithALineOfAnUnknownRateRefusedNamingTheDocuments)
{
    AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                [](TDocSpec& d) { d.Number = QStringLiteral("FV 1/03/2026"); }));
    const int stale = AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "50", "11"}),
                                  [](TDocSpec& d) { d.Number = QStringLiteral("FV 2/03/2026"); }));
    const int corrected = AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "-10", "-2"}, 'K'),
                                      [](TDocSpec& d) { d.Number = QStringLiteral("FK 1/03/2026"); }));
    S()->ExecQuery(QStringLiteral("update FvPozycje set FVP_STAWKAVAT_TXT='22%' where FVP_INDEXFAKTURA=:p1"),
                   {stale});
    S()->ExecQuery(QStringLiteral("update FvkPozycje set FVKP_STAWKAVAT_TXT='' where FVKP_INDEXFAKTURA=:p1"),
                   {corrected});
    for (const char* kind : {"V7M3", "V7M2"}) {
        SCOPED_TRACE(kind);
        const QDate from =
            QLatin1String(kind) == QLatin1String("V7M3") ? QDate(2026, 3, 1) : QDate(2025, 3, 1);
        if (from.year() == 2025) {
            S()->ExecQuery(QStringLiteral("update Fv set FV_DATAWYSTAWIENIA='2025-03-10'"));
            S()->ExecQuery(QStringLiteral("update Fvk set FVK_DATAWYSTAWIENIA='2025-03-10'"));
        }
        QString fileName;
        try {
            writerOf(QLatin1String(kind))(QString(), 1, fileName, from, from.addMonths(1).addDays(-1));
            ADD_FAILURE() << "written without the sale of an unknown rate";
        } catch (const EJpkRefused& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("FV 2/03/2026 („22%”)")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("FK 1/03/2026 („”)")))
                << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains(QStringLiteral("FV 1/03/2026"))) << e.Message().toStdString();
        }
        EXPECT_EQ(fileName, QStringLiteral("0"));
        EXPECT_TRUE(QDir(ExportDir()).entryList(QDir::Files).isEmpty());
    }
    S()->ExecQuery(QStringLiteral("update FvPozycje set FVP_STAWKAVAT_TXT='23%'"));
    S()->ExecQuery(QStringLiteral("update FvkPozycje set FVKP_STAWKAVAT_TXT='23%'"));
    QString fileName;
    WriteJpkV7M2(QString(), 1, fileName, QDate(2025, 3, 1), QDate(2025, 3, 31));
    EXPECT_NE(fileName, QStringLiteral("0"));
}

// A document whose outcome in KSeF is still to come has no marker yet: the
// file waits for its status instead of declaring it issued outside KSeF.
TEST_F(RegistersTest, JpkV7M3WaitsForEveryDocumentKsefMayHold)
{
    const struct
    {
        const char* status;
        bool awaits;
    } cases[] = {{"Wysyłanie do KSeF", true},
                 {"Nieznany wynik wysyłki", true},
                 {"Nieznany wynik ponownej wysyłki", true},
                 {"Wysłano w paczce", true},
                 {"OFFLINE", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        S()->ExecQuery(QStringLiteral("delete from Fv"));
        S()->ExecQuery(QStringLiteral("delete from FvKsef"));
        AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}),
                    [](TDocSpec& d) { d.Number = QStringLiteral("FV 1/03/2026"); }));
        const int held =
            AddDoc(with(doc({"0", "0", "0", "0", "0", "0", "0", "50", "11.5"}), [&](TDocSpec& d) {
                d.Number = QStringLiteral("FV 2/03/2026");
                d.KsefStatus = QString::fromUtf8(c.status);
            }));
        QString fileName;
        try {
            WriteJpkV7M3(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
            EXPECT_FALSE(c.awaits) << "written while KSeF's answer is not known";
        } catch (const EJpkRefused& e) {
            EXPECT_TRUE(c.awaits) << e.Message().toStdString();
            EXPECT_TRUE(
                e.Message().contains(QStringLiteral("dokumentów: FV 2/03/2026. Odczytaj ich status KSeF")))
                << e.Message().toStdString();
        }
        if (!c.awaits) continue;
        // KSeF's number read: the file goes with it.
        S()->ExecQuery(
            QStringLiteral("update FvKsef set FV_KSEF_NRKSEF='5261040828-20260310-0100001AF629-AF', "
                           "FV_KSEF_STATUS='Sukces' where FV_KSEF_IDFAKTURY=:p1"),
            {held});
        WriteJpkV7M3(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
        EXPECT_NE(fileName, QStringLiteral("0"));
    }
}

TEST_F(RegistersTest, JpkFa4WithoutInvoicesRefusedNamingThePeriod)
{
    AddDoc(doc({"0", "0", "0", "0", "0", "0", "0", "-100", "-23"}, 'K'));
    QString fileName;
    try {
        WriteJpkFa4(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
        FAIL() << "not refused";
    } catch (const EJpkRefused& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("2026-03-01 - 2026-03-31")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(fileName, QStringLiteral("0"));
}

TEST_F(RegistersTest, JpkUnwritableExportFolderLeavesNoFileAndRaises)
{
    AddDoc(doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"}));
    ExportFolder = ExportDir() + QStringLiteral("/missing/folder/");
    QString fileName;
    EXPECT_THROW(WriteJpkV7M3(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31)), std::exception);
    EXPECT_EQ(fileName, QStringLiteral("0"));
    EXPECT_FALSE(QDir(ExportDir() + QStringLiteral("/missing")).exists());
    EXPECT_TRUE(QDir(ExportDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(RegistersTest, JpkSubscriberListLimitsRowsAndSumsAndRejectsOtherText)
{
    const int kept = AddUser();
    TDocSpec mine = doc({"0", "0", "0", "0", "0", "0", "0", "100", "23"});
    mine.User = kept;
    AddDoc(mine);
    AddDoc(doc({"0", "0", "0", "0", "0", "0", "0", "500", "115"}));
    QString fileName;
    WriteJpkV7M3(QStringLiteral(" in (%1,0) ").arg(kept), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
    const QString text = QString::fromUtf8(ReadFile(fileName));
    EXPECT_TRUE(text.contains(QStringLiteral("<P_19>100</P_19>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<LiczbaWierszySprzedazy>1<")));
    EXPECT_THROW(
        WriteJpkV7M3(QStringLiteral(" in (1) or 1=1"), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31)),
        std::invalid_argument);
    EXPECT_EQ(fileName, QStringLiteral("0"));
}

// The check is not vacuous: the element order and the P_38 rule the older
// description of the file gave are rejected by the same schema.
TEST_F(RegistersTest, JpkSchemaRejectsProceduresBeforeGtuAndAMissingP38)
{
    TDocSpec d = doc({"0", "0", "0", "0", "0", "0", "0", "-100", "-23"});
    d.Ee = 1;
    d.Gtu = {3};
    AddDoc(d);
    QString fileName;
    WriteJpkV7M3(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
    const QString xml = QString::fromUtf8(ReadFile(fileName));
    ASSERT_EQ(SchemaErrors(xml.toUtf8(), JpkSchema(QStringLiteral("V7M3"))), QString());
    QString swapped = xml;
    swapped.replace(QStringLiteral("<GTU_03>1</GTU_03>\r\n<WSTO_EE>1</WSTO_EE>"),
                    QStringLiteral("<WSTO_EE>1</WSTO_EE>\r\n<GTU_03>1</GTU_03>"));
    ASSERT_NE(swapped, xml);
    EXPECT_NE(SchemaErrors(swapped.toUtf8(), JpkSchema(QStringLiteral("V7M3"))), QString());
    QString noP38 = xml;
    noP38.remove(QStringLiteral("<P_38>-23</P_38>\r\n"));
    ASSERT_NE(noP38, xml);
    EXPECT_NE(SchemaErrors(noP38.toUtf8(), JpkSchema(QStringLiteral("V7M3"))), QString());
}

// ---------------------------------------------------------------- formats

TEST(JpkFormats, NumbersAndWholeZloty)
{
    struct
    {
        const char* Value;
        const char* General;
        const char* Fixed;
        qint64 Zl;
    } const rows[] = {{"100", "100", "100.00", 100},
                      {"100.5", "100.5", "100.50", 101},
                      {"-12.34", "-12.34", "-12.34", -12},
                      {"0", "0", ".00", 0},
                      {"0.4", "0.4", ".40", 0},
                      {"0.5", "0.5", ".50", 1},
                      {"-0.5", "-0.5", "-.50", -1},
                      {"1234.5", "1234.5", "1234.50", 1235}};
    for (const auto& r : rows) {
        Amount4 a;
        ASSERT_TRUE(Amount4::tryParse(QLatin1String(r.Value), a));
        EXPECT_EQ(Jpk::Number(a), QLatin1String(r.General)) << r.Value;
        EXPECT_EQ(Jpk::Fixed2(a), QLatin1String(r.Fixed)) << r.Value;
        EXPECT_EQ(Jpk::RoundZl(a), r.Zl) << r.Value;
    }
}

TEST(JpkFormats, CreationTimeIsUtc)
{
    const QString now = Jpk::NowUtc();
    EXPECT_TRUE(now.endsWith(QLatin1Char('Z')));
    const QDateTime t = QDateTime::fromString(now, Qt::ISODate);
    EXPECT_LE(std::abs(t.secsTo(QDateTime::currentDateTimeUtc())), 5) << now.toStdString();
}

} // namespace
