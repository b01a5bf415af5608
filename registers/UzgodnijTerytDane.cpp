/*
 * Runs the SQL that matches subscriber and node addresses to the TERYT register street by street.
 * It lists own locality and street names, finds register localities and candidate streets, and
 * writes codes into every matching address in one pass. Statements on subscribers and nodes,
 * except the trim, are written against Userdb and Wezly, and on() swaps those names for the tables
 * in TTerytTables, so one text serves the shared tables and private copies. A subscriber row uses
 * its main address columns (U_ADR_*) unless U_CZYINNALOKALIZACJA is 1, when its service location
 * columns (U_LOK_*) count; nodes use W_ADR_*. Assignments take a locality line from
 * TerytLocalityLines, whose fixed layout TerytLineSimc relies on.
 */
#include "registers/UzgodnijTerytDane.h"

#include "core/DedicatedSession.h"
#include "core/Funkcje.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

// Stored as the street line of an address matched to a locality but to no street.
const QString kTerytNoStreetLine = QStringLiteral("99999 - BRAK ULICY");
// Followed by the own street name when the register holds no such street.
const QString kTerytOwnStreetPrefix = QStringLiteral("99998 - ");
// ż is the last letter of the Polish alphabet, so TerytSortStreets moves postponed names to the
// end of the list.
const QString kTerytPostponePrefix = QStringLiteral("żż_");

namespace {

// The statement as written for the shared tables, run on the tables t names.
QString on(const TTerytTables& t, QString sql)
{
    // Word boundaries keep names that merely contain the table name, such as vUserdb, from being
    // rewritten.
    static const QRegularExpression users(QStringLiteral("\\bUserdb\\b"));
    static const QRegularExpression nodes(QStringLiteral("\\bWezly\\b"));
    // sql is taken by value, so the caller's text stays unchanged; t's names are placed into the
    // statement text as they are, not bound.
    return sql.replace(users, t.Users).replace(nodes, t.Nodes);
}

// The three writers of one change: main addresses, service locations, nodes.
// Each statement is given with the same arguments.
void runForEveryAddress(TDedicatedSession* s, const TTerytTables& t, const QString& userMain,
                        const QString& userService, const QString& nodes, const TArgs& args)
{
    // All three run with the same argument list, so their :pN placeholders must stand for the same
    // values in each statement.
    s->ExecQuery(on(t, userMain), args);
    s->ExecQuery(on(t, userService), args);
    s->ExecQuery(on(t, nodes), args);
}

// Codes and street name into every address of locality L and street S.
void assignLines(TDedicatedSession* s, const QString& jst, const QString& simc, const QString& streetLine,
                 const QString& newName, const QString& locality, const QString& street,
                 const TTerytTables& t)
{
    // Arguments are codes (:p1-:p3), new street name (:p4), then the old locality and street (:p5,
    // :p6) that pick the rows; after the write those rows carry the new name and no longer match
    // the old one.
    runForEveryAddress(
        s, t,
        QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3, U_ADR_ULICA=:p4 "
                       "where U_ADR_MIEJSCOWOSC=:p5 and U_ADR_ULICA=:p6 and U_CZYINNALOKALIZACJA<>1"),
        QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3, U_LOK_ULICA=:p4 "
                       "where U_LOK_MIEJSCOWOSC=:p5 and U_LOK_ULICA=:p6 and U_CZYINNALOKALIZACJA=1"),
        QStringLiteral("update Wezly set W_TER_JST=:p1, W_TER_SYM=:p2, W_TER_SYM_UL=:p3, W_ADR_ULICA=:p4 "
                       "where W_ADR_MIEJSCOWOSC=:p5 and W_ADR_ULICA=:p6"),
        {jst, simc, streetLine, newName, locality, street});
}

} // namespace

void TerytTrimAddresses(TDedicatedSession* s)
{
    // Always runs on the shared Userdb, without on(), and leaves nodes untouched; trimmed names
    // compare equal in the exact matches used later.
    s->ExecQuery(QStringLiteral(
        "update Userdb set U_ADR_ULICA=Trim(U_ADR_ULICA), U_ADR_MIEJSCOWOSC=Trim(U_ADR_MIEJSCOWOSC), "
        "U_ADR_NRDOMU=Trim(U_ADR_NRDOMU),  U_ADR_POCZTA=Trim(U_ADR_POCZTA), U_LOK_ULICA=Trim(U_LOK_ULICA), "
        "U_LOK_MIEJSCOWOSC=Trim(U_LOK_MIEJSCOWOSC), U_LOK_NRDOMU=Trim(U_LOK_NRDOMU),  "
        "U_LOK_POCZTA=Trim(U_LOK_POCZTA)"));
}

