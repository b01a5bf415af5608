/*
 * Reads the operator's paper or PDF printer setting by operator ID; an empty PDF setting falls
 * back to the program's own PDF printer.
 */
#include "core/DrukarkaOperatora.h"

#include "core/DbIni.h"
#include "core/Session.h"
#include "platform/PdfPrinterName.h"

const QString NoPdfPrinterMessage =
    QStringLiteral("Proszę wskazać w konfiguracji drukarkę PDFów zainstalowaną w systemie");

QString OperatorPrinter(bool pdf)
{
    if (!pdf) return ReadIniString(OperatorId, QStringLiteral("DrukarkaPapier"), QString());
    const QString name = ReadIniString(OperatorId, QStringLiteral("DrukarkaPDF"), QString());
    // A PDF setting of blanks only counts as empty. Any other name is returned as stored,
    // untrimmed; the paper setting has no fallback at all.
    return name.trimmed().isEmpty() ? ProgramPdfPrinterName : name;
}
