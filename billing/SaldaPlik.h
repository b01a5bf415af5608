#pragma once
// The balance file of the tools menu ("nr|saldo|" lines), the opening
// balances read from such a file when an installation starts its life, and
// the list of subscribers whose NIP fails its check digit.
#include "core/Amount4.h"
#include "core/OperatorCallbacks.h"

#include <QString>
#include <QStringList>

// "salda.txt" of the export folder: customer number, "|", balance as the
// database renders it, "|" per subscriber of the filter (the main grid's
// where and order parts), code page 1250, CR LF. Tells the operator where it
// went and returns the path.
QString ExportSaldaTxt(const QString& userWhere, const QString& userOrderBy, const TOperatorCallbacks& op);

// One line of the balance file: the first two "|"-closed fields; false with
// the reason in Polish when either is missing or empty or the balance does
// not read as the program reads amounts (core/AmountText.h: "-1 234,50",
// "-1.234,50", "-12,50 zł", "-12.50").
struct TBalanceLine
{
    QString customer;
    Amount4 balance;
};
bool ParseBalanceLine(const QString& line, TBalanceLine& out, QString* why = nullptr);
// "wiersz N (line): reason" for every non-empty line that does not read.
QStringList BalanceFileRefusals(const QStringList& lines);

struct TOpeningBalancesResult
{
    bool done = false;
    int demands = 0, payments = 0;
    QStringList unknown; // customer numbers no subscriber holds (skipped)
    QStringList refused; // lines that do not read: the import changed nothing
};

// Replaces every payment and payment demand by the file's opening documents:
// a debt as a payment demand "BO" due in 14 days, a credit as an open
// payment. One transaction: an error changes nothing. Refused while payments
// are settled against documents (the links would be orphaned). A missing
// file does nothing. Unknown customer numbers are skipped and listed. A line
// that does not read refuses the whole file before anything is replaced.
TOpeningBalancesResult ImportOpeningBalances(const QString& fileName, const TOperatorCallbacks& op);

// The subscribers of the " in (...)" list whose NIP is not empty and fails
// the check: "<nr> <name> -> <nip>" lines, saved as "ListaBlednychNIP.txt"
// of the export folder when there are any. The operator is told either way.
QStringList ListInvalidNip(const QString& userIdList, const TOperatorCallbacks& op);
