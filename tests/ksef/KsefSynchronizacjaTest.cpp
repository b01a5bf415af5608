// Received invoices as a synchronisation against the stand-in at production
// limits with a faster clock: a run stops at the hour's limit saying when to
// go on and keeps every page that arrived, the next run goes on where it
// stopped, and a run after the last fetches nothing twice.
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/MessageBox.h"
#include "core/SchemaSteps.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "ksef/KsefError.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefResults.h"
#include "ksef/KsefStan.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <thread>

class KsefSynchronizacja : public KsefOpsTest
{
protected:
    void SetUp() override
    {
        KsefOpsTest::SetUp();
        if (HasFatalFailure()) return;
        // Pages of ten rows: the hour's twenty queries reach 200 rows at most.
        KsefReceivedWaits() = TKsefReceivedWaits{0, 0, 1000, 10};
    }
    void TearDown() override
    {
        KsefReceivedWaits() = TKsefReceivedWaits{};
        KsefOpsTest::TearDown();
    }
    int Rows(const char* what = "*") const
    {
        return Int(QStringLiteral("select count(%1) from FvKsefPobrane").arg(QLatin1String(what)));
    }
    // "Pobierz" for company 1: its one message.
    QString Fetch()
    {
        TMD::ClearRecorded();
        try {
            EXPECT_TRUE(KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks()));
        } catch (const EKsefError& e) {
            return e.Message();
        }
        const QStringList texts = Texts();
        return texts.size() == 1 ? texts.first() : texts.join(QStringLiteral(" | "));
    }
    // The stand-in's hour (10.8 s) has gone by: its window is free again.
    static void WaitAnHour() { QThread::msleep(11000); }
};

TEST_F(KsefSynchronizacja, RunsStopAtTheLimitKeepWhatArrivedAndGoOnWhereTheyStopped)
{
    m_stub.Config(QJsonObject{{QStringLiteral("limits"), true},
                              {QStringLiteral("timeScale"), 0.003},
                              {QStringLiteral("metadataRowCap"), 50}});
    // A minute's limit is waited out; the hour's (seconds here) ends the run.
    KsefState().Waits.RetryMaxSingleSeconds = 2;
    // The company's own sales are in KSeF too: no query goes to them.
    const QByteArray sold =
        PurchaseXml(QStringLiteral("SPR"), QString::fromLatin1(kNip1), QStringLiteral("1111111111"));
    ASSERT_EQ(m_stub.SeedMany(sold, 200).size(), 200);
    const QByteArray bought =
        PurchaseXml(QStringLiteral("ZAK"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1));
    ASSERT_EQ(m_stub.SeedMany(bought, 240).size(), 240);

    static const QRegularExpression resume(QStringLiteral(
        "^Pobranych faktur: \\d+\\r\\nKSeF wstrzymał pobieranie: przekroczono limit zapytań\\. Pobieranie "
        "można wznowić o \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2} - zostanie podjęte od miejsca, w którym się "
        "zatrzymało\\.$"));
    int runs = 0;
    int before = 0;
    for (;;) {
        const QString text = Fetch();
        ++runs;
        const int rows = Rows();
        EXPECT_GE(rows, before) << "a run loses nothing stored before";
        EXPECT_EQ(Rows("distinct FV_NRKSEF"), rows);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Pobranych faktur: %1").arg(rows - before)))
            << text.toStdString();
        before = rows;
        if (!text.contains(QStringLiteral("limit"))) break;
        EXPECT_TRUE(resume.match(text).hasMatch()) << text.toStdString();
        ASSERT_LT(runs, 8) << "the runs make no headway";
        WaitAnHour();
    }
    EXPECT_GE(runs, 2);
    EXPECT_EQ(Rows(), 240);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsefPobrane where FV_NUMERTXT like 'ZAK/%'")), 240);
    EXPECT_FALSE(KsefSyncPoint(1, 1, 2).isValid()) << "own sales are not fetched";
    EXPECT_TRUE(KsefSyncPoint(1, 2, 2).isValid());

    // The same day once more: one query, nothing twice.
    WaitAnHour();
    const int queries = m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata"));
    EXPECT_EQ(Fetch(), QStringLiteral("Pobranych faktur: 0"));
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/invoices/query/metadata")) - queries, 1);
    // A new invoice arrives with the next run, alone.
    const QString fresh = m_stub.Seed(
        PurchaseXml(QStringLiteral("ZAK/NOWA"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1)));
    ASSERT_EQ(fresh.size(), 35);
    // Dates go to KSeF to the millisecond: the run starts in a later one.
    QThread::msleep(5);
    EXPECT_EQ(Fetch(), QStringLiteral("Pobranych faktur: 1"));
    EXPECT_EQ(Rows(), 241);
}

