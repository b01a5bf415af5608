#include "registers/TerytSql.h"

#include "core/ActivityLog.h"
#include "core/DedicatedSession.h"
#include "core/TerytTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

void TSqlStatementSplitter::AddLine(const QString& line)
{
    ++m_line;
    if (m_quote.isNull() && (line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("/*"))))
        return;
    // Lines are never glued: "select a" and "from t" stay two words.
    if (m_lineOpen) m_text += m_quote.isNull() ? QLatin1Char(' ') : QLatin1Char('\n');
    m_lineOpen = true;
    // Read as the server reads it: a backslash escapes the next character
    // inside apostrophes and double quotes, "-- " and "#" start a comment.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!m_quote.isNull()) {
            m_text += c;
            if (c == QLatin1Char('\\') && m_quote != QLatin1Char('`') && i + 1 < line.size())
                m_text += line.at(++i);
            else if (c == m_quote)
                m_quote = QChar();
            continue;
        }
        if (c == QLatin1Char('#') || (c == QLatin1Char('-') && line.mid(i, 2) == QLatin1String("--") &&
                                      (i + 2 == line.size() || line.at(i + 2).isSpace())))
            return;
        if (c == QLatin1Char(';')) {
            const QString statement = m_text.trimmed();
            if (!statement.isEmpty()) m_done << statement;
            m_text.clear();
            m_started = false;
            continue;
        }
        if (!m_started && !c.isSpace()) {
            m_started = true;
            m_startLine = m_line;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) m_quote = c;
        m_text += c;
    }
}

QString TSqlStatementSplitter::Leftover() const
{
    if (!m_quote.isNull())
        return QStringLiteral("niezamknięty cudzysłów %1 w poleceniu od wiersza %2")
            .arg(m_quote)
            .arg(m_startLine);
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

namespace {

void terytSqlPause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

QString terytQuotedName(const QString& fileName)
{
    return QLatin1Char('"') + fileName + QLatin1Char('"');
}

} // namespace

bool LoadTerytSql(const QString& fileName, const TOperatorCallbacks& op)
{
    QFile file(fileName);
    if (!QFileInfo::exists(fileName) || !file.open(QIODevice::ReadOnly)) {
        op.Message(QStringLiteral("Nie mogę odczytać pliku ") + fileName, mtError, mbOK);
        return false;
    }
    if (PrepareTerytScript(fileName, op) != TTerytScriptCheck::Run) return false;
    // The register script holds DDL, which MariaDB commits anyway: it runs without one.
    std::optional<TTransactionGuard> guard;
    if (!IsTerytScript(fileName)) guard.emplace(GlobalSession());
    QString leftover;
    try {
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        TSqlStatementSplitter splitter;
        QString line;
        while (in.readLineInto(&line)) {
            splitter.AddLine(line);
            for (const QString& statement : splitter.TakeStatements()) {
                GlobalSession()->ExecQueryNoParamCheck(statement);
                QCoreApplication::processEvents();
            }
        }
        if (in.status() != QTextStream::Ok) throw std::runtime_error("read error");
        // Text left at the end would never run: the file is not what it seems.
        leftover = splitter.Leftover();
        if (!leftover.isEmpty()) throw std::runtime_error(leftover.toStdString());
        file.close();
        if (guard) guard->commit();
    } catch (const std::exception& e) {
        file.close();
        if (guard) guard->rollback();
        LogEvent(QStringLiteral("Błąd podczas wykonywania pliku ") + fileName + QStringLiteral(": ") +
                 QString::fromUtf8(e.what()));
        terytSqlPause(10);
        op.Message(QStringLiteral("Błąd podczas wykonywania pliku ") + terytQuotedName(fileName) +
                       (leftover.isEmpty() ? QString() : QStringLiteral("\r\n") + leftover),
                   mtError, mbOK);
        return false;
    }
    terytSqlPause(10);
    op.Message(QStringLiteral("Plik ") + terytQuotedName(fileName) + QStringLiteral(" wczytany poprawnie. "),
               mtInformation, mbOK);
    return true;
}
