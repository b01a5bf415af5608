// Answers that KSeF gave, but for another request: a cache in front of it
// hands back what it answered another invoice, another session, or an answer
// nobody gave. A number stored is the number KSeF holds this document under,
// and a document KSeF holds stays out of the operator's hands.
#include "ksef/FakturaXml.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefError.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefResults.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefBramkaFixture.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kSend = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
const QString kStatus = QStringLiteral("GET /v2/sessions/{ref}/invoices/{ref}");

struct TForeignCase
{
    const char* name;
    QString key;            // the request of the second invoice answered wrongly
    QString kind;           // replayed-200: the first invoice's answer; forged-200: Body
    QJsonObject body;       // a forged answer
    bool newSession;        // the second invoice goes in a session of its own
    bool listFails = false; // the session's list, read to find the invoice, answers 504
};

void PrintTo(const TForeignCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class KsefCudzaOdpowiedz : public KsefBramkaTest, public ::testing::WithParamInterface<TForeignCase>
{
protected:
    // No two documents share a number, and each number is the one KSeF holds
    // the document's copy under.
    void ExpectNumbersTrue(const TDocs& d, const char* when)
    {
        SCOPED_TRACE(when);
        const QJsonArray held = m_stub.Held();
        QStringList seen;
        for (int fv : d.Docs) {
            const QString own = number(d, fv);
            if (own.isEmpty()) continue;
            EXPECT_FALSE(seen.contains(own)) << own.toStdString() << " stored for two documents";
            seen << own;
            QString kept;
            for (const QJsonValue& v : held)
                if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == docNumber(d, fv))
                    kept = v.toObject().value(QStringLiteral("ksefNumber")).toString();
            EXPECT_EQ(own, kept) << docNumber(d, fv).toStdString() << " stored with another copy's number";
        }
    }
};

// The first invoice is sent and numbered; the second's send or status
// reading gets an answer that is not its own. What the office stores stays
// true, and its next steps settle the second with its own number.
TEST_P(KsefCudzaOdpowiedz, AnAnswerForAnotherRequestStoresNothingUntrue)
{
    const TForeignCase& c = GetParam();
    TDocs d;
    QString text;
    d.Docs << AddFv(1, QStringLiteral("FV/71/02/2026")) << AddFv(1, QStringLiteral("FV/72/02/2026"));
    m_gateway.Plan(0);
    KsefSendFv(d.Docs[0], text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    KsefCheckFvStatus(d.Docs[0], text);
    const QString first = number(d, d.Docs[0]);
    ASSERT_FALSE(first.isEmpty()) << text.toStdString();
    if (c.newSession) KsefCloseOnlineSessionQuietly();

    m_gateway.PlanKey(c.key, 1, c.kind, 3, c.body);
    if (c.listFails)
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices")},
                                 {QStringLiteral("method"), QStringLiteral("GET")},
                                 {QStringLiteral("skip"), 1},
                                 {QStringLiteral("status"), 504},
                                 {QStringLiteral("body"), QStringLiteral("{}")}});
    try {
        KsefSendFv(d.Docs[1], text);
        KsefCheckFvStatus(d.Docs[1], text);
    } catch (const EKsefError& e) {
        text = e.Message();
    }
    QString failed;
    m_gateway.Requests(&failed);
    ASSERT_EQ(failed, c.key) << "the answer was not replaced";
    SCOPED_TRACE(text.toStdString());
    ExpectNumbersTrue(d, "after the wrong answer");
    EXPECT_EQ(number(d, d.Docs[0]), first);
    expectHeldProtected(d, QStringLiteral("after the wrong answer"));

    m_gateway.Plan(0);
    settle(TBramkaFlow::Send, d);
    ExpectNumbersTrue(d, "settled");
    expectSettled(TBramkaFlow::Send, d);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KsefCudzaOdpowiedz,
    ::testing::Values(
        TForeignCase{"SendGetsTheFirstInvoicesReference", kSend, QStringLiteral("replayed-200"), {}, false},
        TForeignCase{"SendGetsAReferenceFromAnotherSession", kSend, QStringLiteral("replayed-200"), {}, true},
        TForeignCase{
            "SendGetsAMadeUpReference", kSend, QStringLiteral("forged-200"),
            QJsonObject{{QStringLiteral("referenceNumber"), QStringLiteral("20260215-EE-00000000AB-01")}},
            false},
        TForeignCase{"StatusGetsTheFirstInvoicesStatus", kStatus, QStringLiteral("replayed-200"), {}, false},
        TForeignCase{"StatusGetsAnotherSessionsInvoice", kStatus, QStringLiteral("replayed-200"), {}, true},
        TForeignCase{"StatusGetsTheFirstInvoicesStatusAndTheListFails",
                     kStatus,
                     QStringLiteral("replayed-200"),
                     {},
                     false,
                     true}),
    [](const ::testing::TestParamInfo<TForeignCase>& i) { return std::string(i.param.name); });

