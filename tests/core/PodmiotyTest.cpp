#include "core/Podmioty.h"

#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <optional>

namespace {

// A second connection: it sees the real settings, never this session's overlay.
struct SettingsWorkstation
{
    explicit SettingsWorkstation(const QString& database)
        : db(QStringLiteral("other"), TestServerParams(database))
    {
        db.Open();
        TDatabase::Register(&db);
        session.reset(TDedicatedSession::CreateOnDatabase(QStringLiteral("other")));
    }
    ~SettingsWorkstation()
    {
        session.reset();
        TDatabase::Unregister(&db);
    }
    QString setting(const QString& key)
    {
        return session->GetQueryValueAsString(
            QStringLiteral(
                "select I_VALUE from INI where I_FILENAME='app' and I_OPERATOR=0 and I_SECTION='Var' and "
                "I_IDENT=:p1"),
            {key});
    }
    TDatabase db;
    std::unique_ptr<TDedicatedSession> session;
};

} // namespace

class PodmiotyTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Podmioty comes with the upgrade: a copy of the upgraded template.
        LoadUpgradedSchema();
        if (HasFatalFailure()) return;
        CurrentPodmiotId = 0;
        OperatorRightsLevel = 1;
        WriteIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("Firma Jeden"));
        WriteIniString(0, QStringLiteral("U_NIP"), QStringLiteral("5260250274"));
        WriteIniString(0, QStringLiteral("LimitKwoty"), QStringLiteral("1234,5"));
        WriteIniInteger(0, QStringLiteral("DrukujZwolnienieVat"), 0);
        addCompany(2, QStringLiteral("F2"), QStringLiteral("Firma Dwa"), QStringLiteral("1234563218"), 1);
    }
    void TearDown() override
    {
        CurrentPodmiotId = 0;
        OperatorRightsLevel = 1;
        DbTest::TearDown();
    }
    void addCompany(int id, const QString& shortName, const QString& name, const QString& nip, int zw)
    {
        S()->ExecQuery(
            QStringLiteral("insert into Podmioty set P_INDEX=:p1, P_SKROT=:p2, P_NAZWA1=:p3, P_NIP=:p4, "
                           "P_DRUKUJZWOLNIENIEVAT=:p5, P_NAZWA2='', P_CZYAKTYWNY=1, P_LIMITKWOTY=99.5"),
            {id, shortName, name, nip, zw});
    }
    QString podmiot(int id, const char* column)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Podmioty where P_INDEX=:p1").arg(QLatin1String(column)), {id});
    }
};

TEST_F(PodmiotyTest, SecondSwitchToTheSameCompanyDoesNothing)
{
    EXPECT_TRUE(SetCurrentPodmiot(1));
    EXPECT_EQ(CurrentPodmiotId, 1);
    S()->ExecQuery(QStringLiteral("update Podmioty set P_NAZWA1='zmieniona' where P_INDEX=1"));
    EXPECT_FALSE(SetCurrentPodmiot(1));
    EXPECT_EQ(podmiot(1, "P_NAZWA1"), QStringLiteral("zmieniona"));
}

TEST_F(PodmiotyTest, CompanyOneIsWrittenFromTheRealSettings)
{
    ASSERT_TRUE(SetCurrentPodmiot(1));
    EXPECT_EQ(podmiot(1, "P_NAZWA1"), QStringLiteral("Firma Jeden"));
    EXPECT_EQ(podmiot(1, "P_NIP"), QStringLiteral("5260250274"));
    // Unset keys take their listed defaults.
    EXPECT_EQ(podmiot(1, "P_NAZWA2"), QString());
    EXPECT_EQ(podmiot(1, "P_SUBNUMERBANKU"), QStringLiteral("00000000"));
    EXPECT_EQ(podmiot(1, "P_KODUS"), QStringLiteral("0000"));
    EXPECT_EQ(podmiot(1, "P_CZYAKTYWNY"), QStringLiteral("1"));
    // The setting keeps the decimal comma; the column gets the whole amount.
    EXPECT_EQ(podmiot(1, "P_LIMITKWOTY"), QStringLiteral("1234,5"));
    EXPECT_FALSE(S()->InTransaction());
}

