// Money driven by a walk of the office's operations: after every step the
// ledger holds, each balance is what the reference model says and the steps
// that move no money moved none. A short fixed seed runs here; bench-money-walk
// runs any seed, and each walk it broke stays below as a row, cut down to the
// steps that matter.
#include "tests/support/MoneyWalk.h"

namespace {

struct TWalkRow
{
    const char* name;
    const char* steps;
};

// An invoice of 123,00 of 2024-01-05 (paid at once, or not), corrected to
// 60,00 on 2024-02-05, the period closed at 2024-01-31: settling again must
// not give the correction back what it took off the invoice the closing removed.
#define CLOSED_CORRECTION(paid)                                                                              \
    "Invoice u0 p0 c12300 d4; " paid "Correct u0 p0 c6000 d35; Close u0 p0 c5 d35; "

// An invoice of 123,00 paid in full the day it was issued.
#define PAID_INVOICE "Invoice u0 p0 c12300 d1; Pay u0 p0 c12300 d1; "
// An invoice of 100,00 due 2024-01-15, paid on 2024-01-31 (16 days late)
// and charged by an interest note.
#define NOTED_LATE "Invoice u0 p0 c10000 d0; Pay u0 p0 c10000 d30; InterestNotes u0 p0 c0 d31; "

#define TWICE_CORRECTED "Invoice u0 p0 c12300 d4; Correct u0 p0 c10000 d10; Correct u0 p0 c6000 d20; "

const TWalkRow kRows[] = {
    {"ClosedCorrectionPaidSettledAgainAll",
     CLOSED_CORRECTION("Pay u0 p0 c12300 d4; ") "ResettleAll u0 p0 c0 d35"},
    {"ClosedCorrectionPaidSavedUnchanged",
     CLOSED_CORRECTION("Pay u0 p0 c12300 d4; ") "EditSame u0 p0 c0 d35"},
    {"ClosedCorrectionPaidListSettlesAgain",
     CLOSED_CORRECTION("Pay u0 p0 c12300 d4; ") "ResettleCorrection u0 p0 c0 d35"},
    {"ClosedCorrectionUnpaidSettledAgainAll", CLOSED_CORRECTION("") "ResettleAll u0 p0 c0 d35"},
    {"ClosedCorrectionUnpaidSavedUnchanged", CLOSED_CORRECTION("") "EditSame u0 p0 c0 d35"},
    {"ClosedCorrectionUnpaidListSettlesAgain", CLOSED_CORRECTION("") "ResettleCorrection u0 p0 c0 d35"},
    // The same correction edited after the closing moves exactly what the edit changed.
    // Deleted, it would leave the credit it gave with nothing behind it: refused.
    {"ClosedCorrectionNotDeleted", CLOSED_CORRECTION("Pay u0 p0 c12300 d4; ") "DeleteDoc u0 p0 c0 d36"},
    // Edited after the closing: lowered further it gives the subscriber what
    // the edit lowers; raised it would need the removed invoice back, refused.
    {"ClosedCorrectionEditedLower", CLOSED_CORRECTION("Pay u0 p0 c12300 d4; ") "EditDown u0 p0 c1000 d36; "
                                                                               "ResettleAll u0 p0 c0 d36"},
    {"ClosedCorrectionRaisedRefused", CLOSED_CORRECTION("Pay u0 p0 c12300 d4; ") "EditUp u0 p0 c1000 d36; "
                                                                                 "ResettleAll u0 p0 c0 d36"},
    {"ClosedCorrectionUnpaidRaisedRefused", CLOSED_CORRECTION("") "EditUp u0 p0 c1000 d36; "
                                                                  "ResettleCorrection u0 p0 c0 d36"},
    // An invoice corrected twice: the second correction starts from what the
    // first left. The first edited or deleted would leave the second stating
    // amounts the invoice no longer has: refused while a later one stands.
    {"EarlierCorrectionLowered", TWICE_CORRECTED "EditDown u0 p1 c1000 d25"},
    {"EarlierCorrectionRaised", TWICE_CORRECTED "EditUp u0 p1 c1000 d25"},
    {"EarlierCorrectionDeleted", TWICE_CORRECTED "DeleteDoc u0 p1 c0 d25"},
    {"EarlierCorrectionLoweredPaid", TWICE_CORRECTED "Pay u0 p0 c6000 d22; EditDown u0 p1 c500 d25"},
    // The latest one deleted, the one before it is the latest again and may change.
    {"LatestCorrectionDeletedThenEarlierEdited",
     TWICE_CORRECTED "DeleteDoc u0 p2 c0 d25; EditDown u0 p1 c1000 d26; Correct u0 p0 c5000 d27"},
    // A note charged an invoice paid late; a closing then removed the invoice
    // with its links and kept the note: no lateness is left to measure it by.
    {"NoteOfAnInvoiceAClosingRemoved",
     "Invoice u0 p0 c10000 d0; Pay u0 p0 c10000 d30; InterestNotes u0 p0 c0 d31; "
     "Close u0 p0 c1 d31"},
    // Desk B changes what desk A's waiting window was built from: desk A's
    // "Zapisz" is refused and writes nothing. The walk also fails a save
    // refused where desk B touched none of its rows.
    {"DeskBDeletesTheEditedDocument", PAID_INVOICE "DeleteWhileEditing u0 p0 c1000 d3"},
    {"DeskBLowersTheEditedDocument", PAID_INVOICE "EditWhileEditing u0 p0 c1000 d3"},
    {"DeskBDeletesTheCorrectedInvoice", PAID_INVOICE "DeleteWhileCorrecting u0 p0 c6000 d3"},
    {"DeskBLowersTheCorrectedInvoice", PAID_INVOICE "EditWhileCorrecting u0 p0 c6000 d3"},
    {"DeskBCorrectsTheCorrectedInvoice", PAID_INVOICE "CorrectWhileCorrecting u0 p0 c6000 d3"},
    {"DeskBCorrectsACorrectedInvoiceAgain",
     PAID_INVOICE "Correct u0 p0 c10000 d2; CorrectWhileCorrecting u0 p0 c6000 d3"},
    {"DeskBDeletesTheEditedPayment", PAID_INVOICE "DeletePaymentWhileEditing u0 p0 c6000 d3"},
    {"DeskBChangesThePaymentARemarkIsTypedOn", PAID_INVOICE "EditPaymentWhileEditing u0 p0 c15000 d3"},
    {"DeskBDeletesTheNewDocumentsSubscriber",
     "DeleteUserWhileIssuing u1 p0 c12300 d3; Invoice u1 p0 c100 d4"},
    {"DeskBClosesThePeriodOfTheEditedDocument", PAID_INVOICE "CloseWhileEditing u0 p0 c100 d5"},
    // Beside the window's rows: desk A's save goes.
    {"DeskBDeletesAnotherDocument",
     PAID_INVOICE "Demand u0 p0 c4000 d2; DeleteOtherWhileEditing u0 p0 c500 d3"},
    {"DeskBCannotDeleteASubscriberWithRecords", PAID_INVOICE "DeleteUserWhileIssuing u0 p0 c4500 d3"},
    {"DeskBClosesThePeriodBeforeTheEditedDocument",
     "Invoice u0 p0 c4000 d1; Invoice u0 p0 c12300 d20; CloseWhileEditing u0 p1 c100 d21"},
    {"DeskBCannotDeleteACorrectedInvoice",
     PAID_INVOICE "Correct u0 p0 c10000 d2; DeleteWhileCorrecting u0 p0 c6000 d3"},
    // A change that would leave the note charging lateness no payment shows
    // any more is refused while the note stands, naming it; deleting the note
    // first frees it.
    {"NotedPaymentDeleted", NOTED_LATE "DeletePayment u0 p0 c0 d32"},
    {"NotedPaymentLowered", NOTED_LATE "EditPayment u0 p0 c5000 d32"},
    {"NotedPaymentDatedEarlier", NOTED_LATE "EditPayment u0 p0 c10000 d20"},
    {"NotedBankRowUnposted", "Invoice u0 p0 c10000 d0; BankPost u0 p0 c10000 d30; InterestNotes u0 p0 c0 "
                             "d31; BankUnpost u0 p0 c0 d32"},
    {"NotedInvoiceLowered", NOTED_LATE "EditDown u0 p0 c3000 d32"},
    {"NotedInvoiceDeleted", NOTED_LATE "DeleteDoc u0 p0 c0 d32"},
    {"NotedInvoiceCorrected", NOTED_LATE "Correct u0 p0 c6000 d32"},
    {"NotedInvoiceCorrectedToZero", NOTED_LATE "CorrectZero u0 p0 c0 d32"},
    {"NotedInvoiceCorrectedWhilePaying", NOTED_LATE "CorrectWhilePaying u0 p0 c6000 d32"},
    // Corrected to 80,00 before the note: 80,00 of the payment was late.
    {"NotedCorrectionLowered", "Invoice u0 p0 c10000 d0; Pay u0 p0 c10000 d30; Correct u0 p0 c8000 d30; "
                               "InterestNotes u0 p0 c0 d31; EditDown u0 p1 c3000 d32"},
    // Paid 80,00 and corrected to 80,00: deleting the correction links the
    // same 80,00 as late as the note charged it, and nothing is lost.
    {"NotedCorrectionDeletedKeepsTheLateness",
     "Invoice u0 p0 c10000 d0; Pay u0 p0 c8000 d30; Correct u0 p0 c8000 d30; InterestNotes u0 p0 c0 d31; "
     "DeleteDoc u0 p1 c0 d32"},
    // A payment entered on day 10, dated later (day 40) and so paying the
    // invoice of day 20 late; a closing at day 15 would remove the payment and
    // keep the invoice, the note charging lateness no link shows: refused.
    {"ClosingThatWouldRemoveANotedPaymentRefused",
     "Pay u0 p0 c10000 d10; Invoice u0 p0 c10000 d20; EditPayment u0 p0 c10000 "
     "d40; InterestNotes u0 p0 c0 d41; Close u0 p0 c26 d41"},
    // Two desks beside a note: desk B's change a note keeps is refused whole,
    // desk A's window writes nothing either.
    {"NotedInvoiceDeletedByDeskBWhileCorrecting", NOTED_LATE "DeleteWhileCorrecting u0 p0 c6000 d32"},
    {"NotedInvoiceEditedByDeskBWhileCorrecting", NOTED_LATE "EditWhileCorrecting u0 p0 c6000 d32"},
    {"NotedInvoiceCorrectedByDeskBWhileCorrecting", NOTED_LATE "CorrectWhileCorrecting u0 p0 c6000 d32"},
    {"NotedInvoiceDeletedByDeskBWhileEditing", NOTED_LATE "DeleteWhileEditing u0 p0 c1000 d32"},
    {"NotedPaymentDeletedByDeskBWhileEditing", NOTED_LATE "DeletePaymentWhileEditing u0 p0 c6000 d32"},
    {"NotedPaymentLoweredByDeskBWhileEditing", NOTED_LATE "EditPaymentWhileEditing u0 p0 c5000 d32"},
    // Desk B's closing kept by another subscriber's note (as in the row above).
    {"DeskBClosingKeptByAnotherSubscribersNote",
     "Pay u1 p0 c10000 d10; Invoice u1 p0 c10000 d30; EditPayment u1 p0 c10000 d45; InterestNotes u1 p0 c0 "
     "d46; Invoice u0 p0 c5000 d46; CloseWhileEditing u0 p0 c1600 d46"},
    // Desk B makes the note while desk A lowers the payment it charges: desk
    // A's save is refused; desk B deletes the note meanwhile: the save goes.
    {"NoteMadeWhileThePaymentIsEdited", NOTED_LATE "DeleteNote u0 p0 c0 d32; NotesWhilePaymentEditing u0 p0 "
                                                   "c5000 d33"},
    {"NoteDeletedWhileThePaymentIsEdited", NOTED_LATE "DeleteNoteWhilePaymentEditing u0 p0 c5000 d32"},
    {"NoteMadeWhileAnUnchargedPaymentIsEdited",
     "Invoice u0 p0 c10000 d0; Pay u0 p0 c10000 d5; NotesWhilePaymentEditing u0 p0 c9000 d40"},
    // A correction of a correction lowering what the note charged is refused;
    // raising it goes.
    {"NotedCorrectionCorrectedAgain",
     "Invoice u0 p0 c10000 d0; Pay u0 p0 c10000 d30; Correct u0 p0 c8000 d30; "
     "InterestNotes u0 p0 c0 d31; Correct u0 p0 c6000 d32; Correct u0 p0 c9000 "
     "d33; DeleteDoc u0 p2 c0 d34"},
    // Unposting refused by the note leaves the row posted: nothing to post again
    // until the note goes.
    {"NotedBankRowPostedAgainAfterTheNote",
     "Invoice u0 p0 c10000 d0; BankPost u0 p0 c10000 d30; InterestNotes u0 p0 c0 d31; BankUnpost u0 p0 c0 "
     "d32; BankRepost u0 p0 c0 d33; DeleteNote u0 p0 c0 d34; BankUnpost u0 p0 c0 d35; BankRepost u0 p0 c0 "
     "d36; InterestNotes u0 p0 c0 d37; ResettleAll u0 p0 c0 d38"},
    // The day's import unposted whole: the row a note keeps stays posted, the
    // others go and are posted again; once the note is gone it goes too.
    {"NotedBankRowKeptByTheImportsUnposting",
     "Invoice u0 p0 c10000 d0; BankPost u0 p0 c10000 d30; InterestNotes u0 p0 c0 d31; BankPost u1 p0 c5000 "
     "d31; BankUnpostImport u0 p0 c0 d32; BankRepost u1 p0 c0 d33; BankRepost u0 p0 c0 d33; DeleteNote u0 p0 "
     "c0 d34; BankUnpostImport u0 p0 c0 d35; BankRepost u0 p0 c0 d36; InterestNotes u0 p0 c0 d37"},
    // The import window open on desk A while desk B posts or unposts the same
    // line from the subscriber's card: desk A's tool finds the line as desk B
    // left it, and the line stays with its payment's subscriber.
    {"DeskBPostsTheLineDeskACorrectsToAnother",
     "Invoice u0 p0 c10000 d0; BankCorrectWhilePosted u0 p0 c10000 d1; BankUnpost u0 p0 c0 d2; BankRepost u0 "
     "p0 c0 d3; BankUnpost u0 p0 c0 d4"},
    {"DeskBPostsTheLineDeskAPostsAndDeletes", "BankPostWhilePosted u1 p0 c5000 d1; BankDeleteWhilePosted u1 "
                                              "p0 c7000 d2; BankUnpostImport u0 p0 c0 d3; "
                                              "BankRepost u1 p1 c0 d4"},
    {"DeskBUnpostsTheLineDeskAUnposts",
     "Invoice u0 p0 c10000 d0; BankPost u0 p0 c10000 d1; BankUnpostWhileUnposted u0 p0 c0 d2; BankRepost u0 "
     "p0 c0 d3"},
    {"NotedBankRowUnpostedOnBothDesks",
     "Invoice u0 p0 c10000 d0; BankCorrect u0 p0 c10000 d30; InterestNotes u0 p0 c0 d31; "
     "BankUnpostWhileUnposted u0 p0 c0 d32; DeleteNote u0 p0 c0 d33; BankUnpostWhileUnposted u0 p0 c0 d34"},
    // A line the payer sent to another subscriber's account, moved by
    // "Koryguj" before it was posted: its payment, its unposting and its
    // posting again are the new subscriber's.
    {"LineMovedToAnotherSubscriberBeforePosting",
     "Invoice u0 p0 c10000 d0; BankCorrect u0 p1 c10000 d1; BankUnpost u0 p0 c0 d2; BankRepost u0 p0 c0 "
     "d3"},
    {"StatementsSavedAgainAreNotReadAgain",
     "BankPost u0 p0 c10000 d1; BankCorrect u1 p0 c5000 d2; BankImportAgain u0 p0 c0 d3; "
     "BankImportAgain u0 p1 c100 d3; BankImportAgain u0 p0 c200 d3; BankImportAgain u0 p1 c300 d3"},
    {"NoteDeletedFirstFreesTheChange",
     NOTED_LATE "DeleteNote u0 p0 c0 d32; EditPayment u0 p0 c5000 d32; DeletePayment u0 p0 c0 d33; "
                "DeleteDoc u0 p0 c0 d33"},
};

void PrintTo(const TWalkRow& row, std::ostream* os)
{
    *os << row.steps;
}

class MoneyWalkRows : public MoneyWalkTest, public ::testing::WithParamInterface<TWalkRow>
{
};

TEST_P(MoneyWalkRows, EveryStepKeepsTheModelsBalances)
{
    std::vector<TMoneyStep> steps;
    ASSERT_TRUE(MoneyWalkSteps(QString::fromLatin1(GetParam().steps), steps)) << GetParam().steps;
    const TMoneyWalkOutcome o = RunMoneyWalk(steps, 2, DatabaseName());
    EXPECT_EQ(o.brokeAt, -1) << "step " << o.brokeAt << " ("
                             << (o.brokeAt >= 0 ? MoneyStepText(steps[size_t(o.brokeAt)]).toStdString() : "")
                             << ", " << o.done.toStdString() << "):\n  "
                             << o.faults.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Walks, MoneyWalkRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TWalkRow>& i) {
                             return std::string(i.param.name);
                         });

