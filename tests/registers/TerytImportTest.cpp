// The import run of the registers and address points: archives from a
// download server on loopback, the client program, and the import window.
#include "registers/TerytImport.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Query.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "core/TerytTools.h"
#include "mainwindow/Narzedzia.h"
#include "registers/forms/ImportPa.h"
#include "tests/registers/TerytFixture.h"
#include "tests/support/HttpStub.h"
#include "tests/support/OtherWorkstation.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

// Adds a loopback HTTPS server to TerytDbTest. It serves the converted archives under
// www/teryt_pa, and the server setting points at it, so kTerytAdd runs download from it.
class TerytImportTest : public TerytDbTest
{
protected:
    void SetUp() override
    {
        TerytDbTest::SetUp();
        // If the base SetUp failed fatally, no conversion or server is started on a half-built
        // fixture.
        if (HasFatalFailure()) return;
        m_archives = ConvertFixtures(QStringLiteral("server"));
        m_root = m_dir.filePath(QStringLiteral("www"));
        QDir().mkpath(m_root + QStringLiteral("/teryt_pa"));
        // Every converted archive is copied where the stub serves it, under /teryt_pa/<name>.
        for (const QString& name : QDir(m_archives).entryList({QStringLiteral("*.zip")}, QDir::Files))
            QFile::copy(m_archives + name, served(name));
        // The stub uses TLS, because the last test shows downloads over plain HTTP are refused.
        m_stub = std::make_unique<THttpStub>(m_root, THttpStub::Tls);
        WriteIniString(0, kTerytServerSetting, m_stub->Url());
    }
    void TearDown() override
    {
        // The server stops before the base fixture leaves the desk and the database.
        m_stub.reset();
        TerytDbTest::TearDown();
    }

    QString served(const QString& name) const { return m_root + QStringLiteral("/teryt_pa/") + name; }

    // One run with the log collected.
    QStringList run(int operation, const QStringList& codes)
    {
        // Works like runLocal in the archive test, but the operation is chosen by the caller.
        QStringList log;
        TTerytImport imp;
        imp.Operation = operation;
        imp.Log = [&log](const QString& t) { log << t; };
        imp.Append = [&log](const QString& t) { log.last() += t; };
        imp.Run(codes);
        return log;
    }
    int points(const QString& nn) const
    {
        // The voivodeship code is bound to :p1, so the count covers only that voivodeship's
        // points.
        return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from pa where woj_txt=:p1"), {nn});
    }
    QStringList paWoj() const
    {
        return S()->GetQueryValuesAsList(QStringLiteral("select woj_nazwa from pa_woj"));
    }

    // An archive "name.zip" holding "name" with the text.
    QString zipWith(const QString& name, const QByteArray& text)
    {
        // Builds the zip like putArchive but leaves it under m_dir and returns its path.
        // EXPECT_TRUE is used because gtest's ASSERT macros cannot appear in a function that
        // returns a value.
        const QString dir = m_dir.filePath(QStringLiteral("zips"));
        QDir().mkpath(dir);
        const QString file = dir + QLatin1Char('/') + name;
        WriteTerytFile(file, text);
        QFile::remove(file + QStringLiteral(".zip"));
        EXPECT_TRUE(ZipFile(file));
        return file + QStringLiteral(".zip");
    }

    void reimportNextRelease(int others);

    QString m_archives, m_root;
    std::unique_ptr<THttpStub> m_stub;
};

