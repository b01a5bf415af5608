#include "registers/SiisDane.h"

#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"

#include <QStringList>
#include <memory>

namespace {

// From character 21 of the locality line up to the first "|".
QString siisTerSql(const QString& p)
{
    return QStringLiteral("substring_index(substring(%1_TER_JST, 21), '|', 1)").arg(p);
}

// Item n (from 1) of the comma-separated names, trimmed; empty when the text has fewer.
QString siisTerItemSql(const QString& p, int n)
{
    const QString t = siisTerSql(p);
    if (n == 1) return QStringLiteral("trim(substring_index(%1, ',', 1))").arg(t);
    return QStringLiteral("if(char_length(%1) - char_length(replace(%1, ',', '')) >= %2, "
                          "trim(substring_index(substring_index(%1, ',', %3), ',', -1)), '')")
        .arg(t)
        .arg(n - 1)
        .arg(n);
}

// The derived address columns: table alias and the columns' prefix ("u.", "U").
QString siisAddressColumnsSql(const QString& alias, const QString& p)
{
    const QString c = alias + p;
    return QStringLiteral("%1 as %2_Ter, %3 as %2_TER_Miejscowosc, %4 as %2_TER_Wojewodztwo, "
                          "%5 as %2_TER_Powiat, %6 as %2_TER_Gmina, trim(substring(%7_TER_SYM_UL, 9)) as "
                          "%2_TER_Ulica")
        .arg(siisTerSql(c), p, siisTerItemSql(c, 1), siisTerItemSql(c, 2), siisTerItemSql(c, 3),
             siisTerItemSql(c, 4), c);
}

// The table's columns as alias.column, leaving out the stored ones that a
// derived column replaces (Wezly keeps a commune name W_TER_GMINA).
QString siisBaseColumns(TDedicatedSession* s, const QString& table, const QString& alias,
                        const QStringList& derived)
{
    QStringList out;
    for (const QString& c : s->GetQueryValuesAsList(
             QStringLiteral(
                 "select column_name from information_schema.columns where table_schema=database() "
                 "and table_name=:p1 order by ordinal_position"),
             {table})) {
        if (derived.contains(c, Qt::CaseInsensitive)) continue;
        out << alias + QLatin1Char('.') + c;
    }
    return out.join(QStringLiteral(", "));
}

QStringList siisDerivedNames(const QString& p)
{
    QStringList names;
    for (const char* n : {"_Ter", "_TER_Miejscowosc", "_TER_Wojewodztwo", "_TER_Powiat", "_TER_Gmina",
                          "_TER_Ulica", "_SIIS_IDBUDYNKU", "_SIIS_IDGRUPYUSLUG"})
        names << p + QLatin1String(n);
    return names;
}

const char* const kSiisSubscriberHouse = "if(u.U_CZYINNALOKALIZACJA=1, u.U_LOK_NRDOMU, u.U_ADR_NRDOMU)";

} // namespace

QString SiisAddressColumnsSql(const QString& alias, const QString& prefix)
{
    return siisAddressColumnsSql(alias, prefix);
}

QString SiisActiveSql(const QString& p1, const QString& p2)
{
    return QStringLiteral("if(u.U_DATAAKTYWACJI='0000-00-00' or u.U_DATAAKTYWACJI>%1 or "
                          "(u.U_DATADEAKTYWACJI<>'0000-00-00' and u.U_DATADEAKTYWACJI<=%2), '0', '1')")
        .arg(p1, p2);
}

QString SiisIdentifierSql(const QString& kind, const QString& p, const QString& houseNumberSql)
{
    // A missing part is skipped with its separator (concat_ws skips NULL).
    return QStringLiteral("lower(replace(concat_ws('_', '%1', nullif(left(%2_TER_JST, 7), ''), "
                          "nullif(%2_TER_SYM, ''), nullif(left(%2_TER_SYM_UL, 5), ''), nullif(%3, '')), '-', "
                          "'_'))")
        .arg(kind, p, houseNumberSql);
}

