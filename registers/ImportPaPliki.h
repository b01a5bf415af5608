#pragma once
// Coverage and wholesale address points from files and from the subscribers:
// points named in a GML file, the service addresses of the subscribers the
// main grid shows, the lists three wholesale operators publish (Tauron,
// Fiberhost, Nexera) and the terminations of an SIIS report. The readers and
// the statements live here; the coverage window asks and adds (registers/
// ImportPaOkna.cpp). Everything runs inside the transaction the window's
// opener holds, so "Anuluj" takes an import back.
#include "core/DedicatedSession.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// A file the import refuses before it changes anything; what() is the Polish text.
class EPaImportRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The codes of one building: voivodeship (2 digits), SIMC, ULIC ("99999"
// without a street), house number.
struct TPaBuilding
{
    QString Woj;
    QString Simc;
    QString Ulic;
    QString Number;
};

// ---- GML
// The address points of a GML file (UTF-8, one element per line): a group
// starts at a line beginning "<ms:miejscowosc>"; its lines 2 to 5 give the
// house number, the commune code's voivodeship, SIMC and ULIC. A file ending
// inside a group, or holding a byte that is no character (UTF-8 or code page
// 1250), is refused naming the line.
std::vector<TPaBuilding> ReadGmlPoints(const QByteArray& fileBytes);
// The first point of pa for each building (exact voivodeship, SIMC, ULIC and
// a house number compared with LIKE).
QStringList PaIdsOfPoints(TDedicatedSession* s, const std::vector<TPaBuilding>& points);
// " where id in (ids, 0) ": the ids are numbers read from pa.
QString PaIdClause(const QStringList& ids);

// ---- the subscribers of the main grid
// The codes cut from a building identifier ("id_…" of vUserdb.U_SIIS_ID2,
// "zs_…" of an SIIS record): characters 4-5, 12-18, 20-24 and 26 on.
TPaBuilding CutBuildingId(const QString& id);
struct TPaFromUsers
{
    QStringList Ids;    // points of pa found
    QStringList Report; // lines of "WykluczonePA_Importzbazyklientow.txt"
    qint64 Count = 0;   // rows of pa the clause takes
};
// userWhere is the main grid's clause (MainUserWhere); wholeStreet the box
// "Wszystkie PA z danej ulicy". The session's table PaTabelaUserow is gone
// afterwards, also after an error.
TPaFromUsers PaIdsFromUsers(TDedicatedSession* s, const QString& userWhere, bool wholeStreet);

// ---- wholesale lists
enum class TBsaList
{
    TauronBsa,     // "B"
    TauronBsaUzup, // "C"
    TauronKpo,     // "K"
    TauronKpoUzup, // "D"
    FiberhostPopc1,
    FiberhostPopc3,
    Nexera
};
// The menu item of "Importuj punkty BSA" a list belongs to; false for another text.
bool BsaListOfItem(const QString& item, TBsaList* list);
bool IsTauron(TBsaList list);
// The wholesale table of a list.
QString BsaTable(TBsaList list);

// The most lines and bytes a wholesale file may have: real lists have a few
// hundred thousand lines.
constexpr qint64 kBsaListMaxLines = 2000000;
constexpr qint64 kBsaListMaxBytes = qint64(1) << 30;

// The lines of a wholesale file (code page 1250, ";"-separated), each a whole
// record of its published layout with its codes, coordinates and speed, or
// the file is refused (EPaImportRefused naming the line and the field) before
// anything is staged; then staged in the
// session's temporary table (on disk) with multi-row INSERTs of 500 rows
// (values escaped by the session's connection, TMultiRowInsert) and fixed by
// the set-based statements; the staged row count. Empty lines give no row; a
// file of more than kBsaListMaxLines lines is refused (EPaImportRefused)
// before anything is staged. Timing rows "id_csv" and "update" go to the
// session's timing log.
qint64 StageBsaList(TDedicatedSession* s, TBsaList list, const QByteArray& fileBytes, int podmiot,
                    int operatorId);
// Replaces the list in its wholesale table by the staged rows under a
// savepoint: a refused statement leaves the old rows; timing row "zapistab".
// Tauron replaces only the rows of its kind, numbering the new ones after the
// table's highest key. The rows the table gained (Tauron) or now holds.
qint64 SaveBsaList(TDedicatedSession* s, TBsaList list);
// The rows SaveBsaList would replace: the whole table, or Tauron's rows of the list's kind.
qint64 BsaListRows(TDedicatedSession* s, TBsaList list);
// Drops the staging tables (and temp_pa when present).
void DropBsaStaging(TDedicatedSession* s);

// ---- SIIS report
// The building identifiers of the ZS records of an SIIS file whose medium
// and technology equal the given ones exactly; a byte that is no character
// refuses the file by its line (EPaImportRefused).
QStringList ReadSiisBuildings(const QByteArray& fileBytes, const QString& medium, const QString& technology);
// The fields of one ZS line: quotes dropped, a comma inside quotes a blank,
// at most 49 fields (further ones overwrite the 49th).
QStringList SplitSiisLine(const QString& line);
// Points of pa for the buildings: the building's own point (never one without
// a street), or with wholeStreet every point of its street.
QStringList PaIdsOfSiisBuildings(TDedicatedSession* s, const QStringList& buildings, bool wholeStreet);
