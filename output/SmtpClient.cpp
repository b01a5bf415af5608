#include "output/SmtpClient.h"
#include "platform/CurlText.h"

#include "platform/DesktopMail.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

// What the session has seen, gathered from libcurl's protocol trace. The
// login belongs to one connection; everything else to the current transfer.
struct TSessionTrace
{
    CURL* curl = nullptr;
    // The TLS connection on which the login succeeded; null before a login,
    // on a new connection and after STARTTLS (both begin with a 220).
    void* loggedInOn = nullptr;
    // With a user set the data goes only where that login succeeded; without
    // one there is no password to protect and an office relay takes the mail as it is.
    bool loginRequired = true;
    // What the server's last EHLO listed (a greeting or STARTTLS starts it anew).
    bool offersAuth = false;
    bool offers8BitMime = false;

    QString lastReply;
    QString refusal;  // this transfer's first 4xx/5xx reply: the reason, not the QUIT's "221" after it
    int lastCode = 0; // of this transfer's last reply line; 0: none yet
    QString replyBeforeMailFrom;
    bool awaitingReply = false; // a command went out and its answer has not come
    bool mailFromSent = false;
    QByteArray lastCommand; // the keyword of this transfer's last command: where it ended
    bool dataStarted = false;
    bool bodyComplete = false; // every byte of the message handed over
    bool abortedUnauthenticated = false;
    const QByteArray* message = nullptr;
    // The proxy libcurl took from the environment for this transfer (the
    // variable's value as written) and the variable it came from; empty
    // when it goes straight to the server.
    QString proxy;
    QString proxyVariable;
    // The proxy gave the way on to the mail server (a SOCKS grant, an HTTP
    // proxy's 2xx to CONNECT): only then are a silence or a closed
    // connection the mail server's.
    bool tunnelMade = false;
    bool inProxyAnswer = false; // an HTTP proxy's answer to CONNECT is coming
    QString proxyReply;         // its status line ("HTTP/1.1 403 Forbidden")
    // The same message without 8-bit text, for a server that does not list
    // 8BITMIME; null when the message has but one form.
    const QByteArray* sevenBit = nullptr;
    qsizetype sent = 0;

    void StartTransfer(const QByteArray* data, const QByteArray* sevenBitData = nullptr)
    {
        lastReply.clear();
        refusal.clear();
        lastCode = 0;
        replyBeforeMailFrom.clear();
        awaitingReply = false;
        mailFromSent = false;
        lastCommand.clear();
        dataStarted = false;
        bodyComplete = false;
        abortedUnauthenticated = false;
        message = data;
        sevenBit = sevenBitData;
        sent = 0;
        proxy.clear();
        proxyVariable.clear();
        tunnelMade = false;
        inProxyAnswer = false;
        proxyReply.clear();
    }
};

// The TLS connection the transfer is on; null without TLS.
void* currentTls(CURL* curl)
{
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
        info->backend == CURLSSLBACKEND_NONE)
        return nullptr;
    return info->internals;
}

int traceCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* t = static_cast<TSessionTrace*>(user);
    const QByteArray text(data, qsizetype(size));
    if (type == CURLINFO_HEADER_IN && t->inProxyAnswer) {
        // The HTTP proxy's answer, not the mail server's: it ends with an empty line.
        QList<QByteArray> lines = text.split('\n');
        if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast(); // after the last line's end
        for (const QByteArray& line : lines) {
            const QByteArray l = line.trimmed();
            if (l.isEmpty()) {
                t->inProxyAnswer = false;
                t->tunnelMade = t->proxyReply.section(QLatin1Char(' '), 1, 1).startsWith(QLatin1Char('2'));
                break;
            }
            if (t->proxyReply.isEmpty()) t->proxyReply = QString::fromUtf8(l);
        }
    } else if (type == CURLINFO_HEADER_IN) {
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.isEmpty()) continue;
            t->lastReply = QString::fromUtf8(l);
            t->lastCode = l.left(3).toInt();
            if (t->lastCode >= 400 && t->refusal.isEmpty()) t->refusal = t->lastReply;
            if (l.size() == 3 || l.at(3) != '-') t->awaitingReply = false;
            // A greeting opens a connection and a 220 to STARTTLS starts it
            // anew over TLS: a login from before counts for nothing.
            if (l.startsWith("220")) {
                t->loggedInOn = nullptr;
                t->offersAuth = false;
                t->offers8BitMime = false;
            }
            if (l.startsWith("235")) t->loggedInOn = currentTls(t->curl);
            if (l.startsWith("250")) {
                const QByteArray keyword = l.mid(4).trimmed().toUpper();
                if (keyword == "8BITMIME") t->offers8BitMime = true;
                if (keyword.startsWith("AUTH ") || keyword.startsWith("AUTH=")) t->offersAuth = true;
            }
        }
    } else if (type == CURLINFO_TEXT) {
        // The proxy is none of our settings: libcurl takes it from the
        // environment (all_proxy, smtp_proxy) and names it here. A failure on
        // the way is then the proxy's to tell, not the mail server's. The same
        // words name no_proxy, which takes none.
        static const QByteArray uses = "Uses proxy env variable ";
        static const QByteArray is = " == '";
        const qsizetype at = text.indexOf(is);
        if (text.startsWith(uses) && at > uses.size()) {
            const QByteArray variable = text.mid(uses.size(), at - uses.size());
            const QByteArray value = text.mid(at + is.size()).trimmed();
            if (variable.toLower() != "no_proxy" && value.endsWith('\'')) {
                t->proxyVariable = QString::fromUtf8(variable);
                t->proxy = QString::fromUtf8(value.chopped(1));
            }
        }
        // "SOCKS5 request granted.", "SOCKS4a request granted.": the mail server is reached.
        if (text.startsWith("SOCKS") && text.contains(" request granted")) t->tunnelMade = true;
    } else if (type == CURLINFO_HEADER_OUT && !t->proxy.isEmpty() && text.startsWith("CONNECT ")) {
        // An HTTP proxy is asked for the way on: no command to the mail server.
        t->inProxyAnswer = true;
        t->proxyReply.clear();
    } else if (type == CURLINFO_HEADER_OUT) {
        t->awaitingReply = true;
        // A login's own lines (base64) name no command, and the QUIT that
        // closes a failed transfer is not where it failed.
        static const char* const commands[] = {"EHLO",    "HELO", "STARTTLS", "AUTH", "MAIL FROM",
                                               "RCPT TO", "DATA", "RSET",     "NOOP"};
        for (const char* command : commands)
            if (text.startsWith(command)) t->lastCommand = command;
        if (text.startsWith("MAIL FROM") && !t->mailFromSent) {
            t->mailFromSent = true;
            t->replyBeforeMailFrom = t->lastReply;
        }
    }
    return 0;
}

size_t readCallback(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TSessionTrace*>(user);
    // Called once the server has said 354: with a login, only a TLS
    // connection on which it succeeded gets the message.
    if (t->loginRequired && (!t->loggedInOn || currentTls(t->curl) != t->loggedInOn)) {
        t->abortedUnauthenticated = true;
        return CURL_READFUNC_ABORT;
    }
    // 8-bit text only to a server that said it takes it (RFC 6152).
    if (!t->dataStarted && t->sevenBit && !t->offers8BitMime) t->message = t->sevenBit;
    t->dataStarted = true;
    const size_t room = size * count;
    const size_t left = size_t(t->message->size() - t->sent);
    const size_t n = qMin(room, left);
    memcpy(buffer, t->message->constData() + t->sent, n);
    t->sent += qsizetype(n);
    if (t->sent == t->message->size()) t->bodyComplete = true;
    return n;
}

size_t discardCallback(char*, size_t size, size_t count, void*)
{
    return size * count;
}