void CreateSiisDerivedSets(TDedicatedSession* s, const QDate& reportDate, const TSiisProgress& progress)
{
    DropSiisDerivedSets(s);
    const QString date = reportDate.toString(QStringLiteral("yyyy-MM-dd"));

    // Nodes with their first interface group. A node without one (a cable
    // joint) is still a node of the file: the links that end there name it.
    s->ExecQuery(
        QStringLiteral("create temporary table vSiisWezly (index (W_INDEX), index (W_SIIS_IDBUDYNKU(100)), "
                       "index (W_SIIS_IDGRUPYUSLUG(100))) select ") +
        siisBaseColumns(s, QStringLiteral("Wezly"), QStringLiteral("w"),
                        siisDerivedNames(QStringLiteral("W"))) +
        QStringLiteral(", g.*, ") + siisAddressColumnsSql(QStringLiteral("w."), QStringLiteral("W")) +
        QStringLiteral(", ") +
        SiisIdentifierSql(QStringLiteral("ZS"), QStringLiteral("w.W"), QStringLiteral("w.W_ADR_NRDOMU")) +
        QStringLiteral(" as W_SIIS_IDBUDYNKU, ") +
        SiisIdentifierSql(QStringLiteral("U"), QStringLiteral("w.W"), QStringLiteral("w.W_ADR_NRDOMU")) +
        QStringLiteral(
            " as W_SIIS_IDGRUPYUSLUG from Wezly w left join GrupyInterfejsow g on g.GIF_INDEX=(select "
            "min(g2.GIF_INDEX) from GrupyInterfejsow g2 where g2.GIF_INDEXWEZLA=w.W_INDEX) where "
            "char_length(w.W_TER_SYM_UL)>4 and w.W_TYPREKORDU<>'' order by w.W_INDEX"));

    // Subscribers with a device, matched to TERYT, active at the date, with a
    // bandwidth and a node. The node comes from the first of the subscriber's
    // devices that hangs on an infrastructure device; a flexibility point is
    // no node of the file, so its subscribers count at the node above it.
    // They go straight into the set of the service counts: a copy of them
    // was a fifth of the report's time.
    const QString house = QLatin1String(kSiisSubscriberHouse);
    s->ExecQuery(
        // No keys: the sections read the set by scans, sorts and one
        // materialized lookup, and the keys took a third of the statement.
        QStringLiteral("create temporary table vSiisUslugi select ") +
            // The subscriber columns the sections read, not all of them. The TERYT names are
            // split out of U_TER_JST by section ZS for the rows it writes: in SQL they were half
            // of this statement's time.
            QStringLiteral("u.U_INDEX, u.U_CZYFIRMA, u.U_TER_JST, u.U_TER_SYM, u.U_TER_SYM_UL, "
                           "u.U_CZYINNALOKALIZACJA, u.U_LOK_ULICA, u.U_ADR_ULICA, u.U_LOK_NRDOMU, "
                           "u.U_ADR_NRDOMU, u.U_LOK_KOD, u.U_ADR_KOD, ") +
            QStringLiteral(
                "if(w.W_TYPREKORDU='PE' and wp.W_INDEX is not null, wp.W_INDEX, "
                "i.INF_INDEXWEZLA) as U_SIIS_INDEXWEZLA, if(w.W_TYPREKORDU='PE' and wp.W_INDEX is not null, "
                "wp.W_IDENTYFIKATOR, w.W_IDENTYFIKATOR) as U_SIIS_IDWEZLA, g.GIF_MEDIUM as U_SIIS_MEDIUM, "
                "g.GIF_TECHNOLOGIA as "
                "U_SIIS_TECHNOLOGIA, g.GIF_MAXDOWN as U_SIIS_MAXDOWN, g.GIF_MAXUP as U_SIIS_MAXUP, ") +
            SiisActiveSql(QStringLiteral(":p1"), QStringLiteral(":p2")) +
            QStringLiteral(
                " as U_Aktywny, if(u.U_PASMODOWNLOADDZIEN<>0, u.U_PASMODOWNLOADDZIEN, m.SIIS_PASMO) as "
                "U_Pasmo, ") +
            SiisIdentifierSql(QStringLiteral("ZS"), QStringLiteral("u.U"), house) +
            QStringLiteral(" as U_SIIS_IDBUDYNKU, ") +
            SiisIdentifierSql(QStringLiteral("U"), QStringLiteral("u.U"), house) +
            QStringLiteral(
                " as U_SIIS_IDGRUPYUSLUG from Userdb u join (select M_INDEXUSER, "
                "min(if(M_INDEXMIEJSCEPODLACZENIA>0, "
                "M_INDEX, null)) as SIIS_MAC, round(avg(if(M_PASMODOWNLOADDZIEN>0, M_PASMODOWNLOADDZIEN, "
                "null))) "
                "as SIIS_PASMO from Mac group by M_INDEXUSER) m on m.M_INDEXUSER=u.U_INDEX left join Mac mc "
                "on "
                "mc.M_INDEX=m.SIIS_MAC left join Infrastruktura i on "
                "i.INF_INDEX=mc.M_INDEXMIEJSCEPODLACZENIA "
                "left join GrupyInterfejsow g on g.GIF_INDEX=i.INF_INDEXGRINTERFEJSOW left join Wezly w on "
                "w.W_INDEX=i.INF_INDEXWEZLA left join Wezly wp on wp.W_INDEX=w.W_INDEXWEZLANADRZEDNEGO where "
                "char_length(u.U_TER_SYM_UL)>4 having U_SIIS_INDEXWEZLA>0 "
                "and "
                "U_Aktywny='1' and U_Pasmo>0 order by u.U_INDEX"),
        {date, date});

    // A subscriber's record names its node: one the file does not report
    // would be a reference to nothing, so its subscribers are left out and
    // the node is named for the office to mend.
    const QSet<int> reported = SiisReportedNodes(s);
    std::unique_ptr<TQuery> q = s->OpenQuery(QStringLiteral(
        "select U_SIIS_INDEXWEZLA, count(*) as N from vSiisUslugi group by U_SIIS_INDEXWEZLA order by 1"));
    QStringList leftOut;
    for (q->First(); !q->Eof(); q->Next()) {
        const int node = q->FieldByName(QStringLiteral("U_SIIS_INDEXWEZLA"))->AsInteger();
        if (reported.contains(node)) continue;
        leftOut << QString::number(node);
        if (progress)
            progress(QStringLiteral("ZS, U: pominięto abonentów węzła \"%1\" (%2): %3")
                         .arg(s->GetQueryValueAsString(
                             QStringLiteral("select W_IDENTYFIKATOR from Wezly where W_INDEX=:p1"), {node}))
                         .arg(q->FieldByName(QStringLiteral("N"))->AsInteger())
                         .arg(SiisUnreportedReason(s, node)));
    }
    q.reset();
    if (!leftOut.isEmpty())
        s->ExecQuery(QStringLiteral("delete from vSiisUslugi where U_SIIS_INDEXWEZLA in (") +
                     leftOut.join(QLatin1Char(',')) + QLatin1Char(')'));

    // Section U is written only when some subscriber lives outside the
    // buildings that house a node with an interface group (those are
    // reported through the node); vSiis holds the first such subscriber,
    // told by its whole building identifier before the cut below.
    s->ExecQuery(QStringLiteral(
        "create temporary table vSiis select U_INDEX, U_SIIS_IDWEZLA, U_TER_SYM_UL from vSiisUslugi where "
        "length(U_SIIS_IDWEZLA)>0 and length(U_TER_SYM_UL)>4 and U_SIIS_IDBUDYNKU not in (select "
        "W_SIIS_IDBUDYNKU from vSiisWezly where GIF_INDEX is not null) order by U_INDEX limit 1"));
    // The service counts see every building; their identifiers are cut as the file takes them.
    s->ExecQuery(QStringLiteral(
        "update vSiisUslugi set U_SIIS_IDBUDYNKU=left(U_SIIS_IDBUDYNKU, 100), "
        "U_SIIS_IDGRUPYUSLUG=left(U_SIIS_IDGRUPYUSLUG, 100) where char_length(U_SIIS_IDBUDYNKU)>100 or "
        "char_length(U_SIIS_IDGRUPYUSLUG)>100"));
}

