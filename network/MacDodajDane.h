#pragma once
// The subscriber device editor's rules without its window: the record it
// edits with the device rules bound, the ONU numbers, the closing check, the
// note a suspension leaves (written with the device, never before), the
// device script file and the log line of an edit.
#include "core/WholeNumberText.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TQuery;

// A Mac record as the editor edits it: "select * from Mac where M_INDEX=" +
// macIndex, live by M_INDEX, with the device rules bound (BindMacDeviceRules).
// Not opened.
std::unique_ptr<TQuery> MakeMacRecord(int macIndex, std::function<int()> newOwner);
void SetMacRecordKey(TQuery& record, int macIndex);
// The rules every written Mac row follows: a new row's defaults with the
// owner newOwner gives, octets, bandwidth numbers, MAC format, validity
// warnings and operator stamp before the write, duplicate warnings after it.
void BindMacDeviceRules(TQuery& record, std::function<int()> newOwner);

// "1".."128" under GponAktywujOpcje, else nothing.
QStringList OnuNumberItems(bool gpon);

// The message that keeps the editor open at "Zapisz"; empty when it may close.
QString MacSaveProblem(const QString& ip);

// The device's port as typed: empty is none (0), else 1..65535 by the one
// reader of whole numbers. The field's validator still lets "70000" through.
TWholeNumber ReadMacPort(const QString& text);

struct TSuspensionNote
{
    int UserIndex = 0;
    QString Text;
    QDate Day;
};
// The subscriber's note on a changed "Zawieszona aktywność": "Zawieszenie"
// or "Odwieszenie" + " urządzenia " + ip + " (" + mac + ") godz.:hh:nn:ss".
// None when the flag is as it was shown or the device has no owner.
std::optional<TSuspensionNote> SuspensionNoteFor(bool shownSuspended, bool nowSuspended, int owner,
                                                 const QString& ip, const QString& mac, const QDateTime& now);
// The note the editor's "Zapisz" leaves for the record it edited, written by
// the next PostMacDevice of that record; a showing of the editor clears it.
void SetPendingSuspensionNote(const TQuery& record, std::optional<TSuspensionNote> note);
bool HasPendingSuspensionNote(const TQuery& record);

// Posts an edited or new device: the rules' warnings before, then the pending
// note and the row in one transaction (a refused write leaves no note of a
// change that never happened), then the duplicate warnings. A database error
// propagates with nothing written; the record stays in its edit.
void PostMacDevice(TQuery& record);

// "<U_NRKLIENTA> (<name>) " of the subscriber, the tail of the device log lines.
QString DeviceOwnerLogText(int userIndex);
// "Edycja danych urządzenia klientowskiego ID=… IP=… użytkownika nr: …".
QString MacEditLogLine(int macIndex, const QString& ip, int userIndex);

// The device script templates ('N'), sorted, each name once.
QStringList MacScriptTemplateNames();
struct TDeviceScript
{
    QString FileName;
    QString Text;
};
// "Uruchom": the template expanded with the device's text variables, saved
// as PrivateFolder + "SryptUrzadzenieUsera<id>.bat" (code page 1250, CR LF),
// replacing an older one. Nothing is opened or run: a subscriber's name in
// the text must never reach a command interpreter. A value is one line (its
// line breaks blanks); one holding a character cmd reads as more than text
// (& | < > ^ % " ! parentheses) is refused with the device named
// (EDatabaseError), and no file is written.
TDeviceScript WriteDeviceScript(int macIndex, const QString& templateName);
