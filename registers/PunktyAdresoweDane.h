#pragma once
// Coverage address points (table PaDodane and its wholesale twins): the
// vocabularies of the window, the TERYT cascade's lists and counts, and the
// bulk additions and removals by scope, each copying points from table pa.
#include "core/DedicatedSession.h"

#include <QString>
#include <QStringList>

// ---- vocabularies
QStringList PaMedia();
// Technologies of a medium and the one preselected for it.
QStringList PaTechnologies(const QString& medium);
QString PaDefaultTechnology(const QString& medium);
// The 29 speeds, "2 Mb/s" to "10000 Mb/s"; stored as their digits.
QStringList PaSpeeds();
// "ID_SWD", "ID_KWM", "ID_KPM", "ID_FWA"; empty for an unknown medium.
QString PaRangePrefix(const QString& medium);

// What an addition stamps on every point.
struct TPaParams
{
    QString Medium;
    QString Technology;
    bool Wholesale = false;
    bool Retail = true;
    int CoverageKind = 0; // 0 rzeczywisty, 1 teoretyczny
    QString Uplink = QStringLiteral("100 Mb/s");
    QString Downlink = QStringLiteral("100 Mb/s");
    bool Bsa = false;
    QString Rpt; // only its digits are stored
};

// The codes the lists' selections give to a scope.
struct TPaSelection
{
    QString Terc;   // voivodeship + county + commune + kind, 7 characters
    QString Simc;   // empty when no locality is selected
    QString Ulic;   // "99999" when no street is selected
    QString Number; // the selected point's house number
};

// What a change did.
struct TPaChangeResult
{
    qint64 Added = 0;   // rows the INSERT made
    qint64 Removed = 0; // rows deleted (duplicates of an addition, or the removal)
};

// Op "+" adds the points of the scope's clause on pa (for "ZEW" the caller's
// clause with its arguments); "-" removes PaDodane rows of the scope having the
// chosen medium and technology. Scopes: "NUMER", "NUMER_ALL", "ULICA",
// "ULICA_ALL", "MIASTO", "MIASTO_ALL", "GMINA", "GMINA_ALL", "ZEW"; any other
// changes nothing. Of the rows that end up with one range identifier the
// latest stays.
TPaChangeResult PaChangePoints(TDedicatedSession* s, const QString& scope, const QString& op,
                               const TPaSelection& selection, const TPaParams& params,
                               const QString& externalWhere = QString(), const TArgs& externalArgs = {});

// ---- the cascade (items end with their code in parentheses)
// The code inside the item's last parentheses.
QString PaItemCode(const QString& item);
QStringList PaVoivodeships(TDedicatedSession* s); // "Brak baz PA i/lub TERYT (00)" when none
QStringList PaCounties(TDedicatedSession* s, const QString& woj);
QStringList PaCommunes(TDedicatedSession* s, const QString& woj, const QString& pow);
QStringList PaLocalities(TDedicatedSession* s, const QString& woj, const QString& pow, const QString& gmi,
                         const QString& rodz);
QStringList PaStreets(TDedicatedSession* s, const QString& simc, const QString& filter);
QStringList PaPointNumbers(TDedicatedSession* s, const QString& simc, const QString& ulic);

// Coverage points counted by TERC prefix (2, 4 or 7 characters) or by SIMC.
int PaCountByTerc(TDedicatedSession* s, const QString& tercPrefix);
int PaCountBySimc(TDedicatedSession* s, const QString& simc);

// "Ilość PA w bazie: …" with the wholesale tables that hold rows.
QString PaSummaryText(TDedicatedSession* s);
// Digits grouped by three with blanks ("### ### ##0").
QString PaGroupedNumber(qint64 n);

// Empties one of the four tables (a DELETE, so an open window's copy can
// still be taken back).
void PaClearTable(TDedicatedSession* s, const QString& table);