// A zero correction is dated today, also for an invoice dated in the
// future; a closing between the two dates would remove the correction and
// keep the invoice it settled: refused. The days follow the real date.
TEST_F(MoneyWalkTest, ClosingBetweenAZeroCorrectionAndItsLaterInvoiceRefused)
{
    const qint64 t = QDate(2024, 1, 1).daysTo(QDate::currentDate());
    for (const QString& tail : {QStringLiteral("Close u0 p0 c31 d%1").arg(t + 61),
                                QStringLiteral("CloseWhileEditing u0 p0 c3000 d%1").arg(t + 31)}) {
        const QString walk =
            QStringLiteral("Invoice u0 p0 c3700 d%1; CorrectZero u0 p0 c0 d%2; ").arg(t + 60).arg(t + 60) +
            tail;
        std::vector<TMoneyStep> steps;
        ASSERT_TRUE(MoneyWalkSteps(walk, steps)) << walk.toStdString();
        const TMoneyWalkOutcome o = RunMoneyWalk(steps, 2, DatabaseName());
        EXPECT_EQ(o.brokeAt, -1) << walk.toStdString() << "\n  " << o.done.toStdString() << "\n  "
                                 << o.faults.join(QStringLiteral("\n  ")).toStdString();
    }
}

// "Zaksięguj ponownie wszystkie" with a note standing: when the links come
// out as they were it moves nothing and is not refused; when it would pay the
// noted invoice from another, earlier payment it is refused naming the note.
TEST_F(MoneyWalkTest, SettlingAgainBesideANoteIsRefusedOnlyWhenItMovesTheNotedLateness)
{
    const struct
    {
        const char* walk;
        bool refused;
    } cases[] = {
        {NOTED_LATE "ResettleAll u0 p0 c0 d32", false},
        {"Invoice u0 p0 c10000 d0; Pay u0 p0 c5000 d30; Invoice u0 p0 c10000 d35; Pay u0 p0 c10000 d40; "
         "InterestNotes u0 p0 c0 d41; ResettleAll u0 p0 c0 d42",
         false},
        {"Invoice u0 p0 c10000 d0; BankPost u0 p0 c10000 d30; InterestNotes u0 p0 c0 d31; ResettleAll u0 p0 "
         "c0 d32",
         false},
        // Paid on time at first, then dated late: settled again, the later
        // invoice's earlier payment would pay the noted one.
        {"Invoice u0 p0 c10000 d0; Pay u0 p0 c10000 d5; Invoice u0 p0 c10000 d20; Pay u0 p0 c10000 d21; "
         "EditPayment u0 p0 c10000 d40; InterestNotes u0 p0 c0 d41; ResettleAll u0 p0 c0 d42",
         true},
    };
    for (const auto& c : cases) {
        std::vector<TMoneyStep> steps;
        ASSERT_TRUE(MoneyWalkSteps(QString::fromLatin1(c.walk), steps)) << c.walk;
        TMoneyWalk walk(2, DatabaseName());
        for (const TMoneyStep& step : steps) {
            const QStringList faults = walk.Run(step);
            ASSERT_TRUE(faults.isEmpty()) << c.walk << "\n  " << MoneyStepText(step).toStdString() << ": "
                                          << faults.join(QStringLiteral("\n  ")).toStdString();
        }
        EXPECT_EQ(
            walk.Done().startsWith(QStringLiteral("refused: Nie można ponownie rozksięgować wpłat, gdyż "
                                                  "nota odsetkowa")),
            c.refused)
            << c.walk << "\n  " << walk.Done().toStdString();
    }
}

