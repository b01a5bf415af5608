#include "core/ImportedText.h"

#include "core/Funkcje.h"
#include "platform/CodePage.h"

#include <QByteArrayView>

namespace {

const QByteArray kMark("\xEF\xBB\xBF");

// The line (from 1) of a byte: CR LF, a lone CR or a lone LF end a line.
qsizetype lineOf(const QByteArray& bytes, qsizetype at)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < at; ++i)
        if (bytes.at(i) == '\n' ||
            (bytes.at(i) == '\r' && (i + 1 >= bytes.size() || bytes.at(i + 1) != '\n')))
            ++line;
    return line;
}

// The length of the well-formed UTF-8 sequence of more than one byte at At; 0
// when there is none (a lone or cut sequence, an overlong form, a surrogate).
int utf8Sequence(QByteArrayView b, qsizetype at)
{
    const uchar lead = uchar(b[at]);
    const int n = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
    if (n == 0 || at + n > b.size()) return 0;
    for (int k = 1; k < n; ++k) {
        const uchar c = uchar(b[at + k]);
        uchar low = 0x80, high = 0xBF;
        if (k == 1 && lead == 0xE0) low = 0xA0;
        if (k == 1 && lead == 0xED) high = 0x9F;
        if (k == 1 && lead == 0xF0) low = 0x90;
        if (k == 1 && lead == 0xF4) high = 0x8F;
        if (c < low || c > high) return 0;
    }
    return n;
}

// A two-byte sequence no Polish text in UTF-8 holds, which code page 1250
// makes of a capital letter and the letter after it: "ÓŁ" (0xD3 0xA3) reads
// as the Cyrillic "ӣ", "ĆŚ" or "ĘŻ" as Latin Extended-B or phonetic signs,
// "ŃŚ" or "Ń”" (0xD1 0x8C, 0xD1 0x94) as the Cyrillic "ь" or "є".
bool cp1250Pair(QByteArrayView b, qsizetype at, int n)
{
    if (n != 2) return false;
    const uint c = (uint(uchar(b[at])) & 0x1F) << 6 | (uint(uchar(b[at + 1])) & 0x3F);
    if (c == 0x2C7 || c == 0x2D8 || c == 0x2D9 || c == 0x2DB || c == 0x2DD) return false; // ˇ ˘ ˙ ˛ ˝
    return (c >= 0x180 && c <= 0x2FF) || (c >= 0x440 && c <= 0x47F) || (c >= 0x4C0 && c <= 0x4FF);
}

// Letters of UTF-8 against bytes that are none, and code page 1250 pairs
// that only look like UTF-8: "GÓŁKOWSKI" alone is valid UTF-8 ("GӣKOWSKI").
struct TUtf8Scan
{
    qsizetype letters = 0, pairs = 0, broken = 0, firstBroken = -1;
};

