/*
 * Exercises the LogTemp window on the test database. The window opens with its title and the host
 * id label and lists rows newest first, up to 500. A refresh is needed to see rows added after
 * showing, and hiding closes the query. The archiver check packs test.txt in the archive folder.
 * Window errors are collected by the fixture, so each test can require that none arose.
 */
#include "core/forms/LogTemp.h"

#include "core/ActivityLog.h"
#include "core/DbIni.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/forms/FormEx.h"
#include "core/forms/QueryModel.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

class LogTempTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The reporter is set in SetUp and cleared in TearDown before the base teardown, so one
        // test's lambda never outlives its fixture.
        SetWindowErrorReporter([this](const QString& m) { errors << m; });
    }
    void TearDown() override
    {
        SetWindowErrorReporter(nullptr);
        DbTest::TearDown();
    }
    QStringList errors;
};

TEST_F(LogTempTest, OpensBeforeTheFirstRowAndListsNewestFirst)
{
    HostId = QStringLiteral("0A-0B-0C-0D-0E-0F");
    TFormLogTemp w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("LogTemp v6.14"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(w.Label1->text(), HostId);
    EXPECT_EQ(w.Model->rowCount(), 0);

    LogTempInsert(QStringLiteral("Start"), QStringLiteral("12 ms"));
    LogTempInsert(QStringLiteral("Eksport"), QStringLiteral("3,50 s"));
    // Rows inserted after the window opened appear only after the refresh button is clicked; the
    // later insert is listed first.
    w.ButtonOdswiez->click();
    ASSERT_EQ(w.Model->rowCount(), 2);
    EXPECT_EQ(w.Model->index(0, 1).data().toString(), QStringLiteral("Eksport"));
    EXPECT_EQ(w.Model->index(0, 2).data().toString(), QStringLiteral("3,50 s"));
    EXPECT_EQ(w.Model->index(1, 1).data().toString(), QStringLiteral("Start"));
    w.hide();
    EXPECT_FALSE(w.QLogTemp->Active());
}

TEST_F(LogTempTest, ListsAtMost500Rows)
{
    // 505 rows are inserted but only 500 are listed, starting from the newest, n504.
    for (int i = 0; i < 505; ++i)
        LogTempInsert(QStringLiteral("n%1").arg(i), QString::number(i));
    TFormLogTemp w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.Model->rowCount(), 500);
    EXPECT_EQ(w.Model->index(0, 1).data().toString(), QStringLiteral("n504"));
}

TEST_F(LogTempTest, ArchiverTestPacksTestTxtIntoTheArchiveFolder)
{
    QTemporaryDir dir;
    // ArchiveFolder is global, so it is saved and put back at the end; the trailing slash is
    // needed because file names are appended to it directly.
    const QString was = ArchiveFolder;
    ArchiveFolder = dir.path() + QStringLiteral("/");
    TFormLogTemp w;
    EXPECT_FALSE(w.RunArchiverTest()) << "no test.txt: nothing to pack";
    QFile f(ArchiveFolder + QStringLiteral("test.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("test");
    f.close();
    EXPECT_TRUE(w.RunArchiverTest());
    EXPECT_TRUE(QFile::exists(ArchiveFolder + QStringLiteral("test.txt.zip")));
    ArchiveFolder = was;
}

} // namespace