class KsefCudzaOdpowiedzNumer : public KsefCudzaOdpowiedz
{
};

// A status answer that names this invoice and its reference but carries the
// KSeF number of another document of the office: the number is not stored,
// and the reading settles the invoice with its own.
TEST_F(KsefCudzaOdpowiedzNumer, AnotherDocumentsKsefNumberIsNotStored)
{
    TDocs d;
    QString text;
    d.Docs << AddFv(1, QStringLiteral("FV/75/02/2026")) << AddFv(1, QStringLiteral("FV/76/02/2026"));
    m_gateway.Plan(0);
    KsefSendFv(d.Docs[0], text);
    KsefCheckFvStatus(d.Docs[0], text);
    const QString first = number(d, d.Docs[0]);
    ASSERT_FALSE(first.isEmpty()) << text.toStdString();
    KsefSendFv(d.Docs[1], text);
    const QString reference = Text(
        QStringLiteral("select FV_KSEF_NRREFFAKTURY from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {d.Docs[1]});
    ASSERT_FALSE(reference.isEmpty()) << text.toStdString();
    m_gateway.PlanKey(kStatus, 1, QStringLiteral("forged-200"), 3,
                      QJsonObject{{QStringLiteral("ordinalNumber"), 1},
                                  {QStringLiteral("referenceNumber"), reference},
                                  {QStringLiteral("invoiceNumber"), QStringLiteral("FV/76/02/2026")},
                                  {QStringLiteral("ksefNumber"), first},
                                  {QStringLiteral("status"),
                                   QJsonObject{{QStringLiteral("code"), 200},
                                               {QStringLiteral("description"), QStringLiteral("Sukces")}}}});
    KsefCheckFvStatus(d.Docs[1], text);
    QString failed;
    m_gateway.Requests(&failed);
    ASSERT_EQ(failed, kStatus);
    SCOPED_TRACE(text.toStdString());
    ExpectNumbersTrue(d, "after the forged answer");
    expectHeldProtected(d, QStringLiteral("after the forged answer"));
    m_gateway.Plan(0);
    settle(TBramkaFlow::Send, d);
    expectSettled(TBramkaFlow::Send, d);
}

class KsefCudzaOdpowiedzPaczki : public KsefBramkaTest
{
protected:
    // Two packages of two invoices each, made and not sent.
    void MakePackages(TDocs& first, TDocs& second)
    {
        for (TDocs* d : {&first, &second}) {
            QStringList files;
            for (int i = 0; i < 2; ++i) {
                const int fv = AddFv(
                    1, QStringLiteral("FV/%1/03/2026").arg(80 + first.Docs.size() + second.Docs.size()));
                d->Docs << fv;
                EXPECT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
                files << Out() + QStringLiteral("KSeF_FV_%1.xml").arg(fv);
            }
            d->Package = Out() + QStringLiteral("KSeF_Fv_20260331_12000%1_01.zip").arg(d == &first ? 1 : 2);
            TZipArchiver().CreateArchive(d->Package, files);
        }
    }

    // The package's status reading answered with the list the gateway
    // answered last; `text` gets what the reading said.
    void ReadWithAReplayedList(const TDocs& d, QString& text)
    {
        m_gateway.PlanKey(QStringLiteral("GET /v2/sessions/{ref}/invoices"), 1,
                          QStringLiteral("replayed-200"));
        try {
            KsefReadSessionStatuses(d.Session, 'F', text);
        } catch (const EKsefError& e) {
            text = e.Message();
        }
        QString failed;
        m_gateway.Requests(&failed);
        ASSERT_EQ(failed, QStringLiteral("GET /v2/sessions/{ref}/invoices"));
    }
};

// The status reading of a package answered with the list of the package
// read before: nothing of it is stored for this session's documents, which
// stay protected, and a reading with the right list settles them.
TEST_F(KsefCudzaOdpowiedzPaczki, ASessionListOfAnotherSessionGivesNothingBack)
{
    TDocs first, second;
    MakePackages(first, second);
    m_gateway.Plan(0);
    QString text;
    KsefSendPackage(first.Package, 'F', first.Session);
    KsefReadSessionStatuses(first.Session, 'F', text);
    ASSERT_EQ(text, QStringLiteral("2"));
    KsefSendPackage(second.Package, 'F', second.Session);
    ASSERT_NE(first.Session, second.Session);
    ReadWithAReplayedList(second, text);
    ASSERT_FALSE(HasFatalFailure());
    SCOPED_TRACE(text.toStdString());
    expectHeldProtected(first, QStringLiteral("the package read before"));
    expectHeldProtected(second, QStringLiteral("the package read with the other's list"));
    for (int fv : first.Docs)
        EXPECT_EQ(
            Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
            first.Session);
    m_gateway.Plan(0);
    settle(TBramkaFlow::Package, second);
    expectSettled(TBramkaFlow::Package, first);
    expectSettled(TBramkaFlow::Package, second);
}

// A package's opening answered with the opening of the package sent before
// (its session, its upload addresses): that earlier package, its statuses not
// read yet, keeps its documents protected whatever becomes of this one, and
// both settle with the numbers of the copies KSeF holds.
TEST_F(KsefCudzaOdpowiedzPaczki, AnOpeningAnsweredWithAnotherSessionsLeavesTheOtherPackageAlone)
{
    TDocs first, second;
    MakePackages(first, second);
    m_gateway.Plan(0);
    QString text;
    KsefSendPackage(first.Package, 'F', first.Session);
    ASSERT_FALSE(first.Session.isEmpty());
    m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/batch"), 1, QStringLiteral("replayed-200"));
    try {
        KsefSendPackage(second.Package, 'F', second.Session);
    } catch (const EKsefError& e) {
        text = e.Message();
    }
    QString failed;
    m_gateway.Requests(&failed);
    ASSERT_EQ(failed, QStringLiteral("POST /v2/sessions/batch"));
    SCOPED_TRACE(text.toStdString());
    expectHeldProtected(first, QStringLiteral("the first package after the second's wrong opening"));
    expectHeldProtected(second, QStringLiteral("the second package after its wrong opening"));
    m_gateway.Plan(0);
    settle(TBramkaFlow::Package, first);
    settle(TBramkaFlow::Package, second);
    expectSettled(TBramkaFlow::Package, first);
    expectSettled(TBramkaFlow::Package, second);
}

// An invoice KSeF refused, its refusal read and stored, is read again at a
// workstation without its file, and the answer is another invoice's: KSeF's
// refusal stays the invoice's record, and the invoice stays the operator's
// to mend, not turned into a send whose outcome is unknown.
TEST_F(KsefCudzaOdpowiedzNumer, AnotherInvoicesAnswerLeavesAStoredRefusalAsItWas)
{
    const int other = AddFv(1, QStringLiteral("FV/78/02/2026"));
    const QDate tomorrow = QDate::currentDate().addDays(1);
    const int fv = AddFv(1, QStringLiteral("FV/77/02/2026"), tomorrow.toString(Qt::ISODate));
    m_gateway.Plan(0);
    QString text;
    KsefSendFv(other, text);
    KsefCheckFvStatus(other, text);
    ASSERT_FALSE(number(other).isEmpty()) << text.toStdString();
    // KSeF takes no invoice dated after the day it gets it: it refuses this one.
    TKsefClient& client = KsefOpenClient();
    const QString session = client.OpenOnlineSession();
    const QString file = WriteKsefFvXml(fv);
    const QString reference = client.SendInvoice(file);
    client.CloseOnlineSession(session);
    QFile::remove(file);
    const QString refusal = client.InvoiceStatus(session, reference).Status.Description;
    ASSERT_TRUE(KsefStatusIsRefusal(refusal)) << refusal.toStdString();
    S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, "
                                  "FV_KSEF_NRREFFAKTURY, FV_KSEF_STATUS) values (:p1, :p2, :p3, :p4)"),
                   {fv, session, reference, refusal});
    const QString row = QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                                       "FV_KSEF_STATUS) from FvKsef where FV_KSEF_IDFAKTURY=:p1");
    const QString before = Text(row, {fv});
    ASSERT_FALSE(KsefDocumentSent('F', fv));
    // The other invoice's status was the last answer to a status request.
    KsefCheckFvStatus(other, text);
    m_gateway.PlanKey(kStatus, 1, QStringLiteral("replayed-200"));
    try {
        KsefCheckFvStatus(fv, text);
    } catch (const EKsefError& e) {
        text = e.Message();
    }
    QString failed;
    m_gateway.Requests(&failed);
    ASSERT_EQ(failed, kStatus);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(Text(row, {fv}), before);
    EXPECT_FALSE(KsefDocumentSent('F', fv));
}

