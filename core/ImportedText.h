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

// The same choice made strictly, for a file whose text goes into the
// database: UTF-8 with or without its mark, or code page 1250, and a byte
// that is a character in neither refuses the whole file naming its line.
// A file whose UTF-8 letters outnumber its broken sequences is damaged UTF-8
// (a cut or a stray byte), not code page 1250: refused, not read as "Ĺ‚".
struct TImportedText
{
    QString Text;
    QString Reason;     // Polish, "wiersz 3: ..."; empty when read
    QString Why;        // the reason without its line
    qsizetype Line = 0; // where the refused bytes are (from 1)
    bool Ok() const { return Reason.isEmpty(); }
};
TImportedText ReadImportedFile(const QByteArray& bytes);

// The encoding of a file of one kind of text that is read whatever its
// bytes (a bank statement): UTF-8 as ReadImportedFile takes it (by its mark,
// or valid UTF-8 holding a letter of it), else one byte a character:
// ISO-8859-2 when it holds that code's ą, ś, ź (or capitals) and nothing of
// code page 1250 that ISO-8859-2 lacks, else code page 1250.
enum class TTextEncoding
{
    Cp1250,
    Iso88592,
    Utf8
};
TTextEncoding ImportedFileEncoding(const QByteArray& bytes);
// As ReadImportedFile, kept to code page 1250 as DecodeWebText keeps the text
// ("&#039;" an apostrophe, runs of seven blanks shrunk), but a character that
// code page lacks refuses the file naming its line instead of going missing.
TImportedText ReadImportedWebFile(const QByteArray& bytes);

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