// A bank row dated after the day it was posted, a closing between the two:
// the closing removes the payment (entered today) and keeps the row. Unposting
// the day's import must leave that row posted: posted again, its money would
// be counted twice beside the closing's opening balance.
TEST_F(MoneyWalkTest, ABankRowWhosePaymentAClosingRemovedStaysPosted)
{
    const qint64 t = QDate(2024, 1, 1).daysTo(QDate::currentDate());
    const QString walk =
        QStringLiteral("Invoice u0 p0 c5000 d%1; BankPost u0 p0 c10000 d%1; Close u0 p0 c5 d%1; "
                       "BankUnpostImport u0 p0 c0 d%2; BankRepost u0 p0 c0 d%2")
            .arg(t + 10)
            .arg(t + 11);
    std::vector<TMoneyStep> steps;
    ASSERT_TRUE(MoneyWalkSteps(walk, steps)) << walk.toStdString();
    const TMoneyWalkOutcome o = RunMoneyWalk(steps, 2, DatabaseName());
    EXPECT_EQ(o.brokeAt, -1) << walk.toStdString() << "\n  " << o.done.toStdString() << "\n  "
                             << o.faults.join(QStringLiteral("\n  ")).toStdString();
}

// The fixed seed of every run: a few subscribers, every kind of step.
TEST_F(MoneyWalkTest, FixedSeedKeepsEveryBalance)
{
    const std::vector<TMoneyStep> steps = DrawMoneyWalk(20241, 300, 3);
    const TMoneyWalkOutcome o = RunMoneyWalk(steps, 3, DatabaseName());
    EXPECT_EQ(o.brokeAt, -1) << "seed 20241, step " << o.brokeAt << " (" << o.done.toStdString() << "):\n  "
                             << o.faults.join(QStringLiteral("\n  ")).toStdString() << "\nwalk: "
                             << MoneyWalkText(std::vector<TMoneyStep>(
                                                  steps.begin(), steps.begin() + std::max(0, o.brokeAt + 1)))
                                    .toStdString();
}

TEST(MoneyWalkText, APrintedWalkReadsBackStepByStep)
{
    const std::vector<TMoneyStep> steps = DrawMoneyWalk(7, 400, 4);
    std::vector<TMoneyStep> back;
    ASSERT_TRUE(MoneyWalkSteps(MoneyWalkText(steps), back));
    ASSERT_EQ(back.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(MoneyStepText(back[i]), MoneyStepText(steps[i])) << i;
    EXPECT_EQ(MoneyWalkText(DrawMoneyWalk(7, 400, 4)), MoneyWalkText(steps)) << "a seed draws one walk";
    EXPECT_FALSE(MoneyWalkSteps(QStringLiteral("Pay u0 p0 c100"), back));
    EXPECT_FALSE(MoneyWalkSteps(QStringLiteral("Steal u0 p0 c100 d1"), back));
}

} // namespace
