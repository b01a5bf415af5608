// JPK_V7M(3) marks each document with its KSeF number, OFF or BFK: before it
// waits for a document whose outcome in KSeF is still to come, it reads what
// KSeF can tell, through the program's own status readings, and waits only
// for what stays unknown.
#include "core/Columns.h"
#include "core/DbIni.h"
#include "core/MessageBox.h"
#include "core/Session.h"
#include "core/forms/DateTimePicker.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"
#include "ksef/Jpk.h"
#include "ksef/KsefError.h"
#include "ksef/KsefOperacje.h"
#include "ksef/KsefTabele.h"
#include "ksef/KsefWspolne.h"
#include "platform/ZipArchive.h"
#include "registers/forms/EwidencjaSprzedazy.h"
#include "tests/ksef/KsefBramkaFixture.h"
#include "tests/support/OtherWorkstation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

// Each value is one way a document's send can be left unsettled before the file is asked for. The
// switch in ReadsWhatKsefCanTellThenWaitsOnlyForTheUnknown builds each state through the gateway's
// planned failures, so a new value needs a branch there too.
enum class TJpkBefore
{
    LostHeld,         // the send's answer lost, KSeF took it
    PackageLost,      // a package whose close's answer was lost, KSeF took it
    Processing,       // KSeF took it and is still processing it
    // The reading can tell that KSeF lacks the last send but cannot rule out the first, so the
    // case expects a refusal rather than BFK.
    LostTwiceNotHeld, // two sends KSeF never got: the earlier one may yet be there
    LostNotHeld,      // the one send KSeF never got, its session ended
    Unreachable,      // the answer lost, and KSeF not reached by the reading
};

// One row of the parameterised test: the document kind, the state its send is left in, and what
// the file must then carry.
struct TJpkKsefCase
{
    const char* Name;
    // 'F' gives the invoice a date inside the file's month. 'K' dates the invoice before that
    // month and sends a correction of it, so only the correction is read and checked.
    char Kind; // 'F' invoice, 'K' correction
    TJpkBefore Before;
    // When false, the test expects a refusal naming the document, fileName left at "0" and no JPK
    // file in the output folder.
    bool Made;        // the file is written
    // It is read only when Made is true, so the rows that are not made carry nullptr. "BFK" also
    // requires that KSeF holds no copy and that the document no longer counts as sent.
    const char* Mark; // the row's marker when made: "NrKSeF" or "BFK"
};

// Google Test looks this up for the parameter type and uses it in failure messages, so a failing
// case shows its name instead of the struct's raw bytes.
void PrintTo(const TJpkKsefCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The instantiation below turns each Name into the test's name. Names must therefore stay unique
// and made of letters, digits and underscores only.
const TJpkKsefCase kJpkKsefCases[] = {
    {"lost_answer_kept_by_ksef_is_read_and_numbered", 'F', TJpkBefore::LostHeld, true, "NrKSeF"},
    {"lost_answer_of_a_correction_is_read_and_numbered", 'K', TJpkBefore::LostHeld, true, "NrKSeF"},
    {"package_whose_close_went_unanswered_is_read_and_numbered", 'F', TJpkBefore::PackageLost, true,
     "NrKSeF"},
    {"package_of_corrections_read_the_same", 'K', TJpkBefore::PackageLost, true, "NrKSeF"},
    {"still_processing_is_refused_naming_it", 'F', TJpkBefore::Processing, false, nullptr},
    {"not_in_the_last_send_but_maybe_in_an_earlier_is_refused", 'F', TJpkBefore::LostTwiceNotHeld, false,
     nullptr},
    {"never_got_by_ksef_is_given_back_and_declared_outside", 'F', TJpkBefore::LostNotHeld, true, "BFK"},
    {"ksef_not_reached_by_the_reading_is_refused_writing_nothing", 'F', TJpkBefore::Unreachable, false,
     nullptr},
};

} // namespace

