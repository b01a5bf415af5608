/*
 * Drives a seeded random sequence of database edits and faulty sends against two FTP router stubs,
 * and reports the first step at which gtest recorded a failure or settle found a router out of
 * line. Walk seeds a std::mt19937, gives both routers a full send, then loops over steps. In each
 * step, change edits the Userdb, Mac or MTRouter tables and keeps m_devices in step with the Mac
 * rows. Then send may arm a fault on one stub around a single send, and settle, when drawn, runs
 * fault-free sends and checks that nothing unknown or unsent is left. Every random choice draws
 * from the one generator in a fixed order, so a seed replays the same walk only while that order
 * of draws stays unchanged.
 */
#include "tests/network/MikrotikWalk.h"

#include "core/DataModule.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/MikrotikKonfig.h"
#include "network/MikrotikWysylka.h"
#include "network/NetworkHooks.h"
#include "platform/FtpClient.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace {

// Rate texts as stored in the TXT columns; rateBits turns each into the number stored beside it,
// and case 10 of change uses only the last three.
const char* const kRates[] = {"512k", "1M", "2M", "5M", "10M", "20M"};

// Drops the last character and scales the number by the suffix: "512k" gives 512 * 1024 = 524288,
// "10M" gives 10 * 1024 * 1024 = 10485760. Any suffix other than 'k' is scaled as M.
qint64 rateBits(const char* rate)
{
    const QString t = QString::fromLatin1(rate);
    const qint64 n = t.left(t.size() - 1).toLongLong();
    return t.endsWith(QLatin1Char('k')) ? n * 1024 : n * 1024 * 1024;
}

// Index in 0..n-1 from the generator's output modulo n; n must be positive. pick(rng, 4) gives 0
// to 3, so change's subscriber runs from 1 to 4.
int pick(std::mt19937& rng, int n)
{
    return int(rng() % std::uint32_t(n));
}

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

// Stops after the base SetUp on a fatal failure, so no stub or router is made on a broken fixture.
// The first stub's port goes to MakeIsp, matching stub(Router) returning m_stubs[0]; the second
// stub backs the router AddRouter creates, whose index m_router2 keeps.
void MikrotikWalkTest::SetUp()
{
    MikrotikIspTest::SetUp();
    if (HasFatalFailure()) return;
    m_stubs[0] = std::make_unique<TFtpRouterStub>(QStringLiteral("walk1"), QStringLiteral("admin"),
                                                  QStringLiteral("tajne"));
    m_stubs[1] = std::make_unique<TFtpRouterStub>(QStringLiteral("walk2"), QStringLiteral("admin"),
                                                  QStringLiteral("tajne"));
    MakeIsp(m_stubs[0]->Port());
    m_router2 = AddRouter(QStringLiteral("Filia"), m_stubs[1]->Port(),
                          {{QStringLiteral("MIKROTIK_CZYBLOKADY"), 1},
                           {QStringLiteral("MIKROTIK_CZYPUBIP"), 1},
                           {QStringLiteral("MIKROTIK_MASKAPUBIP"), QStringLiteral("32")},
                           {QStringLiteral("MIKROTIK_WYSLIJPPPOE"), 1},
                           {QStringLiteral("MIKROTIK_WYSLIJMACDOPPPOE"), 1}});
    // The walk's own record of Mac rows as {index, subscriber, router}: devices 15 to 19 for
    // subscribers 1 to 4, all on Router; change updates and deletes Mac rows by these indexes.
    m_devices = {{15, 1, Router}, {16, 1, Router}, {17, 2, Router}, {18, 3, Router}, {19, 4, Router}};
    // A log that never comes is waited for briefly: the walk has many of them.
    m_savedTimeout = MikrotikConfirmTimeoutMs;
    // Both timing globals are saved here and put back in TearDown, so later tests see them as they
    // were.
    m_savedPerLine = MikrotikConfirmPerLineUs;
    MikrotikConfirmTimeoutMs = 300;
    MikrotikConfirmPerLineUs = 0;
}

// Puts the confirmation timing back first, then closes the shared FTP client before the stubs it
// may still be connected to are destroyed, and only then tears down the base fixture.
void MikrotikWalkTest::TearDown()
{
    MikrotikConfirmTimeoutMs = m_savedTimeout;
    MikrotikConfirmPerLineUs = m_savedPerLine;
    SharedFtpClient().Disconnect();
    m_stubs[0].reset();
    m_stubs[1].reset();
    MikrotikIspTest::TearDown();
}

