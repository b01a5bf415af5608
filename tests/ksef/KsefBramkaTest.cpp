// A gateway in front of KSeF fails each request of each flow in each way in
// turn (the requests as the flow is seen to make them): an invoice KSeF may
// hold stays out of the operator's hands, and the office's next steps settle
// it with the number KSeF gave.
#include "tests/ksef/KsefBramkaFixture.h"

#include "billing/ListyAkcje.h"
#include "billing/Rozliczenia.h"
#include "core/Amount4.h"
#include "core/Columns.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Session.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefBackend.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefStream.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
// Of the ways of failing each request of a correction flow, this many run in CI.
constexpr int kBramkaCorrectionWays = 2;
} // namespace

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

// The same for corrections, each sent singly, in a package, and read: every
// request of each flow failed in two of the ways, picked by a fixed seed (with
// a second failure while settling for half of them); bench-ksef-gateway runs
// the whole table.
class KsefBramkaKorekta : public KsefBramkaTest, public ::testing::WithParamInterface<TBramkaFlow>
{
};

TEST_P(KsefBramkaKorekta, EveryRequestFailedEveryWayKeepsTheOfficesRecordTrue)
{
    TBramkaOptions o;
    o.Flows = {GetParam()};
    o.DocKinds = {'K'};
    o.Seed = 11;
    o.WaysPerRequest = kBramkaCorrectionWays;
    EXPECT_GT(Walk(o), 0);
}

INSTANTIATE_TEST_SUITE_P(Flows, KsefBramkaKorekta, ::testing::ValuesIn(BramkaFlows('K')),
                         [](const ::testing::TestParamInfo<TBramkaFlow>& i) {
                             std::string name = BramkaFlowName(i.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The same inside a run of sign-ins: each case signs in once, before its
// failed step, and ends the sign-in after its settling; every flow, invoices
// and corrections, each request failed in one way the seed picks (a second
// failure while settling for half of them). bench-ksef-gateway --run walks
// the whole table so.
TEST_F(KsefBramkaTest, EveryRequestFailedInsideARunOfSignInsKeepsTheOfficesRecordTrue)
{
    TBramkaOptions o;
    o.Flows = BramkaFlows();
    o.DocKinds = {'F', 'K'};
    o.Seed = 5;
    o.WaysPerRequest = 1;
    o.InRun = true;
    EXPECT_GT(Walk(o), 0);
}

// The same with tokens at their end at every request: each request of a
// run's flow goes after a refresh of the access token, and the refreshes
// fail in the gateway's ways too.
TEST_F(KsefBramkaTest, EveryRefreshOfARunFailedKeepsTheOfficesRecordTrue)
{
    m_stub.Config(QJsonObject{{QStringLiteral("accessTtl"), 30}});
    {
        const TKsefSignInRun run;
        login();
        bool refreshed = false;
        for (const TBramkaCase& c : Cases(TBramkaFlow::Status))
            refreshed = refreshed || c.Key == QStringLiteral("POST /v2/auth/token/refresh");
        ASSERT_TRUE(refreshed) << "the flow's requests go without a refresh";
    }
    TBramkaOptions o;
    o.Flows = BramkaFlows();
    o.DocKinds = {'F', 'K'};
    o.Seed = 7;
    o.WaysPerRequest = 1;
    o.InRun = true;
    EXPECT_GT(Walk(o), 0);
}

// Cases long runs found, kept as rows.
TEST_F(KsefBramkaTest, CasesFoundByLongRuns)
{
    const TBramkaCase cases[] = {
        // A package refused at its opening, its invoices then sent singly, the
        // second send's answer lost: reading that online session's statuses as a
        // package's found the invoice by its number, not took it for never had.
        {TBramkaFlow::Package, QStringLiteral("POST /v2/sessions/batch"), 1, QStringLiteral("taken-504"), 3,
         QStringLiteral("taken-504")},
        // The session's invoice list read while settling answered by a cache
        // with another session's list: a document missing from it is not one
        // KSeF never had, and stays held until KSeF's own list or number.
        {TBramkaFlow::Package, QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1,
         QStringLiteral("html-200"), 2, QStringLiteral("replayed-200"), 'K'},
        {TBramkaFlow::SendAgain, QStringLiteral("POST /v2/sessions/online"), 1, QStringLiteral("html-200"), 2,
         QStringLiteral("replayed-200"), 'K'},
        {TBramkaFlow::SendAgain, QStringLiteral("POST /v2/sessions/online"), 1, QStringLiteral("refused-502"),
         2, QStringLiteral("replayed-200"), 'K'},
        {TBramkaFlow::Send, QStringLiteral("POST /v2/sessions/online"), 1, kKilled, 2,
         QStringLiteral("replayed-200"), 'F'},
    };
    for (const TBramkaCase& c : cases) {
        SCOPED_TRACE(std::string(BramkaFlowName(c.Flow)) + " " + c.DocKind + " " + c.Key.toStdString() + " " +
                     c.Kind.toStdString() + ", then " + c.SettleKind.toStdString());
        // What a cache replays is an answer it gave before: here the list of
        // another session, one KSeF ended empty, read just now.
        if (c.SettleKind == QStringLiteral("replayed-200")) {
            login();
            m_gateway.Plan(0);
            TKsefClient& client = *KsefState().Client;
            const QString empty = client.OpenOnlineSession();
            client.CloseOnlineSession(empty);
            EXPECT_TRUE(client.SessionInvoices(empty, QString(), 10).Invoices.isEmpty());
        }
        Run(c);
    }
}

// The answers the table draws since a proxy may pass a request on twice,
// replay another request's answer, or outlive a program stopped mid-send,
// one row each as first found, for invoices and corrections; each settles
// with KSeF's number and a printout code naming the copy KSeF holds.
TEST_F(KsefBramkaTest, AnswersOfARequestPassedTwiceReplayedOrOutlivingTheProgram)
{
    const QString send = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    const TBramkaCase cases[] = {
        // KSeF's "400 21180 Sesja już zamknięta" to a close it had already: the package stays KSeF's.
        {TBramkaFlow::Package, QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1,
         QStringLiteral("twice"), 0, QString()},
        // The number read after the send's answer was lost: the code still links KSeF's copy.
        {TBramkaFlow::Send, send, 1, QStringLiteral("taken-504"), 0, QString()},
        {TBramkaFlow::Send, send, 1, QStringLiteral("empty-200"), 0, QString()},
        // A send the program's end cut off, its mark older than a send takes: the status
        // reading hands it to a send again, which settles it.
        {TBramkaFlow::Send, send, 1, kKilled, 0, QString()},
        {TBramkaFlow::SendAgain, send, 1, kKilled, 0, QString()},
        // Another invoice's receipt replayed: not saved as this one's.
        {TBramkaFlow::Upo, QStringLiteral("GET /v2/sessions/{ref}/invoices/{ref}/upo"), 1,
         QStringLiteral("replayed-200"), 0, QString()},
    };
    for (const char kind : {'F', 'K'})
        for (TBramkaCase c : cases) {
            c.DocKind = kind;
            SCOPED_TRACE(
                QStringLiteral("%1 %2 %3 %4")
                    .arg(QString(QLatin1Char(kind)), QLatin1String(BramkaFlowName(c.Flow)), c.Key, c.Kind)
                    .toStdString());
            login();
            // The receipt replayed is another document's: one fetched before.
            if (c.Flow == TBramkaFlow::Upo) Observe(c.Flow, kind);
            Run(c);
        }
}

// A send whose answer was lost, the invoice paid meanwhile, then sent again:
// KSeF's number is stored beside the very file KSeF holds under it.
TEST_F(KsefBramkaTest, ASendAgainAfterALostAnswerKeepsTheFileKsefHolds)
{
    const int fv = AddFv(1, QStringLiteral("FV/900/02/2026"));
    QString text;
    for (const QString& kind : {QStringLiteral("taken-504"), QStringLiteral("reset")}) {
        SCOPED_TRACE(kind.toStdString());
        KsefCloseOnlineSessionQuietly();
        m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"), 1, kind);
        EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
        if (kind == QStringLiteral("taken-504")) {
            ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("przelew"),
                                    QStringLiteral("2026-02-20"), Amount4::fromInt(123)));
        }
    }
    m_gateway.Plan(0);
    KsefSendFv(fv, text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    KsefCheckFvStatus(fv, text);
    const QString number =
        Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
    ASSERT_FALSE(number.isEmpty()) << text.toStdString();
    const QByteArray kept = ReadBytes(KsefExportFile(KsefInvoiceKind(), fv));
    int copies = 0;
    for (const QJsonValue& v : m_stub.Held()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("invoiceNumber")).toString() != QStringLiteral("FV/900/02/2026")) continue;
        ++copies;
        EXPECT_EQ(o.value(QStringLiteral("ksefNumber")).toString(), number);
        EXPECT_EQ(o.value(QStringLiteral("hash")).toString(), KsefCrypto::Sha256Base64(kept))
            << "the office keeps another file than KSeF holds under " << number.toStdString();
    }
    EXPECT_EQ(copies, 1);
}

