// Batch packages and their statuses, a chain against a slow and strict KSeF,
// and the cleanup of test-environment rows.
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/Podmioty.h"
#include "core/Session.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/FakturaXmlPula.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

// KSeF's own refusal of a part: its error body, not a page of something on the way.
static const char* const kPartRefused =
    R"({"title":"Bad Request","status":400,"detail":"Nie przyjęto części paczki"})";

class KsefOperacjeWsad : public KsefOpsTest
{
protected:
    // A package of the documents' FA(3) files, named as the package output names it.
    QString Package(const QList<int>& invoices, const QString& name)
    {
        QStringList files;
        for (int fv : invoices)
            files << Out() + QStringLiteral("KSeF_FV_%1.xml").arg(fv);
        const QString zip = Out() + name;
        TZipArchiver().CreateArchive(zip, files);
        return zip;
    }
    int Rows(const QString& where, const TArgs& args = {})
    {
        return Int(QStringLiteral("select count(*) from ") + where, args);
    }
    // Count invoices of company 1 numbered "FV/<first>/<month>/2026" on, each with its FA(3) file written.
    QList<int> WrittenInvoices(int count, const char* month, int first = 1)
    {
        QList<int> invoices;
        for (int i = 0; i < count; ++i) {
            invoices << AddFv(1, QStringLiteral("FV/%1/%2/2026").arg(first + i).arg(QLatin1String(month)));
            EXPECT_NE(WriteKsefFvXml(invoices.last()), QStringLiteral("0"));
        }
        return invoices;
    }
    // The row a refusal KSeF gave to an earlier send leaves.
    void PlantRefusal(int fv)
    {
        S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, "
                                      "FV_KSEF_NRREFFAKTURY, FV_KSEF_STATUS) values (:p1, 'S-OLD', 'R-OLD', "
                                      "'Błąd weryfikacji semantyki dokumentu faktury')"),
                       {fv});
    }
};

TEST_F(KsefOperacjeWsad, SevenHundredStatusesAreReadInTwoPagesIntoOneTransaction)
{
    // Invoices of the package and their FA(3) files, written as the package output writes them.
    QList<int> invoices;
    std::vector<TKsefXmlFile> files;
    for (int i = 0; i < 700; ++i) {
        invoices << AddFv(1, QStringLiteral("FV/%1/02/2026").arg(i + 1));
        files.push_back({invoices.last(), QString(), QString(), QByteArray(), QByteArray()});
    }
    SetCurrentPodmiot(1);
    WriteKsefXmlFiles('F', Out(), files, {});
    for (const TKsefXmlFile& f : files)
        ASSERT_FALSE(f.Path.isEmpty()) << f.Error.toStdString();
    const QString zip = Package(invoices, QStringLiteral("KSeF_Fv_20260228_120000_01.zip"));
    OpenClient(1);
    QString session;
    KsefSendPackage(zip, 'F', session);
    ASSERT_TRUE(session.contains(QStringLiteral("-SB-"))) << session.toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadBytes(zip + QStringLiteral(".sesja"))), session);
    EXPECT_EQ(Rows(QStringLiteral("Ksef where KSEF_IDENTYFIKATOR='WYSYŁKA FV' and KSEF_NRREFSESJI=:p1 and "
                                  "KSEF_PLIK='KSeF_Fv_20260228_120000_01.zip' and KSEF_STATUS='Wysłano' and "
                                  "KSEF_DANE like '%partUploadRequests%'"),
                   {session}),
              1);

    // A failure on the second page leaves nothing of the first.
    m_stub.Fault(QJsonObject{
        {QStringLiteral("match"), QStringLiteral("/invoices")},
        {QStringLiteral("method"), QStringLiteral("GET")},
        {QStringLiteral("skip"), 1},
        {QStringLiteral("status"), 500},
        {QStringLiteral("body"), QStringLiteral("{\"title\":\"Internal Server Error\",\"status\":500}")}});
    QString text = QStringLiteral("przed");
    EXPECT_THROW(KsefReadSessionStatuses(session, 'F', text), EKsefError);
    EXPECT_EQ(text, QStringLiteral("0"));
    // The documents stay marked as sent in the package, with nothing of the failed reading.
    EXPECT_EQ(Rows(QStringLiteral("FvKsef")), 700);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef where FV_KSEF_STATUS=:p1 and FV_KSEF_NRREFSESJI=:p2 and "
                                  "FV_KSEF_NRKSEF='' and FV_KSEF_NRREFFAKTURY=''"),
                   {KsefStatusInPackage, session}),
              700);
    EXPECT_EQ(Rows(QStringLiteral("Ksef where KSEF_IDENTYFIKATOR='STATUS'")), 0);

    const int pages = m_stub.Count(QStringLiteral("GET /v2/sessions/{ref}/invoices"));
    KsefReadSessionStatuses(session, 'F', text);
    EXPECT_EQ(text, QStringLiteral("700"));
    EXPECT_EQ(m_stub.Count(QStringLiteral("GET /v2/sessions/{ref}/invoices")) - pages, 2);
    EXPECT_EQ(
        Rows(QStringLiteral("FvKsef where FV_KSEF_NRREFSESJI=:p1 and length(FV_KSEF_NRKSEF)=35 and "
                            "FV_KSEF_STATUS='Sukces' and FV_KSEF_OPERATORID=3 and FV_KSEF_TYPBRAMKI=2 and "
                            "FV_KSEF_LINKOFFLINE like 'https://qr-test.ksef.mf.gov.pl/invoice/9999999999/%'"),
             {session}),
        700);
    EXPECT_EQ(Rows(QStringLiteral(
                       "Ksef where KSEF_IDENTYFIKATOR='STATUS' and KSEF_NRREFSESJI=:p1 and KSEF_ILOSC=700 "
                       "and KSEF_STATUS='Pobrano: 700' and KSEF_DANE=''"),
                   {session}),
              1);
    // The session check lists the session in pages of 1000 (the service's most) into one log row.
    KsefCheckSession(session, text);
    EXPECT_EQ(text, QStringLiteral("Sesja: ") + session +
                        QStringLiteral("\r\nStatus: Sesja przetworzona pomyślnie"));
    EXPECT_EQ(Rows(QStringLiteral(
                       "Ksef where KSEF_IDENTYFIKATOR='STATUS' and KSEF_NRREFSESJI=:p1 and KSEF_ILOSC=700 "
                       "and KSEF_DANE like '%\"invoices\"%'"),
                   {session}),
              1);
    EXPECT_EQ(ReadBytes(PrivateFolder + QStringLiteral("Sesja_") + session + QStringLiteral(".txt"))
                  .count("\"invoices\""),
              1);
    KsefCheckSession(QString(), text);
    EXPECT_EQ(text, QStringLiteral("Brak sesji do sprawdzenia"));

    const QString log = QString::fromUtf8(
        ReadBytes(Out() + QStringLiteral("Sesja_") + session + QStringLiteral("_status.log")));
    EXPECT_EQ(log.count(QStringLiteral("\r\n---\r\n")), 200);
    EXPECT_EQ(log.count(QStringLiteral("Kod opdpowiedzi: 200")), 200);
}

