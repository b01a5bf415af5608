#pragma once
// The paid invoice that follows a posted payment of a subscriber invoiced per
// payment (billing mode 3), and the block of a subscriber's unsettled
// documents that templates and printouts insert.
#include "core/Amount4.h"
#include "core/DbError.h"

#include <QString>

class TDedicatedSession;

// One invoice for the amount paid, issued today and paid at issue, with one
// line from the subscriber's first active item valid today (none without
// one). Runs in the caller's transaction under the automatic run's named
// lock; a busy lock or any database error raises EDatabaseError, so the
// posting that called it rolls back. Returns the invoice's number text, "0"
// when the subscriber has no row.
QString IssueAutoFv(int userIndex, const QString& remark, Amount4 amount);

// The paid invoice issued with this remark ("PM_automat: " + bank row) that
// still stands for money (corrections did not take it down to zero); its
// FV_INDEX, 0 when none.
int StandingAutoFv(int userIndex, const QString& remark);

// Before a payment is unposted or deleted, in the caller's transaction: the
// paid invoice issued for it (a bank row's or a portal payment's) must not
// outlive it. An invoice still in the office's hands (not sent to KSeF, not
// corrected, issued after the last period closing) is deleted with its lines;
// its number text comes back for the log (empty: there was none, or
// corrections already took it down to zero). Any other invoice raises
// EAutoFvKept naming it, nothing written: it is withdrawn by a correction
// to zero first.
class EAutoFvKept : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
QString WithdrawAutoFv(int oplataIndex);
// The remark the poster gave the paid invoice of this payment ("PM_automat: "
// + bank row, "VOVE_automat: " + portal payment); empty for a payment made
// at the desk, which has none.
QString AutoFvRemark(int oplataIndex);
// The log line of an automatic invoice deleted with its payment.
QString AutoFvDeletedLogText(const QString& numberText, int oplataIndex);

// The subscriber's unsettled documents as a fixed-column block, lines ended
// by CR LF; empty when nothing is due.
QString MakeUnpaidDocumentsText(int userIndex);
// The same with "\par " after every line but the last.
QString MakeUnpaidDocumentsRtf(int userIndex);
// MakeUnpaidDocumentsText read on Session (a worker's connection).
QString MakeUnpaidDocumentsTextOn(TDedicatedSession* session, int userIndex);
