// Subscribers moved between installations as text files: the export pinned
// by a golden file in code page 1250, the import's defaults, conversions and
// refusals, and the window as the main menu opens it.
#include "mainwindow/forms/ExportBazyDoPliku.h"
#include "billing/Salda.h"
#include "core/Amount4.h"
#include "core/DbIni.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/RachunkiBankowe.h"
#include "core/Session.h"
#include "mainwindow/ExportBazyDoPlikuDane.h"
#include "mainwindow/UserDodajRules.h"
#include "mainwindow/forms/Glowny.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/OtherWorkstation.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TypedBandwidths.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <optional>

namespace {

// Golden export of the two subscribers set up by twoSubscribers(). The fresh export and the
// re-export after an import are both compared with it byte for byte, so any change to the writer's
// layout, separator, escaping or encoding must be matched by this file.
const QString kGolden = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/txt-transfer/ExportOrlix.txt");
// A file of the earlier writer: no mark line, the notes' breaks left out.
const QString kOlder = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/txt-transfer/ExportOrlix_starszy.txt");

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same. The empty-export check therefore tests QFile::exists() on its own before it looks at
// the contents.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lines are saved in code page 1250 by SaveCp1250Lines. It is used where each line should end with
// its break; the tests that need an exact ending (a cut last line, UTF-8, UTF-16, a NUL) write
// their bytes through QFile instead.
void writeCp1250(const QString& path, const QStringList& lines)
{
    SaveCp1250Lines(path, lines);
}

// Each test gets its own emptied work folder under the "txt-transfer" output folder. Message boxes
// are answered from m_answer and recorded for shown(), and the global subscriber filter and order
// that the export reads are saved here and put back afterwards.
class ExportBazyDoPliku : public MainWindowDesk
{
protected:
    // The base SetUp must run first because S() and the main window exist only after it, and a
    // fatal failure there leaves nothing to set up.
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        if (HasFatalFailure()) return;
        // Every message box the code under test raises is answered with m_answer (yes by default),
        // so confirmation questions do not wait for a user. Recorded texts are cleared so shown()
        // holds only this test's boxes.
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
        m_out = TestOutputDir(QStringLiteral("txt-transfer"));
        // The folder is named after the current test and emptied, so a file from an earlier run or
        // another test can never be imported by mistake.
        m_work = m_out + QStringLiteral("/work/") +
                 QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(m_work).removeRecursively();
        QDir().mkpath(m_work);
        // MainUserIdList and MainUserOrderBy are globals that ExportUsersToText uses to choose and
        // order subscribers. Tests overwrite them, so they are saved here and restored in
        // TearDown.
        m_savedIds = MainUserIdList;
        m_savedOrder = MainUserOrderBy;
    }
    // Runs in the reverse order of SetUp, so the base class is torn down last.
    void TearDown() override
    {
        MainUserIdList = m_savedIds;
        MainUserOrderBy = m_savedOrder;
        // Tests set ChooseFile to lambdas that capture their locals by reference. Resetting it
        // stops a later window from calling into a finished test's stack.
        TFormExportBazyDoPliku::ChooseFile = nullptr;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }

    // Two subscribers: Nowak with tariff texts, two template items and a
    // device whose note has a line break; Wiśniewska with nothing else.
    void twoSubscribers(const QString& note = QStringLiteral("Klatka B\r\ndrugie piętro"))
    {
        // The first subscriber, customer 101, carries the tariff texts as typed (for example
        // "512k"), and the import converts them to numbers. Its note defaults to one with CR LF,
        // which an escaped export must carry and an older file loses.
        const int nowak = InsertRow(S(), "Userdb",
                                    {{"U_NRKLIENTA", 101},
                                     {"U_NAZWISKO", QStringLiteral("Nowak")},
                                     {"U_IMIE", QStringLiteral("Józef")},
                                     {"U_TEL1", QStringLiteral("600100200")},
                                     {"U_EMAIL", QStringLiteral("nowak@example.pl")},
                                     {"U_PESEL", QStringLiteral("80010112345")},
                                     {"U_LOGIN", QStringLiteral("vove00101")},
                                     {"U_HASLO", QStringLiteral("abc123")},
                                     {"U_ADR_KOD", QStringLiteral("90-001")},
                                     {"U_ADR_POCZTA", QStringLiteral("Łódź")},
                                     {"U_ADR_MIEJSCOWOSC", QStringLiteral("Łódź")},
                                     {"U_ADR_ULICA", QStringLiteral("Piotrkowska")},
                                     {"U_ADR_NRDOMU", QStringLiteral("12")},
                                     {"U_ADR_NRLOKALU", QStringLiteral("3")},
                                     {"U_AUTOMATYCZNEFAKTURY", 1},
                                     {"U_DATADODANIA", QStringLiteral("2024-05-06")},
                                     {"U_DATAAKTYWACJI", QStringLiteral("2024-05-07")},
                                     {"U_UWAGI", note},
                                     {"U_PASMODOWNLOADDZIENTXT", QStringLiteral("20M")},
                                     {"U_PASMOUPLOADDZIENTXT", QStringLiteral("5M")},
                                     {"U_PASMODOWNLOADNOCTXT", QStringLiteral("30M")},
                                     {"U_PASMOUPLOADNOCTXT", QStringLiteral("512k")}});
        // Active template item with a start date. Its price is given with a point because this is
        // a database value, while the file's "A" lines use a decimal comma.
        InsertRow(S(), "UserFvPozycje",
                  {{"UFV_INDEXUSER", nowak},
                   {"UFV_NAZWAUSLUGI", QStringLiteral("Internet 20M")},
                   {"UFV_ILOSC", QStringLiteral("1")},
                   {"UFV_JEDNMIARY", QStringLiteral("szt.")},
                   {"UFV_STAWKAVAT_TXT", QStringLiteral("23%")},
                   {"UFV_CENABRUTTO", QStringLiteral("59.99")},
                   {"UFV_CZYAKTYWNA", 1},
                   {"UFV_DATASTART", QStringLiteral("2024-06-01")}});
        // Inactive item with a purchase cost and no dates, so both states of UFV_CZYAKTYWNA and
        // both an empty and a filled cost reach the golden file.
        InsertRow(S(), "UserFvPozycje",
                  {{"UFV_INDEXUSER", nowak},
                   {"UFV_NAZWAUSLUGI", QStringLiteral("Dzierżawa routera")},
                   {"UFV_ILOSC", QStringLiteral("2")},
                   {"UFV_JEDNMIARY", QStringLiteral("szt.")},
                   {"UFV_STAWKAVAT_TXT", QStringLiteral("8%")},
                   {"UFV_CENABRUTTO", QStringLiteral("5.40")},
                   {"UFV_CZYAKTYWNA", 0},
                   {"UFV_KOSZTBRUTTO", QStringLiteral("1.25")}});
        // The device's note also holds CR LF. The export splits its IP into the columns that the
        // round-trip test joins again with concat_ws.
        InsertRow(S(), "Mac",
                  {{"M_INDEXUSER", nowak},
                   {"M_MAC", QStringLiteral("00:11:22:AA:BB:CC")},
                   {"M_IP", QStringLiteral("10.0.1.15")},
                   {"M_PORT", 8080},
                   {"M_UWAGI", QStringLiteral("Antena\r\nna dachu")},
                   {"M_DATAPODLACZENIA", QStringLiteral("2024-05-08")}});
        // Second subscriber, customer 102, with no tariff, items or device, so the golden file
        // also shows a subscriber made of a single "U" line.
        const int wisniewska = InsertRow(S(), "Userdb",
                                         {{"U_NRKLIENTA", 102},
                                          {"U_NAZWISKO", QStringLiteral("Wiśniewska")},
                                          {"U_IMIE", QStringLiteral("Zofia")},
                                          {"U_ADR_MIEJSCOWOSC", QStringLiteral("Zgierz")},
                                          {"U_AUTOMATYCZNEFAKTURY", 0},
                                          {"U_DATADODANIA", QStringLiteral("2025-01-02")},
                                          {"U_DATAAKTYWACJI", QStringLiteral("2025-01-03")}});
        // The export splices this text into its SQL as an "in" list of row indexes. Ordering by
        // customer number puts 101 before 102, the order the golden file expects.
        MainUserIdList = QStringLiteral(" in (%1,%2) ").arg(nowak).arg(wisniewska);
        MainUserOrderBy = QStringLiteral(" order by U_NRKLIENTA");
    }

    // Write=false makes a test run: the export counts subscribers but creates no file, and the
    // import checks the file but stores nothing.
    TTextTransferOptions options(const QString& name, bool write = true)
    {
        TTextTransferOptions o;
        o.FileName = m_work + QLatin1Char('/') + name;
        o.Write = write;
        return o;
    }

    // The table name is spliced into the SQL text, so callers pass only literal table names.
    int count(const char* table)
    {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
    }

