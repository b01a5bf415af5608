// The main window's maintenance tools used through their menu items: the
// duplicate numbers check, the recomputations, the forced rebuild, the
// opening-balance zeroing, the bulk updates, the MAC format, the bandwidth
// numbers and the address register tables.
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/Funkcje2.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/Session.h"
#include "mainwindow/Narzedzia.h"
#include "mainwindow/forms/Glowny.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "tests/support/HttpStub.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Menu paths for run(): chopping the trailing slash gives the submenu itself, while appending a
// submenu name reaches one level deeper, as with "Bilans otwarcia" and "Zapytania SQL" below.
const QString kTech = QStringLiteral("&Opcje/Funkcje pomocnicze/Techniczne/");
const QString kPomoc = QStringLiteral("&Opcje/Funkcje pomocnicze/");
// Start of the refusal text a command shows when OperatorRightsLevel is too high; in these tests a
// lower level grants more, so level 2 is refused where 1 passes, and 1 is refused where 0 passes.
const QString kDenied = QStringLiteral("Nie masz uprawnień");

// One row of each register table, as the prepared scripts write them.
const QByteArray kTerytRows =
    "insert terc(id, woj, pow, gmi, rodz, nazwa, nazdod, stan_na) values ('1', '14', '', '', '', "
    "'mazowieckie', 'województwo', '2026-01-01');\r\n"
    "insert wmrodz(id, rm, nazwa_rm, stan_na) values ('1', '01', 'wieś', '2026-01-01');\r\n"
    "insert simc(id, woj, pow, gmi, rodz_gmi, rm, mz, nazwa, sym, sympod, stan_na) values ('1', '14', "
    "'65', '01', '1', '96', '1', 'Warszawa', '0918123', '0918123', '2026-01-01');\r\n"
    "insert ulic(id, woj, pow, gmi, rodz_gmi, sym, sym_ul, stan_na, nazwa) values ('1', '14', '65', "
    "'01', '1', '0918123', '10262', '2026-01-01', 'ul. Tadeusza Kościuszki');\r\n";

