// Online sending of invoices and corrections, status readings, session checks
// and batch packages.
#include "core/Columns.h"
#include "ksef/KsefOperacje.h"

#include "core/DbError.h"
#include "core/DbIni.h"
#include "core/DedicatedSession.h"
#include "core/Funkcje.h"
#include "core/MagazynBlob.h"
#include "core/MultiRowInsert.h"
#include "core/OperatorCallbacks.h"
#include "core/Query.h"
#include "core/Session.h"
#include "ksef/FakturaXmlCommon.h"
#include "ksef/FakturaXmlPula.h"
#include "ksef/KsefBackend.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefPobraneDane.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefStream.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The server's answer to a lock it would have to wait for (NOWAIT).
constexpr int kLockWaitTimeout = 1205;

// The mark of a send under way: a new row, or the status of the row there is,
// written and committed before the document is read. It is taken in one
// transaction on the row's unique key, so of two sends of one document at
// once only one goes. A send KSeF refused, or one that never left, takes the
// mark back; one whose answer was lost leaves the document in the state "not
// known", still out of the operator's hands; one that got KSeF's reference
// keeps it.
class TKsefSendingMark
{
public:
    TKsefSendingMark(const TKsefDocKind& kind, int index, bool mark) : m_kind(kind), m_index(index)
    {
        if (!mark) return;
        TDedicatedSession* s = GlobalSession();
        TTransactionGuard tx(s);
        // An editor on another workstation that has written the document
        // holds its row until "Zapisz": what would be read now is not what
        // it saves, and its check for a send may already be behind it.
        try {
            s->OpenQuery(QStringLiteral("select 1 from %1 where %2=:p1 lock in share mode nowait")
                             .arg(kind.DocumentTable(), kind.Doc(invcol::INDEX)),
                         {index});
        } catch (const EDatabaseError& e) {
            if (std::find(e.ErrorCodes().begin(), e.ErrorCodes().end(), kLockWaitTimeout) ==
                e.ErrorCodes().end())
                throw;
            m_editing = true;
            return;
        }
        const qint64 inserted =
            s->ExecQuery(QStringLiteral("insert ignore into %1(%2, %3, %4) values (:p1, :p2, :p3)")
                             .arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::STATUS),
                                  kind.Col(ksefcol::TYPBRAMKI)),
                         {index, KsefStatusSending, KsefState().Gateway})
                .RowsAffected;
        if (inserted > 0) {
            m_inserted = true;
        } else {
            auto q = s->OpenQuery(
                QStringLiteral(
                    "select %1, %2, %3 < now() - interval %4 minute, %5, %6, %9 from %7 where %8=:p1 for "
                    "update")
                    .arg(kind.Col(ksefcol::STATUS), kind.Col(ksefcol::NRKSEF),
                         kind.Col(ksefcol::DATAMODYFIKACJI))
                    .arg(KsefSendingMarkStaleMinutes)
                    .arg(kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY), kind.Table(),
                         kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::TYPBRAMKI)),
                {index});
            if (q->IsEmpty()) throw EKsefError(KsefTextSendFailed);
            m_statusBefore = q->Fields(0)->AsString();
            m_before = {index, m_statusBefore, q->Fields(3)->AsString(), q->Fields(4)->AsString(),
                        q->Fields(5)->AsInteger()};
            // An earlier send (a package, an abandoned mark, one with a
            // reference) may have put the document in KSeF already: no
            // answer to this one cannot say it did not.
            m_heldBefore = KsefRowCountsAsSent(QString(), m_statusBefore, q->Fields(3)->AsString(),
                                               q->Fields(4)->AsString());
            if (!q->Fields(1)->AsString().trimmed().isEmpty()) {
                m_numbered = true;
                return;
            }
            // Another workstation's send under way: this one waits for its outcome.
            if (m_statusBefore == KsefStatusSending && q->Fields(2)->AsInteger() == 0) {
                m_busy = true;
                return;
            }
            // Stamped anew even when an abandoned mark already says "sending":
            // from now on the mark is this send's, not abandoned.
            s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=now() where %4=:p2")
                             .arg(kind.Table(), kind.Col(ksefcol::STATUS), kind.Col(ksefcol::DATAMODYFIKACJI),
                                  kind.Col(ksefcol::IDFAKTURY)),
                         {KsefStatusSending, index});
            m_updated = true;
        }
        // The row's stamp changes with any write of another workstation
        // (its stamp is set on update): it tells this mark from one that
        // took it over.
        m_stamp = s->GetQueryValueAsString(
            QStringLiteral("select unix_timestamp(%1) from %2 where %3=:p1")
                .arg(kind.Col(ksefcol::DATAMODYFIKACJI), kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
            {index});
        tx.commit();
    }
    ~TKsefSendingMark()
    {
        if (m_kept || (!m_inserted && !m_updated)) return;
        try {
            TDedicatedSession* s = GlobalSession();
            if (m_lost) {
                TTransactionGuard tx(s);
                // The session it went in is where a status reading looks for it.
                s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2, %4='' where %5=:p3 and %2=:p4")
                                     .arg(m_kind.Table(), m_kind.Col(ksefcol::STATUS),
                                          m_kind.Col(ksefcol::NRREFSESJI), m_kind.Col(ksefcol::NRREFFAKTURY),
                                          m_kind.Col(ksefcol::IDFAKTURY)) +
                                 ours(),
                             {m_heldBefore ? KsefStatusUnknownRepeated : KsefStatusUnknown, m_session,
                              m_index, KsefStatusSending});
                // A refusal this send replaced comes back should the session
                // not hold the document: the operator still learns why.
                if (s->RowsAffected() == 1 && m_updated && KsefStatusIsRefusal(m_statusBefore))
                    KsefKeepEarlierRow(m_kind, m_before, m_session);
                tx.commit();
            } else if (m_inserted) {
                s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1 and %3=:p2 and %4=''")
                                     .arg(m_kind.Table(), m_kind.Col(ksefcol::IDFAKTURY),
                                          m_kind.Col(ksefcol::STATUS), m_kind.Col(ksefcol::NRREFFAKTURY)) +
                                 ours(),
                             {m_index, KsefStatusSending});
            } else if (m_statusBefore == KsefStatusSending) {
                // An abandoned mark taken back stays abandoned.
                s->ExecQuery(
                    QStringLiteral("update %1 set %2=now() - interval %3 minute where %4=:p1 and %5=:p2")
                            .arg(m_kind.Table(), m_kind.Col(ksefcol::DATAMODYFIKACJI))
                            .arg(KsefSendingMarkStaleMinutes + 1)
                            .arg(m_kind.Col(ksefcol::IDFAKTURY), m_kind.Col(ksefcol::STATUS)) +
                        ours(),
                    {m_index, KsefStatusSending});
            } else {
                s->ExecQuery(QStringLiteral("update %1 set %2=:p1 where %3=:p2 and %2=:p3")
                                     .arg(m_kind.Table(), m_kind.Col(ksefcol::STATUS),
                                          m_kind.Col(ksefcol::IDFAKTURY)) +
                                 ours(),
                             {m_statusBefore, m_index, KsefStatusSending});
            }
        } catch (...) {
            // The send's own outcome is the one to report; a mark left behind
            // keeps the document locked, which is the safe side.
        }
    }
    TKsefSendingMark(const TKsefSendingMark&) = delete;
    TKsefSendingMark& operator=(const TKsefSendingMark&) = delete;

    // The document is still there once the mark is committed: a delete on
    // another workstation either saw the mark or finished before it.
    bool DocumentStands() const
    {
        return !GlobalSession()->IsQueryEmpty(QStringLiteral("select 1 from %1 where %2=:p1")
                                                  .arg(m_kind.DocumentTable(), m_kind.Doc(invcol::INDEX)),
                                              {m_index});
    }
    // Another send of the document is under way; nothing was marked.
    bool Busy() const { return m_busy; }
    // Another workstation is saving the document; nothing was marked.
    bool Editing() const { return m_editing; }
    // KSeF gave the document a number meanwhile; nothing was marked.
    bool Numbered() const { return m_numbered; }
    void Keep() { m_kept = true; }
    // The document went in Session and no answer came back.
    void AnswerLost(const QString& session)
    {
        m_lost = true;
        m_session = session;
    }
    // An earlier send may have put the document in KSeF already.
    bool HeldBefore() const { return m_heldBefore; }
    bool Inserted() const { return m_inserted; }
    bool Updated() const { return m_updated; }
    const QString& StatusBefore() const { return m_statusBefore; }
    // The session the row named before this send.
    const QString& SessionBefore() const { return m_before.Session; }
    // The row is still this send's mark: no other workstation took it over
    // (a send slower than the mark's time) and wrote it since. Read for
    // update, in the caller's transaction.
    bool StillOurs() const
    {
        if (!m_inserted && !m_updated) return true;
        return !GlobalSession()->IsQueryEmpty(
            QStringLiteral("select 1 from %1 where %2=:p1 and %3=:p2")
                    .arg(m_kind.Table(), m_kind.Col(ksefcol::IDFAKTURY), m_kind.Col(ksefcol::STATUS)) +
                ours() + QStringLiteral(" for update"),
            {m_index, KsefStatusSending});
    }
    // Writes of this send's own that leave the row's stamp as it was.
    QString KeepStamp() const { return QStringLiteral(", %1=%1").arg(m_kind.Col(ksefcol::DATAMODYFIKACJI)); }

private:
    // The condition on the row that it is still as this mark left it.
    QString ours() const
    {
        if (m_stamp.isEmpty())
            return QStringLiteral(" and %1 is null").arg(m_kind.Col(ksefcol::DATAMODYFIKACJI));
        return QStringLiteral(" and unix_timestamp(%1)=%2")
            .arg(m_kind.Col(ksefcol::DATAMODYFIKACJI), QString::number(m_stamp.toLongLong()));
    }

    const TKsefDocKind& m_kind;
    int m_index;
    bool m_inserted = false;
    bool m_updated = false;
    bool m_kept = false;
    bool m_busy = false;
    bool m_editing = false;
    bool m_numbered = false;
    bool m_lost = false;
    bool m_heldBefore = false;
    QString m_session;
    QString m_statusBefore;
    QString m_stamp;
    TKsefEarlierRow m_before;
};

// The file store's copy of the file of a send whose answer was lost, by the
// session it went in: only the send the row still describes finds it.
QString sentFileBlobName(const TKsefDocKind& kind, int index, const QString& session)
{
    return QStringLiteral("KSeF_%1_%2").arg(session, kind.FileName(index));
}

// The file KSeF may hold from an earlier send (in Session), in this
// workstation's export folder: the one the file store kept when that send's
// answer was lost (it may have gone from another workstation, and this
// folder may hold a file written before an edit), else the one there.
// Stored: the file is the very copy the file store kept of that send.
bool keptSentFile(const TKsefDocKind& kind, int index, const QString& session, bool& stored)
{
    stored = false;
    const QString file = KsefExportFile(kind, index);
    if (!session.isEmpty()) {
        const QByteArray bytes = FetchBlobBytes(0, sentFileBlobName(kind, index, session));
        if (!bytes.isEmpty()) {
            KsefSaveText(file, bytes);
            QFile written(file);
            stored = written.open(QIODevice::ReadOnly) && written.readAll() == bytes;
            return stored;
        }
    }
    return QFileInfo(file).isFile();
}