// The parameter interface serves only the TEST_P. The TEST_F tests share the same stub, failing
// gateway and helpers without calling GetParam.
class KsefJpk : public KsefBramkaTest, public ::testing::WithParamInterface<TJpkKsefCase>
{
protected:
    // Reads one column of the document's KSeF row. The table, the column prefix and the id column
    // come from KsefDocKind, so one call serves both invoices and corrections. For example,
    // Row('F', 7, "NRKSEF") selects the invoice prefix plus NRKSEF from the invoice table where
    // its id column is 7. The value is trimmed, so trailing spaces do not count in comparisons or
    // sizes.
    QString Row(char kind, int index, const char* column)
    {
        const TKsefDocKind& k = KsefDocKind(kind);
        return Text(QStringLiteral("select %1%2 from %3 where %4=:p1")
                        .arg(QLatin1String(k.KsefPrefix), QLatin1String(column), k.Table(),
                             k.Col(ksefcol::IDFAKTURY)),
                    {index})
            .trimmed();
    }
    // Counts only names starting with JPK_V7M3 in the output folder. The refusal checks use an
    // empty list beside fileName staying "0" to prove nothing was written.
    QStringList JpkFiles() const { return QDir(Out()).entryList({QStringLiteral("JPK_V7M3*")}, QDir::Files); }
};

