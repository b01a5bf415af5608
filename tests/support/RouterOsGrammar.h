#pragma once
#include <QString>

// One RouterOS command line as the console reads it: "/path... command"
// followed by key=value words, where a value is a plain word or a quoted
// text with its escapes, and "[...]" holds another command; the removal
// headers of a full build (":foreach", ":if") only need balanced brackets and
// quotes. Returns what is wrong, empty for a line the router takes.
QString RouterOsGrammar(const QString& line);
// A value word as RouterOS reads it: a quoted text with its escapes undone,
// a plain word as it is.
QString RouterOsValueText(const QString& word);
