#pragma once
// Interest notes: statutory interest on invoices paid late, made in bulk from
// the settlement links that carry a delay, one note per subscriber whose
// interest reaches the minimum, by a few set-based statements on temporary
// tables. The whole making is one transaction under the note numbering's
// reservation, so an error leaves no note without its lines and two
// workstations never share a number or a key. What earlier notes charged an
// invoice for one payment is taken off what its late settlement is due now,
// whatever its links, their date or delay became since: re-settling makes new
// links for the same money, a longer delay is charged only by its extra days.
// Also what the notes list does to its rows.
#include "core/Amount4.h"
#include "core/DbError.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TDedicatedSession;

// What the generation window collects.
struct TNotyInput
{
    QDate from, to;         // the settlements' period (OR_DATADODANIA)
    QString rateText;       // annual rate in percent, "7,5"
    QDate issueDate;        // D
    QDate dueDate;          // payment date
    QString paymentForm;    // "przelew"
    QString minimumText;    // smallest total interest of a note, "5"
    int userIndex = 0;      // one subscriber, or 0 for the main grid's
    QString mainUserIdList; // the main grid's " in (...) " (MainUserIdList)
    // The session to work on; GlobalSession() when null.
    TDedicatedSession* session = nullptr;
};

struct TNotyResult
{
    // The Polish refusal of an input that is no number; nothing was made.
    QString refusal;
    std::vector<int> notes; // NO_INDEX of the notes made, in number order
    int lines = 0;
};

// "7,5", "7.5", "5": the amount; nothing for anything else ("7,,5", "", "x").
std::optional<Amount4> ParseNotaNumber(const QString& text);

// The period part of a note's number: "/3/2025" under monthly numbering, else "/2025".
QString NotaNumberSuffix(const QDate& issueDate);

// The generation (the window's "Wykonaj"); step is called with 1..12 before
// each step. Database errors roll everything back and reach the caller. The
// window remembers its inputs after a run (RememberNotyInputs).
TNotyResult GenerateInterestNotes(const TNotyInput& in, const std::function<void(int step)>& step = {});

// The window's remembered inputs (global settings); defaults as the window starts.
struct TNotyRemembered
{
    QDate from, to, issueDate, dueDate;
    QString rateText = QStringLiteral("7,5");
    QString minimumText = QStringLiteral("5");
    QString paymentForm = QStringLiteral("przelew");
    int days = 14;
};
TNotyRemembered ReadNotyRemembered(const QDate& today);
// The eight writes in a transaction of their own; a failure is rolled back and dropped.
void RememberNotyInputs(const TNotyInput& in);

// ---- the notes list's actions, each in a transaction of its own
// The note and its lines, logged "Usunięcie Noty ID=" + key; its settlement
// links may be charged again. Raises when the note is gone already.
void DeleteNota(int noIndex);
// Marks the note paid in full (no payment, no settlement); false when nothing was left to pay.
bool SettleNotaInFull(int noIndex);
// The listed notes and their lines, each logged; returns how many were removed.
int DeleteNotes(const std::vector<int>& noIndexes);

// ---- what a stored note charged stands
// A note charges lateness the settlement links showed when it was made: so
// many złoty so many days late, per invoice and per invoice and payment (a
// bank row posted again being the same payment). A change of payments or
// documents that would leave a note charging more than the links show (a
// payment deleted, lowered or dated earlier, a bank row unposted, the
// invoice lowered, corrected or deleted, its money settled elsewhere) is
// refused while the note exists: deleting the note first frees it. Lines of
// an invoice a period closing removed have nothing left to be measured by.
class ENoteKept : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
// The numbers of the subscriber's notes charging more than the links show, by note.
QStringList NotesBeyondLateness(int userIndex, TDedicatedSession* s = nullptr);
// Called inside a writer's transaction before its commit: raises ENoteKept
// ("<action>, gdyż nota odsetkowa ...") when the change left a note of the
// subscriber charging lateness the links no longer show; the caller's guard
// then takes the whole change back.
void RefuseLostNoteLateness(int userIndex, const QString& action);
// "<action>, gdyż nota odsetkowa <number> nalicza ..." (or the notes), the refusal's text.
QString NoteKeptText(const QString& action, const QStringList& notes);
// The notes a period closing up to the date would leave charging lateness
// with no link: a payment it removes (entered up to the date) charged as late
// for an invoice it keeps (issued after it). The closing is refused while
// they stand.
QStringList NotesLosingLatenessAtClosing(const QDate& date);
