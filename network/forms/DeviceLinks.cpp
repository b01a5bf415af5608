/*
 * Opens a device's tools from its database row and the program settings. Each action reads
 * addresses, ports and flags with parameterised queries on the global session. It then builds
 * either a URL for OpenUrl or an argument list for RunCommandLine: ssh in a terminal, or WinBox
 * under wine. Settings come from ReadIniString, scope 1 for the operator and scope 0 for the
 * office. Most actions catch EDatabaseError and show a message box instead of passing the error
 * on.
 */
#include "network/forms/DeviceLinks.h"

#include "core/Columns.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MessageBox.h"
#include "core/NetworkHelpers.h"
#include "core/Query.h"
#include "core/Session.h"
#include "network/SmokePingCacti.h"
#include "platform/ProgramyZewnetrzne.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Shared message for an empty address and for a failed device query.
const QString kCannotConnect = QStringLiteral("Nie mogę się połączyć z wybranym adresem");

void Error(const QString& text)
{
    TMD::MessageDlg(text, mtError, mbOK);
}

// Settings of the operator at this workstation (scope 1) or of the office (0).
QString Operator(const char* key)
{
    // Operator settings default to empty, which later leaves the login or password off.
    return ReadIniString(1, QLatin1String(key), QString());
}
QString Global(const char* key, const char* def = "")
{
    return ReadIniString(0, QLatin1String(key), QString::fromUtf8(def));
}

QString PrivateTool(const QString& name)
{
    return QDir(PrivateFolder).filePath(name);
}

void StartWinbox(const QString& address, const QString& user, const QString& password)
{
    // findExecutable searches PATH and returns an empty string when wine is not installed; then
    // only a warning is shown and nothing starts.
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty()) {
        TMD::MessageDlg(QStringLiteral("Do uruchomienia winbox.exe potrzebny jest program wine."), mtWarning,
                        mbOK);
        return;
    }
    if (!RunCommandLine(
            wine, RouterWinboxArguments(PrivateTool(QStringLiteral("winbox.exe")), address, user, password)))
        TMD::MessageDlg(QStringLiteral("Błąd wywołania"), mtWarning, mbOK);
}

void StartWinbox(const QString& address)
{
    // Device consoles use the operator's WinboxUser and WinboxHaslo, while StartRouterWinbox
    // passes the router's own credentials.
    StartWinbox(address, Operator("WinboxUser"), Operator("WinboxHaslo"));
}

} // namespace

// WinBox takes its login only as arguments: each one its own entry of the
// list, never a command line a shell splits; trailing empty ones are left off.
QStringList RouterWinboxArguments(const QString& winbox, const QString& address, const QString& user,
                                  const QString& password)
{
    QStringList args{winbox, address};
    // An empty user is still added when a password follows, so the password keeps its position.
    // For example, user "" with password "p" gives [winbox, address, "", "p"], user "u" with no
    // password gives [winbox, address, "u"], and neither gives just [winbox, address].
    if (!user.isEmpty() || !password.isEmpty()) args << user;
    if (!password.isEmpty()) args << password;
    return args;
}

void RunPutty(const QString& host)
{
    // A host of only spaces is refused as well, before any setting is read.
    if (host.trimmed().isEmpty()) {
        Error(kCannotConnect);
        return;
    }
    try {
        const QString user = Operator("PuttyUser");
        const QString password = Operator("PuttyHaslo");
        // Port 22 when PuttyPort is not set.
        const int port = ReadIniInteger(1, QStringLiteral("PuttyPort"), 22);
        // "--": a host read from the database that starts with "-" is no option.
        QStringList ssh{QStringLiteral("ssh"), QStringLiteral("-p"), QString::number(port),
                        QStringLiteral("--"),
                        user.isEmpty() ? host.trimmed() : user + QLatin1Char('@') + host.trimmed()};
        QStringList environment;
        // The password is passed only when sshpass is installed; otherwise plain ssh runs and asks
        // for the password in the terminal.
        if (!password.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("sshpass")).isEmpty()) {
            // sshpass -e takes the password from the SSHPASS environment variable, so prepending
            // gives "sshpass -e ssh -p port -- host".
            ssh = QStringList{QStringLiteral("sshpass"), QStringLiteral("-e")} + ssh;
            environment << QStringLiteral("SSHPASS=") + password;
        }
        // A false result means the terminal could not be started.
        if (!RunCommandLine(QStringLiteral("x-terminal-emulator"), QStringList{QStringLiteral("-e")} + ssh,
                            environment))
            Error(QStringLiteral("Nie znalazłem putty.exe"));
    } catch (const std::exception&) {
        Error(QStringLiteral("Nie znalazłem putty.exe"));
    }
}

