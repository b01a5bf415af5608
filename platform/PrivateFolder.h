#pragma once
// Folders of the program that hold subscribers' data, keys and exports:
// made readable by their owner only.
#include <QString>

// Makes path (and missing parents); a folder it makes gets mode 0700. An
// existing folder is left as it is: the operator may have chosen a shared one.
// True when the folder exists afterwards.
bool MakePrivateFolder(const QString& path);
// MakePrivateFolder, then whether this user can put files there: empty when
// it can, otherwise why not, in the operator's words ("brak uprawnień do
// zapisu", ...). A folder that exists but is not writable is no folder to
// write to, however it got there.
QString PrepareWriteFolder(const QString& path);
// A folder of the program's own that an older installation made open to the
// group and others (0755) becomes its owner's only. Only a real folder (not a
// link) of this user is changed; true when its mode was changed.
bool TightenProgramFolder(const QString& path);
