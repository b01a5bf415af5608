#include "core/CoordinateText.h"
#include "tests/support/ReaderCases.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

namespace {

TEST(CoordinateText, DegreesReadAsWrittenAndEverythingElseIsRefused)
{
    const struct
    {
        const char* text;
        int range;
        double value; // read when refusal is false
        bool refused;
    } cases[] = {
        {"50.06143", 90, 50.06143, false},
        {" 50,06143 ", 90, 50.06143, false},
        {"-33.868819", 90, -33.868819, false},
        {"151.20929000000001", 180, 151.20929000000001, false},
        {"19", 180, 19, false},
        {"90", 90, 90, false},
        {"-180.0", 180, -180, false},
        {"90.0000001", 90, 0, true},
        // Past the pole by less than a double tells apart from it.
        {"90.00000000000000000001", 90, 0, true},
        {"-180,0000000000000000001", 180, 0, true},
        {"90.00000000000000000000", 90, 90, false},
        {"95.06143", 90, 0, true},
        {"180.5", 180, 0, true},
        {"1e1", 90, 0, true},
        {"1.9936580000000003e1", 180, 0, true},
        {"nan", 90, 0, true},
        {"inf", 180, 0, true},
        {"+50.06143", 90, 0, true},
        {"50.O6143", 90, 0, true},
        {"50,06,143", 90, 0, true},
        {"50.", 90, 0, true},
        {".5", 90, 0, true},
        {"0x10", 90, 0, true},
        {"50 06143", 90, 0, true},
        {"", 90, 0, true},
        {"-", 90, 0, true},
    };
    for (const auto& c : cases) {
        const TCoordinateRead r = ReadCoordinateText(QString::fromUtf8(c.text), c.range);
        EXPECT_EQ(r.ok, !c.refused) << c.text << " " << r.reason.toStdString();
        if (c.refused)
            EXPECT_TRUE(r.reason.contains(QStringLiteral("nie jest współrzędną"))) << c.text;
        else
            EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    }
}

// The reference, from the grammar alone: an optional minus, one to three
// digits, a point or comma with digits after it; within the range.
std::optional<double> referenceCoordinate(const QString& text, int range)
{
    static const QRegularExpression grammar(QStringLiteral("^-?[0-9]{1,3}([.,][0-9]{1,20})?$"));
    const QString t = text.trimmed();
    if (!grammar.match(t).hasMatch()) return std::nullopt;
    const double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    if (v > range || v < -range) return std::nullopt;
    return v;
}

// Every one-character change of a written coordinate reads as the reference
// reads it or is refused: never another place.
TEST(CoordinateText, EveryOneCharacterChangeReadsAsTheGrammarSaysOrIsRefused)
{
    std::mt19937 rng(20261215u);
    int texts = 0, read = 0;
    for (int n = 0; n < 200; ++n) {
        const int range = n % 2 ? 90 : 180;
        const double v = (double(rng() % 2000000000u) / 2000000000.0 * 2.0 - 1.0) * range;
        const int decimals = 1 + int(rng() % 15);
        const QString point = QString::number(v, 'f', decimals);
        for (const QString& written : {point, QString(point).replace(QLatin1Char('.'), QLatin1Char(','))}) {
            const TCoordinateRead w = ReadCoordinateText(written, range);
            ASSERT_TRUE(w.ok) << written.toStdString();
            EXPECT_DOUBLE_EQ(w.value, point.toDouble()) << written.toStdString();
            for (const QString& changed : OneCharacterChanges(written)) {
                ++texts;
                const TCoordinateRead r = ReadCoordinateText(changed, range);
                const std::optional<double> ref = referenceCoordinate(changed, range);
                if (!r.ok) {
                    EXPECT_FALSE(ref) << changed.toStdString();
                    continue;
                }
                ++read;
                ASSERT_TRUE(ref) << changed.toStdString();
                EXPECT_DOUBLE_EQ(r.value, *ref) << changed.toStdString();
            }
        }
    }
    EXPECT_GT(texts, 50000);
    EXPECT_GT(read, 1000);
}

} // namespace
