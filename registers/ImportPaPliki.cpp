/*
 * Reads address-point files and turns them into rows of the pa tables. Three reading paths end in
 * pa ids: GML files (ReadGmlPoints, PaIdsOfPoints), subscribers' building ids (PaIdsFromUsers) and
 * SIIS lines (ReadSiisBuildings, PaIdsOfSiisBuildings); PaIdClause then turns such ids into a
 * where clause. A wholesale list goes in through two calls on one session, because its staging
 * tables are temporary. StageBsaList checks the whole file, fills the staging table in multi-row
 * batches and normalises it with fixStaged. SaveBsaList then replaces the list's rows in its
 * target table inside a transaction.
 */
#include "registers/ImportPaPliki.h"

#include "core/ActivityLog.h"
#include "core/AmountText.h"
#include "core/Funkcje.h"
#include "core/ImportedText.h"
#include "core/MultiRowInsert.h"
#include "core/RecordFile.h"
#include "core/WholeNumberText.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// The medium and technology texts that fixStaged writes into every staged row, whatever the file
// says.
const QString kFibreMedium = QStringLiteral("światłowodowe");
const QString kGigabit = QStringLiteral("1 Gigabit Ethernet");

// The text of a file as lines, each trimmed.
QStringList trimmedLines(const QString& text)
{
    // The CR LF pair comes first in the pattern, so a Windows line end splits once and leaves no
    // empty line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

// The file's text, or the file refused by the line of a byte that is no
// character: read leniently, a building's number could lose a letter.
QString strictText(const QByteArray& fileBytes)
{
    const TImportedText read = ReadImportedWebFile(fileBytes);
    if (!read.Ok())
        throw EPaImportRefused(
            (QStringLiteral("Plik, ") + read.Reason + QStringLiteral(". Plik nie został zaimportowany."))
                .toStdString());
    return read.Text;
}

// The line without its first `head` and last `tail` characters.
QString inner(const QString& line, int head, int tail)
{
    // A line no longer than head plus tail gives an empty string. For example, a 25-character line
    // with head 10 and tail 11 keeps the 4 characters starting at index 10.
    return line.size() > head + tail ? line.mid(head, line.size() - head - tail) : QString();
}

QStringList ids(TDedicatedSession* s, const QString& sql, const TArgs& args)
{
    return s->GetQueryValuesAsList(sql, args);
}

// A house number of a file goes in with the LIKE wildcards escaped: it is
// compared as written. (A subscriber's building id has each "-" of the
// number turned into "_", which the wildcard matches back.)
const QString kPointSql = QStringLiteral(
    "select id from pa where woj_txt=:p0 and simc=:p1 and ulic=:p2 and nr_porzadkowy like :p3 ");

// ---- wholesale layouts

struct TBsaLayout
{
    // The temporary table the list is staged in; popc1 and popc3 share the same one.
    const char* Staging;
    // The INSERT head, whose column list fixes the order addRowValues must follow. PA_INDEX always
    // comes first and is written by BeginRow.
    const char* Head;
    // Lines before the first record, which the record reader skips.
    int HeaderLines;
    int Fields; // of a whole record in the published layout
};

const TBsaLayout& layout(TBsaList list)
{
    static const TBsaLayout tauron{
        "temp_pa_tauron",
        "INSERT INTO `temp_pa_tauron` (`PA_INDEX` ,`PA_TERC` ,`PA_SIMC`, `PA_ULIC`, `PA_NR_PORZADKOWY`, "
        "`PA_IDZASIEGU`, `PA_SZEROKOSC_GEO`, `PA_DLUGOSC_GEO`, `PA_MEDIUM`, `PA_IDCPPC`,  `PA_POWIAT`, "
        "`PA_GMINA`, `PA_MIEJSCOWOSC`, `PA_ULICA`, `PA_UWAGI`, `PA_DOWNLINK`, `PA_UPLINK`) VALUES",
        1, 33};
    static const TBsaLayout popc1{
        "temp_pa_fiberhost",
        "INSERT INTO `temp_pa_fiberhost` (`PA_INDEX` ,`PA_TERC` ,`PA_SIMC`, `PA_ULIC`, "
        "`PA_NR_PORZADKOWY`, `PA_IDZASIEGU`, `PA_SZEROKOSC_GEO`, `PA_DLUGOSC_GEO`, "
        "`PA_MEDIUM`, `PA_DOWNLINK`, `PA_UPLINK`) VALUES",
        1, 16};
    static const TBsaLayout popc3{
        "temp_pa_fiberhost",
        "INSERT INTO `temp_pa_fiberhost` (`PA_INDEX` ,`PA_TERC` ,`PA_SIMC`, `PA_ULIC`, "
        "`PA_NR_PORZADKOWY`, `PA_IDZASIEGU`) VALUES ",
        1, 11};
    static const TBsaLayout nexera{
        "temp_pa_nexera",
        "INSERT INTO `temp_pa_nexera` (`PA_INDEX` ,`PA_TERC` ,`PA_SIMC`, `PA_ULIC`, "
        "`PA_NR_PORZADKOWY`, `PA_IDZASIEGU`, `PA_SZEROKOSC_GEO`, `PA_DLUGOSC_GEO`) VALUES",
        2, 17};
    // Every list not named in the switch uses the first layout, which the four lists IsTauron
    // accepts share.
    switch (list) {
    case TBsaList::FiberhostPopc1:
        return popc1;
    case TBsaList::FiberhostPopc3:
        return popc3;
    case TBsaList::Nexera:
        return nexera;
    default:
        return tauron;
    }
}

// The record frame of a list: its fields and what each field the import
// stores must hold. A house number may be empty: such rows are dropped on purpose.
TRecordLayout recordLayout(TBsaList list)
{
    using R = TRecordRule;
    TRecordLayout r;
    r.HeaderLines = layout(list).HeaderLines;
    r.Fields = layout(list).Fields;
    // Checked pairs each stored field number with the rule that field must meet before anything is
    // staged, and with the name it goes by.
    switch (list) {
    case TBsaList::FiberhostPopc1:
        r.File = QStringLiteral("listy Fiberhost-BSA POPC1");
        r.Checked = {{1, R::Required, "identyfikator"},
                     {6, R::Code, "TERC"},
                     {8, R::Code, "SIMC"},
                     {10, R::Code, "ULIC"},
                     {14, R::Whole, "prędkość"},
                     {15, R::Latitude, "szerokość geograficzna"},
                     {16, R::Longitude, "długość geograficzna"}};
        break;
    case TBsaList::FiberhostPopc3:
        r.File = QStringLiteral("listy Fiberhost-BSA POPC3");
        // No speed is checked for this list, because fixStaged sets its speeds to 1000 in both
        // directions.
        r.Checked = {{1, R::Required, "identyfikator"},
                     {5, R::Code, "TERC"},
                     {7, R::Code, "SIMC"},
                     {9, R::Code, "ULIC"}};
        break;
    case TBsaList::Nexera:
        r.File = QStringLiteral("listy Nexera-BSA");
        r.Checked = {{4, R::Code, "TERC"},
                     {6, R::Code, "SIMC"},
                     {8, R::Code, "ULIC"},
                     {11, R::Required, "prefiks identyfikatora"},
                     {16, R::Latitude, "szerokość geograficzna"},
                     {17, R::Longitude, "długość geograficzna"}};
        break;
    default: {
        // The two KPO lists keep their speed in field 21, the other two in field 19.
        const bool kpo = list == TBsaList::TauronKpo || list == TBsaList::TauronKpoUzup;
        r.File = kpo ? QStringLiteral("listy Tauron-KPO") : QStringLiteral("listy Tauron-BSA");
        r.Checked = {{3, R::Required, "identyfikator"},
                     {9, R::Code, "TERC"},
                     {11, R::Code, "SIMC"},
                     {13, R::Code, "ULIC"},
                     {15, R::Latitude, "szerokość geograficzna"},
                     {16, R::Longitude, "długość geograficzna"},
                     {kpo ? 21 : 19, R::Speed, "prędkość"}};
        break;
    }
    }
    return r;
}

// The letter that marks a list's rows in the shared target table. BsaListRows and SaveBsaList
// match it against the first character of PA_IDZASIEGU.
QChar tauronLetter(TBsaList list)
{
    switch (list) {
    case TBsaList::TauronBsaUzup:
        return QLatin1Char('C');
    case TBsaList::TauronKpo:
        return QLatin1Char('K');
    case TBsaList::TauronKpoUzup:
        return QLatin1Char('D');
    default:
        return QLatin1Char('B');
    }
}

// The values of one data line in the order of its layout's head, after the key.
void addRowValues(TMultiRowInsert& insert, TBsaList list, const TRecordFile& file)
{
    // c(n) is field n of the record reader's current line; each value is added as a text value of
    // the current insert row.
    const auto c = [&file](int n) { return file.Field(n); };
    const auto add = [&insert, &c](std::initializer_list<int> fields) {
        for (int n : fields)
            insert.Text(c(n));
    };
    const auto joined = [&c](std::initializer_list<std::pair<const char*, int>> parts) {
        QByteArray out;
        for (const auto& [before, n] : parts)
            out.append(before).append(c(n));
        return out;
    };
    // Coordinates with a decimal comma ("52,3434") would lose their decimals in the number column.
    const auto coordinates = [&insert, &c](int latitude, int longitude) {
        insert.Text(c(latitude).toByteArray().replace(',', '.'));
        insert.Text(c(longitude).toByteArray().replace(',', '.'));
    };
    // The speeds as the program read them when it checked the file, never
    // the server's reading of the text ("1 000/300" is not 1/300).
    const auto speeds = [&insert](qint64 down, qint64 up) {
        insert.Text(QByteArray::number(down));
        insert.Text(QByteArray::number(up));
    };
    switch (list) {
    case TBsaList::FiberhostPopc1: {
        // TERC, SIMC, ULIC, house number and identifier, then latitude and longitude, then
        // PA_MEDIUM. PA_MEDIUM gets the speed text here, and fixStaged later replaces it.
        add({6, 8, 10, 11, 1});
        coordinates(15, 16);
        add({14});
        // A single whole number from field 14 serves as both downlink and uplink.
        const qint64 speed =
            ReadWholeNumber(QString(), QString::fromUtf8(c(14)).trimmed(), CountForm()).Value;
        speeds(speed, speed);
        return;
    }
    case TBsaList::FiberhostPopc3:
        // Only the address and identifier columns are filled here; the speeds are set by
        // fixStaged.
        add({5, 7, 9, 11, 1});
        return;
    case TBsaList::Nexera:
        add({4, 6, 8, 10});
        // The coverage id is built as prefix_TERC_SIMC_ULIC_number from fields 11, 4, 6, 8 and 10.
        // For example, prefix P with fields a, b, c and 7 gives P_a_b_c_7.
        insert.Text(joined({{"", 11}, {"_", 4}, {"_", 6}, {"_", 8}, {"_", 10}}));
        coordinates(16, 17);
        return;
    default: {
        const bool kpo = list == TBsaList::TauronKpo || list == TBsaList::TauronKpoUzup;
        // The address fields and identifier field 3 come first, then the coordinates. Six texts
        // follow for PA_MEDIUM (the speed text), PA_IDCPPC, PA_POWIAT, PA_GMINA, PA_MIEJSCOWOSC
        // and PA_ULICA.
        add({9, 11, 13, 14, 3});
        coordinates(15, 16);
        add({kpo ? 21 : 19, 2, 7, 8, 10, 12});
        // PA_UWAGI joins field 4, then " ; " with field 21 or 27, then "->" with field 29.
        insert.Text(joined({{"", 4}, {" ; ", kpo ? 21 : 27}, {"->", 29}}));
        // The speed pair is parsed from the same field that the check rules read as a speed.
        const TSpeedRead speed = ReadSpeedPairText(QString::fromUtf8(c(kpo ? 21 : 19)).trimmed());
        speeds(speed.down, speed.up);
        return;
    }
    }
}

void exec(TDedicatedSession* s, const char* sql, const TArgs& args = {})
{
    s->ExecQuery(QString::fromUtf8(sql), args);
}

void fixStaged(TDedicatedSession* s, TBsaList list, int podmiot, int operatorId)
{
    const QString empty;
    if (IsTauron(list)) {
        // Fixed attributes are written to every staged row. Rows with an empty house number are
        // then deleted, commas in house numbers and coverage ids become dashes, and spaces are
        // removed from both.
        exec(s,
             "update temp_pa_tauron set PA_TECHNOLOGIA=:p1, PA_MEDIUM=:p2, "
             "PA_RODZAJZASIEGU=0, PA_RODZAJUSLUGI_D=1, PA_RODZAJUSLUGI_H=0, PA_PODMIOT=:p3, "
             "PA_OPERATORID=:p4 ",
             {kGigabit, kFibreMedium, podmiot, operatorId});
        exec(s, "delete from temp_pa_tauron where PA_NR_PORZADKOWY=:p1", {empty});
        exec(s, "update temp_pa_tauron set PA_NR_PORZADKOWY=replace(PA_NR_PORZADKOWY, :p1, :p2) ",
             {QStringLiteral(","), QStringLiteral("-")});
        exec(s, "update temp_pa_tauron set PA_NR_PORZADKOWY=replace(PA_NR_PORZADKOWY, :p1, :p2) ",
             {QStringLiteral(" "), empty});
        exec(s, "update temp_pa_tauron set PA_IDZASIEGU=replace(PA_IDZASIEGU, :p1, :p2) ",
             {QStringLiteral(" "), empty});
        exec(s, "update temp_pa_tauron set PA_IDZASIEGU=replace(PA_IDZASIEGU, :p1, :p2) ",
             {QStringLiteral(","), QStringLiteral("-")});
        // The BSA flag and operator code are set on every staged row of these lists.
        exec(s, "update temp_pa_tauron set PA_USLUGABSA=1, PA_OPERATORBSA=:p1", {QStringLiteral("10235")});
        return;
    }
    const QString table = QString::fromLatin1(layout(list).Staging);
    const QString common = QStringLiteral(
        "PA_TECHNOLOGIA=:p3, PA_MEDIUM=:p4, PA_RODZAJZASIEGU=0, PA_RODZAJUSLUGI_D=1, PA_RODZAJUSLUGI_H=0, "
        "PA_PODMIOT=:p5, PA_OPERATORID=:p6 ");
    // Only the list matched by this condition keeps the speeds read from its file; every other
    // list here gets 1000 down and up.
    if (list == TBsaList::FiberhostPopc1)
        // Parameters bind by their order: the four of `common`.
        s->ExecQuery(QStringLiteral("update ") + table + QStringLiteral(" set ") + common,
                     {kGigabit, kFibreMedium, podmiot, operatorId});
    else
        s->ExecQuery(QStringLiteral("update ") + table +
                         QStringLiteral(" set PA_DOWNLINK=:p1, PA_UPLINK=:p2, ") + common,
                     {1000, 1000, kGigabit, kFibreMedium, podmiot, operatorId});
    // Rows with an empty house number are dropped, as recordLayout allows; then commas in house
    // numbers become dashes.
    s->ExecQuery(QStringLiteral("delete from ") + table + QStringLiteral(" where PA_NR_PORZADKOWY=:p1"),
                 {empty});
    s->ExecQuery(QStringLiteral("update ") + table +
                     QStringLiteral(" set PA_NR_PORZADKOWY=replace(PA_NR_PORZADKOWY, :p1, :p2) "),
                 {QStringLiteral(","), QStringLiteral("-")});
    s->ExecQuery(QStringLiteral("update ") + table +
                     QStringLiteral(" set PA_USLUGABSA=1, PA_OPERATORBSA=:p1"),
                 {list == TBsaList::Nexera ? QStringLiteral("12808") : QStringLiteral("2221")});
    if (list == TBsaList::Nexera) {
        // A temporary table can't meet itself in one statement: the duplicates are found through a copy.
        exec(s, "DROP TEMPORARY TABLE IF EXISTS temp_pa_nexera2");
        exec(s, "CREATE TEMPORARY TABLE temp_pa_nexera2(INDEX(PA_INDEX), INDEX(PA_IDZASIEGU)) ENGINE=InnoDB "
                "COLLATE utf8_polish_ci AS (SELECT * FROM temp_pa_nexera)");
        // Among rows sharing a PA_IDZASIEGU, only the one with the highest PA_INDEX survives.
        // Since the key is the file line minus one, the last line in the file wins: for keys 5 and
        // 9 with one id, row 5 is deleted.
        exec(s,
             "delete t1 from temp_pa_nexera t1 inner join temp_pa_nexera2 t2 where t1.PA_INDEX<t2.PA_INDEX "
             "and t1.PA_IDZASIEGU=t2.PA_IDZASIEGU");
        exec(s, "DROP TEMPORARY TABLE IF EXISTS temp_pa_nexera2");
    }
}

QString elapsedText(const QElapsedTimer& t)
{
    return ElapsedTimeText(t.elapsed());
}

// The columns both tables have, in the target's order.
QString commonColumns(TDedicatedSession* s, const QString& staging, const QString& target)
{
    // show columns gives one row per column with its name. The result keeps the target's columns
    // that staging also has, in back-quotes, so a column present in only one table is left out of
    // the copy.
    const QStringList from = s->GetQueryValuesAsList(QStringLiteral("show columns from ") + staging);
    QStringList out;
    for (const QString& c : s->GetQueryValuesAsList(QStringLiteral("show columns from ") + target))
        if (from.contains(c)) out << QLatin1Char('`') + c + QLatin1Char('`');
    return out.join(QLatin1Char(','));
}

} // namespace

