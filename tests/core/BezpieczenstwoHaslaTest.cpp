// Passwords of routers, devices (PPPoE), the subscribers' portal and the
// scripts' FTP accounts, written through an editing window's dataset: a
// failing write shows "***" in the error box, never the password.
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "tests/support/TestDb.h"

class BezpieczenstwoHasel : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSchema();
    }
};

TEST_F(BezpieczenstwoHasel, FailingWriteOfAPasswordColumnShowsStars)
{
    const QString password = QStringLiteral("Router#Tajne-7");
    struct Case
    {
        const char* table;
        const char* column;
    } cases[] = {{"MTRouter", "MIKROTIK_HASLO"},
                 {"IntruxRouter", "INTRUX_HASLO"},
                 {"Mac", "M_HASLO"},
                 {"Infrastruktura", "INF_HASLO"},
                 {"Userdb", "U_HASLO"},
                 {"Skrypty", "SKR_HASLO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QLatin1String(c.table);
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from ") + table + QStringLiteral(" limit 0"));
        q->Append();
        q->FieldByName(QLatin1String(c.column))->SetAsString(password);
        // The table goes away under the dataset: the insert fails with its values shown.
        S()->ExecQueryNoParamCheck(QStringLiteral("rename table %1 to %1_gone").arg(table));
        try {
            q->Post();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(e.Message().contains(password)) << e.Message().toStdString();
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(password));
            EXPECT_TRUE(e.Message().contains(QStringLiteral("[ftString] = \"***\"")))
                << e.Message().toStdString();
        }
        S()->ExecQueryNoParamCheck(QStringLiteral("rename table %1_gone to %1").arg(table));
    }
}
