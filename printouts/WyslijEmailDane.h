#pragma once
// The e-mail composer's sending: one message to a subscriber, or the same
// subject, body and attachments to every row of a list, each with the
// recipient's text variables expanded. Widget-free; the window only drives it.
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Appended to the bulk statements by "Tylko z zaznaczoną opcją korespondencji seryjnej".
extern const QString SerialMailCondition; // " and U_CZYKORESPSERYJNA = 1"

// Subject and body expanded for the subscriber, then SendEmail with every
// other value from the mail settings. SendEmail's result (0 sent).
int SendComposedEmail(const QString& address, const QString& attachments, const QString& subject,
                      const QString& body, int userIndex, const TOperatorCallbacks& op);

// Every row of ListSql (U_INDEX, U_EMAIL); the mail settings read once;
// PauseSeconds > 0 waits after each message. A database error that ends the
// run is kept in Error with the counts so far.
struct TBulkMailResult
{
    int sent = 0;
    int failed = 0;
    QString error;
    QStringList refusals; // the run's mail refusals, told once (TMailRunReport::Lines)
};
TBulkMailResult SendBulkEmail(const QString& listSql, const TArgs& args, const QString& attachments,
                              const QString& subject, const QString& body, int pauseSeconds,
                              const std::function<void(int done)>& progress, const TOperatorCallbacks& op);

// Templates of a kind ('E', 'S'): (name, SZ_INDEX) sorted by name, at most 100.
struct TTemplateItem
{
    QString name;
    int index = 0;
};
std::vector<TTemplateItem> MessageTemplates(const QString& kind);
