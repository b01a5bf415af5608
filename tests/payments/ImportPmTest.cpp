/*
 * Tests the bank-statement import for mass payments. The unit tests cover line normalisation,
 * field splitting and the conversion of amounts, dates and account numbers. The PmTest fixture
 * tests write a statement file, import it, then read the PlatnosciMasowe rows and the PmMD5
 * register. The register keys a statement by the MD5 of its normalised CR LF text, so tests check
 * that re-saved copies are refused under any layout while altered ones are read. Failure cases
 * check that a failed read keeps no rows, that a bad line is skipped and named in the stored log,
 * and that a closed transaction leaves nothing behind.
 */
#include "payments/ImportPm.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "payments/FormatyPm.h"
#include "platform/CodePage.h"
#include "tests/payments/PmFixture.h"
#include "tests/support/StatementFileCases.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <optional>

namespace {

// A full 26-digit account number; PmChecked of it with two extra digits still yields its grouped
// form.
const QString kAcc1 = QStringLiteral("61109010140000071219812874");

// Two RAW lines. The first has a dashed date and a comma amount, read as 150 zł. The second has a
// compact date, an eight-digit account that PmChecked marks as incomplete, and "1234", which the
// amount reader takes as grosz digits, so 12.34 zł.
QByteArray twoRaw()
{
    return RawLine(QStringLiteral("2024-05-31"), SubAccount(7), QStringLiteral("150,00"),
                   QStringLiteral("Jan Kowalski, ul. Różana 1"), QStringLiteral("Abonament maj")) +
           RawLine(QStringLiteral("20240601"), QStringLiteral("12345678"), QStringLiteral("1234"),
                   QStringLiteral("Anna Nowak"), QStringLiteral("Zaległość"));
}

// The default where clause 1=1 counts every row; the default is given only on this declaration, so
// the definition below cannot repeat it.
int rows(const PmTest& t, const QString& where = QStringLiteral("1=1"));

} // namespace

// NormalisePmLines drops the line ends and stops the text at the first NUL byte.
TEST(PmLines, LineEndsAndNul)
{
    // Each case's rule is streamed into the failure message, so a failing expectation names the
    // rule it broke.
    struct Case
    {
        const char* rule;
        // Cases with a NUL pass an explicit length to QByteArray; without it the constructor would
        // stop at the first zero and the case would test nothing.
        QByteArray in;
        QList<QByteArray> out;
    } cases[] = {
        {"CR LF", QByteArray("a\r\nb\r\n"), {"a", "b"}},
        {"lone LF", QByteArray("a\nb\n"), {"a", "b"}},
        {"lone CR", QByteArray("a\rb"), {"a", "b"}},
        {"LF then CR is two ends", QByteArray("a\n\rb"), {"a", "", "b"}},
        {"last line without end", QByteArray("a\r\nb"), {"a", "b"}},
        {"NUL ends the text", QByteArray("a\r\nb\0c\r\nd", 10), {"a", "b"}},
        {"UTF-16 keeps what precedes the first zero",
         QByteArray("\xff\xfe"
                    "1\0|\0",
                    6),
         {"\xff\xfe"
          "1"}},
    };
    // Looping over the table keeps every rule checked even after one fails, since EXPECT_EQ does
    // not stop the test.
    for (const Case& c : cases)
        EXPECT_EQ(NormalisePmLines(c.in), c.out) << c.rule;
    // JoinPmLines writes CR LF after every line, the last included, so a trailing empty line gives
    // two CR LF in a row.
    EXPECT_EQ(JoinPmLines({"a", ""}), QByteArray("a\r\n\r\n"));
}

// SplitPmLine keeps a quoted field whole under both quoted rules; Plain splits at every delimiter.
TEST(PmLines, Splitters)
{
    const QString line = QStringLiteral("1,\"ul. Polna 1, Kraków\",x,\"1,,5\"");
    // Receives the line as it was read, for the log.
    QString changed;
    // Fields as written: the amount's reader, not the splitter, decides what "1,,5" is.
    EXPECT_EQ(SplitPmLine(line, QLatin1Char(','), TPmSplitter::QuotedBlank, &changed),
              (QStringList{"1", QStringLiteral("ul. Polna 1, Kraków"), "x", "1,,5"}));
    EXPECT_EQ(changed, line) << "the log shows the line as read";
    EXPECT_EQ(SplitPmLine(line, QLatin1Char(','), TPmSplitter::QuotedDropped),
              (QStringList{"1", QStringLiteral("ul. Polna 1, Kraków"), "x", "1,,5"}));
    // The payer's and title's texts keep the layout's rule for a delimiter inside quotes.
    EXPECT_EQ(PmQuotedText(QStringLiteral("ul. Polna 1, Kraków"), QLatin1Char(','), TPmSplitter::QuotedBlank),
              QStringLiteral("ul. Polna 1  Kraków"));
    EXPECT_EQ(
        PmQuotedText(QStringLiteral("ul. Polna 1, Kraków"), QLatin1Char(','), TPmSplitter::QuotedDropped),
        QStringLiteral("ul. Polna 1 Kraków"));
    // Not every delimiter in quoted text is blanked: this text is expected back unchanged under
    // QuotedBlank.
    EXPECT_EQ(PmQuotedText(QStringLiteral("lok. 1,5"), QLatin1Char(','), TPmSplitter::QuotedBlank),
              QStringLiteral("lok. 1,5"));
    // Plain gives seven pieces: 1, "ul. Polna 1, then  Kraków", x, "1, an empty piece, and 5".
    EXPECT_EQ(SplitPmLine(line, QLatin1Char(','), TPmSplitter::Plain).size(), 7)
        << "quotes are plain characters";
    // An empty line still gives one empty field rather than an empty list.
    EXPECT_EQ(SplitPmLine(QString(), QLatin1Char('|'), TPmSplitter::Plain), QStringList{QString()});
    // Sixty numbered pieces test the cap on the number of fields.
    QStringList sixty;
    for (int i = 1; i <= 60; ++i)
        sixty.append(QString::number(i));
    const QStringList f = SplitPmLine(sixty.join(QLatin1Char('|')), QLatin1Char('|'), TPmSplitter::Plain);
    // The splitter keeps at most 49 fields, however many pieces the line has.
    ASSERT_EQ(f.size(), 49);
    EXPECT_EQ(f.last(), QStringLiteral("60")) << "further pieces overwrite F49";
    // Asking for a field past the end gives an empty string instead of failing.
    EXPECT_EQ(PmField(f, 50), QString());
}

