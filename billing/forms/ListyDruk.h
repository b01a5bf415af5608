#pragma once
// Printing and e-mailing one document from the lists; the hooks to the
// parts the lists call that live elsewhere
// are in billing/BillingHooks.h.
#include "billing/forms/BillingHooks.h"
#include "core/MessageBox.h"

#include <QString>
#include <functional>

// QR files of an invoice ('F') or correction ('K') from its KSeF number and offline links.
void MakeDocumentQrFiles(char kind, int key, const QString& ksefNumber, const QString& linkOffline,
                         const QString& linkCertOffline);

// Invoice print (preview) or PDF; a duplicate with its date on paper only.
void PrintListedInvoice(int fvIndex, bool pdf, bool duplicate, const QString& duplicateDate);
// Correction print or PDF with its QR files.
void PrintListedCorrection(int fvkIndex, bool pdf);
void PrintListedDemand(int pzIndex, bool pdf);

// One document as a PDF to the subscriber's address.
struct TEmailJob
{
    QString address;
    QString fileName;              // the PDF the printer writes into the export folder
    std::function<void()> makePdf; // the PDF run
    int firstWaitMs = 3000;
    int secondWaitMs = 5000; // 0: no second run
    QString subject;
    int userIndex = 0;
};
// The export folder's file for a document number: prefix + number with "/" as "_" + ".pdf".
QString DocumentPdfFile(const QString& prefix, const QString& number);
// A document's "PDF" button: makePdf writes the file, and the operator is
// told where it went (or that no file came out). A file of the same name
// left from an earlier print is removed first, so it is never taken for this one.
void SaveListedDocumentPdf(const QString& file, const std::function<void()>& makePdf);
// Runs the job telling the operator the outcome.
void EmailListedDocument(const TEmailJob& job);

// Re-reads the shared payments dataset keeping its row (when it is open).
void RereadSharedPayments();
