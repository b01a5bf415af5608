#include "core/SqlStatementSplitter.h"

#include <QFile>

namespace {

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

bool TSqlToken::Is(const char* id) const
{
    return (kind == Word || kind == Name) && text.compare(QLatin1String(id), Qt::CaseInsensitive) == 0;
}

void TSqlStatementSplitter::endToken()
{
    if (!m_inToken) return;
    m_inToken = false;
    if (m_dropTokens) {
        m_token = TSqlToken();
        return;
    }
    // Only the keywords themselves: a `name`, a text or @outfile is no file.
    if (m_token.kind == TSqlToken::Word && m_fileWriteLine == 0 &&
        (m_token.Is("OUTFILE") || m_token.Is("DUMPFILE")) && !m_tokens.isEmpty() &&
        m_tokens.last().kind == TSqlToken::Word && m_tokens.last().Is("INTO"))
        m_fileWriteLine = m_token.line;
    m_tokens << m_token;
    m_token = TSqlToken();
}

void TSqlStatementSplitter::endStatement()
{
    endToken();
    if (m_started) {
        TSqlStatement statement;
        statement.text = m_text.trimmed();
        statement.line = m_startLine;
        statement.tokens.swap(m_tokens);
        m_done << statement;
    }
    m_tokens.clear();
    m_text.clear();
    m_started = false;
}

// One character of code: outside quotes, outside a plain comment.
void TSqlStatementSplitter::code(QChar c)
{
    if (c.unicode() > 0x7f) m_highCode = true;
    if (wordChar(c)) {
        if (!m_inToken) {
            m_inToken = true;
            m_token.kind = TSqlToken::Word;
            m_token.line = m_line;
        }
        m_token.text += c;
    } else {
        endToken();
        if (!c.isSpace()) {
            m_token.kind = TSqlToken::Symbol;
            m_token.text = c;
            m_token.line = m_line;
            m_inToken = true;
            endToken();
        }
    }
    if (!m_started && !c.isSpace()) {
        m_started = true;
        m_startLine = m_line;
    }
    if (m_keepText) m_text += c;
}

// The client's "\C name" switches the character set of everything after it,
// also where a comment follows: a script's comment is looked at as well.
void TSqlStatementSplitter::scanCommentTail(const QString& line, qsizetype from)
{
    if (m_charsetCommandLine == 0 && line.indexOf(QLatin1String("\\C"), from) >= 0)
        m_charsetCommandLine = m_line;
}

// "DELIMITER x" on a line of its own between statements (the client's
// command; dumps use it around triggers).
bool TSqlStatementSplitter::delimiterLine(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1String("delimiter"), Qt::CaseInsensitive)) return false;
    if (t.size() > 9 && !t.at(9).isSpace()) return false;
    QString arg = t.mid(9).trimmed();
    for (qsizetype i = 0; i < arg.size(); ++i)
        if (arg.at(i).isSpace()) {
            arg.truncate(i);
            break;
        }
    if (arg.size() > 1 && (arg.front() == QLatin1Char('\'') || arg.front() == QLatin1Char('"') ||
                           arg.front() == QLatin1Char('`'))) {
        const qsizetype close = arg.indexOf(arg.front(), 1);
        arg = close > 0 ? arg.mid(1, close - 1) : arg.mid(1);
    }
    // The client refuses an empty delimiter and one with a backslash.
    if (!arg.isEmpty() && !arg.contains(QLatin1Char('\\'))) m_delimiter = arg;
    return true;
}

bool TSqlStatementSplitter::delimiterAt(const QString& line, qsizetype i) const
{
    if (m_delimiter.size() == 1) return line.at(i) == m_delimiter.at(0);
    return QStringView(line).mid(i, m_delimiter.size()).compare(m_delimiter, Qt::CaseInsensitive) == 0;
}

