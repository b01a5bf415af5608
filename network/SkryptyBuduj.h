#pragma once
// Template scripts: a text file with one expanded line per subscriber device
// flagged for scripts (firewall rules, DHCP tables, shaper scripts, monitoring
// lists), built from a row of table Skrypty entirely inside the database: the
// template is copied once per device into the session's MEMORY table Skrypt
// and one UPDATE over all devices puts each variable's value where the
// variable stands, in one pass over the template: a value holding a token
// stays as it is. The
// file and its build log go to the export folder; the file is uploaded by FTP
// when the template asks. Templates named "smokeping.txt" or "smokeping2.txt"
// write the SmokePing configuration instead.
//
// Entry points for the windows: BuildSkrypt (one template), BuildAllSkrypty
// (the main window's commands and the scripts bar). The template window is
// TFormSkrypty (network/Skrypty.h).
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"

#include <QString>
#include <QStringList>
#include <functional>

// Builds template SKR_INDEX = scriptIndex on the shared session; the build
// log, the activity log and SKR_DATAUZYCIA tell what happened. Database
// errors, an expanded line over 2000 characters and a database account
// without the right to create the helper functions reach the caller, after
// the work table was dropped, the transaction taken back and the log written.
void BuildSkrypt(int scriptIndex);
// The same on a connection of the caller's (a second workstation in tests).
void BuildSkrypt(int scriptIndex, TDedicatedSession& session);

// "Skrypty - wyślij konfigurację", the scripts bar's "Buduj skrypty" and
// "Wyślij konfiguracje": rights level 4, the question "Czy chcesz uruchomić
// Budowanie skryptów?", every active template of the data module's QSkrypty,
// the timing line "Skrypty ".
void BuildAllSkrypty(const TOperatorCallbacks& op);

// Sees every statement a build sends, with its arguments, before it goes (tests).
using TSkryptStatementHook = std::function<void(const QString& sql, const TArgs& args)>;
TSkryptStatementHook& SkryptStatementHook();

// The file names of a build: the output file and its log in the export
// folder. byDate is SKR_CZYNAZWAZDATY, digits the 14 digits of the build's
// date and time.
QString SkryptOutputName(bool byDate, const QString& outputSetting, const QString& digits);
// Why SKR_PLIKWYNIKOWY is refused, for the template window's save and for the
// build: it must be a bare file name (no folder separator, not "." or "..",
// no control character); blank is taken ("skrypt.txt"). Empty when taken.
QString SkryptOutputNameRefusal(const QString& outputSetting);
QString SkryptLogName(bool byDate, const QString& templateName, const QString& outputName);

// The text as it is saved: header, one line per device, footer, with every
// line ending in CR LF as a list of lines saved to a file.
QString SkryptText(const QString& header, const QStringList& lines, const QString& footer);
