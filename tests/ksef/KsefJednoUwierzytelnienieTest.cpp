// A run of KSeF operations signs in once per company: its sessions share the
// tokens, the run ends each authentication once, also when it throws, and
// never lends one company's tokens to another.
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefWsad.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QThread>
#include <optional>
#include <stdexcept>

namespace {

const QString kRunSent = QStringLiteral("Faktura wysłana do KSeF pod Nr referenc.: ");
const QString kRunSignIns = QStringLiteral("POST /v2/auth/xades-signature");
const QString kRunEnds = QStringLiteral("DELETE /v2/auth/sessions/current");

} // namespace

class KsefJednoUwierzytelnienie : public KsefOpsTest
{
protected:
    QString Number(int fv) const
    {
        return Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
    }
    // A send and its status in a session of the company's client, as the document menu makes them.
    void SendAndCheck(int company, int fv)
    {
        QString text;
        KsefInit(1, company, text);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Wersja: "))) << text.toStdString();
        KsefInSession([&] {
            KsefSendFv(fv, text);
            ASSERT_TRUE(text.startsWith(kRunSent)) << text.toStdString();
            KsefCheckFvStatus(fv, text);
        });
    }
    void Check(int company, int fv)
    {
        QString text;
        KsefInit(1, company, text);
        KsefInSession([&] { KsefCheckFvStatus(fv, text); });
    }
};

TEST_F(KsefJednoUwierzytelnienie, RunOfOneCompanySignsInOnceAndEndsOnce)
{
    const TKsefBatchWaits waits = KsefBatchWaits();
    KsefBatchWaits() = TKsefBatchWaits{0, 0};
    const auto restore = qScopeGuard([&] { KsefBatchWaits() = waits; });
    const int single = AddFv(1, QStringLiteral("FV/1/03/2026"));
    QStringList files;
    QList<int> packed;
    for (int i = 2; i <= 3; ++i) {
        packed << AddFv(1, QStringLiteral("FV/%1/03/2026").arg(i));
        files << WriteKsefFvXml(packed.last());
    }
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20260331_120000_01.zip");
    TZipArchiver().CreateArchive(zip, files);
    TOperatorCallbacks op;
    op.message = [](const QString&, unsigned char, TMsgDlgButtons) { return int(mrYes); };
    {
        const TKsefSignInRun run;
        SendAndCheck(1, single);
        const TKsefSendOutcome out = KsefSendPackageFile(zip, op);
        ASSERT_NE(out.LogIndex, 0);
        EXPECT_TRUE(out.CheckStatus);
        EXPECT_TRUE(KsefReadLogRowStatuses(out.LogIndex, op));
        Check(1, single);
        QString text;
        KsefGetFvUpo(single, text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Zapisano UPO: "))) << text.toStdString();
        EXPECT_EQ(m_stub.Count(kRunSignIns), 1);
        EXPECT_EQ(m_stub.Count(kRunEnds), 0);
    }
    EXPECT_EQ(m_stub.Count(kRunSignIns), 1);
    EXPECT_EQ(m_stub.Count(kRunEnds), 1);
    for (int fv : QList<int>{single} + packed)
        EXPECT_TRUE(Number(fv).startsWith(QLatin1String(kNip1))) << fv;
    // The run's tokens went with it: the next operation signs in and ends on its own.
    Check(1, single);
    EXPECT_EQ(m_stub.Count(kRunSignIns), 2);
    EXPECT_EQ(m_stub.Count(kRunEnds), 2);
}

TEST_F(KsefJednoUwierzytelnienie, CompaniesTakingTurnsInOneRunSignInOnceEach)
{
    const int a1 = AddFv(1, QStringLiteral("FV/1/04/2026"));
    const int b1 = AddFv(2, QStringLiteral("FV/1/04/2026/B"));
    const int a2 = AddFv(1, QStringLiteral("FV/2/04/2026"));
    const int b2 = AddFv(2, QStringLiteral("FV/2/04/2026/B"));
    {
        const TKsefSignInRun run;
        SendAndCheck(1, a1);
        SendAndCheck(2, b1);
        SendAndCheck(1, a2);
        SendAndCheck(2, b2);
        // A run inside the run leaves the ending to the outer one.
        {
            const TKsefSignInRun inner;
            Check(1, a1);
        }
        EXPECT_EQ(m_stub.Count(kRunEnds), 0);
    }
    EXPECT_EQ(m_stub.Count(kRunSignIns), 2);
    EXPECT_EQ(m_stub.Count(kRunEnds), 2);
    // Each company's invoices went in its own context, never on the other's tokens.
    for (int fv : {a1, a2})
        EXPECT_TRUE(Number(fv).startsWith(QLatin1String(kNip1))) << Number(fv).toStdString();
    for (int fv : {b1, b2})
        EXPECT_TRUE(Number(fv).startsWith(QLatin1String(kNip2))) << Number(fv).toStdString();
}

// A request KSeF refused with 401 was not taken: after the refresh it goes
// once more, and the invoice is in KSeF once.
TEST_F(KsefJednoUwierzytelnienie, AccessTokenRefusedMidRunIsRefreshedAndTheSendRepeatedOnce)
{
    const int first = AddFv(1, QStringLiteral("FV/1/05/2026"));
    const int second = AddFv(1, QStringLiteral("FV/2/05/2026"));
    const QString invoices = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    {
        const TKsefSignInRun run;
        SendAndCheck(1, first);
        m_stub.Fault(QJsonObject{
            {QStringLiteral("match"), QStringLiteral("/invoices")},
            {QStringLiteral("method"), QStringLiteral("POST")},
            {QStringLiteral("status"), 401},
            {QStringLiteral("contentType"), QStringLiteral("application/problem+json")},
            {QStringLiteral("body"),
             QStringLiteral(R"({"title":"Unauthorized","status":401,"detail":"Token wygasł."})")}});
        SendAndCheck(1, second);
    }
    EXPECT_EQ(m_stub.Count(kRunSignIns), 1);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/auth/token/refresh")), 1);
    EXPECT_EQ(m_stub.Count(invoices), 3); // the refused one repeated once
    EXPECT_EQ(m_stub.Held().size(), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef where length(FV_KSEF_NRKSEF)=35")), 2);
    EXPECT_EQ(m_stub.Count(kRunEnds), 1);
}

// Tokens KSeF refuses even after the refresh are of no use: the run gives
// them up and its next session signs in again.
TEST_F(KsefJednoUwierzytelnienie, TokensRefusedPastTheRefreshMakeTheNextSessionSignInAgain)
{
    const int first = AddFv(1, QStringLiteral("FV/1/06/2026"));
    {
        const TKsefSignInRun run;
        SendAndCheck(1, first);
        const QString session = Text(
            QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {first});
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/sessions/")},
                                 {QStringLiteral("method"), QStringLiteral("GET")},
                                 {QStringLiteral("count"), 2},
                                 {QStringLiteral("status"), 401},
                                 {QStringLiteral("body"), QStringLiteral(R"({"status":401})")}});
        QString text;
        KsefInit(1, 1, text);
        EXPECT_THROW(KsefInSession([&] { KsefCheckSession(session, text); }), EKsefError);
        EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/auth/token/refresh")), 1);
        // Given up by the run, it is ended on the way out of its session, as outside a run.
        EXPECT_EQ(m_stub.Count(kRunEnds), 1);
        KsefInit(1, 1, text);
        KsefInSession([&] { KsefCheckSession(session, text); });
        EXPECT_EQ(m_stub.Count(kRunSignIns), 2);
    }
    EXPECT_EQ(m_stub.Count(kRunEnds), 2);
}

