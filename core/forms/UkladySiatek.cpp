/*
 * Stores each operator's grid column layouts as compact JSON among the MagazynBlob rows, and saves
 * list-view checks in the settings store. GridLayoutBytes reads a header in visual order into
 * JSON, and ApplyGridLayout matches those entries back to columns by field name. Both go through
 * columnId, which uses the TQueryModel field where one exists and the title without its sort sign
 * otherwise. Single layouts are stored on the calling thread, while SaveMainGridLayoutsThread
 * reads the widgets first and hands only the bytes and the operator id to a worker. List-view
 * checks are kept as one "key=1 key=0 " string per list.
 */
#include "core/forms/UkladySiatek.h"

#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MagazynBlob.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/WorkerThreads.h"
#include "core/forms/QueryModel.h"

#include <QDateTime>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Drops one trailing sort sign only: "Nazwa+" becomes "Nazwa", and "Nazwa" comes back unchanged.
QString stripSortSign(QString title)
{
    if (title.endsWith(QLatin1Char('+')) || title.endsWith(QLatin1Char('-'))) title.chop(1);
    return title;
}

// What names a column across sessions: its field, or its title for other models.
QString columnId(const QTableView* grid, int logical)
{
    // A column index past the model's Columns list falls through to the header title, so such a
    // column is identified by its title.
    if (const auto* m = qobject_cast<const TQueryModel*>(grid->model())) {
        if (logical < int(m->Columns().size())) return m->Columns()[size_t(logical)].FieldName;
    }
    return stripSortSign(grid->model()->headerData(logical, Qt::Horizontal).toString());
}

QString columnTitle(const QTableView* grid, int logical)
{
    return grid->model()->headerData(logical, Qt::Horizontal).toString();
}

// Sets the titles by logical column; the sort signs go in any case.
void setTitles(QTableView* grid, std::vector<QString> titles)
{
    // The titles arrive by value, so stripping the signs here leaves the caller's vector
    // untouched.
    QAbstractItemModel* model = grid->model();
    for (QString& t : titles)
        t = stripSortSign(t);
    if (auto* m = qobject_cast<TQueryModel*>(model)) {
        if (m->Columns().empty()) return; // the fields' own names carry no sign
        // Captions are edited on a copy, and SetColumns is called only when at least one caption
        // really differs. Extra titles beyond the column count are ignored, and columns without a
        // title keep their caption.
        std::vector<TQueryColumn> cols = m->Columns();
        bool changed = false;
        for (size_t i = 0; i < cols.size() && i < titles.size(); ++i) {
            if (cols[i].Caption == titles[i]) continue;
            cols[i].Caption = titles[i];
            changed = true;
        }
        if (changed) m->SetColumns(cols);
        return;
    }
    // For other models, setHeaderData is called only for titles that differ from what the header
    // already shows.
    for (int i = 0; i < model->columnCount() && size_t(i) < titles.size(); ++i)
        if (columnTitle(grid, i) != titles[size_t(i)])
            model->setHeaderData(i, Qt::Horizontal, titles[size_t(i)]);
}

std::vector<QString> currentTitles(const QTableView* grid)
{
    std::vector<QString> out;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        out.push_back(columnTitle(grid, i));
    return out;
}

// The form class and grid pairs behind ResetMainGridLayouts; its delete has exactly three name
// parameters (:p2 to :p4), so this table must keep three entries in the same order.
const char* kMainLayouts[][2] = {
    {"TFormGlowny", "DBGrid1"}, {"TFormGlowny", "DBGrid2"}, {"TFormUser", "DBGrid1"}};

// Stores layouts from a worker thread: its own dataset on the shared session,
// the new row first and the old one deleted after, no transaction (the
// user-interface thread may hold one on the same connection).
// Runs on the saver's thread, on a connection of its own: it never waits for
// nor joins a transaction the window thread has open. Each layout replaces
// the older one in one transaction.
void storeLayoutsFromThread(const std::vector<std::pair<QString, QByteArray>>& layouts, int op)
{
    const std::unique_ptr<TDedicatedSession> s =
        TDedicatedSession::OpenConnection(QStringLiteral("UkladySiatek"));
    TQuery q(s.get());
    q.RequestLive = true;
    q.SetSQL(QStringLiteral("select * from MagazynBlob where 1=2"));
    for (const auto& [name, bytes] : layouts) {
        TTransactionGuard tx(s.get());
        q.Open();
        q.Append();
        q.FieldByName(col::MB_PRIV)->SetAsInteger(op);
        q.FieldByName(col::MB_NAZWA)->SetAsString(name);
        q.FieldByName(col::MB_PLIK)->SetValue(QVariant(bytes));
        q.FieldByName(col::MB_OPERATORID)->SetAsInteger(op);
        q.FieldByName(col::MB_DATAMODYFIKACJI)->SetAsDateTime(QDateTime::currentDateTime());
        q.Post();
        // The key the new row received on Post; the delete below keeps this row and removes every
        // other row with the same operator and name.
        const int newIndex = q.FieldByName(col::MB_INDEX)->AsInteger();
        q.Close();
        s->ExecQuery(
            QStringLiteral("delete from MagazynBlob where MB_PRIV=:p1 and MB_NAZWA=:p2 and MB_INDEX<>:p3"),
            {op, name, newIndex});
        // The commit comes only after both the insert and the delete have run, so each layout's
        // replacement is committed as one unit.
        tx.commit();
    }
}

} // namespace

