/*
 * Builds the main device grid's SQL from the filter. A WHERE clause is assembled from search,
 * group, node, state and flag clauses, and an ORDER BY from the sort state. Both are appended to
 * vInfrastruktura left-joined with PingInfra, and the search phrase and status are bound through
 * Args rather than spliced into the text. The file also steps the grid's title-click sort cycle
 * and derives each row's font and background colours, monitoring icon and status picture from the
 * row's flags.
 */
#include "network/GlownyInfraQuery.h"

#include "core/Columns.h"
#include "core/Funkcje.h"
#include "core/GlownyUserQuery.h"
#include "core/NetworkHelpers.h"

QString MainInfraWhere;

namespace {

// The clause of one node column holding (show) or not holding (exclude) the ids.
QString NodeClause(const QList<int>& ids, bool showMode)
{
    // With ids {3, 7}, show mode gives " (col=3 OR col=7) " and exclude mode " (col<>3 AND col<>7)
    // ". The caller passes only non-empty lists.
    QStringList idTexts;
    for (int id : ids)
        idTexts << QString::number(id);
    const QString col = col::INF_INDEXWEZLA;
    const QString cond =
        showMode
            ? QStringLiteral(" (") + col + QLatin1Char('=') +
                  idTexts.join(QStringLiteral(" OR ") + col + QLatin1Char('=')) + QStringLiteral(") ")
            : QStringLiteral(" (") + col + QStringLiteral("<>") +
                  idTexts.join(QStringLiteral(" AND ") + col + QStringLiteral("<>")) + QStringLiteral(") ");
    return QStringLiteral(" AND(  ") + cond + QStringLiteral("  )") + kCrLf;
}

} // namespace

QStringList InfraSearchExpressions()
{
    // INF_MAC and INF_MAC2 appear twice. BuildInfraQuery matches positions 4 and 5 (the second
    // pair) against the formatted MAC and all others against the plain phrase, so this order must
    // be kept.
    return {col::INF_FUNKCJA,
            col::PI_STATUS,
            col::INF_MAC,
            col::INF_MAC2,
            col::INF_MAC,
            col::INF_MAC2,
            col::INF_IP,
            col::INF_LOGIN,
            col::INF_PUBIP,
            col::INF_TERMINARZOPIS,
            col::INF_UWAGI,
            DateLike(col::INF_DATADODANIADOBAZY),
            DateLike(col::INF_TERMINARZDATA),
            col::INF_NAZWA};
}

QStringList InfraStatuses()
{
    return {QStringLiteral("Down"), QStringLiteral("Up"), QStringLiteral("U?"), QStringLiteral("Skip"),
            QStringLiteral("Err")};
}

void InfraGridTitleClick(TInfraSort& sort, int columnIndex, const QString& field)
{
    // Clicking the column already sorted steps Order 1→2→0→1, and any other column starts at 1.
    // The IP column sorts on its four parts, so a stored first field of INF_IP1 is compared as
    // INF_IP.
    sort.Column = columnIndex;
    QString first = sort.Fields[0];
    if (first == col::INF_IP1) first = col::INF_IP;
    if (first.compare(field, Qt::CaseInsensitive) == 0) {
        sort.Order = sort.Order == 1 ? 2 : sort.Order == 2 ? 0 : 1;
    } else {
        sort.Order = 1;
    }
    if (field == col::INF_IP)
        sort.Fields = {col::INF_IP1, col::INF_IP2, col::INF_IP3, col::INF_IP4};
    else
        sort.Fields = {field, QString(), QString(), QString()};
}

