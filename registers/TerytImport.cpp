/*
 * Loads the address registers (TERC, SIMC, ULIC, WMRODZ) and each voivodeship's address points
 * into the database. The data comes from CSV files, from a zipped SQL script, or from archives
 * fetched from a configured server. Every path writes into "_import" staging tables created LIKE
 * the live ones and puts them in place with one RENAME TABLE, so readers see either the old or the
 * new data whole. Scripts pass StageDataScript before any of them runs, and a TTerytLock keeps
 * other workstations out while tables change. TTerytImport::Run drives an operation, records log
 * lines, and rebuilds pa_woj at the end even when the run stops.
 */
#include "registers/TerytImport.h"

#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/ImportedText.h"
#include "core/MagazynBlob.h"
#include "core/RecordFile.h"
#include "core/Session.h"
#include "core/SqlDataScript.h"
#include "core/SqlScripts.h"
#include "core/TerytTools.h"
#include "platform/HttpDownload.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Sixteen name and code pairs, with codes ascending as even two-digit strings from "02" to "32".
const TVoivodeship kVoivodeships[16] = {{"dolnośląskie", "02"},   {"kujawsko-pomorskie", "04"},
                                        {"lubelskie", "06"},      {"lubuskie", "08"},
                                        {"łódzkie", "10"},        {"małopolskie", "12"},
                                        {"mazowieckie", "14"},    {"opolskie", "16"},
                                        {"podkarpackie", "18"},   {"podlaskie", "20"},
                                        {"pomorskie", "22"},      {"śląskie", "24"},
                                        {"świętokrzyskie", "26"}, {"warmińsko-mazurskie", "28"},
                                        {"wielkopolskie", "30"},  {"zachodniopomorskie", "32"}};

namespace {

// The register tables in the order the archives are loaded.
const QStringList kRegisterArchives = {QStringLiteral("ULIC"), QStringLiteral("SIMC"),
                                       QStringLiteral("WMRODZ"), QStringLiteral("TERC")};
// Suffix of the staging tables: "terc" plus kStaging is "terc_import", the table the CSV inserts
// and the staged scripts write to.
const QString kStaging = QStringLiteral("_import");

QString terytWorkFolder()
{
    // Work folder under the private folder, where archives are unpacked and staged scripts
    // written.
    return PrivateFolder + QStringLiteral("teryt_import/");
}

void resetWorkFolder()
{
    // Emptied and recreated, so a file left by an earlier run cannot pass fetchArchive's check
    // that the unpacked script exists.
    QDir(terytWorkFolder()).removeRecursively();
    QDir().mkpath(terytWorkFolder());
}

bool terytTablePresent(const QString& table)
{
    // SHOW TABLE STATUS returns a row only for a matching table, so a non-empty first value counts
    // as present.
    return !GlobalSession()
                ->GetQueryValueAsString(QStringLiteral("SHOW TABLE STATUS like :p1"), {table})
                .isEmpty();
}

// The archive's script is data: only its kind's INSERT rows pass, aimed at
// the staging table; anything else refuses the file before any of it runs.
TDataInsert stagedInsert(const QString& kind, const QString& stagingTable)
{
    // The insert header the archive's script must use, checked by StageDataScript.
    const QString head = TerytScriptHead(kind);
    // The PA head names its table as "`pa`", the registers by their lowercase kind. Only the first
    // occurrence is replaced: kind "SIMC" with staging "simc_import" turns the head's "simc" into
    // "simc_import".
    const QString table = kind == QLatin1String("PA") ? QStringLiteral("`pa`") : kind.toLower();
    QString staged = head;
    staged.replace(head.indexOf(table), table.size(), stagingTable);
    // The expected head, the rewritten head the staged copy gets, and the kind's column list.
    return {head, staged, TerytScriptColumns(kind)};
}

QString stageScript(const QString& source, const QString& target, const QString& kind,
                    const QString& stagingTable, const QString& archive)
{
    // Stages one script that allows one insert form; the result is the refusal text, empty when
    // accepted.
    return StageDataScript(source, target, {stagedInsert(kind, stagingTable)}, archive);
}

void dropRegisterStaging()
{
    // IF EXISTS keeps this harmless after a partial create or after a swap.
    for (const QString& t : kRegisterArchives)
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS ") + t.toLower() + kStaging);
}

void createRegisterStaging()
{
    // The live tables must exist first, because each staging table is created LIKE its live one
    // and takes its columns and indexes.
    EnsureTerytStructure();
    for (const QString& t : kRegisterArchives) {
        const QString table = t.toLower();
        // A staging table left by an interrupted run is dropped, so every load starts from an
        // empty one.
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS ") + table + kStaging);
        GlobalSession()->ExecQuery(QStringLiteral("CREATE TABLE ") + table + kStaging +
                                   QStringLiteral(" LIKE ") + table);
    }
}

// The staging tables take the place of the old ones in one step.
void swapRegisterStaging(const QStringList& archives = kRegisterArchives)
{
    QStringList renames;
    for (const QString& t : archives) {
        const QString table = t.toLower();
        // A leftover _old table would make the rename fail, so it is dropped first.
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS ") + table + QStringLiteral("_old"));
        // For ["TERC"] the statement is "RENAME TABLE terc TO terc_old, terc_import TO terc". All
        // pairs go into one statement.
        renames << table + QStringLiteral(" TO ") + table + QStringLiteral("_old, ") + table + kStaging +
                       QStringLiteral(" TO ") + table;
    }
    GlobalSession()->ExecQuery(QStringLiteral("RENAME TABLE ") + renames.join(QStringLiteral(", ")));
    // Clears _old for every register kind and then every staging table, including those of
    // registers that were not swapped.
    for (const QString& t : kRegisterArchives)
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS ") + t.toLower() +
                                   QStringLiteral("_old"));
    dropRegisterStaging();
}

