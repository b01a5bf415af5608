/*
 * Fills in the coordinates of subscribers that have none and were not placed by hand, taking them
 * from the address point in pa that matches their TERYT codes and house number; it can also reset
 * all coordinates not placed by hand. AssignPitCoordinates stages the candidates in a temporary
 * table, resolves one point per row, then copies that point's coordinates into Userdb.
 */
#include "registers/PitWspolrzedne.h"

#include "core/ActivityLog.h"
#include "core/DedicatedSession.h"

namespace {

// Used before and after the update; a row counts when either coordinate is 0.
const char* const kPitMissingCoordinates = "select count(1) from Userdb where U_WSPGEORECZNIE<>1 and "
                                           "(U_GEOLOK_SZEROKOSC=0 or U_GEOLOK_DLUGOSC=0)";

// A TERYT code as the address points keep it (a number), -1 when it is no number.
QString pitCodeSql(const QString& text)
{
    // For example "1234567" gives 1234567, while "12A" gives -1.
    return QStringLiteral("if(%1 regexp '^[0-9]+$', %1+0, -1)").arg(text);
}

} // namespace

int AssignPitCoordinates(TDedicatedSession* s)
{
    StartStopwatch();
    const QString missing = QLatin1String(kPitMissingCoordinates);
    const int before = s->GetQueryValueAsInteger(missing);
    // Dropping first keeps the create from failing on a table left in the session.
    s->ExecQuery(QStringLiteral("drop temporary table if exists PitUserdb_temp"));
    s->ExecQuery(
        QStringLiteral("create temporary table PitUserdb_temp (primary key (U_Id)) select U_INDEX as U_Id, "
                       "left(U_TER_JST, 2) as U_Woj, ") +
        pitCodeSql(QStringLiteral("left(U_TER_SYM, 7)")) + QStringLiteral(" as U_Simc, ") +
        pitCodeSql(QStringLiteral("left(U_TER_SYM_UL, 5)")) +
        QStringLiteral(
            " as U_Ulic, if(U_CZYINNALOKALIZACJA=0, U_ADR_NRDOMU, U_LOK_NRDOMU) as U_NrPorzadkowy, "
            "0 as U_IdPunktuAdresowego from Userdb where U_WSPGEORECZNIE<>1 and "
            "char_length(U_TER_SYM)>4 and (U_GEOLOK_SZEROKOSC=0 or U_GEOLOK_DLUGOSC=0)"));
    // When several points match, the lowest id wins; 0 means no point was found.
    s->ExecQuery(QStringLiteral(
        "update PitUserdb_temp set U_IdPunktuAdresowego=coalesce((select id from pa where woj_txt=U_Woj and "
        "simc=U_Simc and ulic=U_Ulic and nr_porzadkowy=U_NrPorzadkowy order by id limit 1), 0)"));
    // The join skips rows with no point and rows whose voivodeship code is shorter than two
    // characters.
    s->ExecQuery(QStringLiteral(
        "update Userdb join PitUserdb_temp on U_Id=U_INDEX join pa on pa.id=U_IdPunktuAdresowego set "
        "U_GEOLOK_SZEROKOSC=pa.szerokosc_geo, U_GEOLOK_DLUGOSC=pa.dlugosc_geo where char_length(U_Woj)>1 and "
        "U_IdPunktuAdresowego>0"));
    s->ExecQuery(QStringLiteral("drop temporary table if exists PitUserdb_temp"));
    const int after = s->GetQueryValueAsInteger(missing);
    LogElapsedTime(QStringLiteral("Przypisywanie WSP Userzy"));
    // Rows whose matched point also has a zero coordinate are still counted as missing afterwards.
    return before - after;
}

void ClearPitCoordinates(TDedicatedSession* s)
{
    // The columns take no NULL: a strict server refuses it, a lenient one stores 0 anyway.
    s->ExecQuery(QStringLiteral("update Userdb set U_GEOLOK_SZEROKOSC=:p1, U_GEOLOK_DLUGOSC=:p2 where "
                                "U_WSPGEORECZNIE<>1"),
                 {0, 0});
}
