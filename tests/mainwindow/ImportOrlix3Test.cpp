// Taking over a previous-generation database from its export files: the
// mapping and opening balances on a small folder of such files, a failure
// that changes nothing, and the menu command ending the program.
#include "mainwindow/ImportOrlix3.h"
#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/FolderyProgramu.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/OperatorCallbacks.h"
#include "core/ProgramExit.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/forms/Glowny.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace {

// Source folder of the export files. Tests edit only their copy, so each case can restore a file
// from here.
const QString kFixture = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/eksport_q4/");

// Each test gets a fresh copy of the export files under the user data folder. Every message box is
// answered with m_answer and recorded, and the program's end is caught in m_exitCode instead of
// stopping the process.
class ImportOrlix3 : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // After a fatal failure in the base setup the desk is unusable, so nothing more is
        // prepared.
        if (HasFatalFailure()) return;
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        TMD::ClearRecorded();
        m_folder = UserDataFolder() + QStringLiteral("EKSPORT_Q4/");
        // Removing the folder first drops files an earlier test left or edited, so every test
        // starts from exactly the fixture.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        for (const QString& f : QDir(kFixture).entryList(QDir::Files))
            QFile::copy(kFixture + f, m_folder + f);
        // The terminator only stores the code, and -1 means it was never called. ProgramClosing is
        // reset here and in TearDown so a test that ends the program does not leave the flag set
        // for the next one.
        SetProgramTerminator([this](int code) { m_exitCode = code; });
        ProgramClosing = false;
    }
    void TearDown() override
    {
        ProgramClosing = false;
        TMD::ClearTestHook();
        TMD::ClearRecorded();
        MainWindowDesk::TearDown();
    }

    QString value(const QString& sql) { return S()->GetQueryValueAsString(sql); }
    // The table name is pasted into the SQL as text and is only ever given as a literal.
    int count(const char* table)
    {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
    }
    // The log, kept in the test output as the run left it.
    QString keepLog(const QString& name)
    {
        // The old copy is removed first because QFile::copy does not overwrite an existing file.
        // The log is read as CP1250, and the result is empty if it cannot be opened.
        const QString out = TestOutputDir(QStringLiteral("txt-transfer")) + QLatin1Char('/') + name;
        QFile::remove(out);
        QFile::copy(m_folder + QStringLiteral("_import_log.txt"), out);
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? Cp1250ToString(f.readAll()) : QString();
    }
    // Texts of all recorded message boxes, in the order they were shown.
    QStringList shown() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }

    // Answer given to every message box unless a test installs its own hook.
    int m_answer = mrYes;
    int m_exitCode = -1;
    QString m_folder;
};