// The amount limit is kept with the decimal comma; the company's row takes
// what the program reads of it, and a setting that does not read is named,
// never stored as another amount (the server read "12.500" as 12,50 and "1O" as 1).
TEST_F(PodmiotyTest, NumberSettingsReadByTheProgramOrRefusedNamingTheSetting)
{
    const struct
    {
        const char* setting;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"1234,5", "1234,5"}, {"1 000,00", "1000"}, {"", "0"},        {"12.500", nullptr},
        {"1O", nullptr},      {"7,5,0", nullptr},   {"abc", nullptr}, {"79,995", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        CurrentPodmiotId = 0;
        S()->ExecQuery(QStringLiteral("update Podmioty set P_LIMITKWOTY=99.5 where P_INDEX=1"));
        WriteIniString(0, QStringLiteral("LimitKwoty"), QString::fromUtf8(c.setting));
        if (!c.stored) {
            try {
                SetCurrentPodmiot(1);
                ADD_FAILURE() << "stored as " << podmiot(1, "P_LIMITKWOTY").toStdString();
            } catch (const EDatabaseError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("Limit kwoty kontraktów: '") +
                                                 QString::fromUtf8(c.setting)))
                    << e.Message().toStdString();
            }
            EXPECT_FALSE(S()->InTransaction());
            continue;
        }
        ASSERT_TRUE(SetCurrentPodmiot(1));
        EXPECT_EQ(podmiot(1, "P_LIMITKWOTY"), QString::fromUtf8(c.stored));
    }
}

TEST_F(PodmiotyTest, OverlayShowsTheCompanyOnlyToThisConnection)
{
    SettingsWorkstation other(DatabaseName());
    ASSERT_TRUE(SetCurrentPodmiot(1));
    ASSERT_TRUE(SetCurrentPodmiot(2));
    EXPECT_EQ(CurrentPodmiotId, 2);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Firma Dwa"));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_NIP"), QString()), QStringLiteral("1234563218"));
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("DrukujZwolnienieVat"), -1), 1);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("LimitKwoty"), QString()), QStringLiteral("99,5"));
    EXPECT_EQ(other.setting(QStringLiteral("U_Nazwa1")), QStringLiteral("Firma Jeden"));

    // A setting written while company 2 is current lives in the copy only.
    WriteIniString(0, QStringLiteral("U_Www"), QStringLiteral("www.dwa.pl"));
    EXPECT_TRUE(other.setting(QStringLiteral("U_Www")).isEmpty());

    ASSERT_TRUE(SetCurrentPodmiot(1));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Firma Jeden"));
    EXPECT_TRUE(ReadIniString(0, QStringLiteral("U_Www"), QString()).isEmpty());
    EXPECT_EQ(podmiot(1, "P_NAZWA1"), QStringLiteral("Firma Jeden"));
    EXPECT_EQ(podmiot(2, "P_NAZWA1"), QStringLiteral("Firma Dwa"));
}

TEST_F(PodmiotyTest, OperatorAboveLevelOneGetsTheCompanyToo)
{
    OperatorRightsLevel = 3;
    ASSERT_TRUE(SetCurrentPodmiot(2));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Firma Dwa"));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_NIP"), QString()), QStringLiteral("1234563218"));
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("DrukujZwolnienieVat"), -1), 1);
    // The global-write rule still holds for everything else.
    WriteIniString(0, QStringLiteral("U_Www"), QStringLiteral("www.dwa.pl"));
    EXPECT_TRUE(ReadIniString(0, QStringLiteral("U_Www"), QString()).isEmpty());
    SettingsWorkstation other(DatabaseName());
    EXPECT_EQ(other.setting(QStringLiteral("U_Nazwa1")), QStringLiteral("Firma Jeden"));
}

