/*
 * Gives each correspondence test its own output folder, a message box that answers by itself and
 * records what it shows, and an empty Log table. TearDown removes the hook and the records before
 * the base fixture's TearDown runs. The helpers read back what a test produced: the recorded
 * message texts, the plain-text body and the recipients of a message as the test mail server
 * returns it in JSON, a report's text items page by page, and the Log descriptions in insertion
 * order. SetSmsGateway writes the SMS settings under id 0.
 */
#include "tests/printouts/KorespondencjaFixture.h"

#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "output/ReportEngine.h"

#include <QJsonArray>

void KorespondencjaTest::SetUp()
{
    DrukFvTest::SetUp();
    // A fatal failure in the base SetUp leaves the session unusable, so nothing below runs.
    if (HasFatalFailure()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named "suite.test" and ends in '/', so callers append a bare file name. Two
    // tests never share files this way.
    ExportFolder =
        TestOutputDir(QStringLiteral("correspondence/") + QString::fromLatin1(info->test_suite_name()) +
                      QLatin1Char('.') + QString::fromLatin1(info->name())) +
        QLatin1Char('/');
    TMD::ClearRecorded();
    // Yes is returned whenever the box offers a Yes button, and OK otherwise. A question therefore
    // takes its affirmative branch without a person answering.
    TMD::SetTestHook([](const TMD::Shown& s) { return int(s.buttons & mbYes ? mrYes : mrOk); });
    // Clearing Log here is what lets LogLines return only this test's lines.
    S()->ExecQuery(QStringLiteral("delete from Log"));
}

void KorespondencjaTest::TearDown()
{
    TMD::ClearTestHook();
    TMD::ClearRecorded();
    DrukFvTest::TearDown();
}

int KorespondencjaTest::AddPerson(const QString& surname, const QString& name, int customerNumber,
                                  const QString& tel1, const QString& tel2, const QString& email, int podmiot)
{
    // The base AddSubscriber makes the row. The update then adds the phones, the e-mail and
    // U_PODMIOT, which defaults to 1 in the header.
    const int user = AddSubscriber(surname, name, customerNumber);
    S()->ExecQuery(
        QStringLiteral("update Userdb set U_TEL1=:p1, U_TEL2=:p2, U_EMAIL=:p3, U_PODMIOT=:p4 where "
                       "U_INDEX=:p5"),
        {tel1, tel2, email, podmiot, user});
    return user;
}

QStringList KorespondencjaTest::Shown()
{
    QStringList out;
    for (const TMD::Shown& s : TMD::Recorded())
        out << s.text;
    return out;
}

QString KorespondencjaTest::BodyOf(const QJsonObject& message)
{
    for (const QJsonValue& p : message[QStringLiteral("parts")].toArray()) {
        const QJsonObject part = p.toObject();
        if (part[QStringLiteral("content_type")].toString() == QLatin1String("text/plain"))
            return part[QStringLiteral("text")].toString().remove(QLatin1Char('\r'));
    }
    // A message without a text/plain part yields an empty string, not a failure.
    return QString();
}

QStringList KorespondencjaTest::RecipientsOf(const QJsonObject& message)
{
    QStringList out;
    for (const QJsonValue& v : message[QStringLiteral("rcpt_tos")].toArray())
        out << v.toString();
    return out;
}

QList<QStringList> KorespondencjaTest::PageTexts(const TReportDocument& doc)
{
    QList<QStringList> pages;
    for (int p = 0; p < doc.pageCount(); ++p) {
        QStringList texts;
        for (const TReportItem& it : doc.pages[size_t(p)].items)
            if (it.kind == TReportItem::Text && !it.text.isEmpty()) texts << it.text;
        pages << texts;
    }
    return pages;
}

QStringList KorespondencjaTest::LogLines() const
{
    // The rows are ordered by LOG_INDEX, so the list follows insertion order.
    return S()->GetQueryValuesAsList(QStringLiteral("select LOG_OPIS from Log order by LOG_INDEX"));
}

void KorespondencjaTest::KeepInCorrespondence(const QString& file, const QString& name)
{
    KeepCopy(file, QStringLiteral("correspondence"), name);
}

void KorespondencjaTest::SetSmsGateway(const QString& sender, const QString& password,
                                       const QString& signature, bool withoutPolish)
{
    WriteIniString(0, QStringLiteral("SMSSubdomena"), QStringLiteral("bramka"));
    WriteIniString(0, QStringLiteral("SMSDomena"), QStringLiteral("sms.test"));
    WriteIniString(0, QStringLiteral("SMSNadawca"), sender);
    WriteIniString(0, QStringLiteral("SMSHaslo"), password);
    WriteIniString(0, QStringLiteral("SMSPodpis"), signature);
    WriteIniBool(0, QStringLiteral("SMSBezPL"), withoutPolish);
    // Nothing listens there: the balance is asked and refused at once.
    WriteIniString(0, QStringLiteral("SMSAdresSalda"),
                   QStringLiteral("http://127.0.0.1:9/public/billing_api"));
}
