#pragma once
// Every place where the program turns outside text into an amount, a
// quantity, a whole number, a VAT rate or a date, one row each with the reader it must
// use, and a generator that feeds each row every form of a generated value it
// accepts and every one-character change of those forms. A form must read
// exactly; a changed text must read as the reference reading below says or
// be refused with its place named, never as another number. The reference is
// written here, apart from the program's reader, from the grammar alone.
#include "core/Amount4.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TDedicatedSession;

// The grammar of an entry point's numbers, as the reference reads it.
struct TNumberForm
{
    // The decimal separators the text may use: "," / ",." (the point where it
    // cannot group thousands) / "" (a whole number).
    QString decimals = QStringLiteral(",.");
    // The comma is the writer's own separator; the point is, too, when null.
    bool pointEquals = false;
    bool grouping = true; // thousands by blanks or the other separator
    int maxDecimals = 2;
    bool sign = false;
    bool currency = false;
    bool separatorRequired = false;
    bool emptyDecimals = false; // "150," is 150
    bool emptyIsZero = false;
    int maxWholeDigits = 0; // 0: any the amount holds
    bool bareDigitsAreGrosz = false;
    bool absolute = false;    // the layout's minus marks a credit
    qint64 maxWhole = 0;      // a whole number's largest value (0: none)
    bool nonNegative = false; // the entry's own rule refuses a value below zero
    bool minusOnly = false;   // a sign is a minus; "+" is no part of the grammar
};

// What the entry point's path made of a text.
struct TReadOutcome
{
    bool ok = false;
    Amount4 value;
    QString refusal; // what the operator is told
};

struct TReaderEntry
{
    const char* place;  // the dialog field, grid cell, file or layout
    const char* reader; // the one reader it uses
    TNumberForm form;
    std::function<TReadOutcome(const QString&)> read;
    // What a refusal must name (the field, the line); empty: the caller adds the line.
    QString names;
    // Many texts at once, one outcome each in order (a file of many records);
    // unset: read one by one.
    std::function<std::vector<TReadOutcome>(const QStringList&)> readMany = {};
    // Whether a text can stand in the entry's place at all (a file's field
    // cannot hold its delimiter); unset: every text.
    std::function<bool(const QString&)> fits = {};
};

// The reference reading: the one value the text can mean, or nothing when it
// means none or two.
std::optional<Amount4> ReferenceReading(const QString& text, const TNumberForm& form);

// The forms of a value the entry point accepts.
QStringList WrittenForms(Amount4 value, int decimals, const TNumberForm& form);
// Every one-character change: a digit, a letter for a digit, a separator, a
// sign, a blank added, removed or replaced.
QStringList OneCharacterChanges(const QString& text);

const std::vector<TReaderEntry>& ReaderEntryPoints();
// The entry points that read through the database: a dictionary cell (the
// row of its live dataset) and an import's check of its columns (their types
// as the schema has them). Adds the dictionary rows it edits to the
// database of s; a cell edit is never posted. A refusal shows the message
// box: the caller sets its test hook.
std::vector<TReaderEntry> DbReaderEntryPoints(TDedicatedSession* s);

struct TGeneratorRun
{
    qint64 texts = 0, read = 0, refused = 0;
    QStringList faults; // "place: text -> what" for each text read otherwise
};
// `values` generated values per entry point from `seed`; stops collecting
// faults after `maxFaults`.
TGeneratorRun RunReaderGenerator(quint32 seed, int values, int maxFaults = 20);
// The same over rows the caller builds: entry points that need a database
// and an editor's controls.
TGeneratorRun RunReaderGenerator(const std::vector<TReaderEntry>& entries, quint32 seed, int values,
                                 int maxFaults = 20);
// The VAT rates: every rate in force written in each form its entry points
// take, and every one-character change, read as the rate grammar says or refused.
TGeneratorRun RunRateGenerator(int maxFaults = 20);
// The dates: `values` generated days, each written and changed as above.
TGeneratorRun RunDateGenerator(quint32 seed, int values, int maxFaults = 20);
