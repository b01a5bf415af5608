#include "core/PreparedQuery.h"

#include "core/Funkcje.h"
#include "core/Query.h"
#include "core/QueryInternal.h"

#include <cstring>
#include <mysql.h>
#include <vector>

using namespace QueryDetail;

namespace {

EDatabaseError statementError(MYSQL_STMT* st)
{
    const unsigned code = mysql_stmt_errno(st);
    QString text = QString::fromUtf8(mysql_stmt_error(st));
    if (text.isEmpty()) text = QStringLiteral("Unknown database error");
    return EDatabaseError(text, QStringLiteral("EDBEngineError"), {int(code)});
}

// A number ExecQuery writes into the text is typed by the server's reader:
// digits alone an integer, digits with a point a decimal. Bound as that same
// type it is read alike; any other form (an exponent) goes in the text.
enum class TLiteral
{
    Integer,
    Decimal,
    Other
};

TLiteral literalKind(const QString& t)
{
    qsizetype i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype before = 0, after = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++(point ? after : before);
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            return TLiteral::Other;
    }
    if (before == 0 || (point && after == 0)) return TLiteral::Other;
    if (point) return TLiteral::Decimal;
    // Longer ones the server reads as an unsigned or a decimal: left to it.
    return before <= 18 ? TLiteral::Integer : TLiteral::Other;
}

// One value's bytes, alive until the statement has run.
struct TBoundValue
{
    QByteArray bytes;
    long long number = 0;
    unsigned long length = 0;
};

} // namespace

TPreparedQuery::TPreparedQuery(TDedicatedSession* session, const QString& sql)
    : m_session(session), m_query(std::make_unique<TQuery>(session))
{
    m_query->SetSQL(sql);
    const QString text = m_query->SQLText();
    QString marked;
    marked.reserve(text.size());
    qsizetype last = 0;
    for (const auto& [pos, len] : placeholderSpans(text)) {
        marked += QStringView(text).mid(last, pos - last);
        marked += QLatin1Char('?');
        last = pos + len;
    }
    marked += QStringView(text).mid(last);
    m_marked = marked.toUtf8();
}

TPreparedQuery::~TPreparedQuery()
{
    if (!m_stmt) return;
    std::lock_guard lock(m_session->Database()->Mutex());
    mysql_stmt_close(m_stmt);
}

bool TPreparedQuery::prepare()
{
    MYSQL* m = m_session->Database()->Handle();
    if (m_stmt) {
        mysql_stmt_close(m_stmt);
        m_stmt = nullptr;
    }
    m_stmt = mysql_stmt_init(m);
    if (!m_stmt) return false;
    if (mysql_stmt_prepare(m_stmt, m_marked.constData(), (unsigned long)m_marked.size()) != 0) {
        mysql_stmt_close(m_stmt);
        m_stmt = nullptr;
        return false;
    }
    return true;
}

TExecResult TPreparedQuery::execText()
{
    try {
        return m_query->ExecSQL();
    } catch (EDatabaseError& e) {
        m_session->DecorateQueryError(e, QStringLiteral("ExecQuery"), m_query.get());
        throw;
    }
}

TExecResult TPreparedQuery::Exec(const TArgs& args)
{
    std::lock_guard lock(m_session->Database()->Mutex());
    std::vector<TParam>& params = m_query->Params();
    // Each run binds afresh, as ExecQuery's new dataset does.
    for (TParam& p : params) {
        QString name = std::move(p.Name);
        p = TParam();
        p.Name = std::move(name);
    }
    m_query->BindArgs(args);
    std::vector<MYSQL_BIND> binds(params.size());
    std::memset(binds.data(), 0, binds.size() * sizeof(MYSQL_BIND));
    std::vector<TBoundValue> values(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const TParam& p = params[i];
        MYSQL_BIND& b = binds[i];
        TBoundValue& v = values[i];
        // Left as written, for the server to refuse; four-byte characters
        // refused by the text's own check: both as ExecQuery does.
        if (!p.Bound) return execText();
        if (p.IsNull) {
            b.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        auto text = [&](const QString& t) {
            v.bytes = t.toUtf8();
            b.buffer_type = MYSQL_TYPE_STRING;
            return !HasFourByteUtf8(v.bytes);
        };
        if (p.DataType == ftBoolean) {
            v.number = p.Text == QLatin1String("True") ? 1 : 0;
            b.buffer_type = MYSQL_TYPE_LONGLONG;
        } else if (p.DataType == ftBlob) {
            v.bytes = p.Bytes;
            b.buffer_type = MYSQL_TYPE_BLOB;
        } else if (isTextType(p.DataType)) {
            if (!text(p.Text)) return execText();
        } else {
            double d;
            if (!parseDouble(p.Text.toLatin1(), d) || p.Text.contains(QLatin1Char(','))) {
                if (!text(p.Text)) return execText();
            } else {
                switch (literalKind(p.Text)) {
                case TLiteral::Integer:
                    v.number = p.Text.toLongLong();
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    break;
                case TLiteral::Decimal:
                    v.bytes = p.Text.toLatin1();
                    b.buffer_type = MYSQL_TYPE_NEWDECIMAL;
                    break;
                case TLiteral::Other:
                    return execText();
                }
            }
        }
        if (b.buffer_type == MYSQL_TYPE_LONGLONG) {
            b.buffer = &v.number;
        } else {
            v.length = (unsigned long)v.bytes.size();
            b.buffer = v.bytes.data();
            b.buffer_length = v.length;
            b.length = &v.length;
        }
    }
    try {
        MYSQL* m = m_session->Database()->Handle();
        if (!m)
            throw EDatabaseError(QStringLiteral("Lost connection to server during query"),
                                 QStringLiteral("EDBEngineError"), {2006});
        // Prepared on a connection since closed, or not yet. One the server
        // does not prepare (its limit of statements for all connections, a
        // statement it cannot read) runs as the text: stored or refused as
        // ExecQuery's, the values in the server's message.
        if ((!m_stmt || m_stmt->mysql != m) && !prepare()) return execText();
        // A "?" of the text the placeholders do not know: the values would land elsewhere.
        if (mysql_stmt_param_count(m_stmt) != params.size()) return execText();
        if (!binds.empty() && mysql_stmt_bind_param(m_stmt, binds.data()) != 0) throw statementError(m_stmt);
        if (mysql_stmt_execute(m_stmt) != 0) throw statementError(m_stmt);
        if (mysql_stmt_field_count(m_stmt) > 0) {
            // Rows are no part of a run's result: read and let go.
            mysql_stmt_store_result(m_stmt);
            mysql_stmt_free_result(m_stmt);
            return {};
        }
        return {qint64(mysql_stmt_affected_rows(m_stmt)), qint64(mysql_stmt_insert_id(m_stmt))};
    } catch (EDatabaseError& e) {
        m_session->DecorateQueryError(e, QStringLiteral("ExecQuery"), m_query.get());
        throw;
    }
}
