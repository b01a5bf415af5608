#include "platform/HttpGet.h"
#include "platform/CurlText.h"

#include <curl/curl.h>
#include <mutex>

namespace {

struct TSink
{
    QByteArray data;
    qint64 max = 0;
};

size_t writeHttpBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<TSink*>(user);
    const qint64 n = qint64(size * count);
    // Past the cap the transfer ends as a failure.
    if (sink->data.size() + n > sink->max) return 0;
    sink->data.append(data, qsizetype(n));
    return size * count;
}

// One request on a prepared handle; the handle is released here, also on failure.
QByteArray perform(CURL* h, const QString& url, int timeoutMs, QString* error, qint64 maxBytes,
                   const char* protocols)
{
    TSink body;
    body.max = maxBytes;
    const QByteArray u = url.toUtf8();
    const QByteArray ca = HttpsCaFile().toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    // The web only: never file://, ftp:// or the like.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // A redirect may not leave TLS nor turn to another protocol (file://, ftp://...).
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeHttpBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    if (rc != CURLE_OK || status < 200 || status > 299) {
        if (error)
            *error = rc == CURLE_UNSUPPORTED_PROTOCOL
                         ? QStringLiteral("adres %1 nie jest dozwolonym adresem (%2); pobieranie odrzucono")
                               .arg(url, QString::fromLatin1(protocols))
                     : rc != CURLE_OK ? CurlErrorText(rc)
                                      : QStringLiteral("HTTP %1").arg(status);
        return QByteArray();
    }
    return body.data;
}

CURL* openHandle()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return curl_easy_init();
}

} // namespace

QString& HttpsCaFile()
{
    static QString file;
    return file;
}

QByteArray HttpGet(const QString& url, int timeoutMs, QString* error, qint64 maxBytes, THttpSchemes schemes)
{
    CURL* h = openHandle();
    if (!h) return QByteArray();
    return perform(h, url, timeoutMs, error, maxBytes,
                   schemes == THttpSchemes::HttpsOnly ? "https" : "http,https");
}

QByteArray HttpPost(const QString& url, const QByteArray& body, const QString& contentType,
                    const QString& userAgent, int timeoutMs, QString* error, qint64 maxBytes)
{
    CURL* h = openHandle();
    if (!h) return QByteArray();
    const QByteArray agent = userAgent.toUtf8();
    const QByteArray type = "Content-Type: " + contentType.toUtf8();
    curl_slist* headers = curl_slist_append(nullptr, type.constData());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    // A redirected POST stays a POST only where the service says so.
    curl_easy_setopt(h, CURLOPT_POSTREDIR, 0L);
    const QByteArray answer = perform(h, url, timeoutMs, error, maxBytes, "http,https");
    curl_slist_free_all(headers);
    return answer;
}
