#pragma once
// Posting imported bank rows (PlatnosciMasowe) as settled payments, and
// taking such postings back. Everything runs on the shared session; a row
// posted alone, or a batch of rows posted together, is one short transaction
// (a savepoint inside a caller's), so a failure leaves it exactly as it was.
#include "core/DbError.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class TDedicatedSession;
class TNumberReservation;

// A line whose subscriber was deleted on another workstation between its read
// and its posting: nothing of it is written, the line stays unposted.
class EPmSubscriberGone : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// Holds the subscriber's row until the caller's transaction ends, as his
// delete does: a delete elsewhere then waits and finds the payment written
// meanwhile. False when he is gone.
bool LockSubscriberRow(TDedicatedSession* s, int userIndex);

// A bank row as its row tools find it under lock: read in the caller's
// transaction with the payment it was posted as, both held until its end.
struct TPmRowHeld
{
    bool exists = false;
    bool posted = false;
    int user = 0;   // the subscriber the row names
    int oplata = 0; // the payment it was posted as (0: none or by hand)
    bool oplataAlive = false;
    int oplataUser = 0; // whose the payment is
    // Whose money the posting is: the payment's subscriber, whatever the row names since.
    int PostedUser() const { return oplataAlive ? oplataUser : user; }
};
TPmRowHeld LockPmRow(TDedicatedSession* s, int pmIndex);
// The refusal of a row tool whose row another workstation posted, unposted,
// moved or deleted since the window showed it; `kept` says what was not done.
QString PmRowChangedText(int pmIndex, const QString& kept);

// Customer number of the last row handed to posting; the import window logs it.
extern int LastPmCustomerNumber;

// Refusal of a posting while the invoicing run goes on elsewhere.
extern const QString PmPostingDuringRunText;

// Payment numbers for a run of postings: one reservation per company and
// period, held until the run ends, so each row does not wait for the lock again.
class TPmPostingNumbers
{
public:
    TPmPostingNumbers();
    ~TPmPostingNumbers();
    TPmPostingNumbers(const TPmPostingNumbers&) = delete;
    TPmPostingNumbers& operator=(const TPmPostingNumbers&) = delete;
    // The next number of the company's period of the date (not yet used).
    int Peek(int podmiot, const QDate& date);
    // The number handed out by Peek was written.
    void Used(int podmiot, const QDate& date);
    // The number text of a number Peek handed out, without asking the server again.
    QString Text(int podmiot, const QDate& date, int number);

private:
    struct Entry
    {
        std::unique_ptr<TNumberReservation> reservation;
        int used = 0;
        QString shortName; // the company's, read with the reservation
    };
    Entry& entry(int podmiot, const QDate& date);
    std::map<std::pair<int, QString>, Entry> m_entries;
    bool m_monthly = true; // the numbering setting, read once per batch
};

// Posts one row: a payment of the matched subscriber dated with the bank date,
// settled against the open documents, the row marked posted, and the paid
// invoice for subscribers invoiced per payment (a row posted before keeps the
// invoice issued then, logged as the new payment's). A row without a subscriber,
// already posted or with a bank date that does not decode is left alone.
// Returns true when the row was posted. An error of the invoice (or of any
// statement) undoes this row's posting and reaches the caller; so does a row
// another workstation posted since it was read (EDatabaseError naming it).
// While the invoicing run holds its lock elsewhere, the posting waits a
// second and then refuses with PmPostingDuringRunText, writing nothing. A
// subscriber deleted since the row was read raises EPmSubscriberGone naming
// the row, nothing written.
bool PostPmRow(int pmIndex, TPmPostingNumbers* numbers = nullptr);

// Posts every matched unposted row, a subscriber's rows together, oldest
// bank date first, in batches; subscribers invoiced per payment row by row
// with their arrears recomputed between their rows. Then recomputes the
// posted subscribers' balances (the balance thread cannot see this
// transaction). A row posted meanwhile undoes its batch with an error; a run
// going on elsewhere refuses the posting as PostPmRow does.
// progress gets the rows left after each row (it starts again when a batch is
// posted again). A line whose subscriber was deleted, before the run or during
// it, is left unposted and its row index put in subscriberGone (when given);
// the other lines are posted, a batch undone for him posted again without him.
int PostAllPm(const std::function<void(int left, int total)>& progress = {},
              std::vector<int>* subscriberGone = nullptr);
// The reason a line stays unposted when its subscriber is gone, naming the
// rows (one index or a list).
QString PmSubscriberGoneText(const QString& pmIndexes);

// The lines of a subscriber's card posted one by one, in the order given: a
// line that cannot be posted is left with its reason, the others are posted.
struct TPmRowsPosting
{
    int posted = 0;
    QStringList notPosted; // one reason per line left, naming it
};
TPmRowsPosting PostPmRows(const QList<int>& pmIndexes);
// "Zaksięgowano pozycji: N. Nie zaksięgowano pozycji: M." and the reasons,
// as the import window tells its run; empty when every line was posted.
QString PmRowsPostingText(const TPmRowsPosting& posting);
// When the import window closes after postings: the subscribers of the rows
// posted today whose payment still holds money while a document of theirs is
// open are settled again in a fresh view, so documents committed meanwhile on
// other workstations (unseen while a posting ran) are paid. Returns how many
// subscribers were settled.
int SettlePostedUsersAfterCommit();

// The log line of an unpost: the import window names the payment and the
// row, the subscriber card also the customer number and the amount.
enum class TPmUnpostLog
{
    Row,
    Customer,
};
// Takes one row's posting back: its payment's links and the payment go, the
// row is unposted; a paid invoice issued for it goes too (WithdrawAutoFv),
// or EAutoFvKept says why it cannot, with nothing changed. The row and its
// payment are read again under lock; the payment's own subscriber is the one
// recounted and whose interest notes may refuse it (ENoteKept). False when
// the row is not posted (or was unposted meanwhile).
bool UnpostPmRow(int pmIndex, TPmUnpostLog log = TPmUnpostLog::Row);
// Every posted row imported on the day: unposted, its subscriber re-settled;
// a row whose invoice must stay is left posted and logged.
int UnpostPmByImportDate(const QString& importDate);
// Deletes an unposted row; a posted one (also posted meanwhile) is refused
// (false) until it is unposted.
bool DeletePmRow(int pmIndex);
// The row counts as posted without a payment; a row posted meanwhile keeps its payment.
void MarkPmPostedByHand(int pmIndex);
// Deletes every row not posted.
int DeleteUnpostedPm();
// Whether a row is posted (posting date set).
bool PmRowPosted(int pmIndex);