// ---------------------------------------------------------------- GML

std::vector<TPaBuilding> ReadGmlPoints(const QByteArray& fileBytes)
{
    // Strict reading: a byte that is no character refuses the whole file, and the refusal names
    // its line.
    const QStringList lines = trimmedLines(strictText(fileBytes));
    std::vector<TPaBuilding> out;
    for (int i = 0; i < lines.size(); ++i) {
        // A point starts at a locality line. The five lines after it are read by position, and the
        // first of those is not used.
        if (!lines[i].startsWith(QLatin1String("<ms:miejscowosc>"))) continue;
        // A point cut off by the end of the file refuses the whole file, so a partial list is
        // never returned.
        if (i + 5 >= lines.size())
            throw EPaImportRefused(
                QStringLiteral("Plik GML kończy się w środku punktu adresowego zaczętego w linii %1. Nie "
                               "zaimportowano żadnego punktu.")
                    .arg(i + 1)
                    .toStdString());
        TPaBuilding p;
        p.Number = inner(lines[i + 2], 10, 11);
        p.Woj = inner(lines[i + 3], 10, 15);
        p.Simc = inner(lines[i + 4], 9, 10);
        p.Ulic = inner(lines[i + 5], 9, 10);
        // A point with no street code gets 99999, the value the queries here use for addresses
        // without a street.
        if (p.Ulic.isEmpty()) p.Ulic = QStringLiteral("99999");
        out.push_back(p);
    }
    return out;
}

