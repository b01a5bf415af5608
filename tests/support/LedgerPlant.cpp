#include "tests/support/LedgerPlant.h"

#include "core/DedicatedSession.h"

// ---- documents and payments for printouts, tax files and lists

// ---- billing, settlement and balances