QStringList TerytOwnLocalities(TDedicatedSession* s, const TTerytTables& t)
{
    // The union drops duplicates across all three sources; the ORDER BY names the first select's
    // column and sorts the whole union, and nodes of record type "PO" are left out.
    return s->GetQueryValuesAsList(
        on(t, QStringLiteral(
                  "(select distinct u1.U_ADR_MIEJSCOWOSC from Userdb as u1 where "
                  "length(u1.U_ADR_MIEJSCOWOSC)>0 and U_CZYINNALOKALIZACJA<>1) union (select distinct "
                  "u2.U_LOK_MIEJSCOWOSC from Userdb as u2 where length(u2.U_LOK_MIEJSCOWOSC)>0 and "
                  "U_CZYINNALOKALIZACJA=1) union (select distinct w.W_ADR_MIEJSCOWOSC from Wezly as w "
                  "where length(w.W_ADR_MIEJSCOWOSC)>0 and w.W_TYPREKORDU<>:p1) order by "
                  "U_ADR_MIEJSCOWOSC")),
        {QStringLiteral("PO")});
}

QStringList TerytLocalityLines(TDedicatedSession* s, const QString& locality)
{
    // The names come from the register's own rows; a missing one leaves its
    // place empty rather than making the whole line NULL.
    const QString line = QStringLiteral(
        "select concat(simc.woj, simc.pow, simc.gmi, simc.rodz_gmi, ' - ', simc.sym, ' - ', simc.nazwa, ', "
        "', "
        "coalesce(lower((select t.nazwa from terc t where t.woj=simc.woj and length(t.pow)=0 limit 1)), ''), "
        "', ', coalesce((select t.nazwa from terc t where t.woj=simc.woj and t.pow=simc.pow and "
        "length(t.gmi)=0 and t.nazdod like '%powiat%' limit 1), ''), ', ', coalesce((select t.nazwa from "
        "terc t where t.woj=simc.woj and t.pow=simc.pow and t.gmi=simc.gmi order by t.id limit 1), ''), "
        "' | ', coalesce((select t.nazdod from terc t where t.woj=simc.woj and t.pow=simc.pow and "
        "t.gmi=simc.gmi order by t.id limit 1), ''), ', ', coalesce((select w.nazwa_rm from wmrodz w where "
        "w.rm=simc.rm limit 1), '')) from simc ");
    const QString order = QStringLiteral(" order by simc.woj, simc.pow, simc.gmi, simc.rodz_gmi");
    // Escaped without added wildcards, so LIKE matches the locality name as a whole rather than as
    // a pattern or prefix.
    const QString name = EscapeLikeText(locality);
    // For this exact name the rows with rm '95' in woj '14' are added to the name matches.
    if (locality == QLatin1String("Warszawa"))
        return s->GetQueryValuesAsList(
            line + QStringLiteral("where (simc.nazwa like :p1) or (simc.rm='95' and simc.woj='14') ") + order,
            {name});
    return s->GetQueryValuesAsList(line + QStringLiteral("where simc.nazwa like :p1") + order, {name});
}

