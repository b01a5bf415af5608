#include "payments/NarzedziaPm.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/Funkcje2.h"
#include "core/RachunkiBankowe.h"
#include "payments/KsiegowaniePm.h"
#include "tests/payments/PmFixture.h"

namespace {

class PmToolsTest : public PmTest
{
protected:
    void TearDown() override
    {
        MainUserWhere.clear();
        PmTest::TearDown();
    }
    QString Accounts(int user)
    {
        return Text(
            QStringLiteral("select concat(U_NRRACHUNKU1, '|', U_NRRACHUNKU2) from Userdb where U_INDEX=:p1"),
            {user});
    }
};

} // namespace

TEST_F(PmToolsTest, SwappingTwiceRestoresOnlyTheShownSubscribers)
{
    const int a = AddUser(1, QStringLiteral("A1"), QStringLiteral("A2"));
    const int b = AddUser(2, QStringLiteral("B1"), QStringLiteral("B2"));
    MainUserWhere = QStringLiteral(" WHERE U_INDEX in (%1) ").arg(a);
    EXPECT_EQ(SwapSubAccounts(), 1);
    EXPECT_EQ(Accounts(a), QStringLiteral("A2|A1"));
    EXPECT_EQ(Accounts(b), QStringLiteral("B1|B2"));
    SwapSubAccounts();
    EXPECT_EQ(Accounts(a), QStringLiteral("A1|A2"));
}

TEST_F(PmToolsTest, GeneratorWritesOnlyValidGroupedSubAccounts)
{
    const int empty = AddUser(12, QString());
    const int kept = AddUser(13, QStringLiteral("stare"));
    MainUserWhere = QStringLiteral(" WHERE U_INDEX > 0 ");
    EXPECT_EQ(GenerateSubAccounts(true), 1);
    EXPECT_EQ(Accounts(empty), SubAccount(12) + QLatin1Char('|'));
    EXPECT_TRUE(IsValidNrb(SubAccount(12)));
    EXPECT_EQ(Accounts(kept), QStringLiteral("stare|")) << "only empty ones under \"Wygeneruj jeśli puste\"";
    // A bank number of seven digits makes no valid number: nothing is overwritten with "Błąd" or ''.
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("1050102"));
    EXPECT_EQ(GenerateSubAccounts(false), 0);
    EXPECT_EQ(Accounts(kept), QStringLiteral("stare|"));
    WriteIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("10501025"));
    EXPECT_EQ(GenerateSubAccounts(false), 2);
    EXPECT_EQ(Accounts(kept), SubAccount(13) + QLatin1Char('|'));
}

TEST_F(PmToolsTest, FormattingAndDeletingSubAccounts)
{
    const int a = AddUser(1, QStringLiteral("61109010140000071219812874"), QString());
    MainUserWhere = QStringLiteral(" WHERE U_INDEX=%1 ").arg(a);
    EXPECT_EQ(FormatSubAccounts(), 1);
    EXPECT_EQ(Accounts(a), QStringLiteral("61 1090 1014 0000 0712 1981 2874|"));
    EXPECT_EQ(DeleteSubAccounts(), 1);
    EXPECT_EQ(Accounts(a), QStringLiteral("|"));
}

TEST_F(PmToolsTest, RowMatchingToolsAndTheRegister)
{
    const int u = AddUser(7, SubAccount(7));
    const TPmImportResult r =
        Import(WriteFile(QStringLiteral("r.txt"), RawLine("20250301", SubAccount(8), "100", "a", "b")));
    ASSERT_TRUE(r.ok);
    const int pm = Int(QStringLiteral("select PM_INDEX from PlatnosciMasowe"));
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe")), 0);
    CorrectPmAccount(pm, SubAccount(7));
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe")), u);
    EXPECT_TRUE(UnassignPmRow(pm));
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe")), 0);
    MatchPmRowsToUsers();
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe")), u);
    ASSERT_TRUE(PostPmRow(pm));
    EXPECT_FALSE(UnassignPmRow(pm)) << "a posted row keeps its subscriber";
    EXPECT_EQ(Int(QStringLiteral("select PM_INDEXUSER from PlatnosciMasowe")), u);
    const QString path = Text(QStringLiteral("select PMMD5_SCIEZKA from PmMD5"));
    EXPECT_FALSE(PmImportRefusal(path, QStringLiteral("RAW")).isEmpty());
    DeletePmImport(r.registerId);
    EXPECT_EQ(PmImportRefusal(path, QStringLiteral("RAW")), QString()) << "the file may be read again";
}