TEST(PmConversions, AmountsDatesAccounts)
{
    // Digits alone are grosz, so "150" is 1.50 zł; with a decimal comma the same digits are złoty.
    EXPECT_EQ(PmGroszDigits(QStringLiteral("150")), Zl("1.50"));
    EXPECT_EQ(PmGroszDigits(QStringLiteral("150,00")), Zl("150"));
    // Grouped thousands are złoty as written; a sign the layout gives no meaning refuses the amount.
    EXPECT_EQ(PmGroszDigits(QStringLiteral("12 345 PLN")), Zl("12345"));
    EXPECT_THROW(PmGroszDigits(QStringLiteral("-12 345 PLN")), EPmReadError);
    EXPECT_EQ(PmGroszDigits(QStringLiteral("-150,00"), TPmSign::MinusIsCredit), Zl("150"));
    // 2147483647 grosz is the largest amount accepted, the maximum of a signed 32-bit integer; one
    // grosz more throws EPmReadError.
    EXPECT_EQ(PmGroszDigits(QStringLiteral("2147483647")), Zl("21474836.47"));
    EXPECT_THROW(PmGroszDigits(QStringLiteral("2147483648")), EPmReadError) << "above 21 474 836,47 zł";
    // An empty amount is refused rather than read as zero.
    EXPECT_THROW(PmGroszDigits(QString()), EPmReadError);
    // PmGroszSeparator accepts a comma or a dot, but it requires one, so a plain "15000" throws.
    EXPECT_EQ(PmGroszSeparator(QStringLiteral("1234,56")), PmGroszSeparator(QStringLiteral("1234.56")));
    EXPECT_EQ(PmGroszSeparator(QStringLiteral("123,45")), Zl("123.45"));
    EXPECT_THROW(PmGroszSeparator(QStringLiteral("15000")), EPmReadError);
    EXPECT_EQ(PmZloty(QStringLiteral("150.00")), Zl("150"));
    // A trailing letter makes the whole amount unreadable instead of being cut off.
    EXPECT_THROW(PmZloty(QStringLiteral("150,5x")), EPmReadError);
    EXPECT_EQ(PmDateYmd(QStringLiteral("20240531")), QStringLiteral("2024-05-31"));
    EXPECT_EQ(PmDateDmy(QStringLiteral("31052024")), QStringLiteral("2024-05-31"));
    // PmGrouped writes two digits and then groups of four, each group preceded by a blank.
    EXPECT_EQ(PmGrouped(kAcc1), QStringLiteral("61 1090 1014 0000 0712 1981 2874"));
    EXPECT_EQ(PmGrouped(QStringLiteral("6110")), QStringLiteral("61 10     "))
        << "short groups keep their blanks";
    // Too few digits give the incomplete-account marker, which is also what gets stored in
    // PM_NUMERRACHUNKU.
    EXPECT_EQ(PmChecked(QStringLiteral("12345678")), QStringLiteral("NIEPEŁNY NR RACHUNKU!"));
    // Digits beyond the twenty-sixth are dropped, so the result equals the grouped form of kAcc1.
    EXPECT_EQ(PmChecked(kAcc1 + QStringLiteral("99")), PmGrouped(kAcc1));
}

namespace {
// The fixture argument is unused; the count goes through the global session, so it sees what the
// fixture's session wrote.
int rows(const PmTest&, const QString& where)
{
    return GlobalSession()->GetQueryValueAsInteger(
        QStringLiteral("select count(*) from PlatnosciMasowe where ") + where);
}
} // namespace

