// Address and bandwidth helpers, case by case.
#include "core/NetworkHelpers.h"
#include "core/DbError.h"
#include "tests/support/TypedBandwidths.h"

#include <gtest/gtest.h>

// The table gives the octets expected for each text. An octet over 255 becomes 0 and a missing one
// becomes 0. Letters are dropped before digits ("a1" gives 1). Parts after the fourth are ignored.
// In the fourth part "1:80" becomes 180, while "1:8080" becomes 18080, which is over 255 and so
// gives 0.
TEST(NetworkHelpers, SplitIpOctets)
{
    struct Case
    {
        const char* text;
        int a, b, c, d;
    } cases[] = {
        {"10.1.2.3", 10, 1, 2, 3},
        {"10.0.0.300", 10, 0, 0, 0},
        {"192.168.1", 192, 168, 1, 0},
        {"", 0, 0, 0, 0},
        {"a1.b2.c3.d4", 1, 2, 3, 4},
        {"1.2.3.4.5", 1, 2, 3, 4},
        {"x.y.z.w", 0, 0, 0, 0},
        {"10.0.0.1:80", 10, 0, 0, 180},
        {"99999999999999999999.1.1.1", 0, 1, 1, 1},
        {"10.0.300.x5", 10, 0, 0, 5},
        {"10.0.0.1:8080", 10, 0, 0, 0},
        {"10.1", 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 means a helper that leaves an output untouched fails the comparison
        // instead of passing on a stale zero.
        int o[4] = {-1, -1, -1, -1};
        SplitIpOctets(QLatin1String(c.text), o[0], o[1], o[2], o[3]);
        // Wrapping the octets in std::array compares all four at once and lets gtest print them on
        // a mismatch.
        EXPECT_EQ((std::array<int, 4>{o[0], o[1], o[2], o[3]}), (std::array<int, 4>{c.a, c.b, c.c, c.d}))
            << c.text;
    }
}

TEST(NetworkHelpers, TypedBandwidthGivesItsNumberOrARefusal)
{
    for (const TTypedBandwidth& c : kTypedBandwidths) {
        // The sentinel -7 shows whether an accepted text really wrote its number.
        qint64 bits = -7;
        EXPECT_EQ(BandwidthTextValue(QString::fromUtf8(c.Typed), bits), c.Bits != kBandwidthRefused)
            << c.Typed;
        // A refused text makes BandwidthTextValue return false and BandwidthTextToNumber throw
        // EDatabaseError.
        if (c.Bits == kBandwidthRefused) {
            EXPECT_THROW(BandwidthTextToNumber(QString::fromUtf8(c.Typed)), EDatabaseError) << c.Typed;
            continue;
        }
        EXPECT_EQ(bits, c.Bits) << c.Typed;
        // An empty typed text gives an empty string rather than "0". Any other text gives its bits
        // in decimal.
        EXPECT_EQ(BandwidthTextToNumber(QString::fromUtf8(c.Typed)),
                  c.Typed[0] ? QString::number(c.Bits) : QString())
            << c.Typed;
    }
    // The edges of the rule: the column's range, the letters, where a decimal part may stand.
    const std::pair<const char*, qint64> edges[] = {
        {"2047M", 2146435072},
        {"2147483647", 2147483647},
        {"2147483648", kBandwidthRefused},
        {"2G", kBandwidthRefused},
        {"1,99G", 2136746230},
        {" 20M ", 20971520},
        {"0", 0},
        {"0,1k", 102},
        {"0,5", kBandwidthRefused},
        {"10m", kBandwidthRefused},
        {"10K", kBandwidthRefused},
        {"k", kBandwidthRefused},
        {"1k5", kBandwidthRefused},
        {"10Mb/s", kBandwidthRefused},
        {"1,M", kBandwidthRefused},
        {",5M", kBandwidthRefused},
        {"1 5M", kBandwidthRefused},
        {"99999999999k", kBandwidthRefused},
    };
    // Worked values: 2047M is 2047 × 1048576 = 2146435072, while 2G (2147483648) is one past the
    // int range. 1,99G is 1.99 × 1073741824 = 2136746229.76, rounded to 2136746230, and 0,1k is
    // 102.4, rounded to 102. The comma decimal part is accepted only before a letter. Only k, M
    // and G in that case are allowed. Outer spaces are trimmed, but an inner space is refused.
    for (const auto& [text, expected] : edges) {
        qint64 bits = -7;
        const bool ok = BandwidthTextValue(QString::fromUtf8(text), bits);
        // Bits are compared only for accepted texts; a refusal makes no promise about bits.
        EXPECT_EQ(ok, expected != kBandwidthRefused) << text;
        if (ok) {
            EXPECT_EQ(bits, expected) << text;
        }
    }
    // The words the operator reads, naming the field when it is known.
    EXPECT_EQ(
        BandwidthRefusal(QStringLiteral("1G5"), QStringLiteral("Pasmo Upload Noc")),
        QStringLiteral("Nieprawidłowa wartość pasma \"1G5\" w opcji \"Pasmo Upload Noc\". Proszę wpisać "
                       "liczbę, a po niej k lub M (np. 512k, 20M)."));
}

TEST(NetworkHelpers, BandwidthNumberToText)
{
    // Whole units are taken, so 1572864 gives 1M and 1048575 gives 1023k, and values under 1024
    // stay plain. Per these cases, only the digits count: "5 12k" reads as 512 and "-2048" as
    // 2048.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},        {"1048576", "1M"},       {"1572864", "1M"}, {"1048575", "1023k"}, {"1536", "1k"},
        {"1024", "1k"},  {"1023", "1023"},        {"0", "0"},        {"10485760", "10M"},  {"5 12k", "512"},
        {"-2048", "2k"}, {"2147483647", "2047M"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(BandwidthNumberToText(QLatin1String(in)), QLatin1String(out)) << in;
    // Round trip of the operator's texts.
    for (const char* t : {"512k", "10M", "1023k", "2047M"})
        EXPECT_EQ(BandwidthNumberToText(BandwidthTextToNumber(QLatin1String(t))), QLatin1String(t)) << t;
    // A text with no digits, or one beyond the int range, throws instead of giving a text.
    for (const char* bad : {"abc", "M", "2147483648"})
        EXPECT_THROW(BandwidthNumberToText(QLatin1String(bad)), EDatabaseError) << bad;
}

TEST(NetworkHelpers, FormatMacAddress)
{
    struct Case
    {
        const char* text;
        const char* separator;
        int letters;
        const char* expected;
    } cases[] = {
        {"AABBCCDDEEFF", ":", 0, "aa:bb:cc:dd:ee:ff"},
        {"aa-bb-cc-dd-ee-ff", ":", 1, "AA:BB:CC:DD:EE:FF"},
        {"aabb.ccdd.eeff", "-", 0, "aa-bb-cc-dd-ee-ff"},
        {"AABBCCDDEEFF", ".", 0, "aabb.ccdd.eeff"},
        {"AABBCCDDEEFF", "", 1, "AABBCCDDEEFF"},
        {"AABBCCDDEE", ":", 0, "AABBCCDDEE"},
        {"AABBCCDDEEFF00", ":", 0, "AABBCCDDEEFF00"},
        {"AABBCCDDEEFF", "::", 0, "AABBCCDDEEFF"},
        {"", ":", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMacAddress(QLatin1String(c.text), QLatin1String(c.separator), c.letters),
                  QLatin1String(c.expected))
            << c.text << " " << c.separator;
}

TEST(NetworkHelpers, AddressValidity)
{
    // Four octets from 0 to 255 are required, and leading zeros are accepted. All zeros are
    // refused, as is a trailing space. Anything after a colon is accepted, even nothing or "80.5".
    const std::pair<const char*, bool> ips[] = {
        {"10.0.0.1", true},        {"255.255.255.255", true},
        {"10.0.0.1:8080", true},   {"0.0.0.0", false},
        {"10.0.0.256", false},     {"10.0.0", false},
        {"10.0.0.1.5", false},     {"1.2.3.", false},
        {"a.b.c.d", false},        {"", false},
        {"10.1.1.1:", true},       {"-1.0.0.1", false},
        {"010.000.000.001", true}, {"00.00.00.01", true},
        {"1.2.3", false},          {"10.0.0.1:80.5", true},
        {"256.1.1.1", false},      {"10.0.0.1:8291", true},
        {"1.2.3.4.5", false},      {"10.0.0.1 ", false},
    };
    for (const auto& [ip, ok] : ips)
        EXPECT_EQ(IsValidIpAddress(QLatin1String(ip)), ok) << ip;
    // An empty MAC counts as valid. Otherwise six hex pairs, or three dotted groups of four, are
    // needed.
    const std::pair<const char*, bool> macs[] = {
        {"", true},
        {"aa:bb:cc:dd:ee:ff", true},
        {"AABB.CCDD.EEFF", true},
        {"aa:bb:cc:dd:ee", false},
        {"aa:bb:cc:dd:ee:ff:00", false},
        {"gg:hh:ii:jj:kk:ll", false},
        {"0.0.0.0", false},
    };
    for (const auto& [mac, ok] : macs)
        EXPECT_EQ(IsValidMacAddress(QLatin1String(mac)), ok) << mac;
}
