/*
 * Helpers that prepare the address-register fixtures for tests and a database fixture to run them
 * against. CopyTerytFixtures and ConvertFixtures copy the zipped fixtures from the source tree
 * into a folder for each test and run both conversions, which yields the ".sql.zip" archives.
 * ZipEntryText and WriteTerytFile read and write single files. TerytDbTest::SetUp loads the
 * upgraded schema, prepares a desk in m_dir, opens an admin session and points the ODBC data
 * source at the test database. TearDown undoes these steps in reverse order.
 */
#include "tests/registers/TerytFixture.h"

#include "core/MagazynBlob.h"
#include "core/MessageBox.h"
#include "registers/TerytKonwersja.h"
#include "tests/support/DeskSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

void CopyTerytFixtures(const QString& folder)
{
    // The folder is emptied first, so archives left by an earlier run of the same test are not
    // converted again.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QDir src(QStringLiteral(ORLIX_SOURCE_DIR "/tests/data/teryt"));
    for (const QString& name : src.entryList({QStringLiteral("*.zip")}, QDir::Files))
        QFile::copy(src.filePath(name), folder + QLatin1Char('/') + name);
}

QString ZipEntryText(const QString& zip, const QString& name)
{
    QTemporaryDir tmp;
    // An empty string is returned both when unzipping fails and when the entry cannot be opened.
    // An empty entry looks the same to the caller.
    if (!UnzipFileTo(zip, tmp.path())) return QString();
    QFile f(tmp.filePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteTerytFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    // Truncate lets a shorter text replace a longer file completely, with none of its old tail
    // left.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

QString ConvertFixtures(const QString& sub)
{
    // A folder per test: ctest runs the tests side by side and each empties its folder first.
    const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // For sub "server" and the test AReimportLeavesExactlyTheNextReleasesPoints, the folder is
    // teryt/server/AReimportLeavesExactlyTheNextReleasesPoints under the test output.
    const QString folder = TestOutputDir(QStringLiteral("teryt/") + sub + QLatin1Char('/') + test);
    CopyTerytFixtures(folder);
    ConvertAddressPointsZip(folder, {});
    ConvertTerytFiles(folder, {});
    // The trailing slash lets callers append archive names directly.
    return folder + QStringLiteral("/sql/");
}

void TerytDbTest::SetUp()
{
    DbTest::SetUp();
    LoadUpgradedSchema();
    ASSERT_TRUE(m_dir.isValid());
    PrepareDesk(m_dir.path() + QLatin1Char('/'));
    QFile::copy(QStringLiteral(ORLIX_SOURCE_DIR "/sql/TerytStruktura.sql"),
                m_dir.filePath(QStringLiteral("TerytStruktura.sql")));
    m_session.emplace(AdminSignedIn(), DeskFolders(m_dir.path()));
    ASSERT_TRUE(PointTestDataSource(DatabaseName(), m_odbcDir, m_savedOdbc));
}

void TerytDbTest::TearDown()
{
    // The steps run in the reverse order of SetUp: the saved ODBC settings come back before the
    // desk and the session go.
    RestoreOdbcIni(m_savedOdbc);
    LeaveDesk();
    m_session.reset();
    DbTest::TearDown();
}

QStringList TerytDbTest::Messages() const
{
    QStringList texts;
    for (const TMD::Shown& s : TMD::Recorded())
        texts << s.text;
    return texts;
}

int TerytDbTest::Count(const QString& sql) const
{
    return S()->GetQueryValueAsInteger(sql);
}
