#pragma once
// The three data sets the regulator reports read: the nodes with the first of
// their interface groups, if any (vSiisWezly), the active subscribers with their node and
// interface group for the service counts and the buildings (vSiisUslugi, identifiers
// cut to 100) and the first of them outside the buildings that house a node
// (vSiis, at most one row: section U asks only whether there is one).
// They are built once per run into this connection's temporary tables under
// those names, so every section reads them without repeating the grouped
// joins, two workstations never touch each other's sets, nothing is created
// in the shared schema and no open transaction is committed by the DDL.
#include <QDate>
#include <QSet>
#include <QString>
#include <functional>

class TDedicatedSession;

using TSiisProgress = std::function<void(const QString&)>;

// Builds the three sets for the report date (any left from an earlier run go
// first). A subscriber served through a flexibility point counts at the node
// the point hangs under; subscribers of a node the file does not report are
// left out, each such node named through progress.
void CreateSiisDerivedSets(TDedicatedSession* s, const QDate& reportDate, const TSiisProgress& progress = {});
// Drops the sets of this connection; never raises.
void DropSiisDerivedSets(TDedicatedSession* s) noexcept;

// The sets for the life of a run: built at construction, dropped at the end,
// also when the run fails.
class TSiisDerivedSets
{
public:
    TSiisDerivedSets(TDedicatedSession* s, const QDate& reportDate, const TSiisProgress& progress = {});
    ~TSiisDerivedSets();
    TSiisDerivedSets(const TSiisDerivedSets&) = delete;
    TSiisDerivedSets& operator=(const TSiisDerivedSets&) = delete;

private:
    TDedicatedSession* m_session;
};

// The nodes the file reports, each with a WW or WO record: nodes of those
// kinds whose address is matched to TERYT, with or without an interface
// group. Every reference of a record to a node must name one of them.
QSet<int> SiisReportedNodes(TDedicatedSession* s);
// Why node wIndex has no WW or WO record, in the log's words ("punkt
// elastyczności", "adres nieuzgodniony z TERYT", ...).
QString SiisUnreportedReason(TDedicatedSession* s, int wIndex);

// The SQL text of a building or service-group identifier ("ZS" or "U") of the
// columns with prefix ("U" or "W") and the house-number expression; the
// reports of other kinds build the same identifiers.
QString SiisIdentifierSql(const QString& kind, const QString& prefix, const QString& houseNumberSql);

// The derived TERYT address columns (prefix_Ter, prefix_TER_Miejscowosc ..
// prefix_TER_Ulica) of the columns alias + prefix, for the other reports' sets.
QString SiisAddressColumnsSql(const QString& alias, const QString& prefix);
// '1' when the subscriber (alias "u") is active at the date bound twice by dateParam1 and dateParam2, else
// '0'.
QString SiisActiveSql(const QString& dateParam1, const QString& dateParam2);
