#pragma once
// Opening files and web addresses with the desktop's programs and starting
// outside programs. Programs get their arguments as a list, never through a
// shell, so blanks, quotes and "&" in names and texts reach them intact.
#include <QString>
#include <QStringList>

// Opens a file or folder with the desktop's default program; the outcome is
// not reported (false when the desktop refused it).
bool ShellOpenFile(const QString& fileName);

// Opens a web address (or a local path) with the desktop's handler. An empty
// Path gives the warning "Błąd wywołania" and nothing else; when the desktop
// cannot open it, the warning "Błąd wywołania. Nie mogę połączyć się z
// wybranym adresem www.". At most 500 characters of Path are used. The
// warnings go through PlatformContext().Warning. True when it was handed over.
bool ShellExecuteOpen(const QString& path);

// ShellExecuteOpen of a web address.
bool OpenUrl(const QString& url);

// Starts Program with its Arguments, detached, without waiting. False when it
// could not be started (callers may ignore it: the system reports nothing).
bool RunCommandLine(const QString& program, const QStringList& arguments = {});
// The same with "NAME=value" entries added to the program's environment: a
// secret a tool reads from its environment stays off every command line.
bool RunCommandLine(const QString& program, const QStringList& arguments, const QStringList& environment);

// Mapped network drives seen by programs started with raised rights is a
// Windows policy; Linux mounts are visible to every program, so there is
// nothing to switch on.
void EnableLinkedConnections();
