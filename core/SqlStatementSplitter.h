#pragma once
// SQL text cut into statements as the server reads it. Scripts from outside
// (a chosen file, a restore archive) are read through it before anything
// runs, so what the server would see is what the program checks.
#include <QList>
#include <QString>
#include <QStringList>

// One piece of code as the server reads it: a word (keyword, name, number),
// a text in '' or "" (its raw content, escapes as written), a name in ``,
// or one other character. Comments are no tokens; the marks of "/*! ... */"
// are none either, what it holds is.
struct TSqlToken
{
    enum Kind : unsigned char
    {
        Word,
        Text,
        Name,
        Symbol
    };
    Kind kind = Word;
    QString text;
    int line = 0;
    // A word or a `name` equal to Id, letter case ignored.
    bool Is(const char* id) const;
    bool IsSymbol(char c) const { return kind == Symbol && text.size() == 1 && text.at(0) == QLatin1Char(c); }
};

struct TSqlStatement
{
    QString text; // empty when the splitter keeps no text
    int line = 0; // where it starts
    QList<TSqlToken> tokens;
};

// Who reads the file: the program's own runner ("Przez Razedu", lines that
// start with "--" skipped whole) or the database client (a line starts a
// comment only with "-- " as the server does; DELIMITER lines change what
// ends a statement, as in a dump's triggers).
enum class TSqlReader
{
    Program,
    Client
};

// ";" (or the client's DELIMITER) outside quotes ('', "", ``) and comments
// ends a statement, a backslash escapes the next character inside '' and "",
// "-- " and "#" start a comment to the line's end, "/* ... */" is a blank
// however many lines it spans, and "/*! ... */" ("/*M! ... */") is code the
// server runs: it stays in the statement as written. A line end separates
// like a blank, or stays a line feed inside open quotes.
class TSqlStatementSplitter
{
public:
    // keepText false only reads the file's structure: statements keep their tokens, no text.
    explicit TSqlStatementSplitter(bool keepText = true, TSqlReader reader = TSqlReader::Program)
        : m_keepText(keepText), m_reader(reader)
    {
    }
    void AddLine(const QString& line);
    // The statements completed so far (trimmed, none empty), taken out.
    QStringList TakeStatements();
    QList<TSqlStatement> TakeParsed();
    // The text after the last ";" (the program never runs it; the client does).
    QString Pending() const { return m_text; }
    // The same as a statement, its tokens too; empty when nothing is open.
    TSqlStatement PendingStatement() const;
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
    // The first line holding the client's command "\C" (a new character set
    // for everything after it); 0 when there is none.
    int CharsetCommandLine() const { return m_charsetCommandLine; }
    // The number of the last line added, and whether it held a character
    // above ASCII in code (not in quotes, not in a comment).
    int LineNumber() const { return m_line; }
    bool CodeOutsideTextOnLastLine() const { return m_highCode; }

private:
    enum class Comment
    {
        None,
        Plain,     // /* ... */: a blank
        Executable // /*! ... */: code
    };
    void code(QChar c);
    void endToken();
    void endStatement();
    void scanCommentTail(const QString& line, qsizetype from);
    bool delimiterLine(const QString& line);
    bool delimiterAt(const QString& line, qsizetype i) const;

    bool m_keepText;
    TSqlReader m_reader;
    QString m_delimiter = QStringLiteral(";");
    QString m_text;
    QList<TSqlStatement> m_done;
    QList<TSqlToken> m_tokens;
    TSqlToken m_token;
    bool m_inToken = false;
    bool m_dropTokens = false; // inside "/*M!999999 ... */", which no server runs
    QChar m_quote;
    Comment m_comment = Comment::None;
    bool m_lineOpen = false;
    bool m_started = false; // the statement has more than blanks
    int m_line = 0;
    int m_startLine = 0;
    int m_commentLine = 0;
    int m_fileWriteLine = 0;
    int m_charsetCommandLine = 0;
    bool m_highCode = false;
    QString m_error;
};

// Reads a script file through the splitter. Bytes are taken one for one
// (Latin-1): quotes, comments and keywords are ASCII whatever the encoding.
// False when the file cannot be read.
bool ScanSqlFile(const QString& fileName, TSqlStatementSplitter& splitter);

// What an operator is told about a file that writes a file on the database
// host (FileWriteLine): no script of the program's ever does.
QString FileWriteRefusal(int line);
