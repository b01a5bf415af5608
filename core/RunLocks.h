#pragma once
// The server's named locks that keep runs on different workstations apart:
// the invoicing run, bank posting and the posting of iBOK payments. A name is
// the database's identifier + the run's word, so databases on one server do
// not block each other; every workstation of a database must use the same
// names. The server counts a lock per connection: the holder's own connection
// takes it again freely.
#include <QString>

class TDedicatedSession;

// The invoicing run's lock, also held while a paid invoice is issued for a
// payment: identifier + "fvautomat".
QString FvAutomatLockName();
// Bank posting's lock, identifier + "pmautomat": the import window holds it
// while it is open (its postings stay uncommitted until "Zapisz"), the
// invoicing run while it runs.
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
