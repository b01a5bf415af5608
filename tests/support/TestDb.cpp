#include "tests/support/TestDb.h"

#include "tests/support/LedgerCheck.h"

#include "core/DbError.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"
#include "core/WorkerThreads.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <unistd.h>

TConnectionParams TestServerParams(const QString& database)
{
    TConnectionParams p;
    p.socket = qEnvironmentVariable("ORLIX_TEST_SOCKET");
    p.user = qEnvironmentVariable("ORLIX_TEST_USER", QStringLiteral("root"));
    p.password = qEnvironmentVariable("ORLIX_TEST_PASSWORD");
    p.database = database;
    return p;
}

namespace {

std::atomic<int> g_counter{0};

QString schemaScriptPath()
{
    return QStringLiteral(ORLIX_SOURCE_DIR "/sql/orlix6.sql");
}

// Runs a script through the command-line client against one database.
void runClient(const QString& database, const QString& path)
{
    const TConnectionParams p = TestServerParams();
    QProcess proc;
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8mb3"),
                     QStringLiteral("--socket=") + p.socket, QStringLiteral("-u") + p.user, database};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), p.password);
    proc.setProcessEnvironment(env);
    proc.setStandardInputFile(path);
    proc.start(QStringLiteral("mariadb"), args);
    ASSERT_TRUE(proc.waitForFinished(120000)) << "mariadb client did not finish";
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
}

// Holds a named server lock for the life of the object: one process builds a
// template while the others wait for it.
struct TemplateLock
{
    TDedicatedSession* s;
    QString name;
    TemplateLock(TDedicatedSession* session, const QString& n) : s(session), name(n)
    {
        s->GetQueryValueAsInteger(QStringLiteral("SELECT GET_LOCK(:p1, 300)"), {name});
    }
    ~TemplateLock() { s->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {name}); }
};

bool templateReady(TDedicatedSession* s, const QString& tpl)
{
    return !s->IsQueryEmpty(
        QStringLiteral(
            "SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA=:p1 AND TABLE_NAME='zz_ready'"),
        {tpl});
}

void createEmptyDatabase(TDedicatedSession* s, const QString& name)
{
    s->ExecQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    s->ExecQuery(
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb3 COLLATE utf8mb3_polish_ci").arg(name));
}

// Copies the tables of src with their rows, then its views, into dst.
void copyDatabase(TDedicatedSession* s, const QString& src, const QString& dst)
{
    const QStringList tables = s->GetQueryValuesAsList(
        QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=:p1 "
                       "AND TABLE_TYPE='BASE TABLE' AND TABLE_NAME<>'zz_ready'"),
        {src});
    for (const QString& t : tables) {
        s->ExecQuery(QStringLiteral("CREATE TABLE `%1`.`%2` LIKE `%3`.`%2`").arg(dst, t, src));
        s->ExecQuery(QStringLiteral("INSERT INTO `%1`.`%2` SELECT * FROM `%3`.`%2`").arg(dst, t, src));
    }
    // A view's stored text names its database; views that read other views
    // wait until those exist.
    auto q = std::make_unique<TQuery>(s);
    q->SetSQL(QStringLiteral("SELECT TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS "
                             "WHERE TABLE_SCHEMA=:p1 ORDER BY TABLE_NAME"));
    q->ParamByName(QStringLiteral("p1"))->Assign(src);
    q->Open();
    QList<QPair<QString, QString>> pending;
    for (; !q->Eof(); q->Next())
        pending.append({q->FieldByName(QStringLiteral("TABLE_NAME"))->AsString(),
                        q->FieldByName(QStringLiteral("VIEW_DEFINITION"))
                            ->AsString()
                            .replace(QStringLiteral("`%1`.").arg(src), QStringLiteral("`%1`.").arg(dst))});
    q->Close();
    while (!pending.isEmpty()) {
        QList<QPair<QString, QString>> later;
        QString lastError;
        for (const auto& [name, definition] : pending) {
            try {
                s->ExecQuery(QStringLiteral("CREATE VIEW `%1`.`%2` AS %3").arg(dst, name, definition));
            } catch (const EDatabaseError& e) {
                later.append({name, definition});
                lastError = e.Message();
            }
        }
        if (later.size() == pending.size()) throw EDatabaseError(lastError);
        pending = later;
    }
    // The triggers the schema keeps its keys with, made after the rows and in
    // the copy's own name, as the program makes them: the copy holds what the
    // database it copies holds, and its archive what the program's would.
    auto t = std::make_unique<TQuery>(s);
    t->SetSQL(QStringLiteral("SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, "
                             "ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA=:p1 "
                             "ORDER BY EVENT_OBJECT_TABLE, ACTION_ORDER"));
    t->ParamByName(QStringLiteral("p1"))->Assign(src);
    t->Open();
    QStringList triggers;
    for (; !t->Eof(); t->Next())
        triggers << QStringLiteral("CREATE TRIGGER `%1` %2 %3 ON `%4` FOR EACH ROW %5")
                        .arg(t->Fields(0)->AsString(), t->Fields(1)->AsString(), t->Fields(2)->AsString(),
                             t->Fields(3)->AsString(), t->Fields(4)->AsString());
    t->Close();
    if (triggers.isEmpty()) return;
    const QString current = s->GetQueryValueAsString(QStringLiteral("SELECT database()"));
    s->ExecQueryNoParamCheck(QStringLiteral("USE `%1`").arg(dst));
    for (const QString& statement : triggers)
        s->ExecQueryNoParamCheck(statement);
    if (!current.isEmpty()) s->ExecQueryNoParamCheck(QStringLiteral("USE `%1`").arg(current));
}

} // namespace

