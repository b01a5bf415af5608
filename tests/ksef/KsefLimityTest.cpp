// The service's limits against the stand-in run at production limits with a
// faster clock: the sends of one operation share one login and one online
// session, a package past the invoices one session takes goes in several
// sessions, and a refusal by the limit is waited out, not swallowed. The
// program's own count of the limits, shared by the workstations of one
// company through the database, waits for a window or refuses in time.
#include "ksef/KsefLimity.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/RunLocks.h"
#include "core/Session.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefWsad.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <atomic>
#include <thread>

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

TEST_F(KsefLimity, TheWindowsSendOfASplitPackageNamesTheRowOfEverySession)
{
    m_stub.Config(QJsonObject{{QStringLiteral("sessionInvoiceCap"), 3}});
    KsefState().BatchInvoiceCap = 3;
    const TKsefBatchWaits waits = KsefBatchWaits();
    KsefBatchWaits() = TKsefBatchWaits{0, 0};
    QStringList files;
    for (int i = 1; i <= 7; ++i)
        files << WriteKsefFvXml(AddFv(1, QStringLiteral("FV/%1/09/2026").arg(i)));
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20260930_120000_01.zip");
    TZipArchiver().CreateArchive(zip, files);
    TOperatorCallbacks op;
    op.message = [](const QString&, unsigned char, TMsgDlgButtons) { return int(mrYes); };
    const TKsefSendOutcome out = KsefSendPackageFile(zip, op);
    KsefState().BatchInvoiceCap = 10000;
    KsefBatchWaits() = waits;
    // "Check the status at once" reads them all, not only the last session's one invoice.
    ASSERT_EQ(out.LogIndexes.size(), 3);
    EXPECT_EQ(out.LogIndexes.last(), out.LogIndex);
    for (int row : out.LogIndexes)
        EXPECT_TRUE(KsefReadLogRowStatuses(row, op));
    EXPECT_EQ(Numbered(), 7);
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

// The hour's limit of authentication ends used up: the receipt KSeF gave is
// stored and logged, the ending is not tried again at once (the block lasts
// longer than any wait), and the operator hears until when.
TEST_F(KsefLimity, ReceiptIsKeptWhenTheEndingIsBlockedForLong)
{
    const int fv = AddFv(1, QStringLiteral("FV/1/11/2026"));
    OpenClient(1);
    QString text;
    KsefInSession([&] { KsefSendFv(fv, text); });
    ASSERT_TRUE(text.startsWith(kSent)) << text.toStdString();
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/auth/sessions/current")},
                             {QStringLiteral("method"), QStringLiteral("DELETE")},
                             {QStringLiteral("count"), 10},
                             {QStringLiteral("status"), 429},
                             {QStringLiteral("retryAfter"), 3600},
                             {QStringLiteral("body"), QStringLiteral("{\"status\":429}")}});
    const int endsBefore = m_stub.Count(QStringLiteral("DELETE /v2/auth/sessions/current"));
    text.clear();
    try {
        KsefGetFvUpo(fv, text);
        ADD_FAILURE() << "the blocked ending was swallowed";
    } catch (const EKsefError& e) {
        EXPECT_EQ(e.HttpStatus(), 429);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ponów za 3600 s"))) << e.Message().toStdString();
    }
    EXPECT_EQ(m_stub.Count(QStringLiteral("DELETE /v2/auth/sessions/current")), endsBefore + 1);
    EXPECT_EQ(text, QStringLiteral("Zapisano UPO: ") + Out() + QStringLiteral("UPO_KSeF_FFV_1_11_2026.xml"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef where KSEF_IDENTYFIKATOR='UPO'")), 1);
}

// The hour's limit of ends used up after a package went, its statuses were
// read, an invoice or the received ones were fetched: the operator hears what
// was done, the rows are there to show, and then until when KSeF refuses. No
// status reading is offered at once: its authentication's end would be
// refused again.
TEST_F(KsefLimity, WhatAnOperationDidIsToldWhenItsEndingIsBlocked)
{
    const TKsefBatchWaits waits = KsefBatchWaits();
    KsefBatchWaits() = TKsefBatchWaits{0, 0};
    const auto restore = qScopeGuard([&] { KsefBatchWaits() = waits; });
    QStringList files;
    for (int i = 1; i <= 2; ++i)
        files << WriteKsefFvXml(AddFv(1, QStringLiteral("FV/%1/12/2026").arg(i)));
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20261231_120000_01.zip");
    TZipArchiver().CreateArchive(zip, files);
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/auth/sessions/current")},
                             {QStringLiteral("method"), QStringLiteral("DELETE")},
                             {QStringLiteral("count"), 100},
                             {QStringLiteral("status"), 429},
                             {QStringLiteral("retryAfter"), 3600},
                             {QStringLiteral("body"), QStringLiteral("{\"status\":429}")}});
    QStringList told, warned;
    TOperatorCallbacks op;
    op.message = [&](const QString& text, unsigned char kind, TMsgDlgButtons) {
        (kind == mtWarning ? warned : told) << text;
        return int(mrYes);
    };
    auto expectEndRefused = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(warned.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(warned[0].contains(QStringLiteral("zakończenie sesji nie powiodło się")) &&
                    warned[0].contains(QStringLiteral("ponów za 3600 s")))
            << warned[0].toStdString();
        told.clear();
        warned.clear();
    };

    TKsefSendOutcome out;
    ASSERT_NO_THROW(out = KsefSendPackageFile(zip, op));
    EXPECT_NE(out.LogIndex, 0);
    EXPECT_FALSE(out.CheckStatus);
    EXPECT_EQ(told, QStringList{QStringLiteral("Paczka faktur wysłana poprawnie do KSeF.")});
    expectEndRefused("package sent");

    bool read = false;
    ASSERT_NO_THROW(read = KsefReadLogRowStatuses(out.LogIndex, op));
    EXPECT_TRUE(read);
    EXPECT_EQ(told, QStringList{QStringLiteral("Ilość pobranych statusów dokumentów: 2")});
    EXPECT_EQ(Numbered(), 2);
    expectEndRefused("statuses read");

    const QString number = Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef limit 1"));
    int fetched = 0;
    ASSERT_NO_THROW(fetched = KsefFetchInvoiceToLog(number, op));
    EXPECT_EQ(fetched, Int(QStringLiteral("select max(KSEF_INDEX) from Ksef where KSEF_IDENTYFIKATOR='FV'")));
    EXPECT_NE(fetched, 0);
    EXPECT_TRUE(told.isEmpty()) << told.join(QStringLiteral(" | ")).toStdString();
    expectEndRefused("invoice fetched");

    bool synced = false;
    ASSERT_NO_THROW(synced = KsefFetchReceived(1, QDateTime::currentDateTime(), op));
    EXPECT_TRUE(synced);
    EXPECT_EQ(told.size(), 1);
    expectEndRefused("received invoices fetched");

    // The official page of an invoice: fetched before the end was refused, so it is shown.
    QString result;
    const QString page = KsefInvoicePage(1, number, result);
    EXPECT_TRUE(!page.isEmpty() && QFileInfo(page).isFile()) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("zakończenie sesji nie powiodło się")) &&
                result.contains(QStringLiteral("ponów za 3600 s")))
        << result.toStdString();
}