// The same, the send again made at another workstation, whose export folder
// never held the file that went (after a single send, after a package), or
// holds a file of the document written before it was paid: a number stored
// beside a kept file is the number KSeF holds that very file under.
TEST_F(KsefBramkaTest, ASendAgainAtAnotherWorkstationKeepsNoOtherCopyUnderTheNumber)
{
    enum class TWay
    {
        Single,
        Package,
        SingleOverAnOlderFile,
    };
    for (const TWay way : {TWay::Single, TWay::Package, TWay::SingleOverAnOlderFile}) {
        const bool package = way == TWay::Package;
        SCOPED_TRACE(package                              ? "the package's answer lost"
                     : way == TWay::SingleOverAnOlderFile ? "the other folder holds an older file"
                                                          : "the single send's answer lost");
        const QString doc = QStringLiteral("FV/%1/02/2026").arg(901 + int(way));
        const int fv = AddFv(1, doc);
        const QString otherFolder = Out() + QStringLiteral("ws2-%1/").arg(fv);
        ASSERT_TRUE(QDir().mkpath(otherFolder));
        if (way == TWay::SingleOverAnOlderFile) {
            const QString first = ExportFolder;
            ExportFolder = otherFolder;
            EXPECT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
            ExportFolder = first;
            ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("przelew"),
                                    QStringLiteral("2026-02-10"), Amount4::fromInt(123)));
        }
        QString text;
        KsefCloseOnlineSessionQuietly();
        if (package) {
            ASSERT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
            const QString zip = Out() + QStringLiteral("KSeF_Fv_20260228_150000_01.zip");
            TZipArchiver().CreateArchive(zip, {Out() + QStringLiteral("KSeF_FV_%1.xml").arg(fv)});
            m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1,
                              QStringLiteral("taken-504"));
            EXPECT_THROW(KsefSendPackage(zip, 'F', text), EKsefError);
        } else {
            m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"), 1,
                              QStringLiteral("taken-504"));
            EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
        }
        if (way != TWay::SingleOverAnOlderFile) {
            ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("przelew"),
                                    QStringLiteral("2026-02-20"), Amount4::fromInt(123)));
        }
        // The other workstation: its own export folder, its own program.
        const QString first = ExportFolder;
        ExportFolder = otherFolder;
        KsefReleaseState();
        login();
        m_gateway.Plan(0);
        try {
            KsefSendFv(fv, text);
            KsefCheckFvStatus(fv, text);
        } catch (const EKsefError& e) {
            text = e.Message();
        }
        const QString number =
            Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
        const QString keptFile = KsefExportFile(KsefInvoiceKind(), fv);
        const QByteArray kept = QFileInfo(keptFile).isFile() ? ReadBytes(keptFile) : QByteArray();
        ExportFolder = first;
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(KsefDocumentSent('F', fv));
        EXPECT_FALSE(number.isEmpty());
        int copies = 0;
        for (const QJsonValue& v : m_stub.Held()) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("invoiceNumber")).toString() != doc) continue;
            ++copies;
            if (!number.isEmpty()) {
                EXPECT_EQ(o.value(QStringLiteral("ksefNumber")).toString(), number);
            }
            if (!number.isEmpty() && !kept.isEmpty()) {
                EXPECT_EQ(o.value(QStringLiteral("hash")).toString(), KsefCrypto::Sha256Base64(kept))
                    << "the other workstation keeps another file than KSeF holds under "
                    << number.toStdString();
            }
        }
        EXPECT_EQ(copies, 1);
    }
}

