#include "core/MultiRowInsert.h"

#include "core/DedicatedSession.h"

TMultiRowInsert::TMultiRowInsert(TDedicatedSession* session, QByteArrayView head, int rowsPerStatement)
    : m_session(session), m_head(head.toByteArray()), m_perStatement(rowsPerStatement)
{
}

void TMultiRowInsert::BeginRow(qint64 key)
{
    if (m_inStatement == 0) {
        m_sql.truncate(0);
        m_sql += m_head;
        m_sql += " (";
    } else {
        m_sql += ", (";
    }
    m_sql += QByteArray::number(key);
}

void TMultiRowInsert::Text(QByteArrayView utf8)
{
    // Escaping at most doubles the text; room for it, the quotes and the
    // terminator the client library writes.
    const qsizetype at = m_sql.size();
    m_sql.resize(at + 2 * utf8.size() + 5);
    char* out = m_sql.data() + at;
    *out++ = ',';
    *out++ = ' ';
    *out++ = '\'';
    const qsizetype n = m_session->EscapeInto(out, utf8);
    out[n] = '\'';
    m_sql.truncate(at + 4 + n);
}

bool TMultiRowInsert::EndRow()
{
    m_sql += ')';
    ++m_total;
    if (++m_inStatement < m_perStatement) return false;
    Flush();
    return true;
}

void TMultiRowInsert::Flush()
{
    if (m_inStatement == 0) return;
    m_inStatement = 0;
    try {
        m_session->RunRendered(m_sql);
    } catch (EDatabaseError& e) {
        m_session->DecorateQueryError(e, QStringLiteral("ExecQuery"), nullptr);
        throw;
    }
}