    // Empties exactly the three tables that the import fills. The Log and the other tables are
    // left alone, so log rows from earlier in a test remain.
    void emptySubscribers()
    {
        for (const char* t : {"Userdb", "UserFvPozycje", "Mac"})
            S()->ExecQuery(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }

    // Texts of every message box recorded since the last ClearRecorded, in the order they were
    // shown; tests compare the whole list to pin both the questions and the results.
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    // Answer given to every message box through the hook; mrYes lets each confirmed run go ahead.
    int m_answer = mrYes;
    QString m_out, m_work, m_savedIds, m_savedOrder;
};

// The golden file pins the export; a test run writes nothing; an empty selection still leaves a
// file of zero bytes.
TEST_F(ExportBazyDoPliku, ExportEqualsItsGoldenFileAndTestModeWritesNothing)
{
    twoSubscribers();
    TTextTransferOptions o = options(QStringLiteral("ExportOrlix.txt"));
    // The return value is the number of subscribers written, here 2.
    EXPECT_EQ(ExportUsersToText(o), 2);
    const QByteArray written = readAll(o.FileName);
    // QFile::copy does not overwrite an existing file, so the old copy is removed first. The copy
    // stays in the output folder for a person to compare by eye.
    QFile::remove(m_out + QStringLiteral("/ExportOrlix_dwaj.txt"));
    QFile::copy(o.FileName, m_out + QStringLiteral("/ExportOrlix_dwaj.txt"));
    // Comparing the decoded text first gives a readable difference on failure; the byte comparison
    // after it also catches encoding or line-end differences that decode to the same text.
    EXPECT_EQ(Cp1250ToString(written).toStdString(), Cp1250ToString(readAll(kGolden)).toStdString());
    EXPECT_EQ(written, readAll(kGolden));

    // A test run still reports 2 subscribers, which lets the window show a count without creating
    // the file.
    TTextTransferOptions test = options(QStringLiteral("ExportOrlix_test.txt"), false);
    EXPECT_EQ(ExportUsersToText(test), 2);
    EXPECT_FALSE(QFile::exists(test.FileName));

    // With the filter cleared no subscriber is chosen: the export returns 0 and creates a file
    // with no bytes, not even an "E" line.
    MainUserIdList.clear();
    TTextTransferOptions empty = options(QStringLiteral("ExportOrlix_pusty.txt"));
    EXPECT_EQ(ExportUsersToText(empty), 0);
    EXPECT_TRUE(QFile::exists(empty.FileName));
    EXPECT_TRUE(readAll(empty.FileName).isEmpty());
}

// A value holding the separator is refused naming the customer and field; choosing another
// separator exports the same data.
TEST_F(ExportBazyDoPliku, AValueHoldingTheSeparatorIsRefusedUntilAnotherIsChosen)
{
    // The note holds the default separator "|", so writing it as it is would split one field into
    // two.
    twoSubscribers(QStringLiteral("łącze 10|20"));
    TTextTransferOptions o = options(QStringLiteral("ExportOrlix_separator.txt"));
    try {
        ExportUsersToText(o);
        ADD_FAILURE() << "exported";
    } catch (const ETextTransferRefused& e) {
        EXPECT_EQ(QString::fromStdString(e.what()),
                  QStringLiteral(
                      "Klient nr 101: pole U_UWAGI zawiera znak separatora \"|\". Wybierz inny separator."));
    }
    // The refusal leaves no partly written file behind.
    EXPECT_FALSE(QFile::exists(o.FileName));
    // With ";" the file starts with its "E" line written in the same separator, followed by
    // customer 101's "U" line.
    o.Separator = QLatin1Char(';');
    EXPECT_EQ(ExportUsersToText(o), 2);
    EXPECT_TRUE(Cp1250ToString(readAll(o.FileName)).startsWith(QStringLiteral("E;1;\r\nU;101;Nowak;")));
}

// Export, empty the tables, import the golden file, then export again: the second file must equal
// the golden one.
TEST_F(ExportBazyDoPliku, TheGoldenFileImportsBackToTheSameSubscribers)
{
    twoSubscribers();
    TTextTransferOptions first = options(QStringLiteral("ExportOrlix_przed.txt"));
    ExportUsersToText(first);
    emptySubscribers();
    // An empty name is given first and then replaced, so the import reads the golden file itself
    // rather than anything in the work folder.
    TTextTransferOptions in = options(QString());
    in.FileName = kGolden;
    const TTextImportResult r = ImportUsersFromText(in);
    EXPECT_TRUE(r.FileFound);
    EXPECT_EQ(r.Imported, 2);
    EXPECT_EQ(count("UserFvPozycje"), 2);
    EXPECT_EQ(count("Mac"), 1);
    // The test relies on the two imported subscribers getting consecutive row indexes, so
    // LastUserId - 1 and LastUserId choose both of them.
    MainUserIdList = QStringLiteral(" in (%1,%2) ").arg(r.LastUserId - 1).arg(r.LastUserId);
    TTextTransferOptions second = options(QStringLiteral("ExportOrlix_po.txt"));
    ExportUsersToText(second);
    // Subscribers, tariffs, items and devices as they were, the notes' line breaks too.
    EXPECT_EQ(Cp1250ToString(readAll(second.FileName)).toStdString(),
              Cp1250ToString(readAll(kGolden)).toStdString());
    // The typed "512k" from the "T" line is stored as the number 524288, which is 512 × 1024.
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select U_PASMOUPLOADNOC from Userdb where U_NRKLIENTA=101")),
              QStringLiteral("524288"));
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select concat_ws('.', M_IP1, M_IP2, M_IP3, M_IP4) from Mac")),
              QStringLiteral("10.0.1.15"));
}

// The older file has no "E" line and its values have no escapes, so the import reads each field
// literally. The notes lose their breaks and their two halves run together.
TEST_F(ExportBazyDoPliku, AnOlderFileWithoutEscapesImportsAsItAlwaysDid)
{
    TTextTransferOptions in = options(QString());
    in.FileName = kOlder;
    const TTextImportResult r = ImportUsersFromText(in);
    EXPECT_EQ(r.Imported, 2);
    EXPECT_EQ(count("UserFvPozycje"), 2);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_UWAGI from Userdb where U_NRKLIENTA=101")),
              QStringLiteral("Klatka Bdrugie piętro"));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select M_UWAGI from Mac")),
              QStringLiteral("Antenana dachu"));
}

// A file written before values were escaped keeps its backslashes as
// characters: a note "C:\nowy\" or a path ending in one reads as written,
// not as a line break; a rate written "np." reads as "np".
TEST_F(ExportBazyDoPliku, AnOlderFilesBackslashesAndRateAbbreviationsReadAsWritten)
{
    // Starts from the older golden file so the layout stays that of a file without an "E" line,
    // and changes only the values under test.
    QStringList lines = Cp1250ToString(readAll(kOlder)).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 5);
    for (QString& l : lines) {
        // Puts backslash sequences into the note that an escaping reader would turn into breaks;
        // here they must stay literal.
        l.replace(QStringLiteral("Klatka Bdrugie piętro"), QStringLiteral("C:\\nowy\\r\\"));
        l.replace(QStringLiteral("Antenana dachu"), QStringLiteral("maszt \\"));
        // Turns the second item's rate into "np.", which the import is expected to store as "np".
        l.replace(QStringLiteral("|8%|"), QStringLiteral("|np.|"));
    }
    // Splitting at CR LF leaves an empty last element after the final break; it is dropped so that
    // no empty line is written.
    if (lines.last().isEmpty()) lines.removeLast();
    TTextTransferOptions o = options(QStringLiteral("starszy_z_ukosnikami.txt"));
    writeCp1250(o.FileName, lines);
    // Makes sure the replacement took effect, so a change to the older file fails here and not
    // later as a wrong value.
    ASSERT_TRUE(Cp1250ToString(readAll(o.FileName)).contains(QStringLiteral("C:\\nowy\\r\\|")));
    EXPECT_EQ(ImportUsersFromText(o).Imported, 2);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_UWAGI from Userdb where U_NRKLIENTA=101")),
              QStringLiteral("C:\\nowy\\r\\"));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select M_UWAGI from Mac")),
              QStringLiteral("maszt \\"));
    // The two rates in item order: the first as written, the second reduced from "np." to "np".
    EXPECT_EQ(S()->GetQueryValuesAsList(
                  QStringLiteral("select UFV_STAWKAVAT_TXT from UserFvPozycje order by UFV_INDEX")),
              (QStringList{QStringLiteral("23%"), QStringLiteral("np")}));
}

// What the export writes the import reads back as it was: a template item's
// description with a break at its start, in its middle or a backslash of its
// own, and the item stays active, dated and costed.
TEST_F(ExportBazyDoPliku, LineBreaksAndBackslashesInValuesComeBackAsTheyWere)
{
    // The note mixes literal backslash, "n" and "r" characters with a real CR LF and a trailing
    // backslash. The escaped export must keep these apart so each comes back as it was.
    twoSubscribers(QStringLiteral("C:\\nowy\\r\r\nkoniec \\"));
    // Breaks at the start, in the middle and at the end, plus leading and trailing spaces. The
    // last one shows that the import does not trim the description.
    const QString descriptions[] = {QStringLiteral("\r\nna początku"), QStringLiteral("w\nśrodku\r\n"),
                                    QStringLiteral("  spacje  ")};
    const int nowak =
        S()->GetQueryValueAsInteger(QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=101"));
    for (const QString& d : descriptions)
        InsertRow(S(), "UserFvPozycje",
                  {{"UFV_INDEXUSER", nowak},
                   {"UFV_NAZWAUSLUGI", QStringLiteral("Opis")},
                   {"UFV_ILOSC", QStringLiteral("1")},
                   {"UFV_JEDNMIARY", QStringLiteral("szt.")},
                   {"UFV_STAWKAVAT_TXT", QStringLiteral("23%")},
                   {"UFV_CENABRUTTO", QStringLiteral("79.00")},
                   {"UFV_OPIS", d},
                   {"UFV_CZYAKTYWNA", 1},
                   {"UFV_DATASTART", QStringLiteral("2026-01-01")},
                   {"UFV_DATAEND", QStringLiteral("2026-12-31")},
                   {"UFV_KOSZTBRUTTO", QStringLiteral("10.50")}});
    // One concat_ws row per item puts name, description, state, dates, cost, price and rate into a
    // single comparable list, in insertion order.
    const char* items =
        "select concat_ws('|', UFV_NAZWAUSLUGI, UFV_OPIS, UFV_CZYAKTYWNA, UFV_DATASTART, UFV_DATAEND, "
        "UFV_KOSZTBRUTTO, UFV_CENABRUTTO, UFV_STAWKAVAT_TXT) from UserFvPozycje order by UFV_INDEX";
    const char* notes = "select concat_ws('|', U_UWAGI, M_UWAGI) from Userdb join Mac on M_INDEXUSER=U_INDEX";
    const QStringList before = S()->GetQueryValuesAsList(QString::fromLatin1(items));
    const QString notesBefore = S()->GetQueryValueAsString(QString::fromLatin1(notes));
    TTextTransferOptions o = options(QStringLiteral("ExportOrlix_lamania.txt"));
    // An ASSERT here, because a failed export would leave nothing worth importing.
    ASSERT_EQ(ExportUsersToText(o), 2);
    emptySubscribers();
    // After emptying, the import inserts the rows anew in file order, so ordering by UFV_INDEX
    // gives the same sequence as before.
    EXPECT_EQ(ImportUsersFromText(o).Imported, 2);
    EXPECT_EQ(S()->GetQueryValuesAsList(QString::fromLatin1(items)), before);
    EXPECT_EQ(S()->GetQueryValueAsString(QString::fromLatin1(notes)), notesBefore);
}

// A template item's rate is read by the program's one reader of rate texts:
// stored as the program writes it, or the file refused naming the line.
TEST_F(ExportBazyDoPliku, ATemplateItemsRateIsReadAsWrittenOrTheFileRefused)
{
    // Each rate text with the form it is stored in; nullptr marks a text the import must refuse.
    // For example "23" and "23 %" are both stored as "23%", and "ZW" as "zw".
    const struct
    {
        const char *rate, *stored;
    } cases[] = {{"23%", "23%"},   {"23", "23%"},     {"23 %", "23%"}, {"ZW", "zw"},
                 {"22%", nullptr}, {"8,5%", nullptr}, {"", nullptr},   {"23%%", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        emptySubscribers();
        TTextTransferOptions o = options(QStringLiteral("ExportOrlix_stawka.txt"));
        // One "U" line and one "A" line whose sixth field is the rate. The price "79,00" uses the
        // decimal comma the reader expects.
        writeCp1250(o.FileName,
                    {QStringLiteral("U|7|Kowalski|Jan||||||||||||||||||||"),
                     QStringLiteral("A|Internet|1|szt.||%1|79,00||1||||0|").arg(QString::fromUtf8(c.rate))});
        if (c.stored) {
            EXPECT_EQ(ImportUsersFromText(o).Imported, 1);
            EXPECT_EQ(
                S()->GetQueryValueAsString(QStringLiteral("select UFV_STAWKAVAT_TXT from UserFvPozycje")),
                QString::fromUtf8(c.stored));
            // Stored cases end here; the rest of the loop checks the refusal.
            continue;
        }
        try {
            ImportUsersFromText(o);
            ADD_FAILURE() << "imported";
        } catch (const ETextTransferRefused& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
                QStringLiteral("Wiersz 2, pole UFV_STAWKAVAT_TXT: stawka VAT")))
                << e.what();
        }
        EXPECT_EQ(count("Userdb"), 0);
    }
}

