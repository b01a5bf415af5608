#pragma once
// The forms of payment booklets and transfer forms: the connection's table
// KsiazeczkaOplat, filled set-wise for one subscriber or the main grid's,
// one row per form, which the booklet printout reads per subscriber in the
// order of KO_SORTOWANIE.
#include "core/Amount4.h"

#include <QDate>
#include <QString>

class TDedicatedSession;

// Creates the connection's table (when missing) and empties it.
void CreateBookletTable(TDedicatedSession* s);
void DropBookletTable(TDedicatedSession* s);

struct TBookletRequest
{
    QDate start;           // the first form's date
    int months = 12;       // M, one form per month
    QString userWhere;     // " where U_INDEX=5" or the main grid's where part and company
    bool noPeriod = false; // "Nie umieszczaj okresu w tytule wpłaty"
};

// " where U_INDEX=" + the subscriber: the booklet of one subscriber.
QString BookletOneUserWhere(int userIndex);
// The main grid's subscribers of one company (no grid selection: nobody).
QString BookletMainGridWhere(const QString& mainUserWhere, int podmiot);

// Forms the question before a booklet counts: subscribers of the filter × M.
int BookletFormCount(TDedicatedSession* s, const QString& userWhere, int months);

// Fills the table: M rows per subscriber of the filter, month amounts of the
// recurring items (the first month cut to its remaining days unless
// noPeriod), one-off items in the month they start (earlier ones on the
// first form), print order 2, 1, 4, 3 ..., months without anything to pay
// dropped. One transaction: an error leaves the table empty and reaches the caller.
void FillBookletTable(TDedicatedSession* s, const TBookletRequest& request);

// N transfer forms of one amount for one subscriber, month by month from
// Start, as plain inserts (no stored routine, so workstations never meet in
// the shared schema). An amount of 0 gives blank forms.
void FillTransferFormsTable(TDedicatedSession* s, int userIndex, int count, Amount4 amount,
                            const QDate& start);

// The months of a booklet for one subscriber whose contract ends on End:
// (End − Today) / 30 rounded half to even, within 1..48; 12 when the end is
// not set or not later than today.
int BookletMonthsForContract(const QDate& contractEnd, const QDate& today);
// The first form's date for one subscriber: the activation date when it lies
// less than 30 days from today (either way) and no later contract end
// decided the months; else today.
QDate BookletStartForActivation(const QDate& contractEnd, const QDate& activation, const QDate& today);
