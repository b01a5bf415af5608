// The delay report: each link's delay is the device's ping time less the time
// of the device it hangs on; the slowest links first.
#include "core/DedicatedSession.h"
#include "network/PingInfra.h"
#include "tests/support/PingFixture.h"

#include <gtest/gtest.h>

class PingDelayReport : public TPingPassDesk
{
protected:
    void ping(int device, int time)
    {
        S()->ExecQuery(
            QStringLiteral("insert into PingInfra (PI_INDEXINFRA, PI_CZAS, PI_STATUS, PI_ODKIEDYDOWN) "
                           "values (:p1, :p2, 'Up', '0000-00-00')"),
            {device, time});
    }
    QString link(int number, const char* parent, int delay, const char* child)
    {
        return QStringLiteral("       %1.  %2    ---(%3)-->    %4     ")
            .arg(number)
            .arg(QString::fromUtf8(parent))
            .arg(delay)
            .arg(QString::fromUtf8(child));
    }
};

TEST_F(PingDelayReport, EmptyTableHasNoData)
{
    EXPECT_EQ(
        BuildPingDelayReport(*S(), -10),
        QStringList{QStringLiteral("RAPORT: Lista połączeń w sieci generujących opóźnienia :  Brak danych do "
                                   "zbudowania raportu.     ")});
}

TEST_F(PingDelayReport, NoLinkAboveTheLimitSaysSo)
{
    addDevice(1, QStringLiteral("10.0.0.1"), 0, 0, QStringLiteral("rdzeń"));
    addDevice(2, QStringLiteral("10.0.0.2"), 0, 0, QStringLiteral("ap-1"), 1);
    addDevice(3, QStringLiteral("10.0.0.3"), 0, 0, QStringLiteral("ap-2"), 1);
    ping(1, 30);
    ping(2, 20); // -10: not above -10
    ping(3, 5);  // -25
    EXPECT_EQ(BuildPingDelayReport(*S(), -10),
              (QStringList{"RAPORT: Lista 10 połączeń w sieci generujących największe opóźnienia           ",
                           "        Brak połączeń generujących opóźnienia     "}));
}

TEST_F(PingDelayReport, LinksAreNumberedSlowestFirst)
{
    addDevice(1, QStringLiteral("10.0.0.1"), 0, 0, QStringLiteral("rdzeń"));
    addDevice(2, QStringLiteral("10.0.0.2"), 0, 0, QStringLiteral("wieża-północ"), 1);
    addDevice(3, QStringLiteral("10.0.0.3"), 0, 0, QStringLiteral("klatka-3"), 2);
    addDevice(4, QStringLiteral("10.0.0.4"), 0, 0, QStringLiteral("klatka-4"), 2);
    ping(0, 2); // the summary row hangs on nothing
    ping(1, 5);
    ping(2, 40);
    ping(3, 52);
    ping(4, 41);
    const struct
    {
        int n;
        QStringList lines;
    } cases[] = {
        {-10,
         {"RAPORT: Lista 10 połączeń w sieci generujących największe opóźnienia           ", "",
          link(1, "rdzeń", 35, "wieża-północ"), link(2, "wieża-północ", 12, "klatka-3"),
          link(3, "wieża-północ", 1, "klatka-4")}},
        {-2,
         {"RAPORT: Lista 2 połączeń w sieci generujących największe opóźnienia           ", "",
          link(1, "rdzeń", 35, "wieża-północ"), link(2, "wieża-północ", 12, "klatka-3")}},
        {20,
         {"RAPORT: Lista połączeń w sieci generujących opóźnienia powyżej 20 [ms] :          ", "",
          link(1, "rdzeń", 35, "wieża-północ")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildPingDelayReport(*S(), c.n), c.lines) << c.n;
    EXPECT_EQ(
        PingDelayReportText(BuildPingDelayReport(*S(), 20)),
        QStringLiteral("RAPORT: Lista połączeń w sieci generujących opóźnienia powyżej 20 [ms] :          "
                       "\r\n\r\n") +
            link(1, "rdzeń", 35, "wieża-północ"));
}

TEST_F(PingDelayReport, ACopyLeftByAnEarlierReportIsNotRead)
{
    addDevice(1, QStringLiteral("10.0.0.1"), 0, 0, QStringLiteral("rdzeń"));
    addDevice(2, QStringLiteral("10.0.0.2"), 0, 0, QStringLiteral("ap"), 1);
    ping(1, 5);
    ping(2, 40);
    // An old copy with another pass in it, as a report that failed half way leaves it.
    S()->ExecQuery(QStringLiteral("CREATE TEMPORARY TABLE `PingInfraTemp` select * from PingInfra"));
    S()->ExecQuery(QStringLiteral("update PingInfraTemp set PI_CZAS=900"));
    EXPECT_EQ(BuildPingDelayReport(*S(), -10).value(2), link(1, "rdzeń", 35, "ap"));
}
