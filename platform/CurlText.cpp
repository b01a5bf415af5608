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
    default:
        return QStringLiteral("błąd połączenia numer %1").arg(code);
    }
}
