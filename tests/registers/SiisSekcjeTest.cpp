// The SIIS report's records: the field rules in tables, then every section
// on the fixture network of tests/registers/SiisFixture.
#include "registers/SiisSekcje.h"
#include "core/DedicatedSession.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "registers/RaportSiisDane.h"
#include "registers/RaportSiisRun.h"
#include "registers/SiisDane.h"
#include "registers/SiisLinie.h"
#include "tests/registers/RegulatorFormats.h"
#include "tests/registers/SiisFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Each case pairs a call made while the array is built with the text it must give. A call that
// throws therefore fails the whole test instead of one case. Worked values: SiisCableKm("2360") is
// 2.36 km, shown with one decimal as "2.4", and any length under 100 m, even 0 or 49, comes out as
// "0.1". SiisCapacityAfterReserve("15", 5) is 15 × 0.95 = 14.25, shown as "14".
TEST(SiisSekcjeRules, FieldRulesByCase)
{
    const struct
    {
        // Streamed after a failed comparison so the report names the rule that broke.
        const char* rule;
        // got is the function's actual result, worked out when the array is built; want is the
        // exact text it must equal.
        QString got, want;
    } cases[] = {
        {"radio band with a decimal comma", SiisBandText(QStringLiteral("2,5"), QString()),
         QStringLiteral("2.50000")},
        {"radio band with a point", SiisBandText(QStringLiteral("2.4"), QString()),
         QStringLiteral("2.40000")},
        {"band that is no number", SiisBandText(QStringLiteral("x"), QString()), QString()},
        {"wireless link band falls back", SiisBandText(QStringLiteral("x"), QStringLiteral("5.00000")),
         QStringLiteral("5.00000")},
        {"cable of 0 m", SiisCableKm(QStringLiteral("0")), QStringLiteral("0.1")},
        {"cable under 50 m", SiisCableKm(QStringLiteral("49")), QStringLiteral("0.1")},
        {"cable length no number", SiisCableKm(QStringLiteral("x")), QStringLiteral("1.0")},
        {"cable of 1 km", SiisCableKm(QStringLiteral("1000")), QStringLiteral("1.0")},
        {"cable of 2.36 km", SiisCableKm(QStringLiteral("2360")), QStringLiteral("2.4")},
        {"capacity less 10 %", SiisCapacityAfterReserve(QStringLiteral("1000"), 10), QStringLiteral("900")},
        {"capacity rounded", SiisCapacityAfterReserve(QStringLiteral("15"), 5), QStringLiteral("14")},
        {"capacity no number", SiisCapacityAfterReserve(QStringLiteral("1 Gb/s"), 10), QStringLiteral("0")},
        {"capacity as the node editor stores it", SiisCapacity(QStringLiteral("1000 Mb/s 20")),
         QStringLiteral("1000")},
        {"capacity typed as a number", SiisCapacity(QStringLiteral(" 300")), QStringLiteral("300")},
        {"capacity without a number first",
         SiisCapacity(QStringLiteral("Inna określona w narzędziu teleinformatycznym 30")), QString()},
        {"Polish NIP with dashes", ReportTaxId(QStringLiteral("118-000-00-01"), false, QString()),
         QStringLiteral("1180000001")},
        {"Polish NIP with its label",
         ReportTaxId(QStringLiteral("nr NIP PL 526-104-08-28"), false, QString()),
         QStringLiteral("5261040828")},
        {"foreign tax id keeps its letters", ReportTaxId(QStringLiteral("DE 123-456 789"), true, QString()),
         QStringLiteral("DE123456789")},
        {"a non-EU id keeps its country", ReportTaxId(QStringLiteral("UA 1234567890"), true, QString()),
         QStringLiteral("UA1234567890")},
        {"house number empty", SiisHouseNumber(QString()), QStringLiteral("1")},
        {"house number 0", SiisHouseNumber(QStringLiteral("0")), QStringLiteral("1")},
        {"house number without digit", SiisHouseNumber(QStringLiteral("bez")), QStringLiteral("1")},
        {"house number with a letter", SiisHouseNumber(QStringLiteral("12A")), QStringLiteral("12A")},
        {"no street in the register", SiisStreet(QString(), QStringLiteral("99999"), QStringLiteral("Polna")),
         QStringLiteral("BRAK ULICY")},
        {"street name missing", SiisStreet(QString(), QStringLiteral("20003 - "), QStringLiteral("Polna")),
         QStringLiteral("Polna")},
        {"register street",
         SiisStreet(QStringLiteral("ul. Polna"), QStringLiteral("99999"), QStringLiteral("x")),
         QStringLiteral("ul. Polna")},
        {"yes exactly for 1", SiisYesNo(1) + SiisYesNo(0) + SiisYesNo(2), QStringLiteral("TakNieNie")},
        {"identifier blanks", SiisId(QStringLiteral("Węzeł  Główny")), QStringLiteral("Węzeł__Główny")},
        {"link identifier", SiisLinkId(QStringLiteral("A 1"), QStringLiteral("#+P+#"), QStringLiteral("B")),
         QStringLiteral("A_1#+P+#B")},
        {"link identifier cut",
         SiisLinkId(QString(120, QLatin1Char('x')), QStringLiteral("#+LK+#"), QStringLiteral("y")),
         QString(100, QLatin1Char('x'))},
        {"quotes doubled", QuotedLine(QStringLiteral("DP"), {QStringLiteral("Firma \"Sieć\"")}),
         QStringLiteral("DP,\"Firma \"\"Sieć\"\"\"")},
        {"comma kept, line breaks blank",
         QuotedLine(QStringLiteral("P"), {QStringLiteral("a,b\r\nc\nd"), QString()}),
         QStringLiteral("P,\"a,b c d\",\"\"")},
        {"lone carriage return blank, plain value as it is",
         QuotedLine(QStringLiteral("P"), {QStringLiteral("a\rb"), QStringLiteral("Łąka 12")}),
         QStringLiteral("P,\"a b\",\"Łąka 12\"")},
        {"numbered line",
         NumberedLines({QStringLiteral("DP,\"x\""), QStringLiteral("U")}).join(QLatin1Char('|')),
         QStringLiteral("[1]  DP,\"x\"|[2]  U")},
        {"percentage empty", NormalizedPercentText(QString()), QStringLiteral("0")},
        {"percentage above 100", NormalizedPercentText(QStringLiteral("150")), QStringLiteral("100")},
        {"reserve without VoIP and IPTV",
         QString::number(ReservedPercent(QStringLiteral("50"), false, false)), QStringLiteral("0")},
        {"reserve with IPTV", QString::number(ReservedPercent(QStringLiteral("50"), false, true)),
         QStringLiteral("50")},
    };
    // EXPECT, not ASSERT, so every case is checked and reported even after one mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.rule;
}

