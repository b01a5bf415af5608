#include "tests/support/LedgerPlant.h"

#include "billing/Salda.h"
#include "core/DedicatedSession.h"

#include <QDate>

// ---- documents and payments for printouts, tax files and lists

// ---- billing, settlement and balances

void PlantBalance(TDedicatedSession* s, int user, Amount4 balance)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    if (!balance.isZero())
        s->ExecQuery(QStringLiteral("insert into Oplaty (O_INDEXUSER, O_KWOTA, O_KWOTADOROZLICZENIA, "
                                    "O_DATAWPLATY, O_DATADODANIA, O_PODMIOT) select U_INDEX, :p1, :p2, :p3, "
                                    ":p4, U_PODMIOT from Userdb where U_INDEX=:p5"),
                     {balance, balance > Amount4{} ? balance : Amount4{}, today, today, user});
    RunSaldoStatement(s, user, ReadSaldoSettings());
}

int PlantUnpaidInvoice(TDedicatedSession* s, int user, Amount4 gross, const QDate& due)
{
    const QString issued = std::min(QDate::currentDate(), due).toString(Qt::ISODate);
    const TExecResult r = s->ExecQuery(
        QStringLiteral("insert into Fv (FV_INDEXUSER, FV_DATAWYSTAWIENIA, FV_DATAPLATNOSCI, FV_SUMABRUTTO, "
                       "FV_KWOTADOZAPLATY, FV_KWOTADOROZLICZENIA, FV_PODMIOT) select U_INDEX, :p1, :p2, :p3, "
                       ":p4, :p5, U_PODMIOT from Userdb where U_INDEX=:p6"),
        {issued, due.toString(Qt::ISODate), gross, gross, gross, user});
    RunSaldoStatement(s, user, ReadSaldoSettings());
    return int(r.InsertId);
}
