/*
 * Exercises the dedicated database session against a MySQL-family server. It covers how failures
 * become decorated error texts, how positional arguments bind and which are refused, how single
 * values and lists are read back, how transaction guards nest as savepoints, how private sessions
 * get folders and names, and how four-byte characters are refused. Every test uses table t, which
 * the fixture recreates in SetUp, and reaches the shared session through S(). Tests that open
 * another TDedicatedSession first point DefaultSessionPrivateDir at a temporary directory. Errors
 * are checked by matching fixed pieces of EDatabaseError::Message(), so its CRLF layout and labels
 * are part of what is tested.
 */
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>

class SessionTest : public DbTest
{
protected:
    // Runs the base fixture's setup first, then creates table t for each test. InnoDB gives the
    // transaction and savepoint tests real rollback. T_DATA is NOT NULL with no default and T_F is
    // nullable, which the null and zero-date reads use.
    void SetUp() override
    {
        DbTest::SetUp();
        S()->ExecQuery(
            QStringLiteral("CREATE TABLE t (T_INDEX int NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                           "T_TXT varchar(100) NOT NULL DEFAULT 'x', T_NUM int NOT NULL DEFAULT 0, "
                           "T_KWOTA decimal(16,2) NOT NULL DEFAULT 0, T_DATA date NOT NULL, "
                           "T_F double) ENGINE=InnoDB"));
    }
};

TEST_F(SessionTest, DecoratedErrorNamesSessionOperationSqlAndParameters)
{
    try {
        // The table does not exist, so the server fails and the session wraps its error. The
        // wrapper holds a header naming the session and method, the error type, the server text,
        // the SQL, and one line per parameter as name [type] = "value", all joined with CRLF.
        S()->ExecQuery(QStringLiteral("update nosuchtable set a=:p1"), {QStringLiteral("17")});
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        const QString m = e.Message();
        EXPECT_TRUE(
            m.startsWith(QStringLiteral("Error in \"GlobalSession.ExecQuery\":\r\n"
                                        "    Error type: EDBEngineError\r\n    Error message:\r\n\r\n")))
            << m.toStdString();
        EXPECT_TRUE(
            m.endsWith(QStringLiteral("\r\n\r\n    TQuery.SQL:\r\n\r\nupdate nosuchtable set a=:p1\r\n"
                                      "\r\n    SQL Params: \r\n\r\np1 [ftString] = \"17\"\r\n")))
            << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("nosuchtable' doesn't exist")));
        // Decorated() reports that this wrapping has already happened.
        EXPECT_TRUE(e.Decorated());
    }
}

// A password bound to a statement must not reach the error box (nor the log
// it is copied to): callers mark it, the text shows "***".
TEST_F(SessionTest, SecretValuesNeverShowInTheDecoratedError)
{
    const QString password = QStringLiteral("Tajne#Haslo-9");
    // Each case gives a way to make a statement fail while a secret is bound, plus the parameter
    // lines expected with the mask.
    struct Case
    {
        const char* rule;
        std::function<void()> fail;
        QString shown; // the parameter line with the mask
    } cases[] = {
        {"a statement's argument marked secret",
         [&] {
             // Only p1 is marked with TArg::Secret, so the expected text shows the mask next to an
             // unmasked neighbour.
             S()->ExecQuery(QStringLiteral("update nosuchtable set a=:p1, b=:p2"),
                            {TArg::Secret(password), QStringLiteral("jawne")});
         },
         QStringLiteral("p1 [ftString] = \"***\"\r\np2 [ftString] = \"jawne\"")},
        {"a live dataset's secret column",
         [&] {
             auto q = S()->OpenLiveQuery(QStringLiteral("select * from t"));
             // Marks T_TXT secret on the live dataset, so the statement that Post generates for
             // the appended row masks that column's value.
             q->SecretColumns = {QStringLiteral("T_TXT")};
             q->Append();
             q->FieldByName(QStringLiteral("T_TXT"))->SetAsString(password);
             q->FieldByName(QStringLiteral("T_NUM"))->SetAsInteger(7);
             // Renaming the table after the row is filled makes Post fail at the server. The error
             // then carries the generated statement's parameters: T_TXT as p1, masked, and T_NUM
             // as p2 with 7.
             S()->ExecQuery(QStringLiteral("rename table t to t_gone"));
             q->Post();
         },
         QStringLiteral("p1 [ftString] = \"***\"\r\np2 [ftString] = \"7\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        try {
            c.fail();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            // Both Message() and what() are checked, since what() is a separate text reachable
            // through std::exception.
            EXPECT_FALSE(e.Message().contains(password)) << e.Message().toStdString();
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(password));
            EXPECT_TRUE(e.Message().contains(c.shown)) << e.Message().toStdString();
        }
    }
}

TEST_F(SessionTest, StatementWithoutParametersHasNoParamsBlock)
{
    try {
        // A statement with no parameters ends after the SQL block and its blank line, with no "SQL
        // Params" header.
        S()->OpenQuery(QStringLiteral("select * from nosuchtable"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(
            e.Message().endsWith(QStringLiteral("TQuery.SQL:\r\n\r\nselect * from nosuchtable\r\n\r\n")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"GlobalSession.OpenQuery\"")));
    }
}

TEST_F(SessionTest, InnerLabelWinsAndIsDecoratedOnce)
{
    // A failure while opening inside a value reader keeps the inner label.
    try {
        S()->GetQueryValueAsString(QStringLiteral("select x from nosuchtable"));
        FAIL();
    } catch (const EDatabaseError& e) {
        // The open failure inside the value reader is decorated once, by OpenQuery. The reader
        // does not wrap it again, so "Error in " appears exactly once.
        EXPECT_EQ(e.Message().count(QStringLiteral("Error in ")), 1);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"GlobalSession.OpenQuery\"")));
    }
    // A failure while reading the value carries the reader's label.
    try {
        // 'abc' opens fine but cannot be converted to an integer, so the failure comes from the
        // reader itself and reports EConvertError under its own label.
        S()->GetQueryValueAsInteger(QStringLiteral("select 'abc'"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"GlobalSession.GetQueryValueAsInteger\"")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Error type: EConvertError")));
    }
}

// Arguments are consumed in the order the placeholders occur, whatever their names.
TEST_F(SessionTest, BindingIsByOccurrence)
{
    // A name used twice takes two arguments.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select concat(:p1, :p2, :p2)"), {"a", "b", "c"}),
              QStringLiteral("abc"));
    // A lone :p2 takes the first argument.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select :p2 + 1"), {41}), 42);
    // Surplus arguments are ignored.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select :p1"), {7, 8, 9}), 7);
    // Placeholders inside quotes and comments are text.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select concat(':p1', /* :p9 */ :p1)"), {"z"}),
              QStringLiteral(":p1z"));
}

TEST_F(SessionTest, MissingArgumentFailsAtTheServerWithTheLabel)
{
    try {
        // Three placeholders but only two arguments: binding does not fail locally, the statement
        // reaches the server, and the error lists p3 as ftUnknown with an empty value.
        S()->ExecQuery(QStringLiteral("insert into t (T_TXT, T_NUM, T_F) values (:p1, :p2, :p3)"), {"a", 1});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"GlobalSession.ExecQuery\"")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("p3 [ftUnknown] = \"\"")));
    }
    // The failed insert left no row.
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from t")));
}

TEST_F(SessionTest, ArgumentTypesBindAsTheirType)
{
    struct Case
    {
        const char* rule;
        TArg arg;
        const char* typeName;
        const char* sqlType;
    };
    // A 64-bit value binds as ftInteger only strictly inside the 32-bit range. 2147483646 and
    // -2147483647 stay integers, while 2147483647 and -2147483648 both become ftFloat.
    const Case cases[] = {
        {"int", TArg(5), "ftInteger", "int"},
        {"64-bit just inside", TArg(qint64(2147483646)), "ftInteger", "int"},
        {"64-bit at the maximum is a float", TArg(qint64(2147483647)), "ftFloat", "double"},
        {"64-bit negative just inside", TArg(qint64(-2147483647)), "ftInteger", "int"},
        {"64-bit at the minimum is a float", TArg(qint64(-2147483648LL)), "ftFloat", "double"},
        {"float", TArg(1.5), "ftFloat", "double"},
        {"char", TArg('c'), "ftString", "text"},
        {"text", TArg(QStringLiteral("x")), "ftString", "text"},
        {"currency", TArg(Amount4::fromRaw(125000)), "ftCurrency", "double"},
        {"boolean", TArg(true), "ftBoolean", "int"},
        {"null", TArg(nullptr), "ftString", "null"},
    };
    for (const Case& c : cases) {
        // MakeTempTQuery returns the bound query, so the first parameter's type can be read
        // directly.
        auto q = S()->MakeTempTQuery(QStringLiteral("select :p1"), {c.arg});
        EXPECT_STREQ(FieldTypeName(q->Params()[0].DataType), c.typeName) << c.rule;
    }
    // Values arrive at the server unchanged.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select :p1"), {qint64(2147483647)}),
              QStringLiteral("2147483647"));
    // Amount4 raw values carry four decimals, so 125000 is 12.5. It reads back with a decimal
    // comma and no trailing zero as "12,5".
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select :p1"), {Amount4::fromRaw(125000)}),
              QStringLiteral("12,5"));
    // nullptr binds as a null value (typed ftString above) and reads back as a null field.
    EXPECT_TRUE(S()->OpenQuery(QStringLiteral("select :p1"), {nullptr})->Fields(0)->IsNull());
}

TEST_F(SessionTest, RefusedArgumentsRaiseBeforeAnythingIsSent)
{
    int x = 0;
    try {
        // A non-null raw pointer is refused with this fixed message before any statement reaches
        // the server.
        S()->ExecQuery(QStringLiteral("insert into t (T_TXT) values (:p1)"),
                       {TArg(static_cast<const void*>(&x))});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("function TDedicatedSession.MakeTempTQuery(const sql: string; const "
                                 "Args: array of const): TQuery; >> Assigned Pointer!"));
    }
    try {
        // A QChar holding ż is refused as an invalid type.
        S()->ExecQuery(QStringLiteral("insert into t (T_TXT) values (:p1)"), {TArg(QChar(u'ż'))});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(">> INVALID TYPE!")));
    }
    // A null pointer is accepted and binds as null, so "= null" matches nothing and the count is
    // 0.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from t where T_TXT = :p1"),
                                          {static_cast<const void*>(nullptr)}),
              0);
    // Neither refused insert added a row.
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from t")));
}

TEST_F(SessionTest, TextRoundTripsUnchanged)
{
    // The text holds a quote, a backslash, the LIKE wildcards % and _, a double quote, a
    // semicolon, a comment marker and Polish letters. Bound as a parameter, it must be stored and
    // read back unchanged.
    const QString nasty = QStringLiteral("O'Brien \\ 100% _x_ \"q\" ; -- żółć");
    S()->ExecQuery(QStringLiteral("insert into t set T_TXT=:p1"), {nasty});
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select T_TXT from t")), nasty);
    // Equality against the same bound value finds the one row, so the stored text matches exactly.
    EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from t where T_TXT=:p1"), {nasty}),
              1);
}

TEST_F(SessionTest, NoRowGivesZeroEmptyAndEmptyList)
{
    const QString sql = QStringLiteral("select T_NUM from t where T_INDEX = :p1");
    // The empty table yields no row, and each reader falls back to its empty value: 0, 0.0, a null
    // QString, true from IsQueryEmpty, and an empty list.
    EXPECT_EQ(S()->GetQueryValueAsInteger(sql, {1}), 0);
    EXPECT_EQ(S()->GetQueryValueAsFloat(sql, {1}), 0.0);
    EXPECT_EQ(S()->GetQueryValueAsDateTime(sql, {1}), 0.0);
    EXPECT_EQ(S()->GetQueryValueAsString(sql, {1}), QString());
    EXPECT_TRUE(S()->IsQueryEmpty(sql, {1}));
    EXPECT_TRUE(S()->GetQueryValuesAsList(sql, {1}).isEmpty());
}

TEST_F(SessionTest, NullAndZeroDateReadAsZeroOrEmpty)
{
    // Only T_TXT is set, so no date is supplied for T_DATA and T_F stays null.
    S()->ExecQuery(QStringLiteral("insert into t set T_TXT='a'"));
    // The date reads as 0 through the date reader and as an empty string through the string
    // reader.
    EXPECT_EQ(S()->GetQueryValueAsDateTime(QStringLiteral("select T_DATA from t")), 0.0);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select T_DATA from t")), QString());
    // A null double reads as 0.0 or as an empty string, not as an error.
    EXPECT_EQ(S()->GetQueryValueAsFloat(QStringLiteral("select T_F from t")), 0.0);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select T_F from t")), QString());
    // Date-times read as a day count with the time of day as its fraction, so noon gives the .5.
    EXPECT_DOUBLE_EQ(S()->GetQueryValueAsDateTime(QStringLiteral("select '2024-05-12 12:00:00'")), 45424.5);
}

TEST_F(SessionTest, SortedListsWithAndWithoutDuplicates)
{
    for (const char* v : {"b", "a", "b"})
        S()->ExecQuery(QStringLiteral("insert into t set T_TXT=:p1"), {v});
    const QString sql = QStringLiteral("select T_TXT from t order by T_INDEX");
    EXPECT_EQ(S()->GetQueryValuesAsList(sql), (QStringList{"b", "a", "b"}));
    // As these cases show, the third and fourth arguments are the sort and keep-duplicates flags.
    // Sorted without duplicates gives a, b; sorted with duplicates gives a, b, b. Unsorted keeps
    // all three rows in order even with the duplicate flag false.
    EXPECT_EQ(S()->GetQueryValuesAsList(sql, {}, true, false), (QStringList{"a", "b"}));
    EXPECT_EQ(S()->GetQueryValuesAsList(sql, {}, true, true), (QStringList{"a", "b", "b"}));
    EXPECT_EQ(S()->GetQueryValuesAsList(sql, {}, false, false), (QStringList{"b", "a", "b"}));
}

TEST_F(SessionTest, NumbersReadWithTheDecimalComma)
{
    // 1234.50 reads as "1234,5": a decimal comma, with the trailing zero dropped.
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select cast(1234.50 as decimal(16,2))")),
              QStringLiteral("1234,5"));
    EXPECT_DOUBLE_EQ(S()->GetQueryValueAsFloat(QStringLiteral("select cast(1234.56 as decimal(16,2))")),
                     1234.56);
    auto q = S()->OpenQuery(QStringLiteral("select cast(1234.56 as decimal(16,2)) as k"));
    // Looking up "K" finds the alias k, so field names match regardless of case. AsCurrency gives
    // raw 12345600, which is 1234.56 at four decimals.
    EXPECT_EQ(q->FieldByName(QStringLiteral("K"))->AsCurrency(), Amount4::fromRaw(12345600));
}

TEST_F(SessionTest, TransactionsRollBackAndCommit)
{
    {
        // A guard that leaves scope without commit() rolls back, so the 'gone' row disappears and
        // the session leaves the transaction.
        TTransactionGuard g(S());
        EXPECT_TRUE(S()->InTransaction());
        S()->ExecQuery(QStringLiteral("insert into t set T_TXT='gone'"));
    }
    EXPECT_FALSE(S()->InTransaction());
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("select 1 from t")));
    {
        TTransactionGuard g(S());
        S()->ExecQuery(QStringLiteral("insert into t set T_TXT='kept'"));
        // commit() before the end of the scope keeps the row.
        g.commit();
    }
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select T_TXT from t")), QStringLiteral("kept"));
}

// An inner guard on a session already in a transaction is a savepoint: it
// never commits the outer transaction, and only its own part goes with it.
TEST_F(SessionTest, NestedGuardIsASavepointOfTheOuterTransaction)
{
    struct Case
    {
        const char* name;
        bool innerCommits;
        bool outerCommits;
        QStringList stored;
    };
    const Case cases[] = {
        {"outer rolled back takes the committed inner part along", true, false, {}},
        {"inner rolled back, outer committed keeps only the outer rows", false, true, {"outer"}},
        {"both committed keep both", true, true, {"outer", "inner"}},
    };
    QTemporaryDir tmp;
    DefaultSessionPrivateDir = tmp.path() + QStringLiteral("/orlix_priv/");
    // The second session gets a private folder under DefaultSessionPrivateDir and runs on its own
    // connection, so it sees only committed rows.
    TDedicatedSession other(QStringLiteral("DedicatedSession"));
    const QString all = QStringLiteral("select T_TXT from t order by T_INDEX");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, since the previous case may have committed rows.
        S()->ExecQuery(QStringLiteral("delete from t"));
        {
            TTransactionGuard outer(S());
            EXPECT_FALSE(outer.Nested());
            S()->ExecQuery(QStringLiteral("insert into t set T_TXT='outer'"));
            {
                TTransactionGuard inner(S());
                EXPECT_TRUE(inner.Nested());
                S()->ExecQuery(QStringLiteral("insert into t set T_TXT='inner'"));
                // An inner commit only releases its savepoint; its row still depends on the outer
                // guard.
                if (c.innerCommits) inner.commit();
            }
            EXPECT_TRUE(S()->InTransaction());
            // Nothing is committed before the outer guard says so.
            EXPECT_TRUE(other.GetQueryValuesAsList(all).isEmpty());
            if (c.outerCommits) outer.commit();
        }
        EXPECT_FALSE(S()->InTransaction());
        // If the outer guard rolls back, everything is dropped, including the committed inner
        // part. If only the inner one rolls back, "outer" stays. If both commit, both rows stay.
        EXPECT_EQ(S()->GetQueryValuesAsList(all), c.stored);
    }
}

TEST_F(SessionTest, FailedInnerStepRollsBackToItsSavepointOnly)
{
    {
        TTransactionGuard outer(S());
        S()->ExecQuery(QStringLiteral("insert into t set T_INDEX=1, T_TXT='a'"));
        {
            TTransactionGuard middle(S());
            S()->ExecQuery(QStringLiteral("insert into t set T_INDEX=2, T_TXT='b'"));
            try {
                TTransactionGuard inner(S());
                S()->ExecQuery(QStringLiteral("insert into t set T_INDEX=3, T_TXT='c'"));
                // T_INDEX=1 already exists, so this insert fails on the primary key. The inner
                // guard is destroyed during unwinding without commit and rolls back to its
                // savepoint, dropping 'c' but not 'b'.
                S()->ExecQuery(QStringLiteral("insert into t set T_INDEX=1, T_TXT='duplicate'"));
                inner.commit();
                ADD_FAILURE() << "no error";
            } catch (const EDatabaseError&) {
            }
            // The middle guard commits into the outer transaction, which keeps 'b'.
            middle.commit();
        }
        // A guard opened after the failed one nests again at the right depth.
        {
            TTransactionGuard again(S());
            EXPECT_TRUE(again.Nested());
            // 'again' is never committed, so 'd' is rolled back when it leaves scope, and only a
            // and b remain.
            S()->ExecQuery(QStringLiteral("insert into t set T_INDEX=4, T_TXT='d'"));
        }
        outer.commit();
    }
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select T_TXT from t order by T_INDEX")),
              (QStringList{"a", "b"}));
}

TEST_F(SessionTest, PrivateSessionsGetTheirOwnFoldersAndNames)
{
    QTemporaryDir tmp;
    DefaultSessionPrivateDir = tmp.path() + QStringLiteral("/orlix_priv/");
    {
        TDedicatedSession a(QStringLiteral("saldotmp"));
        // Two sessions share one base name. The first folder is "_saldotmp", the second adds a
        // counter suffix, and both names carry an eight-digit counter.
        TDedicatedSession b(QStringLiteral("saldotmp"));
        EXPECT_EQ(a.PrivateDir, DefaultSessionPrivateDir + QStringLiteral("_saldotmp"));
        EXPECT_EQ(b.PrivateDir, DefaultSessionPrivateDir + QStringLiteral("_saldotmp_00000002"));
        EXPECT_EQ(a.SessionName, QStringLiteral("saldotmp_00000001"));
        EXPECT_EQ(b.SessionName, QStringLiteral("saldotmp_00000002"));
        EXPECT_TRUE(QDir(a.PrivateDir).exists());
        // Each private session has its own server connection, which shows as a different server
        // thread id.
        EXPECT_NE(a.Database()->ServerThreadId(), S()->Database()->ServerThreadId());
        // Errors name the private session.
        try {
            a.ExecQuery(QStringLiteral("select * from nosuchtable"));
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error in \"saldotmp_00000001.ExecQuery\"")));
        }
        // Both folders are registered while the sessions live. Destroying the sessions removes the
        // folders and empties the registry.
        EXPECT_EQ(SessionFolders().size(), 2);
    }
    EXPECT_FALSE(QDir(DefaultSessionPrivateDir + QStringLiteral("_saldotmp")).exists());
    EXPECT_TRUE(SessionFolders().isEmpty());
    // Resets the global so it no longer points at the removed temporary directory.
    DefaultSessionPrivateDir.clear();
}

TEST_F(SessionTest, SharedConnectionServesSeveralThreads)
{
    S()->ExecQuery(QStringLiteral("insert into t set T_NUM=1"));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Four threads each run 200 parameterised reads on the shared session. With T_NUM at 1, each
    // result must be k + 1, and any mismatch or exception counts as a failure.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                try {
                    if (S()->GetQueryValueAsInteger(QStringLiteral("select T_NUM + :p1 from t"), {k}) !=
                        k + 1)
                        ++failures;
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// The session keeps characters up to U+FFFF: a four-byte one (an emoji) is
// refused with words naming the field or the text, never stored as "????";
// everything the character set holds is stored as typed.
TEST_F(SessionTest, AFourByteCharacterIsRefusedNamingItsFieldNeverStoredAsQuestionMarks)
{
    // Polish, Cyrillic and the euro sign all lie within U+FFFF, so they are stored and read back
    // as typed.
    const QString kept = QStringLiteral("Łódź Шевченко €");
    S()->ExecQuery(QStringLiteral("insert into t (T_TXT, T_DATA) values (:p1, '2026-01-01')"), {kept});
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select T_TXT from t")), kept);

    const QString emoji = QStringLiteral("Kowalski \U0001F600");
    try {
        // The emoji needs four bytes, so the bound statement is refused with a message quoting the
        // character and its code point.
        S()->ExecQuery(QStringLiteral("update t set T_TXT=:p1"), {emoji});
        ADD_FAILURE() << "stored";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(
            e.Message().contains(QStringLiteral("znak „\U0001F600” (U+1F600) nie może zostać zapisany")))
            << e.Message().toStdString();
    }
    // A live dataset edit takes a different path: Post refuses the same character with a message
    // that starts by naming the field T_TXT.
    TQuery q(S());
    q.RequestLive = true;
    q.SetSQL(QStringLiteral("select * from t"));
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("T_TXT"))->SetAsString(emoji);
    try {
        q.Post();
        ADD_FAILURE() << "posted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Pole T_TXT: znak „\U0001F600” (U+1F600)")))
            << e.Message().toStdString();
    }
    // Cancel discards the pending edit, so the stored text is still the first value.
    q.Cancel();
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select T_TXT from t")), kept);
}