// Both files come from one call and must match the bytes ReportFileBytes gives for the same lines.
// The control copy differs only by the "[n]  " number in front of each line.
TEST(SiisSekcjeRules, TheControlCopyIsTheReportLineByLineBehindItsNumber)
{
    // Past line 999 the number grows a digit; a character past U+FFFF is two
    // units here, a lone one is the encoder's to mend, in both files alike.
    QStringList lines;
    // 1003 lines push the 1-based number from three digits to four, at [1000].
    for (int i = 0; i < 1003; ++i)
        lines << QStringLiteral("ZS,\"Łąka %1\"").arg(i);
    // An empty first line still gets its own number and line break.
    lines[0] = QString();
    // A character past U+FFFF is two UTF-16 units here, and a lone carriage return sits inside a
    // quoted value.
    lines[1] = QStringLiteral("U,\"\U0001F600\",\"a\rb\"");
    // Ends with a high surrogate that has no partner. The next line starts with the low half, so
    // the two never pair across the line break.
    lines[2] = QStringLiteral("P,\"x") + QChar(0xD83D);
    lines[3] = QChar(0xDE00) + QStringLiteral(",\"y\"");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("r.csv")),
                  control = dir.filePath(QStringLiteral("k.txt"));
    // Writes the report and its numbered control copy from the same list of lines.
    WriteReportWithControlCopy(report, control, lines, {});
    // The report holds the raw lines, encoded just as ReportFileBytes encodes them.
    EXPECT_EQ(ReadReportFile(report), ReportFileBytes(lines));
    // The control copy holds the same lines with their numbers in front, encoded the same way.
    EXPECT_EQ(ReadReportFile(control), ReportFileBytes(NumberedLines(lines)));
    // Checks raw bytes: the 1000th line, index 999, carries its four-digit number, two blanks and
    // CRLF line ends on both sides.
    EXPECT_TRUE(ReadReportFile(control).contains("\r\n[1000]  ZS,\"\xC5\x81\xC4\x85ka 999\"\r\n"));
}

// The regulator files take a tax id as the one reader reads it: one it
// refuses, or a foreign one where a Polish NIP is asked for, stops the file
// naming whose it is, never a number made of its digits.
TEST(SiisSekcjeRules, ATaxIdTheReaderRefusesStopsTheFileNamingItsHolder)
{
    // nip is the text as typed, abroad picks the foreign-id reading, and said is a fragment the
    // error message must contain.
    const struct
    {
        const char* nip;
        bool abroad;
        const char* said;
    } cases[] = {
        {"526-104-08-29", false, "PO: podmiot obcy „PO_1”: NIP „526-104-08-29” ma błędną cyfrę kontrolną"},
        {"526-1O4-08-28", false, "nie jest numerem NIP (znak „O”)"},
        {"52610408281", false, "ma 11 cyfr"},
        {"DE 123-456-789", false, "„DE 123-456-789” nie jest polskim numerem NIP"},
        {"REGON 123456785", true, "„REGON” nie jest kodem kraju"},
        {"DE 12345678", true, "nie jest numerem VAT UE kraju DE"},
    };
    // ReportTaxId must throw for every case. An exception of any other type than
    // std::runtime_error escapes the try and fails the test.
    for (const auto& c : cases) {
        try {
            // The third argument is the context that the error message must start with.
            const QString written =
                ReportTaxId(QString::fromUtf8(c.nip), c.abroad, QStringLiteral("PO: podmiot obcy „PO_1”"));
            // Reached only when no exception was thrown; the log shows the value that would have
            // been written.
            ADD_FAILURE() << c.nip << " written as " << written.toStdString();
        } catch (const std::runtime_error& e) {
            // e.what() is read as UTF-8 because the messages hold Polish quotation marks.
            const QString said = QString::fromUtf8(e.what());
            // Requires the context prefix followed by ": NIP " plus the case's fragment, so a
            // message with the wrong holder or the wrong reason fails.
            EXPECT_TRUE(said.startsWith(QStringLiteral("PO: podmiot obcy „PO_1”: NIP ")) &&
                        said.contains(QString::fromUtf8(c.said)))
                << said.toStdString();
        }
    }
}