QByteArray sha256Of(X509* cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!cert || !X509_digest(cert, EVP_sha256(), md, &len)) return {};
    return QByteArray(reinterpret_cast<const char*>(md), int(len));
}

QString fingerprintText(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

// The certificates the account trusts instead of the system's: SHA-256
// digests of the server certificates accepted.
struct TPinnedCertificates
{
    bool active = false;
    QList<QByteArray> digests;
    QByteArray seen;      // digest of the certificate the server showed
    bool refused = false; // the handshake ended on the certificate
};

// Empty text when the setting is usable; else the operator's message.
QString loadPins(const QString& setting, TPinnedCertificates& pins)
{
    const QString value = setting.trimmed();
    if (value.isEmpty()) return {};
    pins.active = true;
    QString hex = value;
    hex.remove(QRegularExpression(QStringLiteral("[:\\s]")));
    if (QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{64}$")).match(hex).hasMatch()) {
        pins.digests << QByteArray::fromHex(hex.toLatin1());
        return {};
    }
    QFile file(value);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) data = file.readAll();
    BIO* bio = BIO_new_mem_buf(data.constData(), int(data.size()));
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        pins.digests << sha256Of(cert);
        X509_free(cert);
    }
    BIO_free(bio);
    if (pins.digests.isEmpty()) { // not PEM: maybe DER
        const auto* der = reinterpret_cast<const unsigned char*>(data.constData());
        if (X509* cert = d2i_X509(nullptr, &der, long(data.size()))) {
            pins.digests << sha256Of(cert);
            X509_free(cert);
        }
    }
    if (!pins.digests.isEmpty()) return {};
    return QStringLiteral("Nie można odczytać certyfikatu serwera poczty z pliku „%1” (ustawienie %2). "
                          "Nic nie zostało wysłane.")
        .arg(value, QString::fromLatin1(MailCertificateSetting));
}

// Runs in the TLS handshake, before any SMTP command goes over TLS: a
// certificate refused here ends the session before the password is sent.
int verifyServerCertificate(X509_STORE_CTX* store, void* arg)
{
    auto* pins = static_cast<TPinnedCertificates*>(arg);
    pins->seen = sha256Of(X509_STORE_CTX_get0_cert(store));
    int ok = 0;
    if (!pins->active) {
        ok = X509_verify_cert(store); // the system's trusted certificates
    } else if (pins->digests.contains(pins->seen)) {
        ok = 1;
    } else {
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_UNTRUSTED);
    }
    if (ok != 1) pins->refused = true;
    return ok == 1 ? 1 : 0;
}

CURLcode setUpTls(CURL*, void* sslContext, void* arg)
{
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), verifyServerCertificate, arg);
    return CURLE_OK;
}

QString certificateRefusedText(const TPinnedCertificates& pins, const QString& transportError)
{
    QString text = QStringLiteral("Certyfikat serwera poczty został odrzucony");
    if (!pins.active && !transportError.isEmpty()) text += QStringLiteral(" (") + transportError + ')';
    text += QStringLiteral(": połączenie przerwano, hasło nie zostało wysłane.");
    if (!pins.seen.isEmpty())
        text += QStringLiteral(" Odcisk SHA-256 certyfikatu serwera: ") + fingerprintText(pins.seen) + '.';
    text += QStringLiteral(" Jeśli to serwer biura z własnym certyfikatem, wpisz plik tego certyfikatu lub "
                           "jego odcisk SHA-256 w ustawieniu %1.")
                .arg(QString::fromLatin1(MailCertificateSetting));
    return text;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray smtpUrl(const TSmtpAccount& a)
{
    QString host = a.server.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) host = '[' + host + ']';
    return (QString(a.implicitTls ? "smtps://" : "smtp://") + host + ':' + QString::number(a.port)).toUtf8();
}

