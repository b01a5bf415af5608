#include "platform/FtpClient.h"

#include <QFile>
#include <QSaveFile>

#include <curl/curl.h>
#include <mutex>

namespace {

void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TDownloadSink
{
    QByteArray data;
    qint64 max = 0;
    bool over = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<TDownloadSink*>(user);
    const qint64 n = qint64(size * count);
    // A file past the cap ends the transfer: nothing of it is kept.
    if (sink->data.size() + n > sink->max) {
        sink->over = true;
        return 0;
    }
    sink->data.append(data, qsizetype(n));
    return size * count;
}

struct TUploadSource
{
    QByteArray data;
    qsizetype pos = 0;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* src = static_cast<TUploadSource*>(user);
    const qsizetype n = qMin<qsizetype>(qsizetype(size * count), src->data.size() - src->pos);
    memcpy(buffer, src->data.constData() + src->pos, size_t(n));
    src->pos += n;
    return size_t(n);
}

long seconds(int ms)
{
    return qMax(1L, long((ms + 999) / 1000));
}

bool asciiAlnum(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// A host name or an IPv4 address, nothing else: "/", "@" or ":" would make
// the URL name another server, path or account.
bool plainHost(const QString& host)
{
    if (host.isEmpty() || host.size() > 253) return false;
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (!asciiAlnum(c) && c != QLatin1Char('-')) return false;
    }
    return true;
}

// CR or LF would end the USER or PASS command and start another one.
bool holdsLineBreak(const QString& text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) return true;
    return false;
}

void checkName(const QString& remoteName)
{
    if (holdsLineBreak(remoteName))
        throw EFtpError(
            (QStringLiteral("Niedozwolony znak w nazwie pliku: ") + remoteName.simplified()).toStdString());
}

} // namespace

QString FtpFailureText(const char* what, int code, int port)
{
    // The caller names the host; the port only where it may be the cause.
    struct TStep
    {
        const char* what;
        const char* text; // the step, then whether it "failed" in the neuter or the feminine
        bool feminine;
    };
    static const TStep kSteps[] = {
        {"connect", "Połączenie z serwerem FTP", false},
        {"upload", "Wysyłanie pliku na serwer FTP", false},
        {"download", "Pobieranie pliku z serwera FTP", false},
        {"cd", "Zmiana katalogu na serwerze FTP", true},
        {"mkdir", "Tworzenie katalogu na serwerze FTP", false},
        {"delete", "Usuwanie pliku z serwera FTP", false},
        {"rename", "Zmiana nazwy pliku na serwerze FTP", true},
    };
    QString step = QStringLiteral("Polecenie dla serwera FTP");
    bool feminine = false;
    for (const TStep& s : kSteps)
        if (qstrcmp(what, s.what) == 0) {
            step = QString::fromUtf8(s.text);
            feminine = s.feminine;
        }
    if (qstrcmp(what, "connect") == 0) step += QStringLiteral(" (port %1)").arg(port);
    const QString failed =
        feminine ? QStringLiteral(" nie powiodła się: ") : QStringLiteral(" nie powiodło się: ");
    QString why;
    switch (CURLcode(code)) {
    case CURLE_COULDNT_CONNECT:
        why = QStringLiteral("serwer nie odpowiada lub odrzuca połączenie (sprawdź adres, port i czy "
                             "usługa FTP jest włączona)");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        why = QStringLiteral("nie można ustalić adresu serwera");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        why = QStringLiteral("serwer nie odpowiedział w wyznaczonym czasie");
        break;
    case CURLE_LOGIN_DENIED:
        why = QStringLiteral("serwer odrzucił login lub hasło");
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
        why = QStringLiteral("serwer odmówił dostępu do pliku lub katalogu");
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        why = QStringLiteral("na serwerze nie ma takiego pliku lub katalogu");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_GOT_NOTHING:
        why = QStringLiteral("połączenie zostało przerwane w trakcie przesyłania");
        break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_ACCEPT_FAILED:
        why = QStringLiteral("serwer FTP odpowiedział niezgodnie z protokołem");
        break;
    case CURLE_QUOTE_ERROR:
        why = QStringLiteral("serwer odrzucił polecenie");
        break;
    default:
        why = QStringLiteral("błąd połączenia FTP numer %1").arg(code);
        break;
    }
    return step + failed + why + QLatin1Char('.');
}

