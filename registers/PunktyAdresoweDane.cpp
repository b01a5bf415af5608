/*
 * Serves the coverage address points window with fixed vocabularies of media, technologies, speeds
 * and range prefixes, and with TERYT cascade lists whose items end in a parenthesised code that
 * PaItemCode extracts for the next list's query. The cascade runs voivodeship, county, commune,
 * locality, street, number, and each call takes the codes picked above it. PaChangePoints copies
 * points from pa into PaDodane, or deletes them, for a scope. scopeClause builds one WHERE shape
 * for both directions, so an addition and a removal of the same scope select by the same codes,
 * either on pa's columns or on their PA_ counterparts.
 */
#include "registers/PunktyAdresoweDane.h"

#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/Podmioty.h"
#include "core/Session.h"

namespace {

const QString kFibre = QStringLiteral("światłowodowe");
const QString kCoax = QStringLiteral("kablowe współosiowe miedziane");
const QString kPair = QStringLiteral("kablowe parowe miedziane");
const QString kRadio = QStringLiteral("radiowe (FWA)");

QStringList fromUtf8(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

// The scope's clause on pa (addition) or on PaDodane (removal) with its values.
struct TClause
{
    // Matches no row, so an unknown scope or a blank external clause leaves the INSERT or DELETE
    // with nothing to touch.
    QString Where = QStringLiteral("where 1=2");
    TArgs Args;
};

// onPa picks pa's column names for an addition and PaDodane's PA_ names for a removal; the
// returned Args follow the order of the clause's :p placeholders.
TClause scopeClause(const QString& scope, const TPaSelection& sel, bool onPa)
{
    const QString simc = onPa ? col::simc : col::PA_SIMC;
    const QString ulic = onPa ? col::ulic : col::PA_ULIC;
    const QString number = onPa ? col::nr_porzadkowy : col::PA_NR_PORZADKOWY;
    const QString terc = onPa ? col::terc : col::PA_TERC;
    // Codes are bound as numbers; an empty Simc or Ulic becomes 0.
    const qint64 s = sel.Simc.toLongLong();
    const qint64 u = sel.Ulic.toLongLong();
    TClause c;
    // Each "_ALL" scope widens to the next level up and shares that level's clause: NUMER_ALL is
    // the whole street like ULICA, ULICA_ALL the locality like MIASTO, MIASTO_ALL the commune like
    // GMINA.
    if (scope == QLatin1String("NUMER")) {
        c.Where = QStringLiteral("where %1=:p and %2=:p and %3 like :p").arg(simc, ulic, number);
        // The number is escaped, so like compares it as text without wildcards of its own.
        c.Args = {s, u, EscapeLikeText(sel.Number)};
    } else if (scope == QLatin1String("NUMER_ALL") || scope == QLatin1String("ULICA")) {
        c.Where = QStringLiteral("where %1=:p and %2=:p").arg(simc, ulic);
        c.Args = {s, u};
    } else if (scope == QLatin1String("ULICA_ALL") || scope == QLatin1String("MIASTO")) {
        c.Where = QStringLiteral("where %1=:p").arg(simc);
        c.Args = {s};
    } else if (scope == QLatin1String("MIASTO_ALL") || scope == QLatin1String("GMINA")) {
        c.Where = QStringLiteral("where %1=:p").arg(terc);
        c.Args = {sel.Terc.toLongLong()};
    } else if (scope == QLatin1String("GMINA_ALL")) {
        // The county is the first four TERC characters followed by any three. lpad restores a
        // leading zero lost when the code is held as a number, so 201011 becomes 0201011 and
        // matches 0201___ built from a Terc of 0201011.
        c.Where = QStringLiteral("where lpad(%1, 7, '0') like :p").arg(terc);
        c.Args = {EscapeLikeText(sel.Terc.left(4)) + QStringLiteral("___")};
    }
    return c;
}

} // namespace

QStringList PaMedia()
{
    return {kFibre, kCoax, kPair, kRadio};
}

QStringList PaTechnologies(const QString& medium)
{
    if (medium == kFibre)
        return fromUtf8({"10 Mb/s Ethernet",
                         "100 Mb/s Fast Ethernet",
                         "1 Gigabit Ethernet",
                         "2,5 Gigabit Ethernet",
                         "5 Gigabit Ethernet",
                         "10 Gigabit Ethernet",
                         "25 Gigabit Ethernet",
                         "100 Gigabit Ethernet",
                         "CWDM",
                         "DWDM",
                         "SDH/PDH",
                         "EPON",
                         "10G-EPON",
                         "GPON",
                         "NGPON1 (XGPON)",
                         "NGPON2 (XGPON)",
                         "XGSPON",
                         "25G PON",
                         "MoCA",
                         "EoC",
                         "(EURO)DOCSIS 1.x",
                         "(EURO)DOCSIS 2.x",
                         "(EURO)DOCSIS 3.x"});
    // Coaxial and twisted pair share one list.
    if (medium == kCoax || medium == kPair)
        return fromUtf8({"ADSL", "ADSL2", "ADSL2+", "VDSL", "VDSL2", "VDSL2(vectoring)", "G.Fast",
                         "10 Mb/s Ethernet", "100 Mb/s Fast Ethernet", "1 Gigabit Ethernet",
                         "2,5 Gigabit Ethernet", "5 Gigabit Ethernet", "10 Gigabit Ethernet", "SDH/PDH",
                         "MoCA", "EoC", "(EURO)DOCSIS 1.x", "(EURO)DOCSIS 2.x", "(EURO)DOCSIS 3.x"});
    if (medium == kRadio) return fromUtf8({"LTE", "LTE-A", "LTE-Pro", "NR SA", "NR NSA", "inna"});
    // An unknown medium gives an empty list.
    return {};
}

QString PaDefaultTechnology(const QString& medium)
{
    if (medium == kFibre) return QStringLiteral("1 Gigabit Ethernet");
    if (medium == kCoax || medium == kPair) return QStringLiteral("100 Mb/s Fast Ethernet");
    if (medium == kRadio) return QStringLiteral("LTE");
    return QString();
}

// The list is 2, then 10 to 90 by 10, 100 to 900 by 100 and 1000 to 10000 by 1000, so 1 + 9 + 9 +
// 10 = 29 items.
QStringList PaSpeeds()
{
    QStringList out{QStringLiteral("2 Mb/s")};
    for (int v = 10; v <= 90; v += 10)
        out << QStringLiteral("%1 Mb/s").arg(v);
    for (int v = 100; v <= 900; v += 100)
        out << QStringLiteral("%1 Mb/s").arg(v);
    for (int v = 1000; v <= 10000; v += 1000)
        out << QStringLiteral("%1 Mb/s").arg(v);
    return out;
}

QString PaRangePrefix(const QString& medium)
{
    if (medium == kFibre) return QStringLiteral("ID_SWD");
    if (medium == kCoax) return QStringLiteral("ID_KWM");
    if (medium == kPair) return QStringLiteral("ID_KPM");
    if (medium == kRadio) return QStringLiteral("ID_FWA");
    return QString();
}

TPaChangeResult PaChangePoints(TDedicatedSession* s, const QString& scope, const QString& op,
                               const TPaSelection& selection, const TPaParams& p,
                               const QString& externalWhere, const TArgs& externalArgs)
{
    TPaChangeResult result;
    // A removal also requires the chosen medium and technology, so rows of other media at the same
    // addresses stay. An external clause has no removal.
    if (op == QLatin1String("-")) {
        if (scope == QLatin1String("ZEW")) return result;
        TClause c = scopeClause(scope, selection, false);
        // These are appended after the scope's values because their :p placeholders come after the
        // scope clause in the statement.
        c.Args.push_back(EscapeLikeText(p.Medium));
        c.Args.push_back(EscapeLikeText(p.Technology));
        result.Removed = s->ExecQuery(QStringLiteral("delete from PaDodane ") + c.Where +
                                          QStringLiteral(" and PA_MEDIUM like :p and PA_TECHNOLOGIA like :p"),
                                      c.Args)
                             .RowsAffected;
        return result;
    }
    // Any op other than "+" or "-" changes nothing and returns zeros.
    if (op != QLatin1String("+")) return result;
    // An import that found nothing gives no clause: that adds nothing, not the whole register.
    const TClause c = scope != QLatin1String("ZEW")       ? scopeClause(scope, selection, true)
                      : externalWhere.trimmed().isEmpty() ? TClause{}
                                                          : TClause{externalWhere, externalArgs};
    // This is the highest PA_INDEX before the INSERT, or 0 on an empty table. The deduplication
    // below treats the rows above it as the new ones.
    const int before =
        s->GetQueryValueAsInteger(QStringLiteral("select coalesce(max(PA_INDEX), 0) from PaDodane"));
    // The range identifier is written with the row, so no second pass over the
    // new rows is needed and no other workstation's rows are touched.
    TArgs args{PaRangePrefix(p.Medium),
               p.Medium,
               p.Technology,
               p.Wholesale ? 1 : 0,
               p.Retail ? 1 : 0,
               p.CoverageKind,
               DigitsOnly(p.Uplink).toInt(),
               DigitsOnly(p.Downlink).toInt(),
               OperatorId,
               CurrentPodmiotId,
               p.Bsa ? 1 : 0,
               DigitsOnly(p.Rpt)};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    result.Added =
        s->ExecQuery(
             QStringLiteral("insert into PaDodane (PA_IDZASIEGU, PA_TERC, PA_SIMC, PA_ULIC, "
                            "PA_NR_PORZADKOWY, PA_SZEROKOSC_GEO, PA_DLUGOSC_GEO, PA_MEDIUM, PA_TECHNOLOGIA, "
                            "PA_RODZAJUSLUGI_H, PA_RODZAJUSLUGI_D, PA_RODZAJZASIEGU, PA_UPLINK, "
                            "PA_DOWNLINK, PA_OPERATORID, PA_PODMIOT, PA_USLUGABSA,PA_OPERATORBSA) select "
                            "concat_ws('_', :p, terc, simc, ulic, nr_porzadkowy), terc, simc, ulic, "
                            "nr_porzadkowy, szerokosc_geo, dlugosc_geo, :p, :p, :p, :p, :p, :p, :p, :p, "
                            ":p, :p, :p from pa ") +
                 c.Where,
             args)
            .RowsAffected;
    // If nothing was inserted, no identifier can have gained a twin. Two rows of one insert can
    // also share an identifier when two pa rows give the same one. In that case the delete keeps
    // the row with the highest PA_INDEX, and Removed counts the rest.
    if (result.Added == 0) return result;
    // Every addition leaves no duplicates behind, so only the identifiers it
    // made can have an older twin: the join starts from the new rows.
    result.Removed =
        s->ExecQuery(QStringLiteral("delete t1 from PaDodane t2 straight_join PaDodane t1 on "
                                    "t1.PA_IDZASIEGU=t2.PA_IDZASIEGU and t1.PA_INDEX<t2.PA_INDEX "
                                    "where t2.PA_INDEX>:p"),
                     {before})
            .RowsAffected;
    return result;
}

QString PaItemCode(const QString& item)
{
    // It finds the last ')' and then the last '(' before it, so "Nazwa (12) (0201)" gives "0201".
    // Text without both gives an empty string.
    const qsizetype close = item.lastIndexOf(QLatin1Char(')'));
    const qsizetype open = item.lastIndexOf(QLatin1Char('('), close);
    if (close < 0 || open < 0) return QString();
    return item.mid(open + 1, close - open - 1);
}

QStringList PaVoivodeships(TDedicatedSession* s)
{
    const QStringList items =
        s->GetQueryValuesAsList(QStringLiteral("select distinct woj_nazwa from pa_woj"));
    // The placeholder ends in "(00)", so PaItemCode still yields a code for it.
    if (items.isEmpty()) return {QStringLiteral("Brak baz PA i/lub TERYT (00)")};
    return items;
}

QStringList PaCounties(TDedicatedSession* s, const QString& woj)
{
    // TERC rows with a county code and no commune code are counties, and each item ends in the
    // county code.
    return s->GetQueryValuesAsList(
        QStringLiteral("select concat(t1.nazwa,' (', t1.pow, ')') from terc t1 where "
                       "length(t1.pow)>0 and length(t1.gmi)=0 and t1.woj=:p1 order "
                       "by t1.nazwa"),
        {woj});
}

QStringList PaCommunes(TDedicatedSession* s, const QString& woj, const QString& pow)
{
    // These are rows with a commune code. The parenthesised code is the commune code directly
    // followed by the kind, and concat_ws drops a NULL nazdod.
    return s->GetQueryValuesAsList(
        QStringLiteral(
            "select concat_ws(' - ', t1.nazwa, t1.nazdod, concat('(',t1.gmi, t1.rodz, ')')) from terc "
            "t1 where length(t1.pow)>0 and length(t1.gmi)>0 and t1.woj=:p1 and t1.pow=:p2 order by "
            "t1.nazwa"),
        {woj, pow});
}

QStringList PaLocalities(TDedicatedSession* s, const QString& woj, const QString& pow, const QString& gmi,
                         const QString& rodz)
{
    return s->GetQueryValuesAsList(
        QStringLiteral("select concat_ws(' - ', s1.nazwa, concat(' (',s1.sym, ')')) from simc s1 where  "
                       "s1.woj=:p1 and s1.pow=:p2 and s1.gmi=:p3 and s1.rodz_gmi=:p4 order by s1.nazwa"),
        {woj, pow, gmi, rodz});
}

QStringList PaStreets(TDedicatedSession* s, const QString& simc, const QString& filter)
{
    // Matches a substring of the name. The filter's own % and _ are escaped, and an empty filter
    // lists every street of the locality.
    return s->GetQueryValuesAsList(
        QStringLiteral("select concat_ws(' - ', u1.nazwa, concat(' (',u1.sym_ul, ')')) from ulic u1 where "
                       "u1.sym=:p1 and u1.nazwa like :p2 order by u1.nazwa"),
        {simc, QLatin1Char('%') + EscapeLikeText(filter) + QLatin1Char('%')});
}

QStringList PaPointNumbers(TDedicatedSession* s, const QString& simc, const QString& ulic)
{
    return s->GetQueryValuesAsList(QStringLiteral("select p1.nr_porzadkowy from pa p1 where p1.simc=:p1 and "
                                                  "p1.ulic=:p2 order by p1.nr_porzadkowy "),
                                   {simc.toLongLong(), ulic.toLongLong()});
}

int PaCountByTerc(TDedicatedSession* s, const QString& tercPrefix)
{
    // A full seven-character code is compared exactly.
    if (tercPrefix.size() >= 7)
        return s->GetQueryValueAsInteger(
            QStringLiteral("select count(1) from PaDodane where 1=1  and PA_TERC=:p1"),
            {tercPrefix.toLongLong()});
    // A shorter prefix becomes a numeric range padded with 0s and 9s. For example, "02" gives
    // 200000 to 299999, which also covers codes stored without their leading zero.
    const QString pad = QString(7 - tercPrefix.size(), QLatin1Char('0'));
    const QString top = QString(7 - tercPrefix.size(), QLatin1Char('9'));
    return s->GetQueryValueAsInteger(
        QStringLiteral("select count(1) from PaDodane where 1=1  and PA_TERC>=:p1 and PA_TERC<=:p2 "),
        {(tercPrefix + pad).toLongLong(), (tercPrefix + top).toLongLong()});
}

int PaCountBySimc(TDedicatedSession* s, const QString& simc)
{
    return s->GetQueryValueAsInteger(
        QStringLiteral("select count(1) from PaDodane where 1=1  and PA_SIMC=:p1"), {simc.toLongLong()});
}

QString PaGroupedNumber(qint64 n)
{
    // Grouping works on the absolute value from the right: 1234567 gets a blank at 4 and then at
    // 1, giving "1 234 567", and -1234 gives "-1 234".
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString PaSummaryText(TDedicatedSession* s)
{
    QString text =
        QStringLiteral("Ilość PA w bazie: ") +
        PaGroupedNumber(s->GetQueryValueAsInteger(QStringLiteral("select count(1) from PaDodane")));
    // Each wholesale table is mentioned only when it holds rows.
    const std::pair<const char*, const char*> twins[] = {{"PaDodaneTauron", " w Tauron-BSA"},
                                                         {"PaDodaneFiberhost", " w Fiberhost-BSA"},
                                                         {"PaDodaneNexera", " w Nexera-BSA"}};
    for (const auto& [table, label] : twins) {
        const int n =
            s->GetQueryValueAsInteger(QStringLiteral("select count(1) from ") + QLatin1String(table));
        if (n > 0) text += QStringLiteral("   +") + PaGroupedNumber(n) + QLatin1String(label);
    }
    return text;
}

void PaClearTable(TDedicatedSession* s, const QString& table)
{
    static const QStringList known{QStringLiteral("PaDodane"), QStringLiteral("PaDodaneTauron"),
                                   QStringLiteral("PaDodaneFiberhost"), QStringLiteral("PaDodaneNexera")};
    // Only the four known tables can be emptied; any other name does nothing. The name goes into
    // the statement text unbound.
    if (!known.contains(table)) return;
    s->ExecQuery(QStringLiteral("delete from ") + table);
}
