#pragma once
// A seeded walk of the office's money operations, each run through the
// program's own functions on the test's database, and after every step the
// ledger, every balance against the reference model and the rules no step
// may break. A walk is a list of steps: drawn from a seed, or written out as
// a table row, and printed so that a failure can be repeated.
#include "tests/support/MoneyModel.h"
#include "tests/support/TestDb.h"

#include <QStringList>
#include <memory>
#include <vector>

class EDatabaseError;
class QTemporaryDir;

enum class TMoneyOp
{
    Invoice,            // a new invoice of one line at `cents`
    Demand,             // a new payment demand of one line at `cents`
    Pay,                // a cash payment of `cents`
    EditUp,             // a document's line raised by `cents` from its list
    EditDown,           // lowered by `cents` (not below 1,00)
    EditSame,           // opened from its list and saved unchanged
    Correct,            // "Koryguj" of an invoice to `cents` (a correction of a correction when corrected)
    CorrectZero,        // a zero correction of an invoice not corrected yet
    DeleteDoc,          // a document deleted from its list (a correction: the latest of its invoice)
    DeletePayment,      // a payment deleted
    EditPayment,        // "Edycja wpłaty": the amount to `cents`, the date to the step's day
    ResettleAll,        // "Zaksięguj ponownie wszystkie" on the subscriber's card
    ResettleCorrection, // the correction list's settling again
    Close,              // a period closing `cents` days before the step's day
    PayWhileEditing,    // another desk pays `cents` while an editor of a document waits
    InterestNotes,      // interest notes of the subscriber for every late settlement so far
    BankPost,           // a bank statement row of `cents` for the subscriber, posted
    BankUnpost,         // a posted row's posting taken back ("Odksięguj")
    BankRepost,         // an unposted row posted again
    CorrectWhilePaying, // "Koryguj" to `cents` while another desk pays `cents` before its "Zapisz"
    // Desk A's window waits before its "Zapisz" while desk B, on its own
    // connection, changes what the window was built from, or something beside
    // it; desk A's save must be refused exactly when its rows changed.
    DeleteWhileEditing, // a document raised by `cents` from its list; desk B deletes it
    EditWhileEditing,   // a document raised by `cents`; desk B lowers it by half of `cents` (raises at 1,00)
    DeleteOtherWhileEditing,   // a document raised by `cents`; desk B deletes another document of his
    CloseWhileEditing,         // a document raised by `cents`; desk B closes the period 1..20 days back
    DeleteWhileCorrecting,     // "Koryguj" of an invoice to `cents`; desk B deletes the invoice
    EditWhileCorrecting,       // "Koryguj" to `cents`; desk B edits the invoice from its list
    CorrectWhileCorrecting,    // "Koryguj" to `cents`; desk B issues its own correction to half of `cents`
    DeletePaymentWhileEditing, // "Edycja wpłaty" to `cents`; desk B deletes the payment
    EditPaymentWhileEditing,   // "Edycja wpłaty" of its remark only; desk B changes the amount to `cents`
    DeleteUserWhileIssuing,    // a new invoice of `cents` for him; desk B deletes him when he has nothing
    DeleteNote,                // one of the subscriber's interest notes deleted from the notes list
    // "Edycja wpłaty": the amount to `cents`, the date to the step's day, while
    // desk B makes the subscriber's interest notes, or deletes one of them.
    NotesWhilePaymentEditing,
    DeleteNoteWhilePaymentEditing,
    BankUnpostImport, // "Odksięguj import" of the day's statements: every subscriber's posted rows
    // The bank import window's tools: a statement of one line read by
    // "Importuj" (matched by its account) and worked on with the window open
    // on desk A, desk B at the subscriber's card beside it.
    BankImportAgain, // a statement read before, saved again (a BOM, blanks, LF): refused
    // A line of an unknown account (an odd pick: of the next subscriber's),
    // "Koryguj docelowy nr rachunku" to his, "Zaksięguj".
    BankCorrect,
    BankCorrectWhilePosted,  // desk B posts the line from the card; desk A's "Koryguj" to another's account
    BankPostWhilePosted,     // desk B posts the line from the card; desk A's "Zaksięguj"
    BankDeleteWhilePosted,   // desk B posts the line from the card; desk A's "Usuń"
    BankUnpostWhileUnposted, // desk B's "Odksięguj" from the card of a posted line; desk A's "Odksięguj"
};

struct TMoneyStep
{
    TMoneyOp op = TMoneyOp::Pay;
    int user = 0;  // the subscriber, 0-based
    int pick = 0;  // which of his documents or payments (modulo how many there are)
    int cents = 0; // an amount in grosze, or days for a closing
    int day = 0;   // days since 2024-01-01: the step's date
};

