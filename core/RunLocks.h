#pragma once
// The server's named locks that keep runs on different workstations apart:
// the invoicing run, bank posting and the posting of iBOK payments. A name is
// the database's identifier + the run's word, so databases on one server do
// not block each other; every workstation of a database must use the same
// names. The server counts a lock per connection: the holder's own connection
// takes it again freely.
#include "core/DbError.h"
#include "core/DedicatedSession.h"

#include <QList>
#include <QString>

#include <functional>

class TQuery;
struct TDbColumn;

// The database's own part of a lock name: its name on the server (hashed when
// long), known before the schema and its stored identifier exist.
QString DatabaseLockPrefix(TDedicatedSession* session);

// The invoicing run's lock, also held while a paid invoice is issued for a
// payment: identifier + "fvautomat".
QString FvAutomatLockName();
// Bank posting's lock, identifier + "pmautomat": the import window holds it
// while it is open, the invoicing run while it runs.
QString PmAutomatLockName();

// A named lock held by one connection while the object lives; the destructor
// lets it go.
class TNamedLock
{
public:
    // name gives the lock's name the first time it is needed.
    TNamedLock(TDedicatedSession* session, QString (*name)());
    ~TNamedLock();
    TNamedLock(const TNamedLock&) = delete;
    TNamedLock& operator=(const TNamedLock&) = delete;
    // True when no connection holds it.
    bool Free();
    // Waits at most 1 s; false when another connection holds it. testFirst
    // asks whether it is free first, as the invoicing run does.
    bool Take(bool testFirst = false);
    void Release();

private:
    const QString& name();

    TDedicatedSession* m_session;
    QString (*m_nameOf)();
    QString m_name;
    bool m_held = false;
};

// The invoicing run's lock, on the shared session when none is given.
class TFvAutomatLock : public TNamedLock
{
public:
    explicit TFvAutomatLock(TDedicatedSession* session = nullptr);
};

// Bank posting's lock.
class TPmPostingLock : public TNamedLock
{
public:
    explicit TPmPostingLock(TDedicatedSession* session);
};

// A named lock that waits as long as another connection holds it, calling
// waiting() about once a second meanwhile; let go by the destructor. The
// holder's connection ending (a killed workstation) frees it too.
class TWaitingLock
{
public:
    TWaitingLock(TDedicatedSession* session, QString name, const std::function<void()>& waiting = {});
    ~TWaitingLock();
    TWaitingLock(const TWaitingLock&) = delete;
    TWaitingLock& operator=(const TWaitingLock&) = delete;

private:
    TDedicatedSession* m_session;
    QString m_name;
};

// One number read on a connection of its own that reads past transactions
// (READ UNCOMMITTED, same server, user and database as issuer): it counts
// rows other workstations have written but not committed yet, and the latest
// committed rows whatever snapshot the issuer's transaction holds.
int UncommittedQueryInteger(TDedicatedSession* issuer, const QString& sql, const TArgs& args = {});

// A reader of one number for the numbering rules: the shared session's own
// view (while typing), or past every transaction (at save).
using TIntReader = std::function<int(const QString&, const TArgs&)>;
int SharedQueryInteger(const QString& sql, const TArgs& args);
int SharedUncommittedQueryInteger(const QString& sql, const TArgs& args);
// The first column of every row, read the same way past every transaction.
QList<qint64> SharedUncommittedQueryIntegers(const QString& sql, const TArgs& args);

// The refusal of a numbering lock another workstation holds past the wait.
// Nothing was written then: an editor stays open with what was typed.
class ENumberingBusy : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// How long a numbering lock waits for another workstation (seconds).
extern int NumberingLockWaitSeconds;

// The lock of one numbering (documents of a kind): waits up to
// NumberingLockWaitSeconds, then refuses (ENumberingBusy) with the
// numbering's message. Held until the numbered row is committed, so a number
// checked under it cannot be taken meanwhile; never while a message or a
// window waits for the operator, who would hold up every other save.
class TNumberingLock
{
public:
    TNumberingLock(TDedicatedSession* session, const QString& word);
    ~TNumberingLock();
    TNumberingLock(const TNumberingLock&) = delete;
    TNumberingLock& operator=(const TNumberingLock&) = delete;

private:
    TDedicatedSession* m_session;
    QString m_name;
};

// A document number checked at save under its numbering's lock: Taken is the
// text another document got meanwhile (empty when the row kept its own),
// Given the text the row is saved with.
struct TSettledNumber
{
    QString Taken;
    QString Given;
    bool Replaced() const { return !Taken.isEmpty(); }
};

// The settling itself: current stays when taken(current) is false; otherwise
// the texts textOf(n) for n from next() on are tried until one is free, and
// number gets that n.
TSettledNumber SettleNumber(const QString& current, const std::function<bool(const QString&)>& taken,
                            const std::function<int()>& next, const std::function<QString(int)>& textOf,
                            int& number);

// An edit whose number text is still the one the row was read with: the save
// keeps it as it is, also when another stored document shares it.
bool NumberKeptByEdit(const TQuery& q, const TDbColumn& numberText);

// What the operator is told when the number was replaced.
QString NumberReplacedMessage(const TSettledNumber& n);
