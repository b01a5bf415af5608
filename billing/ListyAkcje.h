#pragma once
// What the document and payment lists do to one row: edit, delete and settle
// invoices ('F'), corrections ('K') and payment demands ('P'), the
// correction runs over a whole selection, and editing and deleting
// payments. Each action is one transaction on the shared session held by a
// guard: any error rolls it back, and so does a refused settlement, raised as
// EDatabaseError that says what was kept. Editors are windows, so they come
// in as callbacks that show them and answer whether the operator saved.
#include "core/Amount4.h"
#include "core/RowsRead.h"

#include <QString>
#include <functional>
#include <vector>

class TQuery;

using TEditorRun = std::function<bool()>;

// The refusal of editing or deleting a document, or empty when allowed:
// sent to KSeF (a number or an offline registration) and, for invoices,
// already corrected.
QString DocumentEditRefusal(char kind, int key);
QString DocumentDeleteRefusal(char kind, int key);

// Edit: the editor shown on a draft of the document, with no transaction
// open; on save, in one transaction, the document is written back (refused
// when another workstation changed, deleted or started sending it
// meanwhile), its settlement withdrawn and made again, the balance
// recomputed and logText + key logged, then the subscriber is settled once
// more in a fresh view. True when saved.
bool EditListedDocument(char kind, int key, int user, const TEditorRun& editor, const QString& logText);

// Delete: false (rolled back, nothing removed) when the settlement could not
// be withdrawn. A correction's invoice points to the correction left, or 0.
bool DeleteListedDocument(char kind, int key, int user, const QString& logText);

// Settle with an amount: PayDocument in its own transaction; true logs
// logText + key + " kwotą " + amount text and commits; false rolls back and
// logs failLogText + key. opened: the document as the dialog read it; changed
// or deleted meanwhile on another workstation raises ERowsChanged, nothing written.
bool SettleListedDocument(char kind, int key, const QString& paymentForm, const QString& settleDate,
                          Amount4 amount, const QString& amountText, const QString& logText,
                          const QString& failLogText, const TRowsRead* opened = nullptr);

// Zero-corrects every listed invoice not corrected yet. runCorrection shows
// the editor on the new correction (its key in the draft, subscriber) with no
// transaction open; the saved ones are written, settled and logged in one
// transaction after the last editor, all or none. After the commit each
// subscriber is settled once more in a fresh view. Returns how many
// corrections were saved.
int ZeroCorrectInvoices(const std::vector<int>& fvIndexes,
                        const std::function<bool(int, int)>& runCorrection);

// Re-settles each correction in a transaction of its own; an error stops the
// run keeping the corrections already done. Returns how many were done.
int ResettleCorrections(const std::vector<int>& fvkIndexes);

// Payment edit: the dialog, with no transaction open, writes and settles the
// payment when the operator saves; then, in a transaction of its own, a
// payment turned into a payout gives its links back, its open amount follows
// the amount against what is already settled and the payment is settled
// again; after the commit the subscriber is settled once more in a fresh
// view. Cancelled: "Anulowana edycja wpłaty" logged, nothing written.
bool EditListedPayment(int oIndex, const TEditorRun& dialog);
// Payment delete: every settlement link withdrawn (its documents open again,
// a payout's too), a bank statement row it was posted from freed, the
// payment removed.
bool DeleteListedPayment(int oIndex);

// The amount text of the settle messages ("1 234,50 zł").
QString SettleAmountText(Amount4 amount);
