#include "tests/ksef/KsefBramkaFixture.h"

#include "billing/ListyAkcje.h"
#include "core/Columns.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <optional>
#include <random>

const char* BramkaFlowName(TBramkaFlow flow)
{
    switch (flow) {
    case TBramkaFlow::Send:
        return "send";
    case TBramkaFlow::SendAgain:
        return "send-again";
    case TBramkaFlow::Package:
        return "package";
    case TBramkaFlow::Status:
        return "status";
    case TBramkaFlow::PackageStatus:
        return "package-status";
    case TBramkaFlow::Upo:
        return "upo";
    case TBramkaFlow::Received:
        return "received";
    }
    return "?";
}

std::vector<TBramkaFlow> BramkaFlows()
{
    return {TBramkaFlow::Send,          TBramkaFlow::SendAgain, TBramkaFlow::Package, TBramkaFlow::Status,
            TBramkaFlow::PackageStatus, TBramkaFlow::Upo,       TBramkaFlow::Received};
}

std::vector<TBramkaFlow> BramkaFlows(char docKind)
{
    std::vector<TBramkaFlow> flows = BramkaFlows();
    if (docKind != 'F')
        flows.erase(std::remove(flows.begin(), flows.end(), TBramkaFlow::Received), flows.end());
    return flows;
}

void KsefBramkaTest::SetUp()
{
    KsefOpsTest::SetUp();
    if (HasFatalFailure()) return;
    m_gateway.Start(m_stub.Port());
    qputenv("ORLIX_KSEF_BASE_URL", m_gateway.BaseUrl().toUtf8());
    login();
    if (HasFatalFailure()) return;
    KsefState().Waits.SessionPauses = {100, 200};
    KsefState().Waits.SessionBudgetMs = 3000;
    KsefState().Waits.StatusPauses = {100, 200};
    KsefState().Waits.StatusBudgetMs = 3000;
    KsefReceivedWaits() = TKsefReceivedWaits{0, 0, 3000, 250};
}

void KsefBramkaTest::login()
{
    OpenClient(1);
    // A held answer is given up on in two seconds; the gateway holds it three.
    if (KsefState().Http) KsefState().Http->SetTimeouts(2, 2);
}

void KsefBramkaTest::TearDown()
{
    KsefReceivedWaits() = TKsefReceivedWaits{};
    m_gateway.Stop();
    KsefOpsTest::TearDown();
}

QString KsefBramkaTest::row(const TDocs& d, int doc, TKsefColumn column) const
{
    const TKsefDocKind& k = KsefDocKind(d.Kind);
    return Text(QStringLiteral("select %1 from %2 where %3=:p1")
                    .arg(k.Col(column), k.Table(), k.Col(ksefcol::IDFAKTURY)),
                {doc});
}

QString KsefBramkaTest::number(const TDocs& d, int doc) const
{
    return row(d, doc, ksefcol::NRKSEF).trimmed();
}

QString KsefBramkaTest::docNumber(const TDocs& d, int doc) const
{
    const TKsefDocKind& k = KsefDocKind(d.Kind);
    return Text(QStringLiteral("select %1 from %2 where %3=:p1")
                    .arg(k.Doc(invcol::NUMERTXT), k.DocumentTable(), k.Doc(invcol::INDEX)),
                {doc});
}

namespace {

// The single operations on a document of either kind.
void sendDoc(char kind, int doc, QString& text)
{
    kind == 'F' ? KsefSendFv(doc, text) : KsefSendFvk(doc, text);
}

void checkDoc(char kind, int doc, QString& text)
{
    kind == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
}

} // namespace

