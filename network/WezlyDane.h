#pragma once
// Nodes, flexibility points, foreign entities and the reporting entity of
// table Wezly: the editors' fixed lists, the ownership and line-kind rules,
// and what the node list writes (delete, TERYT match removal, coordinates
// from the address points, the copy). Also the subscriber's TERYT codes that
// the card corrects. No widgets: the windows call these.
#include <QString>
#include <QStringList>
#include <vector>

class TQuery;

// Record types (W_TYPREKORDU).
inline const QString WezelTypWW = QStringLiteral("WW");
inline const QString WezelTypPE = QStringLiteral("PE");
inline const QString WezelTypWWP = QStringLiteral("WWP");
inline const QString WezelTypPO = QStringLiteral("PO");
inline const QString WezelTypDP = QStringLiteral("DP");

// The ownership choices of "Rodzaj" (W_WLASNOSCSTRUKTURY).
inline const QString WlasnoscWlasny = QStringLiteral("Węzeł własny");
inline const QString WlasnoscWspoldzielony = QStringLiteral("Węzeł współdzielony z innym podmiotem");
inline const QString WlasnoscPE = QStringLiteral("Punkt elastyczności");
inline const QString WlasnoscWlasnyPE = QStringLiteral("Węzeł własny i punkt elastyczności");

// ---- fixed lists of the node editor
QStringList WezlyWlasnosci();
QStringList WezlyTypyPE();               // "Szafa kablowa 01" .. "... 14"
QStringList WezlyMediaTransmisyjne();    // of the node
QStringList WezlyTechnologieDostepowe(); // the device editor's list with "WiFi – "
QStringList WezlyUslugiTransmisji();
QStringList WezlyUslugiPDU();           // 01 .. 10
QStringList WezlyInterfejsyEthernet();  // 01 .. 10
QStringList WezlyRodzajeLinii();        // W_POL_RODZAJ 0 .. 3
QStringList WezlyMediaBezprzewodowe();  // W_POL_MEDIUMBEZPRZ
QStringList WezlySystemyTransmisyjne(); // W_POL_SYSTEMTRNSMIS
QStringList WezlyPrzepustowosci();      // "2 Mb/s 01" .. "Inna ... 30"
QStringList WezlyMediaKablowe();        // W_POL_MEDIUMKABLOWO
QStringList WezlyRodzajeTraktu();

// What the ownership choice makes of the row and which controls it enables.
struct TWezelOwnership
{
    QString RecordType;
    bool PeType = false;        // "Typ Punktu Elastycz."
    bool ForeignEntity = false; // "Podmiot obcy"; off also empties W_INDEXPODMIOTUOBCEGO
    bool Pdu = false;           // "Czy punkt dostępu do usług (PDU)"
    bool PduServices = false;   // "Usługa PDU"
    bool Bsa = false;
    bool MoreInterfaces = false; // "Możliwość zwiększenia liczby interfejsów"
    bool EthernetShare = false;  // "Możliwość udostępnienia interfejsu Ethernet"
    bool Transmission = false;   // "Transmisja danych"
    bool EthernetType = false;   // "Typ interfejsu Ethernet"
    bool LineKind = true;        // "Rodzaj linii łączącej"
};
TWezelOwnership WezelOwnership(const QString& choice);

// Which line parameters "Rodzaj linii łączącej" shows.
struct TWezelLineGroups
{
    bool Wireless = false;
    bool Cable = false;
};
TWezelLineGroups WezelLineGroups(int kind);

// Ends an editor's row however the editor ended: a row not posted is
// cancelled, and the query closed.
void EndEditorRow(TQuery* q);

// The zeros of a new node row (the row is in insert state).
void FillNewWezel(TQuery& q);
// The record type of the ownership choice, and no foreign entity unless shared.
void ApplyWezelOwnership(TQuery& q, const QString& choice);
// Before every post: operator, time and the identifier without Polish letters.
void StampWezel(TQuery& q);

// A pasted "lat, lon" (30 to 45 characters) as two numbers; false for
// another length or a text that is no pair of numbers.
bool PastedCoordinates(const QString& clip, double* latitude, double* longitude);
// A coordinate as the editor shows it: 7 decimals after a comma.
QString CoordinateText(double value);
// The break points with the pasted pair appended as "lon lat,"; unchanged
// for a text of another length.
QString AppendBreakPoint(const QString& points, const QString& clip);

// ---- the node list
// The WW, PE and WWP rows of vWezly by identifier.
QString WezlyListSql();
// Locality, street and house number, "/" and the flat when there is one.
QString WezlyListAddress(const QString& miejscowosc, const QString& ulica, const QString& nrDomu,
                         const QString& nrLokalu);
// "Sumaryczna ilość użytkowników przypisanych do " ... of the flexibility points.
QString WezlySummaryText();
// The rows a node editor offers as parent and connection places (not the node itself).
QString WezelCandidatesSql();
// The foreign entities by identifier.
QString PodmiotyObceSql();
// The live statement of one row (0: an empty result to insert into).
QString WezelRowSql();

// After nodes were written: the shared node list re-read on its row and the
// main window's node list filled again.
void WezlyChanged();

// Why the node can't go: devices or interface groups still point to it; empty when it can.
QString WezelDeleteRefusal(int wIndex);
// Logs and deletes the row (the caller asked and checked).
void DeleteWezel(int wIndex);
// NULLs the three TERYT columns and zeroes the coordinates.
void ClearWezelTeryt(int wIndex);
// Coordinates of the national address point with the node's voivodeship,
// SIMC, ULIC and house number, for nodes without one of them; timed as
// "Przypisywanie WSP Wezly".
void AssignWezlyCoordinates();
// A copy under the next key with " (Kopia)" after the identifier, without
// TERYT codes and coordinates; returns the new key.
int CopyWezel(int wIndex);

// ---- a subscriber's TERYT codes (Kind "User")
struct TTerytCodes
{
    QString Terc; // 7 characters
    QString Simc; // 7
    QString Ulic; // 5
};
TTerytCodes ReadUserTerytCodes(int userIndex);
// U_TER_JST := TERC + " - " + SIMC, U_TER_SYM := SIMC, U_TER_SYM_UL := ULIC.
void WriteUserTerytCodes(int userIndex, const TTerytCodes& codes);
