#include "mainwindow/MainWindowHooks.h"

#include "core/DialogPL.h"

TMainWindowHooks& MainWindowHooks()
{
    static TMainWindowHooks hooks;
    return hooks;
}

bool PickTextVariableOrSay(const QString& kind, QString* token)
{
    if (!MainWindowHooks().pickTextVariable) {
        ShowNotAvailable(QStringLiteral("Wstaw zmienną tekstową"));
        return false;
    }
    return MainWindowHooks().pickTextVariable(kind, token);
}

bool EditInfraDeviceOrSay(int infIndex)
{
    if (!MainWindowHooks().editInfraDevice) {
        ShowNotAvailable(QStringLiteral("Edytuj"));
        return false;
    }
    return MainWindowHooks().editInfraDevice(infIndex);
}

void OpenImportPaOrSay(const QString& caption)
{
    if (!MainWindowHooks().openImportPa) {
        ShowNotAvailable(caption);
        return;
    }
    MainWindowHooks().openImportPa();
}