QStringList PaIdsOfPoints(TDedicatedSession* s, const std::vector<TPaBuilding>& points)
{
    QStringList out;
    for (const TPaBuilding& p : points) {
        // One query is run per point, and a point with no match is left out without a note.
        const QString id =
            s->GetQueryValueAsString(kPointSql, {p.Woj, p.Simc, p.Ulic, EscapeLikeText(p.Number)});
        if (!id.isEmpty()) out << id;
    }
    return out;
}

QString PaIdClause(const QStringList& ids)
{
    QStringList all;
    for (const QString& id : ids)
        all << QString::number(id.toLongLong()); // numbers only, whatever came in
    // The trailing 0 keeps the list from being empty, and text that is not a number also becomes
    // 0. For example, ids 12 and x give " where id in (12,0,0) ".
    all << QStringLiteral("0");
    return QStringLiteral(" where id in (") + all.join(QLatin1Char(',')) + QStringLiteral(") ");
}

// ---------------------------------------------------------------- subscribers

TPaBuilding CutBuildingId(const QString& id)
{
    // The id is cut at fixed positions: two characters from index 3, seven from 11, five from 19,
    // and the house number from 25 to the end. A shorter id yields empty parts.
    return {id.mid(3, 2), id.mid(11, 7), id.mid(19, 5), id.mid(25)};
}