QString answerLostText(const TKsefDocKind& kind, int index)
{
    return QStringLiteral("Nie wiadomo, czy KSeF przyjął dokument %1: nie nadeszła odpowiedź, która to "
                          "rozstrzyga. Dokument pozostaje "
                          "zablokowany do czasu odczytania statusu lub ponownej wysyłki.")
        .arg(KsefDocNumber(kind, index));
}

// Invoices without a KSeF number, between first and last, with a correction
// KSeF may already hold: that correction went as one of an invoice issued
// outside KSeF (NrKSeFN), so the invoice may no longer go as one issued in it.
// The correction's number by the invoice.
QHash<int, QString> correctedInKsef(int first, int last)
{
    QHash<int, QString> out;
    const TKsefDocKind& fv = KsefInvoiceKind();
    const TKsefDocKind& fvk = KsefCorrectionKind();
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select %1, %2, %3, %4, %5, %6 from Fvk join %7 on %8=%9 left join %10 on %11=%1 where %1 "
            "between :p1 and :p2 and length(trim(coalesce(%12, '')))<=15")
            .arg(col::FVK_INDEXKORYGOWANEJ.Text(), col::FVK_NUMERTXT.Text(), fvk.Col(ksefcol::NRKSEF),
                 fvk.Col(ksefcol::STATUS), fvk.Col(ksefcol::NRREFSESJI), fvk.Col(ksefcol::NRREFFAKTURY),
                 fvk.Table(), fvk.Col(ksefcol::IDFAKTURY), col::FVK_INDEX.Text())
            .arg(fv.Table(), fv.Col(ksefcol::IDFAKTURY), fv.Col(ksefcol::NRKSEF)),
        {first, last});
    for (; !q->Eof(); q->Next())
        if (KsefRowCountsAsSent(q->Fields(2)->AsString(), q->Fields(3)->AsString(), q->Fields(4)->AsString(),
                                q->Fields(5)->AsString()))
            out.insert(q->Fields(0)->AsInteger(), q->Fields(1)->AsString());
    return out;
}

QString correctedText(const QString& correction)
{
    return QStringLiteral("skorygowana korektą %1, którą KSeF otrzymał już jako korektę faktury "
                          "wystawionej poza KSeF")
        .arg(correction);
}

enum class THeldInKsef
{
    Yes,
    No,
    NotKnown,
    // The list did not come, or came as not the whole answer to this query.
    Unread,
};

// KSeF's list of the company's invoices under the document's number, stored
// from the day before it was issued (KSeF takes no invoice dated after the
// day it gets it) until now. No: none listed, and KSeF holds for good all it
// got up to `after`. A copy listed gives its KSeF number. An answer listing
// another number is another query's (a cache on the way): unread, as is a
// list cut short or not received; Why tells the operator which.
THeldInKsef heldInKsef(const TKsefDocKind& kind, int index, const QDateTime& after, QString& ksefNumber,
                       QString* why = nullptr)
{
    const auto unread = [why](const QString& reason) {
        if (why) *why = reason;
        return THeldInKsef::Unread;
    };
    const QDate issued = KsefDocIssueDate(kind, index);
    const QString docNumber = KsefDocNumber(kind, index);
    const QString nip = KsefOwnNip();
    if (!issued.isValid() || docNumber.trimmed().isEmpty() || nip.isEmpty()) return THeldInKsef::NotKnown;
    // KSeF may file the number without its outer or doubled blanks, and its
    // list matches a number exactly: such a number is not looked up.
    if (docNumber != docNumber.simplified()) return THeldInKsef::NotKnown;
    const QDateTime now = QDateTime::currentDateTime();
    // The last window reached now and KSeF's answer to it held all up to `after`.
    bool complete = false;
    try {
        TKsefClient& client = KsefOpenClient();
        // KSeF's query spans three months at most.
        for (QDateTime from(issued.addDays(-1), QTime(0, 0)); from < now;) {
            const QDateTime to = std::min(from.addDays(90), now);
            TKsefInvoiceQueryFilters f;
            f.SubjectType = kstSeller;
            f.DateRange.DateType = kdtPermanentStorage;
            f.DateRange.From = from;
            f.DateRange.To = to;
            f.InvoiceNumber = docNumber;
            const TKsefInvoiceQueryResult r = client.QueryInvoices(f, 0, 100, 1);
            for (const TKsefInvoiceMetadata& m : r.Invoices) {
                if (m.InvoiceNumber != docNumber)
                    return unread(QStringLiteral("odpowiedź dotyczyła innej faktury"));
                // KSeF tells copies apart by seller, kind and number: an
                // invoice and a correction may share a number, and a row
                // without its kind (rewritten on the way) may be either.
                if (m.InvoiceType.trimmed().isEmpty())
                    return unread(QStringLiteral("lista nie podaje rodzaju faktury"));
                const bool correction = m.InvoiceType.startsWith(QLatin1String("Kor"), Qt::CaseInsensitive);
                if (correction != (kind.Kind == 'K')) continue;
                if (m.SellerNip == nip) {
                    ksefNumber = m.KsefNumber;
                    return THeldInKsef::Yes;
                }
            }
            if (r.HasMore || r.IsTruncated) return unread(QStringLiteral("lista nie jest pełna"));
            if (to == now) {
                // The list ends at this workstation's clock, which may be
                // behind KSeF's and the database's: what KSeF stored after it
                // is not listed.
                if (!after.isValid() || now < after || !r.PermanentStorageHwmDate.isValid() ||
                    r.PermanentStorageHwmDate < after)
                    return THeldInKsef::NotKnown;
                complete = true;
            }
            from = to;
        }
    } catch (const EKsefError& e) {
        return unread(e.Message());
    }
    // Issued past tomorrow, the document left no window before now: nothing was asked.
    return complete ? THeldInKsef::No : THeldInKsef::NotKnown;
}

QString noCopyText()
{
    return QStringLiteral("Nie udało się pobrać kopii faktury przechowywanej w KSeF: kod na wydruku "
                          "zostanie ustawiony przy następnym odczycie statusu.");
}

QString takenOverClause(const TKsefDocKind& kind, int index)
{
    return QStringLiteral("dokument %1 przejęło inne stanowisko").arg(KsefDocNumber(kind, index));
}

// A send whose mark another workstation took over while it ran (it took
// longer than a send may): that workstation's row stands, and its status
// reading or send again settles the document.
QString takenOverText(const TKsefDocKind& kind, int index, const QString& reference)
{
    return QStringLiteral("Faktura wysłana do KSeF pod Nr referenc.: %1, ale wysyłka trwała dłużej niż %2 "
                          "minut i w tym czasie %3. Odpowiedź KSeF nie została zapisana - wynik ustali "
                          "odczyt statusu lub ponowna wysyłka dokumentu.")
        .arg(reference)
        .arg(KsefSendingMarkStaleMinutes)
        .arg(takenOverClause(kind, index));
}

// A mark taken over from an abandoned send and lost again while KSeF's copy
// was read: KSeF holds the document all the same, and the workstation that
// wrote the row meanwhile left it as it stands. Finished only where it holds
// the same number; else what it wrote is told, for a status reading to settle.
QString heldTakenOverText(const TKsefDocKind& kind, int index, const QString& number,
                          const QString& rowNumber, const QString& rowStatus)
{
    QString text =
        QStringLiteral("Dokument %1 jest już w KSeF pod numerem %2 (przerwana wcześniejsza wysyłka) - "
                       "nie został wysłany ponownie. W tym czasie %3")
            .arg(KsefDocNumber(kind, index), number, takenOverClause(kind, index));
    if (rowNumber.trimmed() == number)
        return text + QStringLiteral(" i zakończyło jego wysyłkę; pozostaje zapis tamtego stanowiska.");
    QString wrote = rowStatus.trimmed();
    if (!rowNumber.trimmed().isEmpty()) wrote += QStringLiteral(", numer KSeF ") + rowNumber.trimmed();
    if (wrote.isEmpty()) wrote = QStringLiteral("zapis bez statusu i numeru KSeF");
    return text + QStringLiteral(" i zapisało: %1; pozostaje zapis tamtego stanowiska - sprawdź dokument "
                                 "odczytem statusu.")
                      .arg(wrote);
}

// A mark taken over from a send that ran past its time: KSeF's list is asked
// for the copy that send may have put there. Listed as the document's own, it
// gets the number and the code of KSeF's copy, and text says nothing went
// again (Yes). Otherwise the list's answer, Why telling an unread one, and
// the mark is the caller's.
THeldInKsef settleFromKsefList(const TKsefDocKind& kind, int index, TKsefSendingMark& mark, QString& text,
                               QString* why = nullptr)
{
    QString held;
    const THeldInKsef listed = heldInKsef(kind, index, QDateTime(), held, why);
    if (listed != THeldInKsef::Yes) return listed;
    // A number that is not the document's own copy tells nothing of it.
    if (!KsefNumberValid(held) || !KsefDuplicateIsOwn(kind, index, held)) return THeldInKsef::NotKnown;
    // The printout's code names KSeF's copy, fetched in place of the file here.
    const QString link = KsefHeldCopyLink(kind, index, held, QString());
    TDedicatedSession* s = GlobalSession();
    TTransactionGuard tx(s);
    if (!mark.StillOurs()) {
        // What the other workstation wrote, read in this transaction: only
        // KSeF's number there means it finished the send.
        auto row = s->OpenQuery(QStringLiteral("select %1, %2 from %3 where %4=:p1")
                                    .arg(kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::STATUS), kind.Table(),
                                         kind.Col(ksefcol::IDFAKTURY)),
                                {index});
        const bool found = !row->Eof();
        text = heldTakenOverText(kind, index, held, found ? row->Fields(0)->AsString() : QString(),
                                 found ? row->Fields(1)->AsString() : QString());
        return THeldInKsef::Yes;
    }
    s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2, %4=:p3 where %5=:p4")
                     .arg(kind.Table(), kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::LINKOFFLINE),
                          kind.Col(ksefcol::STATUS), kind.Col(ksefcol::IDFAKTURY)),
                 {held, link, QStringLiteral("Sukces"), index});
    tx.commit();
    mark.Keep();
    text = QStringLiteral("Dokument %1 jest już w KSeF pod numerem %2 (przerwana wcześniejsza "
                          "wysyłka) - nie został wysłany ponownie.")
               .arg(KsefDocNumber(kind, index), held);
    if (link.isEmpty()) text += kCrLf + noCopyText();
    return THeldInKsef::Yes;
}

