/*
 * Lists the printers after registering the program's PDF printer and asks for one in a
 * non-editable list.
 */
#include "printouts/forms/WyborDrukarki.h"

#include "platform/forms/DefaultPrinter.h"
#include "platform/forms/PdfPrinter.h"

#include <QInputDialog>

QStringList PrinterChoices()
{
    RegisterPdfPrinter();
    return KnownPrinterNames();
}

QString ChoosePrinterName(QWidget* owner, const QString& current)
{
    const QStringList names = PrinterChoices();
    // The last case-insensitive match is preselected; with no match the first name is.
    int at = 0;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(current, Qt::CaseInsensitive) == 0) at = i;
    bool ok = false;
    const QString chosen = QInputDialog::getItem(owner, QStringLiteral("Wybór drukarki"),
                                                 QStringLiteral("Drukarka:"), names, at, false, &ok);
    // Cancelling returns an empty string.
    return ok ? chosen : QString();
}
