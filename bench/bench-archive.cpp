// The local database archive on a generated ISP:
//   bench-archive [--subscribers N] [--months M] [--database NAME] [--socket PATH] [--regenerate]
// Default: 2,000 subscribers with 12 months of billing history, generated on
// the first run and reused. Prints the time of ArchiveDatabase (dump through
// mariadb-dump, zip with libzip, lamp and log), the time of the same dump to a
// file plus "zip -q" run by hand in the same run, and their ratio; then the
// time of RestoreDatabaseArchive on that archive (unzip, the dump's grammar,
// rows rebuilt into tables beside the live ones, the swap) against the bare
// client reading the same dump, and their ratio.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"
#include "core/ProgramExit.h"
#include "core/Session.h"
#include "core/SqlScripts.h"
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The same dump and a plain "zip -q", each a process of its own.
bool bareArchive(const TConnectionParams& p, const QString& folder)
{
    const QString dump = folder + QStringLiteral("/bare.sql");
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8"),
                     QStringLiteral("-q"), QStringLiteral("--single-transaction")};
    args << MysqlConnectionArgs(p) << p.database;
    for (const char* t : {"simc", "terc", "ulic", "wmrodz", "pa"})
        args << QStringLiteral("--ignore-table=") + p.database + QLatin1Char('.') + QLatin1String(t);
    args << QStringLiteral("--result-file=") + dump;
    QProcess d;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), p.password);
    d.setProcessEnvironment(env);
    d.start(MysqlDumpProgram(), args);
    if (!d.waitForFinished(-1) || d.exitCode() != 0) return false;
    QProcess z;
    z.setWorkingDirectory(folder);
    z.start(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("bare.sql.zip"), QStringLiteral("bare.sql")});
    return z.waitForFinished(-1) && z.exitCode() == 0;
}

// The dump read by the client alone, as a restore of old ran it.
bool bareRestore(const TConnectionParams& p, const QString& dump)
{
    QProcess c;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), p.password);
    c.setProcessEnvironment(env);
    c.setStandardInputFile(dump);
    c.start(MysqlClientProgram(),
            QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8")} +
                MysqlConnectionArgs(p) + QStringList{p.database});
    return c.waitForFinished(-1) && c.exitStatus() == QProcess::NormalExit && c.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TGeneratedIspBench bench("archive", 2000, 12);
    if (!bench.Parse(app.arguments())) return 2;
    if (MysqlDumpProgram().isEmpty()) {
        std::fprintf(stderr, "mariadb-dump not found on PATH\n");
        return 1;
    }

    const TConnectionParams& params = bench.Params;
    QTemporaryDir outDir;
    try {
        TDedicatedSession* s = bench.Open();
        if (!s) return 1;
        std::printf("subscribers: %d\ninvoices: %d\n",
                    s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")),
                    s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Fv")));
        ArchiveFolder = outDir.path() + QStringLiteral("/archiwum/");
        QDir().mkpath(ArchiveFolder);

        QElapsedTimer t;
        t.start();
        const int code = ArchiveDatabase(ArchiveFolder + QStringLiteral("bench.sql"));
        const double archive = t.nsecsElapsed() / 1e9;
        if (code != kArchiveOk) {
            std::fprintf(stderr, "ArchiveDatabase: %d %s\n", code, qPrintable(ArchiveCodeText(code)));
            return 1;
        }
        t.restart();
        if (!bareArchive(params, outDir.path())) {
            std::fprintf(stderr, "bare mariadb-dump + zip failed\n");
            return 1;
        }
        const double bare = t.nsecsElapsed() / 1e9;
        std::printf("zip_bytes: %lld\nbare_zip_bytes: %lld\n",
                    qint64(QFileInfo(ArchiveFolder + QStringLiteral("bench.sql.zip")).size()),
                    qint64(QFileInfo(outDir.path() + QStringLiteral("/bare.sql.zip")).size()));
        std::printf("archive_seconds: %.3f\nbare_seconds: %.3f\nratio: %.2f\n", archive, bare,
                    bare > 0 ? archive / bare : 0.0);

        // The restore of the same archive, then the bare client on its dump.
        SetProgramTerminator([](int) {});
        TOperatorCallbacks op;
        QString told;
        op.message = [&told](const QString& text, unsigned char, TMsgDlgButtons) {
            told = text;
            return int(mrOk);
        };
        t.restart();
        const int restored = RestoreDatabaseArchive(ArchiveFolder + QStringLiteral("bench.sql.zip"), op);
        const double restore = t.nsecsElapsed() / 1e9;
        if (restored != 0) {
            std::fprintf(stderr, "RestoreDatabaseArchive: %d %s\n", restored, qPrintable(told));
            return 1;
        }
        const QString unpacked = outDir.path() + QStringLiteral("/rozpakowane");
        TZipArchiver().ExtractAll(ArchiveFolder + QStringLiteral("bench.sql.zip"), unpacked);
        t.restart();
        if (!bareRestore(params, unpacked + QStringLiteral("/bench.sql"))) {
            std::fprintf(stderr, "bare mariadb restore failed\n");
            return 1;
        }
        const double bareRestored = t.nsecsElapsed() / 1e9;
        std::printf("restore_seconds: %.3f\nbare_restore_seconds: %.3f\nrestore_ratio: %.2f\n", restore,
                    bareRestored, bareRestored > 0 ? restore / bareRestored : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