TEST_P(KsefJpk, ReadsWhatKsefCanTellThenWaitsOnlyForTheUnknown)
{
    const TJpkKsefCase& c = GetParam();
    // Both settings are written before any file is asked for; the same pair opens every test in
    // this file.
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    // A large pending count keeps the stub reporting the invoice as still in processing. Its send
    // succeeds, but the reading cannot settle it.
    if (c.Before == TJpkBefore::Processing)
        m_stub.Config(QJsonObject{{QStringLiteral("invoicePendingPolls"), 1000}});
    // An invoice of January (before KSeF) corrected in March: the correction goes alone.
    const int fv = AddFv(1, QStringLiteral("FV/1/03/2026"),
                         c.Kind == 'F' ? QStringLiteral("2026-03-10") : QStringLiteral("2026-01-20"));
    // For 'K' the correction is the document the file must mark, so doc switches to it while fv
    // stays the corrected invoice.
    const int doc = c.Kind == 'F' ? fv : AddFvk(fv, QStringLiteral("KOR/1/03/2026"), false);
    // Matched against the invoiceNumber of KSeF's held copies below and against the document list
    // in the refusal text.
    const QString docNumber =
        c.Kind == 'F' ? QStringLiteral("FV/1/03/2026") : QStringLiteral("KOR/1/03/2026");
    // Picks the send function by kind and returns its message, which only the Processing case
    // inspects.
    const auto send = [&] {
        QString text;
        if (c.Kind == 'F')
            KsefSendFv(doc, text);
        else
            KsefSendFvk(doc, text);
        return text;
    };
    // The online send request as the gateway keys it, with {ref} standing for the session
    // reference.
    const QString post = QStringLiteral("POST /v2/sessions/online/{ref}/invoices");
    switch (c.Before) {
    // LostHeld and Unreachable are set up alike: the send's answer is lost while KSeF takes the
    // invoice. They differ only in that Unreachable stops the gateway before the reading.
    case TJpkBefore::LostHeld:
    case TJpkBefore::Unreachable:
        // Plans one "taken-504" on the next send; the EKsefError that follows leaves the document
        // marked as sent with no number.
        m_gateway.PlanKey(post, 1, QStringLiteral("taken-504"));
        EXPECT_THROW(send(), EKsefError);
        break;
    case TJpkBefore::PackageLost: {
        const TKsefDocKind& k = KsefDocKind(c.Kind);
        // A returned "0" marks a failed XML write; the archive below needs that file in the output
        // folder.
        ASSERT_NE(c.Kind == 'F' ? WriteKsefFvXml(doc) : WriteKsefFvkXml(doc), QStringLiteral("0"));
        const QString zip = Out() + QStringLiteral("KSeF_%1_20260331_120000_01.zip")
                                        .arg(c.Kind == 'F' ? QStringLiteral("Fv") : QStringLiteral("Fvk"));
        // The package holds exactly this document's XML, so its session has one invoice to read
        // back.
        TZipArchiver().CreateArchive(zip, {Out() + k.FileName(doc)});
        // The close's answer is lost, so the package session's outcome is unknown to the program.
        m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1,
                          QStringLiteral("taken-504"));
        QString session;
        EXPECT_THROW(KsefSendPackage(zip, c.Kind, session), EKsefError);
        break;
    }
    case TJpkBefore::Processing:
        // The send is answered normally; only its status stays pending through the stub's
        // configuration.
        EXPECT_TRUE(send().startsWith(QStringLiteral("Faktura wysłana do KSeF")));
        break;
    case TJpkBefore::LostTwiceNotHeld:
        // Two sends, each refused at the gateway before KSeF, leave an earlier attempt the reading
        // cannot rule out.
        for (int i = 0; i < 2; ++i) {
            m_gateway.PlanKey(post, 1, QStringLiteral("refused-502"));
            EXPECT_THROW(send(), EKsefError);
        }
        break;
    case TJpkBefore::LostNotHeld:
        // One refused send: KSeF never got the document, so the reading may give it back.
        m_gateway.PlanKey(post, 1, QStringLiteral("refused-502"));
        EXPECT_THROW(send(), EKsefError);
        break;
    }
    // Clears the planned failures so the status readings inside WriteJpkV7M3 reach the stub.
    m_gateway.Plan(0);
    // The reading starts with no online session open, as after a real failed send.
    KsefCloseOnlineSessionQuietly();
    // Each case must start unsettled; without this a case could pass by never reaching the
    // reading.
    ASSERT_TRUE(KsefDocumentSent(c.Kind, doc)) << "the case starts with an outcome still to come";
    // Kept to prove an unreachable KSeF leaves the row's status as it was.
    const QString statusBefore = Row(c.Kind, doc, "STATUS");
    // Stopped only now, after setup, so the lost send still reached KSeF.
    if (c.Before == TJpkBefore::Unreachable) m_gateway.Stop();

    // WriteJpkV7M3 replaces this with the written file's name. Staying "0" is how every refusal
    // check below tells that no file was made.
    QString fileName = QStringLiteral("0");
    QString refusal;
    // Only EJpkRefused counts as a refusal; any other exception escapes and fails the test.
    try {
        WriteJpkV7M3(QString(), 1, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
    } catch (const EJpkRefused& e) {
        refusal = e.Message();
    }

    // The KSeF number of the stub's copy with this document's number, or empty when KSeF holds
    // none; with several matches the last one wins.
    QString held;
    for (const QJsonValue& v : m_stub.Held())
        if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == docNumber)
            held = v.toObject().value(QStringLiteral("ksefNumber")).toString();
    // Refused cases end here: the file is not written, the document still counts as sent, and no
    // number is stored.
    if (!c.Made) {
        // The refusal names the waiting documents and tells the operator to read their status, for
        // example "dokumentów: FV/1/03/2026. Odczytaj".
        EXPECT_TRUE(refusal.contains(QStringLiteral("dokumentów: %1. Odczytaj").arg(docNumber)))
            << refusal.toStdString();
        EXPECT_EQ(fileName, QStringLiteral("0"));
        EXPECT_TRUE(JpkFiles().isEmpty()) << JpkFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(KsefDocumentSent(c.Kind, doc)) << "the document KSeF may hold was given back";
        EXPECT_EQ(Row(c.Kind, doc, "NRKSEF"), QString());
        // An unreachable KSeF adds the reading's failure to the refusal and must leave the stored
        // status untouched.
        if (c.Before == TJpkBefore::Unreachable) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("Odczyt statusu KSeF nie powiódł się: ")))
                << refusal.toStdString();
            EXPECT_EQ(Row(c.Kind, doc, "STATUS"), statusBefore);
        }
        return;
    }
    // A made file must come with no refusal at all.
    ASSERT_EQ(refusal, QString());
    ASSERT_NE(fileName, QStringLiteral("0"));
    const QString xml = QString::fromUtf8(ReadBytes(fileName));
    const QString mark = QLatin1String(c.Mark);
    // A numbered document must hold exactly KSeF's number for its copy, and the file must carry
    // that same number.
    if (mark == QLatin1String("NrKSeF")) {
        ASSERT_FALSE(held.isEmpty()) << "KSeF holds no copy of " << docNumber.toStdString();
        EXPECT_EQ(Row(c.Kind, doc, "NRKSEF"), held);
        EXPECT_TRUE(xml.contains(QStringLiteral("<NrKSeF>%1</NrKSeF>").arg(held))) << xml.toStdString();
    } else {
        EXPECT_EQ(held, QString());
        EXPECT_FALSE(KsefDocumentSent(c.Kind, doc));
        EXPECT_TRUE(xml.contains(QStringLiteral("<BFK>1</BFK>"))) << xml.toStdString();
    }
    // Guards the numbered cases against carrying BFK as well as a number.
    EXPECT_FALSE(xml.contains(QStringLiteral("<BFK>1</BFK>")) && mark != QLatin1String("BFK"));
}

// The lambda names each instantiated test after its row's Name.
INSTANTIATE_TEST_SUITE_P(Cases, KsefJpk, ::testing::ValuesIn(kJpkKsefCases),
                         [](const ::testing::TestParamInfo<TJpkKsefCase>& i) {
                             return std::string(i.param.Name);
                         });