// Matches the first row to the subscriber added with subaccount 7 and leaves the second, with its
// incomplete account, unmatched (user 0).
TEST_F(PmTest, RawFileStoresItsRowsAndMatchesBySubAccount)
{
    const int user = AddUser(7, SubAccount(7));
    const TPmImportResult r = Import(WriteFile(QStringLiteral("wyciag.txt"), twoRaw()));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.imported, 2);
    // Ordering by PM_INDEX returns the rows in the order of the file's lines.
    auto q =
        S()->OpenQuery(QStringLiteral("select PM_DATABANK, PM_KWOTA, PM_NUMERRACHUNKU, PM_ADRESWPLACAJACEGO, "
                                      "PM_TYTUL, PM_INDEXUSER, PM_DATAIMPORTU from PlatnosciMasowe order by "
                                      "PM_INDEX"));
    ASSERT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->Fields(0)->AsString(), QStringLiteral("2024-05-31"));
    EXPECT_EQ(q->Fields(1)->AsCurrency(), Zl("150"));
    EXPECT_EQ(q->Fields(2)->AsString(), SubAccount(7));
    EXPECT_EQ(q->Fields(3)->AsString(), QStringLiteral("Jan Kowalski, ul. Różana 1"));
    EXPECT_EQ(q->Fields(4)->AsString(), QStringLiteral("Abonament maj"));
    EXPECT_EQ(q->Fields(5)->AsInteger(), user);
    EXPECT_EQ(q->Fields(6)->AsDate(), QDate::currentDate());
    q->Next();
    EXPECT_EQ(q->Fields(1)->AsCurrency(), Zl("12.34"));
    EXPECT_EQ(q->Fields(2)->AsString(), QStringLiteral("NIEPEŁNY NR RACHUNKU!"));
    EXPECT_EQ(q->Fields(5)->AsInteger(), 0);
    // Each import leaves one register row holding the status, the layout, both counts, the log,
    // the import time and the operator.
    auto reg =
        S()->OpenQuery(QStringLiteral("select PMMD5_STATUS, PMMD5_FORMAT, PMMD5_ILOSCODCZYTANYCH, "
                                      "PMMD5_ILOSCZAIMPORTOWANYCH, PMMD5_LOGIMPORTU, PMMD5_DATAIMPORTU, "
                                      "PMMD5_OPERATORID from PmMD5"));
    ASSERT_EQ(reg->RecordCount(), 1);
    EXPECT_EQ(reg->Fields(0)->AsString(), QStringLiteral("OK"));
    EXPECT_EQ(reg->Fields(1)->AsString(), QStringLiteral("RAW"));
    EXPECT_EQ(reg->Fields(2)->AsInteger(), 2);
    EXPECT_EQ(reg->Fields(3)->AsInteger(), 2);
    // The stored log is the file's text first, then three CR LF, then the reading log, which
    // contains a line of 56 '=' and closes with the finishing phrase.
    const QString log = reg->Fields(4)->AsString();
    EXPECT_TRUE(log.startsWith(QStringLiteral("2024-05-31|"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\r\n\r\n\r\n"))) << "text, then the reading log";
    EXPECT_TRUE(log.contains(QString(56, QLatin1Char('='))));
    EXPECT_TRUE(log.endsWith(QStringLiteral(".... Zakończono")));
    EXPECT_TRUE(reg->Fields(5)->AsDate().isValid()) << "the import time is filled";
    EXPECT_EQ(reg->Fields(6)->AsInteger(), 1);
    // The import works on a copy in PrivateFolder and removes it afterwards.
    EXPECT_FALSE(QFile::exists(PrivateFolder + QStringLiteral("wyciag.txt"))) << "the copy is deleted";
}

// With PrivateFolder empty, the import works in the folder that TMPDIR names. A file of the same
// name already there must survive both the import and the duplicate refusal.
TEST_F(PmTest, WithoutAPrivateFolderTheCopyLeavesTheSystemsTemporaryFilesAlone)
{
    // The folder stands for the system's temporary folder, with another program's file in it.
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QString savedPrivate = PrivateFolder;
    // The guard restores TMPDIR and PrivateFolder even when an ASSERT returns early, so later
    // tests see the fixture's folder again.
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", savedTmp);
        PrivateFolder = savedPrivate;
    });
    qputenv("TMPDIR", system.path().toUtf8());
    PrivateFolder.clear();
    const QString theirs = system.filePath(QStringLiteral("wyciag.txt"));
    {
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not ours");
    }
    AddUser(7, SubAccount(7));
    const QString statement = WriteFile(QStringLiteral("wyciag.txt"), twoRaw());
    ASSERT_TRUE(Import(statement).ok);
    // A second import of the same file takes the duplicate path, which must also leave the other
    // program's file alone.
    EXPECT_TRUE(Import(statement).duplicate);
    QFile f(theirs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the file of the same name is still there";
    EXPECT_EQ(f.readAll(), QByteArray("not ours"));
    // Only the foreign file is left, so each import removes its own working folder.
    EXPECT_EQ(QDir(system.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("wyciag.txt")})
        << "the working folder goes with each import";
}

// An LF-only copy of twoRaw is registered under the MD5 of the CR LF file, because the MD5 is
// taken over the normalised lines.
TEST_F(PmTest, LoneLfFileIsRegisteredUnderTheCrLfMd5)
{
    QByteArray lf = twoRaw();
    lf.replace("\r\n", "\n");
    const QString crlfPath = WriteFile(QStringLiteral("crlf.txt"), twoRaw());
    const QString lfPath = WriteFile(QStringLiteral("lf.txt"), lf);
    ASSERT_TRUE(Import(lfPath).ok);
    // FileMd5Hex of the CR LF file is the reference for both the stored key and PmStatementMd5.
    EXPECT_EQ(Text(QStringLiteral("select PMMD5_MD5 from PmMD5")), FileMd5Hex(crlfPath));
    // The window's check reads the lines as the import does, so it knows the file again.
    EXPECT_TRUE(PmImportRefusal(lfPath, QStringLiteral("RAW"))
                    .startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")));
    EXPECT_EQ(PmStatementMd5(lfPath), FileMd5Hex(crlfPath));
    const TPmImportResult again = Import(lfPath);
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.duplicate);
    // The duplicate attempt adds no register row and no payment rows.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 1);
    EXPECT_EQ(rows(*this), 2);
}

// Files up to 512,000 bytes are accepted and anything larger is refused. A missing layout is
// refused, and a registered file is refused under every layout.
TEST_F(PmTest, ImportRefusesBigAndRegisteredFiles)
{
    // One normalised record padded in its title to exactly 512,000 bytes.
    const QByteArray head = RawLine(QStringLiteral("20240531"), SubAccount(1), QStringLiteral("100"),
                                    QStringLiteral("x"), QString());
    const QByteArray exact = RawLine(QStringLiteral("20240531"), SubAccount(1), QStringLiteral("100"),
                                     QStringLiteral("x"), QString(512000 - head.size(), QLatin1Char('y')));
    ASSERT_EQ(exact.size(), 512000);
    const QString ok = WriteFile(QStringLiteral("exact.txt"), exact);
    // Two bytes over the limit is enough for the size refusal.
    const QString big = WriteFile(QStringLiteral("big.txt"), exact + "\r\n");
    EXPECT_EQ(PmImportRefusal(ok, QStringLiteral("RAW")), QString());
    EXPECT_TRUE(
        PmImportRefusal(big, QStringLiteral("RAW")).startsWith(QStringLiteral("Zbyt duży rozmiar pliku")));
    // An empty layout name gives its own refusal before any reading.
    EXPECT_EQ(PmImportRefusal(ok, QString()), QStringLiteral("Proszę określić format pliku importu"));
    const TPmImportResult r = Import(ok);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.imported, 1);
    EXPECT_TRUE(PmImportRefusal(ok, QStringLiteral("RAW"))
                    .startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.\r\n")));
    EXPECT_TRUE(PmImportRefusal(ok, QStringLiteral("BS"))
                    .startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.\r\n")))
        << "read once, under any layout";
}

// One statement is posted once, whatever layouts it is read under and by
// which button: its register entry counts under every layout. A read that
// failed stored nothing, and only its own layout waits for its entry to go.
TEST_F(PmTest, AStatementReadUnderAnotherLayoutIsRefusedNamingTheFirst)
{
    const struct
    {
        const char* file;
        QStringList layouts; // read in this order; the first one imports
        bool firstFails;
    } cases[] = {
        {"mbank.txt", {"mBank", "BZWBK (6)", "BRE Bank", "mBank"}, false},
        {"raw.txt", {"RAW", "RAW"}, false},
        {"bzwbk_6.txt", {"BZWBK (6)", "mBank"}, false},
        {"raw.txt", {"BS (4)", "RAW", "BS"}, true},
    };
    // Numbers the working copies so that each case writes a file of its own.
    int n = 0;
    for (const auto& c : cases) {
        // Both tables are emptied so the counts and the refusal refer to this case alone.
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        S()->ExecQuery(QStringLiteral("delete from PmMD5"));
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QLatin1String(c.file));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QString path = WriteFile(QStringLiteral("w%1.txt").arg(++n), src.readAll());
        QString imported = c.layouts.first();
        // A failure entry under the first layout blocks only that layout; the second layout is
        // then free and does the import.
        if (c.firstFails) {
            // As a read that failed under the wrong layout leaves it.
            S()->ExecQuery(QStringLiteral("insert PmMD5(PMMD5_MD5, PMMD5_STATUS, PMMD5_FORMAT, "
                                          "PMMD5_DATAIMPORTU) values (:p1, :p2, :p3, now())"),
                           {PmStatementMd5(path), QStringLiteral("Błąd importu"), c.layouts.first()});
            EXPECT_TRUE(PmImportRefusal(path, c.layouts.first()).contains(QStringLiteral("Format: BS (4)")));
            imported = c.layouts.at(1);
            EXPECT_EQ(PmImportRefusal(path, imported), QString()) << c.file;
        }
        ASSERT_TRUE(Import(path, imported).ok) << c.file << " under " << imported.toStdString();
        // Counts taken just after the import; the refused attempts below must leave them
        // unchanged. This local hides the rows helper for the rest of the loop body.
        const int rows = Int(QStringLiteral("select count(*) from PlatnosciMasowe"));
        const int entries = Int(QStringLiteral("select count(*) from PmMD5"));
        // Only the layouts after the one that imported are tried again, so in the failing case "BS
        // (4)" is not tried a second time.
        for (const QString& again : c.layouts.mid(c.layouts.indexOf(imported) + 1)) {
            const QString refusal = PmImportRefusal(path, again);
            EXPECT_TRUE(
                refusal.startsWith(QStringLiteral("Wskazany plik już wcześniej został zaimportowany.")))
                << c.file << " under " << again.toStdString() << ": " << refusal.toStdString();
            // The refusal text names the layout of the successful import and its date.
            EXPECT_TRUE(refusal.contains(QStringLiteral("Format: %1, data importu: ").arg(imported)))
                << refusal.toStdString();
            // Another workstation past the window's check finds it under the statement's lock.
            EXPECT_TRUE(Import(path, again).duplicate) << c.file << " under " << again.toStdString();
        }
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), rows) << c.file;
        EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), entries) << c.file;
    }
}