KsefBramkaTest::TDocs KsefBramkaTest::prepare(TBramkaFlow flow, char docKind)
{
    TDocs d;
    d.Kind = docKind;
    QString text;
    m_gateway.Plan(0);
    // A correction corrects an invoice of its own, one KSeF never had.
    auto newDoc = [&] {
        const int fv = AddFv(1, QStringLiteral("FV/%1/02/2026").arg(++m_serial));
        const int doc =
            docKind == 'F' ? fv : AddFvk(fv, QStringLiteral("KOR/%1/03/2026").arg(m_serial), false);
        d.Docs << doc;
        return doc;
    };
    switch (flow) {
    case TBramkaFlow::Send:
        newDoc();
        break;
    case TBramkaFlow::SendAgain: {
        const int doc = newDoc();
        // KSeF takes the first send; its answer never comes back.
        m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"), 1,
                          QStringLiteral("reset"));
        EXPECT_THROW(sendDoc(docKind, doc, text), EKsefError);
        break;
    }
    case TBramkaFlow::Package:
    case TBramkaFlow::PackageStatus: {
        QStringList files;
        const TKsefDocKind& k = KsefDocKind(docKind);
        for (int i = 0; i < 2; ++i) {
            const int doc = newDoc();
            EXPECT_NE(docKind == 'F' ? WriteKsefFvXml(doc) : WriteKsefFvkXml(doc), QStringLiteral("0"));
            files << Out() + k.FileName(doc);
        }
        d.Package = Out() + QStringLiteral("KSeF_%1_20260228_12%2_01.zip")
                                .arg(docKind == 'F' ? QStringLiteral("Fv") : QStringLiteral("Fvk"))
                                .arg(m_serial, 4, 10, QLatin1Char('0'));
        TZipArchiver().CreateArchive(d.Package, files);
        if (flow == TBramkaFlow::PackageStatus) {
            KsefSendPackage(d.Package, docKind, d.Session);
            EXPECT_FALSE(d.Session.isEmpty());
        }
        break;
    }
    case TBramkaFlow::Status:
    case TBramkaFlow::Upo: {
        // A receipt's fetch ends the authentication it opened.
        if (flow == TBramkaFlow::Upo) OpenClient(1);
        const int doc = newDoc();
        sendDoc(docKind, doc, text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
        if (flow == TBramkaFlow::Upo) {
            checkDoc(docKind, doc, text);
            EXPECT_FALSE(number(d, doc).isEmpty()) << text.toStdString();
        }
        break;
    }
    case TBramkaFlow::Received:
        d.Received << m_stub.Seed(PurchaseXml(QStringLiteral("ZAK/%1").arg(++m_serial),
                                              QString::fromLatin1(kNip2), QString::fromLatin1(kNip1)));
        break;
    }
    // Every send of the step opens its own session, as the first of a day does.
    KsefCloseOnlineSessionQuietly();
    return d;
}

QString KsefBramkaTest::act(TBramkaFlow flow, TDocs& d)
{
    QString text;
    try {
        switch (flow) {
        case TBramkaFlow::Send:
        case TBramkaFlow::SendAgain:
            sendDoc(d.Kind, d.Docs.first(), text);
            break;
        case TBramkaFlow::Package:
            KsefSendPackage(d.Package, d.Kind, text);
            break;
        case TBramkaFlow::Status:
            checkDoc(d.Kind, d.Docs.first(), text);
            break;
        case TBramkaFlow::PackageStatus:
            KsefReadSessionStatuses(d.Session, d.Kind, text);
            break;
        case TBramkaFlow::Upo:
            d.Kind == 'F' ? KsefGetFvUpo(d.Docs.first(), text) : KsefGetFvkUpo(d.Docs.first(), text);
            break;
        case TBramkaFlow::Received:
            TMD::ClearRecorded();
            KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks());
            text = Texts().join(QStringLiteral(" | "));
            break;
        }
    } catch (const EKsefError& e) {
        return QStringLiteral("błąd: ") + e.Message();
    }
    return text;
}

void KsefBramkaTest::expectHeldProtected(const TDocs& d, const QString& when)
{
    SCOPED_TRACE(when.toStdString());
    const QJsonArray held = m_stub.Held();
    for (int fv : d.Docs) {
        const QString doc = docNumber(d, fv);
        QStringList copies;
        for (const QJsonValue& v : held)
            if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == doc)
                copies << v.toObject().value(QStringLiteral("ksefNumber")).toString();
        EXPECT_LE(copies.size(), 1) << doc.toStdString() << " went to KSeF as another copy";
        const QString own = number(d, fv);
        if (!own.isEmpty()) {
            EXPECT_TRUE(copies.contains(own)) << doc.toStdString() << " has " << own.toStdString();
        }
        if (copies.isEmpty()) continue;
        EXPECT_TRUE(KsefDocumentSent(d.Kind, fv)) << doc.toStdString() << " is held by KSeF but free";
        EXPECT_FALSE(DocumentEditRefusal(d.Kind, fv).isEmpty()) << doc.toStdString() << " may be edited";
        EXPECT_FALSE(DocumentDeleteRefusal(d.Kind, fv).isEmpty()) << doc.toStdString() << " may be deleted";
    }
}

