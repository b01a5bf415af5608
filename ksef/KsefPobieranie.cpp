// Receipts (UPO), downloads by KSeF number, the readable page of an invoice,
// the statuses of a batch session and the cleanup of test-environment rows.
#include "core/Columns.h"
#include "core/OperatorCallbacks.h"
#include "ksef/KsefOperacje.h"

#include "core/ActivityLog.h"
#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/DialogPL.h"
#include "core/Funkcje.h"
#include "core/MultiRowInsert.h"
#include "core/Query.h"
#include "core/Session.h"
#include "core/StartupProgress.h"
#include "ksef/KsefBackend.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHtml.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefStream.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// The text of the receipt's first element Name ("NumerKSeFDokumentu").
QString upoField(const QByteArray& upo, const char* name)
{
    QXmlStreamReader xml(upo);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String(name)) return xml.readElementText().trimmed();
    }
    return QString();
}

// Why a receipt is not the row's own; empty when it is. KSeF gives a receipt
// for a document it took, in the session the row names, under the KSeF
// number the row holds. Twins share the number text and may share the
// session, so the KSeF number tells them apart: one another document holds
// is not this row's, and a row without a number takes only the receipt of
// the very file it sent (the one its link names).
QString upoMismatch(const TKsefDocKind& kind, int index, const QByteArray& upo, const QString& session,
                    const QString& number, const QString& numberText, const QString& link)
{
    const QString upoNumber = upoField(upo, "NumerKSeFDokumentu");
    if (upoField(upo, "NumerFaktury") != numberText || upoNumber.isEmpty())
        return QStringLiteral("numer faktury %1, numer KSeF %2")
            .arg(upoField(upo, "NumerFaktury"), upoNumber);
    const QString upoSession = upoField(upo, "NumerReferencyjnySesji");
    if (upoSession != session) return QStringLiteral("sesja %1").arg(upoSession);
    if (!number.trimmed().isEmpty()) {
        if (upoNumber != number.trimmed()) return QStringLiteral("numer KSeF %1").arg(upoNumber);
        return QString();
    }
    for (const TKsefDocKind* k : {&KsefInvoiceKind(), &KsefCorrectionKind()})
        if (!GlobalSession()->IsQueryEmpty(
                QStringLiteral("select 1 from %1 where %2=:p1 and (%3<>:p2 or :p3=0)")
                    .arg(k->Table(), k->Col(ksefcol::NRKSEF), k->Col(ksefcol::IDFAKTURY)),
                {upoNumber, index, k->Kind == kind.Kind ? 1 : 0}))
            return QStringLiteral("numer KSeF %1 innego dokumentu").arg(upoNumber);
    const QString hash = upoField(upo, "SkrotDokumentu");
    if (!link.isEmpty() && !link.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(hash)))
        return QStringLiteral("skrót dokumentu %1").arg(hash);
    return QString();
}

// The receipt's file, named by the document's number text. Documents of the
// kind whose number text gives that name (twins, or the same number of
// another company) each get a file of their own: the first one keeps the
// plain name the office knows, the others carry their KSeF number too.
QString upoPath(const TKsefDocKind& kind, int index, const QString& numberText, const QString& upoNumber)
{
    const QString name = QString(numberText).replace(QLatin1Char('/'), QLatin1Char('_'));
    const bool first = GlobalSession()->IsQueryEmpty(
        QStringLiteral("select 1 from %1 where replace(%2, '/', '_')=:p1 and %3<:p2 limit 1")
            .arg(kind.DocumentTable(), kind.Doc(invcol::NUMERTXT), kind.Doc(invcol::INDEX)),
        {name, index});
    return ExportFolder + QString::fromLatin1(kind.UpoStem) + name +
           (first ? QString() : QLatin1Char('_') + upoNumber) + QStringLiteral(".xml");
}