TPaFromUsers PaIdsFromUsers(TDedicatedSession* s, const QString& userWhere, bool wholeStreet)
{
    struct TDrop
    {
        TDedicatedSession* s;
        // The temporary table is dropped on every way out. A failing drop is swallowed so the
        // destructor never throws, even while another exception is in flight.
        ~TDrop()
        {
            try {
                s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS PaTabelaUserow"));
            } catch (...) {
            }
        }
    } drop{s};
    // A table left over from an earlier call is dropped first, because CREATE IF NOT EXISTS would
    // otherwise keep its old rows.
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS PaTabelaUserow"));
    // userWhere is appended to the select as written; it chooses the subscribers whose buildings
    // are looked up.
    s->ExecQuery(
        QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS PaTabelaUserow (INDEX(U_SIIS_ID2), "
                       "INDEX(U_INDEX)) COLLATE utf8_polish_ci AS SELECT U_INDEX, U_SIIS_ID2, U_PODMIOT "
                       "FROM vUserdb ") +
        userWhere);
    TPaFromUsers r;
    // Only ids longer than 23 characters are taken, so the cut reaches past the street code.
    // distinct keeps one building from being looked up twice.
    const QStringList buildings = s->GetQueryValuesAsList(
        QStringLiteral("select distinct U_SIIS_ID2 from PaTabelaUserow where length(U_SIIS_ID2)>23"));
    for (const QString& building : buildings) {
        const TPaBuilding b = CutBuildingId(building);
        // For a whole street, every pa point of the street is taken except those without a street
        // (99999), so a town without streets is not imported whole. Otherwise the house number is
        // passed as the id carries it.
        const QStringList found =
            wholeStreet ? ids(s,
                              QStringLiteral("select id from pa where woj_txt=:p0 and simc=:p1 and ulic=:p2 "
                                             "and ulic<>99999"),
                              {b.Woj, b.Simc, b.Ulic})
                        : ids(s, kPointSql, {b.Woj, b.Simc, b.Ulic, b.Number});
        if (!found.isEmpty()) {
            r.Ids << found;
            continue;
        }
        // An unmatched building is reported with the client number and name of the subscriber
        // whose id matches it.
        r.Report << building + QStringLiteral("   -> ?  ") +
                        s->GetQueryValueAsString(QStringLiteral("select concat(:p1, U_NRKLIENTA, :p2, "
                                                                "vU_NazwiskoImie) from vUserdb where "
                                                                "U_SIIS_ID2 like :p3"),
                                                 {QStringLiteral("("), QStringLiteral(") "), building});
    }
    if (wholeStreet)
        r.Report << QStringLiteral(
            " Uwaga! Przy imporcie całych ulic klienci którzy nie mają ulicy w adresie zostaną pominięci, "
            "aby "
            "nie importować punktów z całej miejscowości.\r\n Należy je w razie potrzeby zaimportować jako "
            "całą miejscowości z formatki dodawania PA.");
    // Count counts distinct pa rows. An id found for two buildings appears twice in Ids but is
    // counted once here.
    r.Count = s->GetQueryValueAsInteger(QStringLiteral("select count(1) from pa ") + PaIdClause(r.Ids));
    return r;
}

