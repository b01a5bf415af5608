#include "core/FolderyProgramu.h"

#include "core/Session.h"

#include <QDir>

QString ProgramWriteFolder(const QString& setting, const QString& own)
{
    QString folder = setting.trimmed();
    if (folder.isEmpty()) return ProgramFolder() + own + QLatin1Char('/');
    // Taken as it stands, a relative name would follow the start folder.
    if (QDir::isRelativePath(folder)) folder = ProgramFolder() + folder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString ExportFolderForWriting()
{
    if (!ExportFolder.isEmpty() && !QDir::isRelativePath(ExportFolder)) return ExportFolder;
    return ProgramWriteFolder(ExportFolder, QStringLiteral("orlix_eksporty"));
}