void TSqlStatementSplitter::AddLine(const QString& line)
{
    ++m_line;
    m_highCode = false;
    const bool between = m_quote.isNull() && m_comment == Comment::None;
    if (between && m_reader == TSqlReader::Program && line.startsWith(QLatin1String("--"))) {
        scanCommentTail(line, 0);
        return;
    }
    if (between && m_reader == TSqlReader::Client && !m_started && delimiterLine(line)) return;
    // Lines are never glued: "select a" and "from t" stay two words.
    if (m_lineOpen && m_comment != Comment::Plain) {
        if (m_keepText) m_text += m_quote.isNull() ? QLatin1Char(' ') : QLatin1Char('\n');
        if (!m_quote.isNull()) m_token.text += QLatin1Char('\n');
    }
    m_lineOpen = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (m_comment == Comment::Plain) {
            if (c == QLatin1Char('*') && line.mid(i, 2) == QLatin1String("*/")) {
                ++i;
                m_comment = Comment::None;
                if (m_keepText) m_text += QLatin1Char(' ');
            }
            continue;
        }
        if (!m_quote.isNull()) {
            if (m_keepText) m_text += c;
            if (c == QLatin1Char('\\') && m_quote != QLatin1Char('`') && i + 1 < line.size()) {
                if (m_keepText) m_text += line.at(i + 1);
                m_token.text += c;
                m_token.text += line.at(i + 1);
                ++i;
            } else if (c == m_quote) {
                m_quote = QChar();
                endToken();
            } else {
                m_token.text += c;
            }
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('C') &&
            m_charsetCommandLine == 0)
            m_charsetCommandLine = m_line;
        if (delimiterAt(line, i)) {
            endToken();
            const qsizetype length = m_delimiter.size();
            if (m_comment == Comment::Executable) {
                if (m_error.isEmpty())
                    m_error = QStringLiteral("znak \"%1\" wewnątrz komentarza /*! ... */ w wierszu %2")
                                  .arg(m_delimiter)
                                  .arg(m_line);
                if (m_keepText) m_text += line.mid(i, length);
                i += length - 1;
                continue;
            }
            endStatement();
            i += length - 1;
            continue;
        }
        if (c == QLatin1Char('/') && line.mid(i, 2) == QLatin1String("/*")) {
            endToken();
            if (m_comment == Comment::None &&
                (line.mid(i, 3) == QLatin1String("/*!") || line.mid(i, 4) == QLatin1String("/*M!"))) {
                m_comment = Comment::Executable;
                m_commentLine = m_line;
                // The mark and its version are no code; "/*M!999999" is a
                // version no server has (the dump's note for its client).
                qsizetype end = i + (line.at(i + 2) == QLatin1Char('M') ? 4 : 3);
                const qsizetype digits = end;
                while (end < line.size() && line.at(end).isDigit())
                    ++end;
                m_dropTokens = line.mid(digits, end - digits) == QLatin1String("999999");
                if (!m_started) {
                    m_started = true;
                    m_startLine = m_line;
                }
                if (m_keepText) m_text += line.mid(i, end - i);
                i = end - 1;
                continue;
            }
            m_comment = Comment::Plain;
            m_commentLine = m_line;
            ++i;
            continue;
        }
        if (m_comment == Comment::Executable && c == QLatin1Char('*') &&
            line.mid(i, 2) == QLatin1String("*/")) {
            endToken();
            if (m_keepText) m_text += QLatin1String("*/");
            ++i;
            m_comment = Comment::None;
            m_dropTokens = false;
            continue;
        }
        if (c == QLatin1Char('#') || (c == QLatin1Char('-') && line.mid(i, 2) == QLatin1String("--") &&
                                      (i + 2 == line.size() || line.at(i + 2).isSpace()))) {
            scanCommentTail(line, i);
            break;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            code(c);
            // code() made the quote a symbol: it becomes the text's token instead.
            if (!m_dropTokens) m_tokens.removeLast();
            m_token.kind = c == QLatin1Char('`') ? TSqlToken::Name : TSqlToken::Text;
            m_token.text.clear();
            m_token.line = m_line;
            m_inToken = true;
            m_quote = c;
            continue;
        }
        code(c);
    }
    if (m_quote.isNull()) endToken();
}

QString TSqlStatementSplitter::Leftover() const
{
    if (!m_quote.isNull())
        return QStringLiteral("niezamknięty cudzysłów %1 w poleceniu od wiersza %2")
            .arg(m_quote)
            .arg(m_startLine);
    if (m_comment != Comment::None)
        return QStringLiteral("niezamknięty komentarz /* od wiersza %1").arg(m_commentLine);
    if (m_started)
        return QStringLiteral("polecenie od wiersza %1 nie kończy się znakiem \";\"").arg(m_startLine);
    return QString();
}

QStringList TSqlStatementSplitter::TakeStatements()
{
    QStringList out;
    for (const TSqlStatement& s : std::as_const(m_done))
        if (!s.text.isEmpty()) out << s.text;
    m_done.clear();
    return out;
}

QList<TSqlStatement> TSqlStatementSplitter::TakeParsed()
{
    QList<TSqlStatement> out;
    out.swap(m_done);
    return out;
}

TSqlStatement TSqlStatementSplitter::PendingStatement() const
{
    if (!m_started) return TSqlStatement();
    TSqlStatement statement;
    statement.text = m_text.trimmed();
    statement.line = m_startLine;
    statement.tokens = m_tokens;
    if (m_inToken && !m_dropTokens) statement.tokens << m_token;
    return statement;
}

bool ScanSqlFile(const QString& fileName, TSqlStatementSplitter& splitter)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        splitter.AddLine(QString::fromLatin1(line));
    }
    return file.error() == QFileDevice::NoError;
}

QString FileWriteRefusal(int line)
{
    return QStringLiteral("polecenie w wierszu %1 zapisuje plik na serwerze bazy danych (INTO OUTFILE, "
                          "INTO DUMPFILE): plik nie został wykonany")
        .arg(line);
}
