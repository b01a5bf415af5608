// Address-point and register archives are data: a script that holds
// anything but the expected rows is refused whole before any of it runs.
#include "core/MagazynBlob.h"
#include "core/Query.h"
#include "registers/TerytImport.h"
#include "tests/registers/TerytFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Both rows follow pa's column order (id, terc, simc, ulic, nr_porzadkowy, latitude, longitude,
// woj_txt). kRow2's number holds a backslash-escaped apostrophe, which the first test expects to
// come out as 2'A.
const QByteArray kRow1 = "('1', '1465011', '918123', '10262', '1', '52.1', '21.0', '14')";
const QByteArray kRow2 = "('2', '1465011', '918123', '10262', '2\\'A', '52.2', '21.1', '14')";

class TerytArchiveAsData : public TerytDbTest
{
protected:
    QByteArray pointsHead() const { return TerytScriptHead(QStringLiteral("PA")).toUtf8() + "\r\n"; }
    QByteArray validPoints() const { return pointsHead() + kRow1 + ",\r\n" + kRow2 + ";\r\n"; }

    // Puts "name.zip" holding "name" with the text into the private folder.
    void putArchive(const QString& name, const QByteArray& text)
    {
        // The file is written and zipped under m_dir and then copied into PrivateFolder. Stale
        // zips are removed at both ends first, because QFile::copy does not overwrite an existing
        // file.
        const QString dir = m_dir.filePath(QStringLiteral("zips"));
        QDir().mkpath(dir);
        const QString file = dir + QLatin1Char('/') + name;
        WriteTerytFile(file, text);
        QFile::remove(file + QStringLiteral(".zip"));
        ASSERT_TRUE(ZipFile(file));
        QFile::remove(PrivateFolder + name + QStringLiteral(".zip"));
        ASSERT_TRUE(
            QFile::copy(file + QStringLiteral(".zip"), PrivateFolder + name + QStringLiteral(".zip")));
    }

    QStringList runLocal(const QString& code)
    {
        // Log starts a new entry and Append extends the newest one, so the returned list holds one
        // entry per logged line.
        QStringList log;
        TTerytImport imp;
        // kTerytLocal reads the archives from PrivateFolder, where putArchive leaves them, rather
        // than downloading them.
        imp.Operation = kTerytLocal;
        imp.Log = [&log](const QString& t) { log << t; };
        imp.Append = [&log](const QString& t) { log.last() += t; };
        imp.Run({code});
        return log;
    }

    // Every table with its checksum, and the server's accounts.
    QStringList snapshot() const
    {
        // Each base table is listed as "name=checksum" in name order, so a changed row in any
        // table changes the list.
        QStringList out;
        for (const QString& table : S()->GetQueryValuesAsList(
                 QStringLiteral("select table_name from information_schema.tables where "
                                "table_schema=database() and table_type='BASE TABLE' order by 1"))) {
            // CHECKSUM TABLE returns the table name and its checksum; Fields(1) is the checksum.
            const auto q = S()->OpenQuery(QStringLiteral("CHECKSUM TABLE `") + table + QLatin1Char('`'));
            out << table + QLatin1Char('=') + q->Fields(1)->AsString();
        }
        // The users scripts run as come and go with every run, this test's and
        // other test processes' alike; that each is dropped is tested where they are made.
        out << S()->GetQueryValuesAsList(
            QStringLiteral("select concat(user, '@', host) from mysql.user where user not like "
                           "'orlix\\_skrypt\\_%' order by 1"));
        // Accounts are part of the snapshot, so a GRANT that creates a user would also change it.
        return out;
    }
};

