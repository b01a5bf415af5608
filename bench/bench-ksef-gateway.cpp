// The failing gateway's table at any seed: every request each KSeF flow is
// seen to make, for invoices and corrections, failed in each way the gateway
// fails, in an order the seed shuffles, with a second failure during the
// settling steps for half the cases; repeated --repetitions times. Runs on
// the test database server (ORLIX_TEST_SOCKET ...) through the KSeF tests'
// fixture; prints "name: value" lines. Options: --seed N (0: the table in
// order, as CI runs the invoices') --repetitions N
// --flow send|send-again|package|status|package-status|upo|received
// --documents invoices|corrections|both (both by default) --ways N (each
// request failed in only N ways, the first the seed picks, as CI runs the
// corrections') --run (each case inside a run of sign-ins, signed in once).
#include "bench/common/BenchSupport.h"
#include "tests/ksef/KsefBramkaFixture.h"
#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

TBramkaOptions g_options;

const TBramkaOptions& options()
{
    return g_options;
}

// The tests' main hands the bench its own options before any test runs.
[[maybe_unused]] const bool g_optionsRead = [] {
    TestMainOwnOptions() = [](const QStringList& args) {
        TBramkaOptions& o = g_options;
        o.Seed = 1;
        o.DocKinds = {'F', 'K'};
        QString only, documents = QStringLiteral("both");
        QStringList flows;
        for (TBramkaFlow f : BramkaFlows())
            flows << QLatin1String(BramkaFlowName(f));
        const int status = ReadBenchArgs(
            args,
            {{QStringLiteral("--seed"),
              [&o](const QString& v) { o.Seed = quint32(BenchWhole(v, UINT32_MAX)); }, false,
              QStringLiteral("N"), QStringLiteral("the order's seed; 0: the table in order (1)")},
             BenchNumber("--repetitions", o.Repetitions, "walks of the table"),
             BenchText("--flow", only, qPrintable(flows.join(QLatin1Char('|'))), "only this flow"),
             BenchText("--documents", documents, "invoices|corrections|both", "the documents sent"),
             BenchNumber("--ways", o.WaysPerRequest, "ways of failing each request; 0: every way"),
             BenchSwitch("--run", o.InRun, "each case inside a run of sign-ins (signed in once)")},
            [&] {
                return o.Repetitions > 0 && o.WaysPerRequest >= 0 &&
                       (only.isEmpty() || flows.contains(only)) &&
                       QStringList{QStringLiteral("invoices"), QStringLiteral("corrections"),
                                   QStringLiteral("both")}
                           .contains(documents);
            });
        o.DocKinds = documents == QStringLiteral("invoices")      ? std::vector<char>{'F'}
                     : documents == QStringLiteral("corrections") ? std::vector<char>{'K'}
                                                                  : std::vector<char>{'F', 'K'};
        for (TBramkaFlow f : BramkaFlows())
            if (only.isEmpty() || only == QLatin1String(BramkaFlowName(f))) o.Flows.push_back(f);
        return status;
    };
    return true;
}();

} // namespace

class KsefGatewayBench : public KsefBramkaTest
{
};

TEST_F(KsefGatewayBench, Walk)
{
    const TBramkaOptions o = options();
    QElapsedTimer t;
    t.start();
    const int cases = Walk(o);
    std::printf("seed: %u\nrepetitions: %d\ndocuments: %s\nways: %d\nrun: %s\ncases: %d\nfailed: %s\n"
                "seconds: %.1f\n",
                o.Seed, o.Repetitions,
                o.DocKinds.size() > 1       ? "both"
                : o.DocKinds.front() == 'F' ? "invoices"
                                            : "corrections",
                o.WaysPerRequest, o.InRun ? "yes" : "no", cases, HasFailure() ? "yes" : "no",
                t.elapsed() / 1000.0);
    std::fflush(stdout);
}
