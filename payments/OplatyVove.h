#pragma once
// Posting the payments subscribers made on the customer portal (OplatyVove):
// each waiting row becomes an ordinary payment, settled at once, numbered in
// its subscriber's company, and the portal row is marked posted. A run never
// goes on two workstations at once nor while a bank import window is open.
#include <QString>

// The named lock of a portal posting run: the database's identifier + "ibokplatnosci".
QString VovePostingLockName();

// What the last PostVoveOplaty run did (user-interface thread).
struct TVovePostingResult
{
    int Posted = 0;
    int Failed = 0;
};
const TVovePostingResult& LastVovePosting();

// Posts the waiting portal payments, oldest payment date first: with a
// portal payment's index only that row, with 0 every waiting one. False,
// with nothing posted, while a transaction is open on the shared session or
// either lock (the portal posting's, the bank posting's) is held by anyone
// else; true when the run took place, also when nothing was waiting or rows
// failed (LastVovePosting counts them). A database error rolls the whole run
// back and reaches the caller; both locks are released in every case.
bool PostVoveOplaty(int paymentIndex);

// One portal payment inside the caller's transaction, as a savepoint: false,
// with nothing left behind, when the row is missing or posted already, has
// no subscriber (or he was deleted meanwhile: logged), no payment date, or
// its payment cannot be settled or its
// paid invoice (subscribers invoiced per payment) cannot be issued.
bool PostVoveOplata(int paymentIndex);
