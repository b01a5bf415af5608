#pragma once
// Registrable domains by the Public Suffix List (libpsl with Debian's
// "publicsuffix" data), so "kasyno.com.pl" is not cut to the suffix "com.pl".
#include <QString>

// The public suffix of the name plus one label, lower case: "www.kasyno.pl"
// -> "kasyno.pl", "kasyno.com.pl" -> "kasyno.com.pl". A name that is itself a
// public suffix, or has no registrable part, comes back lower case as it is.
QString RegistrableDomain(const QString& name);