// SelectRouter has to come first: SendMikrotikConfig takes no router argument, so the selection
// decides where the send goes.
TMikrotikSendOutcome MikrotikWalkTest::sendTo(int router, bool full)
{
    SelectRouter(router);
    return SendMikrotikConfig(full);
}

// Makes one random edit and returns a line describing it for the failure report. Draws come in a
// fixed order: subscriber, then a device when any is present, then the case, then the case's own
// values. The subscriber draw is spent even by cases that ignore it. The case value 11 falls to
// default and changes nothing, one draw in twelve.
std::string MikrotikWalkTest::change(std::mt19937& rng)
{
    TDedicatedSession* s = S();
    const int subscriber = 1 + pick(rng, 4);
    std::vector<TDevice*> present;
    for (TDevice& d : m_devices)
        if (d.present) present.push_back(&d);
    // nullptr once every device has been deleted; the device cases 3 to 7 then return "nothing"
    // and leave the database alone.
    TDevice* device = present.empty() ? nullptr : present[size_t(pick(rng, int(present.size())))];
    switch (pick(rng, 12)) {
    case 0: {
        // Any of the six rates for each direction; the text goes to the TXT column and rateBits of
        // it to the number column.
        const char* down = kRates[pick(rng, 6)];
        const char* up = kRates[pick(rng, 6)];
        s->ExecQuery(
            QStringLiteral("update Userdb set U_PASMODOWNLOADDZIEN=:p1, U_PASMODOWNLOADDZIENTXT=:p2, "
                           "U_PASMOUPLOADDZIEN=:p3, U_PASMOUPLOADDZIENTXT=:p4 where U_INDEX=:p5"),
            {rateBits(down), QString::fromLatin1(down), rateBits(up), QString::fromLatin1(up), subscriber});
        return "bandwidth of subscriber " + std::to_string(subscriber) + " " + up + "/" + down;
    }
    case 1:
        // 1-U_BLOKUJ flips a 0/1 flag in SQL, so drawing the same case twice for a subscriber
        // undoes it.
        s->ExecQuery(QStringLiteral("update Userdb set U_BLOKUJ=1-U_BLOKUJ where U_INDEX=:p1"), {subscriber});
        return "block toggled for subscriber " + std::to_string(subscriber);
    case 2:
        s->ExecQuery(QStringLiteral("update Userdb set U_POWIADAMIAJ=1-U_POWIADAMIAJ where U_INDEX=:p1"),
                     {subscriber});
        return "notice toggled for subscriber " + std::to_string(subscriber);
    case 3:
        if (!device) return "nothing";
        s->ExecQuery(QStringLiteral("update Mac set M_CZYZAWIESZONE=1-M_CZYZAWIESZONE where M_INDEX=:p1"),
                     {device->index});
        return "suspension toggled for device " + std::to_string(device->index);
    case 4: {
        if (!device) return "nothing";
        const QString ip = QStringLiteral("10.0.0.%1").arg(100 + pick(rng, 40));
        s->ExecQuery(QStringLiteral("update Mac set M_IP=:p1 where M_INDEX=:p2"), {ip, device->index});
        return "device " + std::to_string(device->index) + " address " + text(ip);
    }
    case 5: {
        if (!device) return "nothing";
        // Random last two octets, two upper-case hex digits each: draws 10 and 255 give
        // 02:00:00:00:0A:FF.
        const QString mac = QStringLiteral("02:00:00:00:%1:%2")
                                .arg(pick(rng, 256), 2, 16, QLatin1Char('0'))
                                .arg(pick(rng, 256), 2, 16, QLatin1Char('0'))
                                .toUpper();
        s->ExecQuery(QStringLiteral("update Mac set M_MAC=:p1 where M_INDEX=:p2"), {mac, device->index});
        return "device " + std::to_string(device->index) + " MAC " + text(mac);
    }
    case 6: {
        if (!device) return "nothing";
        // Flips between the two routers and writes the same value to M_INDEXMT, so m_devices keeps
        // agreeing with the table.
        device->router = device->router == Router ? m_router2 : Router;
        s->ExecQuery(QStringLiteral("update Mac set M_INDEXMT=:p1 where M_INDEX=:p2"),
                     {device->router, device->index});
        return "device " + std::to_string(device->index) + " moved to router " +
               std::to_string(device->router);
    }
    case 7:
        if (!device) return "nothing";
        s->ExecQuery(QStringLiteral("delete from Mac where M_INDEX=:p1"), {device->index});
        // Marked absent rather than erased, so later picks skip it while its index stays in the
        // report.
        device->present = false;
        return "device " + std::to_string(device->index) + " deleted";
    case 8: {
        const int index = m_nextDevice++;
        const int router = pick(rng, 2) == 0 ? Router : m_router2;
        const QString ip = QStringLiteral("10.0.2.%1").arg(index % 250);
        const QString mac = QStringLiteral("02:00:00:01:%1:%2")
                                .arg(index / 256 % 256, 2, 16, QLatin1Char('0'))
                                .arg(index % 256, 2, 16, QLatin1Char('0'))
                                .toUpper();
        // The explicit M_INDEX makes the Mac row carry the same index m_devices records for it.
        AddDevice(subscriber, router, ip, mac,
                  {{QStringLiteral("M_INDEX"), index},
                   {QStringLiteral("M_INDEXINTERFACE"), Ether2},
                   {QStringLiteral("M_INDEXAUTORYZACJA"), Dhcp}});
        m_devices.push_back({index, subscriber, router});
        return "device " + std::to_string(index) + " added for subscriber " + std::to_string(subscriber) +
               " on router " + std::to_string(router);
    }
    case 9: {
        const char* down = kRates[pick(rng, 6)];
        // Only the night download is drawn; the night upload is always 1M, stored as 1048576.
        s->ExecQuery(
            QStringLiteral("update Userdb set U_PASMODOWNLOADNOC=:p1, U_PASMODOWNLOADNOCTXT=:p2, "
                           "U_PASMOUPLOADNOC=:p3, U_PASMOUPLOADNOCTXT=:p4 where U_INDEX=:p5"),
            {rateBits(down), QString::fromLatin1(down), rateBits("1M"), QStringLiteral("1M"), subscriber});
        return "night bandwidth of subscriber " + std::to_string(subscriber) + " " + down;
    }
    case 10: {
        const int router = pick(rng, 2) == 0 ? Router : m_router2;
        // kRates[3..5], so the link is 5M, 10M or 20M, written as text to both link columns of one
        // router.
        const char* link = kRates[3 + pick(rng, 3)];
        s->ExecQuery(QStringLiteral("update MTRouter set MIKROTIK_LACZEUPTXT=:p1, MIKROTIK_LACZEDOWNTXT=:p2 "
                                    "where MIKROTIK_INDEX=:p3"),
                     {QString::fromLatin1(link), QString::fromLatin1(link), router});
        return "link of router " + std::to_string(router) + " " + link;
    }
    default:
        return "no change";
    }
}