// Calls the service-field builder directly, with 20 class counts and a total, without any
// database.
TEST(SiisSekcjeRules, ServiceRecordOfAGroupWithoutUsersReportsOneInTheTwoToTenClass)
{
    // Default options: no VoIP and no reserve.
    TSiisOptions o;
    // All counts are zero and the total is 0: a group with no users.
    const QStringList empty =
        SiisServiceFields(QStringLiteral("u_1"), QStringLiteral("zs_1"), QList<int>(20, 0), 0, o);
    // 33 fields, the same width that section U's records have in the section test.
    ASSERT_EQ(empty.size(), 33);
    // With no users at all, one subscriber is still reported, in the class at field index 13.
    EXPECT_EQ(empty[13], QStringLiteral("1"));
    // Field index 20 stays "0" when there are no users.
    EXPECT_EQ(empty[20], QStringLiteral("0"));
    // The fourth count, 4, shows at field index 13, and the twentieth, 2, at index 30. The total
    // passed is 6, which is 4 + 2.
    QList<int> counts(20, 0);
    counts[3] = 4;
    counts[19] = 2;
    const QStringList some = SiisServiceFields(QStringLiteral("u_1"), QStringLiteral("zs_1"), counts, 6, o);
    EXPECT_EQ(some[13], QStringLiteral("4"));
    EXPECT_EQ(some[30], QStringLiteral("2"));
}

// Fixture for the section builders: the full fixture network plus a record of everything the
// builders report through their callbacks.
class SiisSekcje : public SiisTest
{
protected:
    void SetUp() override
    {
        SiisTest::SetUp();
        // If the base SetUp failed fatally there is no database to fill, so AddNetwork is skipped.
        if (HasFatalFailure()) return;
        AddNetwork();
        // Progress messages are appended in order, so tests can compare the whole sequence of
        // messages a section gives.
        m_options.Progress = [this](const QString& t) { m_progress << t; };
        // ShowTotal keeps only the last text shown; it stays empty when the callback never runs.
        m_options.ShowTotal = [this](const QString& t) { m_total = t; };
    }
    void TearDown() override
    {
        // Runs after every test, including tests that dropped the sets themselves or never called
        // build().
        DropSiisDerivedSets(S());
        SiisTest::TearDown();
    }
    // Derives the report sets for 2025-12-31. Tests call this before any BuildSection call and
    // again after changing rows, since the sets are derived at build time.
    void build() { CreateSiisDerivedSets(S(), QDate(2025, 12, 31)); }
    // The record of a section whose first field is first.
    static QStringList recordOf(const TSiisRecords& records, const QString& first)
    {
        // Returns the first match and skips records with no fields. An empty list means no match,
        // so callers check for it before indexing.
        for (const TSiisRecord& r : records)
            if (!r.Fields.isEmpty() && r.Fields[0] == first) return r.Fields;
        return {};
    }
    TSiisOptions m_options;
    QStringList m_progress;
    QString m_total;
};