TEST_F(KsefSynchronizacja, FailedPageKeepsThePagesBeforeItAndTheNextRunGoesOn)
{
    const QByteArray bought =
        PurchaseXml(QStringLiteral("ZAK"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1));
    ASSERT_EQ(m_stub.SeedMany(bought, 35).size(), 35);
    m_stub.Fault(
        QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices/query/metadata")},
                    {QStringLiteral("method"), QStringLiteral("POST")},
                    {QStringLiteral("skip"), 2},
                    {QStringLiteral("status"), 500},
                    {QStringLiteral("body"), QStringLiteral("{\"title\":\"Internal Server Error\"}")}});
    const QString failed = Fetch();
    EXPECT_FALSE(failed.startsWith(QStringLiteral("Pobranych faktur"))) << failed.toStdString();
    EXPECT_EQ(Rows(), 20) << "the two pages that came stay";
    EXPECT_FALSE(GlobalSession()->InTransaction());
    EXPECT_EQ(Fetch(), QStringLiteral("Pobranych faktur: 15"));
    EXPECT_EQ(Rows(), 35);
}

// Two workstations fetch at once: while this one waits for KSeF's answer,
// the other stores an invoice of the same answer and commits only after this
// one has checked that the number is new. This one stores every other
// invoice once; the one the other stored is neither stored again nor counted.
TEST_F(KsefSynchronizacja, TwoWorkstationsFetchingAtOnceStoreEachInvoiceOnce)
{
    const QByteArray bought =
        PurchaseXml(QStringLiteral("ZAK"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1));
    const QStringList numbers = m_stub.SeedMany(bought, 12);
    ASSERT_EQ(numbers.size(), 12);
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices/query/metadata")},
                             {QStringLiteral("method"), QStringLiteral("POST")},
                             {QStringLiteral("pause"), 2}});
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    std::thread otherFetch([&] {
        QThread::msleep(500);
        TTransactionGuard tx(other.session.get());
        other.session->ExecQuery(
            QStringLiteral(
                "insert into FvKsefPobrane (FV_NRKSEF, FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_PODMIOT) "
                "values (:p1, 'ZAK/ws2', CURDATE(), 1)"),
            {numbers.at(5)});
        // Still open when this workstation's answer arrives and its check runs.
        QThread::msleep(2500);
        tx.commit();
    });
    const QString text = Fetch();
    otherFetch.join();
    EXPECT_EQ(text, QStringLiteral("Pobranych faktur: 11"));
    EXPECT_EQ(Rows(), 12);
    EXPECT_EQ(Rows("distinct FV_NRKSEF"), 12);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsefPobrane where FV_NRKSEF=:p1"), {numbers.at(5)}),
              1);
    EXPECT_EQ(
        Text(QStringLiteral("select FV_NUMERTXT from FvKsefPobrane where FV_NRKSEF=:p1"), {numbers.at(5)}),
        QStringLiteral("ZAK/ws2"));
}

// A database where two fetches stored copies: the upgrade keeps the oldest
// row of each number with the notes of all, logs how many went, adds the key;
// a second run changes nothing.
TEST_F(KsefSynchronizacja, UpgradeRemovesCopiesKeepingTheOldestAndAddsTheKey)
{
    S()->ExecQuery(QStringLiteral("alter table FvKsefPobrane drop index %1").arg(kReceivedNumberKey));
    const char* rows[][2] = {{"A", "pierwsza"}, {"A", "kopia 1"},  {"B", "jedyna"},
                             {"A", "kopia 2"},  {"C", "pierwsza"}, {"C", "kopia"}};
    for (const auto& r : rows)
        S()->ExecQuery(QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF, FV_UWAGI) values (:p1, :p2)"),
                       {QString::fromLatin1(r[0]), QString::fromUtf8(r[1])});
    UpgradeKsefSchema();
    EXPECT_EQ(Text(QStringLiteral("select group_concat(concat(FV_NRKSEF, ':', FV_UWAGI) order by FV_INDEX) "
                                  "from FvKsefPobrane")),
              QStringLiteral("A:pierwsza; kopia 1; kopia 2,B:jedyna,C:pierwsza; kopia"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%Usunięto powtórzone faktury pobrane z KSeF (ten sam numer KSeF): 3%")}),
              1);
    EXPECT_THROW(S()->ExecQuery(QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF) values ('B')")),
                 EDatabaseError);
    SchemaStatementLog().clear();
    UpgradeKsefSchema();
    EXPECT_FALSE(SchemaStatementLog().join(QLatin1Char('\n')).contains(QStringLiteral("FvKsefPobrane")))
        << SchemaStatementLog().join(QLatin1Char('\n')).toStdString();
}

