#include "platform/HttpDownload.h"

#include <QFile>
#include <QIODevice>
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
    bool writeFailed = false;
};

size_t writeToStream(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<TStreamSink*>(user);
    const qint64 n = qint64(size * count);
    // The body of a redirect is not part of the file.
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status == 301 || status == 302) return size * count;
    if (sink->stream->write(data, n) != n) {
        sink->writeFailed = true;
        return 0;
    }
    return size * count;
}

// One request without following redirects: the status, the redirect's target
// (resolved against Url) and whether the transfer itself succeeded.
struct THop
{
    long status = 0;
    QString location;
    bool ok = false;
    QString error;
};

THop getOnce(const QString& url, QIODevice& stream)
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
    TStreamSink sink{h, &stream, false};
    char message[CURL_ERROR_SIZE] = {};
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    // The web only: a Location may not lead to file:// or another protocol.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectMs));
    // A server that stops sending ends the transfer; a slow large file does not.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(qMax(1, (limits.stallMs + 999) / 1000)));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeToStream);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        hop.location = QString::fromUtf8(location);
    hop.ok = rc == CURLE_OK && !sink.writeFailed;
    if (!hop.ok)
        hop.error = sink.writeFailed ? QStringLiteral("zapis: ") + stream.errorString()
                                     : QString::fromUtf8(message[0] ? message : curl_easy_strerror(rc));
    curl_easy_cleanup(h);
    return hop;
}

} // namespace

int HttpGetToStream(const QString& url, QIODevice& stream, QString* error)
{
    QString current = url;
    const int maxRedirects = DownloadLimits().maxRedirects;
    for (int hops = 0;; ++hops) {
        const THop hop = getOnce(current, stream);
        if (!hop.ok) {
            if (error) *error = hop.error;
            return 0;
        }
        const bool redirect = hop.status == 301 || hop.status == 302;
        if (!redirect) {
            if (!stream.isSequential()) stream.seek(0);
            return int(hop.status);
        }
        if (hop.location.isEmpty() || hops >= maxRedirects) {
            if (error)
                *error = hop.location.isEmpty() ? QStringLiteral("HTTP %1 bez Location").arg(hop.status)
                                                : QStringLiteral("za dużo przekierowań");
            return int(hop.status);
        }
        current = hop.location;
    }
}

bool DownloadUrlToFile(const QString& url, const QString& fileName, QString& status)
{
    status = QStringLiteral("Nie udało sie pobrać pliku");
    QFile::remove(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const int code = HttpGetToStream(url, file);
    const bool written = file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    if (code < 200 || code > 299 || !written) {
        file.remove();
        return false;
    }
    status = QStringLiteral("Plik pobrany");
    return true;
}

bool DownloadUrlToFile2(const QString& url, const QString& fileName, QString& status)
{
    return DownloadUrlToFile(url, fileName, status);
}