TUtf8Scan scanUtf8(QByteArrayView bytes)
{
    TUtf8Scan s;
    for (qsizetype i = 0; i < bytes.size();) {
        if (uchar(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        if (const int n = utf8Sequence(bytes, i)) {
            ++(cp1250Pair(bytes, i, n) ? s.pairs : s.letters);
            i += n;
            continue;
        }
        if (s.firstBroken < 0) s.firstBroken = i;
        ++s.broken;
        ++i;
    }
    return s;
}

QString hexBytes(QByteArrayView b)
{
    QStringList out;
    for (char c : b)
        out << QStringLiteral("0x") +
                   QString::number(uint(uchar(c)), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

TImportedText refused(const QByteArray& bytes, qsizetype at, const QString& why)
{
    TImportedText r;
    r.Line = lineOf(bytes, at);
    r.Why = why;
    r.Reason = QStringLiteral("wiersz %1: %2").arg(r.Line).arg(why);
    return r;
}

} // namespace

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

TImportedText ReadImportedFile(const QByteArray& file)
{
    const bool marked = file.startsWith(kMark);
    const QByteArray bytes = marked ? file.mid(kMark.size()) : file;
    // A UTF-16 mark is no letter of code page 1250 ("˙ţ"): without a NUL in
    // it (no Latin letter), such a file would read as one-byte rubbish.
    if (!marked && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")))
        return refused(bytes, 0,
                       QStringLiteral("plik jest zapisany w UTF-16; zapisz go w UTF-8 albo w stronie "
                                      "kodowej Windows-1250"));
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return refused(bytes, nul, QStringLiteral("znak NUL, którego plik tekstowy nie zawiera"));
    const auto [letters, pairs, broken, firstBroken] = scanUtf8(bytes);
    if (broken == 0 && (marked || letters > 0 || pairs == 0))
        return {QString::fromUtf8(bytes), QString(), QString(), 0};
    if (broken > 0 && (marked || letters > broken)) {
        qsizetype end = firstBroken + 1;
        while (end < bytes.size() && end - firstBroken < 4 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            ++end;
        return refused(bytes, firstBroken,
                       QStringLiteral("bajty %1 nie są znakiem UTF-8, w którym zapisano resztę pliku "
                                      "(plik uszkodzony lub ucięty)")
                           .arg(hexBytes(QByteArrayView(bytes).sliced(firstBroken, end - firstBroken))));
    }
    // Code page 1250 leaves five bytes without a character.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes.at(i));
        if (c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98)
            return refused(bytes, i,
                           QStringLiteral("bajt %1 nie jest znakiem ani w UTF-8, ani w stronie kodowej "
                                          "Windows-1250")
                               .arg(hexBytes(QByteArrayView(bytes).sliced(i, 1))));
    }
    return {QString::fromUtf8(IconvConvert(Cp1250Charset, "UTF-8", bytes, false)), QString(), QString(), 0};
}

TTextEncoding ImportedFileEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith(kMark)) return TTextEncoding::Utf8;
    const TUtf8Scan scan = scanUtf8(bytes);
    if (scan.broken == 0 && scan.letters > 0) return TTextEncoding::Utf8;
    // The letters ą, ś, ź, Ą, Ś, Ź are where the two one-byte codes differ:
    // in code page 1250 ISO's bytes of them are "±", "¶", "Ľ", "ˇ", "¦", "¬",
    // while that page's own bytes of them (and its quotes, dashes and the
    // euro sign) are no letters of ISO-8859-2. ISO-8859-2 is taken only when
    // its letters outnumber that page's: "Ľ" is a Slovak letter of code page
    // 1250 too, so a lone ISO "ź" does not decide, and a wrong guess stays
    // the letters of the other code, not lost ones.
    int latin2 = 0;
    int cp1250 = 0;
    int latin2Z = 0;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if (b >= 0x80 && b <= 0x9F) return TTextEncoding::Cp1250;
        if (b == 0xA1 || b == 0xA6 || b == 0xAC || b == 0xB1 || b == 0xB6) ++latin2;
        if (b == 0xBC) ++latin2Z;
        if (b == 0xA5 || b == 0xB9) ++cp1250;
    }
    if (latin2 > 0) latin2 += latin2Z;
    return latin2 > cp1250 ? TTextEncoding::Iso88592 : TTextEncoding::Cp1250;
}

TImportedText ReadImportedWebFile(const QByteArray& bytes)
{
    TImportedText r = ReadImportedFile(bytes);
    if (!r.Ok()) return r;
    if (const qsizetype at = Cp1250Misfit(r.Text); at >= 0) {
        const QByteArray utf8 = r.Text.left(at).toUtf8();
        const bool pair = r.Text.at(at).isHighSurrogate() && at + 1 < r.Text.size();
        const QString c = r.Text.mid(at, pair ? 2 : 1);
        return refused(
            utf8, utf8.size(),
            QStringLiteral("znak „%1” (U+%2) nie istnieje w stronie kodowej Windows-1250, do której "
                           "sprowadzany jest tekst tego pliku")
                .arg(c,
                     QStringLiteral("%1").arg(uint(c.toUcs4().value(0)), 4, 16, QLatin1Char('0')).toUpper()));
    }
    r.Text = TidyWebText(r.Text);
    return r;
}
