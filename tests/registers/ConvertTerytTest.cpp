// The preparation route: register exports and address-point files become
// the zipped scripts of the download server.
#include "registers/TerytKonwersja.h"
#include "tests/registers/TerytFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Today's date as yyyy-MM-dd, the form the expected WMRODZ and ULIC rows below carry in their
// stan_na column.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The rows of each statement of a script, in order.
std::vector<int> rowsPerStatement(const QString& script, const QString& head)
{
    // Splits the script on CRLF and drops empty pieces. A line starting with `head` opens a new
    // count at 0 (the head itself is not counted), each later line adds one to the newest count,
    // and lines before the first head are ignored. Example: head, 3 rows, head, 1 row gives {3,
    // 1}.
    std::vector<int> rows;
    for (const QString& line : script.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(head))
            rows.push_back(0);
        else if (!rows.empty())
            ++rows.back();
    }
    return rows;
}

// Header plus `count` copies of `line`, each ended by CRLF; count 0 gives a file holding only its
// header, count 2 gives three lines.
QByteArray registerCsv(const QByteArray& header, const QByteArray& line, int count)
{
    QByteArray text = header + "\r\n";
    for (int i = 0; i < count; ++i)
        text += line + "\r\n";
    return text;
}

// A folder with the four register files unpacked, SIMC with `simcLines` data lines.
QString registerFolder(QTemporaryDir& dir, int simcLines)
{
    // The path comes back with a trailing slash, so callers append "sql/..." straight onto it.
    // TERC, WMRODZ and ULIC each get one data line, and every STAN_NA value is the literal x.
    const QString f = dir.path() + QLatin1Char('/');
    WriteTerytFile(
        f + QStringLiteral("TERC_Urzedowy_1.csv"),
        registerCsv("WOJ;POW;GMI;RODZ;NAZWA;NAZWA_DOD;STAN_NA", "14;;;;mazowieckie;województwo;x", 1));
    WriteTerytFile(f + QStringLiteral("WMRODZ_1.csv"), registerCsv("RM;NAZWA_RM;STAN_NA", "01;wieś;x", 1));
    WriteTerytFile(f + QStringLiteral("SIMC_Urzedowy_1.csv"),
                   registerCsv("WOJ;POW;GMI;RODZ_GMI;RM;MZ;NAZWA;SYM;SYMPOD;STAN_NA",
                               "14;12;05;2;01;1;Janów;0678123;0678123;x", simcLines));
    WriteTerytFile(f + QStringLiteral("ULIC_Urzedowy_1.csv"),
                   registerCsv("WOJ;POW;GMI;RODZ_GMI;SYM;SYM_UL;CECHA;NAZWA_1;NAZWA_2;STAN_NA",
                               "14;65;01;1;0918123;10262;ul.;Kościuszki;Tadeusza;x", 1));
    return f;
}

// "address_points.zip" is taken as unpacked: the 16 files, one of them with `lines` points.
QString pointsFolder(QTemporaryDir& dir, const QString& nn, int lines)
{
    // All sixteen files share one header and one sample point. Only the file whose name starts
    // with `nn` gets `lines` copies of the point; the other fifteen hold the header alone, so a
    // test reads a single voivodeship's script.
    const QString f = dir.path() + QLatin1Char('/');
    const QByteArray head = "TERYT,GMINA,SIMC,MIEJSCOWOSC,ULIC,ULICA,NUMER,SZEROKOSC,DLUGOSC";
    for (int k = 1; k <= 16; ++k) {
        // Even numbers zero-padded to two digits: k=1 gives 02.csv, k=16 gives 32.csv.
        const QString name = QStringLiteral("%1.csv").arg(2 * k, 2, 10, QLatin1Char('0'));
        WriteTerytFile(f + name,
                       registerCsv(head, "1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,5,52.2,21.0",
                                   name.startsWith(nn) ? lines : 0));
    }
    return f;
}

} // namespace

