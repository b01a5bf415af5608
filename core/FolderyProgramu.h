#pragma once
// The folders the program writes into, never the folder it was started from.
#include <QString>

// A folder setting (KatalogEksportow, KatalogArch) as the folder used, with a
// trailing "/": empty gives the program folder's `own` subfolder, a relative
// one is taken inside the program folder.
QString ProgramWriteFolder(const QString& setting, const QString& own);

// ExportFolder when it is set and absolute; otherwise (before the main window
// read the operator's setting) the program folder's "orlix_eksporty/".
QString ExportFolderForWriting();
