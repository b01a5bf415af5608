#pragma once
// Rules the device editors share without their windows: the free ports of a
// connection point, the lists they offer, the name check at "Zapisz", the
// node's file folder, the tariff's target columns, and the draft an
// infrastructure device is edited in.
#include "core/OperatorCallbacks.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDedicatedSession;
class TQuery;

// The most ports a free-port list offers (a parent with more offers 1..1024).
extern const int kMaxOfferedPorts;

// "0", then 1..portCount (at most kMaxOfferedPorts) without the occupied
// ones; with allPorts every port is offered.
QStringList FreePortList(const QList<int>& occupied, int portCount, bool allPorts);
// The free ports of parentIndex for the infrastructure device ownIndex (its
// own port stays free); logs the time taken as LogTemp row "tWolnePorty".
QStringList ReadInfraFreePorts(int parentIndex, int ownIndex);
// The same for the subscriber device ownIndex (M_INDEX) on the point.
QStringList ReadMacFreePorts(int parentIndex, int ownIndex);

// The port counts the infrastructure editor offers, "Medium" and "Technologia".
QStringList InfraPortCountItems();
QStringList InfraMediumItems();
QStringList InfraTechnologyItems();

// The message that keeps the editor open at "Zapisz"; empty when it may close.
QString InfraNameCheck(const QString& name);

// The node's folder of files: the operator's KatalogNaPliki (default the
// archive folder) + "W" + node + "/".
QString NodeFilesFolder(int nodeIndex);

// The bandwidth texts a tariff writes for a target kind ("U", "I", "M"), in
// the order upload-day, download-day, upload-night, download-night; empty for
// any other kind.
QStringList TariffTargetColumns(const QString& kind);
// The tariff's own texts in the same order.
QStringList TariffTextColumns();

// What the infrastructure device editor keeps until "Zapisz": the device row
// and its notes as the editor opened them, and the notes being edited in a
// session-private temporary table under the notes table's own name, so the
// notes grid reads and writes it as it always did while no transaction is
// open and nothing of the shared tables is locked. The record itself waits
// in its dataset's edit buffer.
class TInfraDraft
{
public:
    explicit TInfraDraft(TDedicatedSession* session = nullptr);
    // Whatever was not written goes with the copies.
    ~TInfraDraft();
    TInfraDraft(const TInfraDraft&) = delete;
    TInfraDraft& operator=(const TInfraDraft&) = delete;

    // The device infIndex as it is now (0: a new device, nothing to copy);
    // its notes stand in for the notes table from here on.
    void Open(int infIndex);
    // The editor's first change: "Zapisz" has something to write.
    void Touch() { m_touched = true; }
    bool Touched() const { return m_touched; }
    // The notes table is the shared one again; the edited notes wait aside.
    void EndEditing();
    // After a refused write: the edited notes stand in again.
    void ResumeEditing();
    // Inside the caller's transaction, after EndEditing: the device row and
    // its notes locked and compared with what was opened (EDatabaseError when
    // another workstation changed or deleted them), then the edited notes
    // written, blank ones left out.
    void CheckUnchanged();
    void WriteNotes();
    // "Anuluj" or done: the copies go, nothing is written.
    void Discard() noexcept;

private:
    TDedicatedSession* session() const;
    void shadowNotes();
    TDedicatedSession* m_session;
    int m_key = 0;
    bool m_open = false;
    bool m_shadowing = false;
    bool m_touched = false;
};

// Ends the editing of the record. Saved: in one short transaction an
// existing device is checked unchanged since it was opened, the record is
// posted and the edited notes written; the post's own warnings come after
// the commit, true. A refused write rolls everything back, shows the error
// and gives false with the edit kept for another "Zapisz". Not saved: the
// edit is cancelled, nothing is written, false.
bool FinishInfraEdit(TQuery& record, TInfraDraft& draft, bool save, const TOperatorCallbacks& op);
