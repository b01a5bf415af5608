#pragma once
// The infrastructure ping (TPingInfra): the workstation pings its active
// devices and keeps their states in the temporary table PingInfra of the
// shared session, or reads the permanent table an outside agent keeps; the
// states colour the main window's lamp and feed the delay report.
//
// Every statement runs on the user-interface thread, on the shared session
// whose connection holds the temporary table: the device list is read when
// the pass starts, the worker only sends ICMP, and its rows come back by a
// queued call that empties the table and writes them.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class TDedicatedSession;
class TIcmpClient;

// The statuses of PingInfra.PI_STATUS and their PI_CZAS codes.
namespace PingStatus {
inline const QString Up = QStringLiteral("Up");
inline const QString Unsure = QStringLiteral("U?");
inline const QString Down = QStringLiteral("Down");
inline const QString Skip = QStringLiteral("Skip");
inline const QString Err = QStringLiteral("Err");
inline const QString Summary = QStringLiteral("-");
constexpr int DownCode = -1;
constexpr int ErrorCode = -2;
constexpr int SilentCode = -3; // "U?" and "Skip"
constexpr int InvalidAddressCode = -4;
} // namespace PingStatus

// A status as the operator reads it: the stored codes are the outside
// agent's English words, never shown as they are.
QString PingStatusText(const QString& status);

// The first round's wait and the second one's for the devices still silent.
constexpr int kPingFirstTimeoutMs = 500;
constexpr int kPingSecondTimeoutMs = 1000;

// One device of a pass with what the previous pass found.
struct TPingDevice
{
    int index = 0;        // INF_INDEX
    QString ip;           // INF_IP as stored
    bool skip = false;    // INF_POMINPING = 1
    int previousTime = 0; // PI_CZAS of the previous pass; 0 without a row
};

// One row of PingInfra.
struct TPingRow
{
    int device = 0;  // PI_INDEXINFRA; 0 in the summary row
    int time = 0;    // PI_CZAS
    QString status;  // PI_STATUS
    QDateTime since; // PI_ODKIEDYDOWN; invalid: the zero date
};

// The address a device is pinged at: the dotted numbers of INF_IP without
// the port that may follow ":" (written without leading zeros).
QString PingAddress(const QString& infIp);

// The rows of one pass, in the order of the devices: an address that fails
// IsValidIpAddress "Err" -4, an excluded device "Skip" -3, the others asked
// all at once with 500 ms, the silent ones again with 1000 ms; an answer
// "Up" with its time, silence "Down" -1 since passTime after a negative
// previous time, else "U?" -3; a device the client could not ask "Err" -2.
// Nothing (no rows at all) when cancelled() turned true before the rows
// were complete. The client's EIcmpUnavailable and other errors pass through.
std::optional<std::vector<TPingRow>> PingDevices(const std::vector<TPingDevice>& devices, TIcmpClient& client,
                                                 const QDateTime& passTime,
                                                 const std::function<bool()>& cancelled);

// CREATE TEMPORARY TABLE IF NOT EXISTS `PingInfra` with the columns of the permanent table.
QString PingInfraCreateSql();
// DROP TEMPORARY TABLE IF EXISTS `PingInfra`.
QString PingInfraDropSql();
// A device that is not suspended has an address longer than 6 characters.
bool PingableDeviceExists(TDedicatedSession& session);
// The devices of a pass with their rows of the previous pass, by INF_INDEX.
std::vector<TPingDevice> ReadPingDevices(TDedicatedSession& session);
// Replaces the table's rows by one pass, in one INSERT with bound values:
// the devices' rows and the summary row "-" of device 0 with the pass's
// seconds. The temporary table is made first when the connection lost it,
// so the permanent table of the shared results is never emptied.
void WritePingRows(TDedicatedSession& session, const std::vector<TPingRow>& rows, int seconds);

// The ping lamp of the main window: Shape2's colour and hint (repeated by
// ThemedPanel18), Label2's text when set, and whether the window flashes.
struct TPingLamp
{
    QColor color;
    QString hint;
    std::optional<QString> label;
    bool flash = false;
};
QColor PingLampColor(const char* name); // "lime", "green", "red", "yellow", "silver"
TPingLamp PingLamp(const char* color, const QString& hint);
// The lamp after a pass of this workstation: lime OK, green with a "U?"
// row, red (and a flash) with a "Down" row, silver for an empty table.
TPingLamp PassResultLamp(TDedicatedSession& session);
// The lamp of the shared results: lime, or red with the count of the "Down"
// devices in Label2 and their list as the hint (and a flash); silver for
// an empty table.
TPingLamp SharedResultsLamp(TDedicatedSession& session);
// The hint of down devices the shared lamp and the ping timer show: the
// devices by node and name between lines of 67 hyphens and their count.
QString DownDevicesHint(TDedicatedSession& session, int down);
// "select count(*) from PingInfra where PI_STATUS='Down'".
int DownDeviceCount(TDedicatedSession& session);

// The links that add delay, as the lines of the report: n < 0 the -n links
// with the largest delay, n >= 0 at most 100 links whose delay exceeds n ms.
QStringList BuildPingDelayReport(TDedicatedSession& session, int n);
// The lines as the message shows them.
QString PingDelayReportText(const QStringList& lines);

// What the pass needs of the main window.
struct TPingInfraHost
{
    TDedicatedSession* session = nullptr; // the shared session with the temporary table
    // The window the rows come back to; when it is gone they are dropped.
    QObject* window = nullptr;
    std::atomic<bool>* running = nullptr;       // TFormGlowny::PingRunning
    const std::atomic<bool>* closing = nullptr; // TFormGlowny::Closing
    // PingBazaInfra is still on: rows of a pass that ends after the switch
    // to the shared results are dropped.
    std::function<bool()> ownPing;
    std::function<void(const TPingLamp&)> showLamp;
    // The pass's own echo client; unset: the system's.
    std::function<std::unique_ptr<TIcmpClient>()> makeClient;
    std::function<QDateTime()> now; // unset: the clock
    // How long rows wait while the operator's transaction is open before
    // they look again.
    int transactionRetryMs = 500;
};

// Starts one pass on the user-interface thread and returns: nothing while a
// pass runs (running set); running cleared at once when no device is
// pingable; else the lamp turns yellow, the device list is read and a
// worker pings; its rows are written on the user-interface thread, where
// the lamp shows the result and running is cleared. Closing while the
// worker pings keeps the previous rows ("przerwano"); an echo client that
// cannot open keeps them too, the hint naming the missing permission.
// Database errors before the worker starts clear running and pass through.
void StartPingInfra(const TPingInfraHost& host);
