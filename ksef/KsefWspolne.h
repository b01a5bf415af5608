#pragma once
// Helpers the units of the KSeF operations share (not for callers outside ksef/).
#include "core/Column.h"
#include "core/DedicatedSession.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TKsefBackend;
class TKsefClient;
struct TKsefDocKind;
struct TKsefInvoiceStatus;
struct TKsefStatus;

// The client opened by KsefInit; raises EKsefError when none is in place.
TKsefClient& KsefOpenClient();
TKsefBackend& KsefFactory();

// Asks until Done() says so: a pause from Pauses before each further question
// (the last pause doubling) while the budget lasts. Returns whether it was done.
bool KsefPoll(const std::vector<int>& pauses, int budgetMs, const std::function<bool()>& done);

// Every X-System-Warning KSeF sent goes to the activity log; the operator sees
// each text once. Each operation holds one guard, so warnings of failed calls
// are reported too.
void KsefReportWarnings();
struct TKsefWarningGuard
{
    TKsefWarningGuard() = default;
    TKsefWarningGuard(const TKsefWarningGuard&) = delete;
    TKsefWarningGuard& operator=(const TKsefWarningGuard&) = delete;
    ~TKsefWarningGuard();
};

// The document's issue date and company (FV_DATAWYSTAWIENIA, FV_PODMIOT).
QDate KsefDocIssueDate(const TKsefDocKind& kind, int index);
int KsefDocCompany(const TKsefDocKind& kind, int index);
// The document's number text (FV_NUMERTXT).
QString KsefDocNumber(const TKsefDocKind& kind, int index);
// ExportFolder + "KSeF_FV_" + index + ".xml".
QString KsefExportFile(const TKsefDocKind& kind, int index);
// The verification links (KOD I) of many documents of one kind, each as
// KsefInvoiceLink / KsefCorrectionLink makes it; one without its file has none.
QHash<int, QString> KsefDocLinks(const TKsefDocKind& kind, const QList<int>& indexes);
// KOD I of the copy KSeF holds under Number; KsefHash is that copy's SHA-256
// as KSeF gave it (empty when not known, as of a duplicate's first copy).
// The document's file in the export folder becomes that copy: kept when it
// is one, else fetched from KSeF. Empty when the copy's hash is not known.
QString KsefHeldCopyLink(const TKsefDocKind& kind, int index, const QString& number, const QString& ksefHash);
// KOD I of the document's file whose SHA-256 (Base64) is Hash; empty for no hash.
QString KsefDocLinkOfHash(const TKsefDocKind& kind, int index, const QString& hash);
// Writes a fresh FA(3) file of the document; "0" when the writer found no document.
QString KsefWriteDocXml(const TKsefDocKind& kind, int index);
bool KsefRowExists(const TKsefDocKind& kind, int index);
// Writes Text as UTF-8 (a temporary file renamed into place).
void KsefSaveText(const QString& path, const QByteArray& text);
// An XML file from KSeF as the log row's text: every character kept, none
// changed (a blank run, an apostrophe) as plain web text would be.
QString KsefXmlForLog(const QByteArray& xml);

// An operation for another company (KsefInit of it) switches the program's
// settings to that company's temporary copy; this scope switches back to the
// company current before it (the first one when none was) when the operation
// ends, so nothing written afterwards lands in the copy and is lost with it.
class TKsefCompanyScope
{
public:
    TKsefCompanyScope();
    TKsefCompanyScope(const TKsefCompanyScope&) = delete;
    TKsefCompanyScope& operator=(const TKsefCompanyScope&) = delete;
    ~TKsefCompanyScope();

private:
    int m_previous;
};

// Closes the online session the sends of this authentication share, if one is
// open; a failure leaves it to KSeF, which closes it after 12 hours.
void KsefCloseOnlineSessionQuietly();

// Runs Work inside an authenticated session of the open client; the session
// is ended also when the work failed.
void KsefInSession(const std::function<void()>& work);
// As KsefInSession, for an operation that tells what it did: an ending
// KSeF's limit refuses after the work went through is handed back (its
// text) instead of thrown, so the operator hears first what was done. Empty:
// the authentication ended.
QString KsefInSessionEndRefusal(const std::function<void()>& work);

// Whether the number a duplicate (440) carries is this document's own: neither
// held by another document nor shared with one by the same number text (KSeF
// keys duplicates on the seller and the number text, so a twin may be the one
// it accepted).
bool KsefDuplicateIsOwn(const TKsefDocKind& kind, int index, const QString& ksefNumber);

// The activity log's line for a document KSeF refused as a duplicate of one
// it had accepted: the number and first session the document keeps.
void KsefLogDuplicate(const TKsefDocKind& kind, int index, const TKsefStatus& status);

// One row of the exchange log Ksef: the given columns plus the operator and
// the gateway type in force.
void KsefInsertLog(const std::vector<std::pair<TDbColumn, TArg>>& columns);

// A document's KSeF row as it stood before a package's session took it over
// (a refusal KSeF gave an earlier send): kept in the exchange log under the
// session, so the status reading can put it back should KSeF end the session
// without the document, whichever workstation reads it.
struct TKsefEarlierRow
{
    int Index = 0;
    QString Status;
    QString Session;
    QString InvoiceRef;
    int Gateway = 0;
};
void KsefKeepEarlierRow(const TKsefDocKind& kind, const TKsefEarlierRow& row, const QString& session);
// The rows of Session still waiting for it (in the package, or not known)
// that had an earlier row get it back; the others are left as they are.
// Index other than 0: that document's row alone. The rows given back.
int KsefGiveBackEarlierRows(const TKsefDocKind& kind, const QString& session, int index = 0);

// KSeF's invoice list of a session names no session, so a cache on the way
// may answer it with another session's list. Whether Items (every page of the
// list read for Session) name an invoice the office holds under another
// session.
bool KsefListNamesAnotherSession(const QString& session, const QList<TKsefInvoiceStatus>& items);
// Whether the list is Session's own: as many invoices as the session's status
// counts (InvoiceCount), none the office holds under another session, every
// one it holds under this one. Only such a list tells that a document it does
// not name never reached KSeF.
bool KsefListIsSessions(const QString& session, int invoiceCount, const QList<TKsefInvoiceStatus>& items);