TEST_F(KsefOperacjeWsad, PackageSentAgainKeepsTheNumbersKsefGaveFirst)
{
    const QList<int> invoices = WrittenInvoices(3, "03");
    const QString zip = Package(invoices, QStringLiteral("KSeF_Fv_20260331_120000_01.zip"));
    OpenClient(1);
    QString first, second, text;
    KsefSendPackage(zip, 'F', first);
    KsefReadSessionStatuses(first, 'F', text);
    ASSERT_EQ(text, QStringLiteral("3"));
    const QString numbers =
        Text(QStringLiteral("select group_concat(FV_KSEF_NRKSEF order by FV_KSEF_IDFAKTURY) from FvKsef"));
    const QString refs = Text(
        QStringLiteral("select group_concat(FV_KSEF_NRREFFAKTURY order by FV_KSEF_IDFAKTURY) from FvKsef"));
    // The same package once more: KSeF refuses every invoice as a duplicate.
    KsefSendPackage(zip, 'F', second);
    KsefReadSessionStatuses(second, 'F', text);
    EXPECT_EQ(text, QStringLiteral("3"));
    EXPECT_EQ(
        Text(QStringLiteral("select group_concat(FV_KSEF_NRKSEF order by FV_KSEF_IDFAKTURY) from FvKsef")),
        numbers);
    EXPECT_EQ(Text(QStringLiteral(
                  "select group_concat(FV_KSEF_NRREFFAKTURY order by FV_KSEF_IDFAKTURY) from FvKsef")),
              refs);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef where FV_KSEF_NRREFSESJI=:p1"), {first}), 3);
    EXPECT_EQ(Rows(QStringLiteral("Ksef where KSEF_IDENTYFIKATOR='STATUS'")), 2);
}