// Runs the import once on the untouched fixture and checks each target table and the log.
TEST_F(ImportOrlix3, FilesBecomeTablesAndOldBalancesBecomeDemandsAndPayments)
{
    ASSERT_TRUE(RunImportPreviousGeneration(m_folder));
    // The import dates demands and payments from the real current day, so the expected texts are
    // built from today, yesterday and today plus 21 days.
    const QDate today = QDate::currentDate();
    const QString t = today.toString(Qt::ISODate), y = today.addDays(-1).toString(Qt::ISODate),
                  in21 = today.addDays(21).toString(Qt::ISODate);

    // Contracts: the line count gives the number, skipped lines included.
    EXPECT_EQ(
        value(QStringLiteral("select group_concat(concat(UM_NUMER, '/', UM_INDEX, '/', UM_NUMERTXT) order by "
                             "UM_NUMER) from Umowy")),
        QStringLiteral("1000000001/-1/U/1/2020 (Q3),1000000003/-3/U/3/2020 (Q3)"));
    // Template: 12,5 x 2 at 23; an item worth nothing is dropped.
    EXPECT_EQ(value(QStringLiteral("select concat_ws('|', UFV_STAWKAVAT, UFV_WARTOSCBRUTTO, UFV_CENANETTO, "
                                   "count(*)) from UserFvPozycje")),
              QStringLiteral("1.23|25.00|10.16|1"));
    // Six payment forms in exactly this index order.
    EXPECT_EQ(value(QStringLiteral("select group_concat(FP_NAZWA order by FP_INDEX separator '|') from "
                                   "FormyPlatnosci")),
              QStringLiteral("gotówka|przelew|przedpłata|przelew 7 dni|przelew 14 dni|przelew 21 dni"));
    // Devices: names become keys, bandwidth in thousands, interface from field 40.
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', M_PASMOUPLOADDZIEN, M_PASMOUPLOADDZIENTXT, "
                             "M_PASMODOWNLOADDZIEN, M_INDEXINTERFACE, M_INDEXTYPURZADZENIA, M_INDEXTYPLACZA, "
                             "M_INDEXRODZAJ, ifnull(M_PORT, 'null')) from Mac")),
        QStringLiteral("512000|%1|2048000|3|2|1|1|null")
            .arg(BandwidthNumberToText(QStringLiteral("512000"))));
    // The infrastructure notes keep their CRLF line breaks.
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', INF_INDEXTYPURZADZENIA, INF_UWAGI) from Infrastruktura")),
        QStringLiteral("1|Wieża ciśnień\r\nklucz u sołtysa\r\n"));
    // Subscribers with their notes, correspondence and past reminders cleared.
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', U_NRKLIENTA, U_ADR_POCZTA, U_UWAGI, U_KOR_NAZWA, "
                             "U_TERMINARZDATA, U_PASMODOWNLOADDZIENTXT) from Userdb where U_INDEX=1")),
        QStringLiteral("1|Łódź|Klient od 2010\r\npłaci gotówką\r\n|Jan Kowalski\r\nskr. pocztowa 12\r\n|"
                       "0000-00-00|%1")
            .arg(BandwidthNumberToText(QStringLiteral("10240"))));
    // Monthly 3 x 50: 50 due in 21 days and 100 dated yesterday.
    EXPECT_EQ(
        value(QStringLiteral("select group_concat(concat(PZ_KWOTADOZAPLATY, '@', PZ_DATAWYSTAWIENIA, '>', "
                             "PZ_DATAPLATNOSCI) order by PZ_INDEX) from Pz where PZ_INDEXUSER=1")),
        QStringLiteral("50.00@%1>%2,100.00@%3>%3").arg(t, in21, y));
    // Balance mode: overdue 40 and balance -100 give 40 and 60.
    EXPECT_EQ(value(QStringLiteral("select group_concat(PZ_KWOTADOZAPLATY order by PZ_INDEX) from Pz where "
                                   "PZ_INDEXUSER=2")),
              QStringLiteral("40.00,60.00"));
    // The payment number reads 1/month/year of today. QDate::month gives an int, so there is no
    // leading zero.
    EXPECT_EQ(
        value(QStringLiteral("select concat_ws('|', O_KWOTA, O_DATAWPLATY, O_NUMERTXT) from Oplaty where "
                             "O_INDEXUSER=3")),
        QStringLiteral("30.00|%1|1/%2/%3").arg(t).arg(today.month()).arg(today.year()));
    // Four demand items across all imported subscribers.
    EXPECT_EQ(count("PzPozycje"), 4);
    EXPECT_EQ(value(QStringLiteral("select PZ_NAZWISKO from Pz where PZ_INDEXUSER=2 limit 1")),
              QStringLiteral("Nowak"));
    // The history tables get no rows from the import.
    EXPECT_EQ(count("Oplaty_hist"), 0);
    EXPECT_EQ(count("Mac_hist"), 0);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("SaldoZalegleData"), QString()), t);
    // The log names each imported file by a backslash path under the export folder and has no
    // entry for the services file. It records the opening balance of ID 2 and ends with the
    // closing line.
    const QString log = keepLog(QStringLiteral("udany_import_log.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral(" Import: \\EKSPORT_Q4\\eksport_q4Umowy.txt")));
    EXPECT_FALSE(log.contains(QStringLiteral("eksport_q4Uslugi.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral(" Zapis BO salda dla ID: 2")));
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral(" Import: Koniec")));
}

// A missing groups file must make the run fail while leaving every existing table as it was.
TEST_F(ImportOrlix3, AMissingFileChangesNothingAndTheLogNamesTheRecord)
{
    // Rows already in three tables act as markers; after the failure each must still hold its old
    // value.
    InsertRow(S(), "Grupy", {{"GR_INDEX", 9}, {"GR_NAZWA", QStringLiteral("Stara grupa")}});
    InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 500}, {"U_NAZWISKO", QStringLiteral("Dotychczasowy")}});
    InsertRow(S(), "Uslugi", {{"USL_NAZWAUSLUGI", QStringLiteral("Stara usługa")}});
    const int contracts = count("Umowy"), items = count("UserFvPozycje");
    QFile::remove(m_folder + QStringLiteral("eksport_q4Grupy.txt"));
    // A missing file is reported by a thrown exception, not by a false result.
    EXPECT_ANY_THROW(RunImportPreviousGeneration(m_folder));
    EXPECT_EQ(value(QStringLiteral("select GR_NAZWA from Grupy")), QStringLiteral("Stara grupa"));
    EXPECT_EQ(value(QStringLiteral("select U_NAZWISKO from Userdb")), QStringLiteral("Dotychczasowy"));
    EXPECT_EQ(value(QStringLiteral("select USL_NAZWAUSLUGI from Uslugi")), QStringLiteral("Stara usługa"));
    EXPECT_EQ(count("Umowy"), contracts);
    EXPECT_EQ(count("UserFvPozycje"), items);
    const QString log = keepLog(QStringLiteral("nieudany_import_log.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral(" Import: Błąd P[1]= ")));
    EXPECT_TRUE(log.contains(QStringLiteral(" Import: \\EKSPORT_Q4\\eksport_q4Grupy.txt")));
    // The staging tables are gone: once the file is back the run goes through.
    QFile::copy(kFixture + QStringLiteral("eksport_q4Grupy.txt"),
                m_folder + QStringLiteral("eksport_q4Grupy.txt"));
    // A second run on the same folder must now succeed, ending with two groups.
    EXPECT_TRUE(RunImportPreviousGeneration(m_folder));
    EXPECT_EQ(count("Grupy"), 2);
}

// Runs the menu command twice on a folder found in two places, then once with no folder at all.
TEST_F(ImportOrlix3, TheMenuCommandAsksArchivesOnRequestAndEndsTheProgram)
{
    TFormGlowny& f = form();
    OperatorRightsLevel = 1;
    // Yes to the import, no to the archive.
    int asked = 0;
    // The second question is answered No and all others Yes. The counter is reset before the later
    // run.
    TMD::SetTestHook([&asked](const TMD::Shown&) { return ++asked == 2 ? int(mrNo) : int(mrYes); });
    f.MenuAction(QStringLiteral("&Opcje/Funkcje pomocnicze/Techniczne/Import baz z Orlix3"))->trigger();
    // The command ends the program with code 11 and sets ProgramClosing.
    EXPECT_EQ(m_exitCode, 11);
    EXPECT_TRUE(ProgramClosing);
    const QStringList texts = shown();
    // Three messages: the import question first and the success report third. The second is the
    // archive question answered No.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Czy chcesz zaimpotrować bazy")));
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("  Dane zostały pomyślnie zaimportowane.")));
    // Exactly one log entry reports the successful import, and none of the matching entries is a
    // failure report.
    EXPECT_EQ(value(QStringLiteral(
                  "select count(*) from Log where LOG_OPIS like '%Udany import danych z plików ORLIX3%' "
                  "and LOG_OPIS not like '%Nieudany%'")),
              QStringLiteral("1"));

    EXPECT_TRUE(QFile::exists(m_folder + QStringLiteral("_import_log.txt")));

    // Files an administrator put beside the program are read there; the
    // log goes to the export folder, never into the program folder.
    QFile::remove(m_folder + QStringLiteral("_import_log.txt"));
    // The export folder is moved beside the program, so the command has to find it there.
    const QString besideProgram = ProgramFolder() + QStringLiteral("EKSPORT_Q4");
    ASSERT_TRUE(QDir().rename(m_folder, besideProgram));
    // Any older log in the export folder is removed, so a log found there afterwards comes from
    // this run.
    QFile::remove(ExportFolder + QStringLiteral("_import_log.txt"));
    m_exitCode = -1;
    ProgramClosing = false;
    asked = 0;
    TMD::ClearRecorded();
    f.MenuAction(QStringLiteral("&Opcje/Funkcje pomocnicze/Techniczne/Import baz z Orlix3"))->trigger();
    // On failure, the shown texts are printed with the code.
    EXPECT_EQ(m_exitCode, 11) << shown().join('|').toStdString();
    EXPECT_TRUE(QFile::exists(ExportFolder + QStringLiteral("_import_log.txt")));
    EXPECT_FALSE(QFile::exists(besideProgram + QStringLiteral("/_import_log.txt")));

    // Without the folder nothing happens but the message.
    QDir(besideProgram).removeRecursively();
    m_exitCode = -1;
    TMD::ClearRecorded();
    TMD::SetTestHook([](const TMD::Shown&) { return int(mrYes); });
    f.MenuAction(QStringLiteral("&Opcje/Funkcje pomocnicze/Techniczne/Import baz z Orlix3"))->trigger();
    EXPECT_EQ(m_exitCode, -1);
    EXPECT_EQ(shown().value(1),
              QStringLiteral("Nie odnaleziono katalogu ") + UserDataFolder() + QStringLiteral("EKSPORT_Q4"));
}