// A send mark a stopped program left (older than any send takes) on an
// invoice of a package: the package takes it over as a single send does, so
// its status reading reaches the invoice; a package KSeF refused puts the
// mark back as it was, still abandoned.
TEST_F(KsefBramkaTest, APackageTakesOverAnAbandonedSendMark)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the part refused by KSeF" : "the close's answer lost");
        const int fv = AddFv(1, QStringLiteral("FV/%1/02/2026").arg(refused ? 921 : 920));
        ASSERT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
        S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                                      "FV_KSEF_DATAMODYFIKACJI) values (:p1, :p2, now() - interval 2 hour)"),
                       {fv, KsefStatusSending});
        const QString zip = Out() + QStringLiteral("KSeF_Fv_20260228_130%1_01.zip").arg(refused ? 1 : 0);
        TZipArchiver().CreateArchive(zip, {Out() + QStringLiteral("KSeF_FV_%1.xml").arg(fv)});
        if (refused)
            m_stub.Fault(QJsonObject{
                {QStringLiteral("match"), QStringLiteral("/blob/")},
                {QStringLiteral("method"), QStringLiteral("PUT")},
                {QStringLiteral("status"), 400},
                {QStringLiteral("body"),
                 QStringLiteral(R"({"title":"Bad Request","status":400,"detail":"Zła część"})")}});
        else
            m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1,
                              QStringLiteral("taken-504"));
        QString text;
        EXPECT_THROW(KsefSendPackage(zip, 'F', text), EKsefError);
        m_gateway.Plan(0);
        const QString row =
            QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI <> '', FV_KSEF_STATUS, "
                           "FV_KSEF_DATAMODYFIKACJI < now() - interval 30 minute) from FvKsef "
                           "where FV_KSEF_IDFAKTURY=:p1");
        EXPECT_TRUE(KsefDocumentSent('F', fv));
        if (refused) {
            EXPECT_EQ(Text(row, {fv}), QStringLiteral("0|") + KsefStatusSending + QStringLiteral("|1"));
            continue;
        }
        EXPECT_EQ(Text(row, {fv}), QStringLiteral("1|") + KsefStatusUnknownRepeated + QStringLiteral("|0"));
        KsefReadSessionStatuses(
            Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
            'F', text);
        EXPECT_EQ(
            Text(QStringLiteral("select length(FV_KSEF_NRKSEF) from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                 {fv}),
            QStringLiteral("35"))
            << text.toStdString();
    }
}

// A package with an invoice whose send mark another desk left past a send's
// time (it stopped between its send and KSeF's answer): KSeF's list is asked
// before the package goes, as a single send asks it. A copy listed gives the
// invoice its number and it stays out of the package; one not listed goes in
// it; a list that does not come keeps it out and held. KSeF never gets a
// second copy, and the operator reads what became of it.
TEST_F(KsefBramkaTest, APackageAsksKsefsListForAnInvoiceAnotherDeskLeftHalfSent)
{
    struct TCase
    {
        const char* name;
        bool held;        // KSeF took the stopped send's copy
        bool listDropped; // the list's connection dropped at both asks
    } cases[] = {
        {"held by KSeF", true, false},
        {"not in KSeF", false, false},
        {"list unread", false, true},
    };
    int serial = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++serial;
        const int fv = AddFv(1, QStringLiteral("FV/93%1/02/2026").arg(serial));
        const int plain = AddFv(1, QStringLiteral("FV/94%1/02/2026").arg(serial));
        const QString file = WriteKsefFvXml(fv);
        ASSERT_NE(file, QStringLiteral("0"));
        ASSERT_NE(WriteKsefFvXml(plain), QStringLiteral("0"));
        const QString docNumber = QStringLiteral("FV/93%1/02/2026").arg(serial);
        const QString seeded = c.held ? m_stub.Seed(ReadBytes(file)) : QString();
        ASSERT_EQ(seeded.isEmpty(), !c.held);
        S()->ExecQuery(
            QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                           "FV_KSEF_DATAMODYFIKACJI) values (:p1, :p2, now() - interval 31 minute)"),
            {fv, KsefStatusSending});
        const QString zip = Out() + QStringLiteral("KSeF_Fv_20260228_14000%1_01.zip").arg(serial);
        TZipArchiver().CreateArchive(zip, {file, Out() + QStringLiteral("KSeF_FV_%1.xml").arg(plain)});
        if (c.listDropped)
            m_stub.Fault({{QStringLiteral("match"), QStringLiteral("/invoices/query/metadata")},
                          {QStringLiteral("method"), QStringLiteral("POST")},
                          {QStringLiteral("count"), 2},
                          {QStringLiteral("drop"), true}});
        QStringList shown;
        KsefOperator().message = [&](const QString& text, unsigned char, TMsgDlgButtons) {
            shown << text;
            return int(mrOk);
        };
        QString session;
        EXPECT_NO_THROW(KsefSendPackage(zip, 'F', session));
        KsefOperator().message = nullptr;
        const QString said = shown.join(QStringLiteral(" | "));
        SCOPED_TRACE(said.toStdString());
        ASSERT_FALSE(session.isEmpty());
        QString text;
        KsefReadSessionStatuses(session, 'F', text);
        const auto row = [&](int doc) {
            return Text(QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI=:p1, FV_KSEF_NRKSEF) from "
                                       "FvKsef where FV_KSEF_IDFAKTURY=:p2"),
                        {session, doc});
        };
        EXPECT_EQ(row(plain).size(), QStringLiteral("1|").size() + 35) << text.toStdString();
        int copies = 0;
        QString held;
        for (const QJsonValue& v : m_stub.Held())
            if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == docNumber) {
                ++copies;
                held = v.toObject().value(QStringLiteral("ksefNumber")).toString();
            }
        EXPECT_TRUE(KsefDocumentSent('F', fv));
        if (c.held) {
            EXPECT_EQ(copies, 1);
            EXPECT_EQ(held, seeded);
            EXPECT_EQ(row(fv), QStringLiteral("0|") + seeded)
                << "the number of KSeF's copy, not in the package";
            EXPECT_TRUE(said.contains(docNumber + QStringLiteral(" jest już w KSeF pod numerem ") + seeded));
        } else if (c.listDropped) {
            EXPECT_EQ(copies, 0);
            EXPECT_EQ(Text(QStringLiteral("select concat_ws('|', FV_KSEF_STATUS, FV_KSEF_NRKSEF) from FvKsef "
                                          "where FV_KSEF_IDFAKTURY=:p1"),
                           {fv}),
                      KsefStatusSending + QStringLiteral("|"))
                << "held as the other desk left it";
            EXPECT_TRUE(said.contains(docNumber) && said.contains(QStringLiteral("listy faktur KSeF")));
        } else {
            EXPECT_EQ(copies, 1);
            EXPECT_EQ(row(fv), QStringLiteral("1|") + held) << "sent in the package";
            EXPECT_FALSE(said.contains(docNumber));
        }
    }
}