TEST_F(KsefOperacjeWsad, StatusesOfDocumentsThatHaveRowsChangeOnlyWhatTheStatusGives)
{
    // unnumbered: a row without a number (its file gone by the reading: KSeF's copy comes back
    // and is linked);
    // numbered: a row with a number, its file this time refused; relinked: a row whose file is
    // there; fresh: no row yet.
    const QList<int> invoices = WrittenInvoices(4, "06");
    const int unnumbered = invoices[0], numbered = invoices[1], relinked = invoices[2], fresh = invoices[3];
    const QString oldNumber = QStringLiteral("9999999999-20260601-0123456789AB-CD");
    auto row = [&](int fv, const QString& number, const QString& link) {
        S()->ExecQuery(
            QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, "
                           "FV_KSEF_NRREFFAKTURY, FV_KSEF_STATUS, FV_KSEF_NRKSEF, FV_KSEF_LINKOFFLINE, "
                           "FV_KSEF_OPERATORID, FV_KSEF_TYPBRAMKI) values (:p1, 'S-stara', 'F-stara', "
                           "'Stary status', :p2, :p3, 7, 1)"),
            {fv, number, link});
    };
    row(unnumbered, QString(), QStringLiteral("link-stary"));
    row(numbered, oldNumber, QStringLiteral("link-numeru"));
    row(relinked, QString(), QStringLiteral("link-stary"));
    QFile refused(Out() + QStringLiteral("KSeF_FV_%1.xml").arg(numbered));
    ASSERT_TRUE(refused.open(QIODevice::WriteOnly | QIODevice::Truncate));
    refused.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura/>");
    refused.close();
    const QString zip = Package(invoices, QStringLiteral("KSeF_Fv_20260630_120000_01.zip"));
    OpenClient(1);
    QString session, text;
    KsefSendPackage(zip, 'F', session);
    ASSERT_TRUE(QFile::remove(Out() + QStringLiteral("KSeF_FV_%1.xml").arg(unnumbered)));
    KsefReadSessionStatuses(session, 'F', text);
    EXPECT_EQ(text, QStringLiteral("4"));

    const QString columns = QStringLiteral(
        "select concat_ws('|', FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY<>'F-stara', FV_KSEF_STATUS, "
        "length(FV_KSEF_NRKSEF), FV_KSEF_LINKOFFLINE like 'https://qr-test.ksef.mf.gov.pl/invoice/%', "
        "FV_KSEF_LINKOFFLINE='link-stary', FV_KSEF_OPERATORID, FV_KSEF_TYPBRAMKI) from FvKsef where "
        "FV_KSEF_IDFAKTURY=:p1");
    EXPECT_EQ(Text(columns, {unnumbered}), session + QStringLiteral("|1|Sukces|35|1|0|3|2"));
    EXPECT_TRUE(QFileInfo::exists(Out() + QStringLiteral("KSeF_FV_%1.xml").arg(unnumbered)));
    EXPECT_EQ(Text(columns, {relinked}), session + QStringLiteral("|1|Sukces|35|1|0|3|2"));
    EXPECT_EQ(Text(columns, {fresh}), session + QStringLiteral("|1|Sukces|35|1|0|3|2"));
    // A numbered document is final: the refusal of a later copy changes nothing of its row.
    EXPECT_EQ(Text(QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                                  "FV_KSEF_STATUS, FV_KSEF_NRKSEF, FV_KSEF_LINKOFFLINE, FV_KSEF_OPERATORID, "
                                  "FV_KSEF_TYPBRAMKI) from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                   {numbered}),
              QStringLiteral("S-stara|F-stara|Stary status|") + oldNumber +
                  QStringLiteral("|link-numeru|7|1"));
    EXPECT_EQ(Rows(QStringLiteral("FvKsef")), 4);
}