// The server went away (no answer, or 421 "closing"), as opposed to
// refusing what was sent.
// Why a session with a user set went on without a login, in words the
// operator can act on.
QString notLoggedInText(const TSessionTrace& t, const TSmtpAccount& a)
{
    QString text;
    if (!t.offersAuth)
        text = QStringLiteral("Serwer poczty %1 nie oferuje logowania (AUTH), a w ustawieniach poczty jest "
                              "użytkownik „%2”: wiadomości nie wysłano. Jeśli ten serwer przyjmuje pocztę "
                              "bez logowania, usuń użytkownika (PocztaOrlixUser) w ustawieniach poczty; "
                              "inaczej sprawdź serwer i port (PocztaOrlixSerwer, PocztaOrlixPort).")
                   .arg(a.server, a.user);
    else
        text = QStringLiteral("Serwer poczty %1 nie potwierdził logowania użytkownika „%2”: wiadomości nie "
                              "wysłano. Sprawdź użytkownika i hasło (PocztaOrlixUser, PocztaOrlixHaslo) w "
                              "ustawieniach poczty.")
                   .arg(a.server, a.user);
    const QString reply = t.replyBeforeMailFrom.isEmpty() ? t.refusal : t.replyBeforeMailFrom;
    if (!reply.isEmpty()) text += QStringLiteral(" Odpowiedź serwera: ") + reply;
    return text;
}

bool endedWithoutAnswer(CURLcode code)
{
    return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
           code == CURLE_WEIRD_SERVER_REPLY;
}

// The server was never reached: its name (or the proxy's) did not resolve,
// or no connection to it was made.
bool neverConnected(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
           code == CURLE_COULDNT_CONNECT || code == CURLE_PROXY;
}

// The proxy as the operator finds it in the environment: its host and port
// and the variable, never the user or password its value may carry.
QString proxyText(const TSessionTrace& t)
{
    QString value = t.proxy.trimmed();
    if (!value.contains(QLatin1String("://"))) value.prepend(QLatin1String("http://")); // libcurl's default
    const QUrl url(value);
    const int port =
        url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 1080);
    QString host = url.host();
    if (host.isEmpty()) host = value.mid(value.lastIndexOf(QLatin1Char('@')) + 1); // not its login
    return QStringLiteral("%1 (port %2, zmienna środowiskowa %3)")
        .arg(host, QString::number(port), t.proxyVariable);
}