// Defaults for empty fields, short and unknown lines, computed amounts, renumbering of taken
// customer numbers, and record filtering.
TEST_F(ExportBazyDoPliku, ImportDefaultsConversionsAndClashingNumbers)
{
    // Numbers 7 and 40 are taken, which makes 40 the maximum that clashing numbers count up from.
    InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 7}, {"U_NAZWISKO", QStringLiteral("Istniejący")}});
    InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 40}, {"U_NAZWISKO", QStringLiteral("Drugi")}});
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // An "A" line before any "U" line, a short "A" line, a line too short to be a record and an
    // unknown "X" record sit among four "U" lines. Only the four subscribers count, and the odd
    // lines do not stop the import.
    const QStringList lines{
        QStringLiteral("A|Przed pierwszym U|1|szt.||23%|10,00||1||||0|"),
        QStringLiteral("U|7|Kowalski|Jan||||||||||||||||||||"),
        QStringLiteral("A|Tylko nazwa|"),
        QStringLiteral("A|Usługa 8|2|szt.||8%|108,00||1||||0|"),
        QStringLiteral("krót"),
        QStringLiteral("X|nieznany rekord|"),
        // Read as the number column reads it: "007" is 7, taken; 42 is taken by then.
        QStringLiteral("U|007|Zerowy|Adam||||||||||||||||||||"),
        QStringLiteral("U|42|Trzeci|Ewa||||||||||||||||||||"),
        QStringLiteral("U|40|Nowak|Anna||||||||||||||||||||"),
        QStringLiteral("I|||||||"),
    };
    TTextTransferOptions o = options(QStringLiteral("import.txt"));
    writeCp1250(o.FileName, lines);
    const TTextImportResult r = ImportUsersFromText(o);
    // Renumbering follows the file's order with max + 1: 7 is taken and becomes 41, "007" reads as
    // 7 and becomes 42, 42 is now taken and becomes 43, and 40 becomes 44.
    ASSERT_EQ(r.Imported, 4);
    // Who got a new number is said, and written down in the log.
    EXPECT_EQ(r.Renumbered, (QStringList{QStringLiteral("nr 7 -> 41 (Kowalski Jan)"),
                                         QStringLiteral("nr 007 -> 42 (Zerowy Adam)"),
                                         QStringLiteral("nr 42 -> 43 (Trzeci Ewa)"),
                                         QStringLiteral("nr 40 -> 44 (Nowak Anna)")}));
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral(
            "select count(*) from Log where LOG_OPIS like '%Import z pliku txt: nowy numer klienta nr 7 -> "
            "41 (Kowalski Jan)%'")),
        QStringLiteral("1"));
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select group_concat(U_NRKLIENTA order by U_INDEX) from "
                                                  "Userdb where U_NAZWISKO in ('Zerowy', 'Trzeci')")),
        QStringLiteral("42,43"));
    // Clashing numbers take max + 1 in the order of the file.
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select group_concat(U_NRKLIENTA order by U_INDEX) from "
                                                  "Userdb where U_NAZWISKO in ('Kowalski', 'Nowak')")),
        QStringLiteral("41,44"));
    // Empty fields give automatic invoices on (1) and today's date for both the added and the
    // activation date.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral(
                  "select concat_ws('|', U_AUTOMATYCZNEFAKTURY, U_DATADODANIA, U_DATAAKTYWACJI) "
                  "from Userdb where U_NAZWISKO='Kowalski'")),
              QStringLiteral("1|%1|%1").arg(today));
    auto q = S()->OpenQuery(QStringLiteral("select * from UserFvPozycje order by UFV_INDEX"));
    // The "A" line before the first "U" line had no subscriber to belong to, so only two items
    // were stored.
    ASSERT_EQ(q->RecordCount(), 2); // the item before the first subscriber is skipped
    q->First();
    auto f = [&](const char* n) { return q->FieldByName(QLatin1String(n))->AsString(); };
    // The line with only a name gets quantity 1, unit "szt.", rate "23%" and price 0.
    EXPECT_EQ(f("UFV_NAZWAUSLUGI"), QStringLiteral("Tylko nazwa"));
    EXPECT_EQ(f("UFV_ILOSC"), QStringLiteral("1"));
    EXPECT_EQ(f("UFV_JEDNMIARY"), QStringLiteral("szt."));
    EXPECT_EQ(f("UFV_STAWKAVAT_TXT"), QStringLiteral("23%"));
    EXPECT_EQ(f("UFV_CENABRUTTO"), QStringLiteral("0"));
    q->Next();
    // From price 108 at 8%: net price 108 / 1.08 = 100; with quantity 2, gross value 216, net
    // value 200 and VAT 216 - 200 = 16.
    EXPECT_EQ(f("UFV_STAWKAVAT"), QStringLiteral("1,08"));
    EXPECT_EQ(f("UFV_CENANETTO"), QStringLiteral("100"));
    EXPECT_EQ(f("UFV_WARTOSCBRUTTO"), QStringLiteral("216"));
    EXPECT_EQ(f("UFV_WARTOSCNETTO"), QStringLiteral("200"));
    EXPECT_EQ(f("UFV_KWOTAVAT"), QStringLiteral("16"));
    // The device of the second subscriber: empty address, today, not suspended.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select concat_ws('|', M_IP1, M_DATAPODLACZENIA, "
                                                        "M_CZYZAWIESZONE, M_INDEXUSER) from Mac")),
              QStringLiteral("0|%1|0|%2").arg(today).arg(r.LastUserId));

    // Unticked records stay out even when the file holds them.
    emptySubscribers();
    // Records lists the record letters to import; "TI" leaves out "A" lines even though the file
    // holds them. The subscribers are imported again, since the table was emptied.
    o.Records = QStringLiteral("TI");
    ImportUsersFromText(o);
    EXPECT_EQ(count("UserFvPozycje"), 0);
    // Only the one "I" line's device is stored; no items are.
    EXPECT_EQ(count("Mac"), 1);
}

// A refused line and a test run both leave every table as it was, and a missing file is reported,
// not thrown.
TEST_F(ExportBazyDoPliku, ImportLeavesNothingOnAnErrorOrInATestRun)
{
    // A subscriber already present makes `before` non-zero, so a rollback that removed it would
    // show up.
    InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 5}, {"U_NAZWISKO", QStringLiteral("Stały")}});
    const int before = count("Userdb");
    struct
    {
        const char* name;
        QStringList lines;
        bool write;
        const char* error;
    } cases[] = {
        {"point instead of comma",
         {QStringLiteral("U|1|A|B||||||||||||||||||||"),
          QStringLiteral("A|Usługa|1|szt.||23%|108.00||1||||0|")},
         true,
         "Wiersz 2, pole UFV_CENABRUTTO: \"108.00\" nie jest liczbą z przecinkiem dziesiętnym."},
        {"23 fields after the letter",
         {QStringLiteral("U|1|A|B||||||||||||||||||||"), QStringLiteral("U|2|C|D|||||||||||||||||||||")},
         true,
         "Wiersz 2: rekord \"U\" ma 23 pól zamiast 22."},
        {"test run", {QStringLiteral("U|1|A|B||||||||||||||||||||")}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTextTransferOptions o = options(QStringLiteral("import.txt"), c.write);
        writeCp1250(o.FileName, c.lines);
        try {
            const TTextImportResult r = ImportUsersFromText(o);
            // Only the test run may get this far; c.error is nullptr for it alone.
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(r.Imported, 1);
        } catch (const ETextTransferRefused& e) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8(c.error));
        }
        // Holds for every case: a refusal rolls back and a test run writes nothing.
        EXPECT_EQ(count("Userdb"), before);
        EXPECT_EQ(count("UserFvPozycje"), 0);
    }
    // A missing file does not throw. FileFound is false and the caller decides what to say.
    TTextTransferOptions missing = options(QStringLiteral("brak.txt"));
    EXPECT_FALSE(ImportUsersFromText(missing).FileFound);
}

