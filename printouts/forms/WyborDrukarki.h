#pragma once
// The printer choice of the settings and of the report preview: every printer
// the program can print to, the system's (CUPS) queues and the program's own
// PDF printer, which the desktop's print dialog does not know.
#include <QString>
#include <QStringList>

class QWidget;

// The names offered: the system's printers, then the program's PDF printer
// (and the operator's DrukarkaPDF name).
QStringList PrinterChoices();

// Asks for a printer, the current one chosen first; empty when cancelled.
QString ChoosePrinterName(QWidget* owner, const QString& current);
