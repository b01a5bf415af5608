// SQL files run statement by statement through the program's session.
#include "core/MessageBox.h"
#include "core/OperatorCallbacks.h"
#include "core/SqlScripts.h"
#include "core/TerytTools.h"
#include "registers/TerytSql.h"
#include "tests/registers/TerytFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct TAnswers
{
    QStringList shown;
    QStringList warnings; // of the data source's user (the tests' one is root)
    int answer = mrYes;
    TOperatorCallbacks callbacks()
    {
        TOperatorCallbacks op;
        op.message = [this](const QString& text, unsigned char, TMsgDlgButtons) {
            (text == ScriptUserWarning() ? warnings : shown) << text;
            return answer;
        };
        return op;
    }
};

QStringList split(const QStringList& lines)
{
    TSqlStatementSplitter s;
    for (const QString& l : lines)
        s.AddLine(l);
    QStringList out = s.TakeStatements();
    if (!s.Pending().trimmed().isEmpty()) out << QStringLiteral("PENDING:") + s.Pending().trimmed();
    return out;
}

} // namespace

TEST(LoadTerytSqlSplitter, StatementsAcrossLinesAndQuotes)
{
    struct
    {
        const char* rule;
        QStringList lines;
        QStringList statements;
    } cases[] = {
        {"a line end separates words", {"select 1", "from dual;"}, {"select 1 from dual"}},
        {"a ; inside apostrophes does not split",
         {"insert t values ('a;b');select 2;"},
         {"insert t values ('a;b')", "select 2"}},
        {"a line end inside apostrophes stays a line feed",
         {"insert t values ('a", "b');"},
         {"insert t values ('a\nb')"}},
        {"comment lines are skipped whole, a comment after blanks too",
         {"-- x;", "/* y; */", "select 3;", " -- z"},
         {"select 3"}},
        {"empty statements are not run", {";;", "  ;"}, {}},
        {"an open apostrophe keeps the rest unrun",
         {"select 'a;", "select 4;"},
         {"PENDING:select 'a;\nselect 4;"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.lines), c.statements) << c.rule;
}

// The file is read as the server reads it, and nothing is left over unrun.
TEST(RazeduScriptParse, QuotesEscapesAndCommentsAsTheServerReadsThem)
{
    struct
    {
        const char* rule;
        QStringList lines;
        QStringList statements;
    } cases[] = {
        {"a backslash-escaped apostrophe stays inside the text",
         {"insert t values ('O\\'Brien;x');", "select 1;"},
         {"insert t values ('O\\'Brien;x')", "select 1"}},
        {"a doubled apostrophe stays inside the text", {"select 'a'';b';"}, {"select 'a'';b'"}},
        {"a ; inside double quotes or backquotes does not split",
         {"select \"a;b\", `c;d`;"},
         {"select \"a;b\", `c;d`"}},
        {"# and -- start comments", {"select 1; # x;", "select 2; -- y;"}, {"select 1", "select 2"}},
        {"--x is no comment", {"select 1--1;"}, {"select 1--1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.lines), c.statements) << c.rule;

    TSqlStatementSplitter open;
    for (const char* l : {"select 1;", "", "select 'a;", "b;"})
        open.AddLine(QString::fromUtf8(l));
    EXPECT_EQ(open.Leftover(), QStringLiteral("niezamknięty cudzysłów ' w poleceniu od wiersza 3"));
    TSqlStatementSplitter unterminated;
    for (const char* l : {"select 1;", "-- x", "select", "2"})
        unterminated.AddLine(QString::fromUtf8(l));
    EXPECT_EQ(unterminated.Leftover(), QStringLiteral("polecenie od wiersza 3 nie kończy się znakiem \";\""));
    TSqlStatementSplitter done;
    done.AddLine(QStringLiteral("select 1; -- koniec"));
    EXPECT_TRUE(done.Leftover().isEmpty());
}

class LoadTerytSqlTest : public TerytDbTest
{
protected:
    QString script(const QString& name, const QByteArray& text)
    {
        const QString path = m_dir.filePath(name);
        WriteTerytFile(path, text);
        return path;
    }
    TAnswers op;
};

TEST_F(LoadTerytSqlTest, RunsAFileInOneTransaction)
{
    S()->ExecQuery(QStringLiteral("create table t (a varchar(20)) engine=InnoDB"));
    const QString path =
        script(QStringLiteral("dane.sql"), "-- dane\r\ninsert into t values ('x;y');\r\ninsert "
                                           "into t\r\nvalues ('z');\r\n");
    EXPECT_TRUE(LoadTerytSql(path, op.callbacks()));
    EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select a from t order by a")),
              (QStringList{"x;y", "z"}));
    EXPECT_EQ(op.shown,
              QStringList{QStringLiteral("Plik \"") + path + QStringLiteral("\" wczytany poprawnie. ")});
}

TEST_F(LoadTerytSqlTest, AFailingStatementTakesEverythingBack)
{
    S()->ExecQuery(QStringLiteral("create table t (a varchar(20)) engine=InnoDB"));
    const QString path =
        script(QStringLiteral("zle.sql"), "insert into t values ('a');\ninsert into brak values (1);\n"
                                          "insert into t values ('b');\n");
    EXPECT_FALSE(LoadTerytSql(path, op.callbacks()));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), 0);
    EXPECT_EQ(op.shown,
              QStringList{QStringLiteral("Błąd podczas wykonywania pliku \"") + path + QLatin1Char('"')});
    EXPECT_FALSE(S()->InTransaction());

    op.shown.clear();
    EXPECT_FALSE(LoadTerytSql(m_dir.filePath(QStringLiteral("brak.sql")), op.callbacks()));
    EXPECT_EQ(op.shown, QStringList{QStringLiteral("Nie mogę odczytać pliku ") + m_dir.filePath("brak.sql")});
}

// "TERYT.sql" from the script menu is the registers' load, as the download
// runs it: anything but register rows refuses the file before a table is
// touched (no table dropped, nothing run without a transaction).
TEST_F(LoadTerytSqlTest, TerytScriptThatIsNotRegisterRowsChangesNothing)
{
    S()->ExecQuery(QStringLiteral("insert into terc values (1, '14', '', '', '', 'mazowieckie', 'x', 'y')"));
    for (const QByteArray& text : {QByteArray("select 1;\n"),
                                   QByteArray("insert into wmrodz values (1, '01', 'wieś', 'x');\n"
                                              "insert into brak values (1);\n"),
                                   QByteArray("DROP TABLE terc;\n")}) {
        SCOPED_TRACE(text.constData());
        op.shown.clear();
        const QString path = script(QStringLiteral("TERYT.sql"), text);
        EXPECT_FALSE(LoadTerytSql(path, op.callbacks()));
        ASSERT_EQ(op.shown.size(), 1);
        EXPECT_TRUE(op.shown[0].startsWith(QStringLiteral("Błąd podczas wykonywania pliku \"") + path +
                                           QStringLiteral("\"\r\n")))
            << op.shown[0].toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from terc")), 1);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from wmrodz")), 0);
    }
}

