#pragma once
// Payments at the desk without widgets: the payment row the payment dialog
// edits (number, date, amount, form, title), the dialog's checks, and the
// operations that settle, withdraw and delete payments. Everything runs on
// the shared session inside the caller's transaction; a database error
// propagates so the caller's guard rolls the whole operation back.
#include "core/Amount4.h"
#include "core/RowsRead.h"
#include "core/RunLocks.h"

#include <QDate>
#include <QString>

// The amount proposed for a new payment: the debt when the balance is below
// 0, otherwise the monthly subscription.
Amount4 ProposedOplataAmount(Amount4 saldo, Amount4 abonament);
// The close check of "Zapisz": the refusal's text, empty when the payment may be saved.
// The typed amount of the desk payment, read as the program reads amounts
// (core/AmountText.h), then checked by CheckOplataClose: the refusal, or
// empty with the amount set.
QString ReadOplataAmount(const QString& typed, Amount4 saldo, Amount4& amount);
QString CheckOplataClose(Amount4 amount, Amount4 saldo);
// A date after today goes back to today.
QDate OplataDateNotInFuture(const QDate& date, const QDate& today);

// One row of Oplaty as the dialog shows it.
class TOplataDane
{
public:
    int Index = 0;
    int UserIndex = 0;
    int Podmiot = 1;
    int Numer = 0;
    int IndexPm = 0;
    Amount4 Kwota;
    Amount4 DoRozliczenia;
    QDate DataWplaty, DataDodania;
    QString Forma, Uwagi, NumerTxt;
    // As loaded: dated back into its period, the receipt takes its number again.
    int StoredNumer = 0;
    QString StoredNumerTxt;
    QDate StoredData;
    // The row as Load read it: an edit saved after another workstation
    // changed or deleted it meanwhile is refused (SaveEditedOplata).
    TRowsRead Opened;

    // A new payment of the subscriber as the dialog proposes it, nothing
    // written: today's date or the last one, the last form or "gotówka", the
    // standard title, the period's next number and the proposed amount.
    void ProposeNew(int userIndex, const QString& lastForm, const QDate& lastDate);
    void Load(int oplataIndex);
    // The number as typed (below 1 becomes 1 when the field is left) and its text.
    void SetNumber(int number);
    // A future date goes back to today; another month or year proposes that
    // period's next number (nothing is written before "Zapisz").
    void SetDate(const QDate& date);
    // Another payment carries the same number text (shown red), also one
    // another desk has written but not committed yet.
    bool NumberTaken() const;
    // Writes the row; a row another workstation removed is an error.
    void Write();

private:
    void rebuildText();
};

// The subscriber's customer number as the log lines name it.
QString OplataCustomerNumber(int userIndex);
// "<id> dla użytkownika nr <customer number> na kwotę <amount>" of the log lines.
QString OplataLogTail(const TOplataDane& oplata);
// "Saldo" and "Saldo zaległe" of the subscriber and his subscription.
struct TOplataUser
{
    Amount4 saldo, saldoZalegle, abonament;
    int podmiot = 1;
    QString name;
};
TOplataUser ReadOplataUser(int userIndex);

// "Zapisz" of a new payment in one short transaction of its own, after the
// dialog closed: the subscriber and his balance are read again (a deleted
// subscriber or a payout past the balance of now is refused, Refusal says
// why, nothing written), a number another workstation took meanwhile (also
// one not committed yet) becomes the period's next one (Number says so), a
// subscriber moved to another company meanwhile gets the payment in that
// company's numbering (CompanyChanged), the row is written and settled
// (SettleNewOplata). Stored false with an empty Refusal: the settlement
// refused, all rolled back. The subscriber is not settled again here.
struct TNewOplataSaved
{
    bool Stored = false;
    QString Refusal;
    TSettledNumber Number;
    // The subscriber was moved to another company meanwhile: Number.Given is in its numbering.
    bool CompanyChanged = false;
};
TNewOplataSaved StoreNewOplata(TOplataDane& oplata);
// After "Zapisz" of a new payment: a payout keeps nothing open, the payment
// is settled. False when the settlement refused; the caller rolls back and logs.
[[nodiscard]] bool SettleNewOplata(const TOplataDane& oplata);
// After "Zapisz" of an edited payment: a payment turned into a payout gives
// its links back first; the open amount follows the links, a moved date
// moves the links that carried the old one, the payment is settled again.
// False when the settlement failed: the caller rolls the edit back rather
// than keep half of it, then logs.
[[nodiscard]] bool SettleEditedOplata(const TOplataDane& oplata, const QDate& oldDate);
// "Zapisz" of an edited payment in one transaction of its own, after the
// dialog closed: the payment changed or deleted on another workstation since
// the dialog loaded it (before.Opened) is refused with ERowsChanged, nothing
// written; a number proposed for another period that another
// workstation took meanwhile becomes that period's next one; a changed
// amount or date withdraws the paid invoice issued for the payment
// (WithdrawAutoFv: refused with EAutoFvKept, nothing written, when the
// invoice left the office's hands) and makes it again for the new amount;
// the row is written and settled (SettleEditedOplata). False, rolled back,
// when the settlement failed. The subscriber is not settled again here.
[[nodiscard]] bool SaveEditedOplata(TOplataDane& edited, const TOplataDane& before);
// Withdraws the payment's links (its documents open again), frees its bank
// line and deletes it, in one transaction; false when the payment is gone.
bool DeleteOplataRows(int oplataIndex);
// Every payment of the subscriber withdrawn and spread again, oldest first,
// in a transaction of its own; false (rolled back, logged) on the first refusal.
bool ResettleUserOplaty(int userIndex);
// "Zaksięguj ponownie bieżącą": the payment's links withdrawn, then the
// whole amount spread again from the oldest due document.
bool ResettleOplata(int oplataIndex, int userIndex);
