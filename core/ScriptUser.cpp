#include "core/ScriptUser.h"

#include "core/ActivityLog.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// What a database-level grant may hold (SHOW GRANTS spells them so).
const QStringList& databaseRights()
{
    static const QStringList rights{
        QStringLiteral("ALL PRIVILEGES"), QStringLiteral("ALL"),
        QStringLiteral("SELECT"),         QStringLiteral("INSERT"),
        QStringLiteral("UPDATE"),         QStringLiteral("DELETE"),
        QStringLiteral("CREATE"),         QStringLiteral("DROP"),
        QStringLiteral("REFERENCES"),     QStringLiteral("INDEX"),
        QStringLiteral("ALTER"),          QStringLiteral("CREATE TEMPORARY TABLES"),
        QStringLiteral("LOCK TABLES"),    QStringLiteral("EXECUTE"),
        QStringLiteral("CREATE VIEW"),    QStringLiteral("SHOW VIEW"),
        QStringLiteral("CREATE ROUTINE"), QStringLiteral("ALTER ROUTINE"),
        QStringLiteral("EVENT"),          QStringLiteral("TRIGGER"),
        QStringLiteral("DELETE HISTORY")};
    return rights;
}

// A database name of a grant names one database: "\_" and "\%" are the
// characters themselves, a bare "%" is any text (another database). A bare
// "_" matches any one character; the usual spelling of a name with "_" in
// it, taken as the name itself.
bool grantNamesDatabase(const QString& quoted, const QString& database)
{
    QString name = quoted;
    name.replace(QStringLiteral("``"), QStringLiteral("`"));
    QString literal;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('\\') && i + 1 < name.size()) {
            literal += name.at(++i);
        } else if (c == QLatin1Char('%')) {
            return false;
        } else {
            literal += c;
        }
    }
    return literal == database;
}

// In a GRANT's name: quotes doubled; "_" and "%" escaped, so the grant
// names this database and no other.
QString grantDatabaseName(const QString& database)
{
    QString out;
    for (const QChar c : database) {
        if (c == QLatin1Char('`')) out += QLatin1Char('`');
        if (c == QLatin1Char('_') || c == QLatin1Char('%')) out += QLatin1Char('\\');
        out += c;
    }
    return QLatin1Char('`') + out + QLatin1Char('`');
}

QString scriptUserRandomText(int length, const char* alphabet)
{
    const qsizetype n = qsizetype(qstrlen(alphabet));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(n))]);
    return out;
}

// A grant line for a message: without what follows the account (a password's hash).
QString grantForMessage(const QString& line)
{
    const qsizetype identified = line.indexOf(QLatin1String(" IDENTIFIED"));
    return identified < 0 ? line : line.left(identified);
}

QString runDatabaseOf(const TConnectionParams& p)
{
    return p.database.isEmpty() ? DefaultDatabaseName : p.database;
}

} // namespace

QStringList ScriptUserRights()
{
    return {
        QStringLiteral("SELECT"),      QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),      QStringLiteral("CREATE"),   QStringLiteral("DROP"),
        QStringLiteral("ALTER"),       QStringLiteral("INDEX"),    QStringLiteral("CREATE TEMPORARY TABLES"),
        QStringLiteral("LOCK TABLES"), QStringLiteral("SHOW VIEW")};
}

bool ScriptGrantFits(const QString& grantLine, const QString& database)
{
    static const QRegularExpression grant(QStringLiteral(
        "^GRANT ([A-Z][A-Z ,]*) ON (?:(\\*\\.\\*)|`((?:[^`]|``)+)`\\.(?:\\*|`(?:[^`]|``)+`)) TO (.+)$"));
    const QRegularExpressionMatch m = grant.match(grantLine);
    if (!m.hasMatch()) return false;
    if (m.captured(4).contains(QLatin1String("WITH GRANT OPTION"))) return false;
    QStringList rights = m.captured(1).split(QLatin1Char(','));
    for (QString& r : rights)
        r = r.trimmed();
    if (!m.captured(2).isEmpty()) return rights == QStringList{QStringLiteral("USAGE")};
    if (!grantNamesDatabase(m.captured(3), database)) return false;
    for (const QString& r : std::as_const(rights))
        if (!databaseRights().contains(r)) return false;
    return true;
}

TScriptUser::TScriptUser(const TConnectionParams& dataSource) : m_dataSource(dataSource), m_params(dataSource)
{
    const QString database = runDatabaseOf(dataSource);
    m_dataSource.database = m_params.database = database;
    try {
        const auto admin =
            TDedicatedSession::OpenConnectionAs(QStringLiteral("skrypt-uprawnienia"), m_dataSource);
        QString beyond;
        for (const QString& line :
             admin->GetQueryValuesAsList(QStringLiteral("SHOW GRANTS"), {}, false, true))
            if (!ScriptGrantFits(line, database) && beyond.isEmpty()) beyond = grantForMessage(line);
        if (beyond.isEmpty()) return;
        try {
            make(*admin, database);
        } catch (const std::exception& e) {
            m_refusal =
                QStringLiteral("użytkownik źródła danych ma uprawnienia poza bazą programu (%1), a nie "
                               "można założyć na czas skryptu użytkownika z uprawnieniami tylko do "
                               "bazy %2: %3")
                    .arg(beyond, database, QString::fromUtf8(e.what()));
        }
    } catch (const std::exception& e) {
        m_refusal = QStringLiteral("nie można odczytać uprawnień użytkownika źródła danych: ") +
                    QString::fromUtf8(e.what());
    }
    if (!m_refusal.isEmpty()) drop();
}