// A connection through a proxy that never reached the mail server: which
// name or which hop failed. Empty when no proxy took part.
QString proxyFailureText(const TSessionTrace& t, CURLcode code, CURL* curl, const QString& at)
{
    if (t.proxy.isEmpty() && code != CURLE_PROXY) return {};
    const QString proxy =
        t.proxy.isEmpty() ? QStringLiteral("(proxy)") : QStringLiteral("(proxy) ") + proxyText(t);
    long connectCode = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (!t.proxyReply.isEmpty() && !t.tunnelMade)
        return QStringLiteral(
                   "Serwer pośredniczący %1 odmówił połączenia z serwerem poczty %2: %3. Logowania "
                   "nie próbowano.")
            .arg(proxy, at, t.proxyReply);
    if (!t.proxy.isEmpty() && !t.tunnelMade && (code == CURLE_OPERATION_TIMEDOUT || endedWithoutAnswer(code)))
        return QStringLiteral("Serwer pośredniczący %1 przyjął połączenie, ale %2, zanim połączył się z "
                              "serwerem poczty %3. Do serwera poczty nie dotarto. Logowania nie próbowano.")
            .arg(proxy,
                 code == CURLE_OPERATION_TIMEDOUT ? QStringLiteral("nie odpowiedział w wyznaczonym czasie")
                                                  : QStringLiteral("zamknął je"),
                 at);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        // Through a proxy only the proxy's own name is looked up before it
        // answers: the mail server's is the proxy's (socks5h) or comes after
        // it as CURLE_PROXY (socks5). libcurl says "host" for a SOCKS proxy's.
        return QStringLiteral("Nie można ustalić adresu serwera pośredniczącego %1: sprawdź jego nazwę. Do "
                              "serwera poczty %2 nie dotarto, jego nazwy nie sprawdzano. Logowania nie "
                              "próbowano.")
            .arg(proxy, at);
    case CURLE_COULDNT_CONNECT:
        if (connectCode != 0) break; // the proxy answered; it was the way on that failed
        return QStringLiteral(
                   "Nie udało się połączyć z serwerem pośredniczącym %1: nie odpowiada lub odrzuca "
                   "połączenie (sprawdź jego adres, port i czy działa). Do serwera poczty %2 nie "
                   "dotarto. Logowania nie próbowano.")
            .arg(proxy, at);
    case CURLE_PROXY: {
        long reason = CURLPX_OK;
        curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &reason);
        if (reason == CURLPX_RESOLVE_HOST)
            // socks5: the mail server's name is looked up here, before the proxy is asked.
            return QStringLiteral("Nie można ustalić adresu serwera poczty %2 (sprawdź nazwę serwera, "
                                  "PocztaOrlixSerwer, i połączenie z siecią); połączenie miało iść przez "
                                  "serwer pośredniczący %1. Logowania nie próbowano.")
                .arg(proxy, at);
        QString text =
            QStringLiteral("Serwer pośredniczący %1 nie połączył się z serwerem poczty %2: %3.")
                .arg(proxy, at, reason != CURLPX_OK ? CurlProxyErrorText(int(reason)) : CurlErrorText(code));
        if (reason == CURLPX_REPLY_HOST_UNREACHABLE || reason == CURLPX_REPLY_GENERAL_SERVER_FAILURE ||
            reason == CURLPX_REPLY_NETWORK_UNREACHABLE)
            text += QStringLiteral(" Sprawdź nazwę serwera poczty (PocztaOrlixSerwer) i czy serwer "
                                   "pośredniczący może go osiągnąć.");
        return text + QStringLiteral(" Logowania nie próbowano.");
    }
    default:
        break;
    }
    return QStringLiteral("Nie udało się połączyć z serwerem poczty %2 przez serwer pośredniczący %1: %3. "
                          "Logowania nie próbowano.")
        .arg(proxy, at, CurlErrorText(code));
}

// Where in the session the connection ended, as the operator reads it.
QString stageText(const TSessionTrace& t)
{
    if (t.dataStarted) return QStringLiteral("w trakcie wysyłania treści wiadomości");
    const QByteArray& c = t.lastCommand;
    if (c.isEmpty()) return QStringLiteral("przed powitaniem serwera");
    if (c == "EHLO" || c == "HELO") return QStringLiteral("po przywitaniu (%1)").arg(QLatin1String(c));
    if (c == "STARTTLS") return QStringLiteral("przy przejściu na szyfrowanie (STARTTLS)");
    if (c == "AUTH") return QStringLiteral("przy logowaniu (AUTH)");
    if (c == "MAIL FROM") return QStringLiteral("po podaniu nadawcy (MAIL FROM)");
    if (c == "RCPT TO") return QStringLiteral("po podaniu adresata (RCPT TO)");
    if (c == "DATA") return QStringLiteral("po poleceniu DATA, przed treścią wiadomości");
    return QStringLiteral("po poleceniu %1").arg(QLatin1String(c));
}

// A session that ended without a refusal: the stage and the transport's
// reason, never the server's last reply, which was a success.
QString endedText(const TSessionTrace& t, CURLcode code)
{
    const QString how = endedWithoutAnswer(code)
                            ? QStringLiteral("zostało zerwane")
                            : QStringLiteral("zostało przerwane (%1)").arg(CurlErrorText(code));
    return QStringLiteral("Połączenie z serwerem poczty %1 %2, zanim serwer przyjął wiadomość: wiadomości "
                          "nie wysłano.")
        .arg(how, stageText(t));
}