// A document of a package deleted anyway (by hand in the database, or by a
// program before this one kept it): the status reading of the session still
// gives every other document of it KSeF's number.
TEST_F(KsefBramkaTest, AStatusReadingGoesOnPastADeletedDocument)
{
    QStringList files;
    QList<int> fvs;
    for (int i = 0; i < 2; ++i) {
        const int fv = AddFv(1, QStringLiteral("FV/%1/02/2026").arg(930 + i));
        ASSERT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
        files << Out() + QStringLiteral("KSeF_FV_%1.xml").arg(fv);
        fvs << fv;
    }
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20260228_140000_01.zip");
    TZipArchiver().CreateArchive(zip, files);
    m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1, QStringLiteral("taken-504"));
    QString session;
    EXPECT_THROW(KsefSendPackage(zip, 'F', session), EKsefError);
    m_gateway.Plan(0);
    session =
        Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fvs[1]});
    S()->ExecQuery(QStringLiteral("delete from FvPozycje where FVP_INDEXFAKTURA=:p1"), {fvs[0]});
    S()->ExecQuery(QStringLiteral("delete from Fv where FV_INDEX=:p1"), {fvs[0]});
    QString text;
    KsefReadSessionStatuses(session, 'F', text);
    EXPECT_EQ(text, QStringLiteral("2"));
    EXPECT_EQ(Text(QStringLiteral("select length(FV_KSEF_NRKSEF) from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                   {fvs[1]}),
              QStringLiteral("35"));
}

// The query of received invoices answered, for a page after the first, with
// the page before (a cache keyed without the page): the office does not note
// the period as fetched past invoices it never saw, and a fetch again stores
// every one of them.
TEST_F(KsefBramkaTest, AReplayedPageOfReceivedInvoicesLosesNone)
{
    QStringList received;
    for (int i = 0; i < 25; ++i)
        received << m_stub.Seed(PurchaseXml(QStringLiteral("ZAK/P/%1").arg(i), QString::fromLatin1(kNip2),
                                            QString::fromLatin1(kNip1)));
    KsefReceivedWaits().PageSize = 10;
    m_gateway.PlanKey(QStringLiteral("POST /v2/invoices/query/metadata"), 2, QStringLiteral("replayed-200"));
    QString said;
    try {
        KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks());
    } catch (const EKsefError& e) {
        said = e.Message();
    }
    QString failed;
    m_gateway.Requests(&failed);
    ASSERT_EQ(failed, QStringLiteral("POST /v2/invoices/query/metadata"));
    EXPECT_TRUE(said.contains(QStringLiteral("pobierz faktury ponownie"))) << said.toStdString();
    m_gateway.Plan(0);
    KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks());
    SCOPED_TRACE(said.toStdString());
    for (const QString& n : received)
        EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsefPobrane where FV_NRKSEF=:p1"), {n}), 1)
            << n.toStdString();
}

// Two sends of one invoice lost their answers (the second a duplicate KSeF
// lists by its hash alone), the invoice paid and its file written anew in
// the export folder, the program started again: the status reading and a
// send again end with the number of the copy KSeF holds, kept beside that
// very file.
TEST_F(KsefBramkaTest, AReadingAfterARestartOverAFileWrittenAnewKeepsTheFileKsefHolds)
{
    const int fv = AddFv(1, QStringLiteral("FV/950/02/2026"));
    QString text;
    for (int send = 0; send < 2; ++send) {
        KsefCloseOnlineSessionQuietly();
        m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"), 1,
                          QStringLiteral("taken-504"));
        EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    }
    m_gateway.Plan(0);
    ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("przelew"), QStringLiteral("2026-02-20"),
                            Amount4::fromInt(123)));
    ASSERT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
    KsefReleaseState();
    login();
    for (int step = 0; step < 3 && number(fv).isEmpty(); ++step) {
        try {
            if (step == 1) KsefSendFv(fv, text);
            KsefCheckFvStatus(fv, text);
        } catch (const EKsefError& e) {
            text = e.Message();
        }
        EXPECT_TRUE(KsefDocumentSent('F', fv)) << text.toStdString();
    }
    SCOPED_TRACE(text.toStdString());
    ASSERT_FALSE(number(fv).isEmpty());
    const QByteArray kept = ReadBytes(KsefExportFile(KsefInvoiceKind(), fv));
    int copies = 0;
    for (const QJsonValue& v : m_stub.Held()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("invoiceNumber")).toString() != QStringLiteral("FV/950/02/2026")) continue;
        ++copies;
        EXPECT_EQ(o.value(QStringLiteral("ksefNumber")).toString(), number(fv));
        EXPECT_EQ(o.value(QStringLiteral("hash")).toString(), KsefCrypto::Sha256Base64(kept))
            << "the office keeps another file than KSeF holds under " << number(fv).toStdString();
    }
    EXPECT_EQ(copies, 1);
}

// An invoice KSeF refused (its number a twin's), put right and sent again:
// the printout's code names the copy KSeF took, not the refused file.
TEST_F(KsefBramkaTest, AnInvoiceRefusedAndSentAgainLinksTheCopyKsefTook)
{
    for (const char kind : {'F', 'K'}) {
        SCOPED_TRACE(kind == 'F' ? "invoice" : "correction");
        QString text;
        TDocs d;
        d.Kind = kind;
        const int first = AddFv(1, QStringLiteral("FV/96%1/02/2026").arg(kind == 'F' ? 0 : 1));
        int twin = AddFv(1, QStringLiteral("FV/96%1/02/2026").arg(kind == 'F' ? 0 : 1));
        int firstDoc = first;
        if (kind == 'K') {
            const int firstK = AddFvk(first, QStringLiteral("KOR/961/03/2026"), false);
            KsefSendFvk(firstK, text);
            KsefCheckFvkStatus(firstK, text);
            twin = AddFvk(first, QStringLiteral("KOR/961/03/2026"), false);
            firstDoc = firstK;
        } else {
            KsefSendFv(first, text);
            KsefCheckFvStatus(first, text);
        }
        d.Docs << twin;
        const auto send = [&] { kind == 'F' ? KsefSendFv(twin, text) : KsefSendFvk(twin, text); };
        const auto check = [&] {
            kind == 'F' ? KsefCheckFvStatus(twin, text) : KsefCheckFvkStatus(twin, text);
        };
        send();
        check();
        ASSERT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 440"))) << text.toStdString();
        ASSERT_FALSE(KsefDocumentSent(kind, twin));
        // The first one's receipt replayed for the twin (same number text, same
        // session): it is not saved as the twin's, nor over the first one's file.
        // One answer text for both fetches, as a window keeps it.
        const auto upo = [&](int doc) {
            QString said;
            try {
                kind == 'F' ? KsefGetFvUpo(doc, text) : KsefGetFvkUpo(doc, text);
                said = text;
            } catch (const EKsefError& e) {
                EXPECT_FALSE(text.startsWith(QStringLiteral("Zapisano UPO")))
                    << "an earlier fetch's answer stands for this one";
                said = QStringLiteral("błąd: ") + e.Message();
            }
            // A receipt's fetch ends the authentication it used.
            login();
            return said;
        };
        const QString firstUpo = upo(firstDoc);
        ASSERT_TRUE(firstUpo.startsWith(QStringLiteral("Zapisano UPO: "))) << firstUpo.toStdString();
        const QByteArray firstBytes = ReadBytes(firstUpo.mid(14));
        const QString upoKey = QStringLiteral("GET /v2/sessions/{ref}/invoices/{ref}/upo");
        m_gateway.PlanKey(upoKey, 1, QStringLiteral("replayed-200"));
        const QString twinUpo = upo(twin);
        QString failed;
        m_gateway.Requests(&failed);
        m_gateway.Plan(0);
        EXPECT_EQ(failed, upoKey);
        EXPECT_TRUE(twinUpo.contains(QStringLiteral("UPO nie zostało zapisane"))) << twinUpo.toStdString();
        EXPECT_EQ(ReadBytes(firstUpo.mid(14)), firstBytes);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef where KSEF_IDENTYFIKATOR='UPO' and "
                                     "KSEF_NRREFFAKTURY=:p1"),
                      {row(d, twin, ksefcol::NRREFFAKTURY)}),
                  0);
        // Put right in its editor: a number of its own.
        if (kind == 'F')
            S()->ExecQuery(QStringLiteral("update Fv set FV_NUMERTXT='FV/970/02/2026' where FV_INDEX=:p1"),
                           {twin});
        else
            S()->ExecQuery(
                QStringLiteral("update Fvk set FVK_NUMERTXT='KOR/971/03/2026' where FVK_INDEX=:p1"), {twin});
        send();
        ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
        check();
        expectSettled(TBramkaFlow::Send, d);
    }
}