void DropSiisDerivedSets(TDedicatedSession* s) noexcept
{
    for (const char* t : {"vSiis", "vSiisWezly", "vSiisUslugi"}) {
        try {
            // TEMPORARY: a table or view of that name in the shared schema stays.
            s->ExecQuery(QStringLiteral("drop temporary table if exists ") + QLatin1String(t));
        } catch (...) {
        }
    }
}

TSiisDerivedSets::TSiisDerivedSets(TDedicatedSession* s, const QDate& reportDate,
                                   const TSiisProgress& progress)
    : m_session(s)
{
    try {
        CreateSiisDerivedSets(s, reportDate, progress);
    } catch (...) {
        DropSiisDerivedSets(s);
        throw;
    }
}

QSet<int> SiisReportedNodes(TDedicatedSession* s)
{
    QSet<int> out;
    for (const QString& id : s->GetQueryValuesAsList(
             QStringLiteral("select W_INDEX from vSiisWezly where W_TYPREKORDU='WW' or W_TYPREKORDU='WO'")))
        out.insert(id.toInt());
    return out;
}

QString SiisUnreportedReason(TDedicatedSession* s, int wIndex)
{
    std::unique_ptr<TQuery> q = s->OpenQuery(
        QStringLiteral("select W_TYPREKORDU, W_TER_SYM_UL from Wezly where W_INDEX=:p1"), {wIndex});
    if (q->IsEmpty()) return QStringLiteral("węzeł nie istnieje");
    const QString type = q->FieldByName(col::W_TYPREKORDU)->AsString();
    if (type == QLatin1String("PE"))
        return QStringLiteral("punkt elastyczności nie jest węzłem raportu SIIS");
    if (type == QLatin1String("PO")) return QStringLiteral("podmiot obcy nie jest węzłem");
    if (type != QLatin1String("WW") && type != QLatin1String("WO"))
        return QStringLiteral("rekord rodzaju \"%1\" nie jest węzłem").arg(type);
    if (q->FieldByName(col::W_TER_SYM_UL)->AsString().size() <= 4)
        return QStringLiteral("adres węzła nie jest uzgodniony z TERYT");
    return QStringLiteral("węzeł nie trafił do raportu");
}

TSiisDerivedSets::~TSiisDerivedSets()
{
    DropSiisDerivedSets(m_session);
}