QString DeviceWebAddress(const QString& address, const QString& port, bool https)
{
    const QString p = port.trimmed();
    // A blank port or "0" gives no port part. For example, " 8080 " gives ":8080".
    const QString portPart = p.isEmpty() || p == QLatin1String("0") ? QString() : QLatin1Char(':') + p;
    if (https || portPart == QLatin1String(":443")) return QStringLiteral("https://") + address;
    return QStringLiteral("http://") + address + portPart;
}

void OpenDeviceConsole(QChar kind, int index)
{
    QString sql;
    // Any kind other than the two known ones returns before a query is run.
    if (kind == kDeviceKindMac)
        sql = QStringLiteral("select M_IP, M_PORT, M_CZYUZYWACWINBOX, M_CZYHTTPS from Mac where M_INDEX=:p1");
    else if (kind == kDeviceKindInfra)
        sql = QStringLiteral("select INF_IP, INF_PORT, INF_CZYUZYWACWINBOX, INF_CZYHTTPS from Infrastruktura "
                             "where INF_INDEX=:p1");
    else
        return;
    try {
        auto q = GlobalSession()->OpenQuery(sql, {index});
        // No row and a blank address both end in the same error.
        const QString address = q->IsEmpty() ? QString() : q->Fields(0)->AsString().trimmed();
        if (address.isEmpty()) {
            Error(kCannotConnect);
            return;
        }
        const QString port = q->Fields(1)->AsString();
        // A WinBox flag of 1 sends "address:port" to WinBox, or the bare address when the port is
        // blank or 0; the web page is not opened.
        if (q->Fields(2)->AsInteger() == 1) {
            const QString p = port.trimmed();
            StartWinbox(p.isEmpty() || p == QLatin1String("0") ? address : address + QLatin1Char(':') + p);
            return;
        }
        OpenUrl(DeviceWebAddress(address, port, q->Fields(3)->AsInteger() == 1));
    } catch (const EDatabaseError&) {
        Error(kCannotConnect);
    }
}

void OpenCactiGraph(int infraIndex)
{
    QString base = Global("CactiAdres").trimmed();
    if (base.isEmpty()) return;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    if (!base.startsWith(QLatin1String("http"))) base = QStringLiteral("http://") + base;
    OpenUrl(base + QStringLiteral("graph_view.php?action=preview&host_id=") +
            QString::number(infraIndex + 1000));
}

void OpenSmokePingTarget(QChar kind, int index)
{
    QString base = Global("SmokePingAdres").trimmed();
    if (base.isEmpty()) return;
    if (!base.startsWith(QLatin1String("http"))) base = QStringLiteral("http://") + base;
    // The kind is checked after the address, so a blank SmokePingAdres returns first whatever the
    // kind.
    if (kind != kDeviceKindMac && kind != kDeviceKindInfra) return;
    try {
        // The names the SmokePing file carries, suffixes of repeated names included.
        const QString target =
            SmokePingTargetPath(kind == kDeviceKindMac ? TSmokePingKind::Users : TSmokePingKind::Infra, index,
                                *GlobalSession(), ReadSmokePingMenus());
        // An empty target path opens nothing.
        if (target.isEmpty()) return;
        OpenUrl(base + QStringLiteral("?target=") + target);
    } catch (const EDatabaseError&) {
        Error(kCannotConnect);
    }
}

