#pragma once
// Text of a file another program may have written: operators and old
// installations hand over files in code page 1250 or in UTF-8.
#include <QByteArray>
#include <QString>

// UTF-8 when the file starts with the UTF-8 mark or is valid UTF-8, code page
// 1250 otherwise (the mark itself is left out). ImportedFileUtf8 gives the
// same text as UTF-8 bytes.
QString ImportedFileText(const QByteArray& bytes);
QByteArray ImportedFileUtf8(const QByteArray& bytes);
