#pragma once
// What every report form shares: the printer choice and the two entry points,
// the report title, the seller header, the correspondence address, the
// balance lines, the logo and banner pictures and the number formats.
#include "core/Amount4.h"
#include "core/FormatyLiczb.h"
#include "output/ReportEngine.h"

#include <QDate>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTextDocument;
class TFormPodgladRaportu;
class TReportPrinter;

// ---- report titles
// The current date and time as 14 digits (yyyyMMddhhmmss).
QString ReportTitleNow();
// Number with every "/" replaced by "_".
QString TitleNumber(const QString& number);
// The subscriber's customer number as every printout shows it: four digits at
// least ("0001"), so the contract and the invoice of one subscriber agree.
QString CustomerNumberText(qint64 number);
// Prefix + number for one row; Several + now for any other count.
QString DocumentReportTitle(int rowCount, const QString& prefix, const QString& number,
                            const QString& several);

// ---- seller header: the ten lines from the company settings (scope 0).
struct TSellerHeader
{
    QString lines[10];
};
// Lines 7 and 8 depend on the subscriber's first account (the virtual sub-account).
TSellerHeader ReadSellerHeader(const QString& subscriberAccount);
// Line 3 alone (street, house, "/" flat).
QString SellerStreetLine();

// The correspondence address rule of a subscriber or a document.
QString CorrespondenceAddress(const QString& czyAdresDoKoresp, const QString& korAdres,
                              const QString& adres2);

// ---- balance lines
struct TBalanceLines
{
    QString first;
    QString second; // empty when nothing is overdue
    bool secondHighlighted = false;
};
// Invoice: "###,##0.00 " for the first line, else "###,###,##0.00 " (the same text here).
TBalanceLines MakeBalanceLines(Amount4 saldo, Amount4 saldoZalegle, const QDate& today);

// The issuer line's operator name ("" for an unknown operator).
QString OperatorFullName(int operatorId);

// "mojelogo.jpg" / "mojbaner.jpg" of the private folder; a null image when
// missing or unreadable. Read once and kept while the file stays the same.
QImage LoadReportPicture(const QString& fileName);

// ---- bands the printouts share
// The upper part of a list printout's page header, on every page: the seller
// lines U_Nazwa1 and U_Nazwa2 of the current company, "Strona " + page and the
// print date, over a rule; returns the height it takes (mm).
struct TListPageTop
{
    QString name1;
    QString name2;
    QString printed; // yyyy-mm-dd
};
TListPageTop ReadListPageTop();
double PrintListPageTop(TBandCanvas& c, const TListPageTop& top, int page);
// Zebra rows: the 2nd, 4th ... row (1-based) on light grey over the band's width.
void ZebraBackground(TBandCanvas& c, int row, double height);
// The page bands of the payment summaries: the seller's two lines, the page
// label and a rule on every page, a rule as footer; on the first page the
// title, the moment of the print and the period line. page counts the pages
// begun; report and page must outlive the report's run.
struct TSummaryHeader
{
    QString Title;
    int TitlePoints = 11;
    bool SecondLineBold = false;
    QString PrintedAt; // "yyyy-MM-dd hh:mm:ss"
    QString Period;
};
void SetSummaryPageBands(TReport& report, int& page, const TSummaryHeader& header);
// A caption at (X, Y) and its value beside it on light grey (the subscriber
// printouts' data fields); Height of the value box, its text wrapped inside.
void CaptionedValue(TBandCanvas& c, double x, double y, double captionWidth, double valueWidth,
                    const QString& caption, const QString& value, bool bold = false, double height = 3.6);
// A rich document (a letter's or contract's body) laid out over the report's
// width and printed in slices between its lines, so a page breaks between
// two lines, never through one.
void PrintRichDocumentBands(TReport& report, const std::shared_ptr<QTextDocument>& body,
                            const QFont& baseFont);

