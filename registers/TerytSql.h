#pragma once
// An SQL file run statement by statement through the program's own session
// ("Przez Razedu"): no client program, one transaction for the whole file.
#include "core/OperatorCallbacks.h"

#include <QString>
#include <QStringList>

// Cuts lines into statements: ";" outside apostrophes ends one, lines that
// start with "--" or "/*" are skipped. A line end separates like a blank, or
// stays a line feed inside an open apostrophe.
class TSqlStatementSplitter
{
public:
    void AddLine(const QString& line);
    // The statements completed so far (trimmed, none empty), taken out.
    QStringList TakeStatements();
    // The text after the last ";" (never run: a file ends with it open).
    QString Pending() const { return m_text; }
    bool InQuotes() const { return m_inQuotes; }

private:
    QString m_text;
    QStringList m_done;
    bool m_inQuotes = false;
    bool m_lineOpen = false;
};

// Runs the file; true when every statement ran and was committed. Reports to
// the operator ("... wczytany poprawnie." or the error) and never throws.
bool LoadTerytSql(const QString& fileName, const TOperatorCallbacks& op);