// Each case breaks one value in one file. The run must fail with an exact message, leave the same
// checksums and write that message to its log.
TEST_F(ImportOrlix3, AValueThatDoesNotFitStopsTheRunNamingFileLineAndFieldAndNothingStays)
{
    InsertRow(S(), "Userdb", {{"U_NRKLIENTA", 500}, {"U_NAZWISKO", QStringLiteral("Dotychczasowy")}});
    InsertRow(S(), "Grupy", {{"GR_INDEX", 9}, {"GR_NAZWA", QStringLiteral("Stara grupa")}});
    // CHECKSUM TABLE over every table the import writes, joined as name=value pairs. An equal
    // string before and after a case shows the failed run left all of them as they were.
    auto checksums = [this] {
        QStringList out;
        auto q = S()->OpenQuery(QStringLiteral(
            "checksum table Userdb, UserdbAdd, Mac, UserFvPozycje, Umowy, Grupy, Uslugi, Pz, Oplaty"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString() + QLatin1Char('=') + q->Fields(1)->AsString();
        return out.join(QLatin1Char(' ')).toStdString();
    };
    const std::string before = checksums();
    // Each case gives the bytes to find in the file, their replacement and the exact error text
    // expected.
    struct
    {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {"postal code too long", "eksport_q4.txt", "1|90-001|", "1|00-950-123456|",
         "Plik eksport_q4.txt, wiersz 1, pole U_ADR_KOD: \"00-950-123456\" ma 13 znaków, pole mieści 6."},
        {"a day February has not", "eksport_q4.txt", "|2020-01-10|3|50|", "|2024-02-30|3|50|",
         "Plik eksport_q4.txt, wiersz 1, pole U_DATAAKTYWACJI: \"2024-02-30\" nie jest datą (rrrr-mm-dd): "
         "dzień 30 nie istnieje: luty 2024 ma 29 dni."},
        {"text for a number", "eksport_q4.txt", "\n2|90-001|", "\nabc|90-001|",
         "Plik eksport_q4.txt, wiersz 2, pole U_INDEX: \"abc\" nie jest liczbą całkowitą."},
        // The record's number is the subscriber's customer number, one or more as the editor takes it.
        {"a record number below one", "eksport_q4.txt", "\n2|90-001|", "\n0|90-001|",
         "Plik eksport_q4.txt, wiersz 2, pole U_NRKLIENTA: Nr klienta: 0 jest poza zakresem 1..2147483647."},
        {"a negative record number", "eksport_q4.txt", "\n2|90-001|", "\n-2|90-001|",
         "Plik eksport_q4.txt, wiersz 2, pole U_NRKLIENTA: Nr klienta: -2 jest poza zakresem 1..2147483647."},
        {"a record number with a plus sign", "eksport_q4.txt", "\n2|90-001|", "\n+2|90-001|",
         "Plik eksport_q4.txt, wiersz 2, pole U_NRKLIENTA: Nr klienta: „+2” nie jest liczbą całkowitą."},
        {"a separator inside a field", "eksport_q4.txt", "|Kowalski|", "|Kowal|ski|",
         "Plik eksport_q4.txt, wiersz 1, pól 53 zamiast 52: znak \"|\" w wartości."},
        {"the last line cut short", "eksport_q4.txt", "|30|1|2020-01-10|||\r\n",
         "|30|1|2020-01-10|||\r\n4|90-001|||0000-00-00|0|600",
         "Plik eksport_q4.txt, wiersz 4, urwany: pól 6 zamiast 52."},
        {"an impossible connection date", "eksport_q4Mac.txt", "7|2021-04-01|", "7|2021-04-31|",
         "Plik eksport_q4Mac.txt, wiersz 1, pole M_DATAPODLACZENIA: \"2021-04-31\" nie jest datą "
         "(rrrr-mm-dd): dzień 31 nie istnieje: kwiecień 2021 ma 30 dni."},
        {"text for bandwidth", "eksport_q4Mac.txt", "|0|512|", "|0|512k|",
         "Plik eksport_q4Mac.txt, wiersz 1, pole M_PASMOUPLOADDZIEN: '512k' nie jest poprawną liczbą: „k” "
         "nie "
         "jest cyfrą."},
        // The old program counted speeds in thousands: a sign or a speed past the column is no speed.
        {"a signed bandwidth", "eksport_q4Mac.txt", "|0|512|", "|0|+512|",
         "Plik eksport_q4Mac.txt, wiersz 1, pole M_PASMOUPLOADDZIEN: '+512' nie jest poprawną liczbą: znak "
         "„+” "
         "jest tu niedozwolony."},
        {"a price with a point", "eksport_q4Szablon.txt", "|12,5|", "|12.5|",
         "Plik eksport_q4Szablon.txt, wiersz 1, pole UFV_CENABRUTTO: '12.5' nie jest poprawną kwotą: "
         "separatorem dziesiętnym jest „,”."},
        {"a template price of three decimals", "eksport_q4Szablon.txt", "|12,5|", "|79,995|",
         "Plik eksport_q4Szablon.txt, wiersz 1, pole UFV_CENABRUTTO: '79,995' nie jest poprawną kwotą: "
         "więcej "
         "niż 2 miejsca po przecinku."},
        {"a template price past the money column", "eksport_q4Szablon.txt", "|12,5|", "|123456789012345|",
         "Plik eksport_q4Szablon.txt, wiersz 1, pole UFV_CENABRUTTO: '123456789012345' nie jest poprawną "
         "kwotą: liczba jest zbyt duża."},
        {"a service price of three decimals", "eksport_q4Uslugi.txt", "|50.00|", "|79.995|",
         "Plik eksport_q4Uslugi.txt, wiersz 1, pole USL_CENABRUTTO: '79.995' nie jest poprawną kwotą: więcej "
         "niż 2 miejsca po przecinku."},
        {"a service price with a decimal comma of three decimals", "eksport_q4Uslugi.txt", "|50.00|",
         "|79,995|",
         "Plik eksport_q4Uslugi.txt, wiersz 1, pole USL_CENABRUTTO: '79,995' nie jest poprawną kwotą: więcej "
         "niż 2 miejsca po przecinku."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder + QLatin1String(c.file);
        // The original is read from the fixture, not the copy, so each case starts from the
        // unchanged file.
        QFile in(kFixture + QLatin1String(c.file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray original = in.readAll();
        QByteArray changed = original;
        // Both texts are converted to CP1250, the files' encoding. QByteArray::replace changes
        // every occurrence.
        changed.replace(StringToCp1250(QString::fromUtf8(c.from)), StringToCp1250(QString::fromUtf8(c.to)));
        // Guards against a pattern that is not in the file, which would run the case on unchanged
        // data.
        ASSERT_NE(changed, original);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(changed);
        out.close();
        // A run that completes is itself a failure here; the thrown message must match the case
        // byte for byte.
        try {
            RunImportPreviousGeneration(m_folder);
            ADD_FAILURE() << "imported";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(checksums(), before);
        EXPECT_TRUE(keepLog(QStringLiteral("odrzucony_import_log.txt")).contains(QString::fromUtf8(c.error)));
        // The original is written back, so the next case changes only its own file.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(original);
        out.close();
    }
    // The fixture as it is still goes through.
    EXPECT_TRUE(RunImportPreviousGeneration(m_folder));
}

} // namespace

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper, and the calling test goes on.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

// A record's notes file is named by the record's number, not by the text of
// its field ("05" reads eksport_q4Infra_5.txt).
TEST_F(ImportOrlix3, ARecordsFileIsNamedByItsNumber)
{
    const QString infra = m_folder + QStringLiteral("eksport_q4Infra.txt");
    QByteArray text = fileText(infra);
    // The file must start with "5|" so that writing "05|" changes nothing but the record number's
    // text.
    ASSERT_TRUE(text.startsWith("5|"));
    writeText(infra, "05|" + text.mid(2));
    EXPECT_TRUE(RunImportPreviousGeneration(m_folder)) << shown().join('|').toStdString();
    // The notes match the _5 file, so "05" was read as the number 5.
    EXPECT_EQ(value(QStringLiteral("select INF_UWAGI from Infrastruktura where INF_INDEX=5")),
              Cp1250ToString(fileText(kFixture + QStringLiteral("eksport_q4Infra_5.txt"))));
}

// A row that fails shows its values, never the subscriber's password.
TEST_F(ImportOrlix3, AFailingRowsErrorHidesThePassword)
{
    const QString users = m_folder + QStringLiteral("eksport_q4.txt");
    const QByteArray text = fileText(users);
    // The first line without its CRLF.
    const QByteArray first = text.left(text.indexOf("\r\n"));
    ASSERT_TRUE(first.contains("|vove00001|abc|"));
    QByteArray again = first;
    // Only the appended copy gets the new password; the original line keeps abc.
    again.replace("|vove00001|abc|", "|vove00001|Tajne-Haslo-9|");
    // The copy repeats the first line's fields apart from the password, so the run has to fail on
    // it.
    writeText(users, text + again + "\r\n"); // the same U_INDEX twice
    QString thrown;
    // The failure may arrive as an exception, as a shown message or both, so both are collected.
    try {
        RunImportPreviousGeneration(m_folder);
    } catch (const std::exception& e) {
        thrown = QString::fromUtf8(e.what());
    }
    // The run's own log keeps the record as read; the error the operator sees does not show it.
    const QString log = keepLog(QStringLiteral("haslo_import_log.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral(" Import: Błąd"))) << log.toStdString();
    // At least one of the two must carry something, or there would be nothing to check.
    EXPECT_FALSE(thrown.isEmpty() && shown().isEmpty());
    // Neither the exception text nor any shown message may contain the new password.
    for (const QString& where : {thrown, shown().join(QLatin1Char('\n'))})
        EXPECT_FALSE(where.contains(QStringLiteral("Tajne-Haslo-9"))) << where.toStdString();
}

namespace {

// Subscriber 2 of the old base has subscriber 1's portal login and virtual
// account: he is taken over without them (one of each per subscriber), and
// the log names the two.
TEST_F(ImportOrlix3, ALoginOrAccountAnotherSubscriberHasIsLeftOutAndNamed)
{
    const QString users = m_folder + QStringLiteral("eksport_q4.txt");
    QFile in(users);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // When the file ends with CRLF, the split leaves an empty last element.
    QStringList lines = Cp1250ToString(in.readAll()).split(QStringLiteral("\r\n"));
    in.close();
    const QString account = QStringLiteral("61 1090 1014 0000 0712 1981 2874");
    for (QString& line : lines) {
        QStringList f = line.split(QLatin1Char('|'));
        // Only lines with at least 42 fields whose first field is 1 or 2 change. Both subscribers
        // get the same login in field 25 and the same account in field 41.
        if (f.size() < 42 || (f[0] != QLatin1String("1") && f[0] != QLatin1String("2"))) continue;
        f[25] = QStringLiteral("vove00001");
        f[41] = account;
        line = f.join(QLatin1Char('|'));
    }
    // Drops the empty element the split left after the final CRLF before saving the lines back as
    // CP1250.
    SaveCp1250Lines(users, lines.mid(0, lines.size() - (lines.last().isEmpty() ? 1 : 0)));
    ASSERT_TRUE(RunImportPreviousGeneration(m_folder));
    // Subscriber 1 keeps login and account. Subscriber 2 gives "2||": empty values, not NULLs,
    // since concat_ws skips NULLs.
    EXPECT_EQ(
        value(QStringLiteral("select group_concat(concat_ws('|', U_INDEX, U_LOGIN, U_NRRACHUNKU1) order by "
                             "U_INDEX separator '/') from Userdb where U_INDEX in (1, 2)")),
        QStringLiteral("1|vove00001|%1/2||").arg(account));
    // The log names both the login and the account, each against subscriber 1.
    const QString log = keepLog(QStringLiteral("wspolny_login_import_log.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral(
        " Klient ID 2: Login vove00001 do portalu ma już klient nr 1 (Kowalski Jan). Pominięto.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" Klient ID 2: Rachunek %1 ma już klient nr 1").arg(account)))
        << log.toStdString();
}

// Subscriber 2 of the old base has subscriber 1's account as his additional
// one: the bank import would give him 1's transfers, so it is left out and
// named as the first field's is.
TEST_F(ImportOrlix3, AnAdditionalAccountAnotherSubscriberHasIsLeftOutAndNamed)
{
    const QString users = m_folder + QStringLiteral("eksport_q4.txt");
    QFile in(users);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QStringList lines = Cp1250ToString(in.readAll()).split(QStringLiteral("\r\n"));
    in.close();
    const QString account = QStringLiteral("61 1090 1014 0000 0712 1981 2874");
    for (QString& line : lines) {
        QStringList f = line.split(QLatin1Char('|'));
        if (f.size() < 42 || (f[0] != QLatin1String("1") && f[0] != QLatin1String("2"))) continue;
        // Subscriber 1 has the account in field 41 only, and subscriber 2 has it in field 40 only.
        const bool first = f[0] == QLatin1String("1");
        f[40] = first ? QString() : account;
        f[41] = first ? account : QString();
        line = f.join(QLatin1Char('|'));
    }
    SaveCp1250Lines(users, lines.mid(0, lines.size() - (lines.last().isEmpty() ? 1 : 0)));
    ASSERT_TRUE(RunImportPreviousGeneration(m_folder));
    // Subscriber 2 ends with both account fields empty, while subscriber 1 keeps his in
    // U_NRRACHUNKU1.
    EXPECT_EQ(
        value(QStringLiteral("select group_concat(concat_ws('|', U_INDEX, U_NRRACHUNKU1, U_NRRACHUNKU2) "
                             "order by U_INDEX separator '/') from Userdb where U_INDEX in (1, 2)")),
        QStringLiteral("1|%1|/2||").arg(account));
    // The log names the account as already held by subscriber 1.
    const QString log = keepLog(QStringLiteral("wspolny_rachunek_dodatkowy_import_log.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral(" Klient ID 2: Rachunek %1 ma już klient nr 1").arg(account)))
        << log.toStdString();
}

} // namespace
