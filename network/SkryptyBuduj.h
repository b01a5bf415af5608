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
// How a template writes its values (SKR_ZAPISWARTOSCI) is chosen by where
// each token stands in the template: inside a quoted text the value is
// escaped for it, outside one it becomes a quoted text of its own, so a name,
// a note or a company name stays a value and never ends one or starts a
// command. Control characters of a value become blanks in every way, and the
// checks below read the value so, as the file gets it.
//
// A value may still be read again by a reader the program cannot see (sh -c,
// eval, ssh, a here-document fed to sh, a RouterOS script's source): in a
// shell file, and inside a quoted text of a RouterOS template, a value holds
// only letters, digits and . , - _ / : @ + (a blank only where no reader
// splits it), or the build stops naming the subscriber, the token and the
// template's line. Shell files end their lines in LF, as sh reads them.
//
// Entry points for the windows: BuildSkrypt (one template), BuildAllSkrypty
// (the main window's commands and the scripts bar). The template window is
// TFormSkrypty (network/Skrypty.h).
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"

#include <QString>
#include <QStringList>
#include <functional>

// SKR_ZAPISWARTOSCI. RouterOs: as RouterOS reads a quoted value ("\", "\"",
// "$", "?" escaped). Shell: as sh reads a word (in '...', in "...", or a word
// in single quotes of its own). AsTheyAre: for a template that is not a
// script; the build refuses a value holding a character that ends a value or
// starts a command in a router or shell script (SkryptAsTheyAreRefused),
// naming the device. Templates made before the choice existed take
// AsTheyAre, so their files stay as they were; new ones RouterOs.
enum class TSkryptValues
{
    AsTheyAre = 0,
    RouterOs = 1,
    Shell = 2
};
// The caption of the choice in the template window.
QString SkryptValuesCaption(TSkryptValues mode);
// The characters a value of an AsTheyAre template may not hold.
extern const QString SkryptAsTheyAreRefused;
// The value written as the mode writes it where before (the template's text
// before the value) leaves it; AsTheyAre gives it as it is. After is the
// text after the value: a shell line whose output a shell reads is refused.
QString SkryptValue(TSkryptValues mode, const QString& value, QStringView before, QStringView after = {});
// The first character of the value the build refuses at that place (as the
// file would get it: control characters as blanks); empty when it is taken.
// After: the text after the value to the file's end (later values as words).
QString SkryptValueRefused(TSkryptValues mode, const QString& value, QStringView before,
                           QStringView after = {});
// A template's text (line, header, footer) as the build reads and writes it:
// a shell template's line breaks become LF.
QString SkryptTemplateText(TSkryptValues mode, const QString& text);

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
// line ending in CR LF as a list of lines saved to a file; a shell file's in LF.
QString SkryptText(const QString& header, const QStringList& lines, const QString& footer,
                   TSkryptValues mode = TSkryptValues::RouterOs);
