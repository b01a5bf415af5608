// The read models every list, printout and export reads, replaced in place at
// the end of every schema upgrade.
#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "core/StartupProgress.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// Address texts of one address family (columns <p>ULICA, <p>NRDOMU, ...).
struct TAddr
{
    QString p;          // column prefix, e.g. "U_ADR_"
    QString mainStreet; // street of the row's main address (for line A')

    // Appends the column name to the prefix, so c("ULICA") on the prefix "U_ADR_" gives
    // U_ADR_ULICA; every other member builds its columns this way.
    QString c(const char* name) const { return p + QLatin1String(name); }
    // True when the street is empty or repeats the town, as with a village whose addresses have no
    // street. The outer parentheses let it sit as one condition inside an if().
    QString noStreet() const { return QStringLiteral("(%1='' or %1=%2)").arg(c("ULICA"), c("MIEJSCOWOSC")); }
    // S: the street, or the town when there is none.
    QString s() const { return QStringLiteral("if(%1<>'', %1, %2)").arg(c("ULICA"), c("MIEJSCOWOSC")); }
    // Always begins with a blank so it can follow a street or town directly: house "5" alone gives
    // " 5", and house "5" with flat "2" gives " 5/2".
    QString nr() const
    {
        return QStringLiteral("if(%1='', concat(' ', %2), concat(' ', %2, '/', %1))")
            .arg(c("NRLOKALU"), c("NRDOMU"));
    }
    // street is an SQL expression, not a column, so s() or a computed one can be passed. Street
    // "Polna" with house 5 gives "Polna 5", and with flat 2 gives "Polna 5/2". concat_ws skips
    // only NULLs, so an empty street leaves a leading blank (" 5").
    QString ulicaNrWith(const QString& street) const
    {
        return QStringLiteral("if(%1='', concat_ws(' ', %2, %3), concat(%2, ' ', %3, '/', %1))")
            .arg(c("NRLOKALU"), street, c("NRDOMU"));
    }
    // Goes through s(), so a row without a street shows the town in its place: town "Lipno", no
    // street, house 5 gives "Lipno 5".
    QString ulicaNr() const { return ulicaNrWith(s()); }
    // When the town is the post town, only S is shown, cut to 122 characters. Otherwise the town,
    // cut to 122, comes first, followed by ", street" unless noStreet holds. Town "Lipno", post
    // "Toruń", street "Polna" gives "Lipno, Polna"; with no street it gives "Lipno".
    QString ulicaPelny() const
    {
        return QStringLiteral("if(%1=%2, left(%3, 122), concat(left(%1, 122), if(%4, '', concat(', ', %5))))")
            .arg(c("MIEJSCOWOSC"), c("POCZTA"), s(), noStreet(), c("ULICA"));
    }
    QString ulicaNrPelny() const
    {
        // sPrim is the street, or '' when noStreet holds. With '' the number goes straight after
        // the town through ulicaNrWith's leading blank: "Lipno" + " 5" gives "Lipno 5".
        const QString sPrim = QStringLiteral("if(%1, '', %2)").arg(noStreet(), c("ULICA"));
        // Same choice as ulicaPelny with the number added. Town "Lipno", post "Toruń", street
        // "Polna", house 5 gives "Lipno, Polna 5". When town and post town match, the whole
        // ulicaNr is cut to 122; otherwise only the town is cut.
        return QStringLiteral("if(%1=%2, left(%3, 122), concat(left(%1, 122), if(%4, '', ', '), %5))")
            .arg(c("MIEJSCOWOSC"), c("POCZTA"), ulicaNr(), noStreet(), ulicaNrWith(sPrim));
    }
    // Line A of the main address.
    QString lineA() const
    {
        // The same town-and-street choice as ulicaPelny, with nr() appended and no cutting. Town
        // equal to post town gives "Polna 5/2"; otherwise it gives "Lipno, Polna 5/2", or "Lipno
        // 5" when there is no street.
        return QStringLiteral("if(%1=%2, concat(%3, %4), concat(%1, if(%5, '', concat(', ', %6)), %4))")
            .arg(c("MIEJSCOWOSC"), c("POCZTA"), s(), nr(), noStreet(), c("ULICA"));
    }
    // Line A' of the location and correspondence addresses.
    QString lineA2() const
    {
        // Unlike lineA, this checks the street itself for emptiness and compares the town with
        // mainStreet, the main address's street column. In either case only ", " follows the town
        // before the number.
        return QStringLiteral(
                   "if(%1=%2, concat(%3, %4), concat(%1, if(%5='' or %1=%6, ', ', concat(', ', %5)), %4))")
            .arg(c("MIEJSCOWOSC"), c("POCZTA"), s(), nr(), c("ULICA"), mainStreet);
    }
    // The postal code, a blank, and then the post town in capitals.
    QString postLine() const
    {
        return QStringLiteral("concat(%1, ' ', upper(%2))").arg(c("KOD"), c("POCZTA"));
    }
    // Space-separated code, town, street and house, with house/flat when a flat is set. concat_ws
    // drops only NULL parts, so empty texts still leave their blanks.
    QString google() const
    {
        return QStringLiteral("concat_ws(' ', %1, %2, %3, if(%4<>'', concat(%5, '/', %4), %5))")
            .arg(c("KOD"), c("MIEJSCOWOSC"), c("ULICA"), c("NRLOKALU"), c("NRDOMU"));
    }
};

