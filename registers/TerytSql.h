#pragma once
// An SQL file run statement by statement through the program's own session
// ("Przez Razedu"): no client program, one transaction for the whole file.
#include "core/OperatorCallbacks.h"
#include "core/SqlStatementSplitter.h"

#include <QString>

// Runs the file; true when every statement ran and was committed. Reports to
// the operator ("... wczytany poprawnie." or the error) and never throws.
// A file refused by the checks of scripts from outside (SqlScriptCheck.h)
// runs nothing. "TERYT.sql" is LoadTerytRegisterScript's.
bool LoadTerytSql(const QString& fileName, const TOperatorCallbacks& op);

// A "TERYT.sql" from the script menus ("Przez Razedu", "Przez mysql"): the
// register load the download uses (register rows only, staged, swapped in
// under the address tables' lock), told to the operator as LoadTerytSql does.
bool LoadTerytRegisterScript(const QString& fileName, const TOperatorCallbacks& op);
