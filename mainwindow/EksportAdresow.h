#pragma once
// Files for outside tools, written from the subscribers of the main grid
// (MainUserWhere, MainUserOrderBy) into ExportFolder: the address list for
// the map service and the contacts list for the address-book service; and
// the monitoring tools' files, whose writers belong to the network inventory.
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"

#include <QString>
#include <QStringList>
#include <functional>

// The register view with the place names. The map file reads the same rows
// from a derived table of its own statement, so no export depends on it.
void CreateUserdbTempView();
void DropUserdbTempView();

// The map file's statement over the rows of vUserdbTemp with its bound values, and one
// data line of its six columns.
struct TGoogleMapsSelect
{
    QString sql;
    TArgs args;
};
TGoogleMapsSelect GoogleMapsSelect();
QString GoogleMapsLine(const QStringList& columns);

// The lines of the map file and of the contacts file, the header first.
QStringList GoogleMapsLines();
QStringList GoogleContactsLines();

// Lines joined and ended by CR LF, UTF-8, replacing the file; EInOutError
// naming the file when it cannot be written.
void WriteExportLines(const QStringList& lines, const QString& fileName);

// The menu commands: question, file, "Plik zapisany: " + path. Return the
// file written, empty when the operator said No.
QString GoogleMapsExport(const TOperatorCallbacks& op);
QString GoogleContactsExport(const TOperatorCallbacks& op);

// The monitoring tools' writers (network inventory): SmokePing's version 1 or
// 2 configuration, and the Cacti script of the device grid's devices.
using TSmokePingWriter = std::function<bool(int version, const QString& fileName)>;
using TCactiWriter = std::function<bool(const QString& fileName)>;
// True when the operator said Yes and the writers succeeded.
bool SmokePingExport(const TSmokePingWriter& write, const TOperatorCallbacks& op);
bool CactiExport(const TCactiWriter& write, const TOperatorCallbacks& op);