// A send cut off by the program's end after KSeF took it, the invoice paid
// meanwhile, settled from another desk whose export folder never held the
// file that went: the office keeps KSeF's copy and links it. A download of
// that copy answered by something else (a proxy's page, nothing, half of it,
// another invoice's copy a cache replays, KSeF's copy with bytes added
// after it, a DOCTYPE put before it, or serialized anew by a proxy that
// dropped KSeF's hash) is not kept, and the code names no other copy than
// KSeF's (with KSeF's invoice list unanswered too it names none): the next
// reading fetches the copy and links it.
TEST_F(KsefBramkaTest, AKilledSendSettledAtAnotherDeskKeepsKsefsCopy)
{
    const struct
    {
        char kind;
        const char* download;
        int times = 1; // downloads answered so, from the first
        bool listUnanswered = false;
        // KSeF's invoice list answered by a cache or proxy: "two-rows" lists
        // the number twice, another hash first; "other-seller" lists it with
        // another seller and another hash only.
        const char* list = "";
    } rows[] = {{'F', ""},
                {'K', ""},
                {'F', "replayed-200"},
                {'F', "html-200"},
                {'F', "empty-200"},
                {'K', "html-200"},
                {'F', "cut"},
                {'F', "crlf-200"},
                {'K', "crlf-200"},
                {'F', "doctype-200"},
                {'F', "rewritten-200"},
                {'K', "rewritten-200", 2},
                {'F', "rewritten-200", 2, true},
                {'K', "rewritten-200", 2, true},
                {'F', "rewritten-200", 2, false, "two-rows"},
                {'K', "rewritten-200", 2, false, "two-rows"},
                {'F', "rewritten-200", 2, false, "other-seller"}};
    for (const auto& row : rows) {
        const char kind = row.kind;
        SCOPED_TRACE(std::string(kind == 'F' ? "invoice " : "correction ") + row.download + " x" +
                     std::to_string(row.times) + (row.listUnanswered ? ", the invoice list unanswered" : "") +
                     " " + row.list);
        TDocs d = prepare(TBramkaFlow::Send, kind);
        QHash<int, TRowBefore> before{{d.Docs.first(), TRowBefore{}}};
        const int blobs = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
        m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"), 1,
                          QStringLiteral("reset"));
        act(TBramkaFlow::Send, d);
        kill(d, before, blobs);
        const int fv = kind == 'F'
                           ? d.Docs.first()
                           : Int(QStringLiteral("select FVK_INDEXKORYGOWANEJ from Fvk where FVK_INDEX=:p1"),
                                 {d.Docs.first()});
        if (kind == 'F') {
            ASSERT_TRUE(PayDocument(QStringLiteral("F"), fv, QStringLiteral("przelew"),
                                    QStringLiteral("2026-02-20"), Amount4::fromInt(123)));
        }
        const QString first = ExportFolder;
        ExportFolder = Out() + QStringLiteral("ws2-%1%2/").arg(QLatin1Char(kind)).arg(d.Docs.first());
        ASSERT_TRUE(QDir().mkpath(ExportFolder));
        if (*row.download)
            m_gateway.PlanKey(QStringLiteral("GET /v2/invoices/ksef/{ksef}"), 1,
                              QString::fromLatin1(row.download), 3, {}, row.times);
        // The connection dropped at both asks (a read is asked twice).
        if (row.listUnanswered)
            m_stub.Fault({{QStringLiteral("match"), QStringLiteral("/invoices/query/metadata")},
                          {QStringLiteral("method"), QStringLiteral("POST")},
                          {QStringLiteral("count"), 2},
                          {QStringLiteral("drop"), true}});
        if (*row.list) {
            QString number, hash;
            for (const QJsonValue& v : m_stub.Held())
                if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() ==
                    docNumber(d, d.Docs.first())) {
                    number = v.toObject().value(QStringLiteral("ksefNumber")).toString();
                    hash = v.toObject().value(QStringLiteral("hash")).toString();
                }
            ASSERT_FALSE(number.isEmpty());
            const auto listRow = [&](const char* nip, const QString& rowHash) {
                return QJsonObject{{QStringLiteral("ksefNumber"), number},
                                   {QStringLiteral("invoiceNumber"), docNumber(d, d.Docs.first())},
                                   {QStringLiteral("seller"), QJsonObject{{QStringLiteral("nip"), nip}}},
                                   {QStringLiteral("invoiceHash"), rowHash}};
            };
            const QString other = KsefCrypto::Sha256Base64("inna kopia");
            const bool twoRows = QLatin1String(row.list) == QLatin1String("two-rows");
            QJsonArray listed{listRow(twoRows ? kNip1 : "1111111111", other)};
            if (twoRows) listed.append(listRow(kNip1, hash));
            m_stub.Fault({{QStringLiteral("match"), QStringLiteral("/invoices/query/metadata")},
                          {QStringLiteral("method"), QStringLiteral("POST")},
                          {QStringLiteral("count"), 1},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"),
                           QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("hasMore"), false},
                                                                       {QStringLiteral("isTruncated"), false},
                                                                       {QStringLiteral("invoices"), listed}})
                                                 .toJson(QJsonDocument::Compact))}});
        }
        settle(TBramkaFlow::Send, d);
        {
            QString held;
            for (const QJsonValue& v : m_stub.Held())
                if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() ==
                    docNumber(d, d.Docs.first()))
                    held = v.toObject().value(QStringLiteral("hash")).toString();
            const QString link = this->row(d, d.Docs.first(), ksefcol::LINKOFFLINE);
            if (row.listUnanswered)
                EXPECT_EQ(link, QString()) << "a code made without KSeF's hash";
            else
                EXPECT_TRUE(link.isEmpty() ||
                            link.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(held)))
                    << "the code \"" << link.toStdString() << "\" names another copy than KSeF's";
        }
        // A later reading at that desk, KSeF answering as it should.
        QString text;
        kind == 'F' ? KsefCheckFvStatus(d.Docs.first(), text) : KsefCheckFvkStatus(d.Docs.first(), text);
        expectSettled(TBramkaFlow::Send, d);
        ExportFolder = first;
    }
}