// A "TERYT.zip" holding TERYT.sql with the text and the other entries given.
void writeTerytZip(const QString& zip, const QString& work, const QByteArray& sql,
                   const QList<QPair<QString, QByteArray>>& others)
{
    // python3's zipfile builds the archive: the script takes the zip path as argv[1] and then
    // pairs of a file on disk and its name inside the archive, so args grows by two per entry
    // below.
    QStringList args{
        QStringLiteral("-c"),
        QStringLiteral("import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                       "for i in range(2, len(sys.argv), 2): z.write(sys.argv[i], sys.argv[i + 1])\n"),
        zip};
    // TERYT.sql always goes in first; the extra entries follow in the order given and may carry
    // names of files already present in a target folder.
    QList<QPair<QString, QByteArray>> entries{{QStringLiteral("TERYT.sql"), sql}};
    entries << others;
    int n = 0;
    for (const auto& [name, text] : entries) {
        // Each entry's text goes to its own numbered file in the work folder (entry1 is always
        // TERYT.sql), so two entries never share a file on disk even when their archive names
        // match.
        const QString file = work + QStringLiteral("/entry%1").arg(++n);
        QFile f(file);
        // ASSERT in a void helper only returns from the helper, so the calling test runs on,
        // though the failure is recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        args << file << name;
    }
    // The old archive is removed first, so if python3 fails no earlier zip is left behind for the
    // import to read.
    QFile::remove(zip);
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    // The run gets 20 seconds; a timeout or nonzero exit fails with python3's error output
    // attached.
    ASSERT_TRUE(p.waitForFinished(20000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
}
} // namespace

// Fixture over the desk's main window and test database: it points the data source at this
// database, answers every message box with m_answer and records the texts, and afterwards restores
// the ODBC settings, the operator level and the Ctrl state.
class GlownyNarzedzia : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        // The archive and the SQL client reach this database through the data source.
        ASSERT_TRUE(PointTestDataSource(DatabaseName(), m_odbcDir, m_savedOdbc));
        // Every box shown returns m_answer (mrYes unless a test changes it) instead of waiting for
        // a click; the texts are kept for messages().
        TMD::SetTestHook([this](const TMD::Shown&) { return m_answer; });
        // The show reads the operator's level: tests change it afterwards.
        form();
        // Saved after form(), which has read the level, so TearDown can restore whatever tests
        // change.
        m_level = OperatorRightsLevel;
    }
    void TearDown() override
    {
        // Puts back the data source settings saved in SetUp.
        RestoreOdbcIni(m_savedOdbc);
        OperatorRightsLevel = m_level;
        // The bandwidth test installs a lambda that captures one of its locals; clearing it keeps
        // later code from calling into a finished test's stack.
        CtrlKeyState = nullptr;
        TMD::ClearTestHook();
        MainWindowDesk::TearDown();
    }
    // Items with "/" or quotes in their captions are found by walking the menu.
    void run(const QString& menu, const QString& caption)
    {
        // Only the submenu is looked up by path; its items are compared by full caption text,
        // ampersands and quotes included, and the first match is triggered.
        QAction* m = form().MenuAction(menu);
        ASSERT_TRUE(m && m->menu()) << menu.toStdString();
        for (QAction* a : m->menu()->actions())
            if (a->text() == caption) {
                // Recording starts empty at each command, so messages() holds only what this one
                // showed.
                TMD::ClearRecorded();
                a->trigger();
                return;
            }
        // Reached only when no item in the submenu has exactly this caption.
        FAIL() << "no item " << caption.toStdString();
    }
    // Texts of the recorded boxes, in the order they were shown.
    QStringList messages() const
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
    // The table name is pasted into the SQL, so only fixed names are passed.
    int count(const QString& table) { return S()->GetQueryValueAsInteger("select count(*) from " + table); }
    // Adds an invoice for the user with the given number text and returns its new index from
    // LastInsertId, which tests use to tie FvKsef rows to it.
    int addInvoice(int user, const QString& number)
    {
        S()->ExecQuery(QStringLiteral("insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAWYSTAWIENIA) values "
                                      "(:p1, :p2, '2026-03-05')"),
                       {user, number});
        return int(S()->LastInsertId());
    }

    // Answer given to every box; the settlement test switches it to mrNo to decline the question.
    int m_answer = mrYes;
    int m_level = 0;
    // Holds the folder of the test data source for the fixture's life; m_savedOdbc keeps the
    // settings it replaced.
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbc;
};