// A quoted SQL literal, not a C++ line break: the backslashes reach the server, which turns them
// into CR LF. It is spliced into concat() to put an address over several lines.
const char* const kSqlCrLf = "'\\r\\n'";
// A cast to char takes the character set's default collation; the schema's is Polish.

// "(ABC) Name": a company without a short name shows its name alone, not "()".
QString companyFullName()
{
    // Short name "ABC" with names "Net" and "Serwis" gives "(ABC) Net Serwis". The cast to
    // char(150) cuts anything longer, and collate puts the result back in the schema's Polish
    // collation.
    return QStringLiteral("cast(concat(if(P_SKROT<>'', concat('(', P_SKROT, ') '), ''), P_NAZWA1, ' ', "
                          "P_NAZWA2) as char(150)) collate utf8_polish_ci");
}

// open and due are column expressions. Any nonzero open amount, negative ones included, gives the
// days since the due date: due 10 days ago gives 10, and due in 3 days gives -3. A settled
// document gives null.
QString overdue(const QString& open, const QString& due)
{
    return QStringLiteral("if(%1<>0, datediff(CURDATE(), %2)/1, null)").arg(open, due);
}

// The prefix goes into the SQL literal unquoted, so it must be a fixed text without quotes. Prefix
// "F_" with number "12/2024" gives "F_12_2024.pdf"; the slashes are replaced so the number fits a
// file name.
QString pdfName(const char* prefix, const QString& number)
{
    return QStringLiteral("concat('%1', replace(%2, '/', '_'), '.pdf')").arg(QLatin1String(prefix), number);
}

// Correspondence recipient of a document, one line (separator a blank) or two.
QString documentKor(const QString& p, const QString& sep)
{
    // The correspondence columns use the prefix p + "KOR_". The main-street column compared by
    // lineA2 is the document's own p + "ADR_ULICA", not the subscriber's.
    const TAddr kor{p + QStringLiteral("KOR_"), p + QStringLiteral("ADR_ULICA")};
    // sep is an SQL expression: "' '" for the one-line form or kSqlCrLf for two lines. The result
    // is '' unless the document's correspondence flag is 1, and it is cut at 255 characters.
    return QStringLiteral("if(%1CZYADRESDOKORESP=1, left(concat(%1KOR_NAZWA, %2, %3), 255), '')")
        .arg(p, sep, kor.lineA2());
}

// The computed list columns of a document whose columns all share the prefix p: the subscriber
// name, overdue days, both correspondence forms, and year and month of issue. It gives vFvLista's
// computed set without the PDF name and joins, and is used for vFvKsefPobrane.
QString documentListColumns(const QString& p)
{
    return QStringLiteral("concat_ws(' ', %1NAZWISKO, %1IMIE) as %1User, %2 as %1PoTerminie")
               .arg(p,
                    overdue(p + QStringLiteral("KWOTADOROZLICZENIA"), p + QStringLiteral("DATAPLATNOSCI"))) +
           QStringLiteral(", %1 as v%2KOR_Adres2, %3 as v%2KOR_Adres")
               .arg(documentKor(p, QStringLiteral("' '")), p, documentKor(p, QLatin1String(kSqlCrLf))) +
           QStringLiteral(", year(%1DATAWYSTAWIENIA)/1 as %1Year, month(%1DATAWYSTAWIENIA)/1 as %1Month")
               .arg(p);
}

// Builds v<table>Lista: the issue date is repeated as the sale date, and the listed Userdb columns
// are added through the subscriber index. All columns of the KSeF table are joined where its
// KSEF_IDFAKTURY equals the document's INDEX. The unique keys declared in SchemaUpgrade.h allow
// one such row per document, so the left join does not repeat documents.
QString vFvLista(const QString& table, const QString& p, const char* pdf, const QString& ksefTable)
{
    return QStringLiteral(
               "CREATE OR REPLACE VIEW v%1Lista AS select %1.*, %2DATAWYSTAWIENIA as %2DATASPRZEDAZY, "
               "concat_ws(' ', %2NAZWISKO, %2IMIE) as %2User, %3 as %2PoTerminie, U_EMAIL, ")
               .arg(table, p,
                    overdue(p + QStringLiteral("KWOTADOROZLICZENIA"), p + QStringLiteral("DATAPLATNOSCI"))) +
           QStringLiteral("%1 as v%2KOR_Adres2, %3 as v%2KOR_Adres, ")
               .arg(documentKor(p, QStringLiteral("' '")), p, documentKor(p, QLatin1String(kSqlCrLf))) +
           QStringLiteral(
               "year(%1DATAWYSTAWIENIA)/1 as %1Year, month(%1DATAWYSTAWIENIA)/1 as %1Month, %2 as "
               "%1NumerPdf, U_ADR_POCZTA, U_CZYKORESPSERYJNA, U_INDEX, U_NRKLIENTA, U_TEL1, U_PESEL, U_NIP, "
               "U_PODMIOT, U_NRRACHUNKU1, %3.* from %4 left join Userdb on U_INDEX=%1INDEXUSER left join "
               "%3 on %1KSEF_IDFAKTURY=%1INDEX")
               .arg(p, pdfName(pdf, p + QStringLiteral("NUMERTXT")), ksefTable, table);
}