TEST_F(TerytImportTest, AVoivodeshipAndTheRegistersLoadFromTheServer)
{
    // One download run loads voivodeship 14 and, through kTerytTablesCode, the four registers.
    const QStringList log = run(kTerytAdd, {QStringLiteral("14"), kTerytTablesCode});
    EXPECT_EQ(points(QStringLiteral("14")), 6) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(paWoj(), QStringList{QStringLiteral("mazowieckie (14)")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select nazwa from ulic where sym_ul='10262'")),
              QStringLiteral("ul. Tadeusza Kościuszki"));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select nr_porzadkowy from pa where id=4")),
              QStringLiteral("12A"));
    // The short line: its own point under the next number, not one of empty values.
    EXPECT_EQ(
        S()->GetQueryValueAsString(QStringLiteral("select concat_ws('|', terc, simc, nr_porzadkowy) from pa "
                                                  "where id=7")),
        QStringLiteral("1412052|678123|1"));
    // Each line must appear in the log exactly as written; contains matches whole entries, not
    // parts of them.
    for (const char* line :
         {"-- START --", "Pobiaranie pliku województwa: 14", "Wypakowywanie: 14",
          "Import do bazy pliku województwa: 14", "Import+ OK", "-- IMPORT BAZ TERYT --",
          "Pobiaranie pliku ULIC.sql.zip", "Wypakowywanie: ULIC.sql.zip", "Import do bazy tabeli TERC",
          "Podłączam TERYT", "Uaktualnianie tabeli kodów województw...", "-- KONIEC --"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    // Nothing downloaded stays behind.
    EXPECT_TRUE(QDir(PrivateFolder).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());

    // Loading it again replaces the points.
    const QStringList again = run(kTerytAdd, {QStringLiteral("14")});
    // A second load of a voivodeship that already has points takes the re-import path, which these
    // two log lines mark.
    EXPECT_TRUE(again.contains(QStringLiteral("Uaktualnienie...: 14")));
    EXPECT_TRUE(again.contains(QStringLiteral("Usunięto: 14")));
    // Still six points: the old points were replaced, not added to.
    EXPECT_EQ(points(QStringLiteral("14")), 6);
}

// A next release of a voivodeship's file, converted and loaded over the old
// one: the table holds exactly its points (a number changed only in letter
// case, a point gone, one new in its place, one new at the end), the other
// voivodeships' points and the indexes stay as they were. `others` points of
// zachodniopomorskie (32) are added beside them before the re-import.
void TerytImportTest::reimportNextRelease(int others)
{
    // Scratch folder where each release is written as CSV and converted.
    const QString folder = m_dir.filePath(QStringLiteral("releases"));
    // CSV header; every line that publish writes follows this column order.
    const QByteArray head = "TERYT,GMINA,SIMC,MIEJSCOWOSC,ULIC,ULICA,NUMER,SZEROKOSC,DLUGOSC\r\n";
    // Converted as the server's operator does it and put on the server.
    const auto publish = [&](const QByteArray& mazowieckie) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int k = 1; k <= 16; ++k) {
            // Codes are 2*k padded to two digits: k=1 gives "02", k=7 gives "14" and k=16 gives
            // "32".
            const QString nn = QStringLiteral("%1").arg(2 * k, 2, 10, QLatin1Char('0'));
            const QByteArray lines = nn == QLatin1String("02") ? "0264011,Wrocław,0986283,Wrocław,20001,pl. "
                                                                 "Grunwaldzki,1,51.11,17.06\r\n"
                                     : nn == QLatin1String("14") ? mazowieckie
                                                                 : QByteArray();
            WriteTerytFile(folder + QLatin1Char('/') + nn + QStringLiteral(".csv"), head + lines);
        }
        ConvertAddressPointsZip(folder, {});
        for (const char* nn : {"02", "14"}) {
            const QString archive = QLatin1String(nn) + QStringLiteral(".csv.sql.zip");
            // The old served archive is removed first, because QFile::copy will not overwrite it.
            QFile::remove(served(archive));
            ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/sql/") + archive, served(archive)));
        }
    };
    // Every point outside voivodeship 32 in id order, so both the numbering and every column are
    // compared.
    const auto table = [this] {
        return S()->GetQueryValuesAsList(
            QStringLiteral("select concat_ws('|', id, terc, simc, ulic, nr_porzadkowy, szerokosc_geo, "
                           "dlugosc_geo, woj_txt) from pa where woj_txt<>'32' order by id"));
    };
    // The index layout of pa from information_schema, so a rebuilt table with a missing or changed
    // index shows up.
    const auto indexes = [this] {
        return S()->GetQueryValuesAsList(QStringLiteral(
            "select concat_ws('|', index_name, seq_in_index, column_name, non_unique, comment) from "
            "information_schema.statistics where table_schema=database() and table_name='pa' order by "
            "index_name, seq_in_index"));
    };

    publish("1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,5,52.2,21.0\r\n"
            "1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,7A,52.3,21.1\r\n"
            "1465011,Warszawa,0918123,Warszawa,12345,ul. Krótka,9,52.4,21.2\r\n"
            "1412052,Janów,0678123,Janów,99999,,1,52.1,21.5\r\n");
    const QStringList indexesBefore = indexes();
    ASSERT_FALSE(indexesBefore.isEmpty());
    // After the first release, 02's point is id 1 and 14's four points are ids 2 to 5. Leading
    // zeros of terc and simc are gone ("0264011" becomes 264011), and coordinates show fifteen
    // decimals.
    run(kTerytAdd, {QStringLiteral("02"), QStringLiteral("14")});
    ASSERT_EQ(table(), (QStringList{"1|264011|986283|20001|1|51.110000000000000|17.060000000000000|02",
                                    "2|1465011|918123|10262|5|52.200000000000000|21.000000000000000|14",
                                    "3|1465011|918123|10262|7A|52.300000000000000|21.100000000000000|14",
                                    "4|1465011|918123|12345|9|52.400000000000000|21.200000000000000|14",
                                    "5|1412052|678123|99999|1|52.100000000000000|21.500000000000000|14"}));

    // seq_1_to_N yields 1..N, so voivodeship 32 gets ids 1001 to 1000+others, clear of the numbers
    // above.
    if (others > 0)
        S()->ExecQuery(
            QStringLiteral("insert into pa select 1000 + seq, 3261011, 1, 1, seq, 54.1, 15.1, '32' "
                           "from seq_1_to_") +
            QString::number(others));
    // Kept so that after the refused archive below, 32's points can be shown to be untouched.
    const QStringList zachodniopomorskie = S()->GetQueryValuesAsList(
        QStringLiteral("select concat_ws('|', id, nr_porzadkowy) from pa where woj_txt='32' order by id"));
    ASSERT_EQ(zachodniopomorskie.size(), others);

    // The next release changes 7A to 7a, replaces number 9 with 11 at new coordinates, and adds
    // number 2 of Janów at the end.
    publish("1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,5,52.2,21.0\r\n"
            "1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,7a,52.3,21.1\r\n"
            "1465011,Warszawa,0918123,Warszawa,12345,ul. Krótka,11,52.45,21.25\r\n"
            "1412052,Janów,0678123,Janów,99999,,1,52.1,21.5\r\n"
            "1412052,Janów,0678123,Janów,99999,,2,52.11,21.51\r\n");
    const QStringList log = run(kTerytAdd, {QStringLiteral("14")});
    EXPECT_TRUE(log.contains(QStringLiteral("Uaktualnienie...: 14")))
        << log.join(QLatin1Char('\n')).toStdString();
    // The replaced point keeps id 4 with its new number and coordinates, and the new point takes
    // id 6. Id 1 of voivodeship 02 is unchanged.
    const QStringList next{"1|264011|986283|20001|1|51.110000000000000|17.060000000000000|02",
                           "2|1465011|918123|10262|5|52.200000000000000|21.000000000000000|14",
                           "3|1465011|918123|10262|7a|52.300000000000000|21.100000000000000|14",
                           "4|1465011|918123|12345|11|52.450000000000000|21.250000000000000|14",
                           "5|1412052|678123|99999|1|52.100000000000000|21.500000000000000|14",
                           "6|1412052|678123|99999|2|52.110000000000000|21.510000000000000|14"};
    EXPECT_EQ(table(), next);
    EXPECT_EQ(indexes(), indexesBefore);
    // Neither work table may be left after the re-import.
    for (const char* t : {"pa_import", "pa_old"})
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE :p1"), {t})) << t;

    // A file whose numbers another voivodeship holds changes nothing.
    const QString taken =
        zipWith(QStringLiteral("14.csv.sql"),
                "INSERT INTO `pa` (`id`,`terc`, `simc`, `ulic`, `nr_porzadkowy`,`szerokosc_geo`, "
                "`dlugosc_geo`, `woj_txt`) VALUES\r\n('1', '1465011', '918123', '10262', '1', "
                "'52.1', '21.0', '14'),\r\n('7', '1465011', '918123', '10262', '3', '52.1', "
                "'21.0', '14');\r\n");
    QFile::remove(served(QStringLiteral("14.csv.sql.zip")));
    QFile::copy(taken, served(QStringLiteral("14.csv.sql.zip")));
    const QStringList refused = run(kTerytAdd, {QStringLiteral("14")});
    EXPECT_TRUE(refused.contains(
        QStringLiteral("Błąd: Numery punktów pliku 14.csv.sql.zip są już zajęte przez inne województwa")))
        << refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(table(), next);
    EXPECT_EQ(indexes(), indexesBefore);
    // The points of voivodeship 32 also stay as they were.
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral(
                  "select concat_ws('|', id, nr_porzadkowy) from pa where woj_txt='32' order by id")),
              zachodniopomorskie);
}

