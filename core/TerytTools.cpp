#include "core/TerytTools.h"

#include "core/DbError.h"
#include "core/DedicatedSession.h"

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

TTerytScriptCheck PrepareTerytScript(const QString& fileName, const TOperatorCallbacks& op)
{
    if (!IsTerytScript(fileName)) return TTerytScriptCheck::Run;
    try {
        if (!TerytTablesPresent()) return TTerytScriptCheck::Run;
        if (op.Message(QStringLiteral("Prawdopodobnie baza zawiera już tabele \"simc\", \"terc\", \"ulic\" "
                                      "lub \"wmrodz\". Czy chcesz usunąć te tabele z bazy?"),
                       mtConfirmation, mbYes | mbNo) != mrYes)
            return TTerytScriptCheck::Declined;
        for (const char* t : {"simc", "terc", "ulic", "wmrodz"})
            GlobalSession()->ExecQuery(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
    } catch (const EDatabaseError&) {
        op.Message(QStringLiteral("Błąd podczas sprawdzania statusu tabel bazy TERYT"), mtError, mbOK);
        return TTerytScriptCheck::Failed;
    }
    return TTerytScriptCheck::Run;
}