TEST_F(KsefOperacjeWsad, SlowAndStrictKsefStillEndsWithEveryNumberAndReceipt)
{
    m_stub.Config(QJsonObject{{QStringLiteral("authPendingPolls"), 1},
                              {QStringLiteral("invoicePendingPolls"), 3},
                              {QStringLiteral("sessionPendingPolls"), 3},
                              {QStringLiteral("sendLimit"), 3},
                              {QStringLiteral("sendBlockSeconds"), 1},
                              {QStringLiteral("shuffleUploads"), true}});
    KsefState().BatchPartBytes = 1500;
    // The pauses grow as they do against KSeF, from a shorter start.
    KsefState().Waits.StatusPauses = {0, 200, 400};
    KsefState().Waits.SessionPauses = {0, 200, 400};
    QList<int> single;
    for (int i = 0; i < 4; ++i)
        single << AddFv(1, QStringLiteral("FV/%1/04/2026").arg(i + 1));
    const QList<int> packed = WrittenInvoices(5, "04", 11);
    OpenClient(1);
    QString text;
    for (int fv : single) {
        KsefSendFv(fv, text);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF pod Nr referenc.: ")))
            << text.toStdString();
        KsefCheckFvStatus(fv, text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 200"))) << text.toStdString();
    }
    // The fourth send was answered 429 once and went again after the pause.
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices")), 5);

    const QString zip = Package(packed, QStringLiteral("KSeF_Fv_20260430_120000_01.zip"));
    QString session;
    KsefSendPackage(zip, 'F', session);
    ASSERT_GT(KsefState().Batch.Parts.size(), 2);
    EXPECT_EQ(m_stub.Count(QStringLiteral("PUT /blob/{ref}/1")) +
                  m_stub.Count(QStringLiteral("PUT /blob/{ref}/2")),
              2);
    KsefReadSessionStatuses(session, 'F', text);
    EXPECT_EQ(text, QStringLiteral("5"));
    KsefCloseSession(text);

    for (int fv : single + packed) {
        SCOPED_TRACE(fv);
        EXPECT_EQ(
            Text(QStringLiteral("select length(FV_KSEF_NRKSEF) from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                 {fv}),
            QStringLiteral("35"));
        KsefGetFvUpo(fv, text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Zapisano UPO: "))) << text.toStdString();
    }
    EXPECT_EQ(Rows(QStringLiteral("Ksef where KSEF_IDENTYFIKATOR='UPO' and length(KSEF_NRKSEF)=35")), 9);
}

TEST_F(KsefOperacjeWsad, CleanupRemovesTestEnvironmentRowsOnly)
{
    // The setting absent: the rows of a send are stamped 2.
    const int onTest = AddFv(1, QStringLiteral("FV/1/05/2026"));
    OpenClient(1);
    QString text;
    KsefSendFv(onTest, text);
    KsefCheckFvStatus(onTest, text);
    KsefCloseSession(text);
    KsefGetFvUpo(onTest, text);
    // Production rows (setting 0, read at the next opening) stay.
    WriteIniInteger(0, QStringLiteral("KSeF_TypBramki"), 0);
    const int onProduction = AddFv(1, QStringLiteral("FV/2/05/2026"));
    OpenClient(1);
    KsefSendFv(onProduction, text);
    KsefCloseSession(text);
    KsefGetFvUpo(onProduction, text);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef where FV_KSEF_TYPBRAMKI=2")), 1);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef where FV_KSEF_TYPBRAMKI=0")), 1);
    S()->ExecQuery(
        QStringLiteral("insert into FvkKsef(FVK_KSEF_IDFAKTURY, FVK_KSEF_TYPBRAMKI) values (1, 1), (2, 0)"));
    S()->ExecQuery(
        QStringLiteral("insert into FvKsefPobrane(FV_NRKSEF, FV_KSEF_TYPBRAMKI) values ('a', 2), ('b', 0)"));

    EXPECT_TRUE(KsefClearTestData());
    for (const char* table : {"Ksef where KSEF_TYPBRAMKI", "FvKsef where FV_KSEF_TYPBRAMKI",
                              "FvkKsef where FVK_KSEF_TYPBRAMKI", "FvKsefPobrane where FV_KSEF_TYPBRAMKI"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Rows(QString::fromLatin1(table) + QStringLiteral("<>0")), 0);
        EXPECT_GE(Rows(QString::fromLatin1(table) + QStringLiteral("=0")), 1);
    }
    EXPECT_EQ(ReadIniString(0, QStringLiteral("KsefCzyszczenie"), QString()),
              QDate::currentDate().toString(Qt::ISODate));

    // Failing at its third delete: the first two tables are cleaned, yesterday stored.
    S()->ExecQuery(
        QStringLiteral("insert into Ksef(KSEF_IDENTYFIKATOR, KSEF_TYPBRAMKI) values ('STATUS', 1)"));
    S()->ExecQuery(QStringLiteral("insert into FvKsef(FV_KSEF_IDFAKTURY, FV_KSEF_TYPBRAMKI) values (9, 2)"));
    S()->ExecQuery(QStringLiteral("insert into FvKsefPobrane(FV_NRKSEF, FV_KSEF_TYPBRAMKI) values ('c', 2)"));
    S()->ExecQuery(QStringLiteral("rename table FvkKsef to FvkKsefGdzieIndziej"));
    EXPECT_FALSE(KsefClearTestData());
    EXPECT_EQ(Rows(QStringLiteral("Ksef where KSEF_TYPBRAMKI<>0")), 0);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef where FV_KSEF_TYPBRAMKI<>0")), 0);
    EXPECT_EQ(Rows(QStringLiteral("FvKsefPobrane where FV_KSEF_TYPBRAMKI<>0")), 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("KsefCzyszczenie"), QString()),
              QDate::currentDate().addDays(-1).toString(Qt::ISODate));
}

