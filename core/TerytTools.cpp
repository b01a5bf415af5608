#include "core/TerytTools.h"

#include "core/DbError.h"
#include "core/DedicatedSession.h"
#include "core/RunLocks.h"

#include <QFileInfo>

bool TerytTablesPresent()
{
    for (const char* t : {"simc", "terc", "pa", "ulic", "wmrodz"}) {
        if (GlobalSession()->IsQueryEmpty(QStringLiteral("SHOW TABLES LIKE :p1"), {t})) return false;
    }
    return true;
}

bool IsTerytScript(const QString& fileName)
{
    return QFileInfo(fileName).fileName() == QLatin1String("TERYT.sql");
}

namespace {

const QString kReplaceQuestion = QStringLiteral(
    "Prawdopodobnie baza zawiera już tabele \"simc\", \"terc\", \"ulic\" lub \"wmrodz\". Czy chcesz usunąć "
    "te tabele z bazy?");
const QString kCheckFailed = QStringLiteral("Błąd podczas sprawdzania statusu tabel bazy TERYT");

} // namespace

TTerytScriptCheck AskTerytScriptReplace(const QString& fileName, const TOperatorCallbacks& op)
{
    if (!IsTerytScript(fileName)) return TTerytScriptCheck::Run;
    try {
        if (!TerytTablesPresent()) return TTerytScriptCheck::Run;
    } catch (const EDatabaseError&) {
        op.Message(kCheckFailed, mtError, mbOK);
        return TTerytScriptCheck::Failed;
    }
    return op.Message(kReplaceQuestion, mtConfirmation, mbYes | mbNo) == mrYes ? TTerytScriptCheck::Run
                                                                               : TTerytScriptCheck::Declined;
}

QString TerytLockName()
{
    return DatabaseLockPrefix(GlobalSession()) + QStringLiteral(".teryt");
}

TTerytLock::TTerytLock()
{
    m_held = GlobalSession()->GetQueryValueAsInteger(QStringLiteral("select GET_LOCK(:p1, 2)"),
                                                     {TerytLockName()}) == 1;
}

TTerytLock::~TTerytLock()
{
    if (!m_held) return;
    try {
        GlobalSession()->ExecQuery(QStringLiteral("DO RELEASE_LOCK(:p1)"), {TerytLockName()});
    } catch (...) {
        // A lost connection has given the lock back already.
    }
}