void DbTest::SetUp()
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ORLIX_TEST_SOCKET"))
        << "No test database server: run the tests through scripts/test.sh";
    m_dbName = QStringLiteral("t_%1_%2").arg(getpid()).arg(++g_counter);
    {
        TDatabase admin(QStringLiteral("admin"), TestServerParams());
        admin.Open();
        TDedicatedSession::RawResult* dummy = nullptr;
        (void)dummy;
        TDatabase::Register(&admin);
        {
            std::unique_ptr<TDedicatedSession> s(
                TDedicatedSession::CreateOnDatabase(QStringLiteral("admin")));
            s->ExecQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_dbName));
            s->ExecQuery(
                QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb3 COLLATE utf8mb3_polish_ci")
                    .arg(m_dbName));
        }
        TDatabase::Unregister(&admin);
    }
    ReleaseGlobalSession();
    DefaultDatabaseName = QStringLiteral("ORLIX4SQL");
    m_db = std::make_unique<TDatabase>(DefaultDatabaseName, TestServerParams(m_dbName));
    m_db->Open();
    TDatabase::Register(m_db.get());
    StartLedgerWatch();
}

void DbTest::TearDown()
{
    // No worker of the test may go on into the next one or past the database.
    StopAndJoinWorkers();
    ReleaseGlobalSession();
    if (m_db) {
        // A test may have registered its own connection under the same name.
        TDatabase::Register(m_db.get());
        try {
            std::unique_ptr<TDedicatedSession> s(TDedicatedSession::CreateOnDatabase(DefaultDatabaseName));
            s->RollbackOpenTransaction();
        } catch (...) {
            // a test that killed its connection has no transaction left open
        }
        checkLedger();
        try {
            std::unique_ptr<TDedicatedSession> s(TDedicatedSession::CreateOnDatabase(DefaultDatabaseName));
            s->ExecQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_dbName));
        } catch (...) {
            // a test that killed its connection leaves the database behind; the server is thrown away
        }
        TDatabase::Unregister(m_db.get());
        m_db.reset();
    }
}

void DbTest::checkLedger()
{
    // Every path a test drove must leave the money standing; a test that
    // already failed has said what went wrong. A connection of its own: the
    // test may have killed its own.
    if (HasFailure()) return;
    try {
        SecondConnection ledger(m_dbName, QStringLiteral("ledger"));
        const QStringList faults = LedgerFaults(ledger.session.get());
        if (!faults.isEmpty())
            ADD_FAILURE() << "The test left the ledger broken:\n  "
                          << faults.join(QStringLiteral("\n  ")).toStdString();
    } catch (const EDatabaseError& e) {
        ADD_FAILURE() << "The ledger check could not read the database: " << e.Message().toStdString();
    }
}

void DbTest::RunScript(const QString& path)
{
    runClient(m_dbName, path);
}

