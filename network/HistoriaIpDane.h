#pragma once
// Who has held an IP address: the current device tables and their history
// tables, as subscriber devices ("USER") and infrastructure devices ("INFR").
#include "core/DedicatedSession.h"

#include <QString>

// The union of the eight selects, newest first. Columns M_IP (the address),
// M_MAC, U_INDEX (the owner's or device's key), vU_NazwiskoImie (the name),
// M_DATAMODYFIKACJI, Hist (1 history row, 0 current) and Tabela. The address
// is bound eight times (HistoriaIpArgs), never spliced into the text.
QString HistoriaIpSql();
TArgs HistoriaIpArgs(const QString& address);
