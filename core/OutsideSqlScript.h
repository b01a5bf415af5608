#pragma once
// A script from outside ("Przez mysql") is read by the program alone: its
// own grammar splits it (quotes, names, comments), each statement is
// recognised as one of the kinds an office's script needs, and the statements
// go to the server through the program's connection with every comment made
// a blank. No client program reads the file, so no reader can make of it
// what the check did not see. Anything else is refused naming its line.
#include <QList>
#include <QString>
#include <functional>

class TDedicatedSession;

struct TOutsideStatement
{
    QString text; // as the server gets it: the file's characters, each comment a blank
    int line = 0; // where it starts
};

// What a script may hold: INSERT, REPLACE, UPDATE, DELETE, SELECT (never
// into a file), SET of the script's own variables and of harmless session
// settings, CREATE/ALTER/DROP TABLE and CREATE/DROP INDEX on the program's
// database with the table options the program's tables have (InnoDB, no
// folder of choice, no partitions). Refused: an executable comment ("/*!",
// "/*M!", also inside a plain comment), "--" not followed by a blank, a
// backslash outside quotes (the client's "\." and "\!"), the client's
// commands (DELIMITER, SOURCE, SYSTEM...), an open quote or comment, and
// every other statement. Empty when the whole text passes (Statements then
// holds it); otherwise the first refusal: "w wierszu N: ...".
QString SplitOutsideSqlScript(const QString& text, QList<TOutsideStatement>& statements);

// The file read whole as UTF-8 and split as above. ReadFailed set when it
// cannot be read.
QString ReadOutsideSqlScript(const QString& fileName, QList<TOutsideStatement>& statements,
                             bool* readFailed = nullptr);

// Sends the statements in one transaction on the session (the script user's
// connection), after setting the SQL mode the grammar reads quotes by.
// Empty, or the server's refusal naming the statement's line; then the
// transaction is rolled back (what DDL committed on its own stays).
QString RunOutsideStatements(TDedicatedSession& session, const QList<TOutsideStatement>& statements,
                             const std::function<void()>& tick = {});
