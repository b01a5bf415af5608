#pragma once
// Bank import tests: a database as the program's first start leaves it, an
// operator signed in, the message box answered by the test, and helpers that
// write subscribers, documents and statement files.
#include "core/Amount4.h"
#include "payments/ImportPm.h"
#include "tests/support/StatementLines.h"
#include "tests/support/TestDb.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const Amount4& a, std::ostream* os)
{
    *os << a.toSqlText().toStdString();
}

Amount4 Zl(const char* text);

class PmTest : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A subscriber (active unless told otherwise) with its two sub-accounts; returns U_INDEX.
    int AddUser(int customer, const QString& account1, const QString& account2 = QString(),
                bool active = true, int podmiot = 1);
    // An invoice of the subscriber, nothing paid; returns FV_INDEX.
    int AddInvoice(int user, Amount4 gross, const QDate& due);
    // A file of the test's folder with these bytes; returns its path.
    QString WriteFile(const QString& name, const QByteArray& bytes);
    // Reads a file under a layout, the removal of foreign prefixes as told.
    TPmImportResult Import(const QString& path, const QString& format = QStringLiteral("RAW"),
                           bool removeForeign = false);

    // Another workstation deletes the subscriber as the program's delete does
    // (his row held, his unposted lines unassigned, the row gone) and keeps
    // it uncommitted: the caller's guard on that session commits it.
    static void DeleteUserUncommitted(TDedicatedSession* other, int user);

    int Int(const QString& sql, const TArgs& args = {}) const;
    QString Text(const QString& sql, const TArgs& args = {}) const;
    Amount4 Money(const QString& sql, const TArgs& args = {}) const;
    // Texts the message box showed since the test began.
    QStringList Shown() const;

    std::unique_ptr<QTemporaryDir> m_dir;

private:
    std::unique_ptr<QTemporaryDir> m_odbcDir;
    QByteArray m_savedOdbcIni;
};

// One statement of tests/data/bank per layout of the format combo.
struct TPmStatementFixture
{
    const char* format;
    const char* file;
};
const std::vector<TPmStatementFixture>& PmStatementFixtures();
