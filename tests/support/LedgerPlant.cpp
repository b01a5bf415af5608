#include "tests/support/LedgerPlant.h"

#include "core/DedicatedSession.h"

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
    const QString text = s->GetQueryValueAsString(
        QStringLiteral("select %1_SUMABRUTTO from %2 where %1_INDEX=:p1").arg(p, table), {docIndex});
    Amount4 gross;
    const Amount4 zero;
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