void DropAccountKeyTriggers(TDedicatedSession* s)
{
    for (const QString& name :
         s->GetQueryValuesAsList(QStringLiteral("select TRIGGER_NAME from information_schema.TRIGGERS where "
                                                "TRIGGER_SCHEMA=database() and EVENT_OBJECT_TABLE='Userdb'")))
        s->ExecQueryNoParamCheck(QStringLiteral("DROP TRIGGER IF EXISTS `%1`").arg(name));
}

void RunClientScript(const QString& database, const QString& path)
{
    runClient(database, path);
}

void DbTest::LoadSchema()
{
    // The template database is built once per script content; every test then
    // copies its tables, which is far quicker than running the script again.
    QFile f(schemaScriptPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "missing " << schemaScriptPath().toStdString();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex().left(12));
    const QString tpl = QStringLiteral("tpl_") + hash;
    TDedicatedSession* s = GlobalSession();
    TemplateLock lock(s, tpl);
    if (!templateReady(s, tpl)) {
        createEmptyDatabase(s, tpl);
        runClient(tpl, schemaScriptPath());
        if (::testing::Test::HasFatalFailure()) return;
        s->ExecQuery(QStringLiteral("CREATE TABLE `%1`.zz_ready (x int)").arg(tpl));
    }
    copyDatabase(s, tpl, m_dbName);
}

QString TestOutputDir(const QString& sub)
{
    const QString dir = QStringLiteral(ORLIX_TEST_OUTPUT_DIR "/") + sub;
    QDir().mkpath(dir);
    return dir;
}

void DbTest::LoadUpgradedSchema()
{
    // The first test of a build upgrades its own database and leaves a copy as
    // the template the following tests copy; the key follows the scripts and
    // the executable, whose code does the upgrade.
    QCryptographicHash h(QCryptographicHash::Md5);
    for (const QString& path :
         {schemaScriptPath(), QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "missing " << path.toStdString();
        h.addData(f.readAll());
    }
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    h.addData(QStringLiteral("%1 %2 %3")
                  .arg(exe.absoluteFilePath())
                  .arg(exe.size())
                  .arg(exe.lastModified().toMSecsSinceEpoch())
                  .toUtf8());
    const QString tpl = QStringLiteral("tplu_") + QString::fromLatin1(h.result().toHex().left(12));
    TDedicatedSession* s = GlobalSession();
    TemplateLock lock(s, tpl);
    if (templateReady(s, tpl)) {
        copyDatabase(s, tpl, m_dbName);
        return;
    }
    LoadSchema();
    if (::testing::Test::HasFatalFailure()) return;
    RunScript(QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql"));
    if (::testing::Test::HasFatalFailure()) return;
    UpgradeSchema(nullptr);
    createEmptyDatabase(s, tpl);
    copyDatabase(s, m_dbName, tpl);
    s->ExecQuery(QStringLiteral("CREATE TABLE `%1`.zz_ready (x int)").arg(tpl));
}

bool PointTestDataSource(const QString& database, std::unique_ptr<QTemporaryDir>& dir, QByteArray& saved)
{
    return PointTestDataSource(TestServerParams(database), dir, saved);
}

bool PointTestDataSource(const TConnectionParams& p, std::unique_ptr<QTemporaryDir>& dir, QByteArray& saved)
{
    dir = std::make_unique<QTemporaryDir>();
    const QString ini = dir->filePath(QStringLiteral("odbc.ini"));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(
        QStringLiteral("[ORLIX4SQL]\nDriver=MariaDB Unicode\nSOCKET=%1\nDATABASE=%2\nUSER=%3\nPASSWORD=%4\n")
            .arg(p.socket, p.database, p.user, p.password)
            .toUtf8());
    f.close();
    saved = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.toUtf8());
    return true;
}

void RestoreOdbcIni(const QByteArray& saved)
{
    if (saved.isEmpty())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", saved);
}

SecondConnection::SecondConnection(const QString& database, const QString& alias)
    : db(alias, TestServerParams(database))
{
    db.Open();
    TDatabase::Register(&db);
    session.reset(TDedicatedSession::CreateOnDatabase(alias));
}

SecondConnection::~SecondConnection()
{
    session.reset();
    TDatabase::Unregister(&db);
}

void KillServerSession(unsigned long threadId)
{
    SecondConnection killer(QString(), QStringLiteral("killer"));
    killer.session->ExecQuery(QStringLiteral("KILL CONNECTION :p1"), {qint64(threadId)});
}
