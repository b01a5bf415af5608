#pragma once
// What of each row a money or document editor was built from counts as a
// change when "Zapisz" reads it again (core/RowsRead.h): one place for every
// editor. Settling (the settled and open amounts) and sending to KSeF (its
// own table) are never a change; a subscriber's balance is not either.
#include "core/RowsRead.h"

struct TDocumentKind;

// The document an editor edits: its header without the settled and open
// amounts, and every column of its lines.
void WatchDocument(TRowsRead& rows, const TDocumentKind& kind, int key);
// The invoice a new correction corrects, named by its number: what a
// correction is made from (its header but the settled amounts, remarks and
// who changed it last, and its lines) and the same of the corrections it
// already has, so one made meanwhile counts too.
void WatchCorrectedInvoice(TRowsRead& rows, int fvIndex);
// The subscriber a new document is for, or the subscriber editor edits,
// named by his customer number: his company, subscription, payment terms and
// accounts, and the buyer's data a document copies from him.
void WatchSubscriber(TRowsRead& rows, int userIndex);
// The payment "Edycja wpłaty" edits: what the dialog shows and writes back.
void WatchPayment(TRowsRead& rows, int oplataIndex);