// The office marked different copies: the row kept takes every mark and the
// notes, so an invoice marked paid on a newer copy does not show unpaid after
// the upgrade; archived holds only when every copy was archived.
TEST_F(KsefSynchronizacja, UpgradeMergesTheMarksOfCopiesIntoTheRowKept)
{
    S()->ExecQuery(QStringLiteral("alter table FvKsefPobrane drop index %1").arg(kReceivedNumberKey));
    const struct
    {
        const char* number;
        int paid, booked, cost, archived;
        const char* note;
    } rows[] = {{"A", 0, 0, 0, 1, ""},
                {"A", 1, 0, 0, 0, "zapłacono 5.03"},
                {"A", 0, 1, 1, 1, "w księgach"},
                {"A", 0, 0, 0, 1, "zapłacono 5.03"},
                {"B", 0, 0, 0, 1, "jedyna"},
                {"C", 0, 0, 0, 1, "stara"},
                {"C", 0, 0, 0, 1, ""}};
    for (const auto& r : rows)
        S()->ExecQuery(
            QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF, FV_KSEF_ZAPLACONA, "
                           "FV_KSEF_ZAKSIEGOWANA, FV_KSEF_KOSZTOWA, FV_KSEF_ARCHIWALNA, FV_UWAGI) "
                           "values (:p1, :p2, :p3, :p4, :p5, :p6)"),
            {QString::fromLatin1(r.number), r.paid, r.booked, r.cost, r.archived, QString::fromUtf8(r.note)});
    UpgradeKsefSchema();
    EXPECT_EQ(Text(QStringLiteral("select group_concat(concat_ws('|', FV_NRKSEF, FV_KSEF_ZAPLACONA, "
                                  "FV_KSEF_ZAKSIEGOWANA, FV_KSEF_KOSZTOWA, FV_KSEF_ARCHIWALNA, FV_UWAGI) "
                                  "order by FV_INDEX separator '/') from FvKsefPobrane")),
              QStringLiteral("A|1|1|1|0|zapłacono 5.03; w księgach/B|0|0|0|1|jedyna/C|0|0|0|1|stara"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%scalono oznaczenia i uwagi w 2 fakturach%")}),
              1);
}

// Notes joined past the column's 255 characters lose nothing: the row keeps
// their beginning and the event log holds them whole.
TEST_F(KsefSynchronizacja, UpgradeKeepsNotesPastTheColumnWholeInTheLog)
{
    S()->ExecQuery(QStringLiteral("alter table FvKsefPobrane drop index %1").arg(kReceivedNumberKey));
    const QString first = QString(200, QLatin1Char('a')) + QStringLiteral(" koniec pierwszej");
    const QString second = QString(200, QLatin1Char('b')) + QStringLiteral(" koniec drugiej");
    for (const QString& note : {first, second})
        S()->ExecQuery(QStringLiteral("insert into FvKsefPobrane (FV_NRKSEF, FV_UWAGI) values ('D', :p1)"),
                       {note.left(255)});
    UpgradeKsefSchema();
    const QString joined = first + QStringLiteral("; ") + second;
    EXPECT_EQ(Text(QStringLiteral("select FV_UWAGI from FvKsefPobrane where FV_NRKSEF = 'D'")),
              joined.left(255));
    QString logged;
    for (const QString& line : S()->GetQueryValuesAsList(
             QStringLiteral("select LOG_OPIS from Log where LOG_OPIS like :p1 order by LOG_INDEX"),
             {QStringLiteral("%Uwagi faktury KSeF D (%")})) {
        const qsizetype from = line.indexOf(QStringLiteral("): ")) + 3;
        logged += line.mid(from, line.lastIndexOf(QStringLiteral(" (")) - from);
    }
    EXPECT_EQ(logged, joined);
}

// A seller whose name holds a character the database does not keep (an emoji
// in a shop's name) does not stop the fetch: every invoice is stored, that
// one with the name as close as it can be kept, and the operator is told.
TEST_F(KsefSynchronizacja, ASellersNameWithAFourByteCharacterDoesNotStopTheFetch)
{
    const QByteArray plain =
        PurchaseXml(QStringLiteral("ZAK"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1));
    ASSERT_EQ(m_stub.SeedMany(plain, 2).size(), 2);
    QByteArray flowers =
        PurchaseXml(QStringLiteral("KWIATY"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1));
    ASSERT_TRUE(flowers.contains("<Nazwa>ABC AGD sp. z o. o.</Nazwa>"));
    flowers.replace("<Nazwa>ABC AGD sp. z o. o.</Nazwa>", "<Nazwa>Kwiaciarnia \xF0\x9F\x8C\xB8 Róża</Nazwa>");
    const QString seeded = m_stub.Seed(flowers);
    ASSERT_FALSE(seeded.isEmpty());
    // The fetch reaches up to the second before it starts.
    QThread::msleep(1100);
    const QString said = Fetch();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Pobranych faktur: 3"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("U+1F338"))) << said.toStdString();
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(GlobalSession()->GetQueryValueAsString(QStringLiteral(
                  "select FV_NAZWISKO from FvKsefPobrane where FV_NAZWISKO like 'Kwiaciarnia%'")),
              QStringLiteral("Kwiaciarnia \uFFFD Róża"));
}
