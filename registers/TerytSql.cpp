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
    // The whole file is read before anything runs: DDL commits on its own,
    // so a file found wrong halfway would leave its first part behind.
    TSqlStatementSplitter check(false);
    if (!ScanSqlFile(fileName, check)) {
        op.Message(QStringLiteral("Nie mogę odczytać pliku ") + fileName, mtError, mbOK);
        return false;
    }
    QString refused = check.Leftover();
    if (refused.isEmpty()) refused = check.Error();
    if (refused.isEmpty() && check.FileWriteLine()) refused = FileWriteRefusal(check.FileWriteLine());
    if (!refused.isEmpty()) {
        LogEvent(QStringLiteral("Błąd podczas wykonywania pliku ") + fileName + QStringLiteral(": ") +
                 refused);
        op.Message(QStringLiteral("Błąd podczas wykonywania pliku ") + terytQuotedName(fileName) +
                       QStringLiteral("\r\n") + refused,
                   mtError, mbOK);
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
