// Each layout reads its small statement of tests/data/bank as worked out by
// hand from the layout's rules; every read leaves a result file for review.
#include "payments/FormatyPm.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/TextBytes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The account number grouped as stored rows show it: two digits, then six groups of four. Expected
// rows compare it as text, and removing its spaces gives the 26 digits the test files hold.
const char* const G = "61 1090 1014 0000 0712 1981 2874";

// One expected read of a statement file under one layout, checked by CheckLayouts.
struct LayoutCase
{
    const char* format;
    QString file; // under tests/data/bank
    // Compared as a prefix after "status: ", so "OK" also passes a longer status that starts with
    // it.
    const char* status;
    // The reader's own count of records read. It can exceed the rows stored, since debits and
    // records that store nothing are still read (BZWBK (6) reads 4, stores 2).
    int read;
    // Compared in order with the stored rows taken by ascending PM_INDEX.
    std::vector<QString> rows; // date|amount|account|payer|title; "@" is today
};

// Builds five header lines (format, file name, register status, read and imported counts), then
// one line per stored row. CheckLayouts drops exactly five lines to reach the rows, so a header
// line added here must also change that count.
QString resultText(TDedicatedSession* s, const LayoutCase& c, const TPmImportResult& r)
{
    QString out =
        QStringLiteral("format: %1\nfile: %2\nstatus: %3\nread: %4\nimported: %5\n")
            .arg(QString::fromUtf8(c.format), QFileInfo(c.file).fileName(),
                 s->GetQueryValueAsString(
                     QStringLiteral("select PMMD5_STATUS from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId}))
            .arg(r.read)
            .arg(r.imported);
    // The columns are joined with '|' in the same order as the expected rows: bank date, amount,
    // account, payer, title.
    auto q = s->OpenQuery(
        QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, "
                       "PM_ADRESWPLACAJACEGO, PM_TYTUL) from PlatnosciMasowe order by PM_INDEX"));
    for (q->First(); !q->Eof(); q->Next())
        out += q->Fields(0)->AsString() + QLatin1Char('\n');
    return out;
}

} // namespace

class PmLayoutTest : public PmTest
{
protected:
    // Reads each case's file under its layout into an empty table and compares
    // the rows; leaves test-output/bank/<file>.result.txt.
    void CheckLayouts(const std::vector<LayoutCase>& cases);
    const QString g = QString::fromLatin1(G);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
};

void PmLayoutTest::CheckLayouts(const std::vector<LayoutCase>& cases)
{
    // Result files go to the bank test output directory. They are overwritten on each run, so only
    // the last read of a name is kept.
    const QString out = TestOutputDir(QStringLiteral("bank"));
    for (const LayoutCase& c : cases) {
        // Each case a first read: the register takes a file once, under any layout.
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        const QString src = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + c.file;
        const TPmImportResult r = Import(src, QString::fromUtf8(c.format));
        const QString text = resultText(S(), c, r);
        // A file read under several layouts leaves one result per layout.
        QString name = QFileInfo(src).completeBaseName();
        // The layout is added to the name only when the file appears in more than one case. For
        // example, "BS (12)" reading bph_sta.txt becomes "bs (12)", then "bs_12_" after each run
        // of other characters turns into '_', so the file is bph_sta-bs_12_.result.txt.
        if (std::count_if(cases.begin(), cases.end(),
                          [&c](const LayoutCase& o) { return o.file == c.file; }) > 1)
            name +=
                QLatin1Char('-') + QString::fromUtf8(c.format).toLower().replace(
                                       QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
        QFile f(out + QLatin1Char('/') + name + QStringLiteral(".result.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        // The read count is checked even when the rows differ, so a failure can tell a miscounted
        // record apart from a misread field.
        EXPECT_EQ(r.read, c.read) << c.format;
        // SkipEmptyParts drops the trailing empty part, and mid(5) drops the five header lines of
        // resultText. What remains is one entry per stored row.
        QStringList rows = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(5);
        QStringList expected;
        for (const QString& e : c.rows)
            expected.append(e);
        EXPECT_EQ(rows, expected) << c.format;
        EXPECT_TRUE(text.contains(QStringLiteral("status: ") + QString::fromUtf8(c.status))) << c.format;
    }
}

TEST_F(PmLayoutTest, EveryPlainLayoutReadsItsStatement)
{
    // The text the expected rows hold in the account column when a line's number is too short to
    // complete.
    const QString short_ = QStringLiteral("NIEPEŁNY NR RACHUNKU!");
    const std::vector<LayoutCase> cases = {
        {"Alior Bank", "alior_bank.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament maj"}},
        {"Alior Bank (3)",
         "alior_bank_3.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament", "2024-06-01|1.00|" + short_ + "|Anna|Tytuł"}},
        {"Alior Bank (4)",
         "alior_bank_4.txt",
         "OK",
         1,
         {"2024-05-31|150.00|" + SubAccount(7) + "|Jan Łukasik|Abonament"}},
        {"Alior Bank (5)",
         "alior_bank_5.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament", today + "|1.50|" + g + "|Anna Żak|Bez daty"}},
        {"BS (6)",
         "bs_6.txt",
         "OK",
         1,
         {today + "|150.00|" + g + "|Jan Łukasik, ul. Polna 1Kraków|Opłata za maj"}},
        {"RAW",
         "raw.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament maj",
          "2024-05-31|150.00|" + short_ + "|Anna|Krótki"}},
        {"BS (13)",
         "bs_13.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik ul. Polna1|Opłata za maj2024",
          today + "|1.50|" + g + "|ABCD|T1T2T3T4"}},
        {"BS (5)", "bs_5.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament"}},
        {"PBS Bank", "pbs_bank.txt", "OK", 1, {"2024-05-31|1234.56|" + g + "|Jan Łukasik|Abonament"}},
        {"Fortis Bank", "fortis_bank.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament"}},
        {"BS",
         "bs.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament", "2024-06-01|1234.56|" + g + "|Anna|Tytuł"}},
        {"BZWBK", "bzwbk.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament"}},
        {"BZWBK (2)", "bzwbk_2.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament"}},
        {"BZWBK (3)", "bzwbk_3.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament"}},
        {"BZWBK (4)", "bzwbk_4.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament"}},
        {"BS (3)",
         "bs_3.txt",
         "OK",
         3,
         {"0000-00-00|10.00|" + g + "|Przednagłówkiem|abc",
          "2024-05-31|150.00|" + g + "|Jan Łukasik, ul. Polna1|Opłatazamaj",
          "2024-05-31|20.00|" + g + "|AnnaŻak|T"}},
    };
    // Sixteen plain layouts, each read from its own small file.
    CheckLayouts(cases);
}

TEST_F(PmLayoutTest, EveryTransferRecordLayoutReadsItsStatement)
{
    // The expected account is completed from the 24 digits, not taken from g. The PKO case reads
    // two records but stores one row.
    const QString pko = CompleteNrb(QStringLiteral("1090 1014 0000 0712 1981 2874"));
    // The most common expected row, shared by the layouts whose file holds just this one payment.
    const QString plain = "2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament";
    CheckLayouts({
        {"BS (10)",
         "bs_10.txt",
         "OK",
         1,
         {"2024-05-31|123.45|" + g + "|Jan Łukasik  ul. Polna 1|Abonament maj"}},
        {"BS (11)",
         "bs_11.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik  ul. Polna 1|Abonament",
          "2024-06-01|1.50|" + g + "|Anna Żak|Tytuł"}},
        {"BZWBK (5)", "bzwbk_5.txt", "OK", 1, {plain}},
        {"Deutsche Bank", "deutsche_bank.txt", "OK", 1, {plain}},
        {"Getin Bank", "getin_bank.txt", "OK", 1, {plain}},
        {"Bank Pocztowy",
         "bank_pocztowy.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|ul. Polna 1 Kraków|Abonament",
          "2024-06-01|20.50|" + g + "|Anna Żak|Tytuł"}},
        {"BS (8)", "bs_8.txt", "OK", 1, {plain}},
        {"Raiffeisen", "raiffeisen.txt", "OK", 2, {plain, "2024-06-02|2.50|" + g + "|Anna Żak|Tytuł"}},
        {"PKO Bank Polski",
         "pko_bank_polski.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + pko + "|Jan Łukasik|Abonament"}},
        {"BGŻ", "bgz.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|ul. Polna 1  Kraków|Abonament"}},
        {"BGŻ (2)", "bgz_2.txt", "OK", 1, {plain}},
        {"BGŻ (3)", "bgz_3.txt", "OK", 1, {plain}},
    });
}

