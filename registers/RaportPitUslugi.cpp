/*
 * Builds the PIT06 UA service lines from subscriber data in session temporary tables and writes
 * them as CSV files, each with a log of the subscribers left out. BuildPitServiceTables fills
 * vPitUslugi_tmp, the excluded list and the grouped PitUslugi_tmp on the session it is given.
 * pitWriteServiceFile then reads PitUslugi_tmp through GlobalSession, so the tables must be built
 * on that same session first, as both sections do. PitSectionUA runs that pair once per company,
 * naming the files by a code from PitCompanyFileCode; PitSectionUAWP runs it once over all
 * companies and puts each company's code in the PO column.
 */
#include "registers/RaportPitUslugi.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "registers/SiisDane.h"
#include "registers/SiisLinie.h"

namespace {

// The four temporary tables the build creates. DropPitServiceTables walks this list, so a new
// table belongs here too.
const char* const kPitServiceTables[] = {"vPitUslugi_tmp", "vPitUslugi_tmp_wykluczeni", "vPitUslugi_tmp2",
                                         "PitUslugi_tmp"};

// Thresholds in Mb/s with their classes; the highest one reached wins.
const std::pair<int, const char*> kPitSpeedClasses[] = {
    {10, "02"},   {20, "03"},   {30, "04"},   {40, "05"},   {50, "06"},   {60, "07"},   {70, "08"},
    {80, "09"},   {90, "10"},   {100, "11"},  {200, "12"},  {300, "13"},  {400, "14"},  {500, "15"},
    {600, "16"},  {700, "17"},  {800, "18"},  {900, "19"},  {1000, "20"}, {2000, "21"}, {3000, "22"},
    {4000, "23"}, {5000, "24"}, {6000, "25"}, {7000, "26"}, {8000, "27"}, {9000, "28"}, {10000, "29"}};

// The house number of the service location when the subscriber has another location flagged, else
// that of the address. It is used both in the ids and as ua07, so the two agree.
const char* const kPitHouse = "if(u.U_CZYINNALOKALIZACJA=1, u.U_LOK_NRDOMU, u.U_ADR_NRDOMU)";

// An address-point or service id: kind + company, the TERYT codes and the house number.
QString pitPointIdSql(const QString& kind)
{
    // concat_ws skips null parts. Dashes become '_' and the result is cut to 100 characters,
    // leaving room in the varchar(110) columns for the '_' and the two-digit class appended in
    // step 4. The kind carries the company number: AD3 for company 3, AD0 in the all-company run.
    return QStringLiteral("left(replace(concat_ws('_', '%1', left(u.U_TER_JST, 7), u.U_TER_SYM, "
                          "left(u.U_TER_SYM_UL, 5), %2), '-', '_'), 100)")
        .arg(kind, QLatin1String(kPitHouse));
}

QString pitSpeedClassSql()
{
    QString sql = QStringLiteral("case");
    // The thresholds are walked from the highest down, so the first matching when is the highest
    // one reached: 250 Mb/s fails >=300 and stops at >=200, giving class '12'. Below 10 gives
    // '01'; a null speed matches nothing and leaves the class null.
    for (auto it = std::rbegin(kPitSpeedClasses); it != std::rend(kPitSpeedClasses); ++it)
        sql += QStringLiteral(" when U_PasmoMb>=%1 then '%2'").arg(it->first).arg(QLatin1String(it->second));
    return sql + QStringLiteral(" when U_PasmoMb<10 then '01' end");
}

void pitDrop(TDedicatedSession* s, const char* table)
{
    // TEMPORARY: a table of that name in the shared schema stays.
    s->ExecQuery(QStringLiteral("drop temporary table if exists ") + QLatin1String(table));
}

// The 22 columns ua01 to ua22. pitServiceFields returns its fields in this same order, so a column
// added here needs its field there at the same place.
const QString kPitServiceHeader = QStringLiteral(
    "ua01_id_punktu_adresowego,ua02_id_pe,ua03_id_po,ua04_terc,ua05_simc,ua06_ulic,ua07_nr_porzadkowy,"
    "ua08_szerokosc,ua09_dlugosc,ua10_medium_dochodzace_do_pa,ua11_technologia_dostepowa,ua12_instalacja_"
    "telekom,ua13_medium_instalacji_budynku,ua14_technologia_dostepowa,ua15_identyfikacja_uslugi,ua16_"
    "dostep_stacjonarny,ua17_dostep_stacjonarny_bezprzewodowy,ua18_telewizja_cyfrowa,ua19_radio,ua20_"
    "usluga_telefoniczna,ua21_predkosc_uslugi_td,ua22_liczba_uzytkownikow_uslugi_td");
const QString kPitNoInstallation =
    QStringLiteral("W budynku sprawozdawca nie posiada instalacji telekomunikacyjnej budynku");
const QString kPitInstallation =
    QStringLiteral("W budynku sprawozdawca posiada instalację telekomunikacyjną budynku");

QString serviceText(TQuery& q, const QString& field)
{
    return q.FieldByName(field)->AsString();
}

// Only the value 1 is 'Tak'; any other value, 2 included, is 'Nie', unlike PitYesNo, which takes
// every non-zero flag.
QString serviceFlag(TQuery& q, const TDbColumn& field)
{
    return q.FieldByName(field)->AsInteger() == 1 ? QStringLiteral("Tak") : QStringLiteral("Nie");
}

// One UA line. companyPo: the multi-company file's "PO_" + company code,
// empty for a company's own file.
QStringList pitServiceFields(TQuery& q, const QString& companyPo)
{
    // In the multi-company file po is never empty, so foreign is always true there. The medium and
    // technology then come from the infrastructure's PO columns, and ua02 and the installation
    // columns ua12 to ua14 stay empty.
    const bool multi = !companyPo.isEmpty();
    const QString po = multi ? companyPo : serviceText(q, "U_PIT_IDPO");
    // Under a foreign entity the medium and technology are those of the entity's line.
    const bool foreign = !po.isEmpty();
    const QString medium = foreign ? serviceText(q, col::INF_PIT_MEDIUM_PO) : serviceText(q, "U_PIT_MEDIUM");
    const QString technology = PitTechnology(foreign ? serviceText(q, col::INF_PIT_TECHNOLOGIA_PO)
                                                     : serviceText(q, "U_PIT_TECHNOLOGIA"));
    // A radio medium marks the service as fixed wireless (ua16 Nie, ua17 Tak). In a company's own
    // file it also means no building installation.
    const bool radio = medium == QLatin1String("radiowe");
    QString installation, buildingMedium, buildingTechnology;
    // In a company's own file the installation text is always filled. The building medium and
    // technology repeat ua10 and ua11 only when the line is not under a foreign entity and not
    // radio.
    if (!multi) {
        installation = foreign || radio ? kPitNoInstallation : kPitInstallation;
        if (!foreign && !radio) {
            buildingMedium = medium;
            buildingTechnology = technology;
        }
    }
    return {serviceText(q, "U_PIT_IDPUNKTUADRES"),
            multi ? QString() : serviceText(q, "U_PIT_IDPE"),
            po,
            serviceText(q, "U_Terc"),
            serviceText(q, "U_Simc"),
            PitStreetCode(serviceText(q, "U_Ulic")),
            serviceText(q, "U_NumerPorzadkowy"),
            PitCoordinate(q.FieldByName(col::U_GEOLOK_SZEROKOSC)->AsFloat()),
            PitCoordinate(q.FieldByName(col::U_GEOLOK_DLUGOSC)->AsFloat()),
            medium,
            technology,
            installation,
            buildingMedium,
            buildingTechnology,
            serviceText(q, "U_PIT_IDUSLUGI"),
            radio ? QStringLiteral("Nie") : QStringLiteral("Tak"),
            radio ? QStringLiteral("Tak") : QStringLiteral("Nie"),
            serviceFlag(q, col::U_USL_TV),
            serviceFlag(q, col::U_USL_RADIO),
            serviceFlag(q, col::U_USL_TELEFON),
            serviceText(q, "U_PasmoKod"),
            serviceText(q, "U_IleUserow")};
}

// One service file and its log of subscribers left out, written together
// once both are complete; the service sets must be built.
struct TPitServiceFile
{
    QString Code; // "UA" or "UA_WP"
    QString CsvPath, LogPath;
    QString OrderBy; // of PitUslugi_tmp
    // Empty for a company's own file. When set, it gives each row's PO value, which also switches
    // pitServiceFields to the multi-company layout.
    std::function<QString(TQuery&)> CompanyPo;
};

// Returns the number of lines written.
qsizetype pitWriteServiceFile(const TPitContext& c, const TPitServiceFile& f, int serviceCount)
{
    // Reads the temporary PitUslugi_tmp of the global session, so BuildPitServiceTables must have
    // run on that session and the table must not be dropped yet.
    TDedicatedSession* s = GlobalSession();
    std::vector<QStringList> rows;
    std::unique_ptr<TQuery> q =
        s->OpenQuery(QStringLiteral("select * from PitUslugi_tmp order by ") + f.OrderBy);
    for (q->First(); !q->Eof(); q->Next())
        rows.push_back(pitServiceFields(*q, f.CompanyPo ? f.CompanyPo(*q) : QString()));
    // The log holds this heading and then one line per excluded subscriber: the number, a space
    // and the name. Number 7, for example, gives '0007 ' followed by the name.
    QStringList log{QStringLiteral(
        "### Aktywni użytkownicy bez urządzeń lub bez uzgodnionego TERTY lub bez wsp. geograficznych, bez "
        "podanego pasma bądż bez zaznaczonej usługi internetowej")};
    // Numbers are padded to four digits, never cut: LPAD alone turns 12345 into 1234.
    log << s->GetQueryValuesAsList(
        QStringLiteral("select concat(if(char_length(U_NRKLIENTA)<4, LPAD(U_NRKLIENTA, 4, :p1), "
                       "U_NRKLIENTA), :p2, vU_NazwiskoImie) from vPitUslugi_tmp_wykluczeni order by "
                       "vU_NazwiskoImie, U_INDEX"),
        {QStringLiteral("0"), QStringLiteral(" ")}, false, true);
    // Both files are handed to one set and written by the single Commit, after every row has been
    // read.
    TReportFileSet files;
    files.Add(f.CsvPath, PitFileLines(kPitServiceHeader, rows));
    files.Add(f.LogPath, log);
    files.Commit();
    // serviceCount counts subscribers, not lines: with aggregation several subscribers share one
    // line.
    c.Log(QStringLiteral("Ilość użytkowników raportowanych do ") + f.Code + QStringLiteral(": ") +
          QString::number(serviceCount));
    c.Log(QStringLiteral("Użytkownicy wykluczeni z ") + f.Code + QStringLiteral(" zapisani w pliku: ") +
          f.LogPath);
    return qsizetype(rows.size());
}

TPitServiceOptions pitServiceOptions(const TPitContext& c)
{
    TPitServiceOptions o;
    o.ReportDate = c.ReportDate;
    o.OnlyPePo = c.OnlyPePo;
    o.Aggregate = c.Aggregate;
    return o;
}

} // namespace

