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

// A script run in the program's own session leaves it as it found it: what
// the script set for its session (a limit on every result, a time zone, a
// fixed clock, the checks of unique keys) would otherwise stay for the
// program's own work, and the locks of LOCK TABLES with it.
class TSessionSettingsKeeper
{
public:
    TSessionSettingsKeeper()
    {
        try {
            m_before = read();
        } catch (const std::exception&) {
            // Nothing read, nothing to put back; the script's run reports the connection itself.
        }
    }
    ~TSessionSettingsKeeper()
    {
        try {
            GlobalSession()->ExecQuery(QStringLiteral("UNLOCK TABLES"));
            // First what the reading of the rest depends on.
            for (const TSetting& s : std::as_const(m_before))
                if (s.first) setBack(s);
            const QList<TSetting> after = read();
            for (const TSetting& s : std::as_const(m_before)) {
                if (s.first) continue;
                for (const TSetting& now : after)
                    if (now.name == s.name && (now.value != s.value || now.null != s.null)) setBack(s);
            }
        } catch (const std::exception& e) {
            LogEvent(QStringLiteral("Nie przywrócono ustawień sesji po skrypcie: ") +
                     QString::fromUtf8(e.what()));
        }
    }
    TSessionSettingsKeeper(const TSessionSettingsKeeper&) = delete;
    TSessionSettingsKeeper& operator=(const TSessionSettingsKeeper&) = delete;

private:
    struct TSetting
    {
        QString name, type, value;
        bool null = false;
        bool sessionOnly = false; // the session's own (the clock, the next id): back to its default
        bool first = false;
    };

    static QList<TSetting> read()
    {
        static const QStringList first{QStringLiteral("SQL_SELECT_LIMIT"),
                                       QStringLiteral("MAX_STATEMENT_TIME"),
                                       QStringLiteral("MAX_JOIN_SIZE"),
                                       QStringLiteral("SQL_BIG_SELECTS"),
                                       QStringLiteral("CHARACTER_SET_RESULTS"),
                                       QStringLiteral("CHARACTER_SET_CLIENT"),
                                       QStringLiteral("CHARACTER_SET_CONNECTION"),
                                       QStringLiteral("COLLATION_CONNECTION"),
                                       QStringLiteral("SQL_MODE")};
        QList<TSetting> out;
        const QStringList rows = GlobalSession()->GetQueryValuesAsList(
            QStringLiteral(
                "select concat_ws(:p1, VARIABLE_NAME, VARIABLE_SCOPE, VARIABLE_TYPE, SESSION_VALUE is null, "
                "ifnull(SESSION_VALUE, '')) from information_schema.SYSTEM_VARIABLES where VARIABLE_SCOPE <> "
                ":p2 and READ_ONLY = :p3 order by VARIABLE_NAME like :p4, VARIABLE_NAME"),
            {QStringLiteral("\t"), QStringLiteral("GLOBAL"), QStringLiteral("NO"),
             QStringLiteral("COLLATION%")});
        for (const QString& row : rows) {
            const QStringList f = row.split(QLatin1Char('\t'));
            if (f.size() < 5) continue;
            TSetting s;
            s.name = f.at(0);
            s.sessionOnly = f.at(1) == QLatin1String("SESSION ONLY");
            s.type = f.at(2);
            s.null = f.at(3) == QLatin1String("1");
            s.value = f.mid(4).join(QLatin1Char('\t'));
            s.first = first.contains(s.name);
            out << s;
        }
        return out;
    }

    static void setBack(const TSetting& s)
    {
        for (QChar c : s.name)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 0x7f) return;
        const QString set = QStringLiteral("SET SESSION `%1` = ").arg(s.name);
        try {
            if (s.sessionOnly)
                GlobalSession()->ExecQuery(set + QStringLiteral("DEFAULT"));
            else if (s.null)
                GlobalSession()->ExecQuery(set + QStringLiteral(":p1"), {TArg()});
            else if (s.type == QLatin1String("DOUBLE"))
                GlobalSession()->ExecQuery(set + QStringLiteral("cast(:p1 as double)"), {s.value});
            else if (s.type == QLatin1String("INT") || s.type == QLatin1String("BIGINT"))
                GlobalSession()->ExecQuery(set + QStringLiteral("cast(:p1 as signed)"), {s.value});
            else if (s.type.endsWith(QLatin1String("UNSIGNED")))
                GlobalSession()->ExecQuery(set + QStringLiteral("cast(:p1 as unsigned)"), {s.value});
            else
                GlobalSession()->ExecQuery(set + QStringLiteral(":p1"), {s.value});
        } catch (const std::exception&) {
            // One the session may not set back (a right it lacks): the others still go back.
        }
    }

    QList<TSetting> m_before;
};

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
    WarnScriptUser(op);
    const TSessionSettingsKeeper settings;
    TTransactionGuard guard(GlobalSession());
    try {
        // The statements run as the check read them: the same bytes, decoded the same way.
        TSqlStatementSplitter splitter(true, TSqlReader::Program, serverVersion);
        const QString why =
            ReadSqlScript(script, TSqlScriptPath::Program, [&splitter](const QString& line, bool) {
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
