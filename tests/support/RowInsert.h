#pragma once
// Puts a row into a table of the test database from column and value pairs
// (every value bound); the new row's auto-increment id. The row is noted as
// planted (NotePlantedRow).
#include "core/DedicatedSession.h"

#include <QStringList>
#include <utility>
#include <vector>

using TRowValues = std::vector<std::pair<const char*, TArg>>;

int InsertRow(TDedicatedSession* session, const char* table, const TRowValues& values);

// A fixture's own insert of `columns` into `table` that made row `id`: a
// document or payment, or a subscriber given a stored balance, arrears or
// days overdue, is the test's money, so the ledger check leaves that
// subscriber's balance alone until the program recomputes it
// (PlantedMoneyOf). Other tables are none of its business.
void NotePlantedRow(TDedicatedSession* session, const QString& table, const QStringList& columns, int id);
