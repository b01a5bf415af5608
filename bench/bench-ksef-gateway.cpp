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
// corrections').
#include "tests/ksef/KsefBramkaFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

TBramkaOptions options()
{
    TBramkaOptions o;
    o.Seed = 1;
    o.DocKinds = {'F', 'K'};
    QString only;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--seed"))
            o.Seed = args.at(i + 1).toUInt();
        else if (args.at(i) == QStringLiteral("--repetitions"))
            o.Repetitions = args.at(i + 1).toInt();
        else if (args.at(i) == QStringLiteral("--flow"))
            only = args.at(i + 1);
        else if (args.at(i) == QStringLiteral("--ways"))
            o.WaysPerRequest = args.at(i + 1).toInt();
        else if (args.at(i) == QStringLiteral("--documents"))
            o.DocKinds = args.at(i + 1) == QStringLiteral("invoices")      ? std::vector<char>{'F'}
                         : args.at(i + 1) == QStringLiteral("corrections") ? std::vector<char>{'K'}
                                                                           : std::vector<char>{'F', 'K'};
    }
    for (TBramkaFlow f : BramkaFlows())
        if (only.isEmpty() || only == QLatin1String(BramkaFlowName(f))) o.Flows.push_back(f);
    return o;
}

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
    std::printf("seed: %u\nrepetitions: %d\ndocuments: %s\nways: %d\ncases: %d\nfailed: %s\nseconds: %.1f\n",
                o.Seed, o.Repetitions,
                o.DocKinds.size() > 1       ? "both"
                : o.DocKinds.front() == 'F' ? "invoices"
                                            : "corrections",
                o.WaysPerRequest, cases, HasFailure() ? "yes" : "no", t.elapsed() / 1000.0);
    std::fflush(stdout);
}