TEST_F(PmLayoutTest, EveryQuotedLayoutReadsItsStatement)
{
    // Several quoted layouts store a sub-account rather than the grouped number, so this is the
    // expected account for those rows.
    const QString s7 = SubAccount(7);
    const QString plain = "2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament";
    CheckLayouts({
        {"BS (15)",
         "bs_15.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik  ul. Polna 1|Abonament",
          "2024-06-01|1.50|" + g + "|Anna Żak|Tytuł"}},
        // The first line is passed over unread; a sub-account of eight digits rebuilds to ''.
        {"ING (4)",
         "ing_4.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + s7 + "|Jan Łukasik|Abonament", "2024-06-01|20.50||Anna Żak|Tytuł"}},
        {"BS (14)",
         "bs_14.txt",
         "OK",
         2,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik|Opłata za maj '24",
          "2024-06-01|1234.56|" + g + "|Żaneta Kowalska|Tytuł"}},
        {"Millenium (csv)",
         "millenium_csv.txt",
         "OK",
         1,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik Kraków|Abonament"}},
        {"Bank Pekao",
         "bank_pekao.txt",
         "OK",
         1,
         {"2024-05-31|150.00|" + s7 + "|Jan Łukasik ul. Polna 1 Kraków|Opłata za maj 2024"}},
        {"Alior Bank (2)",
         "alior_bank_2.txt",
         "OK",
         2,
         {"2024-05-30|5.00|" + g + "|Anna Żak|Wpłata",
          "2024-05-31|1234.56|" + g + "|Jan Łukasik|Abonament maj"}},
        {"BPS",
         "bps.txt",
         "OK",
         3,
         {"2024-05-31|1234.56|" + g + "|Jan Łukasik  Kraków|Abonament",
          "2024-05-31|1234.56|" + g + "|Anna Żak|Tytuł", "2024-06-01|5.00|" + g + "|Ewa|Drobne"}},
        {"BPH", "bph.txt", "OK", 1, {"2024-05-31|150.00|" + s7 + "|Jan Łukasik|Abonament"}},
        // One file, two readings: rebuilt from the first twelve characters, or grouped as it stands.
        {"Kredyt Bank", "kredyt_bank.txt", "OK", 1, {"2024-05-31|150.00|" + s7 + "|Jan Łukasik|Abonament"}},
        {"Kredyt Bank (2)",
         "kredyt_bank_2.txt",
         "OK",
         1,
         {"2024-05-31|150.00|00 0000 0000 0700 0000 0000 0000|Jan Łukasik|Abonament"}},
        {"ING (3)",
         "ing_3.txt",
         "OK",
         1,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik ul. Polna 1 Kraków PL|Opłata za maj 2024"}},
        {"ING",
         "ing.txt",
         "OK",
         1,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik ul. Polna 1 Kraków PL|Opłata za maj 2024"}},
        {"Millenium (S3)",
         "millenium_s3.txt",
         "OK",
         1,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik Kraków|Abonament"}},
        {"Millenium (S4)",
         "millenium_s4.txt",
         "OK",
         1,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik|Abonament maj"}},
        {"BS (2)", "bs_2.txt", "OK", 1, {"2024-05-31|150.00|" + g + "|Jan Łukasik Kraków|Opłata za maj"}},
        {"BS (4)", "bs_4.txt", "OK", 1, {plain}},
    });
}

// In these layouts the read count exceeds the rows stored, because records that are read but store
// nothing still count.
TEST_F(PmLayoutTest, EveryStatementLayoutReadsItsStatement)
{
    const QString s7 = SubAccount(7);
    // Shared by ING (2) and Bank Pocztowy (2): each reads two records and stores only this one.
    const QString may = "2024-05-31|150.00|" + g + "|Jan Łukasik|Opłata za maj 2024";
    CheckLayouts({
        {"BS (12)",
         "bs_12.txt",
         "OK",
         3,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik ul. Polna 1 Kraków|Abonament maj",
          "2024-06-01|20.50|" + g + "|Anna Żak  |Tytuł"}},
        {"BS (9)",
         "bs_9.txt",
         "OK",
         3,
         {"2024-05-31|15000.00|" + g + "|Jan Łukasik, Kraków|Opłata za maj 2024",
          "2024-06-01|1.50|" + g + "|Anna Żak|Tytuł"}},
        {"ING (2)", "ing_2.txt", "OK", 2, {may}},
        {"Bank Pocztowy (2)", "bank_pocztowy_2.txt", "OK", 2, {may}},
        {"BZWBK (6)", "bzwbk_6.txt", "OK", 4, {may, "2024-06-01|20.50|" + g + "|Anna Żak|Tytuł"}},
        {"mBank", "mbank.txt", "OK", 2, {"2024-05-31|150.00|" + s7 + "| JAN ŁUKASIK KRAKÓW|ABONAMENT MAJ"}},
        {"BS (7)",
         "bs_7.txt",
         "OK",
         3,
         {"2024-05-31|150.00|" + g + "|Jan Łukasik<|Abonament<",
          "2024-05-31|20.50|" + g + "|Anna Żak<|Tytuł<"}},
        {"BRE Bank", "bre_bank.txt", "OK", 2, {"2024-05-31|150.00|" + s7 + "|JAN ŁUKASIK;|ABONAMENT;"}},
    });
}

// The table is not cleared between cases, so the count stays 0 only if no case stores a row.
TEST_F(PmTest, PlainLayoutRulesThatEndOrEmptyARead)
{
    struct Case
    {
        const char* format;
        QByteArray content;
        // r.ok expected. The BS (13) case expects a refusal rather than an empty success.
        bool ok;
        // Records read. The Fortis and RAW cases count their line as read although nothing is
        // stored.
        int read;
    } cases[] = {
        // Nothing this layout reads: refused, not an empty success.
        {"BS (13)", QByteArray("61109010140000071219812874,15000,c,d,,f,g,h,i,A,B,C,D,T1,T2,T3,T4,r\r\n"),
         false, 0},
        // An amount that does not read: the line is skipped and named, nothing stored.
        {"Fortis Bank", QByteArray("a\r\nb\r\nc\r\n61109010140000071219812874;150,005;20240531;x;y\r\n"),
         true, 1},
        {"RAW", QByteArray("20240531|61109010140000071219812874|2147483648|x|y\r\n"), true, 1},
    };
    // Each content gets its own file name, r1.txt to r3.txt.
    int n = 0;
    for (const Case& c : cases) {
        const TPmImportResult r =
            Import(WriteFile(QStringLiteral("r%1.txt").arg(++n), c.content), QString::fromUtf8(c.format));
        // In the RAW case, 2147483648 is one past the largest 32-bit signed integer, and the line
        // must be skipped rather than stored as another value.
        EXPECT_EQ(r.ok, c.ok) << c.format;
        EXPECT_EQ(r.read, c.read) << c.format;
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0) << c.format;
    }
}

// Each amount rule takes a text window and returns the digits of a credit amount: empty when there
// is no credit mark, and an EPmReadError when the window's amount breaks the grammar.
TEST(PmAmountRules, StatementAmountWindows)
{
    struct Case
    {
        // One of PmAmountNtoN, PmAmountCtoEnd or PmAmountCtoS, each taking the whole text and
        // returning the amount text.
        QString (*rule)(const QString&);
        const char* text;
        // Expected result. An empty string means no amount was found and no error was raised, as
        // for a debit "D" window.
        const char* digits;
    } cases[] = {
        {PmAmountNtoN, "CN123,45NTRFNONREF", "123,45"},
        {PmAmountNtoN, ":61:1701190119CN0,01NTRFNONREF//MB17", "0,01"},
        {PmAmountNtoN, "CN150,NTRF", "150,"},
        {PmAmountNtoN, "CN150,5NTRF", "150,5"},
        // The funds code after the amount: nothing is collected before "NTRFN".
        {PmAmountNtoN, "CR15,21NTRFNONREF", ""},
        {PmAmountCtoEnd, "C000000015000,00NTRF", "000000015000,00"},
        {PmAmountCtoEnd, "D000000000999,00NTRF", ""},
        {PmAmountCtoS, "C000000015000,00S940", "000000015000,00"},
        // One window is one amount: a second one is never joined to it.
        {PmAmountCtoS, "C1234S99C56S7", "1234"},
        {PmAmountCtoS, "D000000000020,00S940", ""},
    };
    // The digits come back exactly as written, with leading zeros and a bare trailing comma
    // ("150,") kept.
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(QString::fromLatin1(c.text)), QString::fromLatin1(c.digits)) << c.text;
    // A window whose amount breaks the grammar is no amount, whatever digits it holds.
    const Case damaged[] = {
        {PmAmountNtoN, ":61:2612131213CN7X,Y0NTRFNONREF//MB261213012003", ""},
        {PmAmountNtoN, "CN1,2,3NTRF", ""},
        {PmAmountCtoEnd, "C0000000150X0,00NTRF", ""},
        {PmAmountCtoEnd, "C150,001NTRF", ""},
        {PmAmountCtoS, "C0000000001X0,00S940", ""},
        // A letter for the amount's first digit is no mark letter to skip.
        {PmAmountNtoN, "CNO50,00NTRF", ""},
        {PmAmountNtoN, ":61:2612131213CNO50,00NTRFNONREF", ""},
        {PmAmountCtoEnd, "CNO50,00NTRF", ""},
        {PmAmountCtoS, "CNl50,00S940", ""},
    };
    // Throwing, rather than returning an empty string, separates a broken amount from a window
    // that holds no credit at all.
    for (const Case& c : damaged)
        EXPECT_THROW(c.rule(QString::fromLatin1(c.text)), EPmReadError) << c.text;
}

TEST_F(PmTest, StatementReadsThatFailOrSkipTheLineTheyCannotRead)
{
    // G with its spaces removed: the 26 digits as statement files write them.
    const QByteArray g = QByteArray(G).replace(" ", "");
    // The first record is followed by ten lines (its "<23za:" line and nine "<30-" lines); the
    // last record, built below, by only eight.
    QByteArray bs12 = ":60F:F240531PLN0,00\r\n:61:2405310531CN150,00NTRF\r\n<23za:" + g + "\r\n";
    for (int i = 0; i < 9; ++i)
        bs12 += "<30-\r\n";
    bs12 += ":61:2405310531CN20,00NTRF\r\n<23za:" + g + "\r\n";
    for (int i = 0; i < 7; ++i)
        bs12 += "<30-\r\n";
    struct Case
    {
        // Names the case in failure output only.
        const char* rule;
        const char* format;
        QByteArray content;
        bool ok;
        int read;
        // Rows expected in the table after the import. It is cleared before each case, so this
        // counts only this case's rows.
        int rows;
        // Whether the generic read-failed message must be among the shown messages.
        bool message;
        // One-based line numbers the import reports as skipped, in ascending order.
        QList<qsizetype> skipped; // lines named "Pominięto wiersz N"
    } cases[] = {
        // A file cut short fails whole: its last record cannot be read at all.
        {"the last record has eight lines after it", "BS (12)", bs12, false, 1, 0, true, {}},
        // A value that does not read skips its line, named, and never stores another value.
        {"a day that does not exist",
         "BS (4)",
         "\"2024-02-30\",\"150,00\",\"T\",\"P\",\"x\",\"" + g + "\"\r\n",
         true,
         1,
         0,
         false,
         {1}},
        {"a record whose amount window has no digits",
         "mBank",
         ":61:2405310531CN,NTRFNONREF\r\n:86:911 X; ID IPH: XX000000000001; \r\n:64:C\r\n",
         true,
         1,
         0,
         false,
         {1}},
        {"the Fortis amount with three decimals",
         "Fortis Bank",
         "a\r\nb\r\nc\r\n" + g + ";150,005;20240531;x;y\r\n",
         true,
         1,
         0,
         false,
         {4}},
        {"the Fortis amount in grosz",
         "Fortis Bank",
         "a\r\nb\r\nc\r\n" + g + ";15000;20240531;x;y\r\n",
         true,
         1,
         1,
         false,
         {}},
    };
    // The register is not cleared between cases; each case's content differs from the others.
    int n = 0;
    for (const Case& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        // Clears the messages recorded so far, so Shown() holds only this import's messages.
        TMD::ClearRecorded();
        const TPmImportResult r =
            Import(WriteFile(QStringLiteral("f%1.txt").arg(++n), c.content), QString::fromUtf8(c.format));
        EXPECT_EQ(r.ok, c.ok) << c.rule;
        EXPECT_EQ(r.read, c.read) << c.rule;
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), c.rows) << c.rule;
        // Only the cut-short BS (12) file is expected to show the read-failed message; skipped
        // lines alone succeed without it.
        EXPECT_EQ(Shown().contains(QStringLiteral("   Odczyt pliku importu nie powiodl sie.   ")), c.message)
            << c.rule;
        EXPECT_EQ(r.skipped, c.skipped) << c.rule;
        // The register keeps "OK" for a read that succeeds, even with skipped lines, and its
        // failure status otherwise.
        EXPECT_EQ(
            Text(QStringLiteral("select PMMD5_STATUS from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId}),
            c.ok ? QStringLiteral("OK") : QStringLiteral("Błąd importu"))
            << c.rule;
    }
}

TEST_F(PmTest, BreBankDateTagPastFiftyCharactersLeavesRowsUndated)
{
    // The first ":61:" begins at byte 77 (34 + 15 + 14 + 14 for the four lines before it), past
    // the fifty characters the test's name refers to. The expected row keeps the amount and
    // sub-account with a zero date.
    const QByteArray text =
        ":25:PL61109010140000071219812874\r\n:28C:00001/01\r\n:NS:22WYCIAG\r\n:20:ST240531\r\n"
        ":61:2405310531CN150,00NTRF\r\n:86:911 X; ID IPH: XX000000000007; OD: A; TYT.: B;\r\n"
        ":64:C\r\n";
    const TPmImportResult r = Import(WriteFile(QStringLiteral("bre.txt"), text), QStringLiteral("BRE Bank"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Text(QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU) from "
                                  "PlatnosciMasowe")),
              QStringLiteral("0000-00-00|150.00|") + SubAccount(7));
}

