#pragma once
// The rules of the subscriber device list without its widgets: the list's
// statement (search, flags, dates, the connection point, the main window's
// grids), the label and the id list of the devices read, the row look, the
// owners' SMS and e-mail statements and the bulk move.
#include "core/ListStatement.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <optional>

class TDedicatedSession;
class TQuery;

// View vMac, key M_INDEX, the searched columns (MAC ones also against the text
// read as a MAC address) and the sort groups of "IP" and "Podłączony do".
TListConfig MacListaConfig();
// The text read as a MAC address by the program's settings (SeparatorMAC, LiteryMAC).
QString MacListaSearchAsMac(const QString& text);

struct TMacListaFilter
{
    std::optional<QDate> From, To; // connection date bounds when checked
    bool Intrux = false;           // "Dodane do Intruxa"
    bool Mikrotik = false;         // "Dodane do MikroTika"
    bool Skrypty = false;          // "Dodane do skryptów"
    bool Nieaktywne = false;
    bool Podlaczone = false; // "Podłączone do" the device named PodlaczoneName
    QString PodlaczoneName;
    bool MainUsers = false; // "Filtrowanie wg tableli głównej" (MainUserIdList)
    QString MainUserIdList;
    bool MainInfra = false; // "Filtrowanie wg tableli infrastruktury" (MainInfraWhere)
    QString MainInfraWhere;
};
void AddMacListaFilters(TListCondition& c, const TMacListaFilter& f, TDedicatedSession& s);

// The device of exactly that name (letter case as the collation has it); 0
// for an empty name or none.
int InfraIndexByName(TDedicatedSession& s, const QString& name);
// The sorted names of the infrastructure devices, duplicates dropped, and an
// empty line at the end (what the name lists offer).
QStringList InfraNameList(TDedicatedSession& s);
QString InfraNameOf(TDedicatedSession& s, int infIndex);
// The device under the main device grid's cursor; 0 when it shows none.
int MainGridInfraIndex();

// " WHERE (1=1) AND M_INDEX in (ids...,-1) " of the rows read.
QString VisibleDevicesWhereOf(const TQuery& q);
// "Urządzeń: N   Użytkowników: M" counted over the rows read.
QString MacListaLabelText(const TQuery& q);

// What the row look reads of a vMac row.
struct TMacRowState
{
    bool Zaznaczone = false;
    bool Zawieszone = false;
    QDate Aktywacja, Deaktywacja, Podlaczenie; // null: the empty date
    bool UserActive = true;                    // vU_Aktywny
};
TMacRowState MacRowStateAt(const TQuery& q, int row);
// False when the device is suspended, its owner deactivated or not yet
// active, or the connection date is empty or still to come.
bool MacRowActive(const TMacRowState& r, const QDate& today);
// Red for a flagged device, grey over it for an inactive one; invalid: the grid's own.
QColor MacRowTextColor(const TMacRowState& r, const QDate& today);

// The owners of the listed devices with a telephone number, and with an address.
struct TMacOwnersSql
{
    QString CountSql, ListSql;
};
TMacOwnersSql MacOwnersSmsSql(const QString& visibleWhere);
TMacOwnersSql MacOwnersEmailSql(const QString& visibleWhere);

// Moves the listed devices to the connection point; the number of devices moved.
qint64 MoveListedDevices(TDedicatedSession& s, const QString& visibleWhere, int targetInfraIndex);