TEST_F(KsefOperacjeWsad, CleanupIsDueOnceADayFromFebruary2026)
{
    const struct
    {
        const char* stored;
        QDate today;
        bool due;
    } cases[] = {{"2026-01-31", QDate(2026, 1, 31), false},
                 {"2026-01-31", QDate(2026, 2, 1), true},
                 {"2026-03-05", QDate(2026, 3, 5), false},
                 {"2026-03-04", QDate(2026, 3, 5), true},
                 {"", QDate(2026, 3, 5), true}};
    for (const auto& c : cases) {
        WriteIniString(0, QStringLiteral("KsefCzyszczenie"), QString::fromLatin1(c.stored));
        EXPECT_EQ(KsefClearTestDataDue(c.today), c.due)
            << c.stored << " " << c.today.toString().toStdString();
    }
}

// The documents of a package are KSeF's from the moment its session opened:
// another workstation sees them as sent while the parts go up, and after it,
// until the status reading gives them their numbers. A package that never
// reached KSeF leaves them as they were.
TEST_F(KsefOperacjeWsad, PackageDocumentsCountAsSentFromTheSessionsOpening)
{
    const QList<int> invoices = WrittenInvoices(3, "04");
    // One was refused by KSeF before: the package takes its row over, and gives it back
    // as it was when the package does not reach KSeF.
    PlantRefusal(invoices[2]);
    const QString zip = Package(invoices, QStringLiteral("KSeF_Fv_20260430_120000_01.zip"));
    OpenClient(1);
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());

    // The upload fails: nothing of the package is left.
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/blob/")},
                             {QStringLiteral("method"), QStringLiteral("PUT")},
                             {QStringLiteral("status"), 400},
                             {QStringLiteral("body"), QString::fromUtf8(kPartRefused)}});
    QString session;
    EXPECT_THROW(KsefSendPackage(zip, 'F', session), EKsefError);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef")), 1);
    EXPECT_EQ(Text(QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                                  "FV_KSEF_STATUS) from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                   {invoices[2]}),
              QStringLiteral("S-OLD|R-OLD|Błąd weryfikacji semantyki dokumentu faktury"));
    for (int fv : invoices)
        EXPECT_FALSE(KsefDocumentSentOn(other.session.get(), 'F', fv)) << fv;

    // A slow upload: while it goes on, the other workstation sees the documents as sent.
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/blob/")},
                             {QStringLiteral("method"), QStringLiteral("PUT")},
                             {QStringLiteral("pause"), 2}});
    // Watched from the other desk until every document shows as sent; the upload
    // is held 2 s, so that happens while the package is still on its way.
    std::atomic<bool> finished{false};
    std::atomic<bool> seenWhileSending{false};
    std::jthread watch([&] {
        while (!finished) {
            bool all = true;
            for (int fv : invoices)
                all = all && KsefDocumentSentOn(other.session.get(), 'F', fv);
            if (all) {
                seenWhileSending = !finished;
                return;
            }
            QThread::msleep(20);
        }
    });
    KsefSendPackage(zip, 'F', session);
    finished = true;
    watch.join();
    // The refused one too: an edit now would put another copy's number on it.
    EXPECT_TRUE(seenWhileSending);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef where FV_KSEF_STATUS=:p1 and FV_KSEF_NRREFSESJI=:p2"),
                   {KsefStatusInPackage, session}),
              3);
    QString text;
    KsefReadSessionStatuses(session, 'F', text);
    EXPECT_EQ(text, QStringLiteral("3"));
    EXPECT_EQ(
        Rows(QStringLiteral("FvKsef where length(FV_KSEF_NRKSEF)=35 and FV_KSEF_NRREFSESJI=:p1"), {session}),
        3);
    for (int fv : invoices)
        EXPECT_TRUE(KsefDocumentSentOn(other.session.get(), 'F', fv)) << fv;
}

namespace {

// How a package of two sessions ends.
enum class TSplitEnd
{
    FirstRefused,  // the first session's part is refused: nothing reached KSeF
    SecondRefused, // the first session went, the second's part is refused
    FirstLost,     // the first session's close gets no answer: the second never opens its upload
};

struct TSplitCase
{
    const char* name;
    char kind;
    TSplitEnd end;
};

} // namespace

