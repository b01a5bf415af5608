// Payment booklets of the whole main grid on a generated ISP:
//   bench-booklets [--subscribers N] [--database NAME] [--socket PATH] [--out DIR] [--regenerate]
// Default 20,000 subscribers with their recurring items, 12 months from the
// 15th. Prints forms, table_s (the program's fill of KsiazeczkaOplat: M
// inserts and the set-based updates) against bare_s (the same rows by one
// bare INSERT ... SELECT per month and one UPDATE over Connector/C), their
// ratio table_ratio (goal <= 2), same_rows, and pdf_per_s: the booklet PDFs
// of 200 subscribers printed one by one as the hybrid-mail package prints
// them (goal >= 20), with pdf_per_cpu_s, the same over this process's own
// processor time.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "billing/KsiazeczkaOplatDane.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Session.h"
#include "platform/PlatformContext.h"
#include "platform/forms/PdfPrinter.h"
#include "printouts/DrukKsiazeczkaOplat.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <mysql.h>

namespace {

constexpr int kMonths = 12;
constexpr int kPdfSubscribers = 200;

void bareExec(MYSQL* m, const QByteArray& sql)
{
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
}

QString bareValue(MYSQL* m, const QByteArray& sql)
{
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) throw std::runtime_error(mysql_error(m));
    MYSQL_RES* r = mysql_store_result(m);
    MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
    const QString v = row && row[0] ? QString::fromUtf8(row[0]) : QString();
    if (r) mysql_free_result(r);
    return v;
}

