#pragma once
// The check for a newer program version: the version file "v6.txt" of the
// maker's update server. Its address is the build setting ORLIX_UPDATE_SERVER
// (empty: the check asks nothing and says nothing).
#include <QString>

// The update server's address the version file name is appended to; the
// build setting, which tests replace.
QString& UpdateServerAddress();
// What the menu's update check says when the build names no server.
extern const QString UpdateServerNotConfigured;

// Status = the text for the main window's caption: "" when there is no server,
// the download failed or the file is 1000 bytes or larger; otherwise whether
// the version file names a newer version than ProgramVersion ("v6.14", a sixth
// character "b" for a beta) and whether a new generation exists, each text
// starting with two blanks; "Nie udało sie sprawdzić dostępności aktualizacji"
// when the file is not a version file. The file is kept as PrivateFolder + "v.txt".
void CheckForUpdates(QString& status, const QString& programVersion);
