/*
 * Turns each upgrade step into SQL plus a condition read from the server, and runs a group of such
 * steps. The Schema* constructors fill a TSchemaStep with a When kind, the table, the column or
 * index name in object and, for shape checks, the expected shape. SchemaStepHasWork tests that
 * kind through SHOW TABLE STATUS, SHOW COLUMNS or SHOW INDEX. RunSchemaGroup works out from the
 * guard column whether the group is new, and skips it when no step has work. Otherwise it runs the
 * steps in order through SchemaExec, which adds each statement to SchemaStatementLog.
 */
#include "core/SchemaSteps.h"

#include "core/Query.h"

namespace {

// LIKE patterns: an underscore in a name must not match any character.
QString likeExact(const QString& name)
{
    // E.g. "UM_NUMER" becomes "UM\_NUMER". Backslashes are doubled first, so the escapes added
    // next are not escaped again.
    QString s = name;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('_'), QLatin1String("\\_"));
    s.replace(QLatin1Char('%'), QLatin1String("\\%"));
    return s;
}

QString cellText(TQuery& q, const char* field)
{
    TField* f = q.FindField(QString::fromLatin1(field));
    // A missing field or a NULL cell gives "null", so a NOT NULL column without a default shows
    // null as its Default in a shape. Other values are lower-cased, e.g. "NO" becomes "no".
    if (!f || f->IsNull()) return QStringLiteral("null");
    return QString::fromUtf8(f->AsBytes()).toLower();
}

} // namespace

bool SchemaTableExists(const QString& table)
{
    // The table name is LIKE-escaped, so a name with an underscore matches only itself.
    return !GlobalSession()
                ->GetQueryValueAsString(QStringLiteral("SHOW TABLE STATUS like :p1"), {likeExact(table)})
                .isEmpty();
}

bool SchemaColumnExists(const QString& table, const QString& column)
{
    return !GlobalSession()->IsQueryEmpty(QStringLiteral("SHOW COLUMNS FROM `%1` LIKE :p1").arg(table),
                                          {likeExact(column)});
}

bool SchemaIndexOnColumn(const QString& table, const QString& column)
{
    // Only indexes whose first column is column count, so an index over (A, B) answers for A but
    // not for B.
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("SHOW INDEX FROM `%1` WHERE Column_name = :p1 AND Seq_in_index = 1").arg(table),
        {column});
}

bool SchemaIndexNamed(const QString& table, const QString& name)
{
    return !GlobalSession()->IsQueryEmpty(
        QStringLiteral("SHOW INDEX FROM `%1` WHERE Key_name = :p1").arg(table), {name});
}

bool SchemaUniqueKeyOn(const QString& table, const QString& name, const QString& column)
{
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("SHOW INDEX FROM `%1` WHERE Key_name = :p1").arg(table), {name});
    // Every row of the key must be unique and on column, and there must be exactly one row. A
    // unique key over (a, b) gives two rows and fails; a name with no rows gives 0 and fails too.
    int parts = 0;
    for (; !q->Eof(); q->Next()) {
        ++parts;
        if (cellText(*q, "Non_unique") != QLatin1String("0") ||
            cellText(*q, "Column_name").compare(column, Qt::CaseInsensitive) != 0)
            return false;
    }
    return parts == 1;
}

void SchemaAddUniqueKey(const QString& table, const QString& name, const QString& column)
{
    // An index that already holds the name is dropped first, so the ADD does not clash with it.
    if (SchemaIndexNamed(table, name))
        SchemaExec(QStringLiteral("ALTER TABLE `%1` DROP INDEX `%2`").arg(table, name));
    SchemaExec(QStringLiteral("ALTER TABLE `%1` ADD UNIQUE KEY `%2` (`%3`)").arg(table, name, column));
}

