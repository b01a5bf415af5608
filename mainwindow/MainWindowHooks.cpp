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
        ShowProgramPartMissing(QStringLiteral("Wstaw zmienną tekstową"));
        return false;
    }
    return MainWindowHooks().pickTextVariable(kind, token);
}

bool EditInfraDeviceOrSay(int infIndex)
{
    if (!MainWindowHooks().editInfraDevice) {
        ShowProgramPartMissing(QStringLiteral("Edytuj"));
        return false;
    }
    return MainWindowHooks().editInfraDevice(infIndex);
}

void OpenImportPaOrSay(const QString& caption)
{
    if (!MainWindowHooks().openImportPa) {
        ShowProgramPartMissing(caption);
        return;
    }
    MainWindowHooks().openImportPa();
}
