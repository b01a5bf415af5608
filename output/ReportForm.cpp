/*
 * Helpers and classes that print a built report: title texts, shared page bands, seller and
 * balance lines, a picture cache, and the printer and form classes. A form's BuildReport makes a
 * TReportDocument. PrintDirect hands it to a local TReportPrinter that prints the copies and
 * records the PDF file and any refusal. WritePdf prints it straight to a PDF writer. PrintPreview
 * hands a heap printer to the preview hook, which takes it over. State shared across calls lives
 * in the ReportFormHooks singleton, the per-thread PDF-notice counter and the mutex-guarded
 * picture cache.
 */
#include "output/ReportForm.h"

#include "core/DaneFirmy.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/OperatorCallbacks.h"
#include "core/ProgramPartMissing.h"
#include "core/Session.h"
#include "platform/forms/PdfPrinter.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- titles

QString ReportTitleNow()
{
    // Zero-padded fields with a 24-hour clock (HH) always give exactly 14 digits.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString TitleNumber(const QString& number)
{
    // The const argument is copied first because replace changes its string in place; "FV/7"
    // becomes "FV_7".
    return QString(number).replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString CustomerNumberText(qint64 number)
{
    // Padding is applied to the absolute value and the sign is put in front, so -5 gives "-0005"
    // rather than "00-5". Width 4 is only a minimum, so 12345 stays "12345".
    const QString digits = QStringLiteral("%1").arg(qAbs(number), 4, 10, QLatin1Char('0'));
    return number < 0 ? QLatin1Char('-') + digits : digits;
}

QString DocumentReportTitle(int rowCount, const QString& prefix, const QString& number,
                            const QString& several)
{
    // Exactly one row uses its own number; zero or several rows use the several-text plus the
    // current timestamp.
    return rowCount == 1 ? prefix + TitleNumber(number) : several + ReportTitleNow();
}

// ---------------------------------------------------------------- shared bands

TListPageTop ReadListPageTop()
{
    return {ReadIniString(0, QStringLiteral("U_Nazwa1"), QString()), ReadCompanyIdentity().Name2,
            QDate::currentDate().toString(Qt::ISODate)};
}

// Positions are in the band's units: names take the left 70% and page and date the right 30%. The
// rule sits at 8.6, and the returned 9.6 leaves one unit below it.
double PrintListPageTop(TBandCanvas& c, const TListPageTop& top, int page)
{
    const double w = c.width();
    c.text(QRectF(0, 0, w * 0.7, 4), top.name1, ReportFont(8, true));
    c.text(QRectF(0, 4, w * 0.7, 4), top.name2, ReportFont(8));
    c.text(QRectF(w * 0.7, 0, w * 0.3, 4), QStringLiteral("Strona ") + QString::number(page), ReportFont(7),
           Qt::AlignRight | Qt::AlignTop);
    c.text(QRectF(w * 0.7, 4, w * 0.3, 4), top.printed, ReportFont(7), Qt::AlignRight | Qt::AlignTop);
    c.hline(0, w, 8.6);
    return 9.6;
}

void ZebraBackground(TBandCanvas& c, int row, double height)
{
    // Even row values get the grey box and odd ones print on the plain page; a caller counting
    // from 0 therefore shades its first row.
    if (row % 2 == 0) c.box(QRectF(0, 0, c.width(), height), QColor(235, 235, 235));
}

void SetSummaryPageBands(TReport& report, int& page, const TSummaryHeader& header)
{
    // Both seller lines are read once here and captured by value, so every page shows the same
    // text.
    const QString name1 = ReadIniString(0, QStringLiteral("U_Nazwa1"), QString());
    const QString name2 = ReadCompanyIdentity().Name2;
    // The page number passed in is ignored; the counter starts from the caller's int, so a caller
    // starting at 0 sees 1 on the first page.
    report.OnStartPage = [&page](int) { ++page; };
    report.PageHeader.beforePrint = [&report, &page] {
        // The height is set before each header prints: the first page is taller to hold the title,
        // the print moment and the period above the second rule at 18.5.
        report.PageHeader.height = LayoutPx(page == 1 ? 108 : 55);
    };
    // header is copied into the lambda, while report and page are captured by reference, so they
    // must outlive the report's run.
    report.PageHeader.print = [&page, header, name1, name2](TBandCanvas& c) {
        const double w = c.width();
        c.text(QRectF(0, 0, w * 0.7, 4), name1, ReportFont(8, true));
        c.text(QRectF(0, 4, w * 0.7, 4), name2, ReportFont(8, header.SecondLineBold));
        c.text(QRectF(w * 0.7, 0, w * 0.3, 4), QStringLiteral("Strona ") + QString::number(page),
               ReportFont(7), Qt::AlignRight | Qt::AlignTop);
        c.hline(0, w, 8.5);
        if (page == 1) {
            c.text(QRectF(0, 9.3, w, 5), header.Title, ReportFont(header.TitlePoints, true),
                   Qt::AlignHCenter);
            c.text(QRectF(w * 0.7, 9.8, w * 0.3, 4), header.PrintedAt, ReportFont(7), Qt::AlignRight);
            c.text(QRectF(0, 14.2, w, 4), header.Period, ReportFont(8), Qt::AlignHCenter);
            c.hline(0, w, 18.5);
        }
        return true;
    };
    report.PageFooter.height = 3;
    report.PageFooter.print = [](TBandCanvas& c) {
        c.hline(0, c.width(), 1);
        return true;
    };
}

void CaptionedValue(TBandCanvas& c, double x, double y, double captionWidth, double valueWidth,
                    const QString& caption, const QString& value, bool bold, double height)
{
    c.text(QRectF(x, y, captionWidth, 3.6), caption, ReportFont(7), Qt::AlignLeft | Qt::AlignVCenter);
    // A value box taller than 4 wraps its text from the top; the default 3.6 centres a single line
    // vertically.
    const int flags =
        height > 4 ? Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap : Qt::AlignLeft | Qt::AlignVCenter;
    c.text(QRectF(x + captionWidth, y, valueWidth, height), value, ReportFont(8, bold), flags, Qt::black,
           QColor(235, 235, 235));
}

namespace {

// The tops (mm) of a laid-out document's lines and its end.
std::vector<double> lineTops(QTextDocument& doc)
{
    std::vector<double> tops;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QRectF r = layout->blockBoundingRect(b);
        QTextLayout* tl = b.layout();
        if (!tl || tl->lineCount() == 0) {
            // A block with no laid-out lines still gives its top, so an empty paragraph keeps its
            // place.
            tops.push_back(r.top() / 100.0);
            continue;
        }
        for (int i = 0; i < tl->lineCount(); ++i)
            tops.push_back((i == 0 ? r.top() : r.top() + tl->lineAt(i).y()) / 100.0);
    }
    // The document's end is added so that the last line also gets a slice height.
    tops.push_back(doc.size().height() / 100.0);
    std::sort(tops.begin(), tops.end());
    // Sorting and removing duplicates keeps the tops strictly increasing.
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    return tops;
}

} // namespace

void PrintRichDocumentBands(TReport& report, const std::shared_ptr<QTextDocument>& body,
                            const QFont& baseFont)
{
    const double w = report.ContentWidth();
    PrepareRichDocument(*body, baseFont, w);
    const std::vector<double> tops = lineTops(*body);
    // Each pair of neighbouring tops is one band: tops 0, 4.2, 8.4 and 10 give bands of 4.2, 4.2
    // and 1.6.
    for (size_t i = 0; i + 1 < tops.size(); ++i) {
        const double top = tops[i], h = tops[i + 1] - tops[i];
        if (h <= 0) continue;
        // The shared_ptr is captured, so the document lives as long as any band that draws it.
        report.PrintBand(h, false, [body, top, h, w](TBandCanvas& c) {
            // The pixel height is held to at least 1, so a very thin slice still gives a valid
            // picture.
            const QSize px(int(std::lround(w * 100)), std::max(1, int(std::lround(h * 100))));
            c.picture(QRectF(0, 0, w, h), px, [body, top, px](QPainter& p) {
                // The translation moves the slice's top to the picture origin, and the clip
                // rectangle draws only that slice's lines.
                p.translate(0, -top * 100);
                body->drawContents(&p, QRectF(0, top * 100, px.width(), px.height()));
            });
            return true;
        });
    }
}

// ---------------------------------------------------------------- shared blocks

namespace {
QString ini(const char* key, const char* def = "")
{
    // Keys are taken as Latin-1 and defaults as UTF-8.
    return ReadIniString(0, QString::fromLatin1(key), QString::fromUtf8(def));
}
} // namespace

QString SellerStreetLine()
{
    QString s = ini("U_Ulica") + QLatin1Char(' ') + ini("U_NrDomu");
    const QString flat = ini("U_NrLokalu").trimmed();
    // The trimmed value is used only to test for emptiness; the untrimmed flat number is what gets
    // appended.
    if (!flat.isEmpty()) s += QLatin1Char('/') + ini("U_NrLokalu");
    return s;
}

TSellerHeader ReadSellerHeader(const QString& subscriberAccount)
{
    TSellerHeader h;
    h.lines[0] = ini("U_Nazwa1");
    h.lines[1] = ReadCompanyIdentity().Name2;
    h.lines[2] = SellerStreetLine();
    h.lines[3] = ini("U_KodPocztowy") + QLatin1Char(' ') + ini("U_Miejscowosc");
    h.lines[4] = QStringLiteral("NIP ") + ini("U_NIP");
    h.lines[5] = ini("U_TelefonEmail");
    const QString subBank = ini("U_NazwaBankuSubkonta");
    const bool sub = !subscriberAccount.trimmed().isEmpty();
    // The sub-account bank name is used only when it is non-blank and the subscriber has an
    // account; otherwise the main bank name is used.
    h.lines[6] = (!subBank.trimmed().isEmpty() && sub) ? subBank : ini("U_NazwaBanku");
    h.lines[7] = sub ? subscriberAccount : ini("U_NrKonta");
    h.lines[8] = ini("U_Www");
    h.lines[9] = ini("U_WwwVove");
    return h;
}

QString CorrespondenceAddress(const QString& czyAdresDoKoresp, const QString& korAdres, const QString& adres2)
{
    // Only the exact text "1" selects the correspondence address, and even then a blank one falls
    // back to adres2.
    if (czyAdresDoKoresp != QLatin1String("1")) return adres2;
    return korAdres.trimmed().isEmpty() ? adres2 : korAdres;
}

TBalanceLines MakeBalanceLines(Amount4 saldo, Amount4 saldoZalegle, const QDate& today)
{
    TBalanceLines b;
    const QString head = QStringLiteral("Kwota salda na dzień ") + today.toString(Qt::ISODate);
    const QString zl = QStringLiteral(" zł");
    // A positive balance is an overpayment. A negative one is printed as its absolute value "to
    // settle", and zero as "settled".
    if (saldo.raw > 0)
        b.first = head + QStringLiteral(" (nadpłata) ") + FormatMoney(saldo) + zl;
    else if (saldo.raw < 0)
        b.first = head + QStringLiteral(" (do uregulowania) ") + FormatMoney(saldo.abs()) + zl;
    else
        b.first = head + QStringLiteral(" (rozliczony) ") + FormatMoney(saldo) + zl;
    // The second line is filled and highlighted only when an overdue amount is above zero;
    // otherwise it stays empty.
    if (saldoZalegle.raw > 0) {
        b.second = QStringLiteral("w tym zobowiązań po terminie na kwotę ") + FormatMoney(saldoZalegle) + zl;
        b.secondHighlighted = true;
    }
    return b;
}

QString OperatorFullName(int operatorId)
{
    // The space between first and last name is passed as the bound parameter p1.
    return GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select concat(OP_IMIE, :p1, OP_NAZWISKO) from Operator where OP_INDEX=:p2"),
        {QStringLiteral(" "), operatorId});
}