void fetchUpo(const TKsefDocKind& kind, int index, QString& text)
{
    const TKsefWarningGuard warnings;
    // Nothing an earlier fetch said may stand for this one's outcome.
    text.clear();
    TDedicatedSession* s = GlobalSession();
    if (!KsefRowExists(kind, index)) {
        text = QStringLiteral("Faktura nie została jeszcze wysłana do KSeF");
        return;
    }
    QString session, reference, number, link;
    {
        auto q = s->OpenQuery(QStringLiteral("select %1, %2, %3, %4 from %5 where %6=:p1")
                                  .arg(kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY),
                                       kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::LINKOFFLINE),
                                       kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
                              {index});
        session = q->Fields(0)->AsString();
        reference = q->Fields(1)->AsString();
        number = q->Fields(2)->AsString();
        link = q->Fields(3)->AsString();
    }
    // A document only registered offline has nothing KSeF could confirm yet.
    if (session.isEmpty() || reference.isEmpty()) {
        text = QStringLiteral("Faktura nie została jeszcze wysłana do KSeF");
        return;
    }
    const QString numberText = s->GetQueryValueAsString(
        QStringLiteral("select %1 from %2 where %3=:p1")
            .arg(kind.Doc(invcol::NUMERTXT), kind.DocumentTable(), kind.Doc(invcol::INDEX)),
        {index});
    // The receipt is stored before the authentication ends: an end refused by
    // the limit reaches the operator without losing the receipt KSeF gave.
    KsefInSession([&] {
        // Saved only once it is this document's receipt: a cache on the way
        // may hand back another invoice's.
        const QString part =
            ExportFolder + QString::fromLatin1(kind.UpoStem) + QStringLiteral("%1.part").arg(index);
        QByteArray upo;
        try {
            upo = KsefOpenClient().DownloadUpo(session, reference, part);
        } catch (...) {
            QFile::remove(part);
            throw;
        }
        const QString mismatch = upoMismatch(kind, index, upo, session, number, numberText, link);
        if (!mismatch.isEmpty()) {
            QFile::remove(part);
            EKsefError e(QStringLiteral("Pobranie UPO: odpowiedź dotyczyła innego dokumentu (%1) niż %2 - "
                                        "UPO nie zostało zapisane. Pobierz UPO ponownie.")
                             .arg(mismatch, numberText),
                         200, 0, upo);
            e.SetAnswerLost();
            throw e;
        }
        const QString path = upoPath(kind, index, numberText, upoField(upo, "NumerKSeFDokumentu"));
        QFile::remove(path);
        if (!QFile::rename(part, path)) {
            QFile::remove(part);
            throw EKsefError(QStringLiteral("Nie można zapisać UPO w pliku: ") + path);
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw EKsefError(QStringLiteral("Nie można odczytać pliku UPO: ") + path);
        KsefInsertLog({{col::KSEF_IDENTYFIKATOR, QStringLiteral("UPO")},
                       {col::KSEF_NRKSEF, number},
                       {col::KSEF_NRREFSESJI, session},
                       {col::KSEF_NRREFFAKTURY, reference},
                       {col::KSEF_PLIK, QFileInfo(path).fileName()},
                       {col::KSEF_DANE, KsefXmlForLog(f.readAll())},
                       {col::KSEF_ILOSC, 1},
                       {col::KSEF_STATUS, QStringLiteral("Pobrano: 1")}});
        text = QStringLiteral("Zapisano UPO: ") + path;
    });
}

