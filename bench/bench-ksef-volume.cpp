// KSeF at an ISP's volume against the local stand-in at the service's
// production limits, its clock faster by --scale (an hour of 3600 s lasts
// 3600 * scale s; default 0.015, 54 s: with a faster clock the stand-in's own
// time per query over 30,000 invoices outlasts the hour's share of a query,
// and no run reaches the hour's limit):
//   received: 30,000 invoices received by the office (beside a quarter as
//     many of its own sales, which stay on the service) fetched by
//     "Pobierz" in as many runs as the hour's twenty queries need, each run
//     stopping at the limit with its message and the next going on from
//     there; then one more run, which must fetch nothing twice;
//   batch: 25,000 invoices in one package, sent in sessions of at most
//     10,000, their statuses read until every invoice has its KSeF number;
//   online: 200 single sends of one operation under one login.
// Runs on the test database server (ORLIX_TEST_SOCKET ...) through the KSeF
// tests' fixture; prints "name: value" lines. Options after the fixture's
// own: --received N --batch N --sends N --scale S --only received|batch|online.
#include "bench/common/BenchSupport.h"
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/Session.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefError.h"
#include "ksef/KsefLimity.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <cstdio>

namespace {

struct TVolumeOptions
{
    int Received = 30000;
    int Batch = 25000;
    int Sends = 200;
    double Scale = 0.015;
    QString Only;
};
TVolumeOptions g_options;

const TVolumeOptions& options()
{
    return g_options;
}

// The tests' main hands the bench its own options before any test runs.
[[maybe_unused]] const bool g_optionsRead = [] {
    TestMainOwnOptions() = [](const QStringList& args) {
        TVolumeOptions& o = g_options;
        return ReadBenchArgs(
            args,
            {BenchNumber("--received", o.Received, "invoices received by the office, fetched"),
             BenchNumber("--batch", o.Batch, "invoices of the package"),
             BenchNumber("--sends", o.Sends, "single sends"),
             {QStringLiteral("--scale"), [&o](const QString& v) { o.Scale = BenchPositive(v); }, false,
              QStringLiteral("S"),
              QStringLiteral("real seconds a second of the service's clock lasts, %1 to %2 (%3)")
                  .arg(BenchPositiveMin)
                  .arg(BenchPositiveMax)
                  .arg(o.Scale)},
             BenchText("--only", o.Only, "received|batch|online", "only this part")},
            [&o] {
                return o.Received > 0 && o.Batch > 0 && o.Sends > 0 && o.Scale > 0 &&
                       (o.Only.isEmpty() || QStringList{QStringLiteral("received"), QStringLiteral("batch"),
                                                        QStringLiteral("online")}
                                                .contains(o.Only));
            });
    };
    return true;
}();

double seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

void print(const char* name, const QString& value)
{
    std::printf("%s: %s\n", name, qPrintable(value));
    std::fflush(stdout);
}

void print(const char* name, double value)
{
    std::printf("%s: %.2f\n", name, value);
    std::fflush(stdout);
}

void print(const char* name, qint64 value)
{
    std::printf("%s: %lld\n", name, value);
    std::fflush(stdout);
}

} // namespace

class KsefVolume : public KsefOpsTest
{
protected:
    void SetUp() override
    {
        KsefOpsTest::SetUp();
        if (HasFatalFailure()) return;
        // The stand-in and the program's own count keep the same limits on the same clock.
        m_stub.Config(QJsonObject{{QStringLiteral("limits"), true},
                                  {QStringLiteral("timeScale"), options().Scale},
                                  {QStringLiteral("permittedNips"), QJsonArray{QString::fromLatin1(kNip2)}}});
        KsefState().Waits.LimitTimeScale = options().Scale;
        KsefReceivedWaits().BetweenTypesMs = int(1000 * options().Scale);
    }
    void TearDown() override
    {
        KsefReceivedWaits() = TKsefReceivedWaits{};
        KsefOpsTest::TearDown();
    }
    // An hour of the service on the stand-in's clock, with a little to spare.
    void WaitAnHour() const { QThread::msleep(qint64(3600 * 1000 * options().Scale) + 300); }
    qint64 Rows() const { return Int(QStringLiteral("select count(*) from FvKsefPobrane")); }
    qint64 Numbered() const
    {
        return Int(QStringLiteral("select count(*) from FvKsef where length(FV_KSEF_NRKSEF)=35"));
    }
    // Count copies of the template invoice, numbered Prefix/1.. (FV_INDEX of each).
    QList<int> CopyInvoices(int count, const QString& prefix);
    QString Fetch();
};

