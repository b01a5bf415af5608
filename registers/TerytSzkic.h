#pragma once
// While the TERYT matching waits for the operator, its changes go to
// session-private copies of the address columns of the subscribers and nodes:
// no transaction stays open, so no other workstation waits for a subscriber's
// or node's row. "Zapisz" writes the changed rows back in the caller's one
// short transaction; "Anuluj" drops the copies and writes nothing.
#include "registers/UzgodnijTerytDane.h"

#include <QStringList>

class TDedicatedSession;

class TTerytDraft
{
public:
    // Copies the address columns as they are now; the check at the write
    // compares against them.
    explicit TTerytDraft(TDedicatedSession* s);
    ~TTerytDraft();
    TTerytDraft(const TTerytDraft&) = delete;
    TTerytDraft& operator=(const TTerytDraft&) = delete;

    // The copies, for the matching's statements.
    const TTerytTables& Tables() const { return m_tables; }

    // Inside the caller's transaction: locks the shared rows the matching
    // changed and, when another workstation changed or deleted any of them
    // meanwhile, throws EDatabaseError naming them before anything is
    // written. Otherwise writes every changed row; returns their number.
    int Write();

private:
    QStringList conflicts();
    void dropAll() noexcept;

    TDedicatedSession* m_s;
    TTerytTables m_tables;
};
