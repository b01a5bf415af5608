// Sends whose answer never came back: the document stays out of the
// operator's hands until KSeF's own word (a status reading or a new send)
// says what it holds; only a refusal KSeF gave hands it back.
#include "billing/ListyAkcje.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <thread>

namespace {

// Where the answer goes missing.
enum class Lost
{
    AtSend,   // the invoice's POST / the package's part upload
    AtClose,  // closing the session
    AtStatus, // the status reading itself
};

struct TLostCase
{
    const char* name;
    bool package;
    Lost where;
};

} // namespace

class KsefNieznanyWynik : public KsefOpsTest, public ::testing::WithParamInterface<TLostCase>
{
protected:
    QString Row(int fv, const char* column)
    {
        return Text(QStringLiteral("select FV_KSEF_%1 from FvKsef where FV_KSEF_IDFAKTURY=:p1")
                        .arg(QLatin1String(column)),
                    {fv});
    }
    // A request that KSeF serves after the client has given up on it.
    void Slow(const char* match, const char* method, double seconds)
    {
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QLatin1String(match)},
                                 {QStringLiteral("method"), QLatin1String(method)},
                                 {QStringLiteral("pause"), seconds}});
    }
    void ShortTimeout() { KsefState().Http->SetTimeouts(5, 1); }
    void NormalTimeout() { KsefState().Http->SetTimeouts(5, 60); }
    // What the invoice list lets the operator do with it.
    void ExpectProtected(int fv)
    {
        EXPECT_TRUE(KsefDocumentSent('F', fv));
        EXPECT_FALSE(DocumentEditRefusal('F', fv).isEmpty());
        EXPECT_FALSE(DocumentDeleteRefusal('F', fv).isEmpty());
    }
    void ExpectFree(int fv)
    {
        EXPECT_FALSE(KsefDocumentSent('F', fv));
        EXPECT_EQ(DocumentEditRefusal('F', fv), QString());
        EXPECT_EQ(DocumentDeleteRefusal('F', fv), QString());
    }
    QString Package(int fv)
    {
        EXPECT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
        const QString zip = Out() + QStringLiteral("KSeF_Fv_20260228_120000_01.zip");
        TZipArchiver().CreateArchive(zip, {Out() + QStringLiteral("KSeF_FV_%1.xml").arg(fv)});
        return zip;
    }
};