QList<int> KsefVolume::CopyInvoices(int count, const QString& prefix)
{
    const int first = AddFv(1, prefix + QStringLiteral("/1"));
    auto columns = [&](const char* table, const char* skip) {
        return Text(QStringLiteral("select group_concat(column_name order by ordinal_position) from "
                                   "information_schema.columns where table_schema=database() and "
                                   "table_name=:p1 and column_name not in (%1)")
                        .arg(QLatin1String(skip)),
                    {QString::fromLatin1(table)});
    };
    const QString fv = columns("Fv", "'FV_INDEX','FV_NUMERTXT'");
    const QString lines = columns("FvPozycje", "'FVP_INDEX','FVP_INDEXFAKTURA'");
    QList<int> out{first};
    TTransactionGuard tx(S());
    for (int i = 2; i <= count; ++i) {
        S()->ExecQuery(
            QStringLiteral("insert into Fv (FV_NUMERTXT,%1) select :p1,%1 from Fv where FV_INDEX=:p2")
                .arg(fv),
            {prefix + QStringLiteral("/%1").arg(i), first});
        const int id = int(S()->LastInsertId());
        S()->ExecQuery(QStringLiteral("insert into FvPozycje (FVP_INDEXFAKTURA,%1) select :p1,%1 from "
                                      "FvPozycje where FVP_INDEXFAKTURA=:p2")
                           .arg(lines),
                       {id, first});
        out << id;
    }
    tx.commit();
    return out;
}

QString KsefVolume::Fetch()
{
    TMD::ClearRecorded();
    try {
        KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks());
    } catch (const EKsefError& e) {
        return e.Message();
    }
    return Texts().join(QStringLiteral(" | "));
}

