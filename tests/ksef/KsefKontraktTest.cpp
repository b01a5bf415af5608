// The client and the stand-in checked against the service's own API
// description (open-api.json): every request body the client sends and every
// JSON answer the stand-in gives on the paths the program uses must fit the
// schemas of that path, so neither can drift from the service unnoticed.
#include "core/MessageBox.h"
#include "core/Session.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class KsefKontrakt : public KsefOpsTest
{
protected:
    void TearDown() override
    {
        KsefReceivedWaits() = TKsefReceivedWaits{};
        KsefOpsTest::TearDown();
    }
};

TEST_F(KsefKontrakt, EveryExchangeOfTheProgramFitsTheServiceDescription)
{
    m_stub.Config(QJsonObject{{QStringLiteral("contract"), true},
                              {QStringLiteral("limits"), true},
                              {QStringLiteral("exportPendingPolls"), 1},
                              {QStringLiteral("invoicePendingPolls"), 1}});
    KsefReceivedWaits() = TKsefReceivedWaits{0, 0};
    KsefState().Waits.StatusPauses = {0, 50, 100};
    KsefState().Waits.SessionPauses = {0, 50, 100};
    // Sales: an online send with its status, the session's check and a receipt.
    const int fv = AddFv(1, QStringLiteral("FV/1/09/2026"));
    OpenClient(1);
    QString text;
    KsefSendFv(fv, text);
    KsefCheckFvStatus(fv, text);
    KsefCheckSession(
        Text(QStringLiteral("select FV_KSEF_NRREFSESJI from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
        text);
    // A package in a batch session, its statuses.
    QStringList files;
    for (int i = 2; i <= 3; ++i)
        files << WriteKsefFvXml(AddFv(1, QStringLiteral("FV/%1/09/2026").arg(i)));
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20260930_120000_01.zip");
    TZipArchiver().CreateArchive(zip, files);
    QString session;
    KsefSendPackage(zip, 'F', session);
    KsefReadSessionStatuses(session, 'F', text);
    // A number KSeF does not know: its refusal.
    QString result;
    KsefDownloadInvoice(QStringLiteral("9999999999-20260101-0100001AF629-00"), result);
    KsefCloseSession(text);
    KsefGetFvUpo(fv, text);
    // Received invoices: the metadata, the export packages, one invoice by number.
    const QString number = m_stub.Seed(
        PurchaseXml(QStringLiteral("ZAK/1"), QStringLiteral("1111111111"), QString::fromLatin1(kNip1)));
    TMD::ClearRecorded();
    KsefFetchReceived(1, QDateTime::currentDateTime(), MessageBoxCallbacks());
    KsefFetchReceivedPackages(1, QDateTime::currentDateTime(), MessageBoxCallbacks());
    OpenClient(1);
    KsefDownloadInvoice(number, result);
    EXPECT_TRUE(result.endsWith(number + QStringLiteral(".xml"))) << result.toStdString();
    // A refusal by the limit: the sixty-fifth download within the hour.
    KsefState().Http->SetRetryBudget(0, 0);
    for (int i = 0; i < 70 && !result.contains(QStringLiteral("limit")); ++i)
        KsefDownloadInvoice(number, result);
    EXPECT_TRUE(result.contains(QStringLiteral("limit"))) << result.toStdString();
    KsefCloseSession(text);

    const QJsonObject report =
        QJsonDocument::fromJson(m_stub.Control("GET", QStringLiteral("/_stub/contract"))).object();
    QStringList violations;
    for (const QJsonValue& v : report.value(QStringLiteral("violations")).toArray())
        violations << v.toString();
    EXPECT_EQ(violations, QStringList());
    const QJsonObject checked = report.value(QStringLiteral("checked")).toObject();
    // The exchanges checked with their answers' statuses, for the test report (--gtest_output=xml).
    const QJsonObject answers = report.value(QStringLiteral("answers")).toObject();
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        QStringList statuses;
        for (const QJsonValue& status : it.value().toArray())
            statuses << QString::number(status.toInt());
        RecordProperty(it.key().toStdString(), statuses.join(QLatin1Char(',')).toStdString());
    }
    const char* paths[] = {"POST /auth/challenge",
                           "POST /auth/xades-signature",
                           "GET /auth/{referenceNumber}",
                           "POST /auth/token/redeem",
                           "DELETE /auth/sessions/current",
                           "GET /security/public-key-certificates",
                           "POST /sessions/online",
                           "POST /sessions/online/{referenceNumber}/invoices",
                           "POST /sessions/online/{referenceNumber}/close",
                           "GET /sessions/{referenceNumber}",
                           "GET /sessions/{referenceNumber}/invoices",
                           "GET /sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}",
                           "GET /sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}/upo",
                           "POST /sessions/batch",
                           "POST /sessions/batch/{referenceNumber}/close",
                           "POST /invoices/query/metadata",
                           "POST /invoices/exports",
                           "GET /invoices/exports/{referenceNumber}",
                           "GET /invoices/ksef/{ksefNumber}"};
    for (const char* p : paths)
        EXPECT_TRUE(checked.contains(QLatin1String(p))) << p;
}
