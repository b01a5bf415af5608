// One month of the ISP's office on a generated ISP with its billing history:
//   bench-month [--subscribers N] [--months M] [--database NAME] [--socket PATH]
//   [--user U] [--password P] [--regenerate] [--no-receipts]
// Default 2,000 subscribers (20,000 for the full size) with 12 months of
// history; the database "orlix6_bench_month_<N>_<M>" is generated once and
// each run works on a copy of it, so every run bills the same month. The
// steps go through the program's functions as the month test drives them:
// the invoicing run, KSeF through the local stand-in, corrections and a
// payment demand, the bank statements read and posted, the next morning's
// balances, the JPK with the register, and the bulk output to PDF and mail
// through a loopback SMTP server. One "name: value" line per step (seconds)
// and the whole cycle without the PDFs, with and without the time KSeF's
// request limits made the step wait.
#include "bench/common/BenchSupport.h"
#include "bench/common/Generator.h"
#include "bench/month/MonthCycle.h"
#include "billing/Pozycje.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Session.h"
#include "core/VatRates.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "tests/ksef/KsefTestSupport.h"
#include "tests/support/SmtpTestServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

void printCpu(const char* name, const TMonthCpu& c)
{
    std::printf("%s_cpu_s: bench %.2f server %.2f ksef_stub %.2f\n", name, c.bench, c.server, c.stub);
}

// Seconds one step takes; its CPU on its own line, named after the step.
double timed(const char* name, const std::function<void()>& step)
{
    const TMonthCpu before = MonthCpuNow();
    QElapsedTimer t;
    t.start();
    step();
    const double s = t.nsecsElapsed() / 1e9;
    printCpu(name, MonthCpuNow() - before);
    return s;
}