TEST_F(SiisSekcje, TerytNamesSplitAsTheServersAddressColumns)
{
    // The building records split the locality and street lines in the client;
    // the other reports' sets split them in SQL: both give the same text.
    const QString lines[][2] = {
        {KutnoJst(), QStringLiteral("20001 - ul. Henryka Sienkiewicza")},
        {QStringLiteral("1002011 - 0976712 - Kutno, łódzkie"), QStringLiteral("99999")},
        {QStringLiteral("1002011 - 0976712 - Kutno, łódzkie, kutnowski"), QStringLiteral("20001 - ")},
        {QStringLiteral("1002011 - 0976712 -  Łęczyca ,  łódzkie,\tłęczycki , Łęczyca , x|y"),
         QStringLiteral("20001 -   ul. Polna  ")},
        {QStringLiteral("1002011 - 0976712 - a,,b,c,d,e | f"), QStringLiteral("2000")},
        {QStringLiteral("ąąąąąąąąąąąąąąąąąąąąKutno, łódzkie|, x"), QStringLiteral("ąąąąąąąąŁąka")},
        {QStringLiteral("1002011 - 0976712 - |Kutno, łódzkie"), QStringLiteral("20001 - \tPolna")},
        {QStringLiteral("1002011 - 0976712 -"), QString()},
        {QStringLiteral("1002011 - 0976712 - "), QStringLiteral("12345678")},
        {QString(), QStringLiteral("123456789")},
    };
    // A one-row derived table casts both bound values to char(255) under the names U_TER_JST and
    // U_TER_SYM_UL. The server's address columns are then computed on exactly the text the client
    // splits.
    const QString sql = QStringLiteral("select ") + SiisAddressColumnsSql(QString(), QStringLiteral("U")) +
                        QStringLiteral(" from (select cast(:p1 as char(255)) as U_TER_JST, cast(:p2 as "
                                       "char(255)) as U_TER_SYM_UL) x");
    // Covers a missing county, "20001 - " with no street name, extra blanks and tabs, doubled
    // commas, "|" cut-offs, no code prefix, short codes and empty text.
    for (const auto& [jst, symUl] : lines) {
        std::unique_ptr<TQuery> q = S()->OpenQuery(sql, {jst, symUl});
        // The client-side split of the same two values, in the same column order as the server's
        // query.
        const TSiisTerytNames names = SiisTerytNames(jst);
        const QStringList got = {names.Locality, names.Voivodeship, names.County, names.Commune,
                                 SiisTerytStreet(symUl)};
        QStringList want;
        for (const char* c :
             {"U_TER_Miejscowosc", "U_TER_Wojewodztwo", "U_TER_Powiat", "U_TER_Gmina", "U_TER_Ulica"})
            want << q->FieldByName(QLatin1String(c))->AsString();
        // Every column is joined into one string, so a mismatch shows all five side by side.
        // Converting to std::string makes gtest print the text.
        EXPECT_EQ(got.join(QStringLiteral(" ¦ ")).toStdString(),
                  want.join(QStringLiteral(" ¦ ")).toStdString())
            << qPrintable(jst) << " / " << qPrintable(symUl);
    }
}

TEST_F(SiisSekcje, BuildingRecordsOfALocalityLineWithCharactersPastUFFFFSplitAsTheServer)
{
    // A locality column widened by hand to four-byte characters: the
    // connection hands each over as one "?", so the client counts the
    // characters where the server does.
    S()->ExecQuery(QStringLiteral("alter table Userdb modify U_TER_JST varchar(255) character set utf8mb4 "
                                  "collate utf8mb4_polish_ci not null"));
    // Puts one such character before the code and inside the locality and county of both Kowalski
    // rows.
    S()->ExecQuery(QStringLiteral(
        "update Userdb set U_TER_JST=concat(_utf8mb4 x'F09F9880', '002011 - 0976712 - K', _utf8mb4 "
        "x'F09F9880', 'tno, ', _utf8mb4 x'F09F9880', 'łódzkie, kut', _utf8mb4 x'F09F9880', 'nowski | x') "
        "where U_NAZWISKO in ('Kowalski', 'Kowalska')"));
    // left(U_TER_JST, 7) shows how many characters the server counts for the code.
    std::unique_ptr<TQuery> q = S()->OpenQuery(QStringLiteral("select left(U_TER_JST, 7) as JST, ") +
                                               SiisAddressColumnsSql(QString(), QStringLiteral("U")) +
                                               QStringLiteral(" from Userdb where U_NAZWISKO='Kowalski'"));
    QStringList want;
    // Listed in the order of ZS fields 5 to 9: voivodeship, county, commune, code, locality.
    for (const char* c : {"U_TER_Wojewodztwo", "U_TER_Powiat", "U_TER_Gmina", "JST", "U_TER_Miejscowosc"})
        want << q->FieldByName(QLatin1String(c))->AsString();
    // Each four-byte character arrives as one "?". The commune comes back empty, and the
    // 7-character code is "?002011", so "?" counts as one character.
    ASSERT_EQ(want.join(QLatin1Char('|')), QStringLiteral("?łódzkie|kut?nowski||?002011|K?tno"));
    build();
    // The record id holds the same "?002011", showing the client cut the code at the same seven
    // characters.
    const QStringList zs =
        recordOf(BuildSectionZS(m_options), QStringLiteral("zs_?002011_0976712_20001_12a"));
    ASSERT_EQ(zs.size(), 30);
    // The client's split must give the server's five values unchanged.
    EXPECT_EQ(zs.mid(5, 5), want);
}

