// The map and contacts files of the main grid's subscribers, compared with
// the golden files in tests/data/exports, and the monitoring commands over
// their writers.
#include "mainwindow/EksportAdresow.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/RowInsert.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Returns an empty array when the file cannot be opened. A missing output then compares unequal to
// a non-empty golden file and fails the test instead of throwing.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Golden files are read from the source tree through the ORLIX_SOURCE_DIR macro, so the comparison
// does not depend on where the tests are built or run.
QByteArray golden(const char* name)
{
    return readFile(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/exports/") + QLatin1String(name));
}

// Asks the current database's information_schema whether the vUserdbTemp view exists. The tests
// use it to check that the map export leaves no view behind, both after success and after a
// database error.
bool viewExists(TDedicatedSession* s)
{
    return !s->IsQueryEmpty(
        QStringLiteral("select 1 from information_schema.VIEWS where TABLE_SCHEMA=database() "
                       "and TABLE_NAME='vUserdbTemp'"));
}

} // namespace

// Fixture with three subscribers chosen for escaping and address cases. It redirects the export
// folder and the main grid's filter and order, which are globals, and restores them in TearDown.
class EksportAdresow : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The upgraded schema is loaded before the saved globals are touched and before any row is
        // inserted.
        LoadUpgradedSchema();
        // The globals are saved before being overwritten so that TearDown can put them back.
        // Otherwise later tests in the same process would see this folder and filter.
        m_export = ExportFolder;
        m_where = MainUserWhere;
        m_order = MainUserOrderBy;
        ExportFolder = TestOutputDir(QStringLiteral("exports")) + QLatin1Char('/');
        // Indexes 4 and 0 are in the filter but only 1, 2 and 3 exist here; the CSV-reader test
        // adds 4 itself. Ordering by U_INDEX fixes the row order the golden files hold.
        MainUserWhere = QStringLiteral(" WHERE U_INDEX in (1,2,3,4,0) ");
        MainUserOrderBy = QStringLiteral(" ORDER BY U_INDEX");
        // One territorial code string shared by the three subscribers. The map test expects its
        // middle part to come out as "mazowieckie, warszawski, gmina Wieś" in the second column.
        const QString jst = QStringLiteral("1234567             Wieś, mazowieckie, warszawski, Wieś|reszta");
        // 1: main address, two devices, a quote in the surname, a tab in the name.
        user(1, "Kowal\"ski", "Jan\tMaria", "Lipowa", "Warszawa", "00-950", "5", "+48 600-100-200", jst);
        // Two devices for subscriber 1. The map file joins their IPs with ';' in its fourth
        // column.
        InsertRow(S(), "Mac", {{"M_INDEXUSER", 1}, {"M_IP", QStringLiteral("10.0.0.1")}});
        InsertRow(S(), "Mac", {{"M_INDEXUSER", 1}, {"M_IP", QStringLiteral("10.0.0.2")}});
        // 2: a village without streets, a comma in the surname, no device.
        user(2, "Nowak, Jan", "Piotr", "Wieś", "Wieś", "00-950", "12", "600 200 300", jst);
        // 3: the installation place counts; the phone is too short for contacts.
        user(3, "Zieliński", "Adam", "Polna", "Kraków", "30-001", "1", "1234567", jst);
        // Subscriber 3 gets a separate installation place with a quoted shop name and coordinates.
        // The map test expects that place's postcode and town at the start of its line, and the
        // name without its quotes.
        S()->ExecQuery(QStringLiteral(
            "update Userdb set U_CZYINNALOKALIZACJA=1, U_LOK_NAZWA='Sklep \"Pod Lipą\"', U_LOK_KOD='31-100', "
            "U_LOK_MIEJSCOWOSC='Kraków', U_LOK_POCZTA='Kraków', U_LOK_ULICA='Długa', U_LOK_NRDOMU='7', "
            "U_GEOLOK_DLUGOSC='19.94', U_GEOLOK_SZEROKOSC='50.06' where U_INDEX=3"));
    }
    void TearDown() override
    {
        // Restored whether the test passed or failed, because gtest runs TearDown after a failed
        // assertion too.
        ExportFolder = m_export;
        MainUserWhere = m_where;
        MainUserOrderBy = m_order;
        DbTest::TearDown();
    }
    // Inserts one subscriber: the client number equals the index, the postal town equals the town,
    // the e-mail is u<id>@example.com, and the activation date is fixed.
    void user(int id, const char* nazwisko, const char* imie, const char* ulica, const char* miejscowosc,
              const char* kod, const char* nr, const char* tel, const QString& jst)
    {
        InsertRow(S(), "Userdb",
                  {{"U_INDEX", id},
                   {"U_NRKLIENTA", id},
                   {"U_NAZWISKO", QString::fromUtf8(nazwisko)},
                   {"U_IMIE", QString::fromUtf8(imie)},
                   {"U_ADR_ULICA", QString::fromUtf8(ulica)},
                   {"U_ADR_MIEJSCOWOSC", QString::fromUtf8(miejscowosc)},
                   {"U_ADR_POCZTA", QString::fromUtf8(miejscowosc)},
                   {"U_ADR_KOD", QString::fromUtf8(kod)},
                   {"U_ADR_NRDOMU", QString::fromUtf8(nr)},
                   {"U_TEL1", QString::fromUtf8(tel)},
                   {"U_EMAIL", QStringLiteral("u%1@example.com").arg(id)},
                   {"U_TER_JST", jst},
                   {"U_DATAAKTYWACJI", QStringLiteral("2020-01-01")}});
    }
    // Saved values of ExportFolder, MainUserWhere and MainUserOrderBy, in that order.
    QString m_export, m_where, m_order;
};

