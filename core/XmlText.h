#pragma once
// The characters an XML 1.0 file may hold. One control character in a pasted
// name (a vertical tab, a form feed) makes the whole file unreadable, so every
// XML writer passes its texts through here.
#include <QString>

// Text without C0 control characters other than tab, line feed and carriage
// return, without U+FFFE and U+FFFF and without unpaired surrogates.
QString XmlCharactersOnly(const QString& text);