// Each section's builder, record code, expected record count on the fixture network and field
// count per record.
TEST_F(SiisSekcje, EverySectionGivesItsRecordsWithEveryFieldPosition)
{
    build();
    const struct
    {
        TSiisRecords (*builder)(const TSiisOptions&);
        const char* code;
        size_t records;
        int fields;
    } sections[] = {
        {BuildSectionDP, "DP", 1, 29}, {BuildSectionPO, "PO", 1, 16}, {BuildSectionWW, "WW", 4, 22},
        {BuildSectionWO, "WO", 1, 17}, {BuildSectionI, "I", 3, 16},   {BuildSectionZ, "Z", 1, 12},
        {BuildSectionPS, "PS", 1, 11}, {BuildSectionLK, "LK", 2, 21}, {BuildSectionLB, "LB", 1, 11},
        {BuildSectionP, "P", 3, 15},   {BuildSectionZS, "ZS", 7, 30}, {BuildSectionU, "U", 6, 33}};
    // Progress is cleared per section, so each builder must give exactly its "Start sekcji" line
    // and its count line, with one blank after the code when there are records.
    for (const auto& s : sections) {
        SCOPED_TRACE(s.code);
        m_progress.clear();
        const TSiisRecords records = s.builder(m_options);
        EXPECT_EQ(records.size(), s.records);
        for (const TSiisRecord& r : records) {
            EXPECT_EQ(r.Code, QLatin1String(s.code));
            EXPECT_EQ(r.Fields.size(), s.fields);
        }
        EXPECT_EQ(m_progress,
                  (QStringList{QStringLiteral("Start sekcji ") + QLatin1String(s.code),
                               QLatin1String(s.code) + QStringLiteral(" Wygenerowanych wpisów: ") +
                                   QString::number(s.records)}));
    }
}

TEST_F(SiisSekcje, LinksNeedAParentAndANodeUnderAForeignNodeIsAPointOfContact)
{
    build();
    // The main node has no parent, so no P record may name it at field index 4.
    const TSiisRecords p = BuildSectionP(m_options);
    for (const TSiisRecord& r : p)
        EXPECT_FALSE(r.Fields[4] == QStringLiteral("Węzeł_Główny")) << "the main node has no parent";
    // The mast under the foreign node is a point of contact: the id joins the mast and the foreign
    // node with "#+PS+#".
    const QStringList ps = BuildSectionPS(m_options).front().Fields;
    EXPECT_EQ(ps[0], QStringLiteral("Maszt_Wola#+PS+#Obcy_Węzeł"));
    EXPECT_EQ(ps[3], QStringLiteral("Styk_Obcy")) << "the group as its I record names it";
    EXPECT_EQ(ps[7], QStringLiteral("20000"));
    const QStringList lb = BuildSectionLB(m_options).front().Fields;
    EXPECT_EQ(lb[4], QStringLiteral("PR/2024/7"));
    EXPECT_EQ(lb[5], QStringLiteral("5.00000"));
    const TSiisRecords lk = BuildSectionLK(m_options);
    // The fibre link from WW-2 up to the main node; its id puts the child first.
    const QStringList fibre = recordOf(lk, QStringLiteral("WW-2#+LK+#Węzeł_Główny"));
    ASSERT_FALSE(fibre.isEmpty());
    EXPECT_EQ(fibre[3], QStringLiteral("Węzeł własny"));
    EXPECT_EQ(fibre[5], QStringLiteral("Element infrastruktury zapewniający łączenie kabli"));
    // Five fields joined in one comparison, so a failure shows all of them.
    EXPECT_EQ(fibre[8] + fibre[9] + fibre[10] + fibre[13] + fibre[14], QStringLiteral("G.65241InneNie"));
    EXPECT_EQ(fibre[18], QStringLiteral("1.3"));
    // The last LK record is the copper link, whose first end has a very long name.
    const QStringList copper = lk.back().Fields;
    // Same 100-character limit as the link-identifier case in the rule table.
    EXPECT_EQ(copper[0].size(), 100) << "a link id over 100 characters is cut";
    EXPECT_EQ(copper[2], QStringLiteral("Operator_Obcy"))
        << "not own: the parent's foreign entity, as PO names it";
    // A short copper cable is reported as the minimum of 0.1 km.
    EXPECT_EQ(copper[18], QStringLiteral("0.1"));
}

TEST_F(SiisSekcje, CapacityOfAConnectionLessTheReservedShare)
{
    build();
    // As the rule table shows, the reserve is 0 unless VoIP or IPTV is on. With VoIP on, the 10 %
    // counts.
    m_options.Voip = true;
    m_options.ReservedPercent = ReservedPercent(QStringLiteral("10"), true, false);
    const TSiisRecords p = BuildSectionP(m_options);
    // The shared link: 1000 less 10 % gives 900 in field index 12.
    const QStringList shared = recordOf(p, QStringLiteral("Węzeł_Główny#+P+#WW-2"));
    ASSERT_EQ(shared.size(), 15);
    EXPECT_EQ(shared[9], QStringLiteral("Tak"));
    EXPECT_EQ(shared[11], QStringLiteral("1000"));
    EXPECT_EQ(shared[12], QStringLiteral("900"));
    // The radio link has an empty capacity, read as 100, so 100 less 10 % gives 90.
    const QStringList radio = recordOf(p, QStringLiteral("Obcy_Węzeł#+P+#Maszt_Wola"));
    EXPECT_EQ(radio[1], QStringLiteral("Własna")) << "an empty ownership is own";
    EXPECT_EQ(radio[11], QStringLiteral("100")) << "an empty capacity is 100";
    EXPECT_EQ(radio[12], QStringLiteral("90"));
    // The last P record stored a capacity of 0, which is also written as 100.
    EXPECT_EQ(p.back().Fields[11], QStringLiteral("100")) << "a capacity of 0 is 100";
}

