#pragma once
// Purchase invoices received from KSeF: the fetch period, the synchronisation
// of received invoices (subject type 2) page by page into FvKsefPobrane (only
// numbers not stored yet), the export packages of their XML files, and the list's
// statement pieces. No widgets; needs an opened and authenticated client
// (KsefInit, KsefOpenSession).
#include "core/AmountText.h"
#include "core/OperatorCallbacks.h"
#include "ksef/KsefResults.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TListCondition;

// The NIP of the company whose settings are current, digits only.
QString KsefOwnNip();
// The NIP of a company (P_INDEX), digits only: its settings when it is the
// current one, its row of Podmioty otherwise. Invoices with this seller NIP
// are the company's own sales, not received ones.
QString KsefCompanyNip(int companyId);

struct TKsefPeriod
{
    QDateTime From;
    QDateTime To;
};
// From the later of 30 days back and the KSeF start day, to now.
TKsefPeriod KsefFetchPeriod(const QDateTime& now);

TKsefInvoiceQueryFilters KsefQueryFilters(int subjectType, const QDateTime& from, const QDateTime& to,
                                          int dateType = kdtIssue);

// "yyyy-mm-dd" of KSeF's date text: ISO ("2026-02-01T10:00:00") or day first
// ("1.02.2026 10:00:00", "01.02.2026 10:00:00").
QString KsefReceivedDate(const QString& text);
// A sum of KSeF's invoice metadata ("1230.5"): read as written, at most two
// decimals, or refused with the reason.
TAmountRead KsefAmountRead(const QString& text);

// Pauses (ms) between the subject types, the first pause before an export
// status (doubling after it) and the time an export may take; rows per page.
struct TKsefReceivedWaits
{
    int BetweenTypesMs = 1000;
    int ExportPollMs = 1000;
    int ExportBudgetMs = 180000;
    int PageSize = 250;
};
TKsefReceivedWaits& KsefReceivedWaits();

struct TKsefSyncResult
{
    int Inserted = 0;
    // KSeF's limit stopped the run: what arrived is stored, the next run goes on
    // from there; ResumeAt is when the limit lets it (invalid: KSeF did not say).
    bool Limited = false;
    QDateTime ResumeAt;
    // Invoices stored with a character the database does not keep replaced
    // by "\uFFFD", one sentence each for the operator.
    QStringList Replaced;
};
// Brings FvKsefPobrane up to KSeF for the invoices received (subject type 2,
// the company's own sales left out): from the point
// its last run reached (the first time: From) up to To, in windows of at most
// three months by the permanent storage date, each page stored in its own
// transaction with the point it reached, so a cut loses nothing that arrived.
TKsefSyncResult KsefSyncReceivedInvoices(const QDateTime& from, const QDateTime& to);
// "Pobranych faktur: n", and when the limit stopped the run, when to go on.
QString KsefSyncMessage(const TKsefSyncResult& result);
// The point the fetch of a subject type reached for the company in the environment.
QDateTime KsefSyncPoint(int companyId, int subjectType, int gateway);

struct TKsefPackagesResult
{
    int Parts = 0;
    // Subject types whose export KSeF had not finished within the time allowed.
    QList<int> NotReady;
};
// Saves "_Paczka<type>.zip" into the export folder for each subject type whose
// export is ready within the time allowed; the parts saved and what was not ready.
TKsefPackagesResult KsefDownloadReceivedPackages(const QDateTime& from, const QDateTime& to);
// "Pobranych paczek: n" with the period, and the folder when something came;
// a line for each subject type KSeF did not prepare in time.
QString KsefPackagesMessage(const TKsefPackagesResult& result, const TKsefPeriod& period);

// "Pobierz" and "Paczka xml" for the company (P_INDEX) at the moment Now:
// false when the company has no certificate (nothing is shown then).
bool KsefFetchReceived(int companyId, const QDateTime& now, const TOperatorCallbacks& op);
bool KsefFetchReceivedPackages(int companyId, const QDateTime& now, const TOperatorCallbacks& op);

// "Drukuj": the official page of the invoice fetched by its KSeF number with
// the client of the company (P_INDEX) it was fetched for. Without a page,
// Result says what stopped it (no certificate, KSeF has no such invoice,
// KSeF's error); it stays empty when the page could not be made from the
// file, which the transformation reports itself. With a page, Result holds
// the refusal of the session's end, when KSeF's limit refused it.
QString KsefInvoicePage(int companyId, const QString& ksefNumber, QString& result);
