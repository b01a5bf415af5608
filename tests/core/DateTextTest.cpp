// Dates from outside, as operators and other programs write them: read as the
// day the text names, or refused with the reason; in an imported column the
// zero date still means "none".
#include "core/DateText.h"
#include "core/ColumnFit.h"
#include "core/Session.h"
#include "tests/support/TestDb.h"

namespace {

const struct
{
    const char* text;
    const char* date;   // read as; empty: refused
    const char* reason; // part of the reason when refused
} kDates[] = {
    {"2026-02-03", "2026-02-03", ""},       {" 2026-02-28 ", "2026-02-28", ""},
    {"2024-02-29", "2024-02-29", ""},       {"2026-2-3", "", "rrrr-mm-dd"},
    {"03.02.2026", "", "rrrr-mm-dd"},       {"2026/02/03", "", "rrrr-mm-dd"},
    {"2026-02-03 12:00", "", "rrrr-mm-dd"}, {"2026-02-30", "", "luty 2026 ma 28 dni"},
    {"2026-13-01", "", "miesiąc 13"},       {"0000-00-00", "", "rok 0"},
    {"２０２６-02-03", "", "rrrr-mm-dd"},
};

TEST(DateText, ReadAsTheDayTheTextNamesOrRefusedWithTheReason)
{
    for (const auto& c : kDates) {
        const TDateText d = ReadDateText(QString::fromUtf8(c.text));
        if (*c.date) {
            EXPECT_EQ(d.Date, QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate)) << c.text;
            EXPECT_TRUE(d.Reason.isEmpty()) << c.text;
        } else {
            EXPECT_FALSE(d.Ok()) << c.text;
            EXPECT_TRUE(d.Reason.contains(QString::fromUtf8(c.reason)))
                << c.text << ": " << d.Reason.toStdString();
        }
    }
}

class ImportedDates : public DbTest
{
};

// An imported date column: the zero date and an empty field mean "none"; any
// other text is a day that exists or is refused naming why.
TEST_F(ImportedDates, ZeroDateMeansNoneOtherTextsAsTheReader)
{
    S()->ExecQuery(QStringLiteral("create table if not exists DateFitProbe (D date not null)"));
    const TColumnFit fit(S(), QStringLiteral("DateFitProbe"));
    S()->ExecQuery(QStringLiteral("drop table DateFitProbe"));
    for (const char* none : {"0000-00-00", ""}) {
        QString v = QString::fromLatin1(none);
        EXPECT_EQ(fit.Problem(QStringLiteral("D"), v), QString()) << none;
    }
    for (const auto& c : kDates) {
        if (QLatin1String(c.text) == QLatin1String("0000-00-00")) continue;
        QString v = QString::fromUtf8(c.text);
        const QString problem = fit.Problem(QStringLiteral("D"), v);
        EXPECT_EQ(problem.isEmpty(), *c.date != 0) << c.text << ": " << problem.toStdString();
        if (!*c.date) {
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.reason)))
                << c.text << ": " << problem.toStdString();
        }
    }
}

} // namespace