TEST_F(SiisSekcje, TerminationsKeepHouseNumbersWithDigitsAndNameTheMissingStreet)
{
    build();
    const TSiisRecords zs = BuildSectionZS(m_options);
    QStringList numbers, streets;
    // Field index 13 is the house number and index 11 the street.
    for (const TSiisRecord& r : zs) {
        numbers << r.Fields[13];
        streets << r.Fields[11];
    }
    EXPECT_TRUE(numbers.contains(QStringLiteral("12A")));
    EXPECT_FALSE(numbers.contains(QStringLiteral("0")));
    EXPECT_FALSE(numbers.contains(QStringLiteral("bez")));
    EXPECT_FALSE(numbers.contains(QString()));
    EXPECT_TRUE(streets.contains(QStringLiteral("BRAK ULICY")));
    // The record id keeps the typed "bez" and the street code 99999, while the house-number field
    // shows "1".
    const QStringList village = recordOf(zs, QStringLiteral("zs_1002022_0976800_99999_bez"));
    ASSERT_FALSE(village.isEmpty());
    EXPECT_EQ(village[9], QStringLiteral("Wola Kutnowska")) << "the locality stays";
    EXPECT_EQ(village[11], QStringLiteral("BRAK ULICY"));
    EXPECT_EQ(village[13], QStringLiteral("1"));
    // The main node's building holds a user: reported through the user, not the node.
    EXPECT_FALSE(recordOf(zs, QStringLiteral("zs_1002011_0976712_20001_1")).isEmpty());
    int mainBuilding = 0;
    // Counts records with that id: the building appears exactly once, not once for the node and
    // once for the user.
    for (const TSiisRecord& r : zs)
        mainBuilding += r.Fields[0] == QStringLiteral("zs_1002011_0976712_20001_1");
    EXPECT_EQ(mainBuilding, 1);
}

// Shows: a house number typed with and without a trailing blank by turns gives
// the building's ZS record once per turn (the sort is the server's, the
// check for a new building the client's), while section U counts one group.
TEST_F(SiisSekcje, ABuildingTypedWithAndWithoutATrailingBlankIsOneRecord)
{
    // Three users at the same address, the middle one typed with a trailing blank.
    for (const char* house : {"14", "14 ", "14"})
        AddUser(QStringLiteral("Bliźniak"), QStringLiteral("20022 - ul. Bliźniacza"), QLatin1String(house),
                9 * kBandwidthMega, m_olt);
    build();
    int records = 0;
    for (const TSiisRecord& r : BuildSectionZS(m_options))
        records += r.Fields[0].trimmed() == QStringLiteral("zs_1002011_0976712_20022_14");
    EXPECT_EQ(records, 1);
}

TEST_F(SiisSekcje, BandwidthClassesOfPrivateAndBusinessUsers)
{
    const qint64 M = kBandwidthMega; // the subscriber editor's "M"
    const struct
    {
        qint64 bandwidth;
        int business;
        // Field number that must be "1" is column - 1. For example, exactly M private gives field
        // 11 (Fields[10]), and M + 1 moves up to field 12.
        int column; // P12 .. P32: field number column - 1
    } cases[] = {{M, 0, 12},          {M + 1, 0, 13},   {2 * M, 0, 14},       {2 * M + 1, 0, 15},
                 {10 * M, 0, 15},     {20 * M, 0, 16},  {20 * M + 1, 0, 17},  {30 * M, 0, 18},
                 {30 * M + 1, 0, 19}, {100 * M, 0, 20}, {100 * M + 1, 0, 21}, {2 * M, 1, 25},
                 {10 * M, 1, 26},     {100 * M, 1, 31}, {200 * M, 1, 32}};
    // Only the single user added below stays in the service set, so exactly one class can be "1".
    S()->ExecQuery(QStringLiteral("delete from Userdb"));
    S()->ExecQuery(QStringLiteral("delete from Mac"));
    const int user = AddUser(QStringLiteral("Jedyny"), QStringLiteral("20003 - ul. Polna"),
                             QStringLiteral("77"), 0, m_olt);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bandwidth << (c.business ? " business" : " private"));
        // Sets the bandwidth and business flag for this case before the sets are derived again.
        S()->ExecQuery(
            QStringLiteral("update Userdb set U_PASMODOWNLOADDZIEN=:p1, U_CZYFIRMA=:p2 where U_INDEX=:p3"),
            {c.bandwidth, c.business, user});
        // The sets are rebuilt for every case and dropped at the end of the loop, so build() never
        // meets sets from the previous case.
        build();
        const TSiisRecords u = BuildSectionU(m_options);
        ASSERT_EQ(u.size(), 1u);
        // Fields 11 to 31 are checked, except field 21. Exactly one field must be "1": 2 M and 10
        // M share a class, and one byte above 20 M, 30 M or 100 M moves up a class.
        for (int field = 11; field <= 31; ++field) {
            if (field == 21) continue;
            EXPECT_EQ(u[0].Fields[field - 1],
                      field == c.column - 1 ? QStringLiteral("1") : QStringLiteral("0"))
                << "field " << field;
        }
        // One subscriber in total for every case.
        EXPECT_EQ(m_total, QStringLiteral("1"));
        DropSiisDerivedSets(S());
    }
}