TEST_F(GlownyNarzedzia, DuplicateCheckListsNumbersUsedTwice)
{
    // On an empty database each of the three document kinds reports no duplicates.
    run(kPomoc.chopped(1), QStringLiteral("Sprawdź duplikaty numeracji dokumentów"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(
        messages()[0],
        QStringLiteral("Sprawdzenie obecności zduplikowanych numerów dokumentów w bazie          \r\n\r\n"
                       "Faktury: brak duplikatów numeracji\r\n\r\n"
                       "Korekty: brak duplikatów numeracji\r\n\r\n"
                       "Polecenia zapłaty: brak duplikatów numeracji\r\n"));
    // Two invoices share 5/3/2026 and 6/3/2026 is used once, so only the shared number is listed.
    addUser(1, 1, QStringLiteral("Kowalski"));
    addInvoice(1, QStringLiteral("5/3/2026"));
    addInvoice(1, QStringLiteral("5/3/2026"));
    addInvoice(1, QStringLiteral("6/3/2026"));
    run(kPomoc.chopped(1), QStringLiteral("Sprawdź duplikaty numeracji dokumentów"));
    // Split on CRLF: the header, a blank, the duplicate under the invoices section, a blank, then
    // the next section, so lines[4] is the corrections heading.
    const QStringList lines = messages().value(0).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[2], QStringLiteral("Faktura: 5/3/2026"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("Korekty: brak duplikatów numeracji"));
}

TEST_F(GlownyNarzedzia, BalanceRecountAsksNothingAndStampsToday)
{
    // A stale date that the recount must replace with today's.
    WriteIniString(0, QStringLiteral("SaldoZalegleData"), QStringLiteral("2001-01-01"));
    int wholesale = 0;
    // Counts calls of the wholesale address index update; the hook is emptied right after the
    // command so it never outlives the local it captures.
    MainWindowHooks().updateWholesaleAddressIndex = [&wholesale] { ++wholesale; };
    run(kPomoc.chopped(1), QStringLiteral("Przelicz saldo bazy"));
    MainWindowHooks().updateWholesaleAddressIndex = nullptr;
    // The only box is the confirmation, so the recount asks no question.
    EXPECT_EQ(messages(), QStringList({QStringLiteral("Przeliczenie wykonane")}));
    EXPECT_EQ(wholesale, 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("SaldoZalegleData"), QString()),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST_F(GlownyNarzedzia, ForcedRebuildNeedsLevelOneAndWritesBoth)
{
    // The trigger flag's key carries ProgramVersion, so the flag is kept per program version.
    const QString triggers = QStringLiteral("Triggery_") + ProgramVersion;
    WriteIniString(0, QStringLiteral("VerQv_VerView"), QStringLiteral("v6.14001"));
    WriteIniBool(0, triggers, true);
    const QString caption = QStringLiteral("Odbuduj przy starcie widoki i wyzwalacze (triggery)");
    // Level 2 is refused and leaves both settings as written above.
    OperatorRightsLevel = 2;
    run(kTech.chopped(1), caption);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(kDenied)) << messages()[0].toStdString();
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("v6.14001"));
    EXPECT_TRUE(ReadIniBool(0, triggers, false));
    // At level 1 the command writes "0" as the view version and false as the trigger flag; its
    // message says both are rebuilt at the next start.
    OperatorRightsLevel = 1;
    run(kTech.chopped(1), caption);
    EXPECT_EQ(messages(),
              QStringList({QStringLiteral(
                  "Widoki i wyzwalacze (triggery) zostaną odbudowane przy uruchamianiu programu")}));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("VerQv_VerView"), QString()), QStringLiteral("0"));
    EXPECT_FALSE(ReadIniBool(0, triggers, true));
}

TEST_F(GlownyNarzedzia, ZeroingNeedsTheServiceSessionAndNoKsefDocument)
{
    // One invoice is later marked as sent to KSeF; the other invoice and the payment are what the
    // zeroing would delete.
    addUser(1, 1, QStringLiteral("Kowalski"));
    const int sent = addInvoice(1, QStringLiteral("1/3/2026"));
    addInvoice(1, QStringLiteral("2/3/2026"));
    S()->ExecQuery(QStringLiteral("insert into Oplaty (O_INDEXUSER, O_KWOTA) values (1, 10)"));
    const QString bilans = kPomoc + QStringLiteral("Bilans otwarcia");
    const QString caption = QStringLiteral("Zerowanie salda klientów");

    // Level 1 is refused without deleting anything; only level 0 may zero.
    OperatorRightsLevel = 1;
    run(bilans, caption);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(kDenied));
    EXPECT_EQ(count("Fv"), 2);

    OperatorRightsLevel = 0;
    // With one invoice carrying a KSeF number, the command's second box is an error, and all
    // invoices and the payment stay.
    S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRKSEF, FV_KSEF_TYPBRAMKI) "
                                  "values (:p1, '5260001-20260305-ABC', 2)"),
                   {sent});
    run(bilans, caption);
    EXPECT_EQ(messages().size(), 2);
    EXPECT_EQ(TMD::Recorded().value(1).kind, mtError);
    EXPECT_EQ(count("Fv"), 2);
    EXPECT_EQ(count("Oplaty"), 1);

    // Without KSeF rows the zeroing runs: the second box confirms, both tables are emptied, one
    // Log row names the operation and an archive zip appears in ArchiveFolder.
    S()->ExecQuery(QStringLiteral("delete from FvKsef"));
    run(bilans, caption);
    EXPECT_EQ(messages().value(1), QStringLiteral("Salda zostały wyzerowane."))
        << messages().join('|').toStdString();
    EXPECT_EQ(count("Fv"), 0);
    EXPECT_EQ(count("Oplaty"), 0);
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                                          {QStringLiteral("%Zerowanie salda klientów%")}),
              1);
    EXPECT_FALSE(QDir(ArchiveFolder).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
}