// "Pay u1 p0 123,00 d5", one step as MoneyWalkSteps reads it back.
QString MoneyStepText(const TMoneyStep& step);
QString MoneyWalkText(const std::vector<TMoneyStep>& steps);
// The steps of a printed walk; false when a part does not read.
bool MoneyWalkSteps(const QString& text, std::vector<TMoneyStep>& steps);
// `count` steps over `users` subscribers drawn from the seed; the same seed
// always draws the same steps.
std::vector<TMoneyStep> DrawMoneyWalk(quint64 seed, int count, int users);

// The walk on a database with the upgraded schema (GlobalSession), `users`
// subscribers added by the constructor.
class TMoneyWalk
{
public:
    TMoneyWalk(int users, const QString& database);
    ~TMoneyWalk();
    // Runs the step and checks everything after it: empty when it all holds,
    // else one line per broken rule.
    QStringList Run(const TMoneyStep& step);
    const TMoneyModel& Model() const { return m_model; }
    // What the last step did ("skipped: ..." when it had nothing to act on).
    const QString& Done() const { return m_done; }
    // Whether a note refused the last step.
    bool NoteRefused() const { return !m_noteRefusal.isEmpty(); }

private:
    struct TState;
    // Interest notes: what a step must do by the notes the walk made, before
    // it runs; whether a refusal by a note is one the model expects.
    enum class TNoteExpect
    {
        Free,    // no living note charges what the step can touch: never refused by one
        Refused, // it takes away a late payment a living note charged: always refused
        Either,  // it moves links the model does not follow: the ledger judges
    };
    TNoteExpect expectNotes(const TMoneyStep& step) const;
    QStringList noteFaults(const TMoneyStep& step, TNoteExpect expected) const;
    // Records a refusal by a note (true), so the step is judged by what the notes say.
    bool noteRefused(const EDatabaseError& e);
    void recordNotes(int user, const std::vector<int>& notes);
    void deleteNote(const TMoneyStep& step);
    QString m_noteRefusal; // the last step's refusal by a note
    void run(const TMoneyStep& step);
    // The steps where desk B acts while desk A's window waits.
    void runBesideDeskB(const TMoneyStep& step);
    // The period closed up to the date, the model with it: empty, or the
    // refusal the model expects. A note's refusal throws ENoteKept.
    QString closeUpTo(const QDate& date);
    // The subscriber's interest notes made and recorded; what was made.
    QString makeNotes(int mu);
    // A closing's refusal for a correction up to its date of an invoice issued
    // after it: true when the model holds such a correction, else it throws.
    bool closingRefusedAsExpected(const QDate& date, const QString& error) const;
    void replaceDeletedUser(int mu);
    // The bank import window's steps.
    void runBankWindow(const TMoneyStep& step);
    // A statement of one line to the account read by "Importuj"; its row.
    int importLine(const QString& account, qint64 cents, const QDate& day);
    // The subscriber's main sub-account, as the import matches it.
    QString accountOf(int mu) const;
    // The model's bank rows against the stored lines and payments.
    QStringList bankLinkFaults() const;
    std::unique_ptr<QTemporaryDir> m_statementDir;
    std::vector<QByteArray> m_statements; // every statement read, as it was read
    int m_lines = 0;
    QString storedDocFault(int doc) const;
    QStringList check(const TMoneyStep& step, const std::vector<qint64>& before);
    std::vector<qint64> storedBalances() const;

    TMoneyModel m_model;
    std::vector<int> m_users; // U_INDEX of each subscriber
    QString m_database;
    QString m_done;
    QDate m_closedUpTo;
    struct TBankRow
    {
        int user, pm;
        qint64 amount;
        QDate day;
    };
    std::vector<TBankRow> m_unposted; // bank rows whose posting was taken back
};

// The outcome of a walk: the first step that broke (-1: none) and why.
struct TMoneyWalkOutcome
{
    int brokeAt = -1;
    QStringList faults;
    QString done;
    int notesMade = 0, noteRefusals = 0; // how far the walk went into interest notes
};
TMoneyWalkOutcome RunMoneyWalk(const std::vector<TMoneyStep>& steps, int users, const QString& database);

// A database test with the upgraded schema, an operator signed in and
// message boxes answered: where a walk runs.
class TData;
class MoneyWalkTest : public DbTest
{
public:
    MoneyWalkTest();
    ~MoneyWalkTest() override;

protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TData> m_data;
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbcIni;
};