// A statement of each layout saved again as editors and converters save it
// is the statement read, its rows booked once; with one letter or one amount
// other, or its last line left out, it is another statement and is read.
TEST_F(PmTest, AStatementOfEachLayoutSavedAgainIsKnownAndAnotherIsRead)
{
    // Converts the CP1250 test file into the named charset with iconv.
    const auto recoded = [](const QByteArray& cp, const char* code) {
        return IconvConvert(Cp1250Charset, code, cp, false);
    };
    // Each amount is a byte sequence that occurs in the file (asserted below), and otherAmount is
    // what replaces it to make a different statement.
    const struct
    {
        const char* layout;
        const char* file;
        const char* amount;
        const char* otherAmount;
    } files[] = {
        {"mBank", "mbank.txt", "CN150,00", "CN151,00"},
        {"RAW", "raw.txt", "|150,00|", "|151,00|"},
        {"BS (9)", "bs_9.txt", "C000000015000,00", "C000000015100,00"},
        {"PKO Bank Polski", "pko_bank_polski.txt", "\"15000\"", "\"15100\""},
    };
    for (const auto& f : files) {
        QFile src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/bank/") + QLatin1String(f.file));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray cp = src.readAll();
        // The normalised lines are the base for the re-ended and shortened variants.
        const QList<QByteArray> lines = NormalisePmLines(cp);
        ASSERT_GE(lines.size(), 2) << f.file;
        // The first line ends with LF, the second with CR and the rest with CR LF.
        QByteArray mixed = lines.at(0) + "\n" + lines.at(1) + "\r";
        for (const QByteArray& l : lines.mid(2))
            mixed += l + "\r\n";
        // UTF-8 with a blank and a tab before every CR LF, plus two empty lines at the end.
        QByteArray padded = recoded(cp, "UTF-8").replace("\r\n", " \t\r\n") + "\r\n\r\n";
        QByteArray otherLetter = cp;
        // Finds the first byte of 0x80 or more, the file's first non-ASCII letter; the ASSERT
        // stops the test when the file has none.
        const qsizetype letter =
            std::find_if(cp.cbegin(), cp.cend(), [](char c) { return uchar(c) >= 0x80; }) - cp.cbegin();
        ASSERT_LT(letter, cp.size()) << f.file;
        otherLetter[letter] = cp.at(letter) == '\xA3' ? '\xD1' : '\xA3'; // Ł, else Ń
        ASSERT_TRUE(cp.contains(f.amount)) << f.file;
        const struct
        {
            const char* rule;
            QByteArray again;
            bool known;
        } cases[] = {
            {"in UTF-8", recoded(cp, "UTF-8"), true},
            {"in UTF-8 with a BOM and LF", "\xEF\xBB\xBF" + recoded(cp, "UTF-8").replace("\r\n", "\n"), true},
            {"in ISO-8859-2", recoded(cp, "ISO-8859-2"), true},
            {"with LF, CR and CR LF", mixed, true},
            {"in UTF-8, blanks at line ends and empty lines at the end", padded, true},
            {"one letter other", otherLetter, false},
            {"in UTF-8, one letter other", recoded(otherLetter, "UTF-8"), false},
            // The bank writes its closing balance after the other amount too.
            {"one amount other", WithBankBalances(QByteArray(cp).replace(f.amount, f.otherAmount)), false},
            // Not of a file of one record after a line that says what it holds.
            {"its last line left out",
             lines.size() > 2 ? JoinPmLines(lines.mid(0, lines.size() - 1)) : QByteArray(), false},
        };
        for (const auto& c : cases) {
            // An empty variant is skipped; this happens for the last-line case when the file has
            // only two lines.
            if (c.again.isEmpty()) continue;
            SCOPED_TRACE(std::string(f.file) + ": " + c.rule);
            S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
            S()->ExecQuery(QStringLiteral("delete from PmMD5"));
            // Each variant is checked against a fresh import of the original, so the register
            // holds exactly that entry.
            ASSERT_TRUE(
                Import(WriteFile(QStringLiteral("pierwszy.txt"), cp), QString::fromUtf8(f.layout)).ok);
            const int rows = Int(QStringLiteral("select count(*) from PlatnosciMasowe"));
            ASSERT_GT(rows, 0);
            const QString path = WriteFile(QStringLiteral("drugi.txt"), c.again);
            // The window's check refuses exactly the variants that count as the same statement.
            EXPECT_EQ(PmImportRefusal(path, QString::fromUtf8(f.layout)).isEmpty(), !c.known);
            const TPmImportResult r = Import(path, QString::fromUtf8(f.layout));
            EXPECT_EQ(r.duplicate, c.known);
            // A known variant adds no rows; an unknown one must import successfully.
            if (c.known)
                EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe")), rows);
            else
                EXPECT_TRUE(r.ok);
        }
    }
}