std::optional<int> FtpPortOf(const QString& text)
{
    // The page stores the port as plain digits; anything else is no port.
    const QString t = text.trimmed();
    if (t.isEmpty()) return 21;
    if (t.size() > 5) return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int port = t.toInt();
    if (port < kPortMin || port > kPortMax) return std::nullopt;
    return port;
}

int FtpPortFromText(const QString& text)
{
    return FtpPortOf(text).value_or(21);
}

void TFtpClient::SetPort(const QString& text)
{
    const std::optional<int> port = FtpPortOf(text);
    Port = port.value_or(0);
    m_portText = port ? QString() : text;
}

TFtpClient::TFtpClient()
{
    ensureCurl();
}

TFtpClient::~TFtpClient()
{
    Disconnect();
}

void TFtpClient::prepare(const QString& remoteName)
{
    if (!plainHost(Host))
        throw EFtpError((QStringLiteral("Niepoprawny adres serwera FTP: ") + Host).toStdString());
    if (Port < kPortMin || Port > kPortMax)
        throw EFtpError(QStringLiteral("Niepoprawny port serwera FTP %1: „%2” (dozwolony od %3 do %4)")
                            .arg(Host, m_portText.isEmpty() ? QString::number(Port) : m_portText)
                            .arg(kPortMin)
                            .arg(kPortMax)
                            .toStdString());
    if (holdsLineBreak(Username) || holdsLineBreak(Password))
        throw EFtpError("Niedozwolony znak w loginie lub haśle FTP");
    checkName(remoteName);
    if (!m_curl) m_curl = curl_easy_init();
    CURL* h = static_cast<CURL*>(m_curl);
    curl_easy_reset(h);
    // The folders changed into, then the file: each part escaped on its own.
    QByteArray path;
    QStringList parts = m_folders;
    parts << remoteName;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray name = parts[i].toUtf8();
        char* escaped = curl_easy_escape(h, name.constData(), int(name.size()));
        path += escaped;
        curl_free(escaped);
        if (i + 1 < parts.size()) path += '/';
    }
    const QByteArray url = "ftp://" + Host.toUtf8() + ':' + QByteArray::number(Port) + '/' + path;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, Username.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, Password.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(ReadTimeoutMs));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(ReadTimeoutMs));
    // A stalled data transfer ends after the same time.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds(ReadTimeoutMs));
    if (Passive) {
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 0L);
    } else {
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    }
    m_error[0] = 0;
}

void TFtpClient::perform(const char* what)
{
    // Driven through a multi handle with a short wait: curl_easy_perform
    // leaves the passive data connection out of what it waits on while that
    // connection is being made, so a transfer could stand a full second.
    if (!m_multi) m_multi = curl_multi_init();
    CURLM* multi = static_cast<CURLM*>(m_multi);
    CURL* h = static_cast<CURL*>(m_curl);
    CURLcode rc = CURLE_OK;
    if (curl_multi_add_handle(multi, h) != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
    } else {
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            if (running) curl_multi_poll(multi, nullptr, 0, 10, nullptr);
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) rc = msg->data.result;
        curl_multi_remove_handle(multi, h);
    }
    if (rc == CURLE_OK) {
        m_connected = true;
        return;
    }
    // A refused login or a lost link leaves no connection to reuse.
    if (rc == CURLE_LOGIN_DENIED || rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT)
        Disconnect();
    throw EFtpError(FtpFailureText(what, rc, Port).toStdString());
}

void TFtpClient::Connect()
{
    m_folders.clear();
    prepare(QString());
    CURL* h = static_cast<CURL*>(m_curl);
    // The folder listing is not needed: logging in is the check.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    perform("connect");
}

