#pragma once
// The statements of the street-by-street TERYT matching: own locality and
// street names of subscribers (main address or service location) and nodes,
// the register's localities and candidate streets, and the bulk assignments.
// Every value is bound; texts used with LIKE match literally.
#include <QString>
#include <QStringList>

class TDedicatedSession;

// The address tables the statements read and write: the shared ones, or the
// session-private copies an open matching works on (TTerytDraft).
struct TTerytTables
{
    QString Users = QStringLiteral("Userdb");
    QString Nodes = QStringLiteral("Wezly");
};

// The reserved street lines of an address without a street and of a street
// the register does not hold.
extern const QString kTerytNoStreetLine;    // "99999 - BRAK ULICY"
extern const QString kTerytOwnStreetPrefix; // "99998 - "
extern const QString kTerytPostponePrefix;  // "żż_"

// Trims the subscribers' address fields (once per program run).
void TerytTrimAddresses(TDedicatedSession* s);

// Own locality names: main addresses, service locations, nodes other than
// foreign entities; the order of the database.
QStringList TerytOwnLocalities(TDedicatedSession* s, const TTerytTables& t = {});

// The register localities that own locality L stands for, as locality lines
// (TERC 1-7, SIMC 11-17, names, kinds). "Warszawa" brings the capital's districts.
QStringList TerytLocalityLines(TDedicatedSession* s, const QString& locality);

// Own street names of locality L not yet matched, in alphabetical order.
QStringList TerytOwnStreets(TDedicatedSession* s, const QString& locality, const TTerytTables& t = {});
// Sorts as the list of own streets does (Polish alphabet, case ignored).
void TerytSortStreets(QStringList& streets);

// Candidate register streets (street lines) for street text X of own locality
// L in the locality of localityLine: streets of the same county in localities
// whose name begins with L or in that locality; the capital ("1465011") takes
// every street of Warszawa.
QStringList TerytCandidates(TDedicatedSession* s, const QString& localityLine, const QString& locality,
                            const QString& streetText);

// The parts of a locality line.
QString TerytLineSimc(const QString& localityLine);

// Assigns register street line C to every address of own locality L and
// street S: the codes, and the register's street name (C from character 9).
void TerytAssignStreet(TDedicatedSession* s, const QString& localityLine, const QString& candidateLine,
                       const QString& locality, const QString& street, const TTerytTables& t = {});
// "Brak ulicy": the codes with "99999 - BRAK ULICY"; the street name is kept.
void TerytAssignNoStreet(TDedicatedSession* s, const QString& localityLine, const QString& locality,
                         const QString& street, const TTerytTables& t = {});
// "Nazwa własna ulicy": "99998 - " + name, the name getting "ul. " in front
// unless it has it.
void TerytAssignOwnStreetName(TDedicatedSession* s, const QString& localityLine, const QString& locality,
                              const QString& street, const TTerytTables& t = {});
// "Odłóż na koniec": the street name gets "żż_" in front.
void TerytPostponeStreet(TDedicatedSession* s, const QString& locality, const QString& street,
                         const TTerytTables& t = {});
// Renames a locality (and post offices of that exact name) from oldName to newName.
void TerytRenameLocality(TDedicatedSession* s, const QString& oldName, const QString& newName,
                         const TTerytTables& t = {});
// Removes the matches of one own locality, or of the whole database.
void TerytClearLocality(TDedicatedSession* s, const QString& locality, const TTerytTables& t = {});
void TerytClearAll(TDedicatedSession* s, const TTerytTables& t = {});

// "Pozostało nieuzgodnionych … lokalizacji użytkowników oraz … lokalizacji infrastruktury".
QString TerytRemainingText(TDedicatedSession* s, const TTerytTables& t = {});
