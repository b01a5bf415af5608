#include "mainwindow/forms/MainWindowHooks.h"

#include "core/MessageBox.h"
#include "core/Operatorzy.h"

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

void OpenDeviceListOn(int infIndex)
{
    if (RightDenied(2)) return;
    if (!MainWindowHooks().openDeviceList)
        return ShowProgramPartMissing(QStringLiteral("Lista podłączonych urządzeń użytkowników"));
    MainWindowHooks().openDeviceList(infIndex);
}

void OpenImportPaOrSay(const QString& caption)
{
    if (!MainWindowHooks().openImportPa) {
        ShowProgramPartMissing(caption);
        return;
    }
    MainWindowHooks().openImportPa();
}