// The main menu item opens the window; one export, then one test import of the same file, each
// through the window's controls.
TEST_F(ExportBazyDoPliku, TheMenuCommandOpensTheWindowThatExportsAndImports)
{
    twoSubscribers();
    TFormGlowny& f = form();
    OperatorRightsLevel = 1;
    // Only customer 101 is chosen, so the window reports one subscriber.
    MainUserIdList = QStringLiteral(" in (%1) ")
                         .arg(S()->GetQueryValueAsInteger(
                             QStringLiteral("select U_INDEX from Userdb where U_NRKLIENTA=101")));
    const QString file = m_work + QStringLiteral("/ExportOrlix.txt");
    // Replaces the file dialog. The window must open it on ExportFolder, and the same file serves
    // both the export and the import.
    TFormExportBazyDoPliku::ChooseFile = [&](bool save, const QString& folder) {
        EXPECT_EQ(folder, ExportFolder);
        return save ? file : file;
    };
    bool opened = false;
    // trigger() opens the window modally and blocks, so the checks run from a zero timer once its
    // event loop is running. If another widget is the active modal one, nothing is checked and
    // `opened` stays false.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormExportBazyDoPliku*>(QApplication::activeModalWidget());
        if (!w) return;
        opened = true;
        // Its caption in Polish, as its radio button says it.
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Eksport/import do pliku txt"));
        EXPECT_TRUE(w->Eksport()->isChecked());
        EXPECT_EQ(w->Separator()->text(), QStringLiteral("|"));
        // Exports customer 101 and expects the count in the result label.
        w->Wykonaj()->click();
        EXPECT_EQ(w->Wynik()->text(), QStringLiteral("Klientów: 1"));
        // A test import of the file just written: customer 101 still exists, so the run counts him
        // as given a new number yet stores nothing.
        w->Import()->setChecked(true);
        w->BezZapisu()->setChecked(true);
        w->Wykonaj()->click();
        // Number 101 is taken by the subscriber himself: the test run says so.
        EXPECT_EQ(w->Wynik()->text(), QStringLiteral("Klientów: 1, w tym z nowym numerem klienta: 1"));
        // Saves a picture of the window to the output folder for a person to look at.
        w->grab().save(m_out + QStringLiteral("/okno.png"));
        // Closing the window ends the modal loop, so trigger() below returns.
        w->reject();
    });
    // The caption holds a "/": the item is looked up in its menu by caption.
    QAction* item = nullptr;
    // The caption holds a "/", so the item is found by its text under the "&Opcje" menu rather
    // than through any path lookup.
    for (QAction* top : f.MainMenu1->actions())
        if (top->text() == QStringLiteral("&Opcje") && top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == QStringLiteral("Eksport/import bazy użytkowników z pliku")) item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(opened);
    // For each run the confirmation question comes first, answered yes by the hook, and then the
    // success message.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Czy zapisać dane do pliku?"),
                                    QStringLiteral("Dane zapisane poprawnie"),
                                    QStringLiteral("Czy zaimportować dane z pliku?"),
                                    QStringLiteral("Dane zaimportowane poprawnie")}));
    EXPECT_EQ(count("Userdb"), 2); // the test run kept nothing
}

// A "U" line of the 22 fields, empty but for the ones given.
QString userLine(std::initializer_list<std::pair<int, const char*>> given)
{
    QStringList f(23);
    f[0] = QStringLiteral("U");
    for (const auto& [i, v] : given)
        f[i] = QString::fromUtf8(v);
    return f.join(QLatin1Char('|')) + QLatin1Char('|');
}

TEST_F(ExportBazyDoPliku, AValueThatDoesNotFitStopsTheImportNamingLineAndFieldAndNothingStays)
{
    twoSubscribers();
    // Balances are recounted before the snapshot, so the checksums hold the recounted state.
    RecalcSaldoBazy();
    // CHECKSUM TABLE returns one row per table with its name and checksum; joining them gives one
    // string that changes if any row of the four tables is added, removed or altered.
    auto checksums = [this] {
        QStringList out;
        auto q = S()->OpenQuery(QStringLiteral("checksum table Userdb, UserdbAdd, Mac, UserFvPozycje"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString() + QLatin1Char('=') + q->Fields(1)->AsString();
        return out.join(QLatin1Char(' ')).toStdString();
    };
    const std::string before = checksums();
    const QString good = userLine({{1, "301"}, {2, "Dobry"}, {3, "Adam"}});
    struct
    {
        const char* name;
        QStringList lines;
        const char* error;
    } cases[] = {
        {"postal code too long",
         {good, userLine({{1, "302"}, {2, "Kowalski"}, {13, "00-950-123456"}})},
         "Wiersz 2, pole U_ADR_KOD: \"00-950-123456\" ma 13 znaków, pole mieści 6."},
        {"a day February has not",
         {good, userLine({{1, "302"}, {20, "2024-02-30"}})},
         "Wiersz 2, pole U_DATADODANIA: \"2024-02-30\" nie jest datą (rrrr-mm-dd): dzień 30 nie istnieje: "
         "luty 2024 ma 29 dni."},
        {"a word for a date",
         {good, userLine({{1, "302"}, {21, "jutro"}})},
         "Wiersz 2, pole U_DATAAKTYWACJI: \"jutro\" nie jest datą (rrrr-mm-dd)."},
        {"month 13",
         {good, userLine({{1, "302"}, {20, "2025-13-45"}})},
         "Wiersz 2, pole U_DATADODANIA: \"2025-13-45\" nie jest datą (rrrr-mm-dd): miesiąc 13 nie istnieje."},
        {"text for the customer number",
         {good, userLine({{1, "abc"}})},
         "Wiersz 2, pole U_NRKLIENTA: \"abc\" nie jest liczbą całkowitą."},
        {"text for the invoice flag",
         {good, userLine({{1, "302"}, {19, "x"}})},
         "Wiersz 2, pole U_AUTOMATYCZNEFAKTURY: \"x\" nie jest liczbą całkowitą."},
        {"a tariff that gives no number",
         {good, QStringLiteral("T|abc|1M|||")},
         "Wiersz 2, pole U_PASMODOWNLOADDZIENTXT: \"abc\" nie jest prędkością (np. 512k, 20M)."},
        {"an impossible connection date of a device",
         {good, QStringLiteral("I|00:11:22:33:44:55|10.0.0.2||||2024-02-30|0|")},
         "Wiersz 2, pole M_DATAPODLACZENIA: \"2024-02-30\" nie jest datą (rrrr-mm-dd): dzień 30 nie "
         "istnieje: luty 2024 ma 29 dni."},
        {"text for the active flag of an item",
         {good, QStringLiteral("A|Internet|1|szt.||23%|50,00||tak||||0|")},
         "Wiersz 2, pole UFV_CZYAKTYWNA: \"tak\" nie jest liczbą całkowitą."},
        {"a separator inside a field",
         {good, userLine({{1, "302"}, {2, "Kowal|ski"}})},
         "Wiersz 2: rekord \"U\" ma 23 pól zamiast 22."},
        {"the last line cut short",
         {good, QStringLiteral("U|302|Kowal")},
         "Wiersz 2, pole U_NAZWISKO: wiersz jest urwany, brak pól od tego miejsca."},
        {"the last line cut at a separator",
         {good, QStringLiteral("U|302|Kowalski|Jan|")},
         "Wiersz 2, pole U_TEL1: wiersz jest urwany, brak pól od tego miejsca."},
        // Tax ids and accounts through their one reader.
        {"a NIP with a wrong check digit",
         {good, userLine({{1, "302"}, {2, "Kowalski"}, {9, "526-104-08-29"}})},
         "Wiersz 2, pole U_NIP: „526-104-08-29” ma błędną cyfrę kontrolną."},
        {"a word read for a country",
         {good, userLine({{1, "302"}, {2, "Kowalski"}, {9, "REGON 123456785"}})},
         "Wiersz 2, pole U_NIP: „REGON 123456785”: „REGON” nie jest kodem kraju ani oznaczeniem numeru NIP "
         "lub VAT."},
        {"an account with a wrong check digit",
         {good, userLine({{1, "302"}, {2, "Kowalski"}, {10, "61 1090 1014 0000 0712 1981 2875"}})},
         "Wiersz 2, pole U_NRRACHUNKU1: numer rachunku „61 1090 1014 0000 0712 1981 2875” ma błędne cyfry "
         "kontrolne."},
    };
    // Each case writes the same file name, so each import reads only its own two lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTextTransferOptions o = options(QStringLiteral("import.txt"));
        writeCp1250(o.FileName, c.lines);
        try {
            ImportUsersFromText(o);
            ADD_FAILURE() << "imported";
        } catch (const ETextTransferRefused& e) {
            EXPECT_EQ(QString::fromStdString(e.what()).toStdString(), c.error);
        }
        EXPECT_EQ(checksums(), before);
    }
}

// The file's tax ids and accounts are read by the one reader: the rows keep
// the id whole (labels are no country, a foreign id keeps its code) and the
// account in its one grouped form, so another subscriber's account written
// with "PL" and without blanks is his and is not given again.
TEST_F(ExportBazyDoPliku, ImportedTaxIdsAndAccountsAreKeptAsTheOneReaderReadsThem)
{
    // Holds the account that customer 15's line repeats with "PL" and without blanks.
    InsertRow(S(), "Userdb",
              {{"U_NRKLIENTA", 1},
               {"U_NAZWISKO", QStringLiteral("Posiadacz")},
               {"U_NRRACHUNKU1", QStringLiteral("61 1090 1014 0000 0712 1981 2874")}});
    // Tax ids with a label, a foreign code or punctuation, and an account with a country code.
    // Customer 15's id has "VAT UE" and "PL" in front of the same digits as customer 11's.
    const QStringList lines{
        userLine({{1, "11"},
                  {2, "Nip"},
                  {9, "nr NIP 526-104-08-28"},
                  {10, "PL 27 1140 2004 0000 3002 0135 5387"}}),
        userLine({{1, "12"}, {2, "Austria"}, {9, "ATU12345678"}}),
        userLine({{1, "13"}, {2, "Ukraina"}, {9, "UA 1234567890"}}),
        userLine({{1, "14"}, {2, "Szwajcaria"}, {9, "CHE-123.456.789"}}),
        userLine({{1, "15"}, {2, "Cudzy"}, {9, "VAT UE PL5261040828"}, {10, "PL61109010140000071219812874"}}),
    };
    TTextTransferOptions o = options(QStringLiteral("import.txt"));
    writeCp1250(o.FileName, lines);
    const TTextImportResult r = ImportUsersFromText(o);
    ASSERT_EQ(r.Imported, 5);
    // Labels and "PL" are dropped, leaving ten digits; foreign ids keep their code and form; the
    // account keeps its grouped form without "PL". Customer 15's account is stored empty, because
    // it is customer 1's account.
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral(
            "select group_concat(concat_ws('|', U_NRKLIENTA, U_NIP, U_NRRACHUNKU1) order by U_NRKLIENTA "
            "separator ';') from Userdb where U_NRKLIENTA>1")),
        QStringLiteral("11|5261040828|27 1140 2004 0000 3002 0135 5387;12|ATU12345678|;13|UA1234567890|;"
                       "14|CHE-123.456.789|;15|5261040828|"));
    // The one account already held by another subscriber is listed as replaced; the join is shown
    // on failure.
    EXPECT_EQ(r.IdentitiesReplaced.size(), 1) << r.IdentitiesReplaced.join(QLatin1Char('|')).toStdString();
}

