#pragma once
// The list of sent e-mails: its statement (search, day, subscriber) and the
// body of one mail. Widget-free; the search text and the day are bound values.
#include "core/ListStatement.h"

#include <QDate>
#include <QString>

// The list's select, key, searched columns and order.
TListConfig KorespondencjaConfig();
// The day (when ticked) and the subscriber (0: every subscriber) conditions.
void AddKorespondencjaFilters(TListCondition& c, bool dayTicked, const QDate& day, int userIndex);
// The whole statement as the window reads it.
TListSql KorespondencjaSql(const QString& search, bool dayTicked, const QDate& day, int userIndex);
// The body of mail EMW_INDEX ('' when gone).
QString KorespondencjaTresc(int emwIndex);
