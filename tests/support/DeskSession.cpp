/*
 * Sets up and tears down the process-wide state that window tests rely on. PrepareDesk points the
 * folders, the adapter source and the message-box hook at test values, and LeaveDesk resets each
 * of them. AdminSignedIn and DeskFolders build the session and the folder set a test passes on.
 */
#include "tests/support/DeskSession.h"

#include "core/FolderyProgramu.h"
#include "core/MessageBox.h"
#include "platform/NetworkAdapter.h"

#include <QDir>
#include <vector>

TOperatorSession AdminSignedIn()
{
    TOperatorSession s;
    s.Id = 1;
    s.Login = QStringLiteral("admin");
    s.RightsLevel = 1;
    s.StatsAllowed = true;
    s.LoginSucceeded = true;
    return s;
}

void PrepareDesk(const QString& programFolder)
{
    SetProgramFolder(programFolder);
    // The user's own folder apart from the program folder, as installed.
    SetUserDataFolder(programFolder + QStringLiteral("/dane_uzytkownika"));
    SetAdapterSource([] {
        // A single adapter with a fixed address, so the workstation id comes out the same on each
        // run.
        return std::vector<TAdapterInfo>{{QStringLiteral("00:1a:2b:3c:4d:5e"), true, false}};
    });
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    TMD::ClearRecorded();
}

TProgramFolders DeskFolders(const QString& base)
{
    TProgramFolders folders;
    folders.Private = base + QStringLiteral("/orlix_priv/");
    folders.Export = base + QStringLiteral("/eksport/");
    folders.Archive = base + QStringLiteral("/archiwum/");
    // Each path keeps its trailing slash, and mkpath creates any missing parent folders.
    for (const QString& f : {folders.Private, folders.Export, folders.Archive})
        QDir().mkpath(f);
    return folders;
}

void LeaveDesk()
{
    TMD::ClearTestHook();
    TMD::ClearRecorded();
    SetAdapterSource({});
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
