#pragma once
// One month of the ISP's office, step by step, through the functions the
// program's windows call: the automatic invoicing run, KSeF (single sends,
// offline registration, batch packages, statuses and receipts), corrections
// and a payment demand. The month test asserts on what the steps leave; the
// month bench times them. Runs on the shared session, user-interface thread,
// with the message box answered by its test hook.
#include "core/Amount4.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The month the office bills: the first day of the month before today's.
QDate MonthIssueDate(const QDate& today);

struct TMonthRun
{
    QList<int> invoices; // FV_INDEX of every company's run
    QList<int> demands;  // PZ_INDEX
    int lines = 0;
};

// Step 1: every active company's automatic run for the month, kept.
TMonthRun MonthInvoicingRun(const QDate& issue);

// CPU seconds of the bench, the database server and the KSeF stand-in:
// what a step cost whatever else the machine was doing.
struct TMonthCpu
{
    double bench = 0, server = 0, stub = 0;
    TMonthCpu operator-(const TMonthCpu& o) const
    {
        return {bench - o.bench, server - o.server, stub - o.stub};
    }
    TMonthCpu& operator+=(const TMonthCpu& o)
    {
        bench += o.bench;
        server += o.server;
        stub += o.stub;
        return *this;
    }
};
// The processes whose CPU MonthCpuNow reads besides the bench's (0: none).
void MonthWatchCpu(qint64 serverPid, qint64 stubPid);
TMonthCpu MonthCpuNow();

struct TMonthKsefOptions
{
    int onlinePerCompany = 3; // single sends per company (KSeF limits them)
    int offline = 2;          // registered offline first, sent online later
    int statusRounds = 5;     // batch status readings before giving up
};

struct TMonthKsefResult
{
    int online = 0, offline = 0, batched = 0, packages = 0;
    QStringList packageFiles;
    // Document key -> the receipt file KSeF confirmed it with.
    QMap<int, QString> upoFiles;
    QStringList problems; // what the office would have to look at
    // Where the step's time went (s): the offline and single sends with their
    // statuses, the packages built, sent and their statuses read; and of all
    // that, the time spent waiting for the service's request limits and the
    // time its answers took (transfers and the service's own work).
    double singlesS = 0, packageBuildS = 0, packageSendS = 0, packageStatusS = 0;
    double limitWaitS = 0, exchangeS = 0;
    TMonthCpu singlesCpu, packageBuildCpu, packageSendCpu, packageStatusCpu;
};

// Step 2: every invoice of the run into KSeF, each with its number stored.
TMonthKsefResult MonthSendInvoicesToKsef(const QList<int>& invoices, const QDate& issue,
                                         const TMonthKsefOptions& options = {});
// ... and each invoice's receipt (the first perCompany of each company; -1:
// all), fetched as the document menu does: one authentication per receipt.
// KSeF ends at most 30 authentications a minute and 120 an hour per company,
// the month's other steps included, so receipts one by one are for a few
// documents at a time, never for a month's thousands (2,000 take KSeF 17 hours).
void MonthFetchUpos(const QList<int>& invoices, TMonthKsefResult& result, int perCompany = -1);

struct TMonthCorrections
{
    int quantityInvoice = 0, quantity = 0; // the corrected invoice and its correction (FVK_INDEX)
    int rateInvoice = 0, rate = 0;
    int demand = 0;              // PZ_INDEX of the payment demand issued by hand
    QMap<int, QString> upoFiles; // FVK_INDEX -> receipt
    QStringList problems;
};

// Step 3: a correction of one line's quantity (to half) and one of its VAT
// rate (to 8%) on two invoices of the run, both sent to KSeF with their
// receipts, and one payment demand issued by hand for a subscriber billed by
// demands.
TMonthCorrections MonthCorrectAndDemand(const QList<int>& invoices, const QDate& issue);

struct TMonthTransfer
{
    QDate date;
    QString account; // 26 digits
    Amount4 amount;
    QString payer;
    QString title;
    QString kind; // "exact", "late", "partial", "over", "unknown", "duplicate"
    int user = 0; // the subscriber the account belongs to; 0 for none
};

struct TMonthStatements
{
    // A statement over the import's size limit (512,000 bytes) comes in
    // parts, as banks split long statements; a small month has one of each.
    QStringList mt940Files;     // layout "mBank"
    QStringList delimitedFiles; // layout "BZWBK"
    QList<TMonthTransfer> transfers;
};

// Step 4a: the bank's two statement files paying most documents of the run
// by their subscribers' virtual sub-accounts: on time, late, in part, too
// much; one transfer to an account nobody has and one line twice. Cash
// customers pay at the desk, not here.
TMonthStatements MonthWriteStatements(const QList<int>& invoices, const QList<int>& demands,
                                      const QString& folder);

struct TMonthBankResult
{
    QString counterAfterPosting; // the import window's counter of unposted rows
    QStringList messages;        // texts the window showed, in order
    int posted = 0;
};

// Step 4b: the import window as the office uses it: both files read, every
// matched row posted, the mBank file offered once more, "Zapisz".
TMonthBankResult MonthImportStatements(const TMonthStatements& statements);

// Step 5: the next morning's start-up recomputes balances and arrears flags
// (on its own connection); false when it did not end in time.
bool MonthNextMorning(int timeoutMs = 600000);

struct TMonthTaxFiles
{
    QStringList jpkFiles;                            // one per company
    Amount4 registerGross, registerCorrectionsGross; // gross "RAZEM" of the two registers
};

// Step 6a: the month's JPK_V7M of every company into the export folder and
// the sales register of invoices and of corrections.
TMonthTaxFiles MonthTaxFiles(const QDate& issue);

struct TMonthBulkResult
{
    int found = 0, printed = 0, mailed = 0;
    QStringList problems;
};

// Step 6b: the bulk output window prints the month's invoices of every
// company to PDF and, with mail, sends each to its subscriber's address
// (the mail settings are the caller's).
TMonthBulkResult MonthBulkOutput(const QDate& issue, bool mail);

// The program's mail settings for a server that takes TLS and a login, and
// the PDF printer as the operator's printer.
void MonthMailSettings(int port, const QString& certificate, const QString& user, const QString& password);

// The two companies' seller data the e-invoices and the tax files need
// (company 1 in the settings, company 2 in its row): NIPs 9999999999 and
// 1111111111, the ones the KSeF stand-in's seals name.
void MonthSellerSettings();