QString GponPageAddress(const QString& section, int index)
{
    // Only these four sections give an address; any other returns empty before a query.
    const bool onu = section == QLatin1String("ONU_A") || section == QLatin1String("ONU_B");
    const bool olt = section == QLatin1String("OLT_A") || section == QLatin1String("OLT_B");
    if (!onu && !olt) return QString();
    const bool b = section.endsWith(QLatin1String("_B"));
    // The "_B" sections read the B settings for the API, the port segment and the ONU segment.
    const QString api = b ? Global("GponAdresApiB", "555.666.777.888:8080/#!/pl/olt/")
                          : Global("GponAdresApi", "111.222.333.444:8080/#!/pl/olt/");
    // For an ONU the left join takes the address of the infrastructure device the subscriber
    // device is connected to; for an OLT it is the device's own address.
    auto q = GlobalSession()->OpenQuery(
        onu ? QStringLiteral(
                  "select INF_IP, M_PORTPODLACZENIADOINFRA, M_NRONU from Mac left join Infrastruktura "
                  "on INF_INDEX=M_INDEXMIEJSCEPODLACZENIA where M_INDEX=:p1")
            : QStringLiteral("select INF_IP from Infrastruktura where INF_INDEX=:p1"),
        {index});
    if (q->IsEmpty()) return QString();
    const QString controller = q->Fields(0)->AsString().trimmed();
    // Without a valid controller address the function returns empty and nothing opens.
    if (!IsValidIpAddress(controller)) return QString();
    QString address = QStringLiteral("http://") + api + controller;
    if (onu) {
        // The port and ONU segments are added only when nonzero and do not depend on each other.
        // For example, with the default segments, port 3 and ONU 12 give api + controller +
        // "/port/3/onu/12".
        if (const int port = q->Fields(1)->AsInteger(); port != 0)
            address += (b ? Global("GponSekcjaPortB", "/port/") : Global("GponSekcjaPort", "/port/")) +
                       QString::number(port);
        if (const int onuNo = q->Fields(2)->AsInteger(); onuNo != 0)
            address += (b ? Global("GponSekcjaOnuB", "/onu/") : Global("GponSekcjaOnu", "/onu/")) +
                       QString::number(onuNo);
    }
    return address;
}

void OpenGponOnuPage(const QString& section, int index)
{
    try {
        // GponPageAddress runs queries and may throw; database errors are caught here.
        const QString address = GponPageAddress(section, index);
        if (!address.isEmpty()) OpenUrl(address);
    } catch (const EDatabaseError&) {
        Error(kCannotConnect);
    }
}

void OpenIntruxStatistics(bool addedToIntrux, int intruxIndex, const QString& ip)
{
    // The warning comes before any query, so an INTRUX index is never looked up for a device that
    // is not added.
    if (!addedToIntrux) {
        TMD::MessageDlg(QStringLiteral("Wskazane urządzenie nie jest dodane do Intruxa"), mtWarning, mbOK);
        return;
    }
    try {
        const QString router = GlobalSession()->GetQueryValueAsString(
            QStringLiteral("select INTRUX_IP from IntruxRouter where INTRUX_INDEX=:p1"), {intruxIndex});
        OpenUrl(QStringLiteral("http://") + router + QStringLiteral("/account/stat.php?host=") + ip);
    } catch (...) {
        Error(QStringLiteral("Błąd podczas próby wyświetlenia ststystyk Intruxa"));
    }
}

void StartRouterWinbox(int mikrotikIndex)
{
    // An index of 0 or less means no router and does nothing.
    if (mikrotikIndex <= 0) return;
    try {
        auto q = GlobalSession()->OpenQuery(QStringLiteral("select * from MTRouter where MIKROTIK_INDEX=:p1"),
                                            {mikrotikIndex});
        if (q->IsEmpty()) return;
        // The columns are taken by name from "select *", so their order in MTRouter does not
        // matter.
        StartWinbox(q->FieldByName(col::MIKROTIK_IP)->AsString(),
                    q->FieldByName(col::MIKROTIK_LOGIN)->AsString(),
                    q->FieldByName(col::MIKROTIK_HASLO)->AsString());
    } catch (const EDatabaseError&) {
        TMD::MessageDlg(QStringLiteral("Błąd wywołania"), mtWarning, mbOK);
    }
}

void OpenIntruxAdmin(int intruxIndex)
{
    // An index of 0 or less does nothing.
    if (intruxIndex <= 0) return;
    const QString router = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select INTRUX_IP from IntruxRouter where INTRUX_INDEX=:p1"), {intruxIndex});
    OpenUrl(QStringLiteral("http://") + router + QStringLiteral("/intrux-admin/"));
}
