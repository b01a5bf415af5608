#pragma once
// The money rules every path must leave standing, checked on the database a
// test leaves behind: documents against their settlement links, payments
// against theirs, no link to a missing row, each subscriber's stored balance
// and arrears against what the balance rule computes, and interest notes
// against the lateness they charge for.
#include <QStringList>

class TDedicatedSession;

// Starts a test's watch: forgets what the previous test planted and follows
// each run of the program's balance statement from here on.
void StartLedgerWatch();

// Declares, inside one test (or its fixture's SetUp), that its rows break
// the given rules on purpose: a repair path fed a wrong ledger, an upgrade
// fed an old one. B balances, D documents, P payments, L links, N interest
// notes. Holds until the next test starts; `why` is shown nowhere, it is
// there for the reader of the test.
void PlantedLedger(const char* rules, const char* why);

// Tells the watch that the test wrote the subscriber's documents, payments or
// stored balance itself, as a fixture plants them: his stored balance is held
// to his rows again only once the program's balance statement runs for him
// (or for everyone) after this call. Fixtures call it where they insert money
// rows; InsertRow calls it for them.
void PlantedMoneyOf(int user);

// One line per broken rule and offending row (at most a few per rule); empty
// when the ledger holds. A database without the money tables holds trivially.
// Every subscriber's stored balance, arrears and days overdue must be what
// the balance statement makes of his rows, but for those PlantedMoneyOf
// names that the program has not recomputed since.
QStringList LedgerFaults(TDedicatedSession* session);
