// What a window read when it opened, read again at its save: which changes
// another workstation made meanwhile refuse the save, what the refusal says,
// and that the rows stay locked to the save's commit.
#include "core/RowsRead.h"

#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

namespace {

class RowsReadTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal failure in the base setup leaves no usable session, so the tables are not
        // created and the test stops.
        if (HasFatalFailure()) return;
        S()->ExecQuery(QStringLiteral("create table Glowa (G_KEY int primary key, G_TEKST varchar(20) null, "
                                      "G_KWOTA decimal(16,2), G_ROZLICZONO decimal(16,2))"));
        S()->ExecQuery(
            QStringLiteral("create table Linia (L_KEY int primary key, L_GLOWA int, L_ILOSC int)"));
        S()->ExecQuery(QStringLiteral("insert into Glowa values (1, '', 100, 0)"));
        S()->ExecQuery(QStringLiteral("insert into Linia values (1, 1, 2), (2, 1, 3)"));
    }
    // The head without the settled amount, and its lines.
    void watch(TRowsRead& rows, const QString& name, TRowsRead::TGender gender)
    {
        // Both queries take the same single argument, head key 1, bound to :p1. The line query is
        // ordered by key, so its lines come back in the same order on every run.
        rows.Watch(name, gender,
                   {QStringLiteral("select G_KEY, G_TEKST, G_KWOTA from Glowa where G_KEY=:p1"),
                    QStringLiteral("select * from Linia where L_GLOWA=:p1 order by L_KEY")},
                   {1});
    }
    // The refusal of Recheck in a transaction of its own, empty when none.
    QString recheck(const TRowsRead& rows)
    {
        // The guard holds a transaction open for the call, as a save would. The transaction ends
        // when the guard leaves scope at return.
        TTransactionGuard t(S());
        try {
            rows.Recheck(QStringLiteral("Nic nie zapisano."));
        } catch (const ERowsChanged& e) {
            // Only ERowsChanged becomes a returned message. Any other exception leaves the test as
            // an error.
            return e.Message();
        }
        return QString();
    }
};

} // namespace

// Each case restores the starting rows, lets the other connection change them between the read and
// the recheck, and expects either the given refusal or an empty string.
TEST_F(RowsReadTest, WhatTheOtherWorkstationChangedRefusesTheSaveNamingTheRow)
{
    const QString changed =
        QStringLiteral("Głowa nr 1 została w międzyczasie zmieniona na innym stanowisku. Nic nie zapisano.");
    const QString deleted =
        QStringLiteral("Głowa nr 1 została w międzyczasie usunięta na innym stanowisku. Nic nie zapisano.");
    const struct
    {
        const char* rule;
        const char* sql; // the other workstation's
        const QString* refusal;
        // Defaults to null, so only a case that names it runs SQL before watch.
        const char* beforeOpening = nullptr; // the other workstation's, before the window reads
    } cases[] = {
        {"nothing changed", "do 0", nullptr},
        {"a column not watched is no change", "update Glowa set G_ROZLICZONO=40", nullptr},
        {"the same value written again is no change", "update Glowa set G_KWOTA=100.00", nullptr},
        {"an amount", "update Glowa set G_KWOTA=99.99", &changed},
        {"an empty text becoming NULL", "update Glowa set G_TEKST=NULL", &changed},
        {"a line's value", "update Linia set L_ILOSC=4 where L_KEY=2", &changed},
        {"a line added", "insert into Linia values (3, 1, 1)", &changed},
        {"a line deleted", "delete from Linia where L_KEY=1", &changed},
        {"another head's line is no change", "insert into Linia values (4, 2, 1)", nullptr},
        {"the row deleted", "delete from Glowa", &deleted},
        // A list that still showed it opened the window on nothing: writing
        // would make rows that belong to nobody.
        {"the row gone before the window opened", "do 0", &deleted, "delete from Glowa"},
    };
    // One second connection serves every case. Its changes are made outside the fixture's session,
    // as another workstation's would be.
    SecondConnection other(DatabaseName());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The rows are reset on every pass, since earlier cases updated, inserted or deleted them.
        S()->ExecQuery(QStringLiteral("delete from Glowa"));
        S()->ExecQuery(QStringLiteral("delete from Linia"));
        S()->ExecQuery(QStringLiteral("insert into Glowa values (1, '', 100, 0)"));
        S()->ExecQuery(QStringLiteral("insert into Linia values (1, 1, 2), (2, 1, 3)"));
        // Runs before watch, so the window reads a head that is already gone.
        if (c.beforeOpening) other.session->ExecQuery(QString::fromUtf8(c.beforeOpening));
        TRowsRead rows;
        watch(rows, QStringLiteral("Głowa nr 1"), TRowsRead::TGender::Feminine);
        // Runs after watch and before recheck: the change lands between the window's read and its
        // save.
        other.session->ExecQuery(QString::fromUtf8(c.sql));
        // A null refusal pointer means the save must pass, which recheck reports as an empty
        // string.
        EXPECT_EQ(recheck(rows), c.refusal ? *c.refusal : QString());
    }
}