namespace {

// The accounts of two subscribers before the swap tool runs over the first
// (or both), and what each must have after it.
struct SwapCase
{
    const char* name;
    const char* a1;
    const char* a2;
    const char* b1;
    const char* b2;
    bool bothShown;
    bool refused;
};

const SwapCase kSwapCases[] = {
    // The second account of the shown one is the other's first: refused, both unchanged.
    {"TakesAnothersAccount", "11 1111", "22 2222", "22 2222", "", false, true},
    // The same account, blanks apart.
    {"TakesAnothersAccountBlanksApart", "11 1111", "222222", "22 2222", "", false, true},
    // Two shown subscribers whose accounts cross: each ends with the other's old one.
    {"CrossedAccountsBothShown", "11 1111", "22 2222", "22 2222", "11 1111", true, false},
    // Two shown subscribers given one account.
    {"TwoGivenOneAccount", "11 1111", "33 3333", "22 2222", "33 3333", true, true},
};

class SubAccountSwap : public PmToolsTest, public ::testing::WithParamInterface<SwapCase>
{
};

} // namespace

TEST_P(SubAccountSwap, EachSubscriberKeepsAnAccountOfHisOwn)
{
    const SwapCase& c = GetParam();
    // Every case shares a number between the two: a database an older
    // version let it into, without the key that now refuses it.
    DropAccountKeyTriggers(S());
    const int a = AddUser(1, QString::fromLatin1(c.a1), QString::fromLatin1(c.a2));
    const int b = AddUser(2, QString::fromLatin1(c.b1), QString::fromLatin1(c.b2));
    S()->ExecQuery(QStringLiteral("update Userdb set U_NAZWISKO='Nowak' where U_INDEX=:p1"), {b});
    MainUserWhere = c.bothShown ? QStringLiteral(" WHERE U_INDEX in (%1, %2) ").arg(a).arg(b)
                                : QStringLiteral(" WHERE U_INDEX in (%1) ").arg(a);
    const QString before = Accounts(a) + QLatin1Char('/') + Accounts(b);
    if (c.refused) {
        try {
            SwapSubAccounts();
            ADD_FAILURE() << "swapped into an account another subscriber has";
        } catch (const EDatabaseError& e) {
            // The operator is told in Polish who has the account.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Nie zamieniono subkont")))
                << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(QStringLiteral("nr 2 (Nowak Jan)"))) << qPrintable(e.Message());
        }
        EXPECT_EQ(Accounts(a) + QLatin1Char('/') + Accounts(b), before);
        return;
    }
    EXPECT_EQ(SwapSubAccounts(), 2);
    EXPECT_EQ(Accounts(a), QString::fromLatin1(c.a2) + QLatin1Char('|') + QString::fromLatin1(c.a1));
    EXPECT_EQ(Accounts(b), QString::fromLatin1(c.b2) + QLatin1Char('|') + QString::fromLatin1(c.b1));
}

INSTANTIATE_TEST_SUITE_P(Cases, SubAccountSwap, ::testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Formatting makes two spellings of one account one: the second subscriber's
// is left as typed and the log names the first, the rest are formatted.
TEST_F(PmToolsTest, FormattingKeepsATwinSpellingAsTyped)
{
    const QString spaced = SubAccount(12);
    QString dashed = DigitsOnly(spaced);
    dashed.insert(2, QLatin1Char('-'));
    const int a = AddUser(12, spaced);
    const int b = AddUser(13, dashed);
    const int c = AddUser(14, DigitsOnly(SubAccount(14)));
    MainUserWhere = QStringLiteral(" WHERE U_INDEX > 0 ");
    EXPECT_NO_THROW(FormatSubAccounts());
    EXPECT_EQ(Accounts(a), spaced + QLatin1Char('|'));
    EXPECT_EQ(Accounts(b), dashed + QLatin1Char('|'));
    EXPECT_EQ(Accounts(c), SubAccount(14) + QLatin1Char('|'));
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Log where LOG_OPIS like "
                                                         "'%klient nr 12 %'")),
              1);
}

// "Wygeneruj subkonta" over a subscriber renumbered 15 → 9 who kept the
// account of 15, listed after the new 15 who has none yet: the renumbered one
// gets the account of 9, and the new 15 the account of 15 it frees.
// Accounts crossed between two subscribers stay as they are, named in the log.
TEST_F(PmToolsTest, GeneratingForAllGivesAnAccountItsHolderFreesMeanwhile)
{
    const int fresh = AddUser(15, QString());
    const int renumbered = AddUser(9, SubAccount(15));
    const int a = AddUser(21, SubAccount(22));
    const int b = AddUser(22, SubAccount(21));
    MainUserWhere = QStringLiteral(" WHERE U_INDEX > 0 ");
    EXPECT_EQ(GenerateSubAccounts(false), 2);
    EXPECT_EQ(Accounts(renumbered), SubAccount(9) + QLatin1Char('|'));
    EXPECT_EQ(Accounts(fresh), SubAccount(15) + QLatin1Char('|'));
    EXPECT_EQ(Accounts(a), SubAccount(22) + QLatin1Char('|'));
    EXPECT_EQ(Accounts(b), SubAccount(21) + QLatin1Char('|'));
    EXPECT_EQ(S()->GetQueryValueAsInteger(
                  QStringLiteral("select count(*) from Log where LOG_OPIS like '%Nie nadano subkonta%'")),
              2);
}
