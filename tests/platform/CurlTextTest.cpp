// Every failure libcurl can end a mail, HTTP(S) or KSeF transfer with is
// told in Polish: no bare number, no English text of the library.
#include "platform/CurlText.h"

#include <QRegularExpression>
#include <QSet>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// Codes our transfers never end with (SMTP, SMTPS, HTTP, HTTPS, through a
// proxy or not): other protocols, options we never set, codes no longer used.
// They keep the numbered fallback.
const QSet<int> notOurs{
    CURLE_FTP_ACCEPT_FAILED,
    CURLE_FTP_WEIRD_PASS_REPLY,
    CURLE_FTP_ACCEPT_TIMEOUT,
    CURLE_FTP_WEIRD_PASV_REPLY,
    CURLE_FTP_WEIRD_227_FORMAT,
    CURLE_FTP_CANT_GET_HOST,
    CURLE_FTP_COULDNT_SET_TYPE,
    CURLE_FTP_COULDNT_RETR_FILE,
    CURLE_OBSOLETE20,
    CURLE_QUOTE_ERROR,
    CURLE_OBSOLETE24,
    CURLE_OBSOLETE29,
    CURLE_FTP_PORT_FAILED,
    CURLE_FTP_COULDNT_USE_REST,
    CURLE_OBSOLETE32,
    CURLE_RANGE_ERROR,
    CURLE_BAD_DOWNLOAD_RESUME,
    CURLE_FILE_COULDNT_READ_FILE,
    CURLE_LDAP_CANNOT_BIND,
    CURLE_LDAP_SEARCH_FAILED,
    CURLE_OBSOLETE40,
    CURLE_FUNCTION_NOT_FOUND,
    CURLE_OBSOLETE44,
    CURLE_INTERFACE_FAILED,
    CURLE_OBSOLETE46,
    CURLE_UNKNOWN_OPTION,
    CURLE_SETOPT_OPTION_SYNTAX,
    CURLE_OBSOLETE50,
    CURLE_OBSOLETE51,
    CURLE_SSL_ENGINE_NOTFOUND,
    CURLE_SSL_ENGINE_SETFAILED,
    CURLE_OBSOLETE57,
    CURLE_OBSOLETE62,
    CURLE_SSL_ENGINE_INITFAILED,
    CURLE_TFTP_NOTFOUND,
    CURLE_TFTP_PERM,
    CURLE_REMOTE_DISK_FULL,
    CURLE_TFTP_ILLEGAL,
    CURLE_TFTP_UNKNOWNID,
    CURLE_REMOTE_FILE_EXISTS,
    CURLE_TFTP_NOSUCHUSER,
    CURLE_OBSOLETE75,
    CURLE_OBSOLETE76,
    CURLE_REMOTE_FILE_NOT_FOUND,
    CURLE_SSH,
    CURLE_SSL_SHUTDOWN_FAILED,
    CURLE_AGAIN,
    CURLE_SSL_CRL_BADFILE,
    CURLE_SSL_ISSUER_ERROR,
    CURLE_FTP_PRET_FAILED,
    CURLE_RTSP_CSEQ_ERROR,
    CURLE_RTSP_SESSION_ERROR,
    CURLE_FTP_BAD_FILE_LIST,
    CURLE_CHUNK_FAILED,
    CURLE_NO_CONNECTION_AVAILABLE,
    CURLE_SSL_PINNEDPUBKEYNOTMATCH,
    CURLE_SSL_INVALIDCERTSTATUS,
    CURLE_HTTP3,
    CURLE_QUIC_CONNECT_ERROR,
};

const QString fallback = QStringLiteral("błąd połączenia numer");

} // namespace

// Walks the whole enum of the installed libcurl: a code added by a newer
// library that our transfers can meet fails here until it has its text.
TEST(CurlText, EveryCodeOurTransfersCanEndWithHasItsOwnText)
{
    EXPECT_TRUE(CurlErrorText(CURLE_OK).isEmpty());
    for (int code = 1; code < CURL_LAST; ++code) {
        SCOPED_TRACE(code);
        const QString text = CurlErrorText(code);
        ASSERT_FALSE(text.isEmpty());
        if (notOurs.contains(code)) {
            EXPECT_EQ(text, QStringLiteral("%1 %2").arg(fallback).arg(code));
            continue;
        }
        EXPECT_FALSE(text.contains(fallback)) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::number(code))) << text.toStdString();
    }
}

// A SOCKS proxy's own answer, each in words; the ones that mean the target's
// name or host was not reached say so, and differ from a handshake failure.
TEST(CurlText, EveryProxyReasonHasItsOwnText)
{
    EXPECT_TRUE(CurlProxyErrorText(CURLPX_OK).isEmpty());
    for (int code = 1; code < CURLPX_LAST; ++code) {
        SCOPED_TRACE(code);
        const QString text = CurlProxyErrorText(code);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(QStringLiteral("numer"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d")))) << text.toStdString();
    }
    struct TCase
    {
        int code;
        const char* says;
    };
    const TCase cases[] = {
        {CURLPX_REPLY_HOST_UNREACHABLE, "nie ustalił adresu serwera docelowego"},
        {CURLPX_REPLY_GENERAL_SERVER_FAILURE, "błąd ogólny"},
        {CURLPX_RESOLVE_HOST, "nie można ustalić adresu serwera docelowego"},
        {CURLPX_REPLY_CONNECTION_REFUSED, "serwer docelowy odrzucił połączenie"},
        {CURLPX_USER_REJECTED, "odrzucił użytkownika lub hasło"},
    };
    for (const TCase& c : cases)
        EXPECT_TRUE(CurlProxyErrorText(c.code).contains(QString::fromUtf8(c.says)))
            << c.code << ": " << CurlProxyErrorText(c.code).toStdString();
    EXPECT_NE(CurlProxyErrorText(CURLPX_REPLY_HOST_UNREACHABLE),
              CurlProxyErrorText(CURLPX_REPLY_GENERAL_SERVER_FAILURE));
}
