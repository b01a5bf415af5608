/*
 * Prepares and posts the subscriber device record. MakeMacRecord builds a live Mac query keyed by
 * M_INDEX, with the device rules attached as its events. PostMacDevice runs those events itself,
 * around a single transaction. A suspension note waits in a process-wide slot tied to one record
 * until that record is posted. The other functions are helpers: ONU numbers, port reading, the
 * save check, log texts and the device script, whose values are screened for characters cmd treats
 * specially.
 */
#include "network/MacDodajDane.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje2.h"
#include "core/Operatorzy.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/TextVariables.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <utility>

namespace {

// The one note a closed editor leaves: for that record only.
struct TPending
{
    QPointer<TQuery> record;
    TSuspensionNote note;
};
// A single process-wide slot, so a new note replaces any earlier one, whatever record it was left
// for. QPointer turns null if that record is destroyed, and the note then matches nothing.
std::optional<TPending>& pending()
{
    static std::optional<TPending> p;
    return p;
}

} // namespace

std::unique_ptr<TQuery> MakeMacRecord(int macIndex, std::function<int()> newOwner)
{
    auto q = std::make_unique<TQuery>();
    q->RequestLive = true;
    q->UpdateTableName = QStringLiteral("Mac");
    q->KeyFieldNames = col::M_INDEX;
    q->SecretColumns = {col::M_HASLO};
    SetMacRecordKey(*q, macIndex);
    BindMacDeviceRules(*q, std::move(newOwner));
    return q;
}

void SetMacRecordKey(TQuery& record, int macIndex)
{
    // The record is closed first, so the new statement takes effect on the next open. The index is
    // an int, so it enters the text as digits only.
    record.Close();
    record.SetSQL(QStringLiteral("select * from Mac where M_INDEX=") + QString::number(macIndex));
}

void BindMacDeviceRules(TQuery& record, std::function<int()> newOwner)
{
    // newOwner is called at each insert, not at binding; an empty function gives owner 0.
    record.AfterInsert = [newOwner = std::move(newOwner)](TQuery& q) {
        TData::QMacAfterInsert(q, newOwner ? newOwner() : 0);
    };
    record.BeforePost = [](TQuery& q) { TData::DeviceBeforePost(q, QStringLiteral("M_")); };
    record.AfterPost = &TData::QMacAfterPost;
}

QStringList OnuNumberItems(bool gpon)
{
    QStringList out;
    if (!gpon) return out;
    for (int n = 1; n <= 128; ++n)
        out << QString::number(n);
    return out;
}

TWholeNumber ReadMacPort(const QString& text)
{
    TWholeNumberForm port;
    port.max = 65535;
    port.emptyAs = 0;
    return ReadWholeNumber(QStringLiteral("Port"), text, port);
}

QString MacSaveProblem(const QString& ip)
{
    return ip.isEmpty() ? QStringLiteral("Pole z adresem IP nie może być puste") : QString();
}

std::optional<TSuspensionNote> SuspensionNoteFor(bool shownSuspended, bool nowSuspended, int owner,
                                                 const QString& ip, const QString& mac, const QDateTime& now)
{
    // Example: shown unsuspended, now suspended, owner 12, at 14:05:09 gives "Zawieszenie
    // urządzenia <ip> (<mac>) godz.:14:05:09" for user 12 on today's date. An owner of 0 or less
    // gives no note.
    if (shownSuspended == nowSuspended || owner <= 0) return std::nullopt;
    TSuspensionNote n;
    n.UserIndex = owner;
    n.Text = (nowSuspended ? QStringLiteral("Zawieszenie") : QStringLiteral("Odwieszenie")) +
             QStringLiteral(" urządzenia ") + ip + QStringLiteral(" (") + mac + QStringLiteral(") godz.:") +
             now.time().toString(QStringLiteral("hh:mm:ss"));
    n.Day = now.date();
    return n;
}

void SetPendingSuspensionNote(const TQuery& record, std::optional<TSuspensionNote> note)
{
    if (note)
        pending() = TPending{const_cast<TQuery*>(&record), *note};
    else
        pending().reset();
}

bool HasPendingSuspensionNote(const TQuery& record)
{
    return pending() && pending()->record.data() == &record;
}