// ---------------------------------------------------------------- grid layouts

QString GridLayoutName(const QWidget* form, const QTableView* grid)
{
    // For example, form class "TFormGlowny" with grid "DBGrid1" gives "TFormGlowny" + "DBGrid1" +
    // "_" + HostId. The class name comes from the meta-object, so ResetMainGridLayouts finds only
    // forms whose class really has that name.
    return QString::fromLatin1(form->metaObject()->className()) + grid->objectName() + QStringLiteral("_") +
           HostId;
}

QByteArray GridLayoutBytes(const QTableView* grid)
{
    const QHeaderView* header = grid->horizontalHeader();
    QJsonArray columns;
    // Entries are written in on-screen order, and hidden columns are kept with visible false. An
    // example entry: {"field":"U_NIP","title":"NIP","width":80,"visible":true}.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        QJsonObject c;
        c[QStringLiteral("field")] = columnId(grid, logical);
        c[QStringLiteral("title")] = columnTitle(grid, logical);
        c[QStringLiteral("width")] = header->sectionSize(logical);
        c[QStringLiteral("visible")] = !header->isSectionHidden(logical);
        columns.append(c);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("columns"), columns}}).toJson(QJsonDocument::Compact);
}

// Two calculated columns were renamed; a layout stored before keeps working.
static QString CurrentFieldName(const QJsonObject& column)
{
    // For example, a stored "U_NazwiskoImie" is looked up as "vU_NazwiskoImie"; other names pass
    // through unchanged.
    const QString field = column.value(QStringLiteral("field")).toString();
    if (field == QLatin1String("U_ADR_UlicaNr") || field == QLatin1String("U_NazwiskoImie"))
        return QStringLiteral("v") + field;
    return field;
}

void ApplyGridLayout(QTableView* grid, const QByteArray& layout)
{
    // Bytes that are not a JSON object give an empty array, so nothing moves, and the titles are
    // only set again with their signs stripped.
    const QJsonArray columns =
        QJsonDocument::fromJson(layout).object().value(QStringLiteral("columns")).toArray();
    QHeaderView* header = grid->horizontalHeader();
    std::vector<QString> titles = currentTitles(grid);
    // First pass: stored titles replace the current ones for matching columns, an entry without
    // "title" keeps the current title, and stored fields with no matching column are skipped.
    for (const QJsonValue& v : columns) {
        const QJsonObject c = v.toObject();
        for (int i = 0; i < header->count(); ++i)
            if (columnId(grid, i) == CurrentFieldName(c))
                titles[size_t(i)] = c.value(QStringLiteral("title")).toString(titles[size_t(i)]);
    }
    // Titles first: a model that resets for them would forget widths set before.
    setTitles(grid, titles);
    // The visual counter grows only for matched entries, so stored columns are packed to the left
    // in stored order and columns the layout does not know end up after them.
    int visual = 0;
    for (const QJsonValue& v : columns) {
        const QJsonObject c = v.toObject();
        int logical = -1;
        for (int i = 0; i < header->count() && logical < 0; ++i)
            if (columnId(grid, i) == CurrentFieldName(c)) logical = i;
        if (logical < 0) continue;
        header->moveSection(header->visualIndex(logical), visual++);
        const int width = c.value(QStringLiteral("width")).toInt();
        // A missing or zero width keeps the current width, and a missing "visible" shows the
        // column.
        if (width > 0) header->resizeSection(logical, width);
        header->setSectionHidden(logical, !c.value(QStringLiteral("visible")).toBool(true));
    }
}

