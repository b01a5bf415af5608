#pragma once
// SQL text cut into statements as the server reads it. Scripts from outside
// (a chosen file, a restore archive) are read through it before anything
// runs, so what the server would see is what the program checks.
#include <QString>
#include <QStringList>

// ";" outside quotes ('', "", ``) and comments ends a statement, a backslash
// escapes the next character inside '' and "", "-- " and "#" start a comment
// to the line's end, lines that start with "--" are skipped, "/* ... */" is a
// blank however many lines it spans, and "/*! ... */" ("/*M! ... */") is
// code the server runs: it stays in the statement as written. A line end
// separates like a blank, or stays a line feed inside open quotes.
class TSqlStatementSplitter
{
public:
    // keepText false only reads the file's structure: no statements are kept.
    explicit TSqlStatementSplitter(bool keepText = true) : m_keepText(keepText) {}
    void AddLine(const QString& line);
    // The statements completed so far (trimmed, none empty), taken out.
    QStringList TakeStatements();
    // The text after the last ";" (never run: a file ends with it open).
    QString Pending() const { return m_text; }
    bool InQuotes() const { return !m_quote.isNull(); }
    // Empty when nothing is left open; otherwise what is (an open quote or
    // comment, a statement without ";") and the line it starts on.
    QString Leftover() const;
    // Empty, or what cannot be run as written and its line (a ";" inside
    // "/*! ... */", which the server would not end a statement at).
    QString Error() const { return m_error; }
    // The first line of a statement that writes a file on the database host
    // (INTO OUTFILE, INTO DUMPFILE); 0 when there is none.
    int FileWriteLine() const { return m_fileWriteLine; }

private:
    enum class Comment
    {
        None,
        Plain,     // /* ... */: a blank
        Executable // /*! ... */: code
    };
    void code(QChar c);
    void endWord();

    bool m_keepText;
    QString m_text;
    QStringList m_done;
    QChar m_quote;
    Comment m_comment = Comment::None;
    bool m_lineOpen = false;
    bool m_started = false; // the statement has more than blanks
    int m_line = 0;
    int m_startLine = 0;
    int m_commentLine = 0;
    QString m_word, m_lastWord;
    int m_fileWriteLine = 0;
    QString m_error;
};

// Reads a script file through the splitter. Bytes are taken one for one
// (Latin-1): quotes, comments and keywords are ASCII whatever the encoding.
// False when the file cannot be read.
bool ScanSqlFile(const QString& fileName, TSqlStatementSplitter& splitter);

// What an operator is told about a file that writes a file on the database
// host (FileWriteLine): no script of the program's ever does.
QString FileWriteRefusal(int line);
