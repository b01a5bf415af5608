#pragma once
// The configuration files of one INTRUX router, which its agent reads: one
// line per subscriber and infrastructure device (bandwidth, connection limit,
// MACs, interface, translation, WAN link, account), the block list, public
// address mappings, connection classes, monitored hosts and SmokePing
// targets. LF line ends, code page 1250, in the private folder under
// "<stem> (<router address>).cfg".
#include "network/SmokePingCacti.h"

#include <QList>
#include <QString>
#include <functional>

class TDedicatedSession;
class TQuery;

// What a build and a send read of a router (a row of IntruxRouter).
struct TIntruxRouter
{
    int Index = 0;
    QString Name, Ip, Port, Login, Password;
    int Version = 0;
    bool Active = false;
    int CorrDown = 100, CorrUp = 100, CorrNight = 100;
    bool BandwidthEveryIp = false; // INTRUX_CZYPASMODLAKAZDEGOIP
    bool Blocks = false;
    int BlockDown = 0, BlockUp = 0;
    bool Emergency = false; // INTRUX_CZYOGRANICZAWARYJ
    QString EmergencyDown, EmergencyUp;
    int EmergencyConnections = 0;
    bool ForceEmergencyWan = false;
    QString EmergencyWan; // INTRUX_INDEXWANAWARIA as text
    bool PubIp = false, Infra = false, Monitoring = false;
};
TIntruxRouter IntruxRouterFromRow(const TQuery& row);

// The files of a router, in the order a send uploads them.
enum class TIntruxFile
{
    Client,
    Block,
    PubIp,
    SmokePing,
    Classes,
    Monitoring
};
// "client_qv (10.0.0.1).cfg" in the folder (which ends with a separator).
QString IntruxLocalFile(TIntruxFile file, const QString& routerIp, const QString& folder);
// The name the router's agent reads: "client.cfg", "mserv_qv.cfg", ...
QString IntruxRemoteName(TIntruxFile file);

// The texts of one build, LF after every line.
struct TIntruxTexts
{
    QString Client, Block, PubIp, Classes, Monitoring;
    // One line per device left out of the client and public-address files
    // because the agent would misread its line (the MikroTik build's rules:
    // an address that is no IPv4 address, a MAC that is none, a blank or
    // control character in the login, the password or a dictionary name):
    // subscriber, device and what is wrong. Its block line stays when its address is sound.
    QStringList Refused;
};

// Reads the router's devices on the session and makes the texts. aborted is
// asked before each subscriber device; when it answers true the build stops
// and false is returned. Database errors (and a malformed emergency bandwidth)
// reach the caller.
bool BuildIntruxTexts(TDedicatedSession& session, const TIntruxRouter& router, TIntruxTexts& texts,
                      const std::function<bool()>& aborted = {});

// Builds and writes the router's files into the folder: the five files
// always (empty where the router's settings want none), the SmokePing file
// for versions 11 (targets) and 15 (complete), after removing one an earlier
// build left. False (nothing written) when aborted; errors reach the caller.
// The devices left out are named in refused (TIntruxTexts::Refused).
bool WriteIntruxFiles(TDedicatedSession& session, const TIntruxRouter& router, const QString& folder,
                      const TSmokePingMenus& menus, const std::function<bool()>& aborted = {},
                      QStringList* refused = nullptr);

// The local files a send uploads, as (local, remote) pairs in order.
QList<QPair<QString, QString>> IntruxUploads(const TIntruxRouter& router, const QString& folder);
