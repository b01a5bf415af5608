#pragma once
// The money rules every path must leave standing, checked on the database a
// test leaves behind: documents against their settlement links, payments
// against theirs, no link to a missing row, each subscriber's stored balance
// and arrears against what the balance rule computes, and interest notes
// against the lateness they charge for.
#include <QStringList>

class TDedicatedSession;

// Starts a test's watch: from here on, each run of the program's balance
// statement names the subscribers whose stored balance must hold at the end.
void StartLedgerWatch();

// Declares, inside one test (or its fixture's SetUp), that its rows break
// the given rules on purpose: a repair path fed a wrong ledger, an upgrade
// fed an old one. B balances, D documents, P payments, L links, N interest
// notes. Holds until the next test starts; `why` is shown nowhere, it is
// there for the reader of the test.
void PlantedLedger(const char* rules, const char* why);

// One line per broken rule and offending row (at most a few per rule); empty
// when the ledger holds. A database without the money tables holds trivially.
// Balances are checked for the subscribers the program recomputed since the
// watch started: a fixture may plant any balance, a path that changes money
// after the program took over its balance must keep it.
QStringList LedgerFaults(TDedicatedSession* session);