void sendDocument(const TKsefDocKind& kind, int index, QString& text)
{
    const TKsefWarningGuard warnings;
    TKsefState& st = KsefState();
    TDedicatedSession* s = GlobalSession();
    const QDate issued = KsefDocIssueDate(kind, index);
    if (KsefIssuedBeforeStart(issued)) return;
    // Only a number makes a document final: one refused by KSeF may go again.
    const QString number = s->GetQueryValueAsString(
        QStringLiteral("select %1 from %2 where %3=:p1 and %1<>''")
            .arg(kind.Col(ksefcol::NRKSEF), kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
        {index});
    if (!number.trimmed().isEmpty()) return;
    if (KsefIssuedAfterToday(issued)) {
        text = KsefIssuedAfterTodayText(KsefDocNumber(kind, index), issued);
        return;
    }

    // A document registered offline goes as the very file its links were made from.
    const bool offline =
        !s->IsQueryEmpty(QStringLiteral("select 1 from %1 where %2=:p1 and %3=:p2 and %4=:p3")
                             .arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::STATUS),
                                  kind.Col(ksefcol::NRREFSESJI)),
                         {index, KsefStatusOffline, QString()});
    // From here KSeF may get the document: the row says so before the file is
    // read, so an edit or delete on another workstation refuses it, and one
    // that got there first leaves no document to send.
    TKsefSendingMark mark(kind, index, !offline);
    if (mark.Numbered()) return;
    if (mark.Editing()) {
        text = QStringLiteral(
                   "Dokument %1 jest właśnie edytowany na innym stanowisku - nie został wysłany do KSeF")
                   .arg(KsefDocNumber(kind, index));
        return;
    }
    if (mark.Busy()) {
        text = QStringLiteral("Dokument %1 jest właśnie wysyłany do KSeF z innego stanowiska")
                   .arg(KsefDocNumber(kind, index));
        return;
    }
    if (!mark.DocumentStands()) {
        text = KsefTextSendFailed;
        return;
    }
    // A mark taken over from a send that ran past its time (stopped, or
    // still waiting for its answer): that send may have put the document in
    // KSeF. KSeF's list is asked before the document goes again; a copy
    // found there is the document's, and nothing goes.
    if (mark.Updated() && mark.StatusBefore() == KsefStatusSending &&
        settleFromKsefList(kind, index, mark, text) == THeldInKsef::Yes)
        return;
    if (kind.Kind == 'F' && !offline) {
        const QHash<int, QString> corrected = correctedInKsef(index, index);
        if (!corrected.isEmpty()) {
            text = QStringLiteral("Faktura %1 nie została wysłana do KSeF: %2")
                       .arg(KsefDocNumber(kind, index), correctedText(corrected.value(index)));
            return;
        }
    }
    QString path;
    bool sameAsEarlier = false;
    if (offline) {
        FetchFileBlob(0, kind.FileName(index));
        path = PrivateFolder + kind.FileName(index);
    } else if (mark.HeldBefore() && keptSentFile(kind, index, mark.SessionBefore(), sameAsEarlier)) {
        // KSeF may hold the copy sent before: it goes again as it was, so the
        // number KSeF gives (its own or a duplicate's) is the number of the file
        // kept, whatever a payment since would write now.
        path = KsefExportFile(kind, index);
    } else {
        path = KsefWriteDocXml(kind, index);
    }
    if (path == QLatin1String("0") || !QFileInfo(path).isFile()) {
        text = KsefTextSendFailed;
        return;
    }
    // The bytes about to go, named in the row before they go: a program
    // stopped mid-send leaves no answer, and only this says what KSeF may
    // hold. The row names one hash while every copy KSeF may hold is these
    // bytes, and none once copies of two kinds may be there.
    QString sentHash;
    KsefFileHash(path, sentHash);
    const QString recorded = s->GetQueryValueAsString(
        QStringLiteral("select %1 from %2 where %3=:p1")
            .arg(kind.Col(ksefcol::SKROTWYSYLKI), kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
        {index});
    // Only when every send before whose copy KSeF may hold went as these
    // very bytes does KSeF's refusal of them (it checks a file before it
    // looks for a duplicate) answer for those copies too.
    const bool onlyThisCopy = (sameAsEarlier && mark.StatusBefore() == KsefStatusUnknown) ||
                              (!recorded.isEmpty() && recorded == sentHash);
    const QString written = !mark.HeldBefore() || onlyThisCopy ? sentHash : QString();
    s->ExecQuery(QStringLiteral("update %1 set %2=:p1%3 where %4=:p2")
                     .arg(kind.Table(), kind.Col(ksefcol::SKROTWYSYLKI), mark.KeepStamp(),
                          kind.Col(ksefcol::IDFAKTURY)),
                 {written, index});
    // Bytes that never left are not among what KSeF may hold: the row names
    // again what it named before, so a refusal of the bytes that did go
    // still answers for them.
    const auto neverLeft = [&] {
        if (written == recorded) return;
        try {
            s->ExecQuery(QStringLiteral("update %1 set %2=:p1%3 where %4=:p2 and %2=:p3")
                             .arg(kind.Table(), kind.Col(ksefcol::SKROTWYSYLKI), mark.KeepStamp(),
                                  kind.Col(ksefcol::IDFAKTURY)),
                         {recorded, index, written});
        } catch (const EDatabaseError&) {
            // The send's own error is the one to report; a row naming no
            // hash keeps the document held, which is the safe side.
        }
    };

    TKsefClient* opened = nullptr;
    try {
        opened = &KsefOpenClient();
        // One online session serves every send of one authentication (KSeF
        // allows 120 openings an hour); it closes with the authentication, or
        // when it holds as many invoices as KSeF takes in one session.
        if (st.OnlineSessionOpen && st.OnlineSessionSends >= st.BatchInvoiceCap)
            KsefCloseOnlineSessionQuietly();
        if (!st.OnlineSessionOpen) {
            st.OnlineSession = opened->OpenOnlineSession();
            st.OnlineSessionOpen = true;
            st.OnlineSessionSends = 0;
        }
    } catch (const EKsefError&) {
        neverLeft();
        throw;
    }
    TKsefClient& client = *opened;
    const QString session = st.OnlineSession;
    QString reference;
    try {
        reference = client.SendInvoice(path, offline);
        ++st.OnlineSessionSends;
    } catch (const EKsefError& e) {
        // The send's own error is the one to report.
        KsefCloseOnlineSessionQuietly();
        // KSeF's own refusal of the request: the bytes are not in KSeF.
        if (!e.AnswerLost()) {
            neverLeft();
            throw;
        }
        mark.AnswerLost(session);
        // The file that went is what a send again from any workstation sends.
        try {
            QFile sent(path);
            if (sent.open(QIODevice::ReadOnly))
                StoreBlobBytes(0, sentFileBlobName(kind, index, session), sent.readAll());
        } catch (const EDatabaseError&) {
            // The lost answer is the one to report; this workstation keeps the file.
        }
        EKsefError lost(e.Message() + kCrLf + answerLostText(kind, index), e.HttpStatus(), e.ServiceCode(),
                        e.RawResponse());
        lost.SetAnswerLost();
        throw lost;
    } catch (...) {
        KsefCloseOnlineSessionQuietly();
        throw;
    }

    // The link names the very file that went: a copy sent before (refused,
    // or another desk's) is not what KSeF takes now.
    const QString link = KsefDocLinkOfHash(kind, index, sentHash);
    if (reference.isEmpty()) {
        text = KsefTextSendFailed;
        return;
    }
    mark.Keep();
    TTransactionGuard tx(s);
    if (!mark.StillOurs()) {
        text = takenOverText(kind, index, reference);
        return;
    }
    // KSeF may still hold a copy of an earlier send: its answer to this one
    // (a refusal of this copy) says nothing of that one, so the mark stays
    // until the status reading settles it. Even sent as the same bytes, only
    // a refusal of the file's content answers for the earlier copy: KSeF may
    // cancel a send (500, 550) before it ever looks for a duplicate.
    const QString sentStatus = mark.HeldBefore() ? KsefStatusUnknownRepeated : QString();
    if (mark.Inserted()) {
        // The row the mark made becomes the row a send inserts.
        s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2, %4=:p3, %5=:p4, %6=:p5 where %7=:p6")
                         .arg(kind.Table(), kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY),
                              kind.Col(ksefcol::STATUS), kind.Col(ksefcol::TYPBRAMKI),
                              kind.Col(ksefcol::LINKOFFLINE), kind.Col(ksefcol::IDFAKTURY)),
                     {session, reference, sentStatus, st.Gateway, link, index});
    } else if (!KsefRowExists(kind, index)) {
        s->ExecQuery(QStringLiteral("insert into %1(%2, %3, %4, %5, %6) values (:p1, :p2, :p3, :p4, :p5)")
                         .arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRREFSESJI),
                              kind.Col(ksefcol::NRREFFAKTURY), kind.Col(ksefcol::TYPBRAMKI),
                              kind.Col(ksefcol::LINKOFFLINE)),
                     {index, session, reference, st.Gateway, link});
    } else if (kind.Kind == 'F') {
        // An offline registration's file is the file sent: its link is the same.
        s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2, %4=:p3, %5=:p4 where %6=:p5")
                         .arg(kind.Table(), kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY),
                              kind.Col(ksefcol::STATUS), kind.Col(ksefcol::LINKOFFLINE),
                              kind.Col(ksefcol::IDFAKTURY)),
                     {session, reference, sentStatus, link, index});
    } else {
        // A correction keeps the status it had before the mark; a refusal or
        // a mark does not outlive the send KSeF has just taken, or the row
        // would hand the correction back while KSeF holds it. An earlier
        // copy KSeF may hold keeps the "not known" mark as for an invoice.
        s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2, %4=:p3 where %5=:p4")
                         .arg(kind.Table(), kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY),
                              kind.Col(ksefcol::LINKOFFLINE), kind.Col(ksefcol::IDFAKTURY)),
                     {session, reference, link, index});
        if (mark.Updated()) {
            const QString& before = mark.StatusBefore();
            const bool kept =
                !KsefStatusIsUnknown(before) && before != KsefStatusSending && !KsefStatusIsRefusal(before);
            s->ExecQuery(QStringLiteral("update %1 set %2=:p1 where %3=:p2")
                             .arg(kind.Table(), kind.Col(ksefcol::STATUS), kind.Col(ksefcol::IDFAKTURY)),
                         {mark.HeldBefore() ? sentStatus
                          : kept            ? before
                                            : QString(),
                          index});
        }
    }
    tx.commit();
    text = QStringLiteral("Faktura wysłana do KSeF pod Nr referenc.: ") + reference;
}

} // namespace

QString KsefStatusDetailsText(const QString& details)
{
    if (details.size() <= 120) return details;
    const QString indent(9, QLatin1Char(' '));
    return QStringLiteral("Info: ") + details.left(85) + kCrLf + indent + details.mid(85, 85) + kCrLf +
           indent + details.mid(170);
}