// A large file of "U" and "T" pairs with distinct numbers is imported whole, and nobody is
// renumbered.
TEST_F(ExportBazyDoPliku, ACleanFileOfTwentyThousandSubscribersStillImports)
{
    QStringList lines;
    for (int i = 1; i <= 20000; ++i) {
        // The number field is set by replacing "U|0|", so each line gets number i from 1 to 20000.
        lines << userLine({{1, "0"}, {2, "Nazwisko"}, {3, "Imię"}, {13, "90-001"}, {20, "2024-05-06"}})
                     .replace(QStringLiteral("U|0|"), QStringLiteral("U|%1|").arg(i));
        lines << QStringLiteral("T|20M|5M|30M|512k|");
    }
    TTextTransferOptions o = options(QStringLiteral("import20000.txt"));
    writeCp1250(o.FileName, lines);
    const TTextImportResult r = ImportUsersFromText(o);
    EXPECT_EQ(r.Imported, 20000);
    EXPECT_TRUE(r.Renumbered.isEmpty());
    // The sums count rows whose postcode and converted night upload (524288) arrived, so all 20000
    // must match.
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral(
            "select concat_ws('|', count(*), min(U_NRKLIENTA), max(U_NRKLIENTA), sum(U_ADR_KOD='90-001'), "
            "sum(U_PASMOUPLOADNOC=524288)) from Userdb")),
        QStringLiteral("20000|1|20000|20000|20000"));
}

// The same line in UTF-8 with and without its mark and in code page 1250 stores the same Polish
// texts.
TEST_F(ExportBazyDoPliku, AFileInUtf8WithOrWithoutItsMarkStoresTheSameTextsAsCodePage1250)
{
    const QString line = userLine({{1, "201"}, {2, "Łukasiewicz"}, {3, "Żaneta"}, {15, "Gdańsk"}});
    // UTF-8 encoded without a mark; the second case puts the three mark bytes in front of the same
    // bytes.
    const QByteArray utf8 = line.toUtf8() + "\r\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"UTF-8", utf8},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + utf8},
        {"code page 1250", StringToCp1250(line) + "\r\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        emptySubscribers();
        TTextTransferOptions o = options(QStringLiteral("utf8.txt"));
        // Written through QFile so the bytes, including any mark, reach the file exactly as given.
        QFile out(o.FileName);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(f.bytes);
        out.close();
        EXPECT_EQ(ImportUsersFromText(o).Imported, 1);
        EXPECT_EQ(
            S()->GetQueryValueAsString(QStringLiteral(
                "select concat_ws('|', U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_ADR_MIEJSCOWOSC) from Userdb")),
            QStringLiteral("201|Łukasiewicz|Żaneta|Gdańsk"));
    }
    // A letter of UTF-8 broken on line 2 is no code page 1250 text either:
    // the file is refused by its line, not read as "Ĺ‚".
    emptySubscribers();
    TTextTransferOptions o = options(QStringLiteral("utf8.txt"));
    QFile out(o.FileName);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(utf8 + QByteArray(utf8).replace("201", "202").replace("Gda\xC5\x84sk", "Gda\xC5sk"));
    out.close();
    try {
        ImportUsersFromText(o);
        ADD_FAILURE() << "imported";
    } catch (const ETextTransferRefused& e) {
        EXPECT_EQ(QString::fromStdString(e.what()),
                  QStringLiteral("Wiersz 2, bajty 0xC5 nie są znakiem UTF-8, w którym zapisano resztę pliku "
                                 "(plik uszkodzony lub ucięty)."));
    }
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")), 0);
}

} // namespace

// The run lets events through for its progress: "Wykonaj", "Zamknij" and Esc
// pressed meanwhile do nothing, so no second run starts inside the first one's
// transaction, and the window stays until the run has ended.
TEST_F(ExportBazyDoPliku, ASecondWykonajWhileTheRunIsOnDoesNothing)
{
    // Two subscribers to export, and 50 lines numbered 501 to 550 to import, which gives 2 + 50 =
    // 52.
    twoSubscribers();
    QStringList lines;
    for (int i = 1; i <= 50; ++i)
        lines << userLine({{1, "0"}, {2, "Nazwisko"}, {13, "90-001"}, {20, "2024-05-06"}})
                     .replace(QStringLiteral("U|0|"), QStringLiteral("U|%1|").arg(500 + i));
    const QString importFile = m_work + QStringLiteral("/import50.txt");
    writeCp1250(importFile, lines);
    const QString exportFile = m_work + QStringLiteral("/eksport.txt");
    const struct
    {
        const char* rule;
        bool exporting;
        const char* question;
        int subscribersAfter;
    } cases[] = {
        {"export", true, "Czy zapisać dane do pliku?", 2},
        {"import", false, "Czy zaimportować dane z pliku?", 52},
    };
    for (const auto& c : cases) {
        TMD::ClearRecorded();
        // A fresh window per case, shown so that isVisible() has a meaning afterwards.
        TFormExportBazyDoPliku w;
        // The same lambda serves both dialog calls, choosing the file by the case.
        TFormExportBazyDoPliku::ChooseFile = [&](bool, const QString&) {
            return c.exporting ? exportFile : importFile;
        };
        w.show();
        (c.exporting ? w.Eksport() : w.Import())->setChecked(true);
        bool runEnabled = true, closeEnabled = true, reached = false;
        // With the window as context, the timer fires only while the run processes events for its
        // progress. There it reads the buttons' state and clicks "Wykonaj", "Zamknij" and closes,
        // all of which must be ignored.
        QTimer::singleShot(0, &w, [&] {
            reached = true;
            runEnabled = w.Wykonaj()->isEnabled();
            closeEnabled = w.Zamknij()->isEnabled();
            w.Wykonaj()->click();
            w.Zamknij()->click();
            w.reject();
        });
        // click() returns only when the run has ended, so the checks below see its result.
        w.Wykonaj()->click();
        EXPECT_TRUE(reached) << c.rule;
        EXPECT_FALSE(runEnabled) << c.rule;
        EXPECT_FALSE(closeEnabled) << c.rule;
        EXPECT_TRUE(w.isVisible()) << c.rule;
        EXPECT_TRUE(w.Wykonaj()->isEnabled()) << c.rule;
        // The nested "Wykonaj" asked no second question, so the question was shown once.
        EXPECT_EQ(shown().count(QString::fromUtf8(c.question)), 1) << c.rule;
        EXPECT_EQ(count("Userdb"), c.subscribersAfter) << c.rule;
    }
}

// Every typed speed from kTypedBandwidths is imported as the day download of a new subscriber; it
// is either stored as its number or refused with the shared message.
TEST_F(ExportBazyDoPliku, TypedBandwidthOfATariffLineIsImportedAsItsNumberOrRefused)
{
    int number = 500;
    for (const TTypedBandwidth& c : kTypedBandwidths) {
        SCOPED_TRACE(c.Typed);
        // A new customer number for each case, because the tables are not emptied between cases:
        // no number clashes, and the row is found by its own number.
        const QByteArray customer = QByteArray::number(++number);
        TTextTransferOptions o = options(QStringLiteral("pasmo.txt"));
        writeCp1250(o.FileName, {userLine({{1, customer.constData()}, {2, "Pasmowy"}}),
                                 QStringLiteral("T|%1|1M|||").arg(QString::fromUtf8(c.Typed))});
        bool refused = false;
        try {
            ImportUsersFromText(o);
        } catch (const ETextTransferRefused& e) {
            refused = true;
            EXPECT_EQ(
                QString::fromStdString(e.what()),
                QStringLiteral("Wiersz 2, pole U_PASMODOWNLOADDZIENTXT: \"%1\" nie jest prędkością (np. "
                               "512k, 20M).")
                    .arg(QString::fromUtf8(c.Typed)));
        }
        // Refused exactly when the table marks the entry with kBandwidthRefused.
        EXPECT_EQ(refused, c.Bits == kBandwidthRefused);
        const QString stored = S()->GetQueryValueAsString(
            QStringLiteral("select U_PASMODOWNLOADDZIEN from Userdb where U_NRKLIENTA=:p1"), {number});
        // A refused import stores no row, so the query gives an empty string.
        EXPECT_EQ(stored, refused ? QString() : QString::number(c.Bits));
    }
}

