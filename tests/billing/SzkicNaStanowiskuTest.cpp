// A document draft per workstation connection: one editor at a time on a
// desk, another desk's editor beside it, and the copies gone with the draft
// on the connection that made them, whatever became of the editor.
#include "billing/DokumentSzkic.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "core/SessionExchange.h"
#include "tests/billing/BillingFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <stdexcept>

namespace {

class DraftsPerDesk : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        if (HasFatalFailure()) return;
        user = AddUser(1, 4);
        invoice = AddDoc('F', user, A("60"), QDate::currentDate());
        changeRemark(S(), invoice, "pierwsza");
        desk = std::make_unique<TOtherWorkstation>(QStringLiteral("desk2"), DatabaseName());
    }
    void TearDown() override
    {
        desk.reset();
        BillingTest::TearDown();
    }
    // The invoice's remark as a session sees it: a draft's copy, or the shared row.
    static QString remarkSeen(TDedicatedSession* s, int fv)
    {
        return s->GetQueryValueAsString(QStringLiteral("select FV_UWAGI from Fv where FV_INDEX=:p1"), {fv});
    }
    // A change of the invoice made on the session: into its draft's copy while one stands.
    static void changeRemark(TDedicatedSession* s, int fv, const char* remark)
    {
        s->ExecQuery(QStringLiteral("update Fv set FV_UWAGI=:p1 where FV_INDEX=:p2"),
                     {QString::fromLatin1(remark), fv});
    }

    int user = 0;
    int invoice = 0;
    std::unique_ptr<TOtherWorkstation> desk;
};

TEST_F(DraftsPerDesk, ASecondEditorOnOneDeskIsRefusedAndTheFirstStands)
{
    TDocumentDraft first(DocumentKind('F'), invoice);
    EXPECT_THROW(TDocumentDraft(DocumentKind('F'), 0), std::logic_error);
    EXPECT_THROW(TDocumentDraft(DocumentKind('K'), 0, invoice), std::logic_error);
    EXPECT_TRUE(DocumentDraftOpen());
    // The first one's copy still stands for the table: the shared row is untouched.
    changeRemark(S(), invoice, "druga");
    EXPECT_EQ(remarkSeen(desk->session.get(), invoice), QStringLiteral("pierwsza"));
}

TEST_F(DraftsPerDesk, AFailedEditorLeavesNoDraftBehind)
{
    try {
        TDocumentDraft draft(DocumentKind('F'), invoice);
        changeRemark(S(), invoice, "druga");
        throw std::runtime_error("the editor failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(DocumentDraftOpen());
    // The desk sees the shared table again, and opens an editor as before.
    EXPECT_EQ(remarkSeen(S(), invoice), QStringLiteral("pierwsza"));
    EXPECT_NO_THROW(TDocumentDraft(DocumentKind('F'), invoice));
}

TEST_F(DraftsPerDesk, AnotherDesksEditorOpensBesideAndEndsOnItsOwnConnection)
{
    auto mine = std::make_unique<TDocumentDraft>(DocumentKind('F'), invoice);
    TDedicatedSession* deskA = ExchangeGlobalSession(desk->session.get());
    EXPECT_FALSE(DocumentDraftOpen());
    {
        TDocumentDraft theirs(DocumentKind('F'), invoice);
        EXPECT_TRUE(DocumentDraftOpen());
        changeRemark(desk->session.get(), invoice, "trzecia");
    }
    // Desk A's draft ends while desk B stands for the shared session: its
    // copies go on desk A's connection, which sees the shared rows again.
    mine.reset();
    EXPECT_FALSE(DocumentDraftOpen());
    ExchangeGlobalSession(deskA);
    EXPECT_FALSE(DocumentDraftOpen());
    EXPECT_EQ(remarkSeen(deskA, invoice), QStringLiteral("pierwsza"));
    changeRemark(desk->session.get(), invoice, "czwarta");
    EXPECT_EQ(remarkSeen(deskA, invoice), QStringLiteral("czwarta"));
}

} // namespace
