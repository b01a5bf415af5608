#include "registers/PunktyAdresoweSzkic.h"

#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"

namespace {

const char* const kTables[] = {"PaDodane", "PaDodaneTauron", "PaDodaneFiberhost", "PaDodaneNexera"};

QString hold(const QString& table)
{
    return QStringLiteral("szkic_") + table;
}

// Keys of added rows that another workstation used meanwhile.
QString taken(const QString& table)
{
    return QStringLiteral("szkic_") + table + QStringLiteral("_zajete");
}

QString before(const QString& table)
{
    return QStringLiteral("szkic_") + table + QStringLiteral("_przed");
}

} // namespace

TPaDraft::TPaDraft(TDedicatedSession* s) : m_s(s)
{
    dropAll();
    try {
        // What the window opens: the check at "Zapisz" compares against it.
        for (const char* t : kTables)
            m_s->ExecQuery(
                QStringLiteral("create temporary table %1 (primary key (PA_INDEX)) select * from %2")
                    .arg(before(QLatin1String(t)), QLatin1String(t)));
        m_shadowing = true; // a copy made before a failure goes too
        for (const char* t : kTables) {
            shadow(QLatin1String(t));
            m_s->ExecQuery(QStringLiteral("insert into %1 select * from %2")
                               .arg(QLatin1String(t), before(QLatin1String(t))));
        }
    } catch (...) {
        dropAll();
        throw;
    }
}

TPaDraft::~TPaDraft()
{
    dropAll();
}

void TPaDraft::shadow(const QString& table)
{
    // The table's own definition under its own name: the temporary table
    // hides the shared one from this session only, and its keys go on from
    // the table's.
    QString ddl = m_s->OpenQuery(QStringLiteral("show create table %1").arg(table))->Fields(1)->AsString();
    if (!ddl.startsWith(QLatin1String("CREATE TABLE")))
        throw EDatabaseError(
            QStringLiteral("Nie można przygotować edycji punktów adresowych (%1).").arg(table));
    ddl.replace(0, 12, QStringLiteral("CREATE TEMPORARY TABLE"));
    m_s->ExecQueryNoParamCheck(ddl);
}

void TPaDraft::dropAll() noexcept
{
    try {
        // "temporary": only the copies, never the shared tables.
        for (const char* t : kTables) {
            QStringList names{hold(QLatin1String(t)), before(QLatin1String(t)), taken(QLatin1String(t))};
            if (m_shadowing) names << QLatin1String(t);
            for (const QString& name : names)
                m_s->ExecQuery(QStringLiteral("drop temporary table if exists %1").arg(name));
        }
    } catch (...) {
        // The copies go with the connection at the latest.
    }
    m_shadowing = false;
}

void TPaDraft::EndEditing()
{
    if (!m_shadowing) return;
    for (const char* t : kTables) {
        const QString table = QLatin1String(t);
        m_s->ExecQuery(QStringLiteral("create temporary table %1 (primary key (PA_INDEX)) select * from %2")
                           .arg(hold(table), table));
        m_s->ExecQuery(QStringLiteral("drop temporary table %1").arg(table));
    }
    m_shadowing = false;
}

namespace {

// Byte for byte: the text columns' collation ignores case, and a point
// differing only in case is still another point.
QString same(const QStringList& columns, const char* a, const char* b)
{
    QStringList out;
    for (const QString& c : columns)
        out << QStringLiteral("binary %1.%3<=>binary %2.%3").arg(QLatin1String(a), QLatin1String(b), c);
    return out.join(QStringLiteral(" and "));
}

} // namespace

