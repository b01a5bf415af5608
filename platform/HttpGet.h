#pragma once
// A plain GET of a public resource (libcurl); redirects are followed to https only.
#include <QByteArray>
#include <QString>

// The largest answer HttpGet accepts unless told otherwise.
constexpr qint64 kHttpGetMaxBytes = 50LL * 1024 * 1024;

// The body of a successful answer (status 2xx) of at most maxBytes; empty on
// any failure, with the reason in error when given.
QByteArray HttpGet(const QString& url, int timeoutMs, QString* error = nullptr,
                   qint64 maxBytes = kHttpGetMaxBytes);
