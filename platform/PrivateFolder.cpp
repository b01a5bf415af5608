#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool MakePrivateFolder(const QString& path)
{
    if (QDir(path).exists()) return true;
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool TightenProgramFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) == 0) return false;
    return ::chmod(name.constData(), 0700) == 0;
}
