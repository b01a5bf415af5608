#include "platform/CurlText.h"

#include <curl/curl.h>

QString CurlErrorText(int code)
{
    switch (CURLcode(code)) {
    case CURLE_OK:
        return QString();
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("nieobsługiwany rodzaj adresu (protokół)");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("nieprawidłowy adres serwera");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("nie można ustalić adresu serwera pośredniczącego (proxy)");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("nie można ustalić adresu serwera (sprawdź nazwę serwera i połączenie z "
                              "siecią)");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("nie można połączyć się z serwerem: serwer nie odpowiada lub odrzuca "
                              "połączenie (sprawdź adres, port i czy usługa jest włączona)");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("serwer nie odpowiedział w wyznaczonym czasie");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("serwer odrzucił login lub hasło");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("serwer odmówił dostępu");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("połączenie zostało przerwane w trakcie przesyłania");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("serwer zamknął połączenie bez odpowiedzi");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("serwer odpowiedział niezgodnie z protokołem");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("serwer nie oferuje szyfrowania (SSL/TLS)");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("nie udało się nawiązać połączenia szyfrowanego (SSL/TLS)");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("certyfikat serwera nie został uznany za zaufany");
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("nie można odczytać pliku certyfikatu");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("zbyt wiele przekierowań");
    case CURLE_HTTP_RETURNED_ERROR:
        return QStringLiteral("serwer zwrócił błąd");
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("plik jest większy niż dozwolony");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("przerwano na życzenie");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("brak pamięci");
    case CURLE_FAILED_INIT:
        return QStringLiteral("nie udało się przygotować połączenia");
    case CURLE_PROXY:
        return QStringLiteral("serwer pośredniczący (proxy) odrzucił połączenie lub nie połączył się z "
                              "serwerem docelowym");
    case CURLE_NOT_BUILT_IN:
        return QStringLiteral("biblioteka połączeń (curl) nie obsługuje tej funkcji (np. rodzaju serwera "
                              "pośredniczącego)");
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("błąd protokołu HTTP/2 w połączeniu z serwerem");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("nie udało się zapisać odebranych danych");
    case CURLE_READ_ERROR:
        return QStringLiteral("nie udało się odczytać danych do wysłania");
    case CURLE_HTTP_POST_ERROR:
    case CURLE_SEND_FAIL_REWIND:
        return QStringLiteral("nie udało się ponownie wysłać danych do serwera");
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_RECURSIVE_API_CALL:
        return QStringLiteral("błąd wewnętrzny programu w obsłudze połączenia");
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("serwer przysłał dane w nieprawidłowym kodowaniu");
    case CURLE_SSL_CIPHER:
        return QStringLiteral("serwer nie obsługuje żadnego z dozwolonych szyfrów (SSL/TLS)");
    case CURLE_SSL_CLIENTCERT:
        return QStringLiteral("serwer wymaga certyfikatu klienta (SSL/TLS)");
    case CURLE_AUTH_ERROR:
        return QStringLiteral("nie udało się przygotować logowania do serwera");
    case CURLE_UNRECOVERABLE_POLL:
        return QStringLiteral("błąd systemu w oczekiwaniu na dane z sieci");
    default:
        return QStringLiteral("błąd połączenia numer %1").arg(code);
    }
}

QString CurlProxyErrorText(int proxyCode)
{
    switch (CURLproxycode(proxyCode)) {
    case CURLPX_OK:
        return QString();
    case CURLPX_RESOLVE_HOST:
        return QStringLiteral(
            "nie można ustalić adresu serwera docelowego (sprawdź nazwę serwera i połączenie "
            "z siecią)");
    case CURLPX_REPLY_HOST_UNREACHABLE:
        return QStringLiteral("serwer pośredniczący nie ustalił adresu serwera docelowego lub nie może się z "
                              "nim połączyć");
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        return QStringLiteral("serwer pośredniczący zgłosił błąd ogólny (zwykle: nie ustalił adresu serwera "
                              "docelowego lub nie połączył się z nim)");
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
        return QStringLiteral("sieć serwera docelowego jest nieosiągalna dla serwera pośredniczącego");
    case CURLPX_REPLY_CONNECTION_REFUSED:
        return QStringLiteral("serwer docelowy odrzucił połączenie od serwera pośredniczącego");
    case CURLPX_REPLY_NOT_ALLOWED:
    case CURLPX_REQUEST_FAILED:
    case CURLPX_IDENTD:
    case CURLPX_IDENTD_DIFFER:
        return QStringLiteral("serwer pośredniczący nie zezwolił na połączenie z serwerem docelowym");
    case CURLPX_REPLY_TTL_EXPIRED:
        return QStringLiteral("serwer docelowy nie odpowiedział serwerowi pośredniczącemu w wyznaczonym "
                              "czasie");
    case CURLPX_REPLY_COMMAND_NOT_SUPPORTED:
    case CURLPX_REPLY_ADDRESS_TYPE_NOT_SUPPORTED:
        return QStringLiteral("serwer pośredniczący nie obsługuje takiego połączenia");
    case CURLPX_NO_AUTH:
        return QStringLiteral("serwer pośredniczący nie przyjmuje żadnego z oferowanych sposobów logowania");
    case CURLPX_USER_REJECTED:
        return QStringLiteral("serwer pośredniczący odrzucił użytkownika lub hasło");
    case CURLPX_GSSAPI:
    case CURLPX_GSSAPI_PERMSG:
    case CURLPX_GSSAPI_PROTECTION:
        return QStringLiteral("logowanie do serwera pośredniczącego (GSSAPI) nie powiodło się");
    case CURLPX_LONG_HOSTNAME:
        return QStringLiteral("nazwa serwera docelowego jest za długa dla serwera pośredniczącego");
    case CURLPX_LONG_USER:
    case CURLPX_LONG_PASSWD:
        return QStringLiteral("użytkownik lub hasło serwera pośredniczącego są za długie");
    case CURLPX_BAD_VERSION:
    case CURLPX_BAD_ADDRESS_TYPE:
    case CURLPX_REPLY_UNASSIGNED:
        return QStringLiteral("serwer pośredniczący odpowiedział niezgodnie z protokołem SOCKS");
    case CURLPX_CLOSED:
    case CURLPX_RECV_ADDRESS:
    case CURLPX_RECV_AUTH:
    case CURLPX_RECV_CONNECT:
    case CURLPX_RECV_REQACK:
    case CURLPX_SEND_AUTH:
    case CURLPX_SEND_CONNECT:
    case CURLPX_SEND_REQUEST:
        return QStringLiteral("połączenie z serwerem pośredniczącym zostało przerwane w trakcie uzgadniania");
    case CURLPX_UNKNOWN_FAIL:
    case CURLPX_UNKNOWN_MODE:
        return QStringLiteral("nie udało się nawiązać połączenia przez serwer pośredniczący");
    default:
        return QStringLiteral("błąd serwera pośredniczącego numer %1").arg(proxyCode);
    }
}