// ---------------------------------------------------------------- wholesale

bool BsaListOfItem(const QString& item, TBsaList* list)
{
    // The texts of the list choice and their lists. An unknown text returns false and leaves *list
    // unchanged.
    const std::pair<const char*, TBsaList> items[] = {{"Tauron-BSA", TBsaList::TauronBsa},
                                                      {"Tauron-BSA (uzupełnianie)", TBsaList::TauronBsaUzup},
                                                      {"Tauron-KPO", TBsaList::TauronKpo},
                                                      {"Tauron-KPO (uzupełnianie)", TBsaList::TauronKpoUzup},
                                                      {"Fiberhost-BSA POPC1", TBsaList::FiberhostPopc1},
                                                      {"Fiberhost-BSA POPC3", TBsaList::FiberhostPopc3},
                                                      {"Nexera-BSA", TBsaList::Nexera}};
    for (const auto& [text, l] : items)
        if (item == QString::fromUtf8(text)) {
            *list = l;
            return true;
        }
    return false;
}

bool IsTauron(TBsaList list)
{
    return list == TBsaList::TauronBsa || list == TBsaList::TauronBsaUzup || list == TBsaList::TauronKpo ||
           list == TBsaList::TauronKpoUzup;
}

QString BsaTable(TBsaList list)
{
    // All four lists that IsTauron accepts share one table, kept apart by tauronLetter.
    if (IsTauron(list)) return QStringLiteral("PaDodaneTauron");
    return list == TBsaList::Nexera ? QStringLiteral("PaDodaneNexera") : QStringLiteral("PaDodaneFiberhost");
}

