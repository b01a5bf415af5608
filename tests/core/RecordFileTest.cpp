// The record frame on line ends other programs write: a lone CR ends a line
// as LF and CR LF do, so such a file gives its records and line numbers.
#include "core/RecordFile.h"

#include <gtest/gtest.h>

namespace {

// Read as a single line, a file with CR line ends passed for its header alone
// and gave no record at all; a last line ended by its CR is whole.
TEST(RecordFileLineEnds, CarriageReturnsEndLinesAsLineFeedsDo)
{
    TRecordLayout l{QStringLiteral("x.csv"), ';', 3, 1, {{1, TRecordRule::Code, "A"}}};
    const char* const files[] = {
        "A;B;C\r1;x;19,3542\r2;y;7\r",
        "A;B;C\r\n1;x;19,3542\r\n2;y;7\r",
        "A;B;C\n1;x;19,3542\r2;y;7\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        TRecordFile f(text, l);
        ASSERT_TRUE(f.Next());
        EXPECT_EQ(f.Line(), 2);
        EXPECT_EQ(f.Text(3), QStringLiteral("19,3542"));
        ASSERT_TRUE(f.Next());
        EXPECT_EQ(f.Line(), 3);
        EXPECT_EQ(f.Text(3), QStringLiteral("7"));
        EXPECT_FALSE(f.Next());
    }
    // A cut last line still shows as cut.
    try {
        CheckRecordFile("A;B;C\r1;x;19,3542\r2;y", l);
        ADD_FAILURE() << "a cut file read";
    } catch (const ERecordRefused& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("wiersz 3"))) << e.what();
    }
}

} // namespace
