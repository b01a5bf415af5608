#include "registers/TerytSql.h"

#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/SqlScriptCheck.h"
#include "core/SqlScripts.h"
#include "core/TerytTools.h"
#include "registers/TerytImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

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

bool LoadTerytRegisterScript(const QString& fileName, const TOperatorCallbacks& op)
{
    bool loaded = false;
    const QString why = ImportTerytScript(fileName, fileName, op, &loaded);
    if (!why.isEmpty()) {
        LogEvent(QStringLiteral("Błąd podczas wykonywania pliku ") + fileName + QStringLiteral(": ") + why);
        op.Message(QStringLiteral("Błąd podczas wykonywania pliku ") + terytQuotedName(fileName) +
                       QStringLiteral("\r\n") + why,
                   mtError, mbOK);
        return false;
    }
    if (!loaded) return false; // the operator kept the old registers
    if (Data) Data->CheckTerytDatabase();
    op.Message(QStringLiteral("Plik ") + terytQuotedName(fileName) + QStringLiteral(" wczytany poprawnie. "),
               mtInformation, mbOK);
    return true;
}

bool LoadTerytSql(const QString& fileName, const TOperatorCallbacks& op)
{
    if (!QFileInfo::exists(fileName)) {
        op.Message(QStringLiteral("Nie mogę odczytać pliku ") + fileName, mtError, mbOK);
        return false;
    }
    // The registers' script replaces the tables the import owns: its way, under its lock.
    if (IsTerytScript(fileName)) return LoadTerytRegisterScript(fileName, op);
    // The whole file is read before anything runs: DDL commits on its own,
    // so a file found wrong halfway would leave its first part behind.
    bool readFailed = false;
    // Checked and run with the same server's reading of versioned comments.
    const int serverVersion = ScriptServerVersion();
    QString refused = CheckSqlScript(fileName, TSqlScriptPath::Program, &readFailed, serverVersion);
    if (readFailed) {
        op.Message(QStringLiteral("Nie mogę odczytać pliku ") + fileName, mtError, mbOK);
        return false;
    }
    if (refused.isEmpty()) {
        TSqlStatementSplitter check(false, TSqlReader::Program, serverVersion);
        ReadSqlScript(fileName, TSqlScriptPath::Program, [&check](const QString& line, bool) {
            check.AddLine(line);
            return true;
        });
        refused = check.Leftover();
    }
    if (!refused.isEmpty()) {
        LogEvent(QStringLiteral("Błąd podczas wykonywania pliku ") + fileName + QStringLiteral(": ") +
                 refused);
        op.Message(QStringLiteral("Błąd podczas wykonywania pliku ") + terytQuotedName(fileName) +
                       QStringLiteral("\r\n") + refused,
                   mtError, mbOK);
        return false;
    }
    WarnScriptUser(op);
    TTransactionGuard guard(GlobalSession());
    try {
        // The statements run as the check read them: the same bytes, decoded the same way.
        TSqlStatementSplitter splitter(true, TSqlReader::Program, serverVersion);
        const QString why =
            ReadSqlScript(fileName, TSqlScriptPath::Program, [&splitter](const QString& line, bool) {
                splitter.AddLine(line);
                for (const QString& statement : splitter.TakeStatements()) {
                    GlobalSession()->ExecQueryNoParamCheck(statement);
                    QCoreApplication::processEvents();
                }
                return true;
            });
        if (!why.isEmpty()) throw std::runtime_error(why.toStdString());
        guard.commit();
    } catch (const std::exception& e) {
        guard.rollback();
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
