/*
 * Turns the TERYT register downloads (TERC, WMRODZ, SIMC, ULIC) and the sixteen voivodeship
 * address-point files into packed SQL insert scripts in the folder's sql subfolder.
 * ConvertTerytFolder finds which inputs the folder holds and runs ConvertAddressPointsZip,
 * ConvertTerytFiles or both. ConvertTerytFiles checks every register whole before converting any.
 * Each conversion takes the newest release, reads its CSV lines, builds multi-row insert
 * statements with escaped values, writes and zips the script, and deletes the CSV it used.
 * Failures are thrown as ETerytError, and progress goes through the callback, which also keeps the
 * event loop running.
 */
#include "registers/TerytKonwersja.h"

#include "core/ActivityLog.h"
#include "core/CoordinateText.h"
#include "core/Funkcje.h"
#include "core/ImportedText.h"
#include "core/MagazynBlob.h"
#include "core/RecordFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Paths below are built by plain concatenation, so the folder must end with a slash: "C:/teryt"
// becomes "C:/teryt/".
QString terytFolder(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The release date a register file's name carries ("TERC_Urzedowy_2026-01-01.zip").
QString releaseOf(const QString& name)
{
    // Only the first date in the name counts. A name without one gives an empty string, which
    // sorts before every dated name.
    static const QRegularExpression date(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"));
    const QRegularExpressionMatch m = date.match(name);
    return m.hasMatch() ? m.captured() : QString();
}

// The newest release among the folder's files matching the pattern (by the
// date in the name, then the name); empty when none.
QStringList terytMatches(const QString& folder, const QString& pattern)
{
    // Sorted by name first and then stably by release, so equal dates keep name order and last()
    // is the newest release, ties going to the greatest name.
    QStringList names = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return releaseOf(a) < releaseOf(b); });
    return names;
}

// Returns the full path of the last match, since terytMatches gives bare names.
QString newestTerytMatch(const QString& folder, const QString& pattern)
{
    const QStringList names = terytMatches(folder, pattern);
    return names.isEmpty() ? QString() : terytFolder(folder) + names.last();
}