QStringList TPaDraft::conflicts(const QString& table)
{
    const QStringList columns =
        m_s->OpenQuery(QStringLiteral("select * from %1 limit 0").arg(before(table)))->FieldNames();
    // Rows the window removed or replaced, held until the commit.
    const QString removed = QStringLiteral("from %1 o left join %2 h on h.PA_INDEX=o.PA_INDEX and %3 ")
                                .arg(before(table), hold(table), same(columns, "h", "o"));
    m_s->OpenQuery(
        QStringLiteral("select r.PA_INDEX ") + removed +
        QStringLiteral("join %1 r on r.PA_INDEX=o.PA_INDEX where h.PA_INDEX is null for update").arg(table));
    QStringList out;
    auto changed = m_s->OpenQuery(
        QStringLiteral("select o.PA_INDEX, o.PA_IDZASIEGU ") + removed +
        QStringLiteral("left join %1 r on r.PA_INDEX=o.PA_INDEX and %2 where h.PA_INDEX is null and "
                       "r.PA_INDEX is null order by o.PA_INDEX")
            .arg(table, same(columns, "r", "o")));
    for (; !changed->Eof(); changed->Next()) {
        const QString id = changed->Fields(1)->AsString().trimmed();
        out << (id.isEmpty() ? QStringLiteral("%1 ID=%2").arg(table).arg(changed->Fields(0)->AsInteger())
                             : QStringLiteral("%1 %2").arg(table, id));
    }
    return out;
}

void TPaDraft::Write()
{
    if (m_shadowing) throw std::logic_error("the coverage points are still being edited");
    QStringList refused;
    for (const char* t : kTables)
        refused << conflicts(QLatin1String(t));
    if (!refused.isEmpty()) {
        constexpr int kShown = 10;
        QString names = refused.mid(0, kShown).join(QStringLiteral(", "));
        if (refused.size() > kShown) names += QStringLiteral(" i %1 innych").arg(refused.size() - kShown);
        throw EDatabaseError(
            QStringLiteral(
                "Punktów adresowych nie zapisano: w czasie edycji na innym stanowisku zmieniono lub "
                "usunięto punkty adresowe, które ta edycja usuwa lub zastępuje (%1). Nic nie zostało "
                "zapisane; otwórz okno ponownie.")
                .arg(names));
    }
    for (const char* t : kTables) {
        const QString table = QLatin1String(t);
        const QStringList columns =
            m_s->OpenQuery(QStringLiteral("select * from %1 limit 0").arg(before(table)))->FieldNames();
        m_s->ExecQuery(
            QStringLiteral("delete r from %1 r join %2 o on o.PA_INDEX=r.PA_INDEX left join %3 h on "
                           "h.PA_INDEX=o.PA_INDEX and %4 where h.PA_INDEX is null")
                .arg(table, before(table), hold(table), same(columns, "h", "o")));
        // A row the window added keeps its key unless another workstation
        // added a row under it meanwhile; then it takes the next one.
        const QString added =
            QStringLiteral("from %1 n left join %2 o on o.PA_INDEX=n.PA_INDEX and %3 left "
                           "join %4 r on r.PA_INDEX=n.PA_INDEX where o.PA_INDEX is null and ")
                .arg(hold(table), before(table), same(columns, "n", "o"), table);
        QStringList values;
        for (const QString& c : columns)
            values << (c == QLatin1String("PA_INDEX") ? QStringLiteral("null") : QStringLiteral("n.") + c);
        const QString list = columns.join(QStringLiteral(", "));
        m_s->ExecQuery(QStringLiteral("create temporary table %1 select n.PA_INDEX ").arg(taken(table)) +
                       added + QStringLiteral("r.PA_INDEX is not null"));
        m_s->ExecQuery(QStringLiteral("insert into %1 (%2) select n.%3 ")
                           .arg(table, list, columns.join(QStringLiteral(", n."))) +
                       added + QStringLiteral("r.PA_INDEX is null"));
        m_s->ExecQuery(QStringLiteral("insert into %1 (%2) select %3 from %4 n where n.PA_INDEX in (select "
                                      "PA_INDEX from %5) order by n.PA_INDEX")
                           .arg(table, list, values.join(QStringLiteral(", ")), hold(table), taken(table)));
    }
    // A point another workstation added meanwhile under the same range
    // identifier: the later row stays, as within one window.
    m_s->ExecQuery(QStringLiteral("delete t1 from PaDodane t2 straight_join PaDodane t1 on "
                                  "t1.PA_IDZASIEGU=t2.PA_IDZASIEGU and t1.PA_INDEX<t2.PA_INDEX where "
                                  "t2.PA_IDZASIEGU in (select PA_IDZASIEGU from %1)")
                       .arg(hold(QStringLiteral("PaDodane"))));
}