void TerytSortStreets(QStringList& streets)
{
    // Polish collation puts letters such as ą and ł after their base letters, not after z as a
    // byte comparison would.
    QCollator collator(QLocale(QLocale::Polish, QLocale::Poland));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the database order of names that compare equal, e.g. names differing only
    // in case.
    std::stable_sort(streets.begin(), streets.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

QStringList TerytOwnStreets(TDedicatedSession* s, const QString& locality, const TTerytTables& t)
{
    // Only streets without a street code (empty or NULL) are listed, so matched ones leave the
    // list after an assignment; the union removes duplicates before sorting.
    QStringList streets = s->GetQueryValuesAsList(
        on(t, QStringLiteral(
                  "(select distinct U_ADR_ULICA from Userdb where (length(U_TER_SYM_UL)=0 or U_TER_SYM_UL "
                  "is null) and U_ADR_MIEJSCOWOSC=:p1 and U_CZYINNALOKALIZACJA<>1) union (select distinct "
                  "U_LOK_ULICA from Userdb where (length(U_TER_SYM_UL)=0 or U_TER_SYM_UL is null) and "
                  "U_LOK_MIEJSCOWOSC=:p2 and U_CZYINNALOKALIZACJA=1) union (select distinct W_ADR_ULICA "
                  "from Wezly where (length(W_TER_SYM_UL)=0 or W_TER_SYM_UL is null) and "
                  "W_ADR_MIEJSCOWOSC=:p3) ")),
        {locality, locality, locality});
    TerytSortStreets(streets);
    return streets;
}

QString TerytLineSimc(const QString& localityLine)
{
    // A locality line starts with seven TERC characters and " - ", so the seven-character SIMC
    // code begins at index 10 (characters 11-17).
    return localityLine.mid(10, 7);
}

QStringList TerytCandidates(TDedicatedSession* s, const QString& localityLine, const QString& locality,
                            const QString& streetText)
{
    // The street text is searched anywhere in the register name, its own % and _ taken literally.
    const QString contains = QLatin1Char('%') + EscapeLikeText(streetText) + QLatin1Char('%');
    // For this TERC code every street of woj 14 and pow 65 whose name contains the text is a
    // candidate, whatever its locality.
    if (localityLine.left(7) == QLatin1String("1465011"))
        return s->GetQueryValuesAsList(
            QStringLiteral(
                "select distinct concat(u.sym_ul, ' - ', u.nazwa) as ul from ulic as u where u.woj "
                "like '14' and u.pow like '65' and u.nazwa like :p1 order by u.nazwa "),
            {contains});
    // The first four characters of the line give woj (0-1) and pow (2-3) for the county-wide
    // search.
    const QString woj = localityLine.left(2);
    const QString pow = localityLine.mid(2, 2);
    // A street qualifies in any locality of the county whose name starts with the own name, or in
    // the line's own SIMC locality.
    return s->GetQueryValuesAsList(
        QStringLiteral(
            "select distinct concat(u.sym_ul, ' - ', u.nazwa) as ul from ulic as u where u.woj=:p1 "
            "and u.pow=:p2 and (u.sym in (select simc.sym from simc where simc.woj=:p3 and "
            "simc.pow=:p4 and simc.nazwa like :p5) or  u.sym=:p6) and u.nazwa like :p7 order by "
            "u.nazwa "),
        {woj, pow, woj, pow, EscapeLikeText(locality) + QLatin1Char('%'), TerytLineSimc(localityLine),
         contains});
}

void TerytAssignStreet(TDedicatedSession* s, const QString& localityLine, const QString& candidateLine,
                       const QString& locality, const QString& street, const TTerytTables& t)
{
    // A candidate line is sym_ul, " - " and the name, so mid(8) skips a five-character code plus
    // the separator, e.g. "12345 - Polna" gives "Polna".
    assignLines(s, localityLine, TerytLineSimc(localityLine), candidateLine, candidateLine.mid(8), locality,
                street, t);
}

void TerytAssignNoStreet(TDedicatedSession* s, const QString& localityLine, const QString& locality,
                         const QString& street, const TTerytTables& t)
{
    // Unlike assignLines, the street column is not written, so the own street name stays as typed.
    runForEveryAddress(
        s, t,
        QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3 where "
                       "U_ADR_MIEJSCOWOSC=:p4 and U_ADR_ULICA=:p5 and U_CZYINNALOKALIZACJA<>1"),
        QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3 where "
                       "U_LOK_MIEJSCOWOSC=:p4 and U_LOK_ULICA=:p5 and U_CZYINNALOKALIZACJA=1"),
        QStringLiteral("update Wezly set W_TER_JST=:p1, W_TER_SYM=:p2, W_TER_SYM_UL=:p3 where "
                       "W_ADR_MIEJSCOWOSC=:p4 and W_ADR_ULICA=:p5"),
        {localityLine, TerytLineSimc(localityLine), kTerytNoStreetLine, locality, street});
}

void TerytAssignOwnStreetName(TDedicatedSession* s, const QString& localityLine, const QString& locality,
                              const QString& street, const TTerytTables& t)
{
    const QString ul = QStringLiteral("ul. ");
    // "Polna" becomes "ul. Polna" and "ul. Polna" stays; the rows are still found by the original
    // street text.
    const QString name = street.startsWith(ul) ? street : ul + street;
    assignLines(s, localityLine, TerytLineSimc(localityLine), kTerytOwnStreetPrefix + name, name, locality,
                street, t);
}