// Most of the table: it is built anew beside the old one.
TEST_F(TerytImportTest, AReimportLeavesExactlyTheNextReleasesPoints)
{
    // With no other voivodeship's points added, voivodeship 14 makes up most of the table.
    reimportNextRelease(0);
}

// A small part of a larger table: its points are replaced in place.
TEST_F(TerytImportTest, AReimportOfASmallPartOfTheTableLeavesExactlyTheNextReleasesPoints)
{
    // Forty points of voivodeship 32 make voivodeship 14 the small part of the table.
    reimportNextRelease(40);
}

// Another workstation importing points holds the office's staging table: this
// one is refused and touches neither it nor "pa".
TEST_F(TerytImportTest, ASecondWorkstationsImportIsRefusedAndChangesNothing)
{
    run(kTerytAdd, {QStringLiteral("14"), kTerytTablesCode});
    ASSERT_EQ(points(QStringLiteral("14")), 6);
    // A second session on the same database under the workstation name ws2.
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // GET_LOCK returns 1 once the lock is taken within the one-second wait, so the other session
    // now holds the import lock.
    ASSERT_EQ(
        other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"), {TerytLockName()}),
        1);
    // The other session also holds a staging table with two rows, as its own import would.
    other.session->ExecQuery(QStringLiteral("CREATE TABLE pa_import LIKE pa"));
    other.session->ExecQuery(QStringLiteral("insert into pa_import select * from pa limit 2"));

    const QStringList log = run(kTerytAdd, {QStringLiteral("02")});
    EXPECT_TRUE(log.contains(QStringLiteral("Błąd: Punkty adresowe importuje teraz inne stanowisko")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(points(QStringLiteral("02")), 0);
    EXPECT_EQ(points(QStringLiteral("14")), 6);
    // Still two rows: this run neither dropped nor filled the other's staging table.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pa_import")), 2);

    other.session->ExecQuery(QStringLiteral("DROP TABLE pa_import"));
    other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {TerytLockName()});
    // Once the lock is released and the table dropped, the same import succeeds.
    run(kTerytAdd, {QStringLiteral("02")});
    EXPECT_GT(points(QStringLiteral("02")), 0);
    EXPECT_EQ(points(QStringLiteral("14")), 6);
}

// The voivodeship list is rebuilt at the end of every import: the address
// points window of another workstation, reading it meanwhile, never finds it
// missing, and no work table is left behind.
TEST_F(TerytImportTest, VoivodeshipListStaysReadableWhileItIsRebuilt)
{
    run(kTerytAdd, {QStringLiteral("02"), QStringLiteral("14"), kTerytTablesCode});
    const QStringList woj = paWoj();
    ASSERT_FALSE(woj.isEmpty());
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, failures{0};
    QString firstError;
    // The reader thread reads pa_woj on the other session until stop is set, counting reads and
    // failures. Only the first failure's text is kept, and it is read only after join.
    std::thread reader([&] {
        while (!stop) {
            try {
                other.session->GetQueryValuesAsList(QStringLiteral("select woj_nazwa from pa_woj"));
                ++reads;
            } catch (const std::exception& e) {
                if (failures++ == 0) firstError = QString::fromUtf8(e.what());
            }
        }
    });
    // Each of the three re-imports rebuilds pa_woj while the reader keeps reading.
    for (int i = 0; i < 3; ++i)
        run(kTerytAdd, {QStringLiteral("14")});
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0) << firstError.toStdString();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(paWoj(), woj);
    // The escaped underscores make LIKE match the literal prefix "pa_woj_", so any work table left
    // by a rebuild would be counted.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from information_schema.TABLES where "
                                   "TABLE_SCHEMA=database() and TABLE_NAME like 'pa\\_woj\\_%'")),
              0);
}