// The register window's button reaches the reading: the operator gets the
// file, and the invoice its KSeF number.
TEST_F(KsefJpk, TheRegisterWindowsButtonReadsTheStatusesFirst)
{
    // The same settings as the other tests, so the button's file can be written.
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    const int fv = AddFv(1, QStringLiteral("FV/2/03/2026"), QStringLiteral("2026-03-11"));
    // Leaves the invoice with its send's answer lost, the state the button's reading must settle.
    m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"), 1,
                      QStringLiteral("taken-504"));
    QString text;
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    m_gateway.Plan(0);
    KsefCloseOnlineSessionQuietly();
    // Cleared before the window opens, so the texts checked after the click start from it.
    TMD::ClearRecorded();
    // The scope guard deletes the window even when an ASSERT returns early.
    auto* window = new TFormEwidencjaSprzedazy();
    const auto closeWindow = qScopeGuard([window] { delete window; });
    window->show();
    window->DataOd()->SetDate(QDate(2026, 3, 1));
    window->DataDo()->SetDate(QDate(2026, 3, 31));
    // Found by its caption; nullptr when no button carries it, which the next line rejects.
    QPushButton* button = window->Button(QStringLiteral("Generuj plik JPK_V7M(3)"));
    ASSERT_NE(button, nullptr);
    // The click runs the file writer, and with it the status reading, before it returns, so the
    // checks below see their results.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Texts().join(QLatin1Char('|')).contains(QStringLiteral("Plik JPK_V7M został zapisany jako")))
        << Texts().join(QLatin1Char('|')).toStdString();
    // A stored 35-character number shows the reading gave the invoice KSeF's number.
    EXPECT_EQ(Row('F', fv, "NRKSEF").size(), 35);
}

