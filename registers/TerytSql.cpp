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
    if (line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("/*"))) return;
    // Lines are never glued: "select a" and "from t" stay two words.
    if (m_lineOpen) m_text += m_inQuotes ? QLatin1Char('\n') : QLatin1Char(' ');
    for (const QChar c : line) {
        if (c == QLatin1Char('\'')) m_inQuotes = !m_inQuotes;
        if (c == QLatin1Char(';') && !m_inQuotes) {
            const QString statement = m_text.trimmed();
            if (!statement.isEmpty()) m_done << statement;
            m_text.clear();
            continue;
        }
        m_text += c;
    }
    m_lineOpen = true;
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
        file.close();
        if (guard) guard->commit();
    } catch (const std::exception& e) {
        file.close();
        if (guard) guard->rollback();
        LogEvent(QStringLiteral("Błąd podczas wykonywania pliku ") + fileName + QStringLiteral(": ") +
                 QString::fromUtf8(e.what()));
        terytSqlPause(10);
        op.Message(QStringLiteral("Błąd podczas wykonywania pliku ") + terytQuotedName(fileName), mtError,
                   mbOK);
        return false;
    }
    terytSqlPause(10);
    op.Message(QStringLiteral("Plik ") + terytQuotedName(fileName) + QStringLiteral(" wczytany poprawnie. "),
               mtInformation, mbOK);
    return true;
}
