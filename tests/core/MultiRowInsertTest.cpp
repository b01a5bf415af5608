// Multi-row INSERTs built as text: every value comes back exactly as given,
// a statement runs when it is full and at the end, and a refused statement is
// raised with the session's decorated message.
#include "core/MultiRowInsert.h"

#include "core/DedicatedSession.h"
#include "tests/support/TestDb.h"

// Each test starts with table r, which has an integer primary key and two NOT NULL text columns.
// count() therefore reflects only the rows the test's statements committed.
class MultiRowInsertTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        S()->ExecQuery(QStringLiteral("CREATE TABLE r (R_INDEX int NOT NULL PRIMARY KEY, R_TXT varchar(100) "
                                      "NOT NULL, R_TXT2 varchar(100) NOT NULL) ENGINE=InnoDB"));
    }
    int count() { return S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from r")); }
};

TEST_F(MultiRowInsertTest, TextsComeBackAsWritten)
{
    // These texts are built to break naive SQL text building. They include a quote, a trailing
    // backslash, a text that would close the tuple and start a new row if pasted raw, non-ASCII
    // letters with a double quote and semicolon, a null string and an embedded NUL character.
    const QString texts[] = {
        QStringLiteral("O'Brien"),
        QStringLiteral("ends in a backslash\\"),
        QStringLiteral("\\' ), (99, 'x', 'y') -- "),
        QStringLiteral("\"Łąka\" ; żółć"),
        QString(),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
    };
    // With a limit of 4 and six rows, the fourth EndRow runs the first statement. Rows 5 and 6
    // wait until Flush runs them.
    TMultiRowInsert insert(S(), "INSERT INTO r (R_INDEX, R_TXT, R_TXT2) VALUES", 4);
    int key = 0;
    for (const QString& t : texts) {
        insert.BeginRow(++key);
        insert.Text(t.toUtf8());
        insert.Text("second");
        insert.EndRow();
    }
    EXPECT_EQ(count(), 4) << "the first statement ran when full";
    insert.Flush();
    // Rows counts the rows of both statements: 4 + 2 = 6.
    EXPECT_EQ(insert.Rows(), 6);
    key = 0;
    for (const QString& t : texts)
        EXPECT_EQ(
            S()->GetQueryValueAsString(QStringLiteral("select R_TXT from r where R_INDEX=:p1"), {++key}), t);
    // The constant second column is checked on all six rows.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from r where R_TXT2='second'")), 6);
}

TEST_F(MultiRowInsertTest, RefusedStatementIsRaisedAndTheEarlierOnesStay)
{
    // With a limit of 2, keys 1 and 2 run as the first statement on the second EndRow. Keys 3 and
    // 3 form the second statement, which the fourth EndRow sends and the primary key refuses.
    TMultiRowInsert insert(S(), "INSERT INTO r (R_INDEX, R_TXT, R_TXT2) VALUES", 2);
    for (int key : {1, 2, 3, 3}) {
        insert.BeginRow(key);
        insert.Text("a");
        insert.Text("b");
        try {
            insert.EndRow();
        } catch (const EDatabaseError& e) {
            // The raised message carries both the session's ExecQuery decoration and the server's
            // duplicate-key text.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("ExecQuery"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Duplicate entry '3'")))
                << e.Message().toStdString();
            // Neither key 3 row is stored, because both were in the one refused statement.
            EXPECT_EQ(count(), 2) << "the first statement's rows stay, none of the refused one";
            return;
        }
    }
    // This line is reached only if all four EndRow calls return without throwing.
    FAIL() << "the duplicate key was not refused";
}