TEST_F(EksportAdresow, MapFileMatchesItsGoldenFile)
{
    TRecordingOperator r;
    // The export returns the path it wrote. The next line checks that this path lies in the
    // redirected folder.
    const QString file = GoogleMapsExport(r.op());
    ASSERT_EQ(file, ExportFolder + QStringLiteral("GoogleMaps.tsv"));
    const QByteArray bytes = readFile(file);
    EXPECT_EQ(bytes, golden("GoogleMaps.tsv"));
    // Lines end in CRLF, so splitting on "\r\n" leaves an empty last element. The header plus
    // three subscribers therefore gives 5.
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5); // header, three subscribers, the last line's end
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("00-950 Warszawa, ")));
    // Column 3 holds subscriber 1's IPs joined by ';' in insertion order.
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).value(3), QStringLiteral("10.0.0.1;10.0.0.2"));
    // The quote in the surname is dropped and the tab in the first name becomes a space, so every
    // line keeps its fixed tab count.
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).value(2), QStringLiteral("Kowalski Jan Maria"));
    EXPECT_EQ(lines[2].split(QLatin1Char('\t')).value(0), QStringLiteral("00-950 Wieś, 12"));
    // A subscriber without devices gets "0" rather than an empty device column.
    EXPECT_EQ(lines[2].split(QLatin1Char('\t')).value(3), QStringLiteral("0"));
    EXPECT_EQ(lines[2].split(QLatin1Char('\t')).value(1),
              QStringLiteral("mazowieckie, warszawski, gmina Wieś"));
    EXPECT_EQ(lines[3].split(QLatin1Char('\t')).value(2), QStringLiteral("Sklep Pod Lipą"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("31-100 Kraków, ")));
    // The header and each of the three data lines must have exactly five tabs, that is six
    // columns. mid(0, 4) leaves out the empty element after the last CRLF.
    for (const QString& l : lines.mid(0, 4))
        EXPECT_EQ(l.count(QLatin1Char('\t')), 5) << l.toStdString();
    EXPECT_FALSE(viewExists(S()));
    // Two messages are shown: the confirmation question first, then the note naming the written
    // file.
    ASSERT_EQ(r.shown.size(), 2);
    EXPECT_EQ(r.shown[0].text, QStringLiteral("Czy chcesz zbudować plik adresowy dla GoogleMaps?"));
    EXPECT_EQ(r.shown[1].text, QStringLiteral("Plik zapisany: ") + file);
}