// Register rows: the operator is asked before the registers are replaced;
// a register the file has no rows for keeps its own.
TEST_F(LoadTerytSqlTest, TerytScriptAsksBeforeReplacingTheRegisters)
{
    S()->ExecQuery(QStringLiteral("insert into terc values (1, '14', '', '', '', 'mazowieckie', 'x', 'y')"));
    S()->ExecQuery(QStringLiteral("insert into wmrodz values (1, '01', 'wieś', 'x')"));
    const QString path = script(QStringLiteral("TERYT.sql"),
                                "insert terc(id, woj, pow, gmi, rodz, nazwa, nazdod, stan_na) values "
                                "('7', '12', '', '', '', 'MAŁOPOLSKIE', 'województwo', '2026-01-01');\n");
    op.answer = mrNo;
    EXPECT_FALSE(LoadTerytSql(path, op.callbacks()));
    ASSERT_EQ(op.shown.size(), 1);
    EXPECT_TRUE(op.shown[0].startsWith(QStringLiteral("Prawdopodobnie baza zawiera już tabele")));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select group_concat(id) from terc")),
              QStringLiteral("1"));

    op.shown.clear();
    op.answer = mrYes;
    EXPECT_TRUE(LoadTerytSql(path, op.callbacks()));
    EXPECT_EQ(op.shown.last(), QStringLiteral("Plik \"") + path + QStringLiteral("\" wczytany poprawnie. "));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select group_concat(id) from terc")),
              QStringLiteral("7"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from wmrodz")), 1);
    EXPECT_TRUE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE :p1"), {"%\\_import"}));
}