// A send cut off by the program's end after KSeF took it, sent again as a
// copy KSeF refuses (450, the kept file spoiled meanwhile): the refusal is of
// the new copy only, so the document stays out of the operator's hands and
// the operator is told; the file written anew and sent again settles it with
// the number of the copy KSeF took first.
TEST_F(KsefBramkaTest, ASendAgainRefusedAfterAKilledSendKeepsTheDocumentHeld)
{
    const QString send = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    for (const char kind : {'F', 'K'}) {
        SCOPED_TRACE(kind == 'F' ? "invoice" : "correction");
        TDocs d = prepare(TBramkaFlow::Send, kind);
        const int doc = d.Docs.first();
        const int blobs = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
        m_gateway.PlanKey(send, 1, QStringLiteral("reset"));
        act(TBramkaFlow::Send, d);
        kill(d, {{doc, TRowBefore{}}}, blobs);
        m_gateway.Plan(0);
        QString text;
        kind == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
        ASSERT_TRUE(text.contains(QStringLiteral("Wyślij dokument ponownie"))) << text.toStdString();
        const QString file = KsefExportFile(KsefDocKind(kind), doc);
        QByteArray spoiled = ReadBytes(file);
        ASSERT_TRUE(spoiled.contains("</Fa>"));
        spoiled.replace("</Fa>", "<Nieznany>1</Nieznany></Fa>");
        KsefSaveText(file, spoiled);
        KsefCloseOnlineSessionQuietly();
        kind == 'F' ? KsefSendFv(doc, text) : KsefSendFvk(doc, text);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
        kind == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 450")));
        EXPECT_TRUE(text.contains(QStringLiteral("Dokument pozostaje zablokowany")));
        EXPECT_TRUE(text.contains(QStringLiteral("Wyślij dokument ponownie")));
        EXPECT_EQ(row(d, doc, ksefcol::STATUS), KsefStatusUnknownRepeated);
        expectHeldProtected(d, QStringLiteral("after the 450"));
        EXPECT_TRUE(KsefDocumentSent(kind, doc));
        EXPECT_FALSE(DocumentEditRefusal(kind, doc).isEmpty());
        // A reading again says the same: the 450 frees nothing later either.
        kind == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
        EXPECT_TRUE(KsefDocumentSent(kind, doc)) << text.toStdString();
        ASSERT_NE(kind == 'F' ? WriteKsefFvXml(doc) : WriteKsefFvkXml(doc), QStringLiteral("0"));
        settle(TBramkaFlow::Send, d);
        expectSettled(TBramkaFlow::Send, d);
    }
}

// A send cut off by the program's end whose file KSeF refuses (a payment
// date typed as 2061): the row named the hash of the bytes before they went,
// so the refusal of a send again of those very bytes answers for the copy
// the stopped program sent too, and the document is the operator's again.
// Put right, it goes with a number of its own. (Sent again as other bytes,
// it stays held: ASendAgainRefusedAfterAKilledSendKeepsTheDocumentHeld.)
TEST_F(KsefBramkaTest, AKilledSendOfAFileKsefRefusesIsFreedForCorrection)
{
    const QString send = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    for (const char kind : {'F', 'K'}) {
        SCOPED_TRACE(kind == 'F' ? "invoice" : "correction");
        const TKsefDocKind& k = KsefDocKind(kind);
        TDocs d = prepare(TBramkaFlow::Send, kind);
        const int doc = d.Docs.first();
        const QString setDue =
            QStringLiteral("update %1 set %2=:p1 where %3=:p2")
                .arg(k.DocumentTable(), k.Doc(invcol::DATAPLATNOSCI), k.Doc(invcol::INDEX));
        S()->ExecQuery(setDue, {QStringLiteral("2061-03-24"), doc});
        const int blobs = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
        m_gateway.PlanKey(send, 1, QStringLiteral("reset"));
        act(TBramkaFlow::Send, d);
        kill(d, {{doc, TRowBefore{}}}, blobs);
        m_gateway.Plan(0);
        QString text;
        const auto check = [&] {
            kind == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
        };
        check();
        ASSERT_TRUE(text.contains(QStringLiteral("Wyślij dokument ponownie"))) << text.toStdString();
        EXPECT_TRUE(KsefDocumentSent(kind, doc));
        KsefCloseOnlineSessionQuietly();
        kind == 'F' ? KsefSendFv(doc, text) : KsefSendFvk(doc, text);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
        check();
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 450")));
        EXPECT_FALSE(KsefDocumentSent(kind, doc)) << "KSeF refused the very bytes that went";
        EXPECT_EQ(DocumentEditRefusal(kind, doc), QString());
        expectHeldProtected(d, QStringLiteral("after the refusal"));
        S()->ExecQuery(setDue, {QStringLiteral("2026-03-24"), doc});
        settle(TBramkaFlow::Send, d);
        expectSettled(TBramkaFlow::Send, d);
    }
}