namespace {

// KSeF checks a file (430 its form, 450 its content) before it looks for a
// duplicate: such a refusal of the bytes every copy KSeF may hold went as
// (the row names their hash) answers for those copies too, when KSeF's
// answer names that hash: one without it (cut down on the way) or with
// another is not known to be of those bytes. Any other refusal (a cancelled
// send, an unknown error) says nothing of an earlier copy.
bool contentRefusalOfEveryCopy(const TKsefDocKind& kind, int index, const TKsefInvoiceStatus& r)
{
    if (r.Status.Code != 430 && r.Status.Code != 450) return false;
    const QString hash = GlobalSession()->GetQueryValueAsString(
        QStringLiteral("select %1 from %2 where %3=:p1")
            .arg(kind.Col(ksefcol::SKROTWYSYLKI), kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
        {index});
    return !hash.isEmpty() && r.InvoiceHash == hash;
}

// A row from before sends named the bytes they sent (no hash) may hold a
// copy of any earlier send, so no refusal of the last one answers for it:
// KSeF's list, holding no invoice of the document's number well past the
// row's last send, does. Found: the number KSeF lists under it.
bool noCopyListed(const TKsefDocKind& kind, int index, const TKsefInvoiceStatus& r, QString& found)
{
    if (r.Status.Code < 300) return false;
    TDedicatedSession* s = GlobalSession();
    auto q = s->OpenQuery(QStringLiteral("select %1, unix_timestamp(%2) from %3 where %4=:p1")
                              .arg(kind.Col(ksefcol::SKROTWYSYLKI), kind.Col(ksefcol::DATAMODYFIKACJI),
                                   kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
                          {index});
    if (q->IsEmpty() || !q->Fields(0)->AsString().isEmpty() || q->Fields(1)->AsString().isEmpty())
        return false;
    // The last send wrote the row after every earlier send began; one of
    // them reaches KSeF within a send's time.
    const QDateTime after = QDateTime::fromSecsSinceEpoch(q->Fields(1)->AsString().toLongLong())
                                .addSecs(qint64(KsefSendingMarkStaleMinutes) * 60);
    q.reset();
    return heldInKsef(kind, index, after, found) == THeldInKsef::No;
}

// The status a row keeps once its copy in a session is found: a send again
// keeps its mark, as a copy sent before may be in KSeF too.
QString statusAfterSettled(const QString& status)
{
    return status == KsefStatusUnknownRepeated ? status : QString();
}

// A send whose answer was lost: KSeF lists what its session holds. Found
// there, the document gets its reference and the status reading goes on
// (true). Not there once the session has ended, KSeF never had it: the mark
// goes and the document is the office's again.
bool settleUnknown(const TKsefDocKind& kind, int index, const QString& session, const QString& status,
                   QString& reference, QString& text)
{
    TDedicatedSession* s = GlobalSession();
    const QString docNumber = KsefDocNumber(kind, index);
    if (session.isEmpty()) {
        text = answerLostText(kind, index) + kCrLf + QStringLiteral("Wyślij dokument ponownie.");
        return false;
    }
    TKsefState& st = KsefState();
    TKsefClient& client = KsefOpenClient();
    // Our own session still open would hide whether more is to come.
    if (st.OnlineSessionOpen && st.OnlineSession == session) KsefCloseOnlineSessionQuietly();
    int sessionCode = 0, invoiceCount = 0;
    KsefPoll(st.Waits.SessionPauses, st.Waits.SessionBudgetMs, [&] {
        const TKsefSessionStatus state = client.SessionStatus(session);
        sessionCode = state.Status.Code;
        invoiceCount = state.InvoiceCount;
        return sessionCode < 101 || sessionCode >= 200;
    });
    // KSeF lists a copy it refused (a duplicate, 440) by its hash alone: the
    // file as sent last is the one to compare.
    QString hash;
    {
        QFile sent(KsefExportFile(kind, index));
        if (sent.open(QIODevice::ReadOnly)) hash = KsefCrypto::Sha256Base64(sent.readAll());
    }
    QString token;
    QList<TKsefInvoiceStatus> listed;
    do {
        const TKsefSessionInvoices page = client.SessionInvoices(session, token, 1000);
        token = page.ContinuationToken;
        listed += page.Invoices;
    } while (!token.isEmpty());
    // Another session's list (a cache answering the wrong request) names
    // neither what this session holds nor what it lacks: the document stays
    // held until a list of this session's own answers.
    if (!KsefListIsSessions(session, invoiceCount, listed)) {
        text =
            answerLostText(kind, index) + kCrLf +
            QStringLiteral("Lista faktur sesji KSeF %1, która nadeszła, nie zgadza się ze stanem tej sesji "
                           "(odpowiedź na inne zapytanie) - odczytaj status później.")
                .arg(session);
        return false;
    }
    for (const TKsefInvoiceStatus& item : listed)
        if (!item.ReferenceNumber.isEmpty() &&
            (item.InvoiceNumber == docNumber || (!hash.isEmpty() && item.InvoiceHash == hash)))
            reference = item.ReferenceNumber;
    if (!reference.isEmpty()) {
        // Found is this session's copy only: after a send again the one
        // before may be in KSeF too, and the mark waits for a number.
        s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2 where %4=:p3 and %3=:p4")
                         .arg(kind.Table(), kind.Col(ksefcol::NRREFFAKTURY), kind.Col(ksefcol::STATUS),
                              kind.Col(ksefcol::IDFAKTURY)),
                     {reference, statusAfterSettled(status), index, status});
        return true;
    }
    if (sessionCode < 200 && sessionCode >= 100) {
        text = answerLostText(kind, index) + kCrLf +
               QStringLiteral("Sesja KSeF %1 nie została jeszcze zakończona - odczytaj status później.")
                   .arg(session);
        return false;
    }
    if (status == KsefStatusUnknownRepeated) {
        text = QStringLiteral("KSeF nie ma dokumentu %1 w sesji %2, ale mógł go otrzymać we wcześniejszej "
                              "wysyłce. Wyślij dokument ponownie, aby ustalić wynik.")
                   .arg(docNumber, session);
        return false;
    }
    // The refusal the send replaced is the document's state again; without
    // one the document is as before any send.
    const QString refusal = KsefGiveBackEarlierRows(kind, session, index) > 0
                                ? s->GetQueryValueAsString(QStringLiteral("select %1 from %2 where %3=:p1")
                                                               .arg(kind.Col(ksefcol::STATUS), kind.Table(),
                                                                    kind.Col(ksefcol::IDFAKTURY)),
                                                           {index})
                                : QString();
    s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1 and %3=:p2 and %4='' and %5='' and %6=:p3")
                     .arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::STATUS),
                          kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::NRREFFAKTURY),
                          kind.Col(ksefcol::NRREFSESJI)),
                 {index, status, session});
    text = QStringLiteral(
               "KSeF nie otrzymał dokumentu %1 (sesja %2). Dokument można poprawić i wysłać ponownie.")
               .arg(docNumber, session);
    if (!refusal.isEmpty()) text += kCrLf + QStringLiteral("Wcześniejsza odpowiedź KSeF: ") + refusal;
    return false;
}

// A status answer that names neither a reference nor an invoice (a proxy
// rewrote its body) is nobody's: it says nothing of this document.
bool statusNamesNothing(const TKsefInvoiceStatus& r)
{
    return r.ReferenceNumber.trimmed().isEmpty() && r.InvoiceNumber.trimmed().isEmpty();
}

// A status answer is this document's when it names the reference asked
// about or the document's number, names no other, and no other document
// holds its KSeF number: a cache on the way may hand back another invoice's
// answer.
bool statusDescribes(const TKsefDocKind& kind, int index, const QString& reference,
                     const TKsefInvoiceStatus& r)
{
    if (statusNamesNothing(r)) return false;
    if (!r.ReferenceNumber.isEmpty() && r.ReferenceNumber != reference) return false;
    if (!r.InvoiceNumber.isEmpty() && r.InvoiceNumber != KsefDocNumber(kind, index)) return false;
    if (r.Status.Code == 440 || r.KsefNumber.trimmed().isEmpty()) return true;
    return GlobalSession()->IsQueryEmpty(
        QStringLiteral("select 1 from %1 where %2=:p1 and %3<>:p2")
            .arg(kind.Table(), kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::IDFAKTURY)),
        {r.KsefNumber, index});
}

QString foreignStatusText(const TKsefDocKind& kind, int index, const QString& session)
{
    return answerLostText(kind, index) + kCrLf +
           QStringLiteral("Odpowiedź na pytanie o status dotyczyła innej faktury niż %1 (sesja %2). Odczytaj "
                          "status później lub wyślij dokument ponownie, aby ustalić wynik.")
               .arg(KsefDocNumber(kind, index), session);
}

QString namelessStatusText(const TKsefDocKind& kind, int index, const QString& session)
{
    return QStringLiteral("Odpowiedź KSeF na pytanie o status dokumentu %1 (sesja %2) nie podaje numeru "
                          "referencyjnego ani numeru faktury, więc nie wiadomo, czego dotyczy. Status nie "
                          "został zapisany - odczytaj go ponownie.")
        .arg(KsefDocNumber(kind, index), session);
}

QString changedWhileReadingText(const TKsefDocKind& kind, int index)
{
    return QStringLiteral("Dokument %1 zmienił się w trakcie odczytu statusu KSeF (np. wysyłka na innym "
                          "stanowisku) - status nie został zapisany, odczytaj go ponownie.")
        .arg(KsefDocNumber(kind, index));
}