TEST_F(GlownyNarzedzia, GtuEeUpdateNeedsLevelOneAndLeavesKsefInvoices)
{
    addUser(1, 1, QStringLiteral("Kowalski"));
    const int sent = addInvoice(1, QStringLiteral("1/3/2026"));
    const int open = addInvoice(1, QStringLiteral("2/3/2026"));
    // The invoice with an FvKsef row must stay without the GTU EE mark, while the other one gets
    // it.
    S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, FV_KSEF_TYPBRAMKI) "
                                  "values (:p1, 'OFFLINE', 2)"),
                   {sent});
    const QString zap = kPomoc + QStringLiteral("Zapytania SQL");
    const QString caption =
        QStringLiteral("Dodaj oznaczenie GTU \"EE\" na fakturach dla klientów detalicznych");
    // Level 2 is refused; at level 1 the success text comes as the second box.
    OperatorRightsLevel = 2;
    run(zap, caption);
    EXPECT_TRUE(messages().value(0).startsWith(kDenied));
    OperatorRightsLevel = 1;
    run(zap, caption);
    EXPECT_EQ(messages().value(1), QStringLiteral("Zapytanie wykonane pomyślnie"));
    // Reads FV_GTU_EE of one invoice, 1 when marked and 0 when not.
    auto gtu = [this](int fv) {
        return S()->GetQueryValueAsInteger(QStringLiteral("select FV_GTU_EE from Fv where FV_INDEX=:p1"),
                                           {fv});
    };
    EXPECT_EQ(gtu(open), 1);
    EXPECT_EQ(gtu(sent), 0);
}

TEST_F(GlownyNarzedzia, MacFormatWritesChangedRowsOnly)
{
    // Separator "-" and LiteryMAC 1, which the first case shows as upper-case letters in the
    // result.
    WriteIniString(0, QStringLiteral("SeparatorMAC"), QStringLiteral("-"));
    WriteIniInteger(0, QStringLiteral("LiteryMAC"), 1);
    addUser(1, 1, QStringLiteral("Kowalski"));
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    // Only the first row needs formatting, "001122aabbcc" becoming "00-11-22-AA-BB-CC"; the
    // formatted address, the non-address and the empty text stay as stored, so the count is 1.
    const Case cases[] = {{"001122aabbcc", "00-11-22-AA-BB-CC"},
                          {"00-11-22-AA-BB-CD", "00-11-22-AA-BB-CD"},
                          {"nie-mac", "nie-mac"},
                          {"", ""}};
    for (const Case& c : cases)
        S()->ExecQuery(QStringLiteral("insert into Mac (M_INDEXUSER, M_MAC, M_MAC2) values (1, :p1, '')"),
                       {QString::fromLatin1(c.stored)});
    run(QStringLiteral("&Narzędzia/Operacje masowe"), QStringLiteral("Formatowanie adresów MAC"));
    // The count reported is of rows changed, not of rows read.
    EXPECT_EQ(messages().value(1), QStringLiteral("Poprawnie przeformatowano 1 adresów MAC"));
    const QStringList stored =
        S()->GetQueryValuesAsList(QStringLiteral("select M_MAC from Mac order by M_INDEX"));
    // Rows come back in insertion order by M_INDEX, matching cases[i].
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stored.value(i), QString::fromLatin1(cases[i].expected)) << i;
    // The pass leaves a LogTemp row named tFirmatMAC.
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from LogTemp where LT_NAZWA='tFirmatMAC'")));
}