// What the office does next, as an operator would: a free invoice is sent,
// one of a package whose status was not read has its session read, one whose
// status reading asks for a send is sent, any other has its status read.
void KsefBramkaTest::settle(TBramkaFlow flow, const TDocs& d)
{
    QString text;
    if (flow == TBramkaFlow::Received) {
        act(flow, const_cast<TDocs&>(d));
        return;
    }
    QHash<int, bool> sendAsked;
    for (int round = 0; round < 6; ++round) {
        bool open = false;
        for (int fv : d.Docs) {
            if (!number(d, fv).isEmpty()) continue;
            open = true;
            const QString session = row(d, fv, ksefcol::NRREFSESJI);
            const QString reference = row(d, fv, ksefcol::NRREFFAKTURY);
            const QString status = row(d, fv, ksefcol::STATUS);
            try {
                if (!KsefDocumentSent(d.Kind, fv) || sendAsked.value(fv)) {
                    sendAsked[fv] = false;
                    sendDoc(d.Kind, fv, text);
                } else if (reference.isEmpty() && !session.isEmpty() &&
                           (status == KsefStatusInPackage ||
                            (!d.Package.isEmpty() && status == KsefStatusUnknown))) {
                    KsefReadSessionStatuses(session, d.Kind, text);
                    // A session never closed holds nothing: KSeF's answer to a new send settles it.
                    sendAsked[fv] = number(d, fv).isEmpty() && KsefDocumentSent(d.Kind, fv) &&
                                    row(d, fv, ksefcol::NRREFFAKTURY).isEmpty();
                } else {
                    checkDoc(d.Kind, fv, text);
                    sendAsked[fv] = text.contains(QStringLiteral("Wyślij dokument ponownie"));
                }
            } catch (const EKsefError& e) {
                text = e.Message();
            }
            expectHeldProtected(d, QStringLiteral("settling round %1: %2").arg(round).arg(text));
        }
        if (!open) return;
    }
}

void KsefBramkaTest::expectSettled(TBramkaFlow flow, const TDocs& d)
{
    if (flow == TBramkaFlow::Received) {
        for (const QString& n : d.Received)
            EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsefPobrane where FV_NRKSEF=:p1"), {n}), 1)
                << n.toStdString();
        return;
    }
    const QJsonArray held = m_stub.Held();
    for (int fv : d.Docs) {
        const QString doc = docNumber(d, fv);
        QStringList copies, hashes;
        for (const QJsonValue& v : held)
            if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == doc) {
                copies << v.toObject().value(QStringLiteral("ksefNumber")).toString();
                hashes << v.toObject().value(QStringLiteral("hash")).toString();
            }
        ASSERT_EQ(copies.size(), 1) << doc.toStdString();
        EXPECT_EQ(number(d, fv), copies.first()) << doc.toStdString() << " not settled with KSeF's number";
        // The printout's code is the link of the copy KSeF holds, and the file kept is that copy.
        const QString link = row(d, fv, ksefcol::LINKOFFLINE);
        EXPECT_TRUE(link.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(hashes.first())))
            << doc.toStdString() << "'s code \"" << link.toStdString() << "\" does not name KSeF's copy";
        EXPECT_EQ(KsefCrypto::Sha256Base64(ReadBytes(KsefExportFile(KsefDocKind(d.Kind), fv))),
                  hashes.first())
            << doc.toStdString() << " kept as another file than KSeF holds";
    }
}

