#pragma once
// The bulk output window's PDF printing and mailing spread over a pool of
// workers, each with a database connection (and an SMTP session) of its own:
// the window hands the documents over in its order, and reads the outcomes
// back on its own thread in that order, so its counters, messages and log
// lines come out as they did one document after another.
#include "output/Email.h"
#include "printouts/DrukFv.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

struct TBulkPdf
{
    int Id = 0;
    int Mail = -1;              // the entry of its mail, sent once the PDF is written; -1: none
    bool Reached = false;       // a worker printed it (or failed on it) before the run stopped
    QString File;               // the file the printout wrote
    QString Refusal;            // what a print tells the operator when the file cannot be written
    QString Refused;            // the printout refused the document itself: not printed, not mailed
    std::exception_ptr Failure; // what the printout raised; the run stops there
};

struct TBulkMail
{
    TPreparedMail Mail; // its one attachment is the document's PDF
    bool Reached = false;
    bool FileMissing = false; // no PDF to send: nothing was sent
    TWorkerMail Outcome;
};

// Prints each entry's document of kind (bkInvoice, bkDemand, bkCorrection)
// alone, selected by Single with its id as ":p1", to the PDF printer Printer,
// the file in Folder; Settings are the print settings read on this thread with
// the documents' company current. Documents another connection has not
// committed are not seen. Meanwhile this thread calls progress(documents done)
// every few milliseconds; its true stops the run. With Mails, a document's
// mail goes as soon as its PDF is written, as SendBulkMails sends it.
void WriteBulkPdfs(int kind, const QString& single, const QString& printer, const QString& folder,
                   const std::shared_ptr<const TFormDrukFv::Run>& settings, std::vector<TBulkPdf>& docs,
                   std::vector<TBulkMail>* mails, const TMailSettings& mailSettings,
                   const std::function<bool(int done)>& progress, TMailRunReport* report = nullptr);

// Sends every entry over direct SMTP (Settings: RodzajWysylaniaMaili not 0),
// one session per worker; an entry whose PDF is missing is not sent.
// Progress as for WriteBulkPdfs. Report gathers the refusals of the whole
// run and stops its sending at one that would repeat for every message.
void SendBulkMails(const TMailSettings& settings, std::vector<TBulkMail>& mails,
                   const std::function<bool(int done)>& progress, TMailRunReport* report = nullptr);
