// The send mark on the paths beside a plain first send: a correction whose
// answer is lost, a mark taken over from a program that stopped mid-send, and
// a new send of a document KSeF may already hold from an earlier send.
#include "billing/ListyAkcje.h"
#include "core/Columns.h"
#include "core/DedicatedSession.h"
#include "core/Query.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/KsefClient.h"
#include "ksef/KsefCrypto.h"
#include "ksef/KsefError.h"
#include "ksef/KsefHttp.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefStan.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"
#include "tests/ksef/KsefOpsFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <thread>

class KsefZnacznikWysylki : public KsefOpsTest
{
protected:
    void Fault(const char* match, const char* method, const char* what, const QJsonValue& value)
    {
        m_stub.Fault(QJsonObject{{QStringLiteral("match"), QLatin1String(match)},
                                 {QStringLiteral("method"), QLatin1String(method)},
                                 {QLatin1String(what), value}});
    }
    // Company 1's client, its session status asked at short pauses.
    void OpenClientQuick()
    {
        OpenClient(1);
        KsefState().Waits.SessionPauses = {200, 300};
        KsefState().Waits.SessionBudgetMs = 8000;
    }
    // An invoice sent and given its KSeF number, the client left open.
    int NumberedInvoice(const QString& number)
    {
        const int fv = AddFv(1, number);
        OpenClientQuick();
        QString text;
        KsefSendFv(fv, text);
        KsefCheckFvStatus(fv, text);
        return fv;
    }
    void ExpectProtected(char kind, int index)
    {
        EXPECT_TRUE(KsefDocumentSent(kind, index));
        EXPECT_FALSE(DocumentEditRefusal(kind, index).isEmpty());
        EXPECT_FALSE(DocumentDeleteRefusal(kind, index).isEmpty());
    }
};

// A correction whose answer is lost stays protected as an invoice does, and
// its status reading settles it with KSeF's number.
TEST_F(KsefZnacznikWysylki, CorrectionWhoseAnswerIsLostStaysProtectedUntilItsStatusIsRead)
{
    const int fv = NumberedInvoice(QStringLiteral("FV/30/02/2026"));
    QString text;
    ASSERT_EQ(
        Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}).size(),
        35)
        << text.toStdString();
    const int fvk = AddFvk(fv, QStringLiteral("FK/30/03/2026"), false);
    KsefState().Http->SetTimeouts(5, 1);
    Fault("/invoices", "POST", "pause", 2);
    Fault("/close", "POST", "pause", 3);
    EXPECT_THROW(KsefSendFvk(fvk, text), EKsefError);
    EXPECT_EQ(Text(QStringLiteral("select FVK_KSEF_STATUS from FvkKsef where FVK_KSEF_IDFAKTURY=:p1"), {fvk}),
              KsefStatusUnknown);
    ExpectProtected('K', fvk);
    QThread::msleep(3500);
    KsefState().Http->SetTimeouts(5, 60);
    KsefCheckFvkStatus(fvk, text);
    EXPECT_EQ(Text(QStringLiteral("select FVK_KSEF_NRKSEF from FvkKsef where FVK_KSEF_IDFAKTURY=:p1"), {fvk})
                  .size(),
              35)
        << text.toStdString();
    ExpectProtected('K', fvk);
}

// A mark left by a program that stopped mid-send is taken over; from then on
// it is this send's, as fresh as one just made, so a third workstation does
// not take it as abandoned while this send is still on its way.
TEST_F(KsefZnacznikWysylki, AnAbandonedMarkTakenOverIsFreshWhileTheSendRuns)
{
    const int fv = AddFv(1, QStringLiteral("FV/31/02/2026"));
    OpenClient(1);
    S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                                  "FV_KSEF_DATAMODYFIKACJI) values (:p1, :p2, now() - interval 2 hour)"),
                   {fv, KsefStatusSending});
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // The send itself, not the look at KSeF's list before it.
    Fault("/online/", "POST", "pause", 2);
    QString text;
    std::thread send([&] { KsefSendFv(fv, text); });
    QThread::msleep(1000);
    // What a third workstation's send reads of the mark mid-send.
    auto q = other.session->OpenQuery(
        QStringLiteral("select FV_KSEF_STATUS, FV_KSEF_DATAMODYFIKACJI < now() - interval %1 minute from "
                       "FvKsef where FV_KSEF_IDFAKTURY=:p1")
            .arg(KsefSendingMarkStaleMinutes),
        {fv});
    const QString status = q->Fields(0)->AsString();
    const int stale = q->Fields(1)->AsInteger();
    q.reset();
    send.join();
    EXPECT_EQ(status, KsefStatusSending);
    EXPECT_EQ(stale, 0) << "another workstation would send it again while this send runs";
    EXPECT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
}

