#pragma once
// The twelve record kinds of the SIIS report. Each builder reads the shared
// session (the run's derived sets of registers/SiisDane.h must exist), logs
// its progress through the options and returns its records in the file's
// order; registers/RaportSiisRun.h writes them.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What the builders take from the report window.
struct TSiisOptions
{
    bool Voip = false;
    bool Iptv = false;
    // Share of the infrastructure's capacity held for VoIP and IPTV (0 unless one of them is on).
    int ReservedPercent = 0;
    // Progress lines of the report window.
    std::function<void(const QString&)> Progress;
    // Section U's total of reported users, for the main window's subscriber panel.
    std::function<void(const QString&)> ShowTotal;

    QString VoipFlag() const;
    QString IptvFlag() const;
};

// One record: its section code and its fields, every reserved position present.
struct TSiisRecord
{
    QString Code;
    QStringList Fields;
};
using TSiisRecords = std::vector<TSiisRecord>;

TSiisRecords BuildSectionDP(const TSiisOptions& o);
TSiisRecords BuildSectionPO(const TSiisOptions& o);
TSiisRecords BuildSectionWW(const TSiisOptions& o);
TSiisRecords BuildSectionWO(const TSiisOptions& o);
TSiisRecords BuildSectionI(const TSiisOptions& o);
TSiisRecords BuildSectionZ(const TSiisOptions& o);
TSiisRecords BuildSectionPS(const TSiisOptions& o);
TSiisRecords BuildSectionLK(const TSiisOptions& o);
TSiisRecords BuildSectionLB(const TSiisOptions& o);
TSiisRecords BuildSectionP(const TSiisOptions& o);
TSiisRecords BuildSectionZS(const TSiisOptions& o);
TSiisRecords BuildSectionU(const TSiisOptions& o);

// ---- the field rules, for the builders and their tests
// "Tak" exactly when the value is 1.
QString SiisYesNo(int value);
// Blanks to underscores.
QString SiisId(const QString& identifier);
// A link's identifier: first + separator + second, blanks to underscores, at most 100 characters.
QString SiisLinkId(const QString& first, const QString& separator, const QString& second);
// A band with five decimals and a decimal point ("2,5" -> "2.50000"); fallback when it is no number.
QString SiisBandText(const QString& band, const QString& fallback);
// The capacity the node editor stores with its unit and code ("1000 Mb/s 20"):
// its leading number, empty when it starts with none.
QString SiisCapacity(const QString& stored);
// A tax id as the regulator's files take it, read by the one tax-id reader:
// a Polish NIP by its digits, a foreign one whole with its country code
// ("DE 123 456 789" -> "DE123456789"); empty for none. A text the reader
// refuses, or a foreign id where a Polish NIP is asked for, stops the file:
// std::runtime_error naming whose id it is (whose: "PO: podmiot obcy „PO_1”").
QString ReportTaxId(const QString& nip, bool abroad, const QString& whose);
// Metres as kilometres with one decimal ("0.1" at least); "1.0" when it is no number.
QString SiisCableKm(const QString& metres);
// The capacity left after the reserved share, rounded; "0" when it is no number.
QString SiisCapacityAfterReserve(const QString& capacity, int reservedPercent);
// A U record: the users per class, private P12 .. P21 then business P23 .. P32,
// and their sum; a group without users reports one in the 2-10 M class.
QStringList SiisServiceFields(const QString& group, const QString& building, const QList<int>& classCounts,
                              int total, const TSiisOptions& o);
// The TERYT names of a locality line (U_TER_JST): from its character 21 up to
// the first "|", the comma-separated locality, voivodeship, county and
// commune, each trimmed of blanks, empty when the line has fewer; the same
// text as the SQL columns of SiisAddressColumnsSql.
struct TSiisTerytNames
{
    QString Locality, Voivodeship, County, Commune;
};
TSiisTerytNames SiisTerytNames(const QString& jst);
// The street name of a street line (U_TER_SYM_UL): from its character 9, trimmed of blanks.
QString SiisTerytStreet(const QString& symUl);
// A house number, or "1" when it is empty, "0" or holds no digit.
QString SiisHouseNumber(const QString& number);
// The street field: the street name; when empty "BRAK ULICY" for ULIC 99999, else the typed street.
QString SiisStreet(const QString& streetName, const QString& symUl, const QString& typedStreet);
