#pragma once
// A second connection to a test's database, as another workstation has.
#include "core/Amount4.h"
#include "tests/support/TestDb.h"

#include <memory>

struct TOtherWorkstation
{
    explicit TOtherWorkstation(const QString& name, const QString& database)
        : db(name, TestServerParams(database))
    {
        db.Open();
        TDatabase::Register(&db);
        session.reset(TDedicatedSession::CreateOnDatabase(name));
    }
    ~TOtherWorkstation()
    {
        session->RollbackOpenTransaction();
        session.reset();
        TDatabase::Unregister(&db);
    }
    // A row lock held by the workstation under test ends this one's statement
    // with an error after `seconds` instead of the server's 50 s wait.
    void WaitForLocksAtMost(int seconds);
    // What this workstation commits for a subscriber while a window is open
    // on the other one: a payment of today, open in full (with a settlement
    // link written and taken back, and the subscriber's balance written: the
    // rows an open editor must not hold), or an invoice due today, unpaid.
    int CommitPayment(int user, Amount4 amount);
    int CommitInvoice(int user, Amount4 amount);
    // The subscriber's balance computed again by the program's own rule, as
    // after a payment: it reads his documents and payments under locks, so a
    // row the other workstation keeps uncommitted makes it wait.
    void RecountBalance(int user);

    TDatabase db;
    std::unique_ptr<TDedicatedSession> session;
};