void KsefBramkaTest::kill(const TDocs& d, const QHash<int, TRowBefore>& before, int blobsBefore)
{
    const TKsefDocKind& k = KsefDocKind(d.Kind);
    for (int doc : d.Docs) {
        const TRowBefore b = before.value(doc);
        if (!b.Exists) {
            // The hash of the bytes the send named before they went stays; a
            // mark the answer's handling took back is put back without one,
            // which holds the document until KSeF's number.
            const QString sent = row(d, doc, ksefcol::SKROTWYSYLKI);
            S()->ExecQuery(
                QStringLiteral("delete from %1 where %2=:p1").arg(k.Table(), k.Col(ksefcol::IDFAKTURY)),
                {doc});
            S()->ExecQuery(QStringLiteral("insert into %1 (%2, %3, %4, %5) values (:p1, :p2, :p3, :p4)")
                               .arg(k.Table(), k.Col(ksefcol::IDFAKTURY), k.Col(ksefcol::STATUS),
                                    k.Col(ksefcol::TYPBRAMKI), k.Col(ksefcol::SKROTWYSYLKI)),
                           {doc, KsefStatusSending, KsefState().Gateway, sent});
        }
        S()->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2, %4=:p3, %5=now() - interval %6 minute "
                                      "where %7=:p4")
                           .arg(k.Table(), k.Col(ksefcol::STATUS), k.Col(ksefcol::NRREFSESJI),
                                k.Col(ksefcol::NRREFFAKTURY), k.Col(ksefcol::DATAMODYFIKACJI))
                           .arg(KsefSendingMarkStaleMinutes + 1)
                           .arg(k.Col(ksefcol::IDFAKTURY)),
                       {KsefStatusSending, b.Session, b.Reference, doc});
    }
    S()->ExecQuery(QStringLiteral("delete from MagazynBlob where MB_INDEX>:p1"), {blobsBefore});
    // The program started again: nothing of the stopped one's state is left.
    KsefReleaseState();
    login();
}

QStringList KsefBramkaTest::Observe(TBramkaFlow flow, char docKind)
{
    // The second run: what the first fetches once (KSeF's public keys) is not the step's.
    QStringList keys;
    for (int run = 0; run < 2; ++run) {
        TDocs d = prepare(flow, docKind);
        m_gateway.Plan(0);
        const QString text = act(flow, d);
        EXPECT_FALSE(text.startsWith(QStringLiteral("błąd"))) << text.toStdString();
        keys = m_gateway.Requests();
    }
    return keys;
}

std::vector<TBramkaCase> KsefBramkaTest::Cases(TBramkaFlow flow, char docKind)
{
    std::vector<TBramkaCase> out;
    const QStringList keys = Observe(flow, docKind);
    EXPECT_FALSE(keys.isEmpty()) << BramkaFlowName(flow);
    QStringList kinds = TKsefFailingGateway::Kinds();
    // A send stopped by the program's end: its mark is all that is left.
    if (flow == TBramkaFlow::Send || flow == TBramkaFlow::SendAgain) kinds << kKilled;
    for (int i = 0; i < keys.size(); ++i)
        for (const QString& kind : kinds)
            out.push_back(
                {flow, keys.at(i), int(keys.mid(0, i + 1).count(keys.at(i))), kind, 0, QString(), docKind});
    return out;
}

