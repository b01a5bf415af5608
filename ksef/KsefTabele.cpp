#include "ksef/KsefTabele.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "ksef/KsefError.h"

#include <QStringList>

QString TKsefDocKind::FileName(int index) const
{
    return QString::fromLatin1(FileStem) + QString::number(index) + QStringLiteral(".xml");
}

namespace {

TKsefDocKind FromDocumentKind(const TDocumentKind& k)
{
    return {k.Letter, k.Table, k.Prefix, k.KsefTable, k.KsefPrefix, k.KsefFileStem, k.UpoStem};
}

} // namespace

const TKsefDocKind& KsefInvoiceKind()
{
    static const TKsefDocKind k = FromDocumentKind(DocumentKind('F'));
    return k;
}

const TKsefDocKind& KsefCorrectionKind()
{
    static const TKsefDocKind k = FromDocumentKind(DocumentKind('K'));
    return k;
}

const TKsefDocKind& KsefDocKind(char kind)
{
    if (kind == 'F') return KsefInvoiceKind();
    if (kind == 'K') return KsefCorrectionKind();
    throw EKsefError(QStringLiteral("Nieznany rodzaj dokumentu KSeF: %1").arg(QLatin1Char(kind)));
}

QDate KsefStartDay()
{
    const QDate d = QDate::fromString(KsefStartDate.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) return d;
    return QDate::currentDate() >= QDate(2026, 2, 1) ? QDate(2026, 2, 1) : QDate(2025, 12, 1);
}

bool KsefIssuedBeforeStart(const QDate& issueDate)
{
    // A document without a readable date cannot be placed after the start.
    return !issueDate.isValid() || issueDate < KsefStartDay();
}

bool KsefIssuedAfterToday(const QDate& issueDate)
{
    return issueDate.isValid() && issueDate > QDate::currentDate();
}

QString KsefIssuedAfterTodayText(const QString& documentNumber, const QDate& issueDate)
{
    return QStringLiteral(
               "Dokument %1 ma datę wystawienia %2, późniejszą niż dzisiejsza - KSeF go odrzuci.\r\n"
               "Wyślij go w dniu wystawienia lub później.")
        .arg(documentNumber, issueDate.toString(QStringLiteral("yyyy-MM-dd")));
}

bool KsefStatusIsRefusal(const QString& status)
{
    // KSeF's descriptions of its refusals (4xx, 5xx); processing (100, 150)
    // and success carry none of these.
    static const QStringList refusals{QStringLiteral("Błąd"),
                                      QStringLiteral("Duplikat"),
                                      QStringLiteral("Nieprawidłow"),
                                      QStringLiteral("Brak możliwości"),
                                      QStringLiteral("Nieznany błąd"),
                                      QStringLiteral("Przetwarzanie anulowane"),
                                      QStringLiteral("Operacja została anulowana")};
    const QString s = status.trimmed();
    for (const QString& r : refusals)
        if (s.startsWith(r, Qt::CaseInsensitive)) return true;
    return false;
}

bool KsefRowCountsAsSent(const QString& ksefNumber, const QString& status, const QString& sessionRef,
                         const QString& invoiceRef)
{
    if (!ksefNumber.trimmed().isEmpty() || status == KsefStatusOffline || status == KsefStatusSending ||
        status == KsefStatusInPackage || KsefStatusIsUnknown(status))
        return true;
    const bool started = !sessionRef.trimmed().isEmpty() || !invoiceRef.trimmed().isEmpty();
    return started && !KsefStatusIsRefusal(status);
}

bool KsefDocumentSent(char kind, int index)
{
    return KsefDocumentSentOn(GlobalSession(), kind, index);
}

bool KsefDocumentSentOn(TDedicatedSession* s, char kind, int index)
{
    const TKsefDocKind& k = KsefDocKind(kind);
    auto q = s->OpenQuery(QStringLiteral("select %1, %2, %3, %4 from %5 where %6=:p1 lock in share mode")
                              .arg(k.Col(ksefcol::NRKSEF), k.Col(ksefcol::STATUS), k.Col(ksefcol::NRREFSESJI),
                                   k.Col(ksefcol::NRREFFAKTURY), k.Table(), k.Col(ksefcol::IDFAKTURY)),
                          {index});
    for (; !q->Eof(); q->Next())
        if (KsefRowCountsAsSent(q->Fields(0)->AsString(), q->Fields(1)->AsString(), q->Fields(2)->AsString(),
                                q->Fields(3)->AsString()))
            return true;
    return false;
}

int KsefReadGatewaySetting()
{
    return ReadIniInteger(0, QStringLiteral("KSeF_TypBramki"), 2);
}
