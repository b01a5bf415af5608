#pragma once
// The services at address points of the PIT files: the subscribers reported
// for one company (or all), their speed classes and ids, the ones left out
// for the log, and the lines of one building and class (or one building).
// The sets are temporary tables of this connection, so two workstations
// never see each other's sets and nothing is made in the shared schema.
#include "registers/RaportPit.h"

#include <vector>

class TDedicatedSession;

struct TPitServiceOptions
{
    QDate ReportDate;
    bool OnlyPePo = true;  // leave out subscribers under neither a flexibility point nor a foreign entity
    bool Aggregate = true; // one line per building instead of per building and class
};

// Builds vPitUslugi_tmp, vPitUslugi_tmp_wykluczeni and PitUslugi_tmp for the
// company Podmioty.P_INDEX n, or for all with 0; returns the number of
// subscribers reported (PitServiceCount).
int BuildPitServiceTables(TDedicatedSession* s, int n, const TPitServiceOptions& o);
// Drops the sets of this connection; never raises.
void DropPitServiceTables(TDedicatedSession* s) noexcept;

// The part of company's PIT06 file names that comes from its code: the code
// without characters a file name can't hold; "P" + company when it has none,
// code + "_" + company when an earlier company in taken has it already.
// Adds the result to taken; note says why a code was not taken as it is.
QString PitCompanyFileCode(const QString& code, int company, QStringList& taken, QString* note);

// The issuing companies with that code, in key order: the per-company files
// are named by it, and the file of all companies names each company as the
// entity "PO_" + Code, which PIT01 then lists. Notes as above.
struct TPitCompany
{
    int Index = 0;
    QString Code, Nip;
};
std::vector<TPitCompany> PitCompanies(QStringList* notes = nullptr);

// PIT06 per company, and the file of all companies' subscribers.
QString PitSectionUA(const TPitContext& c);
QString PitSectionUAWP(const TPitContext& c);