// Each drop has its own try, so a failed drop does not stop the others and nothing escapes the
// noexcept.
void DropPitServiceTables(TDedicatedSession* s) noexcept
{
    for (const char* t : kPitServiceTables) {
        try {
            pitDrop(s, t);
        } catch (...) {
        }
    }
}

// n > 0 limits every step to that company. 0 takes all companies and puts 0 in the id kinds (AD0,
// UA0). Returns the subscribers left after steps 1 to 3, counted before grouping.
int BuildPitServiceTables(TDedicatedSession* s, int n, const TPitServiceOptions& o)
{
    const QString date = o.ReportDate.toString(QStringLiteral("yyyy-MM-dd"));
    const QString company = n > 0 ? QStringLiteral(" and u.U_PODMIOT=%1").arg(n) : QString();
    const QString number = QString::number(n);

    // 1. The subscribers reported: waiting list left out, a device, matched to
    // a TERYT street code, the Internet service, both coordinates, active at
    // the date. The node comes from the first device that hangs somewhere,
    // the speed from the subscriber or else the fastest device, in whole Mb/s
    // of the editor's "M" rounded down, as the speed dictionary classes them.
    pitDrop(s, "vPitUslugi_tmp");
    // For each subscriber, the Mac subquery picks the lowest device index among devices attached
    // somewhere, else the lowest overall, and the highest positive device speed. The inner join
    // drops subscribers with no device. The speed is the subscriber's own download when not 0,
    // else that device maximum; it is divided by kBandwidthMega and floored, and is null when both
    // are missing. PE and WWP nodes give a PE_ id and PO nodes a PO_ id. :p1 and :p2 both get the
    // report date.
    s->ExecQuery(
        QStringLiteral(
            "create temporary table vPitUslugi_tmp (index (U_INDEX), U_PasmoKod varchar(2) null, "
            "U_PIT_IDPUNKTUADRES varchar(110) not null, U_PIT_IDUSLUGI varchar(110) not null, U_TERYT_PA "
            "varchar(100) not null) select u.U_INDEX, u.U_POCZEKALNIA, u.U_GEOLOK_DLUGOSC, "
            "u.U_GEOLOK_SZEROKOSC, u.U_USL_INTERNET, u.U_USL_TV, u.U_USL_TELEFON, u.U_USL_RADIO, "
            "u.U_PODMIOT, "
            "floor(if(u.U_PASMODOWNLOADDZIEN<>0, u.U_PASMODOWNLOADDZIEN, m.PIT_PASMO)/") +
            QString::number(kBandwidthMega) +
            QStringLiteral(
                ") as U_PasmoMb, "
                "null as U_PasmoKod, i.INF_INDEXWEZLA as U_PIT_INDEXWEZLA, if(w.W_TYPREKORDU='PE' or "
                "w.W_TYPREKORDU='WWP', concat('PE_', w.W_IDENTYFIKATOR), null) as U_PIT_IDPE, "
                "if(w.W_TYPREKORDU='PO', concat('PO_', w.W_IDENTYFIKATOR), null) as U_PIT_IDPO, "
                "i.INF_PIT_TECHNOLOGIA_PO, i.INF_PIT_MEDIUM_PO, w.W_MEDIUMTRANSMISYJNEWEZLA as U_PIT_MEDIUM, "
                "w.W_TECHNOLOGIADOSTEPOWA as U_PIT_TECHNOLOGIA, left(u.U_TER_JST, 7) as U_Terc, "
                "left(u.U_TER_SYM, 7) as U_Simc, left(u.U_TER_SYM_UL, 5) as U_Ulic, ") +
            QLatin1String(kPitHouse) + QStringLiteral(" as U_NumerPorzadkowy, ") +
            SiisActiveSql(QStringLiteral(":p1"), QStringLiteral(":p2")) + QStringLiteral(" as U_Aktywny, ") +
            pitPointIdSql(QStringLiteral("AD") + number) + QStringLiteral(" as U_PIT_IDPUNKTUADRES, ") +
            pitPointIdSql(QStringLiteral("AD") + number) + QStringLiteral(" as U_TERYT_PA, ") +
            pitPointIdSql(QStringLiteral("UA") + number) +
            QStringLiteral(
                " as U_PIT_IDUSLUGI from Userdb u join (select M_INDEXUSER, "
                "coalesce(min(if(M_INDEXMIEJSCEPODLACZENIA>0, M_INDEX, null)), min(M_INDEX)) as PIT_MAC, "
                "max(if(M_PASMODOWNLOADDZIEN>0, M_PASMODOWNLOADDZIEN, null)) as PIT_PASMO from Mac group by "
                "M_INDEXUSER) m on m.M_INDEXUSER=u.U_INDEX join Mac mc on mc.M_INDEX=m.PIT_MAC left join "
                "Infrastruktura i on i.INF_INDEX=mc.M_INDEXMIEJSCEPODLACZENIA left join Wezly w on "
                "w.W_INDEX=i.INF_INDEXWEZLA where u.U_POCZEKALNIA=0 and char_length(u.U_TER_SYM_UL)>4 and "
                "u.U_USL_INTERNET=1 and u.U_GEOLOK_DLUGOSC>0 and u.U_GEOLOK_SZEROKOSC>0") +
            company + QStringLiteral(" having U_Aktywny='1' order by u.U_INDEX"),
        {date, date});

    // 2. The speed classes; 3. without a speed, and under an ordinary node when asked.
    s->ExecQuery(QStringLiteral("update vPitUslugi_tmp set U_PasmoKod=") + pitSpeedClassSql());
    // A null class comes from a null speed, and those rows leave here.
    s->ExecQuery(QStringLiteral("delete from vPitUslugi_tmp where U_PasmoKod is null or U_PasmoKod='00'"));
    // With OnlyPePo, a subscriber whose node is neither PE/WWP nor PO is dropped.
    if (o.OnlyPePo)
        s->ExecQuery(
            QStringLiteral("delete from vPitUslugi_tmp where U_PIT_IDPE is null and U_PIT_IDPO is null"));
    // 4. The ids name the class.
    s->ExecQuery(QStringLiteral(
        "update vPitUslugi_tmp set U_PIT_IDPUNKTUADRES=concat(U_PIT_IDPUNKTUADRES, '_', U_PasmoKod), "
        "U_PIT_IDUSLUGI=concat(U_PIT_IDUSLUGI, '_', U_PasmoKod)"));
    // 5.
    const int count = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from vPitUslugi_tmp"));

    // 6. Active subscribers of the same company left out for want of a device,
    // a TERYT street code, the Internet service or coordinates.
    pitDrop(s, "vPitUslugi_tmp_wykluczeni");
    // Only a missing device, street code, Internet service or coordinate counts here. A subscriber
    // removed in steps 2 or 3 for its speed or node is not listed unless it also fails one of
    // these tests.
    s->ExecQuery(
        QStringLiteral(
            "create temporary table vPitUslugi_tmp_wykluczeni select u.U_INDEX, u.vU_NazwiskoImie, "
            "u.U_NRKLIENTA, u.U_POCZEKALNIA, ") +
            SiisActiveSql(QStringLiteral(":p1"), QStringLiteral(":p2")) +
            QStringLiteral(
                " as U_Aktywny from vUserdb u where u.U_POCZEKALNIA=0 and u.U_INDEX not in (select U_INDEX "
                "from vPitUslugi_tmp) and (not exists (select 1 from Mac where M_INDEXUSER=u.U_INDEX) or "
                "char_length(u.U_TER_SYM_UL)<=4 or u.U_USL_INTERNET=0 or u.U_GEOLOK_SZEROKOSC=0 or "
                "u.U_GEOLOK_DLUGOSC=0)") +
            company + QStringLiteral(" having U_Aktywny='1' order by u.U_INDEX"),
        {date, date});

    // 7., 8. One line per building and class (or per building), counting its
    // subscribers; the subscriber entered first stands for the line.
    pitDrop(s, "vPitUslugi_tmp2");
    // The ids are copied because the grouping below reads the table a second time, and MySQL
    // cannot open one temporary table twice in one statement.
    s->ExecQuery(QStringLiteral("create temporary table vPitUslugi_tmp2 (index (U_INDEX)) select U_INDEX, "
                                "U_PIT_IDPUNKTUADRES, U_PIT_IDUSLUGI, U_TERYT_PA from vPitUslugi_tmp"));
    pitDrop(s, "PitUslugi_tmp");
    // Step 4 added the class to U_PIT_IDPUNKTUADRES but not to U_TERYT_PA, so U_TERYT_PA groups by
    // building and the other by building and class. Take three subscribers in one building with
    // classes 12, 12 and 20. Aggregated, they give one line counting 3, carrying the lowest
    // index's class. Not aggregated, they give two lines counting 2 and 1.
    const QString key = o.Aggregate ? QStringLiteral("U_TERYT_PA") : QStringLiteral("U_PIT_IDPUNKTUADRES");
    s->ExecQuery(QStringLiteral("create temporary table PitUslugi_tmp select t.*, g.U_IleUserow from "
                                "vPitUslugi_tmp t join (select min(U_INDEX) as PIT_PIERWSZY, count(*) as "
                                "U_IleUserow from vPitUslugi_tmp2 where U_PIT_IDUSLUGI<>'' group by %1) g on "
                                "g.PIT_PIERWSZY=t.U_INDEX order by t.%1, t.U_INDEX")
                     .arg(key));
    // 9.
    pitDrop(s, "vPitUslugi_tmp2");
    return count;
}