// Another workstation imports the address tables (it holds their lock): a
// "TERYT.sql" from either script menu neither drops nor loads the registers
// under it, and says why; once the lock is free the same file loads.
TEST_F(LoadTerytSqlTest, TerytScriptWaitsForAnotherWorkstationsImport)
{
    S()->ExecQuery(QStringLiteral("insert into terc values (1, '14', '', '', '', 'mazowieckie', 'x', 'y')"));
    const QString path = script(QStringLiteral("TERYT.sql"),
                                "insert terc(id, woj, pow, gmi, rodz, nazwa, nazdod, stan_na) values "
                                "('7', '12', '', '', '', 'MAŁOPOLSKIE', 'województwo', '2026-01-01');\n");
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    ASSERT_EQ(
        other.session->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 1)"), {TerytLockName()}),
        1);
    // The other workstation's staging table: this one leaves it alone.
    other.session->ExecQuery(QStringLiteral("CREATE TABLE terc_import LIKE terc"));
    EXPECT_FALSE(LoadTerytSql(path, op.callbacks()));
    EXPECT_EQ(op.shown.last(), QStringLiteral("Błąd podczas wykonywania pliku \"") + path +
                                   QStringLiteral("\"\r\n") + TerytBusyText);
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select group_concat(id) from terc")),
              QStringLiteral("1"));
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 'terc_import'")));

    other.session->ExecQuery(QStringLiteral("DROP TABLE terc_import"));
    other.session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {TerytLockName()});
    op.shown.clear();
    EXPECT_TRUE(LoadTerytSql(path, op.callbacks()));
    EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select group_concat(id) from terc")),
              QStringLiteral("7"));
}

class RazeduScriptParseRun : public LoadTerytSqlTest
{
protected:
    struct TScriptCase
    {
        const char* what;
        QByteArray text;
        QString detail; // empty: the file loads
        QStringList rows;
    };
    // Each file into table t (a varchar), emptied first: the rows it leaves,
    // the one message the operator gets, no transaction left open.
    void runCases(const std::vector<TScriptCase>& cases)
    {
        for (const auto& c : cases) {
            S()->ExecQuery(QStringLiteral("delete from t"));
            op.shown.clear();
            const QString path = script(QStringLiteral("plik.sql"), c.text);
            EXPECT_EQ(LoadTerytSql(path, op.callbacks()), c.detail.isEmpty()) << c.what;
            EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE 't'"))) << c.what;
            EXPECT_EQ(S()->GetQueryValuesAsList(QStringLiteral("select a from t order by a")), c.rows)
                << c.what;
            const QString expected =
                c.detail.isEmpty()
                    ? QStringLiteral("Plik \"") + path + QStringLiteral("\" wczytany poprawnie. ")
                    : QStringLiteral("Błąd podczas wykonywania pliku \"") + path + QStringLiteral("\"\r\n") +
                          c.detail;
            EXPECT_EQ(op.shown, QStringList{expected}) << c.what;
            EXPECT_FALSE(S()->InTransaction()) << c.what;
        }
    }
};