QString SchemaColumnShape(const QString& table, const QString& column)
{
    auto q = GlobalSession()->OpenQuery(QStringLiteral("SHOW COLUMNS FROM `%1` LIKE :p1").arg(table),
                                        {likeExact(column)});
    // Empty when the column is missing, which SchemaStepHasWork reads as nothing to change.
    // Otherwise VARCHAR(50) NOT NULL default '64k' reads "varchar(50)|no|64k|".
    if (q->IsEmpty()) return QString();
    return cellText(*q, "Type") + QLatin1Char('|') + cellText(*q, "Null") + QLatin1Char('|') +
           cellText(*q, "Default") + QLatin1Char('|') + cellText(*q, "Extra");
}

QStringList& SchemaStatementLog()
{
    // Collects every statement sent through SchemaExec and SchemaExecNoParamCheck, in order;
    // nothing here clears it.
    static QStringList log;
    return log;
}

void SchemaExec(const QString& sql, const TArgs& args)
{
    // The statement is logged before it runs, so the log also holds a statement whose execution
    // fails.
    SchemaStatementLog().append(sql);
    GlobalSession()->ExecQuery(sql, args);
}

void SchemaExecNoParamCheck(const QString& sql)
{
    SchemaStatementLog().append(sql);
    GlobalSession()->ExecQueryNoParamCheck(sql);
}

TSchemaStep SchemaAdd(const QString& table, const QString& column, const QString& definition, TArgs args)
{
    TSchemaStep s;
    s.when = TSchemaStep::When::ColumnMissing;
    s.table = table;
    s.object = column;
    // The clause is kept apart from sql so RunSchemaGroup can join several additions to one table
    // into a single ALTER.
    s.clause = QStringLiteral("ADD `%1` %2").arg(column, definition);
    s.sql = QStringLiteral("ALTER TABLE `%1` ").arg(table) + s.clause;
    s.args = std::move(args);
    return s;
}

TSchemaStep SchemaModify(const QString& table, const QString& column, const QString& definition,
                         const QString& shape)
{
    TSchemaStep s;
    s.when = TSchemaStep::When::ShapeDiffers;
    s.table = table;
    s.object = column;
    s.shape = shape;
    s.sql = QStringLiteral("ALTER TABLE `%1` MODIFY `%2` %3").arg(table, column, definition);
    return s;
}

TSchemaStep SchemaChange(const QString& table, const QString& column, const QString& definition,
                         const QString& shape)
{
    TSchemaStep s = SchemaModify(table, column, definition, shape);
    // Keeps the ShapeDiffers kind and the shape from SchemaModify and replaces only the SQL.
    s.sql = QStringLiteral("ALTER TABLE `%1` CHANGE `%2` `%2` %3").arg(table, column, definition);
    return s;
}

TSchemaStep SchemaDropColumn(const QString& table, const QString& column)
{
    return SchemaWhenPresent(table, column,
                             QStringLiteral("ALTER TABLE `%1` DROP COLUMN `%2`").arg(table, column));
}

TSchemaStep SchemaWhenPresent(const QString& table, const QString& column, const QString& sql)
{
    TSchemaStep s;
    s.when = TSchemaStep::When::ColumnPresent;
    s.table = table;
    s.object = column;
    s.sql = sql;
    return s;
}

TSchemaStep SchemaAddIndex(const QString& table, const QStringList& columns)
{
    TSchemaStep s;
    s.when = TSchemaStep::When::IndexMissing;
    s.table = table;
    // object is the first column, which SchemaIndexOnColumn checks; columns must not be empty.
    s.object = columns.first();
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('`') + c + QLatin1Char('`');
    s.sql = QStringLiteral("ALTER TABLE `%1` ADD INDEX (%2)").arg(table, quoted.join(QStringLiteral(", ")));
    return s;
}

TSchemaStep SchemaDropIndex(const QString& table, const QString& name)
{
    TSchemaStep s;
    s.when = TSchemaStep::When::IndexPresent;
    s.table = table;
    s.object = name;
    s.sql = QStringLiteral("DROP INDEX `%1` on `%2`").arg(name, table);
    return s;
}

TSchemaStep SchemaFirstRun(const QString& sql, TArgs args)
{
    TSchemaStep s;
    // No table or object is set, and SchemaStepHasWork returns false for this kind. Such a step
    // never makes a group pending and runs only when RunSchemaGroup sees a first run.
    s.when = TSchemaStep::When::FirstRun;
    s.sql = sql;
    s.args = std::move(args);
    return s;
}