// A NUL inside a name and a UTF-16 file are refused with their line; nothing
// of the file is stored.
TEST_F(ExportBazyDoPliku, ImportRefusesNulAndUtf16WithTheLine)
{
    const int before = count("Userdb");
    // Plain ASCII lines with CR LF, so the UTF-16 cases below encode the same text and only the
    // encoding differs.
    const QByteArray first = "U|1|Nowak|Jan||||||||||||||||||||\r\n";
    const QByteArray third = "U|3|Kos|Ewa||||||||||||||||||||\r\n";
    const QString utf16 = QString::fromLatin1(first + third);
    struct
    {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"a NUL inside a name in line 2 of 3",
         first + "U|2|Wi" + QByteArray(1, '\0') + "śniewska|Anna||||||||||||||||||||\r\n" + third,
         "Wiersz 2, znak NUL w tekście."},
        {"UTF-16 with its mark", Utf16Bytes(utf16, true),
         "Wiersz 1, plik jest zapisany w kodowaniu UTF-16; import przyjmuje pliki w kodowaniu Windows-1250 "
         "lub UTF-8."},
        {"UTF-16 without its mark", Utf16Bytes(utf16, false),
         "Wiersz 1, plik jest zapisany w kodowaniu UTF-16; import przyjmuje pliki w kodowaniu Windows-1250 "
         "lub UTF-8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTextTransferOptions o = options(QStringLiteral("obcy.txt"));
        // Written through QFile so the NUL and the UTF-16 bytes reach the file unchanged.
        QFile f(o.FileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        try {
            ImportUsersFromText(o);
            ADD_FAILURE() << "imported";
        } catch (const ETextTransferRefused& e) {
            EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(count("Userdb"), before);
    }
}

// A name code page 1250 lacks: the file goes out whole in UTF-8, which the
// import reads, and comes back as it was; never without its letters.
TEST_F(ExportBazyDoPliku, ANameCodePage1250LacksGoesOutInUtf8AndImportsBackWhole)
{
    // A Cyrillic name that code page 1250 cannot hold, with a Polish town that it can, so the
    // UTF-8 file must carry both.
    const int id = InsertRow(S(), "Userdb",
                             {{"U_NRKLIENTA", 301},
                              {"U_NAZWISKO", QStringLiteral("Шевченко")},
                              {"U_IMIE", QStringLiteral("Олена")},
                              {"U_ADR_MIEJSCOWOSC", QStringLiteral("Łódź")}});
    MainUserIdList = QStringLiteral(" in (%1) ").arg(id);
    MainUserOrderBy.clear();
    TTextTransferOptions o = options(QStringLiteral("ExportOrlix_utf8.txt"));
    // With Records emptied the export still writes the subscriber's "U" line, as the check below
    // shows.
    o.Records.clear();
    EXPECT_EQ(ExportUsersToText(o), 1);
    const QByteArray written = readAll(o.FileName);
    // The whole file is valid UTF-8, not code page 1250 with replaced letters.
    EXPECT_TRUE(QByteArrayView(written).isValidUtf8());
    // No value needs an escape: the file is the plain layout, without the mark
    // an older installation would take for a record.
    EXPECT_TRUE(QString::fromUtf8(written).startsWith(QStringLiteral("U|301|Шевченко|Олена|")))
        << written.left(60).toStdString();
    emptySubscribers();
    // The import detects UTF-8 and reads the file back.
    EXPECT_EQ(ImportUsersFromText(o).Imported, 1);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral(
                  "select concat_ws('|', U_NRKLIENTA, U_NAZWISKO, U_IMIE, U_ADR_MIEJSCOWOSC) from Userdb")),
              QStringLiteral("301|Шевченко|Олена|Łódź"));
}

// Another workstation saves a subscriber while the import runs: the number
// it took, committed or still open in its editor, is never stored again by
// the import (a virtual account is made from it).
TEST_F(ExportBazyDoPliku, ASubscriberSavedElsewhereDuringTheImportNeverSharesItsNumber)
{
    // Number 5 is taken, and the file gives 5 to both of its subscribers, so both must be
    // renumbered.
    InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 5}, {"U_NAZWISKO", QStringLiteral("Istniejący")}});
    TTextTransferOptions o = options(QStringLiteral("import_obok.txt"));
    writeCp1250(o.FileName, {userLine({{1, "5"}, {2, "Pierwszy"}}), userLine({{1, "5"}, {2, "Drugi"}})});
    const struct
    {
        const char* rule;
        bool otherCommits;
    } cases[] = {
        {"the other subscriber is saved", true},
        {"the other subscriber is still open in its editor", false},
    };
    for (const auto& c : cases) {
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_NRKLIENTA<>5"));
        // A second connection to the same database stands in for the other workstation.
        TOtherWorkstation other(QStringLiteral("importother"), DatabaseName());
        std::optional<TTransactionGuard> otherEditor;
        // For the editor case a transaction is opened on the other connection, so its insert below
        // stays uncommitted until commit().
        if (!c.otherCommits) otherEditor.emplace(other.session.get());
        bool saved = false;
        // Progress is called with the lines done. At 2 the first subscriber has taken 6, and the
        // other connection takes 7 before the import picks the next number.
        o.Progress = [&](int done, int) {
            // Before the second line: the import has given 6 and would give 7 next.
            if (done == 2 && !saved) {
                saved = true;
                other.session->ExecQuery(
                    QStringLiteral("insert into Userdb set U_NRKLIENTA=7, U_NAZWISKO='Obcy'"));
            }
            // After the last subscriber, before the balances are recounted over
            // every row: the other editor is saved by then.
            if (done == 3 && otherEditor) otherEditor->commit();
        };
        const TTextImportResult r = ImportUsersFromText(o);
        EXPECT_TRUE(saved) << c.rule;
        EXPECT_EQ(r.Imported, 2) << c.rule;
        // The import skips 7, taken by the other connection whether committed or not, and gives
        // the second subscriber 8.
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select group_concat(U_NRKLIENTA order by U_INDEX) from Userdb where "
                                     "U_NAZWISKO in ('Pierwszy', 'Drugi')")),
                  QStringLiteral("6,8"))
            << c.rule;
        // No customer number appears twice in Userdb.
        EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral(
                      "select count(*) from (select U_NRKLIENTA from Userdb group by U_NRKLIENTA having "
                      "count(*)>1) d")),
                  0)
            << c.rule;
    }
}

// Imported subscribers get their virtual account as a new one in the editor
// does: an account of their own stays, one made from a number they no longer
// carry is made again, and settings that make none name them.
TEST_F(ExportBazyDoPliku, ImportedSubscribersGetTheirVirtualAccountOrAreNamed)
{
    // Settings for making virtual account numbers; the bank number is changed per case further
    // down.
    WriteIniString(0, QStringLiteral("U_Sub_NrKlienta"), QStringLiteral("0712"));
    WriteIniString(0, QStringLiteral("U_Sub_Prefix"), QStringLiteral("0000"));
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10901014"));
    InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 5}, {"U_NAZWISKO", QStringLiteral("Istniejący")}});
    const QString own = QStringLiteral("61 1090 1014 0000 0712 1981 2874");
    const QByteArray ownUtf8 = own.toUtf8();
    // The virtual account that number 5 gives, put on a line whose number 5 is taken and will be
    // renumbered.
    const QByteArray ofFive = MakeVirtualAccountNrb(5).toUtf8();
    const struct
    {
        const char* bank;
        bool made;
    } cases[] = {{"10901014", true}, {"1234", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bank);
        S()->ExecQuery(QStringLiteral("delete from Userdb where U_NRKLIENTA<>5"));
        TTextTransferOptions o = options(QStringLiteral("import_rachunki.txt"));
        // One subscriber without an account, one with an account of its own, and one with the
        // account made from number 5.
        writeCp1250(o.FileName, {userLine({{1, "401"}, {2, "Bez"}}),
                                 userLine({{1, "402"}, {2, "Własny"}, {10, ownUtf8.constData()}}),
                                 userLine({{1, "5"}, {2, "Przeniesiony"}, {10, ofFive.constData()}})});
        WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QString::fromLatin1(c.bank));
        const TTextImportResult r = ImportUsersFromText(o);
        ASSERT_EQ(r.Imported, 3);
        const auto account = [this](const char* surname) {
            return S()->GetQueryValueAsString(
                QStringLiteral("select U_NRRACHUNKU1 from Userdb where U_NAZWISKO=:p1"),
                {QString::fromUtf8(surname)});
        };
        EXPECT_EQ(account("Własny"), own);
        if (c.made) {
            EXPECT_EQ(account("Bez"), MakeVirtualAccountNrb(401));
            // Renumbered to 403, after the two imported before it.
            EXPECT_EQ(account("Przeniesiony"), MakeVirtualAccountNrb(403));
            EXPECT_TRUE(r.AccountsMissing.isEmpty());
        } else {
            // Settings that make no account cannot tell one made from the old number either.
            EXPECT_EQ(account("Bez"), QString());
            // With settings that make no account, the account made from 5 cannot be told apart and
            // stays as it was.
            EXPECT_EQ(account("Przeniesiony"), QString::fromUtf8(ofFive));
            // Only customer 401 is listed: 402 has its own account and the third kept the one from
            // the file.
            EXPECT_EQ(r.AccountsMissing, QStringList{QStringLiteral("401")});
            EXPECT_TRUE(VirtualAccountMissingMessage(r.AccountsMissing)
                            .startsWith(QStringLiteral(
                                "Nie można utworzyć numeru rachunku wirtualnego dla klienta nr 401: ")));
        }
    }
}

// The numbers of an "A" line are read with the decimals their columns keep,
// and a last line cut at a separator is named, never imported as if whole:
// each case stops the import naming line and field, and nothing stays.
TEST_F(ExportBazyDoPliku, ItemNumbersBeyondTheirColumnsAndACutLastLineAreRefused)
{
    twoSubscribers();
    RecalcSaldoBazy();
    auto checksums = [this] {
        return S()->GetQueryValueAsString(
            QStringLiteral("select concat((select count(*) from Userdb), '|', (select count(*) from "
                           "UserFvPozycje), '|', (select count(*) from Mac))"));
    };
    const QString before = checksums();
    const QString good = userLine({{1, "301"}, {2, "Dobry"}, {3, "Adam"}});
    const struct
    {
        const char* name;
        // A line "broken" with a final break is whole; one without a break ends the file, and the
        // field where it stops is the one named.
        const char* last; // the file's second line
        bool broken;      // ends with a line break
        const char* field;
    } cases[] = {
        {"a price with three decimals", "A|Internet|1|szt.||23%|79,995||1||||0|", true, "UFV_CENABRUTTO"},
        {"a quantity with four decimals", "A|Internet|1,0005|szt.||23%|79,99||1||||0|", true, "UFV_ILOSC"},
        {"a cost with three decimals", "A|Internet|1|szt.||23%|79,99||1|||12,555|0|", true,
         "UFV_KOSZTBRUTTO"},
        {"a price with a point before three digits", "A|Internet|1|szt.||23%|79.995||1||||0|", true,
         "UFV_CENABRUTTO"},
        {"an item cut at a separator", "A|Internet|1|szt.||23%|", false, "UFV_CENABRUTTO"},
        {"an item cut before its end date", "A|Internet|1|szt.||23%|50,00||1|2025-01-01|", false,
         "UFV_DATAEND"},
        {"a device cut before its date", "I|00:11:22:33:44:55|10.0.0.2||||", false, "M_DATAPODLACZENIA"},
        {"a tariff cut at a separator", "T|20M|5M|", false, "U_PASMODOWNLOADNOCTXT"},
        // Cut within its first few characters, the line is no shorter line of an older file.
        {"an item cut within its name", "A|In", false, "UFV_NAZWAUSLUGI"},
        {"an item cut after its letter", "A|", false, "UFV_NAZWAUSLUGI"},
        {"a tariff cut within its first speed", "T|20", false, "U_PASMODOWNLOADDZIENTXT"},
        {"a device cut within its address", "I|00:", false, "M_MAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTextTransferOptions o = options(QStringLiteral("import.txt"));
        QFile f(o.FileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes are written directly so the file can end without a break.
        f.write(StringToCp1250(good + QStringLiteral("\r\n") + QString::fromUtf8(c.last) +
                               (c.broken ? QStringLiteral("\r\n") : QString())));
        f.close();
        try {
            ImportUsersFromText(o);
            ADD_FAILURE() << "imported";
        } catch (const ETextTransferRefused& e) {
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.startsWith(QStringLiteral("Wiersz 2, pole %1:").arg(QString::fromUtf8(c.field))))
                << e.what();
        }
        EXPECT_EQ(checksums(), before);
    }
    // The same lines whole, with their break, import.
    TTextTransferOptions o = options(QStringLiteral("import.txt"));
    // Written with their breaks: a quantity of 1,5 and a cost of 12,55 fit their columns, and a
    // short "A" line ended by a break is taken as an older file's shorter line.
    writeCp1250(o.FileName, {good, QStringLiteral("A|Internet|1,5|szt.||23%|79,99||1|||12,55|0|"),
                             QStringLiteral("A|Internet|1|szt.||23%|")});
    EXPECT_EQ(ImportUsersFromText(o).Imported, 1);
    // The quantity column keeps three decimals (1,5 becomes 1.500), price and cost keep two, and
    // the short line gets quantity 1 with price and cost 0.
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral(
                  "select concat(UFV_ILOSC, ' ', UFV_CENABRUTTO, ' ', UFV_KOSZTBRUTTO) from UserFvPozycje "
                  "where UFV_INDEXUSER=(select max(U_INDEX) from Userdb) order by UFV_INDEX")),
              QStringList({QStringLiteral("1.500 79.99 12.55"), QStringLiteral("1.000 0.00 0.00")}));
}