void PostMacDevice(TQuery& record)
{
    std::optional<TSuspensionNote> note;
    // The note is copied out, and the slot is cleared only after the commit. If the post throws,
    // the note stays for the next attempt on this record.
    if (HasPendingSuspensionNote(record)) note = pending()->note;
    // The rules' questions and warnings are answered outside the transaction,
    // so no row stays locked while a message waits for the operator.
    TQuery::Event before = std::exchange(record.BeforePost, nullptr);
    // Both events are detached so record.Post() cannot run them inside the transaction. The scope
    // guard reattaches them even when a step throws.
    TQuery::Event after = std::exchange(record.AfterPost, nullptr);
    const auto restore = qScopeGuard([&] {
        record.BeforePost = before;
        record.AfterPost = after;
    });
    if (before) before(record);
    TDedicatedSession* s = record.Session();
    {
        // The note insert and the row post share one transaction, and commit is reached only when
        // both have succeeded.
        TTransactionGuard transaction(s);
        if (note)
            s->ExecQuery(
                QStringLiteral("insert into UserUwagi set UU_INDEXUSER=:p1, UU_TRESC=:p2, "
                               "UU_DATADODANIA=:p3, UU_OPERATORID=:p4"),
                {note->UserIndex, note->Text, note->Day.toString(QStringLiteral("yyyy-MM-dd")), OperatorId});
        record.Post();
        transaction.commit();
    }
    if (note) pending().reset();
    // AfterPost runs only after a successful commit, outside the transaction.
    if (after) after(record);
}

QString DeviceOwnerLogText(int userIndex)
{
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select concat(U_NRKLIENTA, :p1, left(vU_NazwiskoImie, 50), :p2) from vUserdb where "
                       "U_INDEX=:p3"),
        {QStringLiteral(" ("), QStringLiteral(") "), userIndex});
}

QString MacEditLogLine(int macIndex, const QString& ip, int userIndex)
{
    // The two-argument arg fills %2 and %3 in one pass, so a "%" inside the IP or the owner text
    // is not read as a marker.
    return QStringLiteral("Edycja danych urządzenia klientowskiego ID=%1 IP=%2 użytkownika nr: %3")
        .arg(macIndex)
        .arg(ip, DeviceOwnerLogText(userIndex));
}

QStringList MacScriptTemplateNames()
{
    return GlobalSession()->GetQueryValuesAsList(
        QStringLiteral("select SZ_NAZWA from Szablony where SZ_RODZAJ=:p1"), {QStringLiteral("N")}, true,
        false);
}

// What cmd reads specially in a line of a .bat file, inside quotes or not: a
// value holding one could end the command and start another.
const QString kBatchSpecial = QStringLiteral("&|<>^%\"!()");

TDeviceScript WriteDeviceScript(int macIndex, const QString& templateName)
{
    const QString text = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select SZ_TRESC from Szablony where SZ_RODZAJ=:p1 and SZ_NAZWA=:p2 limit 1"),
        {QStringLiteral("N"), templateName});
    TDeviceScript script;
    script.FileName =
        QDir(PrivateFolder).filePath(QStringLiteral("SryptUrzadzenieUsera%1.bat").arg(macIndex));
    // A refused script leaves no older one to be taken for it.
    QFile::remove(script.FileName);
    // A value is one line of the file and never a command: a line break becomes a blank, and
    // a value cmd would read as more than text stops the script with nothing written.
    script.Text = ExpandTemplateVariables(
        QStringLiteral("Skrypty"), macIndex, text, [&](const QString& value, QStringView) {
            // Control characters (below 0x20, and DEL) become blanks before the check. The first
            // character found in kBatchSpecial throws out of the expansion, so
            // SaveCp1250OrUtf8Lines is never reached. Since the old file was already removed, no
            // script exists afterwards.
            QString line = value;
            for (QChar& c : line) {
                if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
                if (!kBatchSpecial.contains(c)) continue;
                EDatabaseError e(
                    QStringLiteral("Skrypt \"%1\" nie został zapisany: wartość \"%2\" urządzenia "
                                   "ID=%3 zawiera znak \"%4\", który w pliku .bat kończy polecenie "
                                   "albo zaczyna następne. Popraw dane urządzenia lub abonenta.")
                        .arg(templateName, line, QString::number(macIndex), QString(c)));
                e.SetDecorated(true);
                throw e;
            }
            return line;
        });
    // A batch file keeps the line ends of its console: CR LF.
    QStringList lines = script.Text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    SaveCp1250OrUtf8Lines(script.FileName, lines);
    return script;
}