TEST_F(KsefVolume, Received)
{
    if (!options().Only.isEmpty() && options().Only != QStringLiteral("received")) GTEST_SKIP();
    // A minute's limit is waited out as the program waits up to a minute; the
    // hour's ends the run.
    KsefState().Waits.LimitMaxWaitSeconds = qMax(1, int(60 * options().Scale + 0.999));
    KsefState().Waits.RetryMaxSingleSeconds = 2;
    // The invoices the office received (subject 2) are fetched; its own sales
    // (subject 1), a quarter as many beside them on the service, are its own
    // documents and stay there.
    const int bought = options().Received;
    const int sold = options().Received / 4;
    QElapsedTimer t;
    t.start();
    // In lots of 2,000, each numbered apart: "SPR3/17" is the 17th of the third lot.
    int seeded = 0;
    int lot = 0;
    auto seed = [&](int count, const QString& prefix, const QString& seller, const QString& buyer) {
        for (int left = count; left > 0; left -= 2000)
            seeded += int(
                m_stub.SeedMany(PurchaseXml(prefix + QString::number(++lot), seller, buyer), qMin(left, 2000))
                    .size());
    };
    seed(sold, QStringLiteral("SPR"), QString::fromLatin1(kNip1), QStringLiteral("1111111111"));
    seed(bought, QStringLiteral("ZAK"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1));
    ASSERT_EQ(seeded, bought + sold);
    print("received_seeded", qint64(seeded));
    print("received_seed_s", seconds(t));

    QElapsedTimer all;
    all.start();
    int runs = 0;
    qint64 before = 0;
    bool lost = false;
    for (;;) {
        QElapsedTimer run;
        run.start();
        const QString text = Fetch();
        ++runs;
        const qint64 rows = Rows();
        lost = lost || rows < before;
        std::printf("received_run_%d: %lld rows in %.2f s, %lld stored; %s\n", runs, rows - before,
                    seconds(run), rows,
                    qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))));
        std::fflush(stdout);
        before = rows;
        if (!text.contains(QStringLiteral("limit"))) break;
        if (runs > 3 * (options().Received / 5000 + 2)) {
            ADD_FAILURE() << "the runs make no headway";
            break;
        }
        WaitAnHour();
    }
    const double fetchS = seconds(all);
    print("received_runs", qint64(runs));
    print("received_rows", Rows());
    print("received_distinct_numbers",
          qint64(Int(QStringLiteral("select count(distinct FV_NRKSEF) from FvKsefPobrane"))));
    print("received_lost_a_stored_page", lost ? QStringLiteral("yes") : QStringLiteral("no"));
    print("received_metadata_queries",
          qint64(m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata"))));
    print("received_total_s", fetchS);
    print("received_service_hours", fetchS / (3600 * options().Scale));
    const qint64 ownFetched =
        Int(QStringLiteral("select count(*) from FvKsefPobrane where FV_NUMERTXT like 'SPR%'"));
    print("received_own_sales_left", qint64(sold));
    print("received_own_sales_fetched", ownFetched);
    EXPECT_EQ(ownFetched, 0);
    EXPECT_EQ(Rows(), options().Received);
    // Past the hour's budget of queries a run must stop at the limit; within it one run fetches all.
    const int hourBudget = KsefLimitFor("POST", QStringLiteral("/invoices/query/metadata"))->PerHour;
    if (m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata")) > hourBudget) {
        EXPECT_GE(runs, 2) << "no run reached the hour's limit: a slower clock (--scale) is needed";
    }

    // The same day once more: nothing twice.
    WaitAnHour();
    const int queries = m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata"));
    QElapsedTimer again;
    again.start();
    const QString text = Fetch();
    print("received_second_run", text);
    print("received_second_run_s", seconds(again));
    print("received_second_run_queries",
          qint64(m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata")) - queries));
    print("received_rows_after_second_run", Rows());
    EXPECT_EQ(text, QStringLiteral("Pobranych faktur: 0"));
}

TEST_F(KsefVolume, Batch)
{
    if (!options().Only.isEmpty() && options().Only != QStringLiteral("batch")) GTEST_SKIP();
    QElapsedTimer t;
    t.start();
    const QList<int> docs = CopyInvoices(options().Batch, QStringLiteral("FV/08/2026"));
    print("batch_invoices", qint64(docs.size()));
    print("batch_rows_s", seconds(t));
    t.restart();
    QStringList files;
    for (int fv : docs)
        files << WriteKsefFvXml(fv);
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20260831_120000_01.zip");
    TZipArchiver().CreateArchive(zip, files);
    print("batch_xml_and_zip_s", seconds(t));
    print("batch_zip_bytes", qint64(QFileInfo(zip).size()));

    OpenClient(1);
    t.restart();
    QString last;
    KsefSendPackage(zip, 'F', last);
    const QStringList sessions = QString::fromUtf8(ReadBytes(zip + QStringLiteral(".sesja")))
                                     .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    print("batch_send_s", seconds(t));
    print("batch_sessions", qint64(sessions.size()));
    t.restart();
    int read = 0;
    for (const QString& session : sessions) {
        QString text;
        KsefReadSessionStatuses(session, 'F', text);
        read += text.toInt();
    }
    print("batch_statuses_s", seconds(t));
    print("batch_statuses_read", qint64(read));
    print("batch_numbered", Numbered());
    QString text;
    KsefCloseSession(text);
    EXPECT_EQ(sessions.size(), (options().Batch + 9999) / 10000);
    EXPECT_EQ(Numbered(), options().Batch);
}

TEST_F(KsefVolume, Online)
{
    if (!options().Only.isEmpty() && options().Only != QStringLiteral("online")) GTEST_SKIP();
    // The sends past the hour's 180 wait for the window (scaled).
    KsefState().Waits.LimitMaxWaitSeconds = int(3600 * options().Scale) + 5;
    const QList<int> docs = CopyInvoices(options().Sends, QStringLiteral("FV/07/2026"));
    QElapsedTimer t;
    t.start();
    OpenClient(1);
    QString text;
    int sent = 0;
    for (int fv : docs) {
        KsefSendFv(fv, text);
        if (text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) ++sent;
    }
    const double sendS = seconds(t);
    for (int fv : docs)
        KsefCheckFvStatus(fv, text);
    KsefCloseSession(text);
    const double allS = seconds(t);
    print("online_sent", qint64(sent));
    print("online_numbered", Numbered());
    print("online_logins", qint64(m_stub.Count(QStringLiteral("POST /v2/auth/xades-signature"))));
    print("online_session_opens", qint64(m_stub.Count(QStringLiteral("POST /v2/sessions/online"))));
    print("online_session_closes",
          qint64(m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/close"))));
    print("online_auth_ends", qint64(m_stub.Count(QStringLiteral("DELETE /v2/auth/sessions/current"))));
    print("online_send_s", sendS);
    print("online_send_service_minutes", sendS / (60 * options().Scale));
    print("online_with_statuses_s", allS);
    EXPECT_EQ(sent, options().Sends);
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online")), 1);
}
