// "Sprawdź indexowanie tabel w bazie": the list shipped with the program
// names every index of a fresh schema, and only index statements of it run.
#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/Narzedzia.h"
#include "mainwindow/forms/Glowny.h"
#include "tests/support/MainWindowDesk.h"

#include <QAction>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Returns the file's lines trimmed, with blank ones dropped. Trimming also removes the '\r' of
// CRLF lines. A file that cannot be opened gives an empty list, which the callers assert against.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) out << l.trimmed();
    return out;
}

// The path is fixed at build time by joining the ORLIX_BIN_DIR macro with the literal.
const QString kShipped = QStringLiteral(ORLIX_BIN_DIR "/indexy.txt");

} // namespace

class SprawdzIndeksy : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        MainWindowDesk::TearDown();
    }
    // Overwrites indexy.txt in the program folder, joining the lines with CRLF and writing UTF-8
    // with no final line break. The command reads this file in place of the shipped one.
    void writeList(const QStringList& lines)
    {
        QFile f(ProgramFolder() + QStringLiteral("indexy.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    }
    // Runs the menu command and returns the last message it showed, or an empty string if it
    // showed none. The earlier recorded messages are cleared first, so nothing from a previous run
    // leaks in.
    QString runCheck()
    {
        TMD::ClearRecorded();
        form()
            .MenuAction(
                QStringLiteral("&Opcje/Funkcje pomocnicze/Techniczne/Sprawdź indexowanie tabel w bazie"))
            ->trigger();
        return TMD::Recorded().isEmpty() ? QString() : TMD::Recorded().last().text;
    }
};

TEST_F(SprawdzIndeksy, ShippedListIsExactlyTheIndexesOfAFreshSchema)
{
    const QStringList shipped = readLines(kShipped);
    ASSERT_FALSE(shipped.isEmpty()) << kShipped.toStdString();
    const QStringList dump = DumpSecondaryIndexes();
    // The two sets are compared in both directions, and each extra line is reported on its own.
    // Duplicate lines in the list collapse in the set, so they go unnoticed here.
    const QSet<QString> a(shipped.begin(), shipped.end()), b(dump.begin(), dump.end());
    for (const QString& l : a - b)
        ADD_FAILURE() << "listed but not in a fresh schema: " << l.toStdString();
    for (const QString& l : b - a)
        ADD_FAILURE() << "in a fresh schema but not listed: " << l.toStdString();
    // Every shipped line must also pass the same filter that the command applies.
    for (const QString& l : shipped)
        EXPECT_TRUE(IsIndexStatement(l)) << l.toStdString();
}

TEST_F(SprawdzIndeksy, OnlyIndexStatementsPass)
{
    struct Case
    {
        const char* line;
        bool passes;
    };
    // A line passes only when it is a single CREATE [UNIQUE] INDEX statement ending in a
    // semicolon. A second statement after it, a missing semicolon, HTML, or an empty line all
    // fail.
    const Case cases[] = {
        {"CREATE INDEX M_MAC ON Mac (M_MAC);", true},
        {"CREATE UNIQUE INDEX U_NR ON Userdb (U_NRKLIENTA,U_FIRMA);", true},
        {"DROP TABLE Userdb;", false},
        {"CREATE INDEX a ON Mac (M_MAC); DROP TABLE Userdb;", false},
        {"<html><body>404 Not Found</body></html>", false},
        {"CREATE INDEX a ON Mac (M_MAC)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIndexStatement(QString::fromLatin1(c.line)), c.passes) << c.line;
}

TEST_F(SprawdzIndeksy, AMissingIndexIsMadeAgainAndNothingElseRuns)
{
    QStringList list = readLines(kShipped);
    ASSERT_TRUE(list.contains(QStringLiteral("CREATE INDEX INF_MAC ON Infrastruktura (INF_MAC);")));
    // The DROP TABLE line goes first. If the filter let it through, Userdb would be gone before
    // any index was made.
    list.prepend(QStringLiteral("DROP TABLE Userdb;"));
    writeList(list);
    // The message names the file the indexes found were written to.
    const QString said = runCheck();
    // On the untouched schema nothing is missing, so the count is 0.
    EXPECT_TRUE(said.startsWith(
        QStringLiteral("Polecenie indexowania tabel bazy wykonane pomyślnie. Brakowało 0 indeksów.\r\nLista "
                       "indeksów zapisana w pliku: ")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("indexy_dump.txt"))) << said.toStdString();

    // After one index is dropped, the check counts 1 missing and creates it again, as the dump
    // that follows shows.
    S()->ExecQueryNoParamCheck(QStringLiteral("DROP INDEX INF_MAC ON Infrastruktura"));
    EXPECT_TRUE(runCheck().startsWith(
        QStringLiteral("Polecenie indexowania tabel bazy wykonane pomyślnie. Brakowało 1 indeksów.")));
    EXPECT_TRUE(
        DumpSecondaryIndexes().contains(QStringLiteral("CREATE INDEX INF_MAC ON Infrastruktura (INF_MAC);")));
    // Userdb still exists, so the prepended DROP TABLE line was skipped.
    EXPECT_FALSE(S()->IsQueryEmpty(QStringLiteral("select 1 from information_schema.TABLES where "
                                                  "TABLE_SCHEMA=DATABASE() and TABLE_NAME='Userdb'")));
    // The dump of what was there goes to the export folder; the program folder holds only the list.
    EXPECT_FALSE(readLines(ExportFolder + QStringLiteral("indexy_dump.txt")).isEmpty());
    EXPECT_FALSE(QFile::exists(ProgramFolder() + QStringLiteral("indexy_dump.txt")));
}