// (single send, package) x (answer lost at send, at close, at status): the
// invoice stays protected; a status reading settles it with KSeF's number.
TEST_P(KsefNieznanyWynik, InvoiceStaysProtectedUntilAStatusReadingSettlesIt)
{
    const TLostCase& c = GetParam();
    const int fv = AddFv(1, QStringLiteral("FV/1/02/2026"));
    OpenClient(1);
    KsefState().Waits.SessionPauses = {200, 300};
    KsefState().Waits.SessionBudgetMs = 2000;
    QString text, session;
    auto send = [&] {
        if (c.package)
            KsefSendPackage(Package(fv), 'F', session);
        else
            KsefSendFv(fv, text);
    };
    auto readStatus = [&] {
        if (c.package)
            KsefReadSessionStatuses(Row(fv, "NRREFSESJI"), 'F', text);
        else
            KsefCheckFvStatus(fv, text);
    };

    ShortTimeout();
    if (c.where == Lost::AtSend && !c.package) {
        Slow("/invoices", "POST", 2);
        // KSeF ends the session only after it took the invoice.
        Slow("/close", "POST", 3);
    } else if (c.where == Lost::AtClose) {
        Slow("/close", "POST", 2);
    }
    if (c.package && c.where == Lost::AtSend) {
        // The part's connection is cut and the session never closed: KSeF
        // processes nothing of it; a new send settles the document.
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/blob/")},
                                 {QStringLiteral("method"), QStringLiteral("PUT")},
                                 {QStringLiteral("drop"), true}});
    }
    const bool lostSend = c.where == Lost::AtSend || (c.package && c.where == Lost::AtClose);
    if (lostSend) {
        try {
            send();
            ADD_FAILURE() << "the send ended as if answered";
        } catch (const EKsefError& e) {
            EXPECT_TRUE(e.AnswerLost());
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Nie wiadomo, czy KSeF przyjął")))
                << e.Message().toStdString();
        }
        EXPECT_EQ(Row(fv, "STATUS"), KsefStatusUnknown);
        EXPECT_FALSE(Row(fv, "NRREFSESJI").isEmpty());
    } else {
        send();
        if (!c.package) KsefCloseOnlineSessionQuietly();
    }
    ExpectProtected(fv);
    // The list shows the state as it is.
    EXPECT_EQ(Text(QStringLiteral("select FV_KSEF_STATUS from vFvLista where FV_INDEX=:p1"), {fv}),
              Row(fv, "STATUS"));
    if (c.package) {
        EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef where KSEF_IDENTYFIKATOR='WYSYŁKA FV' and "
                                     "KSEF_NRREFSESJI=:p1"),
                      {Row(fv, "NRREFSESJI")}),
                  1)
            << "the batch session is logged whatever became of its answers";
    }

    // The slow requests are served meanwhile.
    QThread::msleep(3500);
    if (c.where == Lost::AtStatus) {
        Slow(c.package ? "/sessions/" : "/invoices/", "GET", 2);
        EXPECT_THROW(readStatus(), EKsefError);
        ExpectProtected(fv);
        EXPECT_EQ(Row(fv, "NRKSEF"), QString());
        QThread::msleep(1500);
    }
    NormalTimeout();
    if (c.package && c.where == Lost::AtSend) {
        readStatus();
        ExpectProtected(fv);
        // KSeF's answer to a new send is what settles it.
        KsefSendFv(fv, text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
        KsefCheckFvStatus(fv, text);
    } else {
        readStatus();
    }
    EXPECT_EQ(Row(fv, "NRKSEF").size(), 35) << text.toStdString();
    ExpectProtected(fv);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices")) +
                  m_stub.Count(QStringLiteral("PUT /blob/{ref}/1")),
              c.package && c.where == Lost::AtSend ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(SendAndPackage, KsefNieznanyWynik,
                         ::testing::Values(TLostCase{"SingleLostAtSend", false, Lost::AtSend},
                                           TLostCase{"SingleLostAtClose", false, Lost::AtClose},
                                           TLostCase{"SingleLostAtStatus", false, Lost::AtStatus},
                                           TLostCase{"PackageLostAtSend", true, Lost::AtSend},
                                           TLostCase{"PackageLostAtClose", true, Lost::AtClose},
                                           TLostCase{"PackageLostAtStatus", true, Lost::AtStatus}),
                         [](const ::testing::TestParamInfo<TLostCase>& i) {
                             return std::string(i.param.name);
                         });

class KsefNieznanyWynikSettle : public KsefNieznanyWynik
{
};

// A send cut before KSeF got it: the status reading finds nothing in the
// ended session and gives the invoice back; a refusal KSeF gave does at once.
TEST_F(KsefNieznanyWynikSettle, OnlyKsefsOwnWordGivesTheInvoiceBack)
{
    const int fv = AddFv(1, QStringLiteral("FV/2/02/2026"));
    OpenClient(1);
    KsefState().Waits.SessionPauses = {200, 300};
    KsefState().Waits.SessionBudgetMs = 8000;
    QString text;
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices")},
                             {QStringLiteral("method"), QStringLiteral("POST")},
                             {QStringLiteral("drop"), true}});
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    EXPECT_EQ(Row(fv, "STATUS"), KsefStatusUnknown);
    ExpectProtected(fv);
    // Another workstation's list sees it so too.
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    EXPECT_TRUE(KsefDocumentSentOn(other.session.get(), 'F', fv));
    // A status reading that itself gets no answer settles nothing.
    ShortTimeout();
    Slow("/sessions/", "GET", 2);
    EXPECT_THROW(KsefCheckFvStatus(fv, text), EKsefError);
    EXPECT_EQ(Row(fv, "STATUS"), KsefStatusUnknown);
    ExpectProtected(fv);
    QThread::msleep(1500);
    NormalTimeout();
    KsefCheckFvStatus(fv, text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("KSeF nie otrzymał dokumentu FV/2/02/2026")))
        << text.toStdString();
    ExpectFree(fv);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}), 0);

    // KSeF's refusal of the send itself.
    m_stub.Fault(
        QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices")},
                    {QStringLiteral("method"), QStringLiteral("POST")},
                    {QStringLiteral("status"), 400},
                    {QStringLiteral("body"), QStringLiteral("{\"title\":\"Bad Request\",\"status\":400}")}});
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    ExpectFree(fv);
}