int terytRowCount(const QString& table)
{
    // count(0) counts every row of the table.
    return GlobalSession()->GetQueryValueAsInteger(QStringLiteral("select count(0) from ") + table);
}

// ---- the direct CSV load

struct TCsvInsert
{
    // The register kind csvInsert matches by, such as "TERC".
    QString kind;
    QString sql; // ":p0".. bound in order
    int fields;  // register fields stored after the line number
    // The layout CheckRecordFile and TRecordFile read the kind's CSV with.
    TRecordLayout record;
};

// Looks the kind up in a function-local table built once; an unknown kind throws ETerytError.
const TCsvInsert& csvInsert(const QString& kind)
{
    using R = TRecordRule;
    // A whole record of each register and the fields it cannot do without;
    // STAN_NA, the register's last field, tells a line cut short.
    static const TCsvInsert inserts[] = {
        {QStringLiteral("TERC"),
         QStringLiteral(
             "insert terc_import(id, woj, pow, gmi, rodz, nazwa, nazdod, stan_na) values (:p0, :p1, "
             ":p2, :p3, :p4, :p5, :p6, :p7)"),
         6,
         {QStringLiteral("TERC.csv"),
          ';',
          7,
          1,
          {{1, R::Code, "WOJ"},
           {5, R::Required, "NAZWA"},
           {6, R::Required, "NAZWA_DOD"},
           {7, R::Date, "STAN_NA"}}}},
        {QStringLiteral("WMRODZ"),
         QStringLiteral("insert wmrodz_import(id, rm, nazwa_rm, stan_na) values (:p0, :p1, :p2, :p3)"),
         2,
         {QStringLiteral("WMRODZ.csv"),
          ';',
          3,
          1,
          {{1, R::Code, "RM"}, {2, R::Required, "NAZWA_RM"}, {3, R::Date, "STAN_NA"}}}},
        {QStringLiteral("SIMC"),
         QStringLiteral(
             "insert simc_import(id, woj, pow, gmi, rodz_gmi, rm, mz, nazwa, sym, sympod, stan_na) "
             "values (:p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10)"),
         9,
         {QStringLiteral("SIMC.csv"),
          ';',
          10,
          1,
          {{1, R::Code, "WOJ"},
           {2, R::Code, "POW"},
           {3, R::Code, "GMI"},
           {4, R::Code, "RODZ_GMI"},
           {5, R::Code, "RM"},
           {7, R::Required, "NAZWA"},
           {8, R::Code, "SYM"},
           {9, R::Code, "SYMPOD"},
           {10, R::Date, "STAN_NA"}}}},
        {QStringLiteral("ULIC"),
         QStringLiteral("insert ulic_import(id, woj, pow, gmi, rodz_gmi, sym, sym_ul, stan_na, nazwa) values "
                        "(:p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8)"),
         6,
         {QStringLiteral("ULIC.csv"),
          ';',
          10,
          1,
          {{1, R::Code, "WOJ"},
           {2, R::Code, "POW"},
           {3, R::Code, "GMI"},
           {4, R::Code, "RODZ_GMI"},
           {5, R::Code, "SYM"},
           {6, R::Code, "SYM_UL"},
           {8, R::Required, "NAZWA_1"},
           {10, R::Date, "STAN_NA"}}}}};
    // Returns a reference into the static table, so it stays valid after the call.
    for (const TCsvInsert& i : inserts)
        if (i.kind == kind) return i;
    throw ETerytError(QStringLiteral("Nieznany rodzaj rejestru ") + kind);
}

