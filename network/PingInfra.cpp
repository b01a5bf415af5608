#include "network/PingInfra.h"

#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/WorkerThreads.h"
#include "platform/IcmpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace {

const QString kZeroDateTime = QStringLiteral("0000-00-00 00:00:00");

QString Dashes()
{
    return QString(67, QLatin1Char('-'));
}

bool TableEmpty(TDedicatedSession& s)
{
    return s.IsQueryEmpty(QStringLiteral("select (1) from PingInfra"));
}

// How a worker's pass ended.
struct TPassOutcome
{
    enum Kind
    {
        Rows,      // rows to write
        Cancelled, // closing: nothing written
        Refused,   // no ICMP socket: nothing written
        Failed     // an error outside the devices: nothing written
    } kind = Failed;
    std::vector<TPingRow> rows;
    int seconds = 0;
    QString text;
};

void FinishPass(const TPingInfraHost& host, const QPointer<QObject>& window, const TPassOutcome& outcome)
{
    if (!window) {
        // The window went while the worker pinged: no lamp, no table to write.
        *host.running = false;
        return;
    }
    try {
        switch (outcome.kind) {
        case TPassOutcome::Cancelled:
            host.showLamp(PingLamp("silver", QStringLiteral("Ping Infrastruktura - przerwano")));
            break;
        case TPassOutcome::Refused:
            host.showLamp(PingLamp("silver", QStringLiteral("Ping Infrastruktura - ") + outcome.text));
            break;
        case TPassOutcome::Failed:
            host.showLamp(PassResultLamp(*host.session));
            break;
        case TPassOutcome::Rows:
            if (*host.closing) {
                host.showLamp(PingLamp("silver", QStringLiteral("Ping Infrastruktura - przerwano")));
                break;
            }
            // The workstation went over to the shared results meanwhile: the
            // table is the agent's now, this pass writes nothing.
            if (host.ownPing && !host.ownPing()) break;
            // TRUNCATE would commit the operator's open transaction and an
            // INSERT would go back with it: the rows wait until it ends.
            if (host.session->InTransaction()) {
                QTimer::singleShot(host.transactionRetryMs, window.data(),
                                   [host, window, outcome] { FinishPass(host, window, outcome); });
                return;
            }
            WritePingRows(*host.session, outcome.rows, outcome.seconds);
            host.showLamp(PassResultLamp(*host.session));
            break;
        }
    } catch (const std::exception&) {
        // The table keeps what it had; the next tick of the timer meets the error again.
    }
    *host.running = false;
}

} // namespace

QString PingAddress(const QString& infIp)
{
    const QString address = infIp.section(QLatin1Char(':'), 0, 0).trimmed();
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) return address;
    QStringList numbers;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.trimmed().toInt(&ok);
        if (!ok) return address;
        numbers << QString::number(v);
    }
    return numbers.join(QLatin1Char('.'));
}

std::optional<std::vector<TPingRow>> PingDevices(const std::vector<TPingDevice>& devices, TIcmpClient& client,
                                                 const QDateTime& passTime,
                                                 const std::function<bool()>& cancelled)
{
    using namespace PingStatus;
    std::vector<TPingRow> rows(devices.size());
    std::vector<size_t> asked;
    std::vector<QString> addresses;
    for (size_t i = 0; i < devices.size(); ++i) {
        const TPingDevice& d = devices[i];
        rows[i].device = d.index;
        if (!IsValidIpAddress(d.ip)) {
            rows[i].time = InvalidAddressCode;
            rows[i].status = Err;
        } else if (d.skip) {
            rows[i].time = SilentCode;
            rows[i].status = Skip;
        } else {
            asked.push_back(i);
            addresses.push_back(PingAddress(d.ip));
        }
    }
    const auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    if (isCancelled()) return std::nullopt;

    // Round one to every device; round two only to the ones that did not answer.
    std::vector<TEchoReply> replies;
    if (!addresses.empty()) replies = client.Echo(addresses, kPingFirstTimeoutMs, cancelled);
    if (isCancelled() || replies.size() != addresses.size()) return std::nullopt;
    std::vector<size_t> again;
    std::vector<QString> againAddresses;
    for (size_t k = 0; k < replies.size(); ++k)
        if (replies[k].error.isEmpty() && !EchoAnswered(replies[k])) {
            again.push_back(k);
            againAddresses.push_back(addresses[k]);
        }
    if (!again.empty()) {
        const std::vector<TEchoReply> second = client.Echo(againAddresses, kPingSecondTimeoutMs, cancelled);
        if (isCancelled() || second.size() != again.size()) return std::nullopt;
        for (size_t k = 0; k < again.size(); ++k)
            replies[again[k]] = second[k];
    }

    for (size_t k = 0; k < asked.size(); ++k) {
        const TPingDevice& d = devices[asked[k]];
        TPingRow& row = rows[asked[k]];
        const TEchoReply& r = replies[k];
        if (!r.error.isEmpty()) {
            row.time = ErrorCode;
            row.status = Err;
        } else if (EchoAnswered(r)) {
            row.time = std::max(0, r.timeMs);
            row.status = Up;
        } else if (d.previousTime < 0) {
            row.time = DownCode;
            row.status = Down;
            row.since = passTime;
        } else {
            row.time = SilentCode;
            row.status = Unsure;
        }
    }
    return rows;
}

