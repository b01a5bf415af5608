#pragma once
// What the device tree shows, read without widgets: every active device with
// its ping row and subscriber count in one statement, and the subscribers
// connected to the devices. The tree (network/DrzewoInfra) builds from these.
#include <QString>
#include <vector>

struct TInfraTreeDevice
{
    int Index = 0;  // INF_INDEX
    int Parent = 0; // INF_MIEJSCEPODLACZENIA, 0 for a root
    QString Name;
    QString Status;       // PI_STATUS, empty without a ping row
    bool HasPing = false; // a PingInfra row exists
    int Time = 0;         // PI_CZAS
    int Users = 0;        // active subscriber devices connected to it
};

struct TInfraTreeUser
{
    int Device = 0;    // M_INDEXMIEJSCEPODLACZENIA
    int UserIndex = 0; // M_INDEXUSER
    QString Name;      // M_User
};

// Whether any active device has a name (else the tree is only cleared).
bool InfraTreeHasDevices();
// Every device that is not suspended, by name; one statement.
std::vector<TInfraTreeDevice> ReadInfraTreeDevices();
// That statement (the benchmark runs it bare beside the tree).
QString InfraTreeDevicesSql();
// The subscribers on a device, one row per subscriber however many of his
// devices hang there, by U_INDEX; device -1 reads those of every device at once.
std::vector<TInfraTreeUser> ReadInfraTreeUsers(int device);

// "(12) name" with a ping time of 0 or more, else the bare name.
QString InfraTreeNodeText(const TInfraTreeDevice& d);
// The picture of a status: "Up" 0, "U?" 1, "Down" 2, no row or "Skip" 3,
// "Err" 4, anything else none (-1); subscribers have 6.
int InfraTreePicture(const TInfraTreeDevice& d);
constexpr int kInfraTreeUserPicture = 6;
// The first 25 characters of the subscriber's name.
QString InfraTreeUserText(const TInfraTreeUser& u);