TEST(KsefLimityKlasy, RequestsCountInTheClassesOfTheServicesTable)
{
    struct Case
    {
        const char* method;
        const char* path;
        const char* limit; // nullptr: not counted per company
    };
    const Case cases[] = {
        {"POST", "/sessions/online", "sesja-online"},
        {"POST", "/sessions/online/R1/close", "sesja-online"},
        {"POST", "/sessions/online/R1/invoices", "wysylka"},
        {"POST", "/sessions/batch/R1/close", "sesja-wsadowa"},
        {"GET", "/sessions/R1/invoices/I1/upo", "sesja-inne"},
        {"GET", "/sessions/R1/invoices/failed", "faktury-sesji"},
        {"GET", "/sessions/R1/invoices/I1", "status-faktury"},
        {"GET", "/sessions/R1/invoices?pageSize=1000", "faktury-sesji"},
        {"GET", "/sessions?pageSize=10", "lista-sesji"},
        {"GET", "/sessions/R1", "sesja-inne"},
        {"POST", "/invoices/query/metadata?sortOrder=Asc&pageOffset=0&pageSize=250", "zapytanie-faktury"},
        {"POST", "/invoices/exports", "zapytanie-faktury"},
        {"GET", "/invoices/exports/E1", "status-eksportu"},
        {"GET", "/invoices/ksef/9999999999-20260101-0100001AF629-00", "pobranie-faktury"},
        {"DELETE", "/auth/sessions/current", "inne"},
        {"POST", "/auth/challenge", nullptr},
        {"POST", "/auth/token/redeem", nullptr},
        {"GET", "/auth/A1", nullptr},
    };
    for (const Case& c : cases) {
        const TKsefLimit* limit = KsefLimitFor(c.method, QString::fromLatin1(c.path));
        EXPECT_EQ(limit ? QString::fromLatin1(limit->Name) : QString(),
                  c.limit ? QString::fromLatin1(c.limit) : QString())
            << c.method << ' ' << c.path;
    }
}