TEST_F(PodmiotyTest, CompanyWithoutARowEmptiesTheSellerData)
{
    ASSERT_TRUE(SetCurrentPodmiot(7));
    EXPECT_TRUE(ReadIniString(0, QStringLiteral("U_Nazwa1"), QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(ReadIniString(0, QStringLiteral("U_Nazwa2"), QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(ReadIniString(0, QStringLiteral("U_Sub_NrBanku"), QStringLiteral("x")).isEmpty());
    EXPECT_EQ(ReadIniInteger(0, QStringLiteral("DrukujZwolnienieVat"), -1), 0);
}

TEST_F(PodmiotyTest, CallersTransactionStaysOpen)
{
    std::optional<TTransactionGuard> tx(std::in_place, S());
    ASSERT_TRUE(SetCurrentPodmiot(2));
    EXPECT_TRUE(S()->InTransaction());
    ASSERT_TRUE(SetCurrentPodmiot(1));
    EXPECT_TRUE(S()->InTransaction());
    tx.reset();
    // Row 1 was written inside the caller's transaction, so it went with the rollback.
    EXPECT_TRUE(podmiot(1, "P_NAZWA1").isEmpty());
}

TEST_F(PodmiotyTest, FailedSwitchKeepsTheCurrentCompanyAndLosesNoSettings)
{
    ASSERT_TRUE(SetCurrentPodmiot(1));
    S()->ExecQuery(QStringLiteral("rename table Podmioty to Podmioty_x"));
    EXPECT_THROW(SetCurrentPodmiot(2), EDatabaseError);
    EXPECT_EQ(CurrentPodmiotId, 1);
    EXPECT_FALSE(S()->InTransaction());
    // No half-made copy is left to swallow what is written next.
    WriteIniString(0, QStringLiteral("U_Www"), QStringLiteral("www.jeden.pl"));
    SettingsWorkstation other(DatabaseName());
    EXPECT_EQ(other.setting(QStringLiteral("U_Www")), QStringLiteral("www.jeden.pl"));
    S()->ExecQuery(QStringLiteral("rename table Podmioty_x to Podmioty"));
}

TEST_F(PodmiotyTest, FailedSwitchAwayFromAnotherCompanyAppliesNone)
{
    ASSERT_TRUE(SetCurrentPodmiot(2));
    S()->ExecQuery(QStringLiteral("rename table Podmioty to Podmioty_x"));
    EXPECT_THROW(SetCurrentPodmiot(3), EDatabaseError);
    S()->ExecQuery(QStringLiteral("rename table Podmioty_x to Podmioty"));
    // Company 2's copy went with the attempt, so 2 is no longer current and can be chosen again.
    EXPECT_EQ(CurrentPodmiotId, 0);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Firma Jeden"));
    EXPECT_TRUE(SetCurrentPodmiot(2));
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Firma Dwa"));
}

TEST_F(PodmiotyTest, NonPositiveIdChangesNothing)
{
    ASSERT_TRUE(SetCurrentPodmiot(2));
    EXPECT_TRUE(SetCurrentPodmiot(-1));
    EXPECT_EQ(CurrentPodmiotId, 2);
    EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Firma Dwa"));
}

TEST_F(PodmiotyTest, ComboKeepsThePositionWhileTheListIsLongEnough)
{
    addCompany(3, QStringLiteral("F3"), QStringLiteral("Firma Trzy"), QString(), 0);
    addCompany(4, QStringLiteral("F4"), QStringLiteral("Firma Cztery"), QString(), 0);
    SetCurrentPodmiot(1);
    S()->ExecQuery(QStringLiteral("update Podmioty set P_SKROT='F1' where P_INDEX=1"));
    QComboBox combo;
    FillPodmiotyCombo(&combo);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("F1"));
    combo.setCurrentIndex(2);
    S()->ExecQuery(QStringLiteral("update Podmioty set P_CZYAKTYWNY=0 where P_INDEX=2"));
    FillPodmiotyCombo(&combo);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("F4"));
    S()->ExecQuery(QStringLiteral("update Podmioty set P_CZYAKTYWNY=0 where P_INDEX>2"));
    FillPodmiotyCombo(&combo);
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentIndex(), 0);
}

// The instruction for a company name stored as a value by an older first
// start goes at the upgrade, in the settings and the companies' rows, also
// when the operator starting the program may not write global settings; a
// real name stays, and a second run finds nothing to do.
TEST_F(PodmiotyTest, UpgradeClearsTheStoredNameInstructionOnly)
{
    const QString hint = QStringLiteral("Proszę wpisać swoją nazwę firmy");
    WriteIniString(0, QStringLiteral("U_Nazwa2"), hint);
    S()->ExecQuery(QStringLiteral("update Podmioty set P_NAZWA2=:p1 where P_INDEX=2"), {hint});
    addCompany(3, QStringLiteral("F3"), QStringLiteral("Firma Trzy"), QStringLiteral("1234563218"), 0);
    S()->ExecQuery(QStringLiteral("update Podmioty set P_NAZWA2='S.A.' where P_INDEX=3"));
    OperatorRightsLevel = 5;
    for (int run = 0; run < 2; ++run) {
        UpgradeSchema(nullptr);
        EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa2"), QString()), QString());
        EXPECT_EQ(podmiot(2, "P_NAZWA2"), QString());
        EXPECT_EQ(podmiot(3, "P_NAZWA2"), QStringLiteral("S.A."));
        EXPECT_EQ(ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), QStringLiteral("Firma Jeden"));
    }
}
