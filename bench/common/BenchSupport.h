#pragma once
// What the bench programs share.
#include "core/DedicatedSession.h"

#include <QStringList>
#include <QTemporaryDir>
#include <climits>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mysql.h>
#include <optional>
#include <utility>
#include <vector>

class QElapsedTimer;

// The script runner reads the data source entry: writes one for this
// connection into dir and points ODBCINI at it.
bool PointDataSourceAt(const TConnectionParams& p, QTemporaryDir& dir);

// One command-line option: a switch, or "--name VALUE" handing the value to
// Set. Value and Help are what --help shows beside the name.
struct TBenchOption
{
    TBenchOption(QString name, std::function<void(const QString& value)> set, bool isSwitch = false,
                 QString value = QStringLiteral("N"), QString help = QString())
        : Name(std::move(name)), Set(std::move(set)), Switch(isSwitch), Value(std::move(value)),
          Help(std::move(help))
    {
    }
    QString Name;
    std::function<void(const QString& value)> Set;
    bool Switch;
    QString Value;
    QString Help;
};
// What an option's Set throws for a value it cannot take: ReadBenchArgs names
// the option and the value, prints the usage and returns 2.
struct EBenchValue
{
    QString Why;
};
// A whole number from 0 to max as written, else EBenchValue: "abc", "12x",
// "-5" or "" must never run a bench of 0 steps or seed 0.
quint64 BenchWhole(const QString& value, quint64 max);
// A finite number from BenchPositiveMin to BenchPositiveMax (a scale, a
// factor), else EBenchValue.
inline constexpr double BenchPositiveMin = 0.001, BenchPositiveMax = 1000;
double BenchPositive(const QString& value);
// "A-B": two whole numbers from 0 to max, A not above B, else EBenchValue.
std::pair<quint64, quint64> BenchRange(const QString& value, quint64 max);
// The usual kinds of option; Help gets the value the target holds, its default.
// A number option takes a whole number from 0 up (counts, sizes, seeds).
TBenchOption BenchNumber(const char* name, int& target, const char* help);
TBenchOption BenchNumber(const char* name, qint64& target, const char* help);
TBenchOption BenchNumber(const char* name, quint32& target, const char* help);
TBenchOption BenchText(const char* name, QString& target, const char* value, const char* help);
TBenchOption BenchSwitch(const char* name, bool& target, const char* help);
// Reads a bench's command line (args[0] is the program) by its table, so that
// every option a bench reads is the one its --help lists. Returns -1 when it
// reads and valid (if given) agrees: the bench runs. "--help" prints the
// options on stdout and returns 0; an unknown option, a missing value or
// valid() false prints them on stderr and returns 2.
int ReadBenchArgs(const QStringList& args, const std::vector<TBenchOption>& options,
                  const std::function<bool()>& valid = {});
// The same for a bench's own main: true to run; --help exits 0 after its list.
bool ParseBenchArgs(const QStringList& args, const std::vector<TBenchOption>& options,
                    const std::function<bool()>& valid = {});
QStringList BenchArgs(int argc, char** argv);
void PrintBenchUsage(std::FILE* to, const QString& program, const std::vector<TBenchOption>& options);

// The server options all benches take: --socket, --user, --password.
struct TBenchServer
{
    QString Socket;
    std::optional<QString> User, Password;
    // Adds the options to a bench's table (--socket alone without withLogin).
    void AddOptions(std::vector<TBenchOption>& options, bool withLogin = true);
    // The socket given, else ORLIX_TEST_SOCKET; without either the data source
    // entry ORLIX4SQL (useEntry) or the private local server's socket.
    // User and password given replace the ones found.
    TConnectionParams Params(bool useEntry, bool* fromEntry = nullptr) const;
};

// The generated database a bench works on: --subscribers N, --months M (when
// the bench keeps a history length), --database NAME and --regenerate.
struct TBenchDatabaseOptions
{
    int Subscribers = 2000;
    int Months = 0; // 0: the bench takes no --months
    QString Database;
    bool Regenerate = false;
    void AddOptions(std::vector<TBenchOption>& options);
    bool Valid() const { return Subscribers > 0 && (!m_months || Months > 0); }
    // The name given, else "orlix6_bench_<kind>_<N>", with "_<M>" for a history length.
    QString Name(const char* kind) const;

private:
    bool m_months = false;
};

