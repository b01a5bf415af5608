/*
 * Runs the statement through the session, makes one TField per result column, and keeps each row
 * as pointers into the shared server result, so cells are read without copying for as long as
 * m_result lives. A cursor (m_cur, with m_bof and m_eof) walks those rows. Every move goes through
 * moveTo, which first posts a pending edit and then reports CurrentChanged unless controls are
 * disabled. Close drops rows, fields and the result together, because rows point into it. A detail
 * query tied to a master takes same-named parameters from the master's current row and reopens
 * when the master moves or resets.
 */
#include "core/Query.h"
#include "core/QueryInternal.h"

#include <mysql.h>

using namespace QueryDetail;

// ---------------------------------------------------------------- TQuery

TQuery::TQuery(TDedicatedSession* session, QObject* parent) : QObject(parent), m_session(session) {}

TQuery::~TQuery() = default;

TDedicatedSession* TQuery::Session() const
{
    // A null session is resolved on each call, not at construction, so a query without its own
    // session follows whatever GlobalSession() returns at that moment.
    return m_session ? m_session : GlobalSession();
}

void TQuery::SetSQL(const QString& sql)
{
    if (Active()) Close();
    // Splits on LF and cuts a trailing CR from each line, so CRLF text gives the same lines;
    // SQLText joins them back with LF.
    m_sql = sql.split(QLatin1Char('\n'));
    for (QString& l : m_sql)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    parseParams();
}

void TQuery::AddSQL(const QString& line)
{
    if (Active()) Close();
    m_sql.append(line);
    // Parameters are parsed again from the whole text after each added line, so building a
    // statement line by line parses it once per line and drops earlier bindings.
    parseParams();
}

void TQuery::SetParamCheck(bool on)
{
    m_paramCheck = on;
    // Turning the check off empties Params; turning it back on finds the placeholders again, all
    // unbound.
    parseParams();
}

void TQuery::fillFromMaster()
{
    // Only parameters named like a master field (compared case-insensitively by FindField) are
    // assigned; the others keep their bound values.
    if (!m_master || !m_master->Active()) return;
    for (TParam& p : m_params) {
        if (TField* f = m_master->FindField(p.Name)) p.Assign(TArg(*f));
    }
}

void TQuery::Open()
{
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(*this);
    // Runs after BeforeOpen, so a master value wins over a handler's binding of a parameter named
    // like a master field.
    fillFromMaster();
    auto result = Session()->RunRendered(renderSql());
    m_result = result;
    m_columns = result->columns;
    m_fields.clear();
    m_rows.clear();
    const int ncol = int(m_columns.size());
    for (int i = 0; i < ncol; ++i) {
        auto f = std::make_unique<TField>(this, i, m_columns[size_t(i)].name, mapType(m_columns[size_t(i)]));
        f->Origin = m_columns[size_t(i)].table;
        f->OriginName = m_columns[size_t(i)].orgName;
        // Flag bits tested into bools, so 0 means false and any set bit means true.
        f->IsKey = m_columns[size_t(i)].flags & PRI_KEY_FLAG;
        f->AutoIncrement = m_columns[size_t(i)].flags & AUTO_INCREMENT_FLAG;
        f->Size = int(m_columns[size_t(i)].length);
        f->Decimals = int(m_columns[size_t(i)].decimals);
        m_fields.push_back(std::move(f));
    }
    m_rows.resize(result->rows.size());
    for (size_t r = 0; r < result->rows.size(); ++r) {
        m_rows[r].cells = result->rows[r];
        // Lengths are stored row after row, ncol to a row: in a 3-column result, row 2 starts at
        // lengths[6].
        m_rows[r].lengths = result->lengths.data() + r * size_t(ncol);
    }
    m_state = dsBrowse;
    m_table.clear();
    m_keys.clear();
    // An empty result has no current row (-1) and both Bof and Eof true; otherwise row 0 is
    // current with Bof true.
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    // Both signals fire, so a detail tied by SetMasterSource reopens once for each unless controls
    // are disabled.
    emit DataReset();
    notifyCurrent();
    if (AfterOpen) AfterOpen(*this);
}