TInfraQuery BuildInfraQuery(const TInfraFilter& f)
{
    TInfraQuery out;
    TArgs& args = out.Args;
    // (1=1) lets every later clause begin with AND.
    QString where = QStringLiteral(" WHERE (1=1) ");

    if (!f.Search.isEmpty()) {
        // Include mode ORs the LIKEs, so any match keeps a device. Exclude mode ANDs the NOT
        // LIKEs, so a device stays only when no expression contains the phrase.
        const QString j = f.ExcludePhrase ? QStringLiteral("AND") : QStringLiteral("OR");
        const QString n = f.ExcludePhrase ? QStringLiteral("NOT") : QString();
        const QString phrase = LikePattern(f.Search);
        // A MAC typed without separators also finds devices stored with them.
        const QString mac = LikePattern(FormatMacAddress(f.Search, f.SeparatorMAC, f.LiteryMAC));
        const QStringList exprs = InfraSearchExpressions();
        for (int i = 0; i < exprs.size(); ++i) {
            // Each expression binds its own argument, so the phrase is bound once per expression,
            // 14 times in all.
            const QString pattern = BindArg(args, i == 4 || i == 5 ? mac : phrase);
            // NOT LIKE on NULL (no ping row, a zero date) is not true: count
            // an empty value as "does not contain" so such devices stay.
            const QString expr =
                f.ExcludePhrase ? QStringLiteral("coalesce(") + exprs[i] + QStringLiteral(", '')") : exprs[i];
            // The first expression opens with "( (" and the last closes with ") )", so the whole
            // search forms one parenthesised term ANDed with the other clauses.
            if (i == 0) {
                where += QStringLiteral(" AND ( (") + expr + QLatin1Char(' ') + n + QStringLiteral(" LIKE ") +
                         pattern + QStringLiteral(") ") + kCrLf;
                continue;
            }
            where += QLatin1Char(' ') + j + QStringLiteral(" (") + expr + QLatin1Char(' ') + n +
                     QStringLiteral(" LIKE ") + pattern +
                     (i + 1 == exprs.size() ? QStringLiteral(") )") : QStringLiteral(")")) + kCrLf;
        }
    }

    if (!f.GroupIds.isEmpty())
        where += GroupSlotsClause(QStringLiteral("INF_GRUPA"), f.GroupIds, f.GroupShowMode);
    if (!f.NodeIds.isEmpty()) where += NodeClause(f.NodeIds, f.NodeShowMode);

    // State 1 keeps only devices that are not suspended and 2 only suspended ones; any other value
    // keeps both.
    if (f.State == 1) where += QStringLiteral(" AND ( INF_CZYZAWIESZONE = 0 ) ") + kCrLf;
    if (f.State == 2) where += QStringLiteral(" AND ( INF_CZYZAWIESZONE = 1 ) ") + kCrLf;
    if (f.BezIpLubMac) where += QStringLiteral(" AND ( (INF_IP = '') OR (INF_MAC = '') ) ") + kCrLf;
    if (f.Terminarz) where += QStringLiteral(" AND ( INF_TERMINARZDATA > 0 ) ") + kCrLf;
    if (f.ZeStatusem)
        where +=
            QStringLiteral(" AND ( PI_STATUS = ") + BindArg(args, f.Status) + QStringLiteral(") ") + kCrLf;
    if (f.Monitoring) where += QStringLiteral(" AND ( INF_DODAJDOMONITORINGU = 1 ) ") + kCrLf;
    if (f.Zapasowe) where += QStringLiteral(" AND ( INF_ZAPASOWE = 1 ) ") + kCrLf;

    // When SortOrderParts returns nothing, Order stays empty and the statement has no ORDER BY.
    const QStringList parts = SortOrderParts(f.Sort.Fields, f.Sort.Order);
    out.Order = parts.isEmpty() ? QString() : QStringLiteral(" order by ") + parts.join(QStringLiteral(", "));
    out.Where = where;
    out.Sql =
        QStringLiteral("select vInfrastruktura.*, PingInfra.* from vInfrastruktura left join PingInfra on "
                       "PI_INDEXINFRA=INF_INDEX ") +
        kCrLf + where + out.Order;
    return out;
}

QString InfraWhereText(const QStringList& ids)
{
    return QStringLiteral(" WHERE (1=1) AND INF_INDEX") + UserIdListText(ids);
}

TInfraRowLook InfraRowLook(const TInfraRowData& row)
{
    TInfraRowLook look;
    // Later tests override earlier ones, so a suspended device is grey whatever else holds, and a
    // marked one is red over the reserve colour.
    if (row.Zapasowe) look.Font = ColorFromTColor(1358406);
    if (row.Zaznaczone) look.Font = QColor(255, 0, 0);
    if (row.Zawieszone) look.Font = ColorFromTColor(0xC0C0C0);
    if (row.Status == QLatin1String("Err"))
        look.Background = BlendColors(ColorFromTColor(0x0080FF), Qt::white, 1, 2);
    return look;
}

TInfraMonitorIcon InfraMonitorIcon(const TInfraRowData& row)
{
    // A device that is not monitored, or is suspended, gets no icon. Otherwise the SMS flag picks
    // between the two monitoring icons.
    if (!row.Monitoring || row.Zawieszone) return TInfraMonitorIcon::None;
    return row.MonitoringSms ? TInfraMonitorIcon::MonitoringSms : TInfraMonitorIcon::Monitoring;
}

QString InfraStatusPicture(const TInfraRowData& row)
{
    // A passive device shows Skip whatever its status. Otherwise only Down, Up, Skip and Err give
    // a picture, so "U?" and unknown statuses give ''.
    if (row.Pasywne) return QStringLiteral("Skip");
    for (const QString& s :
         {QStringLiteral("Down"), QStringLiteral("Up"), QStringLiteral("Skip"), QStringLiteral("Err")})
        if (row.Status == s) return s;
    return QString();
}