// With onlyFailedImportsShown set, both layouts still read their records but store none. The run
// still succeeds, and its log says why.
TEST_F(PmTest, OnlyFailedImportsShownKeepsBs15AndPekaoRowsOut)
{
    for (const char* format : {"BS (15)", "Bank Pekao"}) {
        TPmImportRequest rq;
        // Each layout reads its own statement from the bank test data.
        rq.path = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") +
                  (QByteArray(format) == "BS (15)" ? QStringLiteral("bs_15.txt")
                                                   : QStringLiteral("bank_pekao.txt"));
        rq.format = QString::fromUtf8(format);
        rq.onlyFailedImportsShown = true;
        QString label;
        // The callback keeps only the last message shown, which is the summary label checked
        // below.
        rq.showMessage = [&label](const QString& m) { label = m; };
        rq.operatorTalk = MessageBoxCallbacks();
        const TPmImportResult r = ImportStatementFile(rq);
        EXPECT_TRUE(r.ok) << format;
        EXPECT_GT(r.read, 0) << format;
        EXPECT_EQ(r.imported, 0) << format;
        // Each record read is named among the lines skipped, with the reason.
        EXPECT_EQ(r.skippedRecords, r.read) << format;
        EXPECT_TRUE(label.startsWith(
            QStringLiteral("Rekordów odczytanych: %1   Zaimportowanych rekordów: 0   Pominięto wierszy: %1 (")
                .arg(r.read)))
            << format << label.toStdString();
        EXPECT_TRUE(
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId})
                .contains(QStringLiteral("lista importów pokazuje tylko nieudane importy")))
            << format;
        EXPECT_EQ(
            Text(QStringLiteral("select PMMD5_STATUS from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId}),
            QStringLiteral("OK"));
    }
    // Across both imports nothing was stored.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
}

TEST_F(PmLayoutTest, ThirdPartyStatementsReadAsTheRulesSay)
{
    // Subscribers 1 to 3 with sub-accounts 1 to 3, so the sample's IPH sub-accounts can match
    // them.
    for (int c = 1; c <= 3; ++c)
        AddUser(c, SubAccount(c));
    // CheckLayouts and the import below both prefix the bank test data directory, so samples are
    // named relative to it.
    auto sample = [](const char* name) {
        // Named from tests/data/bank/, where the layouts' statements are read.
        return QStringLiteral("../samples/mt940/") + QLatin1String(name);
    };
    // The payer and title ends of each expected mBank row. The title keeps its trailing blanks,
    // and the payer begins with a blank.
    const QString nowak = QStringLiteral("| JAN NOWAK  UL. NIJAKA 1 M 2 31-234 KRAKOW|PRZELEW SRODKOW   ");
    // BRE Bank stores the same fields with their ';' kept.
    const QString breNowak =
        QStringLiteral("|JAN NOWAK  UL. NIJAKA 1 M 2 31-234 KRAKOW;|PRZELEW SRODKOW   ;");
    // bph_sta.txt is read under five layouts and mbank_mt940.sta under two, so their result files
    // get layout suffixes.
    std::vector<LayoutCase> cases = {
        {"mBank",
         sample("mbank_mt940.sta"),
         "OK",
         3,
         {"2017-01-19|0.01|" + SubAccount(1) + nowak, "2017-01-19|0.01|" + SubAccount(2) + nowak,
          "2017-01-19|0.01|" + SubAccount(3) + nowak}},
        {"mBank",
         sample("mbank_mt942.sta"),
         "OK",
         3,
         {"2017-01-19|0.01|" + SubAccount(1) + nowak, "2017-01-19|0.01|" + SubAccount(2) + nowak}},
        // Two records cut out of a statement whose balances (0,46 to 860,17)
        // say 770,71 more was booked that day: refused whole, nothing stored.
        {"mBank", sample("mbank_with_newline_in_tnr.sta"), "Błąd importu", 0, {}},
        // The same two records with the balances that add up.
        {"mBank",
         "mbank_tnr_balanced.txt",
         "OK",
         2,
         {"2017-02-01|45.00|" + CompleteNrb(QStringLiteral("105010250000000002052409")) +
              "| AAAAAA AAAAAA  UL.AAAAAAAAAAA 27 M.32 31-000 AAAAAA|_FAKTURA VAT NR FVD-0000/02/2017  A "
              "AAAAA AAAAAA "
              "UL. AAAAAAAAAAA 220/22  ",
          "2017-02-01|44.00|" + CompleteNrb(QStringLiteral("105010250000000002052402")) +
              "| AAAAA AAAAAAAAA  UL.AAAAAAA AAAAAAAAAAAAA 22 31-000 AAAAAA|AAAAAA AA AAAAAAAA   "}},
        // "CR15,21": a credit with the funds code letter, read by the ":61:" grammar; no code 911.
        {"mBank", sample("MT940_multiple_accounts.txt"), "OK", 56, {}},
        {"BRE Bank",
         sample("mbank_mt940.sta"),
         "OK",
         3,
         {"2017-01-19|0.01|" + SubAccount(1) + breNowak, "2017-01-19|0.01|" + SubAccount(2) + breNowak,
          "2017-01-19|0.01|" + SubAccount(3) + breNowak}},
        // MultiCash debits: every record read, none stored.
        {"BS (12)", sample("bph_sta.txt"), "OK", 4, {}},
        {"BS (9)", sample("bph_sta.txt"), "OK", 4, {}},
        {"BS (7)", sample("bph_sta.txt"), "OK", 4, {}},
        {"mBank", sample("bph_sta.txt"), "OK", 4, {}},
        {"BRE Bank", sample("bph_sta.txt"), "OK", 4, {}},
    };
    // After this the tables hold the last case's read, not the first one's.
    CheckLayouts(cases);
    // The IPH sub-accounts of the first statement belong to customers 1-3.
    S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
    S()->ExecQuery(QStringLiteral("delete from PmMD5"));
    // The first case's file is read again under mBank into emptied tables, so only its rows are
    // counted.
    Import(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + cases[0].file, QStringLiteral("mBank"));
    // The three records go to three different subscribers, not one.
    EXPECT_EQ(
        Int(QStringLiteral("select count(distinct PM_INDEXUSER) from PlatnosciMasowe where PM_INDEXUSER>0")),
        3);
}

// A statement with bytes no statement holds, or with nothing its layout
// reads, is refused whole: nothing stored, not registered, so the mended file
// can still be imported. A line the layout cannot read is counted and named.
class PmStatementBytes : public PmTest
{
};

TEST_F(PmStatementBytes, NulUtf16AndEmptyFilesAreRefusedAndShortLinesNamed)
{
    // A RAW line of five '|' fields; good2 differs only in date, amount, payer and title.
    const QByteArray good1 = "20240531|61109010140000071219812874|15000|Jan|Abonament\r\n";
    const QByteArray good2 = "20240601|61109010140000071219812874|2050|Anna|Tytuł\r\n";
    // Both good lines as text, so the UTF-16 cases below hold the same lines with and without a
    // byte order mark.
    const QString utf16 = QString::fromLatin1(good1 + good2);
    struct
    {
        const char* what;
        QByteArray content;
        // %1 is replaced by the written file's path before comparing.
        QString refused; // %1: the file; empty: read
    } cases[] = {
        {"a NUL in line 2 of 3",
         good1 + "20240601|6110901014" + QByteArray(1, '\0') + "0000071219812874|2050|Anna|T\r\n" + good2,
         QStringLiteral("Plik %1 zawiera znak NUL w wierszu 2, którego wyciąg bankowy nie zawiera. Plik nie "
                        "został zaimportowany.")},
        {"UTF-16 with its mark", Utf16Bytes(utf16, true),
         QStringLiteral(
             "Plik %1 jest zapisany w kodowaniu UTF-16, którego żaden układ wyciągu nie używa. Plik "
             "nie został zaimportowany.")},
        {"UTF-16 without its mark", Utf16Bytes(utf16, false),
         QStringLiteral(
             "Plik %1 jest zapisany w kodowaniu UTF-16, którego żaden układ wyciągu nie używa. Plik "
             "nie został zaimportowany.")},
        {"an empty file", QByteArray(),
         QStringLiteral("Plik %1 nie zawiera żadnego wiersza, który układ „RAW” potrafi odczytać. Plik nie "
                        "został zaimportowany.")},
        // The lines passed over are named with why.
        {"only lines of another layout", "a;b;c\r\nd;e;f\r\n",
         QStringLiteral("Plik %1 nie zawiera żadnego wiersza, który układ „RAW” potrafi odczytać. Plik nie "
                        "został zaimportowany.\r\nPominięto wiersz 1: liczba pól 1 inna niż w układzie\r\n"
                        "Pominięto wiersz 2: liczba pól 1 inna niż w układzie")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = WriteFile(QStringLiteral("wyciag%1.txt").arg(++n), c.content);
        TMD::ClearRecorded();
        // No layout is given; the expected refusals name the layout "RAW".
        const TPmImportResult r = Import(path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.refused, c.refused.arg(path));
        EXPECT_TRUE(Shown().contains(c.refused.arg(path)));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), 0);
        // A refused file leaves no register entry, so the same file, once mended, can still be
        // imported.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 0);
        EXPECT_TRUE(PmImportRefusal(path, QStringLiteral("RAW")).isEmpty());
    }

    // The mended file (the NUL gone) reads whole; a short line is told by number.
    const QString mended = WriteFile(QStringLiteral("poprawiony.txt"),
                                     good1 + "20240601|61109010140000071219812874|2050\r\n\r\n" + good2);
    // A full request is built here, rather than using Import, so the summary label can be
    // captured.
    TPmImportRequest rq;
    rq.path = mended;
    rq.format = QStringLiteral("RAW");
    rq.operatorTalk = MessageBoxCallbacks();
    QString label;
    rq.showMessage = [&label](const QString& m) { label = m; };
    const TPmImportResult r = ImportStatementFile(rq);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.skipped, QList<qsizetype>{2});
    // Two records read and stored, one line skipped, with its number in parentheses.
    EXPECT_EQ(label, QStringLiteral("Rekordów odczytanych: 2   Zaimportowanych rekordów: 2   Pominięto "
                                    "wierszy: 1 (2)"));
    EXPECT_TRUE(
        Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId})
            .contains(QStringLiteral("Pominięto wiersz 2: liczba pól 3 inna niż w układzie")));
}

