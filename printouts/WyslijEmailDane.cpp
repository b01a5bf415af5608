#include "printouts/WyslijEmailDane.h"

#include "core/ActivityLog.h"
#include "core/Columns.h"
#include "core/Funkcje2.h"
#include "core/Query.h"
#include "core/TextVariables.h"
#include "output/Email.h"

#include <memory>

const QString SerialMailCondition = QStringLiteral(" and U_CZYKORESPSERYJNA = 1");

int SendComposedEmail(const QString& address, const QString& attachments, const QString& subject,
                      const QString& body, int userIndex, const TOperatorCallbacks& op)
{
    const QString user = QStringLiteral("User");
    const QString dash = QStringLiteral("-");
    return SendEmail(address, attachments, ExpandTextVariables(user, userIndex, subject),
                     ExpandTextVariables(user, userIndex, body), dash, dash, dash, dash, dash, dash, 0, dash,
                     userIndex, op);
}

TBulkMailResult SendBulkEmail(const QString& listSql, const TArgs& args, const QString& attachments,
                              const QString& subject, const QString& body, int pauseSeconds,
                              const std::function<void(int done)>& progress, const TOperatorCallbacks& op)
{
    TBulkMailResult r;
    if (RefuseWithoutDirectMail(op)) {
        r.error = QStringLiteral("Wysyłka nie rozpoczęła się.");
        return r;
    }
    const TMailSettings mail = ReadMailSettings();
    const QString ssl = mail.ssl ? QStringLiteral("T") : QStringLiteral("N");
    const QString user = QStringLiteral("User");
    // One login for the run; a refusal is told once, at the end.
    TMailRunReport report;
    auto batch = std::make_unique<TMailBatch>(&report);
    try {
        auto q = GlobalSession()->OpenQuery(listSql, args);
        WaitProcessingMessages(100);
        int done = 0;
        for (q->First(); !q->Eof(); q->Next()) {
            const int index = q->FieldByName(col::U_INDEX)->AsInteger();
            try {
                const int sent = SendEmail(q->FieldByName(col::U_EMAIL)->AsString(), attachments,
                                           ExpandTextVariables(user, index, subject),
                                           ExpandTextVariables(user, index, body), mail.bcc, mail.fromName,
                                           mail.fromAddress, mail.server, mail.user, mail.password, mail.port,
                                           ssl, index, op);
                ++(sent == 0 ? r.sent : r.failed);
            } catch (const std::exception&) {
                ++r.failed;
            }
            if (progress) progress(++done);
            if (pauseSeconds > 0) WaitProcessingMessages(pauseSeconds * 1000);
        }
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
    }
    batch.reset();
    r.refusals = report.Lines();
    if (!r.refusals.isEmpty()) LogEvent(r.refusals.join(QStringLiteral("; ")));
    return r;
}

std::vector<TTemplateItem> MessageTemplates(const QString& kind)
{
    std::vector<TTemplateItem> out;
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select SZ_NAZWA, SZ_INDEX from Szablony where SZ_RODZAJ=:p1 order by SZ_NAZWA limit 100"),
        {kind});
    for (q->First(); !q->Eof(); q->Next())
        out.push_back(
            {q->FieldByName(col::SZ_NAZWA)->AsString(), q->FieldByName(col::SZ_INDEX)->AsInteger()});
    return out;
}