// ---- the report printer: one run's pages and its state for the preview
class TReportPrinter : public QObject
{
    Q_OBJECT
public:
    explicit TReportPrinter(QObject* parent = nullptr) : QObject(parent) {}
    std::shared_ptr<TReportDocument> Document;
    QString Title;
    QString PrinterName; // as the form chose it ("" = default printer)
    bool Busy = false;   // pages are being produced
    int Progress = 0;
    int PageCount() const { return Document ? Document->pageCount() : 0; }
    // The copies a print asks for when it names none (the preview's "Drukuj").
    int Copies = 1;
    // Prints every page on PrinterName (the PDF printer writes its file);
    // Copies times. False when the printer refused the job.
    bool Print() { return Print(Copies); }
    bool Print(int copies);
    // The file the PDF printer wrote in the last Print ("" for a paper printer).
    QString PdfFile;
    // A refused job's message box; a run of many documents turns it off and
    // tells every refusal in one message at its end.
    bool TellRefusal = true;
    // Why the last Print refused ("" after a print that went).
    QString RefusalText;
    // After each print that went (the preview's "Drukuj" among them).
    std::function<void()> OnPrinted;
    // Called once when the preview showing this run closes.
    std::function<void()> OnPreviewClosed;
    void SetProgress(int percent);
    void SetBusy(bool busy);

signals:
    void PageAvailable();
    void ProgressChanged(int percent);
};

// While one lives on this thread, a print to the PDF printer names the file
// it wrote ("Zapisano plik PDF:"): the commands that write a PDF for the
// operator hold one. A run of many files, or a command that mails or stores
// the file, tells its own outcome instead.
class TPdfNotice
{
public:
    TPdfNotice();
    ~TPdfNotice();
    TPdfNotice(const TPdfNotice&) = delete;
    TPdfNotice& operator=(const TPdfNotice&) = delete;
    static bool Active();
};
// "Zapisano plik PDF:" CR LF and the file with the system's separators.
QString PdfWrittenText(const QString& file);

// One direct print's progress as the operator sees it; gone when the print ends.
class TReportPrintProgress
{
public:
    virtual ~TReportPrintProgress() = default;
    // False when the operator cancelled the job.
    virtual bool Step(int percent) = 0;
};

// What shows a report: the windows, set once by InstallProgramHooks and by tests.
struct TReportFormHooks
{
    // Opens the preview window of a finished run (modeless); the window takes
    // the printer over. Unset, the preview reports the missing program part.
    std::function<TFormPodgladRaportu*(TReportPrinter* printer)> preview;
    // The progress of a direct print; unset, the print runs without one.
    std::function<std::unique_ptr<TReportPrintProgress>(TReportPrinter* printer)> printProgress;
};
TReportFormHooks& ReportFormHooks();

// The base of the report forms. A form builds its report from its queries
// in BuildReport; callers set PrinterName and the form's SQL and options
// and call PrintDirect or PrintPreview.
class TReportForm : public QObject
{
    Q_OBJECT
public:
    explicit TReportForm(QObject* parent = nullptr) : QObject(parent) {}
    ~TReportForm() override;

    QString PrinterName;
    // Copies of a print, direct or from the preview.
    int Copies = 1;
    // The printer choice of the last call: position among the installed
    // printers, -1 = the default printer.
    int PrinterIndex = -1;

    // Builds the report and prints it without a preview; false when the
    // printer refused (LastRefusal says why; told at once if TellRefusal).
    bool PrintDirect();
    bool TellRefusal = true;
    QString LastRefusal;
    // Handed to the next preview's printer: called when its print went.
    std::function<void()> OnPreviewPrinted;
    // Builds the report and opens the preview window (modeless); nullptr
    // when the program has no preview (ReportFormHooks).
    TFormPodgladRaportu* PrintPreview();
    // Builds the report and writes it as the PDF printer would, to the file
    // Folder + its title + ".pdf", with no dialog: a worker thread may call it
    // on a form of its own. LastPdfFile is the file; returns "" or what a
    // print would tell the operator when the file cannot be written.
    QString WritePdf(const QString& folder);

    // The last run (tests and callers that need the file written).
    std::shared_ptr<TReportDocument> LastDocument;
    QString LastPdfFile;

protected:
    virtual std::shared_ptr<TReportDocument> BuildReport() = 0;
    // After the preview closed: close the queries, clear one-run options.
    virtual void AfterPreview() {}

private:
    void choosePrinter();
};
