/*
 * Writes, on this workstation's own session, what another desk commits while a window waits on the
 * one under test: an open cash payment, an unpaid invoice, or a balance recomputed by the
 * program's rule. Each runs inside a TTransactionGuard whose commit is the last step, so its rows
 * land together. A test calls WaitForLocksAtMost first when these statements should fail quickly
 * against rows the other session holds.
 */
#include "tests/support/OtherWorkstation.h"

#include "billing/Salda.h"
#include "core/Query.h"

void TOtherWorkstation::WaitForLocksAtMost(int seconds)
{
    // The setting is per session, so only this connection's waits are shortened; the workstation
    // under test keeps the server's wait.
    session->ExecQuery(QStringLiteral("set session innodb_lock_wait_timeout=%1").arg(seconds));
}

// The payment stays open in full because O_KWOTADOROZLICZENIA equals O_KWOTA: 123,00 paid leaves
// 123,00 to settle.
int TOtherWorkstation::CommitPayment(int user, Amount4 amount)
{
    TDedicatedSession* s = session.get();
    TTransactionGuard guard(s);
    s->ExecQuery(
        QStringLiteral("insert into Oplaty (O_INDEXUSER, O_KWOTA, O_KWOTADOROZLICZENIA, O_DATAWPLATY, "
                       "O_DATADODANIA, O_FORMAPLATNOSCI) values (:p1, :p2, :p3, CURDATE(), CURDATE(), "
                       ":p4)"),
        {user, amount, amount, QStringLiteral("gotówka")});
    // last_insert_id is kept per connection, so inserts by the other workstation cannot shift it.
    const int o = int(s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
    // A 0,01 link to document 0 is written and deleted straight away, so nothing stays settled,
    // yet the statement has touched OplatyRozliczenia as settling does and waits on any lock held
    // there.
    s->ExecQuery(
        QStringLiteral("insert into OplatyRozliczenia (OR_INDEXOPLATY, OR_INDEXDOC, OR_RODZAJDOC, "
                       "OR_KWOTAROZLICZONA, OR_DATADODANIA, OR_DATAROZLICZENIA) values (:p1, 0, 'F', "
                       "0.01, CURDATE(), CURDATE())"),
        {o});
    s->ExecQuery(QStringLiteral("delete from OplatyRozliczenia where OR_INDEXOPLATY=:p1"), {o});
    // A payment credits the balance; CommitInvoice debits it by the same rule.
    s->ExecQuery(QStringLiteral("update Userdb set U_SALDO=U_SALDO+:p1 where U_INDEX=:p2"), {amount, user});
    guard.commit();
    return o;
}

int TOtherWorkstation::CommitInvoice(int user, Amount4 amount)
{
    TDedicatedSession* s = session.get();
    TTransactionGuard guard(s);
    // Nothing is paid or settled: KWOTADOZAPLATY and KWOTADOROZLICZENIA both equal the gross, so
    // 50,00 leaves 50,00 due today.
    s->ExecQuery(
        QStringLiteral("insert into Fv (FV_INDEXUSER, FV_NUMERTXT, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, "
                       "FV_SUMABRUTTO, FV_KWOTAWPLACONA, FV_KWOTADOZAPLATY, FV_KWOTAROZLICZONA, "
                       "FV_KWOTADOROZLICZENIA, FV_PODMIOT) values (:p1, :p2, CURDATE(), CURDATE(), :p3, "
                       "0, :p4, 0, :p5, 1)"),
        {user, QStringLiteral("FV 9/2025"), amount, amount, amount});
    const int fv = int(s->GetQueryValueAsInteger(QStringLiteral("select last_insert_id()")));
    s->ExecQuery(QStringLiteral("update Userdb set U_SALDO=U_SALDO-:p1 where U_INDEX=:p2"), {amount, user});
    guard.commit();
    return fv;
}

void TOtherWorkstation::RecountBalance(int user)
{
    TTransactionGuard guard(session.get());
    // The statement runs inside the guard, so the rows it reads under lock stay held until the
    // commit.
    RunSaldoStatement(session.get(), user, ReadSaldoSettings());
    guard.commit();
}
