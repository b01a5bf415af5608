#pragma once
// The printers the operator chose in "Konfiguracja" for paper and for PDF.
#include <QString>

// "DrukarkaPapier" or "DrukarkaPDF" of this operator and workstation; an
// empty PDF setting is the program's own PDF printer, so PDF output never
// depends on a printer the desktop may not have.
QString OperatorPrinter(bool pdf);
// A printout to PDF refused while the setting names no printer.
extern const QString NoPdfPrinterMessage;