TEST_F(KsefJednoUwierzytelnienie, RunThatThrowsStillEndsItsAuthentication)
{
    const int fv = AddFv(1, QStringLiteral("FV/1/07/2026"));
    const struct
    {
        const char* name;
        bool insideSession;
    } cases[] = {{"thrown by the work of a session", true}, {"thrown between sessions", false}};
    int ends = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runThatThrows = [&] {
            const TKsefSignInRun run;
            QString text;
            KsefInit(1, 1, text);
            KsefInSession([&] {
                KsefCheckFvStatus(fv, text);
                if (c.insideSession) throw std::runtime_error("przerwano");
            });
            throw std::runtime_error("przerwano");
        };
        EXPECT_THROW(runThatThrows(), std::runtime_error);
        EXPECT_EQ(m_stub.Count(kRunEnds), ++ends);
    }
}

// An ending KSeF's limit refuses is told once the run is over, not swallowed.
TEST_F(KsefJednoUwierzytelnienie, EndingRefusedByTheLimitIsToldWhenTheRunEnds)
{
    const int fv = AddFv(1, QStringLiteral("FV/1/08/2026"));
    QStringList told;
    {
        const TKsefSignInRun run([&](const QString& refused) { told << refused; });
        SendAndCheck(1, fv);
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/auth/sessions/current")},
                                 {QStringLiteral("method"), QStringLiteral("DELETE")},
                                 {QStringLiteral("count"), 10},
                                 {QStringLiteral("status"), 429},
                                 {QStringLiteral("retryAfter"), 3600},
                                 {QStringLiteral("body"), QStringLiteral("{\"status\":429}")}});
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("zakończenie sesji nie powiodło się")) &&
                told[0].contains(QStringLiteral("ponów za 3600 s")))
        << told[0].toStdString();
    EXPECT_EQ(m_stub.Count(kRunEnds), 1);
}

