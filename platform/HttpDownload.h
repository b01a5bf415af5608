#pragma once
// Files fetched over HTTPS by the program: the update check's version file,
// the schema script and tools missing from the program folder, register files.
// The calls block their caller, so every transfer has a connect limit and
// ends when the server stops sending.
#include <QString>

class QIODevice;

struct TDownloadLimits
{
    int connectMs = 15000;             // to open the connection
    int stallMs = 30000;               // without a byte arriving
    int maxRedirects = 5;              // 301 and 302 followed, as HttpGet follows them
    qint64 maxBytes = qint64(1) << 30; // the largest file (an address-point archive is the largest)
    int totalMs = 30 * 60 * 1000;      // the whole transfer, redirects included
};

// The limits of every download; tests shorten them.
TDownloadLimits& DownloadLimits();

// GET of Url into Stream, over HTTPS only: a first address or a 301/302
// "Location" of another scheme is refused. Redirects are followed at most
// DownloadLimits().maxRedirects times; the body of the final answer, also an
// error page, is written to Stream, which is then rewound to its start. More
// than maxBytes (0: DownloadLimits().maxBytes) or longer than
// DownloadLimits().totalMs ends the transfer. Returns the final HTTP status;
// 0 when the transfer failed or was refused (no answer, timeout, a cap, a
// broken connection, Stream refused a write), with the reason, in Polish,
// in error when given.
int HttpGetToStream(const QString& url, QIODevice& stream, QString* error = nullptr, qint64 maxBytes = 0);

// Replaces FileName by what Url answers, written through a QSaveFile. Status
// is "Nie udało sie pobrać pliku" until a 2xx answer has been written whole,
// then "Plik pobrany". Anything else leaves no file under FileName, so an
// error page is never taken for the file; the reason goes to error when given.
// True when the file was downloaded.
bool DownloadUrlToFile(const QString& url, const QString& fileName, QString& status, QString* error = nullptr,
                       qint64 maxBytes = 0);
// The same download, the entry the address-register imports call.
bool DownloadUrlToFile2(const QString& url, const QString& fileName, QString& status,
                        QString* error = nullptr, qint64 maxBytes = 0);