// Replaces control characters and those barred in file names with '_'. An empty code becomes P
// plus the company number. A code already taken, compared without case, gets '_' and the number:
// companies 3 and 7 both coded 'ABC' become 'ABC' and 'ABC_7'. note is set only when the code was
// changed.
QString PitCompanyFileCode(const QString& code, int company, QStringList& taken, QString* note)
{
    QString safe;
    for (const QChar ch : code.trimmed())
        safe += ch.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(ch) ? QLatin1Char('_') : ch;
    if (safe.isEmpty()) {
        safe = QStringLiteral("P%1").arg(company);
        if (note)
            *note = QStringLiteral("Podmiot nr %1 nie ma skrótu nazwy: jego pliki UA noszą oznaczenie %2")
                        .arg(company)
                        .arg(safe);
    } else if (taken.contains(safe, Qt::CaseInsensitive)) {
        const QString shared = safe;
        safe += QStringLiteral("_%1").arg(company);
        if (note)
            *note = QStringLiteral(
                        "Skrót \"%1\" ma też inny podmiot: pliki UA podmiotu nr %2 noszą oznaczenie %3")
                        .arg(shared)
                        .arg(company)
                        .arg(safe);
    }
    taken << safe;
    return safe;
}

// Companies come in index order, so of two with the same code the lower index keeps it unchanged.
// taken starts empty on each call, so repeated calls give the same codes.
std::vector<TPitCompany> PitCompanies(QStringList* notes)
{
    std::vector<TPitCompany> out;
    std::unique_ptr<TQuery> q = GlobalSession()->OpenQuery(
        QStringLiteral("select P_INDEX, P_SKROT, P_NIP from Podmioty order by P_INDEX"));
    QStringList taken;
    for (q->First(); !q->Eof(); q->Next()) {
        TPitCompany c;
        c.Index = q->FieldByName(col::P_INDEX)->AsInteger();
        QString note;
        c.Code = PitCompanyFileCode(serviceText(*q, col::P_SKROT), c.Index, taken, &note);
        c.Nip = serviceText(*q, col::P_NIP);
        if (notes && !note.isEmpty()) *notes << note;
        out.push_back(c);
    }
    return out;
}

