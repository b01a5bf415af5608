#include "mainwindow/MainWindowHooks.h"

#include "core/DialogPL.h"
#include "core/Operatorzy.h"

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

void OpenDeviceListOn(int infIndex)
{
    if (RightDenied(2)) return;
    if (!MainWindowHooks().openDeviceList)
        return ShowNotAvailable(QStringLiteral("Lista podłączonych urządzeń użytkowników"));
    MainWindowHooks().openDeviceList(infIndex);
}

void OpenImportPaOrSay(const QString& caption)
{
    if (!MainWindowHooks().openImportPa) {
        ShowNotAvailable(caption);
        return;
    }
    MainWindowHooks().openImportPa();
}
