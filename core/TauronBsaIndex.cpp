#include "core/TauronBsaIndex.h"

#include "core/ActivityLog.h"
#include "core/DedicatedSession.h"
#include "core/Session.h"

#include <QString>

namespace {

// The padding of PA_TERC, which the operator's list keeps without its leading zero.
const QString kTauronTercPad = QStringLiteral("0");

} // namespace

void RunTauronBsaIndexAll(TDedicatedSession* s)
{
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS TauronAdd_temp"));
    s->ExecQuery(
        QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS TauronAdd_temp (INDEX(TT_INDEX))  "
                       "ENGINE=MyISAM AS (SELECT  "
                       "U_INDEX as TT_INDEX, (select PA_IDZASIEGU from PaDodaneTauron where "
                       "PA_SIMC=U_TER_SYM and "
                       "PA_ULIC=left(U_TER_SYM_UL, 5) and left(lpad(PA_TERC, 7, :p1) "
                       ",6)=left(U_TER_JST, 6)  and "
                       "upper(PA_NR_PORZADKOWY) like if(U_CZYINNALOKALIZACJA=1, upper(U_LOK_NRDOMU), "
                       "upper(U_ADR_NRDOMU)) collate utf8_bin limit 1) as TT_IDPA from Userdb where "
                       "length(U_TER_JST)>3)"),
        {kTauronTercPad});
    s->ExecQuery(QStringLiteral("update UserdbAdd left join TauronAdd_temp on UADD_INDEXUSER=TT_INDEX set "
                                "UADD_TAURONBSA = TT_IDPA"));
    s->ExecQuery(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS TauronAdd_temp"));
}

void UpdateTauronBsaIndex(int userId)
{
    StartStopwatch();
    if (userId == 0) {
        RunTauronBsaIndexAll(GlobalSession());
        LogElapsedTime(QStringLiteral("TauronBSA_index(0)"));
        return;
    }
    GlobalSession()->ExecQuery(
        QStringLiteral("update UserdbAdd left join Userdb on U_INDEX=UADD_INDEXUSER set UADD_TAURONBSA =  "
                       "(select PA_IDZASIEGU from PaDodaneTauron where left(lpad(PA_TERC, 7, :p1) "
                       ",6)=left(U_TER_JST, 6) and PA_SIMC=U_TER_SYM and PA_ULIC=left(U_TER_SYM_UL, 5)  and "
                       "upper(PA_NR_PORZADKOWY) like if(U_CZYINNALOKALIZACJA=1, upper(U_LOK_NRDOMU), "
                       "upper(U_ADR_NRDOMU)) collate utf8_bin limit 1) where length(U_TER_JST)>3 and "
                       "U_INDEX=:p10"),
        {kTauronTercPad, userId});
}

void UpdateTauronBsaIndexAll()
{
    StartStopwatch();
    RunTauronBsaIndexAll(GlobalSession());
    LogElapsedTime(QStringLiteral("TauronBSA()"));
}
