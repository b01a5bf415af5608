#include "registers/TerytSql.h"

#include "core/ActivityLog.h"
#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/ScriptUser.h"
#include "core/SqlScriptCheck.h"
#include "core/SqlScripts.h"
#include "core/TerytTools.h"
#include "registers/TerytImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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
    // Checked and run from one copy: a file changed after its check runs as it was checked.
    std::unique_ptr<QTemporaryDir> copyDir;
    const QString script = PrivateCopyOfScript(fileName, copyDir);
    if (script.isEmpty()) {
        op.Message(QStringLiteral("Nie mogę odczytać pliku ") + fileName, mtError, mbOK);
        return false;
    }
    // The whole file is read before anything runs: DDL commits on its own,
    // so a file found wrong halfway would leave its first part behind.
    bool readFailed = false;
    // Checked and run with the same server's reading of versioned comments.
    const int serverVersion = ScriptServerVersion();
    QString refused = CheckSqlScript(script, TSqlScriptPath::Program, &readFailed, serverVersion);
    if (readFailed) {
        op.Message(QStringLiteral("Nie mogę odczytać pliku ") + fileName, mtError, mbOK);
        return false;
    }
    if (refused.isEmpty()) {
        TSqlStatementSplitter check(false, TSqlReader::Program, serverVersion);
        ReadSqlScript(script, TSqlScriptPath::Program, [&check](const QString& line, bool) {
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
    // Run on a connection of its own, as a user with rights on the program's
    // database alone, closed afterwards: nothing the script sets or takes (a
    // session setting, a named lock, a backup stage, a table lock) stays in
    // the program's session, and the server refuses what lies beyond.
    TConnectionParams dataSource = GlobalSession()->Database()->Params();
    if (dataSource.database.isEmpty()) dataSource.database = GlobalSession()->Database()->DatabaseName();
    const TScriptUser user(dataSource);
    if (!user.Refusal().isEmpty()) {
        const QString why = QStringLiteral("Skrypt nie został uruchomiony: ") + user.Refusal();
        LogEvent(QStringLiteral("Błąd podczas wykonywania pliku ") + fileName + QStringLiteral(": ") + why);
        op.Message(QStringLiteral("Błąd podczas wykonywania pliku ") + terytQuotedName(fileName) +
                       QStringLiteral("\r\n") + why,
                   mtError, mbOK);
        return false;
    }
    try {
        const auto session = TDedicatedSession::OpenConnectionAs(QStringLiteral("skrypt"), user.Params());
        TTransactionGuard guard(session.get());
        // The statements run as the check read them: the same bytes, decoded the same way.
        TSqlStatementSplitter splitter(true, TSqlReader::Program, serverVersion);
        const QString why =
            ReadSqlScript(script, TSqlScriptPath::Program, [&splitter, &session](const QString& line, bool) {
                splitter.AddLine(line);
                for (const QString& statement : splitter.TakeStatements()) {
                    session->ExecQueryNoParamCheck(statement);
                    QCoreApplication::processEvents();
                }
                return true;
            });
        if (!why.isEmpty()) throw std::runtime_error(why.toStdString());
        guard.commit();
    } catch (const std::exception& e) {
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
