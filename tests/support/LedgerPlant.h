#pragma once
// Money rows a fixture plants directly, filled so the ledger holds: a test of
// a printout or a tax file needs its documents as they are, not a run of the
// program, but the rows it plants must still read as the program would leave
// them (to pay = gross - paid at issue, open = to pay - links, settled = links).
#include "core/Amount4.h"

class QDate;
class TDedicatedSession;

// ---- documents and payments for printouts, tax files and lists

// The money columns of a planted document (kind 'F' invoice, 'K' correction,
// 'P' payment demand) from its stored gross and the amount the test wants
// still open, as issuing leaves a document the customer paid in part at the
// desk: paid at issue = gross - open, to pay = open, all of it open, nothing
// settled by payments. An open amount outside 0..gross (the signs of a
// negative document reversed) is no state of the ledger: the test fails.
void PlantDocumentOpen(TDedicatedSession* s, char kind, int docIndex, Amount4 open);

// ---- billing, settlement and balances

// Gives a subscriber a balance without touching his documents: a credit is a
// payment of that amount nothing was settled against, a debt a payout of that
// amount (entered as the payment dialog enters one, nothing open). The
// balance statement then runs for him, as after any change of his money.
// Zero adds no row.
void PlantBalance(TDedicatedSession* s, int user, Amount4 balance);
// An invoice of the subscriber for `gross`, due on `due`, that nothing has
// paid; the balance statement then runs for him, so his arrears, days
// overdue and flags follow from it.
int PlantUnpaidInvoice(TDedicatedSession* s, int user, Amount4 gross, const QDate& due);