// One branch of the document unions; the column names come from the first branch.
QString documentBranch(const char* typParam, const QString& p, const QString& table,
                       const QString& overdueExpr, bool withForm, const QString& where)
{
    // Every branch aliases its columns with FV_ names, because a union takes its column names from
    // the first branch. typParam is a placeholder such as ":p1", bound later to the document's
    // tag, so FV_Typ tells the branches apart.
    QString sql =
        QStringLiteral("select %1 as FV_Typ, %2INDEXUSER as FV_INDEXUSER, %2DATAWYSTAWIENIA as "
                       "FV_DATAWYSTAWIENIA, %2DATAPLATNOSCI as FV_DATAPLATNOSCI, %2NUMERTXT as FV_NUMERTXT, "
                       "%2KWOTADOROZLICZENIA as FV_KWOTADOROZLICZENIA, %2SUMABRUTTO as FV_SUMABRUTTO, %3 as "
                       "FV_PoTerminie, %2KWOTAWPLACONA as FV_KWOTAWPLACONA")
            .arg(QLatin1String(typParam), p, overdueExpr);
    // All branches of one union must pass the same withForm, or the column counts differ and the
    // union fails.
    if (withForm) sql += QStringLiteral(", %1FORMAPLATNOSCI as FV_FORMAPLATNOSCI").arg(p);
    sql += QStringLiteral(" from %1").arg(table);
    // An empty where leaves the branch unfiltered, as vListaDokumentow uses it.
    if (!where.isEmpty()) sql += QStringLiteral(" where ") + where;
    return sql;
}

} // namespace

// The result is '0' when the activation date is the zero date, lies in the future, or a
// deactivation date is set on or before today; otherwise it is '1'. A subscriber activated last
// month and never deactivated gives '1', and one deactivated today gives '0'.
QString UserActiveSql()
{
    return QStringLiteral("if((U_DATAAKTYWACJI<>'0000-00-00' and U_DATAAKTYWACJI>CURDATE()) or "
                          "U_DATAAKTYWACJI='0000-00-00' or (U_DATADEAKTYWACJI<>'0000-00-00' and "
                          "U_DATADEAKTYWACJI<=CURDATE()), '0', '1')");
}

