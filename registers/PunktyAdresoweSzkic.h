#pragma once
// While the coverage points window waits for the operator, the four
// coverage tables live in session-private temporary copies under their own
// names, so the window, its imports and its clearing read and write them as
// they always did, while no transaction stays open and no row of the shared
// tables is locked for another workstation. "Zapisz" writes back what the
// copies gained and lost in the caller's one short transaction; "Anuluj"
// drops the copies and writes nothing.
#include <QString>
#include <QStringList>

class TDedicatedSession;

class TPaDraft
{
public:
    explicit TPaDraft(TDedicatedSession* s);
    // Whatever was not written back goes with the copies.
    ~TPaDraft();
    TPaDraft(const TPaDraft&) = delete;
    TPaDraft& operator=(const TPaDraft&) = delete;

    // The window closed: the session sees the shared tables again.
    void EndEditing();
    // Inside the caller's transaction, after EndEditing. A row the window
    // removed or replaced must still be as the window found it; otherwise
    // EDatabaseError names the points and nothing is written. A row it added
    // takes a fresh key when another workstation used its key meanwhile; of
    // the rows that end up with one range identifier the latest stays.
    void Write();

private:
    void shadow(const QString& table);
    void dropAll() noexcept;
    QStringList conflicts(const QString& table);

    TDedicatedSession* m_s;
    bool m_shadowing = false;
};
