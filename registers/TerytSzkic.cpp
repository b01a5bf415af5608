/*
 * Keeps the TERYT matching's changes in two session-private temporary tables for each shared
 * address table (subscribers and nodes). One table is a "_przed" snapshot of the key, compared and
 * naming columns. The other is a working copy of the key and compared columns, which the matching
 * edits. Write first locks the shared rows whose working copy differs from the snapshot. It then
 * looks for such rows whose shared row has since been deleted or changed, and refuses with their
 * names; only when there are none does it update the shared rows from the working copy. The copies
 * are dropped at construction, after a failed construction and at destruction.
 */
#include "registers/TerytSzkic.h"

#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"

#include <vector>

namespace {

// One table the matching changes: its key, the columns it reads or writes
// (a change of any of them on another workstation refuses the write) and the
// columns that name a row in the refusal.
struct TCopied
{
    // The key's table is the shared table whose name the copies carry; the key is both copies'
    // primary key and joins all three tables.
    TDbColumn Key;
    std::vector<TDbColumn> Compared;
    std::vector<TDbColumn> Named;

    QString Table() const { return QLatin1String(Key.Table); }
    QString Work() const { return QStringLiteral("szkic_teryt_") + Table(); }
    QString Before() const { return Work() + QStringLiteral("_przed"); }
    // Lists the key, the compared columns, then any extra ones. The snapshot takes Named as extra,
    // so a refusal can still name a row that was deleted from the shared table.
    QString List(const std::vector<TDbColumn>& extra = {}) const
    {
        QStringList out{Key.Text()};
        for (const TDbColumn& c : Compared)
            out << c.Text();
        for (const TDbColumn& c : extra)
            out << c.Text();
        return out.join(QStringLiteral(", "));
    }
    // Rows a and b agree on every compared column (NULLs included), byte for
    // byte: the address columns' collation ignores case, and a rename of case
    // alone ("KUTNO" to the register's "Kutno") is a change to write.
    QString Same(const char* a, const char* b) const
    {
        // "<=>" is NULL-safe equality: two NULLs agree, and a NULL against a value differs.
        QStringList out;
        for (const TDbColumn& c : Compared)
            out << QStringLiteral("binary %1.%3<=>binary %2.%3")
                       .arg(QLatin1String(a), QLatin1String(b), c.Text());
        return QLatin1Char('(') + out.join(QStringLiteral(" and ")) + QLatin1Char(')');
    }
};

const TCopied& users()
{
    // The order of Named matters: userName reads the number, surname and first name as fields 1 to
    // 3.
    static const TCopied c{col::U_INDEX,
                           {col::U_CZYINNALOKALIZACJA, col::U_ADR_MIEJSCOWOSC, col::U_ADR_ULICA,
                            col::U_ADR_POCZTA, col::U_LOK_MIEJSCOWOSC, col::U_LOK_ULICA, col::U_LOK_POCZTA,
                            col::U_TER_JST, col::U_TER_SYM, col::U_TER_SYM_UL},
                           {col::U_NRKLIENTA, col::U_NAZWISKO, col::U_IMIE}};
    return c;
}

const TCopied& nodes()
{
    static const TCopied c{col::W_INDEX,
                           {col::W_TYPREKORDU, col::W_ADR_MIEJSCOWOSC, col::W_ADR_ULICA, col::W_TER_JST,
                            col::W_TER_SYM, col::W_TER_SYM_UL},
                           {col::W_IDENTYFIKATOR}};
    return c;
}

// How a refusal names a row: key, then the Named columns.
QString userName(const TQuery& q)
{
    const QString number = q.Fields(1)->AsString().trimmed();
    // Example: a number of "0" or blank gives "abonent ID=17", and "123" gives "abonent nr 123".
    // The surname and first name follow in parentheses when either is set.
    QString name = number.isEmpty() || number == QLatin1String("0")
                       ? QStringLiteral("abonent ID=%1").arg(q.Fields(0)->AsInteger())
                       : QStringLiteral("abonent nr %1").arg(number);
    const QString person =
        (q.Fields(2)->AsString().trimmed() + QLatin1Char(' ') + q.Fields(3)->AsString().trimmed()).trimmed();
    if (!person.isEmpty()) name += QStringLiteral(" (%1)").arg(person);
    return name;
}

QString nodeName(const TQuery& q)
{
    const QString id = q.Fields(1)->AsString().trimmed();
    return id.isEmpty() ? QStringLiteral("węzeł ID=%1").arg(q.Fields(0)->AsInteger())
                        : QStringLiteral("węzeł %1").arg(id);
}

} // namespace