// A send lost, the invoice sent again: KSeF answers the copy with 440 and
// the first copy's number, which becomes the invoice's.
TEST_F(KsefNieznanyWynikSettle, ASecondSendSettlesWithTheFirstCopysNumber)
{
    const int fv = AddFv(1, QStringLiteral("FV/3/02/2026"));
    OpenClient(1);
    ShortTimeout();
    Slow("/invoices", "POST", 2);
    Slow("/close", "POST", 3);
    QString text;
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    ExpectProtected(fv);
    QThread::msleep(3500);
    NormalTimeout();
    KsefSendFv(fv, text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    KsefCheckFvStatus(fv, text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 440"))) << text.toStdString();
    EXPECT_EQ(Row(fv, "NRKSEF").size(), 35);
    ExpectProtected(fv);
}

// Both answers lost, the second send's a duplicate KSeF refused (440): the
// status reading finds that copy in the second session by its hash and
// takes the first copy's number from it.
TEST_F(KsefNieznanyWynikSettle, AnswerLostAfterA440IsSettledByTheStatusReading)
{
    const int fv = AddFv(1, QStringLiteral("FV/5/02/2026"));
    OpenClient(1);
    KsefState().Waits.SessionPauses = {200, 300};
    KsefState().Waits.SessionBudgetMs = 8000;
    QString text;
    for (const QString& state : {KsefStatusUnknown, KsefStatusUnknownRepeated}) {
        ShortTimeout();
        Slow("/invoices", "POST", 2);
        Slow("/close", "POST", 3);
        EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
        EXPECT_EQ(Row(fv, "STATUS"), state);
        ExpectProtected(fv);
        QThread::msleep(3500);
    }
    NormalTimeout();
    KsefCheckFvStatus(fv, text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 440"))) << text.toStdString();
    EXPECT_EQ(Row(fv, "NRKSEF").size(), 35) << text.toStdString();
    ExpectProtected(fv);
}

// Two workstations send one invoice at once: the row's key lets one mark it;
// the other waits for it, then says so and sends nothing.
TEST_F(KsefNieznanyWynikSettle, TwoSendsOfOneInvoiceAtOnceSendItOnce)
{
    const int fv = AddFv(1, QStringLiteral("FV/4/02/2026"));
    OpenClient(1);
    for (bool otherCommits : {true, false}) {
        SCOPED_TRACE(otherCommits ? "the other's mark stands" : "the other's mark is taken back");
        S()->ExecQuery(QStringLiteral("delete from FvKsef"));
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        auto tx = std::make_unique<TTransactionGuard>(other.session.get());
        other.session->ExecQuery(
            QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS) values (:p1, :p2)"),
            {fv, KsefStatusSending});
        const int before = m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"));
        std::thread finish([&] {
            QThread::msleep(800);
            if (otherCommits) tx->commit();
            tx.reset();
        });
        QString text;
        KsefSendFv(fv, text);
        finish.join();
        const int sent = m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices")) - before;
        if (otherCommits) {
            EXPECT_EQ(text, QStringLiteral(
                                "Dokument FV/4/02/2026 jest właśnie wysyłany do KSeF z innego stanowiska"));
            EXPECT_EQ(sent, 0);
            EXPECT_EQ(Row(fv, "STATUS"), KsefStatusSending);
        } else {
            EXPECT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
            EXPECT_EQ(sent, 1);
        }
        EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}), 1);
    }
}

// A database where a document has two KSeF rows: the upgrade keeps the one
// with KSeF's number, names every row in the event log, adds the key; a
// second run changes nothing.
TEST_F(KsefNieznanyWynikSettle, UpgradeNamesDuplicateRowsAndAddsTheKey)
{
    S()->ExecQuery(QStringLiteral("alter table FvKsef drop index %1").arg(kSentInvoiceKey));
    S()->ExecQuery(QStringLiteral(
        "insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, FV_KSEF_STATUS, "
        "FV_KSEF_NRKSEF) values (7, 'S1', 'R1', 'Sukces', '9999999999-20260215-0100000000AA-01'), "
        "(7, 'S2', 'R2', 'Duplikat faktury', ''), (8, 'S3', 'R3', 'Sukces', 'N8')"));
    UpgradeKsefSchema();
    EXPECT_EQ(Text(QStringLiteral("select group_concat(concat(FV_KSEF_IDFAKTURY, ':', FV_KSEF_NRREFFAKTURY) "
                                  "order by FV_KSEF_IDFAKTURY) from FvKsef")),
              QStringLiteral("7:R1,8:R3"));
    EXPECT_EQ(
        Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
            {QStringLiteral("%Powtórzone wiersze KSeF - usunięto FvKsef: dokument 7%R2%Duplikat faktury%")}),
        1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Powtórzone wiersze KSeF - pozostaje FvKsef: dokument 7%R1%")}),
              1);
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY) values (8)")),
                 EDatabaseError);
    SchemaStatementLog().clear();
    UpgradeKsefSchema();
    EXPECT_FALSE(SchemaStatementLog().join(QLatin1Char('\n')).contains(QStringLiteral("FvKsef")));
}

