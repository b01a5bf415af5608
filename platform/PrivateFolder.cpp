#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("brak uprawnień do zapisu");
    case EROFS:
        return QStringLiteral("system plików tylko do odczytu");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("brak miejsca na dysku");
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("w tym miejscu jest plik, nie katalog");
    case ENOENT:
        return QStringLiteral("ścieżka nie istnieje");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

// mkdir of each missing part, so that the first refusal keeps its reason.
int makeFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString built;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(built);
        if (::mkdir(name.constData(), 0755) == 0 || errno == EEXIST) continue;
        return errno;
    }
    return 0;
}

} // namespace

bool MakePrivateFolder(const QString& path)
{
    if (QDir(path).exists()) return true;
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString PrepareWriteFolder(const QString& path)
{
    if (path.isEmpty()) return errnoText(ENOENT);
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        const int failed = makeFolders(path);
        if (failed != 0) return errnoText(failed);
        ::chmod(name.constData(), 0700);
        if (::stat(name.constData(), &st) != 0) return errnoText(errno);
    }
    if (!S_ISDIR(st.st_mode)) return errnoText(ENOTDIR);
    if (::access(name.constData(), W_OK | X_OK) != 0) return errnoText(errno);
    return QString();
}

bool TightenProgramFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) == 0) return false;
    return ::chmod(name.constData(), 0700) == 0;
}
