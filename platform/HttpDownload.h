#pragma once
// Files fetched over HTTP(S) by the program: the update check's version file,
// the schema script and tools missing from the program folder, register files.
// The calls block their caller, so every transfer has a connect limit and
// ends when the server stops sending.
#include <QString>

class QIODevice;

struct TDownloadLimits
{
    int connectMs = 15000; // to open the connection
    int stallMs = 30000;   // without a byte arriving
    int maxRedirects = 5;  // 301 and 302 followed, as HttpGet follows them
};

// The limits of every download; tests shorten them.
TDownloadLimits& DownloadLimits();

// GET of Url into Stream. A 301 or 302 answer is followed to its "Location"
// (only http and https, at most DownloadLimits().maxRedirects times); the
// body of the final answer, also an error page, is written to Stream, which
// is then rewound to its start. Returns the final HTTP status; 0 when the
// transfer failed (no answer, timeout, a broken connection, Stream refused
// a write), with the reason in error when given.
int HttpGetToStream(const QString& url, QIODevice& stream, QString* error = nullptr);

// Replaces FileName by what Url answers. Status is "Nie udało sie pobrać
// pliku" until a 2xx answer has been written whole, then "Plik pobrany".
// Anything else leaves no file under FileName, so an error page is never
// taken for the file. True when the file was downloaded.
bool DownloadUrlToFile(const QString& url, const QString& fileName, QString& status);
// The same download, the entry the address-register imports call.
bool DownloadUrlToFile2(const QString& url, const QString& fileName, QString& status);