// The same when the earlier package's list was only looked at (its
// references stored nowhere): the list that comes back for the second
// package names none of its documents, and none of them is given back.
TEST_F(KsefCudzaOdpowiedzPaczki, ALookedAtListOfAnotherSessionGivesNothingBack)
{
    TDocs first, second;
    MakePackages(first, second);
    m_gateway.Plan(0);
    QString text;
    KsefSendPackage(first.Package, 'F', first.Session);
    KsefSendPackage(second.Package, 'F', second.Session);
    ASSERT_NE(first.Session, second.Session);
    KsefCheckSession(first.Session, text);
    ReadWithAReplayedList(second, text);
    ASSERT_FALSE(HasFatalFailure());
    SCOPED_TRACE(text.toStdString());
    expectHeldProtected(first, QStringLiteral("the package looked at"));
    expectHeldProtected(second, QStringLiteral("the package read with the other's list"));
    for (const TDocs* d : {&first, &second})
        for (int fv : d->Docs)
            EXPECT_EQ(
                Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                     {fv}),
                d->Session);
    m_gateway.Plan(0);
    settle(TBramkaFlow::Package, first);
    settle(TBramkaFlow::Package, second);
    expectSettled(TBramkaFlow::Package, first);
    expectSettled(TBramkaFlow::Package, second);
}

