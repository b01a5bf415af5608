// The accountant's files of one month on a generated ISP:
//   bench-accounting [--subscribers N] [--months M] [--database NAME] [--socket PATH] [--regenerate]
// Default: 20,000 subscribers with one month of billing, generated on the
// first run and reused; the last month is exported. Prints each writer's
// time, the time of the same invoice rows fetched by one bare SELECT through
// Connector/C and written as plain text in the same run, and the worst ratio;
// every time is the middle one of three runs.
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
#include <functional>
#include <mysql.h>

namespace {

double secondsSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

// The period's invoice rows with their buyers, fetched by the client library
// alone and written as ","-joined lines: the floor the writers stand on.
qint64 bareExport(const TConnectionParams& p, const QDate& from, const QDate& to, const QString& file)
{
    MYSQL* m = BenchBareConnect(p);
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
    TGeneratedIspBench bench("accounting", 20000, 1);
    if (!bench.Parse(app.arguments())) return 2;

    const TConnectionParams& params = bench.Params;
    QTemporaryDir outDir;
    try {
        TDedicatedSession* s = bench.Open();
        if (!s) return 1;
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

        // Each side three times, the middle time kept: one run on a busy
        // machine says little.
        auto median = [](const std::function<void()>& run) {
            std::vector<double> times;
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer t;
                t.start();
                run();
                times.push_back(secondsSince(t));
            }
            return MedianOf(times);
        };
        qint64 bareRows = 0;
        const double bare = median([&] {
            bareRows = bareExport(params, period.From, period.To, ExportFolder + QStringLiteral("bare.txt"));
        });
        const double s4 = median([&] { WriteEdiEpp(QStringLiteral("S4"), period); });
        const double gt = median([&] { WriteEdiEpp(QStringLiteral("GT"), period); });
        const double csv = median([&] {
            TEksportFaktur enova;
            enova.InvoiceIds = AccountingInvoiceIds(period);
            enova.Run();
        });
        TOperatorCallbacks yes;
        yes.message = [](const QString&, unsigned char, TMsgDlgButtons) { return int(mrYes); };
        const double mkrp = median([&] {
            ExportMkrp(
                QStringLiteral("FS"),
                QStringLiteral(" WHERE (1=1) AND FV_INDEX in (%1,0) ").arg(AccountingInvoiceIds(period)),
                yes);
        });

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
