#pragma once
// The one reader of amounts typed by an operator or read from another
// program's file: the text is read exactly as it is written, or refused with
// a reason in Polish that the caller puts after its line and field. Never a
// rounded, truncated or digits-only reading.
#include "core/Amount4.h"

#include <QChar>
#include <QString>

// How a caller's text may write its number.
struct TAmountTextRules
{
    // Decimals allowed; more are refused ("79,995" is no amount of money, not 80,00).
    int maxDecimals = 2;
    // The decimal separator the text's writer uses. The other of "," and "."
    // is taken as the decimal separator only where it cannot be a thousands
    // separator (one of it, followed by one or two digits). A null QChar: the
    // writer uses either, and one separator followed by three digits is
    // refused as ambiguous.
    QChar decimal = QLatin1Char(',');
    // The other of "," and "." may stand for the decimal separator ("79.99");
    // false where the format fixes it (a statement's ":61:" amount).
    bool otherDecimal = true;
    // Thousands grouped by blanks or by the separator that is not the decimal one.
    bool grouping = true;
    // A leading "-" or "+".
    bool sign = false;
    // A trailing currency word ("zł", "PLN").
    bool currency = false;
    // The decimal separator must be written (statement amounts: "150,00", "150,").
    bool separatorRequired = false;
    // "150," reads as 150,00 (the separator with no digits after it).
    bool emptyDecimals = false;
    // An empty text reads as zero.
    bool emptyIsZero = false;
    // The reason says "liczbą" (a count, a quantity) instead of "kwotą".
    bool numberWord = false;
    // Digits before the decimal separator at most (0: any); a larger number
    // would be stored as the column's largest value. The money columns
    // (decimal(16,2)) hold 14: every reader keeps to them unless it says less.
    int maxWholeDigits = 14;
};

struct TAmountRead
{
    bool ok = false;
    Amount4 value;
    // Why the text does not read: "'1O9,00' nie jest poprawną kwotą: „O” nie jest cyfrą".
    QString reason;
    // Written with a decimal separator or grouped thousands (not digits alone).
    bool separated = false;
    bool negative = false;
    // The digits as written, without grouping: the whole part and the
    // decimals (all of them: `value` keeps four).
    QString wholeDigits, fractionDigits;
};

// Money as typed in the program's windows: decimal comma or point, grouped
// thousands, at most two decimals, a sign and "zł" allowed, at most the 14
// whole digits of the money columns (decimal(16,2)).
TAmountTextRules MoneyTextRules();
// A quantity as typed: money's form with as many decimals as its column keeps
// (decimal(16,3): 3), the word "liczbą" in its reason.
TAmountTextRules QuantityTextRules(int decimals);
// A count of days, a port, a number of pieces: digits only, a blank between thousands.
TAmountTextRules WholeNumberRules();
// A bank statement's ":61:" amount: digits, the mandatory comma, up to two decimals ("150," is 150,00).
TAmountTextRules Mt940AmountRules();

TAmountRead ReadAmountText(const QString& text, const TAmountTextRules& rules);

// A speed pair "1000/300" (download/upload, Mb/s) of a wholesale list: two
// whole numbers by the one reader of them (ReadWholeNumber), one "/" between them.
struct TSpeedRead
{
    bool ok = false;
    qint64 down = 0, up = 0;
    QString reason;
};
TSpeedRead ReadSpeedPairText(const QString& text);

// "Field: reason" of a refused reading, the form every entry point names it in.
QString FieldRefusal(const QString& field, const TAmountRead& read);