QString PitSectionUA(const TPitContext& c)
{
    c.Log(QStringLiteral("Start sekcji UA"));
    TDedicatedSession* s = GlobalSession();
    qsizetype lines = 0;
    // The code names the company's files: one a file system takes and no other company has.
    QStringList notes;
    // The codes are made once here, before any file, so each company's code is settled against all
    // the others.
    const std::vector<TPitCompany> companies = PitCompanies(&notes);
    for (const QString& note : notes)
        c.Log(note);
    for (const TPitCompany& pc : companies) {
        const int company = pc.Index;
        const QString& code = pc.Code;
        // Builds the tables for this company alone. A company with no lines still gets a CSV
        // holding only the header, along with its log.
        const int count = BuildPitServiceTables(s, company, pitServiceOptions(c));
        TPitServiceFile f;
        f.Code = QStringLiteral("UA");
        // The code follows the file name directly, with no separator, then comes '_' and the date.
        f.CsvPath = c.Folder + c.Prefix + QStringLiteral("PIT06_UA_uslugi_w_adresach") + code +
                    QLatin1Char('_') + c.DateDigits() + QStringLiteral(".csv");
        f.LogPath = c.Folder + c.Prefix + QStringLiteral("PIT06_UA_wykluczeni") + code + QLatin1Char('_') +
                    c.DateDigits() + QStringLiteral(".log");
        f.OrderBy = QStringLiteral("U_PIT_IDPUNKTUADRES, U_INDEX");
        lines += pitWriteServiceFile(c, f, count);
        // Removes this company's grouped lines before the next build.
        pitDrop(s, "PitUslugi_tmp");
    }
    return PitSummary(QStringLiteral("UA"), lines);
}

