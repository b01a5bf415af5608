#pragma once
// Bytes of texts as other programs write them, for files a reader must refuse.
#include <QByteArray>
#include <QString>

// The text in UTF-16 little-endian, with or without its byte-order mark.
inline QByteArray Utf16Bytes(const QString& text, bool withMark)
{
    const QByteArray body(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return withMark ? QByteArray("\xFF\xFE") + body : body;
}