QString PingInfraCreateSql()
{
    return QStringLiteral(
        "CREATE TEMPORARY TABLE IF NOT EXISTS `PingInfra`("
        "PI_INDEX INT NOT NULL AUTO_INCREMENT, PI_INDEXINFRA INT NOT NULL, PI_CZAS INT NOT NULL, "
        "PI_STATUS VARCHAR(10) NOT NULL, "
        "PI_MODYFIKACJA TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
        "PI_ODKIEDYDOWN DATETIME NOT NULL, "
        "PRIMARY KEY (PI_INDEX) ,INDEX (PI_INDEXINFRA)) ENGINE = InnoDB COLLATE utf8_polish_ci");
}

QString PingInfraDropSql()
{
    return QStringLiteral("DROP TEMPORARY TABLE IF EXISTS `PingInfra`");
}

bool PingableDeviceExists(TDedicatedSession& session)
{
    return !session.IsQueryEmpty(
        QStringLiteral("select (1) from Infrastruktura where Length(INF_IP)>6 and INF_CZYZAWIESZONE<>1"));
}

std::vector<TPingDevice> ReadPingDevices(TDedicatedSession& session)
{
    auto q = session.OpenQuery(
        QStringLiteral("select Infrastruktura.*, PingInfra.* from Infrastruktura left join PingInfra on "
                       "PI_INDEXINFRA=INF_INDEX where Length(INF_IP)>6 and INF_CZYZAWIESZONE<>1 order by "
                       "INF_INDEX"));
    TField* index = q->FieldByName(col::INF_INDEX);
    TField* ip = q->FieldByName(col::INF_IP);
    TField* skip = q->FieldByName(col::INF_POMINPING);
    TField* time = q->FieldByName(col::PI_CZAS);
    std::vector<TPingDevice> devices;
    for (q->First(); !q->Eof(); q->Next())
        devices.push_back({index->AsInteger(), ip->AsString(), skip->AsInteger() == 1, time->AsInteger()});
    return devices;
}

void WritePingRows(TDedicatedSession& session, const std::vector<TPingRow>& rows, int seconds)
{
    QStringList lines{
        QStringLiteral("insert PingInfra(PI_INDEXINFRA, PI_CZAS, PI_STATUS, PI_ODKIEDYDOWN) values ")};
    TArgs args;
    args.reserve(rows.size() * 4 + 4);
    const auto add = [&](const TPingRow& r, bool last) {
        lines << (last ? QStringLiteral("(:p1, :p2, :p3, :p4);") : QStringLiteral("(:p1, :p2, :p3, :p4), "));
        args.emplace_back(r.device);
        args.emplace_back(r.time);
        args.emplace_back(r.status);
        args.emplace_back(r.since.isValid() ? r.since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                            : kZeroDateTime);
    };
    for (const TPingRow& r : rows)
        add(r, false);
    add(TPingRow{0, seconds, PingStatus::Summary, {}}, true);
    session.ExecQuery(PingInfraCreateSql());
    session.ExecQuery(QStringLiteral("TRUNCATE PingInfra"));
    session.ExecQuery(lines.join(kCrLf), args);
}

QColor PingLampColor(const char* name)
{
    const QLatin1String n(name);
    if (n == QLatin1String("lime")) return QColor(0, 255, 0);
    if (n == QLatin1String("green")) return QColor(0, 128, 0);
    if (n == QLatin1String("red")) return QColor(255, 0, 0);
    if (n == QLatin1String("yellow")) return QColor(255, 255, 0);
    return QColor(192, 192, 192);
}

