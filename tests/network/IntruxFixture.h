#pragma once
// INTRUX routers over the MikroTik fixture's database: a router row, devices
// flagged for it, and one office with every kind of line the files carry.
#include "core/DataModule.h"
#include "network/IntruxPliki.h"
#include "network/NetworkHooks.h"
#include "tests/network/MikrotikFixture.h"

#include <QDateTime>

class IntruxDbTest : public MikrotikDbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A router at 127.0.0.1 with the FTP account and port given; version 15,
    // corrections 100, active.
    int AddIntruxRouter(const QString& name, int port, const TColumns& extra = {},
                        const QString& login = QStringLiteral("intrux"),
                        const QString& password = QStringLiteral("tajne"));
    // A connected device flagged for the INTRUX router.
    int AddIntruxDevice(int subscriber, int router, const QString& ip, const QString& mac,
                        const TColumns& extra = {});
    TIntruxRouter Router(int index);
    // The texts of a build for the router on the test's connection.
    TIntruxTexts Build(int router);
    // An office of subscribers, devices and infrastructure for the router, as
    // the golden files hold it.
    void MakeIntruxOffice(int router);

    // The clock of the date lines.
    const QDateTime m_now{QDate(2026, 3, 14), QTime(10, 20, 30)};
    TNetworkHooks m_savedHooks;
};