// Writes the status of one batch item into the document's KSeF row.
void storeBatchItem(const TKsefDocKind& kind, int index, const QString& session, const QString& reference,
                    const QString& description, const QString& number, const QString& link, bool duplicate)
{
    TDedicatedSession* s = GlobalSession();
    const TKsefState& st = KsefState();
    auto q = s->OpenQuery(QStringLiteral("select %1 from %2 where %3=:p1")
                              .arg(kind.Col(ksefcol::NRKSEF), kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
                          {index});
    if (q->IsEmpty()) {
        s->ExecQuery(
            QStringLiteral("insert into %1(%2, %3, %4, %5, %6, %7, %8, %9) values (:p1, :p2, :p3, :p4, :p5, "
                           ":p6, :p7, :p8)")
                .arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRREFSESJI),
                     kind.Col(ksefcol::NRREFFAKTURY), kind.Col(ksefcol::STATUS), kind.Col(ksefcol::NRKSEF),
                     kind.Col(ksefcol::LINKOFFLINE), kind.Col(ksefcol::OPERATORID),
                     kind.Col(ksefcol::TYPBRAMKI)),
            {index, session, reference, description, number, link, OperatorId, st.Gateway});
        return;
    }
    // A numbered document is final: a later failed attempt (a duplicate in a
    // package sent again) must not take its number or its references away.
    const bool numbered = !q->Fields(0)->AsString().trimmed().isEmpty();
    if (numbered && (number.isEmpty() || duplicate)) return;
    // A duplicate of a document accepted earlier: it takes the first copy's
    // number and keeps the references of the send that row describes.
    // Without a confirmed copy of KSeF's the link is cleared for the next reading to set.
    if (duplicate) {
        s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2, %4=:p3 where %5=:p4")
                         .arg(kind.Table(), kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::STATUS),
                              kind.Col(ksefcol::LINKOFFLINE), kind.Col(ksefcol::IDFAKTURY)),
                     {number, description, link, index});
        return;
    }
    QStringList sets{kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY),
                     kind.Col(ksefcol::STATUS), kind.Col(ksefcol::OPERATORID), kind.Col(ksefcol::TYPBRAMKI)};
    TArgs args{session, reference, description, OperatorId, st.Gateway};
    if (!number.isEmpty()) {
        sets << kind.Col(ksefcol::NRKSEF);
        args.push_back(number);
    }
    // Without the file no link can be made; the one stored stays. A number
    // KSeF gave names the copy the link must describe: without a confirmed
    // copy the old link goes, for the next reading to set.
    if (!link.isEmpty() || !number.isEmpty()) {
        sets << kind.Col(ksefcol::LINKOFFLINE);
        args.push_back(link);
    }
    for (int i = 0; i < sets.size(); ++i)
        sets[i] += QStringLiteral("=:p%1").arg(i + 1);
    args.push_back(index);
    s->ExecQuery(QStringLiteral("update %1 set %2 where %3=:p%4")
                     .arg(kind.Table(), sets.join(QStringLiteral(", ")), kind.Col(ksefcol::IDFAKTURY))
                     .arg(sets.size() + 1),
                 args);
}

// The statuses of a package's documents stored as storeBatchItem stores them
// one by one, but a few statements for hundreds of documents: the rows that
// exist read at once, the new ones inserted by one statement, the others
// updated by one. A document met again, or a check that reads the rows, first
// stores what is waiting, so each document sees what the ones before it left.
class TBatchItemStore
{
public:
    TBatchItemStore(const TKsefDocKind& kind, const QString& session) : m_kind(kind), m_session(session) {}

    void Add(int index, const QString& reference, const QString& description, const QString& number,
             const QString& link)
    {
        if (m_indexes.contains(index)) Flush();
        m_indexes.insert(index);
        m_items.push_back({index, reference, description, number, link});
    }

