#pragma once
// The KSeF tables: FvKsef (invoices), FvkKsef (corrections), the exchange log
// Ksef, and the rules every KSeF operation and document list shares: the
// start date, the gateway type stamped into rows, and the "sent" check.
#include "core/Column.h"

#include <QDate>
#include <QString>

class TDedicatedSession;

// One kind of sales document and its KSeF row: the column names are built
// here once, so the statements of the operations name no column by hand.
struct TKsefDocKind
{
    char Kind;              // 'F' invoice, 'K' correction
    const char* DocTable;   // "Fv"
    const char* DocPrefix;  // "FV_"
    const char* KsefTable;  // "FvKsef"
    const char* KsefPrefix; // "FV_KSEF_"
    const char* FileStem;   // "KSeF_FV_": FA(3) file "KSeF_FV_" + index + ".xml"
    const char* UpoStem;    // "UPO_KSeF_F"

    // A column of the document table: Doc(invcol::INDEX) is "FV_INDEX".
    QString Doc(TInvoiceColumn column) const { return column.With(DocPrefix); }
    // A column of the KSeF row: Col(ksefcol::NRKSEF) is "FV_KSEF_NRKSEF".
    QString Col(TKsefColumn column) const { return column.With(KsefPrefix); }
    QString Table() const { return QString::fromLatin1(KsefTable); }
    QString DocumentTable() const { return QString::fromLatin1(DocTable); }
    // "KSeF_FV_12.xml"
    QString FileName(int index) const;
};

const TKsefDocKind& KsefInvoiceKind();
const TKsefDocKind& KsefCorrectionKind();
// 'F' or 'K'; any other letter raises EKsefError.
const TKsefDocKind& KsefDocKind(char kind);

// Statuses of a KSeF row.
inline const QString KsefStatusOffline = QStringLiteral("OFFLINE");
// Written before a single document goes out and before a package's parts go
// out: from then on KSeF may hold the document, whatever happens to the answer.
inline const QString KsefStatusSending = QStringLiteral("Wysyłanie do KSeF");
inline const QString KsefStatusInPackage = QStringLiteral("Wysłano w paczce");
// A send or package whose answer never came (time out, connection cut): KSeF
// may hold the document. A status reading or a new send settles it.
inline const QString KsefStatusUnknown = QStringLiteral("Nieznany wynik wysyłki");
// The same after a new send of a document already "not known": a copy may
// also be in the session of the send before, so only KSeF's answer to a
// further send settles it.
inline const QString KsefStatusUnknownRepeated = QStringLiteral("Nieznany wynik ponownej wysyłki");
inline bool KsefStatusIsUnknown(const QString& status)
{
    return status == KsefStatusUnknown || status == KsefStatusUnknownRepeated;
}
// A send mark older than this was left by a program that stopped mid-send:
// the send may go again (KSeF answers a copy it holds with 440).
inline constexpr int KsefSendingMarkStaleMinutes = 30;

// KsefStartDate as a date; a missing or unreadable value falls back to the
// rule the core sets it by, so a document is never let through by accident.
QDate KsefStartDay();
// A document issued before the start date stays out of KSeF; the start day itself is in.
bool KsefIssuedBeforeStart(const QDate& issueDate);
// KSeF refuses a document dated after the day it receives it (450); the
// operator hears so before anything is sent.
bool KsefIssuedAfterToday(const QDate& issueDate);
QString KsefIssuedAfterTodayText(const QString& documentNumber, const QDate& issueDate);

// The one "sent" check of the lists and editors: a document is out of the
// operator's hands from the moment its sending started (a send or a package
// under way, accepted for processing, a status never read), once KSeF gave it
// a number, and while it is registered offline (its stored file, not the
// edited document, goes to KSeF later). Only a status reading in which KSeF
// refused the document gives it back.
bool KsefRowCountsAsSent(const QString& ksefNumber, const QString& status, const QString& sessionRef,
                         const QString& invoiceRef);
// A refusal KSeF answered in a status reading (430, 440, 450...).
bool KsefStatusIsRefusal(const QString& status);
// Reads the KSeF row as committed, also inside a transaction opened earlier,
// and holds it until that transaction ends, so a send another workstation
// starts meanwhile waits for the edit or delete that asked.
bool KsefDocumentSent(char kind, int index);
// The same on a session of its own, for the rules that take one.
bool KsefDocumentSentOn(TDedicatedSession* s, char kind, int index);

// KSeF_TypBramki: 0 production, 1 demo, 2 test (the default).
int KsefReadGatewaySetting();
