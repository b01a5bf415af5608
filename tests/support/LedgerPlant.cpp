/*
 * Writes money rows straight into the database, each time marking the owning subscriber for the
 * ledger check first. Document plants only rewrite money columns and leave the balance alone;
 * balance and invoice plants insert one row and then run the balance statement for that
 * subscriber, so his stored balance matches his rows again.
 */
#include "tests/support/LedgerPlant.h"

#include "tests/support/LedgerCheck.h"

#include "billing/Salda.h"
#include "core/DedicatedSession.h"

#include <QDate>
#include <gtest/gtest.h>

// ---- documents and payments for printouts, tax files and lists

void PlantDocumentOpen(TDedicatedSession* s, char kind, int docIndex, Amount4 open)
{
    const QString p = kind == 'F'   ? QStringLiteral("FV")
                      : kind == 'K' ? QStringLiteral("FVK")
                                    : QStringLiteral("PZ");
    const QString table = kind == 'F'   ? QStringLiteral("Fv")
                          : kind == 'K' ? QStringLiteral("Fvk")
                                        : QStringLiteral("Pz");
    // The subscriber is marked before any write, so the ledger check skips his stored balance
    // until the balance statement runs for him again.
    PlantedMoneyOf(s->GetQueryValueAsInteger(
        QStringLiteral("select %1_INDEXUSER from %2 where %1_INDEX=:p1").arg(p, table), {docIndex}));
    const QString text = s->GetQueryValueAsString(
        QStringLiteral("select %1_SUMABRUTTO from %2 where %1_INDEX=:p1").arg(p, table), {docIndex});
    Amount4 gross;
    const Amount4 zero;
    // A gross of 100 with open 30 gives paid 70, to pay 30, open 30, settled 0; a gross of -50
    // accepts open only from -50 to 0. An unreadable gross also fails the test and leaves the row
    // unchanged.
    if (!Amount4::tryParse(text, gross) ||
        (gross < zero ? (open > zero || open < gross) : (open < zero || open > gross))) {
        ADD_FAILURE() << table.toStdString() << ' ' << docIndex << ": open " << open.toSqlText().toStdString()
                      << " outside its gross '" << text.toStdString() << "'";
        return;
    }
    s->ExecQuery(QStringLiteral("update %2 set %1_KWOTAWPLACONA=:p1, %1_KWOTADOZAPLATY=:p2, "
                                "%1_KWOTADOROZLICZENIA=:p3, %1_KWOTAROZLICZONA=0 where %1_INDEX=:p4")
                     .arg(p, table),
                 {gross - open, open, open, docIndex});
}

// ---- billing, settlement and balances

void PlantBalance(TDedicatedSession* s, int user, Amount4 balance)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // A credit of 20 is a payment of 20 left fully open; a debt of -20 is a payout of -20 with 0
    // open, one of the two open amounts the payment rule allows.
    if (!balance.isZero())
        s->ExecQuery(QStringLiteral("insert into Oplaty (O_INDEXUSER, O_KWOTA, O_KWOTADOROZLICZENIA, "
                                    "O_DATAWPLATY, O_DATADODANIA, O_PODMIOT) select U_INDEX, :p1, :p2, :p3, "
                                    ":p4, U_PODMIOT from Userdb where U_INDEX=:p5"),
                     {balance, balance > Amount4{} ? balance : Amount4{}, today, today, user});
    RunSaldoStatement(s, user, ReadSaldoSettings());
}

int PlantUnpaidInvoice(TDedicatedSession* s, int user, Amount4 gross, const QDate& due)
{
    // Issued today, or on the due date if that is earlier, so the invoice is never issued after it
    // falls due.
    const QString issued = std::min(QDate::currentDate(), due).toString(Qt::ISODate);
    const TExecResult r = s->ExecQuery(
        QStringLiteral("insert into Fv (FV_INDEXUSER, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, FV_SUMABRUTTO, "
                       "FV_KWOTADOZAPLATY, FV_KWOTADOROZLICZENIA, FV_PODMIOT) select U_INDEX, :p1, :p2, :p3, "
                       ":p4, :p5, U_PODMIOT from Userdb where U_INDEX=:p6"),
        {issued, due.toString(Qt::ISODate), gross, gross, gross, user});
    RunSaldoStatement(s, user, ReadSaldoSettings());
    return int(r.InsertId);
}