TSchemaStep SchemaCall(std::function<void()> call)
{
    TSchemaStep s;
    // Runs whenever its group runs, but like FirstRun it never makes the group pending on its own.
    s.when = TSchemaStep::When::Always;
    s.call = std::move(call);
    return s;
}

TSchemaStep SchemaCallUntilUniqueKey(const QString& table, const QString& name, const QString& column,
                                     std::function<void()> call)
{
    TSchemaStep s;
    s.when = TSchemaStep::When::UniqueKeyAbsent;
    s.table = table;
    s.object = name;
    // shape carries the column the unique key must cover. The step has work while the table exists
    // and lacks a one-column unique key of that name on it.
    s.shape = column;
    s.call = std::move(call);
    return s;
}

bool SchemaStepHasWork(const TSchemaStep& step)
{
    switch (step.when) {
    case TSchemaStep::When::ColumnMissing:
        return !SchemaColumnExists(step.table, step.object);
    case TSchemaStep::When::ColumnPresent:
        return SchemaColumnExists(step.table, step.object);
    case TSchemaStep::When::IndexMissing:
        return !SchemaIndexOnColumn(step.table, step.object);
    case TSchemaStep::When::IndexPresent:
        return SchemaIndexNamed(step.table, step.object);
    case TSchemaStep::When::UniqueKeyAbsent:
        return SchemaTableExists(step.table) && !SchemaUniqueKeyOn(step.table, step.object, step.shape);
    case TSchemaStep::When::ShapeDiffers: {
        const QString shape = SchemaColumnShape(step.table, step.object);
        // A missing column gives an empty shape and no work, so a MODIFY never runs on a column
        // that is not there.
        return !shape.isEmpty() && shape != step.shape;
    }
    case TSchemaStep::When::FirstRun:
    case TSchemaStep::When::Always:
        return false;
    }
    return false;
}

void RunSchemaGroup(const TSchemaGroup& group)
{
    // An empty guard never counts as a first run; such a group runs only when some step has work.
    const bool firstRun = !group.guardColumn.isEmpty() && !SchemaColumnExists(group.table, group.guardColumn);
    if (!firstRun) {
        // The guard column alone does not prove the group complete: a run that
        // stopped after it left the rest undone.
        bool pending = false;
        for (const TSchemaStep& s : group.steps) {
            if (SchemaStepHasWork(s)) {
                pending = true;
                break;
            }
        }
        if (!pending) return;
    }
    // Missing columns of one table are added by one statement: on a disk that
    // syncs every DDL this is what keeps a first start short.
    QString batchTable;
    QStringList batch;
    TArgs batchArgs;
    auto flush = [&] {
        if (batch.isEmpty()) return;
        SchemaExec(QStringLiteral("ALTER TABLE `%1` ").arg(batchTable) + batch.join(QStringLiteral(", ")),
                   batchArgs);
        batch.clear();
        batchArgs.clear();
    };
    for (const TSchemaStep& s : group.steps) {
        const bool addition = s.when == TSchemaStep::When::ColumnMissing && !s.clause.isEmpty();
        // Any other kind of step, or an add on another table, flushes the batch first, so
        // statements go out in step order. E.g. group 1's adds on Umowy, PmMD5, PmMD5, Uslugi,
        // Uslugi become three ALTERs.
        if (!addition || s.table != batchTable) flush();
        bool run = false;
        switch (s.when) {
        case TSchemaStep::When::FirstRun:
            run = firstRun;
            break;
        case TSchemaStep::When::Always:
            run = true;
            break;
        default:
            run = SchemaStepHasWork(s);
            break;
        }
        if (!run) continue;
        if (addition) {
            batchTable = s.table;
            batch << s.clause;
            // Arguments are appended in step order.
            batchArgs.insert(batchArgs.end(), s.args.begin(), s.args.end());
        } else if (s.call) {
            s.call();
        } else {
            SchemaExec(s.sql, s.args);
        }
    }
    // Sends any adds still waiting after the last step.
    flush();
}