TEST_F(GlownyNarzedzia, MacFormatFailingMidwayChangesNothing)
{
    addUser(1, 1, QStringLiteral("Kowalski"));
    S()->ExecQuery(
        QStringLiteral("insert into Mac (M_INDEXUSER, M_MAC, M_MAC2) values (1, '001122aabbcc', '')"));
    // An infrastructure device with an address in the unformatted form, whose update the trigger
    // below blocks.
    S()->ExecQuery(
        QStringLiteral("insert into Infrastruktura (INF_NAZWA, INF_MAC) values ('ap', '001122aabbdd')"));
    // Any update of Infrastruktura now raises an error, so the formatting fails after it has
    // begun.
    S()->ExecQueryNoParamCheck(
        QStringLiteral("create trigger tNoMac before update on Infrastruktura for each "
                       "row signal sqlstate '45000' set message_text='zablokowane'"));
    run(QStringLiteral("&Narzędzia/Operacje masowe"), QStringLiteral("Formatowanie adresów MAC"));
    EXPECT_TRUE(messages().contains(
        QStringLiteral("Błąd podczas formatowania adresów MAC. Operacja została wycofana.")));
    // The Mac row, which the pass would reformat, keeps its stored text, and no transaction stays
    // open on the global session.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select M_MAC from Mac")),
              QStringLiteral("001122aabbcc"));
    EXPECT_FALSE(GlobalSession()->InTransaction());
}

TEST_F(GlownyNarzedzia, BandwidthNumbersOnCtrlDoubleClickOfTheLogo)
{
    // Two users whose bandwidth texts all get the same values below.
    for (int id : {1, 2})
        addUser(id, id, QStringLiteral("Nowak%1").arg(id));
    // The update converts these texts to numbers: 10M to 10*1024*1024 = 10485760 and 512k to
    // 512*1024 = 524288.
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_PASMODOWNLOADNOCTXT='10M', U_PASMOUPLOADNOCTXT='512k', "
                       "U_PASMODOWNLOADDZIENTXT='10M', U_PASMOUPLOADDZIENTXT='1M'"));
    form().RefreshUsers();
    // A picture of the window with its logo is saved to the test output folder.
    form().grab().save(TestOutputDir(QStringLiteral("narzedzia")) + QStringLiteral("/glowny-logo.png"));
    bool ctrl = true;
    // Ctrl is read through this hook, so flipping ctrl changes what the next double click sees.
    CtrlKeyState = [&ctrl] { return ctrl; };
    auto click = [this] {
        TMD::ClearRecorded();
        QTest::mouseDClick(form().Image1, Qt::LeftButton);
    };
    click();
    // With Ctrl held, the double click asks first and, answered yes, reports success.
    EXPECT_EQ(messages(), QStringList({QStringLiteral("Klikanko?"), QStringLiteral("Uaktualnienie OK")}));
    EXPECT_EQ(
        S()->GetQueryValuesAsList(QStringLiteral("select U_PASMODOWNLOADNOC from Userdb order by U_INDEX")),
        QStringList({"10485760", "10485760"}));
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select U_PASMOUPLOADNOC from Userdb where U_INDEX=2")),
        524288);

    // User 1's new 2M is valid while user 2's "k" has no number; the pass reports "Błąd" and user
    // 1 keeps 10485760, not 2M's 2097152.
    S()->ExecQuery(QStringLiteral("update Userdb set U_PASMODOWNLOADNOCTXT='2M' where U_INDEX=1"));
    S()->ExecQuery(QStringLiteral("update Userdb set U_PASMODOWNLOADNOCTXT='k' where U_INDEX=2"));
    click();
    EXPECT_EQ(messages().value(1), QStringLiteral("Błąd"));
    EXPECT_EQ(
        S()->GetQueryValueAsInteger(QStringLiteral("select U_PASMODOWNLOADNOC from Userdb where U_INDEX=1")),
        10485760);
    // Without Ctrl a double click on the logo does nothing.
    ctrl = false;
    click();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(GlownyNarzedzia, SmallTechnicalCommands)
{
    // The window is shown before the commands that use Data's queries.
    form();
    S()->ExecQuery(QStringLiteral("insert into PingInfra (PI_INDEXINFRA, PI_STATUS) values (1, :p1)"),
                   {QStringLiteral("UP")});
    // Empties PingInfra, seeded with one row above.
    run(kTech.chopped(1), QStringLiteral("Wyczyść tabelę PingInfra"));
    EXPECT_EQ(messages(),
              QStringList({QStringLiteral("Polecenie wyczyszczenia tabeli PingInfra wykonane pomyślnie")}));
    EXPECT_EQ(count("PingInfra"), 0);

    ASSERT_TRUE(Data->QInfra);
    // Closed so the refresh must reopen it; QUserdb is checked as well.
    Data->QInfra->Close();
    run(kTech.chopped(1), QStringLiteral("Odśwież okno główne"));
    EXPECT_TRUE(Data->QInfra->Active());
    EXPECT_TRUE(Data->QUserdb->Active());

    // The optimisation must leave the session on the same current database.
    const QString db = S()->GetQueryValueAsString(QStringLiteral("SELECT DATABASE()"));
    run(kTech.chopped(1), QStringLiteral("Optymalizuj tabele /mysql/proc"));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("SELECT DATABASE()")), db);

    addUser(1, 1, QStringLiteral("Kowalski"));
    // Only the one-time inactive row (1, 1, 0) is removed; the active one-time row and the
    // inactive regular row stay, so 2 of 3 remain.
    S()->ExecQuery(
        QStringLiteral("insert into UserFvPozycje (UFV_INDEXUSER, UFV_CZYJEDNORAZOWA, UFV_CZYAKTYWNA) "
                       "values (1, 1, 0), (1, 1, 1), (1, 0, 0)"));
    run(QStringLiteral("&Narzędzia/Operacje masowe"),
        QStringLiteral("Usuń nieaktywne pozycje jednorazowe z szablonów użytkowników"));
    EXPECT_EQ(messages().value(1), QStringLiteral("Ilość usuniętych pozycji z szablonów użytkowników: 1"));
    EXPECT_EQ(count("UserFvPozycje"), 2);
}

