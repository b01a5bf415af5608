#pragma once
// Writing to subscribers: the printout fixture with the letters, cards and
// messages left in build/test-output/correspondence/<test>, every message box
// answered Yes/OK and recorded, and subscribers with phones and addresses.
#include "core/Session.h"
#include "output/ReportEngine.h"
#include "tests/printouts/DrukFvFixture.h"

#include <QJsonObject>
#include <QStringList>

class KorespondencjaTest : public DrukFvTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A subscriber with phones, e-mail and a company; returns U_INDEX.
    int AddPerson(const QString& surname, const QString& name, int customerNumber, const QString& tel1,
                  const QString& tel2 = {}, const QString& email = {}, int podmiot = 1);
    // The texts the message box was shown, in order.
    static QStringList Shown();
    // The decoded text part of a received message (line ends as "\n").
    static QString BodyOf(const QJsonObject& message);
    // The recipients of a received message.
    static QStringList RecipientsOf(const QJsonObject& message);
    // Every text item of the last report of a form, page by page.
    static QList<QStringList> PageTexts(const TReportDocument& doc);
    // The log lines written since the test began.
    QStringList LogLines() const;
    // Keeps a copy in build/test-output/correspondence under Name.
    static void KeepInCorrespondence(const QString& file, const QString& name);
    // The gateway account the SMS tests use ("bramka" on "sms.test").
    void SetSmsGateway(const QString& sender, const QString& password, const QString& signature,
                       bool withoutPolish);
};
