#include "platform/CheckForUpdates.h"

#include "platform/HttpDownload.h"
#include "platform/PlatformContext.h"
#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifndef ORLIX_UPDATE_SERVER
#define ORLIX_UPDATE_SERVER ""
#endif

const QString UpdateServerNotConfigured = QStringLiteral(
    "Sprawdzanie dostępności aktualizacji nie jest skonfigurowane w tej instalacji: program zbudowano bez "
    "adresu serwera aktualizacji (opcja budowania ORLIX_UPDATE_SERVER).");

QString& UpdateServerAddress()
{
    static QString address = QStringLiteral(ORLIX_UPDATE_SERVER);
    return address;
}

namespace {

// The number the digits of a text make; false when there are none or too many.
bool digitsNumber(const QString& text, qint64& value)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128) digits += c;
    bool ok = false;
    value = digits.toLongLong(&ok);
    return ok;
}

} // namespace

void CheckForUpdates(QString& status, const QString& programVersion)
{
    status.clear();
    QString server = UpdateServerAddress();
    QString folder = PlatformContext().PrivateFolder();
    if (server.isEmpty() || folder.isEmpty()) return;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    if (!server.endsWith(QLatin1Char('/'))) server += QLatin1Char('/');
    MakePrivateFolder(folder);
    const QString file = folder + QStringLiteral("v.txt");
    QString downloadStatus;
    // A version file is a few bytes: a server that sends more is no update server.
    if (!DownloadUrlToFile(server + QStringLiteral("v6.txt"), file, downloadStatus, nullptr, 64 * 1024))
        return;
    if (QFileInfo(file).size() >= 1000) return;

    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    qint64 p = 0, l1 = 0, l2 = 0;
    if (lines.size() < 2 || !digitsNumber(programVersion.left(5), p) || !digitsNumber(lines[0], l1) ||
        !digitsNumber(lines[1], l2)) {
        status = QStringLiteral("Nie udało sie sprawdzić dostępności aktualizacji");
        return;
    }
    const bool beta = programVersion.size() > 5 && programVersion[5] == QLatin1Char('b');
    status = beta ? QStringLiteral("  Sprawdź czy korzystasz z najnowszej wersji beta (odpowiednia wersja "
                                   "stabilna się jeszcze nie pojawiła)")
                  : QStringLiteral("  Twoja wersja programu jest aktualna");
    if (p < l1) status = QStringLiteral("  Dostępna jest aktualizacja ") + lines[0];
    if (beta && l1 >= p)
        status = QStringLiteral("  Dostępna jest aktualizacja do wersji stabilnej ") + lines[0];
    if (l2 > 6) status += QStringLiteral("  Dostępna jest nowa wersja programu!");
}
