#pragma once
// An SQL file run statement by statement through the program's own session
// ("Przez Razedu"): no client program, one transaction for the whole file.
#include "core/OperatorCallbacks.h"

#include <QString>
#include <QStringList>

// Cuts lines into statements as the server reads them: ";" outside quotes
// ('', "", ``) ends one, a backslash escapes the next character inside '' and
// "", "-- " and "#" start a comment to the line's end, and lines that start
// with "--" or "/*" are skipped. A line end separates like a blank, or stays
// a line feed inside open quotes.
class TSqlStatementSplitter
{
public:
    void AddLine(const QString& line);
    // The statements completed so far (trimmed, none empty), taken out.
    QStringList TakeStatements();
    // The text after the last ";" (never run: a file ends with it open).
    QString Pending() const { return m_text; }
    bool InQuotes() const { return !m_quote.isNull(); }
    // Empty when nothing is left open; otherwise what is (an open quote, a
    // statement without ";") and the line it starts on.
    QString Leftover() const;

private:
    QString m_text;
    QStringList m_done;
    QChar m_quote;
    bool m_lineOpen = false;
    bool m_started = false; // the statement has more than blanks
    int m_line = 0;
    int m_startLine = 0;
};

// Runs the file; true when every statement ran and was committed. Reports to
// the operator ("... wczytany poprawnie." or the error) and never throws.
bool LoadTerytSql(const QString& fileName, const TOperatorCallbacks& op);
