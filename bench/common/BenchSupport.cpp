#include "bench/common/BenchSupport.h"

#include "bench/common/Generator.h"
#include "bench/common/GeneratorBilling.h"
#include "core/OdbcConnection.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "core/VatRates.h"
#include "platform/OdbcDataSource.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

bool PointDataSourceAt(const TConnectionParams& p, QTemporaryDir& dir)
{
    const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QStringLiteral(
                "[ORLIX4SQL]\nDriver=%1\nSOCKET=%2\nSERVER=%3\nPORT=%4\nDATABASE=%5\nUSER=%6\nPASSWORD=%7\n")
                .arg(OdbcDriverName, p.socket, p.host, p.port ? QString::number(p.port) : QString(),
                     p.database, p.user, p.password)
                .toUtf8());
    f.close();
    qputenv("ODBCINI", ini.toUtf8());
    return true;
}

quint64 BenchWhole(const QString& value, quint64 max)
{
    const QString v = value.trimmed();
    bool ok = !v.isEmpty() && std::all_of(v.begin(), v.end(), [](QChar c) { return c.isDigit(); });
    const quint64 n = ok ? v.toULongLong(&ok) : 0;
    if (!ok || n > max)
        throw EBenchValue{QStringLiteral("\"%1\" is no whole number from 0 to %2").arg(value).arg(max)};
    return n;
}

double BenchPositive(const QString& value)
{
    bool ok = false;
    const double d = value.trimmed().toDouble(&ok);
    // "inf" or "1e308" would make a wait endless, "1e-300" a clock that never ticks.
    if (!ok || !std::isfinite(d) || !(d >= BenchPositiveMin) || !(d <= BenchPositiveMax))
        throw EBenchValue{QStringLiteral("\"%1\" is no number from %2 to %3")
                              .arg(value)
                              .arg(BenchPositiveMin)
                              .arg(BenchPositiveMax)};
    return d;
}

std::pair<quint64, quint64> BenchRange(const QString& value, quint64 max)
{
    const QStringList ab = value.split(QLatin1Char('-'));
    if (ab.size() != 2)
        throw EBenchValue{QStringLiteral("\"%1\" is no range A-B of whole numbers").arg(value)};
    const quint64 a = BenchWhole(ab[0], max), b = BenchWhole(ab[1], max);
    if (a > b) throw EBenchValue{QStringLiteral("\"%1\" starts after it ends").arg(value)};
    return {a, b};
}

TBenchOption BenchNumber(const char* name, int& target, const char* help)
{
    return {QString::fromUtf8(name),
            [&target](const QString& v) { target = int(BenchWhole(v, quint64(INT_MAX))); }, false,
            QStringLiteral("N"), QStringLiteral("%1 (%2)").arg(QString::fromUtf8(help)).arg(target)};
}

TBenchOption BenchNumber(const char* name, qint64& target, const char* help)
{
    return {QString::fromUtf8(name),
            [&target](const QString& v) {
                target = qint64(BenchWhole(v, quint64(std::numeric_limits<qint64>::max())));
            },
            false, QStringLiteral("N"), QStringLiteral("%1 (%2)").arg(QString::fromUtf8(help)).arg(target)};
}

TBenchOption BenchNumber(const char* name, quint32& target, const char* help)
{
    return {QString::fromUtf8(name),
            [&target](const QString& v) { target = quint32(BenchWhole(v, UINT32_MAX)); }, false,
            QStringLiteral("N"), QStringLiteral("%1 (%2)").arg(QString::fromUtf8(help)).arg(target)};
}

TBenchOption BenchText(const char* name, QString& target, const char* value, const char* help)
{
    QString text = QString::fromUtf8(help);
    if (!target.isEmpty()) text += QStringLiteral(" (%1)").arg(target);
    return {QString::fromUtf8(name), [&target](const QString& v) { target = v; }, false,
            QString::fromUtf8(value), text};
}

TBenchOption BenchSwitch(const char* name, bool& target, const char* help)
{
    return {QString::fromUtf8(name), [&target](const QString&) { target = true; }, true, QString(),
            QString::fromUtf8(help)};
}

void PrintBenchUsage(std::FILE* to, const QString& program, const std::vector<TBenchOption>& options)
{
    QString line = QStringLiteral("usage: ") + program;
    for (const TBenchOption& o : options)
        line += QStringLiteral(" [") + o.Name + (o.Switch ? QString() : QLatin1Char(' ') + o.Value) +
                QLatin1Char(']');
    std::fprintf(to, "%s\n", qPrintable(line));
    for (const TBenchOption& o : options) {
        const QString head = o.Name + (o.Switch ? QString() : QLatin1Char(' ') + o.Value);
        // A long value list gets a line of its own.
        if (head.size() > 24)
            std::fprintf(to, "  %s\n  %-24s %s\n", qPrintable(head), "", qPrintable(o.Help));
        else
            std::fprintf(to, "  %-24s %s\n", qPrintable(head), qPrintable(o.Help));
    }
    std::fprintf(to, "  %-24s %s\n", "--help", "this list");
}