TEST(ConvertTerytLines, RegisterAndAddressPointFields)
{
    // A register line: text after the last ";" is no field, ten at most.
    EXPECT_EQ(SplitRegisterLine(QStringLiteral("a;b;c")), (QStringList{"a", "b"}));
    // Twelve values still come back as ten fields.
    EXPECT_EQ(SplitRegisterLine(QStringLiteral("1;2;3;4;5;6;7;8;9;10;11;12;")).size(), 10);
    // Two semicolons give two empty fields; the empty text after the second one is dropped like
    // any tail.
    EXPECT_EQ(SplitRegisterLine(QStringLiteral(";;")), (QStringList{"", ""}));
    // The full name is CECHA, then NAZWA_2, then NAZWA_1 (fields 7, 9, 8) joined by blanks; an
    // empty NAZWA_2 leaves no double blank, as the next check shows.
    EXPECT_EQ(FullStreetName({"14", "65", "01", "1", "0918123", "10262", "ul.", "Kościuszki", "Tadeusza"}),
              QStringLiteral("ul. Tadeusza Kościuszki"));
    EXPECT_EQ(FullStreetName({"14", "65", "01", "1", "0918123", "10262", "al.", "Jerozolimskie", ""}),
              QStringLiteral("al. Jerozolimskie"));

    // Address-point lines split on commas into nine fields, and the trailing comma adds no tenth.
    // A comma inside a quoted value becomes a hyphen with the quotes kept, an apostrophe becomes a
    // hyphen, and a quoted house number stays quoted at this stage.
    struct
    {
        const char* line;
        QStringList fields;
    } cases[] = {
        {"1465011,W,0918123,W,12345,\"ul. Marszałkowska, Śródmieście\",10,52.23,21.01,",
         {"1465011", "W", "0918123", "W", "12345", "\"ul. Marszałkowska- Śródmieście\"", "10", "52.23",
          "21.01"}},
        {"1465011,W,0918123,W,05678,al. O'Hary,\"12\"\"A\",52.228,21.001,",
         {"1465011", "W", "0918123", "W", "05678", "al. O-Hary", "\"12\"\"A\"", "52.228", "21.001"}},
        // A short line is split as any other.
        {"1412052,,0678123,,99999,,1,52.1,21.5,",
         {"1412052", "", "0678123", "", "99999", "", "1", "52.1", "21.5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitAddressPointLine(QString::fromUtf8(c.line)), c.fields) << c.line;

    // The doubled-quote form reduces to 12A; plain numbers and a slash pass unchanged.
    EXPECT_EQ(AddressPointHouseNumber(QStringLiteral("\"12\"\"A\"")), QStringLiteral("12A"));
    EXPECT_EQ(AddressPointHouseNumber(QStringLiteral("12A")), QStringLiteral("12A"));
    EXPECT_EQ(AddressPointHouseNumber(QStringLiteral("7/2")), QStringLiteral("7/2"));
    // A decoded apostrophe would close the value in the script.
    EXPECT_EQ(AddressPointHouseNumber(QStringLiteral("3&#039;B")), QStringLiteral("3-B"));

    // Counts group thousands with a blank. Percentages use a decimal comma with the given places,
    // so 1 of 3 at one place is 33,3.
    EXPECT_EQ(FormatTerytCount(1234567), QStringLiteral("1 234 567"));
    EXPECT_EQ(FormatTerytCount(500), QStringLiteral("500"));
    EXPECT_EQ(FormatTerytPercent(500, 1000, 2), QStringLiteral("50,00"));
    EXPECT_EQ(FormatTerytPercent(1, 3, 1), QStringLiteral("33,3"));
}

// The fixtures through both conversions, as the download server gets them.
TEST(ConvertTerytFiles, FixturesBecomeZippedScripts)
{
    // The points are converted before the registers, so the first progress message comes from
    // unpacking the address-point archive and the last, KONIEC, from the register run. The update
    // message is expected sixteen times, as many as the voivodeship files.
    const QString folder = TestOutputDir(QStringLiteral("teryt/route"));
    CopyTerytFixtures(folder);
    QStringList progress;
    ConvertAddressPointsZip(folder, [&progress](const QString& t) { progress << t; });
    ConvertTerytFiles(folder, [&progress](const QString& t) { progress << t; });
    EXPECT_EQ(progress.first(), QStringLiteral("Rozpakowywanie ZIP..."));
    EXPECT_EQ(progress.count(QStringLiteral("Uaktualnij TERYT (*)")), 16);
    EXPECT_EQ(progress.last(), QStringLiteral("KONIEC"));

    const QString sql = folder + QStringLiteral("/sql/");
    QStringList zips = QDir(sql).entryList(QDir::Files, QDir::Name);
    // Twenty archives: the four registers plus one script for each voivodeship file, 02 to 32.
    EXPECT_EQ(zips.size(), 20) << zips.join(QLatin1Char(' ')).toStdString();
    for (const char* n : {"TERC.sql.zip", "WMRODZ.sql.zip", "SIMC.sql.zip", "ULIC.sql.zip", "14.csv.sql.zip"})
        EXPECT_TRUE(zips.contains(QString::fromLatin1(n))) << n;
    // The unpacked sources are gone; the archives the office got stay.
    EXPECT_TRUE(
        QDir(folder).entryList({QStringLiteral("*.csv"), QStringLiteral("*.xml")}, QDir::Files).isEmpty());

    // The whole WMRODZ script is one statement with ids from 1, each row on its own CRLF line and
    // the last one closed by a semicolon.
    const QString d = today();
    EXPECT_EQ(
        ZipEntryText(sql + QStringLiteral("WMRODZ.sql.zip"), QStringLiteral("WMRODZ.sql")),
        QStringLiteral("insert wmrodz(id, rm, nazwa_rm, stan_na) values \r\n('1', '01', 'wieś', '%1'),\r\n"
                       "('2', '96', 'miasto', '%1'),\r\n('3', '95', 'delegatura', '%1');\r\n")
            .arg(d));
    const QString ulic = ZipEntryText(sql + QStringLiteral("ULIC.sql.zip"), QStringLiteral("ULIC.sql"));
    EXPECT_TRUE(ulic.contains(
        QStringLiteral("('1', '14', '65', '01', '1', '0918123', '10262', '%1', 'ul. Tadeusza Kościuszki'),")
            .arg(d)))
        << ulic.toStdString();
    const QString simc = ZipEntryText(sql + QStringLiteral("SIMC.sql.zip"), QStringLiteral("SIMC.sql"));
    // The apostrophe becomes a blank; a locality without a name is left out.
    EXPECT_TRUE(simc.contains(QStringLiteral("'Stara Wieś O Hara'"))) << simc.toStdString();
    EXPECT_FALSE(simc.contains(QStringLiteral("0678999")));
    // The last SIMC row closes the statement, with no trailing comma.
    EXPECT_TRUE(simc.endsWith(QStringLiteral("');\r\n")));

    const QString points = ZipEntryText(sql + QStringLiteral("14.csv.sql.zip"), QStringLiteral("14.csv.sql"));
    const QStringList lines = points.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One INSERT head and six rows, numbered 2 to 7.
    ASSERT_EQ(lines.size(), 7) << points.toStdString();
    // Dolnośląskie came first: its point is number 1, so these go on from 2.
    EXPECT_EQ(lines[1], QStringLiteral("('2', '1465011', '0918123', '10262', '5', '52.229675000000000', "
                                       "'21.012228000000000', '14'),"));
    EXPECT_EQ(lines[3], QStringLiteral("('4', '1465011', '0918123', '05678', '12A', '52.228000000000000', "
                                       "'21.001000000000000', '14'),"));
    // The short line gives its own point, not one at 0/0.
    EXPECT_EQ(lines[6], QStringLiteral("('7', '1412052', '0678123', '99999', '1', '52.1', '21.5', '14');"));
    // Voivodeships without points give an empty script, never a bare head.
    EXPECT_EQ(ZipEntryText(sql + QStringLiteral("32.csv.sql.zip"), QStringLiteral("32.csv.sql")), QString());
}

TEST(ConvertTerytFiles, SimcBatchesOf500RowsStartAtTheLineNumber)
{
    // With a thousand SIMC lines, statements break where the id reaches a multiple of 500. The ids
    // run 1–499, 500–999 and 1000, which gives {499, 500, 1}.
    QTemporaryDir dir;
    const QString f = registerFolder(dir, 1000);
    QStringList progress;
    ConvertTerytFiles(f, [&progress](const QString& t) { progress << t; });
    const QString simc = ZipEntryText(f + QStringLiteral("sql/SIMC.sql.zip"), QStringLiteral("SIMC.sql"));
    EXPECT_EQ(rowsPerStatement(simc, QStringLiteral("insert simc(")), (std::vector<int>{499, 500, 1}));
    // One semicolon per statement end, three in all, since no name in the sample holds one.
    EXPECT_EQ(simc.count(QLatin1Char(';')), 3);
    EXPECT_TRUE(
        simc.contains(QStringLiteral("');\r\ninsert simc(id, woj, pow, gmi, rodz_gmi, rm, mz, nazwa, sym, "
                                     "sympod, stan_na) values \r\n('500', ")));
    // Progress gives the percent with two decimals, then CRLF and the formatted count: 500 of 1000
    // is 50,00% and 1000 prints as 1 000.
    EXPECT_TRUE(progress.contains(QStringLiteral("SIMC 50,00% \r\n500")));
    EXPECT_TRUE(progress.contains(QStringLiteral("SIMC 100,00% \r\n1 000")));
}

TEST(ConvertTerytFiles, AddressPointsStatementsOf500Rows)
{
    QTemporaryDir dir;
    // Only 06.csv holds points. Its thousand rows make two full statements of 500, each row
    // closing with the file's own code 06 as its last value.
    const QString f = pointsFolder(dir, QStringLiteral("06"), 1000);
    ConvertAddressPointsZip(f, {});
    const QString script =
        ZipEntryText(f + QStringLiteral("sql/06.csv.sql.zip"), QStringLiteral("06.csv.sql"));
    EXPECT_EQ(rowsPerStatement(script, QStringLiteral("INSERT INTO `pa`")), (std::vector<int>{500, 500}));
    EXPECT_TRUE(script.endsWith(QStringLiteral("'06');\r\n")));
    EXPECT_EQ(script.count(QStringLiteral("'06');")), 2);
}

// Parts of a long file are complete scripts of their own.
TEST(ConvertTerytFiles, PartFilesAreCompleteScripts)
{
    QTemporaryDir dir;
    // With 2500 points and a part size of 1000, the first 2000 rows go to the unzipped files
    // 08.csv.sql_1 and _2, read here straight from disk. The last 500 stay in the zipped script
    // and go on from id 2001.
    const QString f = pointsFolder(dir, QStringLiteral("08"), 2500);
    ConvertAddressPointsZip(f, {}, 1000);
    const QString head = QStringLiteral("INSERT INTO `pa`");
    for (const char* part : {"08.csv.sql_1", "08.csv.sql_2"}) {
        QFile p(f + QStringLiteral("sql/") + QLatin1String(part));
        ASSERT_TRUE(p.open(QIODevice::ReadOnly)) << part;
        const QString text = QString::fromUtf8(p.readAll());
        EXPECT_EQ(rowsPerStatement(text, head), (std::vector<int>{500, 500})) << part;
        EXPECT_TRUE(text.startsWith(head));
        EXPECT_TRUE(text.endsWith(QStringLiteral("');\r\n")));
    }
    const QString rest = ZipEntryText(f + QStringLiteral("sql/08.csv.sql.zip"), QStringLiteral("08.csv.sql"));
    EXPECT_EQ(rowsPerStatement(rest, head), (std::vector<int>{500}));
    EXPECT_TRUE(rest.startsWith(head));
    EXPECT_TRUE(rest.contains(QStringLiteral("('2001', ")));
}

// A line is read by its fields: a short one is a point, a line in projected
// metres or without the fields is left out and counted, an empty one skipped.
TEST(ConvertTerytFiles, ShortLinesArePointsAndLinesWithoutDegreesAreCounted)
{
    QTemporaryDir dir;
    const QString f = pointsFolder(dir, QStringLiteral("10"), 0);
    const QByteArray shortLine = "1465011,,0918123,,10262,,5,52.2296751,21.012228";
    ASSERT_EQ(shortLine.size(), 47);
    // After the header, the short line becomes point 1. Four lines are left out: the one in
    // metres, the one ending after NUMER, the one at latitude -91 and the one with an empty ULIC.
    // Longitude -180.0 is in range and becomes point 2, and the two empty lines are skipped
    // without being counted.
    WriteTerytFile(f + QStringLiteral("10.csv"),
                   "TERYT,GMINA,SIMC,MIEJSCOWOSC,ULIC,ULICA,NUMER,SZEROKOSC,DLUGOSC\r\n" + shortLine +
                       "\r\n"
                       "1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,7,487123.45,638456.78\r\n"
                       "\r\n"
                       "1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,9\r\n"
                       "1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,11,-91.0,21.0\r\n"
                       "1465011,Warszawa,0918123,Warszawa,10262,ul. Długa,13,52.2,-180.0\r\n"
                       "1465011,Warszawa,0918123,Warszawa,,ul. Długa,15,52.2,21.0\r\n"
                       "\r\n");
    QStringList progress;
    ConvertAddressPointsZip(f, [&progress](const QString& t) { progress << t; });
    const QString script =
        ZipEntryText(f + QStringLiteral("sql/10.csv.sql.zip"), QStringLiteral("10.csv.sql"));
    const QStringList lines = script.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // A head plus two rows; numbering starts at 1 because every other file holds only its header.
    ASSERT_EQ(lines.size(), 3) << script.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("INSERT INTO `pa`")));
    // Coordinates keep their text as written, without padding.
    EXPECT_EQ(lines[1],
              QStringLiteral("('1', '1465011', '0918123', '10262', '5', '52.2296751', '21.012228', '10'),"));
    EXPECT_EQ(lines[2],
              QStringLiteral("('2', '1465011', '0918123', '10262', '13', '52.2', '-180.0', '10');"));
    EXPECT_TRUE(progress.contains(QStringLiteral(
        "10: pominięte wiersze bez punktu adresowego lub ze współrzędnymi spoza zakresu stopni: 4")))
        << progress.join(QLatin1Char('|')).toStdString();
}

TEST(ConvertTerytFiles, MissingFilesRaise)
{
    QTemporaryDir dir;
    // An empty folder holds neither the address-point files nor the registers, so each conversion
    // throws instead of writing nothing.
    EXPECT_THROW(ConvertAddressPointsZip(dir.path(), {}), ETerytError);
    EXPECT_THROW(ConvertTerytFiles(dir.path(), {}), ETerytError);
}

// Two releases of a register side by side: the newest is converted, whatever
// order the names sort in, and the progress names it.
TEST(ConvertTerytFiles, TheNewestOfSeveralReleasesIsConvertedAndNamed)
{
    QTemporaryDir dir;
    const QString f = registerFolder(dir, 1);
    // The _1 TERC is removed so that only the three dated releases compete; 2026-01-01 wins over
    // 2025-01-01 and over the 2024-12-31 file with a suffix.
    QFile::remove(f + QStringLiteral("TERC_Urzedowy_1.csv"));
    const QByteArray header = "WOJ;POW;GMI;RODZ;NAZWA;NAZWA_DOD;STAN_NA";
    WriteTerytFile(f + QStringLiteral("TERC_Urzedowy_2026-01-01.csv"),
                   registerCsv(header, "14;;;;nowe;województwo;x", 1));
    WriteTerytFile(f + QStringLiteral("TERC_Urzedowy_2025-01-01.csv"),
                   registerCsv(header, "14;;;;stare;województwo;x", 1));
    WriteTerytFile(f + QStringLiteral("TERC_Urzedowy_2024-12-31_poprawka.csv"),
                   registerCsv(header, "14;;;;najstarsze;województwo;x", 1));
    QStringList progress;
    ConvertTerytFiles(f, [&progress](const QString& t) { progress << t; });
    const QString terc = ZipEntryText(f + QStringLiteral("sql/TERC.sql.zip"), QStringLiteral("TERC.sql"));
    EXPECT_TRUE(terc.contains(QStringLiteral("'nowe'"))) << terc.toStdString();
    EXPECT_FALSE(terc.contains(QStringLiteral("'stare'")));
    EXPECT_TRUE(progress.contains(
        QStringLiteral("TERC: kilka wydań w folderze, konwertowane najnowsze: TERC_Urzedowy_2026-01-01.csv")))
        << progress.join(QLatin1Char('|')).toStdString();
}

// The Ctrl conversion takes what the folder holds: registers alone, points
// alone, both; a folder with neither is refused with its name.
TEST(ConvertTerytFiles, TheFolderConversionConvertsWhatTheFolderHolds)
{
    const struct
    {
        const char* rule;
        bool registers;
        bool points;
    } cases[] = {
        {"registers only", true, false},
        {"points only", false, true},
        {"both", true, true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        if (c.registers) registerFolder(dir, 1);
        if (c.points) pointsFolder(dir, QStringLiteral("14"), 3);
        // Each case gets a fresh temporary folder, so a script can only come from what that case
        // wrote. TERC.sql.zip stands for the registers and 14.csv.sql.zip for the points.
        EXPECT_NO_THROW(ConvertTerytFolder(dir.path(), {})) << c.rule;
        const QString sql = dir.path() + QStringLiteral("/sql/");
        EXPECT_EQ(QFileInfo::exists(sql + QStringLiteral("TERC.sql.zip")), c.registers) << c.rule;
        EXPECT_EQ(QFileInfo::exists(sql + QStringLiteral("14.csv.sql.zip")), c.points) << c.rule;
    }
    QTemporaryDir empty;
    // The empty folder must throw with its own path in the message; reaching ADD_FAILURE means it
    // was converted.
    try {
        ConvertTerytFolder(empty.path(), {});
        ADD_FAILURE() << "an empty folder was converted";
    } catch (const ETerytError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(empty.path())) << e.what();
    }
}

// A register cut inside a record, or short of its last field, is refused
// naming its file and line before any script is written.
TEST(ConvertTerytFiles, ACutRegisterIsRefusedBeforeAnyScript)
{
    const struct
    {
        const char* damage;
        QByteArray ulic;
        const char* said;
    } cases[] = {
        {"cut inside the second record",
         "WOJ;POW;GMI;RODZ_GMI;SYM;SYM_UL;CECHA;NAZWA_1;NAZWA_2;STAN_NA\r\n"
         "14;65;01;1;0918123;10262;ul.;Kościuszki;Tadeusza;x\r\n"
         "14;65;01;1;0918123;10263;ul.;Sło",
         "wiersza 3"},
        {"a record short of its fields",
         "WOJ;POW;GMI;RODZ_GMI;SYM;SYM_UL;CECHA;NAZWA_1;NAZWA_2;STAN_NA\r\n"
         "14;65;01;1;0918123;10262;ul.;Kościuszki\r\n"
         "14;65;01;1;0918123;10263;ul.;Słowackiego;Juliusza;x\r\n",
         "wiersz 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        QTemporaryDir dir;
        const QString f = registerFolder(dir, 1);
        WriteTerytFile(f + QStringLiteral("ULIC_Urzedowy_1.csv"), c.ulic);
        try {
            ConvertTerytFiles(f, {});
            ADD_FAILURE() << "converted";
        } catch (const ETerytError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.said))) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ULIC_Urzedowy_1.csv")))
                << e.what();
        }
        // No archive appears under sql, even for the intact TERC, WMRODZ and SIMC files, so every
        // register is checked before any script is written. A missing sql folder also lists as
        // empty.
        EXPECT_TRUE(QDir(f + QStringLiteral("sql")).entryList(QDir::Files).isEmpty());
    }
}
