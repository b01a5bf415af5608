// Verification links (QR codes I and II) and offline registration.
#include "core/Columns.h"
#include "ksef/KsefOperacje.h"

#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MagazynBlob.h"
#include "core/Query.h"
#include "ksef/KsefBackend.h"
#include "ksef/KsefCertificate.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefLinks.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefStream.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

// What came as KSeF's copy is kept only when it is this document's FA XML
// whole: a proxy's page, an empty or cut answer, or another invoice's copy
// would otherwise replace the file and its printout code for good. Its bytes
// are what the code's hash is of, so a DTD or anything after the root's end
// but the one line end our writer puts there (a CR LF a proxy added) makes
// it another file than KSeF holds. An invoice and a correction may share a
// number and a date, and so may a document of another kind the seller issued
// elsewhere: the copy's kind (RodzajFaktury) is the one our writer gives
// this document.
bool isDocumentsCopy(const TKsefDocKind& kind, int index, const QByteArray& copy)
{
    QXmlStreamReader r(copy);
    QString nip, date, number, rootName, docKind;
    bool seller = false, fa = false, root = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.tokenType() == QXmlStreamReader::DTD) return false;
        if (r.isStartElement()) {
            const QStringView name = r.name();
            if (!root) {
                if (name != QLatin1String("Faktura")) return false;
                root = true;
                rootName = r.qualifiedName().toString();
            } else if (name == QLatin1String("Podmiot1")) {
                seller = true;
            } else if (name == QLatin1String("Fa")) {
                fa = true;
            } else if (seller && nip.isNull() && name == QLatin1String("NIP")) {
                nip = r.readElementText();
            } else if (fa && date.isNull() && name == QLatin1String("P_1")) {
                date = r.readElementText();
            } else if (fa && number.isNull() && name == QLatin1String("P_2")) {
                number = r.readElementText();
            } else if (fa && docKind.isNull() && name == QLatin1String("RodzajFaktury")) {
                docKind = r.readElementText();
            }
        } else if (r.isEndElement()) {
            if (r.name() == QLatin1String("Podmiot1")) seller = false;
            if (r.name() == QLatin1String("Fa")) fa = false;
        }
    }
    const QByteArray rootEnd = QByteArray("</") + rootName.toUtf8() + '>';
    if (r.hasError() || !root || !(copy.endsWith(rootEnd) || copy.endsWith(rootEnd + '\n'))) return false;
    const QDate issued = KsefDocIssueDate(kind, index);
    const QLatin1String ownKind = kind.Kind == 'K' ? QLatin1String("KOR") : QLatin1String("VAT");
    return docKind.trimmed() == ownKind && !nip.isEmpty() && nip.trimmed() == KsefOwnNip() &&
           issued.isValid() && date.trimmed() == issued.toString(Qt::ISODate) &&
           number.trimmed() == KsefDocNumber(kind, index).trimmed();
}

void invoiceLink(const TKsefDocKind& kind, int index, QString& link)
{
    link.clear();
    const QDate issue = KsefDocIssueDate(kind, index);
    const QString file = KsefExportFile(kind, index);
    if (!QFileInfo(file).isFile()) return;
    QString hash;
    KsefFileHash(file, hash);
    TKsefState& st = KsefState();
    st.LinkBuilder = KsefFactory().CreateLinkBuilder(st.Gateway);
    link = st.LinkBuilder->InvoiceVerificationLink(KsefOwnNip(), issue, hash, st.Gateway);
}

void certificateLink(const TKsefDocKind& kind, int index, QString& link)
{
    link.clear();
    TKsefState& st = KsefState();
    TKsefClient& client = KsefOpenClient();
    if (!client.Certificate()) throw EKsefError(QStringLiteral("Klient KSeF nie ma wczytanego certyfikatu"));
    // KSeF verifies KOD II only against its own certificate of type Offline.
    if (!client.Certificate()->IsOfflineType()) throw EKsefError(KsefTextNotOfflineCertificate);
    QString hash;
    KsefFileHash(KsefExportFile(kind, index), hash);
    // Without the file there is nothing the code could vouch for.
    if (hash.isEmpty()) return;
    if (!st.LinkBuilder) st.LinkBuilder = KsefFactory().CreateLinkBuilder(st.Gateway);
    const QString nip = KsefOwnNip();
    try {
        link = st.LinkBuilder->CertificateVerificationLink(nip, kctNip, nip, hash, *client.Certificate(), 2,
                                                           client.Base64Encoder());
    } catch (...) {
        st.LinkBuilder.reset();
        throw;
    }
    st.LinkBuilder.reset();
}