// Text left over at the end is an error naming its line, and the whole file
// is taken back; an escaped apostrophe loads.
TEST_F(RazeduScriptParseRun, LeftoverTextFailsTheFileAndEscapesLoad)
{
    S()->ExecQuery(QStringLiteral("create table t (a varchar(20)) engine=InnoDB"));
    runCases({
        {"an open quote",
         "insert into t values ('a');\ninsert into t values ('b);\ninsert into t values ('c');\n",
         QStringLiteral("niezamknięty cudzysłów ' w poleceniu od wiersza 2"),
         {}},
        {"a mysqldump-style escaped quote",
         "insert into t values ('O\\'Brien');\ninsert into t values ('x');\n",
         QString(),
         {QStringLiteral("O'Brien"), QStringLiteral("x")}},
        {"a last statement without ;",
         "insert into t values ('a');\ninsert into t values ('b')\n",
         QStringLiteral("polecenie od wiersza 2 nie kończy się znakiem \";\""),
         {}},
    });
}

// The program's session sends no workstation file to the server.
TEST_F(RazeduScriptParseRun, LoadDataLocalInfileReadsNoFile)
{
    S()->ExecQuery(QStringLiteral("create table t (a varchar(20)) engine=InnoDB"));
    const QString data = m_dir.filePath(QStringLiteral("dane.txt"));
    WriteTerytFile(data, "tajne\n");
    const QString path = script(QStringLiteral("wczytaj.sql"),
                                "LOAD DATA LOCAL INFILE '" + data.toUtf8() + "' INTO TABLE t;\n");
    EXPECT_FALSE(LoadTerytSql(path, op.callbacks()));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), 0);
    ASSERT_EQ(op.shown.size(), 1);
    EXPECT_TRUE(op.shown.first().startsWith(QStringLiteral("Błąd podczas wykonywania pliku \"") + path));
    EXPECT_TRUE(op.shown.first().contains(QStringLiteral("w wierszu 1 czyta plik")))
        << op.shown.first().toStdString();
}