// A package of two sessions, a document KSeF refused earlier in each: a
// refusal taken over either goes with a session KSeF may hold (protected until
// its status is read) or is back exactly as it was, gateway and references too.
TEST_F(KsefOperacjeWsad, RefusalsTakenOverBySessionsOfASplitPackageEndWithTheirSession)
{
    const TSplitCase cases[] = {
        {"invoices, first refused", 'F', TSplitEnd::FirstRefused},
        {"invoices, second refused", 'F', TSplitEnd::SecondRefused},
        {"invoices, first lost", 'F', TSplitEnd::FirstLost},
        {"corrections, first refused", 'K', TSplitEnd::FirstRefused},
        {"corrections, second refused", 'K', TSplitEnd::SecondRefused},
        {"corrections, first lost", 'K', TSplitEnd::FirstLost},
    };
    struct TCap
    {
        TCap() { KsefState().BatchInvoiceCap = 2; }
        ~TCap()
        {
            KsefState().BatchInvoiceCap = 10000;
            KsefState().Http->SetTimeouts(5, 60);
        }
    } cap;
    // Four documents of each kind: the first two go in the first session.
    QList<int> docs[2];
    for (int i = 0; i < 4; ++i) {
        const int fv = AddFv(1, QStringLiteral("FV/%1/05/2026").arg(i + 1));
        docs[0] << fv;
        docs[1] << AddFvk(AddFv(1, QStringLiteral("FV/%1/06/2026").arg(i + 1)),
                          QStringLiteral("KOR/%1/06/2026").arg(i + 1), false);
    }
    OpenClient(1);
    KsefState().Waits.SessionPauses = {200, 300};
    KsefState().Waits.SessionBudgetMs = 4000;
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TKsefDocKind& k = KsefDocKind(c.kind);
        const QList<int>& d = docs[c.kind == 'F' ? 0 : 1];
        S()->ExecQuery(QStringLiteral("delete from ") + k.Table());
        QStringList files;
        for (int doc : d) {
            ASSERT_NE(c.kind == 'F' ? WriteKsefFvXml(doc) : WriteKsefFvkXml(doc), QStringLiteral("0"));
            files << Out() + k.FileName(doc);
        }
        const QString zip = Out() + QStringLiteral("KSeF_%1_20260531_120000_01.zip")
                                        .arg(c.kind == 'F' ? QStringLiteral("Fv") : QStringLiteral("Fvk"));
        QFile::remove(zip);
        QFile::remove(zip + QStringLiteral(".sesja"));
        TZipArchiver().CreateArchive(zip, files);
        // The second and the fourth were refused earlier, through the other gateway.
        auto row = [&](int doc) {
            return Text(QStringLiteral("select concat_ws('|', %1, %2, %3, %4) from %5 where %6=:p1")
                            .arg(k.Col(ksefcol::NRREFSESJI), k.Col(ksefcol::NRREFFAKTURY),
                                 k.Col(ksefcol::STATUS), k.Col(ksefcol::TYPBRAMKI), k.Table(),
                                 k.Col(ksefcol::IDFAKTURY)),
                        {doc});
        };
        const QString refused[2] = {
            QStringLiteral("S-OLD-1|R-OLD-1|Błąd weryfikacji semantyki dokumentu faktury|1"),
            QStringLiteral("S-OLD-3|R-OLD-3|Duplikat faktury|1")};
        for (int i : {0, 1}) {
            const QStringList parts = refused[i].split(QLatin1Char('|'));
            S()->ExecQuery(
                QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8) values (:p1, :p2, :p3, "
                               ":p4, '', 0, 1)")
                    .arg(k.Table(), k.Col(ksefcol::IDFAKTURY), k.Col(ksefcol::NRREFSESJI),
                         k.Col(ksefcol::NRREFFAKTURY), k.Col(ksefcol::STATUS), k.Col(ksefcol::NRKSEF),
                         k.Col(ksefcol::OPERATORID), k.Col(ksefcol::TYPBRAMKI)),
                {d[1 + 2 * i], parts[0], parts[1], parts[2]});
        }
        if (c.end == TSplitEnd::FirstLost) {
            KsefState().Http->SetTimeouts(5, 1);
            m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/close")},
                                     {QStringLiteral("method"), QStringLiteral("POST")},
                                     {QStringLiteral("pause"), 2}});
        } else {
            m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/blob/")},
                                     {QStringLiteral("method"), QStringLiteral("PUT")},
                                     {QStringLiteral("skip"), c.end == TSplitEnd::SecondRefused ? 1 : 0},
                                     {QStringLiteral("status"), 400},
                                     {QStringLiteral("body"), QString::fromUtf8(kPartRefused)}});
        }
        QString session;
        try {
            KsefSendPackage(zip, c.kind, session);
            ADD_FAILURE() << "the package went whole";
        } catch (const EKsefError& e) {
            EXPECT_EQ(e.AnswerLost(), c.end == TSplitEnd::FirstLost) << e.Message().toStdString();
        }
        const QString first = QString::fromUtf8(ReadBytes(zip + QStringLiteral(".sesja")))
                                  .section(QStringLiteral("\r\n"), 0, 0);
        ASSERT_FALSE(first.isEmpty());
        // The second session never reached KSeF: its refusal is back, its other document free.
        EXPECT_EQ(row(d[2]), QString());
        EXPECT_EQ(row(d[3]), refused[1]);
        const QString gateway = QString::number(KsefState().Gateway);
        if (c.end == TSplitEnd::FirstRefused) {
            EXPECT_EQ(row(d[0]), QString());
            EXPECT_EQ(row(d[1]), refused[0]);
        } else {
            const QString state = c.end == TSplitEnd::FirstLost ? KsefStatusUnknown : KsefStatusInPackage;
            for (int doc : {d[0], d[1]})
                EXPECT_EQ(row(doc), first + QStringLiteral("||") + state + QLatin1Char('|') + gateway) << doc;
        }
        const bool firstHeld = c.end != TSplitEnd::FirstRefused;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(KsefDocumentSentOn(other.session.get(), c.kind, d[i]), firstHeld && i < 2) << i;
        if (c.end != TSplitEnd::FirstLost) continue;

        // The close KSeF served meanwhile: the first session's reading settles both of its documents.
        QThread::msleep(2500);
        KsefState().Http->SetTimeouts(5, 60);
        QString text;
        KsefReadSessionStatuses(first, c.kind, text);
        EXPECT_EQ(text, QStringLiteral("2"));
        EXPECT_EQ(Rows(QStringLiteral("%1 where length(%2)=35 and %3=:p1")
                           .arg(k.Table(), k.Col(ksefcol::NRKSEF), k.Col(ksefcol::NRREFSESJI)),
                       {first}),
                  2);
        EXPECT_EQ(row(d[3]), refused[1]);
    }
}