bool serverGone(const TSessionTrace& t, CURLcode code)
{
    if (t.abortedUnauthenticated) return false;
    if (!t.awaitingReply && t.lastCode >= 400 && t.lastCode != 421) return false;
    return endedWithoutAnswer(code);
}

} // namespace

struct TSmtpSession::TState
{
    TSmtpAccount account;
    TPinnedCertificates pins;
    QString pinsError;
    CURL* curl = nullptr;
    TSessionTrace trace;
    QByteArray url, user, password, from;
    curl_slist* rcpt = nullptr;
    bool connectionOpen = false; // the last transfer ended well and kept its connection
    bool fresh = false;          // the next transfer must not take the kept connection
    bool reused = false;         // the last transfer went over a kept connection
    long connects = 0;           // connections the last transfer made (a timed-out connect makes none)

    CURLcode Perform(const QByteArray* message, const QByteArray* sevenBit = nullptr)
    {
        trace.StartTransfer(message, sevenBit);
        pins.seen.clear();
        pins.refused = false;
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
        fresh = false;
        const CURLcode code = curl_easy_perform(curl);
        connects = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
        reused = connects == 0;
        // libcurl closes the connection of a failed transfer.
        connectionOpen = code == CURLE_OK;
        return code;
    }
    // A new envelope on the kept connection.
    CURLcode Reset()
    {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "RSET");
        const CURLcode code = Perform(nullptr);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        return code;
    }
    TSmtpResult Outcome(CURLcode code) const;
};

TSmtpSession::TSmtpSession(const TSmtpAccount& account) : d(std::make_unique<TState>())
{
    initCurlOnce();
    d->account = account;
    d->pinsError = loadPins(account.trustedCertificate, d->pins);
    if (!d->pinsError.isEmpty()) return;
    d->curl = curl_easy_init();
    if (!d->curl) return;
    CURL* curl = d->curl;
    d->trace.curl = curl;
    d->url = smtpUrl(account);
    d->user = account.user.toUtf8();
    d->password = account.password.toUtf8();

    curl_easy_setopt(curl, CURLOPT_URL, d->url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // One connection at a time: a replaced one is closed, not kept aside.
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 1L);
    if (!d->user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, d->user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, d->password.constData());
    }
    // Without implicit TLS the session moves to TLS with STARTTLS before any
    // AUTH; a login never goes to a server that does not offer it.
    const bool login = !d->user.isEmpty();
    d->trace.loginRequired = login;
    if (!account.implicitTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // A certificate the account names is trusted for whatever name the
    // office server is reached by (often its address).
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, d->pins.active ? 0L : 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, setUpTls);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &d->pins);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &d->trace);
    // The answer to RSET would otherwise go to standard output.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardCallback);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &d->trace);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(SmtpConnectTimeoutMs));
    // A stalled server: give up after a minute without progress.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
}

TSmtpSession::~TSmtpSession()
{
    // libcurl ends a kept connection with QUIT.
    if (d->curl) curl_easy_cleanup(d->curl);
    curl_slist_free_all(d->rcpt);
}

const TSmtpAccount& TSmtpSession::Account() const
{
    return d->account;
}

