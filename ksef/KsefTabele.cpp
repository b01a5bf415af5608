#include "ksef/KsefTabele.h"

#include "core/Columns.h"
#include "core/DataModule.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DocumentKinds.h"
#include "core/Query.h"
#include "ksef/KsefError.h"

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

bool KsefRowCountsAsSent(const QString& ksefNumber, const QString& status)
{
    return !ksefNumber.trimmed().isEmpty() || status == KsefStatusOffline;
}

bool KsefDocumentSent(char kind, int index)
{
    const TKsefDocKind& k = KsefDocKind(kind);
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select %1, %2 from %3 where %4=:p1")
            .arg(k.Col(ksefcol::NRKSEF), k.Col(ksefcol::STATUS), k.Table(), k.Col(ksefcol::IDFAKTURY)),
        {index});
    for (; !q->Eof(); q->Next())
        if (KsefRowCountsAsSent(q->Fields(0)->AsString(), q->Fields(1)->AsString())) return true;
    return false;
}

int KsefReadGatewaySetting()
{
    return ReadIniInteger(0, QStringLiteral("KSeF_TypBramki"), 2);
}