// Another workstation starts a single send of a refused invoice after the
// package was made: the package neither takes that send's row over nor,
// failing, takes it away.
TEST_F(KsefOperacjeWsad, ASendStartedElsewhereKeepsItsRowWhateverThePackageDoes)
{
    const QList<int> invoices = WrittenInvoices(2, "07");
    PlantRefusal(invoices[1]);
    const QString zip = Package(invoices, QStringLiteral("KSeF_Fv_20260731_120000_01.zip"));
    OpenClient(1);
    // The other workstation's send mark, as its send leaves it while under way.
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    other.session->ExecQuery(
        QStringLiteral("update FvKsef set FV_KSEF_STATUS=:p1, FV_KSEF_DATAMODYFIKACJI=now() "
                       "where FV_KSEF_IDFAKTURY=:p2"),
        {KsefStatusSending, invoices[1]});
    auto row = [&] {
        return Text(QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                                   "FV_KSEF_STATUS) from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                    {invoices[1]});
    };
    const QString marked = QStringLiteral("S-OLD|R-OLD|") + KsefStatusSending;
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/blob/")},
                             {QStringLiteral("method"), QStringLiteral("PUT")},
                             {QStringLiteral("status"), 400},
                             {QStringLiteral("body"), QString::fromUtf8(kPartRefused)}});
    QString session;
    EXPECT_THROW(KsefSendPackage(zip, 'F', session), EKsefError);
    EXPECT_EQ(row(), marked);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef")), 1);
    KsefSendPackage(zip, 'F', session);
    EXPECT_EQ(row(), marked);
    EXPECT_EQ(Rows(QStringLiteral("FvKsef where FV_KSEF_NRREFSESJI=:p1"), {session}), 1);
}

