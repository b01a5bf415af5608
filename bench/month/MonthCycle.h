#pragma once
// One month of the ISP's office, step by step, through the functions the
// program's windows call: the automatic invoicing run, KSeF (single sends,
// offline registration, batch packages, statuses and receipts), corrections
// and a payment demand. The month test asserts on what the steps leave; the
// month bench times them. Runs on the shared session, user-interface thread,
// with the message box answered by its test hook.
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
};

// Step 2: every invoice of the run into KSeF; numbers and receipts stored.
TMonthKsefResult MonthSendInvoicesToKsef(const QList<int>& invoices, const QDate& issue,
                                         const TMonthKsefOptions& options = {});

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
