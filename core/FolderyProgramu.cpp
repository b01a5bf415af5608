#include "core/FolderyProgramu.h"

#include "core/Session.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

QString g_userDataFolder;

QString withSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString homeFolder()
{
    // As unixODBC finds the user's data source: a program started with
    // another user's environment (setpriv, some sudo set-ups) still writes
    // into its own user's home.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return QFile::decodeName(pw->pw_dir);
    return QDir::homePath();
}

} // namespace

QString UserDataFolder()
{
    if (!g_userDataFolder.isEmpty()) return g_userDataFolder;
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rule: a relative value is ignored.
    const QString base =
        !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : homeFolder() + QStringLiteral("/.local/share");
    return withSeparator(QDir::cleanPath(base + QStringLiteral("/orlix6")));
}

void SetUserDataFolder(const QString& folder)
{
    g_userDataFolder = folder.isEmpty() ? QString() : withSeparator(folder);
}

QString UserPrivateFolder()
{
    return UserDataFolder() + QStringLiteral("orlix_priv/");
}

QString ProgramWriteFolder(const QString& setting, const QString& own)
{
    QString folder = setting.trimmed();
    if (folder.isEmpty()) return UserDataFolder() + own + QLatin1Char('/');
    // Taken as it stands, a relative name would follow the start folder.
    if (QDir::isRelativePath(folder)) folder = UserDataFolder() + folder;
    return withSeparator(folder);
}

QString ExportFolderForWriting()
{
    if (!ExportFolder.isEmpty() && !QDir::isRelativePath(ExportFolder)) return ExportFolder;
    return ProgramWriteFolder(ExportFolder, QStringLiteral("orlix_eksporty"));
}

QString AppOperatorIniPath()
{
    const QString path = UserDataFolder() + QStringLiteral("appoperator.ini");
    if (QFileInfo::exists(path)) return path;
    const QString old = ProgramFolder() + QStringLiteral("appoperator.ini");
    if (QFileInfo(old).isFile() && MakePrivateFolder(UserDataFolder()) && QFile::copy(old, path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}
