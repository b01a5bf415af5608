#pragma once
// HTTP(S) transport of the KSeF client over libcurl.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

struct TKsefHttpResponse
{
    int Status = 0;
    QByteArray Body;
    // Header names in lower case; a repeated header keeps its last value.
    QMap<QByteArray, QByteArray> Headers;
    // Every X-System-Warning of the answer (the header may come more than once).
    QList<QByteArray> Warnings;

    QByteArray Header(const QByteArray& name) const { return Headers.value(name.toLower()); }
};

using TKsefHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

class TKsefHttpClient
{
public:
    TKsefHttpClient();

    // One request. A 429 answer is waited out as its Retry-After asks and the request
    // repeated, within the retry budget; what comes back after that (also a last 429)
    // is returned as it is. A failure below HTTP (no connection, dropped connection,
    // time-out, TLS) raises EKsefError naming Operation.
    TKsefHttpResponse Send(const QString& operation, const QByteArray& method, const QString& url,
                           const TKsefHttpHeaders& headers = {}, const QByteArray& body = {});

    // Time allowed to connect and for a whole request, in seconds.
    void SetTimeouts(int connectSeconds, int totalSeconds);
    int ConnectTimeout() const { return m_connectTimeout; }
    int TotalTimeout() const { return m_totalTimeout; }
    // The longest a single Retry-After is honoured and the total waited for one
    // request, in seconds; beyond it the 429 goes back to the caller.
    void SetRetryBudget(int maxSingleWaitSeconds, int maxTotalWaitSeconds);
    int TotalRetryWaitMs() const { return m_lastRetryWaitMs; }
    // The X-System-Warning texts of the answers since the last call, in order.
    QStringList TakeWarnings();

private:
    TKsefHttpResponse sendOnce(const QString& operation, const QByteArray& method, const QString& url,
                               const TKsefHttpHeaders& headers, const QByteArray& body);

    int m_connectTimeout = 15;
    int m_totalTimeout = 300;
    int m_maxSingleWait = 60;
    int m_maxTotalWait = 120;
    int m_lastRetryWaitMs = 0;
    QStringList m_warnings;
};

// Waits keep the window painted; user input waits until the call is over, so an
// operator's click cannot start a second exchange in the middle of this one.
void KsefWaitMs(int ms);
// The same for a wait the service's request limits impose (our own pacing or
// its refusal's Retry-After), added to KsefLimitWaitedMs.
void KsefWaitForLimitMs(int ms);
// How long this process has waited for the limits so far (ms, every thread):
// time that is the service's rule, not the program's work.
qint64 KsefLimitWaitedMs();
// How long this process's requests have taken from sending to the whole answer
// (ms, every thread): the transfers and the service's own work on them.
qint64 KsefExchangeMs();

// Retry-After in seconds: a number of seconds or an HTTP date; -1 when absent or unreadable.
int KsefRetryAfterSeconds(const QByteArray& value);

// Time allowed for moving Bytes in one request (seconds): a minute plus what
// 100 kB/s needs, at least two minutes (a part of 100 MB needs far more than
// the usual time).
int KsefTransferTimeoutSeconds(qint64 bytes);

// The transfer time of one large request; the usual time is back when it ends.
class TKsefTransferTimeout
{
public:
    TKsefTransferTimeout(TKsefHttpClient* http, qint64 bytes);
    ~TKsefTransferTimeout();
    TKsefTransferTimeout(const TKsefTransferTimeout&) = delete;
    TKsefTransferTimeout& operator=(const TKsefTransferTimeout&) = delete;

private:
    TKsefHttpClient* m_http;
    int m_connect = 0;
    int m_total = 0;
};
