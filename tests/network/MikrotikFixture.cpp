/*
 * Prepares each MikroTik database test on the upgraded schema, with a fresh data module, operator
 * 7 and a private folder, and undoes these in TearDown. The row helpers start from a list of
 * default columns, let the extra columns replace or extend it through MergedColumns, and hand the
 * result to Insert. Insert writes one parameterized insert and records the planted row. SetUp also
 * installs a hook that runs after each router send and compares that router with what is stored.
 * TearDown clears the hook first, because it captures the fixture.
 */
#include "tests/network/MikrotikFixture.h"

#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikWysylka.h"
#include "platform/FtpClient.h"
#include "tests/support/RouterStubs.h"
#include "tests/support/RowInsert.h"

MikrotikDbTest::MikrotikDbTest() = default;
MikrotikDbTest::~MikrotikDbTest() = default;

void MikrotikDbTest::SetUp()
{
    DbTest::SetUp();
    LoadUpgradedSchema();
    // If LoadUpgradedSchema failed fatally, this assert returns from SetUp, so no data module is
    // built on a broken schema.
    ASSERT_FALSE(HasFatalFailure());
    m_data = std::make_unique<TData>();
    // Data is the pointer other code reads; it refers to the module this fixture owns, and
    // TearDown sets it back to null.
    Data = m_data.get();
    OperatorId = 7;
    // The trailing slash lets file names be appended straight to the folder path.
    PrivateFolder = m_private.path() + QLatin1Char('/');
    // Every message box is answered with mrOk so no test waits on a user, and the messages
    // recorded so far are dropped so each test sees only its own.
    TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    TMD::ClearRecorded();
    // The upgrade asks for two rebuilding sends; these tests start after them.
    WriteIniInteger(0, QStringLiteral("MikroTikPrzebudowa_4_23"), 0);
    // The lambda captures this and checks each router right after a send, whatever the outcome.
    MikrotikSentHook() = [this](const TMikrotikRouter& r, TMikrotikSendOutcome) {
        CheckRouterAgreesWithStored(r.Index);
    };
}

void MikrotikDbTest::TearDown()
{
    // Cleared first, before the module and fixture state go, so a late send cannot call into a
    // fixture being torn down.
    MikrotikSentHook() = nullptr;
    m_data.reset();
    Data = nullptr;
    OperatorId = 0;
    PrivateFolder.clear();
    TMD::ClearTestHook();
    DbTest::TearDown();
}

int MikrotikDbTest::Insert(const QString& table, const TColumns& columns)
{
    // Placeholders are numbered from the count of marks already made. With columns A and B this
    // builds "insert into T (A,B) values (:p1,:p2)", with args in the same order.
    QStringList names, marks;
    TArgs args;
    for (const auto& [name, value] : columns) {
        names << name;
        marks << QStringLiteral(":p%1").arg(marks.size() + 1);
        args.push_back(value);
    }
    // The key returned is the InsertId the database reports for the new row, narrowed to int.
    const int id =
        int(S()->ExecQuery(QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(',') +
                               QStringLiteral(") values (") + marks.join(',') + QStringLiteral(")"),
                           args)
                .InsertId);
    NotePlantedRow(S(), table, names, id);
    return id;
}

// Each extra entry overwrites the value of every base entry with the same name; an extra entry
// matching none is appended. Example: base {A=1,B=2} with extra {B=3,C=4} gives {A=1,B=3,C=4}. If
// extra names a column twice, the later value wins.
TColumns MergedColumns(TColumns base, const TColumns& extra)
{
    for (const auto& e : extra) {
        bool replaced = false;
        for (auto& b : base)
            if (b.first == e.first) {
                b.second = e.second;
                replaced = true;
            }
        if (!replaced) base.push_back(e);
    }
    return base;
}

int MikrotikDbTest::AddRouter(const QString& name, int port, const TColumns& extra, const QString& login,
                              const QString& password)
{
    // The defaults are a loopback address, upload, download and night corrections of 100, and an
    // empty add script; any of them can be replaced through extra.
    return Insert(QStringLiteral("MTRouter"),
                  MergedColumns({{QStringLiteral("MIKROTIK_NAZWA"), name},
                                 {QStringLiteral("MIKROTIK_IP"), QStringLiteral("127.0.0.1")},
                                 {QStringLiteral("MIKROTIK_PORT"), QString::number(port)},
                                 {QStringLiteral("MIKROTIK_LOGIN"), login},
                                 {QStringLiteral("MIKROTIK_HASLO"), password},
                                 {QStringLiteral("MIKROTIK_KORPASMAUP"), 100},
                                 {QStringLiteral("MIKROTIK_KORPASMADOWN"), 100},
                                 {QStringLiteral("MIKROTIK_KORPASMANOCTERMINOWI"), 100},
                                 {QStringLiteral("MIKROTIK_SKRYPTADD"), QString()}},
                                extra));
}

int MikrotikDbTest::AddSubscriber(const TColumns& extra)
{
    // Only the surname and the two dates are set; every other column takes the table default
    // unless extra supplies it.
    return Insert(QStringLiteral("Userdb"),
                  MergedColumns({{QStringLiteral("U_NAZWISKO"), QStringLiteral("Abonent")},
                                 {QStringLiteral("U_DATAAKTYWACJI"), QStringLiteral("2020-01-01")},
                                 {QStringLiteral("U_DATADEAKTYWACJI"), QStringLiteral("0000-00-00")}},
                                extra));
}

int MikrotikDbTest::AddDevice(int subscriber, int router, const QString& ip, const QString& mac,
                              const TColumns& extra)
{
    // M_CZYDODACDOMT is set to 1 and the connection date to 2020-01-01 by default, so the device
    // is taken into the build unless extra changes either.
    return Insert(QStringLiteral("Mac"),
                  MergedColumns({{QStringLiteral("M_INDEXUSER"), subscriber},
                                 {QStringLiteral("M_INDEXMT"), router},
                                 {QStringLiteral("M_IP"), ip},
                                 {QStringLiteral("M_MAC"), mac},
                                 {QStringLiteral("M_CZYDODACDOMT"), 1},
                                 {QStringLiteral("M_DATAPODLACZENIA"), QStringLiteral("2020-01-01")}},
                                extra));
}

void MikrotikDbTest::SelectRouter(int router)
{
    TQuery* q = Data->QMTRouter.get();
    // Closing and reopening re-reads the table, so routers inserted or changed since the last open
    // are seen before Locate moves the current row to the router.
    if (q->Active()) q->Close();
    q->Open();
    q->Locate(QStringLiteral("MIKROTIK_INDEX"), router);
}

// The global qualifier is needed: an unqualified call would resolve to this member and recurse.
void MikrotikDbTest::CheckRouterAgreesWithStored(int routerIndex)
{
    ::CheckRouterAgreesWithStored(routerIndex);
}
