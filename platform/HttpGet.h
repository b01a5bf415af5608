#pragma once
// A plain GET of a public resource (HTTPS), and a form POST to a service's
// address (libcurl); redirects are followed to https only.
#include <QByteArray>
#include <QString>

// The largest answer HttpGet accepts unless told otherwise.
constexpr qint64 kHttpGetMaxBytes = 50LL * 1024 * 1024;

// The certificate authorities HTTPS transfers trust: empty, the system's
// (tests name the authority of their loopback server).
QString& HttpsCaFile();

// Which first addresses a GET takes; redirects lead to HTTPS only either way.
enum class THttpSchemes
{
    HttpsOnly, // a download from the web
    AlsoHttp   // a device of the operator's own network that serves plain HTTP
};

// The body of a successful answer (status 2xx) of at most maxBytes; empty on
// any failure, with the reason in error when given.
QByteArray HttpGet(const QString& url, int timeoutMs, QString* error = nullptr,
                   qint64 maxBytes = kHttpGetMaxBytes, THttpSchemes schemes = THttpSchemes::HttpsOnly);

// A POST of Body (Content-Type given) with the User-Agent given; the answer's
// body of a 2xx status, empty on any failure (reason in error).
QByteArray HttpPost(const QString& url, const QByteArray& body, const QString& contentType,
                    const QString& userAgent, int timeoutMs, QString* error = nullptr,
                    qint64 maxBytes = kHttpGetMaxBytes);