// The lines of a text file; the empty line after the last line end is no line.
// A byte that is no character refuses the file by its line: a name with a
// replacement mark in it would go into the register.
QStringList readTerytLines(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ETerytError(QStringLiteral("Nie mogę odczytać pliku ") + fileName);
    const TImportedText read = ReadImportedFile(f.readAll());
    if (!read.Ok())
        throw ETerytError(QStringLiteral("Plik ") + fileName + QStringLiteral(", ") + read.Reason +
                          QStringLiteral(". Plik nie został przekonwertowany."));
    QString text = read.Text;
    // Carriage returns are removed so CRLF and LF files split alike: "a\r\nb\r\n" gives ["a",
    // "b"].
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Backslashes would escape the closing apostrophe of a value in the server's
// default mode: doubled, they stay what they are.
QString terytSqlValue(const QString& v)
{
    // Apostrophes are not touched here; the callers replace them before a value gets this far.
    QString out = v;
    return out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

void writeTerytScript(const QString& fileName, const QStringList& lines)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ETerytError(QStringLiteral("Nie mogę zapisać pliku ") + fileName);
    for (const QString& line : lines) {
        // Every line ends in CRLF, the last one included, and is written as UTF-8.
        f.write(line.toUtf8());
        f.write("\r\n");
    }
    if (!f.flush()) throw ETerytError(QStringLiteral("Nie mogę zapisać pliku ") + fileName);
}

// Packs the script beside itself and removes it once packed.
void packTerytScript(const QString& fileName)
{
    bool packed = false;
    try {
        packed = ZipFile(fileName);
    } catch (const std::exception& e) {
        throw ETerytError(QStringLiteral("Nie mogę spakować pliku ") + fileName + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
    }
    // When ZipFile returns false without throwing, the unpacked script is kept.
    if (packed) QFile::remove(fileName);
}

void terytSay(const TTerytProgress& progress, const QString& text)
{
    if (progress) progress(text);
    // Events are processed even without a callback, so the window stays responsive through long
    // conversions.
    QCoreApplication::processEvents();
}

// Ends the statement under construction; a head without rows is dropped,
// so no statement ever lacks its values.
void closeTerytStatement(QStringList& out, const QString& head)
{
    if (out.isEmpty()) return;
    // Nothing but a head follows the last close, as when every line was skipped or the file had no
    // data lines. The head is dropped.
    if (out.last() == head) {
        out.removeLast();
        return;
    }
    // Otherwise the last row ends in the comma that registerRow puts after every row, and this
    // becomes the statement's semicolon.
    out.last().chop(1);
    out.last() += QLatin1Char(';');
}

struct TRegisterKind
{
    QString name;
    QString head;
    bool batched;      // 500-row statements
    int requiredField; // the field (1-based) that must not be empty
};

const TRegisterKind& registerKind(const QString& name)
{
    // Each head names the id and then the columns registerValues fills, in the same order: TERC
    // 1+6+date = 8, WMRODZ 4, SIMC 11, and ULIC 9 with the full street name last.
    static const TRegisterKind kinds[] = {
        {QStringLiteral("TERC"),
         QStringLiteral("insert terc(id, woj, pow, gmi, rodz, nazwa, nazdod, stan_na) values "), false, 1},
        {QStringLiteral("WMRODZ"), QStringLiteral("insert wmrodz(id, rm, nazwa_rm, stan_na) values "), false,
         1},
        {QStringLiteral("SIMC"),
         QStringLiteral(
             "insert simc(id, woj, pow, gmi, rodz_gmi, rm, mz, nazwa, sym, sympod, stan_na) values "),
         true, 7},
        {QStringLiteral("ULIC"),
         QStringLiteral("insert ulic(id, woj, pow, gmi, rodz_gmi, sym, sym_ul, stan_na, nazwa) values "),
         true, 1}};
    for (const TRegisterKind& k : kinds)
        if (k.name == name) return k;
    throw ETerytError(QStringLiteral("Nieznany rodzaj rejestru ") + name);
}

QString terytField(const QStringList& f, int n)
{
    // Fields are numbered from 1. A missing field reads as empty, so a short line still gives a
    // row.
    return n >= 1 && n <= f.size() ? f.at(n - 1) : QString();
}

// The values after the line number, in the column order of the kind's head.
QStringList registerValues(const QString& kind, const QStringList& f, const QString& today)
{
    QStringList v;
    // TERC, WMRODZ and SIMC take every field before STAN_NA. ULIC takes six fields and folds
    // fields 7 to 9 into one name. The file's STAN_NA is never used; today's date fills its
    // column.
    const int count = kind == QLatin1String("TERC")     ? 6
                      : kind == QLatin1String("WMRODZ") ? 2
                      : kind == QLatin1String("SIMC")   ? 9
                                                        : 6;
    for (int i = 1; i <= count; ++i)
        v << terytField(f, i);
    v << today;
    if (kind == QLatin1String("ULIC")) v << FullStreetName(f);
    return v;
}

QString registerRow(qint64 i, const QStringList& values)
{
    QString row = QStringLiteral("('") + QString::number(i);
    for (const QString& v : values)
        row += QStringLiteral("', '") + terytSqlValue(v);
    return row + QStringLiteral("'),");
}

// The register's CSV, unpacked from its newest archive when there is one;
// empty when the folder holds none.
QString newestRegisterCsv(const QString& folder, const QString& kind)
{
    const QString stem =
        kind == QLatin1String("WMRODZ") ? kind + QLatin1Char('_') : kind + QStringLiteral("_Urzedowy");
    const QStringList zips = terytMatches(folder, stem + QStringLiteral("*.zip"));
    // The newest archive is unpacked into the folder itself, so its CSV is then found by the same
    // date rule.
    if (!zips.isEmpty()) UnzipFileTo(terytFolder(folder) + zips.last(), folder);
    return newestTerytMatch(folder, stem + QStringLiteral("*.csv"));
}

// Every record of the register whole (its fields to STAN_NA, the last one not
// empty), or the conversion refused naming the line before any script is
// written: a cut file must not become a register with records missing.
void checkRegister(const QString& folder, const QString& kind)
{
    const QString csv = newestRegisterCsv(folder, kind);
    if (csv.isEmpty()) return; // said by the conversion
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly)) throw ETerytError(QStringLiteral("Nie mogę odczytać pliku ") + csv);
    // The field count of each file, the last field being STAN_NA: TERC 7, WMRODZ 3, SIMC and ULIC
    // 10.
    const int fields = kind == QLatin1String("TERC") ? 7 : kind == QLatin1String("WMRODZ") ? 3 : 10;
    TRecordLayout layout{
        QFileInfo(csv).fileName(), ';', fields, 1, {{fields, TRecordRule::Required, "STAN_NA"}}};
    try {
        CheckRecordFile(f.readAll(), layout);
    } catch (const ERecordRefused& e) {
        // A refusal is rethrown as ETerytError, so callers catch one error type.
        throw ETerytError(QString::fromUtf8(e.what()));
    }
}