TPingLamp PingLamp(const char* color, const QString& hint)
{
    TPingLamp lamp;
    lamp.color = PingLampColor(color);
    lamp.hint = hint;
    return lamp;
}

TPingLamp PassResultLamp(TDedicatedSession& session)
{
    const QString hasStatus = QStringLiteral("select (1) from PingInfra where PI_STATUS=:p1");
    TPingLamp lamp = PingLamp("lime", QStringLiteral("Ping Infrastruktura - OK"));
    if (!session.IsQueryEmpty(hasStatus, {PingStatus::Unsure}))
        lamp =
            PingLamp("green", QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowiedziały"));
    if (!session.IsQueryEmpty(hasStatus, {PingStatus::Down})) {
        lamp = PingLamp("red", QStringLiteral("Ping Infrastruktura - niektóre urządzenia nie odpowaidają"));
        lamp.flash = true;
    }
    if (TableEmpty(session))
        lamp = PingLamp("silver", QStringLiteral("Ping Infrastruktura - status jeszcze nieustalony"));
    return lamp;
}

int DownDeviceCount(TDedicatedSession& session)
{
    return session.GetQueryValueAsInteger(
        QStringLiteral("select count(*) from PingInfra where PI_STATUS=:p1"), {PingStatus::Down});
}

QString DownDevicesHint(TDedicatedSession& session, int down)
{
    const QStringList lines = session.GetQueryValuesAsList(
        // A device on no node is listed too (its node is NULL, which would blank the whole line).
        QStringLiteral(
            "select concat(:p1, INF_NAZWA, :p2, ifnull(INF_Wezel, '')) from vInfrastruktura where  "
            "INF_INDEX>0 "
            "and INF_INDEX in (select PI_INDEXINFRA from PingInfra where PI_STATUS=:p3) order by "
            "INF_Wezel, INF_NAZWA"),
        {QStringLiteral("   "), QStringLiteral(" węzeł: "), PingStatus::Down});
    QString hint = QStringLiteral(" Ping Infrastruktura - niektóre urządzenia nie odpowaidają:  ") + kCrLf +
                   Dashes() + kCrLf;
    for (const QString& line : lines)
        hint += line + kCrLf;
    return hint + Dashes() + kCrLf + QStringLiteral("  Urządzeń \"Down\":  ") + QString::number(down) +
           kCrLf + Dashes();
}

TPingLamp SharedResultsLamp(TDedicatedSession& session)
{
    TPingLamp lamp = PingLamp("lime", QStringLiteral("Ping Infrastruktura - OK"));
    lamp.label = QString();
    const int down = DownDeviceCount(session);
    if (down > 0) {
        lamp.color = PingLampColor("red");
        lamp.label = QString::number(down);
        lamp.hint = DownDevicesHint(session, down);
        lamp.flash = true;
    }
    if (TableEmpty(session)) {
        lamp.color = PingLampColor("silver");
        lamp.hint = QStringLiteral("Ping Infrastruktura - status jeszcze nieustalony");
    }
    return lamp;
}

QStringList BuildPingDelayReport(TDedicatedSession& session, int n)
{
    if (TableEmpty(session))
        return {QStringLiteral("RAPORT: Lista połączeń w sieci generujących opóźnienia :  Brak danych do "
                               "zbudowania raportu.     ")};
    const int limit = n < 0 ? -n : 100;
    // A copy left by a report that failed half way would hold an old pass: it goes first.
    const QString dropCopy = QStringLiteral("DROP TEMPORARY TABLE IF EXISTS `PingInfraTemp`");
    session.ExecQuery(dropCopy);
    QStringList found;
    try {
        session.ExecQuery(
            QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS `PingInfraTemp` select * from PingInfra"));
        found = session.GetQueryValuesAsList(
            QStringLiteral(
                "select concat(:p0, i2.INF_NAZWA, :p1, (pi2.PI_CZAS - pi1.PI_CZAS), :p2, i1.INF_NAZWA, :p3) "
                "from Infrastruktura i1 left join Infrastruktura i2 on "
                "i2.INF_INDEX=i1.INF_MIEJSCEPODLACZENIA "
                "left join PingInfra pi1 on pi1.PI_INDEXINFRA=i1.INF_MIEJSCEPODLACZENIA left join "
                "PingInfraTemp pi2 on pi2.PI_INDEXINFRA=i1.INF_INDEX where i1.INF_MIEJSCEPODLACZENIA>0 and "
                "(pi2.PI_CZAS - pi1.PI_CZAS)>:p10 order by (pi2.PI_CZAS - pi1.PI_CZAS) desc limit :p11"),
            {QString(), QStringLiteral("    ---("), QStringLiteral(")-->    "), QStringLiteral("     "), n,
             limit});
    } catch (...) {
        session.ExecQuery(dropCopy);
        throw;
    }
    session.ExecQuery(dropCopy);

    QStringList lines{
        n < 0 ? QStringLiteral("RAPORT: Lista ") + QString::number(-n) +
                    QStringLiteral(" połączeń w sieci generujących największe opóźnienia           ")
              : QStringLiteral("RAPORT: Lista połączeń w sieci generujących opóźnienia powyżej ") +
                    QString::number(n) + QStringLiteral(" [ms] :          ")};
    if (found.isEmpty()) {
        lines << QStringLiteral("        Brak połączeń generujących opóźnienia     ");
        return lines;
    }
    lines << QString();
    for (int i = 0; i < found.size(); ++i)
        lines << QStringLiteral("       ") + QString::number(i + 1) + QStringLiteral(".  ") + found[i];
    return lines;
}

QString PingDelayReportText(const QStringList& lines)
{
    return lines.join(kCrLf);
}

void StartPingInfra(const TPingInfraHost& host)
{
    if (host.running->exchange(true)) return;
    QDateTime passTime;
    std::vector<TPingDevice> devices;
    try {
        // The device test of every tick: nothing to ping ends the pass at once,
        // so a pass runs as soon as devices are added.
        if (!host.session->Database() || !host.session->Database()->Connected() ||
            !PingableDeviceExists(*host.session)) {
            *host.running = false;
            return;
        }
        passTime = host.now ? host.now() : QDateTime::currentDateTime();
        host.showLamp(PingLamp("yellow", QStringLiteral("Ping Infrastruktura - praca")));
        host.session->ExecQuery(PingInfraCreateSql());
        devices = ReadPingDevices(*host.session);
    } catch (...) {
        *host.running = false;
        try {
            host.showLamp(PassResultLamp(*host.session));
        } catch (...) {
        }
        throw;
    }

    // The rows come back to the application object, which lives as long as
    // the worker; the window is looked at there, on its own thread.
    const QPointer<QObject> window(host.window);
    QObject* const app = QCoreApplication::instance();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    StartWorker([host, window, app, clock, passTime,
                 devices = std::move(devices)](const std::atomic<bool>& stop) {
        const auto cancelled = [&stop, &host] { return stop.load() || host.closing->load(); };
        TPassOutcome outcome;
        try {
            std::unique_ptr<TIcmpClient> client = host.makeClient ? host.makeClient() : MakeIcmpClient();
            std::optional<std::vector<TPingRow>> rows = PingDevices(devices, *client, passTime, cancelled);
            if (rows) {
                outcome.kind = TPassOutcome::Rows;
                outcome.rows = std::move(*rows);
                outcome.seconds = int(std::lround(double(clock->elapsed()) / 1000.0));
            } else {
                outcome.kind = TPassOutcome::Cancelled;
            }
        } catch (const EIcmpUnavailable& e) {
            outcome.kind = TPassOutcome::Refused;
            outcome.text = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            outcome.kind = TPassOutcome::Failed;
            outcome.text = QString::fromUtf8(e.what());
        }
        // At the program's end nobody reads the rows any more.
        if (stop || !app) {
            *host.running = false;
            return;
        }
        QMetaObject::invokeMethod(
            app, [host, window, outcome] { FinishPass(host, window, outcome); }, Qt::QueuedConnection);
    });
}

QString PingStatusText(const QString& status)
{
    using namespace PingStatus;
    if (status == Up) return QStringLiteral("Odpowiada");
    if (status == Down) return QStringLiteral("Nie odpowiada");
    if (status == Unsure) return QStringLiteral("Niepewny");
    if (status == Skip) return QStringLiteral("Pomijane");
    if (status == Err) return QStringLiteral("Błąd");
    return status;
}
