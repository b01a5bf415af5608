#include "platform/HttpDownload.h"
#include "platform/CurlText.h"

#include "platform/HttpGet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

TDownloadLimits& DownloadLimits()
{
    static TDownloadLimits limits;
    return limits;
}

namespace {

struct TStreamSink
{
    CURL* handle = nullptr;
    QIODevice* stream = nullptr;
    qint64 written = 0;
    qint64 max = 0;
    bool writeFailed = false;
    bool tooBig = false;
};

size_t writeToStream(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<TStreamSink*>(user);
    const qint64 n = qint64(size * count);
    // The body of a redirect is not part of the file.
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status == 301 || status == 302) return size * count;
    if (sink->written + n > sink->max) {
        sink->tooBig = true;
        return 0;
    }
    if (sink->stream->write(data, n) != n) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += n;
    return size * count;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', bytes < 1024 * 1024 ? 2 : 0);
}

// One request without following redirects: the status, the redirect's target
// (resolved against Url) and whether the transfer itself succeeded.
struct THop
{
    long status = 0;
    QString location;
    bool ok = false;
    bool overTime = false; // curl's own clock ran out the time left
    QString error;
};

THop getOnce(const QString& url, QIODevice& stream, qint64 maxBytes, qint64 remainingMs)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    THop hop;
    CURL* h = curl_easy_init();
    if (!h) {
        hop.error = QStringLiteral("curl_easy_init");
        return hop;
    }
    const TDownloadLimits& limits = DownloadLimits();
    TStreamSink sink{h, &stream, 0, maxBytes, false, false};
    const QByteArray u = url.toUtf8();
    const QByteArray ca = HttpsCaFile().toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(qMax<qint64>(1, remainingMs)));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    // A server that stops sending ends the transfer; a slow large file does not.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(qMax(1, (limits.stallMs + 999) / 1000)));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeToStream);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        hop.location = QString::fromUtf8(location);
    hop.ok = rc == CURLE_OK && !sink.writeFailed;
    // curl counts the time from its own start and may end a hair before ours
    // does: its timeout near the budget is the time cap, not a stall.
    curl_off_t spentUs = 0;
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &spentUs);
    hop.overTime = rc == CURLE_OPERATION_TIMEDOUT && spentUs / 1000 + 100 >= remainingMs;
    if (sink.tooBig || rc == CURLE_FILESIZE_EXCEEDED)
        hop.error =
            QStringLiteral("plik jest większy niż %1 MB; pobieranie przerwano").arg(megabytes(maxBytes));
    else if (!hop.ok)
        hop.error = sink.writeFailed ? QStringLiteral("zapis: ") + stream.errorString() : CurlErrorText(rc);
    curl_easy_cleanup(h);
    return hop;
}

// Only an HTTPS address is fetched: a plain one could be answered by anyone
// on the way, and another scheme reads files or other services.
bool httpsAddress(const QString& url)
{
    const QUrl u(url);
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
}

} // namespace

int HttpGetToStream(const QString& url, QIODevice& stream, QString* error, qint64 maxBytes)
{
    const TDownloadLimits& limits = DownloadLimits();
    const qint64 cap = maxBytes > 0 ? maxBytes : limits.maxBytes;
    QElapsedTimer clock;
    clock.start();
    QString current = url;
    for (int hops = 0;; ++hops) {
        if (!httpsAddress(current)) {
            if (error)
                *error =
                    hops == 0
                        ? QStringLiteral("adres %1 nie jest adresem HTTPS; pobieranie odrzucono").arg(current)
                        : QStringLiteral("serwer przekierował pobieranie na adres bez HTTPS (%1); "
                                         "pobieranie odrzucono")
                              .arg(current);
            return 0;
        }
        const qint64 remaining = limits.totalMs - clock.elapsed();
        if (remaining <= 0) {
            if (error)
                *error =
                    QStringLiteral("pobieranie trwało dłużej niż %1 s; przerwano").arg(limits.totalMs / 1000);
            return 0;
        }
        const THop hop = getOnce(current, stream, cap, remaining);
        if (!hop.ok) {
            if (error)
                *error = hop.overTime || clock.elapsed() >= limits.totalMs
                             ? QStringLiteral("pobieranie trwało dłużej niż %1 s; przerwano")
                                   .arg(limits.totalMs / 1000)
                             : hop.error;
            return 0;
        }
        const bool redirect = hop.status == 301 || hop.status == 302;
        if (!redirect) {
            if (!stream.isSequential()) stream.seek(0);
            return int(hop.status);
        }
        if (hop.location.isEmpty() || hops >= limits.maxRedirects) {
            if (error)
                *error = hop.location.isEmpty() ? QStringLiteral("HTTP %1 bez Location").arg(hop.status)
                                                : QStringLiteral("za dużo przekierowań");
            return int(hop.status);
        }
        current = hop.location;
    }
}

bool DownloadUrlToFile(const QString& url, const QString& fileName, QString& status, QString* error,
                       qint64 maxBytes)
{
    status = QStringLiteral("Nie udało sie pobrać pliku");
    QFile::remove(fileName);
    // Written beside the target and moved into place only whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("nie mogę zapisać pliku ") + fileName;
        return false;
    }
    QString why;
    const int code = HttpGetToStream(url, file, &why, maxBytes);
    if (code < 200 || code > 299) {
        file.cancelWriting();
        file.commit();
        if (error) *error = why.isEmpty() ? QStringLiteral("HTTP %1").arg(code) : why;
        return false;
    }
    if (!file.commit()) {
        if (error) *error = QStringLiteral("nie mogę zapisać pliku ") + fileName;
        return false;
    }
    status = QStringLiteral("Plik pobrany");
    return true;
}

bool DownloadUrlToFile2(const QString& url, const QString& fileName, QString& status, QString* error,
                        qint64 maxBytes)
{
    return DownloadUrlToFile(url, fileName, status, error, maxBytes);
}
