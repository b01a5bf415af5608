#pragma once
// The three data sets the regulator reports read: the nodes with one of their
// interface groups (vSiisWezly), the active subscribers with their node and
// interface group (vSiis, without the buildings that house a node) and the
// same subscribers for the service counts (vSiisUslugi, identifiers cut to 100).
// They are built once per run into this connection's temporary tables under
// those names, so every section reads them without repeating the grouped
// joins, two workstations never touch each other's sets, nothing is created
// in the shared schema and no open transaction is committed by the DDL.
#include <QDate>
#include <QString>

class TDedicatedSession;

// Builds the three sets for the report date (any left from an earlier run go first).
void CreateSiisDerivedSets(TDedicatedSession* s, const QDate& reportDate);
// Drops the sets of this connection; never raises.
void DropSiisDerivedSets(TDedicatedSession* s) noexcept;

// The sets for the life of a run: built at construction, dropped at the end,
// also when the run fails.
class TSiisDerivedSets
{
public:
    TSiisDerivedSets(TDedicatedSession* s, const QDate& reportDate);
    ~TSiisDerivedSets();
    TSiisDerivedSets(const TSiisDerivedSets&) = delete;
    TSiisDerivedSets& operator=(const TSiisDerivedSets&) = delete;

private:
    TDedicatedSession* m_session;
};

// The SQL text of a building or service-group identifier ("ZS" or "U") of the
// columns with prefix ("U" or "W") and the house-number expression; the
// reports of other kinds build the same identifiers.
QString SiisIdentifierSql(const QString& kind, const QString& prefix, const QString& houseNumberSql);