TExecResult TQuery::ExecSQL()
{
    if (Active()) Close();
    fillFromMaster();
    const auto r = Session()->RunRendered(renderSql());
    // Only the affected count and the insert id come back; any rows the statement returns go away
    // with r.
    return {r->affected, r->insertId};
}

void TQuery::Close()
{
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    m_state = dsInactive;
    m_rows.clear();
    m_fields.clear();
    m_columns.clear();
    // Released together with m_rows, because Row cells point into this result.
    m_result.reset();
    m_editBuf.clear();
    m_cur = -1;
    m_eof = m_bof = true;
    emit DataReset();
    if (AfterClose) AfterClose(*this);
}

void TQuery::requireBrowse(const char* op) const
{
    if (m_state == dsInactive)
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(QLatin1String(op)));
}

void TQuery::notifyCurrent()
{
    // While DisableControls is in force, the move is only remembered; EnableControls sends a
    // single CurrentChanged for the final row.
    if (m_disableCount > 0) {
        m_movedWhileDisabled = true;
        return;
    }
    emit CurrentChanged(m_cur);
}

void TQuery::moveTo(int row)
{
    // A pending edit is posted before the cursor changes, so if Post throws the cursor stays where
    // it was.
    if (m_state == dsEdit || m_state == dsInsert) Post();
    const int old = m_cur;
    m_cur = row;
    if (old != m_cur) {
        notifyCurrent();
        // AfterScroll fires only on a real change of row and never while controls are disabled;
        // EnableControls does not replay it.
        if (AfterScroll && m_disableCount == 0) AfterScroll(*this);
    }
}