qint64 BsaListRows(TDedicatedSession* s, TBsaList list)
{
    // For the shared table, only the rows with this list's letter are counted.
    if (IsTauron(list))
        return s->GetQueryValueAsInteger(
            QStringLiteral("select count(*) from PaDodaneTauron where left(PA_IDZASIEGU, 1) like :p1"),
            {QString(tauronLetter(list))});
    return s->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + BsaTable(list));
}

void DropBsaStaging(TDedicatedSession* s)
{
    // Drops every staging table used here, whichever list is staged next; IF EXISTS lets each drop
    // pass when the table is absent.
    for (const char* t :
         {"temp_pa_tauron", "temp_pa_fiberhost", "temp_pa_nexera", "temp_pa_nexera2", "temp_pa"})
        s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + QLatin1String(t));
}

qint64 StageBsaList(TDedicatedSession* s, TBsaList list, const QByteArray& fileBytes, int podmiot,
                    int operatorId)
{
    const TBsaLayout& l = layout(list);
    const QString staging = QString::fromLatin1(l.Staging);
    QElapsedTimer timer;
    timer.start();
    // The file as UTF-8, its fields looked at in place: a wholesale list has
    // hundreds of thousands of lines. Operators publish their lists in code
    // page 1250 or in UTF-8.
    const TImportedText read = ReadImportedFile(fileBytes);
    // A file that cannot be read is refused before any staging table is touched.
    if (!read.Ok())
        throw EPaImportRefused((QStringLiteral("Plik listy, ") + read.Reason +
                                QStringLiteral(". Plik nie został zaimportowany, nic nie zostało zmienione."))
                                   .toStdString());
    const QByteArray text = read.Text.toUtf8();
    // Line feeds are counted, so a last line without one is not included.
    const qint64 lineCount = text.count('\n');
    // Staged on disk, not in server memory sized by the file: a list larger
    // than any real one (a few hundred thousand lines) is refused whole.
    if (lineCount > kBsaListMaxLines)
        throw EPaImportRefused(
            QStringLiteral("Plik ma %1 wierszy, a lista punktów adresowych operatora ma ich "
                           "najwyżej kilkaset tysięcy (przyjmowane jest do %2). Plik nie "
                           "został zaimportowany.")
                .arg(lineCount)
                .arg(kBsaListMaxLines)
                .toStdString());
    // Every record is checked before anything is staged: a cut or damaged list is refused by its line.
    const TRecordLayout frame = recordLayout(list);
    try {
        CheckRecordFile(text, frame);
    } catch (const ERecordRefused& e) {
        // The record refusal is rethrown as the import's own refusal, keeping its text.
        throw EPaImportRefused(e.what());
    }
    // This point is reached only by a file that passed every check, so a refused file leaves the
    // earlier staging as it was.
    DropBsaStaging(s);
    // The staging table is an empty copy of a table's structure, since where 1=2 selects no rows.
    // Lists outside the shared table copy PaDodane, and SaveBsaList copies only the columns both
    // tables have.
    if (IsTauron(list))
        exec(s, "CREATE TEMPORARY TABLE IF NOT EXISTS temp_pa_tauron(INDEX(PA_INDEX)) ENGINE=InnoDB COLLATE "
                "utf8_polish_ci AS (SELECT * FROM PaDodaneTauron where 1=2)");
    else if (list == TBsaList::Nexera)
        exec(s, "CREATE TEMPORARY TABLE IF NOT EXISTS temp_pa_nexera(INDEX(PA_INDEX), INDEX(PA_IDZASIEGU)) "
                "ENGINE=InnoDB COLLATE utf8_polish_ci AS (SELECT * FROM PaDodane where 1=2)");
    else
        exec(s,
             "CREATE TEMPORARY TABLE IF NOT EXISTS temp_pa_fiberhost(INDEX(PA_INDEX)) ENGINE=InnoDB COLLATE "
             "utf8_polish_ci AS (SELECT * FROM PaDodane where 1=2)");

    // For the shared table, keys continue after its largest PA_INDEX, so they never collide with
    // the other letters' rows that SaveBsaList keeps; a maximum of 500 gives keys 501, 502 and so
    // on. Other lists use the file line minus one.
    qint64 key = IsTauron(list) ? s->GetQueryValueAsInteger(
                                      QStringLiteral("select coalesce(max(PA_INDEX), 0) from PaDodaneTauron"))
                                : 0;
    TMultiRowInsert insert(s, l.Head);
    TRecordFile file(text, frame);
    while (file.Next()) {
        insert.BeginRow(IsTauron(list) ? ++key : qint64(file.Line() - 1));
        addRowValues(insert, list, file);
        // When EndRow returns true, pending events are processed, which keeps the window
        // responsive during a long file.
        if (insert.EndRow()) QCoreApplication::processEvents();
    }
    // Sends whatever rows are still pending after the last full batch.
    insert.Flush();
    LogTempInsert(QStringLiteral("id_csv"), elapsedText(timer));
    timer.restart();
    fixStaged(s, list, podmiot, operatorId);
    LogTempInsert(QStringLiteral("update"), elapsedText(timer));
    // The count is taken after fixStaged, so rows dropped for an empty house number or as
    // duplicates of a coverage id are not included.
    return s->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + staging);
}