void checkStatus(const TKsefDocKind& kind, int index, QString& text)
{
    const TKsefWarningGuard warnings;
    TKsefState& st = KsefState();
    TDedicatedSession* s = GlobalSession();
    if (KsefIssuedBeforeStart(KsefDocIssueDate(kind, index))) {
        text = KsefTextBeforeStart;
        return;
    }
    QString session, reference, number, status;
    {
        auto q = s->OpenQuery(QStringLiteral("select %1, %2, %3, %4 from %5 where %6=:p1")
                                  .arg(kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY),
                                       kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::STATUS), kind.Table(),
                                       kind.Col(ksefcol::IDFAKTURY)),
                              {index});
        if (!q->IsEmpty()) {
            session = q->Fields(0)->AsString();
            reference = q->Fields(1)->AsString();
            number = q->Fields(2)->AsString();
            status = q->Fields(3)->AsString();
        }
    }
    // A send of it under way (or one a stopped program left, which the next
    // send takes over): the status of an earlier copy must not take the place
    // of its mark, or the document would look refused while KSeF may get it.
    if (number.trimmed().isEmpty() && status == KsefStatusSending) {
        // A mark older than any send takes was left by a program that stopped
        // mid-send: that copy may be in KSeF in a session nobody noted, so only
        // KSeF's answer to a send again settles it (its own number, or the
        // first copy's with a duplicate).
        const TExecResult taken = s->ExecQuery(
            QStringLiteral("update %1 set %2=:p1, %3='', %4='' where %5=:p2 and %2=:p3 and %6='' and %7 < "
                           "now() - interval %8 minute")
                .arg(kind.Table(), kind.Col(ksefcol::STATUS), kind.Col(ksefcol::NRREFSESJI),
                     kind.Col(ksefcol::NRREFFAKTURY), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRKSEF),
                     kind.Col(ksefcol::DATAMODYFIKACJI))
                .arg(KsefSendingMarkStaleMinutes),
            {KsefStatusUnknownRepeated, index, KsefStatusSending});
        if (taken.RowsAffected == 0) {
            text = QStringLiteral(
                       "Dokument %1 jest właśnie wysyłany do KSeF - odczytaj jego status po zakończeniu "
                       "wysyłki.")
                       .arg(KsefDocNumber(kind, index));
            return;
        }
        text = QStringLiteral("Wysyłka dokumentu %1 do KSeF została przerwana (program zakończył się w jej "
                              "trakcie).")
                   .arg(KsefDocNumber(kind, index)) +
               kCrLf + answerLostText(kind, index) + kCrLf + QStringLiteral("Wyślij dokument ponownie.");
        return;
    }
    if (reference.isEmpty() && number.trimmed().isEmpty() && KsefStatusIsUnknown(status)) {
        if (!settleUnknown(kind, index, session, status, reference, text)) return;
        status = statusAfterSettled(status);
    }
    // A number found in KSeF's list (a takeover of a stopped send) comes with
    // no reference: it is the number that settles the document.
    if (reference.isEmpty() && number.trimmed().isEmpty()) {
        text = QStringLiteral("Faktura nie została jeszcze wysłana do KSeF");
        return;
    }
    if (!number.trimmed().isEmpty()) {
        // A number stored without its code's link, or beside a file that is not
        // the copy the link names (KSeF's copy could not be fetched then),
        // gets them now.
        const QString stored = s->GetQueryValueAsString(
            QStringLiteral("select %1 from %2 where %3=:p1")
                .arg(kind.Col(ksefcol::LINKOFFLINE), kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
            {index});
        QString kept, later;
        KsefFileHash(KsefExportFile(kind, index), kept);
        if (stored.isEmpty() || kept.isEmpty() ||
            !stored.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(kept))) {
            const QString link = KsefHeldCopyLink(kind, index, number.trimmed(), QString());
            if (link.isEmpty())
                later = kCrLf + noCopyText();
            else
                s->ExecQuery(QStringLiteral("update %1 set %2=:p1 where %3=:p2 and %4=:p3")
                                 .arg(kind.Table(), kind.Col(ksefcol::LINKOFFLINE),
                                      kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRKSEF)),
                             {link, index, number});
        }
        text = QStringLiteral("Faktura została już prawidłowo wysłana do KSeF i ma nadany numer");
        if (kind.Kind == 'F') text += QStringLiteral(":") + kCrLf + number;
        text += later;
        return;
    }
    TKsefClient& client = KsefOpenClient();
    TKsefInvoiceStatus r;
    QString accepted;
    for (bool searched = false;; searched = true) {
        bool foreign = false;
        try {
            // KSeF answers 100/150 while it processes the invoice.
            KsefPoll(st.Waits.StatusPauses, st.Waits.StatusBudgetMs, [&] {
                r = client.InvoiceStatus(session, reference);
                return r.Status.Code >= 200 || r.Status.Code < 100;
            });
            // Neither accepted nor refused: the row stays as it was, and
            // the next reading asks again.
            if (statusNamesNothing(r)) {
                text = namelessStatusText(kind, index, session);
                return;
            }
            foreign = !statusDescribes(kind, index, reference, r);
        } catch (const EKsefError& e) {
            // KSeF's own word that the session holds no invoice under the
            // reference: the reference came from no answer of its own.
            if (e.AnswerLost() || (e.HttpStatus() != 400 && e.HttpStatus() != 404)) throw;
            foreign = true;
        }
        // A duplicate (440) of a document KSeF accepted before carries the first
        // copy's number: that number is the document's, not a failure.
        accepted = r.AcceptedKsefNumber();
        if (!foreign && r.Status.Code == 440 && !accepted.isEmpty() &&
            !KsefDuplicateIsOwn(kind, index, accepted))
            accepted.clear();
        // KSeF could not decrypt the file (435): the online session this
        // program sends in is not under the key it holds (the answer to its
        // opening was another opening's), and every send there would fail so.
        // The next send opens a session of its own.
        if (!foreign && r.Status.Code == 435 && st.OnlineSessionOpen && st.OnlineSession == session)
            KsefCloseOnlineSessionQuietly();
        if (!foreign) break;
        // The answer was about another invoice (or none): what the session
        // lists under this document's number or file decides, as for a send
        // whose answer was lost. An earlier send may have put it in KSeF.
        if (searched) {
            text = foreignStatusText(kind, index, session);
            return;
        }
        // Only over the row as it was read: a send begun on another desk
        // meanwhile keeps its mark.
        const TExecResult marked = s->ExecQuery(
            QStringLiteral("update %1 set %2=:p1, %3='' where %4=:p2 and %3=:p3 and %5='' and %2=:p4")
                .arg(kind.Table(), kind.Col(ksefcol::STATUS), kind.Col(ksefcol::NRREFFAKTURY),
                     kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRKSEF)),
            {KsefStatusUnknownRepeated, index, reference, status});
        if (marked.RowsAffected == 0) {
            text = changedWhileReadingText(kind, index);
            return;
        }
        status = KsefStatusUnknownRepeated;
        const QString was = reference;
        reference.clear();
        if (!settleUnknown(kind, index, session, KsefStatusUnknownRepeated, reference, text)) return;
        status = statusAfterSettled(status); // the row as settleUnknown left it
        if (reference == was) {
            text = foreignStatusText(kind, index, session);
            return;
        }
    }
    // A copy sent before this one may be in KSeF: only a number (this copy
    // taken, or KSeF's duplicate naming the document's own copy) settles
    // it. A refusal, or an answer still pending, is of this copy alone, and
    // the document stays out of the operator's hands.
    QString listed;
    if (status == KsefStatusUnknownRepeated && accepted.isEmpty() &&
        !contentRefusalOfEveryCopy(kind, index, r) && !noCopyListed(kind, index, r, listed)) {
        const QString details = KsefStatusDetailsText(r.Status.DetailsStr());
        text =
            QStringLiteral("Pobrano status: ") + QString::number(r.Status.Code) + kCrLf +
            QStringLiteral("Opis statusu: ") + r.Status.Description + kCrLf +
            (details.isEmpty() ? QString() : details + kCrLf) +
            QStringLiteral("Odpowiedź dotyczy ostatniej wysyłki dokumentu %1, ale KSeF mógł otrzymać go we "
                           "wcześniejszej wysyłce, której wynik nie jest znany. Dokument pozostaje "
                           "zablokowany.")
                .arg(KsefDocNumber(kind, index)) +
            kCrLf +
            (listed.isEmpty() ? QString()
                              : QStringLiteral("KSeF ma fakturę o numerze %1 pod numerem KSeF %2.")
                                        .arg(KsefDocNumber(kind, index), listed) +
                                    kCrLf) +
            (r.Status.Code < 200 ? QStringLiteral("Odczytaj status później.")
                                 : QStringLiteral("Wyślij dokument ponownie, aby ustalić wynik."));
        return;
    }
    // The printout's code names the copy KSeF holds: its hash as KSeF gave it
    // (a duplicate's status gives the refused copy's, so the first copy's is
    // fetched), whichever way the number came.
    const QString link =
        accepted.isEmpty()
            ? QString()
            : KsefHeldCopyLink(kind, index, accepted, r.Status.Code == 440 ? QString() : r.InvoiceHash);
    {
        TTransactionGuard tx(s);
        // The answer is stored over the row as it was read only: a send begun
        // on another desk meanwhile keeps its mark, and the copy it sends is
        // not the one this answer is of.
        auto q = s->OpenQuery(QStringLiteral("select %1, %2 from %3 where %4=:p1 for update")
                                  .arg(kind.Col(ksefcol::STATUS), kind.Col(ksefcol::NRREFFAKTURY),
                                       kind.Table(), kind.Col(ksefcol::IDFAKTURY)),
                              {index});
        if (q->IsEmpty() || q->Fields(0)->AsString() != status || q->Fields(1)->AsString() != reference) {
            text = changedWhileReadingText(kind, index);
            return;
        }
        s->ExecQuery(QStringLiteral("update %1 set %2=:p1 where %3=:p2")
                         .arg(kind.Table(), kind.Col(ksefcol::STATUS), kind.Col(ksefcol::IDFAKTURY)),
                     {r.Status.Description, index});
        // A link not made from a confirmed copy is cleared, not kept: the one
        // there names a file KSeF may not hold, and an empty one is set by the
        // next reading.
        if (!accepted.isEmpty())
            s->ExecQuery(QStringLiteral("update %1 set %2=:p1, %3=:p2 where %4=:p3")
                             .arg(kind.Table(), kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::LINKOFFLINE),
                                  kind.Col(ksefcol::IDFAKTURY)),
                         {accepted, link, index});
        tx.commit();
    }
    if (r.Status.Code == 440 && !accepted.isEmpty()) KsefLogDuplicate(kind, index, r.Status);
    text = QStringLiteral("Pobrano status: ") + QString::number(r.Status.Code) + kCrLf +
           QStringLiteral("Opis statusu: ") + r.Status.Description + kCrLf + QStringLiteral("KsefNumber: ") +
           accepted + kCrLf + KsefStatusDetailsText(r.Status.DetailsStr());
    if (!accepted.isEmpty() && link.isEmpty()) text += kCrLf + noCopyText();
}

} // namespace

void KsefSendFv(int fvIndex, QString& text)
{
    sendDocument(KsefInvoiceKind(), fvIndex, text);
}

void KsefSendFvk(int fvkIndex, QString& text)
{
    sendDocument(KsefCorrectionKind(), fvkIndex, text);
}

void KsefCheckFvStatus(int fvIndex, QString& text)
{
    checkStatus(KsefInvoiceKind(), fvIndex, text);
}

void KsefCheckFvkStatus(int fvkIndex, QString& text)
{
    checkStatus(KsefCorrectionKind(), fvkIndex, text);
}

void KsefCheckSession(const QString& sessionRef, QString& text)
{
    const TKsefWarningGuard warnings;
    text = QStringLiteral("Brak sesji do sprawdzenia");
    if (sessionRef.isEmpty()) return;
    const TKsefSessionStatus r = KsefOpenClient().SessionStatus(sessionRef);
    text = QStringLiteral("Sesja: ") + sessionRef + kCrLf + QStringLiteral("Status: ") + r.Status.Description;
    KsefListSessionInvoices(sessionRef);
}

void KsefListSessionInvoices(const QString& sessionRef)
{
    const TKsefWarningGuard warnings;
    TKsefClient& client = KsefOpenClient();
    QString token;
    int count = 0;
    QByteArray raw;
    do {
        // The service's largest page: its list limit is 20 a minute.
        const TKsefSessionInvoices page = client.SessionInvoices(sessionRef, token, 1000);
        count += page.Invoices.size();
        token = page.ContinuationToken;
        raw += page.RawResponse;
    } while (!token.isEmpty());
    KsefInsertLog({{col::KSEF_IDENTYFIKATOR, QStringLiteral("STATUS")},
                   {col::KSEF_NRREFSESJI, sessionRef},
                   {col::KSEF_DANE, QString::fromUtf8(raw)},
                   {col::KSEF_ILOSC, count}});
    KsefSaveText(PrivateFolder + QStringLiteral("Sesja_") + sessionRef + QStringLiteral(".txt"), raw);
}

