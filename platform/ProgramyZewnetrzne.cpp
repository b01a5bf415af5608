#include "platform/ProgramyZewnetrzne.h"

#include "platform/PlatformContext.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool ShellOpenFile(const QString& fileName)
{
    if (fileName.isEmpty()) return false;
    // A file URL carries the name whole: blanks and "&" are part of the path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

bool ShellExecuteOpen(const QString& path)
{
    if (path.isEmpty()) {
        PlatformContext().Warning(QStringLiteral("Błąd wywołania"));
        return false;
    }
    // An address without a scheme ("www.…") is a web address, a path a local file.
    const QUrl url = QUrl::fromUserInput(path.left(500), QString(), QUrl::AssumeLocalFile);
    if (!url.isValid() || !QDesktopServices::openUrl(url)) {
        PlatformContext().Warning(
            QStringLiteral("Błąd wywołania. Nie mogę połączyć się z wybranym adresem www."));
        return false;
    }
    return true;
}

bool OpenUrl(const QString& url)
{
    return ShellExecuteOpen(url);
}

bool RunCommandLine(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, arguments);
}

bool RunCommandLine(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    if (program.isEmpty()) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    return p.startDetached();
}

void EnableLinkedConnections() {}
