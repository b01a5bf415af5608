/*
 * Routes print jobs either to a PDF file or to a CUPS queue. A name counts as the PDF printer when
 * it matches the program's own name or the operator's setting, with letter case ignored.
 * OpenPrintTarget resolves an empty or uninstalled name to the default printer, checks again
 * whether that is the PDF printer, and builds an A4 portrait QPrinter with no margins for either
 * path. OpenPdfWriter builds the same page on a QPdfWriter for code that cannot use a QPrinter.
 * RegisterPdfPrinter feeds the PDF names into DefaultPrinter's list, so SelectDefaultPrinter
 * accepts them.
 */
#include "platform/forms/PdfPrinter.h"

#include "platform/PlatformContext.h"
#include "platform/forms/DefaultPrinter.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// PDF pages are vectors; the resolution only sets the unit the painter works in.
constexpr int kPdfResolution = 600;

// Any exception from reading the setting counts as no setting, so callers without a database still
// recognise the program's own PDF name.
QString settingOrEmpty()
{
    try {
        return PdfPrinterSetting();
    } catch (...) {
        // No database (tools, early start): only the program's own name counts.
        return QString();
    }
}

} // namespace

void RegisterPdfPrinter()
{
    RegisterProgramPrinter(ProgramPdfPrinterName);
    const QString s = settingOrEmpty().trimmed();
    // The setting is registered only when no installed queue already has that name
    // (case-insensitive), so a real queue is not listed twice.
    if (!s.isEmpty() && FindPrinterIndex(s) < 0) RegisterProgramPrinter(s);
}

QString PdfPrinterSetting()
{
    return PlatformContext().PdfPrinterSetting();
}

bool IsPdfPrinter(const QString& printerName)
{
    const QString name = printerName.trimmed();
    if (name.isEmpty()) return false;
    if (name.compare(ProgramPdfPrinterName, Qt::CaseInsensitive) == 0) return true;
    // The setting is read anew on every call, so a change to it takes effect at the next check
    // without any registration.
    const QString s = settingOrEmpty().trimmed();
    return !s.isEmpty() && name.compare(s, Qt::CaseInsensitive) == 0;
}

QString PdfFileForTitle(const QString& title)
{
    return PdfFileForTitle(title, PlatformContext().ExportFolder());
}

QString PdfFileForTitle(const QString& title, const QString& folder)
{
    // A title may keep the slashes of a document number (interest notes);
    // as a file name they would point into folders that do not exist.
    QString name = title;
    // Each path separator, wildcard, quote, angle bracket, pipe and control character (code below
    // 32) becomes '_'; for example "A/17" becomes "A_17".
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32) c = QLatin1Char('_');
    // The folder is joined without a separator, so it must already end with one: "exp" + "A_17"
    // would give "expA_17.pdf".
    return folder + name + QStringLiteral(".pdf");
}

std::unique_ptr<QPdfWriter> OpenPdfWriter(const QString& file, const QString& title)
{
    // The target folder is created first, so the writer can open a file in a folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    auto w = std::make_unique<QPdfWriter>(file);
    // At 600 dpi a painter unit is 1/600 inch, so the 210 mm A4 width is about 4961 units.
    w->setResolution(kPdfResolution);
    w->setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    w->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                 QPageLayout::Millimeter));
    w->setTitle(title);
    w->setCreator(QStringLiteral("Orlix6KSEF"));
    return w;
}

// The index points into the list as it is at the time of the call; callers that need the name look
// it up again.
int FindPrinterIndex(const QString& printerName)
{
    if (printerName.isEmpty()) return -1;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(printerName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TPrintTarget OpenPrintTarget(const QString& printerName, const QString& title)
{
    TPrintTarget t;
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                         QPageLayout::Millimeter);
    // An empty or unknown name means the default printer, which the program
    // may have switched to its PDF printer (SelectDefaultPrinter).
    QString name = printerName;
    // The default may itself be the PDF printer (after SelectDefaultPrinter), which is why
    // IsPdfPrinter is asked again on the replaced name.
    if (!IsPdfPrinter(name) && FindPrinterIndex(name) < 0) name = DefaultPrinterName();
    if (IsPdfPrinter(name)) {
        t.isPdf = true;
        t.pdfFile = PdfFileForTitle(title);
        // The file's folder is made before the QPrinter is given the file name, as OpenPdfWriter
        // does.
        QDir().mkpath(QFileInfo(t.pdfFile).absolutePath());
        t.printer = std::make_unique<QPrinter>(QPrinter::PrinterResolution);
        t.printer->setOutputFormat(QPrinter::PdfFormat);
        t.printer->setOutputFileName(t.pdfFile);
        t.printer->setResolution(kPdfResolution);
        t.printer->setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        t.printerName = name;
    } else {
        const int i = FindPrinterIndex(name);
        // The installed spelling is used, so a name given in another letter case still selects the
        // real queue.
        const QString chosen = i >= 0 ? QPrinterInfo::availablePrinterNames()[i] : QString();
        t.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // With no installed match and no default, QPrinter keeps the printer it started with;
        // printerName below reports "" when that printer is not valid.
        if (!chosen.isEmpty()) t.printer->setPrinterName(chosen);
        t.printerName = t.printer->isValid() ? t.printer->printerName() : QString();
    }
    // Full-page mode with zero margins puts the painter's origin at the paper corner, so the
    // report's own margins are the only ones applied.
    t.printer->setFullPage(true);
    t.printer->setPageLayout(a4);
    t.printer->setDocName(title);
    t.printer->setCreator(QStringLiteral("Orlix6KSEF"));
    return t;
}