TEST_F(SiisSekcje, ServicesAreEmptyWhenEveryUserLivesInANodesBuilding)
{
    // Leaves only the user Sąsiad.
    S()->ExecQuery(QStringLiteral("delete from Userdb where U_NAZWISKO<>'Sąsiad'"));
    build();
    // Section U gives no record and says it found no matching data.
    EXPECT_TRUE(BuildSectionU(m_options).empty());
    EXPECT_EQ(m_progress.last(),
              QStringLiteral("U Wygenerowanych wpisów: 0 -> brak pasujących danych w bazie"));
    // vSiisUslugi still holds the user, so leaving the user out comes from the section, not from
    // the derived set.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from vSiisUslugi")), 1)
        << "the service set still counts the user";
}

TEST_F(SiisSekcje, SectionsWithoutDataSaySoAndTerminationsWithTwoBlanks)
{
    // Deletes users, devices, nodes, interface groups and infrastructure, so every section has no
    // rows to read.
    for (const char* t : {"Userdb", "Mac", "Wezly", "GrupyInterfejsow", "Infrastruktura"})
        S()->ExecQuery(QStringLiteral("delete from ") + QLatin1String(t));
    build();
    EXPECT_TRUE(BuildSectionDP(m_options).empty());
    EXPECT_TRUE(BuildSectionZS(m_options).empty());
    EXPECT_TRUE(BuildSectionU(m_options).empty());
    // On no data, ZS's count message has two blanks after the code where DP and U have one.
    EXPECT_EQ(m_progress,
              (QStringList{QStringLiteral("Start sekcji DP"),
                           QStringLiteral("DP Wygenerowanych wpisów: 0 -> brak pasujących danych w bazie"),
                           QStringLiteral("Start sekcji ZS"),
                           QStringLiteral("ZS  Wygenerowanych wpisów: 0 -> brak pasujących danych w bazie"),
                           QStringLiteral("Start sekcji U"),
                           QStringLiteral("U Wygenerowanych wpisów: 0 -> brak pasujących danych w bazie")}));
    // No total was kept, so an empty U section shows no total.
    EXPECT_TRUE(m_total.isEmpty());
}

TEST_F(SiisSekcje, ServiceTablesAreDroppedAndTheTotalShownAfterTheSection)
{
    build();
    const TSiisRecords u = BuildSectionU(m_options);
    // The total is shown once section U is done.
    EXPECT_EQ(m_total, QStringLiteral("7"));
    // The temporary tables SiisTemp and SiisTemp2 are gone from the catalogue, and querying one
    // throws.
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral(
        "select 1 from information_schema.tables where table_name in ('SiisTemp', 'SiisTemp2')")));
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("select 1 from SiisTemp")), std::exception);
    const QStringList shared = recordOf(u, QStringLiteral("u_1002011_0976712_20001_12a"));
    ASSERT_FALSE(shared.isEmpty());
    EXPECT_EQ(shared[1], QStringLiteral("zs_1002011_0976712_20001_12a"));
    // The building holds a 2 M and a 10 M user, and each lands in its own class field.
    EXPECT_EQ(shared[12] + shared[13], QStringLiteral("11")) << "2 M and 10 M in one building";
}