TEST_F(EksportAdresow, ContactsFileMatchesItsGoldenFile)
{
    TRecordingOperator r;
    const QString file = GoogleContactsExport(r.op());
    ASSERT_EQ(file, ExportFolder + QStringLiteral("GoogleContacts.csv"));
    const QByteArray bytes = readFile(file);
    EXPECT_EQ(bytes, golden("GoogleContacts.csv"));
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // Only subscribers 1 and 2 are written, because subscriber 3's seven-digit phone is too short.
    // With the empty element after the last CRLF, the split gives 4.
    ASSERT_EQ(lines.size(), 4); // header and the two long phones
    // The header has 35 commas, hence 36 columns. A data row keeps that count unless a quoted
    // field adds a comma.
    EXPECT_EQ(lines[0].split(QLatin1Char(',')).size(), 36);
    // Column 22 holds the phone with spaces and dashes stripped but the "+" kept: "+48
    // 600-100-200" becomes "+48600100200".
    EXPECT_EQ(lines[1].split(QLatin1Char(',')).value(22), QStringLiteral("+48600100200"));
    // Here the tab stays in the first name, unlike in the map file, where it becomes a space.
    EXPECT_EQ(lines[1].split(QLatin1Char(',')).value(0), QStringLiteral("Jan\tMaria"));
    EXPECT_EQ(lines[1].split(QLatin1Char(',')).value(2), QStringLiteral("Kowalski"));
    // The comma stays inside its quoted column: one more comma, the same 36 columns.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Piotr,,\"Nowak, Jan\",")));
    // 36 commas: 35 separators plus the one inside "Nowak, Jan".
    EXPECT_EQ(lines[2].count(QLatin1Char(',')), 36);
    EXPECT_FALSE(QString::fromUtf8(bytes).contains(QStringLiteral("Zieliński")));
    EXPECT_EQ(r.shown.value(0).text,
              QStringLiteral("Czy chcesz zbudować plik kontaktów dla GoogleContacts?"));
}

// The contacts service reads the file as CSV: Python's csv module, its reference
// reader, gets every field back as the subscriber's record holds it: the first
// name under "First Name", the surname under "Last Name", an international
// phone with its "+".
TEST_F(EksportAdresow, ContactsFileKeepsValuesAsWrittenForACsvReader)
{
    // Subscriber 4 has a first name that looks like a phone, a surname starting with '=', and no
    // territorial code. Its e-mail is then set to '@konto'. The reader must get each of these
    // values back unchanged.
    user(4, "=Kowalski", "+48 600 100 200", "Lipowa", "Warszawa", "00-950", "5", "+48 600-100-201",
         QString());
    S()->ExecQuery(QStringLiteral("update Userdb set U_EMAIL='@konto' where U_INDEX=4"));
    TRecordingOperator r;
    const QString file = GoogleContactsExport(r.op());
    ASSERT_FALSE(file.isEmpty());

    // Runs python3, which must be on PATH. The script parses the file with the csv module and
    // prints the rows as JSON on stdout, so they can be compared cell by cell.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n"),
                  file});
    // Waits up to 30 seconds. A timeout or a non-zero exit fails the test, with Python's stderr in
    // the message.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();

    // Builds the 36-cell row the reader should return. Only the first name, surname, group label,
    // e-mail, phone type and phone are filled; the other cells stay empty strings.
    auto contact = [](const char* first, const char* last, const char* mail, const char* phone) {
        QStringList cells(36);
        cells[0] = QString::fromUtf8(first);
        cells[2] = QString::fromUtf8(last);
        cells[16] = QStringLiteral("* myContacts");
        cells[18] = QString::fromUtf8(mail);
        cells[21] = QStringLiteral("Mobile");
        cells[22] = QString::fromUtf8(phone);
        return cells;
    };
    // Subscriber 3 is absent because of its short phone. Subscriber 2's phone had no "+", so "600
    // 200 300" becomes "600200300".
    const QList<QStringList> expected{contact("Jan\tMaria", "Kowalski", "u1@example.com", "+48600100200"),
                                      contact("Piotr", "Nowak, Jan", "u2@example.com", "600200300"),
                                      contact("+48 600 100 200", "=Kowalski", "@konto", "+48600100201")};
    ASSERT_GE(rows.size(), 1);
    const QJsonArray header = rows[0].toArray();
    EXPECT_EQ(header[0].toString(), QStringLiteral("First Name"));
    EXPECT_EQ(header[2].toString(), QStringLiteral("Last Name"));
    EXPECT_EQ(header[22].toString(), QStringLiteral("Phone 1 - Value"));
    // One header row plus one row per expected contact.
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(rows[0].toArray().size(), 36);
    for (int i = 0; i < expected.size(); ++i) {
        QStringList read;
        for (const QJsonValue& v : rows[i + 1].toArray())
            read << v.toString();
        EXPECT_EQ(read, expected[i]) << i;
    }
}

