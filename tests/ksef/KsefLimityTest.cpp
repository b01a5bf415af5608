// The service's limits against the stand-in run at production limits with a
// faster clock: the sends of one operation share one login and one online
// session, a package past the invoices one session takes goes in several
// sessions, and a refusal by the limit is waited out, not swallowed.
#include "core/Session.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"

#include <QJsonObject>

namespace {

const QString kSent = QStringLiteral("Faktura wysłana do KSeF pod Nr referenc.: ");

} // namespace

class KsefLimity : public KsefOpsTest
{
protected:
    int Numbered() const
    {
        return Int(QStringLiteral("select count(*) from FvKsef where length(FV_KSEF_NRKSEF)=35"));
    }
};

TEST_F(KsefLimity, TwoHundredSendsOfOneOperationShareOneLoginAndOneOnlineSession)
{
    // An hour of the service lasts 7.2 s: past 180 sends an hour the sends wait.
    m_stub.Config(QJsonObject{{QStringLiteral("limits"), true}, {QStringLiteral("timeScale"), 0.002}});
    QList<int> docs;
    for (int i = 0; i < 200; ++i)
        docs << AddFv(1, QStringLiteral("FV/%1/07/2026").arg(i + 1));
    OpenClient(1);
    QString text;
    for (int fv : docs) {
        KsefSendFv(fv, text);
        ASSERT_TRUE(text.startsWith(kSent)) << text.toStdString();
    }
    for (int fv : docs)
        KsefCheckFvStatus(fv, text);
    KsefCloseSession(text);
    EXPECT_EQ(text, QStringLiteral("1"));
    EXPECT_EQ(Numbered(), 200);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/auth/xades-signature")), 1);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online")), 1);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/close")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(distinct FV_KSEF_NRREFSESJI) from FvKsef")), 1);

    // A new authentication opens its own online session.
    OpenClient(1);
    KsefSendFv(AddFv(1, QStringLiteral("FV/201/07/2026")), text);
    KsefCloseSession(text);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online")), 2);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/close")), 2);
}

TEST_F(KsefLimity, PackagePastTheSessionCapGoesInSessionsAndEveryInvoiceGetsItsNumber)
{
    // KSeF takes 10,000 invoices a session; here 3, on both sides.
    m_stub.Config(QJsonObject{{QStringLiteral("sessionInvoiceCap"), 3}});
    KsefState().BatchInvoiceCap = 3;
    auto package = [&](int first, int count, const QString& name) {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << WriteKsefFvXml(AddFv(1, QStringLiteral("FV/%1/08/2026").arg(first + i)));
        const QString zip = Out() + name;
        TZipArchiver().CreateArchive(zip, files);
        return zip;
    };
    const QString name = QStringLiteral("KSeF_Fv_20260831_120000_01.zip");
    const QString zip = package(1, 7, name);
    OpenClient(1);
    QString last;
    KsefSendPackage(zip, 'F', last);
    const QStringList sessions = QString::fromUtf8(ReadBytes(zip + QStringLiteral(".sesja")))
                                     .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_EQ(sessions.last(), last);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef where KSEF_IDENTYFIKATOR='WYSYŁKA FV' and "
                                 "KSEF_PLIK=:p1 and KSEF_STATUS='Wysłano'"),
                  {name}),
              3);
    int read = 0;
    for (const QString& session : sessions) {
        QString text;
        KsefReadSessionStatuses(session, 'F', text);
        read += text.toInt();
    }
    EXPECT_EQ(read, 7);
    EXPECT_EQ(Numbered(), 7);

    // Past the cap in one session KSeF takes none of it.
    KsefState().BatchInvoiceCap = 10000;
    QString whole, text;
    KsefSendPackage(package(11, 4, QStringLiteral("KSeF_Fv_20260831_130000_01.zip")), 'F', whole);
    KsefReadSessionStatuses(whole, 'F', text);
    EXPECT_EQ(text, QStringLiteral("0"));
    EXPECT_EQ(Numbered(), 7);
}

TEST_F(KsefLimity, EndingRefusedByTheLimitIsWaitedOutNotSwallowed)
{
    OpenClient(1);
    // Each try of the client gives up after one pause; the ending tries again.
    KsefState().Http->SetRetryBudget(1, 1);
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/auth/sessions/current")},
                             {QStringLiteral("method"), QStringLiteral("DELETE")},
                             {QStringLiteral("count"), 3},
                             {QStringLiteral("status"), 429},
                             {QStringLiteral("retryAfter"), 1},
                             {QStringLiteral("body"), QStringLiteral("{\"status\":429}")}});
    QString text;
    KsefCloseSession(text);
    EXPECT_EQ(text, QStringLiteral("1"));
    EXPECT_EQ(m_stub.Count(QStringLiteral("DELETE /v2/auth/sessions/current")), 4);

    // Refused past every try: the operator hears it.
    KsefOpenSession(text);
    KsefState().Waits.CloseAttempts = 2;
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/auth/sessions/current")},
                             {QStringLiteral("method"), QStringLiteral("DELETE")},
                             {QStringLiteral("count"), 10},
                             {QStringLiteral("status"), 429},
                             {QStringLiteral("retryAfter"), 1},
                             {QStringLiteral("body"), QStringLiteral("{\"status\":429}")}});
    EXPECT_THROW(KsefCloseSession(text), EKsefError);
}