// The rows a booklet from Start gives, each month's amount, title and one-off
// items computed in its own insert, then the first month cut in one update.
void bareBooklet(MYSQL* m, const QDate& start, const QString& userWhere)
{
    const QByteArray s = "'" + start.toString(Qt::ISODate).toLatin1() + "'";
    bareExec(m, "DROP TEMPORARY TABLE IF EXISTS KsiazeczkaOplat");
    bareExec(m,
             "CREATE TEMPORARY TABLE KsiazeczkaOplat (KO_INDEX INT NOT NULL AUTO_INCREMENT, KO_INDEXUSER INT "
             "NOT NULL default 0, KO_TYTUL VARCHAR(200) NOT NULL default '', KO_KWOTA DECIMAL(16,2) NOT NULL "
             "default 0, KO_DATA DATE NOT NULL default 0, KO_SORTOWANIE INT NOT NULL default 0, KO_ODRYWANIE "
             "INT NOT NULL default 0, PRIMARY KEY (KO_INDEX), INDEX (KO_INDEXUSER)) ENGINE = InnoDB");
    const QByteArray monthSum =
        "coalesce((select sum(UFV_WARTOSCBRUTTO) from UserFvPozycje where UFV_CZYJEDNORAZOWA<>1 and "
        "UFV_INDEXUSER=U_INDEX and (UFV_DATASTART <= d or UFV_DATASTART=0) and (UFV_DATAEND >= d or "
        "UFV_DATAEND=0) and (UFV_CZYAKTYWNA <> 0 or UFV_CZYAKTYWNA is null)), 0)";
    for (int i = 0; i < kMonths; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray oneOff =
            i == 0
                ? "coalesce((select sum(UFV_WARTOSCBRUTTO) from UserFvPozycje where UFV_CZYJEDNORAZOWA=1 and "
                  "UFV_INDEXUSER=U_INDEX and (UFV_DATASTART <= last_day(d) or UFV_DATASTART=0) and "
                  "(UFV_CZYAKTYWNA <> 0 or UFV_CZYAKTYWNA is null)), 0)"
                : "coalesce((select sum(UFV_WARTOSCBRUTTO) from UserFvPozycje where UFV_CZYJEDNORAZOWA=1 and "
                  "UFV_INDEXUSER=U_INDEX and UFV_DATASTART >= date_sub(d, interval day(d)-1 day) and "
                  "UFV_DATASTART <= last_day(d) and (UFV_CZYAKTYWNA <> 0 or UFV_CZYAKTYWNA is null)), 0)";
        bareExec(m,
                 "insert into KsiazeczkaOplat (KO_INDEXUSER, KO_DATA, KO_SORTOWANIE, KO_ODRYWANIE, KO_TYTUL, "
                 "KO_KWOTA) select U_INDEX, d, " +
                     QByteArray::number(i % 2 == 0 ? i + 2 : i) + ", " + QByteArray::number(i + 1) +
                     ", concat(' (1-', day(last_day(d)), '.', month(d), '.', year(d), ')'), " + monthSum +
                     " + " + oneOff + " from (select U_INDEX, date_add(" + s + ", interval " + n +
                     " month) as d from Userdb " + userWhere.toUtf8() + ") u");
    }
    bareExec(
        m,
        "update KsiazeczkaOplat set KO_TYTUL=concat(' (', day(KO_DATA), '-', day(last_day(KO_DATA)), '.', "
        "month(KO_DATA), '.', year(KO_DATA), ')'), KO_KWOTA=KO_KWOTA - (select "
        "coalesce(sum(UFV_WARTOSCBRUTTO), "
        "0) from UserFvPozycje where UFV_CZYJEDNORAZOWA<>1 and UFV_INDEXUSER=KO_INDEXUSER and (UFV_DATASTART "
        "<= KO_DATA or UFV_DATASTART=0) and (UFV_DATAEND >= KO_DATA or UFV_DATAEND=0) and (UFV_CZYAKTYWNA "
        "<> 0 or UFV_CZYAKTYWNA is null)) * (1 - ((day(last_day(KO_DATA)) - day(KO_DATA))/30)) where "
        "KO_ODRYWANIE=1 and day(KO_DATA)<>1");
    bareExec(m, "delete from KsiazeczkaOplat where KO_KWOTA <= 0");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString out;
    TGeneratedIspBench bench("booklets", 20000, 1);
    if (!bench.Parse(app.arguments(), {{QStringLiteral("--out"), [&](const QString& v) { out = v; }, false,
                                        QStringLiteral("DIR"), QStringLiteral("keep the PDFs there")}}))
        return 2;
    const TConnectionParams& params = bench.Params;
    QTemporaryDir outDir;
    try {
        TDedicatedSession* s = bench.Open([&bench](TDedicatedSession* db) {
            if (!BenchGenerateWithHistory(db, bench.Gen.Subscribers, 1)) return false;
            WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Światłowodowa Sieć Łódź"));
            WriteIniString(0, QStringLiteral("U_NrKonta"),
                           QStringLiteral("12 1240 1037 1111 0010 1234 5678"));
            return true;
        });
        if (!s) return 1;
        std::printf("subscribers: %d\nitems: %d\n",
                    s->GetQueryValueAsInteger(QStringLiteral("select count(*) from Userdb")),
                    s->GetQueryValueAsInteger(QStringLiteral("select count(*) from UserFvPozycje")));
        const QString where =
            QStringLiteral(" WHERE U_INDEX in (") +
            s->GetQueryValuesAsList(QStringLiteral("select U_INDEX from Userdb")).join(QLatin1Char(',')) +
            QStringLiteral(",0) ");
        const QDate start(QDate::currentDate().year(), QDate::currentDate().month(), 15);
        TBookletRequest r;
        r.start = start;
        r.months = kMonths;
        r.userWhere = BookletMainGridWhere(where, 1);

        MYSQL* bare = BenchBareConnect(params);
        bareExec(bare, "SET SESSION sql_mode = ''");
        std::vector<double> program, bareTimes;
        int forms = 0;
        bool same = true;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer t;
            t.start();
            FillBookletTable(s, r);
            program.push_back(MsSince(t));
            t.restart();
            bareBooklet(bare, start, r.userWhere);
            bareTimes.push_back(MsSince(t));
            forms = s->GetQueryValueAsInteger(QStringLiteral("select count(*) from KsiazeczkaOplat"));
            const QString ours = s->GetQueryValueAsString(QStringLiteral(
                "select concat(count(*), '/', sum(KO_KWOTA), '/', sum(KO_SORTOWANIE)) from KsiazeczkaOplat"));
            const QString theirs =
                bareValue(bare, "select concat(count(*), '/', sum(KO_KWOTA), '/', sum(KO_SORTOWANIE)) from "
                                "KsiazeczkaOplat");
            same = same && ours == theirs;
        }
        mysql_close(bare);
        const double tableS = MedianOf(program) / 1000.0, bareS = MedianOf(bareTimes) / 1000.0;
        std::printf("forms: %d\n", forms);
        std::printf("table_s: %.3f\n", tableS);
        std::printf("bare_s: %.3f\n", bareS);
        std::printf("table_ratio: %.2f\n", bareS > 0 ? tableS / bareS : 0.0);
        std::printf("same_rows: %s\n", same ? "yes" : "no");

        PrivateFolder = outDir.path() + QStringLiteral("/priv/");
        ExportFolder = out.isEmpty() ? outDir.path() + QStringLiteral("/export/")
                                     : QDir(out).absolutePath() + QLatin1Char('/');
        QDir().mkpath(PrivateFolder);
        QDir().mkpath(ExportFolder);
        // The PDF printer writes where the platform context says, not into the current folder.
        PlatformContext().exportFolder = [] { return ExportFolder; };
        PlatformContext().privateFolder = [] { return PrivateFolder; };
        const QStringList users = s->GetQueryValuesAsList(
            QStringLiteral(
                "select KO_INDEXUSER from KsiazeczkaOplat group by KO_INDEXUSER order by KO_INDEXUSER "
                "limit :p1"),
            {kPdfSubscribers});
        TFormDrukKsiazeczkaOplat* form = FormDrukKsiazeczkaOplat();
        form->PerUser = true;
        form->PrinterName = ProgramPdfPrinterName;
        form->TitleText = QStringLiteral("Zapłata zobowiązań");
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu = std::clock();
        for (const QString& u : users) {
            form->UserSql = QStringLiteral("select * from vUserdb where U_INDEX=") + u;
            form->PrintDirect();
            form->ReuseSettings = true; // as the package prints
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        std::printf("pdf_subscribers: %d\n", int(users.size()));
        std::printf("pdf_per_s: %.1f\n", seconds > 0 ? users.size() / seconds : 0.0);
        // On a shared machine the wall clock waits for the processor too: the rate of this process's own
        // time.
        const double cpuSeconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
        std::printf("pdf_cpu_s: %.2f\npdf_per_cpu_s: %.1f\n", cpuSeconds,
                    cpuSeconds > 0 ? users.size() / cpuSeconds : 0.0);
        DropBookletTable(s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