// A failed read stores no rows. Bytes that are no statement at all are refused before anything is
// registered, while a bad line only skips that line.
TEST_F(PmTest, FailedReadLeavesNoRowsAndRegistersTheFailure)
{
    struct Case
    {
        const char* rule;
        QByteArray content;
        bool ok;
        int read;
        bool refused = false; // bytes no statement holds: not read, not registered
        int stored = -1;      // rows stored when not all that were read (a line skipped)
        // Example for the cut-file case: read 1, stored 1 and notRecords 1 give one skipped line
        // and zero skipped records.
        int notRecords = 0;   // lines named skipped that are no record read
    } cases[] = {
        // A value that does not read skips its line (named), the others are stored.
        {"a day that does not exist",
         RawLine("20240531", SubAccount(1), "100", "a", "b") +
             RawLine("20240230", SubAccount(1), "100", "a", "b"),
         true, 2, false, 1},
        {"an amount above 21 474 836,47 zł",
         RawLine("20240531", SubAccount(1), "100", "a", "b") +
             RawLine("20240531", SubAccount(1), "2147483648", "a", "b"),
         true, 2, false, 1},
        {"a binary file", QByteArray("\x01\x02|\xff\xfe|\x00|\x00|\x00", 11), false, 0, true},
        {"UTF-16",
         QByteArray("\xff\xfe"
                    "2\0"
                    "0\0"
                    "|\0"
                    "1\0"
                    "|\0"
                    "2\0"
                    "|\0"
                    "a\0"
                    "|\0"
                    "b\0",
                    22),
         false, 0, true},
        // The cut line is named among those skipped, yet is no record read.
        {"a file cut in the middle of its second record",
         RawLine("20240531", SubAccount(1), "100", "a", "b") + QByteArray("20240531|") +
             SubAccount(1).toLatin1(),
         true, 1, false, 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        // Clears the recorded messages so the checks of Shown() below concern this case alone.
        TMD::ClearRecorded();
        const TPmImportResult r = Import(WriteFile(QStringLiteral("f%1.txt").arg(++n), c.content));
        EXPECT_EQ(r.ok, c.ok) << c.rule;
        EXPECT_EQ(r.read, c.read) << c.rule;
        // The expected count is stored when given, otherwise read for a successful import and 0
        // for a failed one.
        EXPECT_EQ(rows(*this), c.stored >= 0 ? c.stored : c.ok ? c.read : 0) << c.rule;
        if (c.stored >= 0) {
            // For the bad-day case, 2 read and 1 stored give one skipped line and one skipped
            // record.
            EXPECT_EQ(r.skipped.size(), c.read - c.stored + c.notRecords) << c.rule;
            EXPECT_EQ(r.skippedRecords, c.read - c.stored) << c.rule;
        }
        // A refused file has no register entry (id 0), and its refusal is the only message shown.
        if (c.refused) {
            EXPECT_EQ(r.registerId, 0) << c.rule;
            EXPECT_FALSE(r.refused.isEmpty()) << c.rule;
            EXPECT_EQ(Shown(), QStringList{r.refused}) << c.rule;
            continue;
        }
        EXPECT_EQ(
            Text(QStringLiteral("select PMMD5_STATUS from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId}),
            c.ok ? QStringLiteral("OK") : QStringLiteral("Błąd importu"))
            << c.rule;
        EXPECT_EQ(Shown(), c.ok ? QStringList{}
                                : QStringList{QStringLiteral("   Odczyt pliku importu nie powiodl sie.   ")})
            << c.rule;
    }
}

// The guard sits in an optional so that reset() can end the transaction in the middle of the test
// without committing.
TEST_F(PmTest, FailedReadInsideTheWindowTransactionKeepsEarlierImports)
{
    std::optional<TTransactionGuard> tx(std::in_place, S());
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("a.txt"), twoRaw())).ok);
    // A statement cut short after its first record's amount: its read fails whole.
    QByteArray cut =
        ":60F:F240531PLN0,00\r\n:61:2405310531CN150,00NTRF\r\n<23za:" + SubAccount(1).toLatin1() + "\r\n";
    // Nine filler lines sit between the first record and the second.
    for (int i = 0; i < 9; ++i)
        cut += "<30-\r\n";
    cut += ":61:2405310531CN20,00NTRF\r\n<20x2024-13-01\r\n";
    const TPmImportResult bad = Import(WriteFile(QStringLiteral("b.txt"), cut), QStringLiteral("BS (12)"));
    EXPECT_FALSE(bad.ok);
    // The failed file's rows are undone while the first file's two rows stay inside the open
    // transaction.
    EXPECT_EQ(rows(*this), 2) << "only the failed file's rows went";
    // Both imports are registered, the failure included.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 2);
    const QString log =
        Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {bad.registerId});
    EXPECT_TRUE(log.contains(QStringLiteral("<20x2024-13-01"))) << "the file's text is kept with its log";
    // Ending the guard without committing removes both imports' rows and their register entries.
    tx.reset();
    EXPECT_EQ(rows(*this), 0) << "closing without saving leaves no row";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PmMD5")), 0) << "nor a register row";
}