// The ":61:" sub-fields by their grammar, with and without the entry date
// (and the funds code), and a title right after its code or after a blank.
TEST_F(PmLayoutTest, Field61WithAndWithoutEntryDateAndTitlesRightAfterTheirCode)
{
    // This local g hides the member g; both are built to hold the same grouped number.
    const QString g = PmGrouped(QStringLiteral("61109010140000071219812874"));
    const QString s7 = SubAccount(7);
    // The BZWBK (6) account sub-field: the ">38" mark, then the 26 digits.
    const QByteArray acct = ">3861109010140000071219812874";
    // The statement closes at the record's amount, as the bank's would.
    auto closing = [](const QByteArray& f61) {
        // Takes the ":61:" text from the amount onward, with or without the four-digit entry date
        // and the 'N'. For example, "2405310601CN150,00" gives "C" and "150,00", so the statement
        // closes at ":62F:C240531PLN150,00".
        static const QRegularExpression f(QStringLiteral("^\\d{6}(\\d{4})?([CD])N?([0-9,]+)$"));
        const auto m = f.match(QString::fromLatin1(f61));
        // The opening is 0,00, so a closing equal to the one record's amount keeps the balances in
        // agreement.
        return ":62F:" + m.captured(2).toLatin1() + "240531PLN" + m.captured(3).toLatin1() + "\r\n";
    };
    // Builds one BZWBK (6) statement around a ":61:" text and a title; the title sits right after
    // ">20" and before the payer and account.
    auto bzwbk = [&](const QByteArray& f61, const QByteArray& title) {
        return ":20:BZWBK6\r\n:60F:C240531PLN0,00\r\n:61:" + f61 + "NTRFNONREF\r\n:86:>20" + title +
               ">32Jan Kos" + acct + "\r\n" + closing(f61) + ":64:C240531PLN0,00\r\n";
    };
    // Builds one mBank statement where the title follows "TYT.:" and the record carries the IPH
    // sub-account 7.
    auto mbank = [&](const QByteArray& f61, const QByteArray& title) {
        return ":20:MB\r\n:60F:C240531PLN0,00\r\n:61:" + f61 +
               "NTRFNONREF\r\n:86:911 X; ID IPH: XX000000000007; TYT.:" + title + "; OD: Jan Kos;\r\n" +
               closing(f61) + ":64:C\r\n";
    };
    struct
    {
        const char* what;
        const char* format;
        QByteArray file;
        QString row;
    } cases[] = {
        {"BZWBK (6) value date only", "BZWBK (6)", bzwbk("240531CN150,00", " Abonament 12/2026"),
         "2024-05-31|150.00|" + g + "|Jan Kos|Abonament 12/2026"},
        {"BZWBK (6) with the entry date", "BZWBK (6)", bzwbk("2405310601CN150,00", " Abonament 12/2026"),
         "2024-05-31|150.00|" + g + "|Jan Kos|Abonament 12/2026"},
        {"BZWBK (6) title right after >20, no funds code", "BZWBK (6)",
         bzwbk("2405310601C150,5", "Abonament 12/2026"),
         "2024-05-31|150.50|" + g + "|Jan Kos|Abonament 12/2026"},
        {"BZWBK (6) a debit with the entry date", "BZWBK (6)", bzwbk("2405310601DN150,00", "Abonament"),
         QString()},
        {"mBank value date only", "mBank", mbank("240531CN20,50", " ABONAMENT"),
         "2024-05-31|20.50|" + s7 + "| Jan Kos|ABONAMENT"},
        {"mBank title right after TYT.:", "mBank", mbank("2405310531CN20,50", "ABONAMENT"),
         "2024-05-31|20.50|" + s7 + "| Jan Kos|ABONAMENT"},
    };
    // File names mt1.txt to mt6.txt keep the cases apart in the output directory; only the table
    // is cleared between them.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        const TPmImportResult r =
            Import(WriteFile(QStringLiteral("mt%1.txt").arg(++n), c.file), QString::fromUtf8(c.format));
        EXPECT_TRUE(r.ok);
        // Each case reads one record. The debit case still counts it as read while its expected
        // row is empty.
        EXPECT_EQ(r.read, 1);
        EXPECT_EQ(Text(QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, "
                                      "PM_ADRESWPLACAJACEGO, PM_TYTUL) from PlatnosciMasowe")),
                  c.row);
    }
}

// One damaged amount in each layout's statement: the line is counted, named
// "Pominięto wiersz N: ..." and never stored; the other rows go in as they
// did, and no row holds an amount the statement does not. A statement its
// bank's balances vouch for no longer adds up: it is refused whole, naming
// the difference and the line.
TEST_F(PmLayoutTest, DamagedAmountIsSkippedAndNamedInEveryLayout)
{
    // One amount to damage in a layout's file. The text is replaced at its first occurrence only.
    struct Damage
    {
        const char* format;
        const char* file; // under tests/data/bank
        // Searched for in the file's bytes, so it must occur before any other copy of the same
        // text.
        const char* from; // the first stored row's amount as the file writes it
        const char* to;
    };
    // Each change keeps the amount's length or shape close but breaks its grammar: a letter among
    // the digits, a second comma, or a letter O in place of a zero.
    const Damage cases[] = {
        {"Alior Bank", "alior_bank.txt", "150,00", "1X0,00"},
        {"Alior Bank (2)", "alior_bank_2.txt", "1234.56", "1X34.56"},
        {"Alior Bank (3)", "alior_bank_3.txt", "|15000|", "|1X000|"},
        {"Alior Bank (4)", "alior_bank_4.txt", "150,00", "150,0O"},
        {"Alior Bank (5)", "alior_bank_5.txt", "150,00", "15,0,00"},
        {"Bank Pekao", "bank_pekao.txt", "15000", "150O0"},
        {"Bank Pocztowy", "bank_pocztowy.txt", "15000", "1X000"},
        {"Bank Pocztowy (2)", "bank_pocztowy_2.txt", "C000000000150,00", "C0000000001X0,00"},
        {"BGŻ", "bgz.txt", "15000", "1X000"},
        {"BGŻ (2)", "bgz_2.txt", "15000", "1X000"},
        {"BGŻ (3)", "bgz_3.txt", "15000", "1X000"},
        {"BPH", "bph.txt", "15000", "1X000"},
        {"BPS", "bps.txt", "1234,56", "1X34,56"},
        {"BRE Bank", "bre_bank.txt", "CN150,00", "CN1X0,00"},
        {"BS", "bs.txt", "150.00", "1X0.00"},
        {"BS (10)", "bs_10.txt", "12345", "12X45"},
        {"BS (11)", "bs_11.txt", "15000", "1X000"},
        {"BS (12)", "bs_12.txt", "CN150,00", "CN1X0,00"},
        {"BS (13)", "bs_13.txt", ",15000,", ",1X000,"},
        {"BS (14)", "bs_14.txt", "150,00", "1X0,00"},
        {"BS (15)", "bs_15.txt", "150,00 PLN", "1X0,00 PLN"},
        {"BS (2)", "bs_2.txt", "15000", "1X000"},
        {"BS (3)", "bs_3.txt", "150.00", "1X0.00"},
        {"BS (4)", "bs_4.txt", "150,00", "1X0,00"},
        {"BS (5)", "bs_5.txt", "150,00", "1X0,00"},
        {"BS (6)", "bs_6.txt", "-150,00", "-1X0,00"},
        {"BS (7)", "bs_7.txt", "CN150,00", "CN1X0,00"},
        {"BS (8)", "bs_8.txt", "15000", "1X000"},
        {"BS (9)", "bs_9.txt", "C000000015000,00", "C0000000150X0,00"},
        {"BZWBK", "bzwbk.txt", "150.00", "1X0.00"},
        {"BZWBK (2)", "bzwbk_2.txt", "150.00", "1X0.00"},
        {"BZWBK (3)", "bzwbk_3.txt", "150.00", "1X0.00"},
        {"BZWBK (4)", "bzwbk_4.txt", "150.00", "1X0.00"},
        {"BZWBK (5)", "bzwbk_5.txt", "15000", "1X000"},
        {"BZWBK (6)", "bzwbk_6.txt", "CN150,00", "CN1X0,00"},
        {"Deutsche Bank", "deutsche_bank.txt", "15000", "1X000"},
        {"Fortis Bank", "fortis_bank.txt", "15000", "1X000"},
        {"Getin Bank", "getin_bank.txt", "15000", "1X000"},
        {"ING", "ing.txt", "15000", "1X000"},
        {"ING (2)", "ing_2.txt", "C000000000150,00", "C0000000001X0,00"},
        {"ING (3)", "ing_3.txt", "15000", "1X000"},
        {"ING (4)", "ing_4.txt", "15000", "1X000"},
        {"Kredyt Bank", "kredyt_bank.txt", "15000", "1X000"},
        {"Kredyt Bank (2)", "kredyt_bank_2.txt", "15000", "1X000"},
        // The statement of the fault as it was met: ":61:...CN7X,Y0NTRF...".
        {"mBank", "mbank.txt", "CN150,00", "CN7X,Y0"},
        {"Millenium (csv)", "millenium_csv.txt", "15000", "1X000"},
        {"Millenium (S3)", "millenium_s3.txt", "15000", "1X000"},
        {"Millenium (S4)", "millenium_s4.txt", "15000", "1X000"},
        {"PBS Bank", "pbs_bank.txt", "1234,56", "1X34,56"},
        {"PKO Bank Polski", "pko_bank_polski.txt", "15000", "1X000"},
        {"Raiffeisen", "raiffeisen.txt", "15000", "1X000"},
        {"RAW", "raw.txt", "150,00", "1X0,00"},
    };
    // Every layout that stores a row is in the table.
    QStringList covered;
    // Every layout name in PmFormatNames must appear here, so a new layout cannot go without a
    // damaged case.
    for (const Damage& c : cases)
        covered << QString::fromUtf8(c.format);
    for (const QString& name : PmFormatNames())
        EXPECT_TRUE(covered.contains(name)) << name.toStdString() << " has no damaged statement";

    // The stored rows in ascending PM_INDEX order, joined as the expected rows are.
    auto rows = [this] {
        QStringList out;
        auto q = S()->OpenQuery(
            QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, "
                           "PM_ADRESWPLACAJACEGO, PM_TYTUL) from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString();
        return out;
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.format);
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QString::fromUtf8(c.file));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray clean = src.readAll();
        // The search and replacement texts are converted to Windows-1250 so they match the file's
        // bytes; some format names and files hold Polish letters.
        const QByteArray from = StringToCp1250(QString::fromUtf8(c.from));
        const qsizetype at = clean.indexOf(from);
        ASSERT_GE(at, 0) << c.from;
        QByteArray damaged = clean;
        damaged.replace(at, from.size(), StringToCp1250(QString::fromUtf8(c.to)));
        const qsizetype line = clean.left(at).count('\n') + 1;

        // A first read each time: the register takes a file once, under any layout.
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        const TPmImportResult whole =
            Import(WriteFile(QStringLiteral("czysty.txt"), clean), QString::fromUtf8(c.format));
        ASSERT_TRUE(whole.ok);
        // A file whose damaged row would not be stored anyway could not show a skipped row, so the
        // clean read must store at least one.
        ASSERT_GT(whole.imported, 0) << "the damaged row must be one that is stored";
        const QStringList wholeRows = rows();

        // Only the rows are cleared; the register keeps the clean read, and the damaged copy is a
        // different file.
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        TMD::ClearRecorded();
        const TPmImportResult r =
            Import(WriteFile(QStringLiteral("uszkodzony.txt"), damaged), QString::fromUtf8(c.format));
        // These four layouts check a statement against its bank balances. The damaged 150,00
        // record breaks the sum by 150,00, so the whole statement is refused, naming the
        // difference and the line.
        if (QStringList{"BRE Bank", "BS (7)", "BZWBK (6)", "mBank"}.contains(QString::fromUtf8(c.format))) {
            const QString log = Text(
                QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId});
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(rows(), QStringList());
            EXPECT_TRUE(log.contains(
                QStringLiteral("różnica 150,00; nie odczytano kwoty zapisu w linii %1.").arg(line)))
                << log.toStdString();
            continue;
        }
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.read, whole.read);
        // Exactly one row fewer than the clean read, with the same read count.
        EXPECT_EQ(r.imported, whole.imported - 1);
        // Lines of other shapes are passed over as in the whole statement; the damaged one is added.
        QList<qsizetype> skipped = whole.skipped;
        skipped.append(line);
        std::sort(skipped.begin(), skipped.end());
        EXPECT_EQ(r.skipped, skipped);
        const QString log =
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId});
        EXPECT_TRUE(log.contains(QStringLiteral("Pominięto wiersz %1: ").arg(line))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("nie jest poprawną kwotą"))) << log.toStdString();
        // The rows left are the statement's rows less the damaged one.
        QStringList left = wholeRows;
        // removeOne takes each stored row out of the clean read's list once, so a duplicate or
        // changed row fails. Exactly one row must remain unmatched.
        for (const QString& row : rows())
            EXPECT_TRUE(left.removeOne(row)) << "a row the statement does not hold: " << row.toStdString();
        EXPECT_EQ(left.size(), 1);
    }
}

