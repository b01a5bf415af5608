#pragma once
// The rows a window was built from, as it read them when it opened: the
// document it edits, the invoice a correction corrects, the payment, the
// subscriber a new document is for. Its "Zapisz" reads them again under lock
// inside its one short transaction, before writing anything: a row another
// workstation changed or deleted meanwhile refuses the save, naming the row.
// Only the columns a watch names count, so a payment settled against a
// document meanwhile is no change of it.
#include "core/DbError.h"
#include "core/DedicatedSession.h"

#include <QString>
#include <QStringList>
#include <vector>

// A save refused because its rows changed or went meanwhile; nothing was written.
class ERowsChanged : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

class TRowsRead
{
public:
    // How a refusal names the row: "Faktura FV 1/12/2026" and its grammatical
    // gender ("została … zmieniona", "został … zmieniony", "zostało … zmienione").
    enum class TGender
    {
        Masculine,
        Feminine,
        Neuter
    };
    // selects: the first reads the row itself by its key (no row at the
    // recheck: deleted, whether or not it was there when the window opened),
    // the others rows that belong to it (its lines); each is built by the
    // program with its values bound to args, and reads now.
    void Watch(const QString& name, TGender gender, const QStringList& selects, const TArgs& args);
    // Inside the caller's transaction: every watched row read again "for
    // update" and compared; the first one changed or deleted raises
    // ERowsChanged "<name> został w międzyczasie zmieniony na innym
    // stanowisku. <notWritten>".
    void Recheck(const QString& notWritten) const;
    bool IsEmpty() const { return m_rows.empty(); }

private:
    struct TRow
    {
        QString name;
        TGender gender;
        QStringList selects;
        TArgs args;
        QStringList seen; // per select, its rows as text
    };
    std::vector<TRow> m_rows;
};