void SaveGridLayout(QWidget* form, QTableView* grid)
{
    StoreBlobBytes(OperatorId, GridLayoutName(form, grid), GridLayoutBytes(grid));
    try {
        // Reloading reads back the row just stored and applies it again.
        LoadGridLayout(form, grid);
    } catch (const std::exception&) {
    }
}

void LoadGridLayout(QWidget* form, QTableView* grid)
{
    const QByteArray layout = FetchBlobBytes(OperatorId, GridLayoutName(form, grid));
    // A grid without a model is left as it is, even when a layout was found.
    if (!grid->model()) return;
    if (!layout.isEmpty()) ApplyGridLayout(grid, layout);
    setTitles(grid, currentTitles(grid));
}

bool ResetMainGridLayouts()
{
    // :p1 is the operator and :p2 to :p4 are the three names built from kMainLayouts, in that
    // order.
    TArgs args{OperatorId};
    for (const auto& l : kMainLayouts)
        args.push_back(QLatin1String(l[0]) + QLatin1String(l[1]) + QStringLiteral("_") + HostId);
    GlobalSession()->ExecQuery(
        QStringLiteral(
            "delete from MagazynBlob where MB_PRIV=:p1 and (MB_NAZWA=:p2 or MB_NAZWA=:p3 or MB_NAZWA=:p4)"),
        args);
    return true;
}

std::shared_future<void> SaveMainGridLayoutsThread(const std::vector<std::pair<QWidget*, QTableView*>>& grids)
{
    // Widgets are read here, on their own thread; only the database work moves.
    std::vector<std::pair<QString, QByteArray>> layouts;
    // Pairs with a null form, a null grid or a grid without a model are skipped and are not
    // stored.
    for (const auto& [form, grid] : grids)
        if (form && grid && grid->model())
            layouts.emplace_back(GridLayoutName(form, grid), GridLayoutBytes(grid));
    // OperatorId is read now, so a change to it before the worker runs does not change whose rows
    // are written.
    const int op = OperatorId;
    // std::packaged_task is move-only; keeping it in a shared_ptr lets the lambda given to
    // StartWorker be copied. Any exception thrown by the store is kept in the future and rethrown
    // by get().
    auto task =
        std::make_shared<std::packaged_task<void()>>([layouts, op] { storeLayoutsFromThread(layouts, op); });
    std::shared_future<void> done = task->get_future().share();
    // The worker ignores its stop flag, so once started the store runs to the end.
    StartWorker([task](const std::atomic<bool>&) { (*task)(); });
    return done;
}

// ---------------------------------------------------------------- list-view checks

void SaveListViewChecks(QTreeWidget* listView)
{
    QString value;
    bool anyChecked = false;
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = listView->topLevelItem(i);
        const bool checked = item->checkState(0) == Qt::Checked;
        anyChecked = anyChecked || checked;
        // Keys come from column 1. For example, "A" checked and "B" unchecked give "A=1 B=0 ", and
        // a list with nothing checked stores an empty string.
        value += item->text(1) + (checked ? QStringLiteral("=1 ") : QStringLiteral("=0 "));
    }
    if (!anyChecked) value.clear();
    TDbIni ini(QStringLiteral("app"), OperatorId);
    ini.WriteString(QStringLiteral("Var"), listView->objectName(), value);
    ini.WriteString(QStringLiteral("Var"), listView->objectName() + QStringLiteral(".Caption"),
                    listView->headerItem() ? listView->headerItem()->text(0) : QString());
}

void LoadListViewChecks(QTreeWidget* listView)
{
    const TDbIni ini(QStringLiteral("app"), OperatorId);
    const QString value = ini.ReadString(QStringLiteral("Var"), listView->objectName(), QString());
    // Only tokens ending in "=1" check items, and no item is ever unchecked here. Every item whose
    // column-1 text equals the key is checked, so duplicate keys check all of their items.
    if (!value.isEmpty() && listView->topLevelItemCount() > 0) {
        for (const QString& token : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The key runs up to the first "=", so "A=1" gives key "A".
            const qsizetype eq = token.indexOf(QLatin1Char('='));
            if (eq < 0 || token.mid(eq + 1, 1) != QLatin1String("1")) continue;
            const QString key = token.left(eq);
            for (int i = 0; i < listView->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = listView->topLevelItem(i);
                if (item->text(1) == key) item->setCheckState(0, Qt::Checked);
            }
        }
    }
    const QString caption =
        ini.ReadString(QStringLiteral("Var"), listView->objectName() + QStringLiteral(".Caption"), QString());
    // An empty stored caption leaves the header text as it is.
    if (!caption.isEmpty() && listView->headerItem()) listView->headerItem()->setText(0, caption);
}