// A record that lacks its sub-account (or title, or payer) takes nothing from
// the record after it, however close that one follows: its amount is never
// booked to the next record's subscriber.
TEST_F(PmLayoutTest, ARecordWithoutItsDetailsTakesNoneFromTheNextRecord)
{
    const QByteArray acct = "61109010140000071219812874";
    // Eight "<30-" lines that close a BS (12) record after its sub-fields, as the fixtures'
    // statements are laid out.
    QByteArray dashes;
    for (int i = 0; i < 8; ++i)
        dashes += "<30-\r\n";
    // One whole ING (2) record with amount, title parts, payer and account; appended three times
    // below.
    QByteArray ingFull =
        ":61:2405310531C000000000150,00S940\r\n~00\r\n~10\r\n20maj\r\n21Abonament\r\n~5\r\n~6\r\n~7\r\n"
        "~32XXXXXXXXXXXXXXXXXXXJan~\r\n~9\r\n~10\r\n~11\r\n~38PL" +
        acct + "\r\n~13\r\n~14\r\n~15\r\n";
    struct
    {
        const char* what;
        const char* format;
        QByteArray file;
        // The expected rows in table order. A blank account shows as six spaces where a layout
        // stores the record without one.
        QStringList rows; // date|amount|account|payer|title
    } cases[] = {
        {"BS (12) a record without <23za: before one with it",
         "BS (12)",
         ":20:BS12\r\n:60F:F240531PLN0,00\r\n:61:2405310531CN99,00NTRFNONREF\r\n<20Bez subkonta\r\n<27Kto\r\n"
         ":61:2405310531CN150,00NTRFNONREF\r\n<20Abonament\r\n<23za:" +
             acct + "\r\n<27Jan\r\n" + dashes + ":62F:C240601PLN0,00\r\n",
         {"2024-05-31|150.00|" + g + "|Jan  |Abonament"}},
        {"BS (9) a record without <61 before one with it",
         "BS (9)",
         ":20:BS9\r\n:61:2405310531C000000000099,00NTRF\r\n<20Bez subkonta\r\n<27Kto\r\n"
         ":61:2405310531C000000000150,00NTRF\r\n<20Abonament\r\n<27Jan\r\n<61" +
             acct + "\r\n" + dashes + ":62F:C240601PLN0,00\r\n",
         {"2024-05-31|99.00|      |Kto|Bez subkonta", "2024-05-31|150.00|" + g + "|Jan|Abonament"}},
        {"ING (2) a short record before a whole one",
         "ING (2)",
         ":20:ING\r\n:60F:C240531PLN0,00\r\n:61:2405310531C000000000099,00S940\r\n~00\r\n~10\r\n" + ingFull +
             ":62F:C240531PLN0,00\r\n" + ingFull + ingFull,
         {"2024-05-31|99.00|      || ", "2024-05-31|150.00|" + g + "|Jan|Abonament maj",
          "2024-05-31|150.00|" + g + "|Jan|Abonament maj", "2024-05-31|150.00|" + g + "|Jan|Abonament maj"}},
        {"Bank Pocztowy (2) a short record before a whole one",
         "Bank Pocztowy (2)",
         ":20:BP\r\n:60F:C240531PLN0,00\r\n:61:2405310531C000000000099,00S940\r\n~00\r\n"
         ":61:2405310531C000000000150,00S940\r\n~00\r\n20Abonament\r\n21maj\r\n~4\r\n~5\r\n32Jan\r\n~38:" +
             acct + "\r\n:62F:C240531PLN0,00\r\n",
         {"2024-05-31|99.00|      || ", "2024-05-31|150.00|" + g + "|Jan|Abonament maj"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        const TPmImportResult r =
            Import(WriteFile(QStringLiteral("short%1.txt").arg(++n), c.file), QString::fromUtf8(c.format));
        // Both tables are cleared, so each case is a first read and its rows are the only ones
        // stored.
        EXPECT_TRUE(r.ok);
        QStringList rows;
        auto q = S()->OpenQuery(
            QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, "
                           "PM_ADRESWPLACAJACEGO, PM_TYTUL) from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            rows << q->Fields(0)->AsString();
        // BS (12) stores nothing for the record without "<23za:", while BS (9) and the ING and
        // Pocztowy layouts store it with a blank account. None gives it the next record's account.
        EXPECT_EQ(rows, c.rows);
    }
}

// The title is typed by the payer, and the layouts that join the file into
// one text meet it among their tags: whatever tags it holds, the statement
// stores its one real record, of the real amount and account, title whole.
// The layout's own sub-field mark (">" in BZWBK (6), "<" in BS (7)) still
// ends the title there, as the bank's grammar says.
TEST_F(PmLayoutTest, ATitleHoldingTagsMakesNoRecordAndReadsNoTag)
{
    const QByteArray acct = "61109010140000071219812874";
    const QByteArray other = "99109010140000071219812874";
    const QString s7 = SubAccount(7);
    const struct
    {
        const char* format;
        // A capture-free lambda, converted to a plain function pointer, that builds the whole
        // statement around a title and the account.
        QByteArray (*file)(const QByteArray& title, const QByteArray& acct);
        QString row;   // date|amount|account|payer| with the title after it
        // For mBank and BRE Bank the mark is ';', which never appears in the titles tried, so
        // nothing is cut.
        QChar mark;    // the sub-field mark that ends the title; none for ";"
        bool keepMark; // the stored title keeps it
    } layouts[] = {
        {"mBank",
         [](const QByteArray& t, const QByteArray&) -> QByteArray {
             return ":20:ST240531\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n911-TRANSAKCJA "
                    "IPH\r\n:86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: JAN\r\n KOS; TYT.: " +
                    t + "; TNR: 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n";
         },
         "2024-05-31|1.00|" + s7 + "| JAN KOS|", QLatin1Char(';'), false},
        {"BRE Bank",
         [](const QByteArray& t, const QByteArray&) -> QByteArray {
             return ":20:ST240531CYC/1\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 "
                    "TRANSAKCJA; ID IPH: XX000000000007; OD: JAN\r\n KOS; TYT.: " +
                    t + "; TNR: 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n";
         },
         "2024-05-31|1.00|" + s7 + "|JAN KOS;|", QLatin1Char(';'), true},
        {"BZWBK (6)",
         [](const QByteArray& t, const QByteArray& a) -> QByteArray {
             return ":20:BZWBK6\r\n:25:PL" + a +
                    "\r\n:60F:C240531PLN0,00\r\n:61:240531CN1,00NTRFNONREF\r\n:86:>20 " + t +
                    ">32Jan\r\n Kos>38" + a + ">\r\n:62F:C240601PLN1,00\r\n:64:C240601PLN1,00\r\n";
         },
         "2024-05-31|1.00|" + g + "|Jan Kos|", QLatin1Char('>'), false},
        {"BS (7)",
         [](const QByteArray& t, const QByteArray& a) -> QByteArray {
             return ":20:BS7\r\n:60F:F240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:020<00Przelew<"
                    "20" +
                    t + "<21maj\r\n<23za:" + a +
                    "\r\n<27Jan Kos<28Krakow\r\n<29Polna 1\r\n:62F:C240531PLN1,00\r\n"
                    ":64:C240531PLN1,00\r\n";
         },
         "2024-05-31|1.00|" + g + "|Jan Kos<|", QLatin1Char('<'), true},
    };
    // Each title imitates a tag, a sub-account or a sub-field of one of the layouts. The wrapped
    // ones split a tag across a CRLF.
    const QByteArray titles[] = {
        "ABONAMENT :61:2405310531CN99999,00N",
        "ABONAMENT :61:240531CN99999,00NTRFNONREF",
        "ABONAMENT :64:C240531PLN0,00",
        "ABONAMENT :62F:C240531PLN0,00",
        "ABONAMENT IPH: XX000000000777",
        "ABONAMENT ID IPH: XX000000000777 OD: KTOS TYT.: INNY",
        "ABONAMENT :86:911 X",
        "ABONAMENT :86:>20 INNY",
        "ABONAMENT :60F:F991231PLN0,00",
        "ABONAMENT :61:2405310531CN99999,00N:86:911 IPH: XX000000000777",
        // Wrapped by the bank inside the title: the tag is whole only in the joined text.
        "ABONAMENT :6\r\n1:2405310531CN99999,00N",
        "ABONAMENT IPH: X\r\nX000000000777",
        "Abonament >38" + other + ">32Ktos",
        "Abonament <23za:" + other + "<29",
        "Abonament <29",
    };
    // Four layouts times fifteen titles: sixty imports, each into emptied tables.
    int n = 0;
    for (const auto& l : layouts)
        for (const QByteArray& title : titles) {
            SCOPED_TRACE(std::string(l.format) + " / " + title.toStdString());
            S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
            S()->ExecQuery(QStringLiteral("delete from PmMD5"));
            const TPmImportResult r =
                Import(WriteFile(QStringLiteral("title%1.txt").arg(++n), l.file(title, acct)),
                       QString::fromUtf8(l.format));
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.read, 1);
            // Expected title: CRLF removed, then cut at the layout's mark. For BS (7), "Abonament
            // <29" keeps "Abonament <"; for BZWBK (6), "Abonament >38…" keeps "Abonament ". BRE
            // Bank, with no ';' in the title, gets one appended.
            QString stored = QString::fromLatin1(title).remove(QStringLiteral("\r\n"));
            const qsizetype cut = stored.indexOf(l.mark);
            if (cut >= 0)
                stored = stored.left(l.keepMark ? cut + 1 : cut);
            else if (l.keepMark)
                stored += l.mark;
            QStringList rows;
            auto q = S()->OpenQuery(
                QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, "
                               "PM_ADRESWPLACAJACEGO, PM_TYTUL) from PlatnosciMasowe order by PM_INDEX"));
            for (q->First(); !q->Eof(); q->Next())
                rows << q->Fields(0)->AsString();
            EXPECT_EQ(rows, QStringList{l.row + stored});
        }
}

// The bank writes the ":86:" sub-fields in its own order, and the payer's
// title may hold another payer's text or start a line with ":62"/":64:":
// the record keeps its own account and payer and ends only at a balance line.
TEST_F(PmLayoutTest, SubFieldsInAnyOrderAndBalanceLookalikesKeepTheRecord)
{
    const QByteArray acct = "61109010140000071219812874";
    const QString grouped = PmGrouped(QString::fromLatin1(acct));
    const QString s7 = SubAccount(7);
    // A statement opening at 0,00 with one 1,00 record; tail closes it at 1,00, so the balances
    // agree.
    const QByteArray head = ":20:ST240531\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n";
    const QByteArray tail = "\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n";
    const QByteArray bs7Head = ":20:BS7\r\n:60F:F240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n";
    const struct
    {
        const char* what;
        const char* format;
        QByteArray file;
        QString row; // date|amount|account|payer|title
    } cases[] = {
        {"mBank IPH after the payer and the title", "mBank",
         head + ":86:911 TRANSAKCJA; OD: JAN KOS; TYT.: ABO; ID IPH: XX000000000007; TNR: 1" + tail,
         "2024-05-31|1.00|" + s7 + "| JAN KOS|ABO"},
        {"BRE Bank IPH after the payer and the title", "BRE Bank",
         head + ":86:911 TRANSAKCJA; OD: JAN KOS; TYT.: ABO; ID IPH: XX000000000007; TNR: 1" + tail,
         "2024-05-31|1.00|" + s7 + "|JAN KOS;|ABO;"},
        {"mBank a payer in the title", "mBank",
         head + ":86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: JAN KOS; TYT.: FV 1; OD: ZLODZIEJ; TNR: 1" +
             tail,
         "2024-05-31|1.00|" + s7 + "| JAN KOS|FV 1"},
        {"BRE Bank a payer in the title", "BRE Bank",
         head + ":86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: JAN KOS; TYT.: FV 1; OD: ZLODZIEJ; TNR: 1" +
             tail,
         "2024-05-31|1.00|" + s7 + "|JAN KOS;|FV 1;"},
        {"mBank a title wrapped before :62", "mBank",
         head +
             ":86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT\r\n:62 DNI; TNR: 1" +
             tail,
         "2024-05-31|1.00|" + s7 + "| JAN KOS|ABONAMENT:62 DNI"},
        {"BRE Bank a title wrapped before :64:", "BRE Bank",
         head +
             ":86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT\r\n:64:ZA MAJ; TNR: "
             "1" +
             tail,
         "2024-05-31|1.00|" + s7 + "|JAN KOS;|ABONAMENT:64:ZA MAJ;"},
        {"BS (7) a title wrapped before :62", "BS (7)",
         bs7Head + ":86:020<00Przelew<20ABONAMENT\r\n:62 DNI<21maj\r\n<23za:" + acct +
             "\r\n<27Jan Kos<28Krakow\r\n<29Polna 1" + tail,
         "2024-05-31|1.00|" + grouped + "|Jan Kos<|ABONAMENT:62 DNI<"},
        // A title holding "; ID IPH: ..." before the bank's own: whose payment
        // it is cannot be told, so it is booked to no one (and named).
        {"mBank a second IPH the title let through", "mBank",
         head +
             ":86:911 TRANSAKCJA; OD: JAN KOS; TYT.: ABO; ID IPH: XX000000000777; ID IPH: XX000000000007; "
             "TNR: 1" +
             tail,
         QString()},
        {"BRE Bank a second IPH the title let through", "BRE Bank",
         head +
             ":86:911 TRANSAKCJA; OD: JAN KOS; TYT.: ABO; ID IPH: XX000000000777; ID IPH: XX000000000007; "
             "TNR: 1" +
             tail,
         QString()},
        {"BS (7) a title wrapped before :62F: with no balance", "BS (7)",
         bs7Head + ":86:020<00Przelew<20ABONAMENT\r\n:62F:ZA MAJ<21maj\r\n<23za:" + acct +
             "\r\n<27Jan Kos<28Krakow\r\n<29Polna 1" + tail,
         "2024-05-31|1.00|" + grouped + "|Jan Kos<|ABONAMENT:62F:ZA MAJ<"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        const TPmImportResult r =
            Import(WriteFile(QStringLiteral("order%1.txt").arg(++n), c.file), QString::fromUtf8(c.format));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.read, 1);
        QStringList rows;
        auto q = S()->OpenQuery(
            QStringLiteral("select concat_ws('|', PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, "
                           "PM_ADRESWPLACAJACEGO, PM_TYTUL) from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            rows << q->Fields(0)->AsString();
        // An empty expected row means the record is stored nowhere, as for a payment whose IPH
        // cannot be told apart.
        EXPECT_EQ(rows, c.row.isEmpty() ? QStringList() : QStringList{c.row});
    }
}

// The bank's balances vouch for the records of a statement read as one text:
// a payer's title the bank wrapped so that a forged ":61:" (or a balance)
// begins a line no longer books a forged amount; the statement is refused
// whole, naming the line and the difference. Statements that add up book.
TEST_F(PmLayoutTest, StatementsReadAsOneTextAddUpToTheBanksBalances)
{
    const QByteArray acct = "61109010140000071219812874";
    const QByteArray other = "99109010140000071219812874";
    // A whole forged record: a ":61:" credit of 99999,00 and its ":86:" naming another IPH.
    const QByteArray forged = ":61:2405310531CN99999,00NTRF\r\n:86:911 IPH: XX000000000777";
    // The title continues on a new line, so whatever is passed in starts a line. Statement lines:
    // ":20:" 1, ":60F:" 2, ":61:" 3, the ":86:" 4, the passed text from 5.
    auto mbank = [](const QByteArray& title) {
        return ":20:ST240531\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 TRANSAKCJA; "
               "ID IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT\r\n" +
               title + "; TNR: 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n";
    };
    auto bre = [](const QByteArray& title) {
        return ":20:ST240531CYC/1\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 "
               "TRANSAKCJA; ID IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT\r\n" +
               title + "; TNR: 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n";
    };
    // Ten records of the largest amount a record holds: their sum is none.
    QByteArray largest = ":20:BZWBK6\r\n:60F:C240531PLN0,00\r\n";
    for (int i = 0; i < 10; ++i)
        largest += ":61:240531CN99999999999999,00NTRFNONREF\r\n:86:>20 A>38" + acct + ">\r\n";
    // The closing is 1,00, though ten records of that size cannot add up to any amount.
    largest += ":62F:C240601PLN1,00\r\n";
    const struct
    {
        const char* what;
        const char* format;
        QByteArray file;
        bool ok;
        QStringList amounts; // the rows stored
        // A part of the import log that must appear. ".... Zakończono" is expected for statements
        // that add up.
        QString said;        // in the import's log
    } cases[] = {
        {"mBank a forged record wrapped to a line start",
         "mBank",
         mbank(forged),
         false,
         {},
         "Błąd w linii 7: wyciąg od wiersza 2 nie zgadza się z saldami banku: saldo początkowe 0,00, zapisy "
         ":61: "
         "(2) razem 100000,00, saldo końcowe 1,00, różnica -99999,00. Wyciąg nie został zaimportowany."},
        {"BRE Bank a forged record wrapped to a line start",
         "BRE Bank",
         bre(forged),
         false,
         {},
         "różnica -99999,00"},
        {"BZWBK (6) a forged record wrapped to a line start",
         "BZWBK (6)",
         ":20:BZWBK6\r\n:25:PL" + acct +
             "\r\n:60F:C240531PLN0,00\r\n:61:240531CN1,00NTRFNONREF\r\n:86:>20 "
             "ABONAMENT\r\n:61:240531CN99999,"
             "00NTRF>38" +
             other + ">32Ktos\r\n>32Jan Kos>38" + acct + ">\r\n:62F:C240601PLN1,00\r\n:64:C240601PLN1,00\r\n",
         false,
         {},
         "różnica -99999,00"},
        {"BS (7) a forged record wrapped to a line start",
         "BS (7)",
         ":20:BS7\r\n:60F:F240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:020<00Przelew<20ABONAMENT "
         "\r\n:61:2405310531CN99999,00NTRF<21maj\r\n<23za:" +
             acct + "\r\n<27Jan Kos<28Krakow\r\n<29Polna 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n",
         false,
         {},
         "Błąd w linii 9: wyciąg od wiersza 2 nie zgadza się z saldami banku"},
        {"mBank a forged closing and opening around a forged record",
         "mBank",
         mbank(":62F:C240531PLN1,00\r\n:60F:D240531PLN99998,00\r\n" + forged),
         false,
         {},
         "Błąd w linii 6: saldo początkowe -99998,00 inne niż saldo końcowe 1,00 wyciągu z wiersza 5"},
        {"BRE Bank a forged opening inside the statement",
         "BRE Bank",
         bre(":60F:C240531PLN0,00\r\n" + forged),
         false,
         {},
         "Błąd w linii 5: saldo początkowe, a wyciąg od wiersza 2 nie ma jeszcze salda końcowego"},
        {"mBank a forged closing alone",
         "mBank",
         mbank(":62F:C240531PLN1,00\r\nX"),
         false,
         {},
         "Błąd w linii 7: saldo końcowe bez salda początkowego"},
        {"mBank a forged record whose amount does not read is named",
         "mBank",
         mbank(":61:2405310531CN99X,00NTRF\r\n:86:911 IPH: XX000000000777"),
         true,
         {"1.00"},
         "Pominięto wiersz 5: "},
        {"mBank two statements, the second opening where the first closed",
         "mBank",
         ":20:ST240531\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID "
         "IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT; TNR: "
         "1\r\n:62F:C240531PLN1,00\r\n:20:ST240601\r\n"
         ":60F:C240601PLN1,00\r\n:61:2406010601CN2,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID IPH: "
         "XX000000000007; OD: ANNA; TYT.: MAJ; TNR: 2\r\n:62F:C240601PLN3,00\r\n:64:C240601PLN3,00\r\n",
         true,
         {"1.00", "2.00"},
         ".... Zakończono"},
        {"BZWBK (6) records whose sum no amount holds",
         "BZWBK (6)",
         largest,
         false,
         {},
         "Błąd w linii 21: zapisy :61: wyciągu od wiersza 2 razem przekraczają zakres kwoty"},
        {"BZWBK (6) a debit taking a credit balance into a debit",
         "BZWBK (6)",
         ":20:BZWBK6\r\n:60F:C240531PLN10,00\r\n:61:240531DN15,50NTRFNONREF\r\n:86:>20 OPLATA>38" + acct +
             ">\r\n:61:240531CN1,00NTRFNONREF\r\n:86:>20 ABONAMENT>32Jan>38" + acct +
             ">\r\n:62F:D240601PLN4,50\r\n",
         true,
         {"1.00"},
         ".... Zakończono"},
        // Real files that must book: pages joined by ":62M:"/":60M:", fees and
        // a reversed debit the reader does not store, balances with leading
        // zeros or fewer grosz digits, ":64:"/":65:" after the closing, mixed
        // line ends.
        {"mBank two pages with fees, a reversed debit and :64:/:65:",
         "mBank",
         ":20:ST240531\r\n:25:PL61114020040000350201234567\r\n:28C:1/1\r\n:60F:C240531PLN000000010,00\r\n"
         ":61:2405310531DN2,50NTRFNONREF\r\n:86:073 OPLATA\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 "
         "TRANSAKCJA; ID IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT; TNR: 1\r\n:62M:C240531PLN8,5\r\n"
         ":20:ST240531\n:25:PL61114020040000350201234567\r\n:28C:1/2\r\n:60M:C240531PLN8,50\r\n"
         ":61:2405310531RD0,5NTRFNONREF\r\n:86:073 ZWROT OPLATY\r\n:61:2405310531CN2,NTRFNONREF\r\n:86:911 "
         "TRANSAKCJA; ID IPH: XX000000000007; OD: ANNA; TYT.: MAJ; TNR: 2\r\n:62F:C240531PLN11,00 \r\n"
         ":64:C240531PLN11,00\r\n:65:C240601PLN11,00\r\n",
         true,
         {"1.00", "2.00"},
         ".... Zakończono"},
        {"BS (7) a fee without <29 and mixed line ends",
         "BS (7)",
         ":20:BS7\n:60F:F240531PLN0,00\n:61:2405310531DN3,00NTRFNONREF\r\n:86:020<00Oplata<20Prowizja\n"
         ":61:2405310531CN150,00NTRFNONREF\r\n:86:020<00Przelew<20Abonament\r\n<23za:" +
             acct + "\r\n<27Jan Kos\r\n<29Polna 1\n:62F:C240531PLN147,00\n:64:C240531PLN147,00\n",
         true,
         {"150.00"},
         ".... Zakończono"},
        {"BZWBK (6) two accounts, each statement from its own balance",
         "BZWBK (6)",
         ":20:BZWBK6\r\n:25:PL" + acct +
             "\r\n:60F:C240531PLN0,00\r\n:61:240531CN1,00NTRFNONREF\r\n:86:>20 A>32Jan>38" + acct +
             ">\r\n:62F:C240601PLN1,00\r\n:20:BZWBK6\r\n:25:PL" + other +
             "\r\n:60F:C240531PLN500,00\r\n:61:240531CN2,00NTRFNONREF\r\n:86:>20 B>32Ewa>38" + acct +
             ">\r\n:62F:C240601PLN502,00\r\n",
         true,
         {"1.00", "2.00"},
         ".... Zakończono"},
        {"mBank a fee without its own :86: beside records with theirs",
         "mBank",
         ":20:ST240531\r\n:25:PL61114020040000350201234567\r\n:60F:C240531PLN10,00\r\n"
         ":61:2405310531DN2,50NTRFNONREF\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 "
         "TRANSAKCJA; ID IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT; TNR: "
         "1\r\n:62F:C240531PLN8,50\r\n",
         true,
         {"1.00"},
         ".... Zakończono"},
        // Forgeries wrapped by the bank into a title.
        {"mBank a forged page break around a forged record",
         "mBank",
         mbank(":62M:C240531PLN1,00\r\n:60M:C240531PLN1,00\r\n" + forged),
         false,
         {},
         "różnica -99999,00"},
        {"mBank a forged balance cut after its mark before a forged record",
         "mBank",
         mbank(":62F:C\r\n" + forged),
         false,
         {},
         "różnica -99999,00"},
        // A file cut inside a statement's last record: its records cannot be
        // vouched for.
        {"mBank a forged record ended by a forged record in a file cut before the closing balance",
         "mBank",
         mbank(forged + "\r\n:61:X")
             .chopped(QByteArray("\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n").size()),
         false,
         {},
         "Błąd w linii 2: "},
        // A forged debit of the forged credit's amount keeps the sum; the
        // debit has no ":86:" of its own: the bank writes one for each record.
        {"mBank a forged credit and a forged debit of one amount in a title",
         "mBank",
         mbank(forged + "\r\n:61:2405310531DN99999,00NTRF"),
         false,
         {},
         "Błąd w linii 7: zapis :61: bez pola :86: przed następnym zapisem lub saldem"},
        {"BS (7) a forged credit and a forged debit of one amount in a title",
         "BS (7)",
         ":20:BS7\r\n:60F:F240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:020<00Przelew<20ABONAMENT "
         "\r\n:61:2405310531CN99999,00NTRF\r\n:86:<23za:" +
             acct + "<27Ktos<29X\r\n:61:2405310531DN99999,00NTRF<21maj\r\n<23za:" + acct +
             "\r\n<27Jan Kos<28Krakow\r\n<29Polna 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n",
         false,
         {},
         "Błąd w linii 7: zapis :61: bez pola :86:"},
        // A file cut right after a balance's mark: the statement never closes.
        {"mBank a forged record in a file cut right after the closing mark",
         "mBank",
         ":20:ST240531\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID "
         "IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT\r\n:61:2405310531CN99999,00NTRF\r\n:86:911 IPH: "
         "XX000000000777; TNR: 1\r\n:62F:C",
         false,
         {},
         "Błąd w linii 2: saldo początkowe bez salda końcowego po nim"},
        {"BRE Bank a file ending at a bare :64:C with no closing balance",
         "BRE Bank",
         bre(forged).replace(":62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n", ":64:C\r\n"),
         false,
         {},
         "Błąd w linii 2: saldo początkowe bez salda końcowego po nim"},
        // A forged account line opens a statement of its own: a new statement
        // comes with its ":20:" after the closing before it.
        {"mBank a forged account line with its closing and opening in a title",
         "mBank",
         mbank(":62F:C240531PLN1,00\r\n:25:PL" + other + "\r\n:60F:D240531PLN99998,00\r\n" + forged),
         false,
         {},
         "Błąd w linii 6: rachunek :25: po saldzie końcowym z wiersza 5 bez pola :20: nowego wyciągu"},
        // Accounts interleaved: each statement opens where the last one of its
        // own account closed.
        {"BZWBK (6) accounts A, B, A, the second A opening where the first did not close",
         "BZWBK (6)",
         ":20:BZWBK6\r\n:25:PL" + acct +
             "\r\n:60F:C240531PLN0,00\r\n:61:240531CN1,00NTRFNONREF\r\n:86:>20 "
             "A>32Jan>38" +
             acct + ">\r\n:62F:C240531PLN1,00\r\n:20:BZWBK6\r\n:25:PL" + other +
             "\r\n:60F:C240531PLN5,00\r\n:62F:C240531PLN5,00\r\n:20:BZWBK6\r\n:25:PL" + acct +
             "\r\n:60F:C240601PLN0,00\r\n:61:240601CN99999,00NTRFNONREF\r\n:86:>20 B>32Ewa>38" + acct +
             ">\r\n:62F:C240601PLN99999,00\r\n",
         false,
         {},
         "Błąd w linii 13: saldo początkowe 0,00 inne niż saldo końcowe 1,00 wyciągu z wiersza 6"},
        {"BZWBK (6) accounts A, B, A, each opening where its last closed",
         "BZWBK (6)",
         ":20:BZWBK6\r\n:25:PL" + acct +
             "\r\n:60F:C240531PLN0,00\r\n:61:240531CN1,00NTRFNONREF\r\n:86:>20 "
             "A>32Jan>38" +
             acct + ">\r\n:62F:C240531PLN1,00\r\n:20:BZWBK6\r\n:25:PL" + other +
             "\r\n:60F:C240531PLN5,00\r\n:62F:C240531PLN5,00\r\n:20:BZWBK6\r\n:25:PL" + acct +
             "\r\n:60F:C240601PLN1,00\r\n:61:240601CN2,00NTRFNONREF\r\n:86:>20 B>32Ewa>38" + acct +
             ">\r\n:62F:C240601PLN3,00\r\n",
         true,
         {"1.00", "2.00"},
         ".... Zakończono"},
        // A debit is no payment received, whatever its operation code.
        {"mBank a debit with the payment code",
         "mBank",
         mbank(
             "; TNR: 1\r\n:61:2405310531DN5,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: "
             "JAN KOS; TYT.: ZWROT")
             .replace(":62F:C240531PLN1,00\r\n:64:C240531PLN1,00",
                      ":62F:D240531PLN4,00\r\n:64:D240531PLN4,00"),
         true,
         {"1.00"},
         "Pominięto wiersz 6: zapis ze znakiem 'D' nie jest uznaniem"},
        {"mBank a reversed credit with the payment code",
         "mBank",
         mbank(
             "; TNR: 1\r\n:61:2405310531RC5,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: "
             "JAN KOS; TYT.: ZWROT")
             .replace(":62F:C240531PLN1,00\r\n:64:C240531PLN1,00",
                      ":62F:D240531PLN4,00\r\n:64:D240531PLN4,00"),
         true,
         {"1.00"},
         "Pominięto wiersz 6: zapis ze znakiem 'RC' nie jest uznaniem"},
        {"BRE Bank a debit with the payment code",
         "BRE Bank",
         bre("; TNR: 1\r\n:61:2405310531DN5,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: "
             "JAN KOS; TYT.: ZWROT")
             .replace(":62F:C240531PLN1,00\r\n:64:C240531PLN1,00",
                      ":62F:D240531PLN4,00\r\n:64:D240531PLN4,00"),
         true,
         {"1.00"},
         "Pominięto wiersz 6: zapis ze znakiem 'D' nie jest uznaniem"},
        // A statement paged by the bank: the next page opens at the balance
        // the page before closed at, with no ":20:" between.
        {"mBank a page break, :62M: then :60M:",
         "mBank",
         ":20:ST240531\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN150,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID "
         "IPH: XX000000000007; OD: JAN; TYT.: ABO; TNR: 1\r\n:62M:C240531PLN150,00\r\n:60M:C240531PLN150,"
         "00\r\n:61:2405310531CN20,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID IPH: XX000000000007; OD: ANNA; "
         "TYT.: ABO; TNR: 2\r\n:62F:C240531PLN170,00\r\n:64:C240531PLN170,00\r\n",
         true,
         {"150.00", "20.00"},
         ".... Zakończono"},
        {"mBank a forged page break around a forged record",
         "mBank",
         mbank(":62M:C240531PLN1,00\r\n:60M:D240531PLN99998,00\r\n" + forged),
         false,
         {},
         "Błąd w linii 6: saldo początkowe -99998,00 inne niż saldo końcowe 1,00 wyciągu z wiersza 5"},
        // A file cut after a forged closing: the records after it no
        // balance of the bank vouches for.
        {"mBank forged records after a forged closing in a cut file",
         "mBank",
         ":20:ST240531\r\n:60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID "
         "IPH: XX000000000007; OD: JAN KOS; TYT.: ABONAMENT\r\n:62F:C240531PLN1,00\r\n" +
             forged + "\r\n:61:2405310531CN1,00NTRF; TNR: 1\r\n",
         true,
         {"1.00"},
         "Pominięto wiersz 6: zapis :61: po saldzie końcowym, bez salda początkowego przed nim"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        const TPmImportResult r =
            Import(WriteFile(QStringLiteral("saldo%1.txt").arg(++n), c.file), QString::fromUtf8(c.format));
        EXPECT_EQ(r.ok, c.ok);
        QStringList amounts;
        auto q = S()->OpenQuery(
            QStringLiteral("select concat_ws('|', PM_KWOTA) from PlatnosciMasowe order by PM_INDEX"));
        for (q->First(); !q->Eof(); q->Next())
            amounts << q->Fields(0)->AsString();
        EXPECT_EQ(amounts, c.amounts);
        const QString log =
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId});
        // On failure the log's last 600 characters are printed.
        EXPECT_TRUE(log.contains(c.said)) << log.right(600).toStdString();
    }
}

// Open: a title wrapped into a whole forged record pair (the debit with its
// own ":86:") or a whole forged statement (":20:", ":25:" of another account,
// an opening) keeps every balance, so the forged credit books.
TEST_F(PmLayoutTest, DISABLED_AForgedPairOrStatementWithAllItsFieldsBooksNothing)
{
    // Each case wraps a whole forged pair (a credit and a debit of 99999,00, each with its own
    // ":86:") or a whole forged statement into a title, so every balance still agrees.
    const QByteArray acct = "61109010140000071219812874";
    const QByteArray other = "99109010140000071219812874";
    const QByteArray forged = ":61:2405310531CN99999,00NTRF\r\n:86:911 IPH: XX000000000777";
    const QByteArray head =
        ":60F:C240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:911 TRANSAKCJA; ID IPH: "
        "XX000000000007; OD: JAN KOS; TYT.: ABONAMENT\r\n";
    const QByteArray tail = "; TNR: 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n";
    const struct
    {
        const char* format;
        QByteArray file;
    } cases[] = {
        {"mBank", ":20:ST240531\r\n" + head + forged + "\r\n:61:2405310531DN99999,00NTRF\r\n:86:X" + tail},
        {"BRE Bank",
         ":20:ST240531CYC/1\r\n" + head + forged + "\r\n:61:2405310531DN99999,00NTRF\r\n:86:X" + tail},
        {"BZWBK (6)", ":20:BZWBK6\r\n:25:PL" + acct +
                          "\r\n:60F:C240531PLN0,00\r\n:61:240531CN1,00NTRFNONREF\r\n:86:>20 "
                          "ABONAMENT\r\n:61:240531CN99999,00NTRF\r\n:86:>20X>38" +
                          other + ">32Ktos\r\n:61:240531DN99999,00NTRF\r\n:86:>20Y>32Jan Kos>38" + acct +
                          ">\r\n:62F:C240601PLN1,00\r\n:64:C240601PLN1,00\r\n"},
        {"BS (7)",
         ":20:BS7\r\n:60F:F240531PLN0,00\r\n:61:2405310531CN1,00NTRFNONREF\r\n:86:020<00Przelew<"
         "20ABONAMENT \r\n:61:2405310531CN99999,00NTRF\r\n:86:<23za:" +
             other + "<27Ktos<29X\r\n:61:2405310531DN99999,00NTRF\r\n:86:<21maj\r\n<23za:" + acct +
             "\r\n<27Jan Kos<28Krakow\r\n<29Polna 1\r\n:62F:C240531PLN1,00\r\n:64:C240531PLN1,00\r\n"},
        {"mBank", ":20:ST240531\r\n" + head + ":62F:C240531PLN1,00\r\n:20:X\r\n:25:PL" + other +
                      "\r\n:60F:D240531PLN99998,00\r\n" + forged + tail},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Traced before n is incremented, so it shows the case's zero-based position.
        SCOPED_TRACE(n);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        Import(WriteFile(QStringLiteral("para%1.txt").arg(++n), c.file), QString::fromUtf8(c.format));
        // The check is only that no stored row has the forged amount.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_KWOTA=99999")), 0);
    }
}

// A record read whole that stores no row (a debit, an operation code that is
// no payment, a record without its closing sub-field) is named with its line
// and why, as a line the reader cannot read is.
TEST_F(PmLayoutTest, ARecordThatStoresNoRowIsNamedWithItsReason)
{
    const struct
    {
        const char* format;
        const char* file; // under tests/data/bank
        // Lines named skipped: the lines of records that were read but store no row, in ascending
        // order.
        QList<qsizetype> skipped;
        QString said;
    } cases[] = {
        {"BZWBK (6)", "bzwbk_6.txt", {9, 13}, "Pominięto wiersz 9: zapis ze znakiem 'D' nie jest uznaniem"},
        {"mBank", "mbank.txt", {7}, "Pominięto wiersz 7: kod operacji '020' nie jest wpłatą"},
        {"BS (7)", "bs_7.txt", {8}, "Pominięto wiersz 8: zapis bez pola <29"},
        {"BRE Bank", "bre_bank.txt", {6}, "Pominięto wiersz 6: kod operacji '020' nie jest wpłatą"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        const TPmImportResult r =
            Import(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QString::fromUtf8(c.file),
                   QString::fromUtf8(c.format));
        // Records that store nothing do not fail the read.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.skipped, c.skipped);
        const QString log =
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId});
        EXPECT_TRUE(log.contains(c.said)) << log.right(600).toStdString();
        // The summary's skipped count must equal the number of named lines.
        EXPECT_TRUE(log.contains(QStringLiteral("Pominięto wierszy: %1 (").arg(c.skipped.size())))
            << log.right(300).toStdString();
    }
}