QImage LoadReportPicture(const QString& fileName)
{
    struct Cached
    {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
    };
    static std::mutex mutex;
    static QHash<QString, Cached> cache;
    // The cache is keyed by full path, so equal names in different folders cannot collide.
    const QString path = PrivateFolder + fileName;
    const QFileInfo fi(path);
    // The lock is held through the file load, so threads read pictures one at a time.
    std::lock_guard lock(mutex);
    // A file that has disappeared also drops its cache entry.
    if (!fi.exists()) {
        cache.remove(path);
        return QImage();
    }
    Cached& c = cache[path];
    // An entry is reused only while both size and modification time match; a change in either
    // reloads the file.
    if (c.size == fi.size() && c.modified == fi.lastModified()) return c.image;
    c.modified = fi.lastModified();
    c.size = fi.size();
    QImage img;
    // A failed load is cached as a null image, so an unreadable file is not read again until its
    // size or time changes.
    if (!img.load(path)) img = QImage(); // an unreadable picture prints as none
    c.image = img;
    return img;
}

// ---------------------------------------------------------------- report printer

void TReportPrinter::SetProgress(int percent)
{
    Progress = percent;
    emit ProgressChanged(percent);
}

void TReportPrinter::SetBusy(bool busy)
{
    Busy = busy;
    // Changing Busy emits PageAvailable, so a listening preview redraws its state.
    emit PageAvailable();
}