namespace {

QString vUserdb()
{
    // All three families take U_ADR_ULICA as the main street that lineA2 compares, so the location
    // and correspondence lines are measured against the main address.
    const TAddr adr{QStringLiteral("U_ADR_"), col::U_ADR_ULICA};
    const TAddr lok{QStringLiteral("U_LOK_"), col::U_ADR_ULICA};
    const TAddr kor{QStringLiteral("U_KOR_"), col::U_ADR_ULICA};
    const QString crlf = QLatin1String(kSqlCrLf);
    QString sql = QStringLiteral(
        "CREATE OR REPLACE VIEW vUserdb AS select Userdb.*, concat_ws(' ', U_NAZWISKO, U_IMIE) "
        "as vU_NazwiskoImie");
    // Gives nine columns, three per family, named from the tag, such as vU_LOK_UlicaPelny.
    for (const auto& [a, name] : {std::pair{&adr, "ADR"}, std::pair{&lok, "LOK"}, std::pair{&kor, "KOR"}}) {
        sql += QStringLiteral(", %1 as vU_%4_UlicaNr, %2 as vU_%4_UlicaPelny, %3 as vU_%4_UlicaNrPelny")
                   .arg(a->ulicaNr(), a->ulicaPelny(), a->ulicaNrPelny(), QLatin1String(name));
    }
    // The main address on one line: line A, two blanks, then the post line, cut at 210 characters.
    sql +=
        QStringLiteral(", left(concat(%1, '  ', %2), 210) as vU_ADR_Adres").arg(adr.lineA(), adr.postLine());
    // Surname and first name, line A and the post line, each on its own line through CR LF.
    sql += QStringLiteral(", left(concat(U_NAZWISKO, ' ', U_IMIE, %1, %2, %1, %3), 210) as vU_ADR_Adres2")
               .arg(crlf, adr.lineA(), adr.postLine());
    // Empty unless the subscriber has another location (U_CZYINNALOKALIZACJA=1). The location name
    // precedes line A'.
    sql += QStringLiteral(
               ", if(U_CZYINNALOKALIZACJA=1, left(concat(U_LOK_NAZWA, ' ', %1, '  ', %2), 255), '') as "
               "vU_LOK_Adres")
               .arg(lok.lineA2(), lok.postLine());
    sql +=
        QStringLiteral(", if(U_CZYINNALOKALIZACJA=1, left(concat(U_LOK_NAZWA, %3, %1, %3, %2), 255), '') as "
                       "vU_LOK_Adres2")
            .arg(lok.lineA2(), lok.postLine(), crlf);
    // For correspondence the blank-separated form is named Adres2 and the CR LF form Adres, as in
    // documentKor; for the main address and the location the names are the other way round.
    sql +=
        QStringLiteral(", if(U_CZYADRESDOKORESP=1, left(concat(U_KOR_NAZWA, ' ', %1, '  ', %2), 255), '') as "
                       "vU_KOR_Adres2")
            .arg(kor.lineA2(), kor.postLine());
    sql += QStringLiteral(", if(U_CZYADRESDOKORESP=1, left(concat(U_KOR_NAZWA, %3, %1, %3, %2), 255), '') as "
                          "vU_KOR_Adres")
               .arg(kor.lineA2(), kor.postLine(), crlf);
    // An empty speed text shows as '-': day 100/20 and night 50 with no upload gives "100/20
    // (50/-)".
    sql += QStringLiteral(
        ", concat(if(U_PASMODOWNLOADDZIENTXT='', '-', U_PASMODOWNLOADDZIENTXT), '/', "
        "if(U_PASMOUPLOADDZIENTXT='', '-', "
        "U_PASMOUPLOADDZIENTXT), ' (', if(U_PASMODOWNLOADNOCTXT='', '-', U_PASMODOWNLOADNOCTXT), '/', "
        "if(U_PASMOUPLOADNOCTXT='', '-', U_PASMOUPLOADNOCTXT), ')') as vU_DownUpAll");
    // 0 gives '', 1 gives 'FV', 2 gives 'PZ', and any other value gives 'PM'.
    sql += QStringLiteral(", if(U_AUTOMATYCZNEFAKTURY=0, '', if(U_AUTOMATYCZNEFAKTURY=1, 'FV', "
                          "if(U_AUTOMATYCZNEFAKTURY=2, 'PZ', 'PM'))) as vU_AutomatyczneFaktury");
    // Each flag is 'T' or ''. Notification counts only for a subscriber who is not blocked.
    sql += QStringLiteral(
        ", if(U_EMAIL<>'', 'T', '') as vU_JestEmail, if(U_CZYKORESPSERYJNA=1, 'T', '') as "
        "vU_KorespondencjaSeryjna, if(U_POWIADAMIAJ=1 and U_BLOKUJ=0, 'T', '') as vU_Powiadamiaj, "
        "if(U_BLOKUJ=1, 'T', '') as vU_Blokuj");
    sql += QStringLiteral(", %1 as vU_LOK_Google, %2 as vU_KOR_Google").arg(lok.google(), kor.google());
    // A cast to char takes the character set's default collation: the casts name the schema's own.
    const QString siis = QStringLiteral("replace(lower(concat_ws('_', left(U_TER_JST, 7), U_TER_SYM, "
                                        "left(U_TER_SYM_UL, 5), if(U_CZYINNALOKALIZACJA=1, U_LOK_NRDOMU, "
                                        "U_ADR_NRDOMU))), '-', '_')");
    // The identifier is built in siis: TERC cut to 7, SIMC, ULIC cut to 5, and the house number
    // from the location when there is one, otherwise from the main address. These are joined by
    // '_', lowercased, and their dashes turned into '_'. The second form prefixes "id_" and is
    // cast with the schema's collation.
    sql += QStringLiteral(
               ", %1 as U_SIIS_ID, cast(concat('id_', %1) as char(100)) collate utf8_polish_ci as U_SIIS_ID2")
               .arg(siis);
    sql += QStringLiteral(", %1 as vU_Aktywny").arg(UserActiveSql());
    // The company columns come from the left join on Podmioty, so a subscriber without a company
    // gets NULL there.
    sql += QStringLiteral(", %1 as vU_Podmiot, "
                          "cast(P_SKROT as char(10)) collate utf8_polish_ci as vU_PodmiotSkrot")
               .arg(companyFullName());
    // 'OK' only when both coordinates are nonzero; a zero on either one gives '-'.
    sql += QStringLiteral(
        ", if(U_GEOLOK_SZEROKOSC<>0 and U_GEOLOK_DLUGOSC<>0, 'OK', '-') as vU_WspolrzedneGeoStan");
    sql += QStringLiteral(", vU_DataOstatniejWplaty, UADD_TAURONBSA, U_GrNazwaAll, vU_KwotaOstatniejWplaty");
    // The date is followed by the amount in parentheses only for an amount above zero; otherwise
    // the column is ''.
    sql += QStringLiteral(", if(vU_KwotaOstatniejWplaty>0, concat(vU_DataOstatniejWplaty, ' (', "
                          "vU_KwotaOstatniejWplaty, ')'), '') as vU_DataOstatniejWplaty2");
    // The joined name is cut so that it and the customer number fit in 25 characters, with '_'
    // between them. A 4-character number leaves 21 characters of name and a 26-character result.
    sql += QStringLiteral(
        ", left(concat(left(concat(U_NAZWISKO, U_IMIE), 25-length(U_NRKLIENTA)), '_', U_NRKLIENTA), "
        "255) as vU_NazwaSkroconaID");
    // Left joins keep subscribers that have no company or no UserdbAdd row.
    sql += QStringLiteral(" from Userdb left join Podmioty on P_INDEX=U_PODMIOT left join UserdbAdd on "
                          "UADD_INDEXUSER=U_INDEX");
    return sql;
}

QString paDodaneView(const QString& view, const QString& table)
{
    // The place columns are fixed '0' texts cast to char(100) in the Polish collation, except the
    // street, which is 'brak' when PA_ULIC is 99999. The bandwidth reads "down/upMb/s", and the
    // range kind becomes a quoted word.
    return QStringLiteral("CREATE OR REPLACE VIEW %1 AS select PA_INDEX, PA_IDZASIEGU, cast('0' as "
                          "char(100)) collate utf8_polish_ci as PA_MIEJSCOWOSC, "
                          "cast('0' as char(100)) collate utf8_polish_ci as PA_UWAGI, cast('0' as char(100)) "
                          "collate utf8_polish_ci as PA_GMINA, cast(if(PA_ULIC=99999, "
                          "'brak', '0') as char(100)) collate utf8_polish_ci as PA_ULICA, PA_NR_PORZADKOWY, "
                          "PA_MEDIUM, PA_TECHNOLOGIA, PA_ULIC, PA_SIMC, "
                          "concat(PA_DOWNLINK, '/', PA_UPLINK, 'Mb/s') as PA_PASMO, if(PA_RODZAJZASIEGU=0, "
                          "'\"rzeczywisty\"', "
                          "'\"teoretyczny\"') as PA_RODZAJZASIEGU from %2")
        .arg(view, table);
}

QString infraJoins()
{
    // Shared by vMac and vMac_hist; as left joins they keep devices with no connection point, link
    // type or device type.
    return QStringLiteral(
        " left join Infrastruktura on INF_INDEX=M_INDEXMIEJSCEPODLACZENIA left join TypLacza on "
        "TL_INDEX=M_INDEXTYPLACZA left join TypUrzadzenia on TU_INDEX=M_INDEXTYPURZADZENIA left join "
        "RodzajUrzadzenia on RU_INDEX=M_INDEXRODZAJ");
}

} // namespace