void registerOffline(const TKsefDocKind& kind, int index, QString& text)
{
    static const QString failed = QStringLiteral("Wysyłka w trybie OFFLINE się nie powiodła");
    text = QStringLiteral("0");
    if (KsefIssuedBeforeStart(KsefDocIssueDate(kind, index))) {
        text = KsefTextBeforeStart;
        return;
    }
    if (KsefRowExists(kind, index)) {
        text = QStringLiteral("Dokument został już wysłanay do KSeF");
        return;
    }
    // The document's own company: its offline certificate signs, its NIP goes into the links.
    const int company = KsefDocCompany(kind, index);
    auto body = [&] {
        QString opened;
        KsefInit(0, company, opened);
        if (!opened.startsWith(QLatin1String("Wersja: "))) {
            text = failed;
            return;
        }
        // Written anew: a file left by an earlier package may hold the document
        // before its last edit, and what is registered here is what goes to KSeF.
        // A document already registered offline stopped above and keeps its file.
        const QString file = KsefExportFile(kind, index);
        const QString written = KsefWriteDocXml(kind, index);
        if (written == QLatin1String("0") || !QFileInfo(file).isFile()) {
            text = failed;
            return;
        }
        QString link1, link2;
        invoiceLink(kind, index, link1);
        certificateLink(kind, index, link2);
        if (link1.isEmpty() || link2.isEmpty()) {
            text = failed;
            return;
        }
        TDedicatedSession* s = GlobalSession();
        TTransactionGuard tx(s);
        s->ExecQuery(QStringLiteral("insert into %1(%2, %3, %4, %5, %6) values (:p1, :p2, :p3, :p4, :p5)")
                         .arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::LINKOFFLINE),
                              kind.Col(ksefcol::LINKCERTOFFLINE), kind.Col(ksefcol::STATUS),
                              kind.Col(ksefcol::TYPBRAMKI)),
                     {index, link1, link2, KsefStatusOffline, KsefState().Gateway});
        // The later online send needs this very file: without it no registration.
        if (!StoreFileBlob(0, kind.FileName(index), file)) {
            text = failed;
            return;
        }
        tx.commit();
        text = QStringLiteral("Faktura wysłana do KSeF w trybie OFFLINE");
    };
    QString reopened;
    try {
        body();
    } catch (...) {
        try {
            KsefInit(1, company, reopened);
        } catch (...) {
            // The registration's own error is the one to report.
        }
        throw;
    }
    KsefInit(1, company, reopened);
}

} // namespace

void KsefFileHash(const QString& fileName, QString& hash)
{
    hash.clear();
    if (!QFileInfo(fileName).isFile()) return;
    TKsefState& st = KsefState();
    auto stream = KsefFactory().OpenFileStream(fileName, ksmRead);
    const QString hashProvider = st.Client ? st.Client->HashProvider() : QStringLiteral("TlgOSSLSHA256Hash");
    const QString encoder = st.Client ? st.Client->Base64Encoder() : QStringLiteral("TlgFPCBase64Encoder");
    hash = KsefFactory().CreateHash(hashProvider)->HashStream(*stream, encoder);
}

QHash<int, QString> KsefDocLinks(const TKsefDocKind& kind, const QList<int>& indexes)
{
    QHash<int, QString> links;
    QList<int> withFile;
    QStringList keys;
    for (int index : indexes)
        if (QFileInfo(KsefExportFile(kind, index)).isFile()) {
            withFile << index;
            keys << QString::number(index);
        }
    if (withFile.isEmpty()) return links;
    // The issue dates in one read, not one per document.
    QHash<int, QDate> issued;
    auto q = GlobalSession()->OpenQuery(QStringLiteral("select %1, %2 from %3 where %1 in (%4)")
                                            .arg(kind.Doc(invcol::INDEX), kind.Doc(invcol::DATAWYSTAWIENIA),
                                                 kind.DocumentTable(), keys.join(QLatin1Char(','))));
    for (; !q->Eof(); q->Next())
        issued.insert(q->Fields(0)->AsInteger(), q->Fields(1)->AsDate());
    TKsefState& st = KsefState();
    st.LinkBuilder = KsefFactory().CreateLinkBuilder(st.Gateway);
    const QString nip = KsefOwnNip();
    for (int index : withFile) {
        // A document deleted meanwhile has no issue date to link: the rest of
        // the session is read all the same.
        if (!issued.contains(index)) continue;
        QString hash;
        KsefFileHash(KsefExportFile(kind, index), hash);
        links.insert(index,
                     st.LinkBuilder->InvoiceVerificationLink(nip, issued.value(index), hash, st.Gateway));
    }
    return links;
}