qint64 SaveBsaList(TDedicatedSession* s, TBsaList list)
{
    QElapsedTimer timer;
    timer.start();
    const QString staging = QString::fromLatin1(layout(list).Staging);
    const QString table = BsaTable(list);
    // Staging must still hold this list, so SaveBsaList has to run on the same session that
    // StageBsaList filled.
    const QString columns = commonColumns(s, staging, table);
    const qint64 before = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + table);
    // The old rows go only when the new ones are in.
    TTransactionGuard guard(s);
    // The shared table loses only the rows with this list's letter; other tables are emptied
    // whole.
    if (IsTauron(list))
        s->ExecQuery(QStringLiteral("DELETE FROM `PaDodaneTauron` WHERE left(PA_IDZASIEGU, 1) like :p1"),
                     {QString(tauronLetter(list))});
    else
        s->ExecQuery(QStringLiteral("DELETE FROM ") + table);
    s->ExecQuery(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns +
                 QStringLiteral(") SELECT ") + columns + QStringLiteral(" from ") + staging);
    guard.commit();
    LogTempInsert(QStringLiteral("zapistab"), elapsedText(timer));
    const qint64 after = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from ") + table);
    // For the shared table, the result is the net change: 1000 rows before, 300 of them with this
    // letter, and 350 staged give 1050 after, so 50 is returned. For other tables it is every row
    // now in the table.
    return IsTauron(list) ? after - before : after;
}