namespace {

// Leaves the invoice sent with its answer lost and KSeF holding it. It then clears the gateway's
// plan and closes the session, so the next step reaches KSeF with no session open.
void SendLost(TKsefFailingGateway& gateway, int fv)
{
    gateway.PlanKey(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"), 1,
                    QStringLiteral("taken-504"));
    QString text;
    EXPECT_THROW(KsefSendFv(fv, text), EKsefError);
    gateway.Plan(0);
    KsefCloseOnlineSessionQuietly();
}

// Returns the refusal's message, or empty when the file was made. fileName is reset to "0" on each
// call, so a reused variable cannot keep an earlier file's name.
QString JpkRefusal(int company, QString& fileName)
{
    fileName = QStringLiteral("0");
    try {
        WriteJpkV7M3(QString(), company, fileName, QDate(2026, 3, 1), QDate(2026, 3, 31));
    } catch (const EJpkRefused& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// A file of both companies: the one KSeF does not let in keeps its document
// waiting and refuses the file; the other company's is read with its own
// client and numbered all the same, and its own file is then made.
TEST_F(KsefJpk, OfTwoCompaniesOnlyTheUnreadOneWaits)
{
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    const int first = AddFv(1, QStringLiteral("FV/11/03/2026"), QStringLiteral("2026-03-12"));
    // Each company's send goes through its own client, chosen by OpenClient before the send.
    SendLost(m_gateway, first);
    OpenClient(2);
    const int second = AddFv(2, QStringLiteral("FV/12/03/2026"), QStringLiteral("2026-03-13"));
    SendLost(m_gateway, second);
    OpenClient(1);
    KsefCloseOnlineSessionQuietly();
    // From now on KSeF refuses company 2's signer.
    m_stub.Config(QJsonObject{{QStringLiteral("permittedNips"), QJsonArray{}}});

    QString fileName;
    // With 0 the file covers both companies, so both documents are read before anything is
    // written.
    const QString refusal = JpkRefusal(0, fileName);
    EXPECT_TRUE(refusal.contains(QStringLiteral("dokumentów: FV/12/03/2026. Odczytaj")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("Odczyt statusu KSeF nie powiódł się: ")))
        << refusal.toStdString();
    EXPECT_EQ(fileName, QStringLiteral("0"));
    EXPECT_TRUE(JpkFiles().isEmpty());
    // The readable company's invoice keeps the number the refused file's reading gave it.
    EXPECT_EQ(Row('F', first, "NRKSEF").size(), 35);
    EXPECT_EQ(Row('F', second, "NRKSEF"), QString());
    EXPECT_TRUE(KsefDocumentSent('F', second));

    // Company 1's file alone has nothing waiting, so it is made.
    EXPECT_EQ(JpkRefusal(1, fileName), QString());
    ASSERT_NE(fileName, QStringLiteral("0"));
    const QString xml = QString::fromUtf8(ReadBytes(fileName));
    EXPECT_TRUE(xml.contains(QStringLiteral("<NrKSeF>%1</NrKSeF>").arg(Row('F', first, "NRKSEF"))));
    // The other company's invoice stays out of company 1's file.
    EXPECT_FALSE(xml.contains(QStringLiteral("FV/12/03/2026")));
    EXPECT_FALSE(xml.contains(QStringLiteral("<BFK>")));
}

// A package whose close went unanswered, its session's reading failed in
// each way a gateway fails: the document stays waiting (no number taken from
// a broken answer, not given back as never received) and no file is written;
// once KSeF answers, the file carries KSeF's number.
TEST_F(KsefJpk, APackagesReadingFailedEveryWayKeepsItWaiting)
{
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    // The package session's status and its invoice list, the two readings a package's settling
    // asks for.
    const QStringList keys = {QStringLiteral("GET /v2/sessions/{ref}"),
                              QStringLiteral("GET /v2/sessions/{ref}/invoices")};
    // The seven kinds of gateway failure, each planned once on each key in turn.
    const QStringList ways = {QStringLiteral("taken-504"),  QStringLiteral("refused-502"),
                              QStringLiteral("cut"),        QStringLiteral("reset"),
                              QStringLiteral("html-200"),   QStringLiteral("empty-200"),
                              QStringLiteral("service-500")};
    // Two keys times seven ways give fourteen rounds, serials 21 to 34, so each round has its own
    // invoice number and zip name.
    int serial = 20;
    for (const QString& key : keys)
        for (const QString& way : ways) {
            SCOPED_TRACE((key + QLatin1Char(' ') + way).toStdString());
            // The reading before ended the authentication, as each of the program's readings does.
            OpenClient(1);
            // Each round sends a fresh invoice, so an earlier round's number cannot satisfy this
            // round's checks.
            const QString number = QStringLiteral("FV/%1/03/2026").arg(++serial);
            const int fv = AddFv(1, number, QStringLiteral("2026-03-14"));
            ASSERT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
            // The serial padded to four digits keeps each archive name distinct; for example, 21
            // becomes 0021.
            const QString zip =
                Out() + QStringLiteral("KSeF_Fv_20260331_12%1_01.zip").arg(serial, 4, 10, QLatin1Char('0'));
            TZipArchiver().CreateArchive(zip, {Out() + KsefDocKind('F').FileName(fv)});
            // The package's close goes unanswered, so the invoice waits on its session's reading.
            m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1,
                              QStringLiteral("taken-504"));
            QString session;
            EXPECT_THROW(KsefSendPackage(zip, 'F', session), EKsefError);
            m_gateway.Plan(0);
            ASSERT_TRUE(KsefDocumentSent('F', fv));

            // One failure on this key only; the reading's other requests pass.
            m_gateway.PlanKey(key, 1, way);
            QString fileName;
            QString refusal = JpkRefusal(1, fileName);
            // Cleared right after the first reading, so a second reading meets no failure.
            m_gateway.Plan(0);
            // A status question the client asks again may still get its answer.
            if (fileName == QLatin1String("0")) {
                // A refused first reading must keep the document waiting and numberless, not
                // number it from a broken answer nor give it back.
                EXPECT_TRUE(refusal.contains(QStringLiteral("dokumentów: %1. Odczytaj").arg(number)))
                    << refusal.toStdString();
                EXPECT_TRUE(JpkFiles().isEmpty());
                EXPECT_TRUE(KsefDocumentSent('F', fv)) << "the document KSeF holds was given back";
                EXPECT_EQ(Row('F', fv, "NRKSEF"), QString());
                // The second reading must settle it, since the gateway no longer fails.
                refusal = JpkRefusal(1, fileName);
            }
            // Either the first reading or the retry must end in a made file.
            EXPECT_EQ(refusal, QString());
            ASSERT_NE(fileName, QStringLiteral("0"));
            QString held;
            for (const QJsonValue& v : m_stub.Held())
                if (v.toObject().value(QStringLiteral("invoiceNumber")).toString() == number)
                    held = v.toObject().value(QStringLiteral("ksefNumber")).toString();
            ASSERT_FALSE(held.isEmpty());
            EXPECT_EQ(Row('F', fv, "NRKSEF"), held);
            const QString xml = QString::fromUtf8(ReadBytes(fileName));
            EXPECT_TRUE(xml.contains(QStringLiteral("<NrKSeF>%1</NrKSeF>").arg(held)));
            EXPECT_FALSE(xml.contains(QStringLiteral("<BFK>")));
            // Removed so the next round's empty-folder check starts clean.
            QFile::remove(fileName);
        }
}

// Another desk's send under way (its mark, no session yet), found before the
// reading or put while it goes on: nothing to ask KSeF, and the file waits
// for it, naming it; the document that could be read gets its number.
TEST_F(KsefJpk, AnotherDesksSendUnderWayKeepsTheFileWaiting)
{
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    // A second session on the same database, acting as another desk.
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    // A row marked "sending" with no session reference, as another desk leaves it while its send
    // is still under way.
    const auto mark = [&](int fv) {
        other.session->ExecQuery(QStringLiteral("insert into FvKsef(FV_KSEF_IDFAKTURY, FV_KSEF_STATUS, "
                                                "FV_KSEF_TYPBRAMKI) values (:p1, :p2, 2)"),
                                 {fv, KsefStatusSending});
    };
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "put during the reading" : "found before the reading");
        OpenClient(1);
        // Numbers differ per round, so the second round cannot meet the first round's invoices.
        const int lost =
            AddFv(1, QStringLiteral("FV/%1/03/2026").arg(during ? 41 : 31), QStringLiteral("2026-03-15"));
        const QString busyNumber = QStringLiteral("FV/%1/03/2026").arg(during ? 42 : 32);
        const int busy = AddFv(1, busyNumber, QStringLiteral("2026-03-16"));
        SendLost(m_gateway, lost);
        ASSERT_TRUE(KsefDocumentSent('F', lost));
        bool marked = false;
        // A zero-delay single shot fires only once the event loop turns, which the reading does
        // while running; the marked check below proves it fired before the file was decided.
        if (during)
            QTimer::singleShot(0, [&] {
                mark(busy);
                marked = true;
            });
        else
            mark(busy);
        // Counted so the test can show the reading sent nothing for the busy invoice.
        const int requests = m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices"));
        QString fileName;
        const QString refusal = JpkRefusal(1, fileName);
        EXPECT_TRUE(!during || marked) << "the other desk's mark came after the file";
        EXPECT_TRUE(refusal.contains(QStringLiteral("dokumentów: %1. Odczytaj").arg(busyNumber)))
            << refusal.toStdString();
        EXPECT_EQ(fileName, QStringLiteral("0"));
        EXPECT_TRUE(JpkFiles().isEmpty());
        // The lost invoice is numbered even though the file is refused.
        EXPECT_EQ(Row('F', lost, "NRKSEF").size(), 35);
        // The other desk's mark must survive the reading.
        EXPECT_EQ(Row('F', busy, "STATUS"), KsefStatusSending);
        EXPECT_EQ(m_stub.Count(QStringLiteral("POST /v2/sessions/online/{ref}/invoices")), requests);
        // Removed so the next round starts without another desk's send.
        other.session->ExecQuery(QStringLiteral("delete from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {busy});
    }
}

// A status answer that names another document (its reference, its number):
// its KSeF number is not this document's, so none is stored and the file
// waits for this one; asked again, KSeF's own answer numbers it.
TEST_F(KsefJpk, AStatusAnswerOfAnotherDocumentGivesNoNumber)
{
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    const int other = AddFv(1, QStringLiteral("FV/51/03/2026"), QStringLiteral("2026-03-17"));
    QString text;
    // Sent and read normally, so this invoice has a real reference and KSeF number to lend the
    // false answer.
    KsefSendFv(other, text);
    KsefCheckFvStatus(other, text);
    const QString otherNumber = Row('F', other, "NRKSEF");
    ASSERT_EQ(otherNumber.size(), 35) << text.toStdString();
    OpenClient(1);
    const int lost = AddFv(1, QStringLiteral("FV/52/03/2026"), QStringLiteral("2026-03-18"));
    SendLost(m_gateway, lost);
    // A success answer carrying the other invoice's reference, number and KSeF number.
    const QJsonObject answer{
        {QStringLiteral("ordinalNumber"), 1},
        {QStringLiteral("referenceNumber"), Row('F', other, "NRREFFAKTURY")},
        {QStringLiteral("invoiceNumber"), QStringLiteral("FV/51/03/2026")},
        {QStringLiteral("ksefNumber"), otherNumber},
        {QStringLiteral("acquisitionDate"), QStringLiteral("2026-03-18T10:00:00+00:00")},
        {QStringLiteral("status"), QJsonObject{{QStringLiteral("code"), 200},
                                               {QStringLiteral("description"), QStringLiteral("Sukces")}}}};
    // Served for the GET requests whose path contains this fragment, so the lost invoice's status
    // reading gets the other invoice's answer.
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices/20")},
                             {QStringLiteral("method"), QStringLiteral("GET")},
                             {QStringLiteral("status"), 200},
                             {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(answer).toJson())}});

    QString fileName;
    const QString refusal = JpkRefusal(1, fileName);
    EXPECT_TRUE(refusal.contains(QStringLiteral("dokumentów: FV/52/03/2026. Odczytaj")))
        << refusal.toStdString();
    EXPECT_EQ(fileName, QStringLiteral("0"));
    EXPECT_TRUE(JpkFiles().isEmpty());
    // A number from an answer naming another document is not stored.
    EXPECT_EQ(Row('F', lost, "NRKSEF"), QString());
    EXPECT_TRUE(KsefDocumentSent('F', lost));

    // Asked again, the reading gets the stub's own answer and numbers the lost invoice with a
    // number of its own.
    EXPECT_EQ(JpkRefusal(1, fileName), QString());
    ASSERT_NE(fileName, QStringLiteral("0"));
    EXPECT_EQ(Row('F', lost, "NRKSEF").size(), 35);
    EXPECT_NE(Row('F', lost, "NRKSEF"), otherNumber);
}