TEST_F(ExportBazyDoPliku, ACustomerNumberBelowOneOrSpelledAsNoneStopsTheImportNamingLineAndField)
{
    twoSubscribers();
    const QString before = S()->GetQueryValueAsString(
        QStringLiteral("select group_concat(U_NRKLIENTA order by U_INDEX) from Userdb"));
    const QString good = userLine({{1, "301"}, {2, "Dobry"}, {3, "Adam"}});
    // The column takes each of these; no subscriber has such a number. The
    // editor refuses "+5" at "Zapisz" too.
    const char* const numbers[] = {"0", "-5", "-2147483648", "00", "1 234", "+5", " +7 "};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        TTextTransferOptions o = options(QStringLiteral("import.txt"));
        writeCp1250(o.FileName, {good, userLine({{1, number}, {2, "Zly"}, {3, "Jan"}})});
        try {
            ImportUsersFromText(o);
            ADD_FAILURE() << "imported";
        } catch (const ETextTransferRefused& e) {
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).startsWith(QStringLiteral("Wiersz 2, pole U_NRKLIENTA: ")))
                << e.what();
        }
        EXPECT_EQ(S()->GetQueryValueAsString(
                      QStringLiteral("select group_concat(U_NRKLIENTA order by U_INDEX) from Userdb")),
                  before);
    }
    // A number of its own imports as it is.
    TTextTransferOptions o = options(QStringLiteral("import.txt"));
    // The good line alone imports with its own number, 301.
    writeCp1250(o.FileName, {good});
    EXPECT_EQ(ImportUsersFromText(o).Imported, 1);
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select U_NRKLIENTA from Userdb where U_NAZWISKO='Dobry'")),
        QStringLiteral("301"));
}

// A customer number reads in a file as the subscriber editor reads it at
// "Zapisz", in either code page the import reads: blanks around it (also
// no-break and thin ones) go, a form the editor refuses stops the import
// naming the line and the field, and nothing of the file stays.
TEST_F(ExportBazyDoPliku, ACustomerNumberReadsInEitherCodePageAsTheSubscriberEditorReadsIt)
{
    const struct
    {
        const char* number; // UTF-8
        const char* stored; // nullptr: refused
        bool inCp1250;      // code page 1250 has its characters
    } cases[] = {
        {" 007 ", "7", true},
        {"\xc2\xa0"
         "7\xc2\xa0",
         "7", true},
        {"\xe2\x80\x89"
         "07",
         "7", false},
        {"2147483647", "2147483647", true},
        {"+5", nullptr, true},
        {"1 234", nullptr, true},
        {"1\xc2\xa0"
         "234",
         nullptr, true},
        {"1\xe2\x80\x89"
         "234",
         nullptr, false},
        {"\xef\xbc\x91\xef\xbc\x92", nullptr, false},
        {"\xd9\xa1\xd9\xa2", nullptr, false},
        {"\xe2\x88\x92"
         "5",
         nullptr, false},
        {"5.0", nullptr, true},
        {"5,0", nullptr, true},
        {"1e3", nullptr, true},
        {"0x10", nullptr, true},
        {"12a", nullptr, true},
        {"-0", nullptr, true},
        {"2147483648", nullptr, true},
        {"12345678901", nullptr, true},
    };
    for (const auto& c : cases) {
        // The code page 1250 file is skipped for texts that code page cannot hold.
        for (const bool utf8 : {false, true}) {
            if (!utf8 && !c.inCp1250) continue;
            SCOPED_TRACE(std::string(c.number) + (utf8 ? " UTF-8" : " 1250"));
            // All subscribers are removed so no number is taken and the stored number is the one
            // read.
            S()->ExecQuery(QStringLiteral("delete from Userdb"));
            TTextTransferOptions o = options(QStringLiteral("import.txt"));
            const QString line = userLine({{1, c.number}, {2, "Łęcki"}, {3, "Jan"}});
            if (utf8) {
                QFile f(o.FileName);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // UTF-8 written without a mark, with the line's break.
                f.write((line + QStringLiteral("\r\n")).toUtf8());
            } else {
                writeCp1250(o.FileName, {line});
            }
            try {
                const TTextImportResult r = ImportUsersFromText(o);
                EXPECT_NE(c.stored, nullptr) << "imported";
                EXPECT_EQ(r.Imported, 1);
                EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select group_concat(U_NRKLIENTA) from "
                                                                    "Userdb where U_NAZWISKO='Łęcki'")),
                          QString::fromLatin1(c.stored ? c.stored : ""));
            } catch (const ETextTransferRefused& e) {
                EXPECT_EQ(c.stored, nullptr) << e.what();
                EXPECT_TRUE(
                    QString::fromUtf8(e.what()).startsWith(QStringLiteral("Wiersz 1, pole U_NRKLIENTA: ")))
                    << e.what();
                EXPECT_EQ(count("Userdb"), 0);
            }
        }
    }
}

// Once a subscriber has 2147483647, the column's last number, a taken number
// is renumbered to the lowest free one: never to one past the column, which
// the server would store as the last one a second time.
TEST_F(ExportBazyDoPliku, ATakenNumberAfterTheColumnsLastOneTakesTheLowestFreeNumber)
{
    // The column's last number 2147483647 is taken, together with 1 and 3, so max + 1 would fall
    // outside the column.
    for (const int number : {2147483647, 1, 3})
        InsertRow(S(), "Userdb", {{"U_NRKLIENTA", number}, {"U_NAZWISKO", QStringLiteral("Stary")}});
    TTextTransferOptions o = options(QStringLiteral("import.txt"));
    writeCp1250(o.FileName, {userLine({{1, "3"}, {2, "Kowalski"}, {3, "Jan"}}),
                             userLine({{1, "2147483647"}, {2, "Nowak"}, {3, "Anna"}})});
    // 3 is taken and gets the lowest free number, 2. 2147483647 is taken and gets the next free
    // one, 4, since 1, 2 and 3 are taken by then.
    const TTextImportResult r = ImportUsersFromText(o);
    EXPECT_EQ(r.Imported, 2);
    EXPECT_EQ(r.Renumbered, (QStringList{QStringLiteral("nr 3 -> 2 (Kowalski Jan)"),
                                         QStringLiteral("nr 2147483647 -> 4 (Nowak Anna)")}));
    EXPECT_EQ(S()->GetQueryValueAsString(
                  QStringLiteral("select group_concat(U_NRKLIENTA order by U_NRKLIENTA) from Userdb")),
              QStringLiteral("1,2,3,4,2147483647"));
}

// A row the server refuses by a key of the installation (here one MAC per
// device) stops the import by its line and field in Polish; the statement
// is not shown, it is kept in the activity log, and nothing of the file stays.
TEST_F(ExportBazyDoPliku, ARowTheServersKeyRefusesIsToldByLineFieldAndValueWithTheStatementInTheLog)
{
    // A unique key on M_MAC exists only for this test. The TDropKey destructor removes it however
    // the test ends.
    S()->ExecQuery(QStringLiteral("create unique index UQ_TEST_M_MAC on Mac (M_MAC)"));
    struct TDropKey
    {
        TDedicatedSession* s;
        ~TDropKey() { s->ExecQuery(QStringLiteral("drop index UQ_TEST_M_MAC on Mac")); }
    } dropKey{S()};
    const QString file = m_work + QStringLiteral("/import.txt");
    writeCp1250(file, {userLine({{1, "301"}, {2, "Dobry"}, {3, "Adam"}}),
                       QStringLiteral("I|00:11:22:33:44:55|10.0.0.2||||2024-02-01|0|"),
                       userLine({{1, "302"}, {2, "Drugi"}, {3, "Jan"}}),
                       QStringLiteral("I|00:11:22:33:44:55|10.0.0.3||||2024-02-01|0|")});
    // Run through the window so that the messages are shown and recorded, not thrown to the test.
    TFormExportBazyDoPliku::ChooseFile = [&](bool, const QString&) { return file; };
    TFormExportBazyDoPliku w;
    w.Import()->setChecked(true);
    w.Wykonaj()->click();
    const QString told =
        QStringLiteral("Wiersz 4, pole M_MAC: wartość „00:11:22:33:44:55” jest już zapisana w "
                       "innym wierszu bazy, a pole przyjmuje każdą wartość tylko raz "
                       "(szczegóły w logu programu).");
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Czy zaimportować dane z pliku?"), told,
                                    QStringLiteral("Błąd podczas importu danych")}));
    EXPECT_EQ(count("Userdb"), 0);
    EXPECT_EQ(count("Mac"), 0);
    // The statement, in parts of a log row each, read back whole.
    QString logged;
    // The log row is split into parts, each with the prefix up to "): " and a closing " (...)".
    // The text between them is cut out of every part and joined to rebuild the statement.
    for (const QString& row :
         S()->GetQueryValuesAsList(QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like '%Import z "
                                                  "pliku txt: wiersz 4 (%' order by LOG_INDEX"))) {
        const qsizetype from = row.indexOf(QStringLiteral("): ")) + 3;
        logged += row.mid(from, row.lastIndexOf(QStringLiteral(" (")) - from);
    }
    // The rebuilt text holds both the server's duplicate message and the insert that caused it.
    EXPECT_TRUE(logged.contains(QStringLiteral("Duplicate entry '00:11:22:33:44:55'")) &&
                logged.contains(QStringLiteral("insert Mac (M_MAC, M_IP")))
        << logged.toStdString();
}