void TQuery::First()
{
    requireBrowse("First");
    moveTo(m_rows.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void TQuery::Last()
{
    requireBrowse("Last");
    moveTo(int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.empty();
}

void TQuery::Next()
{
    requireBrowse("Next");
    // At the last row Next does not move. It posts a pending edit itself, because moveTo is
    // skipped, and sets Eof, which ends a while (!Eof()) loop.
    if (m_rows.empty() || m_cur >= int(m_rows.size()) - 1) {
        if (m_state != dsBrowse) Post();
        m_eof = true;
        return;
    }
    moveTo(m_cur + 1);
    m_bof = false;
    m_eof = false;
}

void TQuery::Prior()
{
    requireBrowse("Prior");
    // At the first row, or with no row, Prior only posts and sets Bof, the mirror of Next.
    if (m_cur <= 0) {
        if (m_state != dsBrowse) Post();
        m_bof = true;
        return;
    }
    moveTo(m_cur - 1);
    m_bof = false;
    m_eof = false;
}

void TQuery::SetRecNo(int recNo)
{
    requireBrowse("RecNo");
    if (m_rows.empty()) return;
    // Out-of-range numbers are clamped: SetRecNo(0) goes to the first row, and SetRecNo(99) on 5
    // rows goes to index 4.
    moveTo(std::clamp(recNo, 1, int(m_rows.size())) - 1);
    m_bof = m_eof = false;
}

TField* TQuery::FindField(const QString& name) const
{
    for (const auto& f : m_fields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TQuery::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name)) return f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList TQuery::FieldNames() const
{
    QStringList out;
    for (const auto& f : m_fields)
        out << f->FieldName;
    return out;
}

QByteArray TQuery::Cell(int row, int col) const
{
    // An out-of-range row or column, including -1 for no current row, gives a null QByteArray,
    // which CellIsNull reads as NULL.
    if (row < 0 || row >= int(m_rows.size()) || col < 0 || col >= int(m_columns.size())) return QByteArray();
    return m_rows[size_t(row)].at(col);
}

QByteArray TQuery::CurrentCell(int col) const
{
    // While editing, the current row reads from the edit buffer, so a field shows its unposted
    // value.
    if ((m_state == dsEdit || m_state == dsInsert) && size_t(col) < m_editBuf.size())
        return m_editBuf[size_t(col)];
    return Cell(m_cur, col);
}

bool TQuery::CellIsNull(int row, int col) const
{
    return Cell(row, col).isNull();
}

QString TQuery::CellText(int row, int col) const
{
    // Reuses the field's conversion on another row without moving the cursor.
    if (row == m_cur || col < 0 || col >= FieldCount())
        return col < FieldCount() && row == m_cur ? m_fields[size_t(col)]->AsString() : QString();
    // Points the cursor at the wanted row and the state at browse, then puts both back, so
    // AsString reads stored cells rather than the edit buffer; no signal fires because m_cur is
    // set directly.
    auto* self = const_cast<TQuery*>(this);
    const int saved = self->m_cur;
    const TDataSetState st = self->m_state;
    self->m_cur = row;
    self->m_state = dsBrowse;
    QString s = m_fields[size_t(col)]->AsString();
    self->m_cur = saved;
    self->m_state = st;
    return s;
}

QVariant TQuery::CellValue(int row, int col) const
{
    if (col < 0 || col >= FieldCount()) return QVariant();
    auto* self = const_cast<TQuery*>(this);
    const int saved = self->m_cur;
    const TDataSetState st = self->m_state;
    // Unlike CellText, the current row keeps its state here, so while editing it gives the edit
    // buffer's value.
    if (row != saved) {
        self->m_cur = row;
        self->m_state = dsBrowse;
    }
    QVariant v = m_fields[size_t(col)]->Value();
    self->m_cur = saved;
    self->m_state = st;
    return v;
}

bool TQuery::Locate(const QString& keyFields, const TArgs& values, TLocateOptions options)
{
    requireBrowse("Locate");
    // Names are ';'-separated and trimmed; an unknown name throws from FieldByName before any row
    // is compared.
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::vector<int> cols;
    for (const QString& n : names)
        cols.push_back(FieldByName(n.trimmed())->Index());
    std::vector<std::optional<QString>> wanted;
    for (size_t i = 0; i < cols.size(); ++i) {
        // A missing or Null value matches only NULL cells: Locate("a;b", {1}) wants b to be NULL.
        if (i >= values.size() || values[i].kind() == TArg::Kind::Null) {
            wanted.emplace_back(std::nullopt);
            continue;
        }
        TParam p;
        p.Assign(values[i]);
        QString t = p.Text;
        if (p.DataType == ftFloat || p.DataType == ftCurrency) t = p.DisplayValue();
        wanted.emplace_back(t);
    }
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Searches from the top whatever the cursor; the first match wins, and no match leaves cursor,
    // Bof and Eof untouched.
    for (int r = 0; r < int(m_rows.size()); ++r) {
        bool match = true;
        for (size_t i = 0; i < cols.size() && match; ++i) {
            if (!wanted[i]) {
                match = CellIsNull(r, cols[i]);
                continue;
            }
            const QString have = CellText(r, cols[i]);
            match = options.partialKey ? have.startsWith(*wanted[i], cs) : have.compare(*wanted[i], cs) == 0;
        }
        if (match) {
            moveTo(r);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

void TQuery::DisableControls()
{
    ++m_disableCount;
}

void TQuery::EnableControls()
{
    // Calls nest: only the call that brings the count to zero sends the deferred CurrentChanged,
    // and only if a move happened meanwhile; extra calls at zero do nothing.
    if (m_disableCount > 0 && --m_disableCount == 0 && m_movedWhileDisabled) {
        m_movedWhileDisabled = false;
        emit CurrentChanged(m_cur);
    }
}

// ---------------------------------------------------------------- master-detail

void TQuery::SetMasterSource(TQuery* master)
{
    // Old connections are dropped first, so changing or clearing the master never leaves two
    // sources reopening this query.
    for (auto& c : m_masterConn)
        QObject::disconnect(c);
    m_master = master;
    if (!master) return;
    m_masterConn[0] = connect(master, &TQuery::CurrentChanged, this, [this](int) { onMasterChanged(); });
    m_masterConn[1] = connect(master, &TQuery::DataReset, this, [this] { onMasterChanged(); });
}

void TQuery::onMasterChanged()
{
    // Only an open, browsing detail reopens; one being edited keeps its row and edit, and a closed
    // one stays closed.
    if (!Active() || m_state != dsBrowse) return;
    Close();
    Open();
}
