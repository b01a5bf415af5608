#include "billing/DuplikatyKont.h"

#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"

QStringList DuplicateUserAccountLines()
{
    // Both fields together: the import matches a line's account with either,
    // so one number in the first field of one subscriber and the second of
    // another sends the transfers of one to the other. A subscriber holding a
    // number in both his fields is one holder. An account without a digit
    // matches nothing.
    const QString own = ReadIniString(0, QStringLiteral("U_NrKonta"), QString());
    return GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select concat(a, :p1, count(distinct u), :p2) from (select U_NRRACHUNKU1 as a, "
                       "U_INDEX as u from Userdb union all select U_NRRACHUNKU2, U_INDEX from Userdb) x "
                       "where a<>:p3 and a regexp '[0-9]' group by a having count(distinct u)>1 order by a"),
        {QStringLiteral("   - "), QStringLiteral(" szt."), own}, true, false);
}

bool CheckDuplicateUserAccounts(const TOperatorCallbacks& op)
{
    const QStringList lines = DuplicateUserAccountLines();
    if (lines.isEmpty()) return false;
    QString text =
        QStringLiteral("Znaleziono u klientów zdublowane numery kont bankowych, co może prowadzić do "
                       "nieprawidłowego zaksięgowania wpłat na te konta.\r\nProszę skorygować wpisy dla "
                       "niżej pokazanych numerów kont:\r\n\r\n");
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    text += QStringLiteral("\r\nCzy mimo to chcesz kontynuować import?");
    return op.Message(text, mtWarning, mbYes | mbNo) != mrYes;
}