TEST_F(GlownyNarzedzia, TerytTablesRemovedAndImportedFromTheServer)
{
    // Sets TerytAvailable from the tables present in the schema.
    Data->CheckTerytDatabase();
    ASSERT_TRUE(Data->TerytAvailable) << "the upgraded schema has the register tables";
    // Removal drops all four register tables and clears TerytAvailable.
    run(QStringLiteral("&Opcje/TERYT"), QStringLiteral("Usunięcie tabel TERYT z bazy"));
    EXPECT_EQ(messages().value(1), QStringLiteral("Polecenie usunięcia tabel bazy TERYT wykonane pomyślnie"));
    EXPECT_FALSE(Data->TerytAvailable);
    EXPECT_TRUE(S()->IsQueryEmpty(
        QStringLiteral("select 1 from information_schema.TABLES where "
                       "TABLE_SCHEMA=DATABASE() and TABLE_NAME in ('simc','terc','ulic','wmrodz')")));

    // The server's zip holds the rows of the four tables as TERYT.sql; the
    // tables themselves come from the program's own structure script.
    QFile::copy(QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql"),
                ProgramFolder() + QStringLiteral("TerytStruktura.sql"));
    // The stub serves the site folder over TLS, so the archive must sit under teryt_pa/ there; the
    // stub's address goes into SerwerTerytPa.
    QDir site(m_dir.filePath(QStringLiteral("site")));
    ASSERT_TRUE(site.mkpath(QStringLiteral("teryt_pa")));
    const QString work = m_dir.filePath(QStringLiteral("zip"));
    QDir().mkpath(work);
    writeTerytZip(site.filePath(QStringLiteral("teryt_pa/TERYT.zip")), work, kTerytRows, {});
    THttpStub server(site.path(), THttpStub::Tls);
    WriteIniString(0, QStringLiteral("SerwerTerytPa"), server.Url());
    run(QStringLiteral("&Opcje/TERYT"), QStringLiteral("Import/uaktualnienie tabel bazy TERYT"));
    // Two boxes in all, after which the tables exist again with the archive's row.
    EXPECT_EQ(messages().size(), 2) << messages().join('|').toStdString();
    EXPECT_TRUE(Data->TerytAvailable);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select nazwa from terc")),
              QStringLiteral("mazowieckie"));
}

