#include "core/ImportedText.h"

#include "platform/CodePage.h"

#include <QByteArrayView>

QByteArray ImportedFileUtf8(const QByteArray& bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom)) return bytes.mid(bom.size());
    // Text in code page 1250 with Polish letters is practically never valid
    // UTF-8: a lone letter such as "ł" (0xB3) is a continuation byte. Plain
    // ASCII reads the same either way.
    if (QByteArrayView(bytes).isValidUtf8()) return bytes;
    return IconvConvert(Cp1250Charset, "UTF-8", bytes, true);
}

QString ImportedFileText(const QByteArray& bytes)
{
    return QString::fromUtf8(ImportedFileUtf8(bytes));
}

TForeignBytes FindForeignBytes(const QByteArray& bytes)
{
    TForeignBytes f;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        (bytes.size() >= 2 && (bytes.at(0) == '\0') != (bytes.at(1) == '\0'))) {
        f.utf16 = true;
        return f;
    }
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0) return f;
    f.nulLine = 1;
    for (qsizetype i = 0; i < nul; ++i)
        if (bytes.at(i) == '\n' ||
            (bytes.at(i) == '\r' && (i + 1 >= bytes.size() || bytes.at(i + 1) != '\n')))
            ++f.nulLine;
    return f;
}