namespace {

// A package of more invoices than one session takes (KSeF refuses it whole,
// 420) becomes packages of at most Cap files each, in the private folder.
QStringList splitPackage(const QString& zipFile, int cap)
{
    const QStringList names = TZipArchiver::EntryNames(zipFile);
    if (cap <= 0 || names.size() <= cap) return {zipFile};
    const QString base = QFileInfo(zipFile).completeBaseName();
    const QString dir = PrivateFolder + base + QStringLiteral("_sesje/");
    QDir(dir).removeRecursively();
    TZipArchiver unzip;
    unzip.MaxEntries = int(names.size());
    unzip.MaxTotalSize = qint64(5000000000);
    unzip.ExtractAll(zipFile, dir + QStringLiteral("pliki"));
    QStringList chunks;
    for (qsizetype i = 0; i < names.size(); i += cap) {
        QStringList files;
        for (qsizetype j = i; j < qMin(names.size(), i + cap); ++j)
            files << dir + QStringLiteral("pliki/") + names.at(j);
        const QString chunk = dir + QStringLiteral("%1_%2.zip").arg(base).arg(chunks.size() + 1);
        TZipArchiver zip;
        zip.CompressionLevel = 1;
        zip.CreateArchive(chunk, files);
        chunks << chunk;
    }
    return chunks;
}

// A row KSeF refused, or the mark of a send a stopped program left, as it
// was before a package took it over.
struct TRefusedRow
{
    int Index = 0;
    QString Status;
    QString Session;
    QString InvoiceRef;
    int Gateway = 0;
    // An abandoned send mark: that send may have put the document in KSeF.
    bool Abandoned = false;
    // The hash of the bytes that send named.
    QString SentHash;
};

// The status a package gives a row it took over: an abandoned send may have
// reached KSeF already, so a session that does not list the document cannot
// give it back.
const QString& takenOverStatus(const TRefusedRow& r)
{
    return r.Abandoned ? KsefStatusUnknownRepeated : KsefStatusInPackage;
}

// What a package's session marked: the documents, and the refused rows it
// took over, kept to be put back should the package not reach KSeF.
struct TPackageMarks
{
    QList<int> Marked;
    std::vector<TRefusedRow> TakenOver;
};

// The rows of packed documents that KSeF refused earlier become this
// session's, so the documents are out of the operator's hands while KSeF may
// get them; each only if it is still what was read, so a send another
// workstation started meanwhile keeps its row.
std::vector<TRefusedRow> takeOverRefusedRows(TDedicatedSession* s, const TKsefDocKind& kind,
                                             const QList<int>& packed, const QString& session)
{
    std::vector<TRefusedRow> refused, taken;
    if (packed.isEmpty()) return taken;
    const auto [lo, hi] = std::minmax_element(packed.begin(), packed.end());
    const QSet<int> inPackage(packed.begin(), packed.end());
    auto q = s->OpenQuery(QStringLiteral("select %1, %2, %3, %4, %5, %8 < now() - interval %9 minute, %10 "
                                         "from %6 where %1 between :p1 and :p2 and %3<>:p3 and %7=''")
                              .arg(kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::STATUS),
                                   kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRREFFAKTURY),
                                   kind.Col(ksefcol::TYPBRAMKI), kind.Table(), kind.Col(ksefcol::NRKSEF),
                                   kind.Col(ksefcol::DATAMODYFIKACJI))
                              .arg(KsefSendingMarkStaleMinutes)
                              .arg(kind.Col(ksefcol::SKROTWYSYLKI)),
                          {*lo, *hi, session});
    for (; !q->Eof(); q->Next()) {
        TRefusedRow r{q->Fields(0)->AsInteger(), q->Fields(1)->AsString(),  q->Fields(2)->AsString(),
                      q->Fields(3)->AsString(),  q->Fields(4)->AsInteger(), false,
                      q->Fields(6)->AsString()};
        // A mark older than any send takes is one a stopped program left: a
        // package takes it over as a single send does.
        r.Abandoned = r.Status == KsefStatusSending && q->Fields(5)->AsInteger() != 0;
        if (inPackage.contains(r.Index) &&
            (r.Abandoned || !KsefRowCountsAsSent(QString(), r.Status, r.Session, r.InvoiceRef)))
            refused.push_back(std::move(r));
    }
    q.reset();
    for (TRefusedRow& r : refused) {
        // The row taken and the row kept go together: a program stopped between
        // them loses no refusal.
        TTransactionGuard tx(s);
        // The package's bytes are named by no hash: the row names none.
        s->ExecQuery(
            QStringLiteral("update %1 set %2=:p1, %3=:p2, %4='', %5=:p3, %8='' where %6=:p4 and %2=:p5 "
                           "and %3=:p6 and %7=''")
                .arg(kind.Table(), kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::STATUS),
                     kind.Col(ksefcol::NRREFFAKTURY), kind.Col(ksefcol::TYPBRAMKI),
                     kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRKSEF),
                     kind.Col(ksefcol::SKROTWYSYLKI)),
            {session, takenOverStatus(r), KsefState().Gateway, r.Index, r.Session, r.Status});
        if (s->RowsAffected() != 1) continue;
        // An abandoned mark says nothing the operator needs, and its session
        // cannot give it back anyway.
        if (!r.Abandoned)
            KsefKeepEarlierRow(kind, {r.Index, r.Status, r.Session, r.InvoiceRef, r.Gateway}, session);
        tx.commit();
        taken.push_back(std::move(r));
    }
    return taken;
}

// The documents of a package ("KSeF_FV_12.xml") that have no KSeF row get
// one saying they went in the package; the ones marked are returned. The
// rows go in a few statements, the key deciding: a document with a row of
// another send already is not taken again. A row KSeF refused is taken over,
// so the package's status reading reaches the document.
TPackageMarks markPackage(const TKsefDocKind& kind, const QString& zipFile, const QString& session)
{
    TDedicatedSession* s = GlobalSession();
    const QString stem = QString::fromLatin1(kind.FileStem);
    const QByteArray head =
        QStringLiteral("insert ignore into %1(%2, %3, %4, %5) values")
            .arg(kind.Table(), kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRREFSESJI),
                 kind.Col(ksefcol::STATUS), kind.Col(ksefcol::TYPBRAMKI))
            .toUtf8();
    TMultiRowInsert rows(s, head);
    QList<int> packed;
    const QByteArray sessionText = session.toUtf8();
    const QByteArray status = KsefStatusInPackage.toUtf8();
    const QByteArray gateway = QByteArray::number(KsefState().Gateway);
    for (const QString& name : TZipArchiver::EntryNames(zipFile)) {
        const QString file = QFileInfo(name).fileName();
        if (!file.startsWith(stem, Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int index = file.mid(stem.size()).section(QLatin1Char('.'), 0, 0).toInt(&ok);
        if (!ok || index <= 0) continue;
        rows.BeginRow(index);
        rows.Text(sessionText);
        rows.Text(status);
        rows.Text(gateway);
        rows.EndRow();
        packed << index;
    }
    rows.Flush();
    TPackageMarks marks;
    marks.TakenOver = takeOverRefusedRows(s, kind, packed, session);
    auto q = s->OpenQuery(QStringLiteral("select %1 from %2 where %3=:p1 and %4=:p2")
                              .arg(kind.Col(ksefcol::IDFAKTURY), kind.Table(), kind.Col(ksefcol::NRREFSESJI),
                                   kind.Col(ksefcol::STATUS)),
                          {session, KsefStatusInPackage});
    for (; !q->Eof(); q->Next())
        marks.Marked << q->Fields(0)->AsInteger();
    for (const TRefusedRow& r : marks.TakenOver)
        if (r.Abandoned) marks.Marked << r.Index;
    return marks;
}

// A package that never reached KSeF whole leaves its documents as they were:
// a refusal it took over is put back, the other marks go.
void unmarkPackage(const TKsefDocKind& kind, const TPackageMarks& marks, const QString& session)
{
    if (marks.Marked.isEmpty()) return;
    try {
        TDedicatedSession* s = GlobalSession();
        for (const TRefusedRow& r : marks.TakenOver)
            // An abandoned mark put back stays abandoned.
            s->ExecQuery(
                QStringLiteral("update %1 set %2=:p1, %3=:p2, %4=:p3, %5=:p4, %8=if(:p5, now() - interval %9 "
                               "minute, now()), %10=:p6 where %6=:p7 and %2=:p8 and %3=:p9 and %7=''")
                    .arg(kind.Table(), kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::STATUS),
                         kind.Col(ksefcol::NRREFFAKTURY), kind.Col(ksefcol::TYPBRAMKI),
                         kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::NRKSEF),
                         kind.Col(ksefcol::DATAMODYFIKACJI))
                    .arg(KsefSendingMarkStaleMinutes + 1)
                    .arg(kind.Col(ksefcol::SKROTWYSYLKI)),
                {r.Session, r.Status, r.InvoiceRef, r.Gateway, r.Abandoned ? 1 : 0, r.SentHash, r.Index,
                 session, takenOverStatus(r)});
        // Only this session's marks carry its reference: one statement takes them all.
        s->ExecQuery(QStringLiteral("delete from %1 where %2=:p1 and %3=:p2 and %4=''")
                         .arg(kind.Table(), kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::STATUS),
                              kind.Col(ksefcol::NRKSEF)),
                     {session, KsefStatusInPackage});
    } catch (...) {
        // The failure of the send is the one to report; a mark left keeps the document locked.
    }
}

// The number a packed FA (3) file gives its document (P_2).
QString packedNumber(const QByteArray& xml)
{
    static const QByteArray open = QByteArrayLiteral("<P_2>");
    const qsizetype from = xml.indexOf(open);
    const qsizetype to = from < 0 ? -1 : xml.indexOf("</P_2>", from);
    return to < 0 ? QString() : QString::fromUtf8(xml.mid(from + open.size(), to - from - open.size()));
}

// A packed document that may no longer go as packed.
struct TStaleEntry
{
    int Index = 0;
    QString File;         // its name in the package
    QString Number;       // the number its packed file gives it
    QString What;         // why, for the operator
    bool Changed = false; // edited since: written again, it may go
};

// The documents of a package whose file KSeF would get is no longer what the
// program writes for them: edited or deleted since the package was made. The
// package itself holds what was written, so a package made anywhere is held
// to its documents as they stand. Empty when every one is as packed.
// Documents between first and last whose row says a send other than this
// package's sessions (Own) is under way or lost its answer: a copy in this
// package would be another copy of what KSeF may hold, and a status reading
// of that send, not finding it, would give back a document this package put
// in KSeF. A package sent again before its statuses were read still goes:
// its rows say what KSeF was given.
QSet<int> awaitingOtherSend(const TKsefDocKind& kind, int first, int last, const QStringList& own)
{
    QSet<int> out;
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral(
            "select %1, %2, %3, %4 < now() - interval %5 minute from %6 where %1 between :p1 and :p2 "
            "and length(trim(%7))<=15 and %2 in (:p3, :p4, :p5)")
            .arg(kind.Col(ksefcol::IDFAKTURY), kind.Col(ksefcol::STATUS), kind.Col(ksefcol::NRREFSESJI),
                 kind.Col(ksefcol::DATAMODYFIKACJI))
            .arg(KsefSendingMarkStaleMinutes)
            .arg(kind.Table(), kind.Col(ksefcol::NRKSEF)),
        {first, last, KsefStatusUnknown, KsefStatusUnknownRepeated, KsefStatusSending});
    for (; !q->Eof(); q->Next()) {
        if (own.contains(q->Fields(2)->AsString())) continue;
        // An abandoned mark is taken over, as a single send takes it.
        if (q->Fields(1)->AsString() == KsefStatusSending && q->Fields(3)->AsInteger() != 0) continue;
        out << q->Fields(0)->AsInteger();
    }
    return out;
}