TEST_F(GlownyNarzedzia, SettlementRecountPaysOpenDocumentsFromOpenPayments)
{
    addUser(1, 1, QStringLiteral("Kowalski"));
    // An invoice owing 30 and an unsettled payment of 40 for the same user.
    S()->ExecQuery(QStringLiteral(
        "insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, FV_SUMABRUTTO, "
        "FV_KWOTAWPLACONA, FV_KWOTADOZAPLATY, FV_KWOTAROZLICZONA, FV_KWOTADOROZLICZENIA, FV_PODMIOT) values "
        "(1, '1/1/2025', '2025-01-01', '2025-01-10', 30, 0, 30, 0, 30, 1)"));
    S()->ExecQuery(
        QStringLiteral("insert into Oplaty (O_INDEXUSER, O_KWOTA, O_KWOTADOROZLICZENIA, O_DATAWPLATY, "
                       "O_DATADODANIA) values (1, 40, 40, '2025-01-05', '2025-01-05')"));
    const QString caption = QStringLiteral("Przelicz rozksięgowanie wpłat");
    // Declining the question leaves no settlement rows.
    m_answer = mrNo;
    run(kPomoc.chopped(1), caption);
    EXPECT_EQ(count("OplatyRozliczenia"), 0);
    // Answered yes, the 40 pays the 30 in one settlement row and 40 - 30 = 10 stays to settle on
    // the payment.
    m_answer = mrYes;
    run(kPomoc.chopped(1), caption);
    EXPECT_EQ(messages(),
              QStringList({QStringLiteral(
                               "Czy wykonać ponowne ksiegowanie wszystkich nierozliczonych opłat klientów?"),
                           QStringLiteral("Przeliczenie wykonane")}));
    EXPECT_EQ(count("OplatyRozliczenia"), 1);
    EXPECT_DOUBLE_EQ(S()->GetQueryValueAsFloat(QStringLiteral("select O_KWOTADOROZLICZENIA from Oplaty")),
                     10.0);
}

