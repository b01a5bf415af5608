// The customer portal's package on a generated ISP:
//   bench-portal [--subscribers N] [--months M] [--database NAME] [--socket PATH] [--regenerate]
// Default: 20,000 subscribers (nine in ten with a portal login) and 12 months
// of billing, generated on the first run and reused. Prints the time of the
// data files as the upload writes them, of the same rows fetched by one bare
// SELECT a table through Connector/C and written into the same folders, of
// the package by the archiver and by "zip -1 -r -q", their ratios, and the
// upload of the package to an FTP server on loopback.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "platform/FtpClient.h"
#include "platform/ZipArchive.h"
#include "printouts/PortalPliki.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <mysql.h>

namespace {

double secondsSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

// The floor: each table's rows of the portal subscribers by one bare SELECT,
// "|"-joined lines, and every subscriber's folder with the same files the
// portal gets (empty ones and the fixed ones included).
void bareFiles(const TConnectionParams& p, const QString& folder, const QDate& today)
{
    MYSQL* m = BenchBareConnect(p);
    const QString cond = PortalSubscriberCondition(today);
    auto run = [m](const QString& sql,
                   const std::function<void(MYSQL_ROW, const unsigned long*, unsigned)>& row) {
        const QByteArray q = sql.toUtf8();
        if (mysql_real_query(m, q.constData(), q.size()) != 0) throw std::runtime_error(mysql_error(m));
        MYSQL_RES* res = mysql_use_result(m);
        const unsigned n = mysql_num_fields(res);
        while (MYSQL_ROW r = mysql_fetch_row(res))
            row(r, mysql_fetch_lengths(res), n);
        mysql_free_result(res);
    };
    auto line = [](MYSQL_ROW r, const unsigned long* len, unsigned from, unsigned n) {
        QByteArray out;
        for (unsigned i = from; i < n; ++i) {
            if (r[i]) out.append(r[i], qsizetype(len[i]));
            out += '|';
        }
        return out + "\r\n";
    };
    auto save = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) < 0) throw std::runtime_error("bare file");
    };
    const struct
    {
        const char* file;
        QString sql;
    } tables[] = {
        {"oplaty.vbk",
         QStringLiteral("select O_INDEXUSER, O_NUMERTXT, O_DATAWPLATY, O_FORMAPLATNOSCI, O_KWOTA from "
                        "Oplaty join Userdb on U_INDEX=O_INDEXUSER where ") +
             cond + QStringLiteral(" order by O_INDEXUSER, O_DATAWPLATY DESC")},
        {"faktury.vbk",
         QStringLiteral("select FV_INDEXUSER, FV_INDEX, FV_NUMERTXT, FV_SUMABRUTTO, "
                        "FV_KWOTADOROZLICZENIA, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI from Fv join "
                        "Userdb on U_INDEX=FV_INDEXUSER where ") +
             cond + QStringLiteral(" order by FV_INDEXUSER, FV_DATAWYSTAWIENIA DESC")},
        {"korekty.vbk",
         QStringLiteral("select FVK_INDEXUSER, FVK_INDEX, FVK_NUMERTXT, FVK_SUMABRUTTO, "
                        "FVK_KWOTADOROZLICZENIA, FVK_DATAWYSTAWIENIA, FVK_DATAPLATNOSCI from Fvk "
                        "join Userdb on U_INDEX=FVK_INDEXUSER where ") +
             cond + QStringLiteral(" order by FVK_INDEXUSER, FVK_DATAWYSTAWIENIA DESC")},
        {"mac.vbk",
         QStringLiteral("select M_INDEXUSER, M_INDEX, M_IP, M_PORT, M_MAC, INF_NAZWA, "
                        "M_DATAPODLACZENIA, RU_NAZWA, TU_NAZWA, M_PUBIP, M_DATAPRZYDZIELENIAPUBIP, "
                        "M_UWAGI, M_CZYZAZNACZONE, M_CZYZAWIESZONE from vMac where M_INDEXUSER in "
                        "(select U_INDEX from Userdb where ") +
             cond + QStringLiteral(") order by M_INDEXUSER")},
    };
    QHash<QByteArray, QByteArray> rows[std::size(tables)];
    for (size_t t = 0; t < std::size(tables); ++t)
        run(tables[t].sql, [&](MYSQL_ROW r, const unsigned long* len, unsigned n) {
            rows[t][QByteArray(r[0], qsizetype(len[0]))] += line(r, len, 0, n);
        });
    const QByteArray htaccess = "<Files \"*.*\">\r\norder deny,allow\r\ndeny from all\r\n</Files>\r\n";
    QByteArray klienci;
    run(QStringLiteral(
            "select U_INDEX, U_NRKLIENTA, U_LOGIN, U_HASLO, U_NAZWISKO, U_IMIE, U_NRRACHUNKU1, "
            "U_SALDOZALEGLE, U_DATAKONCAUMOWY, U_SALDO, U_PODMIOT, U_NOTATKA, U_NOTATKA2 from vUserdb "
            "where ") +
            cond + QStringLiteral(" order by U_NAZWISKO, U_IMIE"),
        [&](MYSQL_ROW r, const unsigned long* len, unsigned n) {
            const QString f = folder + QString::fromUtf8(r[1], qsizetype(len[1])) + QLatin1Char('/');
            QDir().mkpath(f);
            const QByteArray owner(r[0], qsizetype(len[0]));
            const QByteArray user = line(r, len, 1, n);
            klienci += user;
            for (size_t t = 0; t < std::size(tables); ++t)
                save(f + QLatin1String(tables[t].file), rows[t].value(owner));
            save(f + QStringLiteral("info.vbk"), user);
            save(f + QStringLiteral("infoadmin.vbk"), user);
            save(f + QStringLiteral(".htaccess"), htaccess);
            save(f + QStringLiteral(".htaccess2"), htaccess);
        });
    save(folder + QStringLiteral("klienci.vbk"), klienci);
    mysql_close(m);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TBenchDatabaseOptions gen;
    gen.Subscribers = 20000;
    gen.Months = 12;
    TBenchServer server;
    std::vector<TBenchOption> table;
    gen.AddOptions(table);
    server.AddOptions(table, false);
    if (!ParseBenchArgs(app.arguments(), table, [&] { return gen.Valid(); })) return 2;

    TConnectionParams params = server.Params(true);
    params.database = gen.Name("portal");
    QTemporaryDir outDir, ftpRoot;
    QProcess ftp;
    try {
        BenchEnsureDatabase(params, gen.Regenerate);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        OperatorId = 1;
        std::printf("database: %s\n", qPrintable(params.database));
        if (BenchDatabaseEmpty(s) && !BenchGenerateWithHistory(s, gen.Subscribers, gen.Months)) return 1;
        // Nine subscribers in ten log in to the portal.
        s->ExecQuery(QStringLiteral("update Userdb set U_LOGIN=concat('vove', U_NRKLIENTA), U_HASLO='abc123' "
                                    "where U_INDEX % 10 <> 0 and U_LOGIN=''"));
        ExportFolder = outDir.path() + QStringLiteral("/export/");
        QDir().mkpath(ExportFolder);
        const QDateTime now = QDateTime::currentDateTime();
        const TPortalSettings settings = ReadPortalSettings();

        const QString work = ExportFolder + QStringLiteral("vove/");
        QDir().mkpath(work);
        QElapsedTimer t;
        t.start();
        int subscribers = 0;
        {
            auto own = TDedicatedSession::OpenConnection(QStringLiteral("iboktmp"));
            TPortalFiles files(
                *own, settings, work, ExportFolder, [](const QString&) {}, now);
            files.WriteNetworkFiles();
            std::printf("files_network_s: %.3f\n", secondsSince(t));
            files.LoadSubscriberRows();
            std::printf("files_rows_s: %.3f\n", secondsSince(t));
            auto u = files.OpenSubscribers();
            std::printf("files_subscribers_s: %.3f\n", secondsSince(t));
            for (u->First(); !u->Eof(); u->Next()) {
                files.AddSubscriber(*u);
                files.WritePayments(*u);
                files.WriteInvoices(*u);
                files.WriteCorrections(*u);
                files.WriteDevices(*u);
                files.WriteInfo(*u);
                ++subscribers;
            }
            files.WriteSubscriberList();
            files.WriteAdmin();
        }
        const double filesS = secondsSince(t);

        const QString bare = outDir.path() + QStringLiteral("/bare/");
        QDir().mkpath(bare);
        t.restart();
        bareFiles(params, bare, now.date());
        const double bareS = secondsSince(t);

        const QString zipPath = ExportFolder + QStringLiteral("ibokdata.zip");
        t.restart();
        TZipArchiver zip;
        zip.CompressionLevel = 1;
        zip.CreateArchiveOfFolder(zipPath, work);
        const double zipS = secondsSince(t);

        QProcess zipTool;
        zipTool.setWorkingDirectory(work);
        t.restart();
        zipTool.start(QStringLiteral("zip"),
                      {QStringLiteral("-1"), QStringLiteral("-r"), QStringLiteral("-q"),
                       outDir.path() + QStringLiteral("/bare.zip"), QStringLiteral(".")});
        zipTool.waitForFinished(-1);
        const double zipBareS = secondsSince(t);

        ftp.setProcessChannelMode(QProcess::MergedChannels);
        ftp.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-B"), QStringLiteral(ORLIX_SOURCE_DIR "/tests/support/ftp_router.py"),
                   QStringLiteral("--root"), ftpRoot.path(), QStringLiteral("--user"), QStringLiteral("vove"),
                   QStringLiteral("--password"), QStringLiteral("tajne")});
        int port = 0;
        for (int i = 0; i < 200 && !port; ++i) {
            ftp.waitForReadyRead(100);
            const auto m =
                QRegularExpression(QStringLiteral("PORT (\\d+)")).match(QString::fromUtf8(ftp.readAll()));
            if (m.hasMatch()) port = m.captured(1).toInt();
        }
        if (!port) throw std::runtime_error("the loopback FTP server did not start");
        TFtpClient client;
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = port;
        client.Username = QStringLiteral("vove");
        client.Password = QStringLiteral("tajne");
        client.ReadTimeoutMs = 8000;
        t.restart();
        client.Connect();
        client.MakeDirectoryIgnoringErrors(QStringLiteral("ibok"));
        client.ChangeDirectory(QStringLiteral("ibok"));
        client.Upload(zipPath, QStringLiteral("ibokdata.zip"));
        client.Disconnect();
        const double uploadS = secondsSince(t);

        std::printf("subscribers: %d\n", subscribers);
        std::printf("package_bytes: %lld\n", QFileInfo(zipPath).size());
        std::printf("files_s: %.3f\n", filesS);
        std::printf("bare_s: %.3f\n", bareS);
        std::printf("files_ratio: %.2f (goal <= 2)\n", bareS > 0 ? filesS / bareS : 0.0);
        std::printf("zip_s: %.3f\n", zipS);
        std::printf("zip_bare_s: %.3f\n", zipBareS);
        std::printf("zip_ratio: %.2f (goal <= 1.5)\n", zipBareS > 0 ? zipS / zipBareS : 0.0);
        std::printf("upload_s: %.3f\n", uploadS);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-portal: %s\n", e.what());
        ftp.kill();
        ftp.waitForFinished();
        return 1;
    }
    ftp.kill();
    ftp.waitForFinished();
    return 0;
}