    void Flush()
    {
        if (m_items.empty()) return;
        TDedicatedSession* s = GlobalSession();
        const TKsefState& st = KsefState();
        QStringList keys;
        for (const TItem& i : m_items)
            keys << QString::number(i.Index);
        // The first row of each document, as the single store reads it.
        QHash<int, QString> numbers;
        auto q = s->OpenQuery(QStringLiteral("select %1, %2 from %3 where %1 in (%4)")
                                  .arg(m_kind.Col(ksefcol::IDFAKTURY), m_kind.Col(ksefcol::NRKSEF),
                                       m_kind.Table(), keys.join(QLatin1Char(','))));
        for (; !q->Eof(); q->Next())
            if (!numbers.contains(q->Fields(0)->AsInteger()))
                numbers.insert(q->Fields(0)->AsInteger(), q->Fields(1)->AsString());
        const QByteArray insertHead =
            QStringLiteral("insert into %1(%2, %3, %4, %5, %6, %7, %8, %9) values")
                .arg(m_kind.Table(), m_kind.Col(ksefcol::IDFAKTURY), m_kind.Col(ksefcol::NRREFSESJI),
                     m_kind.Col(ksefcol::NRREFFAKTURY), m_kind.Col(ksefcol::STATUS),
                     m_kind.Col(ksefcol::NRKSEF), m_kind.Col(ksefcol::LINKOFFLINE),
                     m_kind.Col(ksefcol::OPERATORID), m_kind.Col(ksefcol::TYPBRAMKI))
                .toUtf8();
        TMultiRowInsert inserts(s, insertHead, int(m_items.size()));
        QByteArray updates;
        auto quoted = [s](const QString& text) { return '\'' + s->Escape(text) + '\''; };
        for (const TItem& i : m_items) {
            if (!numbers.contains(i.Index)) {
                inserts.BeginRow(i.Index);
                for (const QString& value : {m_session, i.Reference, i.Description, i.Number, i.Link})
                    inserts.Text(value.toUtf8());
                inserts.Text(QByteArray::number(OperatorId));
                inserts.Text(QByteArray::number(st.Gateway));
                inserts.EndRow();
                continue;
            }
            // A numbered document is final: a later failed attempt must not take its number away.
            if (!numbers.value(i.Index).trimmed().isEmpty() && i.Number.isEmpty()) continue;
            updates += updates.isEmpty() ? "select " : " union all select ";
            updates += QByteArray::number(i.Index) + " as i, " + quoted(i.Reference) + " as r, " +
                       quoted(i.Description) + " as d, " + quoted(i.Number) + " as n, " +
                       (i.Number.isEmpty() ? "0" : "1") + " as hn, " + quoted(i.Link) + " as l, " +
                       (i.Link.isEmpty() && i.Number.isEmpty() ? "0" : "1") + " as hl";
        }
        inserts.Flush();
        if (!updates.isEmpty()) {
            // Without a number or a link the one stored stays; with a number
            // the link goes in even empty (no confirmed copy of KSeF's). The
            // texts go in last: nothing is substituted after them.
            const QString set =
                QStringLiteral("t.%1=%2, t.%3=v.r, t.%4=v.d, t.%5=%6, t.%7=%8, t.%9=if(v.hn=1, v.n, t.%9), ")
                    .arg(m_kind.Col(ksefcol::NRREFSESJI), QString::fromUtf8(quoted(m_session)),
                         m_kind.Col(ksefcol::NRREFFAKTURY), m_kind.Col(ksefcol::STATUS),
                         m_kind.Col(ksefcol::OPERATORID), QString::number(OperatorId),
                         m_kind.Col(ksefcol::TYPBRAMKI), QString::number(st.Gateway),
                         m_kind.Col(ksefcol::NRKSEF)) +
                QStringLiteral("t.%1=if(v.hl=1, v.l, t.%1)").arg(m_kind.Col(ksefcol::LINKOFFLINE));
            // A send of the document begun on another desk keeps its mark:
            // only a number, which makes the document final, goes over it.
            s->ExecQueryNoParamCheck(
                QStringLiteral("update %1 t join (").arg(m_kind.Table()) + QString::fromUtf8(updates) +
                QStringLiteral(") v on t.%1=v.i set ").arg(m_kind.Col(ksefcol::IDFAKTURY)) + set +
                QStringLiteral(" where v.hn=1 or t.%1<>").arg(m_kind.Col(ksefcol::STATUS)) +
                QString::fromUtf8(quoted(KsefStatusSending)));
        }
        m_items.clear();
        m_indexes.clear();
    }

private:
    struct TItem
    {
        int Index;
        QString Reference, Description, Number, Link;
    };
    const TKsefDocKind& m_kind;
    QString m_session;
    std::vector<TItem> m_items;
    QSet<int> m_indexes;
};

} // namespace

void KsefGetFvUpo(int fvIndex, QString& text)
{
    fetchUpo(KsefInvoiceKind(), fvIndex, text);
}

void KsefGetFvkUpo(int fvkIndex, QString& text)
{
    fetchUpo(KsefCorrectionKind(), fvkIndex, text);
}