TSmtpResult TSmtpSession::Send(const QString& mailFrom, const QString& recipient, const QByteArray& message,
                               const QByteArray& without8BitMime)
{
    TSmtpResult result;
    // An address with a line break would add its own SMTP command (another
    // RCPT TO); one starting with "-" reads as an option to mail tools.
    for (const QString& address : {mailFrom, recipient})
        if (!IsSafeMailAddress(address)) {
            result.outcome = TSmtpOutcome::Insecure;
            result.lastReply = UnsafeMailAddressText(address);
            return result;
        }
    if (!d->pinsError.isEmpty()) {
        result.outcome = TSmtpOutcome::Insecure;
        result.lastReply = d->pinsError;
        return result;
    }
    if (!d->curl) {
        result.lastReply = QStringLiteral("curl_easy_init");
        return result;
    }
    CURL* curl = d->curl;
    // Before this message's envelope: a kept connection is reset, and one the
    // server has dropped is replaced. A failure on a new connection (the
    // login, the certificate) is this message's outcome.
    if (d->connectionOpen) {
        const CURLcode code = d->Reset();
        if (code != CURLE_OK && !d->reused) return d->Outcome(code);
        if (code != CURLE_OK) d->fresh = true;
    }
    d->from = '<' + mailFrom.toUtf8() + '>';
    curl_slist_free_all(d->rcpt);
    d->rcpt = curl_slist_append(nullptr, ('<' + recipient.toUtf8() + '>').constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, d->from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, d->rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Which form goes out is known only after EHLO: the size is left unsaid then.
    const QByteArray* sevenBit = without8BitMime.isEmpty() ? nullptr : &without8BitMime;
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, sevenBit ? curl_off_t(-1) : curl_off_t(message.size()));
    CURLcode code = d->Perform(&message, sevenBit);
    // The server dropped the kept connection before it had the whole
    // message: once more on a new connection. After the whole message the
    // server may have kept it, and a second copy would be a duplicate.
    if (code != CURLE_OK && d->reused && !d->trace.bodyComplete && serverGone(d->trace, code)) {
        d->fresh = true;
        code = d->Perform(&message, sevenBit);
    }
    return d->Outcome(code);
}