TEST_F(GlownyNarzedzia, PeriodClosingOpensTheElectronicCopyCheck)
{
    // The hook is saved and put back so later tests see the program's own handler.
    const auto saved = MainWindowHooks().openElectronicCopyCheck;
    int opened = 0;
    // Level 1 is allowed; the command opens the electronic copy check once and shows no box.
    MainWindowHooks().openElectronicCopyCheck = [&opened] { ++opened; };
    OperatorRightsLevel = 1;
    run(kPomoc.chopped(1), QStringLiteral("Zamknięcie okresu dla dokumemtów"));
    MainWindowHooks().openElectronicCopyCheck = saved;
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(GlownyNarzedzia, OptimisingWithoutRightsOnMysqlReturnsToTheDatabase)
{
    const QString db = DatabaseName();
    // Any user left by an earlier run is dropped first, so create user does not fail.
    S()->ExecQueryNoParamCheck(QStringLiteral("drop user if exists 'orlix_bez_mysql'@'localhost'"));
    S()->ExecQueryNoParamCheck(
        QStringLiteral("create user 'orlix_bez_mysql'@'localhost' identified by 'tajne'"));
    // The user gets every right on the test database and none on the mysql schema.
    S()->ExecQueryNoParamCheck(
        QStringLiteral("grant all on `%1`.* to 'orlix_bez_mysql'@'localhost'").arg(db));
    {
        // The block ends the limited connection and its session before the user is dropped.
        TConnectionParams p = TestServerParams(db);
        p.user = QStringLiteral("orlix_bez_mysql");
        p.password = QStringLiteral("tajne");
        TDatabase limited(QStringLiteral("bez_mysql"), p);
        limited.Open();
        TDatabase::Register(&limited);
        std::unique_ptr<TDedicatedSession> session(
            TDedicatedSession::CreateOnDatabase(QStringLiteral("bez_mysql")));
        // OptimizeMysqlProc throws for lack of rights, yet the session is back on the test
        // database after it.
        EXPECT_THROW(OptimizeMysqlProc(session.get()), EDatabaseError);
        EXPECT_EQ(session->GetQueryValueAsString(QStringLiteral("SELECT DATABASE()")), db);
        // The session goes before the database is unregistered, and the database is unregistered
        // before it is destroyed at the end of the block.
        session.reset();
        TDatabase::Unregister(&limited);
    }
    S()->ExecQueryNoParamCheck(QStringLiteral("drop user 'orlix_bez_mysql'@'localhost'"));
}

// "TERYT.zip" is data: unpacked apart from the private folder, whose files it
// cannot replace, and only TERYT.sql's rows of the four tables run; anything
// else in it refuses the whole file before the old tables are touched.
TEST_F(GlownyNarzedzia, TerytArchiveAsDataLeavesThePrivateFolderAndRefusesOtherStatements)
{
    QFile::copy(QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql"),
                ProgramFolder() + QStringLiteral("TerytStruktura.sql"));
    // With no server address set, the import reads the archive placed in PrivateFolder.
    WriteIniString(0, QStringLiteral("SerwerTerytPa"), QString());
    const QString work = m_dir.filePath(QStringLiteral("zip"));
    QDir().mkpath(work);
    const QString zip = PrivateFolder + QStringLiteral("TERYT.zip");
    {
        // A file and a folder with the names of two archive entries; both must survive the import
        // unchanged.
        QFile winbox(PrivateFolder + QStringLiteral("winbox.exe"));
        ASSERT_TRUE(winbox.open(QIODevice::WriteOnly));
        winbox.write("program stacji");
    }
    QDir().mkpath(PrivateFolder + QStringLiteral("dane_stacji"));
    // Beside TERYT.sql the archive carries a replacement winbox.exe and a file named like the
    // folder.
    writeTerytZip(zip, work, kTerytRows,
                  {{QStringLiteral("winbox.exe"), "podrzucony"}, {QStringLiteral("dane_stacji"), "plik"}});
    run(QStringLiteral("&Opcje/TERYT"), QStringLiteral("Import/uaktualnienie tabel bazy TERYT"));
    EXPECT_EQ(messages().size(), 3) << messages().join('|').toStdString(); // two questions and the drop
    // The rows are imported, winbox.exe keeps its old bytes, dane_stacji is still a folder and no
    // TERYT.sql is left in PrivateFolder.
    EXPECT_EQ(count(QStringLiteral("terc")), 1);
    EXPECT_EQ(count(QStringLiteral("ulic")), 1);
    QFile winbox(PrivateFolder + QStringLiteral("winbox.exe"));
    ASSERT_TRUE(winbox.open(QIODevice::ReadOnly));
    EXPECT_EQ(winbox.readAll(), QByteArray("program stacji"));
    EXPECT_TRUE(QFileInfo(PrivateFolder + QStringLiteral("dane_stacji")).isDir());
    EXPECT_FALSE(QFileInfo::exists(PrivateFolder + QStringLiteral("TERYT.sql")));

    // A statement beyond the rows: the whole file refused, the tables as they were.
    writeTerytZip(zip, work, kTerytRows + "DROP TABLE pa;\r\n", {});
    run(QStringLiteral("&Opcje/TERYT"), QStringLiteral("Import/uaktualnienie tabel bazy TERYT"));
    ASSERT_EQ(messages().size(), 3) << messages().join('|').toStdString();
    EXPECT_TRUE(messages()[2].startsWith(QStringLiteral("Plik TERYT.sql nie został wczytany: wiersz 5 ")))
        << messages()[2].toStdString();
    // The earlier rows stay and table pa still exists, empty, so no statement of the refused file
    // ran.
    EXPECT_EQ(count(QStringLiteral("terc")), 1);
    EXPECT_EQ(count(QStringLiteral("pa")), 0);
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'pa'")));
}
