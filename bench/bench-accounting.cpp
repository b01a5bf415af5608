// The accountant's files of one month on a generated ISP:
//   bench-accounting [--subscribers N] [--months M] [--database NAME] [--socket PATH] [--regenerate]
// Default: 20,000 subscribers with one month of billing, generated on the
// first run and reused; the last month is exported. Prints each writer's
// time, the time of the same invoice rows fetched by one bare SELECT through
// Connector/C and written as plain text in the same run, and the worst ratio.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "ksef/EksportFaktur.h"
#include "ksef/EksportKsiegowoscDane.h"
#include "ksef/EksportMkrp.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <mysql.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench-accounting [--subscribers N] [--months M] [--database NAME] "
                         "[--socket PATH] [--regenerate]\n");
    return 2;
}

double secondsSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

// The period's invoice rows with their buyers, fetched by the client library
// alone and written as ","-joined lines: the floor the writers stand on.
qint64 bareExport(const TConnectionParams& p, const QDate& from, const QDate& to, const QString& file)
{
    MYSQL* m = mysql_init(nullptr);
    const QByteArray host = p.host.toUtf8(), user = p.user.toUtf8(), pass = p.password.toUtf8(),
                     db = p.database.toUtf8(), sock = p.socket.toUtf8();
    if (!mysql_real_connect(m, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            pass.constData(), db.constData(), p.port,
                            sock.isEmpty() ? nullptr : sock.constData(), 0))
        throw std::runtime_error(mysql_error(m));
    mysql_set_character_set(m, "utf8");
    const QByteArray sql = QStringLiteral("select vFvLista.*, Userdb.* from vFvLista left join Userdb on "
                                          "FV_INDEXUSER=Userdb.U_INDEX where FV_DATAWYSTAWIENIA>='%1' and "
                                          "FV_DATAWYSTAWIENIA<='%2' order by FV_Year, FV_Month, FV_NUMER, "
                                          "FV_DATAWYSTAWIENIA")
                               .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
                               .toUtf8();
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* res = mysql_use_result(m);
    const unsigned n = mysql_num_fields(res);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("bare file");
    qint64 rows = 0;
    QByteArray line;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        line.clear();
        for (unsigned i = 0; i < n; ++i) {
            if (i) line += ',';
            if (row[i]) line.append(row[i], qsizetype(len[i]));
        }
        line += "\r\n";
        out.write(line);
        ++rows;
    }
    mysql_free_result(res);
    mysql_close(m);
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TBenchDatabaseOptions gen;
    gen.Subscribers = 20000;
    gen.Months = 1;
    TBenchServer server;
    std::vector<TBenchOption> table;
    gen.AddOptions(table);
    server.AddOptions(table, false);
    if (!ParseBenchArgs(app.arguments(), table)) return usage();
    if (!gen.Valid()) return usage();

    TConnectionParams params = server.Params(true);
    params.database = gen.Name("accounting");
    QTemporaryDir outDir;
    try {
        BenchEnsureDatabase(params, gen.Regenerate);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TDedicatedSession* s = db.Session();
        OperatorId = 1;
        OperatorRightsLevel = 0;
        SetVatRateTexts(QDate::currentDate());
        std::printf("database: %s\n", qPrintable(params.database));
        if (BenchDatabaseEmpty(s) && !BenchGenerateWithHistory(s, gen.Subscribers, gen.Months)) return 1;
        ExportFolder = outDir.path() + QStringLiteral("/export/");
        QDir().mkpath(ExportFolder);

        const QDate last = QDate::fromString(
            s->GetQueryValueAsString(QStringLiteral("select max(FV_DATAWYSTAWIENIA) from Fv")), Qt::ISODate);
        TAccountingPeriod period;
        period.From = QDate(last.year(), last.month(), 1);
        period.To = QDate(last.year(), last.month(), last.daysInMonth());
        std::printf("period: %s - %s\n", qPrintable(period.From.toString(Qt::ISODate)),
                    qPrintable(period.To.toString(Qt::ISODate)));
        std::printf("invoices: %d\n", CountAccountingDocuments(period));

        QElapsedTimer t;
        t.start();
        const qint64 bareRows =
            bareExport(params, period.From, period.To, ExportFolder + QStringLiteral("bare.txt"));
        const double bare = secondsSince(t);

        t.restart();
        WriteEdiEpp(QStringLiteral("S4"), period);
        const double s4 = secondsSince(t);
        t.restart();
        WriteEdiEpp(QStringLiteral("GT"), period);
        const double gt = secondsSince(t);

        t.restart();
        TEksportFaktur enova;
        enova.InvoiceIds = AccountingInvoiceIds(period);
        enova.Run();
        const double csv = secondsSince(t);

        TOperatorCallbacks yes;
        yes.message = [](const QString&, unsigned char, TMsgDlgButtons) { return int(mrYes); };
        t.restart();
        ExportMkrp(QStringLiteral("FS"),
                   QStringLiteral(" WHERE (1=1) AND FV_INDEX in (%1,0) ").arg(AccountingInvoiceIds(period)),
                   yes);
        const double mkrp = secondsSince(t);

        std::printf("bare_rows: %lld\n", bareRows);
        std::printf("edi_s4_s: %.3f\n", s4);
        std::printf("edi_gt_s: %.3f\n", gt);
        std::printf("enova_csv_s: %.3f\n", csv);
        std::printf("mkrp_s: %.3f\n", mkrp);
        std::printf("bare_s: %.3f\n", bare);
        const double worst = std::max({s4, gt, csv, mkrp});
        std::printf("worst_ratio: %.2f\n", bare > 0 ? worst / bare : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
