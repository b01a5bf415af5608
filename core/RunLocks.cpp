#include "core/RunLocks.h"

#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "core/Session.h"

QString FvAutomatLockName()
{
    return LoadDatabaseUniqueId() + QStringLiteral("fvautomat");
}

QString PmAutomatLockName()
{
    return LoadDatabaseUniqueId() + QStringLiteral("pmautomat");
}

TNamedLock::TNamedLock(TDedicatedSession* session, QString (*name)()) : m_session(session), m_nameOf(name) {}

TNamedLock::~TNamedLock()
{
    try {
        Release();
    } catch (...) {
    }
}

const QString& TNamedLock::name()
{
    if (m_name.isEmpty()) m_name = m_nameOf();
    return m_name;
}

bool TNamedLock::Free()
{
    const QVariant v =
        m_session->OpenQuery(QStringLiteral("select IS_FREE_LOCK(:p1)"), {name()})->Fields(0)->Value();
    return !v.isNull() && v.toInt() == 1;
}

bool TNamedLock::Take(bool testFirst)
{
    if (testFirst && !Free()) return false;
    const QVariant got =
        m_session->OpenQuery(QStringLiteral("select GET_LOCK(:p1, 1)"), {name()})->Fields(0)->Value();
    m_held = !got.isNull() && got.toInt() == 1;
    return m_held;
}

void TNamedLock::Release()
{
    if (!m_held) return;
    m_held = false;
    m_session->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {m_name});
}

TFvAutomatLock::TFvAutomatLock(TDedicatedSession* session)
    : TNamedLock(session ? session : GlobalSession(), &FvAutomatLockName)
{
}

TPmPostingLock::TPmPostingLock(TDedicatedSession* session) : TNamedLock(session, &PmAutomatLockName) {}