// Block comments are blanks, however many lines they span; what the server
// runs of "/*! ... */" is code in the statement, without the marks.
TEST(RazeduScriptParse, BlockCommentsAsTheServerReadsThem)
{
    struct
    {
        const char* rule;
        QStringList lines;
        QStringList statements;
    } cases[] = {
        {"a statement inside a multi-line comment is not run",
         {"/*", "DROP TABLE t;", "*/", "select 1;"},
         {"select 1"}},
        {"a statement after a comment on its line is run",
         {"/* nowe */ insert into t values (1);"},
         {"insert into t values (1)"}},
        {"a comment between words is a blank", {"select/* x; */1;"}, {"select 1"}},
        {"a comment that closes mid-line leaves the rest", {"/* a", "b */ select 2;"}, {"select 2"}},
        {"comment marks inside quotes are text", {"select '/*';", "select 3;"}, {"select '/*'", "select 3"}},
        {"an executable comment stays in the statement",
         {"/*!40101 SET NAMES utf8 */;", "/*M!100101 SET @a=1 */;"},
         {"SET NAMES utf8", "SET @a=1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.lines), c.statements) << c.rule;

    TSqlStatementSplitter open;
    for (const char* l : {"select 1;", "/* bez końca", "select 2;"})
        open.AddLine(QString::fromUtf8(l));
    EXPECT_EQ(open.Leftover(), QStringLiteral("niezamknięty komentarz /* od wiersza 2"));
    TSqlStatementSplitter inside(true, TSqlReader::Program, 101100);
    for (const char* l : {"select 1;", "/*!50003 select 2; */;"})
        inside.AddLine(QString::fromUtf8(l));
    EXPECT_EQ(inside.Error(), QStringLiteral("znak \";\" wewnątrz komentarza /*! ... */ w wierszu 2"));
}

// Writing a file on the database host is found wherever the server would
// see it, and only there.
TEST(RazeduScriptParse, FileWritingStatementsAndTheirLine)
{
    struct
    {
        const char* rule;
        QStringList lines;
        int line;
    } cases[] = {
        {"into outfile", {"select 1;", "select * from t into outfile '/tmp/a';"}, 2},
        {"into dumpfile across lines and a comment", {"select a from t into /* x */", "DUMPFILE 'b';"}, 2},
        {"inside an executable comment", {"/*!50000 select 1 into outfile 'c' */;"}, 1},
        {"words in text are data", {"insert into Log values ('select into outfile');"}, 0},
        {"words in a plain comment are nothing", {"/* select into outfile */ select 1;"}, 0},
        {"a quoted name is no keyword", {"select 1 into `outfile`;"}, 0},
        {"into a variable", {"select 1 into @outfile;"}, 0},
    };
    for (const auto& c : cases) {
        TSqlStatementSplitter s(false);
        for (const QString& l : c.lines)
            s.AddLine(l);
        EXPECT_EQ(s.FileWriteLine(), c.line) << c.rule;
    }
}

// Refused files run nothing; a comment hides what it holds and no more.
TEST_F(RazeduScriptParseRun, BlockCommentsAndFileWritingOnTheDatabase)
{
    S()->ExecQuery(QStringLiteral("create table t (a varchar(20)) engine=InnoDB"));
    const QString outfile = m_dir.filePath(QStringLiteral("wynik.txt"));
    runCases({
        {"a commented drop and a statement after a comment",
         "/* stare:\nDROP TABLE t;\n*/\n/* nowe */ insert into t values ('a');\n",
         QString(),
         {QStringLiteral("a")}},
        {"a file written on the server",
         "insert into t values ('b');\nselect a from t into outfile '" + outfile.toUtf8() +
             "';\ninsert into t values ('c');\n",
         QStringLiteral("polecenie w wierszu 2 zapisuje plik na serwerze bazy danych (INTO OUTFILE, INTO "
                        "DUMPFILE): plik nie został wykonany"),
         {}},
        {"a comment never closed",
         "insert into t values ('d');\n/* koniec\ninsert into t values ('e');\n",
         QStringLiteral("niezamknięty komentarz /* od wiersza 2"),
         {}},
    });
    EXPECT_FALSE(QFileInfo::exists(outfile));
}

// The client's reading differs from the program's runner in two ways a check
// must follow: "--" without a blank is code (a quote after it opens a text),
// and DELIMITER lines change what ends a statement. Its "\C" command, outside
// quotes, is found wherever it stands.
TEST(ClientScriptParse, DashesDelimiterAndTheCharsetCommandAsTheClientReadsThem)
{
    const QStringList hidden{"select 1", "--'", "' into outfile 'x';"};
    for (const TSqlReader reader : {TSqlReader::Program, TSqlReader::Client}) {
        TSqlStatementSplitter s(false, reader);
        for (const QString& l : hidden)
            s.AddLine(l);
        EXPECT_EQ(s.FileWriteLine(), reader == TSqlReader::Client ? 3 : 0);
    }
    // Before a statement has begun the client drops a "--" line whatever
    // follows: no quote opens there, and the statement after it runs.
    const QStringList dropped{"select 1;", "--'", "select 2 into outfile 'x';", "-- '"};
    for (const TSqlReader reader : {TSqlReader::Program, TSqlReader::Client}) {
        TSqlStatementSplitter s(false, reader);
        for (const QString& l : dropped)
            s.AddLine(l);
        EXPECT_EQ(s.FileWriteLine(), 3);
    }

    TSqlStatementSplitter triggers(true, TSqlReader::Client);
    for (const char* l :
         {"DELIMITER ;;", "CREATE TRIGGER a BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; END;;",
          "DELIMITER ;", "select 2;"})
        triggers.AddLine(QString::fromUtf8(l));
    EXPECT_EQ(triggers.TakeStatements(),
              (QStringList{"CREATE TRIGGER a BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; END",
                           "select 2"}));

    const struct
    {
        QStringList lines;
        int line;
    } commands[] = {
        {{"select 1;", "\\C gbk"}, 2},
        {{"select 1; -- \\C gbk"}, 1},
        {{"select '\\C gbk';"}, 0},
        {{"/* \\C gbk */ select 1;"}, 0},
    };
    for (const auto& c : commands) {
        TSqlStatementSplitter s(false, TSqlReader::Client);
        for (const QString& l : c.lines)
            s.AddLine(l);
        EXPECT_EQ(s.CharsetCommandLine(), c.line) << c.lines.join(QLatin1Char('|')).toStdString();
    }
}
