#pragma once
// The statement layouts as rows of the readers' entry-point table, driven
// through the real file path: each generated text takes the place of the
// first stored amount in a record of the layout's own sample
// (tests/data/bank), the bytes go through the layout's splitter and import
// (ImportStatementFile) and the amount is read back from the row stored, or
// the record's line is named as skipped. Many texts share one file: the
// record (for a statement layout, from its ":61:" to the next) is repeated,
// one text in each copy, each copy marked in its title; rows are matched to
// texts by their marks. A text neither stored once nor named comes back as a
// refusal naming nothing, which the generator reports.
#include "tests/support/ReaderCases.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TDedicatedSession;

// One row per layout of the format combo.
struct TStatementFileRow
{
    const char* format;
    const char* file;    // under tests/data/bank
    const char* pattern; // the amount in its place, "%1" for the amount
    const char* amount;  // the first stored amount as the sample writes it
    int kind;            // the reader of the layout's amount (TStatementAmountKind)
};
enum TStatementAmountKind
{
    kGrosz,       // PmGroszDigits: digits alone are grosz
    kGroszCredit, // PmGroszDigits reading a minus as a credit
    kSeparator,   // PmGroszSeparator
    kZloty,       // PmZloty
    kMt940        // the ":61:" grammar
};
const std::vector<TStatementFileRow>& StatementFileRows();

// The rows as entry points over the database of s (its PlatnosciMasowe and
// PmMD5 are emptied before each read); files are written under folder.
// Fails (throws std::runtime_error) when a sample does not hold its pattern,
// does not read, or its marked copies do not come back one row each, and
// when a file stores rows that are neither the sample's nor a text's.
// formats: only these layouts (empty: every one).
std::vector<TReaderEntry> StatementFileEntryPoints(TDedicatedSession* s, const QString& folder,
                                                   const QStringList& formats = {});

// The statement as its bank writes it: each closing balance (":62F:",
// ":62M:") is the opening balance before it (":60F:", ":60M:") plus the
// credits less the debits of the ":61:" lines between them, each amount read
// by the reference grammar; a record whose amount means no number is left
// out. A text put in a record's place then stands in a statement that adds up.
QByteArray WithBankBalances(const QByteArray& statement);
