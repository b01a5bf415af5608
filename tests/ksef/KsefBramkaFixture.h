#pragma once
// Every request of every KSeF flow failed by a gateway in every way it fails:
// the cases are the requests a flow is seen to make, times the gateway's ways,
// for invoices and for corrections. After each failure a document KSeF may
// hold is out of the operator's hands, and the office's own next steps (a
// status reading, a send again) settle it with the number KSeF gave it, KSeF
// holding one copy.
#include "core/Column.h"
#include "tests/ksef/KsefOpsFixture.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum class TBramkaFlow
{
    Send,          // a single send
    SendAgain,     // a send again after one whose answer was lost
    Package,       // a package: sessions opened, parts uploaded, closed
    Status,        // the status reading of a sent invoice
    PackageStatus, // the status reading of a package's session
    Upo,           // the receipt of a numbered invoice
    Received,      // the invoices received (invoices only)
};

struct TBramkaCase
{
    TBramkaFlow Flow;
    QString Key;        // "POST /v2/sessions/online/{ref}/invoices"
    int Occurrence = 1; // which request with the key in the flow's step, from 1
    QString Kind;       // the gateway's way of failing, or kKilled
    // A second failure, of the n-th request of the settling steps (0: none), as a long run picks it.
    int SettleRequest = 0;
    QString SettleKind;
    char DocKind = 'F'; // 'F' invoices, 'K' corrections
};

// Of a single send: the program stops between the request and its answer
// (KSeF served it) and is started again after the send's time is up.
inline const QString kKilled = QStringLiteral("killed");

struct TBramkaOptions
{
    unsigned Seed = 0; // 0: the table in order, no second failures
    int Repetitions = 1;
    std::vector<TBramkaFlow> Flows;
    std::vector<char> DocKinds{'F'};
    // > 0: of each request of a flow only this many ways of failing it, the
    // first ones as the seed shuffled the table.
    int WaysPerRequest = 0;
    // Each case, its failed step and the settling after it, in one run of
    // sign-ins (TKsefSignInRun) that signs in first, as the package window's
    // send and its status reading go; the requests of each flow observed so.
    bool InRun = false;
};

class KsefBramkaTest : public KsefOpsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The requests the flow's step makes for documents of the kind when nothing fails.
    QStringList Observe(TBramkaFlow flow, char docKind = 'F');
    // Every request observed times every way of failing it.
    std::vector<TBramkaCase> Cases(TBramkaFlow flow, char docKind = 'F');
    // Runs one case on fresh invoices; failures are the test's.
    void Run(const TBramkaCase& c);
    // Runs the table for the options; the number of cases run.
    int Walk(const TBramkaOptions& options);

    TKsefFailingGateway m_gateway;

    struct TDocs
    {
        char Kind = 'F';
        QList<int> Docs;
        QString Package;
        QString Session;
        QStringList Received;
    };
    void login();
    TDocs prepare(TBramkaFlow flow, char docKind);
    QString act(TBramkaFlow flow, TDocs& docs);
    void expectHeldProtected(const TDocs& docs, const QString& when);
    void settle(TBramkaFlow flow, const TDocs& docs);
    void expectSettled(TBramkaFlow flow, const TDocs& docs);
    // The rows a stopped program leaves: each document's send mark as it was
    // committed before the request, aged past the send's time; nothing the
    // answer's handling wrote (Before: the rows before the step, BlobsBefore
    // the file store's last row then).
    struct TRowBefore
    {
        bool Exists = false;
        QString Session, Reference, Status;
    };
    void kill(const TDocs& docs, const QHash<int, TRowBefore>& before, int blobsBefore);
    QString row(const TDocs& docs, int doc, TKsefColumn column) const;
    QString number(const TDocs& docs, int doc) const;
    QString docNumber(const TDocs& docs, int doc) const;
    // The same for an invoice.
    QString number(int fv) const { return number(TDocs{}, fv); }
    QString docNumber(int fv) const { return docNumber(TDocs{}, fv); }

private:
    int m_serial = 0;
};

const char* BramkaFlowName(TBramkaFlow flow);
std::vector<TBramkaFlow> BramkaFlows();
// The flows a document of the kind goes through ('K': all but the received invoices).
std::vector<TBramkaFlow> BramkaFlows(char docKind);