void loadCsvKind(const QString& fileName, const QString& kind, const TTerytProgress& progress)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ETerytError(QStringLiteral("Nie mogę odczytać pliku ") + fileName);
    // Registers come in UTF-8 or, saved by another program, in code page 1250;
    // a byte that is a character in neither refuses the file by its line.
    const TImportedText read = ReadImportedWebFile(f.readAll());
    if (!read.Ok())
        throw ETerytError(QStringLiteral("Plik ") + QFileInfo(fileName).fileName() + QStringLiteral(", ") +
                          read.Reason +
                          QStringLiteral(". Plik nie został zaimportowany, nic nie zostało zmienione."));
    // Whatever the file's encoding, the record reader gets UTF-8.
    const QByteArray text = read.Text.toUtf8();
    const TCsvInsert& ins = csvInsert(kind);
    // stan_na is set to the day of the import rather than to the file's STAN_NA, which the layout
    // only checks as a date.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    try {
        // The whole file is checked before a row of it is staged.
        CheckRecordFile(text, ins.record);
        TRecordFile file(text, ins.record);
        // The line count is the base of the progress percentage.
        const qint64 count = file.LineCount();
        // All inserts share one transaction, and commit is reached only after the last line; an
        // exception leaves it unreached.
        TTransactionGuard guard(GlobalSession());
        while (file.Next()) {
            // The line number less one serves both as the id bound to :p0 and as the progress
            // counter.
            const qint64 i = file.Line() - 1;
            // Every 500 lines the callback gets the kind, the percent and the count, and
            // processEvents lets the window repaint.
            if (i % 500 == 0) {
                if (progress)
                    progress(kind + QLatin1Char(' ') + FormatTerytPercent(i, count - 1, 2) +
                             QStringLiteral("% \r\n") + FormatTerytCount(i));
                QCoreApplication::processEvents();
            }
            const QStringList fields = file.Texts();
            TArgs args{TArg(i)};
            // The first ins.fields texts in order; QStringList::value gives an empty string for an
            // index past the line's end.
            for (int n = 0; n < ins.fields; ++n)
                args.emplace_back(fields.value(n));
            args.emplace_back(today);
            // ULIC also binds :p8, the full street name built from the line, so it binds nine
            // values: the id, six codes, the date and the name.
            if (kind == QLatin1String("ULIC")) args.emplace_back(FullStreetName(fields));
            GlobalSession()->ExecQuery(ins.sql, args);
        }
        guard.commit();
    } catch (const ERecordRefused& e) {
        // A refused record leaves as ETerytError with the same text.
        throw ETerytError(QString::fromUtf8(e.what()));
    }
}

} // namespace

QString TerytServerUrl(const QString& name)
{
    // A blank setting means no server and gives an empty URL, which DownloadTerytFile refuses.
    QString server = ReadIniString(0, kTerytServerSetting, QString()).trimmed();
    if (server.isEmpty()) return QString();
    if (!server.endsWith(QLatin1Char('/'))) server += QLatin1Char('/');
    // Setting "srv/files" with name "TERC.sql.zip" gives "srv/files/teryt_pa/TERC.sql.zip".
    return server + QStringLiteral("teryt_pa/") + name;
}

bool DownloadTerytFile(const QString& url, const QString& fileName, QString* error)
{
    if (url.isEmpty()) {
        // The error text is optional and is set only when a pointer is given.
        if (error) *error = QStringLiteral("nie ustawiono adresu serwera plików TERYT/PA");
        return false;
    }
    // Streamed to the file, never held in memory; HTTPS only.
    QString status;
    // The status text filled by the download is not used.
    return DownloadUrlToFile2(url, fileName, status, error);
}

void EnsureTerytStructure()
{
    bool complete = true;
    // All four tables are checked; any one missing runs the whole structure script.
    for (const QString& t : kRegisterArchives)
        if (!terytTablePresent(t.toLower())) complete = false;
    if (complete) return;
    const QString script = ProgramFolder() + QStringLiteral("TerytStruktura.sql");
    // The structure script ships in the program folder; without it the call throws before anything
    // runs.
    if (!QFileInfo::exists(script)) throw ETerytError(QStringLiteral("Brak pliku ") + script);
    QString message;
    if (ImportSqlFile(script, nullptr, &message) != 0)
        throw ETerytError(QStringLiteral("Błąd zakładania tabel TERYT: ") + message);
}

void ImportTerytCsv(const QString& folderName, const TTerytProgress& progress)
{
    // Adds the trailing slash the file paths below are built on.
    const QString folder = folderName.endsWith(QLatin1Char('/')) ? folderName : folderName + QLatin1Char('/');
    // Every CSV is checked before the lock is taken or a table touched, so a missing file leaves
    // the database as it was.
    for (const QString& kind : kTerytKinds)
        if (!QFileInfo::exists(folder + kind + QStringLiteral(".csv")))
            throw ETerytError(QStringLiteral("Brak pliku ") + folder + kind + QStringLiteral(".csv"));
    const TTerytLock lock;
    if (!lock.Held()) throw ETerytError(TerytBusyText);
    // Fresh empty staging tables; the live registers stay readable while they fill.
    createRegisterStaging();
    try {
        for (const QString& kind : kTerytKinds)
            loadCsvKind(folder + kind + QStringLiteral(".csv"), kind, progress);
    } catch (...) {
        // On any failure the staging tables go and the live registers stay as they were.
        dropRegisterStaging();
        throw;
    }
    // All kinds swap together, and only after each one has loaded.
    swapRegisterStaging();
    if (progress) progress(QStringLiteral("KONIEC"));
}

QString ImportTerytZip(const QString& zip, const TOperatorCallbacks& op)
{
    // Unpacked apart from the private folder, whose files the archive could
    // otherwise replace; only the script is taken from it.
    resetWorkFolder();
    // Its destructor removes the work folder on every return, including the refusal below, and on
    // an exception.
    struct TCleanUp
    {
        ~TCleanUp() { QDir(terytWorkFolder()).removeRecursively(); }
    } cleanUp;
    const QString script = terytWorkFolder() + QStringLiteral("TERYT.sql");
    // A file that is not an archive, or whose archive has no TERYT.sql, is refused before anything
    // is staged.
    if (!UnzipFileTo(zip, terytWorkFolder()) || !QFileInfo(script).isFile())
        return QStringLiteral("Plik ") + zip + QStringLiteral(" nie jest archiwum z plikiem TERYT.sql");
    // Returns ImportTerytScript's text, which is empty on success or when the operator declined.
    return ImportTerytScript(script, QStringLiteral("TERYT.sql z archiwum ") + zip, op);
}

QString ImportTerytScript(const QString& script, const QString& displayName, const TOperatorCallbacks& op,
                          bool* loaded)
{
    // Cleared first, so any early return reports nothing loaded.
    if (loaded) *loaded = false;
    // Rows go to the staging tables; the old registers stay until all of them loaded.
    QList<TDataInsert> heads;
    // One allowed insert per kind, each aimed at its staging table; StageDataScript checks every
    // statement against them and counts the rows.
    for (const QString& kind : kTerytKinds)
        heads << stagedInsert(kind, kind.toLower() + kStaging);
    QDir().mkpath(terytWorkFolder());
    const QString staged = terytWorkFolder() + QStringLiteral("TERYT.staged.sql");
    // Removes the staged copy on every exit from this function.
    struct TStagedCopy
    {
        QString file;
        ~TStagedCopy() { QFile::remove(file); }
    } stagedCopy{staged};
    const QString noData = QStringLiteral("Plik ") + displayName +
                           QStringLiteral(" nie zawiera danych. Tabele TERYT pozostały bez zmian.");
    qint64 rows = 0;
    const QString refused = StageDataScript(script, staged, heads, QFileInfo(script).fileName(), &rows);
    if (!refused.isEmpty()) return refused;
    // A script without rows changes nothing and says so.
    if (rows == 0) return noData;
    // Any answer but Run ends with an empty text, and loaded stays false.
    if (AskTerytScriptReplace(script, op) != TTerytScriptCheck::Run) return QString();
    // Another workstation's import owns the staging tables and the registers.
    const TTerytLock lock;
    // The lock is taken only after the operator's answer, so waiting on the question does not hold
    // it.
    if (!lock.Held()) return TerytBusyText;
    createRegisterStaging();
    QString message;
    // On a failed script the staging tables go and the live registers are untouched.
    if (ImportSqlFile(staged, nullptr, &message) != 0) {
        dropRegisterStaging();
        return QStringLiteral("Błąd wykonania pliku SQL:\r\n") + message +
               QStringLiteral("\r\nTabele TERYT pozostały bez zmian.");
    }
    // Only the registers the script filled are replaced: one it does not
    // hold keeps its rows rather than becoming empty.
    QStringList filled;
    // A register counts as filled when its staging table got at least one row.
    for (const QString& t : kRegisterArchives)
        if (terytRowCount(t.toLower() + kStaging) > 0) filled << t;
    if (filled.isEmpty()) {
        dropRegisterStaging();
        return noData;
    }
    // A script holding only TERC rows swaps terc alone; swapRegisterStaging then drops the other
    // staging tables.
    swapRegisterStaging(filled);
    if (loaded) *loaded = true;
    return QString();
}

// ---------------------------------------------------------------- the run

void TTerytImport::log(const QString& text)
{
    // Every line is kept for Errors and sent to Log when set; processEvents shows it during long
    // steps.
    m_lines << text;
    if (Log) Log(text);
    QCoreApplication::processEvents();
}

void TTerytImport::append(const QString& text)
{
    // Extends the last line, starting one when the log is empty; "Import+" followed by " OK" ends
    // up as one line.
    if (m_lines.isEmpty()) m_lines << QString();
    m_lines.last() += text;
    if (Append) Append(text);
}

QStringList TTerytImport::Errors() const
{
    QStringList out;
    // A line counts as an error when it contains "Błąd", so every failure message must carry that
    // word.
    for (const QString& line : m_lines)
        if (line.contains(QStringLiteral("Błąd"))) out << line;
    return out;
}

bool TTerytImport::Run(const QStringList& codes)
{
    // Each run starts a new log, so Errors reports only this run.
    m_lines.clear();
    log(QStringLiteral("-- START --"));
    log(QStringLiteral("Sprawdzanie programów narzedziowych"));
    // Only data archives come from the server: the client is the system's and
    // the structure script ships with the program.
    bool ok = true;
    // A missing client or structure script marks the run failed, but the operation below still
    // runs.
    if (MysqlClientProgram().isEmpty()) {
        log(QStringLiteral("Błąd: Brak pliku mariadb !!!"));
        ok = false;
    }
    if (!QFileInfo::exists(ProgramFolder() + QStringLiteral("TerytStruktura.sql"))) {
        log(QStringLiteral("Błąd: Brak pliku ") + ProgramFolder() + QStringLiteral("TerytStruktura.sql !!!"));
        ok = false;
    }
    // One workstation at a time changes the address tables: a deletion or a
    // pa_woj rebuild beside another's import would be undone by its swap.
    const TTerytLock lock;
    // Without the lock nothing changes and pa_woj is not rebuilt.
    if (!lock.Held()) {
        log(QStringLiteral("Błąd: ") + TerytBusyText);
        log(QStringLiteral("-- KONIEC --"));
        return false;
    }
    try {
        // kTerytAdd downloads each archive, while kTerytLocal uses one already in the private
        // folder; both import every code given.
        if (Operation == kTerytAdd || Operation == kTerytLocal) {
            for (const QString& code : codes)
                if (!ImportTable(code)) ok = false;
        } else if (Operation == kTerytDelete) {
            for (const QString& code : codes)
                DeleteTable(code);
        } else if (Operation == kTerytDeleteAll) {
            log(QStringLiteral("Usuwanie z bazy tabeli PA"));
            // Delete-all empties pa first and then drops the registers.
            GlobalSession()->ExecQuery(QStringLiteral("TRUNCATE TABLE `pa`"));
            log(QStringLiteral("Usuwanie z bazy tabel TERYT"));
            DeleteTable(kTerytTablesCode);
        }
    } catch (const std::exception& e) {
        // The log ends with what stopped the run, never as if it went well.
        log(QStringLiteral("Błąd: ") + QString::fromUtf8(e.what()));
        // pa_woj is rebuilt even when the run stopped, since points may already have been swapped
        // or deleted.
        rebuildPaWoj();
        throw;
    } catch (...) {
        log(QStringLiteral("Błąd: przerwano"));
        rebuildPaWoj();
        throw;
    }
    rebuildPaWoj();
    return ok;
}

void TTerytImport::rebuildPaWoj()
{
    log(QStringLiteral("Uaktualnianie tabeli kodów województw..."));
    // Built aside and put in place in one step: the address points window of
    // another workstation reads the list meanwhile and must never miss it.
    GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS pa_woj_new"));
    // One row per voivodeship-level TERC row (empty pow) that has at least one point in pa, such
    // as "mazowieckie (14)"; the " (" and ")" are bound as parameters.
    GlobalSession()->ExecQuery(
        QStringLiteral(
            "create table pa_woj_new as select distinct concat(nazwa,:p1, woj, :p2) as "
            "woj_nazwa from terc where length(pow)=0 and (select 1 from pa where woj_txt=woj limit 1 "
            ")> 0 "),
        {QStringLiteral(" ("), QStringLiteral(")")});
    // The first rebuild finds no pa_woj and only renames.
    if (terytTablePresent(QStringLiteral("pa_woj"))) {
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS pa_woj_old"));
        GlobalSession()->ExecQuery(QStringLiteral("RENAME TABLE pa_woj TO pa_woj_old, pa_woj_new TO pa_woj"));
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE pa_woj_old"));
    } else {
        GlobalSession()->ExecQuery(QStringLiteral("RENAME TABLE pa_woj_new TO pa_woj"));
    }
    // Every run that got the lock ends its log with this line.
    log(QStringLiteral("-- KONIEC --"));
}

bool TTerytImport::ImportTable(const QString& code)
{
    // kTerytTablesCode imports the four registers; any other code, such as "14", names a
    // voivodeship's points archive.
    return code == kTerytTablesCode ? importRegisters() : importPoints(code);
}

// Brings the archive into the private folder (operation 0 downloads it) and
// unpacks it into the work folder; false, logged, when it is not there whole.
bool TTerytImport::fetchArchive(const QString& archive, const QString& label, const QString& missingName)
{
    // The same name serves both the unpack line and the missing-file message.
    return fetchArchive(archive, label, missingName, missingName);
}

bool TTerytImport::fetchArchive(const QString& archive, const QString& label, const QString& unpackName,
                                const QString& missingName)
{
    const QString zip = PrivateFolder + archive;
    // Only kTerytAdd downloads; kTerytLocal expects the archive already in the private folder.
    if (Operation == kTerytAdd) {
        log(label);
        QString error;
        if (!DownloadTerytFile(TerytServerUrl(archive), zip, &error)) {
            log(QStringLiteral("Błąd: Nie udało się pobrać pliku ") + archive + QStringLiteral(": ") + error);
            return false;
        }
    }
    log(QStringLiteral("Wypakowywanie: ") + unpackName);
    if (!QFileInfo::exists(zip)) {
        log(QStringLiteral("Błąd: Brak pliku z tabelą: ") + missingName);
        return false;
    }
    // The script's name is the archive's without ".zip": "14.csv.sql.zip" gives "14.csv.sql".
    const QString script = archive.chopped(4);
    if (!UnzipFileTo(zip, terytWorkFolder()) || !QFileInfo::exists(terytWorkFolder() + script)) {
        log(QStringLiteral("Błąd: Plik ") + archive + QStringLiteral(" nie jest archiwum z plikiem ") +
            script);
        return false;
    }
    return true;
}

bool TTerytImport::importPoints(const QString& nn)
{
    const QString archive = nn + QStringLiteral(".csv.sql.zip");
    // Clears files a previous run may have left.
    resetWorkFolder();
    bool done = false;
    // The run holds the address tables' lock, so the staging table is ours.
    const auto dropStaged = [] {
        // Drops the staging table on both exits; the run's lock means no other import is using it.
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS pa_import"));
    };
    try {
        if (fetchArchive(archive, QStringLiteral("Pobiaranie pliku województwa: ") + nn, nn)) {
            const QString staged = terytWorkFolder() + nn + QStringLiteral(".staged.sql");
            const QString refused = stageScript(terytWorkFolder() + nn + QStringLiteral(".csv.sql"), staged,
                                                QStringLiteral("PA"), QStringLiteral("`pa_import`"), archive);
            // A refused script is logged and nothing is created or run.
            if (!refused.isEmpty()) log(QStringLiteral("Błąd: ") + refused);
            if (refused.isEmpty()) {
                GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS pa_import"));
                // Created LIKE pa, so after the swap pa keeps its own structure.
                GlobalSession()->ExecQuery(QStringLiteral("CREATE TABLE pa_import LIKE pa"));
                // The file's rows keep only the key of their numbers on the way in
                // (a repeated number still stops the script); the other indexes are
                // built once, by sorting, when the points are in.
                GlobalSession()->ExecQuery(QStringLiteral("ALTER TABLE pa_import DISABLE KEYS"));
                log(QStringLiteral("Import do bazy pliku województwa: ") + nn);
            }
            if (refused.isEmpty() && RunSqlScript(staged, QStringLiteral("utf8")) == 0) {
                // A script that inserted no points is refused. So is one whose ids are already
                // used by another voivodeship's points: swapPoints copies those into the same
                // table, and the shared key would stop the copy.
                if (terytRowCount(QStringLiteral("pa_import")) == 0)
                    log(QStringLiteral("Błąd: Plik ") + archive + QStringLiteral(" nie zawiera punktów"));
                else if (!GlobalSession()->IsQueryEmpty(
                             QStringLiteral("select (1) from pa_import i join pa p on p.id=i.id where "
                                            "p.woj_txt<>:p1 limit 1"),
                             {nn}))
                    log(QStringLiteral("Błąd: Numery punktów pliku ") + archive +
                        QStringLiteral(" są już zajęte przez inne województwa"));
                else {
                    // A first load goes the same way as a re-import: "pa" is not
                    // transactional, so copying into it could stop half-way.
                    if (!GlobalSession()->IsQueryEmpty(
                            QStringLiteral("select (1) from pa where woj_txt like :p1 limit 1"), {nn})) {
                        // Only the log differs when the voivodeship already has points; swapPoints
                        // replaces them either way.
                        log(QStringLiteral("Uaktualnienie...: ") + nn);
                        log(QStringLiteral("Usuwanie z bazy PA województwa: ") + nn);
                        log(QStringLiteral("Usuwanie: ") + nn);
                        swapPoints(nn);
                        log(QStringLiteral("Usunięto: ") + nn);
                    } else
                        swapPoints(nn);
                    done = true;
                }
            }
        }
    } catch (...) {
        // On an exception the same cleanup as the normal path runs before rethrowing.
        dropStaged();
        // Only a downloaded archive is deleted; a local one stays in the private folder.
        if (Operation == kTerytAdd) QFile::remove(PrivateFolder + archive);
        QDir(terytWorkFolder()).removeRecursively();
        throw;
    }
    dropStaged();
    if (Operation == kTerytAdd) QFile::remove(PrivateFolder + archive);
    QDir(terytWorkFolder()).removeRecursively();
    return done;
}

// The staged points take the place of the voivodeship's old ones (none on a
// first load): the staging table gets the other voivodeships' points and its
// indexes, then the name "pa" in one step. "pa" is not transactional, so
// deleting first and inserting second would leave a voivodeship without
// points, or with part of them, when the insert failed (a full disk, a server
// restart); a failure before the rename leaves "pa" as it was, whatever the
// voivodeship's size.
void TTerytImport::swapPoints(const QString& code)
{
    // For code "14", every row whose woj_txt is not "14" joins the staged points.
    GlobalSession()->ExecQuery(QStringLiteral("insert into pa_import select * from pa where woj_txt<>:p1"),
                               {code});
    GlobalSession()->ExecQuery(QStringLiteral("ALTER TABLE pa_import ENABLE KEYS"));
    GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS pa_old"));
    GlobalSession()->ExecQuery(QStringLiteral("RENAME TABLE pa TO pa_old, pa_import TO pa"));
    GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE pa_old"));
}

bool TTerytImport::importRegisters()
{
    log(QString());
    log(QStringLiteral("-- IMPORT BAZ TERYT --"));
    resetWorkFolder();
    bool done = false;
    try {
        bool all = true;
        // Stops at the first archive that could not be fetched; nothing is staged then.
        for (const QString& name : kRegisterArchives) {
            const QString archive = name + QStringLiteral(".sql.zip");
            if (!fetchArchive(archive, QStringLiteral("Pobiaranie pliku ") + archive, archive, name)) {
                all = false;
                break;
            }
        }
        if (all) done = loadRegisters(terytWorkFolder());
        // Any failure, logged above, leaves the live registers as they were.
        if (!done) log(QStringLiteral("Tabele TERYT pozostały bez zmian"));
    } catch (...) {
        dropRegisterStaging();
        QDir(terytWorkFolder()).removeRecursively();
        throw;
    }
    // Downloaded archives are deleted; local ones stay.
    if (Operation == kTerytAdd)
        for (const QString& name : kRegisterArchives)
            QFile::remove(PrivateFolder + name + QStringLiteral(".sql.zip"));
    QDir(terytWorkFolder()).removeRecursively();
    log(QStringLiteral("Podłączam TERYT"));
    // Runs whether or not anything was loaded.
    if (Data) Data->CheckTerytDatabase();
    return done;
}

bool TTerytImport::loadRegisters(const QString& work)
{
    // All four scripts are read before any runs.
    for (const QString& name : kRegisterArchives) {
        // Each script is staged into its own .staged.sql, and the first refusal stops before any
        // staging table exists.
        const QString refused =
            stageScript(work + name + QStringLiteral(".sql"), work + name + QStringLiteral(".staged.sql"),
                        name, name.toLower() + kStaging, name + QStringLiteral(".sql.zip"));
        if (!refused.isEmpty()) {
            log(QStringLiteral("Błąd: ") + refused);
            return false;
        }
    }
    log(QStringLiteral("Zakładanie struktury tabel"));
    // Fresh staging tables are created only after all four scripts passed.
    createRegisterStaging();
    log(QString());
    for (const QString& name : kRegisterArchives) {
        const QString table = name.toLower();
        const QString staged = work + name + QStringLiteral(".staged.sql");
        log(QStringLiteral("Import do bazy tabeli ") + name);
        // A failed script or an empty staging table drops all four staging tables and leaves the
        // live registers. RunSqlScript has already logged a failure, so only the empty case logs
        // here.
        if (RunSqlScript(staged, QStringLiteral("utf8")) != 0 || terytRowCount(table + kStaging) == 0) {
            if (terytRowCount(table + kStaging) == 0)
                log(QStringLiteral("Błąd: Plik ") + name + QStringLiteral(".sql nie zawiera danych"));
            dropRegisterStaging();
            return false;
        }
    }
    // Swapped together, only after all four loaded.
    swapRegisterStaging();
    log(QStringLiteral("Tabele TERYT zostały wczytane"));
    return true;
}

void TTerytImport::DeleteTable(const QString& code)
{
    if (code != kTerytTablesCode) {
        log(QStringLiteral("Usuwanie z bazy PA województwa: ") + code);
        // Deletes only when the voivodeship has points, so the "Usunięto" line appears only then.
        if (!GlobalSession()->IsQueryEmpty(QStringLiteral("select (1) from pa where woj_txt=:p1 limit 1"),
                                           {code})) {
            log(QStringLiteral("Usuwanie: ") + code);
            GlobalSession()->ExecQuery(QStringLiteral("delete from pa where woj_txt=:p1"), {code});
            log(QStringLiteral("Usunięto: ") + code);
        }
        return;
    }
    log(QStringLiteral("Usuwanie z bazy tabel TERYT"));
    // All four registers are dropped, whether or not they exist.
    for (const char* t : {"simc", "terc", "ulic", "wmrodz"})
        GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
    // When ulic is gone, the structure script recreates the register tables empty.
    if (!terytTablePresent(QStringLiteral("ulic"))) {
        const QString script = ProgramFolder() + QStringLiteral("TerytStruktura.sql");
        log(QStringLiteral("Zakładanie struktury tabel"));
        RunSqlScript(script, QStringLiteral("utf8"));
    }
    log(QStringLiteral("Tabele TERYT zostały usunięte"));
}

int TTerytImport::RunSqlScript(const QString& fileName, const QString& charset)
{
    Q_UNUSED(charset) // the client always talks utf8 to the server
    if (fileName.isEmpty()) return 9;
    if (MysqlClientProgram().isEmpty()) {
        log(QStringLiteral("Błąd: Brak pliku mariadb !!!"));
        return 9;
    }
    // Starts the line that the outcome below is appended to.
    log(QStringLiteral("Import+"));
    int exitCode = -1;
    QString message;
    const int rc = ImportSqlFile(fileName, &exitCode, &message);
    // Return code 0 is success, and 2 carries the client's message; the code is returned
    // unchanged.
    if (rc == 0)
        append(QStringLiteral(" OK"));
    else if (rc == 2)
        append(QStringLiteral(" Błąd! ") + message);
    else
        append(QStringLiteral(" Błąd!"));
    return rc;
}

QStringList TTerytImport::TableStatus()
{
    // Builds status lines for display without adding them to the run's log.
    QStringList lines{QString(), QStringLiteral("-- STAN BAZ TERYT / PA --"),
                      QStringLiteral("Lista województw z PA")};
    // The voivodeship list appears only when pa_woj exists.
    if (terytTablePresent(QStringLiteral("pa_woj")))
        lines << GlobalSession()->GetQueryValuesAsList(QStringLiteral("select woj_nazwa from pa_woj"));
    lines << QString() << QStringLiteral("-- STAN TABEL --");
    // Each table gives one line, either its row count or its absence.
    for (const char* t : {"ulic", "simc", "wmrodz", "terc", "pa", "pa_woj"}) {
        const QString table = QString::fromLatin1(t);
        if (terytTablePresent(table))
            lines << QStringLiteral("Talela ") + table + QStringLiteral(" obecna - rekordów: ") +
                         QString::number(terytRowCount(table));
        else
            lines << QStringLiteral("Brak w bazie tabeli ") + table;
    }
    return lines;
}
