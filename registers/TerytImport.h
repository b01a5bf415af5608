#pragma once
// Loading the address registers into the database: the import run of the
// window "Import baz TERYT / Punktów Adresowych" (download, unpack, load
// through the client, delete, table status) and the direct load of register
// CSV files. New data goes into staging tables first and replaces the old
// only when all of it loaded, so a failed download or script keeps what was there.
#include "core/OperatorCallbacks.h"
#include "registers/TerytKonwersja.h"

#include <QString>
#include <QStringList>
#include <functional>

struct TVoivodeship
{
    const char* name;
    const char* code;
};
// The 16 voivodeships in the order of their codes "02".."32".
extern const TVoivodeship kVoivodeships[16];
// The code of the four TERYT tables together.
inline const QString kTerytTablesCode = QStringLiteral("00");

// The global setting holding the download server's address.
inline const QString kTerytServerSetting = QStringLiteral("SerwerTerytPa");
// The address of "teryt_pa/" + name on the download server; empty when the
// server is not set.
QString TerytServerUrl(const QString& name);
// Downloads into fileName (over HTTPS, streamed, within the download limits)
// only what arrived whole with a 2xx status; false with the reason otherwise
// (fileName then gone).
bool DownloadTerytFile(const QString& url, const QString& fileName, QString* error);

// The register tables (terc, simc, ulic, wmrodz) exist, created empty by the
// structure script of the program folder when one is missing.
void EnsureTerytStructure();

// Loads Folder/TERC.csv, WMRODZ.csv, SIMC.csv and ULIC.csv (UTF-8) into
// staging copies and puts them in place of the four tables once all loaded;
// an error leaves the old tables and goes on to the caller.
void ImportTerytCsv(const QString& folder, const TTerytProgress& progress);

// The register download "TERYT.zip": unpacked into a fresh work folder, only
// its "TERYT.sql" taken and read as data (rows of the four register tables,
// nothing else) and loaded through the client into staging tables, which
// replace the old registers on the operator's word once the whole script
// loaded (a register the script has no rows for keeps its own). A script
// without rows is refused. Empty when done or declined; otherwise what went
// wrong, the old registers unchanged.
QString ImportTerytZip(const QString& zip, const TOperatorCallbacks& op);
// The same load of a "TERYT.sql" given as a file (the script menu): refused
// unless it is register rows only, under the address tables' lock, staged
// and swapped in. DisplayName names the file in the messages; Loaded is set
// when the registers were replaced.
QString ImportTerytScript(const QString& script, const QString& displayName, const TOperatorCallbacks& op,
                          bool* loaded = nullptr);

enum TTerytOperation
{
    kTerytAdd = 0,       // "Dodaj/Uaktualnij": download, then load
    kTerytDelete = 1,    // "Usuń"
    kTerytDeleteAll = 2, // "Usuń wszystko"
    kTerytLocal = 3      // "Z plików lokalnych": archives already in the private folder
};

// The import run without its window: the log goes through the callbacks.
class TTerytImport
{
public:
    // A new line of the log, and text appended to its last line.
    std::function<void(const QString&)> Log;
    std::function<void(const QString&)> Append;
    int Operation = kTerytAdd;

    // The whole run for the chosen codes ("02".."32", "00" last); pa_woj is
    // rebuilt at the end also when an error ends the run early (then rethrown).
    // Refused, logged and changing nothing while another workstation holds
    // the address tables' lock (TTerytLock). True when every step went well;
    // false when one failed (its "Błąd" line logged, the others run on).
    bool Run(const QStringList& codes);
    // The lines of the last run that say what failed.
    QStringList Errors() const;
    // One voivodeship or the TERYT tables; false when it failed (logged).
    bool ImportTable(const QString& code);
    void DeleteTable(const QString& code);
    // 0 the script ran, 1 the client did not start, 2 the client reported an
    // error (logged with its message), 9 nothing run.
    int RunSqlScript(const QString& fileName, const QString& charset);
    // The lines of "Wyświetl stan tabel".
    QStringList TableStatus();

private:
    void log(const QString& text);
    void append(const QString& text);
    bool fetchArchive(const QString& archive, const QString& label, const QString& missingName);
    bool fetchArchive(const QString& archive, const QString& label, const QString& unpackName,
                      const QString& missingName);
    bool importPoints(const QString& code);
    void swapPoints(const QString& code);
    bool importRegisters();
    bool loadRegisters(const QString& work);
    void rebuildPaWoj();

    QStringList m_lines;
};