// While another workstation changes the address tables (its lock held), a
// deletion, a re-import, the registers' removal or download and the pa_woj
// rebuild of this one are refused and change nothing: a voivodeship deleted
// here cannot come back with the other's swap. A marker row in pa_woj shows
// that it was not rebuilt either.
TEST_F(TerytImportTest, TwoWorkstationsNeverChangeTheAddressTablesAtOnce)
{
    run(kTerytAdd, {QStringLiteral("02"), QStringLiteral("14"), kTerytTablesCode});
    ASSERT_EQ(points(QStringLiteral("14")), 6);
    // The lock name starts with the database name, which keeps it to this database, as the later
    // test shows.
    ASSERT_TRUE(TerytLockName().startsWith(DatabaseName()));
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    ASSERT_EQ(
        other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"), {TerytLockName()}),
        1);
    // A rebuild of pa_woj would drop this marker row, so comparing with woj shows whether a
    // rebuild happened.
    S()->ExecQuery(QStringLiteral("insert into pa_woj values ('znacznik')"));
    const QStringList woj = paWoj();
    const int allPoints = Count(QStringLiteral("select count(*) from pa"));

    const struct
    {
        const char* rule;
        int operation;
        QStringList codes;
    } cases[] = {
        {"deleting a voivodeship", kTerytDelete, {QStringLiteral("14")}},
        {"deleting everything", kTerytDeleteAll, {}},
        {"re-importing a voivodeship", kTerytAdd, {QStringLiteral("14")}},
        {"loading the registers", kTerytAdd, {kTerytTablesCode}},
    };
    for (const auto& c : cases) {
        // Every operation must log the busy text and leave the point count, the nine terc rows and
        // pa_woj as they were.
        const QStringList log = run(c.operation, c.codes);
        EXPECT_TRUE(log.contains(QStringLiteral("Błąd: ") + TerytBusyText))
            << c.rule << "\n"
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from pa")), allPoints) << c.rule;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9) << c.rule;
        EXPECT_EQ(paWoj(), woj) << c.rule;
    }
    // Dropping the register tables directly also fails with a database error while the other
    // session holds the lock.
    EXPECT_THROW(DropTerytTables(), EDatabaseError);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);

    other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {TerytLockName()});
    // After the release, this workstation's deletion goes through, and the rebuilt pa_woj lists
    // only 02; the marker row is gone too.
    run(kTerytDelete, {QStringLiteral("14")});
    EXPECT_EQ(points(QStringLiteral("14")), 0);
    EXPECT_EQ(paWoj(), QStringList{QStringLiteral("dolnośląskie (02)")});
}