// A link names its two ends, a node's interface its node, a termination the
// node that serves it: each must be a WW or WO record of the same file. A
// flexibility point, a foreign entity and a node whose address is not matched
// to TERYT have none, so what would name them is left out and named in the
// log; the subscribers behind a flexibility point count at the node above it.
TEST_F(SiisSekcje, RecordsNameOnlyNodesTheFileReports)
{
    // A flexibility point (PE) under the main node, which no WW or WO record will name.
    const int cabinet = SiisNode(S(), {{"W_TYPREKORDU", "PE"},
                                       {"W_IDENTYFIKATOR", "Szafa PE"},
                                       {"W_INDEXWEZLANADRZEDNEGO", m_main},
                                       {"W_TER_SYM_UL", "20003 - ul. Polna"},
                                       {"W_ADR_NRDOMU", "30"},
                                       {"W_POL_RODZAJ", 1},
                                       {"W_POL_MEDIUMKABLOWO", "światłowodowe"}});
    // A WW node with an empty street code, so its address is not matched to TERYT. The radio
    // interface group on it must be left out too.
    const int unmatched = SiisNode(S(), {{"W_TYPREKORDU", "WW"},
                                         {"W_IDENTYFIKATOR", "Maszt Bez Teryt"},
                                         {"W_INDEXWEZLANADRZEDNEGO", m_main},
                                         {"W_TER_SYM_UL", ""},
                                         {"W_POL_RODZAJ", 0}});
    InsertRow(S(), "GrupyInterfejsow",
              {{"GIF_INDEXWEZLA", unmatched},
               {"GIF_IDENTYFIKATOR", "Sektor Bez Teryt"},
               {"GIF_MEDIUM", "radiowe"}});
    // A node whose parent is the foreign entity m_po.
    SiisNode(S(), {{"W_TYPREKORDU", "WW"},
                   {"W_IDENTYFIKATOR", "Pod Podmiotem"},
                   {"W_INDEXWEZLANADRZEDNEGO", m_po},
                   {"W_TER_SYM_UL", "20003 - ul. Polna"},
                   {"W_ADR_NRDOMU", "40"},
                   {"W_POL_RODZAJ", 0}});
    // Infrastructure inside the cabinet, so the user below is served from behind the flexibility
    // point.
    const int splitter = InsertRow(S(), "Infrastruktura",
                                   {{"INF_NAZWA", "Splitter PE"},
                                    {"INF_INDEXWEZLA", cabinet},
                                    {"INF_INDEXGRINTERFEJSOW", m_fibreGroup}});
    AddUser(QStringLiteral("Zaszafny"), QStringLiteral("20003 - ul. Polna"), QStringLiteral("31"),
            10 * kBandwidthMega, splitter);
    build();

    // Each case gives a builder, the id of the record it must leave out and the exact log line
    // naming why.
    const struct
    {
        TSiisRecords (*builder)(const TSiisOptions&);
        const char* absent; // the first field of the record left out
        const char* log;
    } cases[] = {
        {BuildSectionLK, "Szafa_PE#+LK+#Węzeł_Główny",
         "LK: pominięto połączenie \"Szafa PE\" - \"Węzeł Główny\": \"Szafa PE\" – punkt elastyczności nie "
         "jest "
         "węzłem raportu SIIS"},
        {BuildSectionP, "Węzeł_Główny#+P+#Szafa_PE",
         "P: pominięto połączenie \"Szafa PE\" - \"Węzeł Główny\": \"Szafa PE\" – punkt elastyczności nie "
         "jest "
         "węzłem raportu SIIS"},
        {BuildSectionLB, "Maszt_Bez_Teryt#+LB+#Węzeł_Główny",
         "LB: pominięto połączenie \"Maszt Bez Teryt\" - \"Węzeł Główny\": \"Maszt Bez Teryt\" – adres węzła "
         "nie "
         "jest uzgodniony z TERYT"},
        {BuildSectionLB, "Pod_Podmiotem#+LB+#Operator_Obcy",
         "LB: pominięto połączenie \"Pod Podmiotem\" - \"Operator Obcy\": \"Operator Obcy\" – podmiot obcy "
         "nie "
         "jest węzłem"},
        {BuildSectionP, "Operator_Obcy#+P+#Pod_Podmiotem",
         "P: pominięto połączenie \"Pod Podmiotem\" - \"Operator Obcy\": \"Operator Obcy\" – podmiot obcy "
         "nie "
         "jest węzłem"},
        {BuildSectionI, "Sektor_Bez_Teryt",
         "I: pominięto interfejs \"Sektor Bez Teryt\" węzła \"Maszt Bez Teryt\": adres węzła nie jest "
         "uzgodniony z TERYT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        m_progress.clear();
        // The record is absent, and the reason is among that builder's progress messages.
        EXPECT_TRUE(recordOf(c.builder(m_options), QString::fromUtf8(c.absent)).isEmpty());
        EXPECT_TRUE(m_progress.contains(QString::fromUtf8(c.log)))
            << m_progress.join(QLatin1Char('\n')).toStdString();
    }
    // Behind the flexibility point: the termination names the node above it.
    const QStringList zs = recordOf(BuildSectionZS(m_options), QStringLiteral("zs_1002011_0976712_20003_31"));
    ASSERT_FALSE(zs.isEmpty());
    EXPECT_EQ(zs[4], QStringLiteral("Węzeł_Główny"));
    // Drops the sets build() made before the full run below.
    DropSiisDerivedSets(S());

    // The whole file, read as the regulator's form reads it: every reference resolves.
    TSiisRunRequest r;
    r.ReportDate = QDate(2025, 12, 31);
    const QStringList codes = SiisSectionOrder();
    // Asks for every section in SiisSectionOrder.
    r.Sections = QSet<QString>(codes.begin(), codes.end());
    r.Folder = m_folder;
    // CheckSiisFile reads the written CSV as the regulator's form does. An empty list means every
    // reference resolves to a WW or WO record of the same file.
    const QStringList problems = CheckSiisFile(ReadReportFile(RunSiisReport(r).CsvPath));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace
