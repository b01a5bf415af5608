#include "core/PreparedQuery.h"
#include "core/Amount4.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "tests/support/TestDb.h"

#include <QScopeGuard>
#include <functional>
#include <optional>

// A statement run prepared stores, returns and refuses what ExecQuery does
// with the same arguments: each case goes both ways into the same table and
// the rows (as the server keeps their bytes) and the errors are compared.
class PreparedQueryTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        S()->ExecQuery(QStringLiteral(
            "CREATE TABLE t (T_INDEX int NOT NULL AUTO_INCREMENT PRIMARY KEY, T_TXT varchar(20) NULL, "
            "T_NN varchar(20) NOT NULL DEFAULT '', T_NUM int NULL, T_BIG bigint NULL, "
            "T_KWOTA decimal(16,2) NULL, T_ILOSC decimal(16,3) NULL, T_DATA date NULL, T_DT datetime NULL, "
            "T_F double NULL, T_B tinyint NULL, T_BLOB blob NULL, T_UNIQ varchar(20) NULL, "
            "UNIQUE KEY T_UNIQ (T_UNIQ)) ENGINE=InnoDB"));
    }

    // The row's stored bytes, column by column.
    QString row(qint64 id)
    {
        return S()->GetQueryValueAsString(
            QStringLiteral("select concat_ws('|', hex(T_TXT), hex(T_NN), T_NUM, T_BIG, T_KWOTA, T_ILOSC, "
                           "T_DATA, T_DT, hex(T_F), T_B, hex(T_BLOB), hex(T_UNIQ), isnull(T_TXT), "
                           "isnull(T_NUM), isnull(T_KWOTA), isnull(T_DATA)) from t where T_INDEX=:p1"),
            {id});
    }

    struct TOutcome
    {
        QString stored; // the row, or the error's message
        std::vector<int> codes;
        qint64 affected = -1;
    };
    TOutcome run(const std::function<TExecResult()>& exec)
    {
        TOutcome out;
        try {
            const TExecResult r = exec();
            out.affected = r.RowsAffected;
            out.stored = row(r.InsertId);
            S()->ExecQuery(QStringLiteral("delete from t"));
        } catch (const EDatabaseError& e) {
            out.stored = e.Message();
            out.codes = e.ErrorCodes();
        }
        return out;
    }
};

TEST_F(PreparedQueryTest, StoresEveryKindOfValueAsTheTextStatementDoes)
{
    const TField* noField = nullptr;
    struct Case
    {
        const char* rule;
        const char* column;
        TArg value;
    } cases[] = {
        {"NULL into a text", "T_TXT", TArg()},
        {"NULL from a missing field", "T_NUM", TArg(noField)},
        {"an empty text", "T_TXT", QString()},
        {"a text past its column is cut", "T_TXT", QString(300, QLatin1Char('x'))},
        {"Polish letters of code page 1250", "T_TXT", QStringLiteral("Zażółć gęślą jaźń ŁŚŻ")},
        {"quotes, backslashes and line breaks", "T_TXT", QStringLiteral("O'Brien \\ \"x\"\r\n\t;--")},
        {"a placeholder-like text", "T_TXT", QStringLiteral(":p1 ? '?'")},
        {"a character", "T_TXT", TArg('q')},
        {"an integer", "T_NUM", -2147483647},
        {"an integer as text", "T_NUM", QStringLiteral("  7x")},
        {"no number as text", "T_NUM", QStringLiteral("abc")},
        {"a text with a decimal comma into a number", "T_KWOTA", QStringLiteral("12,5")},
        {"a 64-bit integer", "T_BIG", 9007199254740993LL},
        {"the 32-bit limit", "T_BIG", 2147483647LL},
        {"money rounded to its column", "T_KWOTA", Amount4::fromRaw(10050)},
        {"negative money", "T_KWOTA", Amount4::fromRaw(-1234567)},
        {"money past its column", "T_KWOTA", Amount4::fromRaw(9223372036854775807LL)},
        {"a quantity of three decimals", "T_ILOSC", Amount4::fromRaw(15005)},
        {"a fraction into a decimal", "T_KWOTA", 0.1 + 0.2},
        {"a fraction into a double", "T_F", 0.1 + 0.2},
        {"a large double", "T_F", 1e20},
        {"a tiny double", "T_F", 5e-324},
        {"a double into an integer", "T_NUM", 2.5},
        {"true", "T_B", true},
        {"false", "T_B", false},
        {"a date", "T_DATA", QStringLiteral("2024-02-29")},
        {"an empty date", "T_DATA", QString()},
        {"no date", "T_DATA", QStringLiteral("31.02.2024")},
        {"a date as a number", "T_DATA", 20240131},
        {"a date and time", "T_DT", QStringLiteral("2024-12-31 23:59:58")},
        {"a QDate", "T_DATA", QVariant(QDate(2025, 1, 2))},
        {"a number into a text", "T_TXT", Amount4::fromRaw(-5)},
        {"an integer into a text", "T_TXT", 42},
        {"a double into a text", "T_TXT", 1e20},
        {"control characters into a blob", "T_BLOB", QStringLiteral("\x01\x02")},
        {"NULL into a column that takes none", "T_NN", TArg()},
        {"a four-byte character", "T_TXT", QStringLiteral("znak 😀")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString sql = QStringLiteral("insert t (%1) values (:p1)").arg(QLatin1String(c.column));
        const TOutcome text = run([&] { return S()->ExecQuery(sql, {c.value}); });
        TPreparedQuery prepared(S(), sql);
        const TOutcome bound = run([&] { return prepared.Exec({c.value}); });
        EXPECT_EQ(bound.stored.toStdString(), text.stored.toStdString());
        EXPECT_EQ(bound.codes, text.codes);
        EXPECT_EQ(bound.affected, text.affected);
        // Run again: the same statement takes its next values.
        const TOutcome again = run([&] { return prepared.Exec({c.value}); });
        EXPECT_EQ(again.stored.toStdString(), text.stored.toStdString());
    }
}

TEST_F(PreparedQueryTest, ManyValuesAndAnExpressionOfThemBindByTheirPlaces)
{
    const QString sql = QStringLiteral(
        "insert t (T_TXT, T_NN, T_NUM, T_KWOTA, T_DATA) values (:p1, if(:p2, substring('abcdef', 2, 3), "
        ":p3), :p4, :p5, :p6) -- :p9 'x'");
    TPreparedQuery prepared(S(), sql);
    const std::vector<TArgs> rows = {
        {QStringLiteral("Łódź"), true, QStringLiteral("hasło"), 5, Amount4::fromRaw(12345),
         QStringLiteral("2024-01-02")},
        {QStringLiteral("b"), false, QStringLiteral("hasło"), TArg(), TArg(), QString()},
        {QString(), false, QString(), QStringLiteral("9"), QStringLiteral("1.5"), TArg()},
    };
    for (const TArgs& args : rows) {
        const TOutcome text = run([&] { return S()->ExecQuery(sql, args); });
        const TOutcome bound = run([&] { return prepared.Exec(args); });
        EXPECT_EQ(bound.stored.toStdString(), text.stored.toStdString());
    }
}

TEST_F(PreparedQueryTest, RowsMatchedByAnUpdateAreCountedAsByTheTextStatement)
{
    const qint64 id =
        S()->ExecQuery(QStringLiteral("insert t (T_TXT) values (:p1)"), {QStringLiteral("a")}).InsertId;
    TPreparedQuery update(S(), QStringLiteral("update t set T_TXT=:p1 where T_INDEX=:p2"));
    // The connection counts rows found: an unchanged one counts too.
    EXPECT_EQ(update.Exec({QStringLiteral("a"), id}).RowsAffected, 1);
    EXPECT_EQ(update.Exec({QStringLiteral("b"), id}).RowsAffected, 1);
    EXPECT_EQ(update.Exec({QStringLiteral("b"), id + 1}).RowsAffected, 0);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select T_TXT from t")), QStringLiteral("b"));
}

// A refusal of the server reaches the caller in the words of ExecQuery: the
// import tells the operator and the log from them.
TEST_F(PreparedQueryTest, AServersRefusalReadsAsTheTextStatementsDoes)
{
    const QString sql = QStringLiteral("insert t (T_UNIQ, T_TXT) values (:p1, :p2)");
    S()->ExecQuery(sql, {QStringLiteral("raz"), QString()});
    const TArgs args = {QStringLiteral("raz"), TArg::Secret(QStringLiteral("tajne"))};
    std::optional<EDatabaseError> text, bound;
    try {
        S()->ExecQuery(sql, args);
    } catch (const EDatabaseError& e) {
        text = e;
    }
    TPreparedQuery prepared(S(), sql);
    try {
        prepared.Exec(args);
    } catch (const EDatabaseError& e) {
        bound = e;
    }
    ASSERT_TRUE(text && bound);
    EXPECT_EQ(bound->Message().toStdString(), text->Message().toStdString());
    EXPECT_EQ(bound->ErrorCodes(), std::vector<int>{1062});
    EXPECT_TRUE(bound->Message().contains(QStringLiteral("Duplicate entry 'raz' for key 'T_UNIQ'")));
    EXPECT_FALSE(bound->Message().contains(QStringLiteral("tajne")));
    // The statement goes on with the next values.
    EXPECT_EQ(prepared.Exec({QStringLiteral("dwa"), QString()}).RowsAffected, 1);
}

// A connection closed and opened again (the operator's reconnect) holds no
// statement of the old one: the next run prepares it anew.
TEST_F(PreparedQueryTest, RunsOnAfterTheConnectionIsOpenedAgain)
{
    TPreparedQuery prepared(S(), QStringLiteral("insert t (T_TXT) values (:p1)"));
    prepared.Exec({QStringLiteral("przed")});
    S()->Database()->Close();
    EXPECT_THROW(prepared.Exec({QStringLiteral("bez połączenia")}), EDatabaseError);
    S()->Database()->Open();
    prepared.Exec({QStringLiteral("po")});
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select T_TXT from t order by T_INDEX")),
              (QStringList{QStringLiteral("przed"), QStringLiteral("po")}));
}

// Values a file's fields bring that the table above does not: blanks, texts
// where numbers or dates go, characters a narrower column cannot hold, a NUL.
TEST_F(PreparedQueryTest, EdgeValuesOfAnImportedLineAreStoredAsByTheTextStatement)
{
    S()->ExecQuery(QStringLiteral(
        "CREATE TABLE u (U_INDEX int NOT NULL AUTO_INCREMENT PRIMARY KEY, U_CH char(5) NULL, "
        "U_L2 varchar(10) CHARACTER SET latin2 NULL, U_SHORT varchar(3) NULL, U_INT int NULL, "
        "U_TINY tinyint unsigned NULL, U_DATA date NULL, U_DT datetime NULL, U_KWOTA decimal(16,2) NULL, "
        "U_ENUM enum('a','b','1') NULL, U_TXT varchar(20) NULL) ENGINE=InnoDB"));
    struct Case
    {
        const char* rule;
        const char* column;
        TArg value;
    } cases[] = {
        {"trailing blanks into a varchar", "U_TXT", QStringLiteral("ab   ")},
        {"trailing blanks into a char", "U_CH", QStringLiteral("ab   ")},
        {"leading blanks before a number", "U_INT", QStringLiteral(" 12")},
        {"an empty text into a number", "U_INT", QString()},
        {"blanks into a number", "U_INT", QStringLiteral("   ")},
        {"an exponent as text into a number", "U_INT", QStringLiteral("1e3")},
        {"a number past an int", "U_INT", 99999999999LL},
        {"a negative into an unsigned", "U_TINY", -1},
        {"a text past an unsigned", "U_TINY", QStringLiteral("300")},
        {"a zero date", "U_DATA", QStringLiteral("0000-00-00")},
        {"the 30th of February", "U_DATA", QStringLiteral("2026-02-30")},
        {"the 30th of February with a time", "U_DT", QStringLiteral("2026-02-30 10:00:00")},
        {"a date with blanks", "U_DATA", QStringLiteral(" 2026-01-05 ")},
        {"a date with a time into a date", "U_DATA", QStringLiteral("2026-01-05 10:11:12")},
        {"an empty text into a datetime", "U_DT", QString()},
        {"money past its column", "U_KWOTA", QStringLiteral("123456789012345.67")},
        {"a text number with blanks into money", "U_KWOTA", QStringLiteral(" 12.345 ")},
        {"money into an int rounds", "U_INT", Amount4::fromRaw(25000)},
        {"a negative fraction of money", "U_KWOTA", Amount4::fromRaw(-5)},
        {"an integer into an enum", "U_ENUM", 1},
        {"a text into an enum", "U_ENUM", QStringLiteral("1")},
        {"no member of the enum", "U_ENUM", QStringLiteral("c")},
        {"an integer into a short text", "U_SHORT", 123456},
        {"money into a short text", "U_SHORT", Amount4::fromRaw(123456)},
        {"a NUL inside a text", "U_TXT", QString::fromUtf16(u"a\0b", 3)},
        {"the replacement character", "U_TXT", QStringLiteral("x\uFFFDy")},
        {"a lone surrogate", "U_TXT", QString(QChar(0xD800)) + QStringLiteral("z")},
        {"letters latin2 lacks", "U_L2", QStringLiteral("Łódź €Жü")},
        {"Polish letters into latin2", "U_L2", QStringLiteral("Zażółć")},
        {"a text past a latin2 column", "U_L2", QStringLiteral("ąąąąąąąąąąąą")},
        {"a placeholder in a value", "U_TXT", QStringLiteral("'x' :p1 -- ?")},
    };
    const auto stored = [&](qint64 id) {
        return S()->GetQueryValueAsString(
            QStringLiteral("select concat_ws('|', hex(U_CH), hex(U_L2), hex(U_SHORT), U_INT, U_TINY, U_DATA, "
                           "U_DT, U_KWOTA, U_ENUM, hex(U_TXT), isnull(U_INT), isnull(U_DATA)) from u "
                           "where U_INDEX=:p1"),
            {id});
    };
    const auto outcome = [&](const std::function<TExecResult()>& exec) {
        try {
            const TExecResult r = exec();
            const QString warnings = S()->GetQueryValueAsString(QStringLiteral("select @@warning_count"));
            const QString row = stored(r.InsertId);
            S()->ExecQuery(QStringLiteral("delete from u"));
            return QStringLiteral("%1 #%2 w%3").arg(row).arg(r.RowsAffected).arg(warnings);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString sql = QStringLiteral("insert u (%1) values (:p1)").arg(QLatin1String(c.column));
        const QString text = outcome([&] { return S()->ExecQuery(sql, {c.value}); });
        TPreparedQuery prepared(S(), sql);
        EXPECT_EQ(outcome([&] { return prepared.Exec({c.value}); }).toStdString(), text.toStdString());
        EXPECT_EQ(outcome([&] { return prepared.Exec({c.value}); }).toStdString(), text.toStdString());
    }
}

// The server keeps a limited number of prepared statements for all its
// connections: each one is let go when its owner goes, also after a refusal.
TEST_F(PreparedQueryTest, TheServerKeepsNoStatementOnceItsOwnerIsGone)
{
    const auto held = [&] {
        return S()->GetQueryValueAsInteger(
            QStringLiteral("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS "
                           "where VARIABLE_NAME='PREPARED_STMT_COUNT'"));
    };
    const int before = held();
    S()->ExecQuery(QStringLiteral("insert t (T_UNIQ) values ('raz')"));
    for (int round = 0; round < 3; ++round) {
        TPreparedQuery ok(S(), QStringLiteral("insert t (T_TXT) values (:p1)"));
        TPreparedQuery refused(S(), QStringLiteral("insert t (T_UNIQ) values (:p1)"));
        ok.Exec({QStringLiteral("a")});
        EXPECT_THROW(refused.Exec({QStringLiteral("raz")}), EDatabaseError);
        EXPECT_EQ(held(), before + 2);
    }
    EXPECT_EQ(held(), before);
    {
        TPreparedQuery ok(S(), QStringLiteral("insert t (T_TXT) values (:p1)"));
        ok.Exec({QStringLiteral("a")});
        S()->Database()->Close();
        S()->Database()->Open();
        ok.Exec({QStringLiteral("b")});
        EXPECT_EQ(held(), before + 1);
    }
    EXPECT_EQ(held(), before);
}

// A statement the server does not prepare (its limit of statements for all
// connections reached, or a statement it cannot read) runs as the text
// statement: stored as ExecQuery stores it, or refused in ExecQuery's words.
TEST_F(PreparedQueryTest, AStatementTheServerDoesNotPrepareRunsAsTheTextStatement)
{
    const int limit = S()->GetQueryValueAsInteger(QStringLiteral("select @@global.max_prepared_stmt_count"));
    const auto restore = qScopeGuard(
        [&] { S()->ExecQuery(QStringLiteral("set global max_prepared_stmt_count=%1").arg(limit)); });
    struct Case
    {
        const char* rule;
        const char* sql;
        bool full;
    } cases[] = {
        {"the server keeps no more statements", "insert t (T_TXT) values (:p1)", true},
        {"a statement the server cannot read", "insert t (T_TXT) valuez (:p1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        S()->ExecQuery(QStringLiteral("set global max_prepared_stmt_count=%1").arg(c.full ? 0 : limit));
        const QString sql = QString::fromLatin1(c.sql);
        const TArgs args = {QStringLiteral("wartość")};
        const TOutcome text = run([&] { return S()->ExecQuery(sql, args); });
        TPreparedQuery prepared(S(), sql);
        for (int round = 0; round < 2; ++round) {
            const TOutcome bound = run([&] { return prepared.Exec(args); });
            EXPECT_EQ(bound.stored.toStdString(), text.stored.toStdString());
            EXPECT_EQ(bound.codes, text.codes);
            EXPECT_EQ(bound.affected, text.affected);
        }
    }
}