// A document KSeF refused earlier (an invoice, a correction), sent again,
// the answer lost before KSeF got it: once its session has ended without it,
// the status reading gives the document back with KSeF's refusal, so the
// operator still learns why.
TEST_F(KsefNieznanyWynikSettle, ALostSendOfARefusedInvoiceGivesItsRefusalBack)
{
    const int fv = AddFv(1, QStringLiteral("FV/6/02/2026"));
    // The correction corrects an invoice of its own: a corrected invoice is not edited.
    const int fvk = AddFvk(AddFv(1, QStringLiteral("FV/16/02/2026")), QStringLiteral("FK/6/03/2026"), false);
    OpenClient(1);
    KsefState().Waits.SessionPauses = {200, 300};
    KsefState().Waits.SessionBudgetMs = 8000;
    const QString refusal = QStringLiteral("Błąd weryfikacji semantyki dokumentu faktury");
    for (const char kind : {'F', 'K'}) {
        SCOPED_TRACE(kind == 'F' ? "an invoice" : "a correction");
        const TKsefDocKind& k = KsefDocKind(kind);
        const int index = kind == 'F' ? fv : fvk;
        const QString doc = kind == 'F' ? QStringLiteral("FV/6/02/2026") : QStringLiteral("FK/6/03/2026");
        auto expectFree = [&](bool free) {
            EXPECT_EQ(KsefDocumentSent(kind, index), !free);
            EXPECT_EQ(DocumentEditRefusal(kind, index).isEmpty(), free);
            EXPECT_EQ(DocumentDeleteRefusal(kind, index).isEmpty(), free);
        };
        auto row = [&](const QString& what) {
            return Text(QStringLiteral("select %1 from %2 where %3=:p1")
                            .arg(what.arg(QLatin1String(k.KsefPrefix)), k.Table(),
                                 QLatin1String(k.KsefPrefix) + QStringLiteral("IDFAKTURY")),
                        {index});
        };
        S()->ExecQuery(QStringLiteral("insert into %1 (%2IDFAKTURY, %2NRREFSESJI, %2NRREFFAKTURY, %2STATUS) "
                                      "values (:p1, 'S-OLD', 'R-OLD', :p2)")
                           .arg(k.Table(), QLatin1String(k.KsefPrefix)),
                       {index, refusal});
        expectFree(true);
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices")},
                                 {QStringLiteral("method"), QStringLiteral("POST")},
                                 {QStringLiteral("drop"), true}});
        QString text;
        EXPECT_THROW(kind == 'F' ? KsefSendFv(index, text) : KsefSendFvk(index, text), EKsefError);
        EXPECT_EQ(row(QStringLiteral("%1STATUS")), KsefStatusUnknown);
        expectFree(false);
        if (kind == 'F')
            KsefCheckFvStatus(index, text);
        else
            KsefCheckFvkStatus(index, text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("KSeF nie otrzymał dokumentu ") + doc))
            << text.toStdString();
        EXPECT_TRUE(text.contains(refusal)) << text.toStdString();
        EXPECT_EQ(row(QStringLiteral("concat_ws('|', %1NRREFSESJI, %1NRREFFAKTURY, %1STATUS)")),
                  QStringLiteral("S-OLD|R-OLD|") + refusal);
        expectFree(true);
    }
}

// The program stops between the lost answer and the status reading: a new
// program, knowing only what the database holds, settles the invoice with
// KSeF's number, for a single send and for a package.
TEST_F(KsefNieznanyWynikSettle, ANewProgramSettlesALostAnswerFromTheDatabase)
{
    for (const bool package : {false, true}) {
        SCOPED_TRACE(package ? "package" : "single send");
        const int fv = AddFv(1, QStringLiteral("FV/%1/02/2026").arg(package ? 8 : 7));
        OpenClient(1);
        ShortTimeout();
        if (!package) Slow("/invoices", "POST", 2);
        Slow("/close", "POST", package ? 2 : 3);
        QString text;
        EXPECT_THROW(package ? KsefSendPackage(Package(fv), 'F', text) : KsefSendFv(fv, text), EKsefError);
        ExpectProtected(fv);
        const QString session = Row(fv, "NRREFSESJI");
        ASSERT_FALSE(session.isEmpty());
        // Nothing of the stopped program's state is left.
        KsefReleaseState();
        QThread::msleep(3500);
        OpenClient(1);
        KsefState().Waits.SessionPauses = {200, 300};
        KsefState().Waits.SessionBudgetMs = 8000;
        ExpectProtected(fv);
        if (package)
            KsefReadSessionStatuses(session, 'F', text);
        else
            KsefCheckFvStatus(fv, text);
        EXPECT_EQ(Row(fv, "NRKSEF").size(), 35) << text.toStdString();
        ExpectProtected(fv);
    }
}

