#include "registers/forms/RegistersHooks.h"

#include "core/MessageBox.h"

TRegistersHooks& RegistersHooks()
{
    static TRegistersHooks hooks;
    return hooks;
}

void SendSmsOrSay(const QString& phone, const QString& text, int userIndex)
{
    if (!RegistersHooks().sendSms) return ShowProgramPartMissing(QStringLiteral("Wyślij SMS"));
    RegistersHooks().sendSms(phone, text, userIndex);
}

bool PrintZlecenieCardOrSay(int zsIndex, const QString& printerName, bool direct)
{
    if (!RegistersHooks().printZlecenieCard) {
        ShowProgramPartMissing(QStringLiteral("Drukuj zlecenie"));
        return false;
    }
    RegistersHooks().printZlecenieCard(zsIndex, printerName, direct);
    return true;
}

void PrintZleceniaSummaryOrSay(const QString& sql, const TArgs& args, const QString& printerName,
                               const QString& caption)
{
    if (!RegistersHooks().printZleceniaSummary) return ShowProgramPartMissing(QStringLiteral("Drukuj listę"));
    RegistersHooks().printZleceniaSummary(sql, args, printerName, caption);
}
