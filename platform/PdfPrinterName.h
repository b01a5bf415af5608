#pragma once
// The name the program's own PDF printer is listed under in printer choices;
// widget-free code stores and compares it without the printers themselves.
#include <QString>

inline const QString ProgramPdfPrinterName = QStringLiteral("Orlix PDF");
