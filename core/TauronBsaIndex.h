#pragma once
// Which coverage range of the wholesale operator's list (PaDodaneTauron,
// Tauron BSA) serves each subscriber's address, kept in
// UserdbAdd.UADD_TAURONBSA: the subscriber card refreshes its own, the
// balance run of the whole base all of them.

class TDedicatedSession;

// Matches one subscriber (0: all of them, as UpdateTauronBsaIndexAll).
void UpdateTauronBsaIndex(int userId);
void UpdateTauronBsaIndexAll();
// The all-subscribers statements on a session, inside the caller's
// transaction: the balance thread runs them on its own connection.
void RunTauronBsaIndexAll(TDedicatedSession* session);
