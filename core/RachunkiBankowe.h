#pragma once
// Polish bank account numbers (NRB): 2 check digits (ISO 7064 MOD 97-10, as
// for IBAN with "PL") and 24 digits of the basic number, kept in the grouped
// form "CC BBBB BBBB BBBB BBBB BBBB BBBB".
#include <QString>
#include <optional>

// The grouped number with check digits for 24 digits of a basic number
// (blanks allowed); '' when there are not 24 characters without the blanks,
// "Błąd" when they are not all digits.
QString CompleteNrb(const QString& basicNumber);
// True when the text is exactly the grouped form of a number with correct check digits.
bool IsValidNrb(const QString& text);
// The subscriber's virtual sub-account in the company's collective account:
// bank number + the company's client id + prefix and customer number in 12
// digits, with the sub-account settings of the subscriber's company; "Błąd"
// on an error. Company 1 is current again afterwards.
QString MakeVirtualAccountNrb(int customerNumber);
// The same for a number of company podmiot not written yet.
QString MakeVirtualAccountNrb(int customerNumber, int podmiot);

// An account number as typed or imported: an optional "PL", then 26 digits
// grouped by blanks or dashes as people copy them. Read into the grouped form
// when the check digits hold; anything else refused with the reason. An empty
// text reads as no account.
struct TAccountText
{
    QString Text;   // grouped "CC BBBB ..."; empty when none or refused
    QString Reason; // Polish, empty when read
    bool Ok() const { return Reason.isEmpty(); }
};
TAccountText ReadAccountNumber(const QString& text);
// Empty, or an account ReadAccountNumber reads.
bool IsAccountNumberText(const QString& text);
// The grouped form ReadAccountNumber gives ("" for an empty text); nullopt
// for a text it refuses.
std::optional<QString> AccountNumberWritten(const QString& text);
