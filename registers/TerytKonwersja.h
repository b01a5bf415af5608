#pragma once
// The preparation route of the address registers: the official register
// exports (TERC, WMRODZ, SIMC, ULIC "_Urzedowy" CSV files, zipped) and the
// address-point files ("address_points.zip" with one "NN.csv" per
// voivodeship) become the zipped SQL scripts the download server offers.
// No widgets: the main window passes a progress callback.
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// Progress texts ("SIMC 50,00% \r\n1 000", "KONIEC", "Uaktualnij TERYT (*)").
using TTerytProgress = std::function<void(const QString& text)>;

// A conversion or load that cannot go on (a file missing or unreadable).
class ETerytError : public std::runtime_error
{
public:
    explicit ETerytError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The register kinds in the order they are prepared.
inline const QStringList kTerytKinds = {QStringLiteral("TERC"), QStringLiteral("WMRODZ"),
                                        QStringLiteral("SIMC"), QStringLiteral("ULIC")};

// A register line: each ";" ends a field, text after the last one is no
// field, at most ten fields.
QStringList SplitRegisterLine(const QString& line);
// Feature, optional first part and main part: "ul. Tadeusza Kościuszki".
QString FullStreetName(const QStringList& fields);
// An address-point line (the "," already appended), split by its fields
// whatever its length. Quotes stay in the text, a "," inside them and every
// apostrophe become "-".
QStringList SplitAddressPointLine(const QString& line);
// Whether the fields are a point: TERC, SIMC and ULIC codes in digits,
// latitude and longitude in degrees (within 90 and 180).
// Other lines are left out of the script and counted.
bool IsAddressPoint(const QStringList& fields);
// The house number as stored: anything but digits reduced to what code page
// 1250 holds, without double quotes and apostrophes.
QString AddressPointHouseNumber(const QString& field);
// "### ### ##0" and "#0.00" / "#0.0" with a decimal comma.
QString FormatTerytCount(qint64 n);
QString FormatTerytPercent(qint64 part, qint64 whole, int decimals);

// The statement head the prepared script of a kind begins its statements
// with ("TERC".."ULIC", or "PA" for the address points), and the number of
// values in each of its rows.
QString TerytScriptHead(const QString& kind);
int TerytScriptColumns(const QString& kind);

// Converts what the folder holds: the address points when it has their
// archive (or their files), the registers when it has register files; a
// folder with neither is refused.
void ConvertTerytFolder(const QString& folder, const TTerytProgress& progress);
// Writes Folder/sql/TERC.sql.zip, WMRODZ.sql.zip, SIMC.sql.zip and ULIC.sql.zip,
// each from the newest release the folder holds (named when there are several).
void ConvertTerytFiles(const QString& folder, const TTerytProgress& progress);
// Writes Folder/sql/NN.csv.sql.zip for the 16 voivodeships. Every partLines
// lines the script so far is also kept as NN.csv.sql_<part>, complete in itself.
void ConvertAddressPointsZip(const QString& folder, const TTerytProgress& progress,
                             qint64 partLines = 2000000);
