// What the ministry's service does and a forgiving stand-in would not: a
// document sent again comes back as a duplicate carrying the number KSeF gave
// it first, a document dated after today is refused, KOD II takes only a KSeF
// certificate of type Offline and its serial exactly as the certificate has it.
#include "core/Session.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefResults.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "platform/ZipArchive.h"
#include "printouts/PaczkaKsef.h"
#include "tests/ksef/KsefOpsFixture.h"

#include <QDate>
#include <QFile>

class KsefUsluga : public KsefOpsTest
{
protected:
    QString Row(int fv, const char* column)
    {
        return Text(QStringLiteral("select FV_KSEF_%1 from FvKsef where FV_KSEF_IDFAKTURY=:p1")
                        .arg(QLatin1String(column)),
                    {fv});
    }
    // The number KSeF gave the invoice of a send, asked of KSeF itself.
    QString NumberInKsef(const QString& session, const QString& reference)
    {
        return KsefState().Client->InvoiceStatus(session, reference).KsefNumber;
    }
};

TEST_F(KsefUsluga, DocumentSentAgainAfterAcceptanceKeepsTheNumberKsefGaveFirst)
{
    const int fv = AddFv(1, QStringLiteral("FV/7/03/2026"));
    OpenClient(1);
    QString text;
    KsefSendFv(fv, text);
    const QString firstSession = Row(fv, "NRREFSESJI");
    const QString first = NumberInKsef(firstSession, Row(fv, "NRREFFAKTURY"));
    ASSERT_EQ(first.size(), 35);
    // The status was never read (the window closed): the document goes again.
    const QString firstReference = Row(fv, "NRREFFAKTURY");
    KsefSendFv(fv, text);
    ASSERT_NE(Row(fv, "NRREFFAKTURY"), firstReference);
    KsefCheckFvStatus(fv, text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Pobrano status: 440\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KsefNumber: ") + first)) << text.toStdString();
    EXPECT_EQ(Row(fv, "NRKSEF"), first);
    EXPECT_TRUE(KsefDocumentSent('F', fv));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Log where LOG_OPIS like :p1"),
                  {QStringLiteral("%duplikat dokumentu FV/7/03/2026%") + first + QStringLiteral("%") +
                   firstSession + QStringLiteral("%")}),
              1);

    // A package sent twice before its statuses were read: the second one's
    // duplicates give every document its first number.
    QList<int> packed;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        packed << AddFv(1, QStringLiteral("FV/%1/04/2026").arg(i + 20));
        files << WriteKsefFvXml(packed.last());
    }
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20260430_120000_01.zip");
    TZipArchiver().CreateArchive(zip, files);
    QString one, two;
    KsefSendPackage(zip, 'F', one);
    KsefSendPackage(zip, 'F', two);
    KsefReadSessionStatuses(two, 'F', text);
    EXPECT_EQ(text, QStringLiteral("3"));
    const TKsefSessionInvoices accepted = KsefState().Client->SessionInvoices(one, QString(), 10);
    ASSERT_EQ(accepted.Invoices.size(), 3);
    for (const TKsefInvoiceStatus& item : accepted.Invoices) {
        const int index = item.InvoiceFileName.mid(8).section(QLatin1Char('.'), 0, 0).toInt();
        SCOPED_TRACE(index);
        EXPECT_EQ(Row(index, "NRKSEF"), item.KsefNumber);
    }
}

TEST_F(KsefUsluga, DocumentDatedAfterTodayIsStoppedBeforeSending)
{
    const QDate tomorrow = QDate::currentDate().addDays(1);
    const int fv = AddFv(1, QStringLiteral("FV/9/12/2026"), tomorrow.toString(Qt::ISODate));
    OpenClient(1);
    const int opens = m_stub.Count(QStringLiteral("POST /v2/sessions/online"));
    QString text;
    KsefSendFv(fv, text);
    EXPECT_EQ(text, KsefIssuedAfterTodayText(QStringLiteral("FV/9/12/2026"), tomorrow));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Dokument FV/9/12/2026 ma datę wystawienia ")));
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online")), opens);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef")), 0);

    // KSeF itself refuses it, as the stand-in does.
    TKsefClient& client = *KsefState().Client;
    const QString session = client.OpenOnlineSession();
    const QString reference = client.SendInvoice(WriteKsefFvXml(fv));
    client.CloseOnlineSession(session);
    EXPECT_EQ(client.InvoiceStatus(session, reference).Status.Code, 450);
}