TEST_F(KsefLimity, WorkstationsOfOneCompanyShareTheHoursQueriesThroughTheDatabase)
{
    // An hour lasts 36 s; a wait of more than 5 s is refused.
    KsefState().Waits.LimitTimeScale = 0.01;
    KsefState().Waits.LimitMaxWaitSeconds = 5;
    // Another workstation of the office spent company 1's twenty queries of the hour.
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    for (int i = 0; i < 20; ++i)
        KsefPaceRequest(other.session.get(), QString::fromLatin1(kNip1), "POST",
                        QStringLiteral("/invoices/exports"));

    // "Pobierz" here asks KSeF nothing: it stops at once, naming the minute to go on.
    TMD::ClearRecorded();
    EXPECT_TRUE(KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks()));
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().contains(QStringLiteral("przekroczono limit zapytań")))
        << texts.first().toStdString();
    EXPECT_TRUE(texts.first().contains(
        QRegularExpression(QStringLiteral("wznowić o \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"))))
        << texts.first().toStdString();
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata")), 0);

    // Company 2 has a budget of its own.
    EXPECT_NO_THROW(KsefPaceRequest(other.session.get(), QString::fromLatin1(kNip2), "POST",
                                    QStringLiteral("/invoices/query/metadata")));
}

TEST_F(KsefLimity, WorkstationsAtOnceNeverPassAWindowTogether)
{
    // Windows ten times the service's (ten requests in ten seconds), nothing waited for.
    KsefState().Waits.LimitTimeScale = 10;
    KsefState().Waits.LimitMaxWaitSeconds = 0;
    std::vector<std::unique_ptr<TOtherWorkstation>> stations;
    for (int i = 0; i < 4; ++i)
        stations.push_back(
            std::make_unique<TOtherWorkstation>(QStringLiteral("ws%1").arg(i + 2), DatabaseName()));
    std::atomic<int> sent{0};
    std::atomic<int> refused{0};
    std::atomic<bool> go{false};
    auto station = [&](TDedicatedSession* s) {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 10; ++i) {
            try {
                KsefPaceRequest(s, QString::fromLatin1(kNip1), "DELETE",
                                QStringLiteral("/auth/sessions/current"));
                ++sent;
            } catch (const EKsefError& e) {
                if (e.HttpStatus() == 429 && e.RetryAfterSeconds() > 0) ++refused;
            }
        }
    };
    std::vector<std::thread> threads;
    for (const auto& w : stations)
        threads.emplace_back(station, w->session.get());
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(sent, 10);
    EXPECT_EQ(refused, 30);
}

TEST_F(KsefLimity, RequestPastTheMinutesLimitWaitsForItsPlace)
{
    // A minute lasts 0.6 s: the thirty-first send waits until the first leaves the window.
    KsefState().Waits.LimitTimeScale = 0.01;
    QElapsedTimer watch;
    watch.start();
    for (int i = 0; i < 31; ++i)
        KsefPaceRequest(GlobalSession(), QString::fromLatin1(kNip1), "POST",
                        QStringLiteral("/sessions/online/R1/invoices"));
    EXPECT_GE(watch.elapsed(), 550);
}