void convertRegister(const QString& folder, const QString& kind, const TTerytProgress& progress)
{
    const TRegisterKind& k = registerKind(kind);
    const QString stem =
        kind == QLatin1String("WMRODZ") ? kind + QLatin1Char('_') : kind + QStringLiteral("_Urzedowy");
    // Several releases side by side: the newest is converted, and named.
    const QStringList zips = terytMatches(folder, stem + QStringLiteral("*.zip"));
    if (!zips.isEmpty()) UnzipFileTo(terytFolder(folder) + zips.last(), folder);
    const QString csv = newestTerytMatch(folder, stem + QStringLiteral("*.csv"));
    if (csv.isEmpty()) throw ETerytError(QStringLiteral("Brak pliku ") + stem + QStringLiteral("*.csv"));
    // Several releases, zipped or unpacked, are reported in the progress and the activity log. The
    // file named is the newest zip, or the CSV when there is no zip.
    if (zips.size() > 1 || terytMatches(folder, stem + QStringLiteral("*.csv")).size() > 1) {
        const QString said = kind + QStringLiteral(": kilka wydań w folderze, konwertowane najnowsze: ") +
                             QFileInfo(zips.isEmpty() ? csv : zips.last()).fileName();
        terytSay(progress, said);
        LogEvent(QStringLiteral("Konwersja TERYT ") + said);
    }
    const QStringList lines = readTerytLines(csv);
    // The CSV is removed right after reading, while its archive stays in the folder.
    QFile::remove(csv);
    const QString xml = newestTerytMatch(folder, stem + QStringLiteral("*.xml"));
    if (!xml.isEmpty()) QFile::remove(xml);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const qint64 dataLines = lines.size() - 1;
    QStringList out{k.head};
    for (qint64 i = 1; i <= dataLines; ++i) {
        QString line = lines.at(i);
        // Apostrophes become spaces because terytSqlValue only doubles backslashes and a quote
        // would end the value.
        line.replace(QLatin1Char('\''), QLatin1Char(' '));
        const QStringList f = SplitRegisterLine(line);
        if (k.batched && i % 500 == 0) {
            if (out.last() != k.head) {
                closeTerytStatement(out, k.head);
                out << k.head;
            }
            terytSay(progress, kind + QLatin1Char(' ') + FormatTerytPercent(i, dataLines, 2) +
                                   QStringLiteral("% \r\n") + FormatTerytCount(i));
        }
        // A record without its required field is skipped. Its line number is not reused, so the
        // ids have gaps.
        if (terytField(f, k.requiredField).isEmpty()) continue;
        out << registerRow(i, registerValues(kind, f, today));
    }
    closeTerytStatement(out, k.head);
    const QString script = folder + QStringLiteral("sql/") + kind + QStringLiteral(".sql");
    writeTerytScript(script, out);
    packTerytScript(script);
}

const QString kPointsHead =
    QStringLiteral("INSERT INTO `pa` (`id`,`terc`, `simc`, `ulic`, "
                   "`nr_porzadkowy`,`szerokosc_geo`, `dlugosc_geo`, `woj_txt`) VALUES");

} // namespace

QString TerytScriptHead(const QString& kind)
{
    return kind == QLatin1String("PA") ? kPointsHead : registerKind(kind).head;
}

int TerytScriptColumns(const QString& kind)
{
    // The columns named in the head.
    const QString head = TerytScriptHead(kind);
    // Counts the commas after the opening parenthesis: the WMRODZ head has three, giving 4
    // columns, and the points head has seven, giving 8.
    return int(head.mid(head.indexOf(QLatin1Char('('))).count(QLatin1Char(','))) + 1;
}

QStringList SplitRegisterLine(const QString& line)
{
    QStringList fields;
    qsizetype start = 0;
    // Only text ended by a semicolon becomes a field, and at most 10 fields are taken: "a;b;c"
    // gives ["a", "b"].
    for (qsizetype i = 0; i < line.size() && fields.size() < 10; ++i) {
        if (line.at(i) != QLatin1Char(';')) continue;
        fields << line.mid(start, i - start);
        start = i + 1;
    }
    return fields;
}