TEST_F(KsefUsluga, CertificateLinkTakesOnlyAnOfflineCertificateAndItsSerialAsWritten)
{
    const struct
    {
        bool offlineType;
        const char* serial;
    } cases[] = {
        {true, "00F20A5D352AE590"}, // high bit set: the certificate keeps a leading zero byte
        {true, "0A5D352AE590F201"},
        {false, "01F20A5D352AE590"}, // an Authentication certificate cannot sign KOD II
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        const TTestCert cert = IssueSeal(QStringLiteral("offline-%1").arg(++n), QString::fromLatin1(kNip1),
                                         QStringLiteral("rsa"), c.offlineType, QString::fromLatin1(c.serial));
        StorePair(false, cert);
        const int fv = AddFv(1, QStringLiteral("FV/%1/05/2026").arg(n));
        QString text;
        if (!c.offlineType) {
            try {
                KsefSendFvOffline(fv, text);
                ADD_FAILURE() << "registered with an Authentication certificate";
            } catch (const EKsefError& e) {
                EXPECT_EQ(e.Message(), KsefTextNotOfflineCertificate);
            }
            EXPECT_EQ(Row(fv, "STATUS"), QString());
            continue;
        }
        KsefSendFvOffline(fv, text);
        ASSERT_EQ(text, QStringLiteral("Faktura wysłana do KSeF w trybie OFFLINE"));
        EXPECT_TRUE(Row(fv, "LINKCERTOFFLINE")
                        .startsWith(QStringLiteral("https://qr-test.ksef.mf.gov.pl/certificate/Nip/%1/%1/%2/")
                                        .arg(QLatin1String(kNip1), QLatin1String(c.serial))))
            << Row(fv, "LINKCERTOFFLINE").toStdString();
    }
}

TEST_F(KsefUsluga, PackageCarriesAnOfflineDocumentAsItsCodeNamesItAndLeavesOutTomorrow)
{
    const int offline = AddFv(1, QStringLiteral("FV/1/06/2026"));
    QString text;
    KsefSendFvOffline(offline, text);
    ASSERT_EQ(text, QStringLiteral("Faktura wysłana do KSeF w trybie OFFLINE"));
    const QString link = Row(offline, "LINKOFFLINE");
    // The document changes after its codes were printed; its export file is gone.
    S()->ExecQuery(QStringLiteral("update Fv set FV_NAZWISKO='Inna Firma' where FV_INDEX=:p1"), {offline});
    QFile::remove(Out() + QStringLiteral("KSeF_FV_%1.xml").arg(offline));
    const int online = AddFv(1, QStringLiteral("FV/2/06/2026"));
    const QDate tomorrow = QDate::currentDate().addDays(1);
    AddFv(1, QStringLiteral("FV/3/06/2026"), tomorrow.toString(Qt::ISODate));

    TBulkCriteria criteria;
    criteria.Output = boKsef;
    criteria.Kind = bkInvoice;
    criteria.Company = 1;
    const TBulkSql sql = BuildBulkSql(criteria);
    TBulkRun run;
    run.FoundCount = CountBulkDocuments(S(), sql);
    const QString zip = BuildKsefPackage(S(), sql, 1, run);
    ASSERT_FALSE(zip.isEmpty());
    EXPECT_EQ(run.DoneCount, 2);
    EXPECT_EQ(run.Problems,
              QStringList{QStringLiteral("KSeF - nie zapisano pliku XML dokumentu FV/3/06/2026: ") +
                          KsefIssuedAfterTodayText(QStringLiteral("FV/3/06/2026"), tomorrow)});

    OpenClient(1);
    QString session;
    KsefSendPackage(zip, 'F', session);
    KsefReadSessionStatuses(session, 'F', text);
    EXPECT_EQ(text, QStringLiteral("2"));
    const TKsefSessionInvoices sent = KsefState().Client->SessionInvoices(session, QString(), 10);
    QStringList names;
    for (const TKsefInvoiceStatus& item : sent.Invoices) {
        names << item.InvoiceFileName;
        if (item.InvoiceFileName == QStringLiteral("KSeF_FV_%1.xml").arg(offline)) {
            EXPECT_EQ(KsefCrypto::Base64ToBase64Url(item.InvoiceHash), link.section(QLatin1Char('/'), -1))
                << "KSeF holds the file whose hash the printed KOD I carries";
        }
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("KSeF_FV_%1.xml").arg(offline),
                                  QStringLiteral("KSeF_FV_%1.xml").arg(online)}));
    EXPECT_EQ(Row(offline, "NRKSEF").size(), 35);
}
