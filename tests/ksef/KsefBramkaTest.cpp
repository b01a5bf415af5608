// A gateway in front of KSeF fails each request of each flow in each way in
// turn (the requests as the flow is seen to make them): an invoice KSeF may
// hold stays out of the operator's hands, and the office's next steps settle
// it with the number KSeF gave.
#include "tests/ksef/KsefBramkaFixture.h"

#include <algorithm>

class KsefBramka : public KsefBramkaTest, public ::testing::WithParamInterface<TBramkaFlow>
{
};

TEST_P(KsefBramka, EveryRequestFailedEveryWayKeepsTheOfficesRecordTrue)
{
    TBramkaOptions o;
    o.Flows = {GetParam()};
    EXPECT_GT(Walk(o), 0);
}

INSTANTIATE_TEST_SUITE_P(Flows, KsefBramka, ::testing::ValuesIn(BramkaFlows()),
                         [](const ::testing::TestParamInfo<TBramkaFlow>& i) {
                             std::string name = BramkaFlowName(i.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Cases long runs found, kept as rows.
TEST_F(KsefBramkaTest, CasesFoundByLongRuns)
{
    const TBramkaCase cases[] = {
        // A package refused at its opening, its invoices then sent singly, the
        // second send's answer lost: reading that online session's statuses as a
        // package's found the invoice by its number, not took it for never had.
        {TBramkaFlow::Package, QStringLiteral("POST /v2/sessions/batch"), 1, QStringLiteral("taken-504"), 3,
         QStringLiteral("taken-504")},
    };
    for (const TBramkaCase& c : cases) {
        SCOPED_TRACE(c.Key.toStdString() + " " + c.Kind.toStdString());
        Run(c);
    }
}