// One bad line among good ones: the good ones are imported, the bad one is
// counted, never stored, and named with its field and why in the stored log
// and the window's message line.
TEST_F(PmTest, OneBadLineIsNamedWithItsFieldAndWhy)
{
    struct Case
    {
        const char* rule;
        QByteArray bad;
        QString named;
    } cases[] = {
        {"a day that does not exist", RawLine("20241345", SubAccount(1), "100", "a", "b"),
         QStringLiteral("Pominięto wiersz 25: pole F1 (20241345): '2024-13-45' nie jest poprawną datą")},
        {"an amount above 21 474 836,47 zł", RawLine("20240531", SubAccount(1), "2147483648", "a", "b"),
         QStringLiteral(
             "Pominięto wiersz 25: pole F3 (2147483648): '2147483648' nie jest poprawną kwotą w groszach")},
        {"an amount with a letter", RawLine("20240531", SubAccount(1), "1X0,00", "a", "b"),
         QStringLiteral("Pominięto wiersz 25: pole F3 (1X0,00): '1X0,00' nie jest poprawną kwotą")},
        // Its digits alone would be another subscriber's account.
        {"an account with a letter",
         RawLine("20240531", QStringLiteral("61 1090 1X14 0000 0712 1981 2874"), "100", "a", "b"),
         QStringLiteral(
             "Pominięto wiersz 25: pole F2 (61 1090 1X14 0000 0712 1981 2874): '61 1090 1X14 0000 0712 "
             "1981 2874' nie jest poprawnym numerem rachunku")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("delete from PlatnosciMasowe"));
        QByteArray file;
        // Twenty-four good lines, then the bad one, then one more good line: 26 read and 25
        // imported.
        for (int i = 1; i <= 24; ++i)
            file += RawLine("20240531", SubAccount(i), "100", "a", "b");
        file += c.bad + RawLine("20240601", SubAccount(30), "100", "a", "b");
        TMD::ClearRecorded();
        QStringList said;
        TPmImportRequest rq;
        rq.path = WriteFile(QStringLiteral("bad%1.txt").arg(++n), file);
        rq.format = QStringLiteral("RAW");
        // Message boxes go through the recording callbacks, and the message line goes to said.
        rq.operatorTalk = MessageBoxCallbacks();
        rq.showMessage = [&](const QString& text) { said << text; };
        const TPmImportResult r = ImportStatementFile(rq);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.read, 26);
        EXPECT_EQ(r.imported, 25);
        EXPECT_EQ(rows(*this), 25);
        EXPECT_EQ(r.skipped, QList<qsizetype>{25});
        // A skipped line raises no message box; it appears only in the summary on the message
        // line.
        EXPECT_EQ(Shown(), QStringList());
        // The summary gives the read and imported counts and lists the skipped line numbers in
        // parentheses.
        EXPECT_EQ(said,
                  QStringList{QStringLiteral("Rekordów odczytanych: 26   Zaimportowanych rekordów: 25   "
                                             "Pominięto wierszy: 1 (25)")});
        const QString log =
            Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId});
        EXPECT_TRUE(log.contains(c.named)) << log.right(400).toStdString();
    }
}