// Picks a full send one time in six and one of eight fault slots: two refuse a line, one is
// "lost", one "unrun", one "cut", and three leave the send without a fault. The fault is set only
// around this one send and cleared after it, so settle's sends and the next step run without it.
std::string MikrotikWalkTest::send(std::mt19937& rng, int router)
{
    const bool full = pick(rng, 6) == 0;
    QString fault;
    // A differential is a few lines and a few hundred bytes long, a full script many more.
    switch (pick(rng, 8)) {
    case 0:
    case 1:
        // Refuses a line numbered 1..60 on a full send or 1..6 on a differential one.
        fault = QStringLiteral("refuse %1").arg(1 + pick(rng, full ? 60 : 6));
        break;
    case 2:
        fault = QStringLiteral("lost");
        break;
    case 3:
        fault = QStringLiteral("unrun");
        break;
    case 4:
        // Cuts the upload at byte 1..3000 on a full send or 1..400 on a differential one.
        fault = QStringLiteral("cut %1").arg(1 + pick(rng, full ? 3000 : 400));
        break;
    default:
        break;
    }
    stub(router).SetFault(fault);
    const TMikrotikSendOutcome outcome = sendTo(router, full);
    stub(router).SetFault(QString());
    // The outcome is written as its integer value of TMikrotikSendOutcome.
    return std::string(full ? "full" : "differential") + " send to router " + std::to_string(router) +
           (fault.isEmpty() ? std::string() : ", " + text(fault)) + " -> outcome " +
           std::to_string(int(outcome));
}