TEST_F(TerytArchiveAsData, CraftedPointArchivesAreRefusedWholeAndChangeNothing)
{
    // Points already loaded, so a refused archive has something to keep (and
    // pa_woj, which every run rebuilds, names their voivodeship from the start).
    S()->ExecQuery(QStringLiteral("insert into terc values (1, '14', '', '', '', 'mazowieckie', 'x', 'y')"));
    // A first, valid load; the ASSERT below expects both rows in pa.
    putArchive(QStringLiteral("14.csv.sql"), validPoints());
    const QStringList first = runLocal(QStringLiteral("14"));
    ASSERT_EQ(Count(QStringLiteral("select count(*) from pa where woj_txt='14'")), 2)
        << first.join(QLatin1Char('\n')).toStdString();
    // A backslash-escaped apostrophe is read as the client reads it.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select nr_porzadkowy from pa where id=2")),
              QStringLiteral("2'A"));

    // The "\!" case would create this file through the client's shell command, so its absence
    // shows that the line never ran.
    const QString marker = m_dir.filePath(QStringLiteral("shell-ran"));
    const QByteArray valid = validPoints();
    struct
    {
        const char* what;
        QByteArray text;
        int line;
    } cases[] = {
        {"an extra CREATE", valid + "CREATE TABLE zlosliwa (a int);\r\n", 4},
        {"an UPDATE of another table", valid + "UPDATE terc SET nazwa='X';\r\n", 4},
        {"an INSERT straight into pa",
         valid +
             "insert into pa values ('900', '1465011', '918123', '10262', '1', '52.1', '21.0', '02');\r\n",
         4},
        {"pa's head with other columns", "INSERT INTO `pa` (`id`, `woj_txt`) VALUES ('901', '02');\r\n", 1},
        {"LOAD DATA LOCAL INFILE", valid + "LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE terc;\r\n", 4},
        {"a \\! line", "\\! touch " + marker.toUtf8() + "\r\n" + valid, 1},
        {"a GRANT", valid + "GRANT ALL PRIVILEGES ON *.* TO 'archiwum'@'localhost' IDENTIFIED BY 'x';\r\n",
         4},
        {"a statement after a valid row on its line", pointsHead() + kRow1 + ";DROP TABLE terc;\r\n", 2},
        {"a program stored for the workstations",
         valid + "INSERT INTO MagazynBlob (MB_NAZWA) VALUES ('winbox.exe');\r\n", 4},
        {"a query in place of a value",
         pointsHead() +
             "('3', (select nazwa from terc limit 1), '918123', '10262', '1', '52.1', '21.0', '14');\r\n",
         2},
        {"a row of too few values", pointsHead() + "('3', '1465011');\r\n", 2},
        {"an executable comment", valid + "/*!50000 DROP TABLE terc */;\r\n", 4},
        {"a statement left open", pointsHead() + kRow1 + ",\r\n", 2},
    };
    for (const auto& c : cases) {
        // The snapshot is taken again for every case, so each case is compared only with the state
        // it started from.
        const QStringList before = snapshot();
        putArchive(QStringLiteral("14.csv.sql"), c.text);
        const QStringList log = runLocal(QStringLiteral("14"));
        const QString expected = QStringLiteral("Błąd: Plik 14.csv.sql.zip nie został wczytany: ");
        // Exactly one refusal line may name this archive; no line, or two, would mean the script
        // was judged more than once or not at all.
        const QStringList refused = log.filter(expected);
        ASSERT_EQ(refused.size(), 1) << c.what << "\n" << log.join(QLatin1Char('\n')).toStdString();
        // Either of two inflected forms may name the line number, so both are accepted.
        EXPECT_TRUE(refused[0].contains(QStringLiteral("wierszu %1").arg(c.line)) ||
                    refused[0].contains(QStringLiteral("wiersz %1 ").arg(c.line)))
            << c.what << ": " << refused[0].toStdString();
        // "Import+" is logged only when the client ran a script, so no such line means nothing of
        // the archive was executed.
        EXPECT_TRUE(log.filter(QStringLiteral("Import+")).isEmpty()) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_FALSE(QFileInfo::exists(marker)) << c.what;
    }
    // After every refused case pa still holds the two points of the first load.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from pa where woj_txt='14'")), 2);
}

TEST_F(TerytArchiveAsData, ARegisterArchiveWithAnExtraStatementKeepsAllFourTables)
{
    // Converted register archives from this test's own folder are copied into PrivateFolder for
    // the local run.
    const QString server = ConvertFixtures(QStringLiteral("asdata"));
    for (const char* n : {"ULIC.sql.zip", "SIMC.sql.zip", "WMRODZ.sql.zip", "TERC.sql.zip"})
        ASSERT_TRUE(QFile::copy(server + QLatin1String(n), PrivateFolder + QLatin1String(n)));
    runLocal(kTerytTablesCode);
    // Nine terc rows show that the four registers loaded; the snapshot below starts from this
    // state.
    ASSERT_EQ(Count(QStringLiteral("select count(*) from terc")), 9);

    const QStringList before = snapshot();
    putArchive(QStringLiteral("TERC.sql"), TerytScriptHead(QStringLiteral("TERC")).toUtf8() +
                                               "('1', '14', '', '', '', 'mazowieckie', 'x', 'y');\r\n"
                                               "DROP TABLE pa;\r\n");
    const QStringList log = runLocal(kTerytTablesCode);
    EXPECT_EQ(log.filter(QStringLiteral("Błąd: Plik TERC.sql.zip nie został wczytany: wiersz 2 ")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    // Read before anything ran: not even the other three went in.
    EXPECT_TRUE(log.filter(QStringLiteral("Import+")).isEmpty());
    // The log line checked here reports that the register tables were left unchanged.
    EXPECT_TRUE(log.contains(QStringLiteral("Tabele TERYT pozostały bez zmian")));
    EXPECT_EQ(snapshot(), before);
}

} // namespace
