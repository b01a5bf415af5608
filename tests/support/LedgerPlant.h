#pragma once
// Money rows a fixture plants directly, filled so the ledger holds: a test of
// a printout or a tax file needs its documents as they are, not a run of the
// program, but the rows it plants must still read as the program would leave
// them (to pay = gross - paid at issue, open = to pay - links, settled = links).

class TDedicatedSession;

// ---- documents and payments for printouts, tax files and lists

// ---- billing, settlement and balances