// Returns at the first router that breaks, so the second router is checked only when the first
// held.
std::string MikrotikWalkTest::settle()
{
    for (const int router : {Router, m_router2}) {
        // Skipped counts as success: a differential with nothing to send ends that way.
        const TMikrotikSendOutcome outcome = sendTo(router, false);
        if (outcome != TMikrotikSendOutcome::Sent && outcome != TMikrotikSendOutcome::Skipped)
            return "a clean send to router " + std::to_string(router) + " ended " +
                   std::to_string(int(outcome));
        // A clean send must also clear any mark for a full send that an earlier faulty send left.
        if (MikrotikFullSendDue(router))
            return "router " + std::to_string(router) + " still owes a full send";
        // An object whose line the build refuses keeps what is stored for it, known or not:
        // the office cannot send it until its device is put right.
        const QSet<QString> kept = BuildMikrotikSections(MikrotikRouterFromRow(*Data->QMTRouter), false).Kept;
        QStringList unknown;
        // Rows whose stored line begins with the #NIEZNANY# marker. Kept comes from a build on
        // Data->QMTRouter's current row, read right after sendTo selected this router.
        auto q =
            S()->OpenQuery(QStringLiteral("select MC_SEKCJA, MC_ID, MC_P1 from MTconf where MC_INDEXMT=:p1 "
                                          "and MC_P1 like '#NIEZNANY#%'"),
                           {router});
        // A row counts against the router only when its section and id, joined by one space (for
        // example "pppoe orlix4sql_18"), are not in the build's kept set.
        for (int i = 0; i < q->RecordCount(); ++i)
            if (!kept.contains(q->CellText(i, 0) + QLatin1Char(' ') + q->CellText(i, 1)))
                unknown << q->CellText(i, 2);
        if (!unknown.isEmpty())
            return "router " + std::to_string(router) +
                   " keeps unknown objects after a clean send: " + text(unknown.join(QStringLiteral("; ")));
        // What the router got is now all the program builds: nothing more may travel.
        const TMikrotikSendOutcome again = sendTo(router, false);
        if (again != TMikrotikSendOutcome::Skipped)
            return "a second clean differential to router " + std::to_string(router) + " still sent (" +
                   std::to_string(int(again)) + ")";
    }
    return std::string();
}

// Draw order per step: change's draws, the one-in-three test (pick == 0 skips the send), the
// router for send and send's own draws, then the one-in-four clean flag.
std::string MikrotikWalkTest::Walk(std::uint32_t seed, int steps)
{
    std::mt19937 rng(seed);
    QStringList done;
    // Reports the seed, the number of operations recorded, and the numbered operations, so the
    // walk can be repeated and read. Each operation is added before its check, so the count
    // includes the one that broke.
    const auto broke = [&](const std::string& why) {
        QString out = QStringLiteral("seed %1, step %2: ").arg(seed).arg(done.size()) +
                      QString::fromStdString(why) + QStringLiteral("\noperations:");
        for (qsizetype i = 0; i < done.size(); ++i)
            out += QStringLiteral("\n  %1. ").arg(i + 1) + done.at(i);
        return out.toStdString();
    };
    const std::string differ = "the router and its stored configuration differ";
    // Both routers start from a full send, so MTconf and the stubs hold the same lines before any
    // change.
    for (const int router : {Router, m_router2})
        sendTo(router, true);
    // HasFailure stays true for the rest of the test once any gtest failure is recorded, the
    // sends' own included; checking it after each step ties the failure to the step that caused
    // it.
    if (HasFailure()) return broke("the first full sends");
    for (int step = 0; step < steps; ++step) {
        QString op = QString::fromStdString(change(rng));
        if (pick(rng, 3) != 0)
            op += QStringLiteral("; ") +
                  QString::fromStdString(send(rng, pick(rng, 2) == 0 ? Router : m_router2));
        // Now and then the office sends with nothing failing: all must be as built after it.
        const bool clean = pick(rng, 4) == 0;
        if (clean) op += QStringLiteral("; clean sends");
        done << op;
        // differ names a failure raised during the step when settle has nothing more specific to
        // say.
        if (HasFailure()) return broke(differ);
        if (clean) {
            const std::string why = settle();
            if (!why.empty() || HasFailure()) return broke(why.empty() ? differ : why);
        }
    }
    // A last settle, so a walk whose final steps drew no clean send still ends checked.
    done << QStringLiteral("clean sends at the end");
    const std::string why = settle();
    if (!why.empty() || HasFailure()) return broke(why.empty() ? differ : why);
    return std::string();
}