namespace {

// What a print says when its printer cannot start a page: names the printer
// (and the PDF printer's file), or says that there is no printer at all.
QString printerRefusedText(const QString& printerName, const QString& pdfFile)
{
    if (!pdfFile.isEmpty())
        return QStringLiteral("Drukarka \"%1\" nie może zapisać pliku %2.").arg(printerName, pdfFile);
    if (printerName.isEmpty())
        return QStringLiteral("Nie można drukować: w systemie nie ma żadnej drukarki, a w konfiguracji "
                              "programu nie wskazano drukarki.");
    return QStringLiteral("Drukarka \"%1\" nie może rozpocząć wydruku.").arg(printerName);
}

} // namespace

namespace {
// Per-thread counter: a TPdfNotice affects only prints on its own thread, and nested notices
// stack.
thread_local int pdfNotices = 0;
} // namespace

TPdfNotice::TPdfNotice()
{
    ++pdfNotices;
}

TPdfNotice::~TPdfNotice()
{
    --pdfNotices;
}

bool TPdfNotice::Active()
{
    return pdfNotices > 0;
}

QString PdfWrittenText(const QString& file)
{
    // CR LF puts the path on its own line under the label.
    return QStringLiteral("Zapisano plik PDF:\r\n") + QDir::toNativeSeparators(file);
}

