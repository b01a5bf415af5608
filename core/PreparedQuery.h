#pragma once
// A statement a long run repeats (the import's insert of each line): sent to
// the server once and run there with each line's values, instead of a new
// statement text per line. The values travel bound, apart from the text
// (texts as texts, in the connection's character set): what is stored, what
// the run returns and the error text (ExecQuery's, naming the statement and
// its values) are those of ExecQuery with the same arguments. It lives
// within its session, and runs under the session's lock as ExecQuery does.
#include "core/DedicatedSession.h"

#include <QString>
#include <memory>

struct st_mysql_stmt;
class TQuery;

class TPreparedQuery
{
public:
    // The statement with :p1, :p2, ... as ExecQuery takes it; prepared on the
    // server by the first Exec, or run as its text when the server does not
    // prepare it, so its errors come where and as ExecQuery's would.
    TPreparedQuery(TDedicatedSession* session, const QString& sql);
    ~TPreparedQuery();
    TPreparedQuery(const TPreparedQuery&) = delete;
    TPreparedQuery& operator=(const TPreparedQuery&) = delete;

    TExecResult Exec(const TArgs& args);

private:
    bool prepare();
    TExecResult execText();

    TDedicatedSession* m_session;
    // The statement and its values as ExecQuery holds them: the error text
    // shows them, and a value no bound type carries alike goes as ExecQuery sends it.
    std::unique_ptr<TQuery> m_query;
    QByteArray m_marked; // the text with "?" in the placeholders' places
    // Held by the connection it was prepared on; a closed connection leaves it without one.
    st_mysql_stmt* m_stmt = nullptr;
};
