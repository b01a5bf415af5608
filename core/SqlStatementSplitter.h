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
// are none either, what it holds is when the server runs it. The text is a
// view into the statement's tokens: valid while they live.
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
    QStringView text;
    int line = 0;
    // A word or a `name` equal to Id, letter case ignored.
    bool Is(const char* id) const;
    bool IsSymbol(char c) const { return kind == Symbol && text.size() == 1 && text.at(0) == QLatin1Char(c); }
};

// The tokens of one statement. A dump's rows hold a token every few bytes,
// so each costs 8 bytes and its characters in one text shared by all.
class TSqlTokens
{
public:
    qsizetype size() const { return m_refs.size(); }
    bool isEmpty() const { return m_refs.isEmpty(); }
    TSqlToken at(qsizetype i) const;
    TSqlToken first() const { return at(0); }
    TSqlToken last() const { return at(size() - 1); }
    void append(TSqlToken::Kind kind, QStringView text, int line);
    void removeLast();
    void clear();

    class const_iterator
    {
    public:
        const_iterator(const TSqlTokens* tokens, qsizetype i) : m_tokens(tokens), m_i(i) {}
        TSqlToken operator*() const { return m_tokens->at(m_i); }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_i != other.m_i; }

    private:
        const TSqlTokens* m_tokens;
        qsizetype m_i;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    struct TRef
    {
        quint32 offset;
        quint32 lengthKind; // length << 2 | kind
    };
    QString m_chars;
    QList<TRef> m_refs;
    QList<QPair<qsizetype, int>> m_lines; // the first token on each line it changes to
};

struct TSqlStatement
{
    QString text; // empty when the splitter keeps no text
    int line = 0; // where it starts
    TSqlTokens tokens;
};

// The largest statement a script may hold: the server's and the client's
// default packet limit (a real dump's statements are about 1 MB).
constexpr qsizetype kSqlStatementLimit = qsizetype(16) << 20;
// The server's version as it compares the versions of "/*!NNNNN ... */"
// (10.11.6 is 101106); unknown: such a comment is read both ways.
constexpr int kSqlServerVersionUnknown = 0;

// Who reads the file: the program's own runner ("Przez Razedu", lines that
// start with "--" skipped whole) or the database client (a line that starts
// with "--" before a statement has begun is dropped whole; elsewhere a
// comment starts only with "-- " as the server reads it; DELIMITER lines
// change what ends a statement, as in a dump's triggers).
enum class TSqlReader
{
    Program,
    Client
};

// ";" (or the client's DELIMITER) outside quotes ('', "", ``) and comments
// ends a statement, a backslash escapes the next character inside '' and "",
// "#" and "--" before a blank or a control character start a comment to the
// line's end, "/* ... */" is a blank however many lines it spans.
// "/*!NNNNN ... */" and "/*M!NNNNN ... */" are read as the server reads them:
// code when it runs them (no version, or one up to its own, but never MySQL's
// 50700..99999 in "/*!"), otherwise a comment in which a quote is no quote.
// Where the client reads a line otherwise than the server (a quote in a
// comment the server skips, "--" before a control character, a backslash
// outside quotes), Error() says so: nobody can tell what would run. A line
// end separates like a blank, or stays a line feed inside open quotes.
class TSqlStatementSplitter
{
public:
    // keepText false only reads the file's structure: statements keep their tokens, no text.
    explicit TSqlStatementSplitter(bool keepText = true, TSqlReader reader = TSqlReader::Program,
                                   int serverVersion = kSqlServerVersionUnknown)
        : m_keepText(keepText), m_reader(reader), m_serverVersion(serverVersion)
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
    // Empty, or the first thing that cannot be run as written, with its line:
    // a ";" inside "/*! ... */", a comment inside one, a text the client and
    // the server read otherwise, a statement over kSqlStatementLimit.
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
        Plain,      // /* ... */: a blank
        Executable, // /*! ... */ the server runs: code
        Skipped     // /*!NNNNN ... */ the server skips: a blank to it, code to the client
    };
    void code(QChar c);
    void beginToken(TSqlToken::Kind kind);
    void endToken();
    void endStatement();
    void fail(const QString& what);
    void scanCommentTail(const QString& line, qsizetype from);
    bool delimiterLine(const QString& line);
    bool delimiterAt(const QString& line, qsizetype i) const;
    qsizetype versionedComment(const QString& line, qsizetype i);
    // The client reads this character of a comment the server may skip as code.
    bool unclearInComment(const QString& line, qsizetype i) const;

    bool m_keepText;
    TSqlReader m_reader;
    int m_serverVersion;
    QString m_delimiter = QStringLiteral(";");
    QString m_text;
    QList<TSqlStatement> m_done;
    TSqlTokens m_tokens;
    QString m_tokenText;
    TSqlToken::Kind m_tokenKind = TSqlToken::Word;
    int m_tokenLine = 0;
    bool m_inToken = false;
    bool m_uncertain = false; // the server's version unknown: the comment may run or not
    bool m_overLimit = false; // the statement passed kSqlStatementLimit: nothing more is kept
    qsizetype m_size = 0;     // characters of the open statement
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