namespace {

// KSeF's hash of the invoice it holds under Number, as its invoice list
// gives it: what a copy fetched without its hash is checked against. The
// number's date is the day KSeF took the invoice; the list is asked a month
// before it (an offline invoice is received before it is numbered) to two
// days after. Empty when KSeF names no such invoice of the company, or the
// answer does not come.
QString listedHash(const QString& number)
{
    if (!KsefNumberValid(number)) return QString();
    const QDate day = QDate::fromString(number.mid(11, 8), QStringLiteral("yyyyMMdd"));
    if (!day.isValid()) return QString();
    TKsefInvoiceQueryFilters f;
    f.SubjectType = kstSeller;
    f.DateRange.DateType = kdtInvoicing;
    f.DateRange.From = QDateTime(day.addDays(-31), QTime(0, 0));
    f.DateRange.To = std::min(QDateTime(day.addDays(2), QTime(0, 0)), QDateTime::currentDateTime());
    f.KsefNumber = number;
    const QString nip = KsefOwnNip();
    // A read: one whose answer was lost is asked once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const TKsefInvoiceQueryResult r = KsefOpenClient().QueryInvoices(f, 0, 10, 1);
            // A cache on the way may answer another query: only a row of this
            // number and this seller is KSeF's word on it. KSeF holds one
            // invoice under a number, so rows of it that differ (an answer
            // pieced together on the way) vouch for no hash.
            QString hash;
            bool found = false;
            for (const TKsefInvoiceMetadata& m : r.Invoices) {
                if (m.KsefNumber != number || m.SellerNip != nip) continue;
                const QString listed = m.Text(QStringLiteral("invoiceHash"));
                if (found && listed != hash) return QString();
                hash = listed;
                found = true;
            }
            return hash;
        } catch (const EKsefError& e) {
            if (!e.AnswerLost()) return QString();
        }
    }
    return QString();
}

} // namespace

QString KsefHeldCopyLink(const TKsefDocKind& kind, int index, const QString& number, const QString& ksefHash)
{
    // A document deleted meanwhile has no printout to link.
    if (!KsefDocIssueDate(kind, index).isValid()) return QString();
    const QString file = KsefExportFile(kind, index);
    QString hash;
    KsefFileHash(file, hash);
    // KSeF's hash of its copy: given by the caller, by the download's answer,
    // or asked of KSeF's invoice list when neither came.
    QString expected = ksefHash;
    bool listed = false;
    if (expected.isEmpty() || hash != expected) {
        // The file here is not known to be the copy KSeF holds (a send from
        // another desk, an edit since, a duplicate's first copy): KSeF's copy
        // takes its place, so the printout and its code describe what KSeF has.
        bool fetched = false;
        const QString part = file + QStringLiteral(".ksef");
        // A read: one whose answer was lost is asked once more.
        for (int attempt = 0; attempt < 2 && !fetched; ++attempt) {
            try {
                QString given;
                {
                    auto stream = KsefFactory().OpenFileStream(part, ksmCreate);
                    given = KsefOpenClient().DownloadInvoice(number, *stream);
                }
                QFile in(part);
                const QByteArray copy = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
                in.close();
                const QString copyHash = KsefCrypto::Sha256Base64(copy);
                // A hash the download carried is of its own bytes, which may be
                // another invoice's a cache replays: the content says whose. A
                // copy that came without one (a proxy rewrote it) is kept only
                // as the bytes KSeF lists under the number.
                bool kept = false;
                if (!ksefHash.isEmpty()) {
                    kept = copyHash == ksefHash;
                } else if (!given.isEmpty()) {
                    kept = isDocumentsCopy(kind, index, copy);
                } else {
                    if (!listed) {
                        expected = listedHash(number);
                        listed = true;
                    }
                    kept = !expected.isEmpty() && copyHash == expected && isDocumentsCopy(kind, index, copy);
                }
                if (kept) {
                    KsefSaveText(file, copy);
                    hash = copyHash;
                    fetched = true;
                }
            } catch (const EKsefError& e) {
                // KSeF's own refusal is not asked again; the number stands without
                // the copy, and KSeF's own hash still makes the link.
                if (!e.AnswerLost()) break;
            }
            QFile::remove(part);
        }
        if (!fetched) {
            // Without the copy the number still gets KSeF's own hash's link.
            if (expected.isEmpty() && !listed) expected = listedHash(number);
            if (expected.isEmpty()) return QString();
            hash = expected;
        }
    }
    return KsefDocLinkOfHash(kind, index, hash);
}

QString KsefDocLinkOfHash(const TKsefDocKind& kind, int index, const QString& hash)
{
    const QDate issued = KsefDocIssueDate(kind, index);
    if (hash.isEmpty() || !issued.isValid()) return QString();
    TKsefState& st = KsefState();
    const auto builder = KsefFactory().CreateLinkBuilder(st.Gateway);
    return builder->InvoiceVerificationLink(KsefOwnNip(), issued, hash, st.Gateway);
}

void KsefInvoiceLink(int fvIndex, QString& link)
{
    invoiceLink(KsefInvoiceKind(), fvIndex, link);
}

void KsefCorrectionLink(int fvkIndex, QString& link)
{
    invoiceLink(KsefCorrectionKind(), fvkIndex, link);
}

void KsefInvoiceCertificateLink(int fvIndex, QString& link)
{
    certificateLink(KsefInvoiceKind(), fvIndex, link);
}

void KsefCorrectionCertificateLink(int fvkIndex, QString& link)
{
    certificateLink(KsefCorrectionKind(), fvkIndex, link);
}

void KsefSendFvOffline(int fvIndex, QString& text)
{
    registerOffline(KsefInvoiceKind(), fvIndex, text);
}

void KsefSendFvkOffline(int fvkIndex, QString& text)
{
    registerOffline(KsefCorrectionKind(), fvkIndex, text);
}