// While the file reads a sent invoice's status, another desk sends it again
// (its mark says "sending"); the refusal KSeF gives the earlier copy must not
// take the place of that mark, or the file would declare the invoice outside
// KSeF while its send goes on. The mark comes before the invoice's status is
// read, or after the reading has found the send whose answer was lost and
// while it asks KSeF for that send's status.
TEST_F(KsefJpk, AnotherDesksSendDuringTheReadingIsNotOverwritten)
{
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    int serial = 60;
    // Three cases: the send answered; its answer lost; and lost with the mark put only once the
    // reading has found that send.
    for (const auto& kase : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
        const bool lost = kase.first, found = kase.second;
        SCOPED_TRACE(
            lost ? (found ? "the send's answer lost, marked once it is found" : "the send's answer lost")
                 : "the send answered");
        OpenClient(1);
        const QString number = QStringLiteral("FV/%1/03/2026").arg(++serial);
        const int fv = AddFv(1, number, QStringLiteral("2026-03-19"));
        if (lost) {
            SendLost(m_gateway, fv);
        } else {
            QString text;
            KsefSendFv(fv, text);
            ASSERT_TRUE(text.startsWith(QStringLiteral("Faktura wysłana do KSeF"))) << text.toStdString();
            KsefCloseOnlineSessionQuietly();
        }
        ASSERT_TRUE(KsefDocumentSent('F', fv));
        // A refusal of the earlier copy, the answer that must not replace the other desk's mark.
        const QJsonObject refused{
            {QStringLiteral("ordinalNumber"), 1},
            {QStringLiteral("invoiceNumber"), number},
            {QStringLiteral("status"),
             QJsonObject{{QStringLiteral("code"), 450},
                         {QStringLiteral("description"),
                          QStringLiteral("Błąd weryfikacji semantyki dokumentu faktury")}}}};
        m_stub.Fault(
            QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices/20")},
                        {QStringLiteral("method"), QStringLiteral("GET")},
                        {QStringLiteral("status"), 200},
                        {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(refused).toJson())}});
        // The timer ticks every 2 ms while the reading lets the event loop run, and it marks at
        // most once.
        bool marked = false;
        int ticks = 0;
        QTimer timer;
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Counted for the failure message when the mark never came.
            ++ticks;
            // Found: once the reading has given the lost send its reference.
            if (marked || (found && other.session
                                        ->GetQueryValueAsString(
                                            QStringLiteral("select FV_KSEF_NRREFFAKTURY from FvKsef where "
                                                           "FV_KSEF_IDFAKTURY=:p1"),
                                            {fv})
                                        .isEmpty()))
                return;
            // The other desk's mark, with a fresh modification time.
            other.session->ExecQuery(
                QStringLiteral("update FvKsef set FV_KSEF_STATUS=:p1, FV_KSEF_DATAMODYFIKACJI=now() where "
                               "FV_KSEF_IDFAKTURY=:p2"),
                {KsefStatusSending, fv});
            marked = true;
        });
        timer.start();
        QString fileName;
        const QString refusal = JpkRefusal(1, fileName);
        timer.stop();
        // The mark must land during the reading, or the case proves nothing.
        EXPECT_TRUE(marked) << ticks;
        EXPECT_TRUE(refusal.contains(QStringLiteral("dokumentów: %1. Odczytaj").arg(number)))
            << refusal.toStdString();
        EXPECT_EQ(fileName, QStringLiteral("0"));
        EXPECT_TRUE(JpkFiles().isEmpty());
        // The refusal of the earlier copy did not replace "sending".
        EXPECT_EQ(Row('F', fv, "STATUS"), KsefStatusSending);
        EXPECT_TRUE(KsefDocumentSent('F', fv));
        // The other desk's send is over: the next case starts clean.
        other.session->ExecQuery(QStringLiteral("delete from FvKsef where FV_KSEF_IDFAKTURY=:p1"), {fv});
        // Removed if a file was made, so the next case's empty-folder check holds.
        if (fileName != QLatin1String("0")) QFile::remove(fileName);
    }
}