// Named locks are the server's: an import running on another database of the
// same server does not hold this one up.
TEST_F(TerytImportTest, AnotherDatabasesImportDoesNotBlockThisOne)
{
    run(kTerytAdd, {QStringLiteral("14")});
    const QString otherDatabase = DatabaseName() + QStringLiteral("_inna");
    S()->ExecQuery(QStringLiteral("CREATE DATABASE `%1`").arg(otherDatabase));
    {
        TOtherWorkstation other(QStringLiteral("ws2"), otherDatabase);
        // The other database's lock name is built from its own prefix, so it differs from this
        // database's lock.
        const QString otherLock = DatabaseLockPrefix(other.session.get()) + QStringLiteral(".teryt");
        EXPECT_NE(otherLock, TerytLockName());
        ASSERT_EQ(
            other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"), {otherLock}), 1);
        // Deletion here is not reported busy and removes the points, although the other database's
        // lock is held.
        const QStringList log = run(kTerytDelete, {QStringLiteral("14")});
        EXPECT_FALSE(log.contains(QStringLiteral("Błąd: ") + TerytBusyText));
        EXPECT_EQ(points(QStringLiteral("14")), 0);
    }
    // The other workstation's session ends with the block above, before its database is dropped.
    S()->ExecQuery(QStringLiteral("DROP DATABASE `%1`").arg(otherDatabase));
}

// A re-import of a small voivodeship whose insert into "pa" fails (a stand-in
// trigger plays the full disk): the voivodeship never ends without points.
TEST_F(TerytImportTest, AReimportOfASmallVoivodeshipNeverLeavesItWithoutPoints)
{
    run(kTerytAdd, {QStringLiteral("14")});
    ASSERT_EQ(points(QStringLiteral("14")), 6);
    // Most of the table belongs to another voivodeship.
    S()->ExecQuery(QStringLiteral(
        "insert into pa select 1000 + seq, 3261011, 1, 1, seq, 54.1, 15.1, '32' from seq_1_to_200"));
    // The trigger makes every insert into pa fail, so the re-import of 14 cannot write any point.
    S()->ExecQuery(QStringLiteral("CREATE TRIGGER pa_pelny BEFORE INSERT ON pa FOR EACH ROW SIGNAL SQLSTATE "
                                  "'45000' SET MESSAGE_TEXT = 'The table is full'"));
    const QStringList log = run(kTerytAdd, {QStringLiteral("14")});
    // The old six points of voivodeship 14 must survive the failed insert.
    EXPECT_EQ(points(QStringLiteral("14")), 6) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(points(QStringLiteral("32")), 200);
    for (const char* t : {"pa_import", "pa_old"})
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE :p1"), {t})) << t;
}

// A first load of a voivodeship goes through the same build beside "pa" and
// swap as a re-import, so a failure half-way never leaves part of it in
// "pa". Two stand-ins: a trigger failing at the fourth point (the insert into
// the live table the old load ran), and a view "pa_old" in the way of the
// swap (the run fails). The voivodeship ends whole or absent, the other one's
// points stay, no work table is left, and the log ends with the error.
TEST_F(TerytImportTest, AFirstImportThatFailsHalfWayLeavesNoPartOfTheVoivodeship)
{
    S()->ExecQuery(QStringLiteral(
        "insert into pa select 1000 + seq, 3261011, 1, 1, seq, 54.1, 15.1, '32' from seq_1_to_200"));
    const struct
    {
        const char* standIn;
        const char* sql;
        int points; // of "14" afterwards
    } cases[] = {
        {"a trigger failing at the fourth point",
         "CREATE TRIGGER pa_pelny BEFORE INSERT ON pa FOR EACH ROW BEGIN IF NEW.woj_txt = '14' AND "
         "(SELECT count(*) FROM pa WHERE woj_txt = '14') >= 3 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT "
         "= "
         "'The table is full'; END IF; END",
         6},
        {"a view in the way of the swap", "CREATE VIEW pa_old AS SELECT 1 AS a", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standIn);
        // Each case starts with voivodeship 14 absent.
        S()->ExecQuery(QStringLiteral("delete from pa where woj_txt='14'"));
        S()->ExecQuery(QString::fromLatin1(c.sql));
        QStringList log;
        TTerytImport imp;
        imp.Operation = kTerytAdd;
        imp.Log = [&log](const QString& t) { log << t; };
        imp.Append = [&log](const QString& t) { log.last() += t; };
        bool ok = false;
        bool thrown = false;
        try {
            ok = imp.Run({QStringLiteral("14")});
        } catch (const std::exception&) {
            thrown = true;
        }
        EXPECT_EQ(points(QStringLiteral("14")), c.points) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(points(QStringLiteral("32")), 200);
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'pa_import'")));
        // Run returns true only in the case that ends with all six points, and only the swap case
        // throws.
        EXPECT_EQ(ok, c.points == 6);
        EXPECT_EQ(thrown, c.points == 0);
        if (thrown) {
            // The error line is the third from the end, followed by two lines, the last of them
            // "-- KONIEC --".
            ASSERT_GE(log.size(), 3);
            EXPECT_TRUE(log.at(log.size() - 3).startsWith(QStringLiteral("Błąd: ")))
                << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(log.last(), QStringLiteral("-- KONIEC --"));
            EXPECT_FALSE(imp.Errors().isEmpty());
        } else {
            EXPECT_TRUE(imp.Errors().isEmpty()) << imp.Errors().join(QLatin1Char('\n')).toStdString();
        }
        // Both objects are dropped after each case, so the next case and later tests start without
        // them.
        S()->ExecQuery(QStringLiteral("DROP VIEW IF EXISTS pa_old"));
        S()->ExecQuery(QStringLiteral("DROP TRIGGER IF EXISTS pa_pelny"));
    }
}

// The window says "Operacja zakończona" only after a run that went well; a
// run that failed shows what failed instead: a step the run logged (an
// archive the server does not have) or an error that stopped it (the swap's
// stand-in above).
TEST_F(TerytImportTest, WindowSaysFinishedOnlyAfterSuccess)
{
    // The import window; SetOperation chooses adding for every case.
    TFormImportPa* f = FormImportPa();
    f->show();
    f->SetOperation(kTerytAdd);
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        // Index of the single box ticked. The expected message shows that box 0 fetches 02, and
        // box 6 is mazowieckie.
        int checkBox;
        QString message; // the start of the one message
    } cases[] = {
        {"a voivodeship the server has", [] {}, 6, QStringLiteral("Operacja zakończona")},
        {"an archive the server does not have", [] {}, 0,
         QStringLiteral("Operacja nie powiodła się:\r\nBłąd: Nie udało się pobrać pliku 02.csv.sql.zip")},
        {"a failure that stops the run",
         [this] {
             S()->ExecQuery(QStringLiteral("delete from pa"));
             S()->ExecQuery(QStringLiteral("CREATE VIEW pa_old AS SELECT 1 AS a"));
         },
         6, QString()},
    };
    // The served 02 archive is removed before the loop, so box 0's download fails.
    QFile::remove(served(QStringLiteral("02.csv.sql.zip")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Every box is cleared and exactly one ticked, so each click runs one code.
        for (QCheckBox* box : f->CheckBoxes)
            box->setChecked(false);
        f->CheckBoxes[c.checkBox]->setChecked(true);
        // Recorded boxes are cleared, so Messages returns only this click's messages.
        TMD::ClearRecorded();
        QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
        const QStringList shown = Messages();
        // Every run must show exactly one message box.
        ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
        if (c.message.isEmpty())
            EXPECT_FALSE(shown.first().contains(QStringLiteral("zakończona"))) << shown.first().toStdString();
        else
            EXPECT_TRUE(shown.first().startsWith(c.message)) << shown.first().toStdString();
        // The run button is enabled again after the run, whether it succeeded or failed.
        EXPECT_TRUE(f->BitBtn2->isEnabled());
    }
    // Voivodeship 14 ends empty: the third case deleted pa and the view stopped the swap.
    EXPECT_EQ(points(QStringLiteral("14")), 0);
    S()->ExecQuery(QStringLiteral("DROP VIEW IF EXISTS pa_old"));
    for (QCheckBox* box : f->CheckBoxes)
        box->setChecked(false);
    f->hide();
}

// The register download "TERYT.zip" loads into staging tables and replaces
// the registers only when its whole script loaded: an empty script and one
// that fails half-way leave every register table as it was (its checksum).
TEST_F(TerytImportTest, RegisterDownloadReplacesTheRegistersOnlyWhenItsWholeScriptLoaded)
{
    run(kTerytAdd, {kTerytTablesCode});
    ASSERT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
    // Only three terc rows are left, so a replacement would show as nine again.
    S()->ExecQuery(QStringLiteral("delete from terc where id>3"));
    QByteArray whole;
    // The four register scripts joined in kTerytKinds order make one complete script.
    for (const QString& kind : kTerytKinds)
        whole += ZipEntryText(m_archives + kind + QStringLiteral(".sql.zip"), kind + QStringLiteral(".sql"))
                     .toUtf8();
    // The TERC script given twice: its second copy repeats the first's rows, so the script stops
    // partway.
    const QByteArray tercOnly =
        ZipEntryText(m_archives + QStringLiteral("TERC.sql.zip"), QStringLiteral("TERC.sql")).toUtf8();
    const auto checksums = [this] {
        QStringList out;
        // CHECKSUM TABLE over four tables gives one row per table, its name and checksum.
        auto q = S()->OpenQuery(QStringLiteral("CHECKSUM TABLE terc, simc, ulic, wmrodz"));
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0)->AsString() + QLatin1Char('=') + q->Fields(1)->AsString();
        return out;
    };
    // Every message box is answered Yes, so the import's questions do not wait for input.
    TMD::SetTestHook([](const TMD::Shown&) { return mrYes; });
    const QStringList before = checksums();
    const struct
    {
        const char* rule;
        QByteArray script;
        const char* answer; // the start of the refusal
    } refused[] = {
        {"an empty script", "", "Plik TERYT.sql z archiwum "},
        {"a script failing half-way", tercOnly + tercOnly, "Błąd wykonania pliku SQL:"},
    };
    for (const auto& c : refused) {
        const QString zip = zipWith(QStringLiteral("TERYT.sql"), c.script);
        const QString why = ImportTerytZip(zip, MessageBoxCallbacks());
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.answer))) << c.rule << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("Tabele TERYT pozostały bez zmian"))) << c.rule;
        EXPECT_EQ(checksums(), before) << c.rule;
        // "%\_import" matches any table ending in "_import", so no staging table may remain.
        EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE :p1"), {"%\\_import"})) << c.rule;
    }
    EXPECT_TRUE(ImportTerytZip(zipWith(QStringLiteral("TERYT.sql"), QByteArray()), MessageBoxCallbacks())
                    .contains(QStringLiteral("TERYT.sql.zip nie zawiera danych")));

    // The whole script: all four registers anew.
    EXPECT_EQ(ImportTerytZip(zipWith(QStringLiteral("TERYT.sql"), whole), MessageBoxCallbacks()), QString());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ulic")), 4);
    TMD::ClearTestHook();
}