// A session KSeF ends without listing a document never had it: the document
// is the office's again, and a refusal the package took over is back as it
// was, so the operator still reads why KSeF refused it before. Each case: how
// the package went, for invoices and corrections.
TEST_F(KsefOperacjeWsad, ASessionEndedWithoutTheDocumentGivesBackTheRefusalItTookOver)
{
    const struct
    {
        const char* name;
        char kind;
        bool uploadLost; // the part's answer lost (KSeF never got it), or the package went whole
    } cases[] = {
        {"invoices, upload lost", 'F', true},
        {"invoices, package went", 'F', false},
        {"corrections, upload lost", 'K', true},
        {"corrections, package went", 'K', false},
    };
    OpenClient(1);
    KsefState().Waits.SessionPauses = {200, 300};
    KsefState().Waits.SessionBudgetMs = 4000;
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TKsefDocKind& k = KsefDocKind(c.kind);
        ++n;
        QList<int> docs;
        QStringList files;
        for (int i = 0; i < 2; ++i) {
            const int fv = AddFv(1, QStringLiteral("FV/%1/08/2026").arg(10 * n + i));
            const int doc =
                c.kind == 'F' ? fv : AddFvk(fv, QStringLiteral("KOR/%1/08/2026").arg(10 * n + i), false);
            ASSERT_NE(c.kind == 'F' ? WriteKsefFvXml(doc) : WriteKsefFvkXml(doc), QStringLiteral("0"));
            docs << doc;
            files << Out() + k.FileName(doc);
        }
        const QString zip = Out() + QStringLiteral("KSeF_%1_20260831_12000%2_01.zip")
                                        .arg(c.kind == 'F' ? QStringLiteral("Fv") : QStringLiteral("Fvk"))
                                        .arg(n);
        TZipArchiver().CreateArchive(zip, files);
        auto row = [&](int doc) {
            return Text(QStringLiteral("select concat_ws('|', %1, %2, %3, %4) from %5 where %6=:p1")
                            .arg(k.Col(ksefcol::NRREFSESJI), k.Col(ksefcol::NRREFFAKTURY),
                                 k.Col(ksefcol::STATUS), k.Col(ksefcol::TYPBRAMKI), k.Table(),
                                 k.Col(ksefcol::IDFAKTURY)),
                        {doc});
        };
        // The second was refused by KSeF before, through the other gateway.
        const QString refused = QStringLiteral("S-OLD|R-OLD|Błąd weryfikacji semantyki dokumentu faktury|1");
        const QStringList parts = refused.split(QLatin1Char('|'));
        S()->ExecQuery(QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8) values (:p1, :p2, :p3, "
                                      ":p4, '', 0, 1)")
                           .arg(k.Table(), k.Col(ksefcol::IDFAKTURY), k.Col(ksefcol::NRREFSESJI),
                                k.Col(ksefcol::NRREFFAKTURY), k.Col(ksefcol::STATUS), k.Col(ksefcol::NRKSEF),
                                k.Col(ksefcol::OPERATORID), k.Col(ksefcol::TYPBRAMKI)),
                       {docs[1], parts[0], parts[1], parts[2]});
        QString session;
        if (c.uploadLost) {
            m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/blob/")},
                                     {QStringLiteral("method"), QStringLiteral("PUT")},
                                     {QStringLiteral("drop"), true}});
            try {
                KsefSendPackage(zip, c.kind, session);
                ADD_FAILURE() << "the upload went";
            } catch (const EKsefError& e) {
                EXPECT_TRUE(e.AnswerLost()) << e.Message().toStdString();
            }
            session = QString::fromUtf8(ReadBytes(zip + QStringLiteral(".sesja")));
        } else {
            KsefSendPackage(zip, c.kind, session);
        }
        ASSERT_FALSE(session.isEmpty());
        for (int doc : docs)
            EXPECT_TRUE(KsefDocumentSentOn(other.session.get(), c.kind, doc)) << doc;

        // KSeF ends the session (never closed, or its file refused whole) listing nothing.
        m_stub.Fault(QJsonObject{
            {QStringLiteral("match"), QStringLiteral("/sessions/") + session},
            {QStringLiteral("method"), QStringLiteral("GET")},
            {QStringLiteral("status"), 200},
            {QStringLiteral("body"),
             QStringLiteral(R"({"status":{"code":440,"description":"Sesja anulowana","details":["Nie )"
                            R"(przesłano faktur"]},"dateCreated":"2026-08-31T12:00:00+00:00",)"
                            R"("dateUpdated":"2026-08-31T12:20:00+00:00","invoiceCount":0,)"
                            R"("successfulInvoiceCount":0,"failedInvoiceCount":0})")}});
        m_stub.Fault(
            QJsonObject{{QStringLiteral("match"), QStringLiteral("/sessions/") + session + "/invoices"},
                        {QStringLiteral("method"), QStringLiteral("GET")},
                        {QStringLiteral("status"), 200},
                        {QStringLiteral("body"), QStringLiteral(R"({"invoices":[]})")}});
        QString text;
        KsefReadSessionStatuses(session, c.kind, text);
        EXPECT_EQ(text, QStringLiteral("0"));
        EXPECT_EQ(row(docs[0]), QString());
        EXPECT_EQ(row(docs[1]), refused);
        for (int doc : docs)
            EXPECT_FALSE(KsefDocumentSentOn(other.session.get(), c.kind, doc)) << doc;
    }
}