// ---------------------------------------------------------------- SIIS

QStringList SplitSiisLine(const QString& line)
{
    QString text = line;
    bool quoted = false;
    // Commas inside double quotes become spaces, so only field separators remain; the quotes
    // themselves are removed afterwards.
    for (QChar& c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && quoted)
            c = QLatin1Char(' ');
    }
    text.remove(QLatin1Char('"'));
    QStringList fields = text.split(QLatin1Char(','));
    // Extra fields are folded down to 49: the last field ends up at index 48 and the fields
    // between are dropped. With 51 fields, index 48 receives the original index 50.
    while (fields.size() > 49) {
        fields[48] = fields[49];
        fields.removeAt(49);
    }
    return fields;
}

QStringList ReadSiisBuildings(const QByteArray& fileBytes, const QString& medium, const QString& technology)
{
    QStringList out;
    for (const QString& line : trimmedLines(strictText(fileBytes))) {
        if (!line.startsWith(QLatin1String("ZS"))) continue;
        const QStringList f = SplitSiisLine(line);
        // Fields are numbered from 1, and a missing field reads as empty.
        const auto field = [&f](int n) { return f.value(n - 1); };
        // Only buildings with the given medium in field 19 and the given technology in field 20
        // are taken.
        if (field(19) != medium || field(20) != technology) continue;
        // The id is built for CutBuildingId, which PaIdsOfSiisBuildings applies to it: zs_
        // followed by fields 10, 12, 14 and 15 joined by underscores.
        out << QStringLiteral("zs_") + field(10) + QLatin1Char('_') + field(12) + QLatin1Char('_') +
                   field(14) + QLatin1Char('_') + field(15);
    }
    return out;
}

QStringList PaIdsOfSiisBuildings(TDedicatedSession* s, const QStringList& buildings, bool wholeStreet)
{
    QStringList out;
    for (const QString& building : buildings) {
        const TPaBuilding b = CutBuildingId(building);
        if (wholeStreet) {
            // A whole street here also includes points with ulic 99999, unlike in PaIdsFromUsers.
            out << ids(s, QStringLiteral("select id from pa where woj_txt=:p0 and simc=:p1 and ulic=:p2"),
                       {b.Woj, b.Simc, b.Ulic});
            continue;
        }
        // kPointSql ends in a space, so the extra condition joins it directly; the house number is
        // passed escaped.
        const QString id = s->GetQueryValueAsString(kPointSql + QStringLiteral("and ulic<>99999"),
                                                    {b.Woj, b.Simc, b.Ulic, EscapeLikeText(b.Number)});
        if (!id.isEmpty()) out << id;
    }
    return out;
}