TEST_F(TerytImportTest, AFailedArchiveKeepsTheVoivodeshipsPoints)
{
    run(kTerytAdd, {QStringLiteral("14"), kTerytTablesCode});
    ASSERT_EQ(points(QStringLiteral("14")), 6);
    const QString archive = served(QStringLiteral("14.csv.sql.zip"));

    // With the archive gone the stub answers 404, and the failed download must leave the points.
    QFile::remove(archive);
    QStringList log = run(kTerytAdd, {QStringLiteral("14")});
    EXPECT_TRUE(log.contains(QStringLiteral("Błąd: Nie udało się pobrać pliku 14.csv.sql.zip: HTTP 404")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(points(QStringLiteral("14")), 6);
    EXPECT_EQ(paWoj(), QStringList{QStringLiteral("mazowieckie (14)")});

    // An HTML page served under the archive's name: the file downloads but is not a zip.
    WriteTerytFile(archive, "<html><body>Nie znaleziono</body></html>");
    log = run(kTerytAdd, {QStringLiteral("14")});
    EXPECT_TRUE(
        log.contains(QStringLiteral("Błąd: Plik 14.csv.sql.zip nie jest archiwum z plikiem 14.csv.sql")));
    EXPECT_EQ(points(QStringLiteral("14")), 6);

    // A script that stops halfway (its second statement repeats a point's
    // number): the client's own words, the old points.
    const QString bad =
        zipWith(QStringLiteral("14.csv.sql"),
                "INSERT INTO `pa` (`id`,`terc`, `simc`, `ulic`, `nr_porzadkowy`,`szerokosc_geo`, "
                "`dlugosc_geo`, `woj_txt`) VALUES\r\n('90', '1465011', '918123', '10262', '1', "
                "'52.1', '21.0', '14');\r\nINSERT INTO `pa` (`id`,`terc`, `simc`, `ulic`, `nr_porzadkowy`,"
                "`szerokosc_geo`, `dlugosc_geo`, `woj_txt`) VALUES\r\n('90', '1465011', '918123', '10262', "
                "'2', '52.1', '21.0', '14');\r\n");
    QFile::remove(archive);
    QFile::copy(bad, archive);
    log = run(kTerytAdd, {QStringLiteral("14")});
    // Exactly one "Import+ Błąd! " line, holding the client's message; it names the duplicate key.
    const QStringList failed = log.filter(QStringLiteral("Import+ Błąd! "));
    ASSERT_EQ(failed.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failed[0].contains(QStringLiteral("Duplicate"))) << failed[0].toStdString();
    EXPECT_EQ(points(QStringLiteral("14")), 6);
    // The first statement's point id 90 does not stay either, so nothing of the script is kept.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pa where id=90")), 0);
}

TEST_F(TerytImportTest, LocalRegistersWithoutTercKeepTheOldTables)
{
    run(kTerytAdd, {kTerytTablesCode});
    ASSERT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
    // Only three of the four register archives are put in PrivateFolder.
    for (const char* n : {"ULIC.sql.zip", "SIMC.sql.zip", "WMRODZ.sql.zip"})
        QFile::copy(m_archives + QLatin1String(n), PrivateFolder + QLatin1String(n));
    const QStringList log = run(kTerytLocal, {kTerytTablesCode});
    // With no TERC archive the run stops before any script runs, so no "Import+" line appears.
    EXPECT_TRUE(log.contains(QStringLiteral("Błąd: Brak pliku z tabelą: TERC")));
    EXPECT_FALSE(log.contains(QStringLiteral("Import+")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ulic")), 4);
    // The local archives are the operator's: they stay.
    EXPECT_TRUE(QFileInfo::exists(PrivateFolder + QStringLiteral("ULIC.sql.zip")));

    QFile::copy(m_archives + QStringLiteral("TERC.sql.zip"), PrivateFolder + QStringLiteral("TERC.sql.zip"));
    // Terc is cut to one row, so the reload with all four archives shows as nine.
    S()->ExecQuery(QStringLiteral("delete from terc where id>1"));
    run(kTerytLocal, {kTerytTablesCode});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);

    // An archive missing on the server: all four are fetched before anything is replaced.
    S()->ExecQuery(QStringLiteral("delete from terc where id>1"));
    // With SIMC missing on the server, terc stays at one row and simc keeps its four rows: no
    // register is replaced.
    QFile::remove(served(QStringLiteral("SIMC.sql.zip")));
    const QStringList download = run(kTerytAdd, {kTerytTablesCode});
    EXPECT_TRUE(download.contains(QStringLiteral("Błąd: Nie udało się pobrać pliku SIMC.sql.zip: HTTP 404")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from simc")), 4);
}

TEST_F(TerytImportTest, DeleteAllEmptiesPointsAndRecreatesTheRegisters)
{
    run(kTerytAdd, {QStringLiteral("02"), QStringLiteral("14"), kTerytTablesCode});
    ASSERT_EQ(paWoj().size(), 2);
    const QStringList log = run(kTerytDeleteAll, {});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pa")), 0);
    EXPECT_TRUE(paWoj().isEmpty());
    // The register tables still exist after deleting everything, but each is empty.
    for (const char* t : {"terc", "simc", "ulic", "wmrodz"}) {
        EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE :p1"), {t})) << t;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from ") + QLatin1String(t)), 0) << t;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Tabele TERYT zostały usunięte")));

    // One voivodeship deleted by its code.
    run(kTerytAdd, {QStringLiteral("02"), QStringLiteral("14")});
    // Deleting by code removes only 02; 14 keeps its six points.
    run(kTerytDelete, {QStringLiteral("02")});
    EXPECT_EQ(points(QStringLiteral("02")), 0);
    EXPECT_EQ(points(QStringLiteral("14")), 6);
}

TEST_F(TerytImportTest, TheClientGetsThePasswordOnlyThroughItsEnvironment)
{
    // A fake "mariadb" script, first on PATH, appends every argument and the MYSQL_PWD value to a
    // record file, one per line.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString record = m_dir.filePath(QStringLiteral("client-args.txt"));
    const QString fake = bin + QStringLiteral("/mariadb");
    WriteTerytFile(
        fake, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\necho \"MYSQL_PWD=$MYSQL_PWD\" >> "
                             "'%1'\nexit 0\n")
                  .arg(record)
                  .toUtf8());
    // Only the owner may read, write and run the fake client.
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A user with rights on the database alone: the script runs as it is.
    S()->ExecQuery(
        QStringLiteral("CREATE USER IF NOT EXISTS 'importer'@'localhost' IDENTIFIED BY 'Tajne-haslo1'"));
    // The user's rights cover only the test database.
    S()->ExecQuery(QStringLiteral("GRANT ALL ON `%1`.* TO 'importer'@'localhost'").arg(DatabaseName()));
    const QString ini = m_dir.filePath(QStringLiteral("odbc-haslo.ini"));
    // A data source with that user and password, reached through the test server's socket. ODBCINI
    // points the import at it.
    WriteTerytFile(ini, QStringLiteral("[ORLIX4SQL]\nDriver=MariaDB Unicode\nSERVER=localhost\nSocket=%1\n"
                                       "DATABASE=%2\nUSER=importer\nPASSWORD=Tajne-haslo1\n")
                            .arg(TestServerParams().socket, DatabaseName())
                            .toUtf8());
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("ODBCINI", ini.toUtf8());
    // bin is put before the saved PATH, so the fake client is found before any installed one.
    qputenv("PATH", bin.toUtf8() + ':' + savedPath);
    QStringList log;
    TTerytImport imp;
    imp.Log = [&log](const QString& t) { log << t; };
    imp.Append = [&log](const QString& t) { log.last() += t; };
    const QString script = m_dir.filePath(QStringLiteral("x.sql"));
    WriteTerytFile(script, "select 1;\n");
    const int rc = imp.RunSqlScript(script, QStringLiteral("utf8"));
    // PATH is restored before any ASSERT, which would return early and leave it changed.
    qputenv("PATH", savedPath);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("Import+ OK")});
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("MYSQL_PWD=Tajne-haslo1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("--user=importer")));
    EXPECT_TRUE(lines.contains(QStringLiteral("--init-command=SET SESSION sql_mode=''")));
    // The password may appear only in the MYSQL_PWD line and in no argument.
    for (const QString& a : lines) {
        if (!a.startsWith(QStringLiteral("MYSQL_PWD="))) {
            EXPECT_FALSE(a.contains(QStringLiteral("Tajne"))) << a.toStdString();
        }
    }
    S()->ExecQuery(QStringLiteral("DROP USER 'importer'@'localhost'"));
}

TEST_F(TerytImportTest, TableStatusNamesEveryTable)
{
    run(kTerytAdd, {QStringLiteral("14"), kTerytTablesCode});
    // Dropping wmrodz makes the status report a missing table instead of a count.
    S()->ExecQuery(QStringLiteral("DROP TABLE wmrodz"));
    TTerytImport imp;
    const QStringList status = imp.TableStatus();
    // The status begins with an empty line, the heading, the list title and the one loaded
    // voivodeship.
    EXPECT_EQ(status.mid(0, 4),
              (QStringList{QString(), QStringLiteral("-- STAN BAZ TERYT / PA --"),
                           QStringLiteral("Lista województw z PA"), QStringLiteral("mazowieckie (14)")}));
    for (const char* line : {"Talela ulic obecna - rekordów: 4", "Talela simc obecna - rekordów: 4",
                             "Brak w bazie tabeli wmrodz", "Talela terc obecna - rekordów: 9",
                             "Talela pa obecna - rekordów: 6", "Talela pa_woj obecna - rekordów: 1"})
        EXPECT_TRUE(status.contains(QString::fromUtf8(line))) << line;
}

// The registers' fixture holds a locality without a name for the conversion
// route; the direct load refuses such a file whole, so its tests leave it out.
static QByteArray withoutNamelessLocality(QByteArray csv)
{
    // csv is taken by value, so replace removes this one exact line from the copy only.
    return csv.replace("14;12;05;2;01;1;;0678999;0678999;2026-01-01\r\n", "");
}

TEST_F(TerytImportTest, CsvLoadReplacesTheRegistersOnlyWhenAllFilesLoad)
{
    // The register files as the direct load takes them: "TERC.csv" and so on.
    const QString folder = m_dir.filePath(QStringLiteral("csv/"));
    QDir().mkpath(folder);
    const QString src = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt/");
    for (const char* kind : {"TERC", "WMRODZ", "SIMC", "ULIC"}) {
        const QString k = QString::fromLatin1(kind);
        // The fixture zips of WMRODZ have a shorter stem than the other three, which carry
        // "_Urzedowy_".
        const QString stem = k == QLatin1String("WMRODZ") ? k + QStringLiteral("_2026-01-01")
                                                          : k + QStringLiteral("_Urzedowy_2026-01-01");
        WriteTerytFile(
            folder + k + QStringLiteral(".csv"),
            withoutNamelessLocality(
                ZipEntryText(src + stem + QStringLiteral(".zip"), stem + QStringLiteral(".csv")).toUtf8()));
    }
    QStringList progress;
    ImportTerytCsv(folder, [&progress](const QString& t) { progress << t; });
    // Progress ends with "KONIEC" after a complete load.
    EXPECT_EQ(progress.last(), QStringLiteral("KONIEC"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from simc")), 4);
    // Apostrophes stay in the direct load.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from simc where nazwa='Stara Wieś O''Hara'")), 1);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select nazwa from ulic where id=1")),
              QStringLiteral("ul. Tadeusza Kościuszki"));

    // ULIC unreadable: TERC, WMRODZ and SIMC loaded before it, and still the old tables stay.
    QFile::remove(folder + QStringLiteral("ULIC.csv"));
    // ULIC.csv becomes a directory, so it cannot be read as a file. TERC.csv gets only its header,
    // so a TERC loaded at this point would empty terc.
    QDir().mkpath(folder + QStringLiteral("ULIC.csv"));
    WriteTerytFile(folder + QStringLiteral("TERC.csv"), "WOJ;POW;GMI;RODZ;NAZWA;NAZWA_DOD;STAN_NA\r\n");
    // The failure throws ETerytError; terc keeps nine rows, ulic four, and no terc_import remains.
    EXPECT_THROW(ImportTerytCsv(folder, {}), ETerytError);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ulic")), 4);
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'terc_import'")));
}

TEST_F(TerytImportTest, CsvLoadSkipsTheEmptyLinesTheOfficialFilesEndWith)
{
    const QString folder = m_dir.filePath(QStringLiteral("csv-empty/"));
    QDir().mkpath(folder);
    const QString src = QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt/");
    for (const char* kind : {"TERC", "WMRODZ", "SIMC", "ULIC"}) {
        const QString k = QString::fromLatin1(kind);
        const QString stem = k == QLatin1String("WMRODZ") ? k + QStringLiteral("_2026-01-01")
                                                          : k + QStringLiteral("_Urzedowy_2026-01-01");
        // The file ends with its last line's CR LF and then an empty line.
        WriteTerytFile(
            folder + k + QStringLiteral(".csv"),
            withoutNamelessLocality(
                ZipEntryText(src + stem + QStringLiteral(".zip"), stem + QStringLiteral(".csv")).toUtf8()) +
                "\r\n");
    }
    ImportTerytCsv(folder, {});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ulic")), 4);
    // No row comes from the trailing empty line: none has an empty symbol or a blank name.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ulic where sym_ul='' or trim(nazwa)=''")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);
}

TEST_F(TerytImportTest, WindowRunsTheTickedCodesAndShowsTheStatus)
{
    // The registers' flag follows the load of "00".
    Data = new TData();
    S()->ExecQuery(QStringLiteral("DROP TABLE ulic"));
    Data->CheckTerytDatabase();
    ASSERT_FALSE(Data->TerytAvailable);
    TFormImportPa* f = FormImportPa();
    f->show();
    f->CheckBoxes[6]->setChecked(true); // mazowieckie
    // Box 16 is the registers' box: CheckedCodes returns "14" and then kTerytTablesCode.
    f->CheckBoxes[16]->setChecked(true);
    f->SetOperation(kTerytAdd);
    EXPECT_EQ(f->CheckBoxes[6]->text(), QStringLiteral("mazowieckie"));
    EXPECT_EQ(f->CheckedCodes(), (QStringList{QStringLiteral("14"), kTerytTablesCode}));
    QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Operacja zakończona")));
    EXPECT_TRUE(f->BitBtn2->isEnabled());
    EXPECT_TRUE(f->OkBtn->isEnabled());
    const QString memo = f->Memo1->toPlainText();
    EXPECT_TRUE(memo.startsWith(QStringLiteral("-- START --"))) << memo.toStdString();
    // After the run the window shows the table status as well, with six points in pa.
    EXPECT_TRUE(memo.contains(QStringLiteral("Talela pa obecna - rekordów: 6")));
    EXPECT_EQ(points(QStringLiteral("14")), 6);
    EXPECT_TRUE(Data->TerytAvailable);
    // Data is deleted and set to null, so later tests do not find this TData.
    delete Data;
    Data = nullptr;
    f->grab().save(TestOutputDir(QStringLiteral("teryt")) + QStringLiteral("/ImportPa.png"));
    f->CheckBoxes[6]->setChecked(false);
    f->CheckBoxes[16]->setChecked(false);
    f->hide();
}

// The archives come over HTTPS only: a plain server, or a redirect to one,
// is refused with the reason, nothing is written and the points stay.
TEST_F(TerytImportTest, DownloadHttpsOnlyAPlainServerOrRedirectIsRefused)
{
    run(kTerytAdd, {QStringLiteral("14")});
    ASSERT_EQ(points(QStringLiteral("14")), 6);
    // A second stub on the same files but without TLS.
    THttpStub plain(m_root);
    const QString plainArchive = plain.Url() + QStringLiteral("/teryt_pa/14.csv.sql.zip");
    WriteIniString(0, kTerytServerSetting, plain.Url());
    QStringList log = run(kTerytAdd, {QStringLiteral("14")});
    EXPECT_TRUE(log.contains(QStringLiteral("Błąd: Nie udało się pobrać pliku 14.csv.sql.zip: adres ") +
                             plainArchive + QStringLiteral(" nie jest adresem HTTPS; pobieranie odrzucono")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(points(QStringLiteral("14")), 6);
    // "*.zip*" with hidden files covers partial downloads too, so nothing may be written to
    // PrivateFolder.
    EXPECT_TRUE(
        QDir(PrivateFolder).entryList({QStringLiteral("*.zip*")}, QDir::Files | QDir::Hidden).isEmpty());

    WriteIniString(0, kTerytServerSetting, m_stub->Url());
    // The HTTPS stub is given a ".redirect" file holding the plain address; the expected log shows
    // that this redirect is refused.
    WriteTerytFile(served(QStringLiteral("14.csv.sql.zip.redirect")), plainArchive.toUtf8());
    log = run(kTerytAdd, {QStringLiteral("14")});
    EXPECT_TRUE(
        log.contains(QStringLiteral("Błąd: Nie udało się pobrać pliku 14.csv.sql.zip: serwer przekierował "
                                    "pobieranie na adres bez HTTPS (") +
                     plainArchive + QStringLiteral("); pobieranie odrzucono")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(points(QStringLiteral("14")), 6);
    EXPECT_TRUE(
        QDir(PrivateFolder).entryList({QStringLiteral("*.zip*")}, QDir::Files | QDir::Hidden).isEmpty());
}
