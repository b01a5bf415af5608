#pragma once
// While a document editor waits for the operator, its document lives in
// session-private temporary copies of the kind's header and lines tables.
// The copies carry the tables' own names, so every rule of the editor reads
// and writes them as it always did, while nothing of the shared tables is
// locked for the other workstations: no transaction stays open. "Zapisz"
// writes the copy back inside the caller's one short transaction; "Anuluj"
// drops the copies and leaves no row and no number behind.
#include "core/RowsRead.h"

#include <QString>

#include <memory>

struct TDocumentKind;
class TDedicatedSession;

class TDocumentDraft
{
public:
    // key: the document to edit; 0 for a new one, which the editor inserts
    // into the copy. correctedFv: a new correction of this invoice, whose
    // earlier corrections come along (the new one starts from the latest).
    TDocumentDraft(const TDocumentKind& kind, int key, int correctedFv = 0);
    // A new document is for this subscriber: he is read now, at the opening,
    // and again under lock at the write.
    void ForSubscriber(int userIndex);
    // Whatever was not written back goes with the copies.
    ~TDocumentDraft();
    TDocumentDraft(const TDocumentDraft&) = delete;
    TDocumentDraft& operator=(const TDocumentDraft&) = delete;

    // The editor closed with "Zapisz": the copies stop standing for the
    // tables, the session sees the shared rows again. Drafts whose editing
    // ended may wait side by side for one transaction that writes them all.
    void EndEditing();
    // Inside the caller's transaction, after EndEditing. The rows the editor
    // was built from (the edited document, the corrected invoice, the new
    // document's subscriber) are locked and compared with what it opened:
    // when another workstation changed or deleted one meanwhile,
    // ERowsChanged names it and nothing is written. A new document is inserted with its lines; a
    // number another desk took meanwhile is taken afresh, unless the editor
    // asked about the duplicate and the operator kept it.
    // draftKey is the document's key in the copy; returns its key in the table.
    // notWritten ends a refusal in place of the draft's own words (a batch
    // of drafts says that none was written).
    int Write(int draftKey, const QString& notWritten = QString());

private:
    QString hold(const QString& table) const;
    QString before(const QString& table) const;
    void shadow(const QString& table);
    void dropAll() noexcept;
    void writeHeader(int key);
    int insertHeader(int draftKey);
    void writeLines(int draftKey, int key, bool keepKnownKeys);

    const TDocumentKind& m_kind;
    int m_key;
    int m_correctedFv;
    TRowsRead m_opened;
    QString m_prefix; // of this draft's own copies
    bool m_shadowing = false;
    // The connection the copies live on: they are dropped and written there,
    // whichever connection stands for the shared session by then.
    TDedicatedSession* m_on = nullptr;
    bool m_duplicateKept = false;
    std::unique_ptr<TDedicatedSession> m_peer;
};

// A draft stands for some tables on the global session now.
bool DocumentDraftOpen();
// Where a rule reads the shared tables (the numbering's reads and named
// locks): the open draft's own connection while its copies stand for the
// tables, the global session otherwise.
TDedicatedSession* SharedTablesSession();