// A refused value with quotes, a line break and some hundred characters, by
// an operator with a long login on a line far down: the message still names
// the field, and every part of the statement reaches the log whole, its row
// not cut at the log's 255 characters.
TEST_F(ExportBazyDoPliku, ALongRefusedValueIsToldByItsFieldAndItsStatementReachesTheLogWhole)
{
    // A unique key on the first 200 characters of U_UWAGI, so two notes alike in those characters
    // clash.
    S()->ExecQuery(QStringLiteral("create unique index UQ_TEST_U_UWAGI on Userdb (U_UWAGI(200))"));
    struct TDropKey
    {
        TDedicatedSession* s;
        ~TDropKey() { s->ExecQuery(QStringLiteral("drop index UQ_TEST_U_UWAGI on Userdb")); }
    } dropKey{S()};
    const QString savedLogin = OperatorLogin;
    // A 50-character login makes each log row's fixed part longer, leaving less room for the
    // statement within the row.
    OperatorLogin = QString(50, QLatin1Char('o'));
    const auto restore = qScopeGuard([&] { OperatorLogin = savedLogin; });
    // Quotes, a backslash and "n" (read as a break because the file starts with an "E" line), and
    // 200 more characters.
    const QString note = QStringLiteral("O'Brien \"Kowal\"\\nklatka B ") + QString(200, QLatin1Char('x'));
    // Builds a "U" line with the given number and note, replacing fields 1 and 22 after splitting
    // userLine's output.
    const auto line = [](int number, const QString& uwagi) {
        QStringList f = userLine({{2, "Nowy"}, {3, "Jan"}}).split(QLatin1Char('|'));
        f[1] = QString::number(number);
        f[22] = uwagi;
        return f.join(QLatin1Char('|'));
    };
    QStringList lines{QStringLiteral("E|1|")};
    // 1200 distinct lines after the "E" line push the two clashing lines to 1202 and 1203, and
    // 1203 is refused.
    for (int n = 1; n <= 1200; ++n)
        lines << line(n + 1000, QStringLiteral("uwaga %1").arg(n));
    lines << line(1, note) << line(2, note);
    const QString file = m_work + QStringLiteral("/import.txt");
    writeCp1250(file, lines);
    TFormExportBazyDoPliku::ChooseFile = [&](bool, const QString&) { return file; };
    TFormExportBazyDoPliku w;
    w.Import()->setChecked(true);
    w.Wykonaj()->click();
    const QStringList told = shown();
    ASSERT_EQ(told.size(), 3) << told.join(QStringLiteral(" || ")).toStdString();
    // The message quotes the value with its break already read from the escape.
    EXPECT_TRUE(
        told[1].startsWith(QStringLiteral("Wiersz 1203, pole U_UWAGI: wartość „O'Brien \"Kowal\"\nklatka B")))
        << told[1].toStdString();
    EXPECT_EQ(count("Userdb"), 0);
    const QStringList rows =
        S()->GetQueryValuesAsList(QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like '%Import z "
                                                 "pliku txt: wiersz 1203 (%' order by LOG_INDEX"));
    ASSERT_FALSE(rows.isEmpty());
    QString logged;
    for (const QString& row : rows) {
        // Every part ends with ")", so none was cut at the log column's length.
        EXPECT_TRUE(row.endsWith(QLatin1Char(')'))) << "cut: " << row.toStdString();
        const qsizetype from = row.indexOf(QStringLiteral("): ")) + 3;
        logged += row.mid(from, row.lastIndexOf(QStringLiteral(" (")) - from);
    }
    EXPECT_TRUE(logged.contains(QStringLiteral("Duplicate entry 'O'Brien")) &&
                logged.contains(QStringLiteral("insert Userdb (U_NRKLIENTA")) &&
                logged.contains(QStringLiteral("for key 'UQ_TEST_U_UWAGI'")))
        << logged.toStdString();
}

// The server keeps a limited number of prepared statements for all its
// connections: an import lets go of its own, whether it stores its rows or
// a line is refused.
TEST_F(ExportBazyDoPliku, AnImportLeavesNoStatementOnTheServerStoredOrRefused)
{
    // Global status counts prepared statements of all connections, so any statement left by the
    // import raises it.
    const auto held = [&] {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS "
                           "where VARIABLE_NAME='PREPARED_STMT_COUNT'"));
    };
    const int before = held();
    const QString file = m_work + QStringLiteral("/import.txt");
    TTextTransferOptions in = options(QString());
    in.FileName = file;
    writeCp1250(file,
                {userLine({{1, "301"}, {2, "Dobry"}, {3, "Adam"}}), QStringLiteral("T|20M|5M|30M|512k|"),
                 QStringLiteral("A|Internet|1|szt.||23%|59,99||1|2024-06-01||0,00|0|"),
                 QStringLiteral("I|00:11:22:33:44:55|10.0.0.2||||2024-02-01|0|")});
    // Three imports in a row: a statement left open by each would raise the count round after
    // round.
    for (int round = 0; round < 3; ++round) {
        emptySubscribers();
        EXPECT_EQ(ImportUsersFromText(in).Imported, 1);
        EXPECT_EQ(held(), before);
    }
    // The second device of the same address is refused by the table's key.
    S()->ExecQuery(QStringLiteral("create unique index UQ_TEST_M_MAC on Mac (M_MAC)"));
    // The key is dropped by the guard even when an EXPECT above has failed.
    const auto dropKey =
        qScopeGuard([&] { S()->ExecQuery(QStringLiteral("drop index UQ_TEST_M_MAC on Mac")); });
    emptySubscribers();
    writeCp1250(file, {userLine({{1, "301"}, {2, "Dobry"}, {3, "Adam"}}),
                       QStringLiteral("I|00:11:22:33:44:55|10.0.0.2||||2024-02-01|0|"),
                       QStringLiteral("I|00:11:22:33:44:55|10.0.0.3||||2024-02-01|0|")});
    // The second device is refused, and the statements prepared up to that point must be let go as
    // well.
    EXPECT_THROW(ImportUsersFromText(in), ETextTransferRefused);
    EXPECT_EQ(held(), before);
    EXPECT_EQ(count("Userdb"), 0);
}

// A server that keeps no more statements (others hold its limit) still takes
// the import: the lines go as statement texts.
TEST_F(ExportBazyDoPliku, AnImportRunsWhenTheServerKeepsNoMoreStatements)
{
    // A limit of 0 makes every prepare fail. The guard restores the server's limit, which is
    // global and shared with other connections.
    const int limit = S()->GetQueryValueAsInteger(QStringLiteral("select @@global.max_prepared_stmt_count"));
    S()->ExecQuery(QStringLiteral("set global max_prepared_stmt_count=0"));
    const auto restore = qScopeGuard(
        [&] { S()->ExecQuery(QStringLiteral("set global max_prepared_stmt_count=%1").arg(limit)); });
    const QString file = m_work + QStringLiteral("/import.txt");
    writeCp1250(file,
                {userLine({{1, "301"}, {2, "Dobry"}, {3, "Adam"}}), QStringLiteral("T|20M|5M|30M|512k|"),
                 QStringLiteral("A|Internet|1|szt.||23%|59,99||1|2024-06-01||0,00|0|"),
                 QStringLiteral("I|00:11:22:33:44:55|10.0.0.2||||2024-02-01|0|")});
    TTextTransferOptions in = options(QString());
    in.FileName = file;
    // With no prepared statements the import still stores the subscriber, the item, the device and
    // the converted tariff.
    EXPECT_EQ(ImportUsersFromText(in).Imported, 1);
    EXPECT_EQ(count("UserFvPozycje"), 1);
    EXPECT_EQ(count("Mac"), 1);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select U_PASMOUPLOADNOC from Userdb")),
              QStringLiteral("524288"));
}

// The connection killed in the middle of an import (a server restart, an
// administrator): the import ends as a lost connection, which closes the
// program, not as a line the server refused.
TEST_F(ExportBazyDoPliku, AConnectionKilledDuringTheImportEndsItAsALostConnection)
{
    // 40 subscribers, each with a "T" line, so the kill at progress 30 comes mid-import.
    QStringList lines;
    for (int n = 1; n <= 40; ++n) {
        QStringList f = userLine({{2, "Nowy"}, {3, "Jan"}}).split(QLatin1Char('|'));
        f[1] = QString::number(n + 500);
        lines << f.join(QLatin1Char('|')) << QStringLiteral("T|20M|5M|30M|512k|");
    }
    const QString file = m_work + QStringLiteral("/import.txt");
    writeCp1250(file, lines);
    TTextTransferOptions in = options(QString());
    in.FileName = file;
    TOtherWorkstation other(QStringLiteral("ZABIJA"), DatabaseName());
    // The server's id for this session's connection, which KILL CONNECTION on the other connection
    // uses.
    const unsigned long id = S()->Database()->ServerThreadId();
    bool killed = false;
    in.Progress = [&](int done, int) {
        if (done == 30 && !killed) {
            killed = true;
            other.session->ExecQuery(QStringLiteral("KILL CONNECTION %1").arg(id));
        }
    };
    // An EDatabaseError is kept for checking; any other exception, including a line refusal, is a
    // failure.
    std::optional<EDatabaseError> lost;
    try {
        ImportUsersFromText(in);
    } catch (const EDatabaseError& e) {
        lost = e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a lost connection: " << e.what();
    }
    ASSERT_TRUE(killed);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(IsConnectionLostError(*lost)) << lost->Message().toStdString();
    // The killed connection is reopened so the count can run. Nothing of the import stays, since
    // its transaction ended with the connection.
    S()->Database()->Close();
    S()->Database()->Open();
    EXPECT_EQ(count("Userdb"), 0);
}