TScriptUser::~TScriptUser()
{
    drop();
}

QString TScriptUser::Account() const
{
    return Made() ? QStringLiteral("'%1'@'%2'").arg(m_madeName, m_madeHost) : m_params.user;
}

void TScriptUser::make(TDedicatedSession& admin, const QString& database)
{
    // The run's user is made for the place the server sees this workstation
    // at: no other host may log in as it.
    const QString host =
        admin.GetQueryValueAsString(QStringLiteral("select substring_index(user(), '@', -1)"));
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._:-]{1,255}$"));
    if (!hostName.match(host).hasMatch())
        throw std::runtime_error(
            QStringLiteral("serwer widzi stację pod adresem \"%1\"").arg(host).toStdString());
    if (database.contains(QLatin1Char('\\')))
        throw std::runtime_error(
            QStringLiteral("nazwa bazy \"%1\" zawiera znak \\").arg(database).toStdString());
    dropLeftovers(admin);
    // The name carries its day: one a killed run left behind is dropped by a later run.
    const QString name = QStringLiteral("orlix_skrypt_") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmm")) +
                         QLatin1Char('_') + scriptUserRandomText(8, "0123456789abcdef");
    const QString password =
        scriptUserRandomText(32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    admin.ExecQuery(QStringLiteral("CREATE USER :p1@:p2 IDENTIFIED BY :p3"),
                    {name, host, TArg::Secret(password)});
    m_madeName = name;
    m_madeHost = host;
    admin.ExecQuery(QStringLiteral("GRANT %1 ON %2.* TO :p1@:p2")
                        .arg(ScriptUserRights().join(QStringLiteral(", ")), grantDatabaseName(database)),
                    {name, host});
    m_params.user = name;
    m_params.password = password;
    // What the server gives the new user beyond its grant (rights granted to
    // PUBLIC) counts too: its own list must hold the program's database alone.
    const auto made = TDedicatedSession::OpenConnectionAs(QStringLiteral("skrypt-uprawnienia"), m_params);
    for (const QString& line : made->GetQueryValuesAsList(QStringLiteral("SHOW GRANTS"), {}, false, true))
        if (!ScriptGrantFits(line, database))
            throw std::runtime_error(QStringLiteral("użytkownik założony dla skryptu dostaje od serwera "
                                                    "uprawnienia poza bazą programu (%1)")
                                         .arg(grantForMessage(line))
                                         .toStdString());
}

void TScriptUser::dropLeftovers(TDedicatedSession& admin)
{
    // Users of runs that ended more than a day ago without dropping theirs (a
    // program killed mid-run); a run takes minutes, so no live run is touched.
    try {
        static const QRegularExpression made(QStringLiteral("^orlix_skrypt_(\\d{12})_[0-9a-f]{8}$"));
        const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
        for (const QString& account : admin.GetQueryValuesAsList(
                 QStringLiteral("select concat(User, :p1, Host) from mysql.global_priv where User like :p2"),
                 {QStringLiteral("\t"), QStringLiteral("orlix\\_skrypt\\_%")}, false, true)) {
            const QString user = account.section(QLatin1Char('\t'), 0, 0);
            const QRegularExpressionMatch m = made.match(user);
            if (!m.hasMatch()) continue;
            QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddhhmm"));
            when.setTimeSpec(Qt::UTC);
            if (when.isValid() && when < dayAgo)
                admin.ExecQuery(QStringLiteral("DROP USER IF EXISTS :p1@:p2"),
                                {user, account.section(QLatin1Char('\t'), 1)});
        }
    } catch (const std::exception& e) {
        // A user that may make users but not read their list: the leftovers stay, said in the log.
        LogEvent(QStringLiteral("Nie sprawdzono pozostałych użytkowników skryptów: ") +
                 QString::fromUtf8(e.what()));
    }
}

void TScriptUser::drop()
{
    if (!Made()) return;
    try {
        const auto admin =
            TDedicatedSession::OpenConnectionAs(QStringLiteral("skrypt-uprawnienia"), m_dataSource);
        // A session still open keeps its rights after the user is gone.
        for (const QString& id : admin->GetQueryValuesAsList(
                 QStringLiteral("select ID from information_schema.PROCESSLIST where USER = :p1"),
                 {m_madeName}))
            try {
                admin->ExecQuery(QStringLiteral("KILL CONNECTION %1").arg(id.toLongLong()));
            } catch (const std::exception&) {
                // Ended meanwhile.
            }
        admin->ExecQuery(QStringLiteral("DROP USER IF EXISTS :p1@:p2"), {m_madeName, m_madeHost});
        m_madeName.clear();
        m_madeHost.clear();
    } catch (const std::exception& e) {
        LogEvent(QStringLiteral("Nie usunięto użytkownika skryptu %1: %2")
                     .arg(Account(), QString::fromUtf8(e.what())));
    }
}
