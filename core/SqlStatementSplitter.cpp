#include "core/SqlStatementSplitter.h"

#include <QFile>
#include <algorithm>

namespace {

// The server's and the client's blanks: ASCII only (a no-break space is
// part of a word to both).
bool asciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x20 || (u >= 0x09 && u <= 0x0d);
}

// Every character above ASCII is part of a name to the server.
bool wordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'$' || u > 0x7f;
}

bool asciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

bool TSqlToken::Is(const char* id) const
{
    return (kind == Word || kind == Name) && text.compare(QLatin1String(id), Qt::CaseInsensitive) == 0;
}

TSqlToken TSqlTokens::at(qsizetype i) const
{
    const TRef ref = m_refs.at(i);
    TSqlToken token;
    token.kind = TSqlToken::Kind(ref.lengthKind & 3);
    token.text = QStringView(m_chars).mid(ref.offset, ref.lengthKind >> 2);
    // The last change of line at or before the token.
    const auto it = std::upper_bound(
        m_lines.cbegin(), m_lines.cend(), i,
        [](qsizetype index, const QPair<qsizetype, int>& change) { return index < change.first; });
    token.line = it == m_lines.cbegin() ? 0 : std::prev(it)->second;
    return token;
}

void TSqlTokens::append(TSqlToken::Kind kind, QStringView text, int line)
{
    if (m_lines.isEmpty() || m_lines.last().second != line) m_lines.append({m_refs.size(), line});
    m_refs.append(TRef{quint32(m_chars.size()), quint32(text.size()) << 2 | quint32(kind)});
    m_chars += text;
}

void TSqlTokens::clear()
{
    m_chars = QString();
    m_refs = QList<TRef>();
    m_lines = QList<QPair<qsizetype, int>>();
}

void TSqlStatementSplitter::fail(const QString& what)
{
    if (m_error.isEmpty()) m_error = what;
}

void TSqlStatementSplitter::beginToken(TSqlToken::Kind kind)
{
    m_inToken = true;
    m_tokenKind = kind;
    m_tokenLine = m_line;
    m_tokenText.clear();
}

void TSqlStatementSplitter::endToken()
{
    if (!m_inToken) return;
    m_inToken = false;
    if (m_overLimit) return;
    // Only the keywords themselves: a `name`, a text or @outfile is no file.
    if (m_tokenKind == TSqlToken::Word && m_fileWriteLine == 0 &&
        (m_tokenText.compare(QLatin1String("OUTFILE"), Qt::CaseInsensitive) == 0 ||
         m_tokenText.compare(QLatin1String("DUMPFILE"), Qt::CaseInsensitive) == 0) &&
        !m_tokens.isEmpty()) {
        const TSqlToken before = m_tokens.last();
        if (before.kind == TSqlToken::Word && before.Is("INTO")) m_fileWriteLine = m_tokenLine;
    }
    m_tokens.append(m_tokenKind, m_tokenText, m_tokenLine);
    m_tokenText.clear();
}

void TSqlStatementSplitter::endStatement()
{
    endToken();
    if (m_started && !m_overLimit) {
        TSqlStatement statement;
        statement.text = m_text.trimmed();
        statement.line = m_startLine;
        statement.tokens = std::move(m_tokens);
        m_done << statement;
    }
    m_tokens.clear();
    m_text.clear();
    m_started = false;
    m_overLimit = false;
    m_size = 0;
}

// One character of code: outside quotes, outside a comment the server skips.
void TSqlStatementSplitter::code(QChar c)
{
    if (c.unicode() > 0x7f) m_highCode = true;
    if (wordChar(c)) {
        if (!m_inToken) beginToken(TSqlToken::Word);
        if (!m_overLimit) m_tokenText += c;
    } else {
        endToken();
        if (!asciiSpace(c)) {
            beginToken(TSqlToken::Symbol);
            m_tokenText = c;
            endToken();
        }
    }
    if (!m_started && !asciiSpace(c)) {
        m_started = true;
        m_startLine = m_line;
    }
    if (m_keepText && !m_overLimit) m_text += c;
}

// The client's "\C name" switches the character set of everything after it,
// also where a comment follows: a script's comment is looked at as well.
void TSqlStatementSplitter::scanCommentTail(const QString& line, qsizetype from)
{
    if (m_charsetCommandLine == 0 && line.indexOf(QLatin1String("\\C"), from) >= 0)
        m_charsetCommandLine = m_line;
}