TSmtpResult TSmtpSession::TState::Outcome(CURLcode code) const
{
    TSmtpResult result;
    if (code == CURLE_USE_SSL_FAILED && trace.lastCommand == "STARTTLS" && !trace.refusal.isEmpty()) {
        result.outcome = TSmtpOutcome::Insecure;
        result.lastReply = QStringLiteral("Serwer poczty odmówił szyfrowania (STARTTLS): %1. Połączenie "
                                          "przerwano, hasło nie zostało wysłane.")
                               .arg(trace.refusal);
    } else if (code == CURLE_USE_SSL_FAILED) {
        result.outcome = TSmtpOutcome::Insecure;
        result.lastReply =
            QStringLiteral("Serwer poczty nie oferuje szyfrowania (SSL ani STARTTLS): połączenie "
                           "przerwano, hasło nie zostało wysłane. Włącz SSL w ustawieniach "
                           "poczty lub użyj serwera z szyfrowaniem. Jeśli to serwer biura, który "
                           "przyjmuje pocztę bez logowania, usuń użytkownika (PocztaOrlixUser) w "
                           "ustawieniach poczty.");
    } else if (pins.refused || code == CURLE_PEER_FAILED_VERIFICATION) {
        result.outcome = TSmtpOutcome::Insecure;
        result.lastReply = certificateRefusedText(pins, CurlErrorText(code));
    } else if (code == CURLE_OK) {
        result.outcome = TSmtpOutcome::Sent;
        result.lastReply = trace.lastReply;
    } else if (trace.bodyComplete && trace.refusal.isEmpty()) {
        // After the whole message no answer, or one cut short ("250-" and no
        // last line): the server may keep it.
        result.outcome = TSmtpOutcome::ConnectionLost;
        result.lastReply = QStringLiteral("Połączenie z serwerem poczty zostało zerwane po wysłaniu "
                                          "wiadomości, zanim serwer potwierdził jej przyjęcie: wiadomość "
                                          "mogła nie dotrzeć.");
    } else if (trace.lastReply.isEmpty() && trace.lastCommand.isEmpty() &&
               (neverConnected(code) || code == CURLE_OPERATION_TIMEDOUT || endedWithoutAnswer(code) ||
                code == CURLE_SSL_CONNECT_ERROR)) {
        // The server never said a word: no login was tried, the setting to
        // check is its address or port. A timeout alone does not tell a
        // connection never made from a server that took it and kept silent
        // (another service on the port, one that expects TLS first): the
        // connection made does.
        result.outcome = TSmtpOutcome::Unreachable;
        const QString at = QStringLiteral("%1 (port %2)").arg(account.server.trimmed()).arg(account.port);
        // SSL to a server that greets in plain text (or whose TLS is not
        // ours) fails in the handshake: the server spoke, but not SMTP over TLS.
        const QString how = code == CURLE_OPERATION_TIMEDOUT
                                ? QStringLiteral("nie przywitał się w wyznaczonym czasie")
                            : code == CURLE_SSL_CONNECT_ERROR
                                ? QStringLiteral("nie nawiązał połączenia szyfrowanego (SSL/TLS)")
                                : QStringLiteral("zamknął je bez powitania");
        const QString viaProxy = proxyFailureText(trace, code, curl, at);
        // Through a proxy the connection made is the proxy's until it gives the way on.
        if (!viaProxy.isEmpty() && (neverConnected(code) || connects == 0 || !trace.tunnelMade))
            result.lastReply = viaProxy;
        else if (neverConnected(code) || connects == 0)
            result.lastReply =
                QStringLiteral("Nie udało się połączyć z serwerem poczty %1: %2. Logowania nie próbowano.")
                    .arg(at, CurlErrorText(code));
        else
            result.lastReply =
                QStringLiteral(
                    "Serwer poczty %1 przyjął połączenie, ale %2: logowania nie próbowano. Sprawdź "
                    "serwer, port i SSL (PocztaOrlixSerwer, PocztaOrlixPort, PocztaOrlixSSL) w "
                    "ustawieniach poczty.")
                    .arg(at, how);
    } else if (trace.lastCommand.isEmpty() && !trace.refusal.isEmpty()) {
        // Refused before any command: the greeting itself (421, 554), a
        // server that takes no mail from us now. No login was tried.
        result.outcome = TSmtpOutcome::ServerRefused;
        result.lastReply =
            QStringLiteral("Serwer poczty %1 (port %2) odmówił obsługi połączenia: %3. Logowania "
                           "nie próbowano.")
                .arg(account.server.trimmed(), QString::number(account.port), trace.refusal);
    } else if (!trace.mailFromSent) {
        result.outcome = TSmtpOutcome::LoginFailed;
        // The server's own refusal where it gave one; else where the session
        // ended, or libcurl's reason (in Polish) when no server ever answered.
        result.lastReply = !trace.refusal.isEmpty()                                 ? trace.refusal
                           : trace.lastReply.isEmpty() && !endedWithoutAnswer(code) ? CurlErrorText(code)
                                                                                    : endedText(trace, code);
    } else if (trace.abortedUnauthenticated || (trace.loginRequired && !trace.loggedInOn)) {
        // Either stopped at DATA by us, or the server refused the unauthenticated
        // envelope: both are a session that never logged in.
        result.outcome = TSmtpOutcome::NotAuthenticated;
        result.lastReply = notLoggedInText(trace, account);
    } else if (!trace.loginRequired && trace.refusal.startsWith(QLatin1String("530"))) {
        result.outcome = TSmtpOutcome::NotAuthenticated;
        result.lastReply =
            QStringLiteral("Serwer poczty %1 przyjmuje pocztę tylko po zalogowaniu (%2): wiadomości nie "
                           "wysłano. Wpisz użytkownika (PocztaOrlixUser) i hasło (PocztaOrlixHaslo) w "
                           "ustawieniach poczty.")
                .arg(account.server, trace.refusal);
    } else if (trace.refusal.isEmpty()) {
        // No refusal: the connection ended or stalled with the message not taken.
        result.outcome = TSmtpOutcome::Interrupted;
        result.lastReply = endedText(trace, code);
    } else {
        result.outcome = TSmtpOutcome::Refused;
        result.lastReply = trace.refusal;
    }
    return result;
}

TSmtpResult SmtpSendMessage(const TSmtpAccount& account, const QString& mailFrom, const QString& recipient,
                            const QByteArray& message, const QByteArray& without8BitMime)
{
    TSmtpSession session(account);
    return session.Send(mailFrom, recipient, message, without8BitMime);
}
