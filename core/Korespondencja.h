#pragma once
// How every subsystem opens the SMS window and the e-mail composer: it fills a
// request and calls ShowSms or ComposeEmail, which show the window modally
// through the program's hooks (ProgramHooks().showSms, .composeEmail).
#include "core/DedicatedSession.h"

#include <QString>

struct TSmsRequest
{
    // "U" a subscriber (numbers Phone1, Phone2); "S" a technician or any
    // number, optionally about subscriber UserIndex; "M" a technician about
    // device MacIndex of subscriber UserIndex.
    QString RecipientKind = QStringLiteral("U");
    int UserIndex = 0;
    int MacIndex = 0;
    QString Phone1;
    QString Phone2;
    // Put into the message box before the window shows.
    QString Text;
    // One text to every subscriber of BulkListSql (U_INDEX, U_TEL1, U_TEL2),
    // counted by BulkCountSql; both bound with BulkArgs.
    bool BulkMode = false;
    QString BulkCountSql;
    QString BulkListSql;
    TArgs BulkArgs;
};
void ShowSms(const TSmsRequest& request);

struct TEmailRequest
{
    // One subscriber: his address, the name the window shows and asks with,
    // and his record for the text variables.
    QString EmailAddress;
    QString RecipientName;
    int UserIndex = 0;
    // Every row of BulkListSql (U_INDEX, U_EMAIL), counted by BulkCountSql;
    // both bound with BulkArgs. Description names the recipients.
    bool BulkMode = false;
    QString BulkCountSql;
    QString BulkListSql;
    TArgs BulkArgs;
    QString BulkDescription;
};
void ComposeEmail(const TEmailRequest& request);