namespace {

// Every view made by the last RebuildViews, in its order.
QStringList g_builtViews;

// Replaces one view in place: a workstation reading it meanwhile sees the old
// or the new definition, never a moment without the view.
void replaceView(const QString& sql, const TArgs& args = {})
{
    // Only statements that begin exactly with this prefix and a name of word characters pass;
    // anything else throws before any SQL runs.
    static const QRegularExpression name(QStringLiteral("^CREATE OR REPLACE VIEW (\\w+) AS "));
    const QRegularExpressionMatch m = name.match(sql);
    if (!m.hasMatch()) throw EDatabaseError(QStringLiteral("Not a view replacement: ") + sql.left(60));
    // A table where the view belongs (an archive restored by an older version
    // brought one) would stop every start: it is put aside under a name of
    // its own, said in the log, and the view made.
    const QString view = m.captured(1);
    // Looks only at base tables in the current schema, so an existing view of that name falls
    // through to a plain replace.
    if (!GlobalSession()->IsQueryEmpty(
            QStringLiteral("select 1 from information_schema.TABLES where TABLE_SCHEMA=database() and "
                           "TABLE_NAME=:p1 and TABLE_TYPE='BASE TABLE'"),
            {view})) {
        // The aside name is the view's name with "_tabela_" and the current time to the second.
        const QString aside = view + QStringLiteral("_tabela_") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        // The rename comes first because CREATE OR REPLACE VIEW cannot take a name a table holds.
        SchemaExec(QStringLiteral("RENAME TABLE `%1` TO `%2`").arg(view, aside));
        LogEvent(
            QStringLiteral("W miejscu widoku %1 była tabela: przeniesiona jako %2, widok utworzony na nowo")
                .arg(view, aside));
    }
    SchemaExec(sql, args);
    // Each name is recorded once, even when the same view is replaced twice in one run.
    if (!g_builtViews.contains(m.captured(1))) g_builtViews << m.captured(1);
}

} // namespace

QStringList BuiltViewNames()
{
    // Empty until the first RebuildViews. After a run that threw partway, it lists only the views
    // replaced before the error.
    return g_builtViews;
}

void DropLeftoverViews(const QStringList& keep)
{
    // Only real views: a table whose name happens to begin with "v" stays.
    const QStringList views = GlobalSession()->GetQueryValuesAsList(
        QStringLiteral(
            "select TABLE_NAME from information_schema.VIEWS where TABLE_SCHEMA=DATABASE() and TABLE_NAME "
            "like :p1"),
        {QStringLiteral("v%")});
    QStringList quoted;
    // keep is compared case-insensitively, since view names may differ from their stored case.
    for (const QString& v : views) {
        if (keep.contains(v, Qt::CaseInsensitive)) continue;
        // Backticks let any stored name be dropped, whatever its characters.
        quoted << QLatin1Char('`') + v + QLatin1Char('`');
        // The office may have made a view of its own under such a name: what
        // goes is written down whole (in parts a log line holds), so it can be
        // made again.
        LogEvent(
            QStringLiteral("Aktualizacja bazy usuwa widok %1, którego ta wersja programu nie używa").arg(v));
        // The definition is read and logged before the single drop below, while the view still
        // exists.
        const QString definition = GlobalSession()->GetQueryValueAsString(
            QStringLiteral(
                "select VIEW_DEFINITION from information_schema.VIEWS where TABLE_SCHEMA=DATABASE() and "
                "TABLE_NAME=:p1"),
            {v});
        LogEventInParts(QStringLiteral("Definicja widoku ") + v, definition);
    }
    // With nothing to drop, no statement is sent.
    if (quoted.isEmpty()) return;
    // One statement drops them all. IF EXISTS keeps a view dropped meanwhile by another session
    // from failing the upgrade.
    SchemaExec(QStringLiteral("DROP VIEW IF EXISTS ") + quoted.join(QLatin1Char(',')));
}