// Another workstation sends a package made before, holding the invoice whose
// single send lost its answer. The package does not send it as another copy:
// it goes without it and names it. Whether KSeF got the single send or not,
// and whichever the office reads first, the invoice stays protected and ends
// with the number of the one copy KSeF holds.
TEST_F(KsefNieznanyWynikSettle, AnotherWorkstationsPackageLeavesOutAnInvoiceAwaitingItsOutcome)
{
    int serial = 10;
    for (const bool taken : {true, false}) {
        for (const bool packageFirst : {true, false}) {
            SCOPED_TRACE(
                std::string(taken ? "KSeF took the single send" : "the single send never reached KSeF") +
                (packageFirst ? ", the package read first" : ", the invoice read first"));
            const QString doc = QStringLiteral("FV/%1/02/2026").arg(++serial);
            const int fv = AddFv(1, doc);
            const int other = AddFv(1, QStringLiteral("FV/%1/02/2026").arg(++serial));
            OpenClient(1);
            KsefState().Waits.SessionPauses = {200, 300};
            KsefState().Waits.SessionBudgetMs = 8000;
            EXPECT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
            EXPECT_NE(WriteKsefFvXml(other), QStringLiteral("0"));
            const QString file = QStringLiteral("KSeF_FV_%1.xml").arg(fv);
            const QString zip = Out() + QStringLiteral("KSeF_Fv_20260228_1200%1_01.zip").arg(serial);
            TZipArchiver().CreateArchive(zip,
                                         {Out() + file, Out() + QStringLiteral("KSeF_FV_%1.xml").arg(other)});
            QString text;
            if (taken) {
                ShortTimeout();
                Slow("/invoices", "POST", 2);
                Slow("/close", "POST", 3);
            } else {
                m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices")},
                                         {QStringLiteral("method"), QStringLiteral("POST")},
                                         {QStringLiteral("drop"), true}});
            }
            EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
            QThread::msleep(taken ? 3500 : 0);
            NormalTimeout();
            ExpectProtected(fv);
            QString packageSession;
            QStringList shown;
            KsefOperator().message = [&](const QString& said, unsigned char, TMsgDlgButtons) {
                shown << said;
                return int(mrOk);
            };
            try {
                KsefSendPackage(zip, 'F', packageSession);
            } catch (const EKsefError& e) {
                shown << e.Message();
            }
            KsefOperator().message = nullptr;
            EXPECT_FALSE(TZipArchiver::EntryNames(zip).contains(file)) << "the invoice went as another copy";
            EXPECT_TRUE(shown.join(QLatin1Char(' ')).contains(doc)) << "the invoice left out is not named";
            ExpectProtected(fv);
            // KSeF holding the invoice, the office has it protected.
            auto heldCopies = [&] {
                int held = 0;
                for (const QJsonValue& v : m_stub.Held())
                    held += v.toObject().value(QStringLiteral("invoiceNumber")).toString() == doc ? 1 : 0;
                return held;
            };
            auto expectTrue = [&](const char* step) {
                SCOPED_TRACE(step);
                if (heldCopies() > 0) ExpectProtected(fv);
            };
            expectTrue("the package sent");
            auto readPackage = [&] {
                KsefReadSessionStatuses(packageSession, 'F', text);
                expectTrue("the package read");
            };
            auto readInvoice = [&] {
                KsefCheckFvStatus(fv, text);
                expectTrue("the invoice read");
            };
            if (packageFirst) readPackage();
            readInvoice();
            if (!packageFirst) readPackage();
            // A send again settles what the readings left open.
            if (Row(fv, "NRKSEF").isEmpty()) {
                KsefSendFv(fv, text);
                KsefCheckFvStatus(fv, text);
            }
            EXPECT_EQ(heldCopies(), 1);
            for (int d : {fv, other}) {
                const QString number = Row(d, "NRKSEF");
                int copies = 0;
                for (const QJsonValue& v : m_stub.Held())
                    copies += v.toObject().value(QStringLiteral("ksefNumber")).toString() == number ? 1 : 0;
                EXPECT_EQ(copies, 1) << d << " " << text.toStdString();
            }
        }
    }
}