int ReadBenchArgs(const QStringList& args, const std::vector<TBenchOption>& options,
                  const std::function<bool()>& valid)
{
    const QString program = QFileInfo(args.value(0)).fileName();
    auto wrong = [&](const QString& why) {
        if (!why.isEmpty()) std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(why));
        PrintBenchUsage(stderr, program, options);
        return 2;
    };
    // --help anywhere wins, even after a wrong option.
    if (args.mid(1).contains(QStringLiteral("--help"))) {
        PrintBenchUsage(stdout, program, options);
        std::fflush(stdout);
        return 0;
    }
    auto find = [&options](const QString& name) -> const TBenchOption* {
        for (const TBenchOption& o : options)
            if (o.Name == name) return &o;
        return nullptr;
    };
    for (int i = 1; i < args.size(); ++i) {
        const TBenchOption* o = find(args[i]);
        if (!o) return wrong(QStringLiteral("unknown option %1").arg(args[i]));
        if (o->Switch) {
            o->Set(QString());
            continue;
        }
        if (i + 1 >= args.size()) return wrong(QStringLiteral("%1 needs a value").arg(args[i]));
        try {
            o->Set(args[i + 1]);
        } catch (const EBenchValue& e) {
            return wrong(QStringLiteral("%1: %2").arg(args[i], e.Why));
        }
        ++i;
    }
    if (valid && !valid()) return wrong(QString());
    return -1;
}

bool ParseBenchArgs(const QStringList& args, const std::vector<TBenchOption>& options,
                    const std::function<bool()>& valid)
{
    const int status = ReadBenchArgs(args, options, valid);
    if (status == 0) std::exit(0);
    return status < 0;
}