namespace {

// What the invoice's row said before a new send whose answer was lost: each
// time KSeF may hold it from that earlier send.
struct TEarlier
{
    const char* name;
    const char* session;
    const char* reference;
    const QString& status;
    int ageMinutes;
};

const TEarlier kEarlier[] = {
    {"InAPackage", "20260215-SB-0000000000-0000000000-01", "", KsefStatusInPackage, 0},
    {"AbandonedMark", "", "", KsefStatusSending, 120},
    {"SentAwaitingStatus", "20260215-SO-0000000000-0000000000-02", "20260215-EE-0000000000-0000000000-03",
     KsefStatusSending, -1},
};

} // namespace

class KsefZnacznikWysylkiEarlier : public KsefZnacznikWysylki, public ::testing::WithParamInterface<TEarlier>
{
};

// The new send's session does not hold the invoice: that is no word of KSeF
// about the earlier send, so the invoice stays protected.
TEST_P(KsefZnacznikWysylkiEarlier, ALostNewSendNotFoundInItsSessionKeepsTheInvoiceProtected)
{
    const TEarlier& c = GetParam();
    const int fv = AddFv(1, QStringLiteral("FV/32/02/2026"));
    OpenClientQuick();
    // ageMinutes -1: a row of a send that got its reference (no status).
    S()->ExecQuery(
        QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, "
                       "FV_KSEF_NRREFFAKTURY, FV_KSEF_STATUS, FV_KSEF_DATAMODYFIKACJI) values (:p1, "
                       ":p2, :p3, :p4, now() - interval :p5 minute)"),
        {fv, QString::fromLatin1(c.session), QString::fromLatin1(c.reference),
         c.ageMinutes < 0 ? QString() : c.status, std::max(c.ageMinutes, 0)});
    ExpectProtected('F', fv);
    Fault("/online/", "POST", "drop", true);
    QString text;
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    ExpectProtected('F', fv);
    KsefCheckFvStatus(fv, text);
    EXPECT_FALSE(text.startsWith(QStringLiteral("KSeF nie otrzymał"))) << text.toStdString();
    ExpectProtected('F', fv);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, KsefZnacznikWysylkiEarlier, ::testing::ValuesIn(kEarlier),
                         [](const ::testing::TestParamInfo<TEarlier>& i) {
                             return std::string(i.param.name);
                         });

