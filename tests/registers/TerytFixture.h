#pragma once
// The address-register tests: the fixtures of tests/data/teryt (register
// exports and address-point files in their public layouts, zipped), the
// scripts the preparation route makes of them, and a desk with the upgraded
// schema whose data source the database client reads.
#include "core/Session.h"
#include "tests/support/TestDb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// Copies the zipped fixtures into the folder (created, emptied first).
void CopyTerytFixtures(const QString& folder);
// The text of one file of a zip.
QString ZipEntryText(const QString& zip, const QString& name);
void WriteTerytFile(const QString& path, const QByteArray& content);
// Runs both conversions on the fixtures in build/test-output/teryt/<sub>;
// returns its "sql" folder with the ".sql.zip" archives.
QString ConvertFixtures(const QString& sub);

class TerytDbTest : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The message boxes shown so far (texts).
    QStringList Messages() const;
    int Count(const QString& sql) const;

    QTemporaryDir m_dir;
    std::optional<TScopedSession> m_session;
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbc;
};