TEST_F(EksportAdresow, NoWritesNothingAndAFailedMapExportDropsItsView)
{
    TRecordingOperator r;
    r.answer = mrNo;
    // A fresh temporary folder shows that a "no" answer leaves no map file there.
    QTemporaryDir dir;
    ExportFolder = dir.path() + QLatin1Char('/');
    // Both exports return an empty path when the operator answers no.
    EXPECT_TRUE(GoogleMapsExport(r.op()).isEmpty());
    EXPECT_TRUE(GoogleContactsExport(r.op()).isEmpty());
    EXPECT_FALSE(QFile::exists(ExportFolder + QStringLiteral("GoogleMaps.tsv")));

    r.answer = mrYes;
    // An unknown column in the order clause makes the map query fail. The export must throw
    // EDatabaseError and still drop its temporary view.
    MainUserOrderBy = QStringLiteral(" ORDER BY NO_SUCH_COLUMN");
    EXPECT_THROW(GoogleMapsExport(r.op()), EDatabaseError);
    EXPECT_FALSE(viewExists(S()));
}

TEST_F(EksportAdresow, AnUnwritableFolderIsAnErrorNamingTheFile)
{
    TRecordingOperator r;
    // /dev/null is not a directory, so nothing can be created under it, and writing the map file
    // throws EInOutError.
    ExportFolder = QStringLiteral("/dev/null/orlix/");
    EXPECT_THROW(GoogleMapsExport(r.op()), EInOutError);
    // Only the question was shown; the failure reaches the caller as the exception, not as a
    // message.
    EXPECT_EQ(r.shown.size(), 1); // the question, no "Plik zapisany"
}

TEST_F(EksportAdresow, SmokePingAndCactiCallTheirWritersAndSayHowItWent)
{
    // Each case gives the operator's answer, the result of each writer call, the calls expected,
    // the last message's text and its kind.
    struct
    {
        int answer;
        bool firstOk, secondOk;
        QStringList calls;
        // An empty text means only the kind of the last message is checked. The success text reads
        // ExportFolder after SetUp, so it holds the redirected folder and its trailing padding
        // spaces.
        QString last;
        unsigned char kind;
    } cases[] = {
        {mrNo, true, true, {}, QString(), mtConfirmation},
        {mrYes,
         true,
         true,
         {"1:smokeping.txt", "2:smokeping2.txt"},
         QStringLiteral(
             "Plik konfiguracyjny \"smokeping.txt\" oraz \"smokeping2.txt\" zbudowany.\r\nŚcieżka do "
             "plikow: ") +
             ExportFolder + QStringLiteral("         "),
         mtInformation},
        {mrYes,
         false,
         true,
         {"1:smokeping.txt"},
         QStringLiteral("Błąd podczas budowania plików dla Smokeping               "),
         mtError},
        {mrYes,
         true,
         false,
         {"1:smokeping.txt", "2:smokeping2.txt"},
         QStringLiteral("Błąd podczas budowania plików dla Smokeping               "),
         mtError},
    };
    for (const auto& c : cases) {
        TRecordingOperator r;
        r.answer = c.answer;
        QStringList calls;
        const bool done = SmokePingExport(
            [&](int v, const QString& f) {
                EXPECT_TRUE(f.startsWith(ExportFolder));
                calls << QStringLiteral("%1:%2").arg(v).arg(f.mid(ExportFolder.size()));
                return v == 1 ? c.firstOk : c.secondOk;
            },
            r.op());
        // When the first writer fails, the second is never called: the third case expects a single
        // call.
        EXPECT_EQ(calls, c.calls);
        // The export succeeds only on "yes" with both writers succeeding; any failure gives false
        // and an error message.
        EXPECT_EQ(done, c.answer == mrYes && c.firstOk && c.secondOk);
        // Comparing the last text with itself skips the text check when the case leaves it empty.
        EXPECT_EQ(r.shown.last().text, c.last.isEmpty() ? r.shown.last().text : c.last);
        EXPECT_EQ(r.shown.last().kind, c.kind);
    }

    // The Cacti export has one writer and one file. Both writer results are tried, checking the
    // path passed and the message for each.
    for (bool ok : {true, false}) {
        TRecordingOperator r;
        QString written;
        EXPECT_EQ(CactiExport(
                      [&](const QString& f) {
                          written = f;
                          return ok;
                      },
                      r.op()),
                  ok);
        EXPECT_EQ(written, ExportFolder + QStringLiteral("Cacti.sql"));
        EXPECT_EQ(r.shown.last().text,
                  ok ? QStringLiteral("Plik konfiguracyjny \"Cacti.sql\" zbudowany.\r\nŚcieżka do pliku: ") +
                           written + QStringLiteral("          ")
                     : QStringLiteral("Błąd podczas budowania pliku \"Cacti.sql\"           "));
    }
}
