#pragma once
// The settlement engine: ties payments (Oplaty) to the documents they pay
// (Fv 'F', Fvk 'K', Pz 'P') with links (OplatyRozliczenia), keeping the open
// amounts of both sides in step. A payment is spread over its subscriber's
// open documents, the most overdue first; a document is paid from its
// subscriber's open payments, the oldest first.
//
// Each function runs on the shared session as one savepoint of the caller's
// transaction (a transaction of its own when none is open). A failed statement
// undoes everything the function wrote and raises EDatabaseError, so the
// caller's guard rolls back the whole operation: no half-applied amount is
// ever committed. False means a refusal with nothing written. Payouts
// (negative amounts) never take part in settlement.
#include "core/Amount4.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

// Spreads one payment; Mode "PM" (bank posting) recomputes the balance only
// when money is left on the payment, the empty mode always. A payment whose
// open amount is negative (lowered below what it had settled) gives back the
// difference from its links, newest first.
[[nodiscard]] bool SettleOplataKind(int oplataIndex, int userIndex, const QString& mode);
[[nodiscard]] bool SettleOplata(int oplataIndex, int userIndex);
// Spreads every open payment of the subscriber, oldest first. It has nothing
// to refuse: a failed statement raises.
void SettleUserOplaty(int userIndex);
// After an editor's or a window's commit: the subscriber's open payments meet
// the documents committed meanwhile on other workstations, which the
// operation's own transaction did not see, in a fresh view; the balance and
// arrears follow. Outside any transaction it is a transaction of its own.
void SettleUserAfterCommit(int userIndex);
// Called just before an editor's transaction starts on the shared session
// (nothing when one is open already): the transaction reads what is committed
// statement by statement and locks only the rows it writes, so another
// workstation never waits on a row the open editor only read (the subscriber,
// the corrected invoice and its lines).
void ReadCommittedNextTransaction();
// Pays one document from its subscriber's open payments. A correction that
// lowers its invoice takes the payments off the invoice, lowers the invoice
// and settles the subscriber again.
[[nodiscard]] bool SettleDocument(const QString& kind, int docIndex);
// SettleDocument for every document given, in that order, with the same
// links and amounts; a refusal of any of them leaves nothing written.
[[nodiscard]] bool SettleDocuments(const QString& kind, const std::vector<int>& docIndexes);
// Withdraws every link of a payment, payout or not: its documents and its own
// open amount get the linked sums back (no balance recomputed). Taken before
// a payment turns into a payout or is deleted, so no document stays paid by
// nothing.
void UnsettleOplata(int oplataIndex);
// Withdraws every link that joins a payment entered up to `date` with a
// document issued after it, or the other way round: before a period closing
// deletes one side, the other side gets its linked sums back, so none of the
// rows that stay is paid by, or pays, a deleted one.
void UnsettleAcrossDate(const QDate& date);
// Withdraws a document's settlement, newest link first (no balance recomputed).
[[nodiscard]] bool UnsettleDocument(const QString& kind, int docIndex);
// Pays one chosen document with a new payment of the subscriber's company:
// false, with nothing written, when the amount is above the document's open
// amount or a date does not parse. The balance is left to the caller.
[[nodiscard]] bool PayDocument(const QString& kind, int docIndex, const QString& paymentForm,
                               const QString& paymentDate, Amount4 amount);

// Whole days from the due date to the settlement date; 0 when not positive.
int SettlementLateness(const QString& dueDate, const QString& settlementDate);

// New payments of many subscribers settled at once (a bank statement's
// posting): the subscribers' open documents are read in one go, each payment
// is spread in memory in the order given, exactly as settling the payments one
// after another would do, and Write puts everything down with a few
// statements. Payments are named by a slot of the caller until they are
// written, so each one can be inserted already holding what Spread left on it.
// Nothing else may change the subscribers' documents while it is in use.
class TBulkSettlement
{
public:
    explicit TBulkSettlement(const std::vector<int>& users);
    ~TBulkSettlement();
    TBulkSettlement(const TBulkSettlement&) = delete;
    TBulkSettlement& operator=(const TBulkSettlement&) = delete;
    // Spreads the payment; returns what stays open on it (all of a payout).
    Amount4 Spread(int slot, int userIndex, Amount4 amount, const QDate& paid);
    // Writes the links and documents' open amounts of the spreads so far;
    // oplataOfSlot[slot] is the payment's index.
    void Write(const std::vector<int>& oplataOfSlot);

private:
    struct TState;
    std::unique_ptr<TState> m;
};