void RebuildViews(TStartupProgress* splash)
{
    if (splash) splash->StepProgress(QStringLiteral("Dodawanie widoków"));
    // Cleared first, so BuiltViewNames reflects this run only. A view that throws stops the run;
    // those after it keep their old definitions.
    g_builtViews.clear();
    // UM_CZYANEKS 0, 1 and 2 map to "UM", "AN" and "PZO" through :p1 to :p3; any other value maps
    // to "INF".
    replaceView(
        QStringLiteral("CREATE OR REPLACE VIEW vUmowyLista AS select Umowy.*, concat_ws(' ', U_NAZWISKO, "
                       "U_IMIE) as UM_User, U_EMAIL, U_INDEX, U_CZYKORESPSERYJNA, if(UM_CZYANEKS=0, :p1, "
                       "if(UM_CZYANEKS=1, :p2, if(UM_CZYANEKS=2, :p3, :p4))) as UM_CzyAneksTyp, "
                       "year(UM_DATAZAWARCIA)/1 as UM_Year, month(UM_DATAZAWARCIA)/1 as UM_Month from Umowy "
                       "left join Userdb on U_INDEX=UM_INDEXUSER"),
        {QStringLiteral("UM"), QStringLiteral("AN"), QStringLiteral("PZO"), QStringLiteral("INF")});
    // Invoices get PDF prefix "F_" and corrections "K_", each joined to its own KSeF table.
    replaceView(vFvLista(QStringLiteral("Fv"), QStringLiteral("FV_"), "F_", QStringLiteral("FvKsef")));
    replaceView(vFvLista(QStringLiteral("Fvk"), QStringLiteral("FVK_"), "K_", QStringLiteral("FvkKsef")));
    // Pz has no KSeF table, so its list view carries no KSeF columns.
    replaceView(QStringLiteral(
                    "CREATE OR REPLACE VIEW vPzLista AS select Pz.*, PZ_DATAWYSTAWIENIA as PZ_DATASPRZEDAZY, "
                    "concat_ws(' ', PZ_NAZWISKO, PZ_IMIE) as PZ_User, %1 as PZ_PoTerminie, U_EMAIL, "
                    "year(PZ_DATAWYSTAWIENIA)/1 as PZ_Year, month(PZ_DATAWYSTAWIENIA)/1 as PZ_Month, %2 as "
                    "PZ_NumerPdf, U_ADR_POCZTA, U_CZYKORESPSERYJNA, U_INDEX, U_NRKLIENTA, U_TEL1, U_PESEL, "
                    "U_NIP, U_PODMIOT from Pz left join Userdb on U_INDEX=PZ_INDEXUSER")
                    .arg(overdue(col::PZ_KWOTADOROZLICZENIA, col::PZ_DATAPLATNOSCI),
                         pdfName("P_", col::PZ_NUMERTXT)));
    // Bound in order to :p1 to :p3, so FV_Typ reads "FV" for Fv rows, "PZ" for Pz rows and "FK"
    // for Fvk rows.
    const TArgs tags{QStringLiteral("FV"), QStringLiteral("PZ"), QStringLiteral("FK")};
    // Open documents: corrections may be open with a negative amount; their
    // overdue days count only while something is owed.
    replaceView(QStringLiteral("CREATE OR REPLACE VIEW vListaNierozliczonychDokumentow AS ") +
                    documentBranch(":p1", QStringLiteral("FV_"), QStringLiteral("Fv"),
                                   QStringLiteral("datediff(CURDATE(), FV_DATAPLATNOSCI)/1"), false,
                                   QStringLiteral("FV_KWOTADOROZLICZENIA>0")) +
                    QStringLiteral(" union all ") +
                    documentBranch(":p2", QStringLiteral("PZ_"), QStringLiteral("Pz"),
                                   QStringLiteral("datediff(CURDATE(), PZ_DATAPLATNOSCI)/1"), false,
                                   QStringLiteral("PZ_KWOTADOROZLICZENIA>0")) +
                    QStringLiteral(" union all ") +
                    documentBranch(":p3", QStringLiteral("FVK_"), QStringLiteral("Fvk"),
                                   QStringLiteral("if(FVK_KWOTADOROZLICZENIA>0, datediff(CURDATE(), "
                                                  "FVK_DATAPLATNOSCI)/1, null)"),
                                   false, QStringLiteral("FVK_KWOTADOROZLICZENIA<>0")) +
                    QStringLiteral(" order by FV_DATAWYSTAWIENIA"),
                tags);
    // Every document, settled ones included, with the payment form. Its overdue days come from
    // overdue(), so any nonzero open amount counts.
    replaceView(
        QStringLiteral("CREATE OR REPLACE VIEW vListaDokumentow AS ") +
            documentBranch(":p1", QStringLiteral("FV_"), QStringLiteral("Fv"),
                           overdue(col::FV_KWOTADOROZLICZENIA, col::FV_DATAPLATNOSCI), true, QString()) +
            QStringLiteral(" union all ") +
            documentBranch(":p2", QStringLiteral("PZ_"), QStringLiteral("Pz"),
                           overdue(col::PZ_KWOTADOROZLICZENIA, col::PZ_DATAPLATNOSCI), true, QString()) +
            QStringLiteral(" union all ") +
            documentBranch(":p3", QStringLiteral("FVK_"), QStringLiteral("Fvk"),
                           overdue(col::FVK_KWOTADOROZLICZENIA, col::FVK_DATAPLATNOSCI), true, QString()),
        tags);
    // %1 is the view's name after "v" and %2 the table; the same template serves both payment
    // tables.
    const QString payments = QStringLiteral("CREATE OR REPLACE VIEW v%1 AS select %2.* , U_IMIE, U_NAZWISKO, "
                                            "U_NIP, concat_ws(' ', U_NAZWISKO, U_IMIE) as "
                                            "U_NazwiskoImie, U_NRKLIENTA, U_PODMIOT, OP_LOGIN, "
                                            "year(O_DATAWPLATY)/1 as O_Year, month(O_DATAWPLATY)/1 as "
                                            "O_Month from %2 left join Userdb on U_INDEX=O_INDEXUSER left "
                                            "join Operator on OP_INDEX=O_OPERATORID");
    replaceView(payments.arg(QStringLiteral("OplatyLista"), QStringLiteral("Oplaty")));
    replaceView(payments.arg(QStringLiteral("OplatyVove"), QStringLiteral("OplatyVove")));
    replaceView(vUserdb());
    // Counts distinct subscribers whose devices are not suspended and hang on infrastructure of
    // this node. The placeholder bound to "_" joins the record type and identifier.
    replaceView(QStringLiteral(
                    "CREATE OR REPLACE VIEW vWezly AS select Wezly.*, (select count(distinct M_INDEXUSER) "
                    "from Mac join Infrastruktura on INF_INDEX=M_INDEXMIEJSCEPODLACZENIA where "
                    "INF_INDEXWEZLA=Wezly.W_INDEX and M_CZYZAWIESZONE=0) as W_IluUserow, "
                    "concat(W_TYPREKORDU, :p1, W_IDENTYFIKATOR) as W_NazwaPE, left(W_TER_SYM, 7) as W_Simc, "
                    "left(W_TER_JST, 7) as W_Terc, left(W_TER_SYM_UL, 5) as W_Ulic from Wezly"),
                {QStringLiteral("_")});
    replaceView(paDodaneView(QStringLiteral("vPaDodane"), QStringLiteral("PaDodane")));

    // A second progress step, shown before the remaining views are replaced.
    if (splash) splash->StepProgress(QStringLiteral("Dodawanie widoków 2"));
    replaceView(QStringLiteral("CREATE OR REPLACE VIEW vFvKsefPobrane AS select FvKsefPobrane.*, ") +
                documentListColumns(QStringLiteral("FV_")) + QStringLiteral(" from FvKsefPobrane"));
    replaceView(
        QStringLiteral("CREATE OR REPLACE VIEW vPodmioty AS select Podmioty.*, %1 as P_NazwaPelna from "
                       "Podmioty")
            .arg(companyFullName()));
    // Reads vUserdb, so it is replaced after vUserdb. An open order (zero completion date) counts
    // its days up to today; a finished one counts from registration to completion.
    replaceView(QStringLiteral(
        "CREATE OR REPLACE VIEW vZleceniaLista AS select ZleceniaSerwisowe.*, vUserdb.*, concat_ws(' ', "
        "U_NAZWISKO, "
        "U_IMIE) as ZS_User, concat_ws(' ', Op1.OP_NAZWISKO, Op1.OP_IMIE) as OP_Nazwa, Op1.OP_TELEFON, "
        "concat_ws(' ', Op2.OP_NAZWISKO, Op2.OP_IMIE) as OP_NazwaPrzyjmujacego, if(U_CZYINNALOKALIZACJA=1, "
        "concat_ws(' ', U_LOK_MIEJSCOWOSC, U_LOK_ULICA, U_LOK_NRDOMU), concat_ws(' ', U_ADR_MIEJSCOWOSC, "
        "U_ADR_ULICA, "
        "U_ADR_NRDOMU)) as ZS_UserAdres, if(ZS_DATAZAKONCZENIA='0000-00-00', datediff(CURDATE(), "
        "ZS_DATAREJESTRACJI)/1, datediff(ZS_DATAZAKONCZENIA, ZS_DATAREJESTRACJI)/1) as ZS_CzasTrwania, "
        "year(ZS_DATAREJESTRACJI)/1 as ZS_Year, month(ZS_DATAREJESTRACJI)/1 as ZS_Month, "
        "substring(ZS_ZAKRES, 1, 150) "
        "as ZS_ZakresTabelka from ZleceniaSerwisowe left join vUserdb on U_INDEX=ZS_INDEXUSER left join "
        "Operator as "
        "Op1 on Op1.OP_INDEX=ZS_WYKONAL left join Operator as Op2 on Op2.OP_INDEX=ZS_PRZYJAL"));
    // Reads vUserdb for vU_Aktywny, so it comes after vUserdb.
    replaceView(QStringLiteral(
                    "CREATE OR REPLACE VIEW vMac AS select Mac.*, TL_NAZWA, RU_NAZWA, TU_NAZWA, INF_NAZWA, "
                    "concat_ws(' ', U_NAZWISKO, U_IMIE) as M_User, U_DATAAKTYWACJI, U_DATADEAKTYWACJI, "
                    "U_NAZWISKO, U_IMIE, AUT_NAZWA, vU_Aktywny, WAN_NAZWA from Mac") +
                infraJoins() +
                QStringLiteral(" left join vUserdb on U_INDEX=M_INDEXUSER left join Autoryzacja on "
                               "AUT_INDEX=M_INDEXAUTORYZACJA left join Wan on WAN_INDEX=M_INDEXWAN"));
    // The history view joins Userdb, not vUserdb, and carries no authorisation, WAN or vU_Aktywny
    // columns.
    replaceView(
        QStringLiteral("CREATE OR REPLACE VIEW vMac_hist AS select Mac_hist.*, TL_NAZWA, RU_NAZWA, TU_NAZWA, "
                       "INF_NAZWA, concat_ws(' ', U_NAZWISKO, U_IMIE) as M_User, U_DATAAKTYWACJI, "
                       "U_DATADEAKTYWACJI, U_NAZWISKO, U_IMIE from Mac_hist") +
        infraJoins() + QStringLiteral(" left join Userdb on U_INDEX=M_INDEXUSER"));
    // Names of up to ten groups are joined alphabetically, '' when there are none, and cut at 255.
    // The parent name comes from the row with INF_INDEX equal to INF_MIEJSCEPODLACZENIA. The user
    // count takes every device, suspended ones included.
    replaceView(QStringLiteral(
        "CREATE OR REPLACE VIEW vInfrastruktura AS select Infrastruktura.*, W_IDENTYFIKATOR as INF_Wezel, "
        "GIF_IDENTYFIKATOR as INF_GrupaInterfejsow, TU_NAZWA as INF_TypUrzadzenia, left(coalesce((select "
        "group_concat(GRI_NAZWA order by GRI_NAZWA separator ', ') from GrupyInf where GRI_INDEX in "
        "(Infrastruktura.INF_GRUPA1, Infrastruktura.INF_GRUPA2, Infrastruktura.INF_GRUPA3, "
        "Infrastruktura.INF_GRUPA4, "
        "Infrastruktura.INF_GRUPA5, Infrastruktura.INF_GRUPA6, Infrastruktura.INF_GRUPA7, "
        "Infrastruktura.INF_GRUPA8, "
        "Infrastruktura.INF_GRUPA9, Infrastruktura.INF_GRUPA10)), ''), 255) as INF_GrNazwaAll, (select "
        "Nadrzedne.INF_NAZWA from Infrastruktura as Nadrzedne where "
        "Nadrzedne.INF_INDEX=Infrastruktura.INF_MIEJSCEPODLACZENIA limit 1) as INF_MiejscePodlaczeniaTxt, "
        "(select "
        "count(distinct M_INDEXUSER) from Mac where M_INDEXMIEJSCEPODLACZENIA=Infrastruktura.INF_INDEX) as "
        "INF_IluUserow from Infrastruktura left join Wezly on W_INDEX=INF_INDEXWEZLA left join "
        "GrupyInterfejsow on "
        "GIF_INDEX=INF_INDEXGRINTERFEJSOW left join TypUrzadzenia on TU_INDEX=INF_INDEXTYPURZADZENIA"));
    // Overdue days appear only while the amount due exceeds the amount paid, and NO_DoRozliczenia
    // is their difference.
    replaceView(QStringLiteral("CREATE OR REPLACE VIEW vNotyLista AS select Nota.* , vUserdb.*, if "
                               "(NO_KWOTADOZAPLATY>NO_KWOTAWPLACONA, "
                               "datediff(CURDATE(), NO_DATAPLATNOSCI)/1, null) as NO_PoTerminie, "
                               "NO_KWOTADOZAPLATY-NO_KWOTAWPLACONA as "
                               "NO_DoRozliczenia, year(NO_DATAWYSTAWIENIA)/1 as NO_Year, "
                               "month(NO_DATAWYSTAWIENIA)/1 as NO_Month from Nota "
                               "left join vUserdb on U_INDEX=NO_INDEXUSER"));
    // The operator's name is first name then surname, cast into the schema's collation.
    replaceView(QStringLiteral(
        "CREATE OR REPLACE VIEW vKsef AS select Ksef.*, cast(concat(OP_IMIE, ' ', OP_NAZWISKO) "
        "as char(100)) collate utf8_polish_ci as OP_ImieNazwisko from Ksef left join Operator on "
        "OP_INDEX=KSEF_OPERATORID"));
    // Unlike paDodaneView, this view keeps the table's own place columns and replaces only the
    // street with 'brak' for PA_ULIC 99999.
    replaceView(QStringLiteral(
        "CREATE OR REPLACE VIEW vPaDodaneTauron AS select PA_INDEX, PA_IDZASIEGU, PA_MIEJSCOWOSC, PA_UWAGI, "
        "PA_GMINA, "
        "PA_ULIC, PA_SIMC, if(PA_ULIC=99999, 'brak', PA_ULICA) as PA_ULICA, PA_NR_PORZADKOWY, PA_MEDIUM, "
        "PA_TECHNOLOGIA, concat(PA_DOWNLINK, '/', PA_UPLINK, 'Mb/s') as PA_PASMO, if(PA_RODZAJZASIEGU=0, "
        "'\"rzeczywisty\"', '\"teoretyczny\"') as PA_RODZAJZASIEGU from PaDodaneTauron"));
    replaceView(paDodaneView(QStringLiteral("vPaDodaneNexera"), QStringLiteral("PaDodaneNexera")));
    // The Fiberhost view is created twice, as it always was; the second run only replaces it.
    replaceView(paDodaneView(QStringLiteral("vPaDodaneFiberhost"), QStringLiteral("PaDodaneFiberhost")));
    replaceView(paDodaneView(QStringLiteral("vPaDodaneFiberhost"), QStringLiteral("PaDodaneFiberhost")));
}
