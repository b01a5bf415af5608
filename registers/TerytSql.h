#pragma once
// An SQL file run statement by statement through the program's own session
// ("Przez Razedu"): no client program, one transaction for the whole file.
#include "core/OperatorCallbacks.h"
#include "core/SqlStatementSplitter.h"

#include <QString>

// Runs the file; true when every statement ran and was committed. Reports to
// the operator ("... wczytany poprawnie." or the error) and never throws.
bool LoadTerytSql(const QString& fileName, const TOperatorCallbacks& op);