void KsefDownloadInvoice(const QString& ksefNumber, QString& result)
{
    const TKsefWarningGuard warnings;
    const QString number = ksefNumber.trimmed();
    if (number.isEmpty()) return;
    const QString notFound =
        QStringLiteral("Faktura o numerze ") + number + QStringLiteral(" nie istnieje w KSeF");
    // The number names a file: nothing that could lead out of the folder.
    if (number.contains(QLatin1Char('/')) || number.contains(QLatin1Char('\\')) ||
        number.startsWith(QLatin1Char('.'))) {
        result = notFound;
        return;
    }
    const QString file = ExportFolder + number + QStringLiteral(".xml");
    try {
        TKsefClient& client = KsefOpenClient();
        auto stream = KsefFactory().OpenFileStream(file, ksmCreate);
        const TKsefTokens tokens = client.CurrentTokens();
        try {
            client.DownloadInvoice(number, *stream, tokens.AccessToken.Token);
        } catch (...) {
            stream.reset();
            QFile::remove(file);
            throw;
        }
        result = file;
    } catch (const EKsefError& e) {
        // KSeF's "no such invoice" keeps its text; any other failure says what it was.
        result = e.HttpStatus() == 404 || e.ServiceCode() == 21164 ? notFound : e.Message();
    }
}

void KsefXmlToHtml(const QString& xmlFile, QString& htmlFile)
{
    htmlFile.clear();
    const QString page = xmlFile + QStringLiteral(".html");
    TKsefState& st = KsefState();
    st.Xslt.reset();
    st.Xslt = KsefFactory().CreateXslTransformation(QStringLiteral("TlgMSXMLXSLTransformation"));
    try {
        auto document = KsefFactory().LoadXmlDocument(QStringLiteral("TlgMSXMLReader"), xmlFile);
        auto output = KsefFactory().OpenFileStream(page, ksmCreate);
        st.Xslt->Transform(*document, *output);
        output.reset();
        document.reset();
        htmlFile = page;
    } catch (const EKsefError& e) {
        KsefOperator().Message(
            QStringLiteral("Błąd podzas transformacji XSLT (%1): %2").arg(e.ClassName(), e.Message()),
            mtError, mbOK);
    }
}