// The run's ending revokes what it signed in, also when its access token ran
// out while the run went on: left, the refresh token would keep the sign-in
// usable for days. So does a session's own ending outside a run.
TEST_F(KsefJednoUwierzytelnienie, RunEndsItsSignInAlsoAfterItsAccessTokenRanOut)
{
    const struct
    {
        const char* name;
        bool inRun;
        int accessTtl; // seconds
        int waitMs;    // at the end of the session's work
    } cases[] = {{"run, access token still valid", true, 600, 0},
                 {"run, access token ran out", true, 2, 3000},
                 {"session outside a run outlasting its access token", false, 2, 3000}};
    const int fv = AddFv(1, QStringLiteral("FV/1/09/2026"));
    int ends = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_stub.Config(QJsonObject{{QStringLiteral("accessTtl"), c.accessTtl}});
        QString refresh;
        {
            std::optional<TKsefSignInRun> run;
            if (c.inRun) run.emplace();
            QString text;
            KsefInit(1, 1, text);
            KsefInSession([&] {
                KsefCheckFvStatus(fv, text);
                refresh = KsefState().Client->Tokens().RefreshToken.Token;
                QThread::msleep(c.waitMs);
            });
        }
        EXPECT_EQ(m_stub.Count(kRunEnds), ++ends);
        ASSERT_FALSE(refresh.isEmpty());
        const TKsefHttpResponse r = TKsefHttpClient().Send(
            QStringLiteral("Odświeżenie"), "POST", m_stub.BaseUrl() + QStringLiteral("/auth/token/refresh"),
            {{QByteArrayLiteral("Authorization"), "Bearer " + refresh.toUtf8()}});
        EXPECT_EQ(r.Status, 401) << "the sign-in was left open: " << r.Body.toStdString();
    }
}

// A company's NIP changed on another desk while the run goes on: once the
// workstation reads the company again, its sends sign in under the NIP it has
// now, never go on the tokens of the old one.
TEST_F(KsefJednoUwierzytelnienie, NipChangedMidRunSignsInUnderTheNewNip)
{
    const QString newNip = QStringLiteral("5260250274");
    m_stub.Config(
        QJsonObject{{QStringLiteral("permittedNips"), QJsonArray{QString::fromLatin1(kNip2), newNip}}});
    const int before = AddFv(2, QStringLiteral("FV/1/10/2026/B"));
    const int between = AddFv(1, QStringLiteral("FV/1/10/2026"));
    const int after = AddFv(2, QStringLiteral("FV/2/10/2026/B"));
    {
        const TKsefSignInRun run;
        SendAndCheck(2, before);
        S()->ExecQuery(QStringLiteral("update Podmioty set P_NIP=:p1 where P_INDEX=2"), {newNip});
        SendAndCheck(1, between);
        SendAndCheck(2, after);
    }
    EXPECT_TRUE(Number(before).startsWith(QLatin1String(kNip2))) << Number(before).toStdString();
    EXPECT_TRUE(Number(between).startsWith(QLatin1String(kNip1))) << Number(between).toStdString();
    EXPECT_TRUE(Number(after).startsWith(newNip)) << Number(after).toStdString();
    EXPECT_EQ(m_stub.Count(kRunSignIns), 3);
    EXPECT_EQ(m_stub.Count(kRunEnds), 3);
}

// An invoice registered offline between two sends of the run: the offline
// certificate makes its code, the online sign-in goes on after it.
TEST_F(KsefJednoUwierzytelnienie, OfflineRegistrationMidRunKeepsTheOnlineSignIn)
{
    const int first = AddFv(1, QStringLiteral("FV/1/11/2026"));
    const int offline = AddFv(1, QStringLiteral("FV/2/11/2026"));
    const int last = AddFv(1, QStringLiteral("FV/3/11/2026"));
    {
        const TKsefSignInRun run;
        SendAndCheck(1, first);
        QString text;
        KsefSendFvOffline(offline, text);
        EXPECT_EQ(text, QStringLiteral("Faktura wysłana do KSeF w trybie OFFLINE"));
        EXPECT_EQ(KsefState().Mode, 1);
        SendAndCheck(1, offline);
        SendAndCheck(1, last);
    }
    EXPECT_EQ(m_stub.Count(kRunSignIns), 1);
    EXPECT_EQ(m_stub.Count(kRunEnds), 1);
    for (int fv : {first, offline, last})
        EXPECT_TRUE(Number(fv).startsWith(QLatin1String(kNip1))) << fv;
}

// An ending the limit refuses while the run goes with an exception: the run's
// own error is what comes out, and nothing is shown over it.
TEST_F(KsefJednoUwierzytelnienie, EndingRefusedWhileTheRunThrowsLeavesTheRunsOwnError)
{
    const int fv = AddFv(1, QStringLiteral("FV/1/12/2026"));
    QStringList told;
    const auto runThatThrows = [&] {
        const TKsefSignInRun run([&](const QString& refused) { told << refused; });
        SendAndCheck(1, fv);
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/auth/sessions/current")},
                                 {QStringLiteral("method"), QStringLiteral("DELETE")},
                                 {QStringLiteral("count"), 10},
                                 {QStringLiteral("status"), 429},
                                 {QStringLiteral("retryAfter"), 3600},
                                 {QStringLiteral("body"), QStringLiteral("{\"status\":429}")}});
        throw std::runtime_error("przerwano");
    };
    EXPECT_THROW(runThatThrows(), std::runtime_error);
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m_stub.Count(kRunEnds), 1);
    EXPECT_TRUE(Number(fv).startsWith(QLatin1String(kNip1))) << Number(fv).toStdString();
}
