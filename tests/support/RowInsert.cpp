#include "tests/support/RowInsert.h"

#include "tests/support/LedgerCheck.h"

#include <QStringList>

namespace {

// Tables whose rows make a subscriber's balance, with their key and
// subscriber columns.
struct TMoneyTable
{
    const char* table;
    const char* key;
    const char* user;
};

const TMoneyTable kMoneyTables[] = {
    {"Fv", "FV_INDEX", "FV_INDEXUSER"},
    {"Fvk", "FVK_INDEX", "FVK_INDEXUSER"},
    {"Pz", "PZ_INDEX", "PZ_INDEXUSER"},
    {"Oplaty", "O_INDEX", "O_INDEXUSER"},
};

} // namespace

void NotePlantedRow(TDedicatedSession* session, const QString& table, const QStringList& columns, int id)
{
    if (table == QLatin1String("Userdb")) {
        // A subscriber given a stored balance, arrears or days overdue.
        for (const char* column : {"U_SALDO", "U_SALDOZALEGLE", "U_MAXZALEGLOSC"})
            if (columns.contains(QLatin1String(column), Qt::CaseInsensitive)) {
                PlantedMoneyOf(id);
                return;
            }
        return;
    }
    for (const TMoneyTable& t : kMoneyTables)
        if (table == QLatin1String(t.table)) {
            PlantedMoneyOf(session->GetQueryValueAsInteger(
                QStringLiteral("select %1 from %2 where %3=:p1")
                    .arg(QLatin1String(t.user), QLatin1String(t.table), QLatin1String(t.key)),
                {id}));
            return;
        }
}

int InsertRow(TDedicatedSession* session, const char* table, const TRowValues& values)
{
    QStringList sets;
    QStringList columns;
    TArgs args;
    for (const auto& [name, value] : values) {
        sets << QStringLiteral("%1=:p%2").arg(QLatin1String(name)).arg(sets.size() + 1);
        columns << QLatin1String(name);
        args.push_back(value);
    }
    session->ExecQuery(QStringLiteral("insert into %1 set ").arg(QLatin1String(table)) +
                           sets.join(QStringLiteral(", ")),
                       args);
    const int id = int(session->LastInsertId());
    NotePlantedRow(session, QLatin1String(table), columns, id);
    return id;
}