// The same killed send of a file KSeF refuses, the invoice paid meanwhile,
// and a send again from another desk (its file written anew, so other
// bytes) that never leaves: KSeF refuses the session's opening, or the send
// itself. Those bytes are not among what KSeF may hold, so the refusal of a
// send again of the bytes that went still frees the document here.
TEST_F(KsefBramkaTest, ASendAgainThatNeverLeftKeepsAKilledSendOfARefusedFileFreeable)
{
    const QString send = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    const struct
    {
        const char* what;
        const char* match; // the request KSeF refuses at the other desk
    } failures[] = {{"the session's opening refused", "/sessions/online"},
                    // The send itself, not the look at KSeF's list a takeover makes before it.
                    {"the send refused", "/online/"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        TDocs d = prepare(TBramkaFlow::Send, 'F');
        const int doc = d.Docs.first();
        S()->ExecQuery(QStringLiteral("update Fv set FV_DATAPLATNOSCI='2061-03-24' where FV_INDEX=:p1"),
                       {doc});
        const int blobs = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
        m_gateway.PlanKey(send, 1, QStringLiteral("reset"));
        act(TBramkaFlow::Send, d);
        kill(d, {{doc, TRowBefore{}}}, blobs);
        m_gateway.Plan(0);
        ASSERT_TRUE(PayDocument(QStringLiteral("F"), doc, QStringLiteral("przelew"),
                                QStringLiteral("2026-02-20"), Amount4::fromInt(123)));
        QString text;
        const QString first = ExportFolder;
        ExportFolder = Out() + QStringLiteral("ws2-never-%1/").arg(doc);
        ASSERT_TRUE(QDir().mkpath(ExportFolder));
        KsefCloseOnlineSessionQuietly();
        m_stub.Fault({{QStringLiteral("match"), QString::fromLatin1(f.match)},
                      {QStringLiteral("method"), QStringLiteral("POST")},
                      {QStringLiteral("count"), 1},
                      {QStringLiteral("status"), 400},
                      {QStringLiteral("body"),
                       QStringLiteral(R"({"title":"Bad Request","status":400,"detail":"Błędne żądanie"})")}});
        EXPECT_THROW(KsefSendFv(doc, text), EKsefError);
        const QByteArray other = ReadBytes(KsefExportFile(KsefInvoiceKind(), doc));
        ExportFolder = first;
        ASSERT_NE(KsefCrypto::Sha256Base64(other),
                  KsefCrypto::Sha256Base64(ReadBytes(KsefExportFile(KsefInvoiceKind(), doc))))
            << "the other desk was to write other bytes";
        EXPECT_TRUE(KsefDocumentSent('F', doc));
        // Here the file that went is sent again, and KSeF refuses it.
        KsefCheckFvStatus(doc, text);
        ASSERT_TRUE(text.contains(QStringLiteral("Wyślij dokument ponownie"))) << text.toStdString();
        KsefCloseOnlineSessionQuietly();
        KsefSendFv(doc, text);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
        KsefCheckFvStatus(doc, text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 450")));
        EXPECT_FALSE(KsefDocumentSent('F', doc)) << "KSeF refused every copy that went";
        EXPECT_EQ(DocumentEditRefusal('F', doc), QString());
        expectHeldProtected(d, QStringLiteral("after the refusal"));
    }
}

// A killed send KSeF took, sent again as the very same bytes, and KSeF
// cancels the send again for a reason of its own (550), or fails with an
// unknown error (500), before it reads the file: that says nothing of the
// copy it holds with a number, so the document stays held. (A refusal of
// the file's content frees it: AKilledSendOfAFileKsefRefusesIsFreedForCorrection.)
TEST_F(KsefBramkaTest, ASystemRefusalOfTheSameBytesAfterAKilledSendKeepsTheDocumentHeld)
{
    const QString send = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    for (const int code : {550, 500}) {
        for (const char kind : {'F', 'K'}) {
            SCOPED_TRACE(std::string(kind == 'F' ? "invoice " : "correction ") + std::to_string(code));
            TDocs d = prepare(TBramkaFlow::Send, kind);
            const int doc = d.Docs.first();
            const int blobs = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
            m_gateway.PlanKey(send, 1, QStringLiteral("reset"));
            act(TBramkaFlow::Send, d);
            kill(d, {{doc, TRowBefore{}}}, blobs);
            m_gateway.Plan(0);
            int held = 0;
            for (const QJsonValue& v : m_stub.Held())
                if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == docNumber(d, doc))
                    ++held;
            ASSERT_EQ(held, 1) << "KSeF took the killed send's copy";
            QString text;
            const auto check = [&] {
                kind == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
            };
            check();
            ASSERT_TRUE(text.contains(QStringLiteral("Wyślij dokument ponownie"))) << text.toStdString();
            KsefCloseOnlineSessionQuietly();
            m_stub.Config(QJsonObject{{QStringLiteral("systemRefusals"), 1},
                                      {QStringLiteral("systemRefusalCode"), code}});
            kind == 'F' ? KsefSendFv(doc, text) : KsefSendFvk(doc, text);
            m_stub.Config(QJsonObject{{QStringLiteral("systemRefusals"), 0}});
            ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
            check();
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(text.contains(QStringLiteral("Wyślij dokument ponownie, aby ustalić wynik.")));
            EXPECT_EQ(row(d, doc, ksefcol::STATUS), KsefStatusUnknownRepeated);
            EXPECT_TRUE(KsefDocumentSent(kind, doc)) << "KSeF holds the first copy with a number";
            EXPECT_FALSE(DocumentEditRefusal(kind, doc).isEmpty()) << "editable while KSeF holds it";
            // Sent again, KSeF names the copy it holds: its number settles it.
            KsefCloseOnlineSessionQuietly();
            kind == 'F' ? KsefSendFv(doc, text) : KsefSendFvk(doc, text);
            ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
            check();
            EXPECT_FALSE(row(d, doc, ksefcol::NRKSEF).trimmed().isEmpty()) << text.toStdString();
        }
    }
}

// A send cut off by the program's end after KSeF took it, sent again as the
// very same bytes, and the status of the send again answered as a refusal of
// the file's content that KSeF's own hash does not vouch for (none given, or
// another file's): KSeF still holds the first copy, so the document stays
// held until its number. (With KSeF's hash of the bytes the row named the
// refusal frees it: AKilledSendOfAFileKsefRefusesIsFreedForCorrection.)
TEST_F(KsefBramkaTest, AContentRefusalWithoutKsefsHashOfTheBytesKeepsAKilledSendHeld)
{
    const QString send = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    const struct
    {
        int code;
        const char* hash; // "": none; else the text of another file
    } answers[] = {{450, ""}, {430, ""}, {450, "inny plik"}};
    for (const auto& a : answers) {
        for (const char kind : {'F', 'K'}) {
            SCOPED_TRACE(std::string(kind == 'F' ? "invoice " : "correction ") + std::to_string(a.code) +
                         (*a.hash ? " of another file" : " without a hash"));
            TDocs d = prepare(TBramkaFlow::Send, kind);
            const int doc = d.Docs.first();
            const int blobs = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
            m_gateway.PlanKey(send, 1, QStringLiteral("reset"));
            act(TBramkaFlow::Send, d);
            kill(d, {{doc, TRowBefore{}}}, blobs);
            m_gateway.Plan(0);
            QString text;
            const auto check = [&] {
                kind == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
            };
            check();
            ASSERT_TRUE(text.contains(QStringLiteral("Wyślij dokument ponownie"))) << text.toStdString();
            KsefCloseOnlineSessionQuietly();
            kind == 'F' ? KsefSendFv(doc, text) : KsefSendFvk(doc, text);
            ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
            QJsonObject answer{{QStringLiteral("ordinalNumber"), 1},
                               {QStringLiteral("invoiceNumber"), docNumber(d, doc)},
                               {QStringLiteral("status"),
                                QJsonObject{{QStringLiteral("code"), a.code},
                                            {QStringLiteral("description"),
                                             QStringLiteral("Błąd weryfikacji pliku faktury")},
                                            {QStringLiteral("details"),
                                             QJsonArray{QStringLiteral("Plik niezgodny ze schematem")}}}}};
            if (*a.hash) answer.insert(QStringLiteral("invoiceHash"), KsefCrypto::Sha256Base64(a.hash));
            // The invoice's status, not its receipt: both paths name the invoice's reference.
            m_stub.Fault({{QStringLiteral("match"), QStringLiteral("-EE-")},
                          {QStringLiteral("method"), QStringLiteral("GET")},
                          {QStringLiteral("count"), 1},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"),
                           QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))}});
            check();
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: %1").arg(a.code)));
            EXPECT_EQ(row(d, doc, ksefcol::STATUS), KsefStatusUnknownRepeated);
            EXPECT_TRUE(KsefDocumentSent(kind, doc)) << "KSeF holds the first copy with a number";
            expectHeldProtected(d, QStringLiteral("after the refusal"));
            settle(TBramkaFlow::Send, d);
            expectSettled(TBramkaFlow::Send, d);
        }
    }
}