bool TReportPrinter::Print(int copies)
{
    // Cleared on entry, so a print that goes leaves it empty.
    RefusalText.clear();
    if (!Document) return false;
    bool ok = true;
    // The loop stops at the first failure. A copies value of 0 or less prints nothing but still
    // counts as success and runs OnPrinted.
    for (int copy = 0; copy < copies && ok; ++copy) {
        TPrintTarget target = OpenPrintTarget(PrinterName, Title.isEmpty() ? Document->title : Title);
        // Overwritten on each copy, so the last copy's file is the one kept.
        PdfFile = target.pdfFile;
        const auto& startProgress = ReportFormHooks().printProgress;
        const std::unique_ptr<TReportPrintProgress> progress = startProgress ? startProgress(this) : nullptr;
        bool stopped = false;
        // When Step returns false (the operator cancelled), the print is told to stop. ok then
        // becomes false, but stopped suppresses the refusal message.
        ok = Document->print(*target.printer, [&](int percent) {
            stopped = progress && !progress->Step(percent);
            return !stopped;
        });
        if (!ok && !stopped) {
            // The printer refused a page: never silence, the operator learns which one.
            RefusalText = printerRefusedText(target.printerName, target.pdfFile);
            if (TellRefusal) MessageBoxCallbacks().Message(RefusalText, mtError, mbOK);
            break;
        }
    }
    // Where the file went: the export folder is no place an operator looks by himself.
    if (ok && !PdfFile.isEmpty() && TPdfNotice::Active())
        MessageBoxCallbacks().Message(PdfWrittenText(PdfFile), mtInformation, mbOK);
    if (ok && OnPrinted) OnPrinted();
    return ok;
}

// ---------------------------------------------------------------- forms

TReportFormHooks& ReportFormHooks()
{
    // A function-local static gives the program a single hooks object.
    static TReportFormHooks hooks;
    return hooks;
}

TReportForm::~TReportForm() = default;

void TReportForm::choosePrinter()
{
    PrinterIndex = FindPrinterIndex(PrinterName);
}

bool TReportForm::PrintDirect()
{
    // The printer is chosen before the build, and LastDocument is replaced on every call.
    choosePrinter();
    LastDocument = BuildReport();
    // This local printer is destroyed on return, so its file and refusal are copied into the form
    // first.
    TReportPrinter printer;
    printer.Document = LastDocument;
    printer.Title = LastDocument->title;
    printer.PrinterName = PrinterName;
    printer.Copies = Copies;
    printer.TellRefusal = TellRefusal;
    const bool printed = printer.Print();
    LastPdfFile = printer.PdfFile;
    LastRefusal = printer.RefusalText;
    return printed;
}

QString TReportForm::WritePdf(const QString& folder)
{
    LastDocument = BuildReport();
    // No printer is chosen here; PrinterName only names the printer in the refusal text.
    LastPdfFile = PdfFileForTitle(LastDocument->title, folder);
    const std::unique_ptr<QPdfWriter> writer = OpenPdfWriter(LastPdfFile, LastDocument->title);
    // An empty string means the PDF was written.
    return LastDocument->print(*writer) ? QString() : printerRefusedText(PrinterName, LastPdfFile);
}

TFormPodgladRaportu* TReportForm::PrintPreview()
{
    // This call's caller only: a preview that does not open (no window, a
    // report that cannot be built) must not hand it to the next caller's print.
    std::function<void()> onPrinted = std::exchange(OnPreviewPrinted, nullptr);
    const auto& preview = ReportFormHooks().preview;
    if (!preview) {
        ShowProgramPartMissing(QStringLiteral("Podgląd wydruku"));
        return nullptr;
    }
    choosePrinter();
    auto printer = std::make_unique<TReportPrinter>();
    printer->PrinterName = PrinterName;
    printer->Copies = Copies;
    // Busy is set before the build; the hook takes the printer over with the flag still set.
    printer->SetBusy(true);
    LastDocument = BuildReport();
    printer->Document = LastDocument;
    printer->Title = LastDocument->title;
    // The preview may outlive the form that opened it (its window closed first).
    printer->OnPreviewClosed = [self = QPointer<TReportForm>(this)] {
        if (self) self->AfterPreview();
    };
    printer->OnPrinted = std::move(onPrinted);
    // Ownership of the printer passes to the preview hook.
    return preview(printer.release());
}