// "DELIMITER x" on a line of its own between statements (the client's
// command; dumps use it around triggers), read as the client reads it: the
// word after blanks, its argument after blanks up to a space, compared
// letter case and all.
bool TSqlStatementSplitter::delimiterLine(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && asciiSpace(line.at(i)))
        ++i;
    if (QStringView(line).mid(i, 9).compare(QLatin1String("delimiter"), Qt::CaseInsensitive) != 0)
        return false;
    i += 9;
    if (i < line.size() && !asciiSpace(line.at(i))) return false;
    while (i < line.size() && asciiSpace(line.at(i)))
        ++i;
    qsizetype end = i;
    while (end < line.size() && line.at(end) != QLatin1Char(' '))
        ++end;
    const QString arg = line.mid(i, end - i);
    // Without an argument the client keeps its delimiter.
    if (arg.isEmpty()) return true;
    // The client takes a quoted argument with its spaces and its doubled
    // quotes, drops backslashes and keeps a tab: no dump writes such a one.
    for (QChar c : arg)
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('\\') || asciiSpace(c)) {
            fail(QStringLiteral(
                     "w wierszu %1 polecenie DELIMITER zawiera cudzysłów, ukośnik lub znak odstępu: "
                     "klient bazy danych czyta je inaczej")
                     .arg(m_line));
            return true;
        }
    m_delimiter = arg;
    return true;
}

bool TSqlStatementSplitter::delimiterAt(const QString& line, qsizetype i) const
{
    if (m_delimiter.size() == 1) return line.at(i) == m_delimiter.at(0);
    return QStringView(line).mid(i, m_delimiter.size()) == m_delimiter;
}

// At "/*!" or "/*M!": the server reads five digits as a version, a sixth when
// there is one; it runs the comment without a version or with one up to its
// own, except MySQL's own versions (50700..99999) in the plain form. Returns
// the index of the mark's last character.
qsizetype TSqlStatementSplitter::versionedComment(const QString& line, qsizetype i)
{
    const bool maria = line.at(i + 2) == QLatin1Char('M');
    const qsizetype digits = i + (maria ? 4 : 3);
    qsizetype end = digits;
    while (end < line.size() && end - digits < 6 && asciiDigit(line.at(end)))
        ++end;
    const bool versioned = end - digits >= 5;
    if (!versioned) end = digits;
    const int version = versioned ? line.mid(digits, end - digits).toInt() : 0;
    bool runs = true;
    m_uncertain = false;
    if (versioned) {
        if (!maria && version >= 50700 && version <= 99999)
            runs = false;
        else if (m_serverVersion == kSqlServerVersionUnknown)
            m_uncertain = true;
        else
            runs = version <= m_serverVersion;
    }
    m_comment = runs ? Comment::Executable : Comment::Skipped;
    m_commentLine = m_line;
    if (m_keepText && !m_overLimit) m_text += QLatin1Char(' ');
    return end - 1;
}