namespace {

// A status answer whose body a proxy rewrote: the reference and the invoice's
// number are gone, what it says of a status is left.
struct TNamelessCase
{
    const char* name;
    QJsonObject body;
};

void PrintTo(const TNamelessCase& c, std::ostream* os)
{
    *os << c.name;
}

QJsonObject namelessStatus(int code, const QString& description, const QString& ksefNumber = QString())
{
    QJsonObject o{{QStringLiteral("ordinalNumber"), 1},
                  {QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), code},
                                                         {QStringLiteral("description"), description}}}};
    if (!ksefNumber.isEmpty()) o.insert(QStringLiteral("ksefNumber"), ksefNumber);
    return o;
}

// A number of the company's in KSeF's form that KSeF never gave.
QString madeUpKsefNumber()
{
    const QString base = QStringLiteral("9999999999-20260215-0123456789AB");
    return base + QStringLiteral("-%1").arg(KsefCrc8(base.toLatin1()), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class KsefCudzaOdpowiedzBezNazwy : public KsefBramkaTest, public ::testing::WithParamInterface<TNamelessCase>
{
};

// A status answer that names neither the reference asked about nor the
// invoice is nobody's: the reading stores nothing of it, neither a number nor
// a refusal, the invoice stays protected, and a reading that gets KSeF's own
// answer settles it.
TEST_P(KsefCudzaOdpowiedzBezNazwy, IsTakenForNoStatusAtAll)
{
    TDocs d;
    QString text;
    d.Docs << AddFv(1, QStringLiteral("FV/79/02/2026"));
    const int fv = d.Docs[0];
    m_gateway.Plan(0);
    KsefSendFv(fv, text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    const QString row =
        QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                       "FV_KSEF_STATUS, FV_KSEF_NRKSEF) from FvKsef where FV_KSEF_IDFAKTURY=:p1");
    const QString before = Text(row, {fv});
    m_gateway.PlanKey(kStatus, 1, QStringLiteral("forged-200"), 3, GetParam().body);
    KsefCheckFvStatus(fv, text);
    QString failed;
    m_gateway.Requests(&failed);
    ASSERT_EQ(failed, kStatus);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(Text(row, {fv}), before);
    EXPECT_TRUE(text.contains(QStringLiteral("odczytaj go ponownie")));
    expectHeldProtected(d, QStringLiteral("after the answer naming nothing"));

    m_gateway.Plan(0);
    settle(TBramkaFlow::Send, d);
    expectSettled(TBramkaFlow::Send, d);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KsefCudzaOdpowiedzBezNazwy,
    ::testing::Values(
        TNamelessCase{"AcceptedUnderANumberKsefNeverGave",
                      namelessStatus(200, QStringLiteral("Sukces"), madeUpKsefNumber())},
        TNamelessCase{"RefusedAsAnInvalidFile",
                      namelessStatus(450, QStringLiteral("Błąd weryfikacji semantyki dokumentu faktury"))},
        TNamelessCase{"RefusedAsCancelled",
                      namelessStatus(550, QStringLiteral("Operacja została anulowana przez system"))}),
    [](const ::testing::TestParamInfo<TNamelessCase>& i) { return std::string(i.param.name); });
