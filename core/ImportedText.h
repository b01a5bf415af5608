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

// Bytes no text file of ours holds: a UTF-16 file (by its mark, or ASCII
// with a NUL every other byte) or a NUL, and the line it is on (from 1; CR
// LF, a lone CR or a lone LF end a line). Reading such a file up to its first
// NUL, or as one-byte text, would take half a file for the whole.
struct TForeignBytes
{
    bool utf16 = false;
    qsizetype nulLine = 0; // 0: no NUL
    bool Found() const { return utf16 || nulLine > 0; }
};
TForeignBytes FindForeignBytes(const QByteArray& bytes);