QString FullStreetName(const QStringList& f)
{
    // Field 7, then field 9 only when present, then field 8: with "ul.", "Jana" and "Polna" in
    // fields 7, 9 and 8, the result is "ul. Jana Polna".
    QString name = terytField(f, 7);
    if (!terytField(f, 9).isEmpty()) name += QLatin1Char(' ') + terytField(f, 9);
    return name + QLatin1Char(' ') + terytField(f, 8);
}

QStringList SplitAddressPointLine(const QString& line)
{
    QStringList fields;
    bool inQuotes = false;
    QString current;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            current += c;
        } else if (c == QLatin1Char(',')) {
            // A comma inside quotes becomes a hyphen so it cannot split the field. Outside quotes
            // it ends the field.
            if (inQuotes)
                current += QLatin1Char('-');
            else {
                fields << current;
                current.clear();
            }
        } else if (c == QLatin1Char('\'')) {
            current += QLatin1Char('-');
        } else {
            current += c;
        }
    }
    // Text after the last comma is never emitted, which is why the caller appends one:
    // "1,\"a,b\",x," gives 1, "a-b" with its quotes, and x.
    return fields;
}

bool IsAddressPoint(const QStringList& f)
{
    if (f.size() < 9) return false;
    static const QRegularExpression code(QStringLiteral("^\\d+$"));
    // The first, third and fifth fields must be digits only, so a header or text row fails here.
    if (!code.match(f[0]).hasMatch() || !code.match(f[2]).hasMatch() || !code.match(f[4]).hasMatch())
        return false;
    // Degrees: the metres of a projected layout would be clipped by the columns.
    return ReadCoordinateText(f[7], 90).ok && ReadCoordinateText(f[8], 180).ok;
}

QString AddressPointHouseNumber(const QString& f)
{
    // An empty field counts as digits only and is returned unchanged.
    bool digitsOnly = true;
    for (const QChar c : f)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) digitsOnly = false;
    if (digitsOnly) return f;
    QString n = RemoveDoubleQuotes(DecodeWebText(f.toUtf8()));
    // The decoding turns "&#039;" into an apostrophe, which would end the value.
    return n.replace(QLatin1Char('\''), QLatin1Char('-'));
}

