#include "mainwindow/FerloHandOver.h"

#include "core/FolderyProgramu.h"
#include "core/Funkcje.h"
#include "core/Session.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 100;
// Ferlo's own time and a little for its start and the file's last bytes.
constexpr int kWaitMs = kFerloRunMs + 500;
constexpr qsizetype kMaxHandOverBytes = 64 * 1024;
// Ferlo's report of a failed hand-over is one line.
constexpr qsizetype kMaxReportBytes = 1024;

// The file is left by another program: read it only as a regular file of
// this user (never through a link, never a pipe that would block) and no more
// than an answer can take.
QByteArray readHandOverBytes(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QByteArray();
    QByteArray out;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        out.resize(kMaxHandOverBytes);
        qsizetype got = 0;
        while (got < kMaxHandOverBytes) {
            const ssize_t n = ::read(fd, out.data() + got, size_t(kMaxHandOverBytes - got));
            if (n <= 0) break;
            got += n;
        }
        out.truncate(got);
    }
    ::close(fd);
    return out;
}

QString privateFolder()
{
    return PrivateFolder.isEmpty() ? UserPrivateFolder() : PrivateFolder;
}

TCompanyLookup handOverFailed(QString* problem, const QString& why)
{
    if (problem) *problem = why;
    return TCompanyLookup::HandOverFailed;
}

} // namespace

QString FerloProgramPath()
{
    return ProgramFolder() + QStringLiteral("Ferlo");
}

QString HandOverFilePath()
{
    return privateFolder() + QLatin1String(FerloHandOverFileName);
}

QStringList FerloArguments(const QString& nipText)
{
    return {QLatin1String(FerloAccessCode) + DigitsOnly(nipText), HandOverFilePath()};
}

std::optional<TCompanyRecord> ReadHandOverFile(const QString& path)
{
    QString text = DecodeWebText(readHandOverBytes(path));
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the last line's break
    if (lines.size() < FerloHandOverLines) return std::nullopt;
    TCompanyRecord c;
    c.Name = lines[0];
    c.Name.remove(QStringLiteral("amp;amp;"));
    c.Town = lines[1];
    c.PostalCode = lines[2];
    c.Street = lines[3];
    c.House = lines[4];
    c.Flat = lines[5];
    c.Nip = lines[6];
    c.Regon = lines[7];
    return c;
}

TCompanyLookup LookupCompanyByNip(const QString& nipText, TCompanyRecord* company,
                                  const std::function<void(int ms)>& wait, QString* problem)
{
    const QString folder = privateFolder();
    if (const QString why = PrepareWriteFolder(folder); !why.isEmpty())
        return handOverFailed(problem, QStringLiteral("katalog ") + folder +
                                           QStringLiteral(" jest niedostępny (") + why + QLatin1Char(')'));
    const QString file = HandOverFilePath();
    if (QFileInfo(file).exists() || QFileInfo(file).isSymLink()) {
        if (!QFile::remove(file) && !QDir().rmdir(file))
            return handOverFailed(problem, QStringLiteral("nie można usunąć poprzedniej odpowiedzi ") + file);
    }
    const QString program = FerloProgramPath();
    // Not a register that did not answer: the operator has a program to put right.
    const auto notStarted = [&](const QString& why) {
        if (problem)
            *problem = QStringLiteral("Nie można uruchomić programu ") + program + QStringLiteral(": ") + why;
        return TCompanyLookup::NotStarted;
    };
    if (!QFileInfo(program).isFile()) return notStarted(QStringLiteral("brak pliku programu"));
    QProcess ferlo;
    ferlo.setProgram(program);
    ferlo.setArguments(FerloArguments(nipText));
    ferlo.setWorkingDirectory(folder);
    ferlo.setStandardOutputFile(QProcess::nullDevice());
    ferlo.setReadChannel(QProcess::StandardError);
    ferlo.start();
    if (!ferlo.waitForStarted(kWaitMs)) return notStarted(ferlo.errorString());

    std::optional<TCompanyRecord> answer;
    QByteArray report;
    // As long as the lookup may take (its register requests are slow at
    // times), and no longer than Ferlo runs: once it has ended, what it left
    // is all there will be.
    QElapsedTimer waited;
    waited.start();
    while (!answer && waited.elapsed() < kWaitMs) {
        const bool ended = ferlo.state() == QProcess::NotRunning;
        if (!ended) wait(kPollMs);
        if (report.size() < kMaxReportBytes) report += ferlo.read(kMaxReportBytes - report.size());
        // A file still being written is not there yet.
        answer = ReadHandOverFile(file);
        if (ended) break;
    }
    if (ferlo.state() != QProcess::NotRunning) {
        ferlo.kill();
        ferlo.waitForFinished(1000);
    } else if (!answer && ferlo.exitStatus() == QProcess::NormalExit &&
               ferlo.exitCode() == FerloHandOverFailedExit) {
        report += ferlo.read(kMaxReportBytes);
        const QString why = QString::fromUtf8(report.left(kMaxReportBytes)).trimmed();
        return handOverFailed(problem, why.isEmpty() ? QStringLiteral("Ferlo nie zapisał odpowiedzi") : why);
    }
    if (!answer) return TCompanyLookup::NoAnswer;
    QFile::remove(file);
    if (answer->Name.isEmpty()) return TCompanyLookup::NotFound;
    *company = *answer;
    return TCompanyLookup::Found;
}
