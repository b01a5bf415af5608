#pragma once
// A command whose part InstallProgramHooks wires at every start was reached
// without it: a fault of the program, never of the operator. Logged, and the
// operator is told to report it (through the message box, also from units
// that cannot see it).
#include <QString>

void ShowProgramPartMissing(const QString& caption);
// Its text.
QString ProgramPartMissingText(const QString& caption);