TEST_F(PmTest, SixtyPiecesAndEmptyLinesArePassedOver)
{
    QStringList sixty;
    for (int i = 0; i < 60; ++i)
        sixty.append(QStringLiteral("1"));
    const TPmImportResult r = Import(
        WriteFile(QStringLiteral("p.txt"), sixty.join(QLatin1Char('|')).toLatin1() + "\r\n\r\n" + twoRaw()));
    EXPECT_TRUE(r.ok);
    // The line of sixty pieces is named skipped, yet is no record read; the empty one is no line.
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, QList<qsizetype>{1});
}

TEST_F(PmTest, ActiveSubscriberWinsThenTheNewestAndBlanksMustMatch)
{
    // A database an older version let duplicates into: the upgrade adds no
    // key to it until the office has sorted them out.
    S()->ExecQuery(QStringLiteral("alter table Userdb drop index UQ_U_NRRACHUNKU1"));
    // The triggers are dropped as well, so the same account can be given to several subscribers.
    DropAccountKeyTriggers(S());
    const QString acc = SubAccount(5);
    // The inactive subscriber holds the account in the first account argument, the active one in
    // the second.
    const int inactive = AddUser(1, acc, QString(), false);
    const int active = AddUser(2, QString(), acc, true);
    (void)inactive;
    const QString acc2 = SubAccount(6);
    AddUser(3, acc2);
    // Both subscribers of acc2 are active, and the one added later is the one expected to be
    // matched.
    const int newer = AddUser(4, acc2);
    QByteArray file = RawLine("20240531", acc, "100", "a", "b") + RawLine("20240531", acc2, "100", "a", "b");
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("m.txt"), file)).ok);
    EXPECT_EQ(
        Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_NUMERRACHUNKU=:p1"), {acc}),
        active);
    EXPECT_EQ(
        Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_NUMERRACHUNKU=:p1"), {acc2}),
        newer);
    // A subscriber whose account is kept without blanks is never matched.
    const QString acc3 = SubAccount(8);
    AddUser(9, QString(acc3).remove(QLatin1Char(' ')));
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("n.txt"), RawLine("20240531", acc3, "100", "a", "b"))).ok);
    EXPECT_EQ(
        Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_NUMERRACHUNKU=:p1"), {acc3}),
        0);
}