void KsefBramkaTest::Run(const TBramkaCase& c)
{
    // Each case a day of its own: the program's pacing of KSeF's hourly
    // limits is not what the table draws, and a whole table outruns them.
    S()->ExecQuery(QStringLiteral("delete from KsefLimity"));
    TDocs d = prepare(c.Flow, c.DocKind);
    QString upoBefore;
    if (c.Flow == TBramkaFlow::Upo) upoBefore = number(d, d.Docs.first());
    const bool killed = c.Kind == kKilled;
    QHash<int, TRowBefore> before;
    int blobsBefore = 0;
    if (killed) {
        const TKsefDocKind& k = KsefDocKind(d.Kind);
        for (int doc : d.Docs) {
            TRowBefore b;
            b.Exists = Int(QStringLiteral("select count(*) from %1 where %2=:p1")
                               .arg(k.Table(), k.Col(ksefcol::IDFAKTURY)),
                           {doc}) > 0;
            b.Session = row(d, doc, ksefcol::NRREFSESJI);
            b.Reference = row(d, doc, ksefcol::NRREFFAKTURY);
            before.insert(doc, b);
        }
        blobsBefore = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
    }
    // A stopped program gets no answer: the stand-in serves the request and the connection goes.
    m_gateway.PlanKey(c.Key, c.Occurrence, killed ? QStringLiteral("reset") : c.Kind);
    const QString outcome = act(c.Flow, d);
    if (killed) kill(d, before, blobsBefore);
    QString failed;
    m_gateway.Requests(&failed);
    EXPECT_EQ(failed, c.Key) << "the step no longer makes the request";
    SCOPED_TRACE(QStringLiteral("failed %1, the step said: %2").arg(failed, outcome).toStdString());
    expectHeldProtected(d, QStringLiteral("after the failed step"));
    if (c.Flow == TBramkaFlow::Upo) {
        EXPECT_EQ(number(d, d.Docs.first()), upoBefore);
        // A receipt said to be saved is KSeF's receipt of this document.
        if (outcome.startsWith(QStringLiteral("Zapisano UPO: "))) {
            QFile upo(outcome.mid(14));
            EXPECT_TRUE(upo.open(QIODevice::ReadOnly) && upo.readAll().contains(upoBefore.toUtf8()))
                << "the receipt saved is not KSeF's";
        }
    }
    if (c.SettleRequest > 0) m_gateway.Plan(c.SettleRequest, c.SettleKind);
    settle(c.Flow, d);
    if (c.SettleRequest > 0) {
        m_gateway.Plan(0);
        settle(c.Flow, d);
    }
    expectSettled(c.Flow, d);
}

int KsefBramkaTest::Walk(const TBramkaOptions& options)
{
    int run = 0;
    for (int rep = 0; rep < options.Repetitions; ++rep) {
        for (char docKind : options.DocKinds) {
            for (TBramkaFlow flow : options.Flows) {
                if (docKind != 'F' && flow == TBramkaFlow::Received) continue;
                // A receipt's fetch and the received invoices end the authentication they use.
                login();
                std::vector<TBramkaCase> cases;
                {
                    std::optional<TKsefSignInRun> observing;
                    if (options.InRun) {
                        observing.emplace();
                        login();
                    }
                    cases = Cases(flow, docKind);
                }
                if (options.Seed != 0) {
                    // The invoices' seeds as they were before corrections joined the table.
                    std::mt19937 rng(options.Seed * 7919u + unsigned(rep) * 31u + unsigned(flow) +
                                     (docKind == 'F' ? 0u : 1000003u));
                    std::shuffle(cases.begin(), cases.end(), rng);
                    const QStringList kinds = TKsefFailingGateway::Kinds();
                    for (TBramkaCase& c : cases) {
                        if (rng() % 2) continue;
                        c.SettleRequest = 1 + int(rng() % 4);
                        c.SettleKind = kinds.at(int(rng() % unsigned(kinds.size())));
                    }
                }
                if (options.WaysPerRequest > 0) {
                    QHash<QString, int> taken;
                    std::vector<TBramkaCase> sample;
                    for (const TBramkaCase& c : cases)
                        if (++taken[c.Key + QLatin1Char('#') + QString::number(c.Occurrence)] <=
                            options.WaysPerRequest)
                            sample.push_back(c);
                    cases.swap(sample);
                }
                for (const TBramkaCase& c : cases) {
                    SCOPED_TRACE(
                        QStringLiteral("%1 %2: %3 (%4.) %5, then %6 %7")
                            .arg(QLatin1String(BramkaFlowName(c.Flow)),
                                 c.DocKind == 'F' ? QStringLiteral("invoice") : QStringLiteral("correction"),
                                 c.Key)
                            .arg(c.Occurrence)
                            .arg(c.Kind)
                            .arg(c.SettleRequest)
                            .arg(c.SettleKind)
                            .toStdString());
                    // A killed case starts the program again, without the run.
                    std::optional<TKsefSignInRun> signIns;
                    if (options.InRun) {
                        signIns.emplace();
                        login();
                    }
                    Run(c);
                    ++run;
                }
            }
        }
    }
    return run;
}