// An editor on another workstation has written the invoice (150,00 for
// 123,00) and checked it unsent, but not yet committed: a send now would put
// the 123,00 copy in KSeF and its number on the 150,00 invoice. The send
// waits for no editor: it says the document is being edited and sends nothing.
TEST_F(KsefZnacznikWysylki, ASendDoesNotGoPastAnEditAboutToBeSaved)
{
    const int fv = AddFv(1, QStringLiteral("FV/33/02/2026"));
    OpenClient(1);
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    other.session->ExecQuery(QStringLiteral("set session transaction isolation level read committed"));
    auto tx = std::make_unique<TTransactionGuard>(other.session.get());
    // Written as the editor writes it: the amounts to pay and open follow the gross.
    other.session->ExecQuery(
        QStringLiteral("update Fv set FV_SUMABRUTTO='150.00', FV_KWOTADOZAPLATY='150.00', "
                       "FV_KWOTADOROZLICZENIA='150.00' where FV_INDEX=:p1"),
        {fv});
    ASSERT_FALSE(KsefDocumentSentOn(other.session.get(), 'F', fv));
    const int before = m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"));
    QString text;
    KsefSendFv(fv, text);
    EXPECT_EQ(text, QStringLiteral("Dokument FV/33/02/2026 jest właśnie edytowany na innym stanowisku - nie "
                                   "został wysłany do KSeF"));
    EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices")), before);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}), 0);
    tx->commit();
    tx.reset();
    // Saved, it goes as saved.
    KsefSendFv(fv, text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    EXPECT_TRUE(ReadBytes(Out() + QStringLiteral("KSeF_FV_%1.xml").arg(fv)).contains("<P_15>150</P_15>"));
}

// A document registered offline whose send loses its answer: it stays
// protected and registered offline (its file and links unchanged), and a new
// send of the same file settles it with KSeF's number (KSeF answers the copy
// it holds with 440).
TEST_F(KsefZnacznikWysylki, OfflineDocumentWhoseAnswerIsLostIsSettledByANewSendOfItsFile)
{
    StorePair(false, IssueSeal(QStringLiteral("offline-lost"), QString::fromLatin1(kNip1),
                               QStringLiteral("rsa"), true));
    const int fv = AddFv(1, QStringLiteral("FV/34/02/2026"));
    QString text;
    KsefSendFvOffline(fv, text);
    ASSERT_EQ(text, QStringLiteral("Faktura wysłana do KSeF w trybie OFFLINE"));
    const QString link =
        Text(QStringLiteral("select FV_KSEF_LINKOFFLINE from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
    OpenClientQuick();
    KsefState().Http->SetTimeouts(5, 1);
    Fault("/invoices", "POST", "pause", 2);
    Fault("/close", "POST", "pause", 3);
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    ExpectProtected('F', fv);
    EXPECT_EQ(Text(QStringLiteral("select FV_KSEF_STATUS from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
              KsefStatusOffline);
    QThread::msleep(3500);
    KsefState().Http->SetTimeouts(5, 60);
    KsefSendFv(fv, text);
    ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    KsefCheckFvStatus(fv, text);
    EXPECT_EQ(
        Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}).size(),
        35)
        << text.toStdString();
    EXPECT_EQ(
        Text(QStringLiteral("select FV_KSEF_LINKOFFLINE from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
        link);
    ExpectProtected('F', fv);
}

// A package of corrections whose close answer is lost: every correction in
// it stays protected, the session is logged, and reading the session's
// status gives each its KSeF number.
TEST_F(KsefZnacznikWysylki, CorrectionPackageWhoseCloseAnswerIsLostIsSettledByTheSessionStatus)
{
    const int fv = NumberedInvoice(QStringLiteral("FV/35/02/2026"));
    QString text;
    const int fvk = AddFvk(fv, QStringLiteral("FK/35/03/2026"), false);
    ASSERT_NE(WriteKsefFvkXml(fvk), QStringLiteral("0"));
    const QString zip = Out() + QStringLiteral("KSeF_Fvk_20260310_120000_01.zip");
    TZipArchiver().CreateArchive(zip, {Out() + KsefFvkXmlName(fvk)});
    KsefState().Http->SetTimeouts(5, 1);
    Fault("/close", "POST", "pause", 2);
    QString session;
    try {
        KsefSendPackage(zip, 'K', session);
        ADD_FAILURE() << "the send ended as if answered";
    } catch (const EKsefError& e) {
        EXPECT_TRUE(e.AnswerLost()) << e.Message().toStdString();
    }
    EXPECT_EQ(Text(QStringLiteral("select FVK_KSEF_STATUS from FvkKsef where FVK_KSEF_IDFAKTURY=:p1"), {fvk}),
              KsefStatusUnknown);
    ExpectProtected('K', fvk);
    session =
        Text(QStringLiteral("select FVK_KSEF_NRREFSESJI from FvkKsef where FVK_KSEF_IDFAKTURY=:p1"), {fvk});
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Ksef where KSEF_NRREFSESJI=:p1"), {session}), 1);
    QThread::msleep(2500);
    KsefState().Http->SetTimeouts(5, 60);
    KsefReadSessionStatuses(session, 'K', text);
    EXPECT_EQ(Text(QStringLiteral("select FVK_KSEF_NRKSEF from FvkKsef where FVK_KSEF_IDFAKTURY=:p1"), {fvk})
                  .size(),
              35)
        << text.toStdString();
    ExpectProtected('K', fvk);
}

// A correction of an invoice whose send lost its answer would say the
// invoice is outside KSeF (NrKSeFN), though KSeF may hold it: the correction
// is refused naming the invoice, and goes with the invoice's KSeF number
// once a status reading has settled it.
TEST_F(KsefZnacznikWysylki, CorrectionOfAnInvoiceWithoutItsKsefNumberYetWaitsForIt)
{
    const int fv = AddFv(1, QStringLiteral("FV/36/02/2026"));
    OpenClientQuick();
    KsefState().Http->SetTimeouts(5, 1);
    Fault("/invoices", "POST", "pause", 2);
    Fault("/close", "POST", "pause", 3);
    QString text;
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    ASSERT_EQ(Text(QStringLiteral("select FV_KSEF_STATUS from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
              KsefStatusUnknown);
    const int fvk = AddFvk(fv, QStringLiteral("FK/36/03/2026"), false);
    try {
        KsefSendFvk(fvk, text);
        ADD_FAILURE() << "sent: " << text.toStdString();
    } catch (const EKsefError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("FV/36/02/2026 nie ma jeszcze numeru KSeF")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(KsefDocumentSent('K', fvk));
    EXPECT_FALSE(QFile::exists(Out() + KsefFvkXmlName(fvk)));
    QThread::msleep(3500);
    KsefState().Http->SetTimeouts(5, 60);
    KsefCheckFvStatus(fv, text);
    const QString number =
        Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
    ASSERT_EQ(number.size(), 35) << text.toStdString();
    KsefSendFvk(fvk, text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
    EXPECT_TRUE(ReadBytes(Out() + KsefFvkXmlName(fvk))
                    .contains("<NrKSeFFaKorygowanej>" + number.toUtf8() + "</NrKSeFFaKorygowanej>"));
}

// A document KSeF refused, sent again and taken this time: until its status
// is read KSeF holds it under the new reference, whatever the kind, so it is
// out of the operator's hands and no new package takes it.
TEST_F(KsefZnacznikWysylki, ARefusedDocumentSentAgainIsKsefsUntilItsStatusIsRead)
{
    const int fv = NumberedInvoice(QStringLiteral("FV/40/02/2026"));
    QString text;
    const int fvk = AddFvk(fv, QStringLiteral("FK/40/03/2026"), false);
    const int refusedFv = AddFv(1, QStringLiteral("FV/41/02/2026"));
    for (const auto& [kind, index] : {std::pair<char, int>{'F', refusedFv}, std::pair<char, int>{'K', fvk}}) {
        SCOPED_TRACE(kind);
        const TKsefDocKind& k = KsefDocKind(kind);
        S()->ExecQuery(
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7) values (:p1, 'S-OLD', 'R-OLD', "
                           "'Błąd weryfikacji semantyki dokumentu faktury', '', 0)")
                .arg(k.Table(), k.Col(ksefcol::IDFAKTURY), k.Col(ksefcol::NRREFSESJI),
                     k.Col(ksefcol::NRREFFAKTURY), k.Col(ksefcol::STATUS), k.Col(ksefcol::NRKSEF),
                     k.Col(ksefcol::OPERATORID)),
            {index});
        if (kind == 'F')
            KsefSendFv(index, text);
        else
            KsefSendFvk(index, text);
        ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
        ExpectProtected(kind, index);
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        EXPECT_TRUE(KsefDocumentSentOn(other.session.get(), kind, index));
    }
}

// A send slower than a send may take: another workstation takes its mark
// over meanwhile, sends the invoice itself and writes the row. The late
// answer leaves that row as it is: written over, it would name only this
// copy, and a refusal of it would hand back an invoice KSeF may hold from
// the other workstation's send.
TEST_F(KsefZnacznikWysylki, ALateAnswerLeavesTheRowOfTheWorkstationThatTookTheMarkOver)
{
    const int fv = AddFv(1, QStringLiteral("FV/36/02/2026"));
    OpenClientQuick();
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    Fault("/invoices", "POST", "pause", 3);
    QString text;
    std::thread send([&] { KsefSendFv(fv, text); });
    QThread::msleep(1500);
    // The other workstation's send, whose answer was lost, as it leaves the row.
    const TExecResult taken = other.session->ExecQuery(
        QStringLiteral("update FvKsef set FV_KSEF_STATUS=:p1, FV_KSEF_NRREFSESJI=:p2 where "
                       "FV_KSEF_IDFAKTURY=:p3 and FV_KSEF_STATUS=:p4"),
        {KsefStatusUnknownRepeated, QStringLiteral("20260215-SO-0000000000-0000000000-07"), fv,
         KsefStatusSending});
    send.join();
    ASSERT_EQ(taken.RowsAffected, 1) << "the send's mark was not there to take over";
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(Text(QStringLiteral("select concat_ws('|', FV_KSEF_NRREFSESJI, FV_KSEF_NRREFFAKTURY, "
                                  "FV_KSEF_STATUS) from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                   {fv}),
              QStringLiteral("20260215-SO-0000000000-0000000000-07||") + KsefStatusUnknownRepeated);
    EXPECT_TRUE(text.contains(QStringLiteral("przejęło inne stanowisko")));
    ExpectProtected('F', fv);
}

namespace {

// A send-again mark written before a send named the bytes it sent in the
// row, whose last copy KSeF refused.
struct TOldMark
{
    const char* name;
    bool earlierCopyHeld; // KSeF took a copy of an earlier send
    int hwmLagSeconds;    // how far behind now KSeF holds everything for good
    bool handedBack;
    int issuedDaysAhead = 1;
    // KSeF's clock and the database's ahead of this workstation's.
    int deskBehindMinutes = 0;
    // When the row was last changed, by the database's clock.
    int rowAgeMinutes = 120;
    const char* number = "FV/37/02/2026";
};

const TOldMark kOldMarks[] = {
    {"NoCopyInKsef", false, 0, true},
    {"KsefHoldsAnEarlierCopy", true, 0, false},
    {"KsefListNotCompleteSinceTheLastSend", false, 6000, false},
    // The list the workstation asks for ends at its own clock: what KSeF
    // stored since, by KSeF's clock, is not in it.
    {"KsefHoldsACopyStoredPastTheDesksClock", true, 0, false, 1, 60, 30},
    // Dated past tomorrow: no window of the list starts before now.
    {"KsefHoldsAnEarlierCopyOfAnInvoiceDatedLater", true, 0, false, 2},
    // KSeF files the number without the blank the document's number ends with.
    {"KsefHoldsAnEarlierCopyOfANumberEndingInABlank", true, 0, false, 1, 0, 120, "FV/37/02/2026 "},
};

} // namespace

class KsefZnacznikWysylkiOld : public KsefZnacznikWysylki, public ::testing::WithParamInterface<TOldMark>
{
};

// Only KSeF's list of the company's invoices answers for copies of sends
// whose bytes nobody noted: holding none of the invoice's number well past
// the row's last send, the refusal is the invoice's and it goes back to the
// office; otherwise it stays protected.
TEST_P(KsefZnacznikWysylkiOld, ARefusedSendAgainWithoutAHashIsSettledByKsefsList)
{
    const TOldMark& c = GetParam();
    const QDate today = QDate::currentDate();
    const QDate issued = today.addDays(c.issuedDaysAhead);
    const int fv = AddFv(1, QString::fromLatin1(c.number), issued.toString(Qt::ISODate));
    OpenClientQuick();
    const QString file = WriteKsefFvXml(fv);
    ASSERT_NE(file, QStringLiteral("0"));
    m_stub.Config(QJsonObject{{QStringLiteral("clockAheadSeconds"), c.deskBehindMinutes * 60}});
    if (c.earlierCopyHeld) {
        QByteArray earlier = ReadBytes(file);
        const QByteArray dated = "<P_1>" + issued.toString(Qt::ISODate).toLatin1() + "</P_1>";
        ASSERT_TRUE(earlier.contains(dated));
        earlier.replace(dated, "<P_1>" + today.toString(Qt::ISODate).toLatin1() + "</P_1>");
        ASSERT_FALSE(m_stub.Seed(earlier).isEmpty());
    }
    m_stub.Config(QJsonObject{{QStringLiteral("hwmLagSeconds"), c.hwmLagSeconds}});
    // KSeF takes no invoice dated after the day it gets it: it refuses the last copy.
    TKsefClient& client = KsefOpenClient();
    const QString session = client.OpenOnlineSession();
    const QString reference = client.SendInvoice(file);
    client.CloseOnlineSession(session);
    S()->ExecQuery(
        QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_NRREFSESJI, "
                       "FV_KSEF_NRREFFAKTURY, FV_KSEF_STATUS, FV_KSEF_DATAMODYFIKACJI) values (:p1, "
                       ":p2, :p3, :p4, now() + interval :p5 minute)"),
        {fv, session, reference, KsefStatusUnknownRepeated, c.deskBehindMinutes - c.rowAgeMinutes});
    ExpectProtected('F', fv);
    QString text;
    KsefCheckFvStatus(fv, text);
    SCOPED_TRACE(text.toStdString());
    const QString status =
        Text(QStringLiteral("select FV_KSEF_STATUS from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
    EXPECT_EQ(KsefDocumentSent('F', fv), !c.handedBack);
    EXPECT_EQ(KsefStatusIsRefusal(status), c.handedBack) << status.toStdString();
    EXPECT_TRUE(Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv})
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rows, KsefZnacznikWysylkiOld, ::testing::ValuesIn(kOldMarks),
                         [](const ::testing::TestParamInfo<TOldMark>& i) {
                             return std::string(i.param.name);
                         });

// A mark left by a send that stopped between its request and KSeF's answer,
// KSeF having taken the invoice: the send that takes the mark over asks
// KSeF's list first, finds the copy there and sends nothing. The invoice gets
// the number KSeF holds it under, and its code names KSeF's copy.
TEST_F(KsefZnacznikWysylki, AMarkTakenOverIsSettledByKsefsListBeforeAnySend)
{
    const int fv = AddFv(1, QStringLiteral("FV/38/02/2026"));
    OpenClientQuick();
    const QString file = WriteKsefFvXml(fv);
    ASSERT_NE(file, QStringLiteral("0"));
    // The stopped send's copy.
    const QString number = m_stub.Seed(ReadBytes(file));
    ASSERT_FALSE(number.isEmpty());
    QString hash;
    for (const QJsonValue& v : m_stub.Held())
        if (v.toObject().value(QStringLiteral("ksefNumber")).toString() == number)
            hash = v.toObject().value(QStringLiteral("hash")).toString();
    S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                                  "FV_KSEF_DATAMODYFIKACJI) values (:p1, :p2, now() - interval 2 hour)"),
                   {fv, KsefStatusSending});
    const QString sends = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    const int before = m_stub.Count(sends);
    QString text;
    KsefSendFv(fv, text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(m_stub.Count(sends), before);
    EXPECT_EQ(Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
              number);
    const QString link =
        Text(QStringLiteral("select FV_KSEF_LINKOFFLINE from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
    EXPECT_TRUE(!hash.isEmpty() && link.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(hash)))
        << link.toStdString();
    ExpectProtected('F', fv);
}

// The takeover above, another workstation writing the row while KSeF's copy
// comes down: this desk loses the mark, yet the document is in KSeF, and the
// operator reads its number and what the other workstation left, not that
// the send failed, nor that it finished what it left as a refusal or under
// another number. The other workstation's row stays as it wrote it.
TEST_F(KsefZnacznikWysylki, AMarkLostAfterKsefsListFoundTheCopyTellsTheNumber)
{
    struct TCase
    {
        const char* rule;
        const char* otherNumber; // "<listed>": the number KSeF's list holds the copy under
        const char* otherStatus;
        const char* told; // after the list's number, "<listed>" and "<other>" as above
    };
    const TCase cases[] = {
        {"its status reading wrote KSeF's number", "<listed>", "Sukces",
         "W tym czasie dokument FV/41/02/2026 przejęło inne stanowisko i zakończyło jego wysyłkę; pozostaje "
         "zapis tamtego stanowiska."},
        {"it wrote a refusal and no number", "", "Błąd weryfikacji semantyki dokumentu faktury",
         "W tym czasie dokument FV/41/02/2026 przejęło inne stanowisko i zapisało: Błąd weryfikacji "
         "semantyki dokumentu faktury; pozostaje zapis tamtego stanowiska - sprawdź dokument odczytem "
         "statusu."},
        {"it wrote another number", "1111111111-20260201-0000000000AA-11", "Sukces",
         "W tym czasie dokument FV/41/02/2026 przejęło inne stanowisko i zapisało: Sukces, numer KSeF "
         "1111111111-20260201-0000000000AA-11; pozostaje zapis tamtego stanowiska - sprawdź dokument "
         "odczytem statusu."},
    };
    int n = 40;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString docNumber = QStringLiteral("FV/%1/02/2026").arg(++n);
        const int fv = AddFv(1, docNumber);
        OpenClientQuick();
        const QString file = WriteKsefFvXml(fv);
        ASSERT_NE(file, QStringLiteral("0"));
        const QString number = m_stub.Seed(ReadBytes(file));
        ASSERT_FALSE(number.isEmpty());
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("<listed>"), number)
                .replace(QStringLiteral("FV/41/02/2026"), docNumber);
        };
        const QString otherNumber = fill(QString::fromUtf8(c.otherNumber));
        S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                                      "FV_KSEF_DATAMODYFIKACJI) values (:p1, :p2, now() - interval 2 hour)"),
                       {fv, KsefStatusSending});
        TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
        Fault("/invoices/ksef/", "GET", "pause", 3);
        const QString sends = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
        const int before = m_stub.Count(sends);
        QString text;
        std::thread send([&] { KsefSendFv(fv, text); });
        QThread::msleep(1500);
        // The other workstation's status reading, as it leaves the row.
        const TExecResult taken = other.session->ExecQuery(
            QStringLiteral("update FvKsef set FV_KSEF_NRKSEF=:p1, FV_KSEF_STATUS=:p2 where "
                           "FV_KSEF_IDFAKTURY=:p3 and FV_KSEF_STATUS=:p4"),
            {otherNumber, QString::fromUtf8(c.otherStatus), fv, KsefStatusSending});
        send.join();
        ASSERT_EQ(taken.RowsAffected, 1) << "the takeover's mark was not there to write over";
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(m_stub.Count(sends), before);
        EXPECT_FALSE(text.contains(KsefTextSendFailed));
        EXPECT_TRUE(text.contains(QStringLiteral(" w KSeF pod numerem ") + number))
            << "the number KSeF holds it under";
        EXPECT_TRUE(text.contains(fill(QString::fromUtf8(c.told))));
        EXPECT_EQ(
            Text(QStringLiteral("select concat_ws('|', FV_KSEF_NRKSEF, FV_KSEF_STATUS, FV_KSEF_LINKOFFLINE) "
                                "from FvKsef where FV_KSEF_IDFAKTURY=:p1"),
                 {fv}),
            otherNumber + '|' + QString::fromUtf8(c.otherStatus) + '|');
        if (!otherNumber.isEmpty()) ExpectProtected('F', fv);
    }
}

// The takeover above, where KSeF holds only a correction under the invoice's
// number and the list comes with its kinds blanked on the way: the
// correction's number is not the invoice's, and the invoice is sent.
TEST_F(KsefZnacznikWysylki, AMarkTakenOverTakesNoNumberFromAListWithoutKinds)
{
    const int fv = AddFv(1, QStringLiteral("FV/40/02/2026"));
    OpenClientQuick();
    const QString file = WriteKsefFvXml(fv);
    ASSERT_NE(file, QStringLiteral("0"));
    QByteArray correction = ReadBytes(file);
    ASSERT_TRUE(correction.contains("<RodzajFaktury>VAT</RodzajFaktury>"));
    correction.replace("<RodzajFaktury>VAT</RodzajFaktury>", "<RodzajFaktury>KOR</RodzajFaktury>");
    const QString corrected = m_stub.Seed(correction);
    ASSERT_FALSE(corrected.isEmpty());
    m_stub.Config(QJsonObject{{QStringLiteral("blankInvoiceType"), true}});
    S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                                  "FV_KSEF_DATAMODYFIKACJI) values (:p1, :p2, now() - interval 2 hour)"),
                   {fv, KsefStatusSending});
    QString text;
    KsefSendFv(fv, text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_NE(Text(QStringLiteral("select FV_KSEF_NRKSEF from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv}),
              corrected);
    ExpectProtected('F', fv);
}

// The takeover above, KSeF's copy not handed over then: the invoice has its
// number but no code yet, and the next status reading gives it the code of
// KSeF's copy.
TEST_F(KsefZnacznikWysylki, ACodeATakeoverCouldNotGetIsSetByTheNextStatusReading)
{
    const int fv = AddFv(1, QStringLiteral("FV/39/02/2026"));
    OpenClientQuick();
    const QString file = WriteKsefFvXml(fv);
    ASSERT_NE(file, QStringLiteral("0"));
    // The stopped send's copy, written before an edit of the date: not the file here.
    QByteArray stopped = ReadBytes(file);
    ASSERT_TRUE(stopped.contains("<P_1>2026-02-15</P_1>"));
    stopped.replace("<P_1>2026-02-15</P_1>", "<P_1>2026-02-14</P_1>");
    const QString number = m_stub.Seed(stopped);
    ASSERT_FALSE(number.isEmpty());
    QString hash;
    for (const QJsonValue& v : m_stub.Held())
        if (v.toObject().value(QStringLiteral("ksefNumber")).toString() == number)
            hash = v.toObject().value(QStringLiteral("hash")).toString();
    S()->ExecQuery(QStringLiteral("insert into FvKsef (FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                                  "FV_KSEF_DATAMODYFIKACJI) values (:p1, :p2, now() - interval 2 hour)"),
                   {fv, KsefStatusSending});
    // Both tries of the download fail.
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices/ksef/")},
                             {QStringLiteral("method"), QStringLiteral("GET")},
                             {QStringLiteral("status"), 400},
                             {QStringLiteral("count"), 2}});
    // And both tries of the list asked for KSeF's hash after the list that
    // found the copy, asked in windows of 90 days from the day before the
    // invoice's date.
    const int windows = (QDate(2026, 2, 14).daysTo(QDate::currentDate()) + 89) / 90;
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices/query/metadata")},
                             {QStringLiteral("method"), QStringLiteral("POST")},
                             {QStringLiteral("status"), 400},
                             {QStringLiteral("skip"), windows},
                             {QStringLiteral("count"), 2}});
    QString text;
    KsefSendFv(fv, text);
    const QString row =
        QStringLiteral("select concat_ws('|', FV_KSEF_NRKSEF, FV_KSEF_LINKOFFLINE) from FvKsef "
                       "where FV_KSEF_IDFAKTURY=:p1");
    ASSERT_EQ(Text(row, {fv}), number + QLatin1Char('|')) << text.toStdString();
    KsefCheckFvStatus(fv, text);
    SCOPED_TRACE(text.toStdString());
    const QString link =
        Text(QStringLiteral("select FV_KSEF_LINKOFFLINE from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
    EXPECT_TRUE(!hash.isEmpty() && link.endsWith(QLatin1Char('/') + KsefCrypto::Base64ToBase64Url(hash)))
        << link.toStdString();
    EXPECT_TRUE(text.contains(number));
    ExpectProtected('F', fv);
}