// Every row of an account goes to its active subscriber even when an inactive one was added later,
// and a row that is already tied is never changed by a later import.
TEST_F(PmTest, EveryRowOfOneAccountIsMatchedAndTiedRowsKeepTheirSubscriber)
{
    // A database an older version let duplicates into: the upgrade adds no
    // key to it until the office has sorted them out.
    S()->ExecQuery(QStringLiteral("alter table Userdb drop index UQ_U_NRRACHUNKU1"));
    DropAccountKeyTriggers(S());
    const QString acc = SubAccount(5);
    const int older = AddUser(1, acc, QString(), true);
    AddUser(2, acc, QString(), false);
    const int both = AddUser(3, SubAccount(6), SubAccount(6));
    ASSERT_TRUE(Import(WriteFile(QStringLiteral("a.txt"), RawLine("20240531", acc, "100", "a", "b"))).ok);
    // The only row after the first import, tied to the older active subscriber.
    const int tied = Int(QStringLiteral("select PM_INDEX from PlatnosciMasowe"));
    // An operator ties the first row elsewhere; matching again leaves it.
    GlobalSession()->ExecQuery(
        QStringLiteral("update PlatnosciMasowe set PM_INDEXUSER=:p1 where PM_INDEX=:p2"), {both, tied});
    ASSERT_TRUE(
        Import(WriteFile(QStringLiteral("b.txt"), RawLine("20240601", acc, "100", "a", "b") +
                                                      RawLine("20240602", acc, "200", "a", "b") +
                                                      RawLine("20240603", SubAccount(6), "300", "a", "b")))
            .ok);
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_INDEX=:p1"), {tied}),
              both);
    // Two because the first row now belongs to both; the two new rows of acc go to older.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PlatnosciMasowe where PM_INDEXUSER=:p1"), {older}), 2)
        << "the active subscriber gets every row of the account, the inactive newer one none";
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe where PM_DATABANK='2024-06-03'")),
              both)
        << "an account in both columns of one subscriber";
}

// With the third Import argument set, rows whose account prefix is foreign are deleted, but only
// among this file's rows.
TEST_F(PmTest, ForeignPrefixRemovalTakesOnlyThisFilesRows)
{
    // Characters 19-22 of the grouped number: the prefix of the last twelve digits.
    const QString own = CompleteNrb(QStringLiteral("105010250000000000000001"));
    const QString foreign = CompleteNrb(QStringLiteral("105010250000123400000001"));
    // The 24 digits are completed to a full account number; positions 19 to 22 of the grouped form
    // hold the prefix that differs.
    ASSERT_EQ(foreign.mid(18, 4), QStringLiteral("1234"));
    ASSERT_TRUE(
        Import(WriteFile(QStringLiteral("old.txt"), RawLine("20240530", foreign, "100", "a", "earlier"))).ok);
    const TPmImportResult r =
        Import(WriteFile(QStringLiteral("new.txt"), RawLine("20240531", own, "100", "a", "b") +
                                                        RawLine("20240531", foreign, "200", "a", "b")),
               QStringLiteral("RAW"), true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(rows(*this, QStringLiteral("PM_TYTUL='earlier'")), 1) << "an earlier file's row stays";
    // The amounts are grosz digits, so 200 is stored as 2 zł and 100 as 1 zł; these where clauses
    // pick out the rows.
    EXPECT_EQ(rows(*this, QStringLiteral("PM_KWOTA=2")), 0) << "this file's foreign row goes";
    EXPECT_EQ(rows(*this, QStringLiteral("PM_KWOTA=1 and PM_TYTUL='b'")), 1);
    // The deletion is recorded in this import's log with the count of removed rows.
    EXPECT_TRUE(
        Text(QStringLiteral("select PMMD5_LOGIMPORTU from PmMD5 where PMMD5_INDEX=:p1"), {r.registerId})
            .contains(QStringLiteral("UWAGA: Po imporcie usunięto 1 rekord(ów) z obcym prefixem")));
}

// The two rows, 10000 and 5000 grosz, come to 150,00 zł, and the counter text shows the count and
// that sum.
TEST_F(PmTest, UnpostedCounterText)
{
    ASSERT_TRUE(
        Import(WriteFile(QStringLiteral("c.txt"), RawLine("20240531", SubAccount(1), "10000", "a", "b") +
                                                      RawLine("20240531", SubAccount(2), "5000", "a", "b")))
            .ok);
    EXPECT_EQ(UnpostedCounterText(CountUnpostedPm()), QStringLiteral("Niezaksiegowanych: 2  (150,00 zł)"));
}
