#pragma once
// Jumps from a device to its tools: the SSH console, WinBox or the device's
// web page, its Cacti graph, its SmokePing chart and the GPON controller's
// page of an optical terminal. The device tree, the device grids and the
// device editors call these; nothing here stops the program: a missing
// setting or address does nothing, errors go to the message box.
//
// Web addresses open through OpenUrl, tools start through RunCommandLine
// with argument lists. On this desktop the console is
//   x-terminal-emulator -e ssh -p <PuttyPort> <PuttyUser>@<host>
// and, when PuttyHaslo is set and sshpass is installed,
//   x-terminal-emulator -e sshpass -e ssh -p ...   with SSHPASS in the environment,
// so the password is never on a command line. WinBox is the "winbox.exe" of
// the private folder run by wine.
#include <QChar>
#include <QString>
#include <QStringList>

// Device kinds of the jumps: a subscriber device (Mac) or an infrastructure device.
constexpr QChar kDeviceKindMac = QLatin1Char('M');
constexpr QChar kDeviceKindInfra = QLatin1Char('I');

// Opens an SSH console on host; an empty host: "Nie mogę się połączyć z wybranym adresem".
void RunPutty(const QString& host);

// The device's management tool (WinBox when its "use WinBox" flag is set)
// or its web page: "https://" + address for port 443 or the HTTPS flag,
// else "http://" + address + ":" + port (no port part for port 0 or none).
// Kind 'M' (M_INDEX) or 'I' (INF_INDEX); any other kind does nothing.
void OpenDeviceConsole(QChar kind, int index);

// The web address OpenDeviceConsole opens for a device that does not use
// WinBox (exposed for the editors' own buttons).
QString DeviceWebAddress(const QString& address, const QString& port, bool https);

// The Cacti graph of infrastructure device InfraIndex (host InfraIndex + 1000
// of the Cacti export); nothing while CactiAdres is empty.
void OpenCactiGraph(int infraIndex);

// The SmokePing chart of a device, kind 'M' or 'I'; nothing while
// SmokePingAdres is empty or the device has no name.
void OpenSmokePingTarget(QChar kind, int index);

// The GPON controller's page: "ONU_A"/"ONU_B" of subscriber device Index
// (the controller is the device it is connected to), "OLT_A"/"OLT_B" of
// infrastructure device Index. Opens only when the controller's address is valid.
void OpenGponOnuPage(const QString& section, int index);
// The address OpenGponOnuPage opens, or empty when it opens nothing.
QString GponPageAddress(const QString& section, int index);

// "Statystyki Intruxa": the statistics page of the device's address on its
// INTRUX router; the warning "Wskazane urządzenie nie jest dodane do
// Intruxa" for a device not added to INTRUX; any error shows "Błąd podczas
// próby wyświetlenia ststystyk Intruxa".
void OpenIntruxStatistics(bool addedToIntrux, int intruxIndex, const QString& ip);

// "Połącz z MT": WinBox on MikroTik router MikrotikIndex with the router's
// own address, login and password. The arguments WinBox gets (run by wine):
// the tool, the address, then the login and password when set, each one
// entry of the list; "Błąd wywołania" when it cannot start.
void StartRouterWinbox(int mikrotikIndex);
QStringList RouterWinboxArguments(const QString& winbox, const QString& address, const QString& user,
                                  const QString& password);

// "Połącz z Intruxem": the administration pages of INTRUX router IntruxIndex
// ("http://" + its address + "/intrux-admin/"); nothing for 0.
void OpenIntruxAdmin(int intruxIndex);
