// A bandwidth typed into a device row reaches the routers as exactly the
// number it says, or the row is refused with the field named: posted through
// the device rule of the shared datasets, then built for a MikroTik and an
// INTRUX router.
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "network/MikrotikKonfig.h"
#include "tests/network/IntruxFixture.h"
#include "tests/support/TypedBandwidths.h"

class TypedBandwidthReachesTheRouters : public IntruxDbTest
{
protected:
    // Posts the subscriber's device through the device rule: download by day
    // as typed, upload by day 2M. The refusal's words, empty when posted.
    QString post(const QString& typed)
    {
        auto q = S()->OpenLiveQuery(QStringLiteral("select * from Mac where M_INDEX=0"));
        q->BeforePost = [](TQuery& row) { TData::DeviceBeforePost(row, QStringLiteral("M_")); };
        q->Insert();
        const std::pair<const char*, QString> values[] = {{"M_INDEXUSER", QString::number(m_user)},
                                                          {"M_INDEXMT", QString::number(m_mikrotik)},
                                                          {"M_INDEXINTRUX", QString::number(m_intrux)},
                                                          {"M_CZYDODACDOMT", QStringLiteral("1")},
                                                          {"M_CZYDODACDOINTRUXA", QStringLiteral("1")},
                                                          {"M_IP", QStringLiteral("10.0.0.2")},
                                                          {"M_MAC", QStringLiteral("00:1A:2B:3C:4D:5E")},
                                                          {"M_DATAPODLACZENIA", QStringLiteral("2020-01-01")},
                                                          {"M_PASMODOWNLOADDZIENTXT", typed},
                                                          {"M_PASMOUPLOADDZIENTXT", QStringLiteral("2M")}};
        for (const auto& [name, value] : values)
            q->FieldByName(QLatin1String(name))->SetAsString(value);
        try {
            q->Post();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QString();
    }
    QString mikrotikQueue()
    {
        SelectRouter(m_mikrotik);
        const TMikrotikSections s = BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), false);
        for (const QString& line : s.Queue)
            if (line.contains(QLatin1String("target=10.0.0.2/32"))) return line;
        return QStringLiteral("no queue: ") + s.RefusedTexts().join(QLatin1Char(';'));
    }

    int m_user = 0, m_mikrotik = 0, m_intrux = 0;
};

TEST_F(TypedBandwidthReachesTheRouters, AsTheNumberTypedOrNotAtAll)
{
    m_user = AddSubscriber();
    m_mikrotik = AddRouter(QStringLiteral("MT"), 21, {{QStringLiteral("MIKROTIK_WYSLIJKOLEJKI"), 1}});
    m_intrux = AddIntruxRouter(QStringLiteral("IX"), 21);
    for (const TTypedBandwidth& c : kTypedBandwidths) {
        S()->ExecQuery(QStringLiteral("delete from Mac"));
        const QString typed = QString::fromUtf8(c.Typed);
        const QString refusal = post(typed);
        if (c.Bits == kBandwidthRefused) {
            EXPECT_EQ(refusal,
                      QStringLiteral("Nieprawidłowa wartość pasma \"%1\" w opcji \"Pasmo Download "
                                     "Dzień\". Proszę wpisać liczbę, a po niej k lub M (np. 512k, 20M).")
                          .arg(typed));
            EXPECT_EQ(S()->GetQueryValueAsInteger(QStringLiteral("select count(*) from Mac")), 0) << c.Typed;
            continue;
        }
        ASSERT_EQ(refusal, QString()) << c.Typed;
        EXPECT_EQ(S()->GetQueryValueAsString(QStringLiteral("select M_PASMODOWNLOADDZIEN from Mac")),
                  QString::number(c.Bits))
            << c.Typed;
        // RouterOS takes "up/down" in bits per second.
        EXPECT_TRUE(
            mikrotikQueue().startsWith(QStringLiteral("/queue simple add max-limit=2097152/%1 ").arg(c.Bits)))
            << c.Typed << ": " << mikrotikQueue().toStdString();
        // The INTRUX agent takes kbit/s, day "down/up"; a device without a text is left to it ("auto").
        const QString down =
            c.Typed[0] ? QString::number(qRound64(double(c.Bits) / 1000)) : QStringLiteral("auto");
        EXPECT_TRUE(Build(m_intrux).Client.startsWith(QStringLiteral("10.0.0.2 %1/2097 ").arg(down)))
            << c.Typed << ": " << Build(m_intrux).Client.toStdString();
    }
}
