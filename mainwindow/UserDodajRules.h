#pragma once
// The rules of the subscriber editor without its widgets: defaults of a new
// row, the checks at "Zapisz", the tax number on exit, bandwidth numbers and
// the note of a bandwidth change, the coordinate paste.
#include "core/Column.h"
#include "core/DedicatedSession.h"
#include "core/MapLinks.h"
#include "core/RunLocks.h"
#include "core/WholeNumberText.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TQuery;

// "select max(U_NRKLIENTA) from Userdb" + 1: 1 for an empty table.
int NextCustomerNumber();

// "Nr klienta" as typed, read once for "Zapisz" and for "Generuj": a whole
// number 1..2147483647 (a sub-account and a portal login are made of it);
// the reason names the field.
// A customer number typed or filed: digits, 1..2147483647.
TWholeNumberForm CustomerNumberForm();
TWholeNumber ReadCustomerNumber(const QString& text);
// "Nie ma wolnego numeru klienta (1..2147483647)".
QString NoFreeCustomerNumberText();
// The first number past top, at least 1, that held() lets go; 0 when none is
// left. The column ends at 2147483647: once a subscriber has that one, the
// lowest number nobody has (as read reads Userdb), never a number past the
// column (stored as its last one, twice) nor a taken one offered.
int NextCustomerNumberPast(const TIntReader& read, qint64 top, const std::function<bool(int)>& held);

// Fills the defaults of a row just inserted into the editor's query.
void FillNewSubscriberDefaults(TQuery& q, bool waitingRoom);

// Customer numbers feed virtual account numbers: a new subscriber's and a
// copy's number is taken under this numbering lock (TNumberingLock), counting
// the rows other workstations have not committed yet.
inline const char* const CustomerNumberingLock = "nrKlienta";
// The first number past the highest, uncommitted rows of other workstations
// included, that is free for a new subscriber (CustomerNumberFreeForNew).
int NextFreeCustomerNumber();
// A subscriber renumbered keeps the virtual account and portal login of his
// old number (he pays to that account and logs in with that login); so a
// number is free for a new subscriber only when no other row has the number,
// nor the account or the login that number makes. Past every transaction.
bool CustomerNumberFreeForNew(int customerNumber, int ownIndex);
// The message naming the other subscriber who holds the account or the login
// the customer number makes; empty when none does.
QString CustomerNumberIdentityHolder(int customerNumber, int ownIndex);
// The portal login of a customer number: "vove" and at least five digits.
QString PortalLoginOf(qint64 customerNumber);
// The message naming the other subscriber of table who holds the account
// (spaces not counting) or the portal login; empty when none does. Empty
// values never clash.
QString SubscriberIdentityClash(TDedicatedSession* s, const QString& account, const QString& login,
                                int ownIndex, const QString& table = QStringLiteral("Userdb"));

// The customer numbers, accounts and portal logins of every subscriber as
// the session sees them, read once for a run that makes many subscribers (the
// text import), with the rows the run adds. Values are told apart as the
// table's keys tell plain letters apart (case and trailing blanks not
// counting); what only the server's collation finds equal, and what other
// workstations wrote, is left to IdentitiesTakenElsewhere.
class TKnownIdentities
{
public:
    explicit TKnownIdentities(TDedicatedSession* s);
    // SubscriberIdentityClash's message for a holder known here; empty when none.
    QString Clash(const QString& account, const QString& login) const;
    // No known row has the number, nor the login it makes or its account
    // (empty when the number makes none).
    bool NumberFree(qint64 customerNumber, const QString& numberAccount) const;
    void Add(qint64 customerNumber, const QString& account, const QString& login, const QString& surname,
             const QString& firstName);
    // A number found taken elsewhere: never offered again in this run.
    void TakeNumber(qint64 customerNumber) { m_numbers.insert(customerNumber); }

private:
    struct THolder
    {
        QString number, name;
    };
    QSet<qint64> m_numbers;
    QHash<QString, THolder> m_accounts, m_logins;
    QSet<QString> m_transfers; // accounts of bank rows not booked yet
};

// Past every transaction, in one look-up: whether another row has the number
// or the login or account it makes (as CustomerNumberFreeForNew), the account
// (spaces not counting) and the login; with a wanted number, whether that one
// is held the same way. Empty values are never taken.
struct TIdentitiesTaken
{
    bool Number = false;
    bool Account = false;
    bool Login = false;
    bool Wanted = false;
};
TIdentitiesTaken IdentitiesTakenElsewhere(qint64 customerNumber, const QString& numberAccount,
                                          const QString& account, const QString& login,
                                          std::optional<qint64> wanted = std::nullopt,
                                          const QString& wantedAccount = QString());

// The same for a run of lines at once (the text import), in one statement
// past every transaction: which of the asked numbers, logins and accounts
// (spaces not counting) another row has, each spelling as the server's
// collation compares it. A value not asked is not known.
class TIdentitiesHeld
{
public:
    void AskNumber(qint64 customerNumber);
    void AskLogin(const QString& login);
    void AskAccount(const QString& account);
    void Read();
    // IdentitiesTakenElsewhere's answer from what was read; none when a value was not asked.
    std::optional<TIdentitiesTaken> Taken(qint64 customerNumber, const QString& numberAccount,
                                          const QString& account, const QString& login,
                                          std::optional<qint64> wanted = std::nullopt,
                                          const QString& wantedAccount = QString()) const;
    // A row written since the look-up: it holds these as well.
    void Written(qint64 customerNumber, const QString& account, const QString& login);

private:
    std::optional<bool> number(qint64 n) const;
    std::optional<bool> login(const QString& login) const;
    std::optional<bool> account(const QString& account) const;
    QHash<qint64, bool> m_numbers;
    QHash<QString, bool> m_logins, m_accounts;
    QSet<QString> m_transfers; // asked accounts that bank rows not booked yet carry
};
// A number given by a run of lines, with the account it makes (empty for none).
struct TNumberGiven
{
    qint64 Number = 0;
    QString NumberAccount;
};
// After a run of lines is written, past every transaction: no row but the
// run's own (ownIndexes) has a number given, nor the login or account it
// makes, and every number a line gave up for being held is held still.
bool NumbersGivenStand(const QList<int>& ownIndexes, const QList<TNumberGiven>& given,
                       const QList<TNumberGiven>& givenUp);