// An invoice and a correction of one number and one date (the office's
// numbering gives both kinds the same form), each KSeF's under its own
// number: the one cut off by the program's end and settled at another desk
// keeps its own copy, not the other one's a cache hands back for its number.
// So too against a document of another kind the seller issued elsewhere
// (KSeF's own application) under the number: this program writes an invoice
// as "VAT" and a correction as "KOR" only.
TEST_F(KsefBramkaTest, AnInvoiceAndACorrectionSharingANumberKeepEachItsOwnCopy)
{
    const QString send = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    const QString download = QStringLiteral("GET /v2/invoices/ksef/{ksef}");
    const struct
    {
        char kind;
        // "": the twin is this program's document of the other kind; else
        // the RodzajFaktury of a document of the seller's issued elsewhere.
        const char* elsewhere;
    } twins[] = {{'K', ""}, {'F', ""}, {'F', "ZAL"}, {'F', "UPR"}, {'K', "KOR_ZAL"}};
    for (const auto& t : twins) {
        const int i = int(&t - twins);
        const char kind = t.kind;
        const QString elsewhere = QString::fromLatin1(t.elsewhere);
        const char twinKind = kind == 'F' ? 'K' : 'F';
        SCOPED_TRACE(std::string(kind == 'F' ? "the invoice cut off" : "the correction cut off") + ", twin " +
                     (elsewhere.isEmpty() ? std::string("of this program") : elsewhere.toStdString()));
        const QString shared = QStringLiteral("KOR/99%1/03/2026").arg(i);
        const int corrected = AddFv(1, QStringLiteral("FV/99%1/02/2026").arg(i));
        const int fv = AddFv(1, shared, QStringLiteral("2026-03-10"));
        const int fvk = AddFvk(corrected, shared, false);
        TDocs d, twin;
        d.Kind = kind;
        d.Docs << (kind == 'F' ? fv : fvk);
        twin.Kind = twinKind;
        twin.Docs << (kind == 'F' ? fvk : fv);
        ASSERT_EQ(docNumber(d, d.Docs.first()), docNumber(twin, twin.Docs.first()));
        QString text;
        const auto sendDoc = [&](char k, int doc) {
            k == 'F' ? KsefSendFv(doc, text) : KsefSendFvk(doc, text);
        };
        const auto checkDoc = [&](char k, int doc) {
            k == 'F' ? KsefCheckFvStatus(doc, text) : KsefCheckFvkStatus(doc, text);
        };
        // The twin numbered by KSeF, its copy fetched through the cache.
        QString twinNumber;
        if (elsewhere.isEmpty()) {
            KsefCloseOnlineSessionQuietly();
            sendDoc(twinKind, twin.Docs.first());
            checkDoc(twinKind, twin.Docs.first());
            twinNumber = number(twin, twin.Docs.first());
        } else {
            // This document's own form under another kind.
            const QString own = KsefWriteDocXml(KsefDocKind(kind), d.Docs.first());
            QByteArray xml = ReadBytes(own);
            QFile::remove(own);
            const QByteArray was = kind == 'F' ? "<RodzajFaktury>VAT<" : "<RodzajFaktury>KOR<";
            ASSERT_TRUE(xml.contains(was));
            xml.replace(was, "<RodzajFaktury>" + elsewhere.toLatin1() + '<');
            twinNumber = m_stub.Seed(xml);
        }
        ASSERT_FALSE(twinNumber.isEmpty()) << text.toStdString();
        {
            const QString part = Out() + QStringLiteral("twin-%1.xml").arg(QLatin1Char(kind));
            auto stream = KsefFactory().OpenFileStream(part, ksmCreate);
            KsefOpenClient().DownloadInvoice(twinNumber, *stream);
        }
        KsefCloseOnlineSessionQuietly();
        const int blobs = Int(QStringLiteral("select coalesce(max(MB_INDEX), 0) from MagazynBlob"));
        m_gateway.PlanKey(send, 1, QStringLiteral("reset"));
        act(TBramkaFlow::Send, d);
        kill(d, {{d.Docs.first(), TRowBefore{}}}, blobs);
        const QString first = ExportFolder;
        ExportFolder = Out() + QStringLiteral("ws2-twin-%1/").arg(QLatin1Char(kind));
        ASSERT_TRUE(QDir().mkpath(ExportFolder));
        m_gateway.PlanKey(download, 1, QStringLiteral("replayed-200"));
        QString held, heldHash;
        for (const QJsonValue& v : m_stub.Held())
            if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == shared &&
                v.toObject().value(QStringLiteral("ksefNumber")).toString() != twinNumber) {
                held = v.toObject().value(QStringLiteral("ksefNumber")).toString();
                heldHash = v.toObject().value(QStringLiteral("hash")).toString();
            }
        ASSERT_FALSE(held.isEmpty()) << "KSeF took the cut-off send";
        // What the office does: the reading asks for a send again, whose
        // duplicate's number is read.
        for (int step = 0; step < 4 && number(d, d.Docs.first()).isEmpty(); ++step) {
            try {
                if (step == 1) {
                    KsefCloseOnlineSessionQuietly();
                    sendDoc(kind, d.Docs.first());
                }
                checkDoc(kind, d.Docs.first());
            } catch (const EKsefError& e) {
                text = e.Message();
            }
            if (step == 1) {
                QString failed;
                m_gateway.Requests(&failed);
                EXPECT_EQ(failed, download) << "the copy was not fetched through the cache";
                m_gateway.Plan(0);
                // The code as the reading left it names KSeF's copy or none.
                const QString link = row(d, d.Docs.first(), ksefcol::LINKOFFLINE);
                EXPECT_TRUE(link.isEmpty() ||
                            link.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(heldHash)))
                    << "the code \"" << link.toStdString() << "\" names the other document's copy";
                const QString file = KsefExportFile(KsefDocKind(kind), d.Docs.first());
                EXPECT_NE(KsefCrypto::Sha256Base64(ReadBytes(file)),
                          KsefCrypto::Sha256Base64(
                              ReadBytes(Out() + QStringLiteral("twin-%1.xml").arg(QLatin1Char(kind)))))
                    << "the other document's copy kept as this one's file";
            }
        }
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(number(d, d.Docs.first()), held);
        EXPECT_TRUE(row(d, d.Docs.first(), ksefcol::LINKOFFLINE)
                        .endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(heldHash)));
        EXPECT_EQ(KsefCrypto::Sha256Base64(ReadBytes(KsefExportFile(KsefDocKind(kind), d.Docs.first()))),
                  heldHash);
        ExportFolder = first;
    }
}