QString PitSectionUAWP(const TPitContext& c)
{
    c.Log(QStringLiteral("Start sekcji UA_WP"));
    TDedicatedSession* s = GlobalSession();
    // Company 0 means one build over all companies. The rows are ordered by company, so each
    // company's lines stay together.
    const int count = BuildPitServiceTables(s, 0, pitServiceOptions(c));
    TPitServiceFile f;
    f.Code = QStringLiteral("UA_WP");
    f.CsvPath = c.Folder + c.Prefix + QStringLiteral("PIT06_UA_WP_uslugi_w_adresach") + c.DateDigits() +
                QStringLiteral(".csv");
    f.LogPath = c.Folder + c.Prefix + QStringLiteral("PIT06_UA_WP_wykluczeni") + c.DateDigits() +
                QStringLiteral(".log");
    f.OrderBy = QStringLiteral("U_PODMIOT, U_PIT_IDPUNKTUADRES, U_INDEX");
    // The company as the entity: by the code of its own files, which PIT01
    // lists, so two companies sharing a code (or having none) stay two entities.
    QHash<int, QString> codes;
    // A company missing from Podmioty falls back to P plus its number, the same form
    // PitCompanyFileCode gives a company with no code.
    for (const TPitCompany& pc : PitCompanies())
        codes.insert(pc.Index, pc.Code);
    // Captures codes by reference. It is called only inside pitWriteServiceFile below, while codes
    // still lives.
    f.CompanyPo = [&](TQuery& q) {
        const int company = q.FieldByName(col::U_PODMIOT)->AsInteger();
        return QStringLiteral("PO_") + codes.value(company, QStringLiteral("P%1").arg(company));
    };
    return PitSummary(QStringLiteral("UA_WP"), pitWriteServiceFile(c, f, count));
}