// A package whose close went unanswered is read while another desk sends
// one of its invoices alone: KSeF's refusal of the package's copy must not
// take the place of that send's mark.
TEST_F(KsefJpk, AnotherDesksSendOfAPackagesInvoiceIsNotOverwritten)
{
    WriteIniString(0, QStringLiteral("U_KodUS"), QStringLiteral("1471"));
    WriteIniString(0, QStringLiteral("U_EmailJPK"), QStringLiteral("biuro@orlix.pl"));
    TOtherWorkstation other(QStringLiteral("ws2"), DatabaseName());
    const QString number = QStringLiteral("FV/71/03/2026");
    const int fv = AddFv(1, number, QStringLiteral("2026-03-20"));
    ASSERT_NE(WriteKsefFvXml(fv), QStringLiteral("0"));
    const QString zip = Out() + QStringLiteral("KSeF_Fv_20260331_130000_01.zip");
    TZipArchiver().CreateArchive(zip, {Out() + KsefDocKind('F').FileName(fv)});
    // The close goes unanswered, so the package's session must be read.
    m_gateway.PlanKey(QStringLiteral("POST /v2/sessions/batch/{ref}/close"), 1, QStringLiteral("taken-504"));
    QString session;
    EXPECT_THROW(KsefSendPackage(zip, 'F', session), EKsefError);
    m_gateway.Plan(0);
    ASSERT_TRUE(KsefDocumentSent('F', fv));
    // The session's invoice list answering with a refusal of the package's copy of this invoice.
    const QJsonObject refused{
        {QStringLiteral("invoices"),
         QJsonArray{QJsonObject{
             {QStringLiteral("ordinalNumber"), 1},
             {QStringLiteral("invoiceNumber"), number},
             {QStringLiteral("invoiceFileName"), KsefDocKind('F').FileName(fv)},
             {QStringLiteral("referenceNumber"), QStringLiteral("20260320-EE-1234567890-ABCDEF1234-01")},
             {QStringLiteral("status"),
              QJsonObject{{QStringLiteral("code"), 450},
                          {QStringLiteral("description"),
                           QStringLiteral("Błąd weryfikacji semantyki dokumentu faktury")}}}}}}};
    m_stub.Fault(QJsonObject{{QStringLiteral("match"), QStringLiteral("/invoices")},
                             {QStringLiteral("method"), QStringLiteral("GET")},
                             {QStringLiteral("status"), 200},
                             {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(refused).toJson())}});
    bool marked = false;
    // Fires once the reading lets the event loop run, putting the other desk's send mark
    // mid-reading.
    QTimer::singleShot(0, [&] {
        other.session->ExecQuery(QStringLiteral("update FvKsef set FV_KSEF_STATUS=:p1, "
                                                "FV_KSEF_DATAMODYFIKACJI=now() where FV_KSEF_IDFAKTURY=:p2"),
                                 {KsefStatusSending, fv});
        marked = true;
    });
    QString fileName;
    const QString refusal = JpkRefusal(1, fileName);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(refusal.contains(QStringLiteral("dokumentów: %1. Odczytaj").arg(number)))
        << refusal.toStdString();
    EXPECT_EQ(fileName, QStringLiteral("0"));
    EXPECT_TRUE(JpkFiles().isEmpty());
    // The mark survives, so the file cannot declare the invoice outside KSeF.
    EXPECT_EQ(Row('F', fv, "STATUS"), KsefStatusSending);
    EXPECT_TRUE(KsefDocumentSent('F', fv));
}