void TFtpClient::MakeDirectory(const QString& name)
{
    checkName(name);
    // Sent after the client stands in the current folder.
    sendCommands({"MKD " + name.toUtf8()}, true, "mkdir");
}

void TFtpClient::MakeDirectoryIgnoringErrors(const QString& name)
{
    try {
        MakeDirectory(name);
    } catch (const EFtpError&) {
    }
}

void TFtpClient::ChangeDirectory(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        throw EFtpError((QStringLiteral("Niepoprawna nazwa katalogu: ") + name.simplified()).toStdString());
    checkName(name);
    m_folders << name;
    // The folder must exist: the server is asked to stand in it.
    try {
        prepare(QString());
        curl_easy_setopt(static_cast<CURL*>(m_curl), CURLOPT_NOBODY, 1L);
        perform("cd");
    } catch (...) {
        m_folders.removeLast();
        throw;
    }
}

void TFtpClient::Disconnect()
{
    m_folders.clear();
    if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
    m_curl = nullptr;
    // The control connection is kept by the multi handle: this closes it.
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_multi = nullptr;
    m_connected = false;
}

void TFtpClient::Upload(const QString& localFile, const QString& remoteName)
{
    QFile f(localFile);
    if (!f.open(QIODevice::ReadOnly))
        throw EFtpError((QStringLiteral("Nie można otworzyć pliku ") + localFile).toStdString());
    TUploadSource src{f.readAll(), 0};
    m_uploadBegan = false;
    prepare(remoteName);
    CURL* h = static_cast<CURL*>(m_curl);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &readBody);
    curl_easy_setopt(h, CURLOPT_READDATA, &src);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(src.data.size()));
    try {
        perform("upload");
    } catch (const EFtpError&) {
        // curl asks for the data only once the server answered the STOR with a go-ahead.
        m_uploadBegan = src.pos > 0;
        throw;
    }
    m_uploadBegan = true;
}

void TFtpClient::Download(const QString& remoteName, const QString& localFile)
{
    TDownloadSink sink;
    sink.max = MaxDownloadBytes;
    prepare(remoteName);
    CURL* h = static_cast<CURL*>(m_curl);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    try {
        perform("download");
    } catch (const EFtpError&) {
        if (!sink.over) throw;
        // The aborted transfer leaves the control connection in the middle of a reply.
        Disconnect();
        throw EFtpError((QStringLiteral("download: plik ") + remoteName + QStringLiteral(" większy niż ") +
                         QString::number(MaxDownloadBytes) + QStringLiteral(" bajtów"))
                            .toStdString());
    }
    QSaveFile out(localFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(sink.data) != sink.data.size() || !out.commit())
        throw EFtpError((QStringLiteral("Nie można zapisać pliku ") + localFile).toStdString());
}

void TFtpClient::Delete(const QString& remoteName)
{
    checkName(remoteName); // it goes into the command itself
    sendCommands({"DELE " + remoteName.toUtf8()}, false, "delete");
}

void TFtpClient::Rename(const QString& fromName, const QString& toName)
{
    // Both go into commands themselves.
    checkName(fromName);
    checkName(toName);
    sendCommands({"RNFR " + fromName.toUtf8(), "RNTO " + toName.toUtf8()}, false, "rename");
}

void TFtpClient::sendCommands(const QList<QByteArray>& commands, bool inFolder, const char* what)
{
    prepare(QString());
    CURL* h = static_cast<CURL*>(m_curl);
    curl_slist* quote = nullptr;
    for (const QByteArray& c : commands)
        quote = curl_slist_append(quote, c.constData());
    curl_easy_setopt(h, inFolder ? CURLOPT_POSTQUOTE : CURLOPT_QUOTE, quote);
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    try {
        perform(what);
    } catch (...) {
        curl_slist_free_all(quote);
        throw;
    }
    curl_slist_free_all(quote);
}

void TFtpClient::DeleteIgnoringErrors(const QString& remoteName)
{
    try {
        Delete(remoteName);
    } catch (const EFtpError&) {
    }
}