QString FormatTerytCount(qint64 n)
{
    // The digits get a space every three from the right: 1234567 gives "1 234 567", and -1234
    // gives "-1 234".
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString FormatTerytPercent(qint64 part, qint64 whole, int decimals)
{
    // A zero or negative whole gives 0 instead of dividing by zero. The point becomes a comma: 250
    // of 1000 with 2 decimals gives "25,00".
    const double p = whole > 0 ? double(part) / double(whole) * 100.0 : 0.0;
    return QString::number(p, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

void ConvertTerytFiles(const QString& folderName, const TTerytProgress& progress)
{
    const QString folder = terytFolder(folderName);
    QDir().mkpath(folder + QStringLiteral("sql"));
    // All registers are checked before any conversion removes a CSV or writes a script, so one
    // refused file stops the run first.
    for (const QString& kind : kTerytKinds)
        checkRegister(folder, kind);
    for (const QString& kind : kTerytKinds)
        convertRegister(folder, kind, progress);
    terytSay(progress, QStringLiteral("KONIEC"));
}

void ConvertTerytFolder(const QString& folderName, const TTerytProgress& progress)
{
    const QString folder = terytFolder(folderName);
    // Address points are recognised by the downloaded archive or by the first voivodeship's CSV
    // already unpacked.
    const bool points = QFileInfo::exists(folder + QStringLiteral("address_points.zip")) ||
                        QFileInfo::exists(folder + QStringLiteral("02.csv"));
    bool registers = false;
    for (const QString& kind : kTerytKinds) {
        const QString stem =
            kind == QLatin1String("WMRODZ") ? kind + QLatin1Char('_') : kind + QStringLiteral("_Urzedowy");
        // Any file starting with a register's stem, whether archive or CSV, marks the registers as
        // present.
        if (!terytMatches(folder, stem + QLatin1Char('*')).isEmpty()) registers = true;
    }
    if (!points && !registers)
        throw ETerytError(QStringLiteral("Folder ") + folderName +
                          QStringLiteral(" nie zawiera plików rejestrów TERYT ani punktów adresowych"));
    // Points come first, so an error there throws before the registers are touched.
    if (points) ConvertAddressPointsZip(folderName, progress);
    if (registers) ConvertTerytFiles(folderName, progress);
}

void ConvertAddressPointsZip(const QString& folderName, const TTerytProgress& progress, qint64 partLines)
{
    const QString folder = terytFolder(folderName);
    QDir().mkpath(folder + QStringLiteral("sql"));
    terytSay(progress, QStringLiteral("Rozpakowywanie ZIP..."));
    UnzipFileTo(folder + QStringLiteral("address_points.zip"), folder);
    // The id counter runs across all sixteen voivodeships, so ids are unique over every script.
    qint64 point = 0;
    for (int k = 1; k <= 16; ++k) {
        // k from 1 to 16 gives the even codes "02" to "32".
        const QString nn = QStringLiteral("%1").arg(2 * k, 2, 10, QLatin1Char('0'));
        const QString csv = folder + nn + QStringLiteral(".csv");
        // A missing voivodeship stops the run. The earlier ones are already converted and their
        // CSVs removed.
        if (!QFileInfo::exists(csv)) throw ETerytError(QStringLiteral("Brak pliku ") + csv);
        const QStringList lines = readTerytLines(csv);
        const QString script = folder + QStringLiteral("sql/") + nn + QStringLiteral(".csv.sql");
        QStringList out, rows;
        // A statement of the rows collected, the last one closing it.
        const auto flush = [&out, &rows] {
            if (rows.isEmpty()) return;
            out << kPointsHead;
            for (qsizetype r = 0; r < rows.size(); ++r)
                out << rows[r] + (r + 1 == rows.size() ? QLatin1Char(';') : QLatin1Char(','));
            rows.clear();
        };
        const qint64 last = lines.size() - 1;
        qint64 kept = 0, leftOut = 0;
        int part = 0;
        for (qint64 i = 1; i <= last; ++i) {
            if (lines.at(i).trimmed().isEmpty()) continue;
            // The appended comma ends the last field, which SplitAddressPointLine would otherwise
            // drop.
            const QStringList f = SplitAddressPointLine(lines.at(i) + QLatin1Char(','));
            if (!IsAddressPoint(f)) {
                ++leftOut;
            } else {
                ++point;
                ++kept;
                // Columns follow kPointsHead: the id, fields 1, 3 and 5, the house number from
                // field 7, fields 8 and 9 as latitude and longitude, and the voivodeship code.
                rows << QStringLiteral("('") + QString::number(point) + QStringLiteral("', '") +
                            terytSqlValue(terytField(f, 1)) + QStringLiteral("', '") +
                            terytSqlValue(terytField(f, 3)) + QStringLiteral("', '") +
                            terytSqlValue(terytField(f, 5)) + QStringLiteral("', '") +
                            terytSqlValue(AddressPointHouseNumber(terytField(f, 7))) +
                            QStringLiteral("', '") + terytSqlValue(terytField(f, 8)) +
                            QStringLiteral("', '") + terytSqlValue(terytField(f, 9)) +
                            QStringLiteral("', '") + nn + QStringLiteral("')");
                if (rows.size() == 500) flush();
                // With partLines set, every partLines kept points close a separate script numbered
                // from 1, such as 02.csv.sql_1. These part scripts are not packed. The i < last
                // check leaves a point on the final line to the main script.
                if (partLines > 0 && kept % partLines == 0 && i < last) {
                    // The part is a script of its own.
                    flush();
                    writeTerytScript(script + QLatin1Char('_') + QString::number(++part), out);
                    out.clear();
                }
            }
            // Progress is reported every 500 input lines, counting blank and refused lines too.
            if (i % 500 == 0)
                terytSay(progress, nn + QStringLiteral(" -> ") + FormatTerytPercent(i, last, 1) +
                                       QStringLiteral("% \r\n") + FormatTerytCount(i));
        }
        flush(); // no points: an empty script, not a bare head
        if (leftOut > 0) {
            const QString said = nn +
                                 QStringLiteral(": pominięte wiersze bez punktu adresowego lub ze "
                                                "współrzędnymi spoza zakresu stopni: ") +
                                 FormatTerytCount(leftOut);
            terytSay(progress, said);
            LogEvent(QStringLiteral("Konwersja punktów adresowych ") + said);
        }
        writeTerytScript(script, out);
        packTerytScript(script);
        terytSay(progress, QStringLiteral("Uaktualnij TERYT (*)"));
        // The voivodeship's CSV is removed only after its script was written and packed.
        QFile::remove(csv);
        QFile::remove(script);
    }
}
