#pragma once
// What the program does with KSeF for its sales documents: opening the client
// for a company and mode, authentication, online sending of invoices and
// corrections, status readings with the KSeF number, receipts (UPO), offline
// registration with the verification links, batch packages and their
// statuses, downloads and the test-data cleanup.
//
// User-interface thread only, no widgets. Rows of the KSeF tables are written
// only after the client's calls succeeded. Errors of the client (EKsefError)
// and of the database reach the caller unless an operation says otherwise.
// Texts handed back are shown to the operator as they are.
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class TStartupProgress;
struct TOperatorCallbacks;

// How the operations tell the operator what KSeF reports on its own (system
// warnings, an invoice page that could not be made): the windows pass the
// message box at start-up.
TOperatorCallbacks& KsefOperator();

// For its lifetime the operations' progress texts (a wait for KSeF's request
// limits) go to a window's line: Set shows a text, and when the wait is over
// the line gets back what Current read before it.
class TKsefProgressScope
{
public:
    TKsefProgressScope(std::function<QString()> current, std::function<void(const QString&)> set);
    ~TKsefProgressScope();
    TKsefProgressScope(const TKsefProgressScope&) = delete;
    TKsefProgressScope& operator=(const TKsefProgressScope&) = delete;

private:
    std::function<void(const QString&)> m_saved;
};

// ---- client and sessions
// Mode 1 online, 2 offline: both files of the pair are in the file store.
bool KsefCertificatesPresent(int mode);
// Mode 1 online, 0 offline. Text: "Wersja: ..." when the client is open,
// "Brak cert" when a certificate or key file is missing (no client is left
// in place then), "0" when an error interrupted the opening.
void KsefInit(int mode, int companyId, QString& text);
void KsefInitMain(int mode, QString& text);
// Authenticates the open client; Text: "Nr sesji: ...", the tokens' ends.
void KsefOpenSession(QString& text);
// Ends the authentication; Text "1", or "0" when KSeF reported an error.
void KsefCloseSession(QString& text);
// The same on the way out of a failed operation: nothing of it may hide the
// operation's own error.
void KsefCloseSessionQuietly();

// For its lifetime the operations of one run (a package and its statuses, a
// month's sends) sign in once per company: the first session of a company's
// client authenticates, the later ones of the same company, mode, gateway,
// NIP and certificate take its tokens (KsefInit keeps that client), and
// KsefCloseSession leaves the authentication open. The run ends each one when
// it goes, also when it goes with an exception. A run inside a run leaves it
// all to the outer one. Refused: called with the text of an ending KSeF's
// limit refused, when the run ends without an exception.
class TKsefSignInRun
{
public:
    explicit TKsefSignInRun(std::function<void(const QString&)> refused = {});
    ~TKsefSignInRun();
    TKsefSignInRun(const TKsefSignInRun&) = delete;
    TKsefSignInRun& operator=(const TKsefSignInRun&) = delete;

    // Ends the authentications now; the text of the first ending refused, empty when all ended.
    QString End();

private:
    std::function<void(const QString&)> m_refused;
    bool m_owner = false;
    bool m_ended = false;
    int m_exceptions = 0;
};

// ---- online sending and statuses
// Text unchanged when the document is refused before sending (issued before
// the KSeF start date, already numbered); otherwise "Faktura wysłana do KSeF
// pod Nr referenc.: <ref>" or "Wysyłka się nie powiodła".
void KsefSendFv(int fvIndex, QString& text);
void KsefSendFvk(int fvkIndex, QString& text);
void KsefCheckFvStatus(int fvIndex, QString& text);
void KsefCheckFvkStatus(int fvkIndex, QString& text);
// The status details as the status text shows them: past 120 characters in
// three indented lines ("Info: " 85 characters, then 85, then the rest).
QString KsefStatusDetailsText(const QString& details);
void KsefCheckSession(const QString& sessionRef, QString& text);
void KsefListSessionInvoices(const QString& sessionRef);
// Kind 'F' invoices, 'K' corrections; Text: the batch session reference, or "0".
// A package of more invoices than one session takes goes in several sessions
// (each with its log row); Text is then the last one's reference.
void KsefSendPackage(const QString& zipFile, char kind, QString& text);

// ---- offline mode and verification links
// Base64 SHA-256 of the file; empty when it does not exist.
void KsefFileHash(const QString& fileName, QString& hash);
void KsefInvoiceLink(int fvIndex, QString& link);
void KsefCorrectionLink(int fvkIndex, QString& link);
void KsefInvoiceCertificateLink(int fvIndex, QString& link);
void KsefCorrectionCertificateLink(int fvkIndex, QString& link);
void KsefSendFvOffline(int fvIndex, QString& text);
void KsefSendFvkOffline(int fvkIndex, QString& text);

// ---- receipts, downloads, batch statuses, cleanup
// Text "Zapisano UPO: <path>"; unchanged when the document has no KSeF row.
void KsefGetFvUpo(int fvIndex, QString& text);
void KsefGetFvkUpo(int fvkIndex, QString& text);
// Result: the downloaded file's path, or "Faktura o numerze <n> nie istnieje
// w KSeF", or the error that stopped the download; a blank number leaves it.
void KsefDownloadInvoice(const QString& ksefNumber, QString& result);
// HtmlFile: the page beside the XML file; empty after an error (shown).
void KsefXmlToHtml(const QString& xmlFile, QString& htmlFile);
// Text: the number of documents read ("0" when the reading failed).
void KsefReadSessionStatuses(const QString& sessionRef, char kind, QString& text);
// The program's own status readings of documents of one kind ('F', 'K')
// whose outcome in KSeF is still to come, as the operator would make them:
// the session of a package is read whole, once; any other document that went
// to KSeF has its own status read. Each company's documents with its own
// client and authentication. A document nothing can be read for (a send
// under way, a mark without a session) stays as it is. Returns the text of
// the first reading that failed (KSeF not reached, no certificate), empty
// when every reading went; database errors propagate.
QString KsefReadPendingStatuses(char kind, const QList<int>& indexes);
// Deletes the rows of the demo and test environments; the splash, when given,
// shows the step. False after a database error (yesterday is then stored, so
// the next start tries again).
bool KsefClearTestData(TStartupProgress* splash = nullptr);
// The start-up check: the cleanup runs once a day after 31 January 2026.
bool KsefClearTestDataDue(const QDate& today);

// Texts of the operator's messages.
inline const QString KsefTextSendFailed = QStringLiteral("Wysyłka się nie powiodła");
inline const QString KsefTextNotOfflineCertificate =
    QStringLiteral("Certyfikat wskazany dla KSeF Offline nie jest certyfikatem KSeF typu Offline.\r\n"
                   "KOD II można podpisać tylko takim certyfikatem (certyfikat do uwierzytelniania "
                   "nie jest przyjmowany).");
inline const QString KsefTextBeforeStart =
    QStringLiteral("Faktura została wystawiona przed wdrożeniem KSeF 2.0");