// The same deletion is checked under three names and genders. The refusal's wording must follow
// the gender given to Watch, not the name.
TEST_F(RowsReadTest, TheRefusalSpeaksOfTheRowInItsGender)
{
    const struct
    {
        const char* name;
        TRowsRead::TGender gender;
        const char* refusal;
    } cases[] = {
        {"Dokument", TRowsRead::TGender::Masculine,
         "Dokument został w międzyczasie usunięty na innym stanowisku. Nic nie zapisano."},
        {"Wpłata 7", TRowsRead::TGender::Feminine,
         "Wpłata 7 została w międzyczasie usunięta na innym stanowisku. Nic nie zapisano."},
        {"Polecenie zapłaty", TRowsRead::TGender::Neuter,
         "Polecenie zapłaty zostało w międzyczasie usunięte na innym stanowisku. Nic nie zapisano."},
    };
    for (const auto& c : cases) {
        // replace into brings head 1 back even after the previous case deleted it.
        S()->ExecQuery(QStringLiteral("replace into Glowa values (1, '', 100, 0)"));
        TRowsRead rows;
        watch(rows, QString::fromUtf8(c.name), c.gender);
        // The deletion runs on the test's own session here. Recheck still reports it as a row
        // deleted elsewhere.
        S()->ExecQuery(QStringLiteral("delete from Glowa"));
        EXPECT_EQ(recheck(rows), QString::fromUtf8(c.refusal));
    }
}

// Read again under lock: until the save commits, the other workstation
// cannot change what was compared.
TEST_F(RowsReadTest, TheRowsStayLockedUntilTheSaveEnds)
{
    TRowsRead rows;
    watch(rows, QStringLiteral("Głowa nr 1"), TRowsRead::TGender::Feminine);
    SecondConnection other(DatabaseName());
    // A one-second lock wait makes the other session's blocked updates fail quickly with an error
    // instead of hanging the test.
    other.session->ExecQuery(QStringLiteral("set session innodb_lock_wait_timeout=1"));
    {
        TTransactionGuard t(S());
        // Recheck inside the open transaction reads the head and its lines again, taking locks on
        // them.
        rows.Recheck(QStringLiteral("Nic nie zapisano."));
        // The head row and a line row are both locked, so each update times out and throws.
        EXPECT_THROW(other.session->ExecQuery(QStringLiteral("update Glowa set G_KWOTA=1")), EDatabaseError);
        EXPECT_THROW(other.session->ExecQuery(QStringLiteral("update Linia set L_ILOSC=9 where L_KEY=1")),
                     EDatabaseError);
    }
    // Once the guard's transaction has ended, the same update goes through.
    EXPECT_NO_THROW(other.session->ExecQuery(QStringLiteral("update Glowa set G_KWOTA=1")));
}