// At the save of a new subscriber, under the customer numbering lock held
// until the row is written: keeps the row's number when no other row has it,
// else gives it NextFreeCustomerNumber and drops the sub-accounts and portal
// login made of the number given up from the row.
TSettledNumber SettleCustomerNumber(TQuery& q);
// The same for a number of a subscriber about to be written (the text
// import); ownIndex 0 for a row not written yet.
TSettledNumber SettleCustomerNumberText(const QString& customerNumber, int ownIndex);

// Virtual accounts are made when the company's client id in the bank is set
// (U_Sub_NrKlienta other than "0000").
bool VirtualAccountsOn();
enum class TVirtualAccount
{
    Off,     // no virtual accounts in this installation
    Kept,    // the row has an account of its own (10 characters or more)
    Given,   // the account made from the customer number was written
    Missing, // the settings make no valid number: the row keeps what it had
    Held,    // another subscriber holds the account (renumbered from this number)
};
// Every path that makes a subscriber (the editor, the copy, the text import)
// gives it its virtual account this way once the row is written; Missing is
// told to the operator with VirtualAccountMissingMessage.
// Held fills clash with the message naming the holder.
TVirtualAccount GiveVirtualAccount(TDedicatedSession* s, int userIndex, QString* clash = nullptr);
// The login of the customer number when the row has none (or always, for a
// copy: replace), and a password when it has none; a login another subscriber
// holds is not given and the message naming him is returned.
QString GivePortalLogin(TDedicatedSession* s, int userIndex, bool replace);
QString VirtualAccountMissingMessage(const QStringList& customerNumbers);

// Another row (not userIndex; 0 for a new one) has this customer number.
bool CustomerNumberTaken(const QString& customerNumber, int userIndex);
// The same past every transaction (under the customer numbering lock).
bool CustomerNumberInUse(const QString& customerNumber, int userIndex);
// Another row has the same tax number, dashes not counting.
bool NipTaken(const QString& nip, int userIndex);

// Red on exit: the text is no tax id the one reader reads.
bool NipFieldWrong(const QString& text);

// The editor's tax id and account fields, with their captions.
struct TSubscriberIdField
{
    TDbColumn Column;
    const char* Caption;
    bool Account; // an account number, else a tax id
    int Width;    // what the column holds
};
const std::vector<TSubscriberIdField>& SubscriberIdFields();
// Why the field's text cannot be saved, naming the field (Polish); empty
// when it reads, with *kept set to the one form the row keeps (a tax id as
// TTaxId::Written, an account grouped "CC BBBB ...").
QString SubscriberIdRefusal(const TSubscriberIdField& field, const QString& text, QString* kept);

// The editor's identifiers kept as typed (PESEL, the ID card), with what
// their columns hold.
struct TSubscriberTextField
{
    TDbColumn Column;
    const char* Caption;
    int Width;
};
const std::vector<TSubscriberTextField>& SubscriberTextFields();
// Why the text cannot be kept whole, naming the field (Polish); empty when it fits.
QString SubscriberTextRefusal(const TSubscriberTextField& field, const QString& text);

// The four bandwidth texts as one: "down / up (night down / night up)".
QString BandwidthSummary(const QString& down, const QString& up, const QString& downNight,
                         const QString& upNight);
// Writes U_PASMO... numbers from their texts ("k" 1024, "M" 1048576): every
// number of a new row, else those whose text the editor changed.
void UpdateBandwidthNumbers(TQuery& q);
// Some text gives a number between 1 and 127999.
bool BandwidthTooLow(const TQuery& q);
// The note "Zmiana pasma z: ..." of an existing subscriber.
void WriteBandwidthNote(int userIndex, const QString& before, const QString& after);

// Asks the operator (text, kind, buttons) and returns the answer; the window
// passes the message box, tests pass their own.
using TAskOperator = std::function<int(const QString& text, unsigned char kind, unsigned buttons)>;

// The checks at "Zapisz", in order, on the editor's row (the row's values
// are only read; the bandwidth note is written). The name of the field to
// focus when the save is refused; empty when the row may be saved.
// The editor's fields of whole days, with their captions, in the editor's order.
struct TSubscriberDayField
{
    const char16_t* Column;
    const char* Caption;
    int Min, Max;
};
const std::vector<TSubscriberDayField>& SubscriberDayFields();
// Why a day field's text cannot be saved, naming the field (Polish); empty
// when it reads (an empty field is 0, as a new subscriber's).
QString SubscriberDayFieldRefusal(const TSubscriberDayField& field, const QString& text);

QString CheckSubscriberBeforeSave(TQuery& q, const QString& bandwidthAtShow, const TAskOperator& ask);

// What the row needs before it is posted.
void PrepareSubscriberPost(TQuery& q);