QStringList BenchArgs(int argc, char** argv)
{
    QStringList out;
    for (int i = 0; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

void TBenchServer::AddOptions(std::vector<TBenchOption>& options, bool withLogin)
{
    options.push_back({QStringLiteral("--socket"), [this](const QString& v) { Socket = v; }, false,
                       QStringLiteral("PATH"),
                       QStringLiteral("the server's socket (else ORLIX_TEST_SOCKET)")});
    if (!withLogin) return;
    options.push_back({QStringLiteral("--user"), [this](const QString& v) { User = v; }, false,
                       QStringLiteral("U"), QStringLiteral("the server's user (else ORLIX_TEST_USER)")});
    options.push_back({QStringLiteral("--password"), [this](const QString& v) { Password = v; }, false,
                       QStringLiteral("P"),
                       QStringLiteral("the user's password (else ORLIX_TEST_PASSWORD)")});
}

void TBenchDatabaseOptions::AddOptions(std::vector<TBenchOption>& options)
{
    m_months = Months > 0;
    options.push_back({QStringLiteral("--regenerate"), [this](const QString&) { Regenerate = true; }, true,
                       QString(), QStringLiteral("make the database anew")});
    options.push_back({QStringLiteral("--subscribers"),
                       [this](const QString& v) { Subscribers = int(BenchWhole(v, INT_MAX)); }, false,
                       QStringLiteral("N"), QStringLiteral("subscribers generated (%1)").arg(Subscribers)});
    if (m_months)
        options.push_back(
            {QStringLiteral("--months"), [this](const QString& v) { Months = int(BenchWhole(v, INT_MAX)); },
             false, QStringLiteral("M"), QStringLiteral("months of billing history (%1)").arg(Months)});
    options.push_back({QStringLiteral("--database"), [this](const QString& v) { Database = v; }, false,
                       QStringLiteral("NAME"), QStringLiteral("the database (orlix6_bench_<kind>_<N>...)")});
}

QString TBenchDatabaseOptions::Name(const char* kind) const
{
    if (!Database.isEmpty()) return Database;
    QString name = QStringLiteral("orlix6_bench_%1_%2").arg(QLatin1String(kind)).arg(Subscribers);
    if (m_months) name += QStringLiteral("_%1").arg(Months);
    return name;
}

TConnectionParams TBenchServer::Params(bool useEntry, bool* fromEntry) const
{
    TConnectionParams p;
    const bool entry = useEntry && Socket.isEmpty() && qEnvironmentVariableIsEmpty("ORLIX_TEST_SOCKET");
    if (entry) {
        p = ConnectionParamsFromEntry(ReadOdbcDataSource(QStringLiteral("ORLIX4SQL")));
    } else {
        p.socket = !Socket.isEmpty()
                       ? Socket
                       : qEnvironmentVariable("ORLIX_TEST_SOCKET",
                                              QDir::homePath() +
                                                  QStringLiteral("/.local/share/orlix6/mariadb/mysqld.sock"));
        p.user = qEnvironmentVariable("ORLIX_TEST_USER", QStringLiteral("root"));
        p.password = qEnvironmentVariable("ORLIX_TEST_PASSWORD");
    }
    if (User) p.user = *User;
    if (Password) p.password = *Password;
    if (fromEntry) *fromEntry = entry;
    return p;
}

void BenchAdminExec(const TConnectionParams& params, const QStringList& sql)
{
    TConnectionParams server = params;
    server.database.clear();
    TDatabase admin(QStringLiteral("bench-admin"), server);
    admin.Open();
    TDatabase::Register(&admin);
    {
        std::unique_ptr<TDedicatedSession> s(
            TDedicatedSession::CreateOnDatabase(QStringLiteral("bench-admin")));
        for (const QString& q : sql)
            s->ExecQuery(q);
    }
    TDatabase::Unregister(&admin);
}

namespace {
QString databaseName(const TConnectionParams& params)
{
    return QString(params.database).remove(QLatin1Char('`'));
}
} // namespace

bool BenchMayDrop(const QString& database)
{
    return database.startsWith(QLatin1String("orlix6_bench"));
}

namespace {
// A mistyped --database or data source must never cost an office its data.
QString dropStatement(const TConnectionParams& params)
{
    const QString name = databaseName(params);
    if (!BenchMayDrop(name))
        throw EDatabaseError(
            QStringLiteral(
                "refusing to drop database \"%1\": a bench drops only databases named orlix6_bench*")
                .arg(name));
    return QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name);
}
} // namespace

void BenchEnsureDatabase(const TConnectionParams& params, bool dropFirst)
{
    QStringList sql;
    if (dropFirst) sql << dropStatement(params);
    sql << QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1` COLLATE utf8mb3_polish_ci")
               .arg(databaseName(params));
    BenchAdminExec(params, sql);
}

void BenchDropDatabase(const TConnectionParams& params)
{
    BenchAdminExec(params, {dropStatement(params)});
}

TBenchDatabase::TBenchDatabase(const TConnectionParams& params)
    : m_params(params), m_db(DefaultDatabaseName, params)
{
}

TBenchDatabase::~TBenchDatabase()
{
    Close();
}

bool TBenchDatabase::Open(bool writeEntry)
{
    if (writeEntry && !PointDataSourceAt(m_params, m_odbcDir)) {
        std::fprintf(stderr, "cannot write a data source entry\n");
        return false;
    }
    m_db.Open();
    TDatabase::Register(&m_db);
    m_open = true;
    return true;
}

void TBenchDatabase::Close()
{
    if (!m_open) return;
    ReleaseGlobalSession();
    TDatabase::Unregister(&m_db);
    m_db.Close();
    m_open = false;
}

void TBenchDatabase::MakeEmpty()
{
    Close();
    BenchEnsureDatabase(m_params, true);
    m_db.Open();
    TDatabase::Register(&m_db);
    m_open = true;
}

bool BenchGenerateWithHistory(TDedicatedSession* s, int subscribers, int months)
{
    TGeneratorOptions g;
    g.subscribers = subscribers;
    g.today = QDate::currentDate().toString(Qt::ISODate);
    return BenchGenerateWithHistory(s, g, months);
}

bool BenchGenerateWithHistory(TDedicatedSession* s, const TGeneratorOptions& g, int months)
{
    if (!BenchDatabaseEmpty(s)) {
        std::fprintf(stderr, "the database holds other data: name another one or give --regenerate\n");
        return false;
    }
    BenchCreateSchema(ProgramFolder());
    const TGeneratorResult r = GenerateIsp(s, g);
    TBillingHistoryOptions b;
    b.months = months;
    b.seed = g.seed;
    b.today = g.today;
    const TBillingHistoryResult h = GenerateBillingHistory(b);
    std::printf("generate_isp_s: %.2f\n", r.seconds);
    std::printf("generate_history_s: %.2f\n", h.seconds);
    return true;
}

void BenchCopyDatabase(const TConnectionParams& from, const TConnectionParams& to)
{
    BenchEnsureDatabase(to, true);
    // The password goes through the environment, never the command line.
    auto client = [](const TConnectionParams& p, QProcess& proc) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!p.password.isEmpty()) env.insert(QStringLiteral("MYSQL_PWD"), p.password);
        proc.setProcessEnvironment(env);
        return QStringList{QStringLiteral("--no-defaults")} + MysqlConnectionArgs(p);
    };
    QProcess dump, load;
    QStringList dumpArgs = client(from, dump);
    dumpArgs << QStringLiteral("--single-transaction") << QStringLiteral("--routines")
             << QStringLiteral("--triggers") << databaseName(from);
    QStringList loadArgs = client(to, load);
    loadArgs << databaseName(to);
    dump.setStandardOutputProcess(&load);
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dump.start(MysqlDumpProgram(), dumpArgs);
    load.start(MysqlClientProgram(), loadArgs);
    const bool ok = dump.waitForFinished(-1) && load.waitForFinished(-1) &&
                    dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0 &&
                    load.exitStatus() == QProcess::NormalExit && load.exitCode() == 0;
    if (!ok)
        throw EDatabaseError(
            QStringLiteral("copying database %1 failed: %2")
                .arg(databaseName(from), QString::fromLocal8Bit(dump.readAllStandardError())));
}

double MsSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

double MedianOf(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray BenchRendered(const QString& sql, const TArgs& args, TDedicatedSession* s)
{
    QString out;
    static const QRegularExpression re(QStringLiteral(":p(\\d+)"));
    qsizetype last = 0;
    for (auto it = re.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        out += sql.mid(last, m.capturedStart() - last);
        const TArg& a = args.at(size_t(m.captured(1).toInt() - 1));
        out += QLatin1Char('\'') + QString::fromUtf8(s->Escape(a.textValue())) + QLatin1Char('\'');
        last = m.capturedEnd();
    }
    out += sql.mid(last);
    return out.toUtf8();
}

MYSQL* BenchBareConnect(const TConnectionParams& params)
{
    MYSQL* bare = mysql_init(nullptr);
    const QByteArray host = params.host.toUtf8(), user = params.user.toUtf8(),
                     pass = params.password.toUtf8(), dbName = params.database.toUtf8(),
                     sock = params.socket.toUtf8();
    if (!mysql_real_connect(bare, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            pass.constData(), dbName.constData(), params.port,
                            sock.isEmpty() ? nullptr : sock.constData(), 0)) {
        const std::string error = mysql_error(bare);
        mysql_close(bare);
        throw std::runtime_error(error);
    }
    mysql_set_character_set(bare, "utf8");
    return bare;
}

TGeneratedIspBench::TGeneratedIspBench(const char* kind, int subscribers, int months) : m_kind(kind)
{
    Gen.Subscribers = subscribers;
    Gen.Months = months;
}

TGeneratedIspBench::~TGeneratedIspBench() = default;

bool TGeneratedIspBench::Parse(const QStringList& args, const std::vector<TBenchOption>& own,
                               const std::function<bool()>& valid)
{
    std::vector<TBenchOption> table = own;
    Gen.AddOptions(table);
    for (TBenchOption& o : table)
        if (o.Name == QLatin1String("--regenerate"))
            o.Help = QStringLiteral("make the database anew (one an older build made, lacking columns of "
                                    "this one, is made anew without it)");
    m_server.AddOptions(table, false);
    if (!ParseBenchArgs(args, table, [&] { return Gen.Valid() && (!valid || valid()); })) return false;
    Params = m_server.Params(true);
    Params.database = Gen.Name(m_kind);
    return true;
}

TDedicatedSession* TGeneratedIspBench::Open(const std::function<bool(TDedicatedSession*)>& fill)
{
    BenchEnsureDatabase(Params, Gen.Regenerate);
    m_db = std::make_unique<TBenchDatabase>(Params);
    if (!m_db->Open()) return nullptr;
    TDedicatedSession* s = m_db->Session();
    OperatorId = 1;
    OperatorRightsLevel = 0;
    SetVatRateTexts(QDate::currentDate());
    std::printf("database: %s\n", qPrintable(Params.database));
    // A database cached by an older build lacks columns the program reads
    // now: the bench would stop on its first query. It is made anew.
    if (!BenchDatabaseEmpty(s) && BenchSchemaBehind()) {
        std::printf("database %s has an older schema: made anew\n", qPrintable(Params.database));
        m_db.reset();
        BenchEnsureDatabase(Params, true);
        m_db = std::make_unique<TBenchDatabase>(Params);
        if (!m_db->Open()) return nullptr;
        s = m_db->Session();
    }
    if (BenchDatabaseEmpty(s) && !(fill ? fill(s) : BenchGenerateWithHistory(s, Gen.Subscribers, Gen.Months)))
        return nullptr;
    return s;
}

double BenchOwnCpuS()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double BenchProcessCpuS(qint64 pid)
{
    if (pid <= 0) return 0;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold spaces: fields are counted after it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    // utime and stime, the 14th and 15th fields of the whole line.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 BenchServerPid(TDedicatedSession* s)
{
    QFile f(s->GetQueryValueAsString(QStringLiteral("select @@pid_file")));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().trimmed().toLongLong();
}
