#pragma once
// A multi-row INSERT of hundreds of rows built as statement text: each value
// goes in as a quoted literal escaped by the session's own connection
// (mysql_real_escape_string, its character set), so a statement carries no
// placeholders to find, bind and render. For lists read from files, where a
// row's values are text.
#include <QByteArray>
#include <QByteArrayView>

class TDedicatedSession;

class TMultiRowInsert
{
public:
    // head: "INSERT INTO t (a, b, ...) VALUES"; a statement runs every rowsPerStatement rows.
    TMultiRowInsert(TDedicatedSession* session, QByteArrayView head, int rowsPerStatement = 500);
    // Starts a row with its key (a number, unquoted).
    void BeginRow(qint64 key);
    // The row's next value: UTF-8 text stored exactly as given.
    void Text(QByteArrayView utf8);
    // Ends the row; true when that filled a statement and it ran.
    bool EndRow();
    // Runs the rows not yet sent (nothing when there are none).
    void Flush();
    qint64 Rows() const { return m_total; }

private:
    TDedicatedSession* m_session;
    QByteArray m_head;
    int m_perStatement;
    int m_inStatement = 0;
    qint64 m_total = 0;
    QByteArray m_sql;
};