void report(const char* name, const QStringList& problems)
{
    if (problems.isEmpty()) return;
    std::fprintf(stderr, "%s: %lld problems, the first: %s\n", name, qlonglong(problems.size()),
                 qPrintable(problems.first()));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TBenchDatabaseOptions gen;
    gen.Months = 12;
    bool receipts = true;
    TBenchServer server;
    std::vector<TBenchOption> table = {{QStringLiteral("--no-receipts"),
                                        [&](const QString&) { receipts = false; }, true, QString(),
                                        QStringLiteral("leave out fetching the KSeF receipts (UPO)")}};
    gen.AddOptions(table);
    server.AddOptions(table);
    if (!ParseBenchArgs(app.arguments(), table, [&] { return gen.Valid(); })) return 2;

    const QDate issue = MonthIssueDate(QDate::currentDate());
    TConnectionParams source = server.Params(false);
    source.database = gen.Name("month");
    TConnectionParams params = source;
    params.database = source.database + QStringLiteral("_run");
    QTemporaryDir work;
    try {
        // The generated ISP, once: its history ends the day before the month.
        BenchEnsureDatabase(source, gen.Regenerate);
        {
            TBenchDatabase db(source);
            if (!db.Open()) return 1;
            if (BenchDatabaseEmpty(db.Session())) {
                TGeneratorOptions g;
                g.subscribers = gen.Subscribers;
                g.today = issue.addDays(-1).toString(Qt::ISODate);
                g.secondCompanyEvery = 5;
                g.wholesaleEvery = 50;
                g.cashEvery = 40;
                if (!BenchGenerateWithHistory(db.Session(), g, gen.Months)) return 1;
            }
        }
        // Every run bills the same month on a fresh copy.
        BenchCopyDatabase(source, params);
        TBenchDatabase db(params);
        if (!db.Open()) return 1;
        TData data;
        Data = &data;
        OperatorId = 1;
        OperatorRightsLevel = 0;
        SetVatRateTexts(issue);
        PrivateFolder = work.filePath(QStringLiteral("priv")) + QLatin1Char('/');
        ExportFolder = work.filePath(QStringLiteral("export")) + QLatin1Char('/');
        QDir().mkpath(PrivateFolder);
        QDir().mkpath(ExportFolder);
        WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10501025"));
        TMD::SetTestHook([](const TMD::Shown& m) { return (m.buttons & mbYes) ? int(mrYes) : int(mrOk); });
        KsefOperator() = MessageBoxCallbacks();

        // KSeF's stand-in with the seals of both companies, as the settings dialog stores them.
        TTestPki pki(work.path());
        pki.MakeCa();
        KsefStartDate = QStringLiteral("2026-02-01");
        MonthSellerSettings();
        for (bool online : {true, false}) {
            const TTestCert seal =
                pki.Issue(online ? QStringLiteral("pieczec") : QStringLiteral("offline"),
                          QStringLiteral("/C=PL/O=Siec/organizationIdentifier=VATPL-9999999999/CN=Siec"),
                          QStringLiteral("rsa"), QStringLiteral("Tajne-Has\u0142o1"), true, QString(),
                          // KOD II takes only a KSeF certificate of type Offline.
                          online ? QStringLiteral("digitalSignature") : QStringLiteral("nonRepudiation"));
            if (!StoreKsefCertificatePair(online, seal)) return 1;
        }
        TKsefStub stub;
        stub.Start(work.path(), pki.CaCrt());
        stub.Config(QJsonObject{{QStringLiteral("permittedNips"), QJsonArray{QStringLiteral("1111111111")}}});
        qputenv("ORLIX_KSEF_BASE_URL", stub.BaseUrl().toUtf8());
        MonthWatchCpu(BenchServerPid(db.Session()), stub.Pid());
        TSmtpTestServer smtp;
        if (!smtp.Started()) {
            std::fprintf(stderr, "the SMTP stand-in did not start: %s\n", qPrintable(smtp.StartError()));
            return 1;
        }
        MonthMailSettings(smtp.Port(), smtp.CertificatePath(), TSmtpTestServer::User,
                          TSmtpTestServer::Password);

        std::printf("database: %s\n", qPrintable(params.database));
        std::printf("subscribers: %d\n", gen.Subscribers);
        std::printf("history_months: %d\n", gen.Months);
        TMonthRun run;
        TMonthKsefResult ksef;
        TMonthCorrections corrections;
        TMonthStatements statements;
        TMonthBankResult bank;
        TMonthTaxFiles tax;
        TMonthBulkResult bulk;
        const double runS = timed("invoicing_run", [&] { run = MonthInvoicingRun(issue); });
        std::printf("invoices: %lld\n", qlonglong(run.invoices.size()));
        std::printf("payment_demands: %lld\n", qlonglong(run.demands.size()));
        std::printf("invoicing_run_s: %.2f\n", runS);
        const double ksefS =
            timed("ksef_send_and_status", [&] { ksef = MonthSendInvoicesToKsef(run.invoices, issue); });
        std::printf("ksef_send_and_status_s: %.2f\n", ksefS);
        // The service's request limits (the status listing's 20 a minute above
        // all) are its rule, not our work: told apart from the rest.
        std::printf("ksef_limit_wait_s: %.2f\n", ksef.limitWaitS);
        std::printf("ksef_without_limit_wait_s: %.2f\n", ksefS - ksef.limitWaitS);
        // The stand-in's answers (its checking of every invoice of a package
        // at the close included) are the service's time too; the rest is ours.
        std::printf("ksef_service_answers_s: %.2f\n", ksef.exchangeS);
        std::printf("ksef_own_work_s: %.2f\n", ksefS - ksef.limitWaitS - ksef.exchangeS);
        std::printf("ksef_singles_s: %.2f\n", ksef.singlesS);
        std::printf("ksef_package_build_s: %.2f\n", ksef.packageBuildS);
        std::printf("ksef_package_send_s: %.2f\n", ksef.packageSendS);
        std::printf("ksef_package_status_s: %.2f\n", ksef.packageStatusS);
        printCpu("ksef_singles", ksef.singlesCpu);
        printCpu("ksef_package_build", ksef.packageBuildCpu);
        printCpu("ksef_package_send", ksef.packageSendCpu);
        printCpu("ksef_package_status", ksef.packageStatusCpu);
        // Receipts go one authentication each, as the document menu fetches them,
        // for as many documents as KSeF's limit of authentication ends lets through.
        // --no-receipts leaves them out (they take ~0.17 s each whatever the machine).
        // 20 a company leaves the hour's ends for the corrections' sends after them.
        const double upoS = receipts ? timed("ksef_upo", [&] { MonthFetchUpos(run.invoices, ksef, 20); }) : 0;
        report("ksef", ksef.problems);
        std::printf("ksef_receipts: %lld\n", qlonglong(ksef.upoFiles.size()));
        if (receipts) std::printf("ksef_upo_s: %.2f\n", upoS);
        const double correctS = timed("corrections_and_demand",
                                      [&] { corrections = MonthCorrectAndDemand(run.invoices, issue); });
        report("corrections", corrections.problems);
        std::printf("corrections_and_demand_s: %.2f\n", correctS);
        const double writeS = timed("statement_files", [&] {
            statements = MonthWriteStatements(run.invoices, run.demands + QList<int>{corrections.demand},
                                              ExportFolder);
        });
        std::printf("transfers: %lld\n", qlonglong(statements.transfers.size()));
        std::printf("statement_files: %lld\n",
                    qlonglong(statements.mt940Files.size() + statements.delimitedFiles.size()));
        std::printf("statement_files_s: %.2f\n", writeS);
        const double bankS =
            timed("bank_import_and_posting", [&] { bank = MonthImportStatements(statements); });
        std::printf("posted: %d\n", bank.posted);
        std::printf("unposted_counter: %s\n", qPrintable(bank.counterAfterPosting));
        for (const QString& m : bank.messages)
            std::fprintf(stderr, "import window: %s\n", qPrintable(m));
        std::printf("bank_import_and_posting_s: %.2f\n", bankS);
        bool balanced = false;
        const double balanceS = timed("next_morning_balances", [&] { balanced = MonthNextMorning(); });
        if (!balanced) std::fprintf(stderr, "the balance recount did not end in time\n");
        std::printf("next_morning_balances_s: %.2f\n", balanceS);
        const double taxS = timed("jpk_and_register", [&] { tax = MonthTaxFiles(issue); });
        for (const QString& file : tax.jpkFiles)
            std::printf("jpk_file: %s\n", qPrintable(QFileInfo(file).fileName()));
        std::printf("register_gross: %s\n", qPrintable(MoneyEditText(tax.registerGross)));
        std::printf("jpk_and_register_s: %.2f\n", taxS);
        // The statement files are the bank's work, not the office's: outside the cycle.
        const double cycleS = runS + ksefS + correctS + bankS + balanceS + taxS;
        if (receipts) std::printf("cycle_without_pdf_s: %.2f\n", cycleS + upoS);
        std::printf("cycle_without_pdf_and_upo_s: %.2f\n", cycleS);
        std::printf("cycle_without_pdf_upo_and_limit_wait_s: %.2f\n", cycleS - ksef.limitWaitS);
        const double bulkS = timed("bulk_pdf_and_mail", [&] { bulk = MonthBulkOutput(issue, true); });
        report("bulk output", bulk.problems);
        std::printf("pdfs: %d\n", bulk.printed);
        std::printf("mails: %d\n", bulk.mailed);
        std::printf("bulk_pdf_and_mail_s: %.2f\n", bulkS);
        TMD::ClearTestHook();
        Data = nullptr;
        KsefReleaseState();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
