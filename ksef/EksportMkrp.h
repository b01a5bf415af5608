#pragma once
// The invoices shown in the invoice list as the INI-style file the
// accounting program "Mała Księgowość RP" reads.
#include "core/OperatorCallbacks.h"

#include <QString>

struct TMkrpResult
{
    bool Done = false; // false: the operator said no
    int Count = 0;
    QString FileName;
};

// Kind "FS" (sales); Condition selects the invoices (" WHERE (1=1) AND
// FV_INDEX in (...) " from the list). Asks first, writes ExportFolder +
// "FS_<database>_eksp_mkrp.ini" (code page 1250, CR LF) and tells the operator.
TMkrpResult ExportMkrp(const QString& kind, const QString& condition, const TOperatorCallbacks& op);
