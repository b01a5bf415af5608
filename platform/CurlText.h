#pragma once
// libcurl's failures in the operator's words. Every network client (mail,
// HTTP downloads, KSeF, the company register) says why a transfer failed
// through this one table, so no English text of the library reaches a
// Polish message.
#include <QString>

// The reason of a libcurl result code (a CURLcode); an unknown code is named
// by its number.
QString CurlErrorText(int code);

// Why a SOCKS proxy did not give the connection (a CURLproxycode, what
// CURLINFO_PROXY_ERROR says after CURLE_PROXY); empty for CURLPX_OK.
QString CurlProxyErrorText(int proxyCode);