std::vector<TStaleEntry> staleEntries(const TKsefDocKind& kind, const QString& zipFile,
                                      const QStringList& ownSessions)
{
    struct TPacked
    {
        QString File;
        QString Number;
        QByteArray Digest;
    };
    std::vector<TPacked> packed;
    std::vector<TKsefXmlDigest> now;
    const QString stem = QString::fromLatin1(kind.FileStem);
    TZipArchiver zip;
    zip.MaxEntries = std::numeric_limits<int>::max();
    zip.MaxTotalSize = qint64(5000000000);
    zip.ReadEntries(zipFile, [&](const QString& name, const QByteArray& content) {
        const QString file = QFileInfo(name).fileName();
        if (!file.startsWith(stem, Qt::CaseInsensitive)) return;
        bool ok = false;
        const int index = file.mid(stem.size()).section(QLatin1Char('.'), 0, 0).toInt(&ok);
        if (!ok || index <= 0) return;
        packed.push_back({file, packedNumber(content), KsefXmlContentDigest(content)});
        now.push_back({index, {}, {}});
    });
    if (now.empty()) return {};
    // A document registered offline goes as its stored file, which no edit
    // reaches; one KSeF has numbered keeps the copy it has, whatever comes again.
    const auto [lo, hi] = std::minmax_element(now.begin(), now.end(),
                                              [](const auto& a, const auto& b) { return a.Index < b.Index; });
    QSet<int> settled;
    auto q = GlobalSession()->OpenQuery(
        QStringLiteral("select %1 from %2 where %1 between :p1 and :p2 and ((%3=:p3 and %4='') or "
                       "length(trim(%5))>15)")
            .arg(kind.Col(ksefcol::IDFAKTURY), kind.Table(), kind.Col(ksefcol::STATUS),
                 kind.Col(ksefcol::NRREFSESJI), kind.Col(ksefcol::NRKSEF)),
        {lo->Index, hi->Index, KsefStatusOffline});
    for (; !q->Eof(); q->Next())
        settled << q->Fields(0)->AsInteger();
    q.reset();
    const QSet<int> awaiting = awaitingOtherSend(kind, lo->Index, hi->Index, ownSessions);
    const QHash<int, QString> corrected =
        kind.Kind == 'F' ? correctedInKsef(lo->Index, hi->Index) : QHash<int, QString>();
    // An invoice packed as the program wrote it (the package's record says so)
    // and whose rows, seller included, are still what that file was written
    // from is as written now; only the others are written again.
    std::vector<size_t> rewrite;
    const QHash<int, TKsefPackedDigest> recorded =
        kind.Kind == 'F' ? ReadKsefPackageDigests(zipFile) : QHash<int, TKsefPackedDigest>();
    if (!recorded.isEmpty()) {
        std::vector<int> keys;
        for (size_t i = 0; i < now.size(); ++i) {
            const auto r = recorded.constFind(now[i].Index);
            if (r != recorded.constEnd() && r->Xml == packed[i].Digest) keys.push_back(now[i].Index);
        }
        const QHash<int, QByteArray> sources =
            KsefInvoiceSourceDigests(GlobalSession(), keys, Fa3::ReadSellerSettings());
        for (size_t i = 0; i < now.size(); ++i) {
            const auto r = recorded.constFind(now[i].Index);
            const auto source = sources.constFind(now[i].Index);
            if (r != recorded.constEnd() && r->Xml == packed[i].Digest && source != sources.constEnd() &&
                source.value() == r->Source)
                now[i].Digest = packed[i].Digest;
            else
                rewrite.push_back(i);
        }
    } else {
        for (size_t i = 0; i < now.size(); ++i)
            rewrite.push_back(i);
    }
    if (!rewrite.empty()) {
        std::vector<TKsefXmlDigest> again;
        for (size_t i : rewrite)
            again.push_back(now[i]);
        KsefXmlDigests(kind.Kind, again);
        for (size_t j = 0; j < rewrite.size(); ++j)
            now[rewrite[j]] = again[j];
    }
    std::vector<TStaleEntry> out;
    for (size_t i = 0; i < now.size(); ++i) {
        const TKsefXmlDigest& d = now[i];
        if (settled.contains(d.Index)) continue;
        TStaleEntry e{d.Index, packed[i].File, packed[i].Number, QString(), false};
        if (awaiting.contains(d.Index)) {
            e.What = QStringLiteral("czeka na wynik innej wysyłki do KSeF - odczytaj jej status");
        } else if (!d.Error.isEmpty()) {
            e.What = QStringLiteral("nie można jej teraz zapisać: ") + d.Error;
        } else if (d.Digest.isEmpty()) {
            e.What = QStringLiteral("usunięta po utworzeniu paczki");
        } else if (corrected.contains(d.Index)) {
            e.What = correctedText(corrected.value(d.Index));
        } else if (d.Digest != packed[i].Digest) {
            e.What = QStringLiteral("zmieniona po utworzeniu paczki");
            e.Changed = true;
        } else {
            continue;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Packed documents whose send mark another workstation left past a send's
// time (it stopped between its send and KSeF's answer): that send may have
// put the document in KSeF. Before the package goes, KSeF's list is asked for
// each, as a single send asks it. One listed gets KSeF's number; one the list
// could not tell is not sent now, so no second copy goes. Both are to be left
// out of the package, saying why; the rest go, the package taking their marks over.
std::vector<TStaleEntry> settledAbandonedMarks(const TKsefDocKind& kind, const QString& zipFile)
{
    const QString stem = QString::fromLatin1(kind.FileStem);
    QHash<int, QString> files;
    for (const QString& name : TZipArchiver::EntryNames(zipFile)) {
        const QString file = QFileInfo(name).fileName();
        if (!file.startsWith(stem, Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int index = file.mid(stem.size()).section(QLatin1Char('.'), 0, 0).toInt(&ok);
        if (ok && index > 0) files.insert(index, file);
    }
    if (files.isEmpty()) return {};
    const auto [lo, hi] = std::minmax_element(files.keyBegin(), files.keyEnd());
    QList<int> abandoned;
    {
        auto q = GlobalSession()->OpenQuery(
            QStringLiteral(
                "select %1 from %2 where %1 between :p1 and :p2 and %3=:p3 and %4='' and %5 < now() "
                "- interval %6 minute order by %1")
                .arg(kind.Col(ksefcol::IDFAKTURY), kind.Table(), kind.Col(ksefcol::STATUS),
                     kind.Col(ksefcol::NRKSEF), kind.Col(ksefcol::DATAMODYFIKACJI))
                .arg(KsefSendingMarkStaleMinutes),
            {*lo, *hi, KsefStatusSending});
        for (; !q->Eof(); q->Next())
            if (files.contains(q->Fields(0)->AsInteger())) abandoned << q->Fields(0)->AsInteger();
    }
    std::vector<TStaleEntry> out;
    for (const int index : abandoned) {
        // Taken over as a single send takes it, so no other desk sends the
        // document while KSeF's list is read; unless settled, it is left
        // abandoned again for the package to take.
        TKsefSendingMark mark(kind, index, true);
        if (!mark.Updated() || mark.StatusBefore() != KsefStatusSending) continue;
        QString text, why;
        const THeldInKsef listed = settleFromKsefList(kind, index, mark, text, &why);
        if (listed == THeldInKsef::Yes) {
            out.push_back({index, files.value(index), KsefDocNumber(kind, index), text, false});
        } else if (listed == THeldInKsef::Unread) {
            out.push_back({index, files.value(index), KsefDocNumber(kind, index),
                           QStringLiteral(
                               "nie został wysłany: wcześniejsza wysyłka dokumentu została przerwana i nie "
                               "udało się odczytać listy faktur KSeF, która ustala, czy KSeF już go ma (%1). "
                               "Dokument pozostaje zablokowany - wyślij go ponownie później.")
                               .arg(why),
                           false});
        }
    }
    return out;
}

// The lines naming stale documents: at most twenty and the count of the rest.
QStringList staleLines(const std::vector<TStaleEntry>& stale)
{
    constexpr size_t kShown = 20;
    QStringList lines;
    for (size_t i = 0; i < stale.size() && i < kShown; ++i)
        lines << QStringLiteral("%1 (%2) - %3")
                     .arg(stale[i].Number.isEmpty() ? QStringLiteral("?") : stale[i].Number, stale[i].File,
                          stale[i].What);
    if (stale.size() > kShown) lines << QStringLiteral("... i %1 kolejnych").arg(stale.size() - kShown);
    return lines;
}

// Checked again under the marks: a document changed between the package's
// refresh and its marks stops the package.
QString stalePackageText(const TKsefDocKind& kind, const QString& zipFile, const QStringList& ownSessions)
{
    const std::vector<TStaleEntry> stale = staleEntries(kind, zipFile, ownSessions);
    if (stale.empty()) return QString();
    const QStringList lines = staleLines(stale);
    return QStringLiteral("Paczka %1 nie została wysłana do KSeF: dokumenty w niej nie są już takie jak w "
                          "programie.")
               .arg(QFileInfo(zipFile).fileName()) +
           kCrLf + lines.join(kCrLf) + kCrLf + QStringLiteral("Utwórz paczkę ponownie i wyślij nową paczkę.");
}

// Before anything is opened: a package whose documents changed since it was
// made is made again from them as they stand. An edited document is written
// again; one deleted, or one that cannot go now, is left out. The package
// file becomes what goes to KSeF. The lines naming what was left out; a
// package left with nothing is refused naming them.
QStringList refreshPackage(const TKsefDocKind& kind, const QString& zipFile,
                           const std::vector<TStaleEntry>& leaveOut = {})
{
    std::vector<TStaleEntry> stale = leaveOut;
    for (TStaleEntry& e : staleEntries(kind, zipFile, {}))
        if (std::none_of(leaveOut.begin(), leaveOut.end(),
                         [&](const TStaleEntry& o) { return o.Index == e.Index; }))
            stale.push_back(std::move(e));
    if (stale.empty()) return {};
    const QString dir =
        PrivateFolder + QFileInfo(zipFile).completeBaseName() + QStringLiteral("_odswiezona/");
    QDir(dir).removeRecursively();
    const QStringList names = TZipArchiver::EntryNames(zipFile);
    TZipArchiver unzip;
    unzip.MaxEntries = int(names.size());
    unzip.MaxTotalSize = qint64(5000000000);
    unzip.ExtractAll(zipFile, dir);
    QHash<QString, QString> byFile;
    for (const QString& name : names)
        byFile.insert(QFileInfo(name).fileName().toLower(), dir + name);
    std::vector<TStaleEntry> leftOut;
    for (const TStaleEntry& e : stale) {
        const QString extracted = byFile.value(e.File.toLower());
        if (e.Changed) {
            const QString written = KsefWriteDocXml(kind, e.Index);
            if (written != QLatin1String("0") && QFileInfo(written).isFile()) {
                QFile::remove(extracted);
                if (QFile::copy(written, extracted)) continue;
            }
        }
        QFile::remove(extracted);
        leftOut.push_back(e);
    }
    QStringList files;
    for (const QString& name : names)
        if (QFileInfo(dir + name).isFile()) files << dir + name;
    const QStringList lines = staleLines(leftOut);
    if (files.isEmpty()) {
        QDir(dir).removeRecursively();
        throw EKsefError(QStringLiteral("Paczka %1 nie została wysłana do KSeF: żaden jej dokument nie może "
                                        "już zostać wysłany.")
                             .arg(QFileInfo(zipFile).fileName()) +
                         kCrLf + lines.join(kCrLf));
    }
    const QString fresh = dir + QStringLiteral("paczka.zip");
    TZipArchiver zip;
    zip.CompressionLevel = 1;
    zip.CreateArchive(fresh, files);
    QFile::remove(zipFile);
    if (!QFile::copy(fresh, zipFile))
        throw EKsefError(QStringLiteral("Nie można zapisać paczki: ") + zipFile);
    // What the package was made from no longer describes it.
    QFile::remove(KsefPackageDigestsFile(zipFile));
    QDir(dir).removeRecursively();
    return lines;
}

void uploadAndClose(TKsefClient& client, TKsefState& st);

void setLogStatus(const QString& identifier, const QString& session, const QString& status)
{
    GlobalSession()->ExecQuery(
        QStringLiteral("update Ksef set %1=:p1 where %2=:p2 and %3=:p3")
            .arg(col::KSEF_STATUS.Text(), col::KSEF_IDENTYFIKATOR.Text(), col::KSEF_NRREFSESJI.Text()),
        {status.left(100), identifier, session});
}

// A batch session opened for one part of a package, its documents marked.
struct TOpenedBatch
{
    QString Zip; // the part of the package this session takes
    TKsefBatch Batch;
    TKsefBatchOpening Opening;
    TPackageMarks Marks;
};

// A session reference the exchange log or a document's row holds already.
bool sessionKnown(const QString& session)
{
    TDedicatedSession* s = GlobalSession();
    if (!s->IsQueryEmpty(QStringLiteral("select 1 from Ksef where %1=:p1").arg(col::KSEF_NRREFSESJI.Text()),
                         {session}))
        return true;
    for (const TKsefDocKind* k : {&KsefInvoiceKind(), &KsefCorrectionKind()})
        if (!s->IsQueryEmpty(
                QStringLiteral("select 1 from %1 where %2=:p1").arg(k->Table(), k->Col(ksefcol::NRREFSESJI)),
                {session}))
            return true;
    return false;
}

TOpenedBatch openBatch(TKsefClient& client, const TKsefDocKind* kind, const QString& zipFile)
{
    TKsefState& st = KsefState();
    TOpenedBatch b;
    b.Zip = zipFile;
    const QString output = PrivateFolder + QFileInfo(zipFile).fileName() + QStringLiteral(".out");
    b.Batch = client.PrepareBatch(zipFile, output, st.BatchPartBytes);
    b.Opening = client.OpenBatchSession(b.Batch, false);
    // KSeF gives every opening a session of its own: one the office has used
    // already came from an answer to another request (a cache on the way),
    // and marks or their removal under it would be that session's documents'.
    if (sessionKnown(b.Opening.ReferenceNumber))
        throw EKsefError(QStringLiteral("Paczka %1 nie została wysłana do KSeF: odpowiedź na otwarcie sesji "
                                        "wskazała sesję %2, użytą już wcześniej - nie jest to odpowiedź na "
                                        "to otwarcie. Wyślij paczkę ponownie.")
                             .arg(QFileInfo(zipFile).fileName(), b.Opening.ReferenceNumber));
    // The package's documents are KSeF's from the session's opening on.
    if (kind) b.Marks = markPackage(*kind, zipFile, b.Opening.ReferenceNumber);
    return b;
}

// The files of a package whose answer was lost, as packed: what a send again
// of one of its documents sends from any workstation, as after a single send.
void keepPackedFiles(const TKsefDocKind& kind, const QString& zipFile, const TPackageMarks& marks,
                     const QString& session)
{
    const QString stem = QString::fromLatin1(kind.FileStem);
    const QSet<int> marked(marks.Marked.begin(), marks.Marked.end());
    try {
        // Whatever the package holds, as its refresh reads it.
        TZipArchiver unzip;
        unzip.MaxEntries = int(TZipArchiver::EntryNames(zipFile).size());
        unzip.MaxTotalSize = qint64(5000000000);
        unzip.ReadEntries(zipFile, [&](const QString& name, const QByteArray& content) {
            const QString file = QFileInfo(name).fileName();
            if (!file.startsWith(stem, Qt::CaseInsensitive)) return;
            bool ok = false;
            const int index = file.mid(stem.size()).section(QLatin1Char('.'), 0, 0).toInt(&ok);
            if (ok && marked.contains(index))
                StoreBlobBytes(0, sentFileBlobName(kind, index, session), content);
        });
    } catch (const EDatabaseError&) {
        // The lost answer is the one to report; this workstation keeps the package.
    } catch (const EZipError&) {
        // A package unreadable now: a send again writes the document anew.
    }
}

// One batch session: the encrypted parts, each to the address KSeF gave for
// its ordinal number (whatever the order of the list), and the close. The
// session is logged before anything goes up, so its status can be read
// whatever becomes of the answers.
void sendBatch(TKsefClient& client, const TKsefDocKind* kind, const TOpenedBatch& b,
               const QString& identifier, const QString& packageName)
{
    TKsefState& st = KsefState();
    st.Batch = b.Batch;
    st.BatchOpening = b.Opening;
    st.BatchSession = st.BatchOpening.ReferenceNumber;
    const TPackageMarks& marked = b.Marks;
    KsefInsertLog({{col::KSEF_IDENTYFIKATOR, identifier},
                   {col::KSEF_NRREFSESJI, st.BatchSession},
                   {col::KSEF_PLIK, packageName},
                   {col::KSEF_DANE, QString::fromUtf8(st.BatchOpening.RawResponse)},
                   {col::KSEF_STATUS, KsefStatusSending}});
    try {
        uploadAndClose(client, st);
    } catch (const EKsefError& e) {
        if (!e.AnswerLost()) {
            if (kind) unmarkPackage(*kind, marked, st.BatchSession);
            setLogStatus(identifier, st.BatchSession, e.Message());
            throw;
        }
        // KSeF may hold the package: its documents wait for the session's status.
        if (kind)
            GlobalSession()->ExecQuery(
                QStringLiteral("update %1 set %2=:p1 where %3=:p2 and %2=:p3")
                    .arg(kind->Table(), kind->Col(ksefcol::STATUS), kind->Col(ksefcol::NRREFSESJI)),
                {KsefStatusUnknown, st.BatchSession, KsefStatusInPackage});
        setLogStatus(identifier, st.BatchSession, KsefStatusUnknown);
        if (kind) keepPackedFiles(*kind, b.Zip, marked, st.BatchSession);
        EKsefError lost(
            e.Message() + kCrLf +
                QStringLiteral(
                    "Nie wiadomo, czy KSeF przyjął paczkę (sesja %1): nie nadeszła "
                    "odpowiedź, która to rozstrzyga. Jej dokumenty pozostają zablokowane do czasu odczytania "
                    "statusu sesji.")
                    .arg(st.BatchSession),
            e.HttpStatus(), e.ServiceCode(), e.RawResponse());
        lost.SetAnswerLost();
        throw lost;
    } catch (...) {
        if (kind) unmarkPackage(*kind, marked, st.BatchSession);
        setLogStatus(identifier, st.BatchSession, KsefTextSendFailed);
        throw;
    }
    setLogStatus(identifier, st.BatchSession, QStringLiteral("Wysłano"));
}

void uploadAndClose(TKsefClient& client, TKsefState& st)
{
    for (const TKsefBatchPart& part : st.Batch.Parts) {
        const TKsefPartUploadRequest* request = nullptr;
        for (const TKsefPartUploadRequest& r : st.BatchOpening.PartUploadRequests)
            if (r.OrdinalNumber == part.OrdinalNumber) request = &r;
        if (!request)
            throw EKsefError(QStringLiteral("KSeF nie podał adresu wysyłki części %1 paczki %2")
                                 .arg(part.OrdinalNumber)
                                 .arg(st.Batch.ZipFile));
        const TKsefTransferTimeout timeout(client.HttpClient(), part.FileSize);
        auto stream = KsefFactory().OpenFileStream(part.FileName, 0);
        client.UploadBatchPart(*request, *stream);
    }
    try {
        client.CloseBatchSession(st.BatchSession);
    } catch (const EKsefError& e) {
        if (!KsefCloseDoneAlready(e)) throw;
        // Closed already: this close reached KSeF before, and what it holds decides.
        EKsefError done(e.Message(), e.HttpStatus(), e.ServiceCode(), e.RawResponse());
        done.SetAnswerLost();
        throw done;
    }
}

} // namespace

void KsefSendPackage(const QString& zipFile, char kind, QString& text)
{
    const TKsefWarningGuard warnings;
    text = QStringLiteral("0");
    TKsefState& st = KsefState();
    TKsefClient& client = KsefOpenClient();
    const QString identifier = kind == 'F'   ? QStringLiteral("WYSYŁKA FV")
                               : kind == 'K' ? QStringLiteral("WYSYŁKA KOR")
                                             : QString(QLatin1Char(kind));
    // Each session gets its own log row under the package's name (the status
    // reading finds the company by it); the sessions file lists them all.
    QStringList sessions;
    const TKsefDocKind* docKind = kind == 'F' || kind == 'K' ? &KsefDocKind(kind) : nullptr;
    auto unmarkFrom = [&](const std::vector<TOpenedBatch>& opened, size_t first) {
        if (!docKind) return;
        for (size_t i = first; i < opened.size(); ++i)
            unmarkPackage(*docKind, opened[i].Marks, opened[i].Opening.ReferenceNumber);
    };
    // Every session is opened and its documents marked before anything goes
    // up, so the whole package is checked against its documents at once.
    std::vector<TOpenedBatch> opened;
    st.BatchSession.clear();
    const auto leftOutMessage = [&](const QStringList& leftOut) {
        if (!leftOut.isEmpty())
            KsefOperator().Message(
                QStringLiteral("Z paczki %1 pominięto dokumenty, których nie można już wysłać "
                               "w postaci z paczki:")
                        .arg(QFileInfo(zipFile).fileName()) +
                    kCrLf + leftOut.join(kCrLf),
                mtWarning, mbOK);
    };
    if (docKind) {
        const std::vector<TStaleEntry> settled = settledAbandonedMarks(*docKind, zipFile);
        if (!settled.empty()) leftOutMessage(refreshPackage(*docKind, zipFile, settled));
    }
    for (bool refreshed = false;;) {
        QString stale;
        try {
            for (const QString& chunk : splitPackage(zipFile, st.BatchInvoiceCap))
                opened.push_back(openBatch(client, docKind, chunk));
            // Under the marks: an edit or delete elsewhere either came first and is
            // seen here, or is refused by the mark.
            QStringList own;
            for (const TOpenedBatch& b : opened)
                own << b.Opening.ReferenceNumber;
            if (docKind) stale = stalePackageText(*docKind, zipFile, own);
        } catch (...) {
            unmarkFrom(opened, 0);
            throw;
        }
        if (stale.isEmpty()) break;
        // Sessions opened for a file that is not to go take nothing up: KSeF
        // ends them. A document changed in the moment after the package was
        // made again stops it.
        unmarkFrom(opened, 0);
        opened.clear();
        if (refreshed) throw EKsefError(stale);
        refreshed = true;
        leftOutMessage(refreshPackage(*docKind, zipFile));
    }
    for (size_t i = 0; i < opened.size(); ++i) {
        try {
            sendBatch(client, docKind, opened[i], identifier, QFileInfo(zipFile).fileName());
        } catch (...) {
            // The sessions not reached took nothing up.
            unmarkFrom(opened, i + 1);
            // A session opened is listed, whatever its outcome: its status can be read.
            if (!st.BatchSession.isEmpty() && !sessions.contains(st.BatchSession)) {
                sessions << st.BatchSession;
                KsefSaveText(zipFile + QStringLiteral(".sesja"),
                             sessions.join(QStringLiteral("\r\n")).toUtf8());
            }
            throw;
        }
        sessions << st.BatchSession;
        KsefSaveText(zipFile + QStringLiteral(".sesja"), sessions.join(QStringLiteral("\r\n")).toUtf8());
    }
    text = st.BatchSession;
}