TEST_F(KsefLimity, RetryAfterPastTheWaitHoldsTheClassForEveryWorkstation)
{
    // The service refuses the first query for ten minutes, longer than the program waits.
    KsefState().Waits.LimitTimeScale = 1;
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices/query/metadata")},
                             {QStringLiteral("method"), QStringLiteral("POST")},
                             {QStringLiteral("count"), 1},
                             {QStringLiteral("status"), 429},
                             {QStringLiteral("retryAfter"), 600},
                             {QStringLiteral("body"), QStringLiteral("{\"status\":429}")}});
    auto fetch = [&] {
        TMD::ClearRecorded();
        EXPECT_TRUE(KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks()));
        return Texts().join(QLatin1Char('|'));
    };
    const QString first = fetch();
    EXPECT_TRUE(first.contains(QStringLiteral("przekroczono limit zapytań"))) << first.toStdString();
    // Neither the next "Pobierz" nor another workstation asks before the ten minutes are over.
    const QString second = fetch();
    EXPECT_TRUE(second.contains(QStringLiteral("przekroczono limit zapytań"))) << second.toStdString();
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata")), 1);
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    EXPECT_THROW(KsefPaceRequest(other.session.get(), QString::fromLatin1(kNip1), "POST",
                                 QStringLiteral("/invoices/exports")),
                 EKsefError);
}

TEST_F(KsefLimity, RequestsAreCountedForEveryWorkstationAlsoInsideATransactionThatIsTakenBack)
{
    KsefState().Waits.LimitTimeScale = 1;
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    const QString counted = QStringLiteral("select count(*) from KsefLimity where KSL_NIP=:p1");
    {
        // A caller's transaction around the requests: the count must not wait for it.
        TTransactionGuard tx(GlobalSession());
        KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks());
        ASSERT_GT(m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata")), 0);
        EXPECT_GT(other.session->GetQueryValueAsInteger(counted, {QString::fromLatin1(kNip1)}), 0);
        tx.rollback();
    }
    // The requests went out: taking the transaction back does not take back their count.
    EXPECT_GT(other.session->GetQueryValueAsInteger(counted, {QString::fromLatin1(kNip1)}), 0);
}

// The counts are the database's, so is their lock: a workstation of another
// database on the same server counting the same NIP never holds this one up,
// while one of this database does.
TEST_F(KsefLimity, TheCountersLockIsTheDatabasesOwn)
{
    KsefState().Waits.LimitTimeScale = 0.01;
    const QString nip = QString::fromLatin1(kNip1);
    const QString otherDb = DatabaseName() + QStringLiteral("_inna");
    S()->ExecQuery(QStringLiteral("create database `%1`").arg(otherDb));
    const auto drop = qScopeGuard([&] { S()->ExecQuery(QStringLiteral("drop database `%1`").arg(otherDb)); });
    {
        TOtherWorkstation elsewhere(QStringLiteral("ws-inna"), otherDb);
        const QString name = DatabaseLockPrefix(elsewhere.session.get()) + QStringLiteral(".ksef.") + nip;
        ASSERT_EQ(
            elsewhere.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {name}), 1);
        ASSERT_EQ(elsewhere.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"),
                                                            {QStringLiteral("KsefLimity_") + nip}),
                  1);
        QElapsedTimer took;
        took.start();
        EXPECT_NO_THROW(KsefPaceRequest(S(), nip, "POST", QStringLiteral("/invoices/exports")));
        EXPECT_LT(took.elapsed(), 5000);
    }
    TOtherWorkstation here(QStringLiteral("ws2"), DatabaseName());
    const QString name = DatabaseLockPrefix(S()) + QStringLiteral(".ksef.") + nip;
    ASSERT_EQ(here.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 0)"), {name}), 1);
    EXPECT_THROW(KsefPaceRequest(S(), nip, "POST", QStringLiteral("/invoices/exports")), EKsefError);
}