bool TSqlStatementSplitter::unclearInComment(const QString& line, qsizetype i) const
{
    const QChar c = line.at(i);
    const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('#'))
        return true;
    if (c == QLatin1Char('-')) return next == QLatin1Char('-');
    if (c == QLatin1Char('/')) return next == QLatin1Char('*');
    if (c == QLatin1Char('\\'))
        // The client takes the next character as it is ("\-" in a dump's note to it).
        return next.isNull() ||
               !(wordChar(next) || asciiSpace(next) ||
                 (next == QLatin1Char('-') && (i + 2 >= line.size() || line.at(i + 2) != QLatin1Char('-'))));
    return delimiterAt(line, i);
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
    // The client drops a line that begins with "--" before a statement has
    // begun, whatever follows ("--'"): the server never sees it.
    if (between && m_reader == TSqlReader::Client && !m_started && line.startsWith(QLatin1String("--")))
        return;
    if (between && m_reader == TSqlReader::Client && !m_started && delimiterLine(line)) return;
    const auto grow = [this] {
        if (!m_started || ++m_size <= kSqlStatementLimit || m_overLimit) return;
        fail(QStringLiteral("polecenie w wierszu %1 jest dłuższe niż %2 MB (tyle przyjmuje serwer)")
                 .arg(m_startLine)
                 .arg(kSqlStatementLimit >> 20));
        m_overLimit = true;
        m_tokens.clear();
        m_text = QString();
        m_tokenText = QString();
    };
    // Lines are never glued: "select a" and "from t" stay two words.
    if (m_lineOpen && m_comment != Comment::Plain && m_comment != Comment::Skipped) {
        grow();
        if (m_keepText && !m_overLimit) m_text += m_quote.isNull() ? QLatin1Char(' ') : QLatin1Char('\n');
        if (!m_quote.isNull() && !m_overLimit) m_tokenText += QLatin1Char('\n');
    }
    m_lineOpen = true;
    const bool client = m_reader == TSqlReader::Client;
    for (qsizetype i = 0; i < line.size(); ++i) {
        grow();
        const QChar c = line.at(i);
        if (m_comment == Comment::Plain || m_comment == Comment::Skipped) {
            if (c == QLatin1Char('*') && line.mid(i, 2) == QLatin1String("*/")) {
                ++i;
                m_comment = Comment::None;
                if (m_keepText && !m_overLimit) m_text += QLatin1Char(' ');
            } else if (m_comment == Comment::Skipped && unclearInComment(line, i)) {
                // The client reads it as code, the server not at all.
                fail(QStringLiteral("w wierszu %1 komentarz /*!... */, którego serwer nie wykona, zawiera "
                                    "znak \"%2\", który klient bazy danych czyta inaczej niż serwer")
                         .arg(m_line)
                         .arg(c));
            }
            continue;
        }
        if (!m_quote.isNull()) {
            if (m_keepText && !m_overLimit) m_text += c;
            if (c == QLatin1Char('\\') && m_quote != QLatin1Char('`') && i + 1 < line.size()) {
                if (m_keepText && !m_overLimit) m_text += line.at(i + 1);
                if (!m_overLimit) {
                    m_tokenText += c;
                    m_tokenText += line.at(i + 1);
                }
                ++i;
            } else if (c == m_quote) {
                m_quote = QChar();
                endToken();
            } else if (!m_overLimit) {
                m_tokenText += c;
            }
            continue;
        }
        const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
        if (c == QLatin1Char('\\') && next == QLatin1Char('C') && m_charsetCommandLine == 0)
            m_charsetCommandLine = m_line;
        if (m_comment == Comment::Executable && m_uncertain && unclearInComment(line, i))
            fail(QStringLiteral("w wierszu %1 komentarz /*!... */ zawiera znak \"%2\", a wersja serwera, "
                                "od której zależy, czy go wykona, jest nieznana")
                     .arg(m_line)
                     .arg(c));
        if (delimiterAt(line, i)) {
            endToken();
            const qsizetype length = m_delimiter.size();
            if (m_comment == Comment::Executable) {
                fail(QStringLiteral("znak \"%1\" wewnątrz komentarza /*! ... */ w wierszu %2")
                         .arg(m_delimiter)
                         .arg(m_line));
                if (m_keepText && !m_overLimit) m_text += line.mid(i, length);
                i += length - 1;
                continue;
            }
            endStatement();
            i += length - 1;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            endToken();
            if (m_comment == Comment::Executable) {
                // The server and the client end the two at different "*/".
                fail(QStringLiteral("w wierszu %1 komentarz wewnątrz komentarza /*! ... */").arg(m_line));
                m_comment = Comment::Plain;
                ++i;
                continue;
            }
            if (line.mid(i, 3) == QLatin1String("/*!") || line.mid(i, 4) == QLatin1String("/*M!")) {
                i = versionedComment(line, i);
                continue;
            }
            m_comment = Comment::Plain;
            m_commentLine = m_line;
            ++i;
            continue;
        }
        if (m_comment == Comment::Executable && c == QLatin1Char('*') && next == QLatin1Char('/')) {
            endToken();
            if (m_keepText && !m_overLimit) m_text += QLatin1Char(' ');
            ++i;
            m_comment = Comment::None;
            m_uncertain = false;
            continue;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The server: a comment before a blank, a control character or
            // the end; the client only before a blank or the end.
            const QChar after = i + 2 < line.size() ? line.at(i + 2) : QChar(u' ');
            const bool control = after.unicode() < 0x20 || after.unicode() == 0x7f;
            if (asciiSpace(after) || control) {
                if (client && control && !asciiSpace(after))
                    fail(QStringLiteral("w wierszu %1 po \"--\" stoi znak sterujący: serwer czyta tu "
                                        "komentarz, klient bazy danych nie")
                             .arg(m_line));
                endToken();
                scanCommentTail(line, i);
                break;
            }
        }
        if (c == QLatin1Char('#')) {
            endToken();
            scanCommentTail(line, i);
            break;
        }
        if (client && c == QLatin1Char('\\') && next != QLatin1Char('C') &&
            (next.isNull() || !(wordChar(next) || asciiSpace(next))))
            // The client passes the next character on as it is: a quote or a
            // comment mark after it is none to the client, but one to the server.
            fail(QStringLiteral("w wierszu %1 ukośnik \"\\\" poza cudzysłowem: klient bazy danych czyta "
                                "znak po nim inaczej niż serwer")
                     .arg(m_line));
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            endToken();
            if (!m_started) {
                m_started = true;
                m_startLine = m_line;
            }
            if (m_keepText && !m_overLimit) m_text += c;
            beginToken(c == QLatin1Char('`') ? TSqlToken::Name : TSqlToken::Text);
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
    if (m_inToken && !m_overLimit) statement.tokens.append(m_tokenKind, m_tokenText, m_tokenLine);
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