// Runs statements on the server outside any database (it may not exist yet).
void BenchAdminExec(const TConnectionParams& params, const QStringList& sql);
// True for the databases a bench may drop: names starting "orlix6_bench".
bool BenchMayDrop(const QString& database);
// Creates params.database when missing; drops it first with dropFirst. A
// drop of any other database than BenchMayDrop allows throws EDatabaseError.
void BenchEnsureDatabase(const TConnectionParams& params, bool dropFirst = false);
void BenchDropDatabase(const TConnectionParams& params);

// The bench's database as the program's default connection (GlobalSession()),
// with a data source entry of its own for the script runner.
class TBenchDatabase
{
public:
    explicit TBenchDatabase(const TConnectionParams& params);
    ~TBenchDatabase();
    // Writes the entry (unless told not to) and connects; false, reported,
    // when the entry can't be written.
    bool Open(bool writeEntry = true);
    void Close();
    // Drops and creates the database empty and connects again.
    void MakeEmpty();
    TDedicatedSession* Session() const { return GlobalSession(); }

private:
    TConnectionParams m_params;
    QTemporaryDir m_odbcDir;
    TDatabase m_db;
    bool m_open = false;
};

// An empty bench database gets the schema, an ISP of `subscribers` and
// `months` of billing history (printing the two times); false, reported,
// when it holds other data.
bool BenchGenerateWithHistory(TDedicatedSession* s, int subscribers, int months);
// The same with the generator's options; the history ends on their day.
struct TGeneratorOptions;
bool BenchGenerateWithHistory(TDedicatedSession* s, const TGeneratorOptions& options, int months);

// Copies database `from` into `to` (made anew; BenchMayDrop must allow it)
// with mysqldump and mysql, views and triggers included. Throws EDatabaseError.
void BenchCopyDatabase(const TConnectionParams& from, const TConnectionParams& to);

// A statement with its bound values written in as quoted texts, as the bare
// client sends it.
QByteArray BenchRendered(const QString& sql, const TArgs& args, TDedicatedSession* s);
// A bare Connector/C connection to the database of params, in utf8; throws
// std::runtime_error when it cannot connect.
MYSQL* BenchBareConnect(const TConnectionParams& params);

double MsSince(const QElapsedTimer& t);

// CPU seconds used so far (user and system) by this process, its threads
// included, and by another process of this machine (0 when it cannot be read):
// a step's CPU tells a change's effect apart from the machine's load.
double BenchOwnCpuS();
double BenchProcessCpuS(qint64 pid);
// The local database server's process id, read from its pid file (0 when the
// server is elsewhere).
qint64 BenchServerPid(TDedicatedSession* s);
// The middle of the sorted values; 0 for none.
double MedianOf(std::vector<double> v);

// The start of a bench on one generated ISP: the options --subscribers,
// --months, --database, --regenerate and --socket (its own added), and the
// database made and filled on the first run, reused on the next.
class TGeneratedIspBench
{
public:
    TGeneratedIspBench(const char* kind, int subscribers, int months);
    ~TGeneratedIspBench();
    TBenchDatabaseOptions Gen;
    TConnectionParams Params;
    // As ParseBenchArgs, with the options above after the bench's own.
    bool Parse(const QStringList& args, const std::vector<TBenchOption>& own = {},
               const std::function<bool()>& valid = {});
    // Creates the database when missing (anew with --regenerate), connects it
    // as the program's default connection, acts as operator 1 with every
    // right and today's VAT rates, prints its name and fills it when empty
    // (by fill, else the ISP with Gen's months of history). Null, reported,
    // on failure; throws as BenchEnsureDatabase does.
    TDedicatedSession* Open(const std::function<bool(TDedicatedSession*)>& fill = {});

private:
    const char* m_kind;
    TBenchServer m_server;
    std::unique_ptr<TBenchDatabase> m_db;
};