void TerytPostponeStreet(TDedicatedSession* s, const QString& locality, const QString& street,
                         const TTerytTables& t)
{
    // The prefix is prepended with concat, so postponing the same street again adds it a second
    // time.
    runForEveryAddress(
        s, t,
        QStringLiteral("update Userdb set U_ADR_ULICA=concat(:p1, U_ADR_ULICA) where U_ADR_ULICA=:p2 and "
                       "U_ADR_MIEJSCOWOSC=:p3 and U_CZYINNALOKALIZACJA<>1 "),
        QStringLiteral("update Userdb set U_LOK_ULICA=concat(:p1, U_LOK_ULICA) where U_LOK_ULICA=:p2 and "
                       "U_LOK_MIEJSCOWOSC=:p3 and U_CZYINNALOKALIZACJA=1 "),
        QStringLiteral("update Wezly set W_ADR_ULICA=concat(:p1, W_ADR_ULICA) where W_ADR_ULICA=:p2 and "
                       "W_ADR_MIEJSCOWOSC=:p3 "),
        {kTerytPostponePrefix, street, locality});
}

void TerytRenameLocality(TDedicatedSession* s, const QString& oldName, const QString& newName,
                         const TTerytTables& t)
{
    // Every statement binds the new name as :p1 and the old as :p2; post offices are renamed only
    // where they equal the old name exactly.
    const TArgs args{newName, oldName};
    for (const char* sql : {"update Userdb set U_ADR_MIEJSCOWOSC=:p1 where U_ADR_MIEJSCOWOSC=:p2 ",
                            "update Userdb set U_ADR_POCZTA=:p1 where U_ADR_POCZTA=:p2 ",
                            "update Userdb set U_LOK_MIEJSCOWOSC=:p1 where U_LOK_MIEJSCOWOSC=:p2 ",
                            "update Userdb set U_LOK_POCZTA=:p1 where U_LOK_POCZTA=:p2 ",
                            "update Wezly set W_ADR_MIEJSCOWOSC=:p1 where W_ADR_MIEJSCOWOSC=:p2 "})
        s->ExecQuery(on(t, QString::fromLatin1(sql)), args);
}

void TerytClearLocality(TDedicatedSession* s, const QString& locality, const TTerytTables& t)
{
    // The if() picks per row which locality column is compared: the service location's when
    // U_CZYINNALOKALIZACJA is 1, otherwise the main address's.
    s->ExecQuery(
        on(t, QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3 where "
                             "if(U_CZYINNALOKALIZACJA=1, U_LOK_MIEJSCOWOSC=:p4, U_ADR_MIEJSCOWOSC=:p5)")),
        {nullptr, nullptr, nullptr, locality, locality});
    // Nodes of the locality lose their codes too, whatever their record type.
    s->ExecQuery(on(t, QStringLiteral("update Wezly set W_TER_JST=:p1, W_TER_SYM=:p2, W_TER_SYM_UL=:p3 where "
                                      "W_ADR_MIEJSCOWOSC=:p4")),
                 {nullptr, nullptr, nullptr, locality});
}

void TerytClearAll(TDedicatedSession* s, const TTerytTables& t)
{
    // No WHERE clause: every subscriber and every node loses its three codes.
    s->ExecQuery(on(t, QStringLiteral("update Userdb set U_TER_JST=:p1, U_TER_SYM=:p2, U_TER_SYM_UL=:p3 ")),
                 {nullptr, nullptr, nullptr});
    s->ExecQuery(on(t, QStringLiteral("update Wezly set W_TER_JST=:p1, W_TER_SYM=:p2, W_TER_SYM_UL=:p3")),
                 {nullptr, nullptr, nullptr});
}

QString TerytRemainingText(TDedicatedSession* s, const TTerytTables& t)
{
    // Only rows whose street code equals the bound value are counted; SQL equality never matches
    // NULL codes.
    const int users = s->GetQueryValueAsInteger(
        on(t, QStringLiteral("select count(*) from Userdb where U_TER_SYM_UL=:p1")), {""});
    const int nodes = s->GetQueryValueAsInteger(
        on(t, QStringLiteral("select count(*) from Wezly where W_TER_SYM_UL=:p1")), {""});
    return QStringLiteral("Pozostało nieuzgodnionych %1 lokalizacji użytkowników oraz %2 lokalizacji "
                          "infrastruktury")
        .arg(users)
        .arg(nodes);
}