void KsefReadSessionStatuses(const QString& sessionRef, char kind, QString& text)
{
    const TKsefWarningGuard warnings;
    StartStopwatch();
    struct LogTime
    {
        ~LogTime()
        {
            try {
                LogElapsedTime(QStringLiteral("OdczytajStatusFakturSesji"));
            } catch (...) {
                // The timing log must not hide the reading's own error.
            }
        }
    } logTime;
    text = QStringLiteral("0");
    const TKsefDocKind& k = KsefDocKind(kind);
    TKsefState& st = KsefState();
    TKsefClient& client = KsefOpenClient();
    // A package is read only after KSeF has processed it (150 until then).
    int sessionCode = 0, invoiceCount = 0;
    KsefPoll(st.Waits.SessionPauses, st.Waits.SessionBudgetMs, [&] {
        const TKsefSessionStatus status = client.SessionStatus(sessionRef);
        sessionCode = status.Status.Code;
        invoiceCount = status.InvoiceCount;
        return sessionCode < 101 || sessionCode >= 200;
    });

    TDedicatedSession* s = GlobalSession();
    TTransactionGuard tx(s);
    QStringList log;
    QString token;
    int count = 0;
    TBatchItemStore store(k, sessionRef);
    // A single send of the session whose answer was lost is listed without a
    // file name: its document's number finds it, or it would count as never had.
    QHash<QString, int> awaitingByNumber;
    {
        auto q =
            s->OpenQuery(QStringLiteral("select d.%1, d.%2 from %3 d join %4 k on k.%5=d.%1 where k.%6=:p1 "
                                        "and k.%7='' and k.%8=''")
                             .arg(k.Doc(invcol::INDEX), k.Doc(invcol::NUMERTXT), k.DocumentTable(), k.Table(),
                                  k.Col(ksefcol::IDFAKTURY), k.Col(ksefcol::NRREFSESJI),
                                  k.Col(ksefcol::NRREFFAKTURY), k.Col(ksefcol::NRKSEF)),
                         {sessionRef});
        for (; !q->Eof(); q->Next())
            awaitingByNumber.insert(q->Fields(1)->AsString(), q->Fields(0)->AsInteger());
    }
    // The documents this session took: its own list names some of them
    // whenever it names any document at all while some still wait for it.
    QSet<int> heldHere;
    {
        auto q = s->OpenQuery(QStringLiteral("select %1 from %2 where %3=:p1")
                                  .arg(k.Col(ksefcol::IDFAKTURY), k.Table(), k.Col(ksefcol::NRREFSESJI)),
                              {sessionRef});
        for (; !q->Eof(); q->Next())
            heldHere << q->Fields(0)->AsInteger();
    }
    bool namesDocuments = false, namesHeldHere = false;
    QList<TKsefInvoiceStatus> listed;
    const auto indexOf = [&](const TKsefInvoiceStatus& item) {
        const QString index = DigitsOnly(item.InvoiceFileName);
        if (!index.isEmpty() || !item.InvoiceFileName.isEmpty()) return index;
        const auto found = awaitingByNumber.constFind(item.InvoiceNumber);
        return found == awaitingByNumber.constEnd() ? QString() : QString::number(found.value());
    };
    do {
        const TKsefSessionInvoices page = client.SessionInvoices(sessionRef, token, 500);
        token = page.ContinuationToken;
        listed += page.Invoices;
        // KSeF gives every invoice of every session a reference of its own: a
        // list naming one the office holds under another session answers
        // another request, and read as this session's it would give back what
        // this session holds.
        if (KsefListNamesAnotherSession(sessionRef, page.Invoices))
            throw EKsefError(
                QStringLiteral("Odczyt statusów sesji %1: lista faktur, która nadeszła, należy do "
                               "innej sesji (jej numery referencyjne faktur są już zapisane przy "
                               "innej sesji). Nic nie zapisano - odczytaj status ponownie.")
                    .arg(sessionRef));
        QList<int> indexes;
        for (const TKsefInvoiceStatus& item : page.Invoices) {
            const QString index = indexOf(item);
            if (index.isEmpty()) continue;
            indexes << index.toInt();
            namesDocuments = true;
            namesHeldHere = namesHeldHere || heldHere.contains(index.toInt());
        }
        const QHash<int, QString> links = KsefDocLinks(k, indexes);
        for (int i = 0; i < page.Invoices.size(); ++i) {
            const TKsefInvoiceStatus& item = page.Invoices.at(i);
            const QString code = QString::number(item.Status.Code);
            const QString index = indexOf(item);
            QString link = index.isEmpty() ? QString() : links.value(index.toInt());
            QString number = item.AcceptedKsefNumber();
            // The duplicate's check reads the rows: the ones before it stored first.
            if (item.Status.Code == 440 && !number.isEmpty()) store.Flush();
            if (item.Status.Code == 440 && !number.isEmpty() &&
                (index.isEmpty() || !KsefDuplicateIsOwn(k, index.toInt(), number)))
                number.clear();
            // The code names the copy KSeF holds: the file here when it is that
            // copy, else KSeF's copy (a duplicate's first copy is not this item's).
            if (!index.isEmpty() && !number.isEmpty() &&
                (item.Status.Code == 440 || item.InvoiceHash.isEmpty() ||
                 !link.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(item.InvoiceHash))))
                link = KsefHeldCopyLink(k, index.toInt(), number,
                                        item.Status.Code == 440 ? QString() : item.InvoiceHash);
            if (i < 100)
                log << QStringLiteral("Nr wiersza: ") + QString::number(item.OrdinalNumber)
                    << QStringLiteral("Kod opdpowiedzi: ") + code
                    << QStringLiteral("Nr ref. sesji: ") + sessionRef
                    << QStringLiteral("Nr ref. faktury: ") + item.ReferenceNumber
                    << QStringLiteral("Index faktury: ") + index
                    << QStringLiteral("Status: ") + item.Status.Description
                    << QStringLiteral("Nr KSeF faktury: ") + number << QStringLiteral("Link: ") + link
                    << QStringLiteral("---");
            if (!index.isEmpty()) {
                const bool duplicate = item.Status.Code == 440 && !number.isEmpty();
                if (duplicate) {
                    storeBatchItem(k, index.toInt(), sessionRef, item.ReferenceNumber,
                                   item.Status.Description, number, link, duplicate);
                    KsefLogDuplicate(k, index.toInt(), item.Status);
                } else {
                    store.Add(index.toInt(), item.ReferenceNumber, item.Status.Description, number, link);
                }
            }
            ++count;
        }
        store.Flush();
    } while (!token.isEmpty());
    // A list naming the office's documents, none of them this session's,
    // while documents still wait for this session: it answers another
    // request (a cache on the way), and read as this session's it would give
    // back what KSeF holds and move the other session's documents here.
    if (namesDocuments && !namesHeldHere && !awaitingByNumber.isEmpty())
        throw EKsefError(
            QStringLiteral("Odczyt statusów sesji %1: lista faktur, która nadeszła, nie wymienia "
                           "żadnego dokumentu tej sesji, a wymienia dokumenty innych sesji. Nic "
                           "nie zapisano - odczytaj status ponownie.")
                .arg(sessionRef));
    // A session KSeF has ended without listing a document of it never had
    // that document: it is the office's again, with the refusal it had before
    // the package took it over.
    if (sessionCode >= 200 || sessionCode < 100) {
        // Only a list shown to be this session's says what it never had.
        if (!KsefListIsSessions(sessionRef, invoiceCount, listed))
            throw EKsefError(
                QStringLiteral("Odczyt statusów sesji %1: lista faktur, która nadeszła, nie zgadza się ze "
                               "stanem tej sesji (faktur w sesji: %2, na liście: %3, lub brak na niej "
                               "faktur zapisanych przy tej sesji). Nic nie zapisano - odczytaj status "
                               "ponownie.")
                    .arg(sessionRef)
                    .arg(invoiceCount)
                    .arg(listed.size()));
        KsefGiveBackEarlierRows(k, sessionRef);
        s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1 and %3 in (:p2, :p3) and %4='' and %5=''")
                         .arg(k.Table(), k.Col(ksefcol::NRREFSESJI), k.Col(ksefcol::STATUS),
                              k.Col(ksefcol::NRREFFAKTURY), k.Col(ksefcol::NRKSEF)),
                     {sessionRef, KsefStatusInPackage, KsefStatusUnknown});
    }
    KsefInsertLog({{col::KSEF_IDENTYFIKATOR, QStringLiteral("STATUS")},
                   {col::KSEF_NRREFSESJI, sessionRef},
                   {col::KSEF_DANE, QString()},
                   {col::KSEF_ILOSC, count},
                   {col::KSEF_STATUS, QStringLiteral("Pobrano: %1").arg(count)}});
    tx.commit();
    text = QString::number(count);
    KsefSaveText(ExportFolder + QStringLiteral("Sesja_") + sessionRef + QStringLiteral("_status.log"),
                 (log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

bool KsefClearTestData(TStartupProgress* splash)
{
    if (splash) splash->StepProgress(QStringLiteral("Czyszczenie testowego KSeF"));
    const QString key = QStringLiteral("KsefCzyszczenie");
    try {
        TDedicatedSession* s = GlobalSession();
        // One table after the other, without a transaction: what was cleaned stays cleaned.
        s->ExecQuery(QStringLiteral("delete from Ksef where KSEF_TYPBRAMKI<>0"));
        s->ExecQuery(QStringLiteral("delete from FvKsef where FV_KSEF_TYPBRAMKI<>0"));
        s->ExecQuery(QStringLiteral("delete from FvkKsef where FVK_KSEF_TYPBRAMKI<>0"));
        s->ExecQuery(QStringLiteral("delete from FvKsefPobrane where FV_KSEF_TYPBRAMKI<>0"));
        // The rows fetched from there are gone: their fetch starts afresh.
        s->ExecQuery(QStringLiteral("delete from KsefSynchronizacja where KSY_TYPBRAMKI<>0"));
        WriteIniString(0, key, QDate::currentDate().toString(Qt::ISODate));
        return true;
    } catch (const EDatabaseError&) {
        // Yesterday, so the next start tries again.
        try {
            WriteIniString(0, key, QDate::currentDate().addDays(-1).toString(Qt::ISODate));
        } catch (const EDatabaseError&) {
            // The database is gone altogether; the next start tries again anyway.
        }
        return false;
    }
}

bool KsefClearTestDataDue(const QDate& today)
{
    const QDate last = QDate::fromString(
        ReadIniString(0, QStringLiteral("KsefCzyszczenie"), QStringLiteral("2026-01-31")), Qt::ISODate);
    return today > QDate(2026, 1, 31) && (!last.isValid() || today > last);
}