TTerytDraft::TTerytDraft(TDedicatedSession* s) : m_s(s)
{
    m_tables.Users = users().Work();
    m_tables.Nodes = nodes().Work();
    // Clears copies left on this connection by an earlier draft, because creating a temporary
    // table with an existing name fails.
    dropAll();
    try {
        for (const TCopied* c : {&users(), &nodes()}) {
            m_s->ExecQuery(QStringLiteral("create temporary table %1 (primary key (%2)) select %3 from %4")
                               .arg(c->Before(), c->Key.Text(), c->List(c->Named), c->Table()));
            // The working copy is taken from the snapshot, not the shared table, so both start
            // identical even if the shared table changes between the two statements.
            m_s->ExecQuery(QStringLiteral("create temporary table %1 (primary key (%2)) select %3 from %4")
                               .arg(c->Work(), c->Key.Text(), c->List(), c->Before()));
        }
    } catch (...) {
        dropAll();
        throw;
    }
}

TTerytDraft::~TTerytDraft()
{
    dropAll();
}

// Also called from the destructor, so nothing may escape it.
void TTerytDraft::dropAll() noexcept
{
    try {
        // "temporary": only the copies, never the shared tables.
        for (const TCopied* c : {&users(), &nodes()})
            for (const QString& name : {c->Work(), c->Before()})
                m_s->ExecQuery(QStringLiteral("drop temporary table if exists %1").arg(name));
    } catch (...) {
        // The copies go with the connection at the latest.
    }
}

QStringList TTerytDraft::conflicts()
{
    QStringList out;
    for (const TCopied* c : {&users(), &nodes()}) {
        const QString key = c->Key.Text();
        // A row counts as changed by the matching only when its working copy differs from the
        // snapshot; unchanged rows are neither locked nor checked.
        const QString changed = QStringLiteral("not ") + c->Same("d", "o");
        // The shared rows about to be written, held until the commit.
        m_s->OpenQuery(QStringLiteral("select r.%1 from %2 r join %3 d on d.%1=r.%1 join %4 o on o.%1=d.%1 "
                                      "where %5 for update")
                           .arg(key, c->Table(), c->Work(), c->Before(), changed));
        QStringList named;
        for (const TDbColumn& n : c->Named)
            named << QStringLiteral("o.") + n.Text();
        // The conflicts are changed rows whose shared row is gone (r is null) or no longer matches
        // the snapshot. They are read after the previous query locked the shared rows.
        auto q = m_s->OpenQuery(
            QStringLiteral("select o.%1, %2 from %3 o join %4 d on d.%1=o.%1 left join %5 r on r.%1=o.%1 "
                           "where %6 and (r.%1 is null or not %7) order by o.%1 for update")
                .arg(key, named.join(QStringLiteral(", ")), c->Before(), c->Work(), c->Table(), changed,
                     c->Same("r", "o")));
        for (; !q->Eof(); q->Next())
            out << (c == &users() ? userName(*q) : nodeName(*q));
    }
    return out;
}

int TTerytDraft::Write()
{
    const QStringList refused = conflicts();
    if (!refused.isEmpty()) {
        // Example: 13 refusals show the first 10 names followed by " i 3 innych".
        constexpr int kShown = 10;
        QString names = refused.mid(0, kShown).join(QStringLiteral(", "));
        if (refused.size() > kShown) names += QStringLiteral(" i %1 innych").arg(refused.size() - kShown);
        throw EDatabaseError(
            QStringLiteral("Uzgodnień TERYT nie zapisano: w czasie uzgadniania na innym stanowisku zmieniono "
                           "lub usunięto adresy, które uzgodnienie zmienia (%1). Nic nie zostało zapisane; "
                           "otwórz uzgadnianie ponownie.")
                .arg(names));
    }
    int written = 0;
    for (const TCopied* c : {&users(), &nodes()}) {
        QStringList set;
        for (const TDbColumn& column : c->Compared)
            set << QStringLiteral("r.%1=d.%1").arg(column.Text());
        // Only rows whose working copy differs from the snapshot are updated, and every compared
        // column is copied from the working copy. The affected counts of both tables are summed.
        written +=
            int(m_s->ExecQuery(QStringLiteral("update %1 r join %2 d on d.%3=r.%3 join %4 o on o.%3=d.%3 "
                                              "set %5 where not %6")
                                   .arg(c->Table(), c->Work(), c->Key.Text(), c->Before(),
                                        set.join(QStringLiteral(", ")), c->Same("d", "o")))
                    .RowsAffected);
    }
    return written;
}
