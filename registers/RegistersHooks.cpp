#include "registers/RegistersHooks.h"

#include "core/DialogPL.h"

TRegistersHooks& RegistersHooks()
{
    static TRegistersHooks hooks;
    return hooks;
}

void OpenBulkMailComposerOrSay(const TBulkMailRequest& request)
{
    if (!RegistersHooks().openBulkMailComposer)
        return ShowNotAvailable(QStringLiteral("Wyślij wiadomość do wszystkich"));
    RegistersHooks().openBulkMailComposer(request);
}

void SendSmsOrSay(const QString& phone, const QString& text, int userIndex)
{
    if (!RegistersHooks().sendSms) return ShowNotAvailable(QStringLiteral("Wyślij SMS"));
    RegistersHooks().sendSms(phone, text, userIndex);
}

void OpenSmsWindowOrSay(const TSmsWindowRequest& request)
{
    if (!RegistersHooks().openSmsWindow) return ShowNotAvailable(QStringLiteral("SMS do serwisanta"));
    RegistersHooks().openSmsWindow(request);
}

bool PrintZlecenieCardOrSay(int zsIndex, const QString& printerName, bool direct)
{
    if (!RegistersHooks().printZlecenieCard) {
        ShowNotAvailable(QStringLiteral("Drukuj zlecenie"));
        return false;
    }
    RegistersHooks().printZlecenieCard(zsIndex, printerName, direct);
    return true;
}

void PrintZleceniaSummaryOrSay(const QString& sql, const TArgs& args, const QString& printerName,
                               const QString& caption)
{
    if (!RegistersHooks().printZleceniaSummary) return ShowNotAvailable(QStringLiteral("Drukuj listę"));
    RegistersHooks().printZleceniaSummary(sql, args, printerName, caption);
}
