#include "core/SqlStatementSplitter.h"

#include <QFile>

namespace {

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

void TSqlStatementSplitter::endWord()
{
    if (m_word.isEmpty()) return;
    if (m_lastWord.compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0 &&
        (m_word.compare(QLatin1String("OUTFILE"), Qt::CaseInsensitive) == 0 ||
         m_word.compare(QLatin1String("DUMPFILE"), Qt::CaseInsensitive) == 0) &&
        m_fileWriteLine == 0)
        m_fileWriteLine = m_line;
    m_lastWord = m_word;
    m_word.clear();
}

// One character of code: outside quotes, outside a plain comment.
void TSqlStatementSplitter::code(QChar c)
{
    if (wordChar(c)) {
        m_word += c;
    } else {
        endWord();
        if (!c.isSpace()) m_lastWord.clear();
    }
    if (!m_started && !c.isSpace()) {
        m_started = true;
        m_startLine = m_line;
    }
    if (m_keepText) m_text += c;
}

void TSqlStatementSplitter::AddLine(const QString& line)
{
    ++m_line;
    if (m_quote.isNull() && m_comment == Comment::None && line.startsWith(QLatin1String("--"))) return;
    // Lines are never glued: "select a" and "from t" stay two words.
    if (m_lineOpen && m_keepText && m_comment != Comment::Plain)
        m_text += m_quote.isNull() ? QLatin1Char(' ') : QLatin1Char('\n');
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
                ++i;
            } else if (c == m_quote) {
                m_quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('/') && line.mid(i, 2) == QLatin1String("/*")) {
            endWord();
            if (m_comment == Comment::None &&
                (line.mid(i, 3) == QLatin1String("/*!") || line.mid(i, 4) == QLatin1String("/*M!"))) {
                m_comment = Comment::Executable;
                m_commentLine = m_line;
                code(c);
                continue;
            }
            m_comment = Comment::Plain;
            m_commentLine = m_line;
            ++i;
            continue;
        }
        if (m_comment == Comment::Executable && c == QLatin1Char('*') &&
            line.mid(i, 2) == QLatin1String("*/")) {
            code(c);
            code(line.at(++i));
            m_comment = Comment::None;
            continue;
        }
        if (c == QLatin1Char('#') || (c == QLatin1Char('-') && line.mid(i, 2) == QLatin1String("--") &&
                                      (i + 2 == line.size() || line.at(i + 2).isSpace())))
            break;
        if (c == QLatin1Char(';')) {
            endWord();
            m_lastWord.clear();
            if (m_comment == Comment::Executable) {
                if (m_error.isEmpty())
                    m_error =
                        QStringLiteral("znak \";\" wewnątrz komentarza /*! ... */ w wierszu %1").arg(m_line);
                if (m_keepText) m_text += c;
                continue;
            }
            const QString statement = m_text.trimmed();
            if (!statement.isEmpty()) m_done << statement;
            m_text.clear();
            m_started = false;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            code(c);
            m_lastWord.clear();
            m_quote = c;
            continue;
        }
        code(c);
    }
    endWord();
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
    out.swap(m_done);
    return out;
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
