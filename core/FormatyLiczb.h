#pragma once
// The number formats of printouts, lists and registers.
#include "core/Amount4.h"

#include <QString>

// "###,##0.00": two decimals, a comma, thousands grouped with a blank.
QString FormatMoney(Amount4 value);
// The general number format: no trailing zeros ("12,5", "0", "-3").
QString FormatGeneral(Amount4 value);
// "###,##0.###": up to three decimals.
QString FormatQuantity(Amount4 value);
// "### ##0.00%".
QString FormatPercent(Amount4 value);
