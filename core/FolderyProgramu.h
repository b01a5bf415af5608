#pragma once
// The folders the program writes into. The program folder (ProgramFolder())
// is read-only for the program: it holds what was installed (the binaries,
// the schema scripts, ferlo.ini, czcionka.ini, alias.odbc) and nothing the
// program makes. What the program writes for the system user running it
// goes to folders that user owns: UserDataFolder() by default, the
// operator's folder settings where set.
#include <QString>

// The folder of this system user's own files, with a trailing "/":
// $XDG_DATA_HOME/orlix6/ when that is set, otherwise .local/share/orlix6/ in
// the user's home folder as the password database names it (where unixODBC
// also looks for the user's data source), or $HOME when it names none.
QString UserDataFolder();
// Tests point it elsewhere; empty goes back to the rule above.
void SetUserDataFolder(const QString& folder);

// UserDataFolder() + "orlix_priv/": temporary files, the engine sessions'
// folders, downloads, the lookup's hand-over file.
QString UserPrivateFolder();

// A folder setting (KatalogEksportow, KatalogArch) as the folder used, with a
// trailing "/": empty gives UserDataFolder()'s `own` subfolder, a relative one
// is taken inside UserDataFolder() (never the start folder or the program folder).
QString ProgramWriteFolder(const QString& setting, const QString& own);

// ExportFolder when it is set and absolute; otherwise (before the main window
// read the operator's setting) UserDataFolder() + "orlix_eksporty/".
QString ExportFolderForWriting();

// The workstation's local ini file (host id, last login):
// UserDataFolder() + "appoperator.ini". When it does not exist yet and the
// program folder holds one from an installation that kept it there, that one
// is copied over first, so the workstation keeps its id (and with it the
// operator's workstation settings) and the last login.
QString AppOperatorIniPath();
