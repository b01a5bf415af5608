#pragma once
// The bulk output window's PDF printing and mailing spread over a pool of
// workers, each with a database connection (and an SMTP session) of its own:
// the window hands the documents over in its order, and reads the outcomes
// back on its own thread in that order, so its counters, messages and log
// lines come out as they did one document after another.
#include "printouts/DrukFv.h"
#include "printouts/Email.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

struct TBulkPdf
{
    int Id = 0;
    bool Reached = false;       // a worker printed it (or failed on it) before the run stopped
    QString File;               // the file the printout wrote
    QString Refusal;            // what a print tells the operator when the file cannot be written
    std::exception_ptr Failure; // what the printout raised; the run stops there
};

// Prints each entry's document of kind (bkInvoice, bkDemand, bkCorrection)
// alone, selected by Single with its id as ":p1", to the PDF printer Printer,
// the file in Folder; Settings are the print settings read on this thread with
// the documents' company current. Documents another connection has not
// committed are not seen. Meanwhile this thread calls progress(documents done)
// every few milliseconds; its true stops the run.
void WriteBulkPdfs(int kind, const QString& single, const QString& printer, const QString& folder,
                   const std::shared_ptr<const TFormDrukFv::Run>& settings, std::vector<TBulkPdf>& docs,
                   const std::function<bool(int done)>& progress);

struct TBulkMail
{
    TPreparedMail Mail;
    bool Reached = false;
    TWorkerMail Outcome;
};

// Sends every entry over direct SMTP (Settings: RodzajWysylaniaMaili not 0),
// one session per worker; progress as for WriteBulkPdfs.
void SendBulkMails(const TMailSettings& settings, std::vector<TBulkMail>& mails,
                   const std::function<bool(int done)>& progress);
