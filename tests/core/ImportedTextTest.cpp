// Files from outside read strictly: UTF-8 with or without its mark, or code
// page 1250, as written; a byte that is a character in neither, damaged
// UTF-8 and (for a file kept to code page 1250) a character that code page
// lacks refuse the whole file naming the line, never go missing.
#include "core/ImportedText.h"

#include <gtest/gtest.h>

namespace {

const struct
{
    const char* rule;
    bool web; // ReadImportedWebFile, else ReadImportedFile
    QByteArray bytes;
    const char* text; // UTF-8 read; nullptr: refused
    qsizetype line;   // of the refusal
    const char* said; // part of the reason
} kFiles[] = {
    {"UTF-8 as written", false, "\xC5\x81\xC3\xB3\x64\xC5\xBA;1\n\xC5\xBB\xC3\xB3\xC5\x82w;2\n",
     "Łódź;1\nŻółw;2\n", 0, ""},
    {"the UTF-8 mark is left out", false, "\xEF\xBB\xBF\xC5\x81\xC3\xB3\x64\xC5\xBA\n", "Łódź\n", 0, ""},
    {"code page 1250 as written", false, "\xA3\xF3\x64\x9F;1\n\xAF\xF3\xB3w;2\n", "Łódź;1\nŻółw;2\n", 0, ""},
    {"code page 1250 whose capitals pair as UTF-8", false, "SP\xD3\xA3KA \xB9\xEA\n", "SPÓŁKA ąę\n", 0, ""},
    {"code page 1250 whose capitals alone pair as UTF-8", false,
     "G\xD3\xA3KOWSKI;R\xD3\xAF"
     "ANA 5\n",
     "GÓŁKOWSKI;RÓŻANA 5\n", 0, ""},
    {"code page 1250 with more such pairs than other letters", false,
     "G\xD3\xA3KOWSKI;R\xD3\xAF"
     "ANA;KRAK\xD3W\n",
     "GÓŁKOWSKI;RÓŻANA;KRAKÓW\n", 0, ""},
    {"code page 1250 whose Ń alone pairs as UTF-8", false,
     "KO\xD1\x94;KO\xD1\x8C"
     "KIE\n",
     "KOŃ”;KOŃŚKIE\n", 0, ""},
    {"the same in a web file", true,
     "KO\xD1\x94;KO\xD1\x8C"
     "KIE\n",
     "KOŃ”;KOŃŚKIE\n", 0, ""},
    {"UTF-8 Cyrillic stays UTF-8", false,
     "\xD0\xA8\xD0\xB5\xD0\xB2\xD1\x87\xD0\xB5\xD0\xBD\xD0\xBA\xD0\xBE\n", "Шевченко\n", 0, ""},
    {"UTF-8 with a letter cut on line 2", false, "\xC5\x81\xC3\xB3\x64\xC5\xBA;1\nW\xC4\x85s\xC5;2\n",
     nullptr, 2, "bajty 0xC5 nie są znakiem UTF-8"},
    {"a broken byte after the UTF-8 mark", false,
     "\xEF\xBB\xBF"
     "abc\r\n\xFF\r\n",
     nullptr, 2, "0xFF"},
    {"a byte no code page holds", false, "abc\ndef\n\x98\n", nullptr, 3,
     "bajt 0x98 nie jest znakiem ani w UTF-8, ani w stronie kodowej Windows-1250"},
    {"a lone CR ends a line too", false, "a\rb\r\x81", nullptr, 3, "0x81"},
    {"a NUL", false, QByteArray("ab\n\0\n", 5), nullptr, 2, "NUL"},
    {"UTF-16 by its mark, with no NUL to show it", false, "\xFF\xFE\x05\x01\x19\x01", nullptr, 1, "UTF-16"},
    {"UTF-16 big-endian by its mark", false, QByteArray("\xFE\xFF\0a\0\n", 6), nullptr, 1, "UTF-16"},
    {"web text: code page 1250 characters kept", true, "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x82\xAC\n",
     "Łódź €\n", 0, ""},
    {"web text: apostrophes and blank runs tidied", true, "O&#039;Hara       x", "O'Hara x", 0, ""},
    {"web text: a character code page 1250 lacks", true, "\xC5\x81\xC3\xB3\x64\xC5\xBA\n\xD0\xA8\xD0\xB5\n",
     nullptr, 2, "znak „Ш” (U+0428) nie istnieje w stronie kodowej Windows-1250"},
    {"web text: damaged UTF-8 refused before anything", true, "\xC5\x81\xC3\xB3\n\xC3\n", nullptr, 2, "0xC3"},
};

TEST(ImportedText, ReadAsWrittenOrRefusedByTheLine)
{
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.rule);
        const TImportedText r = c.web ? ReadImportedWebFile(c.bytes) : ReadImportedFile(c.bytes);
        if (c.text) {
            EXPECT_TRUE(r.Ok()) << r.Reason.toStdString();
            EXPECT_EQ(r.Text, QString::fromUtf8(c.text));
            continue;
        }
        EXPECT_FALSE(r.Ok());
        EXPECT_EQ(r.Line, c.line);
        EXPECT_TRUE(r.Reason.startsWith(QStringLiteral("wiersz %1: ").arg(c.line))) << r.Reason.toStdString();
        EXPECT_TRUE(r.Reason.contains(QString::fromUtf8(c.said))) << r.Reason.toStdString();
        EXPECT_TRUE(r.Text.isEmpty());
    }
}

} // namespace
